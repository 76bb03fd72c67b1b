// The configurations to try at start, from the command line: a stack of sources, top first.
#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace kel {

/// A command line that the controller does not accept.
class InvalidCommandLine : public std::runtime_error {
public:
    InvalidCommandLine()
        : std::runtime_error("Invalid command line parameters specified. Use [/noconfig | [/fallback] configfile.kel") {
    }
};

class StartupController {
public:
    /// Where a configuration to try comes from.
    enum class SourceKind { LastConfig, CommandLine };
    struct Source {
        SourceKind kind;
        QString fileName; // the parameter for a command-line source
    };

    /// Builds the stack from the parameters (without the program name); raises InvalidCommandLine.
    explicit StartupController(const QStringList& parameters);

    bool IsEmpty() const { return m_Stack.empty(); }
    /// The file name of the top source; `lastConfig` is the one loaded last.
    QString FileName(const QString& lastConfig) const;
    /// The message that tells the failure of the top source; empty when it reports nothing.
    QString FailureText() const;
    /// Drops the top source; answers whether one is left.
    bool Next();

private:
    std::vector<Source> m_Stack; // the top is the back
};

} // namespace kel
