// The class of a value among the lower bounds of the classes of a classification.
#pragma once

#include "core/objects/ValueClass.h"
#include "core/values/ValueTraits.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/AbstrUnit.h"
#include "viewer/themes/AllTilesReadLock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

namespace kel {

/// The class index that stands for no class.
inline constexpr UInt32 c_NoClass = 0xFFFFFFFF;

/// A copy of the class breaks with their positions in ascending order of value. Class i holds the values from
/// break i up to the next greater break; the greatest break has no upper bound. Where breaks are equal, the one
/// with the highest position wins. The index keeps nothing of the item it was made from.
template <typename V>
class ClassBreakIndex {
public:
    explicit ClassBreakIndex(std::span<const V> breaks) : m_Values(breaks.begin(), breaks.end()) { SortOrder(); }
    /// Reads the breaks of a classification item, preparing its data first.
    explicit ClassBreakIndex(const AbstrDataItem* breaks) {
        AllTilesReadLock lock(breaks);
        const auto* array = debug_valcast<V>(breaks->GetRefObj());
        if (!array)
            breaks->throwItemError("The class breaks have another value type than the classified values");
        for (const auto& v : array->GetDataRead())
            m_Values.push_back(V(v));
        SortOrder();
    }

    SizeT size() const { return SizeT(m_Values.size()); }

    /// The position of the greatest break not above v; c_NoClass below every break or for an undefined v.
    /// A NaN value is above every break; a NaN break is no class of any value.
    UInt32 FindClass(V v) const {
        if (!value_traits<V>::IsDefined(v))
            return c_NoClass;
        return FindClassOfNumber(v);
    }
    /// As FindClass, with an undefined value taken as the number it is: for values that hold none.
    UInt32 FindClassOfNumber(V v) const {
        std::size_t first = 0;
        std::size_t count = m_Order.size();
        while (count > 0) {
            std::size_t half = count / 2;
            if (v < m_Values[m_Order[first + half]])
                count = half;
            else {
                first += half + 1;
                count -= half + 1;
            }
        }
        return first == 0 ? c_NoClass : m_Order[first - 1];
    }

private:
    void SortOrder() {
        // A break that is not a number bounds no values: its class stays empty, as it does for classify, whose
        // classes the legend counts.
        m_Order.clear();
        for (UInt32 i = 0; i < UInt32(m_Values.size()); ++i)
            if (!IsNotANumber(m_Values[i]))
                m_Order.push_back(i);
        std::stable_sort(m_Order.begin(), m_Order.end(),
                         [this](UInt32 l, UInt32 r) { return m_Values[l] < m_Values[r]; });
    }
    static bool IsNotANumber(V v) {
        if constexpr (std::is_floating_point_v<V>)
            return std::isnan(v);
        else
            return false;
    }

    std::vector<V> m_Values;
    std::vector<UInt32> m_Order;
};

/// A break given as a number in the value type V: for whole numbers the least value not below it, so that a
/// value falls in the same class as it does by its number; clamped to the range of V.
template <typename V>
V BreakAs(Float64 b) {
    if constexpr (std::is_floating_point_v<V>) {
        return V(b);
    } else {
        using limits = std::numeric_limits<V>;
        const Float64 up = std::ceil(b);
        if (!(up < Float64(limits::max())))
            return limits::max();
        return up <= Float64(limits::lowest()) ? limits::lowest() : V(up);
    }
}

/// The breaks in the type of the values: those of the classification item where it holds that type, so that
/// large 64-bit numbers keep every digit; else the numbers given.
template <typename V>
ClassBreakIndex<V> BreaksAs(const AbstrDataItem* classification, std::span<const Float64> breaks) {
    if (classification &&
        classification->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() == value_traits<V>::id &&
        classification->GetAbstrDomainUnit()->GetCount() == breaks.size())
        return ClassBreakIndex<V>(classification);
    std::vector<V> converted;
    converted.reserve(breaks.size());
    for (Float64 b : breaks)
        converted.push_back(BreakAs<V>(b));
    return ClassBreakIndex<V>(std::span<const V>(converted));
}

} // namespace kel
