// Small helpers shared by the Lisp sources: a spin lock for the intern tables and the pool that expression objects
// come from.
#pragma once

#include "core/platform/SpinLock.h"

#include <cstddef>
#include <mutex>
#include <new>

namespace kel::lisp_detail {

using kel::SpinLock;

/// The room of the largest expression object that the pool hands out.
inline constexpr std::size_t c_PooledObjectSize = 40;

/// The pool that expression objects come from. Parses, substitutions and rewrites make and drop hundreds of
/// thousands of small objects, where a general allocator spends more on each than the intern table does; the pool
/// hands out blocks of one size from large chunks and keeps freed blocks for reuse. Any thread may take and give
/// back blocks. Chunks stay for the rest of the process: so the pool needs no destructor, and objects that outlive
/// every table at exit still have their room. Constant-initialised and trivially destructible: it exists before any
/// object is made and after the last one goes, whatever the order of static construction and destruction.
struct Pool {
    struct FreeBlock {
        FreeBlock* next;
    };
    SpinLock lock;
    FreeBlock* freeBlocks = nullptr; ///< blocks given back, most recent first
    char* fresh = nullptr;           ///< the part of the newest chunk that was never handed out
    char* freshEnd = nullptr;
    void* chunks = nullptr; ///< the newest chunk; each chunk's first word holds the one before it
    unsigned nrChunks = 0;
};
static_assert(c_PooledObjectSize % alignof(void*) == 0 && c_PooledObjectSize >= sizeof(Pool::FreeBlock));

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool c_UsePool = false; // every object gets its own allocation, so that the sanitizer sees misuse
#else
inline constexpr bool c_UsePool = true;
#endif

/// Hidden, as only this library takes blocks: its code reaches the pool directly instead of through the table of
/// exported addresses, at every object made and freed.
[[gnu::visibility("hidden")]] extern constinit Pool g_Pool;

/// A block of a new chunk; called under the pool's lock when the newest chunk is used up.
void* AllocateFromNewChunk(Pool& pool);

/// Room for one expression object of at most c_PooledObjectSize bytes. Inline, as every object made takes it: the
/// common case is a few instructions under the lock.
inline void* AllocatePooled() {
    if constexpr (!c_UsePool)
        return ::operator new(c_PooledObjectSize);
    Pool& pool = g_Pool;
    std::lock_guard<SpinLock> guard(pool.lock);
    if (Pool::FreeBlock* block = pool.freeBlocks) {
        pool.freeBlocks = block->next;
        return block;
    }
    if (pool.fresh == pool.freshEnd)
        return AllocateFromNewChunk(pool);
    void* block = pool.fresh;
    pool.fresh += c_PooledObjectSize;
    return block;
}

inline void FreePooled(void* block) noexcept {
    if constexpr (!c_UsePool) {
        ::operator delete(block, c_PooledObjectSize);
        return;
    }
    Pool& pool = g_Pool;
    auto* freed = static_cast<Pool::FreeBlock*>(block);
    std::lock_guard<SpinLock> guard(pool.lock);
    freed->next = pool.freeBlocks;
    pool.freeBlocks = freed;
}

} // namespace kel::lisp_detail
