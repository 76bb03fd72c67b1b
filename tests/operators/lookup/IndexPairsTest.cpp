// lookup, invert, id and ordinal for every index type against a plain reference, with the values domain in several
// tiles of unequal size (grids in tiles by rows and by columns) and the index domain tiled too, serially and with
// threads. The value types stand for each kind of data: fixed-size numbers and points, packed bits, texts and point
// sequences.
#include "LookupTestSupport.h"

#include <algorithm>
#include <optional>
#include <random>
#include <string>

using namespace kel;

namespace {

/// A value of V as the test keeps it: texts and point sequences as optional copies, nullopt for undefined.
template <typename V>
struct held {
    using type = V;
};
template <>
struct held<SharedStr> {
    using type = std::optional<std::string>;
};
template <typename P>
struct held<seq_vector<P>> {
    using type = std::optional<std::vector<P>>;
};
template <typename V>
using held_t = typename held<V>::type;

/// The value type of a values unit for V: the point type of a point sequence.
template <typename V>
using values_unit_type_t = std::conditional_t<IsInList<V>(Polygons{}), DPoint, V>;

template <typename V>
constexpr bool is_sequence = std::is_same_v<V, SharedStr> || IsInList<V>(Polygons{});

/// What lookup writes where the index names no value.
template <typename V>
held_t<V> Missing() {
    if constexpr (is_sequence<V>)
        return std::nullopt;
    else
        return UNDEFINED_VALUE<V>();
}

/// The value held at the element with the given ordinal in the values domain, the undefined one among them.
template <typename V>
held_t<V> ValueAt(UInt32 ordinal) {
    const UInt32 h = ordinal * 2654435761u >> 7;
    if constexpr (std::is_same_v<V, SharedStr>) {
        if (h % 9 == 0)
            return std::nullopt;
        return std::string(h % 4, char('a' + h % 26));
    } else if constexpr (is_sequence<V>) {
        using P = typename V::value_type;
        if (h % 9 == 0)
            return std::nullopt;
        std::vector<P> points;
        for (UInt32 k = 0; k < h % 4; ++k)
            points.emplace_back(ordinal, k);
        return points;
    } else if constexpr (IsInList<V>(Bits{})) {
        return V(UInt8(h & V::mask));
    } else if constexpr (IsInList<V>(Points{})) {
        return h % 9 == 0 ? UNDEFINED_VALUE<V>() : V(ordinal, -1.5);
    } else {
        return h % 9 == 0 ? UNDEFINED_VALUE<V>() : V(ordinal * 3);
    }
}

constexpr UInt32 c_None = 0xFFFFFFFF;

/// The elements of a range, row by row for a grid.
template <typename I>
std::vector<I> RangeElements(const Range<I>& range) {
    std::vector<I> elements;
    if constexpr (IsInList<I>(Points{})) {
        using C = typename I::field_type;
        for (Int32 r = range.first.first; r < Int32(range.second.first); ++r)
            for (Int32 c = range.first.second; c < Int32(range.second.second); ++c)
                elements.push_back(I(C(r), C(c)));
    } else {
        for (UInt32 v = range.first; v < UInt32(range.second); ++v)
            elements.push_back(I(v));
    }
    return elements;
}

/// The elements of a unit of an index type: those of each tile, in the order in which its data lies.
template <typename I>
std::vector<std::vector<I>> TileElements(const Unit<I>& unit) {
    if constexpr (IsInList<I>(Bits{})) {
        std::vector<I> all;
        for (UInt32 v = 0; v <= I::mask; ++v)
            all.push_back(I(UInt8(v)));
        return {all};
    } else {
        if (unit.GetNrTiles() == 1)
            return {RangeElements(unit.GetRange())};
        std::vector<std::vector<I>> tiles;
        for (tile_id t = 0; t < unit.GetNrTiles(); ++t)
            tiles.push_back(RangeElements(unit.GetRange(t)));
        return tiles;
    }
}

/// The position of v among the elements of the unit's whole range, c_None for none.
template <typename I>
UInt32 OrdinalOf(const Unit<I>& unit, I v) {
    std::vector<I> all;
    if constexpr (IsInList<I>(Bits{}))
        all = TileElements(unit)[0];
    else
        all = RangeElements(unit.GetRange());
    const auto it = std::find(all.begin(), all.end(), v);
    return it == all.end() ? c_None : UInt32(it - all.begin());
}

class IndexPairsTest : public test::LookupTest {
protected:
    std::string Name(const char* part) { return std::string(part) + std::to_string(m_Next++); }

    /// An attribute over the unit whose tiles hold the values given per tile.
    template <typename V>
    AbstrDataItem* TiledAttr(const AbstrUnit* domain, const std::vector<std::vector<held_t<V>>>& tiles,
                             const AbstrUnit* valuesUnit) {
        AbstrDataItem* item = CreateDataItem(m_Root.get(), TokenID(Name("ipV").c_str()), domain, valuesUnit,
                                             IsInList<V>(Polygons{}) ? VC_Sequence : VC_Single);
        DataWriteLock lock(item, DwlType::NewPrimaryData, nullptr, false);
        auto* array = debug_valcast<V>(lock.operator->());
        for (tile_id t = 0; t < tiles.size(); ++t) {
            lock.LockTile(t);
            auto&& view = array->GetDataWrite(t);
            for (SizeT i = 0; i < SizeT(tiles[t].size()); ++i) {
                const held_t<V>& v = tiles[t][i];
                if constexpr (std::is_same_v<V, SharedStr>)
                    view[i] = v ? SharedStr(v->data(), v->data() + v->size()) : SharedStr::Undefined();
                else if constexpr (is_sequence<V>) {
                    if (v)
                        view[i].assign(v->data(), v->data() + v->size());
                    else
                        view[i] = Undefined();
                } else
                    view[i] = v;
            }
        }
        lock.Commit();
        return item;
    }

    template <typename V>
    static std::vector<held_t<V>> Held(const AbstrDataItem* item) {
        if constexpr (!is_sequence<V>)
            return Values<V>(item);
        else {
            std::vector<held_t<V>> result;
            DataReadLock lock(item, false);
            for (tile_id t = 0; t < item->GetAbstrDomainUnit()->GetNrTiles(); ++t) {
                lock.LockTile(t);
                for (auto s : debug_valcast<V>(item->GetRefObj())->GetDataRead(t)) {
                    if (!s.IsDefined())
                        result.emplace_back(std::nullopt);
                    else
                        result.emplace_back(typename held_t<V>::value_type(s.begin(), s.end()));
                }
            }
            return result;
        }
    }

    /// lookup(index, values) for values of each kind, and invert and invertAll of the index, against the reference.
    template <typename I>
    void Check(const Unit<I>& valuesDomain, const std::vector<I>& candidates) {
        const std::vector<std::vector<I>> tiles = TileElements(valuesDomain);
        std::mt19937 random(UInt32(candidates.size()));
        constexpr SizeT n = 150;
        std::vector<I> index(n);
        for (I& v : index)
            v = candidates[random() % candidates.size()];
        const AbstrUnit* domain = Domain(Name("ipD").c_str(), n, 40);
        const AbstrDataItem* indexItem = Attr<I>(Name("ipI").c_str(), domain, index, &valuesDomain);
        // An element names a value when some tile holds it.
        auto named = [&](I v) {
            for (const std::vector<I>& tile : tiles)
                for (const I& e : tile)
                    if (e == v)
                        return true;
            return false;
        };
        CheckLookup<I, Int32>(valuesDomain, tiles, indexItem, index, named);
        CheckLookup<I, DPoint>(valuesDomain, tiles, indexItem, index, named);
        CheckLookup<I, Bool>(valuesDomain, tiles, indexItem, index, named);
        CheckLookup<I, UInt4>(valuesDomain, tiles, indexItem, index, named);
        CheckLookup<I, SharedStr>(valuesDomain, tiles, indexItem, index, named);
        CheckLookup<I, DPolygon>(valuesDomain, tiles, indexItem, index, named);
        CheckInvert(valuesDomain, indexItem, index, named);

        // id numbers every element of every tile; ordinal gives the position in the whole range.
        std::vector<I> elements;
        for (const std::vector<I>& tile : tiles)
            elements.insert(elements.end(), tile.begin(), tile.end());
        std::vector<UInt32> ordinals;
        ordinals.reserve(index.size());
        for (const I& v : index)
            ordinals.push_back(named(v) ? OrdinalOf(valuesDomain, v) : c_None);
        for (bool threads : {false, true}) {
            test::MultiThreading mode(threads);
            EXPECT_EQ(Values<I>(CallData("id", {&valuesDomain})), elements) << value_traits<I>::name;
            EXPECT_EQ(Values<UInt32>(CallData("ordinal", {indexItem})), ordinals) << value_traits<I>::name;
        }
    }

    template <typename I, typename V, typename Named>
    void CheckLookup(const Unit<I>& valuesDomain, const std::vector<std::vector<I>>& tiles,
                     const AbstrDataItem* indexItem, const std::vector<I>& index, Named named) {
        std::vector<std::vector<held_t<V>>> values(tiles.size());
        for (std::size_t t = 0; t < tiles.size(); ++t)
            for (const I& e : tiles[t])
                values[t].push_back(ValueAt<V>(OrdinalOf(valuesDomain, e)));
        const AbstrUnit* valuesUnit = DefaultUnit<values_unit_type_t<V>>();
        const AbstrDataItem* valuesItem = TiledAttr<V>(&valuesDomain, values, valuesUnit);
        std::vector<held_t<V>> expected;
        expected.reserve(index.size());
        for (const I& v : index)
            expected.push_back(named(v) ? ValueAt<V>(OrdinalOf(valuesDomain, v)) : Missing<V>());
        for (bool threads : {false, true}) {
            test::MultiThreading mode(threads);
            EXPECT_EQ(Held<V>(CallData("lookup", {indexItem, valuesItem})), expected)
                << value_traits<I>::name << " index, " << value_traits<V>::name << " values, threads " << threads;
        }
    }

    /// invert and invertAll of an index over a UInt32 domain whose tiles start at 0.
    template <typename I, typename Named>
    void CheckInvert(const Unit<I>& valuesDomain, const AbstrDataItem* indexItem, const std::vector<I>& index,
                     Named named) {
        std::size_t count = 0;
        for (const std::vector<I>& tile : TileElements(valuesDomain))
            count += tile.size();
        std::vector<UInt32> last(count, c_None);
        std::vector<UInt32> next(index.size(), c_None);
        for (UInt32 e = 0; e < index.size(); ++e)
            if (named(index[e])) {
                next[e] = last[OrdinalOf(valuesDomain, index[e])];
                last[OrdinalOf(valuesDomain, index[e])] = e;
            }
        // The result lies in the tile order of the values domain.
        std::vector<UInt32> expected;
        for (const std::vector<I>& tile : TileElements(valuesDomain))
            for (const I& v : tile)
                expected.push_back(last[OrdinalOf(valuesDomain, v)]);
        for (bool threads : {false, true}) {
            test::MultiThreading mode(threads);
            AbstrDataItem* all = CallData("invertAll", {indexItem});
            EXPECT_EQ(Values<UInt32>(CallData("invert", {indexItem})), expected)
                << value_traits<I>::name << " threads " << threads;
            EXPECT_EQ(Values<UInt32>(all), expected) << value_traits<I>::name << " threads " << threads;
            EXPECT_EQ(Values<UInt32>(static_cast<const AbstrDataItem*>(all->GetItem(TokenID("Next")))), next)
                << value_traits<I>::name << " threads " << threads;
        }
    }

private:
    int m_Next = 0;
};

template <typename I>
std::vector<I> LinearCandidates(UInt32 lower, UInt32 upper) {
    std::vector<I> candidates;
    for (UInt32 v = lower - 2; v < upper + 2; ++v)
        candidates.push_back(I(v));
    candidates.push_back(UNDEFINED_VALUE<I>());
    return candidates;
}

template <typename P>
std::vector<P> GridCandidates(const Range<P>& range) {
    std::vector<P> candidates;
    using C = typename P::field_type;
    for (Int32 r = Int32(range.first.first) - 1; r <= Int32(range.second.first); ++r)
        for (Int32 c = Int32(range.first.second) - 1; c <= Int32(range.second.second); ++c)
            candidates.push_back(P(C(r), C(c)));
    candidates.push_back(UNDEFINED_VALUE<P>());
    candidates.push_back(P(range.first.first, UNDEFINED_VALUE<C>()));
    return candidates;
}

TEST_F(IndexPairsTest, LinearIndicesOverTilesOfUnequalSize) {
    Check(*RangeUnit<UInt8>("ipU8", {5, 45}, {{5, 12}, {12, 30}, {30, 45}}), LinearCandidates<UInt8>(5, 45));
    Check(*RangeUnit<UInt16>("ipU16", {100, 164}, {{100, 132}, {132, 164}}), LinearCandidates<UInt16>(100, 164));
    Check(*RangeUnit<UInt32>("ipU32", {7, 50}), LinearCandidates<UInt32>(7, 50));
    Check(*RangeUnit<UInt32>("ipU32T", {0, 60}, {{40, 60}, {0, 13}, {13, 40}}), LinearCandidates<UInt32>(2, 60));
}

TEST_F(IndexPairsTest, GridIndicesOverTilesByRowsAndColumns) {
    const Range<SPoint> s{{-3, -2}, {3, 5}};
    Check(*RangeUnit<SPoint>("ipS", s, {{{-3, -2}, {0, 5}}, {{0, -2}, {3, 1}}, {{0, 1}, {3, 5}}}), GridCandidates(s));
    Check(*RangeUnit<SPoint>("ipS1", s), GridCandidates(s));
    const Range<WPoint> w{{0, 0}, {4, 6}};
    Check(*RangeUnit<WPoint>("ipW", w, {{{0, 0}, {4, 3}}, {{0, 3}, {4, 6}}}), GridCandidates(w));
}

TEST_F(IndexPairsTest, PackedIndicesNameEveryValue) {
    Check(*BitUnit<Bool>("ipB"), std::vector<Bool>{0, 1});
    Check(*BitUnit<UInt2>("ipU2"), std::vector<UInt2>{0, 1, 2, 3});
    std::vector<UInt4> nibbles;
    for (UInt8 v = 0; v < 16; ++v)
        nibbles.push_back(UInt4(v));
    Check(*BitUnit<UInt4>("ipU4"), nibbles);
}

} // namespace
