// SubItem(item, path): the existing item at the path below the item, which a parameter text gives (x!'y').
#include "operators/element/OperArgs.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/arrays/DataArray.h"

namespace kel {

namespace {

constexpr oper_arg_policy s_SubItemArgPolicies[2] = {
    oper_arg_policy::calc_if_cached | oper_arg_policy::keep_item_ref | oper_arg_policy::expand_subtree,
    oper_arg_policy::calc_always,
};

SpecialOperGroup& SubItemGroup() {
    static SpecialOperGroup group("SubItem", 2, s_SubItemArgPolicies,
                                  oper_policy::existing_result | oper_policy::dynamic_result_class);
    return group;
}

class SubItemOperator final : public BinaryOperator {
public:
    SubItemOperator()
        : BinaryOperator(SubItemGroup(), TreeItem::GetStaticClass(), PersistentObject::GetStaticClass(),
                         DataArray<SharedStr>::GetStaticClass()) {}

    /// The search, and its error, come on every call, so that a wrong path fails when the rule is first evaluated.
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const TreeItem* item = ArgTreeItem(args, 0);
        const SharedStr path = GetFirstStringValue(ArgTreeItem(args, 1), 2);
        const TreeItem* found = item->GetConstItem(TokenID(path.c_str()));
        if (!found)
            GetGroup().throwOperErrorF("Cannot find '%s' from '%s'", path.c_str(), item->GetFullNameAsSpelt().c_str());
        result.SetOld(const_cast<TreeItem*>(found));
        if (mustCalc && !found->GetTSF(TSF_HasData))
            return found->PrepareData();
        return true;
    }
};

const SubItemOperator s_SubItemOperator;

} // namespace

} // namespace kel
