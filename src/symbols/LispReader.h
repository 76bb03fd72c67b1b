// Reading expressions in the S-Lisp form: numbers, "strings", names, (lists) and [pairs].
#pragma once

#include "symbols/LispRef.h"

#include "core/streams/StreamBuff.h"

#include <string>

namespace kel {

/// The token classes of the S-Lisp text.
enum class LispToken : int {
    word = 1,       ///< a letter or '_', then letters, digits and '_'
    quotedName = 2, ///< between single quotes; a doubled quote stands for one
    string = 3,     ///< between double quotes, with backslash escapes replaced
    number = 4,     ///< a digit or '-', digits, optionally '.' and digits, optionally an exponent
    end = 5,        ///< the end of the input, or a token that cannot be read
    character = 7,  ///< any other single character
};

/// Splits a byte source into S-Lisp tokens, skipping white space, "//" line comments and "/* */" block comments.
class LispTokenStream {
public:
    explicit LispTokenStream(InpStreamBuff* inp);
    /// The next token; its text stays valid until the next call.
    LispToken NextToken(CharPtrRange& text);

private:
    void Advance();
    bool AtEnd() const { return m_AtEnd; }
    void SkipSpaceAndComments();

    InpStreamBuff* m_Inp;
    char m_Curr = 0;
    bool m_AtEnd = false;
    std::string m_Text;
};

/// The next expression of the stream. Raises an "SLisp" error for unbalanced brackets and an empty input.
LispRef GetExpr(LispTokenStream& inp);
LispTokenStream& operator>>(LispTokenStream& inp, LispRef& expr);

/// The symbol ")" that stands for a closing bracket while lists are read.
LispPtr EndOfListSymbol();

} // namespace kel
