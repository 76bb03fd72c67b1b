#include "core/platform/FileChangeNotice.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace kel {

namespace {

/// File systems whose files other machines change without the local kernel hearing of it.
bool IsSharedFileSystem(const std::string& folder) {
    struct statfs info;
    if (::statfs(folder.c_str(), &info) != 0)
        return true;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE
    case 0x01021997UL: // 9P
    case 0x00C36400UL: // Ceph
    case 0x5346414FUL: // AFS
    case 0x47504653UL: // GPFS
    case 0x0BD00BD0UL: // Lustre
        return true;
    default: return false;
    }
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    char* here = ::getcwd(nullptr, 0);
    if (!here)
        return path;
    std::string absolute(here);
    std::free(here);
    return absolute == "/" ? absolute + path : absolute + '/' + path;
}

/// The path that the folder resolves to, links and all; empty when it cannot be resolved.
std::string Resolved(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string resolved(real);
    std::free(real);
    return resolved;
}

/// The events after which a name may lead elsewhere: a file, folder or link made, removed or renamed.
constexpr std::uint32_t c_NameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
/// What a folder further up tells: its names changed, or the access to them, or it went itself. Writes of its files,
/// the most frequent events, do not lead any name elsewhere.
constexpr std::uint32_t c_WayEvents = c_NameEvents | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
/// What the folder of a watched file tells.
constexpr std::uint32_t c_Events = c_WayEvents | IN_MODIFY | IN_CLOSE_WRITE;

} // namespace

struct FileChangeNotice::Impl {
    /// What a watched folder tells: every event in it (the folder of a watched file, a watched folder), or only those
    /// of the names below it that lead to one (the folders further up, whose other entries are none of our business).
    struct Watched {
        bool whole = false;
        std::set<std::string, std::less<>> names;
        /// The names of the watched files in a folder watched whole: only these, and the names on the way, may lead
        /// elsewhere after they are made, removed or renamed; the other files of the folder, such as the working
        /// files of what is written beside them, only change.
        std::set<std::string, std::less<>> files;
        /// The watched paths that any event in the folder may change: the folder itself, watched with what is in it.
        std::set<std::string> anyPaths;
        /// The watched paths that an event of a name in the folder may change: the path of that file, also by way of
        /// a link to it or of a linked folder.
        std::map<std::string, std::set<std::string>, std::less<>> pathsByName;
    };

    int fd = -1;
    bool reliable = true;
    bool fresh = false;
    /// The paths that callers asked to watch, to be watched anew when a folder on their way was replaced, each with
    /// the names that callers gave it.
    std::map<std::string, std::set<std::string>> paths;
    /// The watch of each folder by its path, and what each watch tells.
    std::map<std::string, int> folders;
    std::map<int, Watched> watches;

    /// Watches the folder for what the name below it (or anything in it, without a name) does.
    void WatchFolder(const std::string& folder, const std::string* name) {
        if (!reliable)
            return;
        const auto known = folders.find(folder);
        const auto watching = known == folders.end() ? watches.end() : watches.find(known->second);
        int wd = watching == watches.end() ? -1 : watching->first;
        if (wd < 0 || (!name && !watching->second.whole)) {
            // A folder that is watched for its names already gets the events of its files added.
            const std::uint32_t events = (name ? c_WayEvents : c_Events) | IN_MASK_ADD;
            wd = IsSharedFileSystem(folder) ? -1 : ::inotify_add_watch(fd, folder.c_str(), events);
            if (wd < 0) {
                // A missing folder has nothing to watch yet, but its files may come: look at them every time.
                reliable = false;
                return;
            }
            folders.insert_or_assign(folder, wd);
            // What changed between the caller's look at the file and this watch is not reported.
            fresh = true;
        }
        Watched& watched = watches[wd];
        if (name)
            watched.names.insert(*name);
        else
            watched.whole = true;
    }

    /// Watches the folder, and each folder above it for a change of the name that leads to it: a folder renamed away
    /// and another put in its place, or a link on the way that is made to lead elsewhere, changes the file of a path
    /// without an event in the folder that the path named before.
    void WatchFolderAndWay(const std::string& folder) {
        WatchFolder(folder, nullptr);
        for (std::string child = folder; reliable && child != "/" && child != ".";) {
            const std::string parent = FolderOf(child);
            const std::string name = child.substr(child.find_last_of('/') + 1);
            if (!name.empty())
                WatchFolder(parent, &name);
            child = parent;
        }
    }

    /// Remembers the name of a watched file in the folder that is watched whole for it, and the path that it stands
    /// for.
    void NoteFile(const std::string& folder, const std::string& file, const std::string& path) {
        if (file.empty() || !reliable)
            return;
        if (const auto known = folders.find(folder); known != folders.end()) {
            Watched& watched = watches[known->second];
            watched.files.insert(file);
            watched.pathsByName[file].insert(path);
        }
    }

    /// Remembers that an event of the name in the folder (any event in it without a name) may change the path.
    void NoteDependent(const std::string& folder, const std::string* name, const std::string& path) {
        if (!reliable)
            return;
        if (const auto known = folders.find(folder); known != folders.end()) {
            Watched& watched = watches[known->second];
            if (name)
                watched.pathsByName[*name].insert(path);
            else
                watched.anyPaths.insert(path);
        }
    }

    /// A folder is watched with what is in it, a file with its folder, and a link also where it leads; the folders
    /// above them for the names on the way.
    void WatchPath(const std::string& path) {
        struct stat own;
        const bool exists = ::lstat(path.c_str(), &own) == 0;
        const bool isFolder = exists && S_ISDIR(own.st_mode);
        const std::string folder = isFolder ? path : FolderOf(path);
        const std::string file = isFolder ? std::string() : path.substr(path.find_last_of('/') + 1);
        WatchFolderAndWay(folder);
        NoteFile(folder, file, path);
        if (isFolder)
            NoteDependent(folder, nullptr, path);
        // A watch follows the links on the way to a folder; the folders on the way to where they lead are watched too.
        if (const std::string real = Resolved(folder); !real.empty() && real != folder) {
            WatchFolderAndWay(real);
            NoteFile(real, file, path);
            if (isFolder)
                NoteDependent(real, nullptr, path);
        }
        if (!exists || !S_ISLNK(own.st_mode))
            return;
        if (const std::string target = Resolved(path); !target.empty()) {
            struct stat info;
            const bool toFolder = ::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            const std::string targetFolder = toFolder ? target : FolderOf(target);
            WatchFolderAndWay(targetFolder);
            const std::string targetName = target.substr(target.find_last_of('/') + 1);
            NoteDependent(targetFolder, toFolder ? nullptr : &targetName, path);
        }
    }

    /// Watches every path again after a name on the way to one of them changed, which may lead it to other folders,
    /// and lets go of the watches of folders that no path reaches any more. Called only when a change is reported:
    /// the caller then asks the files for their times, which finds what changed before the new watches began.
    void WatchAgain() {
        const std::map<int, Watched> before = std::move(watches);
        watches.clear();
        folders.clear();
        for (const auto& [path, given] : paths)
            WatchPath(path);
        for (const auto& [wd, watched] : before)
            if (!watches.contains(wd))
                ::inotify_rm_watch(fd, wd);
        fresh = false;
    }
};

FileChangeNotice::FileChangeNotice() : m_Impl(std::make_unique<Impl>()) {
    m_Impl->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_Impl->fd < 0)
        m_Impl->reliable = false;
}

FileChangeNotice::~FileChangeNotice() {
    if (m_Impl->fd >= 0)
        ::close(m_Impl->fd);
}

void FileChangeNotice::Watch(const std::string& nativePath) {
    Impl& impl = *m_Impl;
    if (!impl.reliable || nativePath.empty())
        return;
    const std::string path = Absolute(nativePath);
    auto [known, added] = impl.paths.try_emplace(path);
    known->second.insert(nativePath);
    if (added)
        impl.WatchPath(path);
}

FileChangeNotice::Changes FileChangeNotice::TakeChanges() {
    Impl& impl = *m_Impl;
    Changes changes;
    if (!impl.reliable) {
        changes.any = changes.all = true;
        return changes;
    }
    // What changed between a caller's look at a file and the watch of its folder is not told.
    changes.any = changes.all = impl.fresh;
    bool moved = false;
    impl.fresh = false;
    std::set<std::string> touched, again;
    alignas(inotify_event) std::array<char, 16 * (sizeof(inotify_event) + NAME_MAX + 1)> buffer;
    for (;;) {
        const ssize_t n = ::read(impl.fd, buffer.data(), buffer.size());
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                impl.reliable = false;
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            // Events were dropped: anything may have changed, a name on the way too. The caller asks every file.
            if (event->mask & IN_Q_OVERFLOW) {
                changes.any = changes.all = moved = true;
                continue;
            }
            // A watch that was let go may still have events on their way.
            const auto watched = impl.watches.find(event->wd);
            if (watched == impl.watches.end())
                continue;
            const bool self = event->len == 0 || (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED));
            const std::string_view name = self ? std::string_view() : std::string_view(event->name);
            const bool onTheWay = !self && watched->second.names.contains(name);
            if (!self && !onTheWay && !watched->second.whole)
                continue;
            changes.any = true;
            // The folder itself, or a name on the way, concerns every path below it; another name in a folder
            // watched whole only the paths of that name and the folder's own.
            if (self || onTheWay) {
                changes.all = true;
                // The folder itself went or was renamed, its watch ended, or a name on the way leads elsewhere now.
                moved = moved || self || (event->mask & c_NameEvents);
                continue;
            }
            const Impl::Watched& in = watched->second;
            touched.insert(in.anyPaths.begin(), in.anyPaths.end());
            const auto named = in.pathsByName.find(name);
            if (named != in.pathsByName.end())
                touched.insert(named->second.begin(), named->second.end());
            if (!(event->mask & c_NameEvents))
                continue;
            // A watched file that was made, removed or renamed may now be a link or a folder: its paths are watched
            // again. Other files that come and go in the folder of a watched file change nothing on the way; in a
            // folder watched only for what is in it, anything may.
            if (named != in.pathsByName.end())
                again.insert(named->second.begin(), named->second.end());
            else if (in.files.empty() && in.pathsByName.empty())
                moved = true;
        }
    }
    if (moved && impl.reliable) {
        impl.WatchAgain();
        changes.all = true;
    } else {
        // The paths watched again are told: what changed before their new watches began is found by asking them.
        for (const std::string& path : again)
            impl.WatchPath(path);
        impl.fresh = false;
    }
    if (!impl.reliable) {
        changes.any = changes.all = true;
        return changes;
    }
    if (!changes.all)
        for (const std::string& path : touched)
            if (const auto known = impl.paths.find(path); known != impl.paths.end())
                changes.paths.insert(known->second.begin(), known->second.end());
    return changes;
}

} // namespace kel
