// "dist" and "sqrdist": the distance and the squared distance of two points, in the default unit of the result
// type, which carries no metric of the points.
#include "operators/element/BinaryAttrOper.h"
#include "operators/element/ElementFunctions.h"
#include "operators/element/ElementTypeLists.h"

namespace kel {

namespace {

struct PointDistanceOperators {
    CogBinaryInstantiation<dist_func, result_default_unit_creator, PointTypes> dist{"dist"};
    CogBinaryInstantiation<sqrdist_func, result_default_unit_creator, PointTypes> sqrdist{"sqrdist"};
};

const PointDistanceOperators s_PointDistanceOperators;

} // namespace

} // namespace kel
