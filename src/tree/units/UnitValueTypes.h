// The 21 value types that have units, in the order in which their unit classes are made.
#pragma once

#include "core/values/ValueTraits.h"

namespace kel {

using UnitValueTypes = type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Float32, Float64, SPoint,
                                 IPoint, WPoint, UPoint, DPoint, FPoint, Bool, UInt2, UInt4, SharedStr, Void>;

} // namespace kel
