// The texts of the error dialog, free of widgets: the message as shown, the source position named in a line, the
// editor's command line for it, and the bug-report mail address.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kel {

/// The message trimmed of blanks and control characters at both ends, every line break made CR LF.
QString NormalizeMessage(const QString& text);

struct SourcePosition {
    QString file;
    int line = 0;
    int column = 0;
};

/// The position that a message line names: a file followed by "(line)" or "(line,column)". The file is the text
/// before the first such bracket after which an existing file ends, so that a path may hold brackets and commas
/// itself. `exists` tells whether a file exists; empty file when the line names none.
template <typename Exists>
SourcePosition FindSourcePosition(const QString& line, Exists&& exists);
/// The same against the file system, from the current folder; the file is answered by its absolute path.
SourcePosition FindSourcePosition(const QString& line);

/// The editor's command line for the position: the command is split into arguments first (quotes as a shell
/// reads them, but no shell runs); then the first "%F" becomes the file, the first "%L" the line and the first
/// "%C" the column, each within its argument. Placeholders of the command's own ("%exeDir%") are expanded by
/// `expand` before; the file name is never split or expanded. Empty without a program.
QStringList EditorArguments(const QString& command, const SourcePosition& position,
                            const std::function<QString(const QString&)>& expand = {});

/// The first line of the message whose trimmed text is longer than 10 characters, as it stands.
QString FirstMailLine(const QString& message);

/// The "mailto:" address of a bug report to `address` on the message, its subject made from the first line, every
/// part percent-encoded once; at most 2000 characters, never cut inside an escape.
QString BugReportAddress(const QString& address, const QString& firstLine, const QString& message,
                         const QString& version);

// ---- implementation

namespace detail {
bool ParsePosition(const QString& inside, int& line, int& column);
}

template <typename Exists>
SourcePosition FindSourcePosition(const QString& line, Exists&& exists) {
    for (qsizetype open = line.indexOf(QLatin1Char('(')); open > 0; open = line.indexOf(QLatin1Char('('), open + 1)) {
        qsizetype close = line.indexOf(QLatin1Char(')'), open);
        if (close < 0)
            break;
        SourcePosition position;
        if (!detail::ParsePosition(line.mid(open + 1, close - open - 1), position.line, position.column))
            continue;
        position.file = line.left(open);
        if (exists(position.file))
            return position;
    }
    return {};
}

} // namespace kel
