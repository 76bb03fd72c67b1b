// "mod": the remainder of the ten number and six point types; the result gets the quotient's values unit.
#include "operators/element/BinaryAttrOper.h"
#include "operators/element/ElementFunctions.h"
#include "operators/element/ElementTypeLists.h"

namespace kel {

namespace {

const CogBinaryInstantiation<mod_func, div_unit_creator, ArithmeticTypes> s_Mod{"mod"};

} // namespace

} // namespace kel
