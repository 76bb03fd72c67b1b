#include "operators/element/UnitArithmetic.h"

#include "core/text/Format.h"
#include "operators/element/OperArgs.h"
#include "operators/element/UnitCreators.h"
#include "tree/data/AbstrDataItem.h"

#include <cmath>
#include <limits>

namespace kel {

namespace {

bool IsDimensionless(const UnitMetric* metric) {
    return !metric || (metric->GetFactor() == 1.0 && metric->GetBaseUnits().empty());
}

MetricPtr Shared(const UnitMetric* metric) {
    return IsDimensionless(metric) ? MetricPtr() : MetricPtr(metric);
}

TreeItem* HeldItem(const TreeItemDualRef& result) {
    return result.GetOld();
}

/// A temporary unit of the class, or the one that the holder has from an earlier call.
AbstrUnit* MakeResultUnit(TreeItemDualRef& result, const UnitClass* unitClass) {
    AbstrUnit* unit = unitClass->CreateTmpUnit(HeldItem(result));
    result.SetNew(unit);
    return static_cast<AbstrUnit*>(HeldItem(result));
}

/// Refuses a metric whose factor is not a number, as zero over zero or a power of a negative factor gives, or is
/// infinite, as a unit over one of factor zero gives: every value of the unit would show it as its metric, and no
/// conversion to or from another unit gives a value.
void RefuseFactorThatIsNoNumber(const AbstrOperGroup& group, const UnitMetric* metric, const SharedStr& what) {
    if (!metric)
        return;
    if (std::isnan(metric->GetFactor()))
        group.throwOperErrorF("%s: the metric of the result would have a factor that is not a number", what.c_str());
    if (std::isinf(metric->GetFactor()))
        group.throwOperErrorF("%s: the metric of the result would have an infinite factor", what.c_str());
}

} // namespace

MetricPtr MetricProduct(const UnitMetric* m1, const UnitMetric* m2, Float64 factor) {
    if (factor == 1.0 && IsDimensionless(m2))
        return Shared(m1);
    if (factor == 1.0 && IsDimensionless(m1))
        return Shared(m2);
    SharedPtr<UnitMetric> metric = NewMetric();
    metric->SetFactor(factor);
    metric->SetProduct(m1, m2);
    return MetricPtr(metric.get());
}

MetricPtr MetricQuotient(const UnitMetric* m1, const UnitMetric* m2, Float64 factor) {
    if (factor == 1.0 && IsDimensionless(m2))
        return Shared(m1);
    SharedPtr<UnitMetric> metric = NewMetric();
    metric->SetFactor(factor);
    metric->SetQuotient(m1, m2);
    return MetricPtr(metric.get());
}

bool AbstrBinUnitOperator::CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool) const {
    const AbstrUnit* u1 = ArgUnit(args, 0);
    const AbstrUnit* u2 = ArgUnit(args, 1);
    AbstrUnit* unit = MakeResultUnit(result, m_ResultUnitClass);
    MetricPtr metric = CombineMetrics(u1->GetMetric(), u2->GetMetric());
    RefuseFactorThatIsNoNumber(
        GetGroup(), metric.get(),
        mySSPrintF("the metrics of %s and %s", u1->GetFullNameAsSpelt(), u2->GetFullNameAsSpelt()));
    unit->SetMetric(metric.get());
    return true;
}

AbstrParamUnitOperator::AbstrParamUnitOperator(AbstrOperGroup& group, const UnitClass* unitClass)
    : BinaryOperator(group, unitClass, AbstrDataItem::GetStaticClass(), unitClass) {}

oper_arg_policy AbstrParamUnitOperator::GetArgCalcPolicy(arg_index position) const {
    return position == 0 ? oper_arg_policy::calc_always : Operator::GetArgCalcPolicy(position);
}

bool AbstrParamUnitOperator::CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool) const {
    const TreeItem* param = ArgTreeItem(args, 0);
    CheckVoidDomainDataItem(param, 1);
    const AbstrUnit* unit = ArgUnit(args, 1);
    AbstrUnit* made = MakeResultUnit(result, unit->GetUnitClass());
    const Float64 x = GetFirstFloat64Value(param, 1);
    const UnitMetric* paramMetric = static_cast<const AbstrDataItem*>(param)->GetAbstrValuesUnit()->GetMetric();
    MetricPtr metric = CombineMetrics(paramMetric, unit->GetMetric(), x);
    RefuseFactorThatIsNoNumber(GetGroup(), metric.get(),
                               mySSPrintF("the value %g of %s with the metric of %s", x, param->GetFullNameAsSpelt(),
                                          unit->GetFullNameAsSpelt()));
    made->SetMetric(metric.get());
    return true;
}

UnitPowerOperator::UnitPowerOperator(AbstrOperGroup& group, const UnitClass* unitClass)
    : BinaryOperator(group, unitClass, unitClass, AbstrDataItem::GetStaticClass()) {}

oper_arg_policy UnitPowerOperator::GetArgCalcPolicy(arg_index position) const {
    return position == 1 ? oper_arg_policy::calc_always : Operator::GetArgCalcPolicy(position);
}

bool UnitPowerOperator::CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool) const {
    const TreeItem* param = ArgTreeItem(args, 1);
    CheckVoidDomainDataItem(param, 2);
    const AbstrUnit* unit = ArgUnit(args, 0);
    AbstrUnit* made = MakeResultUnit(result, unit->GetUnitClass());
    const UnitMetric* metric = unit->GetMetric();
    if (IsDimensionless(metric)) {
        made->SetMetric(nullptr);
        return true;
    }
    const Float64 e = GetFirstFloat64Value(param, 2);
    // The factor is raised as such: whole powers of a factor below zero have their value, and a whole power of
    // 1000 is the exact factor that the product of the units gives. A broken power of such a factor has no real
    // value, which would leave the unit a factor that is not a number.
    const Float64 factor = metric->GetFactor();
    const Float64 raised = std::pow(factor, e);
    if (std::isnan(raised) && !std::isnan(factor) && !std::isnan(e))
        GetGroup().throwOperErrorF("the factor %g of %s has no real power %g", factor,
                                   unit->GetFullNameAsSpelt().c_str(), e);
    SharedPtr<UnitMetric> power = NewMetric(metric);
    power->SetFactor(raised);
    // Powers that truncate to 0 stay listed, so they are set in place: SetBaseUnit would drop them. The metric is
    // this operator's own, not yet shared.
    auto& baseUnits = const_cast<std::vector<BaseUnitPower>&>(power->GetBaseUnits());
    for (BaseUnitPower& baseUnit : baseUnits) {
        // A power that an Int32 cannot hold (or a NaN exponent) has no metric; converting it would be undefined.
        const Float64 basePower = std::trunc(Float64(baseUnit.m_Power) * e);
        if (!(basePower >= Float64(std::numeric_limits<std::int32_t>::min()) &&
              basePower <= Float64(std::numeric_limits<std::int32_t>::max())))
            GetGroup().throwOperErrorF("the power %g of %s gives its base unit %s a power out of range", e,
                                       unit->GetFullNameAsSpelt().c_str(), baseUnit.m_Name.c_str());
        baseUnit.m_Power = std::int32_t(basePower);
    }
    RefuseFactorThatIsNoNumber(GetGroup(), power.get(),
                               mySSPrintF("the power %g of %s", e, unit->GetFullNameAsSpelt()));
    made->SetMetric(power.get());
    return true;
}

bool AbstrUnitSqrtOperator::CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool) const {
    const AbstrUnit* unit = ArgUnit(args, 0);
    AbstrUnit* made = MakeResultUnit(result, m_ResultUnitClass);
    const UnitMetric* metric = unit->GetMetric();
    if (IsDimensionless(metric)) {
        made->SetMetric(nullptr);
        return true;
    }
    // A negative factor has no root, which would leave the unit a factor that is not a number.
    if (!(metric->GetFactor() >= 0.0))
        GetGroup().throwOperErrorF("argument %s has a non-square metric", unit->GetFullName().GetStr());
    SharedPtr<UnitMetric> root = NewMetric(metric);
    root->SetFactor(std::sqrt(metric->GetFactor()));
    // The metric is this operator's own, not yet shared; halving keeps the powers non-zero and in order.
    auto& baseUnits = const_cast<std::vector<BaseUnitPower>&>(root->GetBaseUnits());
    for (BaseUnitPower& baseUnit : baseUnits) {
        if (baseUnit.m_Power % 2 != 0)
            GetGroup().throwOperErrorF("argument %s has a non-square metric", unit->GetFullNameAsSpelt().c_str());
        baseUnit.m_Power /= 2;
    }
    made->SetMetric(root.get());
    return true;
}

namespace {

/// The unit roots of the ten number types, built from the last type to the first so that the group lists them in
/// list order.
template <typename... Ts>
struct UnitSqrtSet;
template <>
struct UnitSqrtSet<> {
    explicit UnitSqrtSet(AbstrOperGroup&) {}
};
template <typename T, typename... Rest>
struct UnitSqrtSet<T, Rest...> : UnitSqrtSet<Rest...> {
    explicit UnitSqrtSet(AbstrOperGroup& group) : UnitSqrtSet<Rest...>(group), m_Oper(group) {}
    UnitSqrtOperator<T> m_Oper;
};

// In the group of the element roots of attributes, whose values units they make.
const UnitSqrtSet<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Float32, Float64> s_UnitSqrt{cog_sqrt()};

} // namespace

} // namespace kel
