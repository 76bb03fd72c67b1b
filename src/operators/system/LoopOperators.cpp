// loop and iterate: an iteration unrolled into a chain of items, each an instance of a template whose rule refers
// to the previous item of the chain. The items are the result's meta information: they exist before anything is
// calculated, and only their rules are set here.
#include "core/actors/InterestPtr.h"
#include "core/errors/KelException.h"
#include "core/objects/PersistentObject.h"
#include "core/text/Format.h"
#include "operators/element/OperArgs.h"
#include "operators/system/RefilledContainer.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/copy/CopyTreeContext.h"

namespace kel {

namespace {

constexpr oper_arg_policy c_TemplatePolicy =
    oper_arg_policy::keep_item_ref | oper_arg_policy::expand_subtree | oper_arg_policy::template_item;

constexpr oper_arg_policy s_LoopArgPolicies[2] = {c_TemplatePolicy, oper_arg_policy::calc_always};
constexpr oper_arg_policy s_IterateArgPolicies[3] = {oper_arg_policy::calc_always, c_TemplatePolicy,
                                                     oper_arg_policy::keep_item_ref};

SpecialOperGroup& LoopGroup() {
    static SpecialOperGroup group("loop", 2, s_LoopArgPolicies, oper_policy::compound_result);
    return group;
}
SpecialOperGroup& IterateGroup() {
    static SpecialOperGroup group("iterate", 3, s_IterateArgPolicies, oper_policy::compound_result);
    return group;
}

/// A template may be any item: a data item is matched by the class of its data object, which the classes of tree
/// items and of data objects share as their base.
const Class* AnyItemClass() {
    return PersistentObject::GetStaticClass();
}

TreeItem* ResultContainer(TreeItemDualRef& result) {
    if (!result.GetOld())
        result.SetNew(TreeItem::CreateCacheRoot());
    return result.GetOld();
}

/// The item that gives the outcome of an iterate chain. It has the kind of the template's nextValue (a data item
/// of the same units, for the usual chain of values), so that it can be read as that value; a template without
/// nextValue gives a plain item.
TreeItem* LastValueItem(TreeItem* container, const TreeItem* templ) {
    if (const TreeItem* next = templ->GetConstItem(TokenID("nextValue"))) {
        CopyTreeContext context(container, next, "lastValue", DCM_CopyByExpr);
        if (TreeItem* copy = context.Apply())
            return copy;
    }
    return container->CreateItem("lastValue");
}

/// loop(template, count): iter0 .. iter<count-1> calling the template with their number and the previous
/// iteration's nextValue, and lastIter referring to the last of them.
class LoopOperator final : public BinaryOperator {
public:
    LoopOperator()
        : BinaryOperator(LoopGroup(), TreeItem::GetStaticClass(), AnyItemClass(), DataArray<UInt16>::GetStaticClass()) {
    }

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const TreeItem* templ = ArgTreeItem(args, 0);
        const AbstrDataItem* countItem = ArgDataItem(args, 1);
        DataReadLock lock(countItem, true);
        const UInt16 count = debug_valcast<UInt16>(countItem->GetRefObj())->GetIndexedValue(0);
        if (!value_traits<UInt16>::IsDefined(count))
            throwErrorD("Loop", "Nr iterations is undefined");
        TreeItem* container = ResultContainer(result);
        RefilledContainer refill(container);
        const char* templName = templ->GetName();
        if (mustCalc)
            if (const TreeItem* stop = templ->FindItem(TokenID("stopValue")))
                stop->CheckObjCls(DataArray<Bool>::GetStaticClass());

        SharedStr last(templName);
        for (UInt16 k = 0; k != count; ++k) {
            const auto iterName = mySSPrintF("iter%d", int(k));
            TreeItem* iter = refill.Made(container->CreateItem(ItemName(iterName.c_str())));
            SharedStr rule = mySSPrintF("%s(UInt16(%d)", templName, int(k));
            if (k > 0)
                rule = mySSPrintF("%s,iter%d/nextValue", rule.c_str(), int(k) - 1);
            iter->SetExpr(mySSPrintF("%s)", rule.c_str()));
            last = SharedStr(iter->GetName());
        }
        refill.Made(container->CreateItem("lastIter"))->SetExpr(last);
        refill.Completed();
        container->SetDataInMem();
        return true;
    }
};

/// iterate(names, template, initial): one copy of the template per name, whose first sub-item takes the previous
/// copy's nextValue (the initial value for the first), and lastValue referring to the last nextValue.
class LoopNTVOperator final : public TernaryOperator {
public:
    LoopNTVOperator()
        : TernaryOperator(IterateGroup(), TreeItem::GetStaticClass(), DataArray<SharedStr>::GetStaticClass(),
                          AnyItemClass(), DataArray<SharedStr>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool) const override {
        const AbstrDataItem* names = ArgDataItem(args, 0);
        const TreeItem* templ = ArgTreeItem(args, 1);
        const AbstrDataItem* initial = ArgDataItem(args, 2);

        SharedStr current;
        {
            InterestPtr<const Actor> interest(initial);
            PreparedDataReadLock lock(initial, true);
            current = debug_valcast<SharedStr>(initial->GetCurrRefObj())->GetIndexedValue(0);
        }
        DataReadLock lock(names, true);
        const auto* nameArray = debug_valcast<SharedStr>(names->GetRefObj());
        const SizeT n = names->GetAbstrDomainUnit()->GetCount();
        TreeItem* container = ResultContainer(result);
        RefilledContainer refill(container);

        for (SizeT b = 0; b != n; ++b) {
            const SharedStr name = nameArray->GetIndexedValue(b);
            // a copy without a name would go into the container itself
            TreeItem* copy = nullptr;
            if (name.IsDefined() && !name.empty()) {
                CopyTreeContext context(container, templ, name.c_str(), DCM_CopyByExpr);
                copy = refill.Made(context.Apply());
            }
            if (!copy)
                throwErrorF("Iterate", "Failed to instantiate %s", templ->GetSourceName());
            // The container's meta information is being made: asking the copy for its sub-items, which first
            // updates that of its parent, would start it again. The copy has just made them.
            if (TreeItem* first = copy->_GetFirstSubItem())
                first->SetExpr(current);
            current = mySSPrintF("%s/nextValue", name.c_str());
        }
        refill.Made(LastValueItem(container, templ))->SetExpr(current);
        refill.Completed();
        container->SetDataInMem();
        return true;
    }
};

// Each operator makes its group first.
struct LoopOperatorSet {
    LoopOperator loop;
    LoopNTVOperator iterate;
};

const LoopOperatorSet s_LoopOperators;

} // namespace

} // namespace kel
