// Tests and parts of file names, for names that the user types (desktops, exports, new items).
#pragma once

#include <QString>

namespace kel {

/// Not empty; no blank or "." at either end; no control character and none of the characters " * / : < > ? \ |.
/// Characters beyond ASCII are allowed.
bool IsValidFileName(const QString& name);

/// The path up to its last "\", "/" or ":", without that separator unless it follows another separator or ":",
/// or is the first character.
QString ExtractDir(const QString& path);
/// The text after the last "\", "/" or ":".
QString ExtractName(const QString& path);
/// The text up to and including the last "\", "/" or ":".
QString ExtractPath(const QString& path);
/// From the last "." of the name, the point included; empty when the last point lies in a folder name.
QString ExtractExt(const QString& path);

} // namespace kel
