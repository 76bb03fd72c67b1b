// The type lists of the element operators, in the order in which a group tries and lists its operators.
#pragma once

#include "core/values/ValueTraits.h"

namespace kel {

using IntegerTypes = type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64>;
using FloatTypes = type_list<Float32, Float64>;
using BitTypes = type_list<Bool, UInt2, UInt4>;
using PointTypes = type_list<SPoint, IPoint, WPoint, UPoint, DPoint, FPoint>;
using NumericTypes = type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Float32, Float64>;
using ArithmeticTypes = type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Float32, Float64, SPoint,
                                  IPoint, WPoint, UPoint, DPoint, FPoint>;
using OrderedTypes = type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4, Float32,
                               Float64, SharedStr>;
using EqualityTypes = type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4, Float32,
                                Float64, SharedStr, SPoint, IPoint, WPoint, UPoint, DPoint, FPoint>;
using BitwiseTypes = type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4>;
/// The scalar types that cast into each other: numbers and packed bits.
using ScalarCastTypes =
    type_list<UInt64, UInt32, UInt16, UInt8, UInt4, UInt2, Int64, Int32, Int16, Int8, Float32, Float64, Bool>;

} // namespace kel
