#include "symbols/LispSupport.h"

#include "core/errors/KelException.h"
#include "core/platform/Memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace kel::lisp_detail {

namespace {

/// The first chunks have this many bytes; the first block of each links the chunks, so that all of them stay
/// reachable.
constexpr std::size_t c_ChunkSize = 64 * 1024;
/// After this many small chunks, a model of many rules is being read: further chunks are large buffers on huge
/// pages, where the objects of a chunk of small pages cost a page fault for every hundred of them.
constexpr unsigned c_NrSmallChunks = 8;
constexpr std::size_t c_BlockSize = c_PooledObjectSize;

} // namespace

[[gnu::visibility("hidden")]] constinit Pool g_Pool;

void* AllocateFromNewChunk(Pool& pool) {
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
    // Kept but left unused should it lie out of reach of the tables: every block of it lies within the chunk and at
    // a multiple of the block size from its start.
    const auto first = reinterpret_cast<std::uintptr_t>(chunk);
    KEL_PRECONDITION(first % alignof(void*) == 0 && (first + size - 1) >> c_PooledAddressBits == 0);
    pool.fresh = chunk + 2 * c_BlockSize;
    pool.freshEnd = chunk + size / c_BlockSize * c_BlockSize;
    return chunk + c_BlockSize;
}

[[gnu::visibility("hidden"), gnu::tls_model("initial-exec")]] constinit thread_local ThreadBlocks t_Blocks;

namespace {

/// The blocks that a thread takes from the pool at once, and the most freed blocks that it keeps: twice as many,
/// so that a thread that makes and frees objects by turns seldom reaches the pool.
constexpr unsigned c_BlocksAtOnce = 32;
constexpr unsigned c_MostKept = 2 * c_BlocksAtOnce;

/// Gives a block back to the pool; under its lock.
void GiveBlock(Pool& pool, void* block) noexcept {
    auto* freed = static_cast<Pool::FreeBlock*>(block);
    freed->next = pool.freeBlocks;
    pool.freeBlocks = freed;
}

/// Gives the thread's blocks back to the pool when the thread ends; made on the thread's first use of the pool.
struct ThreadBlocksReturn {
    ~ThreadBlocksReturn() {
        ThreadBlocks& blocks = t_Blocks;
        std::lock_guard guard(g_Pool.lock);
        while (Pool::FreeBlock* block = blocks.freed) {
            blocks.freed = block->next;
            GiveBlock(g_Pool, block);
        }
        for (; blocks.fresh != blocks.freshEnd; blocks.fresh += c_BlockSize)
            GiveBlock(g_Pool, blocks.fresh);
        blocks = ThreadBlocks();
        s_Ended = true;
    }
    /// Whether the thread's blocks went back: the thread ends, and its objects take and give back blocks of the
    /// pool from now on.
    static thread_local bool s_Ended;
};
constinit thread_local bool ThreadBlocksReturn::s_Ended = false;

/// Whether the thread may keep blocks; on its first use of the pool the return of its blocks is arranged and it
/// gets its room.
bool MayKeepBlocks(ThreadBlocks& blocks) {
    if (ThreadBlocksReturn::s_Ended)
        return false;
    thread_local ThreadBlocksReturn returnAtEnd;
    if (blocks.room == 0 && !blocks.freed && blocks.fresh == blocks.freshEnd)
        blocks.room = c_MostKept;
    return true;
}

} // namespace

void* AllocateForThread() {
    ThreadBlocks& blocks = t_Blocks;
    const bool keep = MayKeepBlocks(blocks);
    std::lock_guard guard(g_Pool.lock);
    Pool& pool = g_Pool;
    if (Pool::FreeBlock* block = pool.freeBlocks) {
        // Freed blocks first, some of them for the thread.
        pool.freeBlocks = block->next;
        for (unsigned i = 1; keep && i != c_BlocksAtOnce && pool.freeBlocks && blocks.room != 0; ++i) {
            Pool::FreeBlock* kept = pool.freeBlocks;
            pool.freeBlocks = kept->next;
            kept->next = blocks.freed;
            blocks.freed = kept;
            --blocks.room;
        }
        return block;
    }
    void* block = nullptr;
    if (pool.fresh == pool.freshEnd)
        block = AllocateFromNewChunk(pool);
    else {
        block = pool.fresh;
        pool.fresh += c_BlockSize;
    }
    if (keep) {
        // A run of the fresh blocks after it for the thread.
        const auto run = std::min<std::size_t>(c_BlocksAtOnce - 1, (pool.freshEnd - pool.fresh) / c_BlockSize);
        blocks.fresh = pool.fresh;
        blocks.freshEnd = pool.fresh + run * c_BlockSize;
        pool.fresh = blocks.freshEnd;
    }
    return block;
}

void FreeForThread(void* block) noexcept {
    ThreadBlocks& blocks = t_Blocks;
    const bool keep = MayKeepBlocks(blocks);
    if (keep && blocks.room != 0) {
        auto* freed = static_cast<Pool::FreeBlock*>(block);
        freed->next = blocks.freed;
        blocks.freed = freed;
        --blocks.room;
        return;
    }
    std::lock_guard guard(g_Pool.lock);
    GiveBlock(g_Pool, block);
    for (unsigned i = 0; keep && i != c_BlocksAtOnce && blocks.freed; ++i) {
        Pool::FreeBlock* kept = blocks.freed;
        blocks.freed = kept->next;
        GiveBlock(g_Pool, kept);
        ++blocks.room;
    }
}

} // namespace kel::lisp_detail
