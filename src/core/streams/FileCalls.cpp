/*
 * Works on files by name: tests, folder creation, deletion, renaming, copying and flushing to the
 * disk. Names pass through Native, and so through ConvertKelFileName, right at the system call,
 * while error messages show the name as the caller gave it. A failing call raises a system error
 * with its errno, except that Exists, IsWritable and LinkFile answer false and SyncFolderOf stays
 * silent. Nothing is remembered between calls.
 */
#include "core/streams/FileCalls.h"

#include "core/errors/KelException.h"
#include "core/platform/MappedFile.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kel::file_calls {

namespace {

std::string Native(WeakStr fileName) {
    return std::string(ConvertKelFileName(fileName).view());
}

// Works by text on a converted name: "a.txt" gives ".", "/a.txt" gives "/" and "x/y/a.txt" gives
// "x/y".
std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

SharedStr ConvertKelFileName(WeakStr fileName) {
    std::string text(fileName.view());
    for (char& c : text)
        if (c == '\\')
            c = '/';
    // Erasing 7 of the 8 characters leaves the last slash, which makes the path absolute in the
    // test below.
    if (text.starts_with("file:///"))
        text.erase(0, 7);
    bool absolute = !text.empty() && text[0] == '/';
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        auto next = text.find('/', pos);
        if (next == std::string::npos)
            next = text.size();
        std::string part = text.substr(pos, next - pos);
        if (part == "..") {
            // A ".." takes back the part before it, so "a/b/../c" becomes "a/c". At the root it is
            // dropped ("/../a" gives "/a"), while a relative name keeps it ("../../a" stays as it
            // is). The disk is not consulted, so symbolic links are not followed here.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".")
            parts.push_back(part);
        pos = next + 1;
    }
    std::string result;
    for (const std::string& part : parts) {
        if (absolute || !result.empty())
            result.push_back('/');
        result.append(part);
    }
    // Nothing is left of "a/..", "/" or an empty name; "." or "/" stands in, so that the result is
    // never empty.
    if (result.empty())
        result.push_back(absolute ? '/' : '.');
    return SharedStr(std::string_view(result));
}

bool Exists(WeakStr fileName) {
    struct stat info;
    // lstat looks at a symbolic link itself, so a link whose target is gone still counts as
    // existing.
    return ::lstat(Native(fileName).c_str(), &info) == 0;
}

bool IsWritable(WeakStr fileName) {
    return ::access(Native(fileName).c_str(), W_OK) == 0;
}

void MakeDirsForFile(WeakStr fileName) {
    std::string folder = FolderOf(Native(fileName));
    // Makes one level per step, top down: "/a/b" tries "/a", then "/a/b". Starting at 1 skips the
    // leading slash. EEXIST is the normal answer for a level that is already there, also when
    // another process has just made it.
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/')
            continue;
        std::string step = folder.substr(0, pos);
        if (::mkdir(step.c_str(), 0777) != 0 && errno != EEXIST)
            throwSystemError(errno, "MakeDirsForFile(%s)", fileName);
    }
}

void GetWritePermission(WeakStr fileName) {
    if (Exists(fileName)) {
        if (!IsWritable(fileName))
            throwErrorF("FileSystem", "Write permission for '%s' denied", fileName);
        return;
    }
    MakeDirsForFile(fileName);
}

void DeleteFile(WeakStr fileName) {
    if (::unlink(Native(fileName).c_str()) != 0 && errno != ENOENT)
        throwSystemError(errno, "DeleteFile(%s)", fileName);
}

void DeleteDataFile(WeakStr fileName) {
    std::string_view name = fileName.view();
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return;
    // Case is folded for A to Z, so "X.TMP" is deleted like "x.tmp"; a name with another extension
    // is left alone without an error.
    std::string extension(name.substr(dot));
    for (char& c : extension)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension == ".keldata" || extension == ".tmp" || extension == ".old")
        DeleteFile(fileName);
}

void MoveFile(WeakStr from, WeakStr to) {
    if (::rename(Native(from).c_str(), Native(to).c_str()) != 0)
        throwSystemError(errno, "MoveFile(%s, %s)", from, to);
}

bool LinkFile(WeakStr from, WeakStr to) {
    return ::link(Native(from).c_str(), Native(to).c_str()) == 0;
}

void CopyFile(WeakStr from, WeakStr to) {
    using namespace platform;
    NativeFile source, target;
    if (int code = source.Open(Native(from).c_str(), FileAccess::Read, OpenDisposition::OpenExisting))
        throwSystemError(code, "CopyFile(%s, %s)", from, to);
    if (int code = target.Open(Native(to).c_str(), FileAccess::Write, OpenDisposition::CreateAlways))
        throwSystemError(code, "CopyFile(%s, %s)", from, to);
    std::vector<char> block(1 << 16);
    while (true) {
        std::size_t done = 0;
        if (int code = source.Read(block.data(), block.size(), done))
            throwSystemError(code, "CopyFile(%s, %s)", from, to);
        if (done == 0)
            break;
        if (int code = target.Write(block.data(), done))
            throwSystemError(code, "CopyFile(%s, %s)", from, to);
    }
    // A file system may report a failed write as late as the close, so this result is checked too.
    // A failure at any step leaves what was copied so far under the new name.
    if (int code = target.Close())
        throwSystemError(code, "CopyFile(%s, %s)", from, to);
}

void SyncFile(WeakStr fileName) {
    platform::NativeFile file;
    if (int code =
            file.Open(Native(fileName).c_str(), platform::FileAccess::Read, platform::OpenDisposition::OpenExisting))
        throwSystemError(code, "SyncFile(%s)", fileName);
    if (int code = file.Sync())
        throwSystemError(code, "SyncFile(%s)", fileName);
}

void SyncFolderOf(WeakStr fileName) {
    platform::NativeFile folder;
    std::string path = FolderOf(Native(fileName));
    if (folder.Open(path.c_str(), platform::FileAccess::Read, platform::OpenDisposition::OpenExisting) == 0)
        folder.Sync(); // some file systems refuse to sync a folder; the renames are then as safe as they get
}

} // namespace kel::file_calls
