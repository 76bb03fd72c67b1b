#include "core/platform/FileChangeNotice.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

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

} // namespace

struct FileChangeNotice::Impl {
    int fd = -1;
    bool reliable = true;
    bool fresh = false;
    std::set<std::string> folders;

    void WatchFolder(const std::string& folder) {
        if (!reliable || folders.count(folder))
            return;
        constexpr std::uint32_t events = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                         IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
        if (IsSharedFileSystem(folder) || ::inotify_add_watch(fd, folder.c_str(), events) < 0) {
            // A missing folder has nothing to watch yet, but its files may come: look at them every time.
            reliable = false;
            return;
        }
        folders.insert(folder);
        // What changed between the caller's look at the file and this watch is not reported.
        fresh = true;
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
    impl.WatchFolder(FolderOf(nativePath));
    // A watch follows the links in the folders of a path, so only a path that is itself a link or a folder needs
    // more; the others, most of them, are spared the look at each of their folders that resolving them takes.
    struct stat own;
    if (::lstat(nativePath.c_str(), &own) != 0)
        return;
    if (S_ISDIR(own.st_mode)) {
        impl.WatchFolder(nativePath);
        return;
    }
    if (!S_ISLNK(own.st_mode))
        return;
    if (char* real = ::realpath(nativePath.c_str(), nullptr)) {
        const std::string target(real);
        std::free(real);
        impl.WatchFolder(FolderOf(target));
        struct stat info;
        if (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            impl.WatchFolder(target);
    }
}

bool FileChangeNotice::MayHaveChanged() {
    Impl& impl = *m_Impl;
    if (!impl.reliable)
        return true;
    bool changed = impl.fresh;
    impl.fresh = false;
    alignas(inotify_event) std::array<char, 16 * (sizeof(inotify_event) + NAME_MAX + 1)> buffer;
    for (;;) {
        const ssize_t n = ::read(impl.fd, buffer.data(), buffer.size());
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                impl.reliable = false;
            break;
        }
        changed = true;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            // A watch that ended (its folder went) or events that were dropped leave changes unreported.
            if (event->mask & (IN_IGNORED | IN_Q_OVERFLOW))
                impl.reliable = false;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return changed || !impl.reliable;
}

} // namespace kel
