// The comparisons "eq", "ne", "gt", "ge", "lt" and "le": of numbers, packed values and texts, and "eq" and "ne" of
// points too, with Bool results in the default Bool unit, whatever the metrics. Each group lists its members in the
// order of its type list, UInt8 first: the numbers and packed values, then String, then (for "eq" and "ne") the
// points. Members go in front of the list, so each group's are made from its last type to its first, here in one
// object so that the order does not depend on the order in which the libraries' objects are made.
#include "operators/element/BinaryAttrOper.h"
#include "operators/element/ElementFunctions.h"
#include "operators/element/ElementTypeLists.h"
#include "operators/element/StrSearch.h"

namespace kel {

namespace {

/// The ordered types but String, whose member is of its own class.
using NumberTypes =
    type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4, Float32, Float64>;

AbstrOperGroup& GroupNamed(const char* name) {
    return *AbstrOperGroup::FindOrCreate(name);
}

template <template <typename> class F, typename List>
using ComparisonSet = BinaryAttrFuncInstances<F, default_unit_creator<Bool>, List>;
template <typename Rule>
using TextComparison = BinaryAttrFuncOper<element::text_comparison<Rule>, default_unit_creator<Bool>>;

/// The members of a comparison over numbers and texts.
template <template <typename> class F, typename Rule>
struct OrderComparison {
    explicit OrderComparison(AbstrOperGroup& group) : text(group), numbers(group) {}
    TextComparison<Rule> text;
    ComparisonSet<F, NumberTypes> numbers;
};

/// The members of a comparison over numbers, texts and points.
template <template <typename> class F, typename Rule>
struct EqualityComparison {
    explicit EqualityComparison(AbstrOperGroup& group) : points(group), text(group), numbers(group) {}
    ComparisonSet<F, PointTypes> points;
    TextComparison<Rule> text;
    ComparisonSet<F, NumberTypes> numbers;
};

struct ComparisonOperators {
    EqualityComparison<equal_to, text_equal_rule> eq{GroupNamed("eq")};
    EqualityComparison<not_equal_to, text_not_equal_rule> ne{GroupNamed("ne")};
    OrderComparison<greater, text_greater_rule> gt{GroupNamed("gt")};
    OrderComparison<greater_equal, text_greater_equal_rule> ge{GroupNamed("ge")};
    OrderComparison<less, text_less_rule> lt{GroupNamed("lt")};
    OrderComparison<less_equal, text_less_equal_rule> le{GroupNamed("le")};
};

const ComparisonOperators s_ComparisonOperators;

} // namespace

} // namespace kel
