// The element functions of the element operators: small, stateless functors over one or two values. They never
// test for undefined operands (the kernel does) and never fault: integer arithmetic wraps through unsigned types,
// and a zero divisor gives the undefined value without dividing.
#pragma once

#include "core/values/ValueTraits.h"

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

/// Comparison of numbers by value, of packed values as unsigned numbers and of texts without regard to the case
/// of A-Z (through the text references' order); false with a NaN.
template <typename T>
struct less {
    using first_argument_type = T;
    using second_argument_type = T;
    using result_type = Bool;
    template <typename E>
    constexpr Bool operator()(const E& a, const E& b) const {
        return Bool(UInt8(a < b));
    }
};

/// Negation; unsigned values give the signed value of their width.
template <typename T>
struct neg_func {
    using argument_type = T;
    using result_type = decltype(element::Negate(T()));
    constexpr result_type operator()(T a) const { return element::Negate(a); }
};

} // namespace kel
