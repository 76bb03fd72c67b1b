// Whether another unit may stand for a unit: as the domain of data, or as its values unit.
#include "tree/units/AbstrUnit.h"

#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitMetric.h"
#include "tree/units/UnitProjection.h"

namespace kel {

namespace {

bool Has(UnifyMode mode, UnifyMode bit) {
    return (UInt32(mode) & UInt32(bit)) != 0;
}

bool IsVoidUnit(const AbstrUnit* unit) {
    return unit->GetDynamicClass() == Unit<Void>::GetStaticClass();
}

/// Builds the message of a failed unification as an error of `a`; raises it under UM_Throw, else hands its text
/// to the caller. Errors while the texts are made are treated alike.
bool UnificationFailure(const AbstrUnit* a, const AbstrUnit* b, const char* kind, const char* reason, UnifyMode mode,
                        SharedStr* text) {
    // With neither UM_Throw nor a text to fill, a plain yes/no question ends here, before names,
    // metrics and projections are turned into strings.
    if (!Has(mode, UM_Throw) && !text)
        return false;
    // The message is made by throwing even when the caller only wants its text, so both ways give
    // the same wording. An exception of a type other than KelException leaves this function
    // whatever the mode.
    try {
        a->throwItemErrorF("%s unification of %s (%s: %s) with %s (%s: %s) is not possible because of %s", kind,
                           a->GetFullNameAsSpelt().c_str(), a->GetMetricAndProjectionStr().c_str(),
                           a->GetValueType()->GetName(), b->GetFullNameAsSpelt().c_str(),
                           b->GetMetricAndProjectionStr().c_str(), b->GetValueType()->GetName(), reason);
    } catch (const KelException& error) {
        if (Has(mode, UM_Throw))
            throw;
        *text = error.GetAsText();
    }
    return false;
}

} // namespace

// UnifyValues hands this to UnitProjection::Equal as a callback. A base that is null or no unit
// gives null, the same answer as a unit without a projection.
const UnitProjection* AbstrUnit::ProjectionOfBaseUnit(const PersistentSharedObj* base) {
    const PersistentObject* object = base;
    if (!object || !object->IsKindOf(AbstrUnit::GetStaticClass()))
        return nullptr;
    return static_cast<const AbstrUnit*>(object)->GetProjection();
}

// Ranges and counts are never compared: two UInt32 units of 100 elements each still fail unless a
// rule below joins them. `other` must not be null, and `text` is written only on a failure without
// UM_Throw.
bool AbstrUnit::UnifyDomain(const AbstrUnit* other, UnifyMode mode, SharedStr* text) const {
    if (other == this)
        return true;
    if (other->IsKindOf(GetDynamicClass())) {
        if (IsVoidUnit(this))
            return true;
        const UInt32 bits = GetValueType()->GetBitSize();
        // Bool, UInt2 and UInt4 units have a fixed number of elements, so the same class already
        // means the same domain. A UInt8 unit, at 8 bits, has a range of its own and must pass the
        // tests below.
        if (bits > 0 && bits < 8)
            return true;
        if (Has(mode, UM_AllowDefaultThis) && IsDefaultUnit())
            return true;
        if (Has(mode, UM_AllowDefaultOther) && other->IsDefaultUnit())
            return true;
        if (UltimateItem() == other->UltimateItem())
            return true;
        return UnificationFailure(this, other, "Domain",
                                  "Domain incompatibiliy due to missing or different calculation rule", mode, text);
    }
    // Reached only when the classes differ; two Void units were accepted above without any flag.
    if (Has(mode, UM_AllowVoidThis) && IsVoidUnit(this))
        return true;
    if (Has(mode, UM_AllowVoidOther) && IsVoidUnit(other))
        return true;
    return UnificationFailure(this, other, "Domain", "Domain incompatibiliy due to different ValueTypes", mode, text);
}

bool AbstrUnit::UnifyValues(const AbstrUnit* other, UnifyMode mode, SharedStr* text) const {
    if (other == this)
        return true;
    // UM_SkipValueTypeCheck lifts this test alone: a Float32 and a Float64 unit then still need
    // equal metrics and projections.
    if (!Has(mode, UM_SkipValueTypeCheck) && !other->IsKindOf(GetDynamicClass()))
        return UnificationFailure(this, other, "Values", "incompatible ValueTypes", mode, text);
    if (Has(mode, UM_AllowDefaultThis) && IsDefaultUnit())
        return true;
    if (Has(mode, UM_AllowDefaultOther) && other->IsDefaultUnit())
        return true;
    if (!MetricsEqual(GetMetric(), other->GetMetric()))
        return UnificationFailure(this, other, "Values", "incompatible Metrics", mode, text);
    if (!UnitProjection::Equal(GetProjection(), other->GetProjection(), &AbstrUnit::ProjectionOfBaseUnit))
        return UnificationFailure(this, other, "Values", "incompatible Projections", mode, text);
    return true;
}

} // namespace kel
