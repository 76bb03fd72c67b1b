// The tile loop of the potentials: tiles in parallel when multi-threading is on, and a tile whose allocation
// failed on a worker run once more on the calling thread after the loop, where the heap clean-up can help and a
// second failure is the calculation's error. Serial loops let a failure pass at once.
#pragma once

#include "tree/sequences/ParallelTileLoop.h"

namespace kel::grid {

void RunTilesRetryingOnCaller(tile_id n, TileBody step);

} // namespace kel::grid
