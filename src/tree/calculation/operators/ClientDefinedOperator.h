// Operators that a client of the C interface defines: callbacks make and compute their results.
#pragma once

#include "tree/api/OperatorSet.h"
#include "tree/calculation/operators/Operator.h"

namespace kel {

/// An operator whose result item a client's create callback makes and whose data its apply callback computes.
/// It joins the group of its name, made when there is none, and leaves it when it is destroyed.
class ClientDefinedOperator : public VarOperator {
public:
    ClientDefinedOperator(AbstrOperGroup& group, const Class* resultClass, const Class* const* argClasses, arg_index n,
                          KEL_ClientCreateFunc create, KEL_ClientApplyFunc apply, KEL_OperatorClientHandle handle);
    ~ClientDefinedOperator() override;

    /// Without a result yet, the create callback makes it; with `mustCalc` the apply callback computes it. A
    /// create callback that makes nothing is an operator error: the call would otherwise pass for done.
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override;

private:
    KEL_ClientCreateFunc m_Create;
    KEL_ClientApplyFunc m_Apply;
    KEL_OperatorClientHandle m_ClientHandle;
};

} // namespace kel
