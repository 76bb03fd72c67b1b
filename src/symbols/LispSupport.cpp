#include "symbols/LispSupport.h"

#include "core/platform/Memory.h"

#include <cstdlib>
#include <mutex>
#include <new>

namespace kel::lisp_detail {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool c_UsePool = false; // every object gets its own allocation, so that the sanitizer sees misuse
#else
constexpr bool c_UsePool = true;
#endif

/// The first chunks have this many bytes; the first block of each links the chunks, so that all of them stay
/// reachable.
constexpr std::size_t c_ChunkSize = 64 * 1024;
/// After this many small chunks, a model of many rules is being read: further chunks are large buffers on huge
/// pages, where the objects of a chunk of small pages cost a page fault for every hundred of them.
constexpr unsigned c_NrSmallChunks = 8;
constexpr std::size_t c_BlockSize = c_PooledObjectSize;
struct FreeBlock {
    FreeBlock* next;
};
static_assert(c_BlockSize % alignof(void*) == 0 && c_BlockSize >= sizeof(FreeBlock));

/// Constant-initialised and trivially destructible: it exists before any object is made and after the last one
/// goes, whatever the order of static construction and destruction.
struct Pool {
    SpinLock lock;
    FreeBlock* freeBlocks = nullptr; ///< blocks given back, most recent first
    char* fresh = nullptr;           ///< the part of the newest chunk that was never handed out
    char* freshEnd = nullptr;
    void* chunks = nullptr; ///< the newest chunk; each chunk's first word holds the one before it
    unsigned nrChunks = 0;
};
constinit Pool g_Pool;

/// A new chunk whose blocks after the link become the fresh part; called under the lock.
void AddChunk(Pool& pool) {
    std::size_t size = c_LargeBufferSize;
    // Without the cleanup of a failed allocation, which may free objects and so need the lock that is held here;
    // when the system refuses a large buffer, a small chunk may still be had.
    char* chunk = pool.nrChunks < c_NrSmallChunks ? nullptr : static_cast<char*>(TryAllocatePoolBuffer());
    if (!chunk) {
        size = c_ChunkSize;
        chunk = static_cast<char*>(std::malloc(size));
    }
    if (!chunk)
        throw std::bad_alloc();
    *reinterpret_cast<void**>(chunk) = pool.chunks;
    pool.chunks = chunk;
    ++pool.nrChunks;
    pool.fresh = chunk + c_BlockSize;
    pool.freshEnd = chunk + size / c_BlockSize * c_BlockSize;
}

} // namespace

void* AllocatePooled() {
    if constexpr (!c_UsePool)
        return ::operator new(c_BlockSize);
    Pool& pool = g_Pool;
    std::lock_guard<SpinLock> guard(pool.lock);
    if (FreeBlock* block = pool.freeBlocks) {
        pool.freeBlocks = block->next;
        return block;
    }
    if (pool.fresh == pool.freshEnd)
        AddChunk(pool);
    void* block = pool.fresh;
    pool.fresh += c_BlockSize;
    return block;
}

void FreePooled(void* block) noexcept {
    if constexpr (!c_UsePool) {
        ::operator delete(block, c_BlockSize);
        return;
    }
    Pool& pool = g_Pool;
    auto* freed = static_cast<FreeBlock*>(block);
    std::lock_guard<SpinLock> guard(pool.lock);
    freed->next = pool.freeBlocks;
    pool.freeBlocks = freed;
}

} // namespace kel::lisp_detail
