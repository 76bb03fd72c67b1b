// Memory shortage: the allocation-failure handler, heap cleanup by the host, waiting for physical memory,
// and the pooled allocator of small blocks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

extern "C" {
/// The host's heap cleanup: (size that failed, what the failing thread was doing) -> whether it freed memory.
typedef bool (*CoalesceHeapFunc)(unsigned size, const char* contextText);
}

namespace kel {

/// Storage for one object that is made on first use and never destroyed, for process-wide state that teardown
/// of other objects may still reach. Use it as a function-local static.
template <typename T>
class Immortal {
public:
    template <typename... Args>
    explicit Immortal(Args&&... args) {
        ::new (static_cast<void*>(m_Storage)) T(std::forward<Args>(args)...);
    }
    T& get() { return *std::launder(reinterpret_cast<T*>(m_Storage)); }

private:
    alignas(T) unsigned char m_Storage[sizeof(T)];
};

// ---- allocation failure and heap cleanup

/// The size of the reserve that an allocation failure gives back before it asks for cleanup.
constexpr std::size_t c_MemoryReserveSize = 16368;

/// Handles a failed allocation of `size` bytes; on return the caller tries again. First, on any thread, memory that
/// is held only to spare work goes: the kept large buffers, then what the internal hook frees (content that files
/// can take). When that frees nothing: on the main thread, for at most two nested failures, it releases the
/// reserve, reports, and asks for heap cleanup; when cleanup frees nothing it raises the "Memory" error. Elsewhere,
/// and at a third nested failure, it throws MemoryAllocFailure at once.
/// It is the process's new-handler while this library is loaded; that handler is not told the size and passes
/// c_UnknownAllocationSize, upon which the messages name no size.
void MustCoalesceHeap(std::size_t size);

/// The size that MustCoalesceHeap is given when the failed request's size is not known.
constexpr std::size_t c_UnknownAllocationSize = 0;

/// The cleanup request: the internal hook (level 0 only), then the host's callback with a text that says what the
/// thread was doing. Answers whether memory was freed.
bool CoalesceHeap(unsigned level, std::size_t size);
void SetCoalesceHeapFunc(CoalesceHeapFunc callback);

/// An internal cleanup hook, asked first at every failed allocation, on any thread, and again at level 0; null unless
/// a library sets it. It must neither wait for ever nor fail.
extern bool (*g_InternalCoalesceHeapFunc)(unsigned size);

bool IsMemoryReserveHeld();

// ---- physical memory

/// The physical memory load in percent: 100 x (1 - available / total), where the page cache counts as available.
unsigned GetPhysicalMemoryLoad();
/// The machine's physical memory in bytes; 0 when the system does not say.
std::uint64_t GetPhysicalMemorySize() noexcept;
/// The bytes of memory that this process may still take: the least of what its limits on data and on address
/// space leave (getrlimit, less what it has now), what the memory limit of its control group leaves, and the memory
/// that the system has available; the physical memory when none of them is known.
std::uint64_t GetUsableMemorySize();
/// The percentage above which new file views wait: the MemoryFlushThreshold setting (numeric setting 0), 90 when
/// it is not set; a stored value is within 10 to 100, one that a host passes in is as given. 100 or more means
/// never to wait.
unsigned GetMemoryFlushThreshold();

/// What WaitForAvailableMemory needs of the system; tests give a scripted one.
class MemoryLoadProbe {
public:
    virtual unsigned GetLoad() = 0;
    virtual void Sleep(unsigned milliseconds) = 0;

protected:
    ~MemoryLoadProbe() = default;
};

/// What the waits remember between views: whether the last one gave up with the load still above the threshold.
struct MemoryWaitHistory {
    std::atomic<bool> gaveUp = false;
};

/// Before a new view of `size` bytes is mapped: waits with growing pauses while the physical memory load is above
/// the threshold, so that the system can write modified pages out; gives up waiting after about seven minutes.
/// Once a wait gave up, later ones go on at once until the load has been at or below the threshold again: waiting
/// did not help, and another seven minutes for each view would stall a calculation without end. The process's
/// waits share one history; the overload with a probe has one of its own unless given one.
void WaitForAvailableMemory(std::uint64_t size);
void WaitForAvailableMemory(std::uint64_t size, MemoryLoadProbe& probe, unsigned threshold);
void WaitForAvailableMemory(std::uint64_t size, MemoryLoadProbe& probe, unsigned threshold, MemoryWaitHistory& history);

// ---- large buffers

/// Buffers of this many bytes or more come straight from the system.
inline constexpr std::size_t c_LargeBufferSize = std::size_t(2) << 20;

/// A buffer of `size` bytes (at least c_LargeBufferSize) from the system: aligned to a huge page, every byte zero,
/// and advised to use huge pages, which spares most page faults of a first pass over it. Such a buffer is made to
/// be filled: its pages are put in place at once, huge page by huge page and timed, and after one that the system
/// was slow to give the rest take small pages, where a fault of a slow huge page in the writer's loop would cost
/// several times what its small pages do. While threads are on, only the first huge page is put in place and timed:
/// such a buffer is mostly a result that the threads of a tile loop fill side by side, faulting its pages as they go.
/// When the system refuses, it fails as any allocation does
/// (MustCoalesceHeap): after the heap cleanup had its chance.
void* AllocateLargeBuffer(std::size_t size);
/// A buffer as AllocateLargeBuffer gives, for room that fills only as a sequence grows into it: only its first huge
/// page is put in place and timed, so that room never used takes no memory.
void* AllocateLargeBufferToGrow(std::size_t size);
/// A buffer as AllocateLargeBuffer gives (forOverwrite: as AllocateLargeBufferForOverwrite), or null when the
/// system refuses it even after the kept buffers went back: for a caller that has another place for the data.
void* TryAllocateLargeBuffer(std::size_t size, bool forOverwrite);
/// A buffer of c_LargeBufferSize bytes for a pool of small objects, as TryAllocateLargeBuffer gives, except that after
/// a pool's huge page was slow the pools' buffers of the next second take small pages. A pool fills a buffer only as
/// far as its objects go, one buffer after another, so that small pages cost it little, where a huge page that the
/// system is slow to give costs several milliseconds; and once one was slow, the next ones mostly are too. Large
/// buffers go on finding out for themselves, since a result of hundreds of megabytes on small pages costs more than
/// an occasional slow huge page saves. While threads are on, such buffers are made ahead on a thread of their own,
/// with all their pages in place, and one that is ready is handed out first.
void* TryAllocatePoolBuffer();
/// A pool buffer that the thread of TryAllocatePoolBuffer made ahead, or null when threads are off or none is ready:
/// a fresh mapping of c_LargeBufferSize bytes that nothing wrote, so every byte is zero, whose pages that thread put
/// in place as far as the system let it. It goes back as a large buffer does (ReleaseLargeBuffer). For an array of
/// exactly that size that must start out zero and would otherwise fault its pages in on the calling thread.
void* TryTakeReadyPoolBuffer();
/// A buffer of `size` bytes for a writer that writes every byte before anything reads it: a large buffer of
/// exactly that size given back lately, holding whatever it held, whose pages are already in place; else a fresh
/// one as AllocateLargeBuffer gives.
void* AllocateLargeBufferForOverwrite(std::size_t size);
/// Gives a buffer of AllocateLargeBuffer back; size is the one it was allocated with. A few recent ones, at most
/// GetMaxKeptLargeBufferBytes() together, are kept for AllocateLargeBufferForOverwrite; the others go back to the
/// system at once, and the kept ones too before an allocation fails.
void FreeLargeBuffer(void* buffer, std::size_t size) noexcept;
/// Gives a buffer of AllocateLargeBuffer back to the system at once, for buffers that no writer of a whole buffer
/// would take, such as the slots of a table that grew.
void ReleaseLargeBuffer(void* buffer, std::size_t size) noexcept;
std::size_t GetMaxKeptLargeBufferBytes();
/// Gives every kept buffer back to the system beyond the new limit (0: all of them).
void SetMaxKeptLargeBufferBytes(std::size_t bytes);
/// The bytes of the buffers kept now.
std::size_t GetKeptLargeBufferBytes();

// ---- small buffers

/// The largest buffer that AllocateSmallBuffer keeps for reuse once given back.
inline constexpr std::size_t c_MaxKeptSmallBufferSize = 64 * 1024;
/// The most bytes of small buffers kept for reuse together.
inline constexpr std::size_t c_MaxKeptSmallBufferBytes = std::size_t(4) << 20;

/// A buffer of `bytes` bytes from the heap, aligned as ::operator new aligns, for elements that come and go with
/// tiles. Buffers of up to c_MaxKeptSmallBufferSize bytes are rounded up to a class (a quarter of a doubling at
/// most) and one given back lately of the same class, holding whatever it held, comes first. Those of at most 64
/// bytes, such as the tile of a single value, come from the arena of model objects instead (AllocateModelObject),
/// which keeps the room of every one given back; they count in no bound of kept bytes. Any thread may allocate and
/// free. A failure goes through the allocation-failure handler, as one of ::operator new does, and that handler
/// gives the kept buffers back to the heap first.
void* AllocateSmallBuffer(std::size_t bytes);
/// Gives back a buffer of AllocateSmallBuffer; bytes is the size it was allocated with. Null does nothing.
void FreeSmallBuffer(void* buffer, std::size_t bytes) noexcept;
/// The bytes of the small buffers kept now.
std::size_t GetKeptSmallBufferBytes();
/// Gives every kept small buffer back to the heap.
void GiveBackKeptSmallBuffers() noexcept;

// ---- the arena of model objects

/// The largest object that the arena of model objects places among its own; larger ones come from the heap.
inline constexpr std::size_t c_MaxModelObjectSize = 1008;

/// Room for one object of a model, such as a data item or a data controller, aligned as ::operator new aligns. A
/// model of many rules makes tens of thousands of these at once, and on the heap's small pages every few of them
/// cost a page fault; the arena hands them out from pool buffers (TryAllocatePoolBuffer), in classes of 16 bytes with
/// nothing between them, and keeps the room of freed objects for later objects of the same class. Its memory stays for
/// the rest of the process. Any thread may allocate and free: each thread takes blocks of a class in batches and
/// hands them out, and keeps what it frees, without a lock; what it frees beyond two batches goes back to be shared a
/// batch at a time, and all that it holds when it ends. Objects larger than c_MaxModelObjectSize come from the
/// heap, as do all of them in a sanitized build and every object once the system refuses large buffers. A failure goes
/// through the allocation-failure handler, as any allocation does.
void* AllocateModelObject(std::size_t size);
/// Gives back room of AllocateModelObject; null does nothing.
void FreeModelObject(void* object) noexcept;

// ---- the pooled allocator

namespace fixed_alloc_impl {

constexpr unsigned c_NrSizeClasses = 40;
constexpr std::uint32_t c_FirstChunkSize = 4096;

/// One pool of fixed-size blocks of class c: 4 x (c + 1) bytes. Blocks are handed out from chunks that grow
/// geometrically up to 1 MiB; a returned block goes on a free list and is handed out first.
/// Each pool has a lock of its own, so tile threads may share it.
struct fixed_allocator {
    std::uint32_t m_ElemSize = 0;
    std::uint32_t m_NextChunkSize = c_FirstChunkSize;
    char* m_Current = nullptr;
    char* m_End = nullptr;
    char* m_FreeList = nullptr;
    std::uint32_t m_InUse = 0;
    std::vector<std::pair<char*, std::uint32_t>> m_Chunks; ///< each chunk with its number of blocks
    std::uint32_t m_Users = 0;
    std::mutex m_Lock;

    /// The distance between blocks: the element size, but at least a pointer, which a free block holds.
    std::uint32_t Stride() const { return m_ElemSize < sizeof(char*) ? sizeof(char*) : m_ElemSize; }
};

/// The pool of class c (0..39).
fixed_allocator* GetElemAllocator(unsigned c);
/// The number of users of pool c.
std::uint32_t GetRefCount(unsigned c);

/// Counts a user of pool c in; the first one sets the pool up.
void AddRef(unsigned c);
/// Counts a user out; the last one frees the chunks when no block is in use, else they stay for good.
void Release(unsigned c);

void* Allocate(fixed_allocator* pool);
void Deallocate(fixed_allocator* pool, void* block);

/// One user of a pool for as long as it lives.
class PoolUser {
public:
    explicit PoolUser(unsigned c) : m_Class(c) { AddRef(c); }
    ~PoolUser() { Release(m_Class); }
    PoolUser(const PoolUser&) = delete;
    PoolUser& operator=(const PoolUser&) = delete;
    fixed_allocator* Get() const { return GetElemAllocator(m_Class); }

private:
    unsigned m_Class;
};

} // namespace fixed_alloc_impl

/// The allocator of containers of small elements: single elements come from the pool of their size,
/// anything else from the general heap.
template <typename T>
class elem_allocator {
public:
    using value_type = T;

    elem_allocator() noexcept = default;
    template <typename U>
    elem_allocator(const elem_allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if constexpr (c_Pooled) {
            if (n == 1)
                return static_cast<T*>(fixed_alloc_impl::Allocate(Pool()));
        }
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if constexpr (c_Pooled) {
            if (n == 1)
                return fixed_alloc_impl::Deallocate(Pool(), p);
        }
        ::operator delete(p);
    }

    template <typename U>
    bool operator==(const elem_allocator<U>&) const noexcept {
        return true;
    }

private:
    static constexpr unsigned c_SizeClass = (sizeof(T) + 3) / 4 - 1;
    static constexpr bool c_Pooled =
        c_SizeClass < fixed_alloc_impl::c_NrSizeClasses && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__;

    static fixed_alloc_impl::fixed_allocator* Pool() {
        static fixed_alloc_impl::PoolUser user(c_SizeClass);
        return user.Get();
    }
};

/// Whether an array of `bytes` is made as a large buffer rather than on the heap; with the sanitizer every array
/// comes from the heap, where it sees the bounds.
inline bool IsLargeArray(std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    (void)bytes;
    return false;
#else
    return bytes >= c_LargeBufferSize;
#endif
}

/// The allocator of arrays that may grow large, such as the slots of hash tables: an array of c_LargeBufferSize
/// bytes or more is a large buffer, on huge pages, so that a new array costs a few faults instead of one per small
/// page and a lookup in millions of slots seldom misses the address cache; smaller arrays come from the heap.
template <typename T>
class large_array_allocator {
public:
    using value_type = T;

    large_array_allocator() noexcept = default;
    template <typename U>
    large_array_allocator(const large_array_allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (IsLargeArray(bytes))
            return static_cast<T*>(AllocateLargeBuffer(bytes));
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (IsLargeArray(bytes))
            ReleaseLargeBuffer(p, bytes);
        else
            ::operator delete(p);
    }

    template <typename U>
    bool operator==(const large_array_allocator<U>&) const noexcept {
        return true;
    }
};

} // namespace kel
