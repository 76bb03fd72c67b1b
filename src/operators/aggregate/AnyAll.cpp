// any(flags[, partition]) and all(flags[, partition]): whether some, or every, Bool value is true. any of no
// values is false, all of no values is true.
#include "operators/aggregate/AggregateFrame.h"

namespace kel {

namespace {

template <typename T>
struct Any {
    using State = UInt8; // not bool: partitions keep their states in a vector
    using Result = Bool;
    static State Start() { return 0; }
    static void Add(State& s, T v) { s |= UInt8(v); }
    static bool Decided(State s) { return s != 0; }
    static Result Finish(State s) { return Bool(s); }
};

template <typename T>
struct All {
    using State = UInt8; // not bool: partitions keep their states in a vector
    using Result = Bool;
    static State Start() { return 1; }
    static void Add(State& s, T v) { s &= UInt8(v); }
    static bool Decided(State s) { return s == 0; }
    static Result Finish(State s) { return Bool(s); }
};

CommonOperGroup& AnyGroup() {
    static CommonOperGroup group("any");
    return group;
}
CommonOperGroup& AllGroup() {
    static CommonOperGroup group("all");
    return group;
}

const AggregationSet s_Any = RegisterAggregation<Any, same_values_unit_creator>(AnyGroup(), type_list<Bool>{});
const AggregationSet s_All = RegisterAggregation<All, same_values_unit_creator>(AllGroup(), type_list<Bool>{});

} // namespace

} // namespace kel
