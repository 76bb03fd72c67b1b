// The groups of the aggregations that more than one source file adds operators to; made on first use, so that no
// file depends on the order in which others are initialised.
#pragma once

#include "tree/calculation/operators/OperGroups.h"

namespace kel {

CommonOperGroup& MinGroup();
CommonOperGroup& MaxGroup();
CommonOperGroup& FirstGroup();
CommonOperGroup& LastGroup();

} // namespace kel
