#include "core/platform/MappedFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kel::platform {

namespace {

int OpenFlags(FileAccess access, OpenDisposition disposition) {
    int flags = O_CLOEXEC;
    switch (access) {
    case FileAccess::Read: flags |= O_RDONLY; break;
    case FileAccess::Write: flags |= O_WRONLY; break;
    case FileAccess::ReadWrite: flags |= O_RDWR; break;
    }
    switch (disposition) {
    case OpenDisposition::CreateNew: return flags | O_CREAT | O_EXCL;
    case OpenDisposition::CreateAlways: return flags | O_CREAT | O_TRUNC;
    case OpenDisposition::OpenAlways: return flags | O_CREAT;
    case OpenDisposition::OpenExisting: return flags;
    }
    return flags;
}

int ErrorOf(int result) {
    return result == 0 ? 0 : errno;
}

} // namespace

NativeFile::~NativeFile() {
    Close();
}

NativeFile::NativeFile(NativeFile&& other) noexcept : m_Fd(std::exchange(other.m_Fd, -1)) {}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
    if (this != &other) {
        Close();
        m_Fd = std::exchange(other.m_Fd, -1);
    }
    return *this;
}

int NativeFile::Open(const char* path, FileAccess access, OpenDisposition disposition) {
    Close();
    int fd;
    // What is read is opened without waiting: a pipe of that name would otherwise hold the open until somebody
    // writes to it. A log may well be written to a device or a pipe.
    const bool reading = access == FileAccess::Read;
    do
        fd = ::open(path, OpenFlags(access, disposition) | (reading ? O_NONBLOCK : 0), 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    if (!reading) {
        m_Fd = fd;
        return 0;
    }
    // Only a file is read as a file: a folder fails later without a word on why (EISDIR here), and a pipe or socket
    // (ESPIPE) or a device (ENODEV) gives no end or no size.
    struct stat info;
    int refused = ::fstat(fd, &info) != 0 ? errno : 0;
    if (refused == 0 && S_ISDIR(info.st_mode))
        refused = EISDIR;
    else if (refused == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)))
        refused = ESPIPE;
    else if (refused == 0 && !S_ISREG(info.st_mode))
        refused = ENODEV;
    if (refused != 0) {
        ::close(fd);
        return refused;
    }
    // Reads of the file wait for their data as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_Fd = fd;
    return 0;
}

int NativeFile::TryLock(LockKind kind) {
    int operation = (kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int result;
    do
        result = ::flock(m_Fd, operation);
    while (result != 0 && errno == EINTR);
    return ErrorOf(result);
}

int NativeFile::TryLockForWriter() {
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET; // from the start, for the whole file (length 0)
    int result;
    do
        result = ::fcntl(m_Fd, F_OFD_SETLK, &whole);
    while (result != 0 && errno == EINTR);
    if (result != 0 && (errno == EAGAIN || errno == EACCES))
        return EWOULDBLOCK;
    return ErrorOf(result);
}

int NativeFile::GetSize(std::uint64_t& size) const {
    struct stat info;
    if (::fstat(m_Fd, &info) != 0)
        return errno;
    size = std::uint64_t(info.st_size);
    return 0;
}

int NativeFile::Truncate(std::uint64_t size) {
    if (size > std::uint64_t(LLONG_MAX))
        return EFBIG;
    int result;
    do
        result = ::ftruncate(m_Fd, off_t(size));
    while (result != 0 && errno == EINTR);
    return ErrorOf(result);
}

int NativeFile::Reserve(std::uint64_t size) {
    if (size == 0)
        return 0;
    if (size > std::uint64_t(LLONG_MAX))
        return EFBIG;
    int result;
    do
        result = ::posix_fallocate(m_Fd, 0, off_t(size));
    while (result == EINTR);
    return result;
}

int NativeFile::Sync() {
    return ErrorOf(::fsync(m_Fd));
}

int NativeFile::Read(char* dst, std::size_t n, std::size_t& done) {
    ssize_t result;
    do
        result = ::read(m_Fd, dst, n);
    while (result < 0 && errno == EINTR);
    if (result < 0) {
        done = 0;
        return errno;
    }
    done = std::size_t(result);
    return 0;
}

int NativeFile::Write(const char* src, std::size_t n) {
    while (n > 0) {
        ssize_t result = ::write(m_Fd, src, n);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (result == 0)
            return EIO;
        src += result;
        n -= std::size_t(result);
    }
    return 0;
}

void NativeFile::AdviseRandomAccess() {
    ::posix_fadvise(m_Fd, 0, 0, POSIX_FADV_RANDOM);
}

int NativeFile::Close() {
    if (m_Fd < 0)
        return 0;
    int fd = std::exchange(m_Fd, -1);
    // A close interrupted by a signal has released the descriptor anyway; it must not be closed twice.
    if (::close(fd) != 0 && errno != EINTR)
        return errno;
    return 0;
}

namespace {

/// The views mapped with a name, linked through their own members: linking and unlinking allocate nothing, so that
/// a failed allocation, whose handling may give views up, never meets the lock held.
/// Room for a file name copied where nothing may be allocated: under the lock of the named views, or in the handler.
constexpr std::size_t c_NameRoom = 4096;

struct NamedViews {
    std::mutex lock;
    MappedView* first = nullptr;
    /// The name of the file of the view that lost pages last, kept in room of its own as the handler may not
    /// allocate.
    char lastCutShort[c_NameRoom] = {};
};

std::atomic<std::uint64_t> s_LostPageEvents = 0;

NamedViews& GetNamedViews() {
    // Never destroyed: views may be given up while the program ends.
    static NamedViews* s_Views = new NamedViews;
    return *s_Views;
}

} // namespace

std::string MappedFileAt(std::uintptr_t address) {
    // The name is copied under the lock into room of its own, and made a string after it.
    char name[c_NameRoom] = {};
    {
        NamedViews& named = GetNamedViews();
        std::lock_guard guard(named.lock);
        for (const MappedView* view = named.first; view; view = view->m_NextNamed) {
            const auto begin = reinterpret_cast<std::uintptr_t>(view->m_Data);
            if (address >= begin && address - begin < view->m_Size) {
                view->m_Name.copy(name, sizeof name - 1);
                break;
            }
        }
    }
    return std::string(name);
}

bool ReplaceLostPages(std::uintptr_t address) noexcept {
    NamedViews& named = GetNamedViews();
    std::lock_guard guard(named.lock);
    for (MappedView* view = named.first; view; view = view->m_NextNamed) {
        const auto begin = reinterpret_cast<std::uintptr_t>(view->m_Data);
        if (address < begin || address - begin >= view->m_Size)
            continue;
        const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const std::uintptr_t from = address & ~(pageSize - 1);
        const std::uintptr_t end = begin + view->m_Size;
        // The zero pages keep the view's access; what is written to them is lost with the rest of the file's
        // content: the view is marked, so that nothing takes it for that content.
        const int protection = view->m_ReadWrite ? PROT_READ | PROT_WRITE : PROT_READ;
        void* zeros = ::mmap(reinterpret_cast<void*>(from), std::size_t(end - from), protection,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED)
            return false;
        view->MarkCutShort(named.lastCutShort, sizeof named.lastCutShort);
        return true;
    }
    return false;
}

std::uint64_t LostPageEvents() {
    return s_LostPageEvents.load(std::memory_order_acquire);
}

std::string LastFileCutShort() {
    char name[c_NameRoom] = {};
    {
        NamedViews& named = GetNamedViews();
        std::lock_guard guard(named.lock);
        std::copy(std::begin(named.lastCutShort), std::end(named.lastCutShort), name);
    }
    return std::string(name);
}

void MappedView::Unname() noexcept {
    if (!m_Named)
        return;
    NamedViews& named = GetNamedViews();
    {
        std::lock_guard guard(named.lock);
        (m_PrevNamed ? m_PrevNamed->m_NextNamed : named.first) = m_NextNamed;
        if (m_NextNamed)
            m_NextNamed->m_PrevNamed = m_PrevNamed;
    }
    m_PrevNamed = m_NextNamed = nullptr;
    m_Named = false;
}

MappedView::~MappedView() {
    Unmap();
}

int MappedView::Map(const NativeFile& file, std::uint64_t size, bool readWrite, const char* name) {
    Unmap();
    if (size == 0)
        return 0;
    if (size > std::uint64_t(SIZE_MAX))
        return ENOMEM;
    int protection = readWrite ? PROT_READ | PROT_WRITE : PROT_READ;
    void* data = ::mmap(nullptr, std::size_t(size), protection, MAP_SHARED, file.Descriptor(), 0);
    if (data == MAP_FAILED)
        return errno;
    if (size >= huge_page_threshold)
        ::madvise(data, std::size_t(size), MADV_HUGEPAGE); // advice only: refused advice changes nothing
    m_Data = static_cast<char*>(data);
    m_Size = size;
    m_ReadWrite = readWrite;
    struct stat info;
    if (::fstat(file.Descriptor(), &info) == 0) {
        m_Device = std::uint64_t(info.st_dev);
        m_Inode = std::uint64_t(info.st_ino);
    }
    if (name) {
        try {
            m_Name = name;
        } catch (const std::bad_alloc&) {
            return 0; // a view without a name for reports, which it does not need
        }
        NamedViews& named = GetNamedViews();
        std::lock_guard guard(named.lock);
        m_NextNamed = named.first;
        if (m_NextNamed)
            m_NextNamed->m_PrevNamed = this;
        named.first = this;
        m_Named = true;
    }
    return 0;
}

void MappedView::MarkCutShort(char* lastName, std::size_t room) const noexcept {
    const std::size_t n = std::min(m_Name.size(), room - 1);
    m_Name.copy(lastName, n);
    lastName[n] = 0;
    m_CutShort.store(true, std::memory_order_release);
    s_LostPageEvents.fetch_add(1, std::memory_order_acq_rel);
}

bool MappedView::FindCutShort() const noexcept {
    if (IsCutShort())
        return true;
    if (!m_Data || !m_Named)
        return false;
    struct stat info;
    if (::stat(m_Name.c_str(), &info) != 0 || std::uint64_t(info.st_dev) != m_Device ||
        std::uint64_t(info.st_ino) != m_Inode || std::uint64_t(info.st_size) >= m_Size)
        return false;
    NamedViews& named = GetNamedViews();
    std::lock_guard guard(named.lock);
    MarkCutShort(named.lastCutShort, sizeof named.lastCutShort);
    return true;
}

int MappedView::Unmap() {
    if (!m_Data)
        return 0;
    Unname();
    int result = ::munmap(m_Data, std::size_t(m_Size));
    m_Data = nullptr;
    m_Size = 0;
    m_CutShort.store(false, std::memory_order_release);
    return ErrorOf(result);
}

} // namespace kel::platform
