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

#include <array>
#include <span>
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

/// Lists up to this length keep their cells and rewritten elements on the stack.
constexpr std::size_t c_ShortListLength = 8;

/// Whether an expression may be met again in the walk of one call: the whole expression is met once only.
enum class Revisit : bool { impossible, possible };

LispRef RewriteShared(LispPtr expr, RewriteMemo& memo, Revisit revisit = Revisit::possible) {
    if (!expr.IsRealList())
        return LispRef(expr);
    // Only shared cells can be met twice; the others need no entry in the memo. The whole expression is shared
    // by whoever holds it, but the walk meets it only once.
    const bool shared = revisit == Revisit::possible && expr.IsShared();
    if (shared)
        if (auto hit = memo.find(expr); hit != memo.end())
            return hit->second;
    CheckStackSpace();
    std::size_t length = 0;
    for (LispPtr cell = expr; cell.IsRealList(); cell = cell.Right())
        ++length;
    std::array<LispPtr, c_ShortListLength> shortCells;
    std::array<LispRef, c_ShortListLength> shortRewritten;
    std::vector<LispPtr> longCells;
    std::vector<LispRef> longRewritten;
    if (length > c_ShortListLength) {
        longCells.resize(length);
        longRewritten.resize(length);
    }
    std::span<LispPtr> cells = length > c_ShortListLength ? std::span<LispPtr>(longCells) : std::span(shortCells);
    std::span<LispRef> rewritten =
        length > c_ShortListLength ? std::span<LispRef>(longRewritten) : std::span(shortRewritten);
    std::size_t filled = 0;
    for (LispPtr cell = expr; cell.IsRealList(); cell = cell.Right())
        cells[filled++] = cell;
    std::size_t lastChanged = length;
    for (std::size_t i = length; i-- != 0;) {
        rewritten[i] = RewriteShared(cells[i].Left(), memo);
        if (lastChanged == length && rewritten[i] != cells[i].Left())
            lastChanged = i;
    }
    LispRef list(expr);
    if (lastChanged != length)
        list = LispRef::List(rewritten.first(lastChanged + 1), cells[lastChanged].Right());
    LispRef result = RewriteExprTop(list);
    if (shared)
        memo.emplace(expr, result);
    return result;
}

/// How many lists the look for work in RewriteExpr visits before it leaves the question to the rewrite itself; it
/// keeps the look short and its recursion shallow, and covers all but the longest rules.
constexpr unsigned c_MaxListsToLookAt = 256;

/// Whether the walk of RewriteShared may meet a list that an installed rule is for; true also where the look runs
/// out of its budget of lists. Where it answers false, every list stays as it is and the rewrite gives back the
/// expression itself. The expression is a list cell: the atoms among its elements, most of them, need no call.
bool MayRewrite(LispPtr expr, unsigned& budget) {
    if (budget == 0 || HasTopEnvRulesFor(expr.Left()))
        return true;
    --budget;
    for (LispPtr cell = expr; cell.IsRealList(); cell = cell.Right())
        if (const LispPtr element = cell.Left(); element.IsRealList() && MayRewrite(element, budget))
            return true;
    return false;
}

/// Loads the rules unless they are in already, without taking a reference to them.
void EnsureRewriteRules() {
    if (!GetLoadedRules().loaded)
        LoadRewriteRules();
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

bool RewriteTopLeavesAsIs(LispPtr list) {
    return list.IsList() && GetLoadedRules().loaded && !HasTopEnvRulesFor(list.Left());
}

LispRef RewriteExprTop(LispPtr expr) {
    EnsureRewriteRules();
    // A list whose head no rule is for stays as it is, and nothing can fail that the context would describe.
    if (RewriteTopLeavesAsIs(expr))
        return LispRef(expr);
    LispContextHandle context("LispBeforeRewrite", expr);
    return ApplyTopEnv(expr);
}

bool RewriteLeavesAsIs(LispPtr expr) {
    // Few rules hold anything that a rewrite rule is for; once the rules are in, those need no rewrite.
    unsigned budget = c_MaxListsToLookAt;
    return GetLoadedRules().loaded && (!expr.IsRealList() || !MayRewrite(expr, budget));
}

LispRef RewriteExpr(LispPtr expr) {
    // Before the rules are in, the rewrite loads them, and fails as it does when they cannot be read.
    if (RewriteLeavesAsIs(expr))
        return LispRef(expr);
    LispContextHandle context("LispBeforeRewrite", expr);
    RewriteMemo memo;
    return RewriteShared(expr, memo, Revisit::impossible);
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
