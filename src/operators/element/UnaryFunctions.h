// The element functions of the one-argument element operators: logic and bit complement, the mathematical
// functions, the tests of definedness, sign and zero, and rounding. Functors that declare `handles_undefined` see
// every value as it stands and decide themselves what an undefined or out-of-domain value gives; for the others
// the kernel gives the undefined result (false for a Bool result) for an undefined operand.
#pragma once

#include "core/values/ValueTraits.h"

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <type_traits>

namespace kel {

namespace element {

template <typename S, typename R>
struct unary_func {
    using argument_type = S;
    using result_type = R;
};

template <typename T>
constexpr bool is_packed_v = IsInList<T>(Bits{});

template <typename R>
constexpr R UndefinedFloat() {
    return R(c_UndefinedNumber);
}

} // namespace element

// ---- logic and bit complement

/// True where the value is zero (for Bool: where it is false); a NaN is not zero.
template <typename T>
struct logical_not_func : element::unary_func<T, Bool> {
    constexpr Bool operator()(T v) const { return Bool(UInt8(v == T(0))); }
};

/// Every bit inverted, in the value's own width; packed values within their N bits.
template <typename T>
struct complement_func : element::unary_func<T, T> {
    constexpr T operator()(T v) const {
        if constexpr (element::is_packed_v<T>)
            return T(UInt8(~UInt8(v)));
        else
            return T(~v);
    }
};

// ---- mathematical functions, evaluated in double precision

/// e^x below the logarithm of the type's largest finite value; at or above it, -9999 and NaN: -9999.
template <typename T>
struct exp_func_checked : element::unary_func<T, T> {
    static constexpr bool handles_undefined = true;
    static constexpr T bound = std::is_same_v<T, Float32> ? T(88.72283935546875) : T(709.782712893384);
    T operator()(T x) const {
        const bool ok = x < bound && x != T(c_UndefinedNumber);
        const T r = T(std::exp(Float64(ok ? x : T(0))));
        return ok ? r : element::UndefinedFloat<T>();
    }
};

namespace element {

/// ln x for every x above 0, subnormal and infinite ones too, without a call, so that a loop over it vectorises.
/// x = 2^k m with m in [sqrt(1/2), sqrt(2)); with f = m - 1 (exact) and s = f / (2 + f), ln m = 2 atanh(s)
/// = f - (f^2 / 2 - s (f^2 / 2 + R)), R = 2 s^2 / 3 + 2 s^4 / 5 + ... The series stops where its terms fall below
/// the last bit (|s| < 0.1716, so s^20 / 21 < 2^-53), and k ln 2 is added in two parts, the first of which k
/// multiplies exactly.
inline Float64 LogOfPositive(Float64 x) {
    constexpr Float64 smallestNormal = std::numeric_limits<Float64>::min();
    constexpr Float64 ln2Hi = std::bit_cast<Float64>(std::bit_cast<UInt64>(std::numbers::ln2) & 0xFFFFFFFF00000000u);
    constexpr Float64 ln2Lo = Float64(std::numbers::ln2_v<long double> - ln2Hi);
    const bool subnormal = x < smallestNormal;
    const UInt64 bits = std::bit_cast<UInt64>(subnormal ? x * 0x1p54 : x);
    // The biased exponent as a double: placed in the mantissa of 2^52, which is then subtracted.
    const Float64 biased = std::bit_cast<Float64>((bits >> 52) | 0x4330000000000000u) - 0x1p52;
    Float64 m = std::bit_cast<Float64>((bits & 0x000FFFFFFFFFFFFFu) | 0x3FF0000000000000u);
    const bool high = m > std::numbers::sqrt2;
    m = high ? m * 0.5 : m;
    const Float64 k = biased - (subnormal ? 1023.0 + 54.0 : 1023.0) + (high ? 1.0 : 0.0);
    const Float64 f = m - 1.0;
    const Float64 s = f / (2.0 + f);
    const Float64 z = s * s;
    // R = z (2/3 + 2/5 z + ... + 2/19 z^8), in pairs of terms (Estrin's scheme) for a short chain of dependencies.
    const Float64 z2 = z * z;
    const Float64 z4 = z2 * z2;
    const Float64 lowTerms = (2.0 / 3 + 2.0 / 5 * z) + (2.0 / 7 + 2.0 / 9 * z) * z2;
    const Float64 highTerms = (2.0 / 11 + 2.0 / 13 * z) + (2.0 / 15 + 2.0 / 17 * z) * z2;
    const Float64 r = z * ((lowTerms + highTerms * z4) + 2.0 / 19 * (z4 * z4));
    const Float64 halfSquare = 0.5 * f * f;
    const Float64 ln = k * ln2Hi + (f - (halfSquare - (s * (halfSquare + r) + k * ln2Lo)));
    return x == std::numeric_limits<Float64>::infinity() ? x : ln;
}

} // namespace element

/// ln x for x above 0; 0, negatives, -9999 and NaN give -9999.
template <typename T>
struct log_func_checked : element::unary_func<T, T> {
    static constexpr bool handles_undefined = true;
    T operator()(T x) const {
        const bool ok = x > T(0);
        const T r = T(element::LogOfPositive(Float64(ok ? x : T(1))));
        return ok ? r : element::UndefinedFloat<T>();
    }
    /// The tile loop, compiled for the wider vector units too.
    static void CalcValues(std::span<const T> values, std::span<T> result);
};

/// The tile loops of log_func_checked, in the library.
void LogValues(std::span<const Float32> values, std::span<Float32> result);
void LogValues(std::span<const Float64> values, std::span<Float64> result);

template <typename T>
void log_func_checked<T>::CalcValues(std::span<const T> values, std::span<T> result) {
    LogValues(values, result);
}

template <typename T>
struct sin_func : element::unary_func<T, T> {
    T operator()(T x) const { return T(std::sin(Float64(x))); }
};
template <typename T>
struct cos_func : element::unary_func<T, T> {
    T operator()(T x) const { return T(std::cos(Float64(x))); }
};
template <typename T>
struct tan_func : element::unary_func<T, T> {
    T operator()(T x) const { return T(std::tan(Float64(x))); }
};
template <typename T>
struct atan_func : element::unary_func<T, T> {
    T operator()(T x) const { return T(std::atan(Float64(x))); }
};

/// The type of a square root: Float32 for 8 and 16 bits and Float32, Float64 for the others.
template <typename T>
using sqrt_result_t = std::conditional_t<(sizeof(T) <= 2 || std::is_same_v<T, Float32>), Float32, Float64>;

/// The square root; the undefined value and every negative value (also of Int64) give -9999, a NaN stays NaN.
template <typename T>
struct sqrt_func_checked : element::unary_func<T, sqrt_result_t<T>> {
    using R = sqrt_result_t<T>;
    static constexpr bool handles_undefined = true;
    R operator()(T x) const {
        const Float64 d = Float64(x);
        const bool ok = IsDefined(x) && !(d < 0);
        const R r = R(std::sqrt(ok ? d : 0.0));
        return ok ? r : element::UndefinedFloat<R>();
    }
};

// ---- definedness, sign and zero

template <typename T>
struct is_undefined_func : element::unary_func<T, Bool> {
    static constexpr bool handles_undefined = true;
    constexpr Bool operator()(const T& v) const { return Bool(UInt8(!IsDefined(v))); }
};
template <typename T>
struct is_defined_func : element::unary_func<T, Bool> {
    static constexpr bool handles_undefined = true;
    constexpr Bool operator()(const T& v) const { return Bool(UInt8(IsDefined(v))); }
};

/// Greater than zero; the undefined code of an unsigned type (its largest value) is not positive.
template <typename T>
struct is_positive_func : element::unary_func<T, Bool> {
    static constexpr bool handles_undefined = true;
    constexpr Bool operator()(T x) const {
        if constexpr (std::is_unsigned_v<T>)
            return Bool(UInt8(x != T(0) && x != value_traits<T>::undefined()));
        else
            return Bool(UInt8(x > T(0)));
    }
};

/// Less than zero and not the undefined code; unsigned values never are.
template <typename T>
struct is_negative_func : element::unary_func<T, Bool> {
    static constexpr bool handles_undefined = true;
    constexpr Bool operator()(T x) const {
        if constexpr (std::is_unsigned_v<T>)
            return Bool(0);
        else
            return Bool(UInt8(x < T(0) && x != value_traits<T>::undefined()));
    }
};

/// Equal to zero (both zeros of a float); no undefined code is zero.
template <typename T>
struct is_zero_func : element::unary_func<T, Bool> {
    static constexpr bool handles_undefined = true;
    constexpr Bool operator()(T x) const { return Bool(UInt8(x == T(0))); }
};

// ---- rounding to Int32, also per coordinate of a point

namespace element {

/// The four ways to round a double to an integer, exactly: the fractional part x - floor(x) of a double is exact,
/// so halves are found without forming x + 0.5. What lies outside Int32, and NaN, gives the undefined value.
enum class RoundMode { half_up, up, down, to_zero };

template <RoundMode M>
inline Int32 RoundToInt32(Float64 x) {
    Float64 r;
    if constexpr (M == RoundMode::half_up) {
        const Float64 fl = std::floor(x);
        r = (x - fl >= 0.5) ? fl + 1 : fl;
    } else if constexpr (M == RoundMode::up) {
        r = std::ceil(x);
    } else if constexpr (M == RoundMode::down) {
        r = std::floor(x);
    } else {
        r = std::trunc(x);
    }
    const bool fits = r >= -2147483648.0 && r <= 2147483647.0;
    const Int32 i = Int32(fits ? r : 0);
    return fits ? i : value_traits<Int32>::undefined();
}

template <typename S>
using round_result_t = std::conditional_t<IsInList<S>(Points{}), IPoint, Int32>;

} // namespace element

/// Rounding of Float32 and Float64 to Int32 and of SPoint and DPoint to IPoint, coordinate by coordinate. No value
/// is tested for being undefined: -9999 rounds to -9999, the undefined value of the result.
template <typename S, element::RoundMode M>
struct round_func : element::unary_func<S, element::round_result_t<S>> {
    static constexpr bool handles_undefined = true;
    element::round_result_t<S> operator()(const S& v) const {
        if constexpr (std::is_same_v<S, SPoint>)
            return IPoint(Int32(v.first), Int32(v.second));
        else if constexpr (std::is_same_v<S, DPoint>)
            return IPoint(element::RoundToInt32<M>(v.first), element::RoundToInt32<M>(v.second));
        else
            return element::RoundToInt32<M>(Float64(v));
    }
};

} // namespace kel
