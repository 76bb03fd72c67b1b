/*
 * Defines the properties of a unit as stateless adapters: each reads its value from the unit on
 * request, and only the format can be written back through its definition.
 */
#include "tree/units/UnitProps.h"

#include "core/objects/PropDef.h"
#include "core/platform/Memory.h"
#include "tree/units/AbstrUnit.h"

namespace kel {

namespace {

class FormatPropDef final : public PropDef<AbstrUnit, TokenID> {
public:
    FormatPropDef()
        : PropDef("Format", set_mode::optional, xml_mode::element, cpy_mode::all, chg_mode::none, false, true, false) {}
    TokenID GetValue(const AbstrUnit* unit) const override { return unit->GetFormat(); }
    void SetValue(AbstrUnit* unit, TokenID format) const override { unit->SetFormat(format); }
};

// The text is asked of the unit at each read, so no copy is kept here that could become stale.
class MetricPropDef final : public ReadOnlyPropDef<AbstrUnit, SharedStr> {
public:
    MetricPropDef() : ReadOnlyPropDef("Metric", set_mode::none, xml_mode::none) {}
    SharedStr GetValue(const AbstrUnit* unit) const override { return unit->GetMetricStr(); }
};

class ProjectionPropDef final : public ReadOnlyPropDef<AbstrUnit, SharedStr> {
public:
    ProjectionPropDef() : ReadOnlyPropDef("Projection", set_mode::none, xml_mode::none) {}
    SharedStr GetValue(const AbstrUnit* unit) const override { return unit->GetProjectionStr(); }
};

// Gives the ID of the unit's value class, which must not be null here. The class offers no setter,
// although its set mode is construction.
class ValueTypePropDef final : public ReadOnlyPropDef<AbstrUnit, TokenID> {
public:
    ValueTypePropDef() : ReadOnlyPropDef("ValueType", set_mode::construction, xml_mode::signature) {}
    TokenID GetValue(const AbstrUnit* unit) const override { return unit->GetValueType()->GetID(); }
};

} // namespace

// Function-local statics are initialized in this order on the first call; later calls make nothing
// new.
void MakeAbstrUnitProps() {
    static Immortal<FormatPropDef> s_Format;
    static Immortal<MetricPropDef> s_Metric;
    static Immortal<ProjectionPropDef> s_Projection;
    static Immortal<ValueTypePropDef> s_ValueType;
}

} // namespace kel
