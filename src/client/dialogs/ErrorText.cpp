#include "client/dialogs/ErrorText.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace kel {

namespace {

bool IsTrimmed(QChar c) {
    return c.unicode() <= ' ';
}

void ReplaceFirst(QStringList& arguments, const QString& placeholder, const QString& value) {
    for (QString& argument : arguments) {
        qsizetype at = argument.indexOf(placeholder);
        if (at >= 0) {
            argument.replace(at, placeholder.size(), value);
            return;
        }
    }
}

} // namespace

QString NormalizeMessage(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && IsTrimmed(text[begin]))
        ++begin;
    while (end > begin && IsTrimmed(text[end - 1]))
        --end;
    QString result = text.mid(begin, end - begin);
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return result;
}

bool detail::ParsePosition(const QString& inside, int& line, int& column) {
    QStringList parts = inside.split(QLatin1Char(','));
    if (parts.size() > 2)
        return false;
    bool ok = false;
    line = parts[0].trimmed().toInt(&ok);
    if (!ok)
        return false;
    column = 0;
    if (parts.size() == 2) {
        column = parts[1].trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

SourcePosition FindSourcePosition(const QString& line) {
    SourcePosition position = FindSourcePosition(line, [](const QString& file) { return QFileInfo(file).isFile(); });
    // The editor runs in a folder of its own choosing: it gets the file by its full path.
    if (!position.file.isEmpty())
        position.file = QFileInfo(position.file).absoluteFilePath();
    return position;
}

QStringList EditorArguments(const QString& command, const SourcePosition& position,
                            const std::function<QString(const QString&)>& expand) {
    // Split before anything is put in, so that the file name stays one argument whatever it holds.
    QStringList arguments = QProcess::splitCommand(command);
    if (arguments.isEmpty())
        return {};
    static const QRegularExpression placeholder(QStringLiteral("%[A-Za-z]+%"));
    if (expand)
        for (QString& argument : arguments)
            if (argument.contains(placeholder))
                argument = expand(argument);
    // The file goes in last, through a mark, so that a "%L" or "%C" in its name is never taken for a placeholder.
    QString fileMark = QStringLiteral("\x01");
    ReplaceFirst(arguments, QStringLiteral("%F"), fileMark);
    ReplaceFirst(arguments, QStringLiteral("%L"), QString::number(position.line));
    ReplaceFirst(arguments, QStringLiteral("%C"), QString::number(position.column));
    for (QString& argument : arguments) {
        qsizetype at = argument.indexOf(fileMark);
        if (at >= 0) {
            argument.replace(at, 1, position.file);
            break;
        }
    }
    return arguments;
}

QString FirstMailLine(const QString& message) {
    for (const QString& line : message.split(QRegularExpression(QStringLiteral("\r?\n"))))
        if (line.trimmed().size() > 10)
            return line;
    return QString();
}

QString BugReportAddress(const QString& address, const QString& firstLine, const QString& message,
                         const QString& version) {
    constexpr qsizetype MaxSubject = 100, MaxAddress = 2000;
    const QString crlf = QStringLiteral("\r\n");
    const QString rule = QString(51, QLatin1Char('='));
    QString subject = QStringLiteral("Bugreport: \"") + QString(firstLine).replace(crlf, QLatin1String(" "));
    if (subject.size() > MaxSubject)
        subject = subject.left(MaxSubject - 3) + QStringLiteral("...");
    QString body = QStringLiteral("{You can insert an optional message here}") + crlf + crlf + rule + crlf +
                   QStringLiteral("KEL version: ") + version + crlf + rule + crlf + message;
    // Double quotes would end the address in many mail programs; they become two single quotes.
    auto encode = [](QString text) {
        text.replace(QLatin1Char('"'), QLatin1String("''"));
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    };
    QString result = QStringLiteral("mailto:") + address + QStringLiteral("?subject=") + encode(subject) +
                     QStringLiteral("&body=") + encode(body);
    if (result.size() > MaxAddress) {
        qsizetype cut = MaxAddress - 3;
        // Every "%" begins an escape of three characters: never keep a part of one.
        if (result[cut - 1] == QLatin1Char('%'))
            cut -= 1;
        else if (result[cut - 2] == QLatin1Char('%'))
            cut -= 2;
        result = result.left(cut) + QStringLiteral("...");
    }
    return result;
}

} // namespace kel
