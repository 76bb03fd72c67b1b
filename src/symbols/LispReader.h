// Reading expressions in the S-Lisp form: numbers, "strings", names, (lists) and [pairs].
#pragma once

#include "symbols/LispRef.h"

namespace kel {

class FormattedInpStream;

/// The next expression of the stream, read from its tokens (white space and comments skipped). Raises an "SLisp"
/// error for unbalanced brackets, an empty input and a token that cannot be read.
LispRef GetExpr(FormattedInpStream& inp);
FormattedInpStream& operator>>(FormattedInpStream& inp, LispRef& expr);

/// The symbol ")" that stands for a closing bracket while lists are read.
LispPtr EndOfListSymbol();

} // namespace kel
