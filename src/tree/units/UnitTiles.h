// Where the tiles of a unit start, for the readers and writers that go through a domain tile by tile.
#pragma once

#include "tree/units/AbstrUnit.h"

namespace kel {

/// The index of the first element of a tile of `unit`. Only units that can be cut into tiles say where a tile
/// starts; a unit in one piece, such as a unit of bits, has its one tile start at 0.
SizeT FirstIndexOfTile(const AbstrUnit* unit, UInt32 tile);

} // namespace kel
