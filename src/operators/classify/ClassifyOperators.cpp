// classify(values, breaks) and rlookup(values, keys): each value becomes an element of the domain of the second
// argument, counted from that domain's lower bound (a grid point for SPoint and WPoint domains of rlookup). classify
// takes the greatest break not above the value (the highest position among equal breaks; a NaN value the last
// class), rlookup the equal key with the lowest position (texts without regard to the case of A-Z, -0.0 equal to
// 0.0). An undefined value never matches; no match gives the undefined element, all bits set for packed classes.
// Keys and breaks are read whole and sorted once per calculation; NaN keys and breaks take no part. The tiles of
// the values are done in parallel when multi-threading is on.
#include "operators/classify/ClassSearch.h"
#include "operators/element/OperArgs.h"
#include "operators/lookup/DomainPositions.h"
#include "operators/lookup/IndexSort.h"
#include "operators/lookup/LookupKernels.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/UnitProcessor.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <tuple>
#include <type_traits>

namespace kel {

namespace {

CommonOperGroup& RLookupGroup() {
    static CommonOperGroup group("rlookup", oper_policy::dynamic_result_class);
    return group;
}
CommonOperGroup& ClassifyGroup() {
    static CommonOperGroup group("classify", oper_policy::dynamic_result_class);
    return group;
}

enum class Match { equal, classBelow };

/// Finds the positions in the second argument of a block of values of one tile.
class KeySearch {
public:
    virtual ~KeySearch() = default;
    virtual void Find(const AbstrDataObject& values, tile_id t, SizeT first, SizeT n, UInt32* positions) const = 0;
};

/// A key that orders like the value and makes equal what the search takes as equal.
template <typename T>
auto SearchKey(const T& v) {
    if constexpr (IsInList<T>(Bits{}))
        return UInt8(v);
    else if constexpr (IsInList<T>(Points{})) {
        using C = typename T::field_type;
        if constexpr (std::is_integral_v<C>)
            return (UInt64(sorting::KeyOf(v.first)) << 32) | UInt64(sorting::KeyOf(v.second));
        else
            return std::pair(sorting::KeyOf(v.first), sorting::KeyOf(v.second));
    } else
        return sorting::KeyOf(v);
}

/// NaN values and points with a NaN coordinate have no place in the order.
template <typename T>
bool IsOrdered(const T& v) {
    if constexpr (std::is_floating_point_v<T>)
        return !std::isnan(v);
    else if constexpr (IsInList<T>(Points{})) {
        if constexpr (std::is_floating_point_v<typename T::field_type>)
            return !std::isnan(v.first) && !std::isnan(v.second);
        else
            return true;
    } else
        return true;
}

/// The first `count` keys of a view.
template <typename View>
struct HeldKeys {
    const View& keys;
    SizeT count;
    SizeT size() const { return count; }
    decltype(auto) operator[](SizeT p) const { return keys[p]; }
};

template <typename T, Match M>
class SortedKeys final : public KeySearch {
public:
    template <typename View>
    explicit SortedKeys(const View& keys) {
        const SizeT n = SizeT(keys.size());
        for (SizeT p = 0; p < n; ++p)
            if (IsOrdered(T(keys[p])))
                m_Positions.push_back(p);
        std::vector<K> byPosition(n);
        for (UInt32 p : m_Positions)
            byPosition[p] = SearchKey(T(keys[p]));
        if constexpr (std::is_integral_v<K>) {
            sorting::RadixSorter<K> sorter;
            sorter.Sort(m_Positions, [&](UInt32 p) { return byPosition[p]; });
        } else
            std::stable_sort(m_Positions.begin(), m_Positions.end(),
                             [&](UInt32 a, UInt32 b) { return byPosition[a] < byPosition[b]; });
        m_Keys.reserve(m_Positions.size());
        for (UInt32 p : m_Positions)
            m_Keys.push_back(byPosition[p]);
    }

    void Find(const AbstrDataObject& values, tile_id t, SizeT first, SizeT n, UInt32* positions) const override {
        decltype(auto) view = static_cast<const DataArray<T>&>(values).GetDataRead(t);
        const std::span<const K> keys(m_Keys);
        for (SizeT k = 0; k < n; ++k) {
            const T v = T(view[first + k]);
            UInt32 found = c_NoPosition;
            if (IsDefined(v)) {
                const K key = SearchKey(v);
                if constexpr (M == Match::equal) {
                    const UInt32 e = IndexedLowerBound(keys, key);
                    if (e < keys.size() && keys[e] == key)
                        found = m_Positions[e];
                } else {
                    UInt32 e;
                    if (ClassBreakUpperBound(keys, key, e))
                        found = m_Positions[e];
                }
            }
            positions[k] = found;
        }
    }

private:
    using K = decltype(SearchKey(T()));
    std::vector<UInt32> m_Positions;
    std::vector<K> m_Keys;
};

/// rlookup by a hash table of the keys that order like the values, open addressing: the same answers as the search
/// of the sorted keys (the equal key with the lowest position), with one probe sequence per value.
template <typename T>
class HashedKeys final : public KeySearch {
public:
    template <typename View>
    explicit HashedKeys(const View& keys) {
        const SizeT n = SizeT(keys.size());
        const UInt64 capacity = std::bit_ceil(std::max<UInt64>(16, 2 * UInt64(n)));
        m_Shift = 64 - UInt32(std::countr_zero(capacity));
        m_Mask = UInt32(capacity - 1);
        m_Keys.resize(capacity);
        m_Positions.assign(capacity, c_NoPosition);
        for (SizeT p = 0; p < n; ++p) {
            const T key = T(keys[p]);
            if (!IsOrdered(key))
                continue;
            const K k = SearchKey(key);
            UInt32 h = Slot(k);
            while (m_Positions[h] != c_NoPosition && m_Keys[h] != k)
                h = (h + 1) & m_Mask;
            if (m_Positions[h] == c_NoPosition) {
                m_Keys[h] = k;
                m_Positions[h] = p; // positions ascend, so the first of equal keys stays
            }
        }
    }

    void Find(const AbstrDataObject& values, tile_id t, SizeT first, SizeT n, UInt32* positions) const override {
        decltype(auto) view = static_cast<const DataArray<T>&>(values).GetDataRead(t);
        for (SizeT k = 0; k < n; ++k) {
            const T v = T(view[first + k]);
            UInt32 found = c_NoPosition;
            if (IsDefined(v)) {
                const K key = SearchKey(v);
                for (UInt32 h = Slot(key); m_Positions[h] != c_NoPosition; h = (h + 1) & m_Mask)
                    if (m_Keys[h] == key) {
                        found = m_Positions[h];
                        break;
                    }
            }
            positions[k] = found;
        }
    }

private:
    using K = decltype(SearchKey(T()));
    UInt32 Slot(K key) const { return UInt32((UInt64(key) * 0x9E3779B97F4A7C15ull) >> m_Shift) & m_Mask; }

    std::vector<K> m_Keys;
    std::vector<UInt32> m_Positions;
    UInt32 m_Shift = 0;
    UInt32 m_Mask = 0;
};

/// Strings compare without regard to case; the undefined string matches nothing.
template <Match M>
class SortedTexts final : public KeySearch {
public:
    /// Over the first `count` keys.
    SortedTexts(const sequence_array<char>& keys, SizeT count) : m_Keys(keys), m_Positions(count) {
        FillIndexSequence(m_Positions);
        std::stable_sort(m_Positions.begin(), m_Positions.end(),
                         [&](UInt32 a, UInt32 b) { return m_Keys[a] < m_Keys[b]; });
    }

    void Find(const AbstrDataObject& values, tile_id t, SizeT first, SizeT n, UInt32* positions) const override {
        const sequence_array<char>& view = static_cast<const DataArray<SharedStr>&>(values).GetDataRead(t);
        for (SizeT k = 0; k < n; ++k) {
            const SA_ConstReference<char> v = view[first + k];
            UInt32 found = c_NoPosition;
            if (v.IsDefined()) {
                const auto it =
                    std::lower_bound(m_Positions.begin(), m_Positions.end(), v,
                                     [&](UInt32 p, const SA_ConstReference<char>& x) { return m_Keys[p] < x; });
                if (it != m_Positions.end() && !(v < m_Keys[*it]))
                    found = *it;
            }
            positions[k] = found;
        }
    }

private:
    const sequence_array<char>& m_Keys;
    std::vector<UInt32> m_Positions;
};

/// What no match gives: the undefined element, all bits set for packed classes.
template <typename R>
R NoMatch() {
    if constexpr (IsInList<R>(Bits{}))
        return R(UInt8(R::mask));
    else
        return UNDEFINED_VALUE<R>();
}

/// Writes tile t of the result: the element at each position found, the no-match element elsewhere.
struct ClassWriter : UnitProcessor {
    const KeySearch* search = nullptr;
    const AbstrDataObject* values = nullptr;
    AbstrDataObject* result = nullptr;
    tile_id tile = 0;

    template <typename R>
    void Apply(const Unit<R>* domain) const {
        const IndexPositions<R> elements = DataPositionsOf(*domain);
        const R none = NoMatch<R>();
        auto out = static_cast<DataArray<R>&>(*result).GetDataWrite(tile);
        // Chunks of a large tile run in parallel; their bounds are multiples of 32, so packed words are not shared.
        ForEachChunk(SizeT(out.size()), [&](SizeT begin, SizeT end) {
            std::array<UInt32, c_LookupBlock> positions;
            for (SizeT first = begin; first < end; first += c_LookupBlock) {
                const SizeT m = std::min<SizeT>(c_LookupBlock, end - first);
                search->Find(*values, tile, first, m, positions.data());
                for (SizeT k = 0; k < m; ++k)
                    out[first + k] = positions[k] != c_NoPosition ? elements.Element(positions[k]) : none;
            }
        });
    }
};

using ClassTypes = type_list<UInt8, UInt16, UInt32, Bool, UInt2, UInt4>;
using KeyDomainTypes = type_list<UInt8, UInt16, UInt32, Bool, UInt2, UInt4, SPoint, WPoint>;

class AbstrRLookupOperator : public BinaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* values = ArgDataItem(args, 0);
        const AbstrDataItem* keys = ArgDataItem(args, 1);
        values->GetAbstrValuesUnit()->UnifyValues(keys->GetAbstrValuesUnit(),
                                                  UM_AllowDefaultThis | UM_AllowDefaultOther | UM_Throw);
        const AbstrUnit* classes = keys->GetAbstrDomainUnit();
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(values->GetAbstrDomainUnit(), classes, VC_Single));
        if (!mustCalc)
            return true;
        auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
        DataReadLock valuesLock(values, false);
        DataReadLock keysLock(keys, true);
        DataWriteLock writeLock(resultItem, DwlType::CalcResult, nullptr, false);
        const std::unique_ptr<KeySearch> search = MakeSearch(*keys->GetRefObj());
        const AbstrDataObject* valuesObject = values->GetRefObj();
        AbstrDataObject* resultObject = resultItem->GetDataObj();
        parallel_tileloop(values->GetAbstrDomainUnit()->GetNrTiles(), [&](tile_id t) {
            TileLock valuesTile(valuesObject, t);
            TileLock resultTile(resultObject, t);
            WriteTile(classes, *search, *valuesObject, *resultObject, t);
        });
        writeLock.Commit();
        return true;
    }

protected:
    AbstrRLookupOperator(AbstrOperGroup& group, const Class* argClass, bool classify)
        : BinaryOperator(group, AbstrDataItem::GetStaticClass(), argClass, argClass), m_Classify(classify) {}

    /// Reads the keys or breaks whole (refused when tiled) and orders them.
    virtual std::unique_ptr<KeySearch> MakeSearch(const AbstrDataObject& keys) const = 0;

private:
    void WriteTile(const AbstrUnit* classes, const KeySearch& search, const AbstrDataObject& values,
                   AbstrDataObject& result, tile_id t) const {
        auto fill = [&](auto& writer) {
            writer.search = &search;
            writer.values = &values;
            writer.result = &result;
            writer.tile = t;
            classes->AcceptUnitProcessor(writer);
        };
        if (m_Classify) {
            VisitorChain<ClassWriter, ClassTypes> writer;
            fill(writer);
        } else {
            VisitorChain<ClassWriter, KeyDomainTypes> writer;
            fill(writer);
        }
    }

    bool m_Classify;
};

template <typename T, Match M>
class RLookupOperator final : public AbstrRLookupOperator {
public:
    RLookupOperator()
        : AbstrRLookupOperator(M == Match::equal ? RLookupGroup() : ClassifyGroup(), DataArray<T>::GetStaticClass(),
                               M == Match::classBelow) {}

protected:
    std::unique_ptr<KeySearch> MakeSearch(const AbstrDataObject& keys) const override {
        decltype(auto) whole = static_cast<const DataArray<T>&>(keys).GetDataRead(c_AllTiles);
        // The one tile of the keys' domain may cover only part of its range: the data past its elements hold no
        // key, though they may read as one, such as the empty text.
        const SizeT held = std::min(SizeT(whole.size()), HeldCount(keys.GetAbstrDomainUnit()));
        if constexpr (std::is_same_v<T, SharedStr>)
            return std::make_unique<SortedTexts<M>>(whole, held);
        else {
            const HeldKeys<std::remove_cvref_t<decltype(whole)>> view{whole, held};
            if constexpr (M == Match::equal && std::is_integral_v<decltype(SearchKey(T()))>)
                return std::make_unique<HashedKeys<T>>(view);
            else
                return std::make_unique<SortedKeys<T, M>>(view);
        }
    }
};

template <typename... Ts>
using RLookupOperators = std::tuple<RLookupOperator<Ts, Match::equal>...>;
template <typename... Ts>
using ClassifyOperators = std::tuple<RLookupOperator<Ts, Match::classBelow>...>;

const RLookupOperators<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4, Float32, Float64,
                       SharedStr, SPoint, IPoint, WPoint, UPoint, DPoint, FPoint>
    s_RLookupOperators;
const ClassifyOperators<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4, Float32, Float64>
    s_ClassifyOperators;

} // namespace

} // namespace kel
