// The conversions between the point types, coordinate by coordinate, and between the point-sequence types, point by
// point: SPoint(x), DPoint(x), DPolygon(x) ... and their convert and lookup forms.
#include "operators/cast/CastOperators.h"
#include "operators/element/ElementTypeLists.h"

namespace kel {

namespace {

const ConversionsBetween<PointTypes, PointTypes> s_PointConversions;
const ConversionsBetween<Polygons, Polygons> s_PointSequenceConversions;

} // namespace

} // namespace kel
