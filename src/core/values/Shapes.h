// The shapes that the value types are built from: numbers, packed bits, points, ranges, sequences and Void.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace kel {

using UInt8 = std::uint8_t;
using Int8 = std::int8_t;
using UInt16 = std::uint16_t;
using Int16 = std::int16_t;
using UInt32 = std::uint32_t;
using Int32 = std::int32_t;
using UInt64 = std::uint64_t;
using Int64 = std::int64_t;
using Float32 = float;
using Float64 = double;
using SizeT = std::uint32_t; ///< element counts and indices stay 32-bit

/// An unsigned value of N bits (1, 2 or 4), held in one byte; bit_value<1> is the Boolean.
template <int N>
struct bit_value {
    static_assert(N == 1 || N == 2 || N == 4);
    static constexpr int nr_bits = N;
    static constexpr UInt8 mask = (1u << N) - 1;
    UInt8 m_Value = 0;

    constexpr bit_value() = default;
    constexpr bit_value(UInt8 v) : m_Value(v & mask) {}
    constexpr operator UInt8() const { return m_Value; }
    friend constexpr bool operator==(bit_value a, bit_value b) = default;
};
using Bool = bit_value<1>;
using UInt2 = bit_value<2>;
using UInt4 = bit_value<4>;

/// Two coordinates, the row (Y) first and the column (X) second.
template <typename T>
struct Point {
    using field_type = T;
    T first = 0;  ///< row, Y
    T second = 0; ///< column, X

    constexpr Point() = default;
    constexpr Point(T row, T col) : first(row), second(col) {}
    constexpr T Row() const { return first; }
    constexpr T Col() const { return second; }
    constexpr T Y() const { return first; }
    constexpr T X() const { return second; }
    friend constexpr bool operator==(const Point&, const Point&) = default;
    friend constexpr bool operator<(const Point& a, const Point& b) {
        return a.first < b.first || (!(b.first < a.first) && a.second < b.second);
    }
};
using SPoint = Point<Int16>;
using WPoint = Point<UInt16>;
using IPoint = Point<Int32>;
using UPoint = Point<UInt32>;
using FPoint = Point<Float32>;
using DPoint = Point<Float64>;

/// A half-open range [lower, upper); for points a rectangle between two corners.
template <typename T>
struct Range {
    using field_type = T;
    T first;  ///< lower bound
    T second; ///< upper bound

    constexpr Range();
    constexpr Range(T lower, T upper) : first(lower), second(upper) {}
    friend constexpr bool operator==(const Range&, const Range&) = default;
};

/// Start and end (exclusive) of one sequence in a shared element buffer.
template <typename T>
struct IndexRange {
    T first = 0;
    T second = 0;
    constexpr IndexRange() = default;
    constexpr IndexRange(T b, T e) : first(b), second(e) {}
    constexpr T size() const { return second - first; }
    constexpr bool empty() const { return first == second; }
    friend constexpr bool operator==(const IndexRange&, const IndexRange&) = default;
};

/// One variable-length sequence that owns its elements.
template <typename T>
using seq_vector = std::vector<T>;
using FPolygon = seq_vector<FPoint>;
using DPolygon = seq_vector<DPoint>;

/// A shape without data; its only value is the undefined one.
struct Void {
    friend constexpr bool operator==(Void, Void) { return true; }
};

/// A tag that stands for the undefined value of any shape.
struct Undefined {};

namespace detail {
template <typename T>
constexpr T LowestOf() {
    if constexpr (std::is_floating_point_v<T>)
        return -std::numeric_limits<T>::max();
    else
        return std::numeric_limits<T>::min();
}
template <typename T>
constexpr T EmptyLower() {
    if constexpr (requires { typename T::field_type; })
        return T(std::numeric_limits<typename T::field_type>::max(),
                 std::numeric_limits<typename T::field_type>::max());
    else
        return std::numeric_limits<T>::max();
}
template <typename T>
constexpr T EmptyUpper() {
    if constexpr (requires { typename T::field_type; })
        return T(LowestOf<typename T::field_type>(), LowestOf<typename T::field_type>());
    else
        return LowestOf<T>();
}
} // namespace detail

/// The default range is the empty one: lower bound the largest value, upper bound the smallest.
template <typename T>
constexpr Range<T>::Range() : first(detail::EmptyLower<T>()), second(detail::EmptyUpper<T>()) {}

using SRect = Range<SPoint>;
using WRect = Range<WPoint>;
using IRect = Range<IPoint>;
using URect = Range<UPoint>;
using FRect = Range<FPoint>;
using DRect = Range<DPoint>;

/// Whether text forms of points and polygons put the column first; set per configuration.
extern bool g_cfgColFirst;

} // namespace kel
