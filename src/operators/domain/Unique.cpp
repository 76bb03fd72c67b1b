// unique(a): a new domain with one element per distinct defined value of an attribute, numbered in ascending
// order, and its sub-item "Values" that holds those values. Narrow types and values within a small span are
// marked in a bitmap; the others are sorted by their keys and repeats dropped; texts are hashed without regard
// to letter case. Of values that count as equal the one met first stays; NaN is kept once, after all numbers.
#include "core/objects/ValueClass.h"
#include "operators/domain/ValueOrder.h"
#include "operators/element/OperArgs.h"
#include "operators/element/OperatorsOver.h"
#include "operators/lookup/DomainPositions.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/UnitClass.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace kel {

namespace {

CommonOperGroup& UniqueGroup() {
    static CommonOperGroup group("unique", oper_policy::dynamic_result_class);
    return group;
}

ItemName ValuesName() {
    static const ItemName name("Values");
    return name;
}

/// Calls f with the values of every tile of the attribute, in tile order, each tile locked while it is read.
/// The first `count` values of a tile's data.
template <typename View>
struct HeldView {
    const View& values;
    SizeT count;
    auto begin() const { return values.begin(); }
    auto end() const { return values.begin() + count; }
    SizeT size() const { return count; }
    decltype(auto) operator[](SizeT i) const { return values[i]; }
};

template <typename T, typename F>
void ForEachTile(const AbstrDataItem* item, F&& f) {
    const auto* array = static_cast<const DataArray<T>*>(item->GetRefObj());
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    const tile_id n = domain->GetNrTiles();
    for (tile_id t = 0; t != n; ++t) {
        auto tile = array->GetLockedDataRead(n == 1 ? c_AllTiles : t);
        // The data of a unit whose one tile covers only part of its range reach past the tile's elements.
        const SizeT held = n == 1 ? std::min(SizeT(tile.m_View.size()), HeldCount(domain)) : SizeT(tile.m_View.size());
        f(HeldView<decltype(tile.m_View)>{tile.m_View, held});
    }
}

/// Calls f with each defined value that differs from the one before it in its tile: runs of equal values, common
/// in grids, pass once.
template <typename T, typename F>
void ForEachNewDefined(const AbstrDataItem* item, F&& f) {
    ForEachTile<T>(item, [&](const auto& values) {
        bool any = false;
        T last{};
        for (const T& v : values) {
            // Bitwise equality only skips repeats: 0 and -0 both pass on, the caller merges equal values.
            // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
            if (!IsDefined(v) || (any && std::memcmp(&v, &last, sizeof(T)) == 0))
                continue;
            any = true;
            last = v;
            f(v);
        }
    });
}

/// A bitmap over a span of keys that lists the marked keys in ascending order.
template <typename K>
class KeyBitmap {
public:
    KeyBitmap(K lowest, UInt64 span) : m_Lowest(lowest), m_Words(std::size_t((span + 63) / 64), 0) {}
    void Mark(K k) {
        const UInt64 offset = UInt64(k - m_Lowest);
        m_Words[std::size_t(offset / 64)] |= UInt64(1) << (offset % 64);
    }
    template <typename F>
    void ForEachMarked(F&& f) const {
        for (std::size_t w = 0; w != m_Words.size(); ++w)
            for (UInt64 bits = m_Words[w]; bits; bits &= bits - 1)
                f(K(m_Lowest + K(w * 64 + std::size_t(std::countr_zero(bits)))));
    }

private:
    K m_Lowest;
    std::vector<UInt64> m_Words;
};

/// Whether two sorted neighbours count as one value: equal keys, or numerically equal (0 and -0).
template <typename T>
bool SameValue(const T& a, const T& b) {
    if constexpr (IsInList<T>(Points{}))
        return SameValue(a.first, b.first) && SameValue(a.second, b.second);
    else if constexpr (std::is_floating_point_v<T>)
        return a == b || (a != a && b != b);
    else
        return a == b;
}

/// Of the zeros of a float attribute, the first met: 0 and -0 are one value.
template <typename T>
T FirstZero(const AbstrDataItem* item) {
    T found = T(0);
    bool seen = false;
    ForEachTile<T>(item, [&](const auto& values) {
        for (const T& v : values)
            if (!seen && v == T(0)) {
                found = v;
                seen = true;
                break;
            }
    });
    return found;
}

/// The points with a zero coordinate, -0 made 0, as one key: the points that equal each other numerically.
UInt64 ZeroNormalKey(FPoint p) {
    const Float32 x = p.first == 0 ? 0.0f : p.first;
    const Float32 y = p.second == 0 ? 0.0f : p.second;
    return (UInt64(std::bit_cast<UInt32>(x)) << 32) | std::bit_cast<UInt32>(y);
}

/// Of the points with a zero coordinate that equal each other numerically (0 and -0), the first met stays; the
/// distinct points come sorted by key, where -0 and 0 differ.
void TakeFirstMetZeroPoints(const AbstrDataItem* item, std::vector<FPoint>& result) {
    std::unordered_map<UInt64, std::size_t> pending;
    for (std::size_t i = 0; i != result.size(); ++i)
        if (result[i].first == 0 || result[i].second == 0)
            pending.emplace(ZeroNormalKey(result[i]), i);
    ForEachTile<FPoint>(item, [&](const auto& values) {
        for (const FPoint& v : values) {
            if (pending.empty())
                return;
            if (!(v.first == 0 || v.second == 0) || !IsDefined(v))
                continue;
            if (auto found = pending.find(ZeroNormalKey(v)); found != pending.end()) {
                result[found->second] = v;
                pending.erase(found);
            }
        }
    });
}

template <typename T>
std::vector<T> DistinctSorted(const AbstrDataItem* item) {
    std::vector<T> result;
    if constexpr (array_traits<T>::is_packed) {
        std::array<bool, (1u << T::nr_bits)> present{};
        ForEachTile<T>(item, [&](const auto& values) {
            for (SizeT v = 0; v != present.size(); ++v)
                present[v] = present[v] || FindBits(values.begin(), values.end(), T(UInt8(v))) != values.end();
        });
        for (SizeT v = 0; v != present.size(); ++v)
            if (present[v])
                result.push_back(T(UInt8(v)));
    } else if constexpr (!order::has_key<T>) {
        ForEachNewDefined<T>(item, [&](const T& v) { result.push_back(v); });
        std::stable_sort(result.begin(), result.end(), order::Less<T>());
        result.erase(std::unique(result.begin(), result.end(), SameValue<T>), result.end());
    } else {
        using traits = order::key_traits<T>;
        using K = typename traits::key_type;
        constexpr bool integral = !std::is_floating_point_v<T> && !std::is_same_v<T, FPoint>;
        std::vector<K> keys;
        if constexpr (integral) {
            K lowest = std::numeric_limits<K>::max();
            K highest = 0;
            SizeT n = 0;
            if constexpr (sizeof(K) <= 2) {
                lowest = 0;
                highest = std::numeric_limits<K>::max();
            } else
                ForEachNewDefined<T>(item, [&](const T& v) {
                    const K k = traits::Key(v);
                    lowest = std::min(lowest, k);
                    highest = std::max(highest, k);
                    ++n;
                });
            const UInt64 span = lowest <= highest ? UInt64(highest - lowest) + 1 : 0;
            if (span != 0 && span <= std::max<UInt64>(UInt64(1) << 20, UInt64(n) * 8)) {
                KeyBitmap<K> bitmap(lowest, span);
                ForEachNewDefined<T>(item, [&](const T& v) { bitmap.Mark(traits::Key(v)); });
                bitmap.ForEachMarked([&](K k) { result.push_back(traits::Value(k)); });
                return result;
            }
        }
        ForEachNewDefined<T>(item, [&](const T& v) { keys.push_back(traits::Key(v)); });
        std::vector<K> spare(keys.size());
        order::RadixSort<K>(keys, spare);
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        bool mergedZeros = false;
        for (K k : keys) {
            const T v = traits::Value(k);
            if (!result.empty() && SameValue(result.back(), v)) {
                mergedZeros = true;
                continue;
            }
            result.push_back(v);
        }
        if constexpr (std::is_floating_point_v<T>) {
            if (mergedZeros)
                std::replace(result.begin(), result.end(), T(0), FirstZero<T>(item));
        } else if constexpr (std::is_same_v<T, FPoint>) {
            if (mergedZeros)
                TakeFirstMetZeroPoints(item, result);
        }
    }
    return result;
}

/// Texts without regard to letter case: the first met of each, in the order of their folded texts.
std::vector<SharedStr> DistinctTexts(const AbstrDataItem* item) {
    std::unordered_map<std::string, SharedStr> first;
    ForEachTile<SharedStr>(item, [&](const auto& values) {
        for (SizeT i = 0; i != values.size(); ++i) {
            const auto text = values[i];
            if (!text.IsDefined())
                continue;
            // The bytes after the first zero byte take no part in the comparison of two texts of equal length,
            // so they take none in the key either.
            std::string folded(text.begin(), text.end());
            bool pastZero = false;
            for (char& c : folded) {
                if (pastZero)
                    c = '\0';
                else if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
                pastZero = pastZero || c == '\0';
            }
            first.try_emplace(std::move(folded), text.AsSharedStr());
        }
    });
    std::vector<std::pair<std::string, SharedStr>> sorted(first.begin(), first.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
                                            [](char x, char y) { return UInt8(x) < UInt8(y); });
    });
    std::vector<SharedStr> result;
    result.reserve(sorted.size());
    for (auto& entry : sorted)
        result.push_back(entry.second);
    return result;
}

class AbstrUniqueOperator : public UnaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* arg = ArgDataItem(args, 0);
        const ValueClass* counted = arg->GetAbstrDomainUnit()->GetValueType()->GetCrdClass();
        AbstrUnit* unit = UnitClass::Find(counted)->CreateResultUnit(result.GetOld());
        result.SetNew(unit);
        AbstrDataItem* values =
            CreateDataItem(unit, ValuesName(), unit, arg->GetAbstrValuesUnit(), arg->GetValueComposition());
        KEL_PRECONDITION(values);
        if (!mustCalc)
            return true;
        DataReadLock lock(arg, false);
        CalcUniqueValues(unit, values, arg);
        return true;
    }

protected:
    explicit AbstrUniqueOperator(const Class* argClass)
        : UnaryOperator(UniqueGroup(), AbstrUnit::GetStaticClass(), argClass) {}
    virtual void CalcUniqueValues(AbstrUnit* unit, AbstrDataItem* values, const AbstrDataItem* arg) const = 0;
};

template <typename T>
class UniqueOperator final : public AbstrUniqueOperator {
public:
    UniqueOperator() : AbstrUniqueOperator(DataArray<T>::GetStaticClass()) {}

protected:
    void CalcUniqueValues(AbstrUnit* unit, AbstrDataItem* values, const AbstrDataItem* arg) const override {
        std::vector<T> distinct;
        if constexpr (std::is_same_v<T, SharedStr>)
            distinct = DistinctTexts(arg);
        else
            distinct = DistinctSorted<T>(arg);
        unit->SetCount(SizeT(distinct.size()));
        DataWriteLock lock(values, DwlType::CalcResult);
        decltype(auto) out = static_cast<DataArray<T>*>(lock.operator->())->GetDataWrite(c_AllTiles);
        if constexpr (array_traits<T>::is_packed || array_traits<T>::is_sequence)
            for (SizeT i = 0; i != SizeT(distinct.size()); ++i)
                out[i] = distinct[i];
        else
            std::copy(distinct.begin(), distinct.end(), out.begin());
        lock.Commit();
    }
};

using UniqueTypes = type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4, Float32,
                              Float64, SharedStr, SPoint, IPoint, WPoint, UPoint, DPoint, FPoint>;

const OperatorsOver<UniqueOperator, UniqueTypes> s_UniqueOperators;

} // namespace

} // namespace kel
