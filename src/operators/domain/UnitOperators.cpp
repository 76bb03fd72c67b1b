// Operators that answer a unit: DefaultUnit('type'), DomainUnit(x), ValuesUnit(x) and BaseUnit(name, unit), a new
// unit of the unit's class whose metric is the one base unit of that name.
#include "core/objects/ValueClass.h"
#include "operators/element/ElementTypeLists.h"
#include "operators/element/OperArgs.h"
#include "operators/element/UnitArithmetic.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitMetric.h"

#include <tuple>

namespace kel {

namespace {

/// The unit class of a value type's script name, such as "UInt32" or "dpoint".
const UnitClass* FindUnitClassByScriptName(TokenID name) {
    const ValueClass* valueClass = ValueClass::FindByScriptName(name);
    if (!valueClass)
        throwErrorF("UnitClass", "'%s' is not recognized as a valid type indicator", name.GetStr());
    return UnitClass::Find(valueClass);
}

constexpr oper_arg_policy s_MetaOnlyArgPolicy[1] = {oper_arg_policy::calc_never};
// The type name is read while the result is made, before anything is calculated: it is calculated then, so that a
// name from a data block or a rule is there too.
constexpr oper_arg_policy s_TypeNameArgPolicy[1] = {oper_arg_policy::calc_always};
constexpr oper_arg_policy s_BaseUnitArgPolicies[2] = {oper_arg_policy::calc_always, oper_arg_policy::calc_never};

SpecialOperGroup& DefaultUnitGroup() {
    static SpecialOperGroup group("DefaultUnit", 1, s_TypeNameArgPolicy, oper_policy::dynamic_result_class);
    return group;
}

SpecialOperGroup& DomainUnitGroup() {
    static SpecialOperGroup group("DomainUnit", 1, s_MetaOnlyArgPolicy,
                                  oper_policy::existing_result | oper_policy::dynamic_result_class);
    return group;
}

SpecialOperGroup& ValuesUnitGroup() {
    static SpecialOperGroup group("ValuesUnit", 1, s_MetaOnlyArgPolicy,
                                  oper_policy::existing_result | oper_policy::dynamic_result_class);
    return group;
}

/// DefaultUnit('type'): the default unit of the value type that the text names, letter case ignored.
class DefaultUnitOperator final : public UnaryOperator {
public:
    DefaultUnitOperator()
        : UnaryOperator(DefaultUnitGroup(), AbstrUnit::GetStaticClass(), DataArray<SharedStr>::GetStaticClass()) {}
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool) const override {
        if (result.GetOld())
            return true;
        const SharedStr name = GetFirstStringValue(ArgTreeItem(args, 0), 1);
        const UnitClass* unitClass = FindUnitClassByScriptName(TokenID(name.c_str()));
        result.SetOld(const_cast<AbstrUnit*>(unitClass->CreateDefault()));
        return true;
    }
};

/// DomainUnit(x) and ValuesUnit(x): the unit of the item; a default unit is traced back through the items that
/// the item refers to, to the first unit that is not one.
class ItemUnitOperator final : public UnaryOperator {
public:
    ItemUnitOperator(AbstrOperGroup& group, bool domain)
        : UnaryOperator(group, AbstrUnit::GetStaticClass(), AbstrDataObject::GetStaticClass()), m_Domain(domain) {}
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const TreeItem* item = ArgTreeItem(args, 0);
        const AbstrUnit* unit = UnitOf(item);
        while (unit->IsDefaultUnit()) {
            item = item->GetReferredItem();
            if (!item || !item->IsDataItem())
                break;
            unit = UnitOf(item);
        }
        result.SetOld(const_cast<AbstrUnit*>(unit));
        return !mustCalc || unit->PrepareData();
    }

private:
    const AbstrUnit* UnitOf(const TreeItem* item) const {
        const auto* dataItem = static_cast<const AbstrDataItem*>(item);
        return m_Domain ? dataItem->GetAbstrDomainUnit() : dataItem->GetAbstrValuesUnit();
    }
    bool m_Domain;
};

SpecialOperGroup& BaseUnitGroup() {
    static SpecialOperGroup group("BaseUnit", 2, s_BaseUnitArgPolicies, oper_policy::none);
    return group;
}

class AbstrBaseUnitOperator : public BinaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool) const override {
        KEL_PRECONDITION(args.size() == 2);
        const SharedStr name = GetFirstStringValue(ArgTreeItem(args, 0), 1);
        AbstrUnit* unit = ArgUnit(args, 1)->GetUnitClass()->CreateTmpUnit(result.GetOld());
        result.SetNew(unit);
        SharedPtr<UnitMetric> metric = NewMetric();
        metric->SetBaseUnit(name, 1);
        unit->SetMetric(metric.get());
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

struct ItemUnitOperators {
    DefaultUnitOperator m_Default;
    ItemUnitOperator m_Domain{DomainUnitGroup(), true};
    ItemUnitOperator m_Values{ValuesUnitGroup(), false};
};

const ItemUnitOperators s_ItemUnitOperators;

template <typename List>
struct BaseUnitOperators;
template <typename... Ts>
struct BaseUnitOperators<type_list<Ts...>> {
    // Every type registers twice, once beside its range and bound operators and once in a set of its own, so that
    // the catalogue lists both; the set's registration is made last, stands first in the group and is the one used.
    std::tuple<BaseUnitOperator<Ts>...> m_BesideRange;
    std::tuple<BaseUnitOperator<Ts>...> m_Typed;
    BaseUnitObsoleteOperator m_Obsolete;
};

const BaseUnitOperators<ArithmeticTypes> s_BaseUnitOperators;

} // namespace

} // namespace kel
