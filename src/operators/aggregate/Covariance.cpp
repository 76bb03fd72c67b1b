// cov(x, y[, partition]) and corr(x, y[, partition]): the population covariance and Pearson's correlation of the
// pairs whose two sides are defined, in the value type of the arguments. The sums are taken of the differences from
// the first pair, so that values far from zero keep their spread: around a billion the mean of the products minus
// the product of the means would leave nothing of a spread of a few units. The sums cannot wrap: 128-bit integers
// for values up to 32 bits, 128 bits for the sums and 256 for the products of 64-bit integers, Float64 for floats;
// exact sums merge to those of one pass, so that an integer result does not depend on threads. The finalisation
// is, for floats, the mean of the products minus the product of the means, of those differences, in Float64; for
// integers the exact n * xy - x * y over n^2, rounded once. Its result goes through the range-checked conversion: an
// integer corr is -1, 0 or 1, and corr is not clamped. Without pairs, or with a side of no variance, corr is undefined.
#include "operators/aggregate/AggregateFrame.h"
#include "operators/aggregate/NumericAccumulators.h"

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

template <typename T>
using pair_sum_t = std::conditional_t<std::is_floating_point_v<T>, Float64, __int128>;
/// The sums of products: 256-bit integers for 64-bit values, whose products of differences pass 128 bits.
template <typename T>
using pair_product_t = std::conditional_t<(std::is_integral_v<T> && sizeof(T) == 8), aggregate::WideInt, pair_sum_t<T>>;

template <typename T>
struct Moments {
    using S = pair_sum_t<T>;
    using Q = pair_product_t<T>;
    /// The sums are of the differences from the origin, the first pair that was added.
    struct State {
        UInt64 count = 0;
        S originX = 0, originY = 0;
        S x = 0, y = 0;
        Q xy = 0, xx = 0, yy = 0;
    };
    static Q Product(S a, S b) {
        if constexpr (std::is_same_v<Q, aggregate::WideInt>)
            return aggregate::WideInt::Product(a, b);
        else
            return a * b;
    }
    static State Start() { return {}; }
    static void Add(State& s, T x, T y) {
        // Signed 8-bit values are meant with their sign.
        const S a = S(x); // NOLINT(bugprone-signed-char-misuse)
        const S b = S(y); // NOLINT(bugprone-signed-char-misuse)
        if (!s.count) {
            s.originX = a;
            s.originY = b;
        }
        const S dx = a - s.originX;
        const S dy = b - s.originY;
        ++s.count;
        s.x += dx;
        s.y += dy;
        s.xy += Product(dx, dy);
        s.xx += Product(dx, dx);
        s.yy += Product(dy, dy);
    }
    /// Moves the sums of a later run from its own origin to this one's.
    static void Merge(State& s, const State& later) {
        if (!later.count)
            return;
        if (!s.count) {
            s = later;
            return;
        }
        const S n = S(later.count);
        const S shiftX = later.originX - s.originX;
        const S shiftY = later.originY - s.originY;
        if constexpr (std::is_floating_point_v<T>) {
            s.xy += later.xy + shiftY * later.x + shiftX * later.y + n * shiftX * shiftY;
            s.xx += later.xx + 2 * shiftX * later.x + n * shiftX * shiftX;
            s.yy += later.yy + 2 * shiftY * later.y + n * shiftY * shiftY;
        } else {
            s.xy += later.xy + Product(shiftY, later.x) + Product(shiftX, later.y) + Product(n * shiftX, shiftY);
            s.xx += later.xx + Product(2 * shiftX, later.x) + Product(n * shiftX, shiftX);
            s.yy += later.yy + Product(2 * shiftY, later.y) + Product(n * shiftY, shiftY);
        }
        s.x += later.x + n * shiftX;
        s.y += later.y + n * shiftY;
        s.count += later.count;
    }
};

/// A sum as a Float64; a 256-bit one rounds through a long double, once for the same sum however it was reached.
template <typename Q>
Float64 AsFloat64(const Q& q) {
    if constexpr (std::is_same_v<Q, aggregate::WideInt>)
        return Float64(q.template As<long double>());
    else
        return Float64(q);
}

/// The mean of the products minus the product of the means, of n > 0 pairs (differences from an origin).
Float64 FinaliseCovariance(Float64 n, Float64 x, Float64 y, Float64 xy) {
    const Float64 a = xy / n;
    const Float64 b = y / n;
    const Float64 c = x / n;
    return a - c * b;
}

/// Of integers, n times the sum of the products minus the product of the sums, exactly: n^2 times the covariance.
template <typename S, typename Q>
aggregate::WideInt ScaledCovariance(UInt64 count, S x, S y, const Q& xy) {
    return aggregate::WideInt(xy).Times(count) - aggregate::WideInt::Product(x, y);
}

/// The coefficient of integers, to be truncated to a whole number: 1 or -1 only where the pairs lie on one line,
/// c^2 = vx * vy exactly; the root in floating point takes a coefficient a hair below 1 (1 - 5e-19) for 1. The
/// scaled moments below 2^128, as those of values up to 32 bits always are, decide it exactly; above, the rounded
/// coefficient stands.
Float64 WholeCorrelation(long double rounded, const aggregate::WideInt& c, const aggregate::WideInt& vx,
                         const aggregate::WideInt& vy) {
    const auto mc = c.SmallMagnitude();
    const auto mx = vx.SmallMagnitude();
    const auto my = vy.SmallMagnitude();
    if (!mc || !mx || !my)
        return Float64(rounded);
    const Float64 sign = c.IsNegative() ? -1 : 1;
    if (aggregate::WideInt::MagnitudeProduct(*mc, *mc) == aggregate::WideInt::MagnitudeProduct(*mx, *my))
        return sign;
    // Not on a line: strictly between -1 and 1, whatever the rounding made of it.
    const Float64 below = std::nextafter(1.0, 0.0);
    return std::clamp(Float64(rounded), -below, below);
}

/// Integers divide the exact scaled covariance by n^2 once, so that a covariance that is a whole number is not
/// truncated to the one below it for the rounding of the means; floats take the means in Float64.
template <typename T>
struct Cov : Moments<T> {
    using Result = T;
    static Result Finish(const typename Moments<T>::State& s) {
        if (!s.count)
            return UNDEFINED_VALUE<T>();
        if constexpr (std::is_integral_v<T>) {
            const long double n = static_cast<long double>(s.count);
            const long double scaled = ScaledCovariance(s.count, s.x, s.y, s.xy).template As<long double>();
            return RangeCheckedConvert<T>(Float64(scaled / (n * n)));
        } else
            return RangeCheckedConvert<T>(
                FinaliseCovariance(Float64(s.count), Float64(s.x), Float64(s.y), AsFloat64(s.xy)));
    }
};

/// Undefined also where a side has no variance. A covariance that happens to equal the undefined code is a value.
template <typename T>
struct Corr : Moments<T> {
    using Result = T;
    static Result Finish(const typename Moments<T>::State& s) {
        if (!s.count)
            return UNDEFINED_VALUE<T>();
        if constexpr (std::is_integral_v<T>) {
            // The scaled covariance over the root of the scaled variances, in which n^2 cancels: exactly
            // correlated integers give 1 or -1, not a truncated 0.
            const aggregate::WideInt c = ScaledCovariance(s.count, s.x, s.y, s.xy);
            const aggregate::WideInt vx = ScaledCovariance(s.count, s.x, s.x, s.xx);
            const aggregate::WideInt vy = ScaledCovariance(s.count, s.y, s.y, s.yy);
            const long double fc = c.template As<long double>();
            const long double fx = vx.template As<long double>();
            const long double fy = vy.template As<long double>();
            if (!(fx > 0) || !(fy > 0))
                return UNDEFINED_VALUE<T>();
            return RangeCheckedConvert<T>(WholeCorrelation(fc / std::sqrt(fx * fy), c, vx, vy));
        }
        const Float64 n = Float64(s.count);
        const Float64 c = FinaliseCovariance(n, Float64(s.x), Float64(s.y), AsFloat64(s.xy));
        const Float64 p =
            FinaliseVariance(n, Float64(s.x), AsFloat64(s.xx)) * FinaliseVariance(n, Float64(s.y), AsFloat64(s.yy));
        const Float64 root = std::sqrt(p);
        if (root == 0)
            return UNDEFINED_VALUE<T>();
        return RangeCheckedConvert<T>(c / root);
    }
};

/// In the order in which their whole-domain operators are made; the groups list them the other way round.
using TotalCovTypes = type_list<UInt32, Int32, UInt16, Int16, UInt8, Int8, Float32, Float64>;

CommonOperGroup& CovGroup() {
    static CommonOperGroup group("cov");
    return group;
}
CommonOperGroup& CorrGroup() {
    static CommonOperGroup group("corr");
    return group;
}

const AggregationSet s_Cov =
    AggregationSet::OfPairs<Cov, mul2_unit_creator>(CovGroup(), TotalCovTypes{}, NumericTypes{});
/// The default unit of the arguments' value type, whatever their values units.
struct value_type_unit_creator {
    UnitRefPtr operator()(const AbstrOperGroup&, const ArgSeqType& args) const {
        return UnitRefPtr(ArgDataItem(args, 0)->GetAbstrValuesUnit()->GetUnitClass()->CreateDefault());
    }
};

const AggregationSet s_Corr =
    AggregationSet::OfPairs<Corr, value_type_unit_creator>(CorrGroup(), TotalCovTypes{}, NumericTypes{});

} // namespace

} // namespace kel
