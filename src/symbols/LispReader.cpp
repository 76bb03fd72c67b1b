/*
 * Builds interned expressions from tokens by recursive descent: GetExpr takes one token and calls
 * itself for the elements of a list and the two sides of a pair. A closing round bracket is
 * returned as the symbol of EndOfListSymbol, by which the call that reads the list knows where to
 * stop.
 */
#include "symbols/LispReader.h"

#include "core/errors/KelException.h"
#include "core/streams/FormattedStream.h"
#include "core/text/NumberText.h"
#include "symbols/LispSupport.h"

#include <vector>

namespace kel {

namespace {

using TokenType = FormattedInpStream::TokenType;

/// The number of a number token; a text that is no number gives the undefined value.
double NumberOf(CharPtrRange text) {
    return ReadNumberText<double>(text.begin(), text.end());
}

[[noreturn]] void ThrowReadError(const char* text) {
    throwErrorD("SLisp", text);
}

} // namespace

// ------------------------------------------------------------------ expressions

LispPtr EndOfListSymbol() {
    // The static reference keeps a count on the symbol, so the uncounted pointer returned here
    // stays valid.
    static const LispRef symbol(TokenID(")"), 0);
    return symbol;
}

LispRef GetExpr(FormattedInpStream& inp) {
    // Each open bracket adds a level of recursion, so deeply nested input could otherwise exhaust
    // the stack.
    CheckStackSpace();
    CharPtrRange text;
    TokenType kind = inp.NextToken(text);
    switch (kind) {
    case TokenType::End: ThrowReadError("GetExpr: invalid pairing of brackets");
    case TokenType::Number: return LispRef(NumberOf(text));
    case TokenType::DoubleQuoted: return LispRef(text.begin(), text.end());
    case TokenType::Other:
        if (text.size() == 1) {
            switch (*text.begin()) {
            case '(': {
                // A cell is looked up by both its sides, so its right side must exist first: (1 2
                // 3) is collected, then built as (3), (2 3), (1 2 3). Without elements the result
                // is null.
                std::vector<LispRef> elements;
                LispPtr endOfList = EndOfListSymbol();
                for (LispRef element = GetExpr(inp); element != endOfList; element = GetExpr(inp))
                    elements.push_back(std::move(element));
                LispRef list;
                for (auto e = elements.rbegin(); e != elements.rend(); ++e)
                    list = LispRef(*e, list);
                return list;
            }
            case ')': return LispRef(EndOfListSymbol());
            case '[': {
                // Two statements fix the order of reading, which function arguments would leave
                // open.
                LispRef left = GetExpr(inp);
                LispRef right = GetExpr(inp);
                kind = inp.NextToken(text);
                if (kind != TokenType::Other || text.size() != 1 || *text.begin() != ']')
                    ThrowReadError("GetExpr: ']' expected");
                return LispRef(left, right);
            }
            case ']': ThrowReadError("GetExpr: expr or ')' expected");
            default: break;
            }
        }
        break;
    case TokenType::Identifier:
    case TokenType::SingleQuoted: break;
    }
    // The underscore stays in the name; the extra of 1 is part of the symbol's identity.
    unsigned extra = (!text.empty() && *text.begin() == '_') ? 1 : 0;
    return LispRef(TokenID(text.begin(), text.end()), extra);
}

FormattedInpStream& operator>>(FormattedInpStream& inp, LispRef& expr) {
    expr = GetExpr(inp);
    return inp;
}

} // namespace kel
