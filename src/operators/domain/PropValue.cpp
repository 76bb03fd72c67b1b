// PropValue(item, 'name'): the text of a property of any item, as a string parameter. A property that is empty on
// the item is taken from the item's source item, and so on along the chain.
#include "operators/element/OperArgs.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/properties/PropValueText.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

namespace kel {

namespace {

constexpr oper_arg_policy s_PropValueArgPolicies[2] = {
    oper_arg_policy::keep_item_ref,
    oper_arg_policy::calc_as_result,
};

SpecialOperGroup& PropValueGroup() {
    static SpecialOperGroup group("PropValue", 2, s_PropValueArgPolicies, oper_policy::none);
    return group;
}

class PropValueOperator final : public BinaryOperator {
public:
    PropValueOperator()
        : BinaryOperator(PropValueGroup(), DataArray<SharedStr>::GetStaticClass(), TreeItem::GetStaticClass(),
                         DataArray<SharedStr>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        CheckVoidDomainDataItem(ArgTreeItem(args, 1), 2);
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(Unit<Void>::GetStaticClass()->CreateDefault(),
                                              Unit<SharedStr>::GetStaticClass()->CreateDefault(), VC_Single));
        if (!mustCalc)
            return true;
        const SharedStr text = PropValueText(ArgTreeItem(args, 0), GetFirstStringValue(ArgTreeItem(args, 1), 2));
        DataWriteLock lock(static_cast<AbstrDataItem*>(result.GetOld()), DwlType::CalcResult);
        static_cast<DataArray<SharedStr>*>(lock.operator->())->SetIndexedValue(0, text);
        lock.Commit();
        return true;
    }
};

const PropValueOperator s_PropValueOperator;

} // namespace

} // namespace kel
