// A project plug-in for the client's journeys: it shows nothing and records how the client calls its start-up
// window, one line per call, which a test reads through ProbeSplashCalls.
#include <string>

namespace {
std::string s_Calls;

std::string FromShortString(const unsigned char* text) {
    return text ? std::string(reinterpret_cast<const char*>(text + 1), text[0]) : std::string();
}
} // namespace

extern "C" {

__attribute__((visibility("default"))) void DisplayOrHideSplashWindow(void* owner, void* application,
                                                                      unsigned char* version, unsigned char show) {
    s_Calls += std::string(show ? "show" : "hide") + " owner:" + (owner ? "yes" : "none") +
               " application:" + (application ? "yes" : "none") +
               " version:" + (FromShortString(version).empty() ? "empty" : "given") + "\n";
}

__attribute__((visibility("default"))) const char* ProbeSplashCalls() {
    return s_Calls.c_str();
}
}
