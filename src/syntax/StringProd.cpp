#include "syntax/StringProd.h"

#include "core/errors/KelException.h"

#include <algorithm>
#include <string>

namespace kel {

namespace {

/// Resolves the escapes of a body: a backslash and 0, n or t give NUL, line feed or tab, a backslash before any
/// other character gives that character, and in single quotes "''" gives one quote. The text ends at a zero byte
/// of the body itself.
SharedStr Unquote(const char* p, const char* end, bool singleQuoted) {
    // Most bodies hold no backslash, quote or NUL: those are their own text, copied once.
    const char* plainEnd =
        std::find_if(p, end, [singleQuoted](char c) { return c == '\\' || c == '\0' || (singleQuoted && c == '\''); });
    if (plainEnd == end)
        return SharedStr(std::string_view(p, end - p));
    std::string text;
    text.reserve(end - p);
    text.append(p, plainEnd);
    p = plainEnd;
    while (p != end) {
        char c = *p++;
        // A zero byte written in the body ends the text; one written as an escape is a character of it, so that the
        // literals that quote and asDataString write read back as the text they came from.
        if (c == '\0')
            break;
        if (c == '\\' && p != end) {
            switch (char e = *p++) {
            case '0': c = '\0'; break;
            case 'n': c = '\n'; break;
            case 't': c = '\t'; break;
            default: c = e;
            }
        } else if (c == '\'' && singleQuoted && p != end && *p == '\'')
            ++p;
        text.push_back(c);
    }
    return SharedStr(std::string_view(text));
}

} // namespace

void StringProd::ProdStringLiteral1(const char* bodyBegin, const char* bodyEnd, const char* textEnd) {
    if (bodyEnd == textEnd || *bodyEnd != '\'')
        throwErrorD("ParseString", "single quoted string terminator expected");
    m_Piece = Unquote(bodyBegin, bodyEnd, true);
}

void StringProd::ProdStringLiteral2(const char* bodyBegin, const char* bodyEnd, const char* textEnd) {
    if (bodyEnd == textEnd || *bodyEnd != '"')
        throwErrorD("ParseString", "double quoted string terminator expected");
    m_Piece = Unquote(bodyBegin, bodyEnd, false);
}

void StringProd::Clear() {
    // Most rules hold no string: an empty collector has nothing to let go of.
    if (m_Result.has_ptr())
        m_Result = SharedStr();
    if (m_Piece.has_ptr())
        m_Piece = SharedStr();
}

} // namespace kel
