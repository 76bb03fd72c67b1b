// The comparisons "eq", "ne", "gt", "ge", "lt" and "le" of numbers and packed values, and "eq" and "ne" of points,
// with Bool results in the default Bool unit, whatever the metrics. The text members join these groups from the
// text operators; "lt" has had its text member here from the start.
#include "operators/element/BinaryAttrOper.h"
#include "operators/element/ElementFunctions.h"
#include "operators/element/ElementTypeLists.h"

namespace kel {

namespace {

using OrderedNumberTypes =
    type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4, Float32, Float64>;
using EqualityNumberTypes = type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4,
                                      Float32, Float64, SPoint, IPoint, WPoint, UPoint, DPoint, FPoint>;

struct ComparisonOperators {
    CogBinaryInstantiation<equal_to, default_unit_creator<Bool>, EqualityNumberTypes> eq{"eq"};
    CogBinaryInstantiation<not_equal_to, default_unit_creator<Bool>, EqualityNumberTypes> ne{"ne"};
    CogBinaryInstantiation<greater, default_unit_creator<Bool>, OrderedNumberTypes> gt{"gt"};
    CogBinaryInstantiation<greater_equal, default_unit_creator<Bool>, OrderedNumberTypes> ge{"ge"};
    CogBinaryInstantiation<less, default_unit_creator<Bool>, OrderedTypes> lt{"lt"};
    CogBinaryInstantiation<less_equal, default_unit_creator<Bool>, OrderedNumberTypes> le{"le"};
};

const ComparisonOperators s_ComparisonOperators;

} // namespace

} // namespace kel
