// The flag words of operator groups (per group) and of their argument positions (per position).
#pragma once

#include <cstdint>

namespace kel {

/// How the calls of a group are evaluated. Groups without any of these have policy `none`.
enum class oper_policy : std::uint32_t {
    none = 0,
    /// Calls are not evaluated by choosing an operator: they fill the item whose rule they are.
    compound_result = 0x01,
    /// The result is an existing item (the domain or values unit of an argument, a sub-item), not a new one.
    existing_result = 0x02,
    /// Evaluating the call acts outside the item tree.
    external_effects = 0x04,
    /// An operator that declares fewer arguments than given may be chosen; only its positions are compared.
    allow_extra_args = 0x08,
    /// With `compound_result`: the call instantiates a template.
    template_call = 0x10,
    /// The calls hold a template.
    holds_template = 0x20,
    /// Some argument position has `oper_arg_policy::expand_subtree`.
    has_subtree_arg = 0x40,
    /// The result depends on state outside the item tree (current folder, file names, the version).
    outside_state = 0x80,
    /// The result stays out of the calculation cache.
    dont_cache = 0x200,
    /// The result's class is what the result item turns out to be, not the operator's declared class.
    dynamic_result_class = 0x400,
};

/// What a group asks of the argument at one position: the calculation policy in the two low bits, then flags that
/// say how the argument appears in the symbolic form of the call.
enum class oper_arg_policy : std::uint32_t {
    calc_never = 0,     ///< only the argument's meta information is brought up to date
    calc_as_result = 1, ///< calculated when the result is calculated
    calc_if_cached = 2, ///< calculated with the result, but only when the argument's result is a cache item
    calc_always = 3,    ///< calculated also when only the result's meta information is asked for
    calc_mask = 0x03,
    /// An item with a rule is not replaced by its rule in the symbolic form of the call.
    keep_item_ref = 0x04,
    /// The item is expanded with its whole sub-tree, which counts among the call's suppliers.
    expand_subtree = 0x08,
    /// The item is named by its full name and may be (part of) a template.
    template_item = 0x10,
    /// Answered by an operator for the first position it does not receive: it may be chosen without it.
    may_be_missing = 0x20,
    /// The calculator's own item in its current evaluation (set by the calculator, never by a group).
    own_item = 0x40,
};

constexpr oper_policy operator|(oper_policy a, oper_policy b) {
    return oper_policy(std::uint32_t(a) | std::uint32_t(b));
}
constexpr oper_policy operator&(oper_policy a, oper_policy b) {
    return oper_policy(std::uint32_t(a) & std::uint32_t(b));
}
constexpr oper_arg_policy operator|(oper_arg_policy a, oper_arg_policy b) {
    return oper_arg_policy(std::uint32_t(a) | std::uint32_t(b));
}
constexpr oper_arg_policy operator&(oper_arg_policy a, oper_arg_policy b) {
    return oper_arg_policy(std::uint32_t(a) & std::uint32_t(b));
}

/// True when any bit of `flags` is set in `policy`.
constexpr bool HasAny(oper_policy policy, oper_policy flags) {
    return (policy & flags) != oper_policy::none;
}
constexpr bool HasAny(oper_arg_policy policy, oper_arg_policy flags) {
    return (policy & flags) != oper_arg_policy::calc_never;
}
/// The calculation policy alone: the two low bits.
constexpr oper_arg_policy CalcPolicyOf(oper_arg_policy policy) {
    return policy & oper_arg_policy::calc_mask;
}

} // namespace kel
