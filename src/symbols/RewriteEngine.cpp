#include "symbols/RewriteEngine.h"

#include "core/objects/FlatHashMap.h"

#include "core/errors/KelException.h"

#include "symbols/LispSupport.h"

#include <unordered_map>
#include <vector>

namespace kel {

namespace {

/// The first pair of the bindings whose key is `key`, else AssocPtr::failed.
AssocPtr Find(LispPtr bindings, LispPtr key) {
    for (; bindings; bindings = bindings.Right()) {
        LispPtr pair = bindings.Left();
        if (pair.Left() == key)
            return AssocPtr(pair);
    }
    return AssocPtr::failed;
}

LispPtr Failed() {
    return AssocList::failed;
}

bool IsFailure(LispPtr result) {
    return result && !result.Left();
}

LispRef Bind(LispPtr bindings, LispPtr key, LispPtr value) {
    AssocPtr found = Find(bindings, key);
    if (found)
        return found.Value() == value ? LispRef(bindings) : LispRef(Failed());
    return LispRef(LispRef(key, value), bindings);
}

/// Extends the bindings so that the pattern matches the expression, or answers the failure marker.
LispRef Match(LispPtr bindings, LispPtr pattern, LispPtr expr) {
    if (pattern.IsVar())
        return Bind(bindings, pattern, expr);
    if (pattern.IsRealList()) {
        if (!expr.IsRealList())
            return LispRef(Failed());
        CheckStackSpace();
        LispRef left = Match(bindings, pattern.Left(), expr.Left());
        if (IsFailure(left))
            return left;
        return Match(left, pattern.Right(), expr.Right());
    }
    return pattern == expr ? LispRef(bindings) : LispRef(Failed());
}

/// The elements of a chain of cells, and the atom or null that ends it.
struct Spine {
    std::vector<LispPtr> elements;
    LispPtr end;
};
Spine SpineOf(LispPtr expr) {
    Spine spine;
    for (; expr.IsRealList(); expr = expr.Right())
        spine.elements.push_back(expr.Left());
    spine.end = expr;
    return spine;
}

/// Rebuilds a chain of cells from its converted elements, from the end, one cell per element.
LispRef BuildChain(const std::vector<LispRef>& elements, LispPtr end) {
    LispRef result(end);
    for (auto e = elements.rbegin(); e != elements.rend(); ++e)
        result = LispRef(*e, result);
    return result;
}

// ------------------------------------------------------------------ the explicit form

struct PairHash {
    std::size_t operator()(const std::pair<LispPtr, LispPtr>& key) const noexcept {
        std::size_t a = std::hash<LispPtr>()(key.first);
        std::size_t b = std::hash<LispPtr>()(key.second);
        return a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
    }
};

/// The tables of the engine. The keys are held by the LispRef values beside them, so each entry owns its key.
struct Memo {
    struct Entry {
        LispRef expr, rules, result;
        bool stored = false; ///< an expression may be the empty list, so a filled slot says so itself
        explicit operator bool() const { return stored; }
    };
    struct TopEntry {
        LispRef expr, result;
        bool stored = false;
        explicit operator bool() const { return stored; }
    };
    FlatHashMap<std::pair<LispPtr, LispPtr>, Entry, PairHash> apply;
    FlatHashMap<LispPtr, TopEntry> top;
    /// The installed rules by the head of their pattern, each head's rules in list order.
    std::unordered_map<LispPtr, std::vector<LispRef>> rules;
};

Memo& GetMemo() {
    static Memo memo;
    return memo;
}

LispRef Substitute(LispPtr bindings, LispPtr expr) {
    if (AssocPtr found = Find(bindings, expr))
        return LispRef(found.Value());
    if (!expr.IsRealList())
        return LispRef(expr);
    CheckStackSpace();
    LispRef left = Substitute(bindings, expr.Left());
    return LispRef(left, Substitute(bindings, expr.Right()));
}

LispRef ApplyRules(LispPtr expr, LispPtr rules) {
    for (; rules; rules = rules.Right()) {
        LispPtr rule = rules.Left();
        LispRef bindings = Match(LispPtr(), rule.Left(), expr);
        if (!IsFailure(bindings))
            return Substitute(bindings, rule.Right());
    }
    return LispRef(expr);
}

/// Apply on every element of a chain of cells; the atom or null that ends the chain stays.
LispRef ApplyToElements(LispPtr expr, AssocListPtr rules) {
    Spine spine = SpineOf(expr);
    std::vector<LispRef> applied;
    applied.reserve(spine.elements.size());
    for (LispPtr element : spine.elements)
        applied.push_back(Apply(element, rules));
    return BuildChain(applied, spine.end);
}

// ------------------------------------------------------------------ the environment

thread_local unsigned t_RewriteDepth = 0;

class RewriteDepth {
public:
    explicit RewriteDepth(LispPtr expr) {
        if (t_RewriteDepth >= c_MaxRewriteDepth)
            LispError("ApplyTopEnv: the rules do not end; rewriting stopped at the nesting limit", expr);
        ++t_RewriteDepth;
    }
    ~RewriteDepth() { --t_RewriteDepth; }
    RewriteDepth(const RewriteDepth&) = delete;
    RewriteDepth& operator=(const RewriteDepth&) = delete;
};

LispRef BoundValue(LispPtr bindings, LispPtr var) {
    return LispRef(Find(bindings, var).Value());
}

LispRef InstantiateArgs(LispPtr bindings, LispPtr list);

LispRef Instantiate(LispPtr bindings, LispPtr replacement) {
    if (replacement.IsVar())
        return BoundValue(bindings, replacement);
    if (!replacement.IsRealList())
        return LispRef(replacement);
    CheckStackSpace();
    // The operation name stays as written: a variable in head position is not replaced.
    LispRef args = InstantiateArgs(bindings, replacement.Right());
    return ApplyTopEnv(LispRef(replacement.Left(), args));
}

LispRef InstantiateArgs(LispPtr bindings, LispPtr list) {
    if (list.IsVar())
        return BoundValue(bindings, list);
    if (!list.IsRealList())
        return LispRef(list);
    CheckStackSpace();
    LispRef right = InstantiateArgs(bindings, list.Right());
    LispRef left = Instantiate(bindings, list.Left());
    // Every tail of an argument list is offered to the rules too.
    return ApplyTopEnv(LispRef(left, right));
}

LispPtr HeadOf(LispPtr rule) {
    return rule.Left().Left();
}

/// Marks the heads of the rules, or takes the marks away; the rules keep their heads alive meanwhile.
void MarkRuleHeads(const std::unordered_map<LispPtr, std::vector<LispRef>>& rules, bool ruleHead) {
    for (const auto& entry : rules)
        if (entry.first)
            entry.first->SetRuleHead(ruleHead);
}

} // namespace

LispRef Apply(LispPtr expr, AssocListPtr rules) {
    Memo& memo = GetMemo();
    std::pair<LispPtr, LispPtr> key(expr, rules);
    if (const Memo::Entry* hit = memo.apply.find(key))
        return hit->result;
    CheckStackSpace();
    LispRef elements = ApplyToElements(expr, rules);
    LispRef result = ApplyRules(elements, rules);
    memo.apply.insert(key, Memo::Entry{LispRef(expr), LispRef(rules), result, true});
    return result;
}

LispRef RepeatedApply(LispPtr expr, AssocListPtr rules) {
    LispRef current(expr);
    LispRef previous;
    unsigned passes = 0;
    while (current != previous) {
        if (passes++ == c_MaxRewritePasses)
            LispError("RepeatedApply: the rules do not end; rewriting stopped at the limit of passes", expr);
        previous = current;
        current = Apply(previous, rules);
    }
    return current;
}

void SetEnv(AssocListPtr rules) {
    std::unordered_map<LispPtr, std::vector<LispRef>> table;
    for (LispPtr cell = rules; cell; cell = cell.Right()) {
        LispPtr rule = cell.Left();
        table[HeadOf(rule)].emplace_back(rule);
    }
    Memo& memo = GetMemo();
    MarkRuleHeads(memo.rules, false);
    memo.rules.swap(table);
    MarkRuleHeads(memo.rules, true);
    // Results under the previous rules no longer hold.
    memo.top.clear();
}

bool HasTopEnvRulesForEmptyList() {
    // The empty list may head a pattern too; it is no object to keep the mark.
    return GetMemo().rules.contains(LispPtr());
}

LispRef ApplyTopEnv(LispPtr expr) {
    Memo& memo = GetMemo();
    // Most heads have no rule: those expressions stay as they are and need no entry in the memo, which would
    // otherwise hold every expression ever rewritten.
    auto rules = memo.rules.find(expr.Left());
    if (rules == memo.rules.end())
        return LispRef(expr);
    if (const Memo::TopEntry* hit = memo.top.find(expr))
        return hit->result;
    RewriteDepth depth(expr);
    LispRef result(expr);
    for (const LispRef& rule : rules->second) {
        LispRef bindings = Match(LispPtr(), rule.Left(), expr);
        if (!IsFailure(bindings)) {
            result = Instantiate(bindings, rule.Right());
            break;
        }
    }
    memo.top.insert(expr, Memo::TopEntry{LispRef(expr), result, true});
    return result;
}

LispRef MakeVarsOfUnderscores(LispPtr expr) {
    if (expr.IsSymb()) {
        const char* name = expr.GetSymbStr();
        return name[0] == '_' ? LispRef(expr.GetSymbId(), 1) : LispRef(expr);
    }
    if (!expr.IsRealList())
        return LispRef(expr);
    CheckStackSpace();
    Spine spine = SpineOf(expr);
    std::vector<LispRef> converted;
    converted.reserve(spine.elements.size());
    for (LispPtr element : spine.elements)
        converted.push_back(MakeVarsOfUnderscores(element));
    return BuildChain(converted, MakeVarsOfUnderscores(spine.end));
}

AssocList SayAnswer(AssocListPtr list) {
    return AssocList(list);
}

} // namespace kel
