// The one conversion between value types. A value that the target cannot hold becomes the target's undefined
// value (0 for the packed types); nothing is clamped. The range test looks at the value before a float is
// truncated and uses the exact limits of the target, so 255.5 does not fit a UInt8 and 2^31 does not fit an Int32.
#pragma once

#include "core/values/ValueTraits.h"

#include <utility>

namespace kel {

namespace detail {

template <typename T>
concept number_type = IsInList<T>(Numbers{});
template <typename T>
concept packed_type = IsInList<T>(Bits{});
template <typename T>
concept scalar_type = number_type<T> || packed_type<T>;
template <typename T>
concept point_type = IsInList<T>(Points{});

/// The number a scalar stands for: a packed value as its unsigned byte.
template <typename T>
using plain_t = std::conditional_t<packed_type<T>, UInt8, T>;

/// 2 to the power n, exact in a double.
constexpr Float64 PowerOfTwo(int n) {
    Float64 result = 1.0;
    for (int i = 0; i < n; ++i)
        result *= 2.0;
    return result;
}

/// The smallest and the largest value of a scalar, as its plain number.
template <typename T>
constexpr plain_t<T> LowestPlain() {
    if constexpr (packed_type<T>)
        return 0;
    else
        return LowestOf<T>();
}
template <typename T>
constexpr plain_t<T> HighestPlain() {
    if constexpr (packed_type<T>)
        return T::mask;
    else
        return std::numeric_limits<T>::max();
}

/// Whether the plain number v lies within the limits of the target scalar To (both limits included).
template <typename To, typename From>
constexpr bool Fits(From v) {
    using P = plain_t<To>;
    constexpr P lowest = LowestPlain<To>();
    constexpr P highest = HighestPlain<To>();
    if constexpr (std::is_floating_point_v<P>) {
        if constexpr (std::is_floating_point_v<From> && sizeof(From) > sizeof(P))
            return Float64(lowest) <= v && v <= Float64(highest); // NaN and what overflows fail
        else
            return true; // every integer, and every narrower float, has a nearest value
    } else if constexpr (std::is_floating_point_v<From>) {
        const Float64 d = v;
        // The largest 64-bit integers have no double of their own: compare with the power of two above them.
        if constexpr (std::numeric_limits<P>::digits > std::numeric_limits<Float64>::digits)
            return Float64(lowest) <= d && d < PowerOfTwo(std::numeric_limits<P>::digits);
        else
            return Float64(lowest) <= d && d <= Float64(highest);
    } else {
        return std::cmp_less_equal(lowest, v) && std::cmp_less_equal(v, highest);
    }
}

} // namespace detail

/// from as a value of type To: undefined stays undefined, what To cannot hold becomes undefined, a float going to
/// an integer type is truncated toward zero, and the rest passes unchanged (rounded to nearest into a float).
/// Bool takes 1 for every defined value other than 0, a NaN included. Points convert coordinate by coordinate.
template <typename To, typename From>
requires(detail::scalar_type<To>&& detail::scalar_type<From>) constexpr To convert(From from) {
    if constexpr (std::is_same_v<To, From>) {
        return from;
    } else {
        using P = detail::plain_t<From>;
        const P v = P(from);
        const bool defined = value_traits<From>::IsDefined(from);
        if constexpr (std::is_same_v<To, Bool>) {
            return Bool(UInt8(defined && v != P(0)));
        } else {
            const bool ok = defined && detail::Fits<To>(v);
            // Select the source before the cast, so that a value that does not fit is never cast.
            const P safe = ok ? v : P(0);
            const To converted = To(detail::plain_t<To>(safe));
            return ok ? converted : UNDEFINED_VALUE<To>();
        }
    }
}

/// Points convert coordinate by coordinate; an undefined coordinate gives the target's undefined coordinate.
template <typename To, typename From>
requires(detail::point_type<To>&& detail::point_type<From> &&
         (std::is_same_v<To, DPoint> || std::is_same_v<From, DPoint>)) constexpr To convert(const From& from) {
    using C = typename To::field_type;
    return To(convert<C>(from.first), convert<C>(from.second));
}

// The conversions of a double to the types that stored files and operators name on their own.
constexpr UInt8 ConvertToUInt8(Float64 v) {
    return convert<UInt8>(v);
}
constexpr UInt16 ConvertToUInt16(Float64 v) {
    return convert<UInt16>(v);
}
constexpr UInt32 ConvertToUInt32(Float64 v) {
    return convert<UInt32>(v);
}
constexpr UInt64 ConvertToUInt64(Float64 v) {
    return convert<UInt64>(v);
}
constexpr Int64 ConvertToInt64(Float64 v) {
    return convert<Int64>(v);
}

constexpr SPoint ConvertToSPoint(const DPoint& p) {
    return convert<SPoint>(p);
}
constexpr WPoint ConvertToWPoint(const DPoint& p) {
    return convert<WPoint>(p);
}
constexpr IPoint ConvertToIPoint(const DPoint& p) {
    return convert<IPoint>(p);
}
constexpr UPoint ConvertToUPoint(const DPoint& p) {
    return convert<UPoint>(p);
}
constexpr FPoint ConvertToFPoint(const DPoint& p) {
    return convert<FPoint>(p);
}

} // namespace kel
