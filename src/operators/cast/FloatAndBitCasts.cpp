// The conversions from Float64, Float32, UInt4, UInt2 and Bool into every number and packed-bit type.
#include "operators/cast/CastOperators.h"
#include "operators/cast/CastRegistration.h"

namespace kel {

void RegisterConversionsFromFloatsAndBits() {
    static const ConversionBlock<FloatAndBitCastSources, NumberCastTypes> s_Conversions;
}

} // namespace kel
