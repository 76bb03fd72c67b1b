// What the numeric aggregations share: the coordinates of a value (one for numbers, two for points), the sums that
// cannot wrap and the range-checked conversion by which a computed mean, variance or deviation reaches the
// argument's value type.
#pragma once

#include "core/values/Convert.h"
#include "core/values/ValueTraits.h"

#include <array>
#include <type_traits>

namespace kel {

/// A Float64 (or a DPoint, per coordinate) as a value of Dst: the undefined value and what Dst cannot hold (NaN
/// included, except for Float64) give Dst's undefined value; the rest is truncated toward zero for integers and
/// rounded for Float32.
template <typename Dst, typename Src>
constexpr Dst RangeCheckedConvert(Src value) {
    return convert<Dst>(value);
}

namespace aggregate {

/// The coordinates of a value: one for a number, two for a point.
template <typename T>
struct coords {
    using type = T;
    static constexpr int n = 1;
    static constexpr T Get(T v, int) { return v; }
    static constexpr T Make(const std::array<T, 1>& c) { return c[0]; }
};
template <typename C>
struct coords<Point<C>> {
    using type = C;
    static constexpr int n = 2;
    static constexpr C Get(Point<C> v, int i) { return i ? v.second : v.first; }
    static constexpr Point<C> Make(const std::array<C, 2>& c) { return Point<C>(c[0], c[1]); }
};

template <typename T>
using coord_t = typename coords<T>::type;

/// The type in which a sum of coordinates is kept: 64 bits of the coordinate's signedness, Float64 for floats.
template <typename C>
using sum_t =
    std::conditional_t<std::is_floating_point_v<C>, Float64, std::conditional_t<std::is_signed_v<C>, Int64, UInt64>>;

/// The type in which a sum that must not wrap is kept: 128-bit integers, Float64 for floats.
template <typename C>
using exact_sum_t = std::conditional_t<std::is_floating_point_v<C>, Float64, __int128>;

} // namespace aggregate

/// The population variance from n values, their sum and their sum of squares (of differences from any one
/// origin); 0 where rounding makes it negative, while a NaN passes through. The caller makes sure that n > 0.
template <typename F>
F FinaliseVariance(F n, F sum, F squares) {
    const F mean = sum / n;
    const F variance = squares / n - mean * mean;
    return variance < 0 ? F(0) : variance;
}

} // namespace kel
