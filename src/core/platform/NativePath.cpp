#include "core/platform/NativePath.h"

#include "core/errors/KelException.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kel {

namespace {

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareCaseInsensitive(a.data(), a.size(), b.data(), b.size()) == 0;
}

enum class PathKind { local, connection, foreign };

/// Sorts out what kind of name text is (with '/' separators) and strips a "file:" prefix of a local path.
PathKind Classify(std::string& text) {
    std::size_t colon = text.find(':'), slash = text.find('/');
    if (colon == std::string::npos || (slash != std::string::npos && slash < colon))
        return PathKind::local;
    if (colon == 1 && IsLetter(text[0]))
        return PathKind::foreign; // a drive
    if (text.compare(0, 5, "file:") == 0) {
        std::string_view rest = std::string_view(text).substr(5);
        if (rest.starts_with("///"))
            text = std::string(rest.substr(2));
        else if (rest.starts_with("//"))
            return PathKind::foreign; // a server
        else
            text = std::string(rest);
        return PathKind::local;
    }
    return PathKind::connection;
}

/// Collapses "." and "..", doubled and trailing separators.
std::string Collapse(std::string_view text) {
    bool absolute = !text.empty() && text[0] == '/';
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t next = std::min(text.find('/', pos), text.size());
        std::string_view part = text.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i != parts.size(); ++i) {
        if (i)
            result += '/';
        result += parts[i];
    }
    if (result.empty() && !text.empty())
        result = ".";
    return result;
}

bool EntryExists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

/// Replaces each component that does not exist as written by the one entry that matches it without regard to
/// case. Stops at the first component that has no match: nothing below it can exist.
std::string ResolveCase(const std::string& path) {
    // A path that exists as written has every component as written: one look instead of one per component.
    if (EntryExists(path))
        return path;
    // The longest leading part that exists as written needs no look into its folders either; mostly it is the
    // folder of a file still to be made, found with one look instead of one per component.
    const bool absolute = !path.empty() && path[0] == '/';
    std::size_t pos = absolute ? 1 : 0;
    for (std::size_t end = path.rfind('/'); end != std::string::npos && end > 0; end = path.rfind('/', end - 1))
        if (EntryExists(path.substr(0, end))) {
            pos = end + 1;
            break;
        }
    std::string result = path.substr(0, pos);
    bool resolving = true;
    while (pos < path.size()) {
        std::size_t next = std::min(path.find('/', pos), path.size());
        std::string part = path.substr(pos, next - pos);
        pos = next + 1;
        std::string folder = result.empty() ? "." : result;
        std::string candidate = result + part;
        if (resolving && part != ".." && part != "." && !EntryExists(candidate)) {
            resolving = false;
            std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
            std::string found;
            while (dir) {
                dirent* entry = ::readdir(dir.get());
                if (!entry)
                    break;
                if (!EqualIgnoringCase(entry->d_name, part))
                    continue;
                if (!found.empty())
                    throwErrorF("FileSystem", "'%s' is ambiguous here: '%s' and '%s' differ only in letter case", path,
                                found, entry->d_name);
                found = entry->d_name;
            }
            if (!found.empty()) {
                candidate = result + found;
                resolving = true;
            }
        }
        result = candidate;
        if (pos < path.size())
            result += '/';
    }
    return result;
}

SharedStr NativeText(WeakStr path, PathKind& kind) {
    kind = PathKind::foreign;
    if (!path.IsDefined() || path.empty())
        return SharedStr();
    std::string text(path.view());
    std::replace(text.begin(), text.end(), '\\', '/');
    kind = Classify(text);
    switch (kind) {
    case PathKind::connection: return SharedStr(path);
    case PathKind::foreign: return SharedStr();
    case PathKind::local: break;
    }
    return SharedStr(std::string_view(Collapse(text)));
}

} // namespace

SharedStr ToNativePathText(WeakStr path) {
    PathKind kind;
    return NativeText(path, kind);
}

SharedStr ToNativePath(WeakStr path) {
    PathKind kind;
    SharedStr text = NativeText(path, kind);
    if (kind != PathKind::local)
        return text;
    return SharedStr(std::string_view(ResolveCase(std::string(text.view()))));
}

SharedStr ToNativePath(const char* path) {
    return ToNativePath(SharedStr(path));
}

SharedStr ConvertKelFileName(WeakStr path) {
    return ToNativePath(path);
}

SharedStr GetResolvedPath(WeakStr path) {
    std::string native(ToNativePath(path).view());
    if (native.empty())
        return SharedStr();
    if (native[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof(cwd)))
            throwLastSystemError("GetCurrrentDir");
        native = Collapse(std::string(cwd) + "/" + native);
    }
    // resolve the longest part that exists, and append the rest as written
    std::string tail;
    while (true) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(native.c_str(), nullptr), &std::free);
        if (real) {
            std::string result = real.get();
            if (!tail.empty())
                result += (result == "/" ? "" : "/") + tail;
            return SharedStr(std::string_view(result));
        }
        std::size_t slash = native.rfind('/');
        // Once per missing part of a path: the temporaries cost nothing that matters, and appending in place here
        // makes the compiler see overlapping copies that are not there.
        if (slash == std::string::npos || native == "/")
            return SharedStr(std::string_view(
                native + (tail.empty() ? "" : "/" + tail))); // NOLINT(performance-inefficient-string-concatenation)
        std::string name = native.substr(slash + 1);
        tail = tail.empty() ? name : name + "/" + tail; // NOLINT(performance-inefficient-string-concatenation)
        native = slash == 0 ? "/" : native.substr(0, slash);
    }
}

} // namespace kel
