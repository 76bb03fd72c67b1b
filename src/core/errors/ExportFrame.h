// The frame of every exported plain function of every library.
#pragma once

#include "core/errors/KelException.h"

#include <type_traits>

extern "C" {
/// The host's exception translator: receives the error text and normally raises the host's own exception.
typedef void (*CppExceptionTranslator)(const char* message);
}

namespace kel {

/// Records what escaped the body of an exported function, and reports it when the frame ends.
class ExceptionFrame {
public:
    /// Classifies the exception in flight; call it from a catch-all handler.
    void processCaughtException();
    bool Failed() const { return m_Severity != SeverityLevel::nothing; }
    /// Reports the failure, keeps it as the last error and hands it to the host's translator when this is
    /// the outermost frame of the thread; otherwise, or without a translator, raises it as a KelException.
    void Finish();

private:
    enum class SeverityLevel : int { nothing = 6 };
    SharedStr m_Message;
    SeverityLevel m_Severity = SeverityLevel::nothing;
};

/// Counts the exported calls in progress on the calling thread; only the outermost one sees the translator.
class SeTranslatorFrame {
public:
    SeTranslatorFrame();
    ~SeTranslatorFrame();
    SeTranslatorFrame(const SeTranslatorFrame&) = delete;
    SeTranslatorFrame& operator=(const SeTranslatorFrame&) = delete;
    static bool IsOutermost();
};

CppExceptionTranslator SetCppTranslator(CppExceptionTranslator translator);

namespace detail {
/// Runs an exported function's body. In the thread's outermost exported call, a processor fault inside the body
/// (a bad address, an integer division by zero, a stack that ran out) is raised here as an error.
void RunBody(void (*call)(void* body), void* body);
} // namespace detail

/// Runs an exported function's body. A failure is reported as told at ExceptionFrame; where control comes back
/// (the host's translator returned), the answer is `failure`.
template <typename Body, typename Result>
Result ExportFrame(Body&& body, Result failure) {
    ExceptionFrame frame;
    try {
        SeTranslatorFrame nesting;
        Result result = failure;
        auto run = [&] { result = body(); };
        using Run = decltype(run);
        detail::RunBody([](void* bodyRun) { (*static_cast<Run*>(bodyRun))(); }, &run);
        return result;
    } catch (...) {
        frame.processCaughtException();
    }
    frame.Finish();
    return failure;
}

/// As above, with the empty value of the body's result (null, 0, false) as failure value.
template <typename Body>
auto ExportFrame(Body&& body) {
    using Result = std::invoke_result_t<Body>;
    if constexpr (std::is_void_v<Result>)
        ExportFrame(
            [&] {
                body();
                return true;
            },
            false);
    else
        return ExportFrame(std::forward<Body>(body), Result{});
}

} // namespace kel
