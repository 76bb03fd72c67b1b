// first(values[, partition]) and last(values[, partition]): the earliest and the latest defined value in tile and
// element order, points taken whole. Without values: the undefined value, 0 for packed values.
#include "operators/aggregate/AggregateFrame.h"
#include "operators/aggregate/AggregateGroups.h"

namespace kel {

namespace {

/// In the order in which the groups list them.
using FirstLastTypes = type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4, Float32,
                                 Float64, SPoint, IPoint, WPoint, UPoint, DPoint, FPoint>;

/// A value and whether one was seen: a packed 0 is a value like any other.
template <typename T>
struct Seen {
    T value = UNDEFINED_VALUE<T>();
    bool seen = false;
};

template <typename T>
struct First {
    using State = Seen<T>;
    using Result = T;
    static State Start() { return {}; }
    static void Add(State& s, T v) {
        if (!s.seen)
            s = {v, true};
    }
    static bool Decided(const State& s) { return s.seen; }
    static void Merge(State& s, const State& later) {
        if (!s.seen)
            s = later;
    }
    static Result Finish(const State& s) { return s.value; }
};

template <typename T>
struct Last {
    using State = Seen<T>;
    using Result = T;
    /// Over the whole domain the values are read from the end, and the first one met is the last.
    static constexpr bool from_end = true;
    static State Start() { return {}; }
    static void Add(State& s, T v) { s = {v, true}; }
    static bool Decided(const State& s) { return s.seen; }
    static void Merge(State& s, const State& later) {
        if (later.seen)
            s = later;
    }
    static Result Finish(const State& s) { return s.value; }
};

} // namespace

CommonOperGroup& FirstGroup() {
    static CommonOperGroup group("first");
    static const AggregationSet values = RegisterAggregation<First, same_values_unit_creator>(group, FirstLastTypes{});
    return group;
}
CommonOperGroup& LastGroup() {
    static CommonOperGroup group("last");
    static const AggregationSet values = RegisterAggregation<Last, same_values_unit_creator>(group, FirstLastTypes{});
    return group;
}

namespace {

// The operators are registered while the library loads, also where no other file asks for the groups.
const CommonOperGroup& s_First = FirstGroup();
const CommonOperGroup& s_Last = LastGroup();

} // namespace

} // namespace kel
