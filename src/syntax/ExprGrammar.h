// The grammar of calculation rules and the memo of parsed rules.
#pragma once

#include "symbols/LispRef.h"

#include "core/text/SharedStr.h"

namespace kel {

/// The symbolic expression of a rule text, parsed on the first request for that exact text and kept for the life
/// of the process; an empty text gives null. A failed parse raises a "CalcRuleParser" error (or the "ParseString"
/// error of an unterminated string) and is not kept.
LispRef ParseExpr(WeakStr ruleText);

/// The uncached parse of one rule text; trailing NUL characters are not part of it.
LispRef ParseRuleText(const char* begin, const char* end);

} // namespace kel
