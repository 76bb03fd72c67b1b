/*
 * Joins each operator to its group on construction, takes it out on destruction, and answers
 * policy questions by asking that group. Operator keeps only two pointers into an argument-class
 * array that the derived operator owns.
 */
#include "tree/calculation/operators/Operator.h"

#include "tree/calculation/operators/OperGroups.h"

#include <algorithm>

namespace kel {

Operator::Operator(AbstrOperGroup& group, const Class* resultClass) : m_ResultClass(resultClass), m_Group(&group) {
    group.Register(this);
}

// With `n` 0 both pointers are null, so GetNrArguments gives 0 whatever `argClasses` is.
Operator::Operator(AbstrOperGroup& group, const Class* resultClass, const Class* const* argClasses, arg_index n)
    : m_ArgClassesBegin(n ? argClasses : nullptr), m_ArgClassesEnd(n ? argClasses + n : nullptr),
      m_ResultClass(resultClass), m_Group(&group) {
    group.Register(this);
}

Operator::~Operator() {
    AbstrOperGroup::Leave(m_Group, this);
}

// A group policy of 0x05 (`calc_as_result` with `keep_item_ref`) gives 1 here.
oper_arg_policy Operator::GetArgCalcPolicy(arg_index position) const {
    return CalcPolicyOf(m_Group->GetArgPolicy(position));
}

oper_policy Operator::GetOperPolicy() const {
    return m_Group->GetOperPolicy();
}

namespace detail {

OwnedArgClasses::OwnedArgClasses(arg_index n) {
    if (n >= VarOperator::max_nr_args)
        MemoryAllocFailure::throwStatic();
    if (n)
        m_ArgClasses = std::make_unique<const Class*[]>(n);
}

} // namespace detail

// The array's holder is the first base, so the array exists before Operator takes its address.
VarOperator::VarOperator(AbstrOperGroup& group, const Class* resultClass, arg_index n)
    : OwnedArgClasses(n), Operator(group, resultClass, m_ArgClasses.get(), n) {}

VarOperator::VarOperator(AbstrOperGroup& group, const Class* resultClass, const Class* const* argClasses, arg_index n)
    : VarOperator(group, resultClass, n) {
    // The operator is already in its group here, with null classes until this copy.
    std::copy_n(argClasses, n, m_ArgClasses.get());
}

} // namespace kel
