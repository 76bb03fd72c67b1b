// var(values[, partition]) and sd(values[, partition]): the population variance (divided by n) and its square
// root, of points coordinate by coordinate, in the value type of the argument. One pass sums the differences from
// the first value and their squares (exactly for integers, in Float64 for floats), so that values far from zero
// keep their digits and an integer result does not depend on tiles or threads; a negative variance from rounding
// becomes 0 and a NaN passes through. The result goes through the range-checked conversion:
// integers truncate, a variance that the type cannot hold is undefined. Without values: undefined. The variance
// has the squared values unit, the deviation the argument's own.
#include "operators/aggregate/AggregateFrame.h"
#include "operators/aggregate/NumericAccumulators.h"

#include <cmath>
#include <limits>

namespace kel {

namespace {

template <typename T>
struct SquaredDeviations {
    using C = aggregate::coord_t<T>;
    using Coords = aggregate::coords<T>;
    static constexpr bool is_float = std::is_floating_point_v<C>;
    /// Floats in Float64. Integers exactly: the differences and their sum in 128 bits, the squares of 64-bit
    /// values in 256, so that runs of values merge to the same sums as one pass, however the values are cut.
    using F = std::conditional_t<is_float, Float64, long double>;
    using Sum = std::conditional_t<is_float, Float64, __int128>;
    using Squares = std::conditional_t<is_float || sizeof(C) < 8, Sum, aggregate::WideInt>;
    struct State {
        UInt64 count = 0;
        std::array<Sum, Coords::n> origin{}, total{};
        std::array<Squares, Coords::n> squares{};
    };
    static Squares Product(Sum a, Sum b) {
        if constexpr (std::is_same_v<Squares, aggregate::WideInt>)
            return aggregate::WideInt::Product(a, b);
        else
            return a * b;
    }
    static State Start() { return {}; }
    static void Add(State& s, T v) {
        for (int i = 0; i < Coords::n; ++i) {
            const Sum x = Sum(Coords::Get(v, i));
            if (!s.count)
                s.origin[i] = x;
            const Sum d = x - s.origin[i];
            s.total[i] += d;
            s.squares[i] += Product(d, d);
        }
        ++s.count;
    }
    /// Moves the sums of a later run from its own first value to this one's.
    static void Merge(State& s, const State& later) {
        if (!later.count)
            return;
        if (!s.count) {
            s = later;
            return;
        }
        const Sum n = Sum(later.count);
        for (int i = 0; i < Coords::n; ++i) {
            const Sum shift = later.origin[i] - s.origin[i];
            if constexpr (is_float)
                s.squares[i] += later.squares[i] + 2 * shift * later.total[i] + n * shift * shift;
            else
                s.squares[i] += later.squares[i] + Product(2 * shift, later.total[i]) + Product(n * shift, shift);
            s.total[i] += later.total[i] + n * shift;
        }
        s.count += later.count;
    }
    /// Differences whose squares pass the range of Float64 make the variance infinite; only an infinite or NaN
    /// value, which also spoils the sum of the differences, makes it NaN. Integers divide the exact
    /// n * squares - total^2 by n^2.
    static F Variance(const State& s, int i) {
        if constexpr (is_float) {
            const F variance = FinaliseVariance(F(s.count), s.total[i], s.squares[i]);
            if (std::isnan(variance) && std::isinf(s.squares[i]) && std::isfinite(s.total[i]))
                return std::numeric_limits<F>::infinity();
            return variance;
        } else {
            const aggregate::WideInt numerator =
                aggregate::WideInt(s.squares[i]).Times(s.count) - aggregate::WideInt::Product(s.total[i], s.total[i]);
            const F n = F(s.count);
            const F variance = numerator.As<F>() / (n * n);
            return variance < 0 ? F(0) : variance;
        }
    }
};

template <typename T, bool Root>
struct Spread : SquaredDeviations<T> {
    using Base = SquaredDeviations<T>;
    using Result = T;
    static Result Finish(const typename Base::State& s) {
        if (!s.count)
            return UNDEFINED_VALUE<T>();
        std::array<typename Base::C, Base::Coords::n> c;
        for (int i = 0; i < Base::Coords::n; ++i) {
            const auto var = Base::Variance(s, i);
            c[i] = RangeCheckedConvert<typename Base::C>(Float64(Root ? std::sqrt(var) : var));
        }
        return Base::Coords::Make(c);
    }
};

template <typename T>
using Var = Spread<T, false>;
template <typename T>
using Sd = Spread<T, true>;

/// The unit that the group mul makes of the argument's values unit taken twice.
struct square_unit_creator {
    UnitRefPtr operator()(const AbstrOperGroup&, const ArgSeqType& args) const {
        const AbstrUnit* unit = ArgDataItem(args, 0)->GetAbstrValuesUnit();
        const TreeItem* units[2] = {unit, unit};
        SharedPtr<TreeItem> made = cog_mul().CreateResultItem(args.GetStack(), units);
        return UnitRefPtr(static_cast<const AbstrUnit*>(made.get()));
    }
};

CommonOperGroup& VarGroup() {
    static CommonOperGroup group("var");
    return group;
}
CommonOperGroup& SdGroup() {
    static CommonOperGroup group("sd");
    return group;
}

const AggregationSet s_Var = RegisterAggregation<Var, square_unit_creator>(VarGroup(), ArithmeticTypes{});
const AggregationSet s_Sd = RegisterAggregation<Sd, same_values_unit_creator>(SdGroup(), ArithmeticTypes{});

} // namespace

} // namespace kel
