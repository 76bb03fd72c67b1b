/*
 * Runs an operator whose work two client callbacks do: CreateResult has the create callback make
 * the result item, then passes that item to the apply callback when data are wanted. Both get the
 * client's handle and the same arguments.
 */
#include "tree/calculation/operators/ClientDefinedOperator.h"
#include "core/errors/ExportFrame.h"

#include "tree/calculation/operators/OperGroups.h"
#include "tree/items/TreeItem.h"

namespace kel {

ClientDefinedOperator::ClientDefinedOperator(AbstrOperGroup& group, const Class* resultClass,
                                             const Class* const* argClasses, arg_index n, KEL_ClientCreateFunc create,
                                             KEL_ClientApplyFunc apply, KEL_OperatorClientHandle handle)
    : VarOperator(group, resultClass, argClasses, n), m_Create(create), m_Apply(apply), m_ClientHandle(handle) {}

ClientDefinedOperator::~ClientDefinedOperator() {
    // Last: the group may go with its last member.
    GetOwnGroup().UnRegister(this);
}

bool ClientDefinedOperator::CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const {
    auto nrArgs = std::uint32_t(args.size());
    // Without arguments the callbacks get a count of 0 and a null pointer.
    const KEL_TreeItem* const* first = nrArgs ? args.begin() : nullptr;
    // A call without mustCalc leaves the item in `result`; a later one with mustCalc finds it
    // there and goes straight to apply.
    if (!result.GetOld()) {
        TreeItem* root = const_cast<TreeItem*>(GetSessionRoot());
        result.SetNew(CallClient([&] { return m_Create(m_ClientHandle, root, nrArgs, first); }));
        if (!result.GetOld())
            GetGroup().throwOperError("the client's create function made no result item");
    }
    if (mustCalc)
        CallClient([&] { m_Apply(m_ClientHandle, result.GetOld(), nrArgs, first); });
    return true;
}

} // namespace kel
