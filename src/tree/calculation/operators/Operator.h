// Operators: one per combination of argument classes of a named group; they make and calculate results.
#pragma once

#include "tree/calculation/DataController.h"
#include "tree/calculation/operators/ArgSeq.h"
#include "tree/calculation/operators/OperPolicy.h"

#include <cstdint>
#include <memory>
#include <span>

namespace kel {

class AbstrOperGroup;
class Class;

using arg_index = std::uint32_t;

/// One way to evaluate a call of a group: the classes it accepts per position and the class of what it makes.
/// Constructing an operator puts it at the head of its group's member list, so the newest operator is tried first.
/// An operator leaves its group when it is destroyed.
class Operator {
public:
    Operator(const Operator&) = delete;
    Operator& operator=(const Operator&) = delete;
    /// Leaves its group, so that no choice or listing meets it after it is gone.
    virtual ~Operator();

    /// Leaves the made (or reused) result as the holder's new item and, when `mustCalc`, fills its data.
    /// False when the work was suspended or is not finished: the caller comes back later.
    virtual bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const = 0;
    /// The group's calculation policy for the position (its two low bits). An override may answer
    /// `oper_arg_policy::may_be_missing` for the first position it can do without.
    virtual oper_arg_policy GetArgCalcPolicy(arg_index position) const;
    /// Whether the operator computes each tile of its result from the same tiles of its arguments alone and raises
    /// on no value: such a result may be computed tile by tile as its one reader asks for the tiles, and such an
    /// operator may read the results of its arguments so (ConsumableArgs). False unless an operator says so.
    virtual bool ComputesTileByTile() const { return false; }

    oper_policy GetOperPolicy() const;
    arg_index GetNrArguments() const { return arg_index(m_ArgClassesEnd - m_ArgClassesBegin); }
    const Class* GetArgClass(arg_index position) const { return m_ArgClassesBegin[position]; }
    std::span<const Class* const> GetArgClasses() const { return {m_ArgClassesBegin, m_ArgClassesEnd}; }
    const Class* GetResultClass() const { return m_ResultClass; }
    const AbstrOperGroup& GetGroup() const { return *m_Group; }
    /// The member of the group registered before this one; null for the first registered.
    const Operator* GetNextGroupMember() const { return m_Next; }

protected:
    /// An operator without arguments.
    Operator(AbstrOperGroup& group, const Class* resultClass);
    /// An operator with the `n` argument classes at `argClasses`, an array that the derived operator owns. The
    /// array is not read here, so the derived operator may fill it afterwards.
    Operator(AbstrOperGroup& group, const Class* resultClass, const Class* const* argClasses, arg_index n);

    /// The group, for an operator that leaves it (operators of clients do when they are released).
    AbstrOperGroup& GetOwnGroup() const { return *m_Group; }

private:
    friend class AbstrOperGroup;

    const Class* const* m_ArgClassesBegin = nullptr;
    const Class* const* m_ArgClassesEnd = nullptr;
    const Class* m_ResultClass;
    AbstrOperGroup* m_Group;
    Operator* m_Next = nullptr;
};

/// An operator of one argument.
class UnaryOperator : public Operator {
protected:
    UnaryOperator(AbstrOperGroup& group, const Class* resultClass, const Class* arg1)
        : Operator(group, resultClass, m_ArgClasses, 1), m_ArgClasses{arg1} {}

private:
    const Class* m_ArgClasses[1];
};

/// An operator of two arguments.
class BinaryOperator : public Operator {
protected:
    BinaryOperator(AbstrOperGroup& group, const Class* resultClass, const Class* arg1, const Class* arg2)
        : Operator(group, resultClass, m_ArgClasses, 2), m_ArgClasses{arg1, arg2} {}

private:
    const Class* m_ArgClasses[2];
};

/// An operator of three arguments.
class TernaryOperator : public Operator {
protected:
    TernaryOperator(AbstrOperGroup& group, const Class* resultClass, const Class* arg1, const Class* arg2,
                    const Class* arg3)
        : Operator(group, resultClass, m_ArgClasses, 3), m_ArgClasses{arg1, arg2, arg3} {}

private:
    const Class* m_ArgClasses[3];
};

namespace detail {
/// The argument-class array of a VarOperator, made before the operator joins its group, so that a failed
/// allocation leaves no operator behind in the group.
class OwnedArgClasses {
protected:
    explicit OwnedArgClasses(arg_index n);
    std::unique_ptr<const Class*[]> m_ArgClasses;
};
} // namespace detail

/// An operator of a number of arguments given at construction; it owns its array of argument classes.
class VarOperator : private detail::OwnedArgClasses, public Operator {
public:
    /// At most this many argument classes; more fail as an allocation error.
    static constexpr arg_index max_nr_args = arg_index(1) << 30;

protected:
    /// The classes are null until they are set.
    VarOperator(AbstrOperGroup& group, const Class* resultClass, arg_index n);
    /// A copy of the `n` classes at `argClasses`.
    VarOperator(AbstrOperGroup& group, const Class* resultClass, const Class* const* argClasses, arg_index n);

    void SetArgClass(arg_index position, const Class* argClass) { m_ArgClasses[position] = argClass; }
};

} // namespace kel
