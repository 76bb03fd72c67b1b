// The few file-system calls that the crash-safe writer and the file buffers make.
// Private to the stream layer and interim: plain POSIX calls, to be served by the shared file-system layer.
// They take names in the internal form and convert them at the call.
#pragma once

#include "core/text/SharedStr.h"

namespace kel::file_calls {

/// The name as the system takes it: '\' as '/', "file:///a" as "/a", and "." and ".." collapsed by text.
SharedStr ConvertKelFileName(WeakStr fileName);

bool Exists(WeakStr fileName);
bool IsWritable(WeakStr fileName);
/// Creates the missing folders above a file; raises a "FileSystem" error when one cannot be made.
void MakeDirsForFile(WeakStr fileName);
/// "Write permission for '%s' denied" when the file exists read-only; creates the missing folders otherwise.
void GetWritePermission(WeakStr fileName);
/// Deletes a file when it exists; raises when it exists and cannot be deleted.
void DeleteFile(WeakStr fileName);
/// Deletes a file only when its extension marks it as data, working or old file (".keldata", ".tmp", ".old").
void DeleteDataFile(WeakStr fileName);
/// Renames, replacing a file under the new name.
void MoveFile(WeakStr from, WeakStr to);
/// Gives the file a second name; false when the file system has no hard links.
bool LinkFile(WeakStr from, WeakStr to);
void CopyFile(WeakStr from, WeakStr to);
/// Flushes the file's data to the disk.
void SyncFile(WeakStr fileName);
/// Flushes the folder of a file, so that renames in it survive a crash.
void SyncFolderOf(WeakStr fileName);

} // namespace kel::file_calls
