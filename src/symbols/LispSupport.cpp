#include "symbols/LispSupport.h"

#include "core/platform/Memory.h"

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
    pool.fresh = chunk + 2 * c_BlockSize;
    pool.freshEnd = chunk + size / c_BlockSize * c_BlockSize;
    return chunk + c_BlockSize;
}

} // namespace kel::lisp_detail
