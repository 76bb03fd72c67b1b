/*
 * Runs a step over n tiles, noting under a mutex those that ran out of memory and repeating them
 * serially in ascending order.
 */
#include "spatial/grid/TileRetry.h"

#include "core/errors/KelException.h"
#include "core/platform/Settings.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kel::grid {

void RunTilesRetryingOnCaller(tile_id n, TileBody step) {
    if (n < 2 || !IsMultiThreaded()) {
        for (tile_id t = 0; t < n; ++t)
            step(t);
        return;
    }
    std::mutex failedMutex;
    std::vector<tile_id> failed;
    parallel_tileloop(n, [&](tile_id t) {
        try {
            step(t);
        } catch (const MemoryAllocFailure&) {
            std::lock_guard lock(failedMutex);
            failed.push_back(t);
        }
    });
    std::sort(failed.begin(), failed.end());
    // A retry starts the step from its beginning, so the step must tolerate whatever its failed
    // run left behind.
    for (tile_id t : failed)
        step(t);
}

} // namespace kel::grid
