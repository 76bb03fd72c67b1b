// Products, quotients and powers of units: mul(unitA, unitB), div(unitA, unitB), mul(param, unit),
// div(param, unit) and pow(unit, param). Each makes a new temporary unit whose metric combines those of the
// arguments; the unit is complete when the result is made, so there is nothing to calculate afterwards.
#pragma once

#include "core/objects/SharedPtr.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitMetric.h"

namespace kel {

using MetricPtr = SharedPtr<const UnitMetric>;

/// A new metric, held from the start: dimensionless, or a copy of the given one.
inline SharedPtr<UnitMetric> NewMetric(const UnitMetric* copyOf = nullptr) {
    return SharedPtr<UnitMetric>(copyOf ? new UnitMetric(*copyOf) : new UnitMetric());
}

/// factor * m1 * m2; an argument metric is shared where the result equals it, none when it is dimensionless.
MetricPtr MetricProduct(const UnitMetric* m1, const UnitMetric* m2, Float64 factor);
/// factor * m1 / m2, likewise.
MetricPtr MetricQuotient(const UnitMetric* m1, const UnitMetric* m2, Float64 factor);

struct MulMetricFunctor {
    static MetricPtr Combine(const UnitMetric* m1, const UnitMetric* m2, Float64 factor) {
        return MetricProduct(m1, m2, factor);
    }
};
struct DivMetricFunctor {
    static MetricPtr Combine(const UnitMetric* m1, const UnitMetric* m2, Float64 factor) {
        return MetricQuotient(m1, m2, factor);
    }
};

/// The unit of one unit class combined with another: a new unit of the registered result class.
class AbstrBinUnitOperator : public BinaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override;

protected:
    AbstrBinUnitOperator(AbstrOperGroup& group, const UnitClass* resultClass, const UnitClass* arg1,
                         const UnitClass* arg2)
        : BinaryOperator(group, resultClass, arg1, arg2), m_ResultUnitClass(resultClass) {}
    virtual MetricPtr CombineMetrics(const UnitMetric* m1, const UnitMetric* m2) const = 0;

private:
    const UnitClass* m_ResultUnitClass;
};

template <typename F>
class BinUnitOperator final : public AbstrBinUnitOperator {
public:
    BinUnitOperator(AbstrOperGroup& group, const UnitClass* resultClass, const UnitClass* arg1, const UnitClass* arg2)
        : AbstrBinUnitOperator(group, resultClass, arg1, arg2) {}

protected:
    MetricPtr CombineMetrics(const UnitMetric* m1, const UnitMetric* m2) const override {
        return F::Combine(m1, m2, 1.0);
    }
};

/// The "mul" and "div" operators of one pair of unit types, R the result type.
template <typename R, typename A, typename B>
struct BinUnitOperPair {
    BinUnitOperPair(AbstrOperGroup& mul, AbstrOperGroup& div)
        : m_Mul(mul, Unit<R>::GetStaticClass(), Unit<A>::GetStaticClass(), Unit<B>::GetStaticClass()),
          m_Div(div, Unit<R>::GetStaticClass(), Unit<A>::GetStaticClass(), Unit<B>::GetStaticClass()) {}
    BinUnitOperator<MulMetricFunctor> m_Mul;
    BinUnitOperator<DivMetricFunctor> m_Div;
};

/// mul(param, unit) and div(param, unit): the unit's class, the metric scaled by the parameter's value and combined
/// with the metric of the parameter's values unit. The parameter is calculated already when the result is made.
class AbstrParamUnitOperator : public BinaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override;
    oper_arg_policy GetArgCalcPolicy(arg_index position) const override;

protected:
    AbstrParamUnitOperator(AbstrOperGroup& group, const UnitClass* unitClass);
    /// The metric of the result from the parameter's value x and the metrics of its values unit and of the unit.
    virtual MetricPtr CombineMetrics(const UnitMetric* paramMetric, const UnitMetric* unitMetric, Float64 x) const = 0;
};

/// The product (MulMetricFunctor) or the quotient (DivMetricFunctor) of a parameter and a unit.
template <typename F>
class ParamUnitOperator final : public AbstrParamUnitOperator {
public:
    ParamUnitOperator(AbstrOperGroup& group, const UnitClass* unitClass) : AbstrParamUnitOperator(group, unitClass) {}

protected:
    MetricPtr CombineMetrics(const UnitMetric* paramMetric, const UnitMetric* unitMetric, Float64 x) const override {
        return F::Combine(paramMetric, unitMetric, x);
    }
};

/// pow(unit, param): the metric's factor raised to the value, and every power multiplied by it and truncated.
class UnitPowerOperator final : public BinaryOperator {
public:
    UnitPowerOperator(AbstrOperGroup& group, const UnitClass* unitClass);
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override;
    oper_arg_policy GetArgCalcPolicy(arg_index position) const override;
};

/// sqrt(unit): a unit of the result class whose metric is the square root of the argument's: the factor's root
/// and every power halved. A base unit with an odd power raises the group's error "argument %s has a
/// non-square metric"; a dimensionless argument gives a unit without metric.
class AbstrUnitSqrtOperator : public UnaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override;

protected:
    AbstrUnitSqrtOperator(AbstrOperGroup& group, const UnitClass* resultClass, const UnitClass* argClass)
        : UnaryOperator(group, resultClass, argClass), m_ResultUnitClass(resultClass) {}

private:
    const UnitClass* m_ResultUnitClass;
};

/// The root of a unit of type T: Float32 for the 8- and 16-bit types and Float32, Float64 for the others.
template <typename T>
class UnitSqrtOperator final : public AbstrUnitSqrtOperator {
public:
    using result_type = std::conditional_t<(sizeof(T) <= 2 || std::is_same_v<T, Float32>), Float32, Float64>;
    explicit UnitSqrtOperator(AbstrOperGroup& group)
        : AbstrUnitSqrtOperator(group, Unit<result_type>::GetStaticClass(), Unit<T>::GetStaticClass()) {}
};

/// The three parameter operators of one unit type.
template <typename T>
struct ParamUnitOpers {
    ParamUnitOpers(AbstrOperGroup& mul, AbstrOperGroup& div, AbstrOperGroup& pow)
        : m_Mul(mul, Unit<T>::GetStaticClass()), m_Div(div, Unit<T>::GetStaticClass()),
          m_Pow(pow, Unit<T>::GetStaticClass()) {}
    ParamUnitOperator<MulMetricFunctor> m_Mul;
    ParamUnitOperator<DivMetricFunctor> m_Div;
    UnitPowerOperator m_Pow;
};

} // namespace kel
