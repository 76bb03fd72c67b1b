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

/// The bits that the address of a pooled block takes at most, which the tables of objects rely on to pack one into
/// fewer bits of a slot: user-space addresses on 64-bit Linux take at most 47 bits unless a mapping asks for more.
/// The pool checks each chunk when it takes it, so that no block of it needs a check of its own.
inline constexpr unsigned c_PooledAddressBits = 47;

/// Hidden, as only this library takes blocks: its code reaches the pool directly instead of through the table of
/// exported addresses, at every object made and freed.
[[gnu::visibility("hidden")]] extern constinit Pool g_Pool;

/// A block of a new chunk; called under the pool's lock when the newest chunk is used up.
void* AllocateFromNewChunk(Pool& pool);

/// The blocks that a thread keeps for itself, so that most objects are made and freed without taking the pool's
/// lock: a thread takes a run of fresh blocks, or some freed ones, from the pool at once, keeps the blocks that it
/// frees up to a limit, and gives some back when it has more. A thread's blocks go back to the pool when it ends;
/// objects freed after that, during the exit of the process say, go to the pool one by one. Constant-initialised
/// and trivially destructible, so that reaching it costs no check.
struct ThreadBlocks {
    Pool::FreeBlock* freed = nullptr; ///< blocks freed on the thread or taken from the pool's, most recent first
    char* fresh = nullptr;            ///< a run of the pool's never handed out blocks that the thread took
    char* freshEnd = nullptr;
    unsigned room = 0; ///< how many more blocks `freed` may take; 0 before the first use and after the end
};
/// In static TLS, which every object made and freed reaches without a call.
[[gnu::visibility("hidden"), gnu::tls_model("initial-exec")]] extern constinit thread_local ThreadBlocks t_Blocks;

/// AllocatePooled where the thread has no block at hand: some blocks from the pool, one of which it answers.
[[gnu::visibility("hidden")]] void* AllocateForThread();
/// FreePooled where the thread keeps as many freed blocks as it may, or keeps none: the block, and some of those it
/// keeps, go back to the pool.
[[gnu::visibility("hidden")]] void FreeForThread(void* block) noexcept;

/// Room for one expression object of at most c_PooledObjectSize bytes. Inline, as every object made takes it: the
/// common case takes a block that the thread keeps.
inline void* AllocatePooled() {
    if constexpr (!c_UsePool)
        return ::operator new(c_PooledObjectSize);
    ThreadBlocks& blocks = t_Blocks;
    if (Pool::FreeBlock* block = blocks.freed) {
        blocks.freed = block->next;
        ++blocks.room;
        return block;
    }
    if (blocks.fresh != blocks.freshEnd) {
        void* block = blocks.fresh;
        blocks.fresh += c_PooledObjectSize;
        return block;
    }
    return AllocateForThread();
}

inline void FreePooled(void* block) noexcept {
    if constexpr (!c_UsePool) {
        ::operator delete(block, c_PooledObjectSize);
        return;
    }
    ThreadBlocks& blocks = t_Blocks;
    if (blocks.room == 0)
        return FreeForThread(block);
    auto* freed = static_cast<Pool::FreeBlock*>(block);
    freed->next = blocks.freed;
    blocks.freed = freed;
    --blocks.room;
}

} // namespace kel::lisp_detail
