// The tiles of a countable unit: consecutive pieces of its range (intervals, or rectangles for point units) that
// data arrays keep, lock and compute one by one; and the cutting of a one-dimensional range into tiles.
#pragma once

#include "tree/units/UnitRange.h"

#include <span>
#include <vector>

namespace kel {

/// The tile ranges of a unit in tile order, with an index that finds the tile of an element without walking the
/// list: by division for tiles of one size in a row (or in a grid), by halving for tiles on row and column lines,
/// otherwise through a table of the first tile per stretch (intervals) or per cell (rectangles). Where tiles
/// overlap, the first in list order holds the element.
template <typename T>
class TileRangeList {
public:
    /// At most 131071 tiles; more raises the tile-count error.
    explicit TileRangeList(std::vector<Range<T>> tiles);

    SizeT size() const { return SizeT(m_Tiles.size()); }
    bool empty() const { return m_Tiles.empty(); }
    const Range<T>& operator[](SizeT tile) const { return m_Tiles[tile]; }
    std::span<const Range<T>> Tiles() const { return m_Tiles; }

    /// The first tile in list order that holds the value (a point for point units), or c_NoPosition.
    SizeT FindTile(const T& v) const;

private:
    void BuildIndex();

    std::vector<Range<T>> m_Tiles;

    enum class Lookup { none, regular, lines, stretches, cells, scan };
    Lookup m_Lookup = Lookup::none;

    // regular: tile i starts at m_Origin + i * m_Step (per coordinate for points, m_NrCols tiles per row)
    UInt64 m_Step[2] = {0, 0};
    Int64 m_Origin[2] = {0, 0};
    SizeT m_NrCols = 0;
    SizeT m_NrRows = 0;

    // lines: the row and column boundaries of a grid of tiles, row by row
    std::vector<Int64> m_RowLines;
    std::vector<Int64> m_ColLines;

    // stretches (intervals): boundaries and, for the stretch after each one, the first tile that covers it
    std::vector<UInt64> m_Bounds;
    std::vector<SizeT> m_FirstTile;

    // cells (rectangles): a grid of cells over the tiles' extent, each with the tiles that touch it, in order
    Int64 m_CellOrigin[2] = {0, 0};
    Int64 m_CellSize[2] = {1, 1};
    SizeT m_CellCols = 0;
    SizeT m_CellRows = 0;
    std::vector<SizeT> m_CellStart;
    std::vector<SizeT> m_CellTiles;
};

/// The tiles of the range [lower, upper) of a UInt32 or UInt64 unit cut into pieces of at most maxTileSize
/// elements: the number of tiles k = ceil(n / s) with s = min(maxTileSize, n), the tile length ceil(n / k)
/// rounded up to a multiple of `granule` but not above s; all tiles but the last have that length. One tile or
/// none (an empty range, or a tile size of 0) gives no tiles. Raises the tile-count error for 131072 tiles or
/// more. All arithmetic is in 64 bits.
template <units::unsigned_scalar T>
std::vector<Range<T>> CutIntoTiles(const Range<T>& range, UInt64 maxTileSize, UInt64 granule);

extern template class TileRangeList<UInt8>;
extern template class TileRangeList<UInt16>;
extern template class TileRangeList<UInt32>;
extern template class TileRangeList<UInt64>;
extern template class TileRangeList<SPoint>;
extern template class TileRangeList<WPoint>;
extern template class TileRangeList<IPoint>;
extern template class TileRangeList<UPoint>;
extern template std::vector<Range<UInt32>> CutIntoTiles(const Range<UInt32>&, UInt64, UInt64);
extern template std::vector<Range<UInt64>> CutIntoTiles(const Range<UInt64>&, UInt64, UInt64);

} // namespace kel
