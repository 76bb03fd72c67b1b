// Rewriting expressions by rules. A rule is a cell (pattern . replacement); pattern variables match any
// sub-expression, and a variable that occurs twice must match the identical sub-expression.
//
// Two faces: the environment (SetEnv installs one rule set for the process, ApplyTopEnv rewrites an expression at
// its top with it) and the explicit form (Apply, RepeatedApply rewrite a whole expression bottom-up with the rules
// passed). Every result is kept for reuse. The engine runs on one thread at a time.
#pragma once

#include "symbols/LispRef.h"

namespace kel {

/// The most rewrites that may be in progress inside one another before rewriting stops with an error.
inline constexpr unsigned c_MaxRewriteDepth = 2000;
/// The most passes of RepeatedApply before it stops with an error.
inline constexpr unsigned c_MaxRewritePasses = 10000;

/// Rewrites every element first (the head included), then tries the rules once on the rebuilt list.
LispRef Apply(LispPtr expr, AssocListPtr rules);
/// Apply until the result no longer changes.
LispRef RepeatedApply(LispPtr expr, AssocListPtr rules);

/// Installs the rule table, replacing the previous one, and forgets the results of ApplyTopEnv.
void SetEnv(AssocListPtr rules);
/// Rewrites a list cell (or null) at its top with the installed rules; the replacement is rewritten again while
/// it is built, innermost first, every argument-list tail included. Without SetEnv no rule applies.
LispRef ApplyTopEnv(LispPtr expr);
/// Whether an installed rule is for lists headed by the empty list.
bool HasTopEnvRulesForEmptyList();
/// Whether an installed rule is for lists with this head: ApplyTopEnv leaves every other list as it is. Inline, as
/// every rewrite asks it for each list it meets, and a head that is an object keeps the answer itself.
inline bool HasTopEnvRulesFor(LispPtr head) {
    return head ? head->IsRuleHead() : HasTopEnvRulesForEmptyList();
}

/// The expression with every symbol whose name begins with '_' made a pattern variable.
LispRef MakeVarsOfUnderscores(LispPtr expr);
/// An owning reference to the same list.
AssocList SayAnswer(AssocListPtr list);

} // namespace kel
