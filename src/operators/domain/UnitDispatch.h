// Calling typed code for a unit known only as AbstrUnit, for the value types of a list.
#pragma once

#include "core/values/ValueTraits.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

namespace kel {

/// Calls f with the unit as its own Unit<T> when its type is in the list; false when it is not.
template <typename... Ts, typename F>
bool DispatchUnit(type_list<Ts...>, const AbstrUnit* unit, F&& f) {
    const UnitClass* unitClass = unit->GetUnitClass();
    return ((unitClass == Unit<Ts>::GetStaticClass() ? (f(static_cast<const Unit<Ts>*>(unit)), true) : false) || ...);
}

/// The values of the elements of a counted unit by their ordinal: lower bound plus the ordinal for unsigned
/// integers, the point at that position row by row for grids, the ordinal itself for packed values.
template <typename T>
class OrdinalValues {
public:
    explicit OrdinalValues(const Unit<T>* unit) {
        if constexpr (!IsInList<T>(Bits{}))
            m_Range = unit->GetRange(c_AllTiles);
    }
    T operator()(UInt32 ordinal) const {
        if constexpr (IsInList<T>(Bits{}))
            return T(UInt8(ordinal));
        else
            return GetValueAtIndex(m_Range, ordinal);
    }

private:
    struct NoRange {};
    [[no_unique_address]] std::conditional_t<IsInList<T>(Bits{}), NoRange, Range<T>> m_Range;
};

using CountedUnitTypes = type_list<UInt32, UInt16, UInt8, UInt64, SPoint, WPoint, IPoint, UPoint, Bool, UInt2, UInt4>;

} // namespace kel
