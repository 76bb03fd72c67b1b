/*
 * Calls the element functions directly on single values, without items, domains or operator
 * groups, to pin down their arithmetic at the edges of each type: wrapping, zero divisors, NaN and
 * the most negative value. They test no operand for being undefined in these cases; -9999 or the
 * highest unsigned value appears as the result of a zero divisor.
 */
#include "operators/element/ElementFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kel;

TEST(ElementFunctions, IntegersWrapSilently) {
    EXPECT_EQ(plus_func<UInt8>()(200, 100), 44);
    // 60000 - 65536 = -5536.
    EXPECT_EQ(plus_func<Int16>()(30000, 30000), -5536);
    EXPECT_EQ(plus_func<Int32>()(std::numeric_limits<Int32>::max(), 1), std::numeric_limits<Int32>::min());
    EXPECT_EQ(minus_func<UInt64>()(0, 1), std::numeric_limits<UInt64>::max());
    // The product is 4294836225, above the int maximum of 2147483647; modulo 65536 it is 1.
    EXPECT_EQ(mul_func<UInt16>()(65535, 65535), 1); // would overflow int if it promoted
    EXPECT_EQ(mul_func<Int64>()(std::numeric_limits<Int64>::min(), -1), std::numeric_limits<Int64>::min());
}

TEST(ElementFunctions, DivisionTruncatesAndGivesUndefinedForAZeroDivisor) {
    // -3.5 goes toward zero, so the result is -3 and not -4.
    EXPECT_EQ(div_func<Int32>()(-7, 2), -3);
    EXPECT_EQ(div_func<Int32>()(7, 0), -9999);
    EXPECT_EQ(div_func<UInt8>()(7, 0), 255);
    EXPECT_EQ(div_func<UInt16>()(65535, 1), 65535);
    EXPECT_EQ(div_func<Int8>()(-128, -1), -128);
    EXPECT_EQ(div_func<Int16>()(-32768, -1), -32768);
    // The true quotient, 2147483648, does not fit. A plain C++ division would be undefined
    // behaviour here, so this case needs its own path.
    EXPECT_EQ(div_func<Int32>()(std::numeric_limits<Int32>::min(), -1), std::numeric_limits<Int32>::min());
    EXPECT_EQ(div_func<Int64>()(std::numeric_limits<Int64>::min(), -1), std::numeric_limits<Int64>::min());
    // -0.0 equals zero, so this gives the undefined value and not minus infinity.
    EXPECT_EQ(div_func<Float64>()(1.0, -0.0), -9999.0);
    EXPECT_EQ(div_func<Float32>()(1.0f, 4.0f), 0.25f);
    EXPECT_TRUE(std::isnan(div_func<Float64>()(1.0, std::nan(""))));
}

TEST(ElementFunctions, PointsDivideByCoordinateAndAZeroDivisorPointIsUndefined) {
    EXPECT_EQ(div_func<SPoint>()(SPoint(6, 9), SPoint(0, 0)), SPoint(-9999, -9999));
    EXPECT_EQ(div_func<WPoint>()(WPoint(6, 9), WPoint(0, 0)), WPoint(0xFFFF, 0xFFFF));
    // With integer coordinates one zero in the divisor makes the whole point undefined, although 6
    // / 3 is fine.
    EXPECT_EQ(div_func<IPoint>()(IPoint(6, 9), IPoint(3, 0)), IPoint(-9999, -9999));
    EXPECT_EQ(div_func<IPoint>()(IPoint(std::numeric_limits<Int32>::min(), 9), IPoint(-1, 3)),
              IPoint(std::numeric_limits<Int32>::min(), 3));
    // A floating divisor with one zero is divided by coordinate: 6 / 3 = 2 and 9 / 0 is infinite.
    const DPoint q = div_func<DPoint>()(DPoint(6, 9), DPoint(3, 0));
    EXPECT_EQ(q.first, 2.0);
    EXPECT_TRUE(std::isinf(q.second));
    EXPECT_EQ(plus_func<WPoint>()(WPoint(65535, 1), WPoint(1, 1)), WPoint(0, 2));
    EXPECT_EQ(mul_func<SPoint>()(SPoint(3, -4), SPoint(5, 6)), SPoint(15, -24));
}

TEST(ElementFunctions, LessComparesByValueAndIsFalseWithANaN) {
    EXPECT_EQ(UInt8(less<Int8>()(Int8(-1), Int8(1))), 1);
    // Read as signed, 2^63 would be negative and wrongly less than 1.
    EXPECT_EQ(UInt8(less<UInt64>()(UInt64(1) << 63, UInt64(1))), 0);
    EXPECT_EQ(UInt8(less<Float64>()(std::nan(""), 1.0)), 0);
    EXPECT_EQ(UInt8(less<Float64>()(1.0, std::nan(""))), 0);
}

TEST(ElementFunctions, NegationOfUnsignedValuesGivesTheSignedTypeOfTheirWidth) {
    static_assert(std::is_same_v<neg_func<UInt8>::result_type, Int8>);
    static_assert(std::is_same_v<neg_func<UInt64>::result_type, Int64>);
    EXPECT_EQ(neg_func<UInt8>()(1), -1);
    // -200 + 256 = 56, which fits in Int8.
    EXPECT_EQ(neg_func<UInt8>()(200), 56);
    EXPECT_EQ(neg_func<Int32>()(std::numeric_limits<Int32>::min()), std::numeric_limits<Int32>::min());
    EXPECT_EQ(neg_func<Float64>()(2.5), -2.5);
}
