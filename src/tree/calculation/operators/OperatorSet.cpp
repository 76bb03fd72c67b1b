// The operator-set functions of the C interface: thin frames around the registry.
#include "tree/api/OperatorSet.h"

#include "core/errors/ExportFrame.h"
#include "core/objects/CheckedHandle.h"
#include "tree/calculation/operators/ClientDefinedOperator.h"
#include "tree/calculation/operators/OperGroups.h"

#include <memory>

using namespace kel;

uint32_t KEL_OperatorSet_GetNrOperatorGroups(void) {
    return ExportFrame([] { return AbstrOperGroup::GetNrOperatorGroups(); });
}

const KEL_OperatorGroup* KEL_OperatorSet_GetOperatorGroup(uint32_t index) {
    return ExportFrame([&] { return AbstrOperGroup::GetOperatorGroup(index); });
}

const char* KEL_OperatorGroup_GetName(const KEL_OperatorGroup* group) {
    return ExportFrame(
        [&] {
            KEL_HANDLE(group);
            return group->GetSpelling();
        },
        "");
}

// A client lists a group by starting here and following KEL_Operator_GetNextGroupMember until it
// gives null, from the newest operator to the oldest.
const KEL_Operator* KEL_OperatorGroup_GetFirstMember(const KEL_OperatorGroup* group) {
    return ExportFrame([&] {
        KEL_HANDLE(group);
        return group->GetFirstMember();
    });
}

// New operators join at the head, so a walk already under way does not meet them.
const KEL_Operator* KEL_Operator_GetNextGroupMember(const KEL_Operator* self) {
    return ExportFrame([&] {
        KEL_HANDLE(self);
        return self->GetNextGroupMember();
    });
}

uint32_t KEL_Operator_GetNrArguments(const KEL_Operator* self) {
    return ExportFrame([&] {
        KEL_HANDLE(self);
        return self->GetNrArguments();
    });
}

const KEL_Class* KEL_Operator_GetArgumentClass(const KEL_Operator* self, uint32_t index) {
    return ExportFrame([&] {
        KEL_HANDLE(self);
        // GetArgClass indexes the array without a test of its own, so the range is checked here.
        // For an operator of two arguments, 0 and 1 pass and 2 raises the group's error; without
        // arguments every index is refused.
        if (index >= self->GetNrArguments())
            self->GetGroup().throwOperErrorF("argument index %u out of range: the operator takes %u", index,
                                             self->GetNrArguments());
        return self->GetArgClass(index);
    });
}

const KEL_Class* KEL_Operator_GetResultingClass(const KEL_Operator* self) {
    return ExportFrame([&] {
        KEL_HANDLE(self);
        return self->GetResultClass();
    });
}

// The new operator belongs to the client, who ends it with KEL_ClientDefinedOperator_Release. As
// the newest member of its group it is tried before those already there, including others with the
// same argument classes.
KEL_ClientDefinedOperator* KEL_ClientDefinedOperator_Create(const char* name, const KEL_Class* resultClass,
                                                            uint32_t nrArgs, const KEL_Class* const* argClasses,
                                                            KEL_ClientCreateFunc create, KEL_ClientApplyFunc apply,
                                                            KEL_OperatorClientHandle handle) {
    return ExportFrame([&] {
        KEL_HANDLE(name);
        KEL_HANDLE(resultClass);
        // A null `argClasses` is accepted only together with `nrArgs` 0.
        KEL_PRECONDITION(argClasses || !nrArgs);
        // Both callbacks are required, while `handle` is passed on without a check.
        KEL_HANDLE(create);
        KEL_HANDLE(apply);
        // Refused before the group is made, so that a failure leaves no group behind either.
        if (nrArgs >= VarOperator::max_nr_args)
            MemoryAllocFailure::throwStatic();
        AbstrOperGroup* group = AbstrOperGroup::FindOrCreate(name);
        // If the constructor throws, make_unique frees the memory; release() then leaves the
        // finished operator to the caller.
        return std::make_unique<ClientDefinedOperator>(*group, resultClass, argClasses, nrArgs, create, apply, handle)
            .release();
    });
}

void KEL_ClientDefinedOperator_Release(KEL_ClientDefinedOperator* self) {
    ExportFrame([&] {
        KEL_HANDLE(self);
        // The operator is destroyed at the end of this lambda, still inside the export frame, and
        // leaves its group on the way. The client's pointer is dead afterwards, so a walk through
        // the group cannot continue from it.
        std::unique_ptr<ClientDefinedOperator> owned(self);
    });
}
