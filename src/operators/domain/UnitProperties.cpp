// The properties of a unit as values: NrOfRows (also written #unit), LowerBound, UpperBound, BoundRange,
// BoundCenter, GetMetricFactor, GetProjectionFactor and GetProjectionOffset each give a parameter of one value;
// GetProjectionBase gives the unit at the end of the unit's chain of projections.
#include "operators/element/ElementTypeLists.h"
#include "operators/element/OperArgs.h"
#include "operators/element/OperatorsOver.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitMetric.h"
#include "tree/units/UnitProjection.h"

#include <type_traits>

namespace kel {

namespace {

constexpr oper_arg_policy s_UnitArgPolicy[1] = {oper_arg_policy::calc_never};

CommonOperGroup& NrOfRowsGroup() {
    static CommonOperGroup group("NrOfRows");
    return group;
}
CommonOperGroup& LowerBoundGroup() {
    static CommonOperGroup group("LowerBound");
    return group;
}
CommonOperGroup& UpperBoundGroup() {
    static CommonOperGroup group("UpperBound");
    return group;
}
CommonOperGroup& BoundRangeGroup() {
    static CommonOperGroup group("BoundRange");
    return group;
}
CommonOperGroup& BoundCenterGroup() {
    static CommonOperGroup group("BoundCenter");
    return group;
}
SpecialOperGroup& MetricFactorGroup() {
    static SpecialOperGroup group("GetMetricFactor", 1, s_UnitArgPolicy, oper_policy::none);
    return group;
}
SpecialOperGroup& ProjectionFactorGroup() {
    static SpecialOperGroup group("GetProjectionFactor", 1, s_UnitArgPolicy, oper_policy::none);
    return group;
}
SpecialOperGroup& ProjectionOffsetGroup() {
    static SpecialOperGroup group("GetProjectionOffset", 1, s_UnitArgPolicy, oper_policy::none);
    return group;
}
SpecialOperGroup& ProjectionBaseGroup() {
    static SpecialOperGroup group("GetProjectionBase", 1, s_UnitArgPolicy,
                                  oper_policy::existing_result | oper_policy::dynamic_result_class);
    return group;
}

Transformation<double> CompositeTransform(const AbstrUnit& unit) {
    return UnitProjection::GetCompositeTransform(unit.GetProjection(), &AbstrUnit::ProjectionOfBaseUnit);
}

// ---- the arithmetic of the bounds

/// The difference of two bounds in the width of their type: it wraps when it does not fit.
template <typename C>
C Difference(C lower, C upper) {
    if constexpr (std::is_integral_v<C>) {
        using U = std::make_unsigned_t<C>;
        return C(U(U(upper) - U(lower)));
    } else
        return upper - lower;
}

/// The exact middle of two bounds: for integers their sum halved toward zero without overflow, for floats the
/// sum times one half in extended precision.
template <typename C>
C Middle(C lower, C upper) {
    if constexpr (std::is_integral_v<C>)
        return C((__int128(lower) + __int128(upper)) / 2);
    else
        return C((static_cast<long double>(lower) + static_cast<long double>(upper)) * 0.5L);
}

template <typename T, typename F>
T PerCoordinate(const T& a, const T& b, F f) {
    if constexpr (IsInList<T>(Points{}))
        return T(f(a.first, b.first), f(a.second, b.second));
    else
        return f(a, b);
}

// ---- the properties, one functor each: the result type, whether the result keeps the unit as values unit

template <typename T>
struct NrOfRowsProp {
    using Result = UInt32;
    static constexpr bool keeps_unit = false;
    // A range whose bounds are all undefined gives the undefined count without raising; as a count it is
    // refused on its unit, the one argument, so that no rule takes it for a number of elements.
    static Result Get(const Unit<T>& unit) {
        const SizeT count = unit.GetCount(false, c_AllTiles);
        if (count == c_UndefinedCount)
            RefuseArgument(&unit, 1, "Cardinality is undefined");
        return count;
    }
};
template <typename T>
struct LowerBoundProp {
    using Result = T;
    static constexpr bool keeps_unit = true;
    static Result Get(const Unit<T>& unit) { return unit.GetRange(c_AllTiles).first; }
};
template <typename T>
struct UpperBoundProp {
    using Result = T;
    static constexpr bool keeps_unit = true;
    static Result Get(const Unit<T>& unit) { return unit.GetRange(c_AllTiles).second; }
};
template <typename T>
struct BoundRangeProp {
    using Result = T;
    static constexpr bool keeps_unit = true;
    static Result Get(const Unit<T>& unit) {
        const Range<T> r = unit.GetRange(c_AllTiles);
        return PerCoordinate(r.first, r.second, [](auto l, auto u) { return Difference(l, u); });
    }
};
template <typename T>
struct BoundCenterProp {
    using Result = T;
    static constexpr bool keeps_unit = true;
    static Result Get(const Unit<T>& unit) {
        const Range<T> r = unit.GetRange(c_AllTiles);
        return PerCoordinate(r.first, r.second, [](auto l, auto u) { return Middle(l, u); });
    }
};
template <typename T>
struct MetricFactorProp {
    using Result = Float64;
    static constexpr bool keeps_unit = false;
    static Result Get(const Unit<T>& unit) {
        const UnitMetric* metric = unit.GetMetric();
        return metric ? metric->GetFactor() : 1.0;
    }
};
template <typename T>
struct ProjectionFactorProp {
    using Result = DPoint;
    static constexpr bool keeps_unit = false;
    static Result Get(const Unit<T>& unit) { return CompositeTransform(unit).m_Factor; }
};
template <typename T>
struct ProjectionOffsetProp {
    using Result = DPoint;
    static constexpr bool keeps_unit = false;
    static Result Get(const Unit<T>& unit) { return CompositeTransform(unit).m_Offset; }
};

/// One parameter result per call: its values unit is the argument unit itself or the default unit of the result
/// type; its one value is written when calculated.
class AbstrUnitPropOperator : public UnaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrUnit* unit = ArgUnit(args, 0);
        if (!result.GetOld()) {
            const AbstrUnit* values = m_KeepsUnit ? unit : m_ResultUnitClass->CreateDefault();
            result.SetNew(CreateCacheDataItem(Unit<Void>::GetStaticClass()->CreateDefault(), values, VC_Single));
        }
        if (!mustCalc)
            return true;
        auto* item = static_cast<AbstrDataItem*>(result.GetOld());
        DataWriteLock lock(item, DwlType::CalcResult);
        Calculate(lock.operator->(), *unit);
        lock.Commit();
        return true;
    }

protected:
    AbstrUnitPropOperator(AbstrOperGroup& group, const Class* resultClass, const Class* argClass,
                          const UnitClass* resultUnitClass, bool keepsUnit)
        : UnaryOperator(group, resultClass, argClass), m_ResultUnitClass(resultUnitClass), m_KeepsUnit(keepsUnit) {}
    virtual void Calculate(AbstrDataObject* result, const AbstrUnit& unit) const = 0;

private:
    const UnitClass* m_ResultUnitClass;
    bool m_KeepsUnit;
};

template <template <typename> class Prop, typename T>
class UnitPropOperator final : public AbstrUnitPropOperator {
    using Result = typename Prop<T>::Result;

public:
    explicit UnitPropOperator(AbstrOperGroup& group)
        : AbstrUnitPropOperator(group, DataArray<Result>::GetStaticClass(), Unit<T>::GetStaticClass(),
                                Unit<Result>::GetStaticClass(), Prop<T>::keeps_unit) {}

protected:
    void Calculate(AbstrDataObject* result, const AbstrUnit& unit) const override {
        static_cast<DataArray<Result>*>(result)->GetDataWrite(c_AllTiles)[0] =
            Prop<T>::Get(static_cast<const Unit<T>&>(unit));
    }
};

/// GetProjectionBase(unit): the unit at the end of the chain of projections, the unit itself without one.
class GetProjectionBaseOperator final : public UnaryOperator {
public:
    explicit GetProjectionBaseOperator(const Class* argClass)
        : UnaryOperator(ProjectionBaseGroup(), AbstrUnit::GetStaticClass(), argClass) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool) const override {
        const AbstrUnit* unit = ArgUnit(args, 0);
        const auto* base = dynamic_cast<const AbstrUnit*>(
            UnitProjection::GetCompositeBase(unit->GetProjection(), &AbstrUnit::ProjectionOfBaseUnit));
        result.SetOld(const_cast<AbstrUnit*>(base ? base : unit));
        return true;
    }
};

template <typename T>
struct BoundOperators {
    UnitPropOperator<LowerBoundProp, T> m_Lower{LowerBoundGroup()};
    UnitPropOperator<UpperBoundProp, T> m_Upper{UpperBoundGroup()};
    UnitPropOperator<BoundRangeProp, T> m_Range{BoundRangeGroup()};
    UnitPropOperator<BoundCenterProp, T> m_Center{BoundCenterGroup()};
    UnitPropOperator<MetricFactorProp, T> m_MetricFactor{MetricFactorGroup()};
};

template <typename T>
struct ProjectionOperators {
    UnitPropOperator<ProjectionOffsetProp, T> m_Offset{ProjectionOffsetGroup()};
    UnitPropOperator<ProjectionFactorProp, T> m_Factor{ProjectionFactorGroup()};
    GetProjectionBaseOperator m_Base{Unit<T>::GetStaticClass()};
};

template <typename T>
struct NrOfRowsOperator {
    UnitPropOperator<NrOfRowsProp, T> m_Count{NrOfRowsGroup()};
};

using DomainTypes = type_list<UInt8, UInt16, UInt32, Bool, UInt2, UInt4, SPoint, WPoint>;

const OperatorsOver<NrOfRowsOperator, DomainTypes> s_NrOfRowsOperators;
const OperatorsOver<BoundOperators, ArithmeticTypes> s_BoundOperators;
const OperatorsOver<ProjectionOperators, PointTypes> s_ProjectionOperators;

} // namespace

} // namespace kel
