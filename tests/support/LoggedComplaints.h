// The messages of the libraries that a quiet test never sees, collected while the collector lives: those that hold
// one of its words, and those of its severity or worse.
#pragma once

#include "core/api/Errors.h"

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace kel::test {

class LoggedComplaints {
public:
    explicit LoggedComplaints(std::vector<std::string> words, int fromSeverity = INT_MAX)
        : m_Words(std::move(words)), m_FromSeverity(fromSeverity) {
        KEL_RegisterMsgCallback(&Receive, this);
    }
    ~LoggedComplaints() { KEL_ReleaseMsgCallback(&Receive, this); }
    LoggedComplaints(const LoggedComplaints&) = delete;
    LoggedComplaints& operator=(const LoggedComplaints&) = delete;

    /// The complaints so far, a line each.
    const std::string& Text() const { return m_Text; }
    /// The complaints since the last take.
    std::string Take() { return std::exchange(m_Text, {}); }

private:
    static void Receive(void* self, int severity, const char* text) {
        auto& complaints = *static_cast<LoggedComplaints*>(self);
        const std::string message = text ? text : "";
        bool complains = severity >= complaints.m_FromSeverity;
        for (const std::string& word : complaints.m_Words)
            complains = complains || message.find(word) != std::string::npos;
        if (complains)
            complaints.m_Text += message + "\n";
    }

    std::vector<std::string> m_Words;
    int m_FromSeverity;
    std::string m_Text;
};

} // namespace kel::test
