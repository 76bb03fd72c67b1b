#include "syntax/ExprGrammar.h"

#include "syntax/ExprProd.h"
#include "syntax/Scanner.h"

#include "core/errors/KelException.h"

#include "core/objects/FlatHashMap.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kel {

namespace {

/// The operator symbols that the rules yield, made once.
struct RuleSymbols {
    LispRef eval{"eval"}, iif{"iif"}, or_{"or"}, and_{"and"}, not_{"not"}, eq{"eq"}, ne{"ne"}, ge{"ge"}, le{"le"},
        gt{"gt"}, lt{"lt"}, add{"add"}, sub{"sub"}, mul{"mul"}, div{"div"}, mod{"mod"}, pow{"pow"}, subitem{"subitem"},
        neg{"neg"}, nrOfRows{"NrOfRows"}, true_{"true"}, false_{"false"};
};

const RuleSymbols& Symbols() {
    static const RuleSymbols symbols;
    return symbols;
}

/// Whether a number begins with this character: a digit or a point.
constexpr bool StartsNumber(char c) {
    return (c >= '0' && c <= '9') || c == '.';
}

/// The rules of the calculation-rule grammar over one scanner, building on one production. Every rule either
/// matches and leaves its one expression on the stack, or fails and leaves the stack and the cursor as it found
/// them, or raises a ParserError.
class expr_grammar {
public:
    expr_grammar(Scanner& scanner, ExprProd& prod) : m_Scanner(scanner), m_Prod(prod), m_Symbols(Symbols()) {}

    /// A whole rule, up to the end of the text; false where the text holds more than one expression or none.
    bool Rule();
    bool Expr();

private:
    /// The cursor and the stack size, to undo a failed alternative.
    struct Mark {
        text_position pos;
        std::size_t size;
    };
    Mark Here() const { return {m_Scanner.Pos(), m_Prod.m_Result.size()}; }
    bool Undo(const Mark& mark) {
        m_Scanner.Restore(mark.pos);
        m_Prod.Truncate(mark.size);
        return false;
    }

    bool PlainArithmetic();
    bool PlainOperand();
    bool CondExpr();
    bool OrExpr();
    bool AndExpr();
    bool NotExpr();
    bool CompExpr();
    bool AddExpr();
    bool MulExpr();
    bool PowExpr();
    bool IndexExpr();
    bool SubItemExpr();
    bool Factor();
    /// A real or an unsigned number, produced as such.
    bool Number();
    bool Literal();
    bool CallOrName();
    bool BoolLiteral();
    void ArgList();

    Scanner& m_Scanner;
    ExprProd& m_Prod;
    const RuleSymbols& m_Symbols;
};

bool expr_grammar::Rule() {
    const Mark start = Here();
    if (PlainArithmetic())
        return true;
    Undo(start);
    const bool matched = Expr();
    m_Scanner.Skip();
    return matched && m_Scanner.AtEnd();
}

/// Sums and products of plain names and numbers, the bulk of most models' rules, read in one loop instead of a
/// descent through every level of the grammar for every operand; true when it read the whole rule. Whatever else
/// it meets (another operator, a call, brackets, a sign, a string, a missing operand) ends it with false, and the
/// full grammar then reads the rule from its start, errors included. What it builds is what the full grammar
/// builds: products bind closer than sums, and both group from the left. The blanks after each token are skipped
/// at once, as the full grammar's matchers skip them before the next one.
bool expr_grammar::PlainArithmetic() {
    if (!PlainOperand())
        return false;
    LispPtr pendingSum; // the operator of a sum whose right side may still be multiplied
    for (;;) {
        const char next = m_Scanner.NextChar();
        const LispPtr product = next == '*'   ? LispPtr(m_Symbols.mul)
                                : next == '/' ? LispPtr(m_Symbols.div)
                                : next == '%' ? LispPtr(m_Symbols.mod)
                                              : LispPtr();
        if (product) {
            m_Scanner.TakeNextChar();
            if (!PlainOperand())
                return false;
            m_Prod.ProdBinaryOper(product);
            continue;
        }
        if (pendingSum) {
            m_Prod.ProdBinaryOper(pendingSum);
            pendingSum = LispPtr();
        }
        if (next == '+' || next == '-') {
            m_Scanner.TakeNextChar();
            if (!PlainOperand())
                return false;
            pendingSum = next == '+' ? LispPtr(m_Symbols.add) : LispPtr(m_Symbols.sub);
            continue;
        }
        m_Scanner.Skip();
        return m_Scanner.AtEnd();
    }
}

/// A number or a name that is no call, read as Factor reads it, and the blanks after it; false, with perhaps a part
/// read, for anything else.
bool expr_grammar::PlainOperand() {
    m_Scanner.SkipBetweenTokens();
    const char next = m_Scanner.NextChar();
    if (StartsNumber(next)) {
        if (!Number())
            return false;
        m_Scanner.SkipBetweenTokens();
        return true;
    }
    CharPtrRange name;
    if (next == '\'' || next == '"' || !m_Scanner.RuleIdentifier(name))
        return false;
    m_Scanner.SkipBetweenTokens();
    if (m_Scanner.NextChar() == '(')
        return false;
    m_Prod.ProdIdentifier(name.begin(), name.end());
    return true;
}

bool expr_grammar::Expr() {
    CheckStackSpace();
    Mark start = Here();
    if (m_Scanner.Literal('=')) {
        if (CondExpr()) {
            m_Prod.ProdUnaryOper(m_Symbols.eval);
            return true;
        }
        Undo(start);
    }
    return CondExpr();
}

bool expr_grammar::CondExpr() {
    if (!OrExpr())
        return false;
    Mark start = Here();
    if (m_Scanner.Literal('?') && Expr() && m_Scanner.Literal(':') && Expr())
        m_Prod.ProdIIF();
    else
        Undo(start);
    return true;
}

bool expr_grammar::OrExpr() {
    if (!AndExpr())
        return false;
    for (Mark start = Here(); m_Scanner.Literal("||"); start = Here()) {
        if (!AndExpr()) {
            Undo(start);
            return true;
        }
        m_Prod.ProdBinaryOper(m_Symbols.or_);
    }
    return true;
}

bool expr_grammar::AndExpr() {
    if (!NotExpr())
        return false;
    for (Mark start = Here(); m_Scanner.Literal("&&"); start = Here()) {
        if (!NotExpr()) {
            Undo(start);
            return true;
        }
        m_Prod.ProdBinaryOper(m_Symbols.and_);
    }
    return true;
}

bool expr_grammar::NotExpr() {
    CheckStackSpace();
    Mark start = Here();
    if (m_Scanner.Literal('!')) {
        if (NotExpr()) {
            m_Prod.ProdUnaryOper(m_Symbols.not_);
            return true;
        }
        Undo(start);
    }
    return CompExpr();
}

bool expr_grammar::CompExpr() {
    if (!AddExpr())
        return false;
    // Most terms are not followed by a comparison: one look at the next character spares trying each.
    const char next = m_Scanner.NextChar();
    if (next == '\0' || std::string_view("=!<>").find(next) == std::string_view::npos)
        return true;
    struct Comparison {
        const char* text;
        LispPtr symbol;
    };
    // Two-character operators before their one-character prefixes.
    const Comparison comparisons[] = {{"==", m_Symbols.eq}, {"=", m_Symbols.eq},  {"!=", m_Symbols.ne},
                                      {"<>", m_Symbols.ne}, {">=", m_Symbols.ge}, {"<=", m_Symbols.le},
                                      {">", m_Symbols.gt},  {"<", m_Symbols.lt}};
    for (const Comparison& c : comparisons) {
        Mark start = Here();
        if (!m_Scanner.Literal(c.text))
            continue;
        if (AddExpr()) {
            m_Prod.ProdBinaryOper(c.symbol);
            return true;
        }
        Undo(start);
    }
    return true;
}

bool expr_grammar::AddExpr() {
    if (!MulExpr())
        return false;
    for (;;) {
        if (m_Scanner.Literal('+')) {
            m_Scanner.Expect(MulExpr(), "term expected after '+'");
            m_Prod.ProdBinaryOper(m_Symbols.add);
        } else if (m_Scanner.Literal('-')) {
            m_Scanner.Expect(MulExpr(), "term expected after '-'");
            m_Prod.ProdBinaryOper(m_Symbols.sub);
        } else
            return true;
    }
}

bool expr_grammar::MulExpr() {
    if (!PowExpr())
        return false;
    for (;;) {
        if (m_Scanner.Literal('*')) {
            m_Scanner.Expect(PowExpr(), "factor expected after '*'");
            m_Prod.ProdBinaryOper(m_Symbols.mul);
        } else if (m_Scanner.Literal('/')) {
            m_Scanner.Expect(PowExpr(), "factor expected after '/'");
            m_Prod.ProdBinaryOper(m_Symbols.div);
        } else if (m_Scanner.Literal('%')) {
            m_Scanner.Expect(PowExpr(), "factor expected after '%'");
            m_Prod.ProdBinaryOper(m_Symbols.mod);
        } else
            return true;
    }
}

bool expr_grammar::PowExpr() {
    if (!IndexExpr())
        return false;
    for (Mark start = Here(); m_Scanner.Literal('^'); start = Here()) {
        if (!IndexExpr()) {
            Undo(start);
            return true;
        }
        m_Prod.ProdBinaryOper(m_Symbols.pow);
    }
    return true;
}

bool expr_grammar::IndexExpr() {
    if (!SubItemExpr())
        return false;
    for (Mark start = Here(); m_Scanner.Literal('['); start = Here()) {
        if (!Expr() || !m_Scanner.Literal(']')) {
            Undo(start);
            return true;
        }
        m_Prod.ProdLookup();
    }
    return true;
}

bool expr_grammar::SubItemExpr() {
    if (!Factor())
        return false;
    for (;;) {
        Mark start = Here();
        if (m_Scanner.Literal('.')) {
            text_position dot = m_Scanner.Pos();
            dot.where -= 1;
            dot.column -= 1;
            if (Factor())
                throw ParserError(SharedStr("dotted subItem access in expression syntax NYI"), dot);
            Undo(start);
            return true;
        }
        if (m_Scanner.Literal('!')) {
            if (Factor()) {
                m_Prod.ProdBinaryOper(m_Symbols.subitem);
                continue;
            }
            Undo(start);
        }
        return true;
    }
}

bool expr_grammar::Factor() {
    CheckStackSpace();
    if (Literal() || CallOrName() || BoolLiteral())
        return true;
    Mark start = Here();
    if (m_Scanner.Literal('[')) {
        text_position bracket = m_Scanner.Pos();
        bracket.where -= 1;
        bracket.column -= 1;
        ArgList();
        if (m_Scanner.Literal(']'))
            throw ParserError(SharedStr("value-array syntax in expression NYI"), bracket);
        return Undo(start);
    }
    if (m_Scanner.Literal('(')) {
        m_Scanner.Expect(Expr(), "sub-expression expected after '('");
        m_Scanner.Expect(m_Scanner.Literal(')'), "')' expected after sub-expresion after '('");
        return true;
    }
    if (m_Scanner.Literal('+')) {
        if (Factor())
            return true;
        return Undo(start);
    }
    if (m_Scanner.Literal('-')) {
        if (Factor()) {
            m_Prod.ProdNegation(m_Symbols.neg);
            return true;
        }
        return Undo(start);
    }
    if (m_Scanner.Literal('#')) {
        if (Factor()) {
            m_Prod.ProdUnaryOper(m_Symbols.nrOfRows);
            return true;
        }
        return Undo(start);
    }
    return false;
}

bool expr_grammar::Number() {
    double real = 0;
    std::uint32_t n = 0;
    switch (m_Scanner.RealOrUnsigned(real, n)) {
    case NumberRead::real: m_Prod.ProdFloat64(real); return true;
    case NumberRead::integer: m_Prod.ProdUInt32(n); return true;
    case NumberRead::none: break;
    }
    return false;
}

bool expr_grammar::Literal() {
    // Numbers begin with a digit or a point, strings with a quote; names, the most common factors, with neither.
    const char next = m_Scanner.NextChar();
    if (!StartsNumber(next) && next != '\'' && next != '"')
        return false;
    if (Number())
        return true;
    if (!m_Scanner.StringLiteral(m_Prod.m_StringBuffer))
        return false;
    m_Prod.ProdQuotedString();
    return true;
}

bool expr_grammar::CallOrName() {
    CharPtrRange name;
    if (!m_Scanner.RuleIdentifier(name))
        return false;
    m_Prod.ProdIdentifier(name.begin(), name.end());
    if (m_Scanner.Literal('(')) {
        ArgList();
        m_Scanner.Expect(m_Scanner.Literal(')'), "')' expected after argument-list of function-call");
        m_Prod.ProdFuncCall();
    }
    return true;
}

bool expr_grammar::BoolLiteral() {
    if (m_Scanner.KeywordNoCase("true"))
        m_Prod.ProdKeyword(m_Symbols.true_);
    else if (m_Scanner.KeywordNoCase("false"))
        m_Prod.ProdKeyword(m_Symbols.false_);
    else
        return false;
    return true;
}

void expr_grammar::ArgList() {
    m_Prod.ProdBeginArgs();
    if (Expr()) {
        for (Mark start = Here(); m_Scanner.Literal(','); start = Here()) {
            if (!Expr()) {
                Undo(start);
                break;
            }
        }
    }
    m_Prod.ProdEndArgs();
}

/// The production that a thread keeps for its parses.
struct KeptProduction {
    ExprProd prod;
    bool inUse = false;
    ~KeptProduction();
};

/// The calling thread's kept production once it has one. A word of static TLS is read without the call that the
/// dynamic TLS of a library costs, as every parse asks for it.
[[gnu::tls_model("initial-exec")]] thread_local KeptProduction* t_Kept = nullptr;

KeptProduction::~KeptProduction() {
    t_Kept = nullptr;
}

/// Makes the calling thread's kept production, which lives until the thread ends.
[[gnu::noinline]] KeptProduction& MakeKeptProduction() {
    thread_local KeptProduction kept;
    t_Kept = &kept;
    return kept;
}

/// The production of a parse, lent for its duration and emptied when it ends, however it ends. Each thread keeps
/// one whose stacks keep their room from one rule to the next; a parse started inside another gets its own.
class LentProduction {
public:
    LentProduction() : m_Kept(Kept()), m_Prod(m_Kept.inUse ? m_Own.emplace() : m_Kept.prod) { m_Kept.inUse = true; }
    ~LentProduction() {
        m_Prod.Clear();
        if (&m_Prod == &m_Kept.prod)
            m_Kept.inUse = false;
    }
    LentProduction(const LentProduction&) = delete;
    LentProduction& operator=(const LentProduction&) = delete;
    ExprProd& Get() { return m_Prod; }

private:
    static KeptProduction& Kept() {
        if (KeptProduction* kept = t_Kept)
            return *kept;
        return MakeKeptProduction();
    }

    KeptProduction& m_Kept;
    std::optional<ExprProd> m_Own;
    ExprProd& m_Prod;
};

} // namespace

LispRef ParseRuleText(const char* begin, const char* end) {
    if (!begin || begin == end)
        return {};
    while (end != begin && end[-1] == '\0')
        --end;
    LentProduction lent;
    ExprProd& prod = lent.Get();
    Scanner scanner({begin, end}, SkipRule::blanks);
    try {
        expr_grammar grammar(scanner, prod);
        if (!grammar.Rule())
            scanner.Fail("unexpected token(s)");
    } catch (const ParserError& error) {
        const text_position& where = error.Where();
        throwErrorF("CalcRuleParser", "%s\nCalculationRule(%d, %d) at\n%s", error.Message(), where.line, where.column,
                    problemlocAsString(begin, end, where.where));
    }
    if (prod.m_Result.empty())
        return {};
    KEL_CHECK(prod.m_Result.size() == 1);
    return std::move(prod.m_Result.front());
}

namespace {

/// A set of 64-bit hashes in slots of one word, filled up to three quarters. A word of zero marks an empty slot, so
/// the hash 0 is filed as 1: the two count as one hash, as two texts of one hash do.
class HashSet {
public:
    /// Enters the hash; false when it was there already.
    bool Insert(std::uint64_t hash) {
        const std::uint64_t word = hash != 0 ? hash : 1;
        if (open_addressing::IsPastLoadLimit(m_Size + 1, m_Words.size(), c_MaxLoadPercent))
            Grow();
        const std::size_t mask = m_Words.size() - 1;
        std::size_t pos = open_addressing::Home(word, m_Shift);
        for (; m_Words[pos] != 0; pos = (pos + 1) & mask)
            if (m_Words[pos] == word)
                return false;
        m_Words[pos] = word;
        ++m_Size;
        return true;
    }

private:
    static constexpr unsigned c_MaxLoadPercent = 75;

    void Grow() {
        open_addressing::ZeroedWords grown(m_Words.empty() ? open_addressing::c_FirstSize : 2 * m_Words.size());
        grown.swap(m_Words);
        m_Shift = 64 - unsigned(std::countr_zero(m_Words.size()));
        const std::size_t mask = m_Words.size() - 1;
        for (std::size_t i = 0; i != grown.size(); ++i) {
            const std::uint64_t word = grown[i];
            if (word == 0)
                continue;
            std::size_t pos = open_addressing::Home(word, m_Shift);
            while (m_Words[pos] != 0)
                pos = (pos + 1) & mask;
            m_Words[pos] = word;
        }
    }

    open_addressing::ZeroedWords m_Words; ///< a power of two long; empty before the first hash
    std::size_t m_Size = 0;
    unsigned m_Shift = open_addressing::c_NoSlotsShift;
};

/// The parsed expressions by their exact rule text: rules that differ in letter case only, in a quoted string say,
/// differ. Most texts of a model are asked for once, by the one item that has the rule, and that item's calculator
/// holds the expression as long as it needs it: the memo keeps the expression of a text only from the second request
/// for it on, and of a text asked for once only the hash, so that the cells of a rule go when its calculator does.
/// Texts that recur, a rule that many items share or a script loaded again, are parsed twice and found after that.
/// The hashes of the texts asked for lie in a set of one word a slot, which a model of many rules searches at a
/// random slot for nearly every text, in vain: half the bytes of a slot with a pointer miss the caches less often.
/// The kept entries and their texts lie in blocks that never move; a table of them holds a pointer and the hash of
/// the text for each, so that a lookup hashes the text once and compares texts only where the hashes match, and
/// growth moves no entry and hashes nothing.
class ParseMemo {
public:
    /// The expression kept for the text; where there is none, the one that `parse()` gives, which is kept when the
    /// text was asked for before (or a text of its hash was: that costs only room). `parse` must not use the memo
    /// itself (a rule's parse never does). A parse that fails leaves the memo as it was.
    template <typename Parse>
    LispRef FindOrParse(std::string_view text, std::uint64_t hash, Parse&& parse) {
        if (const Entry* found = m_Kept.Find(hash, [text](const Entry* e) { return e->text == text; }))
            return found->expr;
        LispRef expr = parse();
        if (m_Asked.Insert(hash))
            return expr;
        const Entry* entry = &m_Entries.emplace_back(Entry{std::move(expr), Store(text)});
        m_Kept.Insert(hash, entry);
        return entry->expr;
    }

private:
    struct Entry {
        LispRef expr;
        std::string_view text;
    };
    static constexpr std::size_t c_BlockSize = 64 * 1024;
    static constexpr unsigned c_MaxLoadPercent = 75;

    std::string_view Store(std::string_view text) {
        if (text.size() > m_Free) {
            const std::size_t size = std::max(text.size(), c_BlockSize);
            m_Blocks.push_back(std::make_unique<char[]>(size));
            m_Next = m_Blocks.back().get();
            m_Free = size;
        }
        char* copy = m_Next;
        if (!text.empty())
            std::memcpy(copy, text.data(), text.size());
        m_Next += text.size();
        m_Free -= text.size();
        return {copy, text.size()};
    }

    std::deque<Entry> m_Entries; ///< never moved: the table points at them
    /// The kept entries under the hashes of their texts.
    open_addressing::HashedPointerTable<const Entry, c_MaxLoadPercent> m_Kept;
    /// The hashes of the texts asked for, kept or not.
    HashSet m_Asked;
    std::vector<std::unique_ptr<char[]>> m_Blocks;
    char* m_Next = nullptr;
    std::size_t m_Free = 0;
};

} // namespace

std::uint64_t RuleTextHash(std::string_view text) {
    // Eight bytes at a time, each folded in by a multiplication; rule texts are short, and a general byte hash
    // spends more on them than the rest of the lookup.
    constexpr std::uint64_t c_Mix = 0xFF51AFD7ED558CCDull;
    std::uint64_t h = text.size() * 0x9E3779B97F4A7C15ull;
    const char* p = text.data();
    std::size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * c_Mix;
        h ^= h >> 32;
    }
    if (n != 0) {
        std::uint64_t word = 0;
        if (text.size() >= 8) { // the last eight bytes, of which the first 8 - n were folded in already
            std::memcpy(&word, p + n - 8, 8);
            word >>= 8 * (8 - n);
        } else
            for (std::size_t i = 0; i != n; ++i)
                word |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
        h = (h ^ word) * c_Mix;
        h ^= h >> 32;
    }
    return h;
}

LispRef ParseExpr(WeakStr ruleText) {
    return ParseExpr(ruleText, RuleTextHash(ruleText.view()));
}

LispRef ParseExpr(WeakStr ruleText, std::uint64_t textHash) {
    static ParseMemo memo;
    return memo.FindOrParse(ruleText.view(), textHash,
                            [ruleText] { return ParseRuleText(ruleText.begin(), ruleText.end()); });
}

} // namespace kel
