#include "core/platform/Memory.h"

#include "core/errors/ContextHandle.h"
#include "core/errors/DebugStream.h"
#include "core/errors/ExportFrame.h"
#include "core/errors/KelException.h"
#include "core/platform/AllocationFaults.h"
#include "core/platform/Settings.h"
#include "core/platform/SpinLock.h"
#include "core/platform/Threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kel {

bool (*g_InternalCoalesceHeapFunc)(unsigned size) = nullptr;

namespace {

/// A block given back at the first allocation failure, so that reporting it still finds memory.
struct MemoryReserve {
    std::mutex lock;
    std::unique_ptr<char[]> block;

    void Take() {
        std::lock_guard guard(lock);
        if (!block)
            block.reset(new (std::nothrow) char[c_MemoryReserveSize]()); // zero-filled, as at load
    }
    void Release() {
        std::lock_guard guard(lock);
        block.reset();
    }
};

MemoryReserve& GetReserve() {
    static Immortal<MemoryReserve> reserve;
    return reserve.get();
}

std::atomic<CoalesceHeapFunc> s_HostCleanup = nullptr;
std::atomic<unsigned> s_CollectingContext = 0;

struct NestingScope {
    std::uint32_t& nesting = GetThreadRecord().memoryFailureNesting;
    NestingScope() { ++nesting; }
    ~NestingScope() { --nesting; }
};

void NewHandler() {
    MustCoalesceHeap(c_UnknownAllocationSize);
}

/// Takes the reserve and makes this library the process's new-handler from load to unload.
struct NewHandlerInstaller {
    std::new_handler previous;
    NewHandlerInstaller() {
        GetReserve().Take();
        previous = std::set_new_handler(&NewHandler);
    }
    ~NewHandlerInstaller() { std::set_new_handler(previous); }
} s_NewHandlerInstaller;

SharedStr CollectContextText() {
    SharedStr text;
    for (auto* handle = AbstrContextHandle::GetLast(); handle; handle = handle->GetPrev()) {
        const char* description = handle->GetDescription();
        if (!description || !*description)
            continue;
        text += "\n";
        text += description;
    }
    return text;
}

} // namespace

bool IsMemoryReserveHeld() {
    auto& reserve = GetReserve();
    std::lock_guard guard(reserve.lock);
    return reserve.block != nullptr;
}

void SetCoalesceHeapFunc(CoalesceHeapFunc callback) {
    s_HostCleanup = callback;
}

bool CoalesceHeap(unsigned level, std::size_t size) {
    auto size32 = static_cast<unsigned>(size);
    if (level == 0 && g_InternalCoalesceHeapFunc && g_InternalCoalesceHeapFunc(size32))
        return true;
    CoalesceHeapFunc host = s_HostCleanup;
    if (!host)
        return false;
    if (level >= 1)
        return NotifyClient([&] { return host(size32, "during handling of previous memory error"); });
    if (s_CollectingContext != 0)
        return NotifyClient(
            [&] { return host(size32, "during collection of context info for previous memory error"); });
    SharedStr context;
    {
        ++s_CollectingContext;
        struct Done {
            ~Done() { --s_CollectingContext; }
        } done;
        context = CollectContextText();
    }
    return NotifyClient([&] { return host(size32, context.c_str()); });
}

namespace {
bool GiveBackKeptBuffers() noexcept;
} // namespace

void MustCoalesceHeap(std::size_t size) {
    NestingScope nesting;
    // Memory held only to spare work goes first, on any thread, and quietly: the allocation is then tried again.
    if (nesting.nesting == 1) {
        if (GiveBackKeptBuffers())
            return;
        if (g_InternalCoalesceHeapFunc && g_InternalCoalesceHeapFunc(static_cast<unsigned>(size)))
            return;
    }
    GetReserve().Release();
    if (nesting.nesting > 2 || !IsMainThread())
        MemoryAllocFailure::throwStatic();
    const bool sizeKnown = size != c_UnknownAllocationSize;
    if (sizeKnown)
        reportF(SeverityTypeID::ST_Warning, "Memory Allocation failed for %d bytes", size);
    else
        reportD(SeverityTypeID::ST_Warning, "Memory Allocation failed");
    if (!CoalesceHeap(nesting.nesting - 1, size)) {
        GetReserve().Take();
        if (sizeKnown)
            throwErrorF("Memory", "allocation failed for %d bytes and no heap cleanup possible.", size);
        throwErrorF("Memory", "allocation failed and no heap cleanup possible.");
    }
    reportD(SeverityTypeID::ST_MajorTrace, "Try again after heap cleanup");
}

// ---- physical memory

unsigned GetPhysicalMemoryLoad() {
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen("/proc/meminfo", "re"), &std::fclose);
    if (!file)
        throwLastSystemError("GlobalMemoryStatusEx");
    unsigned long long total = 0;
    unsigned long long available = 0;
    bool hasAvailable = false;
    char line[256];
    while (std::fgets(line, sizeof(line), file.get())) {
        unsigned long long value = 0;
        if (std::sscanf(line, "MemTotal: %llu", &value) == 1)
            total = value;
        else if (std::sscanf(line, "MemAvailable: %llu", &value) == 1) {
            available = value;
            hasAvailable = true;
        }
    }
    if (total == 0 || !hasAvailable)
        throwSystemError(ENODATA, "GlobalMemoryStatusEx");
    if (available >= total)
        return 0;
    return static_cast<unsigned>(100 * (total - available) / total);
}

std::uint64_t GetPhysicalMemorySize() noexcept {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
}

namespace {

constexpr std::uint64_t c_NoLimit = ~std::uint64_t(0);

/// limit - used, 0 when used reaches it.
std::uint64_t Left(std::uint64_t limit, std::uint64_t used) {
    return limit > used ? limit - used : 0;
}

/// The first number in the file, c_NoLimit when it has none (cgroup files say "max" for no limit).
std::uint64_t ReadNumber(const std::string& path) {
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "re"), &std::fclose);
    unsigned long long value = 0;
    if (!file || std::fscanf(file.get(), "%llu", &value) != 1)
        return c_NoLimit;
    return value;
}

/// The value of a "name value" line of a cgroup's memory.stat; 0 when missing.
std::uint64_t ReadStat(const std::string& path, const char* name) {
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "re"), &std::fclose);
    if (!file)
        return 0;
    const std::size_t length = std::strlen(name);
    char line[256];
    while (std::fgets(line, sizeof(line), file.get())) {
        if (std::strncmp(line, name, length) == 0 && line[length] == ' ')
            return std::strtoull(line + length + 1, nullptr, 10);
    }
    return 0;
}

/// What a group's limit leaves: the file cache that the group's use counts can be given back, so it is left too.
std::uint64_t GroupLeft(std::uint64_t limit, std::uint64_t used, std::uint64_t cached) {
    if (used == c_NoLimit)
        used = 0;
    return Left(limit, used > cached ? used - cached : 0);
}

/// Fields of a /proc file of "Name: value kB" lines, in bytes; c_NoLimit for those not found.
template <std::size_t N>
std::array<std::uint64_t, N> ReadKiBFields(const char* path, const std::array<const char*, N>& names) {
    std::array<std::uint64_t, N> values;
    values.fill(c_NoLimit);
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path, "re"), &std::fclose);
    if (!file)
        return values;
    char line[256];
    while (std::fgets(line, sizeof(line), file.get())) {
        for (std::size_t i = 0; i != N; ++i) {
            const std::size_t length = std::strlen(names[i]);
            if (std::strncmp(line, names[i], length) == 0 && line[length] == ':')
                values[i] = std::strtoull(line + length + 1, nullptr, 10) * 1024;
        }
    }
    return values;
}

/// What the memory limits of the process's control group leave: the least over the group and those above it, as
/// far as they can be seen (version 2), or the limit of the memory controller's group (version 1).
std::uint64_t ControlGroupMemoryLeft() {
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen("/proc/self/cgroup", "re"), &std::fclose);
    if (!file)
        return c_NoLimit;
    std::uint64_t left = c_NoLimit;
    char line[4096];
    while (std::fgets(line, sizeof(line), file.get())) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        const std::size_t first = text.find(':');
        const std::size_t second = first == std::string::npos ? first : text.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = text.substr(first + 1, second - first - 1);
        std::string path = text.substr(second + 1);
        if (controllers.empty()) {
            // Version 2: the group's folder and those above it, each with its own limit.
            for (;;) {
                const std::string folder = "/sys/fs/cgroup" + (path == "/" ? std::string() : path);
                const std::uint64_t limit = ReadNumber(folder + "/memory.max");
                if (limit != c_NoLimit)
                    left = std::min(left, GroupLeft(limit, ReadNumber(folder + "/memory.current"),
                                                    ReadStat(folder + "/memory.stat", "file")));
                if (path.empty() || path == "/")
                    break;
                path.erase(path.rfind('/') == 0 ? 1 : path.rfind('/'));
            }
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            // Version 1: the group's folder, or the root of what this process sees of the hierarchy.
            for (const std::string& folder : {"/sys/fs/cgroup/memory" + path, std::string("/sys/fs/cgroup/memory")}) {
                const std::uint64_t limit = ReadNumber(folder + "/memory.limit_in_bytes");
                if (limit == c_NoLimit)
                    continue;
                if (limit < (std::uint64_t(1) << 60)) // larger is the way version 1 says "none"
                    left = std::min(left, GroupLeft(limit, ReadNumber(folder + "/memory.usage_in_bytes"),
                                                    ReadStat(folder + "/memory.stat", "total_cache")));
                break;
            }
        }
    }
    return left;
}

/// What a resource limit leaves beside what the process uses of it now; c_NoLimit without a limit.
std::uint64_t ResourceLeft(int resource, std::uint64_t used) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return c_NoLimit;
    return Left(std::uint64_t(limit.rlim_cur), used == c_NoLimit ? 0 : used);
}

} // namespace

std::uint64_t GetUsableMemorySize() {
    const auto [data, address] = ReadKiBFields<2>("/proc/self/status", {"VmData", "VmSize"});
    const auto [available] = ReadKiBFields<1>("/proc/meminfo", {"MemAvailable"});
    std::uint64_t usable = std::min(
        {ResourceLeft(RLIMIT_DATA, data), ResourceLeft(RLIMIT_AS, address), ControlGroupMemoryLeft(), available});
    if (usable == c_NoLimit)
        usable = GetPhysicalMemorySize();
    return usable;
}

unsigned GetMemoryFlushThreshold() {
    return ProcessSettings().GetDWord(unsigned(RegDWordID::MemoryFlushThreshold));
}

namespace {

struct SystemProbe final : MemoryLoadProbe {
    unsigned GetLoad() override { return GetPhysicalMemoryLoad(); }
    void Sleep(unsigned milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

constexpr unsigned c_FirstPause = 100;
constexpr unsigned c_ReportFromPause = 2000;
constexpr unsigned c_LongPause = 60000;
constexpr unsigned c_NrLongPauses = 5;

} // namespace

void WaitForAvailableMemory(std::uint64_t size) {
    static constinit MemoryWaitHistory s_History;
    SystemProbe probe;
    WaitForAvailableMemory(size, probe, GetMemoryFlushThreshold(), s_History);
}

void WaitForAvailableMemory(std::uint64_t size, MemoryLoadProbe& probe, unsigned threshold) {
    MemoryWaitHistory history;
    WaitForAvailableMemory(size, probe, threshold, history);
}

void WaitForAvailableMemory(std::uint64_t size, MemoryLoadProbe& probe, unsigned threshold,
                            MemoryWaitHistory& history) {
    const unsigned firstLoad = probe.GetLoad();
    if (firstLoad <= threshold) {
        history.gaveUp.store(false, std::memory_order_relaxed);
        return;
    }
    if (history.gaveUp.load(std::memory_order_relaxed))
        return;
    const std::uint64_t kiB = size / 1024;
    unsigned load = firstLoad;
    std::uint64_t waited = 0;
    bool relieved = false;
    for (unsigned pause = c_FirstPause; pause < c_LongPause; pause *= 2) {
        if (pause >= c_ReportFromPause)
            reportF(SeverityTypeID::ST_MajorTrace,
                    "Waiting %u.%03u[s] to allow system to flush modified data before requesting a new page view of "
                    "%u[kiB]. PhysicalMemoryLoad was %u%%; target %u%%",
                    pause / 1000, pause % 1000, kiB, load, threshold);
        probe.Sleep(pause);
        waited += pause;
        load = probe.GetLoad();
        if (load <= threshold) {
            relieved = true;
            break;
        }
    }
    for (unsigned i = 0; !relieved && i != c_NrLongPauses; ++i) {
        if (load <= threshold)
            break;
        reportF(SeverityTypeID::ST_MajorTrace, "Waiting %u[s] to allow system to flush modified data.",
                c_LongPause / 1000);
        probe.Sleep(c_LongPause);
        waited += c_LongPause;
        load = probe.GetLoad();
        if (i + 1 == c_NrLongPauses) {
            history.gaveUp.store(load > threshold, std::memory_order_relaxed);
            reportD(SeverityTypeID::ST_MajorTrace, "Resuming anyway, hoping the System page file might save the "
                                                   "system to provide sufficient resources.");
        }
    }
    reportF(SeverityTypeID::ST_MajorTrace,
            "Waited %u.%03u[s] to allow modified data to be flushed before requesting a new page view of %u[kiB]. "
            "PhysicalMemoryLoad went from %u%% to %u%%",
            waited / 1000, waited % 1000, kiB, firstLoad, load);
}

// ---- large buffers

namespace {

/// The size of a huge page, which the system gives only to memory aligned to it.
constexpr std::size_t c_HugePageSize = std::size_t(2) << 20;

/// `value` rounded up to the next boundary of a huge page.
std::uintptr_t ToHugePageBoundary(std::uintptr_t value) {
    return (value + c_HugePageSize - 1) & ~std::uintptr_t(c_HugePageSize - 1);
}

/// The bytes mapped for a large buffer: rounded up to whole huge pages where that adds at most an eighth, so that
/// the tail of a tile a little short of them gets one too instead of hundreds of faults of small pages.
std::size_t MappedLength(std::size_t size) {
    const std::size_t whole = ToHugePageBoundary(size);
    return whole - size <= size / 8 ? whole : size;
}

/// Maps `length` bytes of fresh memory that start at a huge page's boundary, which the system does not do by
/// itself for a length that is no multiple of a huge page; MAP_FAILED when it refuses.
void* MapAligned(std::size_t length) {
    const std::size_t reserved = length + c_HugePageSize;
    void* mapped = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return mapped;
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = ToHugePageBoundary(begin);
    // Giving back the parts before and after cannot fail for a range just mapped.
    if (aligned != begin)
        ::munmap(mapped, aligned - begin);
    if (const std::size_t after = begin + reserved - (aligned + length))
        ::munmap(reinterpret_cast<void*>(aligned + length), after);
    return reinterpret_cast<void*>(aligned);
}

/// How long a fresh huge page may take before the system counts as having none at hand. Clearing 2 MiB takes a
/// fraction of this; the small pages of the same bytes cost about 0.7 ms. A huge page that the system must first
/// get back (from a hypervisor that took it, or by compaction) costs several times that.
constexpr auto c_SlowHugePage = std::chrono::microseconds(1000);

/// Puts the small pages of [data, data + size) in place, a few megabytes a call.
void PopulateSmallPages(char* data, std::size_t size) {
    constexpr std::size_t c_Step = std::size_t(8) << 20;
    for (std::size_t at = 0; at < size; at += c_Step)
        ::madvise(data + at, std::min(c_Step, size - at), MADV_POPULATE_WRITE);
}

/// The bytes of a fresh buffer to put in place at once: all of them, but none on the threads of a tile loop, which
/// fault their pages side by side, where such calls of several threads would hold each other up.
std::size_t BytesToPopulate(std::size_t size) {
    return !IsMultiThreaded() || IsMainThread() ? size : 0;
}

/// The bytes of a fresh buffer whose writer did not declare that it writes every byte to put in place at once: all
/// of them on one thread, none while threads are on, since such buffers are mostly results that the threads of a
/// tile loop fill side by side, faulting their pages as they go, where one thread putting them all in place first
/// would hold them up.
std::size_t UndeclaredBytesToPopulate(std::size_t size) {
    return IsMultiThreaded() ? 0 : size;
}

/// Chooses the page size of a fresh mapping of `length` bytes and, for a writer of its first `populate` bytes, puts
/// their pages in place. Huge pages spare most faults of a pass over a buffer, but where the system has none at hand
/// each costs more than its small pages would. So huge pages are faulted in here and timed, the first one always
/// and, for a writer, one by one: after a slow one the rest of the mapping takes small pages. Whether the system has
/// huge pages at hand changes with what any process gives back, so each buffer finds out afresh. Going a page at a
/// time also keeps each call short, so that no thread's faults wait long for it. True when a huge page was slow.
bool SetUpFreshPages(char* data, std::size_t length, std::size_t populate) {
    // Advice only: refused advice changes nothing, and a refused population leaves the faults to the writer.
    ::madvise(data, length, MADV_HUGEPAGE);
    for (std::size_t at = 0; at == 0 || at < populate; at += c_HugePageSize) {
        const auto start = std::chrono::steady_clock::now();
        if (populate)
            ::madvise(data + at, std::min(c_HugePageSize, populate - at), MADV_POPULATE_WRITE);
        else
            *static_cast<volatile char*>(data) = 0; // the buffer is zero: this only faults the page in
        if (std::chrono::steady_clock::now() - start <= c_SlowHugePage)
            continue;
        const std::size_t rest = at + c_HugePageSize;
        if (rest < length)
            ::madvise(data + rest, length - rest, MADV_NOHUGEPAGE);
        if (rest < populate)
            PopulateSmallPages(data + rest, populate - rest);
        return true;
    }
    return false;
}

/// Large buffers given back lately, kept for writers that overwrite a buffer of the same size: their pages are in
/// place, where a fresh buffer costs the system a fault and a clearing per page.
class KeptLargeBuffers {
public:
    static KeptLargeBuffers& Get() {
        static Immortal<KeptLargeBuffers> s_Buffers;
        return s_Buffers.get();
    }

    /// Keeps the buffer when it fits, the most recent last; false when it must go.
    bool Keep(void* buffer, std::size_t size) noexcept {
        std::lock_guard lock(m_Lock);
        if (m_Count == m_Buffers.size() || m_Bytes + size > m_MaxBytes)
            return false;
        m_Buffers[m_Count++] = {buffer, size};
        m_Bytes += size;
        return true;
    }
    /// The most recent kept buffer of exactly that size, taken out; null when none.
    void* Take(std::size_t size) noexcept {
        std::lock_guard lock(m_Lock);
        for (std::size_t i = m_Count; i-- != 0;) {
            if (m_Buffers[i].size != size)
                continue;
            void* buffer = m_Buffers[i].data;
            std::copy(m_Buffers.begin() + i + 1, m_Buffers.begin() + m_Count, m_Buffers.begin() + i);
            --m_Count;
            m_Bytes -= size;
            return buffer;
        }
        return nullptr;
    }
    /// Sets the limit and gives the oldest buffers back to the system until it holds.
    void SetMaxBytes(std::size_t maxBytes) noexcept {
        std::lock_guard lock(m_Lock);
        m_MaxBytes = maxBytes;
        GiveBack(maxBytes);
    }
    /// Gives every kept buffer back to the system; the limit stays.
    void GiveBackAll() noexcept {
        std::lock_guard lock(m_Lock);
        GiveBack(0);
    }
    std::size_t GetMaxBytes() {
        std::lock_guard lock(m_Lock);
        return m_MaxBytes;
    }
    std::size_t GetBytes() noexcept {
        std::lock_guard lock(m_Lock);
        return m_Bytes;
    }

private:
    struct Buffer {
        void* data;
        std::size_t size;
    };

    /// The lock must be held.
    void GiveBack(std::size_t maxBytes) noexcept {
        std::size_t gone = 0;
        while (gone != m_Count && m_Bytes > maxBytes) {
            ::munmap(m_Buffers[gone].data, MappedLength(m_Buffers[gone].size));
            m_Bytes -= m_Buffers[gone].size;
            ++gone;
        }
        std::copy(m_Buffers.begin() + gone, m_Buffers.begin() + m_Count, m_Buffers.begin());
        m_Count -= gone;
    }

    std::mutex m_Lock;
    std::array<Buffer, 32> m_Buffers{};
    std::size_t m_Count = 0;
    std::size_t m_Bytes = 0;
    // Enough for the tiles that the threads of one tile loop have in hand.
    std::size_t m_MaxBytes = std::size_t(64) << 20;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool c_KeepSmallBuffers = false; // every buffer its own allocation, so that the sanitizer sees misuse
#else
constexpr bool c_KeepSmallBuffers = true;
#endif

/// Small buffers are kept in classes: c_NrStepClasses of c_SmallBufferStep bytes each up to c_StepClassesEnd, above
/// that c_ClassesPerDoubling classes for each doubling, so that a class wastes less than a quarter of its room.
constexpr std::size_t c_SmallBufferStep = 16;
constexpr unsigned c_NrStepClasses = 4;
constexpr std::size_t c_StepClassesEnd = c_SmallBufferStep * c_NrStepClasses;
constexpr unsigned c_ClassesPerDoubling = 4;
constexpr unsigned c_DoublingShift = std::bit_width(c_ClassesPerDoubling) - 1; // log2 of the classes per doubling
/// The bit width of the sizes of the first doubling above the step classes: (c_StepClassesEnd, 2 c_StepClassesEnd].
constexpr unsigned c_FirstDoublingWidth = std::bit_width(c_StepClassesEnd);
constexpr unsigned c_NrSmallBufferClasses =
    c_NrStepClasses +
    c_ClassesPerDoubling * (std::bit_width(c_MaxKeptSmallBufferSize - 1) - (c_FirstDoublingWidth - 1));

/// The class of a buffer of `bytes` (1 .. c_MaxKeptSmallBufferSize) bytes.
constexpr unsigned SmallBufferClass(std::size_t bytes) {
    if (bytes <= c_StepClassesEnd)
        return unsigned((bytes + c_SmallBufferStep - 1) / c_SmallBufferStep) - 1;
    const unsigned width = unsigned(std::bit_width(bytes - 1)); // 2^(width-1) < bytes <= 2^width
    const unsigned shift = width - 1 - c_DoublingShift;         // the bytes of a class of this doubling, as a shift
    const std::size_t parts = (bytes + (std::size_t(1) << shift) - 1) >> shift; // beyond c_ClassesPerDoubling
    return c_NrStepClasses + c_ClassesPerDoubling * (width - c_FirstDoublingWidth) +
           unsigned(parts - c_ClassesPerDoubling - 1);
}

/// The bytes of each buffer of class c: the most that the class holds.
constexpr std::size_t SmallBufferClassSize(unsigned c) {
    if (c < c_NrStepClasses)
        return c_SmallBufferStep * std::size_t(c + 1);
    const unsigned k = c - c_NrStepClasses;
    const unsigned width = k / c_ClassesPerDoubling + c_FirstDoublingWidth;
    return std::size_t(k % c_ClassesPerDoubling + c_ClassesPerDoubling + 1) << (width - 1 - c_DoublingShift);
}

static_assert(SmallBufferClass(1) == 0 && SmallBufferClass(64) == 3 && SmallBufferClass(65) == 4);
static_assert(SmallBufferClassSize(SmallBufferClass(3200)) >= 3200 &&
              SmallBufferClassSize(SmallBufferClass(3200)) < 4000);
static_assert(SmallBufferClass(c_MaxKeptSmallBufferSize) == c_NrSmallBufferClasses - 1);
static_assert(SmallBufferClassSize(c_NrSmallBufferClasses - 1) == c_MaxKeptSmallBufferSize);

/// The largest small buffer that comes from the arena of model objects, such as the tile of one value: the heap
/// costs it several times the instructions, and its header as many bytes again.
constexpr std::size_t c_MaxArenaSmallBufferSize = c_StepClassesEnd;

/// Small buffers given back lately, by class, for the next buffers of the same class: the heap's own cache of
/// freed blocks stops at about a kilobyte, and larger blocks take its slow path both ways. At most
/// c_MaxKeptSmallBufferBytes are kept together; they go back to the heap before an allocation fails.
class KeptSmallBuffers {
public:
    static KeptSmallBuffers& Get() {
        static Immortal<KeptSmallBuffers> s_Kept;
        return s_Kept.get();
    }

    /// A kept buffer of class c, or null.
    void* Take(unsigned c) noexcept {
        std::lock_guard lock(m_Lock);
        FreeBuffer* buffer = m_Classes[c];
        if (!buffer)
            return nullptr;
        m_Classes[c] = buffer->next;
        m_Bytes -= SmallBufferClassSize(c);
        return buffer;
    }
    /// Keeps the buffer of class c when there is room; answers whether it did.
    bool Keep(void* buffer, unsigned c) noexcept {
        const std::size_t size = SmallBufferClassSize(c);
        std::lock_guard lock(m_Lock);
        if (m_Bytes + size > c_MaxKeptSmallBufferBytes)
            return false;
        m_Classes[c] = ::new (buffer) FreeBuffer{m_Classes[c]};
        m_Bytes += size;
        return true;
    }
    /// Gives every kept buffer back to the heap; answers whether there were any.
    bool GiveBackAll() noexcept {
        std::array<FreeBuffer*, c_NrSmallBufferClasses> classes;
        {
            std::lock_guard lock(m_Lock);
            if (m_Bytes == 0)
                return false;
            classes = m_Classes;
            m_Classes.fill(nullptr);
            m_Bytes = 0;
        }
        for (FreeBuffer* buffer : classes) {
            while (buffer) {
                FreeBuffer* next = buffer->next;
                ::operator delete(buffer);
                buffer = next;
            }
        }
        return true;
    }
    std::size_t GetBytes() noexcept {
        std::lock_guard lock(m_Lock);
        return m_Bytes;
    }

private:
    struct FreeBuffer {
        FreeBuffer* next;
    };

    SpinLock m_Lock;
    std::array<FreeBuffer*, c_NrSmallBufferClasses> m_Classes{};
    std::size_t m_Bytes = 0;
};

} // namespace

void* AllocateSmallBuffer(std::size_t bytes) {
    if (!c_KeepSmallBuffers || bytes == 0 || bytes > c_MaxKeptSmallBufferSize)
        return ::operator new(bytes);
    if (bytes <= c_MaxArenaSmallBufferSize)
        return AllocateModelObject(bytes);
    const unsigned c = SmallBufferClass(bytes);
    if (void* buffer = KeptSmallBuffers::Get().Take(c))
        return buffer;
    return ::operator new(SmallBufferClassSize(c));
}

void FreeSmallBuffer(void* buffer, std::size_t bytes) noexcept {
    if (!buffer)
        return;
    if (c_KeepSmallBuffers && bytes != 0 && bytes <= c_MaxArenaSmallBufferSize)
        return FreeModelObject(buffer);
    if (!c_KeepSmallBuffers || bytes == 0 || bytes > c_MaxKeptSmallBufferSize ||
        !KeptSmallBuffers::Get().Keep(buffer, SmallBufferClass(bytes)))
        ::operator delete(buffer);
}

std::size_t GetKeptSmallBufferBytes() {
    return KeptSmallBuffers::Get().GetBytes();
}

void GiveBackKeptSmallBuffers() noexcept {
    KeptSmallBuffers::Get().GiveBackAll();
}

namespace {

bool GiveBackKeptBuffers() noexcept {
    const bool small = KeptSmallBuffers::Get().GiveBackAll();
    if (KeptLargeBuffers::Get().GetBytes() == 0)
        return small;
    KeptLargeBuffers::Get().GiveBackAll();
    return true;
}

/// A fresh mapping of `length` bytes as MapAligned gives, after the kept buffers went back if need be; null when the
/// system refuses it even then.
char* TryMapFresh(std::size_t length) {
    void* data = AllocationFails(AllocationPoint::HeldContent) ? MAP_FAILED : MapAligned(length);
    if (data == MAP_FAILED) {
        KeptLargeBuffers::Get().GiveBackAll();
        data = AllocationFails(AllocationPoint::HeldContent) ? MAP_FAILED : MapAligned(length);
    }
    return data == MAP_FAILED ? nullptr : static_cast<char*>(data);
}

/// How long the buffers of pools take small pages after a pool's huge page was slow.
constexpr auto c_PoolSmallPagesAfterSlowHugePage = std::chrono::seconds(1);

/// Until when, in ticks of the steady clock, the buffers of pools take small pages.
std::atomic<std::chrono::steady_clock::rep> s_PoolSmallPagesUntil{0};

} // namespace

void* TryAllocateLargeBuffer(std::size_t size, bool forOverwrite) {
    if (forOverwrite) {
        if (void* kept = KeptLargeBuffers::Get().Take(size))
            return kept;
    }
    const std::size_t length = MappedLength(size);
    char* data = TryMapFresh(length);
    if (data)
        SetUpFreshPages(data, length, forOverwrite ? BytesToPopulate(size) : UndeclaredBytesToPopulate(size));
    return data;
}

namespace {

/// Whether a test makes allocations fail.
bool AllocationPointsArmed() noexcept {
    return allocation_faults::g_Armed.load(std::memory_order_relaxed) != 0;
}

/// A fresh pool buffer, with its first `populate` bytes in place: small pages for a while after a pool's huge page
/// was slow, else huge pages as far as they come quickly.
char* MakePoolBuffer(std::size_t populate) {
    char* data = TryMapFresh(c_LargeBufferSize);
    if (!data)
        return nullptr;
    const auto now = std::chrono::steady_clock::now();
    if (now.time_since_epoch().count() < s_PoolSmallPagesUntil.load(std::memory_order_relaxed)) {
        ::madvise(data, c_LargeBufferSize, MADV_NOHUGEPAGE); // advice only, as in SetUpFreshPages
        PopulateSmallPages(data, populate);
    } else if (SetUpFreshPages(data, c_LargeBufferSize, populate))
        s_PoolSmallPagesUntil.store((now + c_PoolSmallPagesAfterSlowHugePage).time_since_epoch().count(),
                                    std::memory_order_relaxed);
    return data;
}

/// Pool buffers made ahead while threads are on, with all their pages in place, by a thread of their own: a pool
/// that takes one writes its objects into memory that is there, and the system clears fresh pages beside the work
/// instead of in it. The thread waits for a buffer to be taken, then makes buffers until every slot holds one. A
/// forked process has no such thread until it takes a buffer; it starts its own and gives up what the parent's
/// made, whose pages it shares until it writes them.
class PoolBuffersAhead {
public:
    static PoolBuffersAhead& Get() {
        static Immortal<PoolBuffersAhead> s_Ahead;
        return s_Ahead.get();
    }

    /// A buffer made ahead, or null when none is ready; the thread makes the next either way.
    char* Take() noexcept {
        StartInThisProcess();
        char* buffer = nullptr;
        for (std::atomic<char*>& slot : m_Ready)
            if ((buffer = slot.exchange(nullptr, std::memory_order_acq_rel)))
                break;
        m_Wanted.store(true, std::memory_order_release);
        m_Wanted.notify_one();
        return buffer;
    }

private:
    void StartInThisProcess() noexcept {
        const pid_t self = ::getpid();
        pid_t owner = m_Owner.load(std::memory_order_acquire);
        if (owner == self || !m_Owner.compare_exchange_strong(owner, self, std::memory_order_acq_rel))
            return;
        for (std::atomic<char*>& slot : m_Ready)
            ReleaseLargeBuffer(slot.exchange(nullptr, std::memory_order_acq_rel), c_LargeBufferSize);
        try {
            std::thread([this] { MakeAhead(); }).detach();
        } catch (...) {
            // Without the thread every buffer is made when it is needed.
        }
    }
    [[noreturn]] void MakeAhead() noexcept {
        for (;;) {
            m_Wanted.wait(false, std::memory_order_acquire);
            m_Wanted.store(false, std::memory_order_relaxed);
            for (std::atomic<char*>& slot : m_Ready) {
                if (slot.load(std::memory_order_acquire) || AllocationPointsArmed())
                    continue;
                char* buffer = MakePoolBuffer(c_LargeBufferSize);
                if (!buffer)
                    break; // memory is short: the pools ask the system themselves
                char* empty = nullptr;
                if (!slot.compare_exchange_strong(empty, buffer, std::memory_order_acq_rel))
                    ReleaseLargeBuffer(buffer, c_LargeBufferSize);
            }
        }
    }

    /// Two, so that a pool that takes buffers quickly finds the second while the first of the next is made.
    static constexpr std::size_t c_NrReady = 2;

    std::array<std::atomic<char*>, c_NrReady> m_Ready{};
    std::atomic<bool> m_Wanted{false};
    std::atomic<pid_t> m_Owner{0};
};

} // namespace

void* TryTakeReadyPoolBuffer() {
    // A test that makes allocations fail counts the requests of the thread that it watches.
    if (!IsMultiThreaded() || AllocationPointsArmed())
        return nullptr;
    return PoolBuffersAhead::Get().Take();
}

void* TryAllocatePoolBuffer() {
    if (void* ready = TryTakeReadyPoolBuffer())
        return ready;
    return MakePoolBuffer(0);
}

namespace {

/// A fresh buffer as AllocateLargeBuffer describes, whose first `populate` bytes have their pages in place.
void* AllocateFreshLargeBuffer(std::size_t size, std::size_t populate) {
    bool trimmed = false;
    const std::size_t length = MappedLength(size);
    for (;;) {
        void* data = AllocationFails(AllocationPoint::LargeBuffer) ? MAP_FAILED : MapAligned(length);
        if (data != MAP_FAILED) {
            // Pages that are written soon cost less put in place here than a fault each.
            SetUpFreshPages(static_cast<char*>(data), length, populate);
            return data;
        }
        if (!std::exchange(trimmed, true)) {
            KeptLargeBuffers::Get().GiveBackAll(); // the kept buffers go before the heap's cleanup
            continue;
        }
        MustCoalesceHeap(size); // returns when the cleanup freed memory, else raises
    }
}

} // namespace

void* AllocateLargeBuffer(std::size_t size) {
    return AllocateFreshLargeBuffer(size, UndeclaredBytesToPopulate(size));
}

void* AllocateLargeBufferToGrow(std::size_t size) {
    return AllocateFreshLargeBuffer(size, 0);
}

void* AllocateLargeBufferForOverwrite(std::size_t size) {
    if (void* kept = KeptLargeBuffers::Get().Take(size))
        return kept;
    return AllocateFreshLargeBuffer(size, BytesToPopulate(size));
}

void FreeLargeBuffer(void* buffer, std::size_t size) noexcept {
    if (buffer && !KeptLargeBuffers::Get().Keep(buffer, size))
        ::munmap(buffer, MappedLength(size));
}

void ReleaseLargeBuffer(void* buffer, std::size_t size) noexcept {
    if (buffer)
        ::munmap(buffer, MappedLength(size));
}

std::size_t GetMaxKeptLargeBufferBytes() {
    return KeptLargeBuffers::Get().GetMaxBytes();
}

void SetMaxKeptLargeBufferBytes(std::size_t bytes) {
    KeptLargeBuffers::Get().SetMaxBytes(bytes);
}

std::size_t GetKeptLargeBufferBytes() {
    return KeptLargeBuffers::Get().GetBytes();
}

// ---- the arena of model objects

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool c_UseModelArena = false; // every object gets its own allocation, so that the sanitizer sees misuse
#else
constexpr bool c_UseModelArena = true;
#endif

/// Room is handed out in granules, which keep every object aligned as ::operator new aligns. An object carries no
/// header: its class is read from the run that holds it.
constexpr std::size_t c_Granule = 16;
constexpr unsigned c_NrModelClasses = c_MaxModelObjectSize / c_Granule;
/// The room that a class takes from the arena's buffer at once, so that classes in little use take little. Runs lie
/// at multiples of their size in a buffer, which lies at a multiple of its own size.
constexpr std::size_t c_ModelRunSize = 64 * 1024;
constexpr std::size_t c_RunsPerBuffer = c_LargeBufferSize / c_ModelRunSize;
/// The start of a buffer holds the class of each of its runs, one byte each; its first run begins after them.
constexpr std::size_t c_RunTableSize = (c_RunsPerBuffer + c_Granule - 1) / c_Granule * c_Granule;

static_assert(c_MaxModelObjectSize % c_Granule == 0);
static_assert(c_NrModelClasses <= 256, "a run's class is one byte");
static_assert(c_LargeBufferSize % c_ModelRunSize == 0);

/// The class of an object of `size` bytes: blocks of class c are c + 1 granules long.
constexpr unsigned ModelClassOf(std::size_t size) {
    return unsigned((std::max<std::size_t>(size, 1) + c_Granule - 1) / c_Granule - 1);
}

struct FreeModelBlock {
    FreeModelBlock* next;
};

struct ModelClass {
    FreeModelBlock* freeBlocks = nullptr; ///< blocks given back, most recent first
    char* fresh = nullptr;                ///< the part of the class's newest run never handed out
    char* freshEnd = nullptr;
};

/// What a thread keeps of a class for itself: blocks that it took from the arena or gave back, and a span of fresh
/// room, a whole number of blocks long, that it hands out in order of address.
struct ThreadModelClass {
    FreeModelBlock* freeBlocks = nullptr;
    std::uint32_t nrFree = 0;
    char* fresh = nullptr;
    char* freshEnd = nullptr;
};

/// The blocks that a thread takes from the arena at once, and the most that it keeps freed of a class before it
/// gives that many back: a thread allocates and frees without a lock but once a batch.
constexpr std::uint32_t c_ModelBatchBlocks = 32;
constexpr std::uint32_t c_MaxThreadFreeBlocks = 2 * c_ModelBatchBlocks;

struct ThreadModelCache {
    std::array<ThreadModelClass, c_NrModelClasses> classes{};
};

/// The calling thread's cache, reached without a call; null until its first allocation that misses, and again from
/// the moment the thread gave its cache back.
[[gnu::tls_model("initial-exec")]] constinit thread_local ThreadModelCache* t_ModelCache = nullptr;
[[gnu::tls_model("initial-exec")]] constinit thread_local bool t_ModelCacheGone = false;

/// Which parts of the address space of c_LargeBufferSize bytes are buffers of the arena, a bit each: what tells an
/// object of the arena from one of the heap when it is freed. Leaves are made as buffers land in their part of the
/// address space, and stay.
class ArenaBufferMap {
public:
    /// Needs no lock: a block of the arena was handed out after its buffer was recorded, and a bit once set stays;
    /// the part of any other address is never set, whatever is recorded meanwhile.
    bool Contains(const void* address) const noexcept {
        const std::uintptr_t unit = reinterpret_cast<std::uintptr_t>(address) / c_LargeBufferSize;
        if (unit >= c_NrUnits)
            return false;
        const Leaf* leaf = m_Leaves[unit / c_UnitsPerLeaf].load(std::memory_order_acquire);
        const std::size_t bit = unit % c_UnitsPerLeaf;
        return leaf && (leaf->words[bit / 64].load(std::memory_order_relaxed) >> (bit % 64) & 1) != 0;
    }
    /// Records a buffer of c_LargeBufferSize bytes at a multiple of that size; false when it lies beyond the address
    /// space that the map covers or when the room for its leaf is refused. Under the arena's lock.
    bool Add(const void* buffer) noexcept {
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(buffer);
        const std::uintptr_t unit = address / c_LargeBufferSize;
        if (address % c_LargeBufferSize != 0 || unit >= c_NrUnits)
            return false;
        std::atomic<Leaf*>& slot = m_Leaves[unit / c_UnitsPerLeaf];
        Leaf* leaf = slot.load(std::memory_order_relaxed);
        if (!leaf) {
            // calloc's zero bytes are zero words: no atomic needs a constructor run.
            if (!(leaf = static_cast<Leaf*>(std::calloc(1, sizeof(Leaf)))))
                return false;
            slot.store(leaf, std::memory_order_release);
        }
        const std::size_t bit = unit % c_UnitsPerLeaf;
        leaf->words[bit / 64].fetch_or(std::uint64_t(1) << (bit % 64), std::memory_order_relaxed);
        return true;
    }

private:
    /// The user address space of 64-bit Linux with four levels of page tables.
    static constexpr unsigned c_AddressBits = 48;
    static constexpr std::uintptr_t c_NrUnits = (std::uintptr_t(1) << c_AddressBits) / c_LargeBufferSize;
    static constexpr std::size_t c_UnitsPerLeaf = std::size_t(1) << 17; // 256 GiB of address space per leaf
    struct Leaf {
        std::atomic<std::uint64_t> words[c_UnitsPerLeaf / 64];
    };
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free && sizeof(std::atomic<std::uint64_t>) == 8);
    std::array<std::atomic<Leaf*>, c_NrUnits / c_UnitsPerLeaf> m_Leaves{};
};

class ModelArena {
public:
    static ModelArena& Get() {
        static Immortal<ModelArena> s_Arena;
        return s_Arena.get();
    }

    /// A block of class c for a thread whose own blocks of the class ran out: its cache takes a batch first, made
    /// when this is the thread's first. Null when the system refuses room.
    [[gnu::noinline]] char* AllocateMissed(unsigned c) noexcept {
        ThreadModelCache* cache = t_ModelCache ? t_ModelCache : MakeThreadCache();
        if (!cache)
            return Allocate(c);
        ThreadModelClass& own = cache->classes[c];
        if (!Refill(own, c))
            return nullptr;
        if (FreeModelBlock* block = own.freeBlocks) {
            own.freeBlocks = block->next;
            --own.nrFree;
            return reinterpret_cast<char*>(block);
        }
        char* block = own.fresh;
        own.fresh += (c + 1) * c_Granule;
        return block;
    }

    /// The class of a block of the arena.
    static unsigned ClassOf(const void* object) noexcept {
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(object);
        const auto* buffer = reinterpret_cast<const std::uint8_t*>(address / c_LargeBufferSize * c_LargeBufferSize);
        return buffer[address % c_LargeBufferSize / c_ModelRunSize];
    }
    bool Contains(const void* object) const noexcept { return m_Buffers.Contains(object); }

    /// Takes back a block of the arena, into the calling thread's cache when it has one.
    void FreeOwn(void* object) noexcept {
        ThreadModelCache* cache = t_ModelCache;
        if (!cache) {
            FreeShared(object);
            return;
        }
        const unsigned c = ClassOf(object);
        ThreadModelClass& own = cache->classes[c];
        auto* freed = static_cast<FreeModelBlock*>(object);
        freed->next = own.freeBlocks;
        own.freeBlocks = freed;
        if (++own.nrFree > c_MaxThreadFreeBlocks)
            GiveBackBatch(own, c);
    }

    /// A block of class c ((c + 1) granules) from the shared lists; null when the system refuses room.
    char* Allocate(unsigned c) noexcept {
        std::lock_guard lock(m_Lock);
        ModelClass& pool = m_Classes[c];
        if (FreeModelBlock* block = pool.freeBlocks) {
            pool.freeBlocks = block->next;
            return reinterpret_cast<char*>(block);
        }
        const std::size_t stride = (c + 1) * c_Granule;
        if (pool.fresh == pool.freshEnd && !AddRun(pool, c))
            return nullptr;
        char* block = pool.fresh;
        pool.fresh += stride;
        return block;
    }

    /// Takes back a block of the arena into the shared lists.
    void FreeShared(void* object) noexcept {
        const unsigned c = ClassOf(object);
        auto* freed = static_cast<FreeModelBlock*>(object);
        std::lock_guard lock(m_Lock);
        freed->next = m_Classes[c].freeBlocks;
        m_Classes[c].freeBlocks = freed;
    }

    /// Hands everything that a thread's cache holds back to the shared lists, its fresh spans as blocks.
    void GiveBackCache(ThreadModelCache& cache) noexcept {
        std::lock_guard lock(m_Lock);
        for (unsigned c = 0; c != c_NrModelClasses; ++c) {
            ThreadModelClass& own = cache.classes[c];
            ModelClass& pool = m_Classes[c];
            while (FreeModelBlock* block = own.freeBlocks) {
                own.freeBlocks = block->next;
                block->next = pool.freeBlocks;
                pool.freeBlocks = block;
            }
            const std::size_t stride = (c + 1) * c_Granule;
            for (char* at = own.fresh; at != own.freshEnd; at += stride)
                pool.freeBlocks = ::new (at) FreeModelBlock{pool.freeBlocks};
            own = ThreadModelClass{};
        }
    }

private:
    /// Gives the thread's class c a batch of blocks: freed ones from the shared list when there are any, else a
    /// span of fresh room. False when the system refuses room.
    bool Refill(ThreadModelClass& own, unsigned c) noexcept {
        std::lock_guard lock(m_Lock);
        ModelClass& pool = m_Classes[c];
        if (FreeModelBlock* first = pool.freeBlocks) {
            FreeModelBlock* last = first;
            std::uint32_t taken = 1;
            for (; taken != c_ModelBatchBlocks && last->next; ++taken)
                last = last->next;
            pool.freeBlocks = last->next;
            last->next = own.freeBlocks;
            own.freeBlocks = first;
            own.nrFree += taken;
            return true;
        }
        const std::size_t stride = (c + 1) * c_Granule;
        if (pool.fresh == pool.freshEnd && !AddRun(pool, c))
            return false;
        // A run holds a whole number of blocks, so a span of them ends at most at the run's end.
        const std::size_t span = std::min<std::size_t>(c_ModelBatchBlocks * stride, pool.freshEnd - pool.fresh);
        own.fresh = pool.fresh;
        own.freshEnd = pool.fresh + span;
        pool.fresh += span;
        return true;
    }

    /// Gives the batch of a thread's freed blocks of class c that were freed most recently back to the shared list.
    void GiveBackBatch(ThreadModelClass& own, unsigned c) noexcept {
        FreeModelBlock* first = own.freeBlocks;
        FreeModelBlock* last = first;
        for (std::uint32_t i = 1; i != c_ModelBatchBlocks; ++i)
            last = last->next;
        own.freeBlocks = last->next;
        own.nrFree -= c_ModelBatchBlocks;
        std::lock_guard lock(m_Lock);
        last->next = m_Classes[c].freeBlocks;
        m_Classes[c].freeBlocks = first;
    }

    /// The calling thread's cache, made with a hook that gives it back when the thread ends; null when the thread
    /// ended already (a later destructor of its thread may still allocate) or room for it is refused.
    static ThreadModelCache* MakeThreadCache() noexcept;

    /// Gives class c a new run from the buffer, and the arena a new buffer when it is used up. The end of a class's
    /// old run too short for a block stays unused. Out of line, so that the usual allocation saves no registers.
    [[gnu::noinline]] bool AddRun(ModelClass& pool, unsigned c) noexcept {
        if (m_BufferFresh == m_BufferEnd) {
            // Without the cleanup of a failed allocation, which may free model objects and so need this lock.
            auto* buffer = static_cast<char*>(TryAllocatePoolBuffer());
            if (!buffer)
                return false;
            if (!m_Buffers.Add(buffer)) {
                ReleaseLargeBuffer(buffer, c_LargeBufferSize);
                return false;
            }
            m_Buffer = buffer;
            m_BufferFresh = buffer;
            m_BufferEnd = buffer + c_LargeBufferSize;
        }
        char* run = m_BufferFresh;
        m_BufferFresh += c_ModelRunSize;
        reinterpret_cast<std::uint8_t*>(m_Buffer)[(run - m_Buffer) / c_ModelRunSize] = std::uint8_t(c);
        char* first = run == m_Buffer ? run + c_RunTableSize : run;
        const std::size_t stride = (c + 1) * c_Granule;
        pool.fresh = first;
        pool.freshEnd = first + std::size_t(m_BufferFresh - first) / stride * stride;
        return true;
    }

    SpinLock m_Lock; // held for a few instructions, but for a new pool buffer now and then
    std::array<ModelClass, c_NrModelClasses> m_Classes{};
    ArenaBufferMap m_Buffers;
    char* m_Buffer = nullptr; ///< the newest buffer, whose runs are handed out
    char* m_BufferFresh = nullptr;
    char* m_BufferEnd = nullptr;
};

/// Gives the thread's cache back when the thread ends.
struct ThreadModelCacheOwner {
    ThreadModelCache* cache = nullptr;
    ~ThreadModelCacheOwner() {
        if (!cache)
            return;
        t_ModelCache = nullptr;
        t_ModelCacheGone = true;
        ModelArena::Get().GiveBackCache(*cache);
        std::free(cache);
    }
};

thread_local ThreadModelCacheOwner t_ModelCacheOwner;

ThreadModelCache* ModelArena::MakeThreadCache() noexcept {
    if (t_ModelCacheGone)
        return nullptr;
    // calloc's zero bytes are the empty cache, and its failure is no allocation failure: the shared lists serve.
    auto* cache = static_cast<ThreadModelCache*>(std::calloc(1, sizeof(ThreadModelCache)));
    static_assert(std::is_trivially_copyable_v<ThreadModelCache>);
    if (!cache)
        return nullptr;
    t_ModelCacheOwner.cache = cache;
    t_ModelCache = cache;
    return cache;
}

/// An object that the calling thread's cache has no room for. Out of line, so that the usual allocation saves no
/// registers.
[[gnu::noinline]] void* AllocateModelObjectMissed(std::size_t size) {
    if (size <= c_MaxModelObjectSize)
        if (char* block = ModelArena::Get().AllocateMissed(ModelClassOf(size)))
            return block;
    return ::operator new(size);
}

} // namespace

void* AllocateModelObject(std::size_t size) {
    if constexpr (!c_UseModelArena)
        return ::operator new(size);
    ThreadModelCache* cache = t_ModelCache;
    if (cache && size <= c_MaxModelObjectSize) {
        const unsigned c = ModelClassOf(size);
        ThreadModelClass& own = cache->classes[c];
        if (FreeModelBlock* block = own.freeBlocks) {
            own.freeBlocks = block->next;
            --own.nrFree;
            return block;
        }
        if (own.fresh != own.freshEnd) {
            char* block = own.fresh;
            own.fresh += (c + 1) * c_Granule;
            return block;
        }
    }
    return AllocateModelObjectMissed(size);
}

void FreeModelObject(void* object) noexcept {
    if (!object)
        return;
    if constexpr (c_UseModelArena) {
        ModelArena& arena = ModelArena::Get();
        if (arena.Contains(object)) {
            arena.FreeOwn(object);
            return;
        }
    }
    ::operator delete(object);
}

// ---- the pooled allocator

namespace fixed_alloc_impl {

namespace {

constexpr std::uint32_t c_ChunkOverhead = 64;
constexpr std::uint32_t c_MaxChunkSize = 1048576;

fixed_allocator* GetPools() {
    static Immortal<std::array<fixed_allocator, c_NrSizeClasses>> pools;
    return pools.get().data();
}

void AddChunk(fixed_allocator& pool) {
    std::uint32_t blocks = (pool.m_NextChunkSize - c_ChunkOverhead) / pool.m_ElemSize;
    std::size_t bytes = std::size_t(blocks) * pool.Stride();
    // Through operator new, so that a failure goes through the allocation-failure handler.
    char* chunk = static_cast<char*>(::operator new(bytes));
    pool.m_Chunks.emplace_back(chunk, blocks);
    pool.m_Current = chunk;
    pool.m_End = chunk + bytes;
    pool.m_NextChunkSize = pool.m_NextChunkSize > c_MaxChunkSize / 2 ? c_MaxChunkSize : 2 * pool.m_NextChunkSize;
}

} // namespace

fixed_allocator* GetElemAllocator(unsigned c) {
    KEL_PRECONDITION(c < c_NrSizeClasses);
    return GetPools() + c;
}

std::uint32_t GetRefCount(unsigned c) {
    fixed_allocator* pool = GetElemAllocator(c);
    std::lock_guard guard(pool->m_Lock);
    return pool->m_Users;
}

void AddRef(unsigned c) {
    fixed_allocator* pool = GetElemAllocator(c);
    std::lock_guard guard(pool->m_Lock);
    if (pool->m_Users++ == 0 && pool->m_Chunks.empty()) {
        pool->m_ElemSize = 4 * (c + 1);
        pool->m_NextChunkSize = c_FirstChunkSize;
        pool->m_Current = pool->m_End = pool->m_FreeList = nullptr;
        pool->m_InUse = 0;
    }
}

void Release(unsigned c) {
    fixed_allocator* pool = GetElemAllocator(c);
    std::lock_guard guard(pool->m_Lock);
    KEL_PRECONDITION(pool->m_Users != 0);
    if (--pool->m_Users != 0 || pool->m_InUse != 0)
        return; // blocks still in use keep their chunks, which stay listed and so are not lost
    for (auto& [chunk, blocks] : pool->m_Chunks)
        ::operator delete(chunk);
    std::vector<std::pair<char*, std::uint32_t>>().swap(pool->m_Chunks);
    pool->m_Current = pool->m_End = pool->m_FreeList = nullptr;
    pool->m_NextChunkSize = c_FirstChunkSize;
}

void* Allocate(fixed_allocator* pool) {
    std::lock_guard guard(pool->m_Lock);
    KEL_PRECONDITION(pool->m_ElemSize != 0);
    char* block = pool->m_FreeList;
    if (block)
        std::memcpy(&pool->m_FreeList, block, sizeof(char*));
    else {
        if (pool->m_Current == pool->m_End)
            AddChunk(*pool);
        block = pool->m_Current;
        pool->m_Current += pool->Stride();
    }
    ++pool->m_InUse;
    return block;
}

void Deallocate(fixed_allocator* pool, void* block) {
    if (!block)
        return;
    std::lock_guard guard(pool->m_Lock);
    std::memcpy(block, &pool->m_FreeList, sizeof(char*));
    pool->m_FreeList = static_cast<char*>(block);
    --pool->m_InUse;
}

} // namespace fixed_alloc_impl

} // namespace kel
