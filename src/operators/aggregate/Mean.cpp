// mean(values[, partition]): the average of the defined values, of points coordinate by coordinate, in the value
// type of the argument. Integer sums are kept in 128 bits, so that they cannot wrap, and divided exactly (toward
// zero); float sums in Float64, converted by the range-checked conversion. Without values: undefined.
#include "operators/aggregate/AggregateFrame.h"
#include "operators/aggregate/NumericAccumulators.h"

namespace kel {

namespace {

template <typename T>
struct Mean {
    using C = aggregate::coord_t<T>;
    using Coords = aggregate::coords<T>;
    struct State {
        UInt64 count = 0;
        std::array<aggregate::exact_sum_t<C>, Coords::n> total{};
    };
    using Result = T;
    static State Start() { return {}; }
    static void Add(State& s, T v) {
        ++s.count;
        for (int i = 0; i < Coords::n; ++i)
            s.total[i] += aggregate::exact_sum_t<C>(Coords::Get(v, i));
    }
    static void Merge(State& s, const State& later) {
        s.count += later.count;
        for (int i = 0; i < Coords::n; ++i)
            s.total[i] += later.total[i];
    }
    static Result Finish(const State& s) {
        if (!s.count)
            return UNDEFINED_VALUE<T>();
        std::array<C, Coords::n> c;
        for (int i = 0; i < Coords::n; ++i) {
            if constexpr (std::is_floating_point_v<C>)
                c[i] = RangeCheckedConvert<C>(s.total[i] / Float64(s.count));
            else
                c[i] = C(s.total[i] / __int128(s.count)); // a mean lies between the values, so it fits
        }
        return Coords::Make(c);
    }
};

CommonOperGroup& MeanGroup() {
    static CommonOperGroup group("mean");
    return group;
}

const AggregationSet s_Mean = RegisterAggregation<Mean, same_values_unit_creator>(MeanGroup(), ArithmeticTypes{});

} // namespace

} // namespace kel
