// The conversions between the point types, coordinate by coordinate, and between the point-sequence types, point by
// point: SPoint(x), DPoint(x), DPolygon(x) ... and their convert and lookup forms.
#include "operators/cast/CastOperators.h"
#include "operators/cast/CastRegistration.h"

namespace kel {

void RegisterPointConversions() {
    static const ConversionBlock<PointCastTypes, PointCastTypes> s_Conversions;
}

void RegisterPointSequenceConversions() {
    static const ConversionBlock<PolygonCastTypes, PolygonCastTypes> s_Conversions;
}

} // namespace kel
