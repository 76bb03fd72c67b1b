// How many values a test of the merging passes takes so that the values are cut into several pieces, the last one
// partial: there the pass over pieces on threads and the pass over all values at once must agree.
#pragma once

#include "operators/aggregate/AggregateFrame.h"

namespace kel::test {

inline constexpr SizeT c_ValuesOfSeveralPieces = 700001;
static_assert(c_ValuesOfSeveralPieces / aggregate::piece_size >= 2 && c_ValuesOfSeveralPieces % aggregate::piece_size,
              "two whole pieces and a partial one at least");

} // namespace kel::test
