/*
 * Compares and completes file names, asking the file system only where existence or links matter.
 * Names to be compared or resolved pass through NormalizeFileName first, which leaves it to
 * IsWebAddress to tell whether a name is a path at all.
 */
#include "client/app/FileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kel {

bool IsWebAddress(const QString& text) {
    // The scheme needs at least two characters, so the drive letter in "C:/data" is not taken for
    // one.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    QRegularExpressionMatch match = scheme.match(text);
    return match.hasMatch() && !match.captured().startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

QString NormalizeFileName(const QString& name) {
    if (IsWebAddress(name))
        return name;
    QString result = name;
    if (result.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        result = result.mid(5);
        if (result.startsWith(QLatin1String("///")))
            result = result.mid(2);
    }
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

bool SameFile(const QString& a, const QString& b) {
    QFileInfo fa(NormalizeFileName(a)), fb(NormalizeFileName(b));
    QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

QString ResolveConfigurationFile(const QString& name) {
    QString candidate = NormalizeFileName(name);
    // Each step goes one folder up, so the loop ends at the root.
    for (;;) {
        QString folder = QFileInfo(candidate).path();
        if (folder.isEmpty() || folder == QLatin1String(".") || folder == QLatin1String("/"))
            return candidate;
        QString owner = folder + QStringLiteral(".kel");
        // For "/p/model/sub.kel" the owner is "/p/model.kel"; when that file exists, the next
        // round looks for "/p.kel".
        if (!QFileInfo(owner).isFile() || SameFile(owner, candidate))
            return candidate;
        candidate = owner;
    }
}

QString WithDefaultSuffix(const QString& file, const QString& suffix) {
    if (file.isEmpty() || suffix.isEmpty())
        return file;
    const QString name = QFileInfo(file).fileName();
    // A dot anywhere in the name counts as an extension, so "model.v2" stays as it is.
    if (name.isEmpty() || name.contains(QLatin1Char('.')))
        return file;
    return file + QLatin1Char('.') + suffix;
}

} // namespace kel
