// The locators of lookup, one per index type. One values tile: the position in it. Tiles of a one-dimensional
// domain that follow each other without overlap: the tile found directly (by a shift or a division for tiles of
// one size, else by a binary search of the lower bounds). Any other layout: every tile is tried in order and the
// last that holds the element counts.
#include "operators/lookup/LookupKernels.h"

#include "tree/data/arrays/DataArray.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace kel {

namespace {

template <typename I>
constexpr bool is_linear = std::is_same_v<I, UInt8> || std::is_same_v<I, UInt16> || std::is_same_v<I, UInt32>;

template <typename I>
class Locator final : public LookupLocator {
public:
    /// The locator of one tile of the given positions.
    explicit Locator(const IndexPositions<I>& positions) {
        m_NrTiles = 1;
        m_Tiles.push_back(positions);
    }
    explicit Locator(const Unit<I>& unit) {
        m_NrTiles = unit.GetNrTiles();
        if (m_NrTiles == 1)
            m_Tiles.push_back(DataPositionsOf(unit));
        else
            for (UInt32 t = 0; t < m_NrTiles; ++t)
                m_Tiles.push_back(PositionsOf(unit, t));
        if constexpr (is_linear<I>)
            ChooseLinearSearch();
    }

    void Locate(const AbstrDataObject& index, tile_id t, SizeT first, SizeT n, UInt32* offsets,
                UInt32* slots) const override {
        decltype(auto) view = static_cast<const DataArray<I>&>(index).GetDataRead(t);
        if (m_NrTiles == 1) {
            const IndexPositions<I> positions = m_Tiles[0];
            for (SizeT k = 0; k < n; ++k)
                offsets[k] = positions(I(view[first + k]));
            return;
        }
        if constexpr (is_linear<I>) {
            if (m_Search != Search::eachTile)
                return LocateLinear(view, first, n, offsets, slots);
        }
        std::fill(offsets, offsets + n, 0);
        std::fill(slots, slots + n, m_NrTiles);
        for (UInt32 tile = 0; tile < m_NrTiles; ++tile) {
            const IndexPositions<I> positions = m_Tiles[tile];
            for (SizeT k = 0; k < n; ++k) {
                const UInt32 p = positions(I(view[first + k]));
                const bool found = p != c_NoPosition;
                offsets[k] = found ? p : offsets[k];
                slots[k] = found ? tile : slots[k];
            }
        }
    }

    std::unique_ptr<LookupLocator> MakeJoined() const override {
        if constexpr (is_linear<I>) {
            if (m_NrTiles < 2 || !m_Abutting)
                return nullptr;
            const IndexPositions<I>& last = m_Tiles.back();
            const UInt64 count = UInt64(last.lower) + last.count - m_Tiles[0].lower;
            if (count > UInt64(c_NoPosition))
                return nullptr;
            IndexPositions<I> whole = m_Tiles[0];
            whole.count = UInt32(count);
            return std::make_unique<Locator<I>>(whole);
        } else
            return nullptr;
    }
    UInt32 TileCount(UInt32 tile) const override { return m_Tiles[tile].Count(); }

private:
    enum class Search { eachTile, shift, divide, bisect };

    /// Tiles that follow each other in ascending order without overlap can be found directly.
    void ChooseLinearSearch() {
        if (m_NrTiles < 2)
            return;
        bool equalSize = true;
        bool abutting = true;
        for (UInt32 t = 0; t < m_NrTiles; ++t) {
            const auto& tile = m_Tiles[t];
            m_Lowers.push_back(UInt32(tile.lower));
            if (t == 0)
                continue;
            const auto& before = m_Tiles[t - 1];
            if (before.count == 0 || tile.count == 0 || UInt64(before.lower) + before.count > UInt64(tile.lower))
                return;
            const bool abuts = UInt64(before.lower) + before.count == UInt64(tile.lower);
            abutting &= abuts;
            equalSize &= abuts && (t == m_NrTiles - 1 ? tile.count <= before.count : tile.count == before.count);
        }
        m_Abutting = abutting;
        m_Size = m_Tiles[0].count;
        if (!equalSize)
            m_Search = Search::bisect;
        else if (std::has_single_bit(m_Size))
            m_Search = Search::shift;
        else
            m_Search = Search::divide;
        m_Shift = UInt32(std::countr_zero(m_Size));
    }

    template <typename View>
    void LocateLinear(const View& view, SizeT first, SizeT n, UInt32* offsets, UInt32* slots) const {
        const UInt32 lower0 = m_Lowers[0];
        auto place = [&](SizeT k, UInt32 tile, UInt32 v) {
            const UInt32 p = tile < m_NrTiles ? m_Tiles[tile](I(v)) : c_NoPosition;
            const bool found = p != c_NoPosition;
            offsets[k] = found ? p : 0;
            slots[k] = found ? tile : m_NrTiles;
        };
        switch (m_Search) {
        case Search::shift: {
            // Tiles of one size, a power of two, after each other: only the last may be shorter. The members are
            // read once, as the stores to the positions could otherwise change them for the compiler, which then
            // neither keeps them in registers nor vectorises.
            const UInt32 last = m_NrTiles - 1;
            const UInt32 lastCount = m_Tiles[last].count;
            const UInt32 shift = m_Shift;
            const UInt32 mask = m_Size - 1;
            const UInt32 noTile = m_NrTiles;
            const auto* values = view.data() + first;
            for (SizeT k = 0; k < n; ++k) {
                const UInt32 p = UInt32(values[k]) - lower0;
                const UInt32 tile = p >> shift;
                const UInt32 offset = p & mask;
                const bool found = (tile < last) | ((tile == last) & (offset < lastCount));
                offsets[k] = found ? offset : 0;
                slots[k] = found ? tile : noTile;
            }
            break;
        }
        case Search::divide:
            for (SizeT k = 0; k < n; ++k) {
                const UInt32 v = UInt32(view[first + k]);
                place(k, (v - lower0) / m_Size, v);
            }
            break;
        default:
            for (SizeT k = 0; k < n; ++k) {
                const UInt32 v = UInt32(view[first + k]);
                const auto it = std::upper_bound(m_Lowers.begin(), m_Lowers.end(), v);
                place(k, UInt32(it - m_Lowers.begin()) - 1, v);
            }
            break;
        }
    }

    std::vector<IndexPositions<I>> m_Tiles;
    std::vector<UInt32> m_Lowers;
    Search m_Search = Search::eachTile;
    UInt32 m_Size = 1;
    UInt32 m_Shift = 0;
    /// Tiles in ascending order, each starting where the one before ends.
    bool m_Abutting = false;
};

} // namespace

template <typename I>
std::unique_ptr<LookupLocator> MakeLookupLocator(const Unit<I>& valuesDomain) {
    return std::make_unique<Locator<I>>(valuesDomain);
}

#define KEL_LOOKUP_LOCATOR(I) template std::unique_ptr<LookupLocator> MakeLookupLocator<I>(const Unit<I>&);
KEL_LOOKUP_LOCATOR(UInt8)
KEL_LOOKUP_LOCATOR(UInt16)
KEL_LOOKUP_LOCATOR(UInt32)
KEL_LOOKUP_LOCATOR(Bool)
KEL_LOOKUP_LOCATOR(UInt2)
KEL_LOOKUP_LOCATOR(UInt4)
KEL_LOOKUP_LOCATOR(SPoint)
KEL_LOOKUP_LOCATOR(WPoint)
#undef KEL_LOOKUP_LOCATOR

} // namespace kel
