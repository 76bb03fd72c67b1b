// One description per value type, and the type lists that every family over value types is made from.
#pragma once

#include "core/text/SharedStr.h"
#include "core/text/TokenID.h"
#include "core/values/Shapes.h"
#include "core/values/ValueText.h"

#include <cmath>
#include <type_traits>
#include <utility>

namespace kel {

/// The undefined value of the signed types wider than a byte and of the floating-point types, and what reads
/// and conversions give for a value that is not there.
constexpr Int32 c_UndefinedNumber = -9999;

/// The identifiers of the 40 value types; 25 to 34 are unused.
enum class ValueClassID : std::uint32_t {
    // The rect identifiers follow the point identifiers in the same order, six higher: VT_IPoint
    // is 15 and VT_IRect is 21. The numeric ranges do the same with the numbers, forty higher:
    // VT_Int16 is 3 and VT_RangeInt16 is 43. Keep both orders when adding or moving an entry, as
    // AllValueTypes is kept in identifier order too.
    VT_UInt32 = 0,
    VT_Int32 = 1,
    VT_UInt16 = 2,
    VT_Int16 = 3,
    VT_UInt8 = 4,
    VT_Int8 = 5,
    VT_UInt64 = 6,
    VT_Int64 = 7,
    VT_Float64 = 8,
    VT_Float32 = 9,
    VT_Bool = 10,
    VT_UInt2 = 11,
    VT_UInt4 = 12,
    VT_SPoint = 13,
    VT_WPoint = 14,
    VT_IPoint = 15,
    VT_UPoint = 16,
    VT_FPoint = 17,
    VT_DPoint = 18,
    VT_SRect = 19,
    VT_WRect = 20,
    VT_IRect = 21,
    VT_URect = 22,
    VT_FRect = 23,
    VT_DRect = 24,
    VT_FPolygon = 35,
    VT_DPolygon = 36,
    VT_String = 37,
    VT_TokenID = 38,
    VT_Void = 39,
    VT_RangeUInt32 = 40,
    VT_RangeInt32 = 41,
    VT_RangeUInt16 = 42,
    VT_RangeInt16 = 43,
    VT_RangeUInt8 = 44,
    VT_RangeInt8 = 45,
    VT_RangeUInt64 = 46,
    VT_RangeInt64 = 47,
    VT_RangeFloat64 = 48,
    VT_RangeFloat32 = 49,
    // The identifier of IndexRange<UInt32>, which is in none of the type lists, so VisitValueType
    // over AllValueTypes answers false for it.
    VT_Unknown = 0xFFFFFFFF,
};

// How a value is built up. A point counts as single although it has two coordinates, and so do
// strings, tokens and Void; sequence is for polygons, and range covers both numeric ranges and
// rectangles.
enum class ValueComposite : std::uint32_t { single = 0, sequence = 2, range = 4 };

// Carries types only and holds no data, so a list can be passed as an empty argument from which
// ForEachType, VisitValueType and IsInList deduce the pack.
template <typename... Ts>
struct type_list {
    static constexpr std::size_t size = sizeof...(Ts);
};

// Hands a type to a callable as an ordinary argument, without constructing a value of that type;
// the callable gets the type back from the nested name.
template <typename T>
struct type_tag {
    using type = T;
};

// value_traits<T> (declared in Shapes.h) is what the system knows of one value type: identifier, name, size,
// undefined value and text in and out. Specialised below for every shape.

namespace detail {

/// Text in and out, shared by every shape: the forms of ValueText.h.
template <typename T>
struct text_traits {
    // The kel:: prefix is needed here and below: a plain WriteText would find this member and hide
    // the free functions. A qualified name is also looked up where this template is defined, so an
    // overload for a new shape must be declared before this struct, as those of ValueText.h are.
    static void WriteText(std::string& out, const T& v) { kel::WriteText(out, v); }
    // Raises when a literal such as "{" or ", " is missing, and v may then be partly filled, as
    // composite readers write straight into it. Unreadable number text does not raise but gives
    // the undefined value.
    static void ReadText(TextCursor& in, T& v) { kel::ReadText(in, v); }
    static SharedStr AsText(const T& v) { return kel::AsText(v); }
    // Only the start of the text has to make a value: nothing checks what is left after it, so
    // "{1, 2} x" reads as the point (1, 2).
    static T FromText(CharPtrRange text) { return kel::FromText<T>(text); }
};

// The traits of the plain arithmetic types. Name is a pointer to one of the n_ arrays below, since
// a string literal cannot be a template argument. Crd becomes crd_type and is void for the
// floating types.
template <typename T, ValueClassID Id, const char* Name, typename Crd>
struct number_traits : text_traits<T> {
    using value_type = T;
    using crd_type = Crd;
    static constexpr ValueClassID id = Id;
    static constexpr const char* name = Name;
    static constexpr ValueComposite composite = ValueComposite::single;
    static constexpr std::uint32_t nr_dims = 1;
    static constexpr bool is_numeric = true;
    static constexpr bool is_integral = std::is_integral_v<T>;
    // Also true for Float32 and Float64, as std::is_signed covers floating types; test is_integral
    // as well when only signed integers are meant.
    static constexpr bool is_signed = std::is_signed_v<T>;
    static constexpr std::uint32_t byte_size = sizeof(T);
    static constexpr std::uint32_t bit_size = sizeof(T) * 8;
    static constexpr bool has_undefined = true;
    // Gives 255 for UInt8, 65535 for UInt16, -128 for Int8 and -9999 for Int16 and the other wider
    // signed and floating types. The unsigned test must come first, or UInt8 would take the
    // one-byte branch and get 0. Int8 needs its own branch because it cannot hold -9999: the cast
    // would wrap to -15, an ordinary value.
    static constexpr T undefined() {
        if constexpr (std::is_unsigned_v<T>)
            return std::numeric_limits<T>::max();
        else if constexpr (sizeof(T) == 1)
            return std::numeric_limits<T>::min();
        else
            return T(c_UndefinedNumber);
    }
    // The undefined value is taken out of the type's own range, so a real 255 in a UInt8 or a real
    // -9999 in an Int32 counts as undefined. The floating branch compares as Float64, which is
    // exact because Float32 holds -9999 without rounding; infinities are defined, like NaN.
    static constexpr bool IsDefined(T v) {
        if constexpr (std::is_floating_point_v<T>)
            return Float64(v) != Float64(c_UndefinedNumber); // a NaN is defined
        else
            return v != undefined();
    }
    // The limit of the type, not the largest defined value: for unsigned types it equals
    // undefined(), so for UInt8 the largest defined value is 254, one below it.
    static constexpr T max_value() { return std::numeric_limits<T>::max(); }
    static constexpr T min_value() { return detail::LowestOf<T>(); }
};

// These names are template arguments of the traits, so they need static storage and one address
// for the whole program. The inline keyword gives them that; without it each source file would
// have its own arrays, and value_traits would have different base classes from file to file.
inline constexpr char n_UInt32[] = "UInt32", n_Int32[] = "Int32", n_UInt16[] = "UInt16", n_Int16[] = "Int16",
                      n_UInt8[] = "UInt8", n_Int8[] = "Int8", n_UInt64[] = "UInt64", n_Int64[] = "Int64",
                      n_Float64[] = "Float64", n_Float32[] = "Float32", n_Bool[] = "Bool", n_UInt2[] = "UInt2",
                      n_UInt4[] = "UInt4", n_SPoint[] = "SPoint", n_WPoint[] = "WPoint", n_IPoint[] = "IPoint",
                      n_UPoint[] = "UPoint", n_FPoint[] = "FPoint", n_DPoint[] = "DPoint", n_SRect[] = "SRect",
                      n_WRect[] = "WRect", n_IRect[] = "IRect", n_URect[] = "URect", n_FRect[] = "FRect",
                      n_DRect[] = "DRect", n_FPolygon[] = "FPolygon", n_DPolygon[] = "DPolygon", n_String[] = "String",
                      n_TokenID[] = "TokenID", n_Void[] = "Void", n_RangeUInt32[] = "RangeUInt32",
                      n_RangeInt32[] = "RangeInt32", n_RangeUInt16[] = "RangeUInt16", n_RangeInt16[] = "RangeInt16",
                      n_RangeUInt8[] = "RangeUInt8", n_RangeInt8[] = "RangeInt8", n_RangeUInt64[] = "RangeUInt64",
                      n_RangeInt64[] = "RangeInt64", n_RangeFloat64[] = "RangeFloat64",
                      n_RangeFloat32[] = "RangeFloat32";

// The traits of values narrower than a byte. Every bit pattern is an ordinary value, so there is
// none left to mean undefined, and code that must tell missing from 0 has to use a wider type.
template <int N, ValueClassID Id, const char* Name>
struct bit_traits : text_traits<bit_value<N>> {
    using value_type = bit_value<N>;
    using crd_type = UInt8;
    static constexpr ValueClassID id = Id;
    static constexpr const char* name = Name;
    static constexpr ValueComposite composite = ValueComposite::single;
    static constexpr std::uint32_t nr_dims = 1;
    // Bool is the one with a single bit: it is not numeric, yet it is integral like the other two.
    static constexpr bool is_numeric = N != 1;
    static constexpr bool is_integral = true;
    static constexpr bool is_signed = false;
    static constexpr std::uint32_t byte_size = 1;
    // Differs from byte_size * 8, unlike in the number, point and range traits: a lone UInt2 takes
    // one byte but carries two bits. Compute packed storage from bit_size.
    static constexpr std::uint32_t bit_size = N;
    static constexpr bool has_undefined = false;
    static constexpr value_type undefined() { return value_type(0); }
    static constexpr bool IsDefined(value_type) { return true; }
    // The same mask that ReadBits compares with, so a number read from text is kept up to this
    // value and becomes 0 above it.
    static constexpr value_type max_value() { return value_type(value_type::mask); }
    static constexpr value_type min_value() { return value_type(0); }
};

// The traits of points, built on those of the coordinate type in field_type. There is no max_value
// or min_value here, so code that needs limits has to take them from value_traits<field_type>.
template <typename P, ValueClassID Id, const char* Name>
struct point_traits : text_traits<P> {
    using value_type = P;
    using field_type = typename P::field_type;
    using crd_type = UInt32;
    static constexpr ValueClassID id = Id;
    static constexpr const char* name = Name;
    static constexpr ValueComposite composite = ValueComposite::single;
    static constexpr std::uint32_t nr_dims = 2;
    static constexpr bool is_numeric = false;
    static constexpr bool is_integral = false;
    static constexpr bool is_signed = false;
    static constexpr std::uint32_t byte_size = sizeof(P);
    static constexpr std::uint32_t bit_size = sizeof(P) * 8;
    static constexpr bool has_undefined = true;
    // Both coordinates get the undefined value of the field type. Such a point writes as "{null,
    // null}" and not as "null", and it reads back only in that form, since the reader raises when
    // the "{" is missing.
    static constexpr P undefined() {
        return P(value_traits<field_type>::undefined(), value_traits<field_type>::undefined());
    }
    /// A point is undefined only when both coordinates are.
    static constexpr bool IsDefined(const P& p) {
        // One defined coordinate is enough: with Int32 coordinates (5, -9999) is defined and
        // (-9999, -9999) is not. Code that uses both coordinates must still test each one.
        return value_traits<field_type>::IsDefined(p.first) || value_traits<field_type>::IsDefined(p.second);
    }
};

// Serves numeric ranges and rectangles alike; field_type is a number for the first and a point for
// the second. Dims is not derived from R, so each specialisation must pass the number that fits: 1
// for numeric bounds, 2 for point bounds.
template <typename R, ValueClassID Id, const char* Name, std::uint32_t Dims>
struct range_traits : text_traits<R> {
    using value_type = R;
    using field_type = typename R::field_type;
    using crd_type = std::conditional_t<Dims == 2, UInt32, void>;
    static constexpr ValueClassID id = Id;
    static constexpr const char* name = Name;
    static constexpr ValueComposite composite = ValueComposite::range;
    static constexpr std::uint32_t nr_dims = Dims;
    static constexpr bool is_numeric = false;
    static constexpr bool is_integral = false;
    static constexpr bool is_signed = false;
    static constexpr std::uint32_t byte_size = sizeof(R);
    static constexpr std::uint32_t bit_size = sizeof(R) * 8;
    static constexpr bool has_undefined = true;
    static constexpr R undefined() {
        // For rectangles this goes through point_traits, which fills both coordinates of each
        // corner.
        return R(value_traits<field_type>::undefined(), value_traits<field_type>::undefined());
    }
    /// Undefined when both bounds are (for rectangles: all four coordinates).
    static constexpr bool IsDefined(const R& r) {
        // A bound that happens to equal the undefined value does not make the range undefined: the
        // UInt8 range (0, 255) is defined because of its 0. The order of the bounds is not looked
        // at.
        return value_traits<field_type>::IsDefined(r.first) || value_traits<field_type>::IsDefined(r.second);
    }
};

// The common part for polygons, strings, tokens and Void. It has no undefined() and no
// IsDefined(), so each specialisation must add both, and polygons also replace composite.
template <typename T, ValueClassID Id, const char* Name, typename Crd, std::uint32_t Dims>
struct variable_traits : text_traits<T> {
    using value_type = T;
    using crd_type = Crd;
    static constexpr ValueClassID id = Id;
    static constexpr const char* name = Name;
    static constexpr ValueComposite composite = ValueComposite::single;
    static constexpr std::uint32_t nr_dims = Dims;
    static constexpr bool is_numeric = false;
    static constexpr bool is_integral = std::is_same_v<T, Void>;
    static constexpr bool is_signed = false;
    // A marker for no fixed size, not a length: test for it before multiplying by an element
    // count. It holds for TokenID and Void as well.
    static constexpr std::uint32_t byte_size = 0xFFFFFFFF;
    static constexpr std::uint32_t bit_size = 0xFFFFFFFF;
    static constexpr bool has_undefined = true;
};

} // namespace detail

// clang-format off
template <> struct value_traits<UInt32> : detail::number_traits<UInt32, ValueClassID::VT_UInt32, detail::n_UInt32, UInt32> {};
// A signed type has the unsigned type of the same width as its crd_type, which can hold any
// distance between two of its values: from -128 to 127 is 255, which fits UInt8 but not Int8.
template <> struct value_traits<Int32> : detail::number_traits<Int32, ValueClassID::VT_Int32, detail::n_Int32, UInt32> {};
template <> struct value_traits<UInt16> : detail::number_traits<UInt16, ValueClassID::VT_UInt16, detail::n_UInt16, UInt16> {};
template <> struct value_traits<Int16> : detail::number_traits<Int16, ValueClassID::VT_Int16, detail::n_Int16, UInt16> {};
template <> struct value_traits<UInt8> : detail::number_traits<UInt8, ValueClassID::VT_UInt8, detail::n_UInt8, UInt8> {};
template <> struct value_traits<Int8> : detail::number_traits<Int8, ValueClassID::VT_Int8, detail::n_Int8, UInt8> {};
template <> struct value_traits<UInt64> : detail::number_traits<UInt64, ValueClassID::VT_UInt64, detail::n_UInt64, UInt64> {};
template <> struct value_traits<Int64> : detail::number_traits<Int64, ValueClassID::VT_Int64, detail::n_Int64, UInt64> {};
// The floating types have no crd_type to count with, hence void.
template <> struct value_traits<Float64> : detail::number_traits<Float64, ValueClassID::VT_Float64, detail::n_Float64, void> {};
template <> struct value_traits<Float32> : detail::number_traits<Float32, ValueClassID::VT_Float32, detail::n_Float32, void> {};
template <> struct value_traits<Bool> : detail::bit_traits<1, ValueClassID::VT_Bool, detail::n_Bool> {};
template <> struct value_traits<UInt2> : detail::bit_traits<2, ValueClassID::VT_UInt2, detail::n_UInt2> {};
template <> struct value_traits<UInt4> : detail::bit_traits<4, ValueClassID::VT_UInt4, detail::n_UInt4> {};
// The text functions of points are templates defined in ValueText.cpp and instantiated there by
// KEL_POINT_TEXT. A point type with a new coordinate type needs a line there too, or its text
// members fail to link.
template <> struct value_traits<SPoint> : detail::point_traits<SPoint, ValueClassID::VT_SPoint, detail::n_SPoint> {};
template <> struct value_traits<WPoint> : detail::point_traits<WPoint, ValueClassID::VT_WPoint, detail::n_WPoint> {};
template <> struct value_traits<IPoint> : detail::point_traits<IPoint, ValueClassID::VT_IPoint, detail::n_IPoint> {};
template <> struct value_traits<UPoint> : detail::point_traits<UPoint, ValueClassID::VT_UPoint, detail::n_UPoint> {};
template <> struct value_traits<FPoint> : detail::point_traits<FPoint, ValueClassID::VT_FPoint, detail::n_FPoint> {};
template <> struct value_traits<DPoint> : detail::point_traits<DPoint, ValueClassID::VT_DPoint, detail::n_DPoint> {};
// KEL_POINT_TEXT in ValueText.cpp also instantiates the text functions of these rectangles, as
// ranges of points.
template <> struct value_traits<SRect> : detail::range_traits<SRect, ValueClassID::VT_SRect, detail::n_SRect, 2> {};
template <> struct value_traits<WRect> : detail::range_traits<WRect, ValueClassID::VT_WRect, detail::n_WRect, 2> {};
template <> struct value_traits<IRect> : detail::range_traits<IRect, ValueClassID::VT_IRect, detail::n_IRect, 2> {};
template <> struct value_traits<URect> : detail::range_traits<URect, ValueClassID::VT_URect, detail::n_URect, 2> {};
template <> struct value_traits<FRect> : detail::range_traits<FRect, ValueClassID::VT_FRect, detail::n_FRect, 2> {};
template <> struct value_traits<DRect> : detail::range_traits<DRect, ValueClassID::VT_DRect, detail::n_DRect, 2> {};
// The text functions of the numeric ranges come from KEL_RANGE_TEXT in ValueText.cpp, which needs
// a line for each bound type used here.
template <> struct value_traits<Range<UInt32>> : detail::range_traits<Range<UInt32>, ValueClassID::VT_RangeUInt32, detail::n_RangeUInt32, 1> {};
template <> struct value_traits<Range<Int32>> : detail::range_traits<Range<Int32>, ValueClassID::VT_RangeInt32, detail::n_RangeInt32, 1> {};
template <> struct value_traits<Range<UInt16>> : detail::range_traits<Range<UInt16>, ValueClassID::VT_RangeUInt16, detail::n_RangeUInt16, 1> {};
template <> struct value_traits<Range<Int16>> : detail::range_traits<Range<Int16>, ValueClassID::VT_RangeInt16, detail::n_RangeInt16, 1> {};
template <> struct value_traits<Range<UInt8>> : detail::range_traits<Range<UInt8>, ValueClassID::VT_RangeUInt8, detail::n_RangeUInt8, 1> {};
template <> struct value_traits<Range<Int8>> : detail::range_traits<Range<Int8>, ValueClassID::VT_RangeInt8, detail::n_RangeInt8, 1> {};
template <> struct value_traits<Range<UInt64>> : detail::range_traits<Range<UInt64>, ValueClassID::VT_RangeUInt64, detail::n_RangeUInt64, 1> {};
template <> struct value_traits<Range<Int64>> : detail::range_traits<Range<Int64>, ValueClassID::VT_RangeInt64, detail::n_RangeInt64, 1> {};
template <> struct value_traits<Range<Float64>> : detail::range_traits<Range<Float64>, ValueClassID::VT_RangeFloat64, detail::n_RangeFloat64, 1> {};
template <> struct value_traits<Range<Float32>> : detail::range_traits<Range<Float32>, ValueClassID::VT_RangeFloat32, detail::n_RangeFloat32, 1> {};
// clang-format on

template <>
struct value_traits<FPolygon>
    : detail::variable_traits<FPolygon, ValueClassID::VT_FPolygon, detail::n_FPolygon, UInt32, 2> {
    using field_type = FPoint;
    // Hides the inherited single, so ask value_traits<FPolygon> and not its base class.
    static constexpr ValueComposite composite = ValueComposite::sequence;
    // The empty polygon writes as "{0:}". Both that text and one with an unreadable count,
    // "{null:}", read back as the empty polygon.
    static FPolygon undefined() { return {}; }
    /// An empty polygon is undefined.
    static bool IsDefined(const FPolygon& p) { return !p.empty(); }
};
template <>
struct value_traits<DPolygon>
    : detail::variable_traits<DPolygon, ValueClassID::VT_DPolygon, detail::n_DPolygon, UInt32, 2> {
    using field_type = DPoint;
    static constexpr ValueComposite composite = ValueComposite::sequence;
    static DPolygon undefined() { return {}; }
    static bool IsDefined(const DPolygon& p) { return !p.empty(); }
};
template <>
struct value_traits<SharedStr>
    : detail::variable_traits<SharedStr, ValueClassID::VT_String, detail::n_String, void, 1> {
    // Writes as "null", but the string reader takes its text as it stands, so that text reads back
    // as a defined string of four characters.
    static SharedStr undefined() { return SharedStr::Undefined(); }
    /// An empty string is defined.
    static bool IsDefined(const SharedStr& s) { return s.IsDefined(); }
};
template <>
struct value_traits<TokenID> : detail::variable_traits<TokenID, ValueClassID::VT_TokenID, detail::n_TokenID, void, 1> {
    // Not the same request as the empty token: ReadText gives GetEmptyID() for an empty text and
    // does not turn the word "null" into this value.
    static constexpr TokenID undefined() { return TokenID::GetUndefinedID(); }
    static constexpr bool IsDefined(TokenID t) { return t.IsDefined(); }
};
template <>
struct value_traits<Void> : detail::variable_traits<Void, ValueClassID::VT_Void, detail::n_Void, Void, 0> {
    static constexpr Void undefined() { return {}; }
    // No Void is ever defined, a default one included, so a filter on IsDefined drops all of them.
    // It writes no text at all, not even "null".
    static constexpr bool IsDefined(Void) { return false; }
};

/// The index ranges of sequence arrays; not a value type of their own.
template <>
struct value_traits<IndexRange<UInt32>> : detail::text_traits<IndexRange<UInt32>> {
    using value_type = IndexRange<UInt32>;
    using field_type = UInt32;
    // Only part of the usual members exist here: there is no name, nr_dims or is_numeric, so
    // generic code that uses those does not compile for index ranges.
    static constexpr ValueClassID id = ValueClassID::VT_Unknown;
    static constexpr ValueComposite composite = ValueComposite::range;
    static constexpr std::uint32_t byte_size = sizeof(value_type);
    static constexpr bool has_undefined = true;
    static constexpr value_type undefined() { return value_type::undefined(); }
    /// Undefined only when both indices are.
    static constexpr bool IsDefined(const value_type& r) { return r.IsDefined(); }
};

// Picks the traits by the exact deduced type, so that type needs a value_traits specialisation.
// For polygons and SharedStr the trait is not constexpr, and the call works at run time only.
template <typename T>
constexpr bool IsDefined(const T& v) {
    return value_traits<T>::IsDefined(v);
}
// T cannot be deduced and must be named. For the bit types the result is 0, which IsDefined
// accepts, so check has_undefined before using it as a marker for missing values.
template <typename T>
constexpr T UNDEFINED_VALUE() {
    return value_traits<T>::undefined();
}

/// The shared type lists; families over value types are instantiated from these.
using UnsignedIntegers = type_list<UInt32, UInt16, UInt8, UInt64>;
using SignedIntegers = type_list<Int32, Int16, Int8, Int64>;
using Integers = type_list<UInt32, Int32, UInt16, Int16, UInt8, Int8, UInt64, Int64>;
using Floats = type_list<Float64, Float32>;
using Numbers = type_list<UInt32, Int32, UInt16, Int16, UInt8, Int8, UInt64, Int64, Float64, Float32>;
using Bits = type_list<Bool, UInt2, UInt4>;
using Points = type_list<SPoint, WPoint, IPoint, UPoint, FPoint, DPoint>;
using IntegerPoints = type_list<SPoint, WPoint, IPoint, UPoint>;
using Rects = type_list<SRect, WRect, IRect, URect, FRect, DRect>;
using NumericRanges = type_list<Range<UInt32>, Range<Int32>, Range<UInt16>, Range<Int16>, Range<UInt8>, Range<Int8>,
                                Range<UInt64>, Range<Int64>, Range<Float64>, Range<Float32>>;
using Polygons = type_list<FPolygon, DPolygon>;
/// The types that data arrays hold: numbers, bits, points, strings and polygons.
using DataTypes = type_list<UInt32, Int32, UInt16, Int16, UInt8, Int8, UInt64, Int64, Float64, Float32, Bool, UInt2,
                            UInt4, SPoint, WPoint, IPoint, UPoint, FPoint, DPoint, SharedStr, FPolygon, DPolygon>;
/// All 40 value types, in the order of their identifiers.
using AllValueTypes =
    type_list<UInt32, Int32, UInt16, Int16, UInt8, Int8, UInt64, Int64, Float64, Float32, Bool, UInt2, UInt4, SPoint,
              WPoint, IPoint, UPoint, FPoint, DPoint, SRect, WRect, IRect, URect, FRect, DRect, FPolygon, DPolygon,
              SharedStr, TokenID, Void, Range<UInt32>, Range<Int32>, Range<UInt16>, Range<Int16>, Range<UInt8>,
              Range<Int8>, Range<UInt64>, Range<Int64>, Range<Float64>, Range<Float32>>;

/// Calls f(type_tag<T>{}) for every T of the list.
template <typename... Ts, typename F>
constexpr void ForEachType(type_list<Ts...>, F&& f) {
    (f(type_tag<Ts>{}), ...);
}

/// Calls f(type_tag<T>{}) for the T of the list whose identifier is id; answers false when none has it.
template <typename... Ts, typename F>
bool VisitValueType(type_list<Ts...>, ValueClassID id, F&& f) {
    // The fold tries the types from left to right and stops at the first match: for VT_Int16 in
    // Numbers, UInt32, Int32 and UInt16 are passed over before f runs. The comma drops what f
    // returns, so f cannot influence the answer. The call is compiled for every type of the list,
    // so f must accept them all, even those that never match at run time.
    return ((value_traits<Ts>::id == id ? (f(type_tag<Ts>{}), true) : false) || ...);
}

// Name T and pass the list as a value, as in IsInList<Float32>(Floats{}). Types are compared
// exactly, so a const or reference type does not match; an empty list gives false.
template <typename T, typename... Ts>
constexpr bool IsInList(type_list<Ts...>) {
    return (std::is_same_v<T, Ts> || ...);
}

} // namespace kel
