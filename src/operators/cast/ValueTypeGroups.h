// One operator group per value type, named after it: UInt32(x), Float64(x), DPoint(x), String(x), Void ...
// Casts, unit casts, default units and other operators that answer to a value type's name register there.
#pragma once

#include "core/objects/ValueClass.h"
#include "core/objects/ValueWrap.h"
#include "tree/calculation/operators/OperGroups.h"

namespace kel {

/// The group of value type T, made on the first request; every request answers the same group.
template <typename T>
CommonOperGroup& ValueTypeOperGroup() {
    static CommonOperGroup group(ValueWrap<T>::GetStaticClass()->GetID(), oper_policy::none);
    return group;
}

} // namespace kel
