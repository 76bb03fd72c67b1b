// The groups of the aggregations that more than one source file adds operators to; made on first use together with
// their operators of numbers, points and packed values, so that no file depends on the order in which others are
// initialised and the text forms, which another file adds later, stand in front of those.
#pragma once

#include "tree/calculation/operators/OperGroups.h"

namespace kel {

CommonOperGroup& MinGroup();
CommonOperGroup& MaxGroup();
CommonOperGroup& FirstGroup();
CommonOperGroup& LastGroup();

} // namespace kel
