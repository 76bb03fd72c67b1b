// RD2LatLong, RD2LatLongEd50, RD2LatLongWgs84, RD2LatLongGE and LatLongWgs842RD of point and point-sequence
// attributes, with a DPoint or FPoint unit as the result's values unit. A point is read as (vertical, horizontal):
// (y, x) of the grid, or (latitude, longitude), and written in that order too.
#include "operators/cast/CastOperators.h"
#include "operators/cast/NationalGrid.h"

#include <algorithm>

namespace kel {

namespace {

using national_grid::Coordinates;
using Transform = Coordinates (*)(Coordinates);

/// The conversion of one point by F. From the grid an undefined point fails the range test, and so the whole
/// calculation; to the grid it stays undefined.
template <Transform F, bool ToGrid>
struct PointTransform {
    template <typename P, typename Q>
    static P Apply(const Q& q) {
        if constexpr (ToGrid) {
            if (!IsDefined(q))
                return UNDEFINED_VALUE<P>();
        }
        using C = typename P::field_type;
        const Coordinates r = F({Float64(q.second), Float64(q.first)});
        return P(C(r.vertical), C(r.horizontal));
    }
};

/// The tile kernel: point by point, or per sequence, where an undefined sequence stays undefined.
template <typename T, typename S, typename Policy>
struct TransformKernel {
    static void Tile(element::write_view_t<T> result, element::read_view_t<S> source) {
        if constexpr (point_sequence_type<T>)
            ConvertSequenceTile(result, source, Policy::template Apply<typename T::value_type, typename S::value_type>);
        else
            std::transform(source.begin(), source.end(), result.begin(), Policy::template Apply<T, S>);
    }
};

template <Transform F, bool ToGrid>
class NationalGridGroup {
public:
    explicit NationalGridGroup(const char* name) : m_Group(name) {}

private:
    using Policy = PointTransform<F, ToGrid>;
    template <typename T, typename S>
    using Oper = ConvertAttrOperator<T, S, TransformKernel<T, S, Policy>>;

    CommonOperGroup m_Group;
    Oper<DPoint, DPoint> m_DPointFromDPoint{m_Group, UnitPosition::second};
    Oper<DPolygon, DPolygon> m_DPolygonFromDPolygon{m_Group, UnitPosition::second};
    Oper<DPoint, FPoint> m_DPointFromFPoint{m_Group, UnitPosition::second};
    Oper<DPolygon, FPolygon> m_DPolygonFromFPolygon{m_Group, UnitPosition::second};
    Oper<FPoint, FPoint> m_FPointFromFPoint{m_Group, UnitPosition::second};
    Oper<FPolygon, FPolygon> m_FPolygonFromFPolygon{m_Group, UnitPosition::second};
};

const NationalGridGroup<national_grid::ToLatLong, false> s_RD2LatLong("RD2LatLong");
const NationalGridGroup<national_grid::ToLatLongEd50, false> s_RD2LatLongEd50("RD2LatLongEd50");
const NationalGridGroup<national_grid::ToLatLongWgs84, false> s_RD2LatLongWgs84("RD2LatLongWgs84");
const NationalGridGroup<national_grid::ToLatLongGE, false> s_RD2LatLongGE("RD2LatLongGE");
const NationalGridGroup<national_grid::FromLatLongWgs84, true> s_LatLongWgs842RD("LatLongWgs842RD");

} // namespace

} // namespace kel
