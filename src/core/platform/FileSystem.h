// Files and folders. Every name taken and given is in the internal form; each is turned into its native name
// (ToNativePath) just before the system is called. Failures raise system errors with the system's error text.
#pragma once

#include "core/text/SharedStr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kel {

using FileDateTime = std::uint64_t; ///< 100-nanosecond intervals since 1601-01-01 UTC

/// The attribute word of a directory entry.
enum FileAttr : std::uint32_t {
    FA_ReadOnly = 0x01,
    FA_Hidden = 0x02, ///< the name begins with '.'
    FA_Directory = 0x10,
    FA_Normal = 0x80,
    FA_SymLink = 0x400,
};

/// The current folder, internal form; the system error "GetCurrrentDir" when the system refuses.
SharedStr GetCurrentDir();
/// Makes path the current folder; answers whether the system accepted it.
bool SetCurrentDir(const char* path);

/// Creates one folder; an existing folder is accepted silently.
void MakeDir(WeakStr path);
/// Creates every missing folder above the file path, outermost first; stops at a root, a drive or an empty folder.
void MakeDirsForFile(WeakStr path);
/// Removes an empty folder.
void RemoveDir(WeakStr path);

/// True when the path is a folder; the system error "IsDir(%s)" when it cannot be examined or does not exist.
bool IsKelDir(WeakStr path);
bool IsFileOrDirAccessible(WeakStr path);
/// What stands under a name, links followed: nothing, a file, a folder, or something else (a pipe, a device, a
/// socket), which a reader of files would wait on or fail to read.
enum class PathKind { None, File, Folder, Other };
PathKind GetPathKind(WeakStr path);
/// The target of a symbolic link as the link holds it; empty when the path is no link.
SharedStr GetLinkTarget(WeakStr path);
/// Where a name leads when its last part is a symbolic link: the native name of the file that the chain of links
/// ends in, a relative target taken from the folder of its link. Empty when the name is no link. A chain that ends
/// in nothing, or runs in a circle, gives the name that is not there and sets dangling.
SharedStr FollowLinks(WeakStr path, bool& dangling);
/// True when the path exists and may be written (a folder counts as writable).
bool IsFileOrDirWritable(WeakStr path);
/// Prepares a write: creates the missing folders of a new file; raises when an existing one may not be written.
void GetWritePermission(WeakStr path);
/// The size in bytes; the system error "GetFileSize(%s)" when the file cannot be examined.
std::uint64_t GetFileSize(WeakStr path);

/// Copies a file, or a folder with everything in it but the names that begin with '.', over what exists.
void CopyFileOrDir(const char* source, const char* target);
/// Removes a folder with everything in it, whatever its files are: for a folder that a failed copy just made.
void RemoveCopiedTree(WeakStr path);
/// Moves a file or folder, also to another file system; refuses a target that exists.
void MoveFileOrDir(const char* source, const char* target);
/// What a move does where one rename cannot, as between two file systems: copies the file or folder tree, then
/// removes the source.
void MoveByCopy(const char* source, const char* target);
/// Whether the path names a file of the system's own kinds, which a recursive KillFileOrDir may delete: ".keldata",
/// ".tmp" or ".old".
bool IsOwnFileKind(const char* path);
/// Deletes a file; with recursive also a folder tree, which may hold only files of the kinds ".keldata", ".tmp"
/// and ".old" (anything else raises before it is deleted). Symbolic links are removed, never followed.
/// True when the path is gone afterwards; a failure is reported and answers false.
bool KillFileOrDir(WeakStr path, bool recursive);
/// Flushes a file's data to the disk.
void SyncFile(WeakStr path);
/// Gives an existing file a second name (a hard link) on the same file system. False when the system refuses,
/// for instance because the file system has no hard links or the new name is taken; nothing is reported then.
bool LinkFile(WeakStr existing, WeakStr newName);
/// Renames a file on the same file system in one step, replacing a file under the target name: at no moment is
/// the target name missing. The system error "MoveFileReplacing(%s, %s)" on failure.
void MoveFileReplacing(WeakStr source, WeakStr target);
/// Flushes the folder that holds path, so that names just made, moved or removed in it survive a crash.
/// A folder that may not be read, or a file system that cannot flush folders, is left as it is; a missing folder
/// or a failing flush raises the system error "SyncFolderOf(%s)".
void SyncFolderOf(WeakStr path);

/// The last-write time, or 0 when the path does not exist; answers whether it exists.
bool GetFileOrDirDateTime(WeakStr path, FileDateTime& time);
/// The time by which to tell whether a file changed: the later of its last-write and last status-change times, or 0
/// when the path does not exist; answers whether it exists. Unlike the last-write time, which a program may set back,
/// it moves on whenever the file is written, and differs when another file takes its name (a rename, a copy that
/// kept its time, a link to another file).
bool GetFileOrDirChangeTime(WeakStr path, FileDateTime& time);
/// A value by which to tell whether the path still leads to the file seen before, as it was: it differs whenever the
/// last-write or the status-change time differs (also where a last-write time ahead of the clock hides the latter
/// from the change time), and also when another file (of another device or node) is found under the path with the same
/// change time, such as one whose folder was renamed into place, which changes no time of the file itself. 0 when the
/// path does not exist; answers whether it exists. Only whether two stamps are equal tells anything, not their order.
bool GetFileOrDirChangeStamp(WeakStr path, FileDateTime& stamp);
/// Which file or folder stands under a path: its device and node, which a rename keeps and which no other file under
/// the same path shares while that one exists.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t node = 0;
    bool operator==(const FileIdentity&) const = default;
};
/// The identity of what the path leads to; false when nothing is there.
bool GetFileIdentity(WeakStr path, FileIdentity& identity);
/// The stamp made from a change time and the stamp of the folder it was found in, so that a change of either shows.
FileDateTime CombineChangeStamps(FileDateTime folderStamp, FileDateTime time);
FileDateTime AsFileDateTime(unsigned high, unsigned low);
/// "(%08x:%08x)= %d/%02d/%02d  %02d:%02d:%02d" with the halves of time and its local date and time.
SharedStr AsDateTimeString(const FileDateTime& time);
std::uint64_t GetSecsSince1970();

/// One enumeration of a folder: the entries that match a pattern with '*' and '?' in its last component,
/// without regard to case and sorted by name ("*.*" matches every name), or the one entry that a plain name
/// names. The folder's own entries "." and ".." are left out.
class FindFileBlock {
public:
    explicit FindFileBlock(WeakStr pattern);
    FindFileBlock(FindFileBlock&& other) noexcept;
    FindFileBlock& operator=(FindFileBlock&& other) noexcept;
    ~FindFileBlock();

    bool IsValid() const { return m_Entries && m_Pos < m_Entries->size(); }
    std::uint32_t GetFileAttr() const;
    bool IsDirectory() const { return GetFileAttr() & FA_Directory; }
    const char* GetCurrFileName() const;
    bool Next();
    /// The change time of the entry, as GetFileOrDirChangeTime gives it.
    bool GetFileOrDirChangeTime(FileDateTime& time) const;
    /// The system's error number when the folder could not be read, 0 otherwise (no match is no error).
    int GetError() const { return m_Error; }

private:
    struct Entry {
        std::string name;
        std::uint32_t attr;
        FileDateTime time;
    };
    std::unique_ptr<std::vector<Entry>> m_Entries;
    std::size_t m_Pos = 0;
    int m_Error = 0;
};

/// Whether name matches pattern: '*' any run of characters, '?' one character, letters without regard to case.
bool MatchesFilePattern(const char* pattern, const char* name);

} // namespace kel
