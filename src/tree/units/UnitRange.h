// The range rules that every typed unit shares: element counts, value and index, the corners of rectangles and
// their coordinate conversions, and the text and binary forms of a range. None of this needs an item.
#pragma once

#include "core/streams/BinaryStream.h"
#include "core/values/Convert.h"
#include "core/values/ElementRules.h"

#include <cmath>
#include <type_traits>

namespace kel {

/// The tile number that stands for all tiles, and for the one tile of an untiled unit.
constexpr UInt32 c_AllTiles = 0xFFFFFFFF;
/// A unit has fewer tiles than this.
inline constexpr UInt32 c_TileLimit = 0x20000;

/// Raises "The requested number of %d tiles exceeds the Tarkel limit of %d" for 131072 tiles or more.
void CheckNrTiles(UInt64 nrTiles);

namespace units {

template <typename T>
concept unsigned_scalar =
    std::is_same_v<T, UInt8> || std::is_same_v<T, UInt16> || std::is_same_v<T, UInt32> || std::is_same_v<T, UInt64>;
template <typename T>
concept integer_point = IsInList<T>(IntegerPoints{});
template <typename T>
concept float_point = std::is_same_v<T, FPoint> || std::is_same_v<T, DPoint>;
/// The types whose units number their elements and can be cut into tiles.
template <typename T>
concept countable = unsigned_scalar<T> || integer_point<T>;
/// The 16 types whose units carry a range.
template <typename T>
concept ranged = detail::number_type<T> || detail::point_type<T>;

} // namespace units

/// The element count of an unsigned range: undefined when both bounds are, 0 when it is empty, else its length;
/// a UInt64 range longer than 32 bits can count gives the undefined count.
template <units::unsigned_scalar T>
constexpr UInt32 Cardinality(const Range<T>& range) {
    if (!IsDefined(range.first) && !IsDefined(range.second))
        return c_UndefinedCount;
    if (!(range.first < range.second))
        return 0;
    const UInt64 count = UInt64(range.second) - UInt64(range.first);
    return count < c_UndefinedCount ? UInt32(count) : c_UndefinedCount;
}

/// The value of element `index` of an ordinal range: lower + index; the undefined value for the undefined index.
template <units::unsigned_scalar T>
constexpr T GetValueAtIndex(const Range<T>& range, UInt32 index) {
    if (index == c_NoPosition)
        return UNDEFINED_VALUE<T>();
    return T(UInt64(range.first) + index);
}

/// The element index of v in an ordinal range, or c_NoPosition when v lies outside it or is undefined.
template <units::unsigned_scalar T>
constexpr UInt32 GetIndexOfValue(const Range<T>& range, T v) {
    if (!IsIncluding(range, v) || !IsDefined(v))
        return c_NoPosition;
    const UInt64 index = UInt64(v) - UInt64(range.first);
    return index < c_NoPosition ? UInt32(index) : c_NoPosition;
}

/// The same for points: row by row, the second coordinate running fastest.
template <units::integer_point P>
constexpr UInt32 GetIndexOfValue(const Range<P>& rect, const P& p) {
    return GetRangeIndex(rect, p);
}
template <units::integer_point P>
P GetValueAtIndex(const Range<P>& rect, UInt32 index) {
    if (index == c_NoPosition)
        return UNDEFINED_VALUE<P>();
    return GetRangeValue(rect, index);
}

/// The corner of the coordinate-wise minima, and that of the maxima, of two points.
template <typename C>
constexpr Point<C> PointRangeLowerBound(const Point<C>& a, const Point<C>& b) {
    return Point<C>(b.first < a.first ? b.first : a.first, b.second < a.second ? b.second : a.second);
}
template <typename C>
constexpr Point<C> PointRangeUpperBound(const Point<C>& a, const Point<C>& b) {
    return Point<C>(a.first < b.first ? b.first : a.first, a.second < b.second ? b.second : a.second);
}
/// The rectangle spanned by two corners, ordered coordinate by coordinate.
template <typename C>
constexpr Range<Point<C>> SpannedRect(const Point<C>& a, const Point<C>& b) {
    return Range<Point<C>>(PointRangeLowerBound(a, b), PointRangeUpperBound(a, b));
}
/// A scalar range from two bounds in either order.
template <typename T>
constexpr Range<T> OrderedRange(T a, T b) {
    return b < a ? Range<T>(b, a) : Range<T>(a, b);
}

/// A point coordinate in another coordinate type: what the target cannot hold, and the undefined coordinate,
/// become the target's undefined coordinate; floats are truncated toward zero.
template <typename To, typename From>
constexpr To ConvertCoord(From v) {
    return convert<To>(v);
}
template <typename To, typename From>
constexpr Point<To> ConvertPoint(const Point<From>& p) {
    return Point<To>(ConvertCoord<To>(p.first), ConvertCoord<To>(p.second));
}
/// A double corner to an integer coordinate type, rounded down (lower corners) or up (upper corners) so that the
/// integer rectangle covers the double one; -9999 and what the type cannot hold become its undefined coordinate.
template <typename To>
To RoundedCoord(Float64 v, bool roundUp) {
    if constexpr (std::is_floating_point_v<To>)
        return convert<To>(v);
    else {
        if (!IsDefined(v) || std::isnan(v))
            return UNDEFINED_VALUE<To>();
        return convert<To>(roundUp ? std::ceil(v) : std::floor(v));
    }
}

/// The whole range of a type: [0, largest] for the unsigned integers, [lowest, largest] for the others, the
/// largest finite value and its negative for floats, per coordinate for points.
template <units::ranged T>
constexpr Range<T> MaxRange() {
    if constexpr (detail::point_type<T>)
        return SpannedRect(MIN_VALUE<T>(), MAX_VALUE<T>());
    else
        return OrderedRange(MIN_VALUE<T>(), MAX_VALUE<T>());
}

/// "[lower, upper) ": each bound in its display text ("null" for an undefined one), with a blank at the end.
template <typename T>
SharedStr RangeAsString(const Range<T>& range);
/// The same text, except that a floating bound whose display text would not read back to the same number is
/// written in the shortest text that does, always with a point or an exponent; saved configurations use it.
template <typename T>
SharedStr RangeAsExactString(const Range<T>& range);
/// Reads "[lower, upper)" into the target, bounds as written; raises when the text has another form, and the
/// target then holds what was read before.
template <typename T>
void RangeFromString(const char* text, Range<T>& target);

/// The binary form: the lower bound, then the upper bound, each in the native bytes of its type.
template <typename T>
void WriteRangeBytes(BinaryOutStream& out, const Range<T>& range) {
    out.Write(range.first);
    out.Write(range.second);
}
template <typename T>
void ReadRangeBytes(BinaryInpStream& inp, Range<T>& range) {
    range.first = inp.Read<T>();
    range.second = inp.Read<T>();
}

#define KEL_DECLARE_RANGE_TEXT(T)                                                                                      \
    extern template SharedStr RangeAsString<T>(const Range<T>&);                                                       \
    extern template SharedStr RangeAsExactString<T>(const Range<T>&);                                                  \
    extern template void RangeFromString<T>(const char*, Range<T>&);
KEL_DECLARE_RANGE_TEXT(UInt8)
KEL_DECLARE_RANGE_TEXT(UInt16)
KEL_DECLARE_RANGE_TEXT(UInt32)
KEL_DECLARE_RANGE_TEXT(UInt64)
KEL_DECLARE_RANGE_TEXT(Int8)
KEL_DECLARE_RANGE_TEXT(Int16)
KEL_DECLARE_RANGE_TEXT(Int32)
KEL_DECLARE_RANGE_TEXT(Int64)
KEL_DECLARE_RANGE_TEXT(Float32)
KEL_DECLARE_RANGE_TEXT(Float64)
KEL_DECLARE_RANGE_TEXT(SPoint)
KEL_DECLARE_RANGE_TEXT(WPoint)
KEL_DECLARE_RANGE_TEXT(IPoint)
KEL_DECLARE_RANGE_TEXT(UPoint)
KEL_DECLARE_RANGE_TEXT(FPoint)
KEL_DECLARE_RANGE_TEXT(DPoint)
#undef KEL_DECLARE_RANGE_TEXT

} // namespace kel
