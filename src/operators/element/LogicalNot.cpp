// "not" and "complement": the logical negation of numbers and packed values, and their bit complement.
#include "operators/element/ElementTypeLists.h"
#include "operators/element/UnaryAttrOper.h"
#include "operators/element/UnaryFunctions.h"

namespace kel {

namespace {

/// A Bool keeps its values unit through "not"; every other type gives the default Bool unit.
struct not_unit_creator_for {
    template <typename F>
    using creator = std::conditional_t<std::is_same_v<typename F::argument_type, Bool>, same_values_unit_creator,
                                       default_unit_creator<Bool>>;
};

using NotTypes =
    type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4, Float32, Float64>;
using ComplementTypes = type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4>;

struct LogicalOperators {
    CogUnaryInstantiation<logical_not_func, not_unit_creator_for, NotTypes> logicalNot{"not"};
    CogUnaryInstantiation<complement_func, same_unit_creator_for, ComplementTypes> complement{"complement"};
};

const LogicalOperators s_LogicalOperators;

} // namespace

} // namespace kel
