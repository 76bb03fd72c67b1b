// sum(values[, partition]): the total of the defined values, of points coordinate by coordinate. Integers are
// added in 64 bits of their own signedness and the total wraps in the width of the value type, as the element-wise
// add does; Float32 values are added in Float64. Without values the sum is 0.
#include "operators/aggregate/AggregateFrame.h"
#include "operators/aggregate/NumericAccumulators.h"

namespace kel {

namespace {

template <typename T>
struct Sum {
    using C = aggregate::coord_t<T>;
    using Coords = aggregate::coords<T>;
    using State = std::array<aggregate::sum_t<C>, Coords::n>;
    using Result = T;
    static State Start() { return {}; }
    static void Add(State& total, T v) {
        for (int i = 0; i < Coords::n; ++i)
            total[i] += aggregate::sum_t<C>(Coords::Get(v, i));
    }
    static void Merge(State& total, const State& later) {
        for (int i = 0; i < Coords::n; ++i)
            total[i] += later[i];
    }
    static Result Finish(const State& total) {
        std::array<C, Coords::n> c;
        for (int i = 0; i < Coords::n; ++i)
            c[i] = C(total[i]);
        return Coords::Make(c);
    }
};

CommonOperGroup& SumGroup() {
    static CommonOperGroup group("sum");
    return group;
}

const AggregationSet s_Sum = RegisterAggregation<Sum, same_values_unit_creator>(SumGroup(), ArithmeticTypes{});

} // namespace

} // namespace kel
