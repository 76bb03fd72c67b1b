// Path names in the internal form: '/' separates folders, a network path is written file://server/share.
// These are pure text operations; ToNativePath (NativePath.h) turns a name into what the system is given.
#pragma once

#include "core/text/SharedStr.h"

namespace kel {

/// The internal form: every '\' becomes '/', and a result that starts with "//" gets the prefix "file:".
/// A path that needs neither is returned sharing its array.
SharedStr ConvertDosFileName(WeakStr path);
/// The path unchanged.
SharedStr ConvertKelFileNameEx(WeakStr path);
/// True when the path starts with "//" or holds a '\'.
bool HasDosDelimiters(const char* path);

/// The text before the first '/'; rest points after that '/', or to the end when there is none.
SharedStr splitPathBase(const char* path, const char** rest);
/// The text after the last '/', or the whole path when it has none; "/abc" gives "abc".
const char* getFileName(const char* path);
const char* getFileName(const char* begin, const char* end);
/// The text before the last '/': "a/b/c" gives "a/b", "/abc" gives "/", "abc" the empty string.
SharedStr splitFullPath(const char* path);
/// The text after the last '.' of the last component (a leading '.' counts), or the end of the path.
const char* getFileNameExtension(const char* path);
/// The path without the '.' and the extension that getFileNameExtension finds.
SharedStr getFileNameBase(const char* path);
/// getFileNameBase(path) + "." + extension.
SharedStr replaceFileExtension(const char* path, const char* extension);
/// True when the path starts with '/' or has a ':' before its first '/'.
bool IsAbsolutePath(const char* path);
/// path alone when folder is empty or path is absolute; otherwise folder without its trailing '/' characters and,
/// when path is not empty, "/" and path.
SharedStr DelimitedConcat(const char* folder, const char* path);
/// path when it is absolute, otherwise DelimitedConcat of the current folder and path.
SharedStr MakeAbsolutePath(const char* path);
/// path without its leading '/' characters.
SharedStr MakeFileName(const char* path);
/// MakeFileName(path) followed by ".keldata".
SharedStr MakeDataFileName(const char* path);

} // namespace kel
