/* The registered operator groups and their operators, and operators whose results a client makes and computes. */
#ifndef KEL_API_OPERATOR_SET_H
#define KEL_API_OPERATOR_SET_H

#include "core/api/ApiBase.h"
#include "core/api/Objects.h"

#ifdef __cplusplus
namespace kel {
class TreeItem;
}
namespace kel {
class AbstrOperGroup;
class Operator;
class ClientDefinedOperator;
} // namespace kel
typedef kel::TreeItem KEL_TreeItem;
typedef kel::AbstrOperGroup KEL_OperatorGroup;
typedef kel::Operator KEL_Operator;
typedef kel::ClientDefinedOperator KEL_ClientDefinedOperator;
#else
typedef struct KEL_TreeItem KEL_TreeItem;
typedef struct KEL_OperatorGroup KEL_OperatorGroup;
typedef struct KEL_Operator KEL_Operator;
typedef struct KEL_ClientDefinedOperator KEL_ClientDefinedOperator;
#endif

/* Passed back unchanged to the callbacks of a client-defined operator. */
typedef void* KEL_OperatorClientHandle;
/* Makes the result item of a call: (handle, configuration root, number of arguments, the first argument or null). */
typedef KEL_TreeItem* (*KEL_ClientCreateFunc)(KEL_OperatorClientHandle handle, KEL_TreeItem* configRoot,
                                              uint32_t nrArgs, const KEL_TreeItem* const* args);
/* Computes the result item of a call: (handle, result, number of arguments, the first argument or null). */
typedef void (*KEL_ClientApplyFunc)(KEL_OperatorClientHandle handle, KEL_TreeItem* result, uint32_t nrArgs,
                                    const KEL_TreeItem* const* args);

KEL_EXTERN_C_BEGIN

/* The groups, in ascending order of their names' token numbers, not alphabetically; 0 and null after a failure,
   as for an index at or beyond the count. */
KEL_EXPORT uint32_t KEL_OperatorSet_GetNrOperatorGroups(void);
KEL_EXPORT const KEL_OperatorGroup* KEL_OperatorSet_GetOperatorGroup(uint32_t index);
/* "" after a failure. */
KEL_EXPORT const char* KEL_OperatorGroup_GetName(const KEL_OperatorGroup* group);

/* A group's operators, from the one registered last along KEL_Operator_GetNextGroupMember until null. */
KEL_EXPORT const KEL_Operator* KEL_OperatorGroup_GetFirstMember(const KEL_OperatorGroup* group);
KEL_EXPORT const KEL_Operator* KEL_Operator_GetNextGroupMember(const KEL_Operator* self);
KEL_EXPORT uint32_t KEL_Operator_GetNrArguments(const KEL_Operator* self);
/* Null after a failure, as for an index at or beyond the number of arguments. */
KEL_EXPORT const KEL_Class* KEL_Operator_GetArgumentClass(const KEL_Operator* self, uint32_t index);
KEL_EXPORT const KEL_Class* KEL_Operator_GetResultingClass(const KEL_Operator* self);

/* A new operator in the group of that name, which is made when there is none. Calls of the name with arguments of
   the given classes (or of classes derived from them) reach it: the create callback makes the result item when the
   call has none yet, the apply callback computes it when the call asks for data. Null after a failure, which leaves
   no operator in any group. */
KEL_EXPORT KEL_ClientDefinedOperator*
KEL_ClientDefinedOperator_Create(const char* name, const KEL_Class* resultClass, uint32_t nrArgs,
                                 const KEL_Class* const* argClasses, KEL_ClientCreateFunc create,
                                 KEL_ClientApplyFunc apply, KEL_OperatorClientHandle handle);
/* Takes the operator out of its group and frees it; a group made for it goes when its last operator goes. */
KEL_EXPORT void KEL_ClientDefinedOperator_Release(KEL_ClientDefinedOperator* self);

KEL_EXTERN_C_END

#endif
