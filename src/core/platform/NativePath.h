// The one conversion from a name as the system keeps it to the name that the operating system is given.
#pragma once

#include "core/text/SharedStr.h"

#include <cstdint>

namespace kel {

/// The name for a system call, made as late as possible (names shown to users stay as written):
/// - '\' separates folders as '/' does; "file:///a" is "/a".
/// - A name with ':' before its first '/' that is no drive and no file URL is a connection string: untouched.
/// - Drive paths ("X:/...") and network paths ("file://server/...") do not exist here: they give the empty name,
///   which every system call refuses, so they can neither be found nor created.
/// - "." and ".." are collapsed by text, so "main/../data" works also when "main" does not exist.
/// - Each component is taken as written when it exists, else as the one entry of its folder that matches it
///   without regard to ASCII case (several such entries raise a "FileSystem" error), else as written.
SharedStr ToNativePath(WeakStr path);
SharedStr ToNativePath(const char* path);
/// The system form of a path; here the same as ToNativePath.
SharedStr ConvertKelFileName(WeakStr path);

/// The absolute native name with symbolic links, "." and ".." resolved as far as the path exists; two names of
/// one file give the same text, so it is the key under which to compare and remember files.
SharedStr GetResolvedPath(WeakStr path);

/// How often the process has read a whole folder to find a name in other letter case. A folder is read once and
/// its listing then kept up to date, so that a name missing as written costs the same however full its folder is.
std::uint64_t FolderReadsForLetterCase();

/// ToNativePath without the look at the file system: separators, file URLs, drives and collapsing only.
SharedStr ToNativePathText(WeakStr path);

} // namespace kel
