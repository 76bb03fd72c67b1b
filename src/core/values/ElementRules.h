// The rules that data arrays, sequence storage and operators apply to single values and to element ranges:
// defined tests, inclusion in a value range, search, storage size, the raw byte form, and the arithmetic of points
// and rectangles. Element loops test with a select and carry no call per element, so that they vectorise.
#pragma once

#include "core/markup/OutStreamBase.h"
#include "core/streams/BinaryStream.h"
#include "core/values/Convert.h"

#include <span>
#include <string>

namespace kel {

/// The position that a search gives when it finds nothing; also the undefined index of a rectangle.
inline constexpr SizeT c_NoPosition = 0xFFFFFFFF;

template <typename T>
constexpr void MakeUndefined(T& v) {
    v = UNDEFINED_VALUE<T>();
}

/// The lowest and the highest value of a type: the limits of its elements; a point takes them in both coordinates.
template <typename T>
constexpr T MIN_VALUE() {
    if constexpr (detail::point_type<T>)
        return T(value_traits<typename T::field_type>::min_value(), value_traits<typename T::field_type>::min_value());
    else
        return value_traits<T>::min_value();
}
template <typename T>
constexpr T MAX_VALUE() {
    if constexpr (detail::point_type<T>)
        return T(value_traits<typename T::field_type>::max_value(), value_traits<typename T::field_type>::max_value());
    else
        return value_traits<T>::max_value();
}

namespace detail {

/// The index of the first element for which is(element) holds, or c_NoPosition. Whole blocks are tested without
/// a branch per element; only the block that holds a match is walked again.
template <typename T, typename Pred>
SizeT FindFirstWhere(std::span<const T> elements, Pred is) {
    constexpr std::size_t block = 64;
    const std::size_t n = elements.size();
    std::size_t i = 0;
    // A flag as wide as the element keeps the test of a block in one vector lane per element.
    using Flag = std::conditional_t<
        sizeof(T) == 1, UInt8,
        std::conditional_t<sizeof(T) == 2, UInt16, std::conditional_t<sizeof(T) == 4, UInt32, UInt64>>>;
    for (; i + block <= n; i += block) {
        const T* blockBegin = elements.data() + i;
        Flag any = 0;
        for (std::size_t j = 0; j != block; ++j)
            any |= Flag(is(blockBegin[j]));
        if (any)
            break;
    }
    for (; i != n; ++i)
        if (is(elements[i]))
            return SizeT(i);
    return c_NoPosition;
}

/// lower <= v < upper, all 64 bits of a 64-bit type counting. A NaN is never inside. (Comparing Float32 values as
/// doubles gives the same answers, so they compare as they are.) The tests that element scans make combine with
/// & rather than &&, which would be a branch per element.
template <typename T>
constexpr bool InHalfOpen(T lower, T upper, T v) {
    return (lower <= v) & (v < upper);
}

template <typename T>
constexpr bool Equal(const T& a, const T& b) {
    if constexpr (point_type<T>)
        return (a.first == b.first) & (a.second == b.second);
    else
        return a == b;
}

[[noreturn]] void throwMultiplicationOverflow();

} // namespace detail

/// Whether [first, last) holds no undefined element; an empty range holds none. Sequence elements (strings,
/// polygons) are tested through their index ranges.
template <typename T>
bool HasNoUndefined(std::span<const T> elements) {
    return detail::FindFirstWhere(elements, [](const T& v) { return !value_traits<T>::IsDefined(v); }) == c_NoPosition;
}

/// Half-open inclusion: lower included, upper excluded; for rectangles in both coordinates.
template <typename T>
constexpr bool IsIncluding(const Range<T>& range, const T& v) {
    if constexpr (detail::point_type<T>)
        return detail::InHalfOpen(range.first.first, range.second.first, v.first) &
               detail::InHalfOpen(range.first.second, range.second.second, v.second);
    else
        return detail::InHalfOpen(range.first, range.second, v);
}

/// Whether the range holds the undefined value; never for the unsigned types, whose undefined value is their
/// largest.
template <typename T>
constexpr bool IncludesUndefined(const Range<T>& range) {
    return IsIncluding(range, UNDEFINED_VALUE<T>());
}

/// Whether every element lies in the range; an empty range of elements does.
template <typename T>
bool AllIncluded(const Range<T>& range, std::span<const T> elements) {
    return detail::FindFirstWhere(elements, [&range](const T& v) { return !IsIncluding(range, v); }) == c_NoPosition;
}

/// Whether every defined element lies in the range; undefined elements are skipped.
template <typename T>
bool AllDefinedIncluded(const Range<T>& range, std::span<const T> elements) {
    return detail::FindFirstWhere(elements, [&range](const T& v) {
               return value_traits<T>::IsDefined(v) & !IsIncluding(range, v);
           }) == c_NoPosition;
}

/// The index of the first element equal to value, or c_NoPosition. Floats compare as numbers, so the undefined
/// value is found like any other and a NaN never.
template <typename T>
SizeT FindPos(std::span<const T> elements, const T& value) {
    return detail::FindFirstWhere(elements, [&value](const T& v) { return detail::Equal(v, value); });
}

/// The same search over packed values, value by value.
template <int N>
SizeT FindPos(bit_sequence<N, const UInt32> elements, bit_value<N> value) {
    const SizeT n = elements.size();
    for (SizeT i = 0; i != n; ++i)
        if (elements[i].value() == value)
            return i;
    return c_NoPosition;
}

/// The bytes per element that the choice between heap and file counts: the element size, or 32 for the types
/// whose elements have no fixed size.
template <typename T>
constexpr UInt32 StorageSize() {
    constexpr UInt32 size = value_traits<T>::byte_size;
    return size != 0 && size != 0xFFFFFFFF ? size : 32;
}
/// The same by value type; 32 for an identifier that no data array holds.
UInt32 StorageSize(ValueClassID id);

/// Writes the raw bytes of the elements in one piece.
template <typename T>
requires std::is_trivially_copyable_v<T>
void WriteRaw(BinaryOutStream& out, std::span<const T> elements) {
    out.WriteBytes(reinterpret_cast<const char*>(elements.data()), streamsize_t(elements.size_bytes()));
}
/// Reads back the raw bytes of as many elements as the span holds.
template <typename T>
requires std::is_trivially_copyable_v<T>
void ReadRaw(BinaryInpStream& inp, std::span<T> elements) {
    inp.ReadBytes(reinterpret_cast<char*>(elements.data()), streamsize_t(elements.size_bytes()));
}

/// The elements in order as the values of a dump, each piece handed to the writer on its own: an element's text
/// ("null" for an undefined one, nothing for an empty string) and "," between two elements.
template <typename T>
void WriteValues(OutStreamBase& out, std::span<const T> elements) {
    std::string text;
    for (std::size_t i = 0; i != elements.size(); ++i) {
        if (i != 0)
            out.WriteValue(",");
        text.clear();
        if (value_traits<T>::IsDefined(elements[i]))
            WriteText(text, elements[i]);
        else
            text = "null";
        out.WriteValue(text.c_str());
    }
}
/// Packed values are written as numbers.
template <int N>
void WriteValues(OutStreamBase& out, bit_sequence<N, const UInt32> elements) {
    std::string text;
    for (SizeT i = 0; i != elements.size(); ++i) {
        if (i != 0)
            out.WriteValue(",");
        text = std::to_string(unsigned(UInt8(elements[i].value())));
        out.WriteValue(text.c_str());
    }
}

/// Lowers each coordinate of bound that p is strictly below.
template <typename T>
constexpr void LowerBound(Point<T>& bound, const Point<T>& p) {
    bound.first = p.first < bound.first ? p.first : bound.first;
    bound.second = p.second < bound.second ? p.second : bound.second;
}
/// Raises each coordinate of bound that p is strictly above.
template <typename T>
constexpr void UpperBound(Point<T>& bound, const Point<T>& p) {
    bound.first = bound.first < p.first ? p.first : bound.first;
    bound.second = bound.second < p.second ? p.second : bound.second;
}

/// The rectangle in double coordinates; a rectangle whose lower corner is not at or below its upper corner in
/// both coordinates gives the empty double rectangle.
template <typename T>
constexpr DRect AsDRect(const Range<Point<T>>& rect) {
    const DPoint lower(Float64(rect.first.first), Float64(rect.first.second));
    const DPoint upper(Float64(rect.second.first), Float64(rect.second.second));
    if (!(lower.first <= upper.first && lower.second <= upper.second))
        return DRect();
    DPoint low = lower, high = lower;
    LowerBound(low, upper);
    UpperBound(high, upper);
    return DRect(low, high);
}

/// The number of points of an integer rectangle: 0xFFFFFFFF when all four coordinates are undefined, 0 when it
/// is empty in either coordinate. Raises "Overflow in multiplication" for 2^32 points or more.
template <typename T>
requires std::is_integral_v<T> UInt32 Cardinality(const Range<Point<T>>& rect) {
    constexpr T u = UNDEFINED_VALUE<T>();
    if (rect.first.first == u && rect.first.second == u && rect.second.first == u && rect.second.second == u)
        return 0xFFFFFFFF;
    if (!(rect.first.first < rect.second.first) || !(rect.first.second < rect.second.second))
        return 0;
    const UInt64 rows = UInt64(Int64(rect.second.first) - Int64(rect.first.first));
    const UInt64 cols = UInt64(Int64(rect.second.second) - Int64(rect.first.second));
    const UInt64 count = rows * cols; // both below 2^32, so the product fits 64 bits
    if (count > 0xFFFFFFFF)
        detail::throwMultiplicationOverflow();
    return UInt32(count);
}

/// The number of columns of a rectangle, taken unsigned.
template <typename T>
requires std::is_integral_v<T>
constexpr UInt32 NrColumns(const Range<Point<T>>& rect) {
    return UInt32(Int64(rect.second.second) - Int64(rect.first.second));
}

/// The index of a defined point of the rectangle, row by row (the first coordinate is the row); 0xFFFFFFFF for
/// a point outside it or undefined.
template <typename T>
requires std::is_integral_v<T>
constexpr UInt32 GetRangeIndex(const Range<Point<T>>& rect, const Point<T>& p) {
    if (!IsIncluding(rect, p) || !IsDefined(p))
        return c_NoPosition;
    const UInt32 row = UInt32(Int64(p.first) - Int64(rect.first.first));
    const UInt32 col = UInt32(Int64(p.second) - Int64(rect.first.second));
    return row * NrColumns(rect) + col;
}

/// The point at an index of the rectangle, the inverse of GetRangeIndex; the undefined point for an index
/// beyond the rectangle, and for every index of a rectangle whose coordinates are all undefined.
template <typename T>
requires std::is_integral_v<T> Point<T> GetRangeValue(const Range<Point<T>>& rect, UInt32 index) {
    const UInt32 cols = NrColumns(rect);
    if (cols == 0 || !(index < Cardinality(rect)))
        return UNDEFINED_VALUE<Point<T>>();
    return Point<T>(T(Int64(rect.first.first) + index / cols), T(Int64(rect.first.second) + index % cols));
}

} // namespace kel
