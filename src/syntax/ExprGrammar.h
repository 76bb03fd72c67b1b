// The grammar of calculation rules and the memo of parsed rules.
#pragma once

#include "symbols/LispRef.h"

#include "core/text/SharedStr.h"

#include <cstdint>
#include <string_view>

namespace kel {

/// The symbolic expression of a rule text; an empty text gives null. A text that is asked for again is parsed once
/// more and kept from then on for the life of the process, so that texts that recur are found; of a text asked for
/// once only its hash is kept, and its expression lives as long as its users hold it. A failed parse raises a
/// "CalcRuleParser" error (or the "ParseString" error of an unterminated string) and is not kept.
LispRef ParseExpr(WeakStr ruleText);
/// As ParseExpr, for a caller that has the text's RuleTextHash already.
LispRef ParseExpr(WeakStr ruleText, std::uint64_t textHash);

/// The hash of a rule text by which the parsed rules are kept: a caller that keys its own table on rule texts may
/// use it, and hand it on to ParseExpr, so that a text is hashed once.
std::uint64_t RuleTextHash(std::string_view text);

/// The uncached parse of one rule text; trailing NUL characters are not part of it.
LispRef ParseRuleText(const char* begin, const char* end);

} // namespace kel
