#include "operators/element/UnitCreators.h"

#include "core/objects/ValueClass.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/units/UnitMetric.h"
#include "tree/units/UnitProjection.h"

namespace kel {

namespace {

bool IsProperMetric(const UnitMetric* metric) {
    return metric && !MetricsEqual(metric, nullptr);
}

SharedStr MetricText(const AbstrUnit* unit) {
    return unit->GetMetric() ? unit->GetMetricStr() : SharedStr("");
}

SharedStr ProjectionText(const AbstrUnit* unit) {
    return unit->GetProjection() ? unit->GetProjectionStr() : SharedStr("");
}

} // namespace

void ThrowIncompatibleUnits(const char* aspect, arg_index first, const AbstrOperGroup& group, WeakStr firstText,
                            arg_index other, WeakStr otherText) {
    group.throwOperErrorF("Arguments must have compatible units, but arg%d has %s %s and arg%d has %s %s", first + 1,
                          aspect, firstText.c_str(), other + 1, aspect, otherText.c_str());
}

UnitRefPtr SelectCompatibleValuesUnit(arg_index& first, const AbstrOperGroup& group, const ArgSeqType& args) {
    return UnitRefPtr(ChooseCompatibleValuesUnit(first, group, args));
}

const AbstrUnit* ChooseCompatibleValuesUnit(arg_index& first, const AbstrOperGroup& group, const ArgSeqType& args) {
    const AbstrUnit* chosen = ArgDataItem(args, first)->GetAbstrValuesUnit();
    const AbstrUnit* metricUnit = chosen;
    arg_index metricArg = first;
    const AbstrUnit* projectionUnit = chosen;
    arg_index projectionArg = first;
    const arg_index n = arg_index(args.size());
    for (arg_index i = first + 1; i < n; ++i) {
        const AbstrUnit* unit = ArgDataItem(args, i)->GetAbstrValuesUnit();
        // The unit that gave the kept metric and projection agrees with itself in every aspect and changes no
        // choice: most arguments of a rule share their values unit.
        if (unit == metricUnit && unit == projectionUnit)
            continue;
        if (unit->GetValueType() != chosen->GetValueType())
            ThrowIncompatibleUnits("ValueType", first, group, SharedStr(chosen->GetValueType()->GetID().GetStr()), i,
                                   SharedStr(unit->GetValueType()->GetID().GetStr()));
        if (IsProperMetric(unit->GetMetric())) {
            if (!IsProperMetric(metricUnit->GetMetric())) {
                chosen = metricUnit = unit;
                metricArg = i;
            } else if (!(*metricUnit->GetMetric() == *unit->GetMetric()))
                ThrowIncompatibleUnits("Metric", metricArg, group, MetricText(metricUnit), i, MetricText(unit));
        }
        // Projections agree when they put points at the same places at the end of their chains, as the unification
        // of a declared values unit decides: a grid placed on a placed grid measures like one placed at once on the
        // unit where both chains end.
        if (const UnitProjection* projection = unit->GetProjection()) {
            if (!projectionUnit->GetProjection()) {
                chosen = projectionUnit = unit;
                projectionArg = i;
            } else if (!UnitProjection::Equal(projectionUnit->GetProjection(), projection,
                                              &AbstrUnit::ProjectionOfBaseUnit)) {
                ThrowIncompatibleUnits("Projection", projectionArg, group, ProjectionText(projectionUnit), i,
                                       ProjectionText(unit));
            }
        }
    }
    first = metricArg;
    return chosen;
}

UnitRefPtr count_unit_creator::operator()(const AbstrOperGroup&, const ArgSeqType& args) const {
    const ValueClass* counted = ArgDataItem(args, 0)->GetAbstrDomainUnit()->GetValueType();
    return UnitRefPtr(UnitClass::Find(counted->GetCrdClass())->CreateDefault());
}

UnitRefPtr CreateCastValuesUnit(const UnitClass* target, const ArgSeqType& args) {
    const AbstrUnit* values = ArgDataItem(args, 0)->GetAbstrValuesUnit();
    const AbstrUnit* defaultUnit = target->CreateDefault();
    if (values->UnifyValues(defaultUnit, UM_SkipValueTypeCheck))
        return UnitRefPtr(defaultUnit);
    AbstrUnit* made = target->CreateTmpUnit(nullptr);
    UnitRefPtr result(made);
    made->DuplFrom(values);
    return result;
}

const AbstrUnit* FindPlainOperandsUnit(const ArgSeqType& args) {
    const AbstrUnit* first = ArgDataItem(args, 0)->GetAbstrValuesUnit();
    const AbstrUnit* second = ArgDataItem(args, 1)->GetAbstrValuesUnit();
    // Of a type's plain unit with itself the unit operator would make a new unit of that type without a metric,
    // one for every rule that multiplies plain values; that unit is the plain unit, as a sum's is.
    if (first == second && first->IsDefaultUnit() && !IsProperMetric(first->GetMetric()))
        return first;
    return nullptr;
}

UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) {
    if (const AbstrUnit* plain = FindPlainOperandsUnit(args))
        return UnitRefPtr(plain);
    const TreeItem* units[2] = {ArgDataItem(args, 0)->GetAbstrValuesUnit(), ArgDataItem(args, 1)->GetAbstrValuesUnit()};
    SharedPtr<TreeItem> made = group.CreateResultItem(args.GetStack(), units);
    return UnitRefPtr(static_cast<const AbstrUnit*>(made.get()));
}

} // namespace kel
