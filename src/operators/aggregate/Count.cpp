// count(values[, partition]): the number of defined values, as UInt32 in the default UInt32 unit. A NaN is a
// defined value and counts.
#include "operators/aggregate/AggregateFrame.h"

namespace kel {

namespace {

template <typename T>
struct Count {
    using State = UInt32;
    using Result = UInt32;
    static State Start() { return 0; }
    static void Add(State& seen, T) { ++seen; }
    static void Merge(State& seen, State later) { seen += later; }
    static Result Finish(State seen) { return seen; }
};

CommonOperGroup& CountGroup() {
    static CommonOperGroup group("count");
    return group;
}

const AggregationSet s_Count =
    RegisterAggregation<Count, default_unit_creator<UInt32>>(CountGroup(), ArithmeticTypes{});

} // namespace

} // namespace kel
