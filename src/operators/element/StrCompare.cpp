// The String members of the comparisons and the text searches `strpos` and `strcount`. The comparison groups
// also hold the members of the other value types, so they are found or made by name.
#include "operators/element/BinaryAttrOper.h"
#include "operators/element/StrSearch.h"

namespace kel {

namespace {

AbstrOperGroup& GroupNamed(const char* name) {
    return *AbstrOperGroup::FindOrCreate(TokenID(name));
}

template <typename Rule>
using TextComparisonOper = BinaryAttrFuncOper<element::text_comparison<Rule>, default_unit_creator<Bool>>;

struct TextComparisonOperators {
    TextComparisonOper<text_equal_rule> eq{GroupNamed("eq")};
    TextComparisonOper<text_not_equal_rule> ne{GroupNamed("ne")};
    TextComparisonOper<text_greater_rule> gt{GroupNamed("gt")};
    TextComparisonOper<text_greater_equal_rule> ge{GroupNamed("ge")};
    TextComparisonOper<text_less_rule> lt{GroupNamed("lt")};
    TextComparisonOper<text_less_equal_rule> le{GroupNamed("le")};
    BinaryAttrFuncOper<strpos_func, default_unit_creator<UInt32>> strpos{GroupNamed("strpos")};
    BinaryAttrFuncOper<strcount_func, default_unit_creator<UInt32>> strcount{GroupNamed("strcount")};
};

const TextComparisonOperators s_TextComparisonOperators;

} // namespace

} // namespace kel
