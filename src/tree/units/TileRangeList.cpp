/*
 * Finds which tile holds an element, and cuts one-dimensional ranges into tiles. The constructor
 * checks the tile count and then builds one index, chosen by the shape of the list: plain division
 * where the tiles are evenly laid out, otherwise a search over boundaries or a table of cells,
 * with a linear scan as fallback. The choice is kept in m_Lookup, and FindTile reads just the
 * members that were filled for that choice, so the two must change together. The tiles are not
 * modified after construction, which keeps the index valid. CutIntoTiles is independent of the
 * index and yields plain ranges.
 */
#include "tree/units/TileRangeList.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

namespace kel {

namespace {

/// The cell grid over rectangle tiles has about as many cells as tiles, but at most this many on a side.
constexpr Int64 c_MaxCellsPerSide = 2048;
/// The cell table may hold this many entries per tile, plus a fixed allowance; beyond that lookups scan.
constexpr UInt64 c_CellEntriesPerTile = 16;
constexpr UInt64 c_CellEntriesAllowance = 65536;

/// Coordinates as wide signed numbers, so that extents and offsets neither wrap nor lose a sign.
template <typename C>
constexpr Int64 Wide(C v) {
    return Int64(v);
}

/// The position of v among sorted, strictly increasing lines: the i with lines[i] <= v < lines[i + 1], or
/// c_NoPosition outside [lines.front(), lines.back()).
template <typename K>
SizeT FindBetweenLines(const std::vector<K>& lines, K v) {
    if (lines.size() < 2 || v < lines.front() || !(v < lines.back()))
        return c_NoPosition;
    return SizeT(std::upper_bound(lines.begin(), lines.end(), v) - lines.begin() - 1);
}

/// Whether the lines step evenly, the last step possibly shorter; gives the step.
template <typename K>
bool EvenlySpaced(const std::vector<K>& lines, UInt64& step) {
    step = UInt64(lines[1] - lines[0]);
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const UInt64 s = UInt64(lines[i + 1] - lines[i]);
        if (i + 2 < lines.size() ? s != step : s > step)
            return false;
    }
    return step != 0;
}

/// Whether lines strictly increase.
template <typename K>
bool StrictlyIncreasing(const std::vector<K>& lines) {
    // Equal neighbours count as a failure too, so a grid that passes has no tile without rows or
    // columns.
    return std::adjacent_find(lines.begin(), lines.end(), [](K a, K b) { return !(a < b); }) == lines.end();
}

} // namespace

template <typename T>
TileRangeList<T>::TileRangeList(std::vector<Range<T>> tiles) : m_Tiles(std::move(tiles)) {
    // The count is taken from the member, since the parameter has already been moved from.
    CheckNrTiles(m_Tiles.size());
    BuildIndex();
}

template <typename T>
void TileRangeList<T>::BuildIndex() {
    const SizeT k = size();
    m_Lookup = Lookup::none;
    if (k == 0)
        return;
    if constexpr (units::unsigned_scalar<T>) {
        // One length for all tiles but a shorter last one, each starting where the one before ends: divide.
        const UInt64 first = m_Tiles[0].first;
        const UInt64 step = UInt64(m_Tiles[0].second) - first;
        // An empty first tile rules out division, as its step would be zero. Tiles [0,100),
        // [100,200), [200,250) are regular with step 100, so element 230 is found as 230 / 100 =
        // tile 2.
        bool regular = m_Tiles[0].first < m_Tiles[0].second;
        for (SizeT i = 1; regular && i != k; ++i) {
            const Range<T>& t = m_Tiles[i];
            const UInt64 length = t.first < t.second ? UInt64(t.second) - UInt64(t.first) : 0;
            regular = t.first == m_Tiles[i - 1].second && length != 0 && (i + 1 < k ? length == step : length <= step);
        }
        if (regular) {
            m_Lookup = Lookup::regular;
            m_Origin[0] = Int64(first); // only read back as UInt64
            m_Step[0] = step;
            return;
        }
        // Otherwise cut the line at every tile bound and note, per stretch, the first tile that covers it.
        std::vector<SizeT> byStart, byEnd;
        // Empty tiles hold no element and are left out of the sweep, so each tile that takes part
        // ends at a later bound than it starts.
        for (SizeT i = 0; i != k; ++i)
            if (m_Tiles[i].first < m_Tiles[i].second) {
                byStart.push_back(i);
                m_Bounds.push_back(UInt64(m_Tiles[i].first));
                m_Bounds.push_back(UInt64(m_Tiles[i].second));
            }
        std::sort(m_Bounds.begin(), m_Bounds.end());
        m_Bounds.erase(std::unique(m_Bounds.begin(), m_Bounds.end()), m_Bounds.end());
        byEnd = byStart;
        std::sort(byStart.begin(), byStart.end(),
                  [this](SizeT a, SizeT b) { return m_Tiles[a].first < m_Tiles[b].first; });
        std::sort(byEnd.begin(), byEnd.end(),
                  [this](SizeT a, SizeT b) { return m_Tiles[a].second < m_Tiles[b].second; });
        std::set<SizeT> active;
        auto start = byStart.begin();
        auto end = byEnd.begin();
        m_FirstTile.reserve(m_Bounds.size());
        // Sweep over the bounds with the set of tiles covering the current stretch; its smallest
        // member is the first in list order. Tiles [0,10) and [5,20) give bounds 0, 5, 10, 20 and
        // first tiles 0, 0, 1, none. Both inner loops must finish before the entry is pushed. At
        // the last bound the set is empty, so values beyond all tiles find no position without a
        // separate test.
        for (const UInt64 bound : m_Bounds) {
            for (; end != byEnd.end() && UInt64(m_Tiles[*end].second) == bound; ++end)
                active.erase(*end);
            for (; start != byStart.end() && UInt64(m_Tiles[*start].first) == bound; ++start)
                active.insert(*start);
            m_FirstTile.push_back(active.empty() ? c_NoPosition : *active.begin());
        }
        m_Lookup = Lookup::stretches;
    } else {
        // A grid, row by row: the tiles of the first row share its lower row line.
        SizeT nrCols = 1;
        while (nrCols < k && m_Tiles[nrCols].first.first == m_Tiles[0].first.first)
            ++nrCols;
        // A full grid needs the same number of tiles in each row; six tiles of which the first
        // three share a lower row line suggest two rows of three.
        if (k % nrCols == 0) {
            const SizeT nrRows = k / nrCols;
            m_RowLines.clear();
            m_ColLines.clear();
            for (SizeT r = 0; r != nrRows; ++r)
                m_RowLines.push_back(Wide(m_Tiles[r * nrCols].first.first));
            m_RowLines.push_back(Wide(m_Tiles[(nrRows - 1) * nrCols].second.first));
            for (SizeT c = 0; c != nrCols; ++c)
                m_ColLines.push_back(Wide(m_Tiles[c].first.second));
            m_ColLines.push_back(Wide(m_Tiles[nrCols - 1].second.second));
            bool grid = StrictlyIncreasing(m_RowLines) && StrictlyIncreasing(m_ColLines);
            // The lines were read from the first row and first column only, so each tile is
            // compared with its four lines before the grid is accepted; a gap, an overlap or
            // another order rejects it.
            for (SizeT i = 0; grid && i != k; ++i) {
                const SizeT r = i / nrCols, c = i % nrCols;
                const Range<T>& t = m_Tiles[i];
                grid = Wide(t.first.first) == m_RowLines[r] && Wide(t.second.first) == m_RowLines[r + 1] &&
                       Wide(t.first.second) == m_ColLines[c] && Wide(t.second.second) == m_ColLines[c + 1];
            }
            if (grid) {
                m_NrCols = nrCols;
                m_NrRows = nrRows;
                // Division is used only if both directions are even. Otherwise both are searched
                // by line, and m_Step, which may be half filled, is not read.
                if (EvenlySpaced(m_RowLines, m_Step[0]) && EvenlySpaced(m_ColLines, m_Step[1])) {
                    m_Origin[0] = m_RowLines.front();
                    m_Origin[1] = m_ColLines.front();
                    m_Lookup = Lookup::regular;
                } else
                    m_Lookup = Lookup::lines;
                return;
            }
            m_RowLines.clear();
            m_ColLines.clear();
        }
        // Any other list: cells over the tiles' extent, each listing the tiles that touch it in list order.
        Int64 lo[2] = {std::numeric_limits<Int64>::max(), std::numeric_limits<Int64>::max()};
        Int64 hi[2] = {std::numeric_limits<Int64>::min(), std::numeric_limits<Int64>::min()};
        SizeT nonEmpty = 0;
        for (const Range<T>& t : m_Tiles) {
            if (!(t.first.first < t.second.first) || !(t.first.second < t.second.second))
                continue;
            ++nonEmpty;
            lo[0] = std::min(lo[0], Wide(t.first.first));
            lo[1] = std::min(lo[1], Wide(t.first.second));
            hi[0] = std::max(hi[0], Wide(t.second.first));
            hi[1] = std::max(hi[1], Wide(t.second.second));
        }
        if (nonEmpty == 0)
            return; // no tile holds any point
        // About the square root of the number of non-empty tiles: 10 tiles give 4 cells on a side.
        const Int64 side =
            std::min<Int64>(c_MaxCellsPerSide, std::max<Int64>(1, Int64(std::ceil(std::sqrt(double(nonEmpty))))));
        for (int d = 0; d != 2; ++d) {
            m_CellOrigin[d] = lo[d];
            // Rounded up so that the cells cover the whole extent: an extent of 10 with 4 cells on
            // a side gives cells of 3, and 4 rows of them. A small extent yields fewer cells than
            // asked for, as a cell is at least 1 wide.
            m_CellSize[d] = std::max<Int64>(1, (hi[d] - lo[d] + side - 1) / side);
        }
        m_CellRows = SizeT((hi[0] - lo[0] + m_CellSize[0] - 1) / m_CellSize[0]);
        m_CellCols = SizeT((hi[1] - lo[1] + m_CellSize[1] - 1) / m_CellSize[1]);
        // Count the entries first; tiles that cover many cells could make the table too large, then scan.
        const UInt64 budget = c_CellEntriesPerTile * UInt64(k) + c_CellEntriesAllowance;
        UInt64 entries = 0;
        // The first and last cell a tile touches in one direction. The upper bound is exclusive,
        // hence the minus 1: with origin 0 and cells of 3, tile [3,6) touches cell 1 only.
        auto cellSpan = [this](const Range<T>& t, int d, Int64& from, Int64& to) {
            const Int64 low = d == 0 ? Wide(t.first.first) : Wide(t.first.second);
            const Int64 high = d == 0 ? Wide(t.second.first) : Wide(t.second.second);
            from = (low - m_CellOrigin[d]) / m_CellSize[d];
            to = (high - 1 - m_CellOrigin[d]) / m_CellSize[d];
        };
        for (const Range<T>& t : m_Tiles) {
            // Empty tiles did not count towards the extent and may lie outside it, where their
            // cell numbers would fall outside the table.
            if (!(t.first.first < t.second.first) || !(t.first.second < t.second.second))
                continue;
            Int64 r0, r1, c0, c1;
            cellSpan(t, 0, r0, r1);
            cellSpan(t, 1, c0, c1);
            entries += UInt64(r1 - r0 + 1) * UInt64(c1 - c0 + 1);
            // Tested before anything is allocated; with 100 tiles the limit is 67136 entries. The
            // scan needs nothing but the tile list.
            if (entries > budget) {
                m_Lookup = Lookup::scan;
                return;
            }
        }
        const std::size_t nrCells = std::size_t(m_CellRows) * m_CellCols;
        m_CellStart.assign(nrCells + 1, 0);
        auto visitCells = [&](auto&& visit) {
            for (SizeT i = 0; i != k; ++i) {
                const Range<T>& t = m_Tiles[i];
                if (!(t.first.first < t.second.first) || !(t.first.second < t.second.second))
                    continue;
                Int64 r0, r1, c0, c1;
                cellSpan(t, 0, r0, r1);
                cellSpan(t, 1, c0, c1);
                for (Int64 r = r0; r <= r1; ++r)
                    for (Int64 c = c0; c <= c1; ++c)
                        visit(std::size_t(r) * m_CellCols + std::size_t(c), i);
            }
        };
        // Two passes pack the lists of all cells into one array. Counts go one place further, so
        // that the running sum turns them into starts: counts 2, 0, 3 become 0, 2, 2, 5. The
        // second pass visits the tiles in list order, which leaves each cell's list ascending.
        visitCells([this](std::size_t cell, SizeT) { ++m_CellStart[cell + 1]; });
        std::partial_sum(m_CellStart.begin(), m_CellStart.end(), m_CellStart.begin());
        m_CellTiles.resize(m_CellStart.back());
        std::vector<SizeT> fill(m_CellStart.begin(), m_CellStart.end() - 1);
        visitCells([this, &fill](std::size_t cell, SizeT tile) { m_CellTiles[fill[cell]++] = tile; });
        m_Lookup = Lookup::cells;
    }
}

template <typename T>
SizeT TileRangeList<T>::FindTile(const T& v) const {
    switch (m_Lookup) {
    case Lookup::none: return c_NoPosition;
    case Lookup::scan:
        for (SizeT i = 0; i != size(); ++i)
            if (IsIncluding(m_Tiles[i], v))
                return i;
        return c_NoPosition;
    default: break;
    }
    if constexpr (units::unsigned_scalar<T>) {
        const UInt64 x = v;
        if (m_Lookup == Lookup::regular) {
            const UInt64 origin = UInt64(m_Origin[0]);
            // Must precede the subtraction, which would wrap for a value below the origin; the
            // upper test keeps the quotient within the list.
            if (x < origin || !(x < UInt64(m_Tiles.back().second)))
                return c_NoPosition;
            return SizeT((x - origin) / m_Step[0]);
        }
        // stretches
        auto at = std::upper_bound(m_Bounds.begin(), m_Bounds.end(), x);
        if (at == m_Bounds.begin())
            return c_NoPosition;
        return m_FirstTile[SizeT(at - m_Bounds.begin() - 1)];
    } else {
        const Int64 row = Wide(v.first), col = Wide(v.second);
        if (m_Lookup == Lookup::regular || m_Lookup == Lookup::lines) {
            SizeT r, c;
            if (m_Lookup == Lookup::regular) {
                if (row < m_Origin[0] || !(row < m_RowLines.back()) || col < m_Origin[1] || !(col < m_ColLines.back()))
                    return c_NoPosition;
                r = SizeT(UInt64(row - m_Origin[0]) / m_Step[0]);
                c = SizeT(UInt64(col - m_Origin[1]) / m_Step[1]);
            } else {
                r = FindBetweenLines(m_RowLines, row);
                c = FindBetweenLines(m_ColLines, col);
                if (r == c_NoPosition || c == c_NoPosition)
                    return c_NoPosition;
            }
            // Tiles are numbered row by row: with steps 100 and 50 and 3 columns from origin
            // (0,0), point (130,60) is in row 1, column 1, so tile 4.
            return r * m_NrCols + c;
        }
        // cells
        if (row < m_CellOrigin[0] || col < m_CellOrigin[1])
            return c_NoPosition;
        // The origin test above keeps these quotients from being negative, which the unsigned cell
        // number could not hold.
        const Int64 cr = (row - m_CellOrigin[0]) / m_CellSize[0];
        const Int64 cc = (col - m_CellOrigin[1]) / m_CellSize[1];
        if (!(cr < Int64(m_CellRows)) || !(cc < Int64(m_CellCols)))
            return c_NoPosition;
        const std::size_t cell = std::size_t(cr) * m_CellCols + std::size_t(cc);
        // A cell may reach beyond the tiles it lists, so each candidate is tested; the first hit
        // is the lowest tile number because the list is ascending.
        for (SizeT e = m_CellStart[cell]; e != m_CellStart[cell + 1]; ++e)
            if (IsIncluding(m_Tiles[m_CellTiles[e]], v))
                return m_CellTiles[e];
        return c_NoPosition;
    }
}

template <units::unsigned_scalar T>
std::vector<Range<T>> CutIntoTiles(const Range<T>& range, UInt64 maxTileSize, UInt64 granule) {
    std::vector<Range<T>> tiles;
    if (!(range.first < range.second) || maxTileSize == 0)
        return tiles;
    const UInt64 lower = range.first, upper = range.second;
    const UInt64 count = upper - lower;
    const UInt64 s = std::min(maxTileSize, count);
    // Rounds up without adding to count first, which could overflow for a range near the full 64
    // bits.
    const UInt64 nrTiles = count / s + (count % s != 0);
    if (nrTiles <= 1)
        return tiles;
    CheckNrTiles(nrTiles);
    UInt64 length = count / nrTiles + (count % nrTiles != 0);
    // The granule must not be zero. For 1000 elements, at most 300 per tile and granule 64, there
    // are 4 tiles and a length of 250, rounded up to 256: three tiles of 256 and one of 232. With
    // at most 250 per tile the rounding would exceed s, so the length stays 250. As it never
    // exceeds s, rounding does not change the number of tiles.
    if (const UInt64 rest = length % granule; rest != 0)
        length = granule - rest > s - length ? s : length + (granule - rest); // length <= s: no wrap
    length = std::min(length, s);
    tiles.reserve(nrTiles);
    for (UInt64 start = lower; start < upper;) {
        // Compares the remainder instead of start + length, which could wrap near the top of
        // UInt64.
        const UInt64 end = upper - start > length ? start + length : upper;
        tiles.emplace_back(T(start), T(end));
        start = end;
    }
    return tiles;
}

// The template bodies are in this file, so a further value type needs an instantiation here and
// its extern declaration in the header.
template class TileRangeList<UInt8>;
template class TileRangeList<UInt16>;
template class TileRangeList<UInt32>;
template class TileRangeList<UInt64>;
template class TileRangeList<SPoint>;
template class TileRangeList<WPoint>;
template class TileRangeList<IPoint>;
template class TileRangeList<UPoint>;
template std::vector<Range<UInt32>> CutIntoTiles(const Range<UInt32>&, UInt64, UInt64);
template std::vector<Range<UInt64>> CutIntoTiles(const Range<UInt64>&, UInt64, UInt64);

} // namespace kel
