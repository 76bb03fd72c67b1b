// The casts between the point types, coordinate by coordinate: SPoint(x), DPoint(x) ... for points of any type.
#include "operators/cast/CastOperators.h"
#include "operators/element/ElementTypeLists.h"

#include <tuple>

namespace kel {

namespace {

template <typename P>
struct PointCastsTo {
    CastsFromList<P, PointTypes> m_Casts;
};

const std::tuple<PointCastsTo<SPoint>, PointCastsTo<WPoint>, PointCastsTo<IPoint>, PointCastsTo<UPoint>,
                 PointCastsTo<FPoint>, PointCastsTo<DPoint>>
    s_PointCasts;

} // namespace

} // namespace kel
