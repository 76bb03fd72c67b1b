// "Round", "RoundUp", "RoundDown" and "RoundToZero": Float32 and Float64 to Int32, SPoint and DPoint to IPoint,
// with the argument's metric and projection.
#include "operators/element/UnaryAttrOper.h"
#include "operators/element/UnaryFunctions.h"

namespace kel {

namespace {

/// In the order in which the groups list them: the pairs are made from Float32 to DPoint, each in front of the ones
/// before.
using RoundTypes = type_list<DPoint, SPoint, Float64, Float32>;

template <typename S>
using RoundHalfUp = round_func<S, element::RoundMode::half_up>;
template <typename S>
using RoundUp = round_func<S, element::RoundMode::up>;
template <typename S>
using RoundDown = round_func<S, element::RoundMode::down>;
template <typename S>
using RoundToZero = round_func<S, element::RoundMode::to_zero>;

struct RoundingOperators {
    CogUnaryInstantiation<RoundHalfUp, cast_unit_creator_for, RoundTypes> round{"Round"};
    CogUnaryInstantiation<RoundUp, cast_unit_creator_for, RoundTypes> roundUp{"RoundUp"};
    CogUnaryInstantiation<RoundDown, cast_unit_creator_for, RoundTypes> roundDown{"RoundDown"};
    CogUnaryInstantiation<RoundToZero, cast_unit_creator_for, RoundTypes> roundToZero{"RoundToZero"};
};

const RoundingOperators s_RoundingOperators;

} // namespace

} // namespace kel
