// The conversions from the integer types into every number and packed-bit type, and the operators that answer to
// these types' names with a unit: the default unit for T() and a unit of T with a unit's metric and projection for
// T(unit).
#include "operators/cast/CastOperators.h"
#include "operators/cast/CastRegistration.h"
#include "operators/element/ElementTypeLists.h"
#include "operators/element/OperatorsOver.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitValueTypes.h"

namespace kel {

namespace {

TreeItem* HeldItem(const TreeItemDualRef& result) {
    return result.GetOld();
}

/// T(): the default unit of T, as an existing item.
template <typename T>
class Default0UnitOperator final : public Operator {
public:
    Default0UnitOperator() : Operator(ValueTypeOperGroup<T>(), Unit<T>::GetStaticClass()) {}
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType&, bool) const override {
        if (!result.GetOld())
            result.SetOld(const_cast<AbstrUnit*>(Unit<T>::GetStaticClass()->CreateDefault()));
        return true;
    }
};

/// T(unit): a new unit of T with the metric and projection of the argument unit, not its range.
template <typename T>
class CastUnitOperator final : public UnaryOperator {
public:
    CastUnitOperator()
        : UnaryOperator(ValueTypeOperGroup<T>(), Unit<T>::GetStaticClass(), AbstrUnit::GetStaticClass()) {}
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool) const override {
        AbstrUnit* unit = Unit<T>::GetStaticClass()->CreateTmpUnit(HeldItem(result));
        result.SetNew(unit);
        unit->DuplFrom(ArgUnit(args, 0));
        return true;
    }
};

} // namespace

void RegisterUnitCasts() {
    static const MadeInOrderOver<CastUnitOperator, ScalarCastTypes> s_UnitCasts;
}

void RegisterConversionsFromIntegers() {
    static const ConversionBlock<IntegerCastSources, NumberCastTypes> s_Conversions;
}

void RegisterDefaultUnitOperators() {
    static const OperatorsOver<Default0UnitOperator, UnitValueTypes> s_DefaultUnitOperators;
}

} // namespace kel
