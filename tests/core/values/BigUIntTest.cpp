/*
 * Checks arithmetic on unsigned integers of any size by comparing their 32-bit limbs, which are
 * listed from the least significant one up. FromLimbs builds the larger operands through
 * multiplication and addition, so a fault in those two also shows in the tests for shifts and
 * division. The expected limbs pin down the form of a result too, such as whether a zero has one
 * limb or none. The last test covers the two functions that multiply 32-bit integers into 64-bit
 * products.
 */
#include "core/values/BigUInt.h"
#include "core/api/Services.h"
#include "core/errors/KelException.h"

#include <gtest/gtest.h>

using namespace kel;
using Limbs = std::vector<std::uint32_t>;

namespace {
// Works from the top limb down, moving the value up by 32 bits before it adds the next limb. The
// move takes two steps of 2^16 because 2^32 does not fit in one limb. {0, 1} becomes 1, then 1 *
// 2^32 + 0.
Big::UInt FromLimbs(const Limbs& limbs) {
    Big::UInt value(0);
    for (auto i = limbs.size(); i != 0; --i) {
        value *= Big::UInt(0x10000);
        value *= Big::UInt(0x10000);
        value += Big::UInt(limbs[i - 1]);
    }
    return value;
}
} // namespace

TEST(BigUInt, CarriesAcrossLimbs) {
    Big::UInt max(0xFFFFFFFF);
    Big::UInt incremented = max;
    ++incremented;
    EXPECT_EQ(incremented.Limbs(), (Limbs{0, 1}));
    EXPECT_EQ((max * Big::UInt(0xFFFFFFFF)).Limbs(), (Limbs{1, 0xFFFFFFFE}));
    EXPECT_EQ((max + Big::UInt(2)).Limbs(), (Limbs{1, 1}));
    Big::UInt copy = max;
    copy *= 0xFFFFFFFFu;
    EXPECT_EQ(copy.Limbs(), (Limbs{1, 0xFFFFFFFE}));

    // A default value has no limbs at all, yet counts as zero: incrementing it gives 1, and a
    // product with it has no limbs either.
    Big::UInt empty;
    ++empty;
    EXPECT_EQ(empty.Limbs(), (Limbs{1}));
    EXPECT_TRUE((Big::UInt(5) * Big::UInt()).Limbs().empty());
}

TEST(BigUInt, MultipliesManyLimbs) {
    // (2^64 - 1)^2 = 2^128 - 2^65 + 1
    Big::UInt a = FromLimbs({0xFFFFFFFF, 0xFFFFFFFF});
    EXPECT_EQ((a * a).Limbs(), (Limbs{1, 0, 0xFFFFFFFE, 0xFFFFFFFF}));
}

TEST(BigUInt, ShiftsRight) {
    Big::UInt value = FromLimbs({0x12345678, 0x9ABCDEF0, 0x000000FF});
    value >>= 40;
    // Dropping a limb and 8 more bits leaves 0xFF9ABCDE and a top limb 0, which goes.
    EXPECT_EQ(value.Limbs(), (Limbs{0xFF9ABCDE}));
    Big::UInt small(7);
    small >>= 100;
    EXPECT_TRUE(small.Limbs().empty());
}

TEST(BigUInt, ShiftToOddCountsTrailingZeros) {
    // The value is 256 * 2^32, so 32 zero bits of the low limb and 8 of the next make 40.
    Big::UInt power = FromLimbs({0, 256});
    EXPECT_EQ(power.ShiftToOdd(), 40u);
    EXPECT_EQ(power.Limbs(), (Limbs{1}));
    Big::UInt twelve(12);
    EXPECT_EQ(twelve.ShiftToOdd(), 2u);
    EXPECT_EQ(twelve.Limbs(), (Limbs{3}));
    Big::UInt zero = FromLimbs({0, 0});
    // Zero has no odd part; the largest 32-bit number is returned instead of a count, and the
    // limbs are dropped.
    EXPECT_EQ(zero.ShiftToOdd(), 4294967295u);
    EXPECT_TRUE(zero.Limbs().empty());
}

TEST(BigUInt, DividesForReal) {
    Big::UInt big = FromLimbs({0x89ABCDEF, 0x01234567, 0x0000ABCD});
    Big::UInt divisor = FromLimbs({0x00001000, 0x00000002});
    Big::UInt quotient = big / divisor;
    // quotient x divisor + remainder == big, with remainder < divisor
    Big::UInt product = quotient * divisor;
    EXPECT_TRUE(!(big < product));
    EXPECT_TRUE(big < product + divisor);
    EXPECT_EQ((Big::UInt(100) / Big::UInt(7)).Limbs(), (Limbs{14}));
    // A quotient of zero keeps one zero limb, unlike a value shifted down to nothing, which has
    // none.
    EXPECT_EQ((Big::UInt(3) / Big::UInt(7)).Limbs(), (Limbs{0}));
    EXPECT_EQ((FromLimbs({0, 0, 1}) / FromLimbs({0, 1})).Limbs(), (Limbs{0, 1}));
    EXPECT_THROW(Big::UInt(1) / Big::UInt(0), KelException);
}

TEST(BigUInt, StripLSBKeepsTheValueModuloAPowerOfTwo) {
    // bits is the number of low bits that stay. With 40, the first limb stays whole and the second
    // keeps 8 bits, 0xFF; a count beyond the value's width changes nothing.
    struct Case {
        Limbs value;
        std::uint32_t bits;
        Limbs expected;
    } cases[] = {
        {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 40, {0xFFFFFFFF, 0xFF}},
        {{0xFFFFFFFF, 0xFFFFFFFF}, 64, {0xFFFFFFFF, 0xFFFFFFFF}},
        {{0x12345678}, 4, {0x8}},
        {{0x12345678}, 40, {0x12345678}},
        {{0x12345678, 1}, 32, {0x12345678}},
    };
    for (const auto& c : cases) {
        Big::UInt value = FromLimbs(c.value);
        value.StripLSB(c.bits);
        EXPECT_EQ(value.Limbs(), c.expected) << c.bits;
    }
}

TEST(BigUInt, FullProductsOf32BitIntegers) {
    EXPECT_EQ(COR_Int32xInt32toInt64(-2, 3), -6);
    // The square of -2^31 is 2^62. The operand is written as a difference because 2147483648 does
    // not fit in an int.
    EXPECT_EQ(COR_Int32xInt32toInt64(-2147483647 - 1, -2147483647 - 1), 4611686018427387904LL);
    EXPECT_EQ(COR_UInt32xUInt32toUInt64(4294967295u, 2), 8589934590ull);
    EXPECT_EQ(COR_UInt32xUInt32toUInt64(4294967295u, 4294967295u), 18446744065119617025ull);
}
