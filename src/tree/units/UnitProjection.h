// The affine tie of the coordinates of a point unit to those of the unit it is projected onto.
#pragma once

#include "core/objects/PersistentObject.h"
#include "core/objects/SharedPtr.h"
#include "core/text/SharedStr.h"
#include "core/values/Shapes.h"

namespace kel {

/// Maps a point p to factor * p + offset, coordinate by coordinate.
template <typename T>
struct Transformation {
    Point<T> m_Offset{0, 0};
    Point<T> m_Factor{1, 1};

    constexpr Transformation() = default;
    constexpr Transformation(Point<T> offset, Point<T> factor) : m_Offset(offset), m_Factor(factor) {}

    constexpr Point<T> Apply(Point<T> p) const {
        return {m_Factor.first * p.first + m_Offset.first, m_Factor.second * p.second + m_Offset.second};
    }
    /// This transformation followed by `next`: a point is mapped by this one first.
    constexpr Transformation FollowedBy(const Transformation& next) const {
        return {next.Apply(m_Offset), {m_Factor.first * next.m_Factor.first, m_Factor.second * next.m_Factor.second}};
    }
    /// Exact equality of all four numbers.
    friend constexpr bool operator==(const Transformation&, const Transformation&) = default;
};

/// What a projection is tied to. Units are shared objects; the name of a base unit shows in the projection's text.
using ProjectionBaseUnit = PersistentSharedObj;

class UnitProjection;
/// Gives the projection that a base unit itself has, or null when it has none; this is how chains are followed.
using ProjectionOfUnitFunc = const UnitProjection* (*)(const ProjectionBaseUnit* unit);

/// A projection onto a base unit, which may itself be projected; the projections along that chain compose to one
/// transformation onto the unit at its end. The transformation maps a coordinate of the projected unit to one of
/// the base unit. The base unit is held for the life of the projection.
class UnitProjection : public PersistentSharedObj, public Transformation<double> {
public:
    /// Raises "Transformation: illegal singular factor" when either coordinate of the factor is 0.
    UnitProjection(const ProjectionBaseUnit* baseUnit, DPoint offset, DPoint factor);
    /// Stores both as they are.
    UnitProjection(const ProjectionBaseUnit* baseUnit, const Transformation<double>& transformation);
    UnitProjection(const UnitProjection& other) = default;
    UnitProjection& operator=(const UnitProjection&) = delete;

    const ProjectionBaseUnit* GetBaseUnit() const { return m_BaseUnit.get(); }
    const Transformation<double>& GetTransformation() const { return *this; }

    /// The transformation from the projected unit to the unit at the end of the chain that starts at `projection`;
    /// the identity for a missing projection.
    static Transformation<double> GetCompositeTransform(const UnitProjection* projection,
                                                        ProjectionOfUnitFunc projectionOf);
    /// The unit at the end of the chain; null for a missing projection.
    static const ProjectionBaseUnit* GetCompositeBase(const UnitProjection* projection,
                                                      ProjectionOfUnitFunc projectionOf);
    /// Projections measure points alike when their composite transformations are exactly equal and they end at
    /// the very same unit. Either may be missing; two missing ones are equal, a missing one equals no present one.
    static bool Equal(const UnitProjection* left, const UnitProjection* right, ProjectionOfUnitFunc projectionOf);
    /// The same object, or both present with the very same base unit and exactly the same transformation; no
    /// chain is followed.
    static bool DirectEqual(const UnitProjection* left, const UnitProjection* right);

    /// "{f, f}*base+{o, o}": the factor point, the name of the base unit and the offset point, each point in the
    /// configured coordinate order.
    SharedStr AsString() const;

private:
    SharedPtr<const ProjectionBaseUnit> m_BaseUnit;
};

} // namespace kel
