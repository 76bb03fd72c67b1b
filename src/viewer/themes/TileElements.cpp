/*
 * Translates between the elements of a tiled domain and the positions of their values in data laid
 * out tile after tile. The constructor records the place of each tile once, so TiledElement and
 * its inverse DataPosition work without asking the domain again and don't notice if its tiles
 * change later.
 */
#include "viewer/themes/TileElements.h"

#include "tree/units/AbstrUnit.h"

namespace kel {

TileElements::TileElements(const AbstrUnit* domain) {
    m_Whole = !domain || !domain->IsTiled();
    if (m_Whole) {
        // A single default tile keeps NrTiles at one, also for a null domain; its fields are not
        // read while m_Whole is set.
        m_Tiles.push_back({});
        return;
    }
    m_Grid = domain->GetNrDims() == 2;
    // Only a grid numbers its elements by row and column over its range.
    const IRect range = m_Grid ? domain->GetRangeAsIRect() : IRect();
    if (m_Grid)
        m_RangeCols = range.second.second - range.first.second;
    SizeT start = 0;
    for (UInt32 t = 0, n = std::max<UInt32>(domain->GetNrTiles(), 1); t != n; ++t) {
        Tile tile;
        tile.start = start;
        tile.count = domain->GetTileCount(t);
        if (m_Grid) {
            const IRect r = domain->GetTileSizeAsIRect(t);
            tile.row = r.first.first - range.first.first;
            tile.col = r.first.second - range.first.second;
            tile.cols = r.second.second - r.first.second;
        } else {
            tile.first = domain->GetTileFirstIndex(t);
        }
        start += tile.count;
        m_Tiles.push_back(tile);
    }
}

SizeT TileElements::TiledElement(UInt32 t, SizeT i) const {
    const Tile& tile = m_Tiles[t];
    if (!m_Grid)
        return tile.first + i;
    // For a tile at row 0, column 4, 3 columns wide in a range of 10 columns, position 5 is row 1,
    // column 6: element 16.
    const SizeT row = SizeT(tile.row) + i / SizeT(tile.cols);
    const SizeT col = SizeT(tile.col) + i % SizeT(tile.cols);
    return row * SizeT(m_RangeCols) + col;
}

std::optional<SizeT> TileElements::DataPosition(SizeT element) const {
    if (m_Whole)
        return element;
    for (const Tile& tile : m_Tiles) {
        if (!m_Grid) {
            if (element >= tile.first && element - tile.first < tile.count)
                return tile.start + (element - tile.first);
            continue;
        }
        if (m_RangeCols <= 0 || tile.cols <= 0)
            return std::nullopt;
        // Signed, since an element above or left of the tile gives a negative difference, which
        // unsigned numbers would wrap to a large one.
        const Int64 row = Int64(element / SizeT(m_RangeCols)) - tile.row;
        const Int64 col = Int64(element % SizeT(m_RangeCols)) - tile.col;
        if (row >= 0 && col >= 0 && col < tile.cols && SizeT(row) * SizeT(tile.cols) + SizeT(col) < tile.count)
            return tile.start + SizeT(row) * SizeT(tile.cols) + SizeT(col);
    }
    return std::nullopt;
}

} // namespace kel
