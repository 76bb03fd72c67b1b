/*
 * Builds a rule's symbolic expression bottom-up on the stack m_Result: literals and names are
 * pushed, and each later production takes its operands from the top and leaves one list in their
 * place. The productions must therefore be called in postfix order, operands before their
 * operator. Argument lists of unknown length are delimited by m_ArgMarks, a second stack holding
 * the sizes of m_Result at which they began. Productions that need operands check the stack depth
 * first.
 */
#include "syntax/ExprProd.h"

#include "core/errors/KelException.h"
#include "core/values/ValueTraits.h"

#include <limits>
#include <span>
#include <utility>

namespace kel {

namespace {

LispPtr UInt32Symbol() {
    static const LispRef symbol("UInt32");
    return symbol;
}
LispPtr Int64Symbol() {
    static const LispRef symbol("Int64");
    return symbol;
}
LispPtr IifSymbol() {
    static const LispRef symbol("iif");
    return symbol;
}
LispPtr LookupSymbol() {
    static const LispRef symbol("lookup");
    return symbol;
}

/// (a b ...) from the elements.
template <typename... Elements>
LispRef MakeList(const Elements&... elements) {
    const LispPtr list[] = {LispPtr(elements)...};
    return LispRef::List(list);
}

} // namespace

void ExprProd::ProdIdentifier(const char* begin, const char* end) {
    m_Result.emplace_back(TokenID(begin, end), 0);
}

void ExprProd::ProdUInt32(std::uint32_t n) {
    double value = n == std::numeric_limits<std::uint32_t>::max() ? double(c_UndefinedNumber) : double(n);
    m_Result.push_back(MakeList(UInt32Symbol(), LispRef(value)));
}

void ExprProd::ProdFloat64(double d) {
    m_Result.emplace_back(d);
}

void ExprProd::ProdQuotedString() {
    WeakStr text = m_StringBuffer.m_Result;
    m_Result.emplace_back(text.begin(), text.end());
}

void ExprProd::ProdKeyword(LispPtr keyword) {
    m_Result.push_back(MakeList(keyword));
}

void ExprProd::ProdUnaryOper(LispPtr op) {
    KEL_CHECK(!m_Result.empty());
    m_Result.back() = MakeList(op, m_Result.back());
}

void ExprProd::ProdNegation(LispPtr neg) {
    KEL_CHECK(!m_Result.empty());
    // The negation of an unsigned 32-bit value wraps within 32 bits, so a literal too large for a signed 32-bit
    // number (-3000000000) is widened first and negated as the 64-bit number that was written.
    constexpr double c_MaxNegatableUInt32 = 2147483648.0;
    LispPtr top = m_Result.back();
    // Only a bare literal is widened, not a list that merely contains one. 2147483648 itself stays
    // as it is, since its negation still fits 32 bits, and so does the undefined value, which is
    // stored as a negative number.
    if (top.IsRealList() && top.Left().IsSymb() && top.Left().GetSymbId() == UInt32Symbol().GetSymbId() &&
        top.Right().IsRealList() && top.Right().Left().IsNumb() &&
        top.Right().Left().GetNumbVal() > c_MaxNegatableUInt32)
        m_Result.back() = MakeList(Int64Symbol(), m_Result.back());
    ProdUnaryOper(neg);
}

void ExprProd::ProdBinaryOper(LispPtr op) {
    const std::size_t n = m_Result.size();
    KEL_CHECK(n >= 2);
    m_Result[n - 2] = MakeList(op, m_Result[n - 2], m_Result[n - 1]);
    m_Result.pop_back();
}

void ExprProd::ProdIIF() {
    KEL_CHECK(m_Result.size() >= 3);
    std::size_t n = m_Result.size();
    LispRef result = MakeList(IifSymbol(), m_Result[n - 3], m_Result[n - 2], m_Result[n - 1]);
    // With five values on the stack, the size becomes 3 and slot 2, which held the condition,
    // takes the result.
    m_Result.resize(n - 2);
    m_Result.back() = std::move(result);
}

void ExprProd::ProdLookup() {
    KEL_CHECK(m_Result.size() >= 2);
    LispRef index = std::move(m_Result.back());
    m_Result.pop_back();
    m_Result.back() = MakeList(LookupSymbol(), index, m_Result.back());
}

void ExprProd::ProdBeginArgs() {
    // Marks nest: in f(a, g(b)) the inner list closes first, at its own mark, and leaves a
    // untouched below it.
    m_ArgMarks.push_back(std::uint32_t(m_Result.size()));
}

void ExprProd::ProdEndArgs() {
    KEL_CHECK(!m_ArgMarks.empty());
    std::size_t mark = m_ArgMarks.back();
    m_ArgMarks.pop_back();
    KEL_CHECK(mark <= m_Result.size());
    // With nothing pushed since the mark the span is empty, yet one value is still pushed, so
    // ProdFuncCall finds its two operands.
    LispRef list = LispRef::List(std::span<const LispRef>(m_Result).subspan(mark));
    m_Result.resize(mark);
    m_Result.push_back(std::move(list));
}

void ExprProd::ProdFuncCall() {
    KEL_CHECK(m_Result.size() >= 2);
    LispRef args = std::move(m_Result.back());
    m_Result.pop_back();
    // The arguments become the tail of the call, so they must be a chain of list cells up to its
    // null end.
    for (LispPtr cell = args; cell; cell = cell.Right())
        if (!cell.IsRealList())
            LispError("Invalid cast to LispList", args);
    // Pairing n with (a b) gives (n a b) without rebuilding the argument cells.
    m_Result.back() = LispRef(m_Result.back(), args);
}

} // namespace kel
