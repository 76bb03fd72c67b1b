// File names as the client handles them: names keep their case and their separators, and two names are the same
// file when their canonical paths are equal. Web addresses are left as they are.
#pragma once

#include <QString>

namespace kel {

/// Whether the text is an address with a scheme other than "file:" (such as http:).
bool IsWebAddress(const QString& text);
/// Drops a leading "file:" (and the slashes of "file://" before an absolute path) and turns "\" into "/".
/// A web address comes back unchanged.
QString NormalizeFileName(const QString& name);
/// Whether the two names denote the same file: equal canonical paths, or equal absolute paths while a file does
/// not exist.
bool SameFile(const QString& a, const QString& b);
/// The configuration that a file belongs to: while the folder of the candidate followed by ".kel" is another
/// existing file, that file becomes the candidate. A file in the folder beside a configuration opens that
/// configuration.
QString ResolveConfigurationFile(const QString& name);
/// The name a save dialog answers: a file name typed without any extension gets the dialog's default one.
QString WithDefaultSuffix(const QString& file, const QString& suffix);

} // namespace kel
