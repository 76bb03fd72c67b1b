// The "Range" property of every ranged unit class: the unit's bounds as one range value.
#pragma once

#include "core/objects/PropDef.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitRange.h"

#include <limits>

namespace kel {

/// Reads the unit's own range as it stands (rules read the prepared one) and sets it as the configuration's: setting
/// marks it configured, so that later changes of the unit leave the calculation cache alone. Texts are "[lower, upper)
/// "; the bounds are taken as written, and saved floats read back exactly.
template <typename T>
class RangeProp final : public PropDef<Unit<T>, Range<T>> {
    using base = PropDef<Unit<T>, Range<T>>;

public:
    RangeProp() : base("Range", set_mode::optional, xml_mode::element, cpy_mode::none, chg_mode::invalidate) {}

    /// The one definition of the unit class of T, made with the class.
    static const RangeProp& Instance();

    Range<T> GetValue(const Unit<T>* unit) const override { return unit->GetRangeDirect(); }
    void SetValue(Unit<T>* unit, typename base::param_type range) const override {
        unit->SetRange(range, c_AllTiles);
        unit->MarkConfiguredRange();
    }
    bool HasNonDefaultValue(const PersistentObject* object) const override { return HasOwnValue(*this->Owner(object)); }
    SharedStr GetValueAsSharedStr(const PersistentObject* object) const override {
        const Unit<T>* unit = this->Owner(object);
        if constexpr (Unit<T>::traits::can_end_past_top) {
            if (unit->EndsPastTopDirect())
                return RangeAsExactString(Range<UInt32>(unit->GetRangeDirect().first, c_PastTopBound));
        }
        return RangeAsExactString(GetValue(unit));
    }
    SharedStr GetRawValueAsSharedStr(const PersistentObject* object) const override {
        return GetValueAsSharedStr(object);
    }
    /// The range that the unit counts with: that of its rule or of the unit it refers to, prepared first. The
    /// unit's own stored range stays empty when another item gives it, which a rule must not take for the range.
    SharedStr GetPreparedValueAsSharedStr(const PersistentObject* object) const override {
        const Unit<T>* unit = this->Owner(object);
        const Range<T> range = unit->GetRange(c_AllTiles);
        if constexpr (Unit<T>::traits::can_end_past_top) {
            if (unit->EndsPastTop())
                return RangeAsExactString(Range<UInt32>(range.first, c_PastTopBound));
        }
        return RangeAsExactString(range);
    }
    void SetValueAsCharArray(PersistentObject* object, const char* text) const override {
        Unit<T>* unit = this->Owner(object);
        if constexpr (Unit<T>::traits::can_end_past_top) {
            // "[0, 256)" on bytes: an upper bound one past the type's values counts them all.
            Range<UInt32> wide;
            bool read = true;
            try {
                RangeFromString(text ? text : "", wide);
            } catch (...) {
                read = false;
            }
            if (read && wide.second == c_PastTopBound && wide.first < c_PastTopBound - 1) {
                unit->SetRangePastTop(T(wide.first));
                unit->MarkConfiguredRange();
                return;
            }
        }
        Range<T> range;
        RangeFromString(text ? text : "", range);
        SetValue(unit, range);
    }

private:
    /// The upper bound that stands one past the largest value of T.
    static constexpr UInt32 c_PastTopBound = [] {
        if constexpr (Unit<T>::traits::can_end_past_top)
            return UInt32(std::numeric_limits<T>::max()) + 1;
        else
            return UInt32(0);
    }();
    /// Configured, or present in a unit that could not make it again and that the configuration declares.
    static bool HasOwnValue(const Unit<T>& unit);
};

} // namespace kel
