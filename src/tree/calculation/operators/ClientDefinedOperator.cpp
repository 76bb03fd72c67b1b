#include "tree/calculation/operators/ClientDefinedOperator.h"

#include "tree/calculation/operators/OperGroups.h"

namespace kel {

ClientDefinedOperator::ClientDefinedOperator(AbstrOperGroup& group, const Class* resultClass,
                                             const Class* const* argClasses, arg_index n, KEL_ClientCreateFunc create,
                                             KEL_ClientApplyFunc apply, KEL_ClientHandle handle)
    : VarOperator(group, resultClass, argClasses, n), m_Create(create), m_Apply(apply), m_ClientHandle(handle) {}

ClientDefinedOperator::~ClientDefinedOperator() {
    // Last: the group may go with its last member.
    GetOwnGroup().UnRegister(this);
}

bool ClientDefinedOperator::CreateResult(ResultHolder& result, const ArgSeqType& args, bool mustCalc) const {
    auto nrArgs = std::uint32_t(args.size());
    const KEL_TreeItem* const* first = nrArgs ? args.begin() : nullptr;
    if (!result.GetNew()) {
        result.SetNew(m_Create(m_ClientHandle, GetCurrentConfigRoot(), nrArgs, first));
        if (!result.GetNew())
            GetGroup().throwOperError("the client's create function made no result item");
    }
    if (mustCalc)
        m_Apply(m_ClientHandle, result.GetNew(), nrArgs, first);
    return true;
}

} // namespace kel
