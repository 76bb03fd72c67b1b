/*
 * Ties the coordinates of one unit to those of another by a factor and an offset, and composes
 * such ties when the base unit is itself projected. The constructors only store one link. The
 * static functions walk the chain through the caller's projectionOf, which yields the next link
 * from a base unit, and stop at the first null. That walk needs a chain without a cycle, or it
 * would not end.
 */
#include "tree/units/UnitProjection.h"

#include "core/errors/KelException.h"
#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"
#include "core/text/TextConversions.h"

namespace kel {

namespace {

const ProjectionBaseUnit* CheckedBase(const ProjectionBaseUnit* baseUnit) {
    KEL_PRECONDITION(baseUnit != nullptr);
    return baseUnit;
}

/// Refused before the base unit is taken, so that a failed construction leaves the base unit's count alone.
DPoint CheckedFactor(DPoint factor) {
    if (factor.first == 0 || factor.second == 0)
        IllegalSingularity();
    return factor;
}

// Swaps the coordinates when g_cfgColFirst is set: the point (2, 3) is then written as {3, 2}.
void WritePoint(FormattedOutStream& out, DPoint p) {
    out << "{" << (g_cfgColFirst ? p.second : p.first) << ", " << (g_cfgColFirst ? p.first : p.second) << "}";
}

} // namespace

// The Transformation base is initialized before m_BaseUnit, so the factor is checked first.
UnitProjection::UnitProjection(const ProjectionBaseUnit* baseUnit, DPoint offset, DPoint factor)
    : Transformation<double>(offset, CheckedFactor(factor)), m_BaseUnit(CheckedBase(baseUnit)) {}

UnitProjection::UnitProjection(const ProjectionBaseUnit* baseUnit, const Transformation<double>& transformation)
    : Transformation<double>(transformation), m_BaseUnit(CheckedBase(baseUnit)) {}

Transformation<double> UnitProjection::GetCompositeTransform(const UnitProjection* projection,
                                                             ProjectionOfUnitFunc projectionOf) {
    Transformation<double> result;
    // The link nearest the projected unit applies first. Factor 2 with offset 10, followed by
    // factor 3 with offset 1, gives factor 6 and offset 3 * 10 + 1 = 31.
    for (; projection; projection = projectionOf(projection->GetBaseUnit()))
        result = result.FollowedBy(projection->GetTransformation());
    return result;
}

const ProjectionBaseUnit* UnitProjection::GetCompositeBase(const UnitProjection* projection,
                                                           ProjectionOfUnitFunc projectionOf) {
    const ProjectionBaseUnit* base = nullptr;
    // The step uses the base that the body has just set, so the last non-null base remains when
    // the chain ends.
    for (; projection; projection = projectionOf(base))
        base = projection->GetBaseUnit();
    return base;
}

bool UnitProjection::Equal(const UnitProjection* left, const UnitProjection* right, ProjectionOfUnitFunc projectionOf) {
    // A chain of two links can equal a single projection, as only the composites count. A missing
    // side has a null base, which no present projection has.
    return GetCompositeBase(left, projectionOf) == GetCompositeBase(right, projectionOf) &&
           GetCompositeTransform(left, projectionOf) == GetCompositeTransform(right, projectionOf);
}

bool UnitProjection::DirectEqual(const UnitProjection* left, const UnitProjection* right) {
    if (left == right)
        return true;
    return left && right && left->GetBaseUnit() == right->GetBaseUnit() &&
           left->GetTransformation() == right->GetTransformation();
}

SharedStr UnitProjection::AsString() const {
    VectorOutStreamBuff buffer;
    FormattedOutStream out(&buffer);
    WritePoint(out, m_Factor);
    out << "*" << m_BaseUnit->GetName() << "+";
    WritePoint(out, m_Offset);
    return SharedStr(buffer.view());
}

} // namespace kel
