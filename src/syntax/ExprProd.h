// The production of the calculation-rule grammar: a value stack on which the rule's symbolic expression is built.
#pragma once

#include "syntax/StringProd.h"

#include "symbols/LispRef.h"

#include <cstdint>
#include <vector>

namespace kel {

/// Literals and names push one value each, operators replace their operands by one list, and an argument list
/// collects what was pushed since it began. After a whole rule the stack holds its one expression.
class ExprProd {
public:
    void ProdIdentifier(const char* begin, const char* end);
    /// (UInt32 n); 4294967295, the undefined UInt32, gives (UInt32 -9999).
    void ProdUInt32(std::uint32_t n);
    void ProdFloat64(double d);
    /// The string of the string buffer.
    void ProdQuotedString();
    /// The one-element list (keyword).
    void ProdKeyword(LispPtr keyword);
    /// top x becomes (op x).
    void ProdUnaryOper(LispPtr op);
    /// top x becomes (neg x); an integer literal that only a 64-bit number holds when negated, (UInt32 n) with n
    /// above 2147483648, becomes (neg (Int64 (UInt32 n))).
    void ProdNegation(LispPtr neg);
    /// second a and top b become (op a b).
    void ProdBinaryOper(LispPtr op);
    /// third c, second a and top b become (iif c a b).
    void ProdIIF();
    /// second a, the indexed expression, and top i become (lookup i a).
    void ProdLookup();
    void ProdBeginArgs();
    /// Replaces what was pushed since the matching ProdBeginArgs by the list of it, in the order written.
    void ProdEndArgs();
    /// second n, the name, and top l, the argument list, become (n a1 ... ak).
    void ProdFuncCall();
    /// Drops the values above the given stack size; what a failed alternative pushed.
    void Truncate(std::size_t size) { m_Result.resize(size); }
    void Clear() {
        m_Result.clear();
        m_ArgMarks.clear();
        m_StringBuffer.Clear();
    }

    std::vector<LispRef> m_Result;
    std::vector<std::uint32_t> m_ArgMarks;
    StringProd m_StringBuffer;
};

} // namespace kel
