// var(values[, partition]) and sd(values[, partition]): the population variance (divided by n) and its square
// root, of points coordinate by coordinate, in the value type of the argument. One pass sums the differences from
// the first value and their squares (exactly for integers, in Float64 for floats), so that values far from zero
// keep their digits and an integer result does not depend on tiles or threads; float values whose squared
// differences would pass the range of Float64 go into sums scaled down, so that a variance or a deviation that
// Float64 holds comes out. A negative variance from rounding becomes 0 and a NaN passes through. The result goes
// through the range-checked conversion: integers truncate, a variance that the type cannot hold is undefined.
// Without values: undefined. The variance has the squared values unit, the deviation the argument's own.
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
    static constexpr int n = Coords::n;
    struct Sums {
        UInt64 count = 0;
        std::array<Sum, n> origin{}, total{};
        std::array<Squares, n> squares{};
    };
    /// Floats keep a second pair of sums, of the differences times 2^-scale_exponent, for the values that would
    /// take the first pair past the range of Float64 (a spread from about 1e154 on), where the variance or its root
    /// may still fit: scaled by a power of two, the values lose no digits, and the squares of their differences
    /// stay finite. Both pairs are about the same first value, so they add up; while the second pair is empty, the
    /// result is that of the first alone, to the last digit.
    struct FloatSums : Sums {
        std::array<Sum, n> scaledTotal{}, scaledSquares{};
    };
    using State = std::conditional_t<is_float, FloatSums, Sums>;
    static constexpr int scale_exponent = 540;
    static constexpr double scale = 0x1p-540; // 2^-scale_exponent
    /// Exact but for results below the normal range; a multiplication and no call, which would keep the state of a
    /// whole-domain pass out of registers.
    static constexpr Sum Scaled(Sum x) { return x * scale; }
    /// The sums of the coordinate, all of them scaled.
    static std::pair<Sum, Sum> AllScaled(const State& s, int i) {
        return {Scaled(s.total[i]) + s.scaledTotal[i], Scaled(Scaled(s.squares[i])) + s.scaledSquares[i]};
    }
    static bool HasScaled(const State& s, int i) { return s.scaledTotal[i] != 0 || s.scaledSquares[i] != 0; }

    static Squares Product(Sum a, Sum b) {
        if constexpr (std::is_same_v<Squares, aggregate::WideInt>)
            return aggregate::WideInt::Product(a, b);
        else
            return a * b;
    }
    static State Start() { return {}; }
    static void Add(State& s, T v) {
        for (int i = 0; i < n; ++i) {
            const Sum x = Sum(Coords::Get(v, i));
            if (!s.count)
                s.origin[i] = x;
            const Sum d = x - s.origin[i];
            if constexpr (is_float) {
                const Sum squares = s.squares[i] + d * d;
                if (squares <= std::numeric_limits<Sum>::max()) [[likely]] {
                    s.total[i] += d;
                    s.squares[i] = squares;
                } else {
                    // Also a NaN or an infinity, which spoils the scaled sums.
                    const Sum scaled = Scaled(x) - Scaled(s.origin[i]);
                    s.scaledTotal[i] += scaled;
                    s.scaledSquares[i] += scaled * scaled;
                }
            } else {
                s.total[i] += d;
                s.squares[i] += Product(d, d);
            }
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
        const Sum m = Sum(later.count);
        for (int i = 0; i < n; ++i) {
            const Sum shift = later.origin[i] - s.origin[i];
            if constexpr (is_float) {
                const Sum squares = s.squares[i] + (later.squares[i] + 2 * shift * later.total[i] + m * shift * shift);
                const Sum total = s.total[i] + (later.total[i] + m * shift);
                if (!HasScaled(s, i) && !HasScaled(later, i) && std::isfinite(squares) && std::isfinite(total)) {
                    s.squares[i] = squares;
                    s.total[i] = total;
                    continue;
                }
                // All in the scaled pair, the later sums moved by the scaled shift, which cannot overflow.
                const auto [sTotal, sSquares] = AllScaled(s, i);
                const auto [lTotal, lSquares] = AllScaled(later, i);
                const Sum scaled = Scaled(later.origin[i]) - Scaled(s.origin[i]);
                s.scaledSquares[i] = sSquares + (lSquares + 2 * scaled * lTotal + m * scaled * scaled);
                s.scaledTotal[i] = sTotal + (lTotal + m * scaled);
                s.total[i] = s.squares[i] = 0;
            } else {
                s.squares[i] += later.squares[i] + Product(2 * shift, later.total[i]) + Product(m * shift, shift);
                s.total[i] += later.total[i] + m * shift;
            }
        }
        s.count += later.count;
    }
    /// The variance as v * 2^e, where e is 0 but for scaled sums, whose variance may pass the range of Float64
    /// while its square root does not. Only an infinite or NaN value, which spoils the scaled sums, makes it NaN.
    /// Integers divide the exact n * squares - total^2 by n^2.
    struct ScaledVariance {
        F v;
        int e;
    };
    static ScaledVariance Variance(const State& s, int i) {
        if constexpr (is_float) {
            const F count = F(s.count);
            if (!HasScaled(s, i))
                return {FinaliseVariance(count, s.total[i], s.squares[i]), 0};
            const auto [total, squares] = AllScaled(s, i);
            return {FinaliseVariance(count, total, squares), 2 * scale_exponent};
        } else {
            const aggregate::WideInt numerator =
                aggregate::WideInt(s.squares[i]).Times(s.count) - aggregate::WideInt::Product(s.total[i], s.total[i]);
            const F count = F(s.count);
            const F variance = numerator.As<F>() / (count * count);
            return {variance < 0 ? F(0) : variance, 0};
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
            const auto value = Root ? std::ldexp(std::sqrt(var.v), var.e / 2) : std::ldexp(var.v, var.e);
            c[i] = RangeCheckedConvert<typename Base::C>(Float64(value));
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
