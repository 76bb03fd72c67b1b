// What the numeric aggregations share: the coordinates of a value (one for numbers, two for points), the sums that
// cannot wrap and the range-checked conversion by which a computed mean, variance or deviation reaches the
// argument's value type.
#pragma once

#include "core/values/Convert.h"
#include "core/values/ValueTraits.h"

#include <array>
#include <optional>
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

/// A signed 256-bit integer in two's complement, for the sums of squares of 64-bit values and for the numerator of
/// a variance: wide enough that they never wrap, so that their value does not depend on the order in which runs of
/// values are added.
class WideInt {
public:
    constexpr WideInt() = default;
    constexpr WideInt(__int128 v) // NOLINT(google-explicit-constructor): widening is exact
        : m_Low(static_cast<unsigned __int128>(v)), m_High(v < 0 ? ~static_cast<unsigned __int128>(0) : 0) {}

    /// The exact product of two 128-bit numbers whose magnitudes are below 2^127.
    static constexpr WideInt Product(__int128 a, __int128 b) {
        const bool negative = (a < 0) != (b < 0);
        const WideInt r = MagnitudeProduct(Magnitude(a), Magnitude(b));
        return negative ? -r : r;
    }
    /// The exact product of two unsigned 128-bit numbers, as 256 bits without a sign: to be compared with another
    /// such product, not added or read as a signed number.
    static constexpr WideInt MagnitudeProduct(unsigned __int128 x, unsigned __int128 y) {
        const unsigned __int128 mask = ~UInt64(0);
        const unsigned __int128 x0 = x & mask, x1 = x >> 64, y0 = y & mask, y1 = y >> 64;
        const unsigned __int128 low = x0 * y0;
        const unsigned __int128 mid1 = x0 * y1;
        const unsigned __int128 mid2 = x1 * y0;
        WideInt r;
        r.m_Low = low;
        r.m_High = x1 * y1;
        r.AddShifted(mid1);
        r.AddShifted(mid2);
        return r;
    }

    constexpr WideInt& operator+=(const WideInt& b) {
        const unsigned __int128 low = m_Low + b.m_Low;
        m_High += b.m_High + (low < m_Low ? 1 : 0);
        m_Low = low;
        return *this;
    }
    constexpr WideInt operator-() const {
        WideInt r;
        r.m_Low = ~m_Low + 1;
        r.m_High = ~m_High + (r.m_Low == 0 ? 1 : 0);
        return r;
    }
    /// This times k, which must not take the magnitude past 2^255.
    constexpr WideInt Times(UInt64 k) const {
        if (IsNegative())
            return -(-*this).Times(k);
        UInt64 w[4] = {UInt64(m_Low), UInt64(m_Low >> 64), UInt64(m_High), UInt64(m_High >> 64)};
        unsigned __int128 carry = 0;
        for (UInt64& word : w) {
            const unsigned __int128 p = static_cast<unsigned __int128>(word) * k + carry;
            word = UInt64(p);
            carry = p >> 64;
        }
        WideInt r;
        r.m_Low = (static_cast<unsigned __int128>(w[1]) << 64) | w[0];
        r.m_High = (static_cast<unsigned __int128>(w[3]) << 64) | w[2];
        return r;
    }
    friend constexpr WideInt operator+(WideInt a, const WideInt& b) { return a += b; }
    friend constexpr WideInt operator-(WideInt a, const WideInt& b) { return a += -b; }
    constexpr bool IsNegative() const { return (m_High >> 127) != 0; }
    friend constexpr bool operator==(const WideInt&, const WideInt&) = default;
    /// The magnitude, when it is below 2^128.
    constexpr std::optional<unsigned __int128> SmallMagnitude() const {
        const WideInt m = IsNegative() ? -*this : *this;
        if (m.m_High != 0)
            return std::nullopt;
        return m.m_Low;
    }

    /// The nearest value of F (rounded once per 64-bit word, the same whatever the way the value was reached).
    template <typename F>
    constexpr F As() const {
        if (IsNegative())
            return -(-*this).As<F>();
        const F word = F(18446744073709551616.0L);
        const auto part = [](unsigned __int128 v, int k) { return F(UInt64(v >> (64 * k))); };
        return ((part(m_High, 1) * word + part(m_High, 0)) * word + part(m_Low, 1)) * word + part(m_Low, 0);
    }

private:
    static constexpr unsigned __int128 Magnitude(__int128 v) {
        return v < 0 ? ~static_cast<unsigned __int128>(v) + 1 : static_cast<unsigned __int128>(v);
    }
    /// Adds v times 2^64.
    constexpr void AddShifted(unsigned __int128 v) {
        const unsigned __int128 low = m_Low + (v << 64);
        m_High += (v >> 64) + (low < m_Low ? 1 : 0);
        m_Low = low;
    }

    unsigned __int128 m_Low = 0;
    unsigned __int128 m_High = 0;
};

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
