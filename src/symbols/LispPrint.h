// The two text forms in which expressions are written: the bracketed S-Lisp form and the function-call F-Lisp form.
#pragma once

#include "symbols/LispRef.h"

#include "core/text/SharedStr.h"

namespace kel {

class FormattedOutStream;

/// The F-Lisp form as a new string; null gives the empty string. Safe to call from several threads.
SharedStr AsFLispSharedStr(LispPtr expr);

/// An association pair as "key = value", both in S-Lisp form.
FormattedOutStream& operator<<(FormattedOutStream& out, AssocPtr pair);

} // namespace kel
