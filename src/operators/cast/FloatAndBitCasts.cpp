// The conversions between the number and packed-bit types into Float32, Float64, Bool, UInt2 and UInt4.
#include "operators/cast/CastOperators.h"
#include "operators/element/ElementTypeLists.h"

namespace kel {

namespace {

using FloatAndBitTargets = type_list<UInt4, UInt2, Float32, Float64, Bool>;

const ConversionsBetween<FloatAndBitTargets, ScalarCastTypes> s_FloatAndBitConversions;

} // namespace

} // namespace kel
