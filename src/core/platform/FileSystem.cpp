/*
 * Wraps the system's file calls for paths in the program's internal form, which are turned into
 * native ones just before a call. Copying, moving and deleting walk folder trees by recursion, and
 * the copying and deleting walks list each folder through FindFileBlock, which reads all matching
 * entries at once and then steps through them. A move is a rename, with a copy and removal when
 * the target lies on another file system. Times are counted in 100-nanosecond ticks since 1601,
 * and change stamps mix a file's times with its identity. Failures are raised as system errors or
 * answered as false, depending on the function.
 */
#include "core/platform/FileSystem.h"

#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/platform/NativePath.h"
#include "core/platform/PathNames.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace kel {

namespace {

constexpr std::uint64_t c_SecsFrom1601To1970 = 11644473600ull;
/// A file time counts intervals of 100 nanoseconds.
constexpr std::uint64_t c_NanosecondsPerTick = 100;
constexpr std::uint64_t c_TicksPerSecond = 1000000000ull / c_NanosecondsPerTick;

// The epoch of a timespec, second 0 of 1970, gives 11644473600 * 10000000 = 116444736000000000
// ticks. Adding the offset before multiplying keeps times before 1970, back to 1601, positive.
FileDateTime AsFileTime(const timespec& t) {
    return (std::uint64_t(t.tv_sec) + c_SecsFrom1601To1970) * c_TicksPerSecond +
           std::uint64_t(t.tv_nsec) / c_NanosecondsPerTick;
}

// The last-write time can be set back by a program, as CopyOneFile does for its copies, while the
// status-change time then moves to the present. The later of the two therefore still shows that
// such a file is new.
FileDateTime AsChangeTime(const struct stat& info) {
    return std::max(AsFileTime(info.st_mtim), AsFileTime(info.st_ctim));
}

// Follows links, so it describes what a link leads to and fails for a dangling one. LStat
// describes the link itself and takes a path that is native already.
bool Stat(WeakStr path, struct stat& info) {
    return ::stat(ToNativePath(path).c_str(), &info) == 0;
}

bool LStat(const SharedStr& native, struct stat& info) {
    return ::lstat(native.c_str(), &info) == 0;
}

// Tells whether anybody may write, whoever asks. It is tested beside access() because access()
// lets the superuser write even a file of mode 0444.
bool HasWriteBits(const struct stat& info) {
    return info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH);
}

/// A descriptor that closes itself.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_Fd(fd) {}
    ~FileDescriptor() {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_Fd; }
    // Gives the result of close(), which may be the first to report a failed write. The member is
    // cleared first, so the destructor does not close the number again after the system may have
    // given it to another file.
    bool Close() {
        int fd = m_Fd;
        m_Fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_Fd;
};

// write() may take fewer bytes than offered: of 65536 it may take 4096, and the loop goes on with
// the other 61440. An interruption before any byte was taken is tried again.
bool WriteAll(int fd, const char* data, std::size_t n) {
    while (n) {
        ssize_t written = ::write(fd, data, n);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        n -= written;
    }
    return true;
}

/// Copies one file's bytes, mode and times; the copy may always be written by its owner. Sets errno on failure.
bool CopyOneFile(const SharedStr& source, const SharedStr& target) {
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return false;
    struct stat info;
    if (::fstat(in.get(), &info) != 0)
        return false;
    // A source of mode 0444 gives a copy of mode 0644, so that its owner can write or replace the
    // contents later.
    mode_t mode = (info.st_mode & 07777) | S_IWUSR;
    FileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (out.get() < 0)
        return false;
    char buffer[1 << 16];
    while (true) {
        ssize_t n = ::read(in.get(), buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!WriteAll(out.get(), buffer, n))
            return false;
    }
    ::fchmod(out.get(), mode); // an existing target keeps its old mode otherwise
    // The times are set after the last write, since each write would move the last-write time to
    // the present again.
    timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(out.get(), times);
    // Closed by hand so that an error which shows only at closing fails the copy; the destructor
    // would drop it.
    return out.Close();
}

void CopyImpl(WeakStr source, WeakStr target);

void CopyAllInDir(WeakStr source, WeakStr target) {
    // The list is complete before the first copy, so entries made during the copying do not turn
    // up in this loop.
    FindFileBlock entries(source + "/*");
    if (entries.GetError())
        throwSystemError(entries.GetError(), "CopyAllInDir(%s, %s)", source, target);
    for (; entries.IsValid(); entries.Next()) {
        const char* name = entries.GetCurrFileName();
        if (*name == '.')
            continue;
        CopyImpl(DelimitedConcat(source.c_str(), name), DelimitedConcat(target.c_str(), name));
    }
}

// Copies a file, or a folder with its entries by way of CopyAllInDir, which calls back here. As
// Stat follows links, a link is copied as the file or folder it leads to.
void CopyImpl(WeakStr source, WeakStr target) {
    struct stat info;
    if (!Stat(source, info))
        throwLastSystemError("CopyFileOrDir(%s, %s)", source, target);
    if (S_ISDIR(info.st_mode)) {
        // An existing folder is accepted, so a copy onto it adds to what is there, and files of
        // the same name are overwritten.
        MakeDir(target);
        CopyAllInDir(source, target);
        return;
    }
    if (!CopyOneFile(ToNativePath(source), ToNativePath(target)))
        throwLastSystemError("CopyFile(%s, %s)", source, target);
}

/// Removes a tree for a move that had to copy; follows no link and needs no kind of file.
void RemoveTree(const SharedStr& native) {
    struct stat info;
    if (!LStat(native, info))
        return;
    if (S_ISDIR(info.st_mode)) {
        // A folder that cannot be opened gives a null pointer and no names; the rmdir below then
        // removes it if it is empty and otherwise raises.
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(native.c_str()), &::closedir);
        std::vector<std::string> names;
        while (dir) {
            dirent* entry = ::readdir(dir.get());
            if (!entry)
                break;
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
        // The names are gathered before anything is removed, because removing entries while
        // readdir runs leaves it open which ones it still reports.
        for (const auto& name : names)
            RemoveTree(native + "/" + name.c_str());
        if (::rmdir(native.c_str()) != 0)
            throwLastSystemError("MoveFileOrDir: removing %s", native);
    } else if (::unlink(native.c_str()) != 0)
        throwLastSystemError("MoveFileOrDir: removing %s", native);
}

/// rename() that never replaces an existing target.
int RenameNoReplace(const char* source, const char* target) {
    if (::renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return 0;
    // These two errors mean that the kernel or the file system does not know the flag. Others,
    // EEXIST and EXDEV among them, are real answers and go to the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat info; // a file system without the flag
    // lstat also finds a dangling link, which rename() would replace just like a file.
    if (::lstat(target, &info) == 0)
        return EEXIST;
    return ::rename(source, target) == 0 ? 0 : errno;
}

// Both names are resolved first, so that two spellings of one place are recognised: the same place
// is left as it is, and a target inside the source is refused. The checks come before
// MakeDirsForFile, so a refused call makes no folders.
void CopyOrMoveFileOrDirImpl(const char* source, const char* target, bool copy) {
    KEL_PRECONDITION(source && target);
    SharedStr resolvedSource = GetResolvedPath(MakeAbsolutePath(source));
    SharedStr resolvedTarget = GetResolvedPath(MakeAbsolutePath(target));
    // a name that cannot exist here resolves to nothing; the system call below then raises
    if (!resolvedSource.empty() && resolvedSource.view() == resolvedTarget.view())
        return;
    // The slash decides between a subfolder and a longer name: from /a/b to /a/b/c is refused, to
    // /a/bc is not. Equal paths have returned above, so the target is longer than the source here
    // and the index lies inside it.
    if (!resolvedSource.empty() && resolvedTarget.view().starts_with(resolvedSource.view()) &&
        resolvedTarget.begin()[resolvedSource.ssize()] == '/')
        throwErrorF("FileSystem",
                    "CopyOrMoveFileOrDirImpl(%s, %s):\nCannot %s to a subdir from source because this would result in "
                    "infinite recursion.",
                    source, target, copy ? "copy" : "move");
    MakeDirsForFile(SharedStr(target));
    if (copy) {
        CopyImpl(SharedStr(source), SharedStr(target));
        return;
    }
    SharedStr nativeSource = ToNativePath(source), nativeTarget = ToNativePath(target);
    int error = RenameNoReplace(nativeSource.c_str(), nativeTarget.c_str());
    // rename() cannot cross from one file system to another and answers EXDEV. Other errors are
    // raised, also EEXIST for a target that is already there.
    if (error == EXDEV) {
        MoveByCopy(source, target);
        return;
    }
    if (error)
        throwSystemError(error, "MoveFileOrDir(%s, %s)", source, target);
}

bool KillAllInDir(WeakStr folder);

/// Raises the system error of a failed deletion and catches it at once, so that it is reported and kept as the
/// last error.
bool ReportKillFailure(int error, WeakStr path) {
    try {
        throwSystemError(error, "KillFileOrDir(%s)", path);
    } catch (const KelException&) {
    }
    return false;
}

bool KillAllInDir(WeakStr folder) {
    FindFileBlock entries(folder + "/*.*");
    if (entries.GetError())
        throwSystemError(entries.GetError(), "KillAllInDir(%s)", folder);
    // A failed entry is remembered and the loop goes on, so one entry that cannot be deleted does
    // not keep the others. An exception from KillFileOrDir does end the loop.
    bool all = true;
    for (; entries.IsValid(); entries.Next()) {
        const char* name = entries.GetCurrFileName();
        if (*name == '.')
            continue;
        if (!KillFileOrDir(DelimitedConcat(folder.c_str(), name), true))
            all = false;
    }
    return all;
}

bool IsWildcardPattern(const char* pattern) {
    return std::strpbrk(pattern, "*?") != nullptr;
}

// Folds ASCII letters only, so the bytes of UTF-8 names outside ASCII must match exactly.
unsigned char Fold(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

} // namespace

// KillFileOrDir asks this for each file of a recursive deletion, so a kind added here becomes one
// that such a deletion removes.
bool IsOwnFileKind(const char* path) {
    const char* extension = getFileNameExtension(path);
    for (const char* kind : {"keldata", "tmp", "old"})
        if (SharedStr(extension) == kind)
            return true;
    return false;
}

SharedStr GetCurrentDir() {
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof(buffer)))
        throwLastSystemError("GetCurrrentDir");
    return SharedStr(buffer);
}

// The current folder belongs to the whole process: relative paths in all its threads resolve
// differently afterwards.
bool SetCurrentDir(const char* path) {
    return ::chdir(ToNativePath(path).c_str()) == 0;
}

void MakeDir(WeakStr path) {
    if (::mkdir(ToNativePath(path).c_str(), 0777) == 0) {
        reportF(SeverityTypeID::ST_Trace, "MakeDir('%s')", path);
        return;
    }
    // Kept at once, because the Stat below may overwrite errno. Trying mkdir first and looking
    // afterwards means that a folder made meanwhile by another process counts as success, while a
    // file of that name still raises EEXIST.
    int error = errno;
    struct stat info;
    if (error == EEXIST && Stat(path, info) && S_ISDIR(info.st_mode))
        return;
    throwSystemError(error, "MakeDir('%s')", path);
}

void MakeDirsForFile(WeakStr path) {
    SharedStr folder = splitFullPath(path.c_str());
    if (folder.empty())
        return;
    // A drive or a root has nothing above it to make. A folder that ends in '/' is a root only when slashes alone or
    // a drive come before that '/': in a//b the doubled slash names the folder a, which may still be missing.
    const std::string_view name = folder.view();
    const std::size_t last = name.find_last_not_of('/');
    if (last == std::string_view::npos || name[last] == ':' || IsFileOrDirAccessible(folder))
        return;
    // The folders above come first, as mkdir makes one level only: for a/b/c.txt with nothing
    // there yet, a is made and then a/b. The recursion ends at an empty folder part, a root, a
    // drive or a folder that exists.
    MakeDirsForFile(folder);
    MakeDir(folder);
}

void RemoveDir(WeakStr path) {
    if (::rmdir(ToNativePath(path).c_str()) != 0)
        throwLastSystemError("RemoveDir(%s)", path);
}

// Raises for a path that does not exist, where GetPathKind answers None.
bool IsKelDir(WeakStr path) {
    struct stat info;
    if (!Stat(path, info))
        throwLastSystemError("IsDir(%s)", path);
    return S_ISDIR(info.st_mode);
}

bool IsFileOrDirAccessible(WeakStr path) {
    struct stat info;
    return Stat(path, info);
}

// Links are followed, so a dangling link gives None. Devices, pipes and sockets give Other.
PathKind GetPathKind(WeakStr path) {
    struct stat info;
    if (!Stat(path, info))
        return PathKind::None;
    if (S_ISREG(info.st_mode))
        return PathKind::File;
    return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::Other;
}

// Answers the text of one link as it is stored, which may be relative to the link's folder;
// FollowLinks goes to the end of a chain. A path that is not a link gives the empty string.
SharedStr GetLinkTarget(WeakStr path) {
    const SharedStr native = ToNativePath(path);
    struct stat info;
    if (!LStat(native, info) || !S_ISLNK(info.st_mode))
        return SharedStr();
    // The size of a link is normally the length of its text, but some file systems, such as /proc,
    // report 0, and then the longest path is allowed for.
    std::string target(std::size_t(info.st_size > 0 ? info.st_size : PATH_MAX), '\0');
    const ssize_t n = ::readlink(native.c_str(), target.data(), target.size());
    if (n <= 0)
        return SharedStr();
    // readlink writes no closing zero, so its count is the length.
    target.resize(std::size_t(n));
    return SharedStr(std::string_view(target));
}

// Returns the empty string when the path is not a link, else the native path where the chain ends.
// `dangling` is set when nothing is there or when the end was not reached.
SharedStr FollowLinks(WeakStr path, bool& dangling) {
    dangling = false;
    std::string native(ToNativePath(path).view());
    struct stat info;
    if (::lstat(native.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return SharedStr();
    // The system itself gives up after this many links in one name.
    constexpr int maxLinks = 40;
    for (int hop = 0; hop != maxLinks; ++hop) {
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(native.c_str(), target.data(), target.size());
        if (n <= 0)
            break;
        target.resize(std::size_t(n));
        // A relative target counts from the folder of the link: /a/link holding b/c leads to
        // /a/b/c. The folder part is cut after its slash, so the two texts join directly.
        if (target.front() != '/') {
            const std::size_t slash = native.rfind('/');
            if (slash != std::string::npos)
                target = native.substr(0, slash + 1) + target;
        }
        native = std::move(target);
        if (::lstat(native.c_str(), &info) != 0) {
            dangling = true;
            return SharedStr(std::string_view(native));
        }
        if (!S_ISLNK(info.st_mode))
            return SharedStr(std::string_view(native));
    }
    // Reached when readlink fails or after 40 links, as in a loop of links; the answer is the last
    // name reached.
    dangling = true;
    return SharedStr(std::string_view(native));
}

// A folder that exists always counts as writable here; its permissions are not asked.
bool IsFileOrDirWritable(WeakStr path) {
    SharedStr native = ToNativePath(path);
    struct stat info;
    if (::stat(native.c_str(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
        return true;
    // the write bits stand for the read-only attribute; access() adds what this process may do
    return HasWriteBits(info) && ::access(native.c_str(), W_OK) == 0;
}

void GetWritePermission(WeakStr path) {
    // One look for the name, where asking whether it is there and then whether it is writable would take two.
    SharedStr native = ToNativePath(path);
    struct stat info;
    // A name that cannot be found has no permission to deny, so the folders above it are made
    // ready for the file.
    if (::stat(native.c_str(), &info) != 0)
        return MakeDirsForFile(path);
    if (!S_ISDIR(info.st_mode) && !(HasWriteBits(info) && ::access(native.c_str(), W_OK) == 0))
        throwErrorF("FileSystem", "Write permission for '%s' denied", path);
}

std::uint64_t GetFileSize(WeakStr path) {
    struct stat info;
    if (!Stat(path, info))
        throwLastSystemError("GetFileSize(%s)", path);
    return std::uint64_t(info.st_size);
}

void CopyFileOrDir(const char* source, const char* target) {
    CopyOrMoveFileOrDirImpl(source, target, true);
}

void MoveByCopy(const char* source, const char* target) {
    CopyImpl(SharedStr(source), SharedStr(target));
    RemoveTree(ToNativePath(source));
}

void RemoveCopiedTree(WeakStr path) {
    RemoveTree(ToNativePath(path));
}

void MoveFileOrDir(const char* source, const char* target) {
    CopyOrMoveFileOrDirImpl(source, target, false);
}

// True means that the path is gone, also when it was not there before. A link is removed itself
// and what it leads to stays. A failed system call is reported and answered with false, while a
// file of a foreign kind in a recursive deletion raises.
bool KillFileOrDir(WeakStr path, bool recursive) {
    SharedStr native = ToNativePath(path);
    struct stat info;
    // ENOTDIR means that a file stands where the path needs a folder, so nothing can exist under
    // this name.
    if (!LStat(native, info))
        return errno == ENOENT || errno == ENOTDIR ? true : ReportKillFailure(errno, path);
    if (recursive && S_ISDIR(info.st_mode)) {
        if (!KillAllInDir(path))
            return false;
        if (::rmdir(native.c_str()) == 0)
            return true;
        return ReportKillFailure(errno, path);
    }
    if (recursive && !IsOwnFileKind(path.c_str()))
        throwErrorF("FileSystem",
                    "Suspected call to KillFileOrDir('%s').\nOnly .keldata, .tmp or .old extensions are allowed now.",
                    path);
    if (::unlink(native.c_str()) == 0)
        return true;
    return ReportKillFailure(errno, path);
}

void SyncFile(WeakStr path) {
    // Reading access is enough, as fsync flushes the file's data whichever descriptor wrote them.
    FileDescriptor fd(::open(ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        throwLastSystemError("SyncFile(%s)", path);
}

// Makes a second name for the same file. link() does not replace an existing name but fails, so
// false also tells that newName was taken.
bool LinkFile(WeakStr existing, WeakStr newName) {
    return ::link(ToNativePath(existing).c_str(), ToNativePath(newName).c_str()) == 0;
}

// rename() swaps the target in one step, so others see either the old file or the new one. It does
// not fall back on copying: a target on another file system raises.
void MoveFileReplacing(WeakStr source, WeakStr target) {
    if (::rename(ToNativePath(source).c_str(), ToNativePath(target).c_str()) != 0)
        throwLastSystemError("MoveFileReplacing(%s, %s)", source, target);
}

// A name belongs to its folder and not to the file, so flushing a file does not make its renaming
// durable; the folder has to be flushed as well.
void SyncFolderOf(WeakStr path) {
    SharedStr folder = splitFullPath(path.c_str());
    SharedStr native = ToNativePath(folder.empty() ? SharedStr(".") : folder);
    FileDescriptor fd(::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 && errno == EACCES)
        return; // a folder that we may not read cannot be flushed by us; its renames are as safe as they get
    // Some file systems cannot flush a folder and answer EINVAL or ENOTSUP, and a read-only one
    // has nothing to flush. These answers are passed over.
    if (fd.get() < 0 || (::fsync(fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS))
        throwLastSystemError("SyncFolderOf(%s)", path);
}

bool GetFileOrDirDateTime(WeakStr path, FileDateTime& time) {
    struct stat info;
    if (!Stat(path, info)) {
        time = 0;
        return false;
    }
    time = AsFileTime(info.st_mtim);
    return true;
}

bool GetFileOrDirChangeTime(WeakStr path, FileDateTime& time) {
    struct stat info;
    if (!Stat(path, info)) {
        time = 0;
        return false;
    }
    time = AsChangeTime(info);
    return true;
}

namespace {

/// Spreads the bits of a value over all 64, so that nearby device and node numbers give unrelated stamps.
std::uint64_t Scrambled(std::uint64_t value) {
    value += 0x9E3779B97F4A7C15ull;
    // Each step can be undone: the addition, the xor with a right shift, and the multiplication by
    // an odd number. Different values therefore stay different, which the stamps below rely on.
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

/// Never 0, which stands for a path that does not exist.
FileDateTime NonZero(FileDateTime stamp) {
    return stamp ? stamp : 1;
}

} // namespace

// The device is mixed with the already scrambled node number, because a plain xor would give
// device 1 with node 2 the same identity as device 2 with node 1.
bool GetFileOrDirChangeStamp(WeakStr path, FileDateTime& stamp) {
    struct stat info;
    if (!Stat(path, info)) {
        stamp = 0;
        return false;
    }
    // For one file the stamp follows each of its two times one to one; another file gives another stamp. The later
    // of the two would not do: a file whose last-write time lies ahead, written in place and given that time back,
    // keeps it, while its status-change time moved on.
    const std::uint64_t identity = Scrambled(std::uint64_t(info.st_dev) ^ Scrambled(std::uint64_t(info.st_ino)));
    // One of the times is scrambled because a file just written often has two equal times, and
    // their plain xor would be 0 whatever the time.
    const std::uint64_t times = Scrambled(AsFileTime(info.st_mtim)) ^ AsFileTime(info.st_ctim);
    stamp = NonZero(times ^ identity);
    return true;
}

bool GetFileIdentity(WeakStr path, FileIdentity& identity) {
    struct stat info;
    if (!Stat(path, info))
        return false;
    identity = {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
    return true;
}

// A missing folder keeps its stamp 0 whatever time is added, and for an existing one NonZero keeps
// the result from looking like a missing one.
FileDateTime CombineChangeStamps(FileDateTime folderStamp, FileDateTime time) {
    if (folderStamp == 0)
        return 0;
    return NonZero(folderStamp ^ Scrambled(time));
}

FileDateTime AsFileDateTime(unsigned high, unsigned low) {
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1 and low 2
    // give 4294967298.
    return (FileDateTime(high) << 32) | low;
}

SharedStr AsDateTimeString(const FileDateTime& time) {
    // Both sides are signed before the subtraction, so a time before 1970 gives negative seconds
    // and not a huge number. The part below a second is dropped.
    std::time_t seconds =
        static_cast<std::time_t>(time / c_TicksPerSecond) - static_cast<std::time_t>(c_SecsFrom1601To1970);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return mySSPrintF("(%08x:%08x)= %d/%02d/%02d  %02d:%02d:%02d", unsigned(time >> 32), unsigned(time),
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

std::uint64_t GetSecsSince1970() {
    return static_cast<std::uint64_t>(std::time(nullptr));
}

bool MatchesFilePattern(const char* pattern, const char* name) {
    // By the DOS custom this matches every name; the loop below would ask for a dot and miss
    // README.
    if (std::strcmp(pattern, "*.*") == 0)
        return true;
    const char* star = nullptr; // the last '*' seen, and where its run stands in name
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && Fold(*pattern) == Fold(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            // On a mismatch the last star takes one character more and matching starts again
            // behind it. With *.tmp and a.tmp.tmp the first .tmp matches too early; the star then
            // grows until it holds a.tmp and the rest fits. Going back to the last star is enough,
            // since an earlier one need not take more.
            pattern = star + 1;
            name = ++resume;
        } else
            return false;
    }
    // The name is used up, so only stars, which also match nothing, may be left in the pattern.
    while (*pattern == '*')
        ++pattern;
    return !*pattern;
}

FindFileBlock::FindFileBlock(WeakStr pattern) : m_Entries(std::make_unique<std::vector<Entry>>()) {
    const char* name = getFileName(pattern.begin(), pattern.end());
    SharedStr folder(pattern.begin(), name);
    auto add = [&](const SharedStr& native, std::string entryName) {
        struct stat linkInfo, info;
        // An entry that went away between the listing and this look is left out.
        if (::lstat(native.c_str(), &linkInfo) != 0)
            return;
        bool isLink = S_ISLNK(linkInfo.st_mode);
        // A link is described by what it leads to, or by itself when it dangles; FA_SymLink is set
        // in both cases.
        if (!isLink || ::stat(native.c_str(), &info) != 0)
            info = linkInfo;
        std::uint32_t attr = S_ISDIR(info.st_mode) ? FA_Directory : FA_Normal;
        if (!S_ISDIR(info.st_mode) && !HasWriteBits(info))
            attr |= FA_ReadOnly;
        if (isLink)
            attr |= FA_SymLink;
        if (entryName[0] == '.')
            attr |= FA_Hidden;
        m_Entries->push_back({std::move(entryName), attr, AsChangeTime(info)});
    };
    // Without wildcards only that one name is looked up and the folder is not read. A missing name
    // gives an empty list and sets no error.
    if (!IsWildcardPattern(name)) {
        SharedStr native = ToNativePath(pattern);
        const char* nativeName = getFileName(native.c_str());
        if (*nativeName)
            add(native, nativeName);
        return;
    }
    SharedStr nativeFolder = ToNativePath(folder.empty() ? SharedStr(".") : folder);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(nativeFolder.c_str()), &::closedir);
    if (!dir) {
        m_Error = errno ? errno : ENOENT;
        return;
    }
    while (dirent* entry = ::readdir(dir.get())) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, ".."))
            continue;
        if (MatchesFilePattern(name, entry->d_name))
            add(nativeFolder + "/" + entry->d_name, entry->d_name);
    }
    // readdir gives no fixed order, so the entries are sorted without regard to case. Names that
    // differ only in case are then ordered by their bytes, Abc before abc, which keeps the result
    // the same at each run.
    std::sort(m_Entries->begin(), m_Entries->end(), [](const Entry& a, const Entry& b) {
        int order = CompareCaseInsensitive(a.name.data(), a.name.size(), b.name.data(), b.name.size());
        return order ? order < 0 : a.name < b.name;
    });
}

FindFileBlock::FindFileBlock(FindFileBlock&& other) noexcept
    : m_Entries(std::move(other.m_Entries)), m_Pos(other.m_Pos), m_Error(other.m_Error) {}

// The list changes owner but stays where it is in memory, so names got from `other` remain valid,
// while those of the list held before are freed.
FindFileBlock& FindFileBlock::operator=(FindFileBlock&& other) noexcept {
    m_Entries = std::move(other.m_Entries);
    m_Pos = other.m_Pos;
    m_Error = other.m_Error;
    return *this;
}

FindFileBlock::~FindFileBlock() = default;

std::uint32_t FindFileBlock::GetFileAttr() const {
    return IsValid() ? (*m_Entries)[m_Pos].attr : 0;
}

// The text belongs to the block's list and must not be used after the block is gone. Past the last
// entry the answer is the empty text, as the attributes and the time are 0 there.
const char* FindFileBlock::GetCurrFileName() const {
    return IsValid() ? (*m_Entries)[m_Pos].name.c_str() : "";
}

// Does not step beyond the end, so further calls keep answering false.
bool FindFileBlock::Next() {
    if (IsValid())
        ++m_Pos;
    return IsValid();
}

bool FindFileBlock::GetFileOrDirChangeTime(FileDateTime& time) const {
    time = IsValid() ? (*m_Entries)[m_Pos].time : 0;
    return IsValid();
}

} // namespace kel
