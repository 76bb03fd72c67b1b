// gridset(base, factor, offset, PointType): a grid domain whose cell p lies at p * factor + offset in the base
// unit's coordinates. Calculated, the grid also gets the range that covers the base unit's range, rounded outward.
// Where the grid's coordinates cannot hold that range, as for a base without a range or one that admits every
// coordinate, the grid gets the undefined range: no data can lie over it, while a range cut from it has its cells.
#include "operators/element/ElementTypeLists.h"
#include "operators/element/OperArgs.h"
#include "operators/element/OperatorsOver.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitProjection.h"

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace kel {

namespace {

constexpr oper_arg_policy s_GridsetArgPolicies[4] = {
    oper_arg_policy::calc_as_result | oper_arg_policy::keep_item_ref,
    oper_arg_policy::calc_always,
    oper_arg_policy::calc_always,
    oper_arg_policy::calc_never,
};

SpecialOperGroup& GridsetGroup() {
    static SpecialOperGroup group("gridset", 4, s_GridsetArgPolicies, oper_policy::none);
    return group;
}

DPoint FirstPoint(const AbstrDataItem* item) {
    PreparedDataReadLock lock(item, true);
    return item->GetRefObj()->GetValueAsDPoint(0);
}

SharedPtr<UnitProjection> NewProjection(const ProjectionBaseUnit* base, const Transformation<double>& transformation) {
    return SharedPtr<UnitProjection>(new UnitProjection(base, transformation));
}

bool IsUndefinedPoint(const DPoint& p) {
    return !IsDefined(p);
}

bool IsUndefinedRect(const DRect& r) {
    return IsUndefinedPoint(r.first) && IsUndefinedPoint(r.second);
}

class AbstrUnitGridsetOperator : public Operator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        CheckVoidDomainDataItem(ArgTreeItem(args, 1), 2);
        CheckVoidDomainDataItem(ArgTreeItem(args, 2), 3);
        const AbstrUnit* base = ArgUnit(args, 0);
        AbstrUnit* grid = ArgUnit(args, 3)->GetUnitClass()->CreateResultUnit(result.GetOld());
        result.SetNew(grid);
        const DPoint factor = FirstPoint(ArgDataItem(args, 1));
        const DPoint offset = FirstPoint(ArgDataItem(args, 2));
        if (IsUndefinedPoint(factor))
            throwCheckFailed(__FILE__, __LINE__, "Error in Projection calculation: relFactor (arg2) is UNDEFINED");
        if (IsUndefinedPoint(offset))
            throwCheckFailed(__FILE__, __LINE__, "Error in Projection calculation: relOffset (arg3) is UNDEFINED");
        const UnitProjection own(base, offset, factor); // refuses a zero factor
        const ProjectionBaseUnit* projectionBase = base;
        Transformation<double> transformation = own.GetTransformation();
        if (const UnitProjection* baseProjection = base->GetProjection()) {
            transformation = transformation.FollowedBy(baseProjection->GetTransformation());
            projectionBase = baseProjection->GetBaseUnit();
        }
        SharedPtr<UnitProjection> projection = NewProjection(projectionBase, transformation);
        grid->SetProjection(projection.get());
        if (!mustCalc)
            return true;
        DRect range = base->GetRangeAsDRect();
        if (!IsUndefinedRect(range)) {
            range.first = DPoint((range.first.first - offset.first) / factor.first,
                                 (range.first.second - offset.second) / factor.second);
            range.second = DPoint((range.second.first - offset.first) / factor.first,
                                  (range.second.second - offset.second) / factor.second);
            if (m_IntegerGrid && !m_IntegerGrid->Holds(range))
                range = DRect(UNDEFINED_VALUE<DPoint>(), UNDEFINED_VALUE<DPoint>());
        }
        grid->SetRangeAsDRect(range);
        return true;
    }

protected:
    /// The values that the coordinates of an integer grid hold.
    struct CoordLimits {
        Float64 lowest, highest;

        /// Whether the grid's coordinates hold the rectangle with its corners rounded outward, as its range
        /// rounds them; not so for a NaN corner.
        bool Holds(const DRect& r) const {
            const DRect d = SpannedRect(r.first, r.second);
            return std::floor(d.first.first) >= lowest && std::floor(d.first.second) >= lowest &&
                   std::ceil(d.second.first) <= highest && std::ceil(d.second.second) <= highest;
        }
    };

    AbstrUnitGridsetOperator(const UnitClass* gridClass, std::optional<CoordLimits> integerGrid)
        : Operator(GridsetGroup(), gridClass, m_ArgClasses, 4), m_ArgClasses{AbstrUnit::GetStaticClass(),
                                                                             AbstrDataItem::GetStaticClass(),
                                                                             AbstrDataItem::GetStaticClass(),
                                                                             gridClass},
          m_IntegerGrid(integerGrid) {}

private:
    const Class* m_ArgClasses[4];
    std::optional<CoordLimits> m_IntegerGrid;
};

template <typename P>
class UnitGridsetOperator final : public AbstrUnitGridsetOperator {
public:
    UnitGridsetOperator() : AbstrUnitGridsetOperator(Unit<P>::GetStaticClass(), Limits()) {}

private:
    static std::optional<CoordLimits> Limits() {
        using C = typename P::field_type;
        if constexpr (std::is_integral_v<C>)
            return CoordLimits{Float64(std::numeric_limits<C>::lowest()), Float64(std::numeric_limits<C>::max())};
        else
            return std::nullopt;
    }
};

const OperatorsOver<UnitGridsetOperator, PointTypes> s_GridsetOperators;

} // namespace

} // namespace kel
