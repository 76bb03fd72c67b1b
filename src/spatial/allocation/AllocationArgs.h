// What the allocation operators share in binding their arguments: operators of a fixed number of arguments, the
// type unit of the first argument, and the status parameter of the result.
#pragma once

#include "tree/calculation/operators/Operator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <array>

namespace kel {

/// An operator of N arguments whose classes it holds itself.
template <arg_index N>
class FixedArityOperator : public Operator {
protected:
    FixedArityOperator(AbstrOperGroup& group, const Class* resultClass, const std::array<const Class*, N>& argClasses)
        : Operator(group, resultClass, m_ArgClasses.data(), N), m_ArgClasses(argClasses) {}

private:
    std::array<const Class*, N> m_ArgClasses;
};

/// The default unit of the value type.
template <typename T>
const AbstrUnit* DefaultUnitOf() {
    return Unit<T>::GetStaticClass()->CreateDefault();
}

/// The domain of the land-use type names: a UInt8 unit of fewer than 256 elements; raises otherwise.
const AbstrUnit* LandUseTypeUnit(const TreeItem* typeNames);

/// Writes the text as element 0 of a String parameter.
void WriteStatusText(AbstrDataItem* item, const SharedStr& text);

/// The lower bound of a unit's range, as the offset between its values and their positions.
UInt32 LowerBound(const AbstrUnit* unit);

} // namespace kel
