// Bringing parsed rules to their normal form with the rules of the rules file, and the error context that names
// the expression being worked on.
#pragma once

#include "symbols/LispRef.h"

#include "core/errors/ContextHandle.h"
#include "core/text/SharedStr.h"

namespace kel {

/// The whole expression rewritten, every sub-expression before the expression that holds it, siblings from the
/// last to the first. Unchanged tails are shared, and an expression that no rule changes comes back as itself.
/// Atoms and null come back unchanged without the rules; a shared sub-expression is rewritten once per call.
LispRef RewriteExpr(LispPtr expr);
/// Whether RewriteExpr is sure to give the expression back as it is: the rules are in, and no list in it is one a
/// rule is for. False also where it holds too many lists to look at all.
bool RewriteLeavesAsIs(LispPtr expr);
/// The expression rewritten at its top only, by the loaded rules.
LispRef RewriteExprTop(LispPtr expr);
/// Whether RewriteExprTop is sure to give the list back as it is: the rules are in, and none is for its head. Most
/// lists that substitution makes ask, and most heads have no rule: they need not go to the rewrite at all.
bool RewriteTopLeavesAsIs(LispPtr list);

/// Reads the rules file on the first successful call and installs its rules; later calls answer them. A failed
/// load is tried again by the next call.
LispRef LoadRewriteRules();
/// Forgets the loaded rules, so that the next rewrite reads the file again (after the program folder moved).
void ForgetRewriteRules();
/// The rules file "RewriteExpr.lsp" in the program folder.
SharedStr GetRewriteRulesFileName();

/// An error context naming an activity and the expression it works on; neither is owned.
class LispContextHandle : public ContextHandle {
public:
    LispContextHandle(const char* text, LispPtr expr) : m_Text(text), m_Expr(expr) {}

protected:
    /// "Expression=%s;\nLocal Lisp Tree=%s." with the text and the expression in S-Lisp form.
    void GenerateDescription() override;

private:
    const char* m_Text;
    LispPtr m_Expr;
};

} // namespace kel
