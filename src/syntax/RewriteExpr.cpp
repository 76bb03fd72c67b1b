#include "syntax/RewriteExpr.h"

#include "symbols/LispReader.h"
#include "symbols/RewriteEngine.h"

#include "core/errors/KelException.h"
#include "core/platform/Environment.h"
#include "core/platform/PathNames.h"
#include "core/streams/FileBuffers.h"
#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"
#include "core/text/Format.h"

#include <unordered_map>
#include <vector>

namespace kel {

namespace {

struct LoadedRules {
    LispRef rules;
    bool loaded = false;
};

LoadedRules& GetLoadedRules() {
    static LoadedRules rules;
    return rules;
}

/// The rewrites of one RewriteExpr call, so that a sub-expression shared by several parents is rewritten once.
using RewriteMemo = std::unordered_map<LispPtr, LispRef>;

LispRef RewriteShared(LispPtr expr, RewriteMemo& memo) {
    if (!expr.IsRealList())
        return LispRef(expr);
    auto hit = memo.find(expr);
    if (hit != memo.end())
        return hit->second;
    CheckStackSpace();
    std::vector<LispPtr> cells;
    for (LispPtr cell = expr; cell.IsRealList(); cell = cell.Right())
        cells.push_back(cell);
    std::vector<LispRef> rewritten(cells.size());
    std::size_t lastChanged = cells.size();
    for (std::size_t i = cells.size(); i-- != 0;) {
        rewritten[i] = RewriteShared(cells[i].Left(), memo);
        if (lastChanged == cells.size() && rewritten[i] != cells[i].Left())
            lastChanged = i;
    }
    LispRef list(expr);
    if (lastChanged != cells.size()) {
        list = LispRef(cells[lastChanged].Right());
        for (std::size_t i = lastChanged + 1; i-- != 0;)
            list = LispRef(rewritten[i], list);
    }
    LispRef result = RewriteExprTop(list);
    memo.emplace(expr, result);
    return result;
}

} // namespace

SharedStr GetRewriteRulesFileName() {
    return DelimitedConcat(GetExeDir().c_str(), "RewriteExpr.lsp");
}

void ForgetRewriteRules() {
    LoadedRules& state = GetLoadedRules();
    state.rules = LispRef();
    state.loaded = false;
    SetEnv(AssocListPtr(LispRef()));
}

LispRef LoadRewriteRules() {
    LoadedRules& state = GetLoadedRules();
    if (state.loaded)
        return state.rules;
    CDebugContextHandle context("RewriteExpr", "Read RewriteExpr.lsp", false);
    FileInpStreamBuff file(GetRewriteRulesFileName(), nullptr, true);
    if (!file.IsOpen())
        throwErrorD("RewriteRules", "Cannot open file RewriteExpr.lsp which is required for expression parsing");
    FormattedInpStream inp(&file);
    LispRef rules = GetExpr(inp);
    AssocListPtr checked(rules);
    SetEnv(checked);
    state.rules = rules;
    state.loaded = true;
    return state.rules;
}

LispRef RewriteExprTop(LispPtr expr) {
    LoadRewriteRules();
    LispContextHandle context("LispBeforeRewrite", expr);
    return ApplyTopEnv(expr);
}

LispRef RewriteExpr(LispPtr expr) {
    LispContextHandle context("LispBeforeRewrite", expr);
    RewriteMemo memo;
    return RewriteShared(expr, memo);
}

void LispContextHandle::GenerateDescription() {
    VectorOutStreamBuff buffer;
    {
        FormattedOutStream out(&buffer);
        m_Expr.Print(out);
    }
    std::string printed(buffer.view());
    SetText(mySSPrintF("Expression=%s;\nLocal Lisp Tree=%s.", m_Text, printed.c_str()));
}

} // namespace kel
