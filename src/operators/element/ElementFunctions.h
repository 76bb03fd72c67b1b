// The element functions of the element operators: small, stateless functors over one or two values. They never
// test for undefined operands (the kernel does) and never fault: integer arithmetic wraps through unsigned types,
// and a zero divisor gives the undefined value without dividing.
#pragma once

#include "core/values/PlaneLength.h"
#include "core/values/ValueTraits.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace kel {

namespace element {

/// The unsigned type in which an integer of type T wraps: at least 32 bits, so that no operand promotes to int.
template <typename T>
using wrap_t = std::conditional_t<(sizeof(T) <= 4), UInt32, UInt64>;

template <typename T>
constexpr T Add(T a, T b) {
    if constexpr (std::is_floating_point_v<T>)
        return a + b;
    else
        return T(wrap_t<T>(a) + wrap_t<T>(b));
}
template <typename T>
constexpr T Sub(T a, T b) {
    if constexpr (std::is_floating_point_v<T>)
        return a - b;
    else
        return T(wrap_t<T>(a) - wrap_t<T>(b));
}
template <typename T>
constexpr T Mul(T a, T b) {
    if constexpr (std::is_floating_point_v<T>)
        return a * b;
    else
        return T(wrap_t<T>(a) * wrap_t<T>(b));
}
/// Division with the divisor's zero test: the undefined value for 0 (also -0.0), the lowest value for the lowest
/// divided by -1; selects rather than branches.
template <typename T>
constexpr T Div(T a, T b) {
    constexpr T undefined = value_traits<T>::undefined();
    if constexpr (std::is_floating_point_v<T>) {
        const T q = a / (b == T(0) ? T(1) : b);
        return b == T(0) ? undefined : q;
    } else if constexpr (std::is_signed_v<T>) {
        const bool zero = b == T(0);
        const bool minusOne = b == T(-1);
        const T safe = (zero || minusOne) ? T(1) : b;
        T q = T(a / safe);
        q = minusOne ? Sub(T(0), a) : q;
        return zero ? undefined : q;
    } else {
        const bool zero = b == T(0);
        const T q = T(a / (zero ? T(1) : b));
        return zero ? undefined : q;
    }
}
/// The remainder of the truncating division, with the sign of the dividend; the undefined value for a zero
/// divisor, and 0 for a divisor of -1 without dividing (the lowest signed value by -1 would trap).
template <typename T>
T Mod(T a, T b);

/// The floating remainder a - b * q with q = a / b truncated, in double precision; fmod where q does not fit the
/// signed integer of the type's width (32 bits for Float32, 64 for Float64) or is not finite, or where b is
/// infinite (q is 0, but b * 0 is NaN, while a finite a is its own remainder), since the formula means nothing
/// there. No zero test: a zero divisor gives what fmod gives (NaN). The quotient is a whole number, which has no
/// negative zero: adding 0 turns -0 into 0, so that -0 % 2 is -0 - 2 * 0 = -0, the dividend's sign, as under fmod.
template <typename T>
inline T FloatRemainder(T a, T b) {
    constexpr Float64 limit = sizeof(T) == 4 ? 2147483648.0 : 9223372036854775808.0;
    const Float64 q = std::trunc(Float64(a) / Float64(b)) + 0.0;
    if (q >= -limit && q < limit && !std::isinf(b))
        return T(Float64(a) - Float64(b) * q);
    return T(std::fmod(a, b));
}

template <typename T>
inline T Mod(T a, T b) {
    constexpr T undefined = value_traits<T>::undefined();
    if constexpr (std::is_floating_point_v<T>) {
        return b == T(0) ? undefined : FloatRemainder(a, b);
    } else if constexpr (std::is_signed_v<T>) {
        const bool zero = b == T(0);
        const bool minusOne = b == T(-1);
        const T safe = (zero || minusOne) ? T(1) : b;
        const T r = minusOne ? T(0) : T(a % safe);
        return zero ? undefined : r;
    } else {
        const bool zero = b == T(0);
        const T r = T(a % (zero ? T(1) : b));
        return zero ? undefined : r;
    }
}

/// Whether a value counts as true: not zero (for packed values: not 0).
template <typename T>
constexpr bool IsTrue(T v) {
    if constexpr (IsInList<T>(Bits{}))
        return UInt8(v) != 0;
    else
        return v != T(0);
}

/// The value negated; an unsigned value as the signed value of its width, wrapping.
template <typename T>
constexpr auto Negate(T a) {
    if constexpr (std::is_floating_point_v<T>)
        return T(-a);
    else
        return std::make_signed_t<T>(wrap_t<T>(0) - wrap_t<T>(a));
}

template <typename T>
constexpr bool is_point_v = IsInList<T>(Points{});

/// Applies a coordinate rule to both coordinates of points, or the rule itself to numbers.
template <typename T, typename Op>
constexpr T Coordinatewise(T a, T b, Op op) {
    if constexpr (is_point_v<T>)
        return T(op(a.first, b.first), op(a.second, b.second));
    else
        return op(a, b);
}

template <typename T>
struct binary_func {
    using first_argument_type = T;
    using second_argument_type = T;
    using result_type = T;
};

} // namespace element

template <typename T>
struct plus_func : element::binary_func<T> {
    constexpr T operator()(T a, T b) const {
        return element::Coordinatewise(a, b, [](auto x, auto y) { return element::Add(x, y); });
    }
};

template <typename T>
struct minus_func : element::binary_func<T> {
    constexpr T operator()(T a, T b) const {
        return element::Coordinatewise(a, b, [](auto x, auto y) { return element::Sub(x, y); });
    }
};

template <typename T>
struct mul_func : element::binary_func<T> {
    constexpr T operator()(T a, T b) const {
        return element::Coordinatewise(a, b, [](auto x, auto y) { return element::Mul(x, y); });
    }
};

/// Division. A point divisor (0, 0) gives the undefined point; an integer point divisor with one zero coordinate
/// too, where float points keep the infinity or NaN of the coordinate's division.
template <typename T>
struct div_func : element::binary_func<T> {
    constexpr T operator()(T a, T b) const {
        if constexpr (element::is_point_v<T>) {
            using C = typename T::field_type;
            const bool zeroFirst = b.first == C(0);
            const bool zeroSecond = b.second == C(0);
            if constexpr (std::is_floating_point_v<C>) {
                const T q(a.first / b.first, a.second / b.second);
                return (zeroFirst && zeroSecond) ? value_traits<T>::undefined() : q;
            } else {
                const T q(element::Div(a.first, b.first), element::Div(a.second, b.second));
                return (zeroFirst || zeroSecond) ? value_traits<T>::undefined() : q;
            }
        } else {
            return element::Div(a, b);
        }
    }
};

/// The remainder, with the sign of the dividend. A point divisor (0, 0) gives the undefined point, and so does an
/// integer point divisor with one zero coordinate; float points keep the NaN of a coordinate's zero divisor.
template <typename T>
struct mod_func : element::binary_func<T> {
    T operator()(T a, T b) const {
        if constexpr (element::is_point_v<T>) {
            using C = typename T::field_type;
            const bool zeroFirst = b.first == C(0);
            const bool zeroSecond = b.second == C(0);
            if constexpr (std::is_floating_point_v<C>) {
                const T r(element::FloatRemainder(a.first, b.first), element::FloatRemainder(a.second, b.second));
                return (zeroFirst && zeroSecond) ? value_traits<T>::undefined() : r;
            } else {
                const T r(element::Mod(a.first, b.first), element::Mod(a.second, b.second));
                return (zeroFirst || zeroSecond) ? value_traits<T>::undefined() : r;
            }
        } else {
            return element::Mod(a, b);
        }
    }
};

namespace element {

/// The type of a point distance: Float32 for 16-bit and Float32 coordinates, Float64 for the others.
template <typename P>
using dist_t =
    std::conditional_t<(sizeof(typename P::field_type) == 2 || std::is_same_v<typename P::field_type, Float32>),
                       Float32, Float64>;

/// |a - b| of two integers of up to 32 bits, exact.
template <typename T>
constexpr UInt64 Distance(T a, T b) {
    const Int64 d = Int64(a) - Int64(b);
    return UInt64(d < 0 ? -d : d);
}

template <typename P, typename R>
struct point_func {
    using first_argument_type = P;
    using second_argument_type = P;
    using result_type = R;
};

} // namespace element

/// The Euclidean distance. Integer coordinates differ exactly (no wrapping), so that dist(a, b) = dist(b, a); the
/// sum of squares of 16-bit coordinates is exact in double precision and rounded to Float32 before the root. Double
/// points far apart, whose squared distance passes the largest double, still get their finite distance.
template <typename P>
struct dist_func : element::point_func<P, element::dist_t<P>> {
    using C = typename P::field_type;
    element::dist_t<P> operator()(P a, P b) const {
        if constexpr (std::is_same_v<C, Float32>) {
            const Float32 dx = a.first - b.first;
            const Float32 dy = a.second - b.second;
            return std::sqrt(Float32(Float64(dx) * dx + Float64(dy) * dy));
        } else {
            // Integer coordinates of up to 32 bits, and their differences, are exact in double precision.
            const Float64 dx = Float64(a.first) - Float64(b.first);
            const Float64 dy = Float64(a.second) - Float64(b.second);
            if constexpr (sizeof(C) == 2)
                return Float32(std::sqrt(Float64(Float32(dx * dx + dy * dy))));
            else if constexpr (std::is_same_v<C, Float64>)
                return PlaneLength(dx, dy);
            else
                return std::sqrt(dx * dx + dy * dy);
        }
    }
};

/// The squared distance in the coordinate type. For integer points it is the exact sum of squares, or the
/// undefined value where the coordinate type cannot hold it: a wrapped square would pass for a near point.
template <typename P>
struct sqrdist_func : element::point_func<P, typename P::field_type> {
    using C = typename P::field_type;
    C operator()(P a, P b) const {
        if constexpr (std::is_same_v<C, Float32>) {
            const Float32 dx = a.first - b.first;
            const Float32 dy = a.second - b.second;
            return Float32(Float64(dx) * dx + Float64(dy) * dy);
        } else if constexpr (std::is_same_v<C, Float64>) {
            const Float64 dx = a.first - b.first;
            const Float64 dy = a.second - b.second;
            return dx * dx + dy * dy;
        } else {
            // Coordinates of up to 32 bits differ exactly in 64 bits. A difference beyond 65535 has a square
            // beyond every 32-bit result; below it the sum of two squares fits 64 bits.
            constexpr UInt64 largestDifference = 65535;
            const UInt64 dx = element::Distance(a.first, b.first);
            const UInt64 dy = element::Distance(a.second, b.second);
            if (dx > largestDifference || dy > largestDifference)
                return value_traits<C>::undefined();
            const UInt64 sum = dx * dx + dy * dy;
            return sum > UInt64(std::numeric_limits<C>::max()) ? value_traits<C>::undefined() : C(sum);
        }
    }
};

namespace element {

/// A comparison or logical function: two values of one type, a Bool result.
template <typename T>
struct bool_func {
    using first_argument_type = T;
    using second_argument_type = T;
    using result_type = Bool;
};

} // namespace element

// The comparisons. Numbers compare by value, packed values as unsigned numbers, points coordinate by coordinate
// (eq and ne only) and texts without regard to the case of A-Z (through the text references' order). All four
// orderings rest on one strict order: "ge" is not (a < b) and "le" not (b < a), so both are true with a NaN.
// The operands are the kernel's elements: text references for texts, so the call operators are templates.

template <typename T>
struct equal_to : element::bool_func<T> {
    template <typename E>
    constexpr Bool operator()(const E& a, const E& b) const {
        return Bool(UInt8(a == b));
    }
    static constexpr UInt32 Words(UInt32 a, UInt32 b) { return ~(a ^ b); }
};

template <typename T>
struct not_equal_to : element::bool_func<T> {
    template <typename E>
    constexpr Bool operator()(const E& a, const E& b) const {
        return Bool(UInt8(!(a == b)));
    }
    static constexpr UInt32 Words(UInt32 a, UInt32 b) { return a ^ b; }
};

template <typename T>
struct less : element::bool_func<T> {
    template <typename E>
    constexpr Bool operator()(const E& a, const E& b) const {
        return Bool(UInt8(a < b));
    }
};

template <typename T>
struct greater : element::bool_func<T> {
    template <typename E>
    constexpr Bool operator()(const E& a, const E& b) const {
        return Bool(UInt8(b < a));
    }
};

template <typename T>
struct greater_equal : element::bool_func<T> {
    template <typename E>
    constexpr Bool operator()(const E& a, const E& b) const {
        return Bool(UInt8(!(a < b)));
    }
};

template <typename T>
struct less_equal : element::bool_func<T> {
    template <typename E>
    constexpr Bool operator()(const E& a, const E& b) const {
        return Bool(UInt8(!(b < a)));
    }
};

// Logical and bitwise combination of integers and packed values. "and" and "or" take a value as true when it is
// not zero; "bitand" and "bitor" combine the bits in the operand's width. The packed forms also combine whole
// storage words (Words), which gives the same result for every element in the word.

template <typename T>
struct logical_and : element::bool_func<T> {
    constexpr Bool operator()(T a, T b) const { return Bool(UInt8(element::IsTrue(a) & element::IsTrue(b))); }
    static constexpr UInt32 Words(UInt32 a, UInt32 b) { return a & b; }
};

template <typename T>
struct logical_or : element::bool_func<T> {
    constexpr Bool operator()(T a, T b) const { return Bool(UInt8(element::IsTrue(a) | element::IsTrue(b))); }
    static constexpr UInt32 Words(UInt32 a, UInt32 b) { return a | b; }
};

template <typename T>
struct binary_and : element::binary_func<T> {
    constexpr T operator()(T a, T b) const {
        if constexpr (IsInList<T>(Bits{}))
            return T(UInt8(UInt8(a) & UInt8(b)));
        else
            return T(a & b);
    }
    static constexpr UInt32 Words(UInt32 a, UInt32 b) { return a & b; }
};

template <typename T>
struct binary_or : element::binary_func<T> {
    constexpr T operator()(T a, T b) const {
        if constexpr (IsInList<T>(Bits{}))
            return T(UInt8(UInt8(a) | UInt8(b)));
        else
            return T(a | b);
    }
    static constexpr UInt32 Words(UInt32 a, UInt32 b) { return a | b; }
};

/// Negation; unsigned values give the signed value of their width.
template <typename T>
struct neg_func {
    using argument_type = T;
    using result_type = decltype(element::Negate(T()));
    constexpr result_type operator()(T a) const { return element::Negate(a); }
};

} // namespace kel
