// Where the values of a domain's elements lie in its data: tile by tile, each tile's elements in their order. A
// domain of numbers numbers a tile's elements on from the tile's first one; a grid holds the cells of a tile's
// rectangle row by row, while it numbers its elements row by row over its whole range. The one tile of a domain may
// cover only part of its range: its data then hold the elements of that tile only, and the others have no value.
#pragma once

#include "core/values/Shapes.h"
#include "tree/units/UnitRange.h"

#include <optional>
#include <utility>
#include <vector>

namespace kel {

class AbstrUnit;

class TileElements {
public:
    explicit TileElements(const AbstrUnit* domain);

    /// The tiles whose data a pass over all elements visits: at least one.
    UInt32 NrTiles() const { return UInt32(m_Tiles.size()); }
    /// The tile to ask the data of tile t for: all tiles at once for a domain of one tile.
    UInt32 DataTile(UInt32 t) const { return m_Tiles.size() > 1 ? t : c_AllTiles; }
    /// The element at position i of the data of tile t.
    SizeT Element(UInt32 t, SizeT i) const { return m_Whole ? i : TiledElement(t, i); }
    /// The position of the element in the data of all tiles read at once; none for an element that no tile holds.
    std::optional<SizeT> DataPosition(SizeT element) const;

private:
    SizeT TiledElement(UInt32 t, SizeT i) const;

    struct Tile {
        SizeT start = 0; ///< the position of its first value in the data of all tiles
        SizeT first = 0; ///< the element of its first value, for a domain of numbers
        SizeT count = 0;
        Int32 row = 0, col = 0, cols = 0; ///< its rectangle from the grid's first cell, for a grid
    };
    bool m_Whole = true; ///< not cut into tiles: the elements are the positions
    bool m_Grid = false;
    Int32 m_RangeCols = 0;
    std::vector<Tile> m_Tiles;
};

} // namespace kel
