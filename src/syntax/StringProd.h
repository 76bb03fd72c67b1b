// The collector of quoted string literals that every grammar uses.
#pragma once

#include "core/text/SharedStr.h"

namespace kel {

/// Collects one string literal: each quoted piece is unquoted into the current piece, the first piece becomes
/// the result and each further one is appended to it.
class StringProd {
public:
    /// The body of a single-quoted piece: "''" is one quote. bodyEnd must hold the closing quote; when the
    /// text ends first (bodyEnd == textEnd) "single quoted string terminator expected" is raised.
    void ProdStringLiteral1(const char* bodyBegin, const char* bodyEnd, const char* textEnd);
    /// The body of a double-quoted piece; raises "double quoted string terminator expected" likewise.
    void ProdStringLiteral2(const char* bodyBegin, const char* bodyEnd, const char* textEnd);

    void SetResult() { m_Result = m_Piece; }
    void AppendResult() { m_Result += m_Piece; }
    void Clear();

    SharedStr m_Result;
    SharedStr m_Piece;
};

} // namespace kel
