// min(values[, partition]) and max(values[, partition]): the least and the greatest defined value, of points
// coordinate by coordinate. Without values the start value stays: the type's greatest value for min, its least
// for max (for floats the largest finite value and its negative). A NaN never wins; of equal values (0.0 and
// -0.0) the first stays.
#include "operators/aggregate/AggregateFrame.h"
#include "operators/aggregate/AggregateGroups.h"

#include <limits>

namespace kel {

namespace {

template <typename T>
constexpr T Highest() {
    return std::numeric_limits<T>::max();
}
template <typename T>
constexpr T Lowest() {
    return std::numeric_limits<T>::lowest();
}

template <typename T>
constexpr T Lesser(T a, T b) {
    return b < a ? b : a;
}
template <typename C>
constexpr Point<C> Lesser(Point<C> a, Point<C> b) {
    return Point<C>(Lesser(a.first, b.first), Lesser(a.second, b.second));
}
template <typename T>
constexpr T Greater(T a, T b) {
    return a < b ? b : a;
}
template <typename C>
constexpr Point<C> Greater(Point<C> a, Point<C> b) {
    return Point<C>(Greater(a.first, b.first), Greater(a.second, b.second));
}

template <typename T>
struct Limits {
    static constexpr T high = Highest<T>();
    static constexpr T low = Lowest<T>();
};
template <typename C>
struct Limits<Point<C>> {
    static constexpr Point<C> high{Highest<C>(), Highest<C>()};
    static constexpr Point<C> low{Lowest<C>(), Lowest<C>()};
};

template <typename T>
struct Min {
    using State = T;
    using Result = T;
    static State Start() { return Limits<T>::high; }
    static void Add(State& least, T v) { least = Lesser(least, v); }
    static void Merge(State& least, State later) { least = Lesser(least, later); }
    static Result Finish(State least) { return least; }
};

template <typename T>
struct Max {
    using State = T;
    using Result = T;
    static State Start() { return Limits<T>::low; }
    static void Add(State& greatest, T v) { greatest = Greater(greatest, v); }
    static void Merge(State& greatest, State later) { greatest = Greater(greatest, later); }
    static Result Finish(State greatest) { return greatest; }
};

} // namespace

CommonOperGroup& MinGroup() {
    static CommonOperGroup group("min");
    static const AggregationSet numbers = RegisterAggregation<Min, same_values_unit_creator>(group, ArithmeticTypes{});
    return group;
}
CommonOperGroup& MaxGroup() {
    static CommonOperGroup group("max");
    static const AggregationSet numbers = RegisterAggregation<Max, same_values_unit_creator>(group, ArithmeticTypes{});
    return group;
}

namespace {

// The operators are registered while the library loads, also where no other file asks for the groups.
const CommonOperGroup& s_Min = MinGroup();
const CommonOperGroup& s_Max = MaxGroup();

} // namespace

} // namespace kel
