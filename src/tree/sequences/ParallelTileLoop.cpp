#include "tree/sequences/ParallelTileLoop.h"

#include "core/errors/DebugStream.h"
#include "core/platform/Settings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

namespace kel {

namespace {

std::mutex s_StartLock;
std::atomic<bool> s_WorkersStarted = false;

/// Keeps as many bodies running at once as the pool has threads, until all have come or a second has passed: the
/// pool starts a thread for each that no running thread can take.
void OccupyEveryThread() {
    const int wanted = tbb::this_task_arena::max_concurrency();
    std::atomic<int> arrived = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    tbb::parallel_for(
        tbb::blocked_range<int>(0, wanted, 1),
        [&](const tbb::blocked_range<int>&) {
            ++arrived;
            while (arrived.load() < wanted && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        },
        tbb::simple_partitioner());
}

} // namespace

bool StartWorkerThreads() noexcept {
    if (s_WorkersStarted.load(std::memory_order_acquire))
        return true;
    try {
        if (!IsMultiThreaded())
            return false;
        std::lock_guard guard(s_StartLock);
        if (!s_WorkersStarted.load(std::memory_order_relaxed)) {
            OccupyEveryThread();
            s_WorkersStarted.store(true, std::memory_order_release);
        }
        return true;
    } catch (const std::exception&) { // no thread could start: the next loop tries again and reports what fails
        return false;
    }
}

void parallel_tileloop(tile_id n, TileBody body) {
    if (n >= 2 && IsMultiThreaded()) {
        StartWorkerThreads();
        tbb::parallel_for(tile_id(0), n, [&body](tile_id t) { body(t); });
        FlushDebugStream();
        return;
    }
    for (tile_id t = 0; t < n; ++t)
        body(t);
}

tile_id ParallelBodyCount() {
    return IsMultiThreaded() ? tile_id(std::max(1, tbb::this_task_arena::max_concurrency())) : 1;
}

} // namespace kel
