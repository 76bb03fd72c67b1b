/*
 * Translates the parameters into a stack of sources, whose back is the one to try; FileName and
 * FailureText describe that one and Next moves on.
 */
#include "client/app/StartupController.h"

namespace kel {

StartupController::StartupController(const QStringList& parameters) {
    // The switches are compared exactly, so that any other text (also "/NOCONFIG") is a file name.
    if (parameters.isEmpty())
        m_Stack.push_back({SourceKind::LastConfig, {}});
    else if (parameters.size() == 1) {
        // With "/noconfig" the stack stays empty, so nothing is tried.
        if (parameters[0] != QLatin1String("/noconfig"))
            m_Stack.push_back({SourceKind::CommandLine, parameters[0]});
    } else if (parameters.size() == 2 && parameters[0] == QLatin1String("/fallback")) {
        // The last one pushed is tried first: "/fallback a.kel" tries a.kel, and only after Next
        // the last configuration.
        m_Stack.push_back({SourceKind::LastConfig, {}});
        m_Stack.push_back({SourceKind::CommandLine, parameters[1]});
    } else
        throw InvalidCommandLine();
}

QString StartupController::FileName(const QString& lastConfig) const {
    if (m_Stack.empty())
        return {};
    return m_Stack.back().kind == SourceKind::LastConfig ? lastConfig : m_Stack.back().fileName;
}

QString StartupController::FailureText() const {
    if (m_Stack.empty() || m_Stack.back().kind != SourceKind::CommandLine)
        return {};
    return QStringLiteral("The specified config file (") + m_Stack.back().fileName +
           QStringLiteral(") did not load correctly.");
}

// Harmless on an empty stack, where it answers false.
bool StartupController::Next() {
    if (!m_Stack.empty())
        m_Stack.pop_back();
    return !m_Stack.empty();
}

} // namespace kel
