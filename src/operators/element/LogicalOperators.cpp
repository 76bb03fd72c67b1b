// "bitand" and "bitor" (the operand type, in argument 1's values unit) and "and" and "or" (Bool: argument 1's
// values unit for Bool operands, else the default Bool unit) of the integers and the packed values.
#include "operators/element/BinaryAttrOper.h"
#include "operators/element/ElementFunctions.h"
#include "operators/element/ElementTypeLists.h"

namespace kel {

namespace {

struct LogicalOperators {
    CogBinaryInstantiation<binary_and, same_values_unit_creator, BitwiseTypes> bitand_{"bitand"};
    CogBinaryInstantiation<binary_or, same_values_unit_creator, BitwiseTypes> bitor_{"bitor"};
    CogBinaryInstantiation<logical_and, logical_unit_creator, BitwiseTypes> and_{"and"};
    CogBinaryInstantiation<logical_or, logical_unit_creator, BitwiseTypes> or_{"or"};
};

const LogicalOperators s_LogicalOperators;

} // namespace

} // namespace kel
