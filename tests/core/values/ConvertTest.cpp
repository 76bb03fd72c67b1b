/*
 * Checks what a number, a packed value or a point becomes in another type, using tables of inputs
 * and exact results. Expect converts each input, compares with Same so that NaN can be expected,
 * and prints a mismatch with Show. A value outside the target's range must become the target's
 * undefined value, not a clamped or wrapped one, and an undefined source must become the undefined
 * target. Undefined is the maximum for the unsigned types, -128 for Int8 and -9999 for the other
 * signed and floating types. The last test repeats this over pairs of integer types without a
 * table.
 */
#include "core/values/Convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

using namespace kel;

namespace {

constexpr Float64 nan64 = std::numeric_limits<Float64>::quiet_NaN();
constexpr Float32 nan32 = std::numeric_limits<Float32>::quiet_NaN();
constexpr Float64 inf64 = std::numeric_limits<Float64>::infinity();
constexpr Float64 two31 = 2147483648.0, two32 = 4294967296.0;
constexpr Float64 two63 = 9223372036854775808.0, two64 = 18446744073709551616.0;
constexpr UInt64 all64 = ~UInt64(0);
constexpr UInt32 all32 = 0xFFFFFFFF;

// NaN is unequal to itself under ==, so two NaNs are matched explicitly. A point goes through the
// same function per coordinate, which lets a NaN inside it match as well. Zeros of either sign
// count as equal.
template <typename T>
bool Same(const T& a, const T& b) {
    if constexpr (std::is_floating_point_v<T>)
        return (std::isnan(a) && std::isnan(b)) || a == b;
    else if constexpr (requires { a.first; })
        return Same(a.first, b.first) && Same(a.second, b.second);
    else
        return a == b;
}

template <typename T>
std::string Show(const T& v) {
    if constexpr (std::is_floating_point_v<T>)
        return std::isnan(v) ? "nan" : std::to_string(v);
    else
        return value_traits<T>::AsText(v).c_str();
}

// Filled by position from braces, input first. Braces reject a narrowing constant, so a table
// entry that its type cannot hold fails to compile instead of being altered before the conversion
// under test.
template <typename To, typename From>
struct Case {
    From from;
    To expected;
};

// The caller has to name both types, because nested braces give the compiler nothing to deduce
// them from. A mismatch does not end the loop, so later rows are still checked.
template <typename To, typename From>
void Expect(std::initializer_list<Case<To, From>> cases) {
    for (const auto& c : cases) {
        const To got = convert<To>(c.from);
        EXPECT_TRUE(Same(got, c.expected))
            << value_traits<From>::name << " " << Show(c.from) << " to " << value_traits<To>::name << " gave "
            << Show(got) << ", not " << Show(c.expected);
    }
}

} // namespace

TEST(Convert, ToUnsigned) {
    // The range is checked before the fraction is cut off: 254.9 gives 254, but -0.5 lies below 0
    // and is undefined, although cutting first would give 0.
    Expect<UInt8, Float64>({{0.0, 0},
                            {-0.0, 0},
                            {0.5, 0},
                            {254.9, 254},
                            {255.0, 255},
                            {255.5, 255},
                            {-0.5, 255},
                            {300.0, 255},
                            {-9999.0, 255},
                            {nan64, 255},
                            {inf64, 255}});
    Expect<UInt8, Float32>({{254.5f, 254}, {255.5f, 255}, {-0.5f, 255}, {nan32, 255}, {-9999.0f, 255}});
    Expect<UInt8, Int32>({{0, 0}, {254, 254}, {256, 255}, {-5, 255}, {-9999, 255}});
    Expect<UInt8, UInt32>({{254, 254}, {256, 255}, {all32, 255}});
    Expect<UInt8, UInt16>({{7, 7}, {300, 255}, {0xFFFF, 255}});
    // The low eight bits of 0x100000007 are 7, so a plain cast would give 7 and hide that the
    // value does not fit.
    Expect<UInt8, UInt64>({{7, 7}, {0x100000007, 255}, {all64, 255}});
    Expect<UInt8, Int8>({{127, 127}, {-1, 255}, {-128, 255}});
    Expect<UInt8, Int16>({{254, 254}, {256, 255}, {-9999, 255}});
    Expect<UInt8, Int64>({{200, 200}, {-5, 255}, {-9999, 255}, {0x100000000, 255}});

    Expect<UInt16, Float64>({{65534.5, 65534}, {65535.0, 0xFFFF}, {65535.5, 0xFFFF}, {-0.5, 0xFFFF}, {nan64, 0xFFFF}});
    Expect<UInt16, Int32>({{65534, 65534}, {65536, 0xFFFF}, {-1, 0xFFFF}, {-9999, 0xFFFF}});
    Expect<UInt16, UInt32>({{65534, 65534}, {65536, 0xFFFF}, {all32, 0xFFFF}});
    Expect<UInt16, UInt8>({{254, 254}, {255, 0xFFFF}});

    Expect<UInt32, Float64>({{two31, 2147483648u},
                             {4294967294.5, 4294967294u},
                             {two32, all32},
                             {-0.5, all32},
                             {-9999.0, all32},
                             {nan64, all32}});
    // 2^32 is a Float32 of its own; the float just below it still fits.
    Expect<UInt32, Float32>({{4294967040.0f, 4294967040u}, {Float32(two32), all32}, {-0.5f, all32}, {nan32, all32}});
    Expect<UInt32, Int32>({{0, 0}, {2147483647, 2147483647u}, {-1, all32}, {-9999, all32}});
    Expect<UInt32, UInt16>({{0xFFFE, 0xFFFE}, {0xFFFF, all32}});
    Expect<UInt32, UInt8>({{254, 254}, {255, all32}});
    Expect<UInt32, UInt64>({{0xFFFFFFFE, 0xFFFFFFFE}, {0x100000000, all32}, {all64, all32}});
    Expect<UInt32, Int8>({{127, 127}, {-1, all32}, {-128, all32}});
    Expect<UInt32, Int16>({{32767, 32767}, {-9999, all32}});
    Expect<UInt32, Int64>({{4294967294, 4294967294u}, {0x100000000, all32}, {-5, all32}, {-9999, all32}});

    // The largest Float64 below 2^64 is 2^64 - 2048, the third row. The UInt64 maximum itself
    // rounds up to 2^64 as a Float64, so a test against that rounded maximum would let 2^64
    // through.
    Expect<UInt64, Float64>({{0.5, 0},
                             {two63, UInt64(1) << 63},
                             {18446744073709549568.0, 18446744073709549568u},
                             {two64, all64},
                             {-0.5, all64},
                             {-9999.0, all64},
                             {nan64, all64}});
    Expect<UInt64, Int32>({{2147483647, 2147483647}, {-5, all64}, {-9999, all64}});
    Expect<UInt64, UInt32>({{0xFFFFFFFE, 0xFFFFFFFE}, {all32, all64}});
    Expect<UInt64, UInt8>({{254, 254}, {255, all64}});
}

TEST(Convert, ToSigned) {
    Expect<Int8, Float64>(
        {{127.0, 127}, {127.9, -128}, {-3.7, -3}, {-127.9, -127}, {-128.5, -128}, {-9999.0, -128}, {nan64, -128}});
    Expect<Int8, Int32>({{-5, -5}, {127, 127}, {128, -128}, {-129, -128}, {-9999, -128}});
    Expect<Int8, UInt32>({{127, 127}, {128, -128}, {all32, -128}});
    Expect<Int8, UInt8>({{127, 127}, {128, -128}, {255, -128}});

    // 32767.5 and -32768.5 are undefined although cutting their fraction would land on a limit.
    // -0.5 is within the signed range and gives 0, unlike for unsigned targets. The minimum -32768
    // is an ordinary value here.
    Expect<Int16, Float64>({{32767.0, 32767},
                            {32767.5, -9999},
                            {-32768.0, -32768},
                            {-32768.5, -9999},
                            {-0.5, 0},
                            {-9999.0, -9999},
                            {nan64, -9999}});
    Expect<Int16, Int32>({{-5, -5}, {32768, -9999}, {-32769, -9999}, {-9999, -9999}});
    Expect<Int16, UInt32>({{32767, 32767}, {32768, -9999}, {all32, -9999}});
    Expect<Int16, UInt8>({{254, 254}, {255, -9999}});

    constexpr Int32 min32 = std::numeric_limits<Int32>::min();
    Expect<Int32, Float64>({{-2.5, -2},
                            {2147483647.0, 2147483647},
                            {2147483647.5, -9999},
                            {two31, -9999},
                            {-two31, min32},
                            {-two31 - 0.5, -9999},
                            {-9999.0, -9999},
                            {nan64, -9999}});
    // 2^31 is a Float32 of its own and does not fit; the float just below it does.
    Expect<Int32, Float32>(
        {{2147483520.0f, 2147483520}, {Float32(two31), -9999}, {Float32(-two31), min32}, {nan32, -9999}});
    Expect<Int32, Int8>({{-127, -127}, {-128, -9999}});
    Expect<Int32, Int16>({{-32768, -32768}, {-9999, -9999}});
    Expect<Int32, UInt16>({{0xFFFE, 0xFFFE}, {0xFFFF, -9999}});
    Expect<Int32, UInt8>({{254, 254}, {255, -9999}});
    Expect<Int32, UInt32>({{2147483647, 2147483647}, {2147483648u, -9999}, {all32, -9999}});
    Expect<Int32, UInt64>({{2147483647, 2147483647}, {2147483648, -9999}, {all64, -9999}});
    // The low 32 bits of -3000000000 read as 1294967296, a plausible positive number, so the range
    // has to be checked in 64 bits.
    Expect<Int32, Int64>({{min32, min32}, {-3000000000, -9999}, {2147483648, -9999}, {-9999, -9999}});

    constexpr Int64 min64 = std::numeric_limits<Int64>::min(), max64 = std::numeric_limits<Int64>::max();
    Expect<Int64, Float64>({{-2.9, -2},
                            {9223372036854774784.0, 9223372036854774784},
                            {two63, -9999},
                            {-two63, min64},
                            {1e300, -9999},
                            {-9999.0, -9999},
                            {nan64, -9999}});
    Expect<Int64, Int32>({{-5, -5}, {min32, min32}, {-9999, -9999}});
    Expect<Int64, UInt32>({{0xFFFFFFFE, 4294967294}, {all32, -9999}});
    Expect<Int64, UInt8>({{254, 254}, {255, -9999}});
    Expect<Int64, UInt64>({{UInt64(max64), max64}, {UInt64(1) << 63, -9999}, {all64, -9999}});
}

TEST(Convert, ToFloat) {
    constexpr Float32 max32 = std::numeric_limits<Float32>::max();
    // Rounding is accepted, as 0.1 becomes the nearest Float32, but leaving the range is not:
    // 3.5e38 is above the maximum of about 3.4028e38. Narrowing makes infinity and NaN undefined
    // too.
    Expect<Float32, Float64>({{0.1, 0.1f},
                              {Float64(max32), max32},
                              {-Float64(max32), -max32},
                              {3.5e38, -9999.0f},
                              {-3.5e38, -9999.0f},
                              {inf64, -9999.0f},
                              {-9999.0, -9999.0f},
                              {nan64, -9999.0f}});
    Expect<Float32, Int32>({{16777217, 16777216.0f}, {-9999, -9999.0f}});
    Expect<Float32, UInt32>({{0xFFFFFFFE, 4294967296.0f}, {all32, -9999.0f}});
    Expect<Float32, UInt8>({{254, 254.0f}, {255, -9999.0f}});
    // Both inputs would round to 2^64, so undefined has to be recognised on the integer, before it
    // becomes a float.
    Expect<Float32, UInt64>({{all64 - 1, 18446744073709551616.0f}, {all64, -9999.0f}});

    // Widening keeps NaN and infinity, and only -9999 means undefined. The expected 0.1 is the
    // widened Float32, which differs from the Float64 0.1.
    Expect<Float64, Float32>({{0.1f, Float64(0.1f)}, {-9999.0f, -9999.0}, {nan32, nan64}, {Float32(inf64), inf64}});
    Expect<Float64, Float64>({{nan64, nan64}, {inf64, inf64}});
    Expect<Float64, UInt32>({{0xFFFFFFFE, 4294967294.0}, {all32, -9999.0}});
    Expect<Float64, UInt16>({{0xFFFE, 65534.0}, {0xFFFF, -9999.0}});
    Expect<Float64, UInt8>({{254, 254.0}, {255, -9999.0}});
    Expect<Float64, Int8>({{-127, -127.0}, {-128, -9999.0}});
    Expect<Float64, Int16>({{-32768, -32768.0}, {-9999, -9999.0}});
    Expect<Float64, Int64>({{std::numeric_limits<Int64>::min(), -two63}, {-9999, -9999.0}});
    Expect<Float64, UInt64>({{all64 - 1, two64}, {all64, -9999.0}});
}

TEST(Convert, BitsHaveNoUndefinedValue) {
    // The result is 1 when the source is defined and differs from zero, so 0.25 is not truncated
    // to 0. NaN differs from zero and is not the undefined Float64, so it gives 1.
    Expect<Bool, Float64>({{0.0, 0}, {-0.0, 0}, {-9999.0, 0}, {0.25, 1}, {-1.0, 1}, {nan64, 1}});
    Expect<Bool, Int32>({{0, 0}, {-9999, 0}, {-1, 1}});
    Expect<Bool, UInt32>({{0, 0}, {all32, 0}, {7, 1}});
    Expect<Bool, UInt8>({{0, 0}, {255, 0}, {2, 1}});

    // No value is left over to mean undefined, so what does not fit gives 0. 3.5 exceeds the
    // maximum 3; cutting first would give 3.
    Expect<UInt2, Float64>({{3.0, 3}, {2.9, 2}, {3.5, 0}, {4.0, 0}, {-0.5, 0}, {-9999.0, 0}, {nan64, 0}});
    Expect<UInt2, Int32>({{3, 3}, {4, 0}, {-1, 0}, {-9999, 0}});
    Expect<UInt2, UInt32>({{3, 3}, {4, 0}, {all32, 0}});
    Expect<UInt2, UInt8>({{3, 3}, {4, 0}, {255, 0}});
    Expect<UInt4, Float64>({{0.9, 0}, {15.0, 15}, {15.5, 0}});
    Expect<UInt4, Int32>({{15, 15}, {16, 0}});
    Expect<UInt4, UInt8>({{15, 15}, {16, 0}});

    // Packed values are numbers as they stand; a 0 is never taken for undefined.
    Expect<Float64, UInt4>({{0, 0.0}, {15, 15.0}});
    Expect<Float64, Bool>({{0, 0.0}, {1, 1.0}});
    Expect<UInt8, UInt2>({{0, 0}, {3, 3}});
    Expect<Int32, UInt4>({{0, 0}, {15, 15}});
    Expect<UInt32, Bool>({{0, 0}, {1, 1}});
}

TEST(Convert, PointsConvertPerCoordinate) {
    // Each coordinate is judged alone, so a point can come out half undefined: 40000 does not fit
    // Int16, while the 1.0 beside it is kept.
    Expect<SPoint, DPoint>({{{-9999.0, 5.5}, {-9999, 5}}, {{40000.0, 1.0}, {-9999, 1}}, {{nan64, -2.5}, {-9999, -2}}});
    Expect<WPoint, DPoint>({{{-0.5, 65534.9}, {0xFFFF, 65534}}});
    Expect<IPoint, DPoint>(
        {{{two31, 3.9}, {-9999, 3}}, {{-two31, -9999.0}, {std::numeric_limits<Int32>::min(), -9999}}});
    Expect<UPoint, DPoint>({{{two32, 1.0}, {all32, 1}}, {{4294967294.0, -9999.0}, {4294967294u, all32}}});
    Expect<FPoint, DPoint>({{{3.5e38, 1.0}, {-9999.0f, 1.0f}}, {{nan64, 0.5}, {-9999.0f, 0.5f}}});

    Expect<DPoint, SPoint>({{{-9999, 7}, {-9999.0, 7.0}}});
    Expect<DPoint, WPoint>({{{0xFFFF, 1}, {-9999.0, 1.0}}});
    Expect<DPoint, IPoint>({{{-9999, -9999}, {-9999.0, -9999.0}}});
    Expect<DPoint, UPoint>({{{all32, 0xFFFFFFFE}, {-9999.0, 4294967294.0}}});
    Expect<DPoint, FPoint>({{{nan32, -9999.0f}, {nan64, -9999.0}}});

    EXPECT_TRUE(Same(ConvertToIPoint({2.9, -2.9}), IPoint(2, -2)));
    EXPECT_EQ(ConvertToUInt32(two32), all32);
    EXPECT_EQ(ConvertToInt64(two63), -9999);
}

// Across every pair of integer types: a value either arrives as itself or as the target's undefined value.
TEST(Convert, IntegersNeverClamp) {
    ForEachType(Integers{}, [](auto to) {
        using To = typename decltype(to)::type;
        ForEachType(Integers{}, [](auto from) {
            using From = typename decltype(from)::type;
            // For an unsigned type From(-1) wraps to the maximum, which is its undefined value.
            // 127 and 128 lie on either side of the Int8 limit.
            const From probes[] = {std::numeric_limits<From>::min(),
                                   std::numeric_limits<From>::max(),
                                   From(0),
                                   From(1),
                                   From(-1),
                                   From(127),
                                   From(128),
                                   UNDEFINED_VALUE<From>()};
            for (From v : probes) {
                const To got = convert<To>(v);
                // Compares by mathematical value. With a plain ==, an Int32 of -1 would equal the
                // UInt32 maximum after the usual conversions, and a wrapped result would pass as
                // correct.
                const bool same = std::cmp_equal(got, v);
                EXPECT_TRUE(same || got == UNDEFINED_VALUE<To>())
                    << value_traits<From>::name << " " << +v << " to " << value_traits<To>::name << ": " << +got;
                // Undefined is tested before the range: 255 from UInt8 fits Int32, yet must arrive
                // as -9999. The other branch keeps a conversion that answers undefined for
                // everything from passing.
                if (v == UNDEFINED_VALUE<From>()) {
                    EXPECT_EQ(got, UNDEFINED_VALUE<To>())
                        << value_traits<From>::name << " to " << value_traits<To>::name;
                } else if (std::in_range<To>(v)) {
                    EXPECT_TRUE(same) << value_traits<From>::name << " " << +v << " to " << value_traits<To>::name;
                }
            }
        });
    });
}
