/*
 * Splits typed paths purely on their text, with "\", "/" and ":" all counting as separators on
 * every platform and the disk never consulted.
 */
#include "client/dialogs/FileNameParts.h"

namespace kel {

namespace {

bool IsSeparator(QChar c) {
    return c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':');
}

// Answers -1 without a separator, which callers lean on: adding 1 gives 0, so ExtractName takes
// the whole text and ExtractPath none of it.
qsizetype LastSeparator(const QString& path) {
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (IsSeparator(path[i]))
            return i;
    return -1;
}

} // namespace

bool IsValidFileName(const QString& name) {
    if (name.isEmpty())
        return false;
    // front() and back() need the non-empty name tested above.
    for (QChar end : {name.front(), name.back()})
        if (end == QLatin1Char(' ') || end == QLatin1Char('.'))
            return false;
    for (QChar c : name)
        if (c.unicode() < 32 || QStringLiteral("\"*/:<>?\\|").contains(c))
            return false;
    return true;
}

QString ExtractDir(const QString& path) {
    qsizetype at = LastSeparator(path);
    if (at < 0)
        return QString();
    // A root ("/", "C:\", "//") keeps its separator.
    if (at == 0 || IsSeparator(path[at - 1]))
        return path.left(at + 1);
    return path.left(at);
}

QString ExtractName(const QString& path) {
    return path.mid(LastSeparator(path) + 1);
}

QString ExtractPath(const QString& path) {
    return path.left(LastSeparator(path) + 1);
}

QString ExtractExt(const QString& path) {
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // "a.b/c" has its point at 1 and its separator at 3, so it has no extension.
    if (dot < 0 || LastSeparator(path) > dot)
        return QString();
    return path.mid(dot);
}

} // namespace kel
