// The element functions of the binary operators, one pair of operands at a time.
#include "operators/element/ElementFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kel;

namespace {

// NaN is equal to nothing, itself included, so results that should be NaN are tested with
// std::isnan below.
constexpr Float64 qnan = std::numeric_limits<Float64>::quiet_NaN();

// For integer types min() is the most negative value, but for floating-point types it is the
// smallest positive normal one, so use this with integers only.
template <typename T>
constexpr T lowest = std::numeric_limits<T>::min();

// Turns a Bool into a number, so that results compare with the 0 and 1 of the expectations.
UInt8 B(Bool v) {
    return UInt8(v);
}

} // namespace

// The quotient is cut towards zero and the rest keeps the sign of the dividend: -7 is -3 * 2 - 1,
// and 7 is -3 * -2 + 1.
TEST(BinaryFunctions, IntegerRemaindersHaveTheSignOfTheDividendAndNeverTrap) {
    EXPECT_EQ(mod_func<Int32>()(-7, 2), -1);
    EXPECT_EQ(mod_func<Int16>()(7, -2), 1);
    EXPECT_EQ(mod_func<Int32>()(-7, -2), -1);
    EXPECT_EQ(mod_func<Int8>()(-128, -1), 0);
    EXPECT_EQ(mod_func<Int16>()(-32768, -1), 0);
    // The quotient 2147483648 does not fit Int32, and a plain % is undefined behaviour here and
    // can trap on common processors. The remainder must still be 0.
    EXPECT_EQ(mod_func<Int32>()(lowest<Int32>, -1), 0);
    EXPECT_EQ(mod_func<Int64>()(lowest<Int64>, -1), 0);
    EXPECT_EQ(mod_func<UInt32>()(4294967294u, 0xFFFFFFFFu - 1), 0u);
    // A zero divisor gives the undefined value of the type: the highest value for unsigned types,
    // -9999 for signed ones.
    EXPECT_EQ(mod_func<UInt8>()(200, 0), 255);
    EXPECT_EQ(mod_func<UInt16>()(7, 0), 0xFFFF);
    EXPECT_EQ(mod_func<Int64>()(7, 0), -9999);
    EXPECT_EQ(div_func<Int32>()(19998, -2), -9999); // a quotient on the undefined code reads as undefined
}

// The remainder is x - q * y, with q the quotient cut towards zero: 7.5 / 2 is 3.75, q is 3 and
// 1.5 is left. A zero divisor of either sign gives -9999.
TEST(BinaryFunctions, FloatRemaindersFollowTheTruncatedQuotientWhereItFits) {
    EXPECT_EQ(mod_func<Float32>()(7.5f, 2.0f), 1.5f);
    EXPECT_EQ(mod_func<Float32>()(-7.5f, 2.0f), -1.5f);
    EXPECT_EQ(mod_func<Float64>()(7.5, -2.0), 1.5);
    // 1.0 / 0.1 rounds to exactly 10, so 1.0 - 10 * 0.1 leaves 0.
    EXPECT_EQ(mod_func<Float64>()(1.0, 0.1), 0.0); // the formula, where fmod gives 0.09999999999999995
    // The quotient is a whole number, without a sign of its own: a zero dividend keeps its sign, as under fmod.
    EXPECT_TRUE(std::signbit(mod_func<Float64>()(-0.0, 2.0)));
    // With a quotient of -0.0 the formula would compute -0.0 + 0.0, which is +0.0, and lose the
    // sign.
    EXPECT_TRUE(std::signbit(mod_func<Float32>()(-0.0f, 0.5f)));
    EXPECT_FALSE(std::signbit(mod_func<Float64>()(0.0, -2.0)));
    EXPECT_EQ(mod_func<Float32>()(5.0f, 0.0f), -9999.0f);
    EXPECT_EQ(mod_func<Float64>()(5.0, -0.0), -9999.0);
    // A quotient beyond the integer of the type's width, or not finite: fmod, not a converted garbage quotient.
    EXPECT_EQ(mod_func<Float32>()(1e30f, 3.0f), std::fmod(1e30f, 3.0f));
    // 1e300 / 7 is far beyond 64 bits, and converting it to an integer would be undefined
    // behaviour.
    EXPECT_EQ(mod_func<Float64>()(1e300, 7.0), std::fmod(1e300, 7.0));
    EXPECT_TRUE(std::isnan(mod_func<Float64>()(std::numeric_limits<Float64>::infinity(), 2.0)));
    EXPECT_TRUE(std::isnan(mod_func<Float64>()(qnan, 2.0)));
}

// For integer points one zero coordinate in the divisor makes the whole result undefined, so (7,
// 9) by (2, 0) loses its first coordinate too. For floating-point points the divisor must be zero
// in both.
TEST(BinaryFunctions, PointRemaindersTestTheDivisorPoint) {
    EXPECT_EQ(mod_func<IPoint>()(IPoint(7, -7), IPoint(2, 2)), IPoint(1, -1));
    EXPECT_EQ(mod_func<IPoint>()(IPoint(lowest<Int32>, 9), IPoint(-1, 4)), IPoint(0, 1));
    EXPECT_EQ(mod_func<IPoint>()(IPoint(7, 9), IPoint(2, 0)), IPoint(-9999, -9999));
    EXPECT_EQ(mod_func<WPoint>()(WPoint(7, 9), WPoint(0, 4)), WPoint(0xFFFF, 0xFFFF));
    EXPECT_EQ(div_func<UPoint>()(UPoint(7, 9), UPoint(0, 4)), UPoint(0xFFFFFFFF, 0xFFFFFFFF));
    EXPECT_EQ(mod_func<FPoint>()(FPoint(7.5f, -7.5f), FPoint(2, 2)), FPoint(1.5f, -1.5f));
    EXPECT_EQ(mod_func<DPoint>()(DPoint(1, 2), DPoint(0.0, -0.0)), DPoint(-9999, -9999));
    // Only the first divisor coordinate is zero, so the point stays defined: the first remainder
    // is NaN and the second is 5 - 2 * 2 = 1.
    const DPoint oneZero = mod_func<DPoint>()(DPoint(1, 5), DPoint(0, 2));
    EXPECT_TRUE(std::isnan(oneZero.first));
    EXPECT_EQ(oneZero.second, 1.0);
}

// Points of 16-bit integers or Float32 give a Float32 distance, those of 32-bit integers or
// Float64 a Float64 one. Swapping the operands must not change the distance, also where an
// unsigned difference would wrap: 0 - 3 in UInt32 is 4294967293.
TEST(BinaryFunctions, DistancesTakeExactSignedDifferences) {
    static_assert(std::is_same_v<dist_func<SPoint>::result_type, Float32>);
    static_assert(std::is_same_v<dist_func<WPoint>::result_type, Float32>);
    static_assert(std::is_same_v<dist_func<FPoint>::result_type, Float32>);
    static_assert(std::is_same_v<dist_func<IPoint>::result_type, Float64>);
    static_assert(std::is_same_v<dist_func<UPoint>::result_type, Float64>);
    static_assert(std::is_same_v<dist_func<DPoint>::result_type, Float64>);
    EXPECT_EQ(dist_func<WPoint>()(WPoint(0, 0), WPoint(1, 0)), 1.0f);
    EXPECT_EQ(dist_func<WPoint>()(WPoint(1, 0), WPoint(3, 0)), 2.0f);
    EXPECT_EQ(dist_func<WPoint>()(WPoint(3, 0), WPoint(1, 0)), 2.0f);
    EXPECT_EQ(dist_func<UPoint>()(UPoint(0, 0), UPoint(3, 4)), 5.0);
    EXPECT_EQ(dist_func<UPoint>()(UPoint(0, 0), UPoint(1, 0)), 1.0);
    // The difference 32769 does not fit the Int16 of the coordinates, so it must be taken in a
    // wider type.
    EXPECT_EQ(dist_func<SPoint>()(SPoint(32767, 0), SPoint(-2, 0)), 32769.0f);
    EXPECT_EQ(dist_func<IPoint>()(IPoint(std::numeric_limits<Int32>::max(), 0), IPoint(lowest<Int32>, 0)),
              4294967295.0);
    // The largest sums of squares do not overflow.
    EXPECT_EQ(dist_func<WPoint>()(WPoint(0, 0), WPoint(65535, 65535)),
              Float32(std::sqrt(Float64(Float32(2.0 * 65535.0 * 65535.0)))));
    // The sum of squares is about 3.69e19, beyond even UInt64, so it has to be summed in floating
    // point. The comparison allows a few units in the last place.
    EXPECT_DOUBLE_EQ(dist_func<UPoint>()(UPoint(0, 0), UPoint(0xFFFFFFFF, 0xFFFFFFFF)), std::sqrt(2.0) * 4294967295.0);
    EXPECT_EQ(dist_func<FPoint>()(FPoint(1, 1), FPoint(4, 5)), 5.0f);
    EXPECT_TRUE(std::isnan(dist_func<DPoint>()(DPoint(qnan, 0), DPoint(0, 0))));
}

// The result has the type of the coordinates, so its limit is soon reached: 181 * 181 = 32761
// still fits Int16, and 182 * 182 = 33124 does not.
TEST(BinaryFunctions, SquaredDistancesOfIntegerPointsAreExactOrUndefined) {
    static_assert(std::is_same_v<sqrdist_func<SPoint>::result_type, Int16>);
    static_assert(std::is_same_v<sqrdist_func<UPoint>::result_type, UInt32>);
    // What the coordinate type holds is exact, whatever the order and the sign of the differences.
    EXPECT_EQ(sqrdist_func<SPoint>()(SPoint(0, 0), SPoint(181, 0)), 32761);
    EXPECT_EQ(sqrdist_func<SPoint>()(SPoint(-32768, 5), SPoint(-32768 + 181, 5)), 32761);
    EXPECT_EQ(sqrdist_func<WPoint>()(WPoint(0, 0), WPoint(255, 3)), 65034);
    EXPECT_EQ(sqrdist_func<WPoint>()(WPoint(0, 0), WPoint(1, 0)), 1);
    EXPECT_EQ(sqrdist_func<IPoint>()(IPoint(-20000, 0), IPoint(20000, 10000)), 1700000000);
    // 65535 * 65535 + 362 * 362 = 4294967269 lies just below the undefined code 4294967295. With
    // 363, tested below, the sum is 4294967994 and no longer fits.
    EXPECT_EQ(sqrdist_func<UPoint>()(UPoint(0, 362), UPoint(65535, 0)), 4294967269u);
    // Beyond it the undefined value, never the low bits of the sum.
    EXPECT_EQ(sqrdist_func<SPoint>()(SPoint(0, 0), SPoint(200, 0)), -9999);
    // 255 * 255 = 65025 would read as -511 in Int16, a negative squared distance.
    EXPECT_EQ(sqrdist_func<SPoint>()(SPoint(0, 0), SPoint(255, 0)), -9999);
    EXPECT_EQ(sqrdist_func<SPoint>()(SPoint(32767, 0), SPoint(-32768, 0)), -9999);
    EXPECT_EQ(sqrdist_func<WPoint>()(WPoint(0, 0), WPoint(300, 0)), 65535);
    EXPECT_EQ(sqrdist_func<IPoint>()(IPoint(0, 0), IPoint(65536, 3)), -9999);
    EXPECT_EQ(sqrdist_func<IPoint>()(IPoint(0, 0), IPoint(46341, 0)), -9999);
    EXPECT_EQ(sqrdist_func<UPoint>()(UPoint(0, 0), UPoint(0xFFFFFFFF, 0)), 0xFFFFFFFFu);
    EXPECT_EQ(sqrdist_func<UPoint>()(UPoint(0, 363), UPoint(65535, 0)), 0xFFFFFFFFu);
    // Each square fits UInt32 but their sum 8589803521 does not. Its low 32 bits, 4294836225,
    // would pass for a valid result.
    EXPECT_EQ(sqrdist_func<UPoint>()(UPoint(0, 0), UPoint(65535, 65536)), 0xFFFFFFFFu);
    EXPECT_EQ(sqrdist_func<FPoint>()(FPoint(0, 0), FPoint(3, 4)), 25.0f);
    EXPECT_EQ(sqrdist_func<DPoint>()(DPoint(0.5, 0), DPoint(0, 0)), 0.25);
}

// Greater-or-equal behaves as "not less" and less-or-equal as "not greater". With a NaN operand
// neither strict order holds, so both are true while equality is false.
TEST(BinaryFunctions, OrderingsRestOnOneStrictOrderSoNaNMakesGeAndLeTrue) {
    struct Case {
        Float64 a, b;
        UInt8 eq, ne, gt, ge, lt, le;
    };
    // Each row has a and b, then the results in the order of the fields: eq, ne, gt, ge, lt, le.
    const Case cases[] = {
        {1, 2, 0, 1, 0, 0, 1, 1},      {2, 1, 0, 1, 1, 1, 0, 0},    {3, 3, 1, 0, 0, 1, 0, 1},
        {0.0, -0.0, 1, 0, 0, 1, 0, 1}, {qnan, 1, 0, 1, 0, 1, 0, 1}, {qnan, qnan, 0, 1, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(B(equal_to<Float64>()(c.a, c.b)), c.eq) << c.a << " " << c.b;
        EXPECT_EQ(B(not_equal_to<Float64>()(c.a, c.b)), c.ne) << c.a << " " << c.b;
        EXPECT_EQ(B(greater<Float64>()(c.a, c.b)), c.gt) << c.a << " " << c.b;
        EXPECT_EQ(B(greater_equal<Float64>()(c.a, c.b)), c.ge) << c.a << " " << c.b;
        EXPECT_EQ(B(less<Float64>()(c.a, c.b)), c.lt) << c.a << " " << c.b;
        EXPECT_EQ(B(less_equal<Float64>()(c.a, c.b)), c.le) << c.a << " " << c.b;
        // These operands convert to Float32 without loss, so the same expectations hold.
        const Float32 a = Float32(c.a), b = Float32(c.b);
        EXPECT_EQ(B(greater_equal<Float32>()(a, b)), c.ge) << c.a << " " << c.b;
        EXPECT_EQ(B(less_equal<Float32>()(a, b)), c.le) << c.a << " " << c.b;
    }
    EXPECT_EQ(B(greater<Int8>()(Int8(1), Int8(-1))), 1);
    EXPECT_EQ(B(greater<UInt8>()(UInt8(1), UInt8(255))), 0);
    // Cut to 32 bits, 4294967296 would be 0 and the answer would turn around.
    EXPECT_EQ(B(greater<UInt64>()(UInt64(4294967296), UInt64(4294967295))), 1);
    EXPECT_EQ(B(greater<Int64>()(Int64(-1), Int64(0))), 0);
    EXPECT_EQ(B(equal_to<UInt64>()(UInt64(4294967296), UInt64(0))), 0);
    EXPECT_EQ(B(less<UInt4>()(UInt4(3), UInt4(4))), 1);
    EXPECT_EQ(B(greater_equal<Bool>()(Bool(0), Bool(1))), 0);
    EXPECT_EQ(B(less_equal<Bool>()(Bool(1), Bool(0))), 0);
    EXPECT_EQ(B(equal_to<SPoint>()(SPoint(-9999, 3), SPoint(-9999, 3))), 1);
    EXPECT_EQ(B(not_equal_to<IPoint>()(IPoint(1, 2), IPoint(1, 3))), 1);
    // 0.0 and -0.0 are equal, so the NaN in the second coordinate alone makes the points differ.
    EXPECT_EQ(B(equal_to<DPoint>()(DPoint(0.0, qnan), DPoint(-0.0, qnan))), 0);
}

// The logical functions ask of each operand whether it is zero, the binary ones combine the bits.
// The results differ as soon as an operand is more than 0 or 1.
TEST(BinaryFunctions, LogicTakesNonZeroAsTrueAndBitsCombineInTheOperandWidth) {
    EXPECT_EQ(B(logical_and<Int8>()(-1, 2)), 1);
    EXPECT_EQ(B(logical_and<Int32>()(0, 5)), 0);
    // The low 32 bits of this operand are all zero, so a test in a narrower type would take it for
    // false.
    EXPECT_EQ(B(logical_and<UInt64>()(UInt64(1) << 32, 1)), 1);
    EXPECT_EQ(B(logical_or<Int16>()(0, 0)), 0);
    EXPECT_EQ(B(logical_or<Int32>()(-9999, 0)), 1); // an undefined code that reaches the function is not zero
    // 2 and 1 are both true but share no bit, so the logical result is 1 where the binary one
    // below is 0.
    EXPECT_EQ(B(logical_and<UInt2>()(UInt2(2), UInt2(1))), 1);
    EXPECT_EQ(UInt8(binary_and<UInt2>()(UInt2(2), UInt2(1))), 0);
    EXPECT_EQ(binary_and<Int8>()(-1, 5), 5);
    // The bits 10000001 and 10000010 share only the sign bit, which is -128 in Int8.
    EXPECT_EQ(binary_and<Int8>()(-127, -126), -128);
    EXPECT_EQ(binary_or<UInt8>()(15, 240), 255);
    EXPECT_EQ(UInt8(binary_or<UInt4>()(UInt4(9), UInt4(6))), 15);
    EXPECT_EQ(binary_or<UInt64>()(UInt64(1) << 40, 1), (UInt64(1) << 40) + 1);
}
