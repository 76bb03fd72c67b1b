// The operators of a group as a client reads them through the exported enumeration.
#pragma once

#include "core/api/Objects.h"
#include "tree/api/OperatorSet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kel::test {

/// Calls `visit` with each operator of the group `name`, head first, as a client enumerates them.
template <typename Visit>
void ForEachListedOperator(const char* name, Visit visit) {
    for (std::uint32_t i = 0; i != KEL_OperatorSet_GetNrOperatorGroups(); ++i) {
        const KEL_OperatorGroup* group = KEL_OperatorSet_GetOperatorGroup(i);
        if (std::string(KEL_OperatorGroup_GetName(group)) != name)
            continue;
        for (const KEL_Operator* op = KEL_OperatorGroup_GetFirstMember(group); op;
             op = KEL_Operator_GetNextGroupMember(op))
            visit(op);
    }
}

/// Each operator of the group `name`, head first, as its argument classes joined by ",".
inline std::vector<std::string> ListedOperators(const char* name) {
    std::vector<std::string> listed;
    ForEachListedOperator(name, [&](const KEL_Operator* op) {
        std::string args;
        for (std::uint32_t k = 0; k != KEL_Operator_GetNrArguments(op); ++k) {
            if (k)
                args += ',';
            args += KEL_Class_GetName(KEL_Operator_GetArgumentClass(op, k));
        }
        listed.push_back(args);
    });
    return listed;
}

/// The result class that each operator of the group `name` declares, head first.
inline std::vector<std::string> ListedResultClasses(const char* name) {
    std::vector<std::string> listed;
    ForEachListedOperator(
        name, [&](const KEL_Operator* op) { listed.push_back(KEL_Class_GetName(KEL_Operator_GetResultingClass(op))); });
    return listed;
}

/// The class name of an attribute argument of the value type `type`, as ListedOperators gives it.
inline std::string DataArgument(const std::string& type) {
    return "DataItem[" + type + "]";
}

} // namespace kel::test
