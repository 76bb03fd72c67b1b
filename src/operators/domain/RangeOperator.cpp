// range(unit, lower, upper): a new unit of the bounds' type whose range runs between the two bounds, with the
// metric and projection of the unit argument. Units of the counted types (unsigned integers, integer points) are
// tiled like the unit argument where its tiles meet the new range.
#include "operators/domain/ParameterValue.h"
#include "operators/element/ElementTypeLists.h"
#include "operators/element/OperArgs.h"
#include "operators/element/OperatorsOver.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

namespace kel {

namespace {

CommonOperGroup& RangeGroup() {
    static CommonOperGroup group("range");
    return group;
}

template <typename T>
bool IsEmptyRange(const Range<T>& r) {
    if constexpr (IsInList<T>(Points{}))
        return !(r.first.first < r.second.first) || !(r.first.second < r.second.second);
    else
        return !(r.first < r.second);
}

/// Undefined bounds, or no range at all (a unit declared without one): neither says where tiles lie.
template <typename T>
bool IsUndefinedRange(const Range<T>& r) {
    return (!IsDefined(r.first) && !IsDefined(r.second)) || r == Range<T>();
}

template <typename T>
Range<T> Intersection(const Range<T>& a, const Range<T>& b) {
    if constexpr (IsInList<T>(Points{}))
        return Range<T>(PointRangeUpperBound(a.first, b.first), PointRangeLowerBound(a.second, b.second));
    else
        return Range<T>(a.first < b.first ? b.first : a.first, b.second < a.second ? b.second : a.second);
}

/// The tiles of the unit argument that meet the new range, cut to it; none of them when one tile covers it all.
template <typename T>
void SetTilingFromUnit(const AbstrUnit* source, Unit<T>* result, const Range<T>& range) {
    result->SetTiles(nullptr);
    if (IsEmptyRange(range) || source->GetUnitClass() != Unit<T>::GetStaticClass())
        return;
    const auto* unit = static_cast<const Unit<T>*>(source);
    const UInt32 n = unit->GetNrTiles();
    std::vector<Range<T>> tiles;
    for (UInt32 t = 0; t != n; ++t) {
        const Range<T> tile = unit->GetRange(n == 1 ? c_AllTiles : t);
        if (IsUndefinedRange(tile)) {
            if (n == 1)
                return;
            continue;
        }
        const Range<T> cut = Intersection(tile, range);
        if (!IsEmptyRange(cut))
            tiles.push_back(cut);
    }
    CheckNrTiles(tiles.size());
    if (tiles.size() == 1 && tiles[0] == range)
        return;
    result->SetTiles(std::make_unique<TileRangeList<T>>(std::move(tiles)));
}

template <typename T>
class UnitRangeOperator final : public TernaryOperator {
public:
    UnitRangeOperator()
        : TernaryOperator(RangeGroup(), Unit<T>::GetStaticClass(), AbstrUnit::GetStaticClass(),
                          DataArray<T>::GetStaticClass(), DataArray<T>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        CheckVoidDomainDataItem(ArgTreeItem(args, 1), 2);
        CheckVoidDomainDataItem(ArgTreeItem(args, 2), 3);
        auto* unit = static_cast<Unit<T>*>(Unit<T>::GetStaticClass()->CreateResultUnit(result.GetOld()));
        result.SetNew(unit);
        unit->DuplFrom(ArgUnit(args, 0));
        if (!mustCalc)
            return true;
        const T lower = GetParameterValue<T>(ArgDataItem(args, 1));
        const T upper = GetParameterValue<T>(ArgDataItem(args, 2));
        if (!IsDefined(lower))
            throwCheckFailed(__FILE__, __LINE__, "Error in range-operator: lowerBound (arg2) is UNDEFINED");
        if (!IsDefined(upper))
            throwCheckFailed(__FILE__, __LINE__, "Error in range-operator: upperBound (arg3) is UNDEFINED");
        Range<T> range;
        if constexpr (IsInList<T>(Points{}))
            range = SpannedRect(lower, upper);
        else if constexpr (std::is_floating_point_v<T>)
            range = lower < upper ? Range<T>(lower, upper) : Range<T>(upper, lower);
        else
            range = OrderedRange(lower, upper);
        if constexpr (unit_traits<T>::is_countable)
            SetTilingFromUnit<T>(ArgUnit(args, 0), unit, range);
        unit->SetRange(range, c_AllTiles);
        return true;
    }
};

const OperatorsOver<UnitRangeOperator, ArithmeticTypes> s_RangeOperators;

} // namespace

} // namespace kel
