// Operator groups: the named functions of calculation rules, each holding its operators, and their registry.
#pragma once

#include "core/errors/ContextHandle.h"
#include "core/errors/KelException.h"
#include "core/text/TokenID.h"
#include "tree/calculation/operators/Operator.h"
#include "tree/items/TreeItem.h"

#include <cstdint>
#include <memory>
#include <span>

namespace kel {

/// A named group of operators. Groups register themselves when constructed and leave the registry when
/// destroyed; operator libraries reach their groups through function-local statics, so that every group exists
/// before the first operator joins it, whatever the order of static construction.
///
/// Names match without regard to case (tokens do), and a group shows the spelling it was made with, which its
/// token's text need not have. When two groups share a name, lookups find the one registered first.
class AbstrOperGroup {
public:
    /// A group spelled as the token's text.
    AbstrOperGroup(TokenID name, oper_policy policy);
    AbstrOperGroup(const char* name, oper_policy policy);
    /// Leaves the registry; the operators are not touched.
    virtual ~AbstrOperGroup();
    AbstrOperGroup(const AbstrOperGroup&) = delete;
    AbstrOperGroup& operator=(const AbstrOperGroup&) = delete;

    /// What the group asks of the argument at the position.
    virtual oper_arg_policy GetArgPolicy(arg_index position) const = 0;
    /// Chooses the operator for the classes of the arguments and lets it make (and, when `mustCalc`, calculate)
    /// the result; answers what the operator answers.
    virtual bool CreateResultByOperName(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const;
    /// The same with an operator that the caller chose before for these argument classes, as a controller does
    /// once for all its evaluations: under the operator's error context, the operator makes the result, and a
    /// failed result item fails the holder. Inline, as every making of a call's result asks it.
    inline bool CreateResultByOper(const Operator& oper, TreeItemDualRef& result, const ArgSeqType& args,
                                   bool mustCalc) const;
    /// The result item, without data, of a call of the group with the arguments, which are pushed as a window on
    /// the stack while the call lasts; for operators that ask another group what it would make (such as the
    /// product of two values units). Null when the chosen operator made nothing.
    SharedPtr<TreeItem> CreateResultItem(ArgStack& stack, std::span<const TreeItem* const> args) const;

    /// The newest member whose declared classes accept the given ones (a given class matches its declared class
    /// and every class derived from it); null when none does.
    const Operator* FindOperByArgs(std::span<const Class* const> argClasses) const;
    /// The same; raises the group's error naming the given classes when none matches.
    const Operator& GetOperByArgs(std::span<const Class* const> argClasses) const;
    [[noreturn]] void throwNoOperatorError(std::span<const Class* const> argClasses) const;

    /// Raise "Operator <name> Error: <text>"; operators report their argument checks this way.
    [[noreturn]] void throwOperError(WeakStr text) const;
    [[noreturn]] void throwOperError(const char* text) const;
    template <typename... Args>
    [[noreturn]] void throwOperErrorF(const char* format, const Args&... args) const {
        throwOperError(mySSPrintF(format, args...));
    }

    /// The token that finds the group.
    TokenID GetName() const { return m_Name; }
    /// The name as the group was made with it: what lists and error texts show. It lives as long as the group.
    const char* GetSpelling() const { return m_Spelling.empty() ? m_Name.GetStr() : m_Spelling.c_str(); }
    oper_policy GetOperPolicy() const { return m_Policy; }
    bool HasPolicy(oper_policy flags) const { return HasAny(m_Policy, flags); }
    /// The operator registered last; null when the group has none.
    const Operator* GetFirstMember() const { return m_FirstMember; }

    /// Puts the operator at the head of the member list. Operators do this themselves when constructed.
    void Register(Operator* oper);
    /// Takes the operator out of the member list. A group made by FindOrCreate that loses its last member this
    /// way leaves the registry and is destroyed.
    void UnRegister(const Operator* oper);
    /// UnRegister when the group still exists; what a destroyed operator calls.
    static void Leave(AbstrOperGroup* group, const Operator* oper);

    /// The registered group of that name, whatever its class; else a new, empty group of that name with policy
    /// `none`, which lives as long as the process (or until UnRegister takes its last member).
    static AbstrOperGroup* FindOrCreate(TokenID name);
    /// The same; a new group is spelled as `name`.
    static AbstrOperGroup* FindOrCreate(const char* name);
    /// The registered group of that name; the template group for any name that no group has. Never null.
    static const AbstrOperGroup* FindName(TokenID name);
    static std::uint32_t GetNrOperatorGroups();
    /// The group at the index, in ascending order of the name tokens' numbers (not alphabetical); the template
    /// group, whose name is the empty token, comes first.
    static const AbstrOperGroup* GetOperatorGroup(std::uint32_t index);

protected:
    /// Raise "<name> Error: Cannot find operator for these arguments: ..." naming the position and what the group
    /// takes, for a position beyond its last.
    [[noreturn]] void throwPositionError(arg_index position, arg_index nrPositions) const;

private:
    struct ChoiceMemo;
    struct RecentChoice;
    void ForgetChoices();
    /// FindOperByArgs past the calling thread's last choice for this group.
    const Operator* ChooseOperByArgs(std::span<const Class* const> argClasses) const;

    oper_policy m_Policy;
    TokenID m_Name;
    /// The spelling where it differs from the token's text; empty where it does not.
    SharedStr m_Spelling;
    Operator* m_FirstMember = nullptr;
    /// The operators chosen before, by the exact classes of the arguments; forgotten when the members change.
    std::unique_ptr<ChoiceMemo> m_Choices;
};

/// A group whose every argument is calculated with the result.
class CommonOperGroup : public AbstrOperGroup {
public:
    CommonOperGroup(TokenID name, oper_policy policy) : AbstrOperGroup(name, policy) {}
    CommonOperGroup(const char* name, oper_policy policy = oper_policy::none) : AbstrOperGroup(name, policy) {}

    oper_arg_policy GetArgPolicy(arg_index position) const override;
};

/// A group with a policy per argument position, from an array that the caller keeps alive as long as the group.
/// A position with `expand_subtree` gives the group `oper_policy::has_subtree_arg`.
class SpecialOperGroup : public AbstrOperGroup {
public:
    SpecialOperGroup(const char* name, arg_index nrPositions, const oper_arg_policy* argPolicies, oper_policy policy);

    /// The array's entry; a position beyond the last raises the group's "Cannot find operator" error, since no
    /// call with that many arguments can be evaluated.
    oper_arg_policy GetArgPolicy(arg_index position) const override;

private:
    arg_index m_NrPositions;
    const oper_arg_policy* m_ArgPolicies;
};

/// The one group that stands for the calls of names that are no operator group: template instantiations. Its
/// name is the empty token, its policy `compound_result | template_call`; it has no operators.
class TemplOperGroup : public AbstrOperGroup {
public:
    /// The one instance, made and registered on first use and never destroyed.
    static const TemplOperGroup& Get();

    oper_arg_policy GetArgPolicy(arg_index position) const override;
    /// Raises the illegal-abstract error for "TemplateOperator": a template call is instantiated by copying.
    bool CreateResultByOperName(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override;

private:
    template <typename T>
    friend class Immortal;
    TemplOperGroup();
};

/// A frame of the calling thread's scratch vector of argument classes: the classes of one operator choice, pushed
/// on those of the choices in progress below it and taken off when the frame ends, so that choosing allocates
/// nothing once the vector has grown.
class ArgClassFrame {
public:
    ArgClassFrame();
    ~ArgClassFrame();
    ArgClassFrame(const ArgClassFrame&) = delete;
    ArgClassFrame& operator=(const ArgClassFrame&) = delete;

    /// Only the newest frame of the thread grows and is read, so that no frame sees another's classes.
    void push_back(const Class* argClass);
    /// Valid until a frame is made above this one.
    std::span<const Class* const> AsSpan() const;

private:
    std::size_t m_Start;
    const ArgClassFrame* m_Below;
};

/// Names the group and its arguments in the texts of errors raised while an operator works:
/// "while operator <name> is calculating data" (or "creating a result item"), then "arg<i>: <name> of type <class>"
/// per argument. The texts are made only when an error asks for them.
class OperatorContextHandle : public ContextHandle {
public:
    OperatorContextHandle(const AbstrOperGroup& group, const ArgSeqType& args, bool mustCalc)
        : m_MustCalc(mustCalc), m_Group(group), m_Args(args) {}

protected:
    void GenerateDescription() override;

private:
    bool m_MustCalc;
    const AbstrOperGroup& m_Group;
    const ArgSeqType& m_Args;
};

bool AbstrOperGroup::CreateResultByOper(const Operator& oper, TreeItemDualRef& result, const ArgSeqType& args,
                                        bool mustCalc) const {
    KEL_PRECONDITION(&oper.GetGroup() == this);
    OperatorContextHandle context(*this, args, mustCalc);
    bool done = oper.CreateResult(result, args, mustCalc);
    if (const TreeItem* made = result.GetOld(); made && made->IsFailed())
        result.Fail(made);
    return done;
}

} // namespace kel
