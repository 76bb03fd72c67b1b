// The position of an index value in a range of a domain, and the element at a position: the one mapping that id,
// ordinal, lookup, invert, subindex, the aggregations and the classification operators share.
//
// IndexPositions<I> is made from a range (a unit's whole range or one tile's) and answers, for a value of the
// domain's type, its zero-based position in that range or c_NoPosition. An undefined value never names an element,
// also where the range would cover it. Grids are numbered row by row (the second coordinate runs fastest) and their
// width is taken unsigned, so rectangles up to 65535 columns wide are numbered right. Packed domains have the fixed
// range of all their values and no undefined value.
#pragma once

#include "core/values/ValueTraits.h"
#include "tree/units/Unit.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace kel {

/// The eight value types that a domain which can be indexed has.
using IndexTypes = type_list<UInt8, UInt16, UInt32, Bool, UInt2, UInt4, SPoint, WPoint>;

template <typename I>
struct IndexPositions;

template <typename I>
requires(std::is_same_v<I, UInt8> || std::is_same_v<I, UInt16> || std::is_same_v<I, UInt32>) struct IndexPositions<I> {
    I lower = 0;
    UInt32 count = 0;

    IndexPositions() = default;
    explicit IndexPositions(const Range<I>& range)
        : lower(range.first), count(range.second > range.first ? UInt32(range.second - range.first) : 0) {}

    /// The unsigned difference puts values below the range beyond its end; the undefined value (all bits set)
    /// lies past every half-open range.
    UInt32 operator()(I v) const {
        const UInt32 p = UInt32(v) - UInt32(lower);
        return p < count ? p : c_NoPosition;
    }
    I Element(UInt32 position) const { return I(UInt32(lower) + position); }
    UInt32 Count() const { return count; }
    /// Whether the other range lies within this one.
    bool Covers(const IndexPositions& other) const {
        return other.count == 0 || (lower <= other.lower && UInt64(other.lower) + other.count <= UInt64(lower) + count);
    }
};

template <typename C>
struct IndexPositions<Point<C>> {
    Int32 row0 = 0, col0 = 0;
    UInt32 height = 0, width = 0;

    IndexPositions() = default;
    explicit IndexPositions(const Range<Point<C>>& range)
        : row0(range.first.first), col0(range.first.second),
          height(range.second.first > range.first.first ? UInt32(Int32(range.second.first) - row0) : 0),
          width(range.second.second > range.first.second ? UInt32(Int32(range.second.second) - col0) : 0) {
        if (!height || !width)
            height = width = 0;
    }

    UInt32 operator()(Point<C> v) const {
        const UInt32 r = UInt32(Int32(v.first) - row0);
        const UInt32 c = UInt32(Int32(v.second) - col0);
        bool inside = (r < height) & (c < width);
        if constexpr (std::is_signed_v<C>)
            inside &= !((v.first == C(c_UndefinedNumber)) & (v.second == C(c_UndefinedNumber)));
        return inside ? r * width + c : c_NoPosition;
    }
    Point<C> Element(UInt32 position) const {
        return Point<C>(C(row0 + Int32(position / width)), C(col0 + Int32(position % width)));
    }
    UInt32 Count() const { return height * width; }
    bool Covers(const IndexPositions& other) const {
        if (other.Count() == 0)
            return true;
        return row0 <= other.row0 && col0 <= other.col0 && Int64(other.row0) + other.height <= Int64(row0) + height &&
               Int64(other.col0) + other.width <= Int64(col0) + width;
    }
};

template <int N>
struct IndexPositions<bit_value<N>> {
    IndexPositions() = default;
    UInt32 operator()(bit_value<N> v) const { return UInt8(v); }
    bit_value<N> Element(UInt32 position) const { return bit_value<N>(UInt8(position)); }
    UInt32 Count() const { return UInt32(1) << N; }
    bool Covers(const IndexPositions&) const { return true; }
};

/// The positions of tile t of the unit (its whole range for c_AllTiles).
template <typename I>
IndexPositions<I> PositionsOf(const Unit<I>& unit, UInt32 t = c_AllTiles) {
    if constexpr (IsInList<I>(Bits{}))
        return IndexPositions<I>();
    else
        return IndexPositions<I>(unit.GetRange(t));
}

/// The positions by which the data of a unit of one tile are numbered: its whole range, or, where its one tile
/// covers only part of the range, that tile's, as the readers of an element find it. The elements outside the tile
/// have no position: they hold no value.
template <typename I>
IndexPositions<I> DataPositionsOf(const Unit<I>& unit) {
    return unit.IsTiled() && unit.GetNrTiles() == 1 ? PositionsOf(unit, 0) : PositionsOf(unit, c_AllTiles);
}

/// The positions by which the data of tile t are numbered: the tile's range for a unit with tiles, else the whole
/// range.
template <typename I>
IndexPositions<I> TilePositionsOf(const Unit<I>& unit, UInt32 t) {
    return unit.IsTiled() ? PositionsOf(unit, t) : PositionsOf(unit, c_AllTiles);
}

/// The elements of a unit in the order of its data: tile after tile, each tile numbered by its own range. A position
/// that counts data (as a search over all tiles or an operator reading them in turn gives it) names an element
/// through this, not through the whole range's numbering, which differs from it for a grid of several tiles.
template <typename I>
class DataOrderElements {
public:
    explicit DataOrderElements(const Unit<I>& unit) {
        if (unit.IsTiled() && unit.GetNrTiles() > 1) {
            UInt32 start = 0;
            for (UInt32 t = 0, n = unit.GetNrTiles(); t < n; ++t) {
                m_Tiles.push_back(PositionsOf(unit, t));
                m_Starts.push_back(start);
                start += m_Tiles.back().Count();
            }
        } else {
            m_Tiles.push_back(DataPositionsOf(unit));
            m_Starts.push_back(0);
        }
    }

    I Element(UInt32 position) const {
        if (m_Tiles.size() == 1)
            return m_Tiles[0].Element(position);
        const std::size_t t =
            std::size_t(std::upper_bound(m_Starts.begin(), m_Starts.end(), position) - m_Starts.begin()) - 1;
        return m_Tiles[t].Element(position - m_Starts[t]);
    }

private:
    std::vector<IndexPositions<I>> m_Tiles;
    std::vector<UInt32> m_Starts;
};

/// A domain of UInt64 values, which no lookup indexes, has its elements counted up from the lower bound of each tile.
template <>
class DataOrderElements<UInt64> {
public:
    explicit DataOrderElements(const Unit<UInt64>& unit) {
        UInt32 start = 0;
        for (UInt32 t = 0, n = unit.IsTiled() ? unit.GetNrTiles() : 1; t < n; ++t) {
            const Range<UInt64> range = unit.IsTiled() ? unit.GetRange(t) : unit.GetRange();
            m_Lowers.push_back(range.first);
            m_Starts.push_back(start);
            start += UInt32(range.second > range.first ? range.second - range.first : 0);
        }
    }

    UInt64 Element(UInt32 position) const {
        const std::size_t t =
            std::size_t(std::upper_bound(m_Starts.begin(), m_Starts.end(), position) - m_Starts.begin()) - 1;
        return m_Lowers[t] + (position - m_Starts[t]);
    }

private:
    std::vector<UInt64> m_Lowers;
    std::vector<UInt32> m_Starts;
};

} // namespace kel
