// The tie of a unit's coordinates to the world coordinates of a map.
#pragma once

#include "tree/units/AbstrUnit.h"
#include "tree/units/UnitProjection.h"

namespace kel {

inline const UnitProjection* ProjectionOfUnit(const ProjectionBaseUnit* unit) {
    auto* u = dynamic_cast<const AbstrUnit*>(unit);
    return u ? u->GetProjection() : nullptr;
}

/// From the unit's coordinates to those of the unit at the end of its projections.
inline Transformation<double> ToWorldTransformation(const AbstrUnit* unit) {
    return UnitProjection::GetCompositeTransform(unit->GetProjection(), &ProjectionOfUnit);
}

/// The unit whose coordinates a map of this unit's points is drawn in: the end of its projections.
inline const AbstrUnit* WorldUnitOf(const AbstrUnit* unit) {
    auto* base =
        dynamic_cast<const AbstrUnit*>(UnitProjection::GetCompositeBase(unit->GetProjection(), &ProjectionOfUnit));
    return base ? base : unit;
}

} // namespace kel
