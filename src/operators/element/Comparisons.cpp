// The comparisons "eq", "ne", "gt", "ge", "lt" and "le" of numbers and packed values, and "eq" and "ne" of points,
// with Bool results in the default Bool unit, whatever the metrics. The text members join the same groups from the
// text operators, so each group is found or made by its name, whichever comes first.
#include "operators/element/BinaryAttrOper.h"
#include "operators/element/ElementFunctions.h"
#include "operators/element/ElementTypeLists.h"

namespace kel {

namespace {

using OrderedNumberTypes =
    type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4, Float32, Float64>;
using EqualityNumberTypes = type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4,
                                      Float32, Float64, SPoint, IPoint, WPoint, UPoint, DPoint, FPoint>;

AbstrOperGroup& GroupNamed(const char* name) {
    return *AbstrOperGroup::FindOrCreate(TokenID(name));
}

template <template <typename> class F, typename List>
using ComparisonSet = BinaryAttrFuncInstances<F, default_unit_creator<Bool>, List>;

struct ComparisonOperators {
    ComparisonSet<equal_to, EqualityNumberTypes> eq{GroupNamed("eq")};
    ComparisonSet<not_equal_to, EqualityNumberTypes> ne{GroupNamed("ne")};
    ComparisonSet<greater, OrderedNumberTypes> gt{GroupNamed("gt")};
    ComparisonSet<greater_equal, OrderedNumberTypes> ge{GroupNamed("ge")};
    ComparisonSet<less, OrderedNumberTypes> lt{GroupNamed("lt")};
    ComparisonSet<less_equal, OrderedNumberTypes> le{GroupNamed("le")};
};

const ComparisonOperators s_ComparisonOperators;

} // namespace

} // namespace kel
