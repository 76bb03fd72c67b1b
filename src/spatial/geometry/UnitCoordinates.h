// Where the points of a unit lie: a unit's projections tie its coordinates to those of the unit at their end, in
// which points of different units can be compared. Units without any projection hold the same coordinates as the
// same numbers.
#pragma once

#include "tree/data/AbstrDataItem.h"
#include "tree/units/AbstrUnit.h"
#include "tree/units/UnitProjection.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kel::unit_coordinates {

/// From the unit's coordinates to those of the unit at the end of its projections.
inline Transformation<double> ToWorld(const AbstrUnit* unit) {
    return UnitProjection::GetCompositeTransform(unit->GetProjection(), &AbstrUnit::ProjectionOfBaseUnit);
}

/// The unit whose coordinates the unit's points finally measure: the end of its projections, itself without one.
inline const AbstrUnit* WorldUnitOf(const AbstrUnit* unit) {
    auto* base = dynamic_cast<const AbstrUnit*>(
        UnitProjection::GetCompositeBase(unit->GetProjection(), &AbstrUnit::ProjectionOfBaseUnit));
    return base ? base : unit;
}

inline Transformation<double> Inverse(const Transformation<double>& t) {
    return {{-t.m_Offset.first / t.m_Factor.first, -t.m_Offset.second / t.m_Factor.second},
            {1 / t.m_Factor.first, 1 / t.m_Factor.second}};
}

/// Whether the points of the two items' values units are to be compared through their projections: false when
/// neither unit is projected, or when one is the default unit of its type (a cast's result, say), whose numbers
/// name no coordinates of their own and are taken as they stand. Raises, naming `what` and `other`, when a
/// projection is involved and the two units end in different coordinates.
inline bool ThroughProjections(const AbstrDataItem* points, const char* what, const AbstrDataItem* others,
                               const char* other) {
    const AbstrUnit* unit = points->GetAbstrValuesUnit();
    const AbstrUnit* otherUnit = others->GetAbstrValuesUnit();
    if (!unit->GetProjection() && !otherUnit->GetProjection())
        return false;
    if (unit->IsDefaultUnit() || otherUnit->IsDefaultUnit())
        return false;
    const AbstrUnit* base = WorldUnitOf(unit);
    const AbstrUnit* otherBase = WorldUnitOf(otherUnit);
    if (base != otherBase && base->GetUltimateItem() != otherBase->GetUltimateItem())
        points->throwItemErrorF("ProjectionBase %s of the %s incompatible with ProjectionBase %s of the %s",
                                base->GetName(), what, otherBase->GetName(), other);
    return true;
}

/// From the coordinates of the points' values unit to those of the others', when the two differ: nothing when the
/// numbers can be compared as they are. Raises as `ThroughProjections` does.
inline std::optional<Transformation<double>> Between(const AbstrDataItem* points, const char* what,
                                                     const AbstrDataItem* others, const char* other) {
    if (!ThroughProjections(points, what, others, other))
        return std::nullopt;
    const Transformation<double> from = ToWorld(points->GetAbstrValuesUnit());
    const Transformation<double> to = ToWorld(others->GetAbstrValuesUnit());
    if (from == to)
        return std::nullopt;
    return from.FollowedBy(Inverse(to));
}

/// The points mapped by the transformation; undefined points stay undefined.
template <typename P, typename Points>
std::vector<P> Mapped(const Points& points, const Transformation<double>& t) {
    using T = typename P::field_type;
    std::vector<P> mapped(points.size());
    std::transform(points.begin(), points.end(), mapped.begin(), [&](const P& p) {
        if (p.first == T(c_UndefinedNumber) && p.second == T(c_UndefinedNumber))
            return p;
        const DPoint q = t.Apply(DPoint(p.first, p.second));
        return P(T(q.first), T(q.second));
    });
    return mapped;
}

} // namespace kel::unit_coordinates
