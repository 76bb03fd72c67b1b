#include "tree/sequences/ParallelTileLoop.h"

#include "core/errors/DebugStream.h"
#include "core/platform/Settings.h"

#include <algorithm>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace kel {

void parallel_tileloop(tile_id n, TileBody body) {
    if (n >= 2 && IsMultiThreaded()) {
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
