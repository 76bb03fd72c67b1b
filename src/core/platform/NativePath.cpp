#include "core/platform/NativePath.h"

#include "core/errors/KelException.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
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

std::atomic<std::uint64_t> s_FolderReads{0};

std::string FoldCase(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

/// The entries of a folder whose names equal part without regard to case; two at most, as more say no more.
using Matches = std::vector<std::string>;

/// Reads a whole folder for the entries that match part: what a name missing as written costs without a listing.
Matches ReadMatches(DIR* dir, std::string_view part) {
    Matches found;
    s_FolderReads.fetch_add(1, std::memory_order_relaxed);
    while (dirent* entry = ::readdir(dir))
        if (EqualIgnoringCase(entry->d_name, part) && found.size() < 2)
            found.emplace_back(entry->d_name);
    return found;
}

/// The folders in which a name was missing as written, each listed once by folded name and kept up to date by the
/// system's notices of entries made, removed and renamed in it, whoever makes them. The files that the system
/// writes one after another into one folder, such as the tiles of one array, are each looked for in a listing
/// instead of a read of the whole folder, which would cost time in the square of their number. Without notices
/// (none left, or none on this file system) every look reads the folder.
class FolderListings {
public:
    Matches Find(const std::string& folder, std::string_view part) {
        std::lock_guard lock(m_Lock);
        struct stat info;
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return {};
        Drain();
        Listing* listing = Known(folder, info);
        if (!listing)
            listing = Watch(folder, info);
        if (!listing) {
            std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
            return dir ? ReadMatches(dir.get(), part) : Matches();
        }
        Matches found;
        auto [from, to] = listing->entries.equal_range(FoldCase(part));
        for (auto it = from; it != to && found.size() < 2; ++it)
            found.push_back(it->second);
        return found;
    }

private:
    struct Listing {
        dev_t device;
        ino_t node;
        std::unordered_multimap<std::string, std::string> entries; ///< folded name -> name
    };
    static constexpr std::uint32_t s_Events =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    static constexpr std::size_t s_MostFolders = 256;

    Listing* Known(const std::string& folder, const struct stat& info) {
        auto path = m_Watches.find(folder);
        if (path == m_Watches.end())
            return nullptr;
        auto listing = m_Listings.find(path->second);
        // The name may have come to stand for another folder, by a change of working folder or of a folder above.
        if (listing == m_Listings.end() || listing->second.device != info.st_dev ||
            listing->second.node != info.st_ino) {
            m_Watches.erase(path);
            return nullptr;
        }
        return &listing->second;
    }

    Listing* Watch(const std::string& folder, const struct stat& info) {
        if (m_Notices < 0 && !m_NoNotices) {
            m_Notices = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            m_NoNotices = m_Notices < 0;
        }
        if (m_Notices < 0)
            return nullptr;
        if (m_Listings.size() >= s_MostFolders)
            Forget();
        // Watched before it is read: an entry made during the read is then noticed, not lost.
        int watch = ::inotify_add_watch(m_Notices, folder.c_str(), s_Events);
        if (watch < 0)
            return nullptr;
        auto known = m_Listings.find(watch);
        if (known != m_Listings.end() && known->second.device == info.st_dev && known->second.node == info.st_ino) {
            m_Watches[folder] = watch; // the same folder under another name
            return &known->second;
        }
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
        struct stat opened;
        if (!dir || ::fstat(::dirfd(dir.get()), &opened) != 0 || opened.st_dev != info.st_dev ||
            opened.st_ino != info.st_ino) {
            Drop(watch);
            return nullptr;
        }
        Listing listing{info.st_dev, info.st_ino, {}};
        s_FolderReads.fetch_add(1, std::memory_order_relaxed);
        while (dirent* entry = ::readdir(dir.get())) {
            std::string_view name(entry->d_name);
            if (name != "." && name != "..")
                listing.entries.emplace(FoldCase(name), std::string(name));
        }
        m_Watches[folder] = watch;
        return &(m_Listings[watch] = std::move(listing));
    }

    /// Brings the listings up to date with every notice given since the last look.
    void Drain() {
        if (m_Notices < 0)
            return;
        alignas(inotify_event) char buffer[64 * 1024];
        while (true) {
            ssize_t size = ::read(m_Notices, buffer, sizeof(buffer));
            if (size <= 0)
                return;
            for (ssize_t pos = 0; pos < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + pos);
                pos += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                Apply(*event);
            }
        }
    }

    void Apply(const inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) {
            Forget(); // notices were lost: nothing listed can be trusted
            return;
        }
        auto listing = m_Listings.find(event.wd);
        if (listing == m_Listings.end())
            return;
        if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
            m_Listings.erase(listing);
            if (!(event.mask & IN_IGNORED))
                ::inotify_rm_watch(m_Notices, event.wd);
            return;
        }
        if (!event.len)
            return;
        std::string name(event.name); // padded with zeros
        std::string folded = FoldCase(name);
        auto& entries = listing->second.entries;
        auto [from, to] = entries.equal_range(folded);
        auto same = std::find_if(from, to, [&](const auto& entry) { return entry.second == name; });
        if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
            if (same == to)
                entries.emplace(std::move(folded), std::move(name));
        } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
            if (same != to)
                entries.erase(same);
        }
    }

    void Drop(int watch) {
        m_Listings.erase(watch);
        ::inotify_rm_watch(m_Notices, watch);
    }

    void Forget() {
        for (const auto& listing : m_Listings)
            ::inotify_rm_watch(m_Notices, listing.first);
        m_Listings.clear();
        m_Watches.clear();
    }

    std::mutex m_Lock;
    int m_Notices = -1;
    bool m_NoNotices = false;
    std::unordered_map<std::string, int> m_Watches; ///< folder name as looked in -> watch
    std::unordered_map<int, Listing> m_Listings;    ///< watch -> listing
};

FolderListings& Listings() {
    static FolderListings* s_Listings = new FolderListings; // used until the very end, never taken down
    return *s_Listings;
}

/// Replaces each component that does not exist as written by the one entry that matches it without regard to
/// case. Stops at the first component that has no match: nothing below it can exist.
std::string ResolveCase(const std::string& path) {
    // A path that exists as written has every component as written: one look instead of one per component.
    if (EntryExists(path))
        return path;
    // The longest leading part that exists as written needs no look into its folders either; mostly it is the
    // folder of a file still to be made, found with one look instead of one per component.
    // The component after that part was found missing as written on the way there.
    const bool absolute = !path.empty() && path[0] == '/';
    std::size_t pos = absolute ? 1 : 0;
    bool knownMissing = false;
    for (std::size_t end = path.rfind('/'); end != std::string::npos && end > 0; end = path.rfind('/', end - 1)) {
        knownMissing = true;
        if (EntryExists(path.substr(0, end))) {
            pos = end + 1;
            break;
        }
    }
    std::string result = path.substr(0, pos);
    bool resolving = true;
    while (pos < path.size()) {
        std::size_t next = std::min(path.find('/', pos), path.size());
        std::string part = path.substr(pos, next - pos);
        pos = next + 1;
        std::string candidate = result + part;
        const bool seenMissing = std::exchange(knownMissing, false);
        if (resolving && part != ".." && part != "." && (seenMissing || !EntryExists(candidate))) {
            resolving = false;
            Matches found = Listings().Find(result.empty() ? "." : result, part);
            if (found.size() > 1)
                throwErrorF("FileSystem", "'%s' is ambiguous here: '%s' and '%s' differ only in letter case", path,
                            found[0], found[1]);
            if (!found.empty()) {
                candidate = result + found[0];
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

std::uint64_t FolderReadsForLetterCase() {
    return s_FolderReads.load(std::memory_order_relaxed);
}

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
    // resolve the longest part that exists, and append the rest as written; a missing name, mostly a file still
    // to be made, is found with one look instead of a failed resolution of each of its folders
    std::string tail;
    while (true) {
        const bool missing = !EntryExists(native) && errno == ENOENT;
        if (!missing) {
            std::unique_ptr<char, decltype(&std::free)> real(::realpath(native.c_str(), nullptr), &std::free);
            if (real) {
                std::string result = real.get();
                if (!tail.empty())
                    result += (result == "/" ? "" : "/") + tail;
                return SharedStr(std::string_view(result));
            }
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
