// BaseUnit(name, unit): a new unit of the unit's class whose metric is the one base unit of that name.
#include "operators/element/ElementTypeLists.h"
#include "operators/element/OperArgs.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitMetric.h"

#include <tuple>

namespace kel {

namespace {

CommonOperGroup& BaseUnitGroup() {
    static CommonOperGroup group("BaseUnit");
    return group;
}

class AbstrBaseUnitOperator : public BinaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool) const override {
        KEL_PRECONDITION(args.size() == 2);
        const SharedStr name = GetFirstStringValue(ArgTreeItem(args, 0));
        AbstrUnit* unit = ArgUnit(args, 1)->GetUnitClass()->CreateTmpUnit(result.GetOld());
        result.SetNew(unit);
        auto* metric = new UnitMetric();
        SharedPtr<const UnitMetric> held(metric);
        metric->SetBaseUnit(name, 1);
        unit->SetMetric(metric);
        unit->SetDataInMem();
        return true;
    }

protected:
    explicit AbstrBaseUnitOperator(const UnitClass* unitClass)
        : BinaryOperator(BaseUnitGroup(), unitClass, DataArray<SharedStr>::GetStaticClass(), unitClass) {}
};

template <typename T>
class BaseUnitOperator final : public AbstrBaseUnitOperator {
public:
    BaseUnitOperator() : AbstrBaseUnitOperator(Unit<T>::GetStaticClass()) {}
};

/// BaseUnit with two texts is the old form, which no longer says what value type the unit has.
class BaseUnitObsoleteOperator final : public BinaryOperator {
public:
    BaseUnitObsoleteOperator()
        : BinaryOperator(BaseUnitGroup(), AbstrUnit::GetStaticClass(), DataArray<SharedStr>::GetStaticClass(),
                         DataArray<SharedStr>::GetStaticClass()) {}
    bool CreateResult(TreeItemDualRef&, const ArgSeqType&, bool) const override {
        GetGroup().throwOperError("BaseUnit(String, String) OBSOLETE; use BseUnit(String, ValueType");
    }
};

template <typename List>
struct BaseUnitOperators;
template <typename... Ts>
struct BaseUnitOperators<type_list<Ts...>> {
    BaseUnitObsoleteOperator m_Obsolete;
    std::tuple<BaseUnitOperator<Ts>...> m_Typed;
};

const BaseUnitOperators<ArithmeticTypes> s_BaseUnitOperators;

} // namespace

} // namespace kel
