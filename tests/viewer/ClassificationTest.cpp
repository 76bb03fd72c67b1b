// Class breaks, value counts and default palettes.
#include "viewer/themes/ClassBreakIndex.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/ValueCounts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kel {
namespace {

TEST(ClassBreakIndexTest, FindsTheGreatestBreakNotAboveTheValue) {
    struct Case {
        std::vector<Int32> breaks;
        Int32 value;
        // The index of the break in the order given, not in sorted order: over {30, 10, 20} the
        // value 25 belongs to break 20, which is entry 2.
        UInt32 expected;
    };
    // Of equal breaks the last one wins, so 10 and 15 over {0, 10, 10, 20} both give 2. The value
    // -9999 counts as undefined and gets no class even where a break equals it, while -9998 falls
    // in the class of that break.
    const Case cases[] = {
        {{0, 10, 10, 20}, 15, 2},
        {{0, 10, 10, 20}, 10, 2},
        {{0, 10, 10, 20}, 5, 0},
        {{0, 10, 10, 20}, 25, 3},
        {{0, 10, 10, 20}, -1, c_NoClass},
        {{30, 10, 20}, 25, 2},
        {{30, 10, 20}, 35, 0},
        {{30, 10, 20}, 15, 1},
        {{30, 10, 20}, 5, c_NoClass},
        {{}, 5, c_NoClass},
        {{-9999, 0}, -9998, 0},
        {{-9999, 0}, -9999, c_NoClass},
    };
    for (const Case& c : cases) {
        ClassBreakIndex<Int32> index{std::span<const Int32>(c.breaks)};
        EXPECT_EQ(index.FindClass(c.value), c.expected) << "value " << c.value;
    }
}

TEST(ClassBreakIndexTest, UnsignedAndFloatingComparisons) {
    // Read as a signed number, 1 << 63 would be negative and sort before 0. The values just below
    // and at this break show that the comparison is unsigned.
    const std::vector<UInt64> big{0, UInt64(1) << 63};
    ClassBreakIndex<UInt64> u{std::span<const UInt64>(big)};
    EXPECT_EQ(u.FindClass((UInt64(1) << 63) - 1), 0u);
    EXPECT_EQ(u.FindClass(UInt64(1) << 63), 1u);
    const std::vector<UInt32> top{5, 0xFFFFFFFF};
    ClassBreakIndex<UInt32> t{std::span<const UInt32>(top)};
    EXPECT_EQ(t.FindClass(0xFFFFFFFE), 0u) << "the undefined break sorts last and is never reached";

    const std::vector<Float64> breaks{0.0, 1.5, 3.0};
    ClassBreakIndex<Float64> f{std::span<const Float64>(breaks)};
    EXPECT_EQ(f.FindClass(std::nan("")), 2u) << "a NaN lies above every break";
    EXPECT_EQ(f.FindClass(-9999.0), c_NoClass);
    EXPECT_EQ(f.FindClass(1.5), 1u);
}

TEST(ValueCountsTest, CountsDistinctValuesWithoutTheUndefinedOne) {
    std::vector<Float64> values{3, 1, -9999, 3, std::nan(""), 2, 3, 1};
    ValueCountList list;
    // Eight values less -9999 and the NaN leave six. The result counts elements, while the list
    // holds one pair for each distinct value, in ascending order.
    EXPECT_EQ(GetValueCounts(values.data(), SizeT(values.size()), list), 6u);
    EXPECT_EQ(list, (ValueCountList{{1, 2}, {2, 1}, {3, 3}}));

    // The list still holds three pairs from the call above, so a call has to replace the old
    // content even when no value counts.
    std::vector<Float64> none(3000, -9999);
    EXPECT_EQ(GetValueCounts(none.data(), SizeT(none.size()), list), 0u);
    EXPECT_TRUE(list.empty());
}

TEST(ValueCountsTest, LongListsAreThinnedButKeepTheTotal) {
    std::vector<Float64> exact(4000);
    for (SizeT i = 0; i < exact.size(); ++i)
        exact[i] = Float64(i % 2000);
    ValueCountList list;
    GetValueCounts(exact.data(), SizeT(exact.size()), list);
    ASSERT_EQ(list.size(), 2000u) << "up to 4096 distinct values are counted exactly";
    EXPECT_EQ(list[1999], (ValueCountPair{1999, 2}));

    // With 20000 elements there are too many distinct values for an exact list, so it is cut to
    // c_MaxValueCounts pairs at most. Element 123 is undefined, and the counts in the shortened
    // list must still add up to the other 19999.
    std::vector<Float64> many(20000);
    for (SizeT i = 0; i < many.size(); ++i)
        many[i] = Float64(i);
    many[123] = -9999;
    EXPECT_EQ(GetValueCounts(many.data(), SizeT(many.size()), list), 19999u);
    EXPECT_LE(list.size(), c_MaxValueCounts);
    UInt64 sum = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        sum += list[i].count;
        if (i) {
            EXPECT_LT(list[i - 1].value, list[i].value);
        }
    }
    EXPECT_EQ(sum, 19999u);
}

TEST(ValueCountsTest, EqualIntervalsDoNotDrift) {
    const ValueCountList range{{0, 1}, {10, 1}};
    // Eight breaks span seven steps of 10 / 7, so break 4 is 4 * 10 / 7. If rounding put the last
    // break above 10, the value 10 would fall in class 6 instead of 7. A single break has no step
    // to divide by and is the minimum.
    const auto breaks = FillBreaksWithEqualIntervals(range, 8);
    ASSERT_EQ(breaks.size(), 8u);
    EXPECT_DOUBLE_EQ(breaks.front(), 0);
    EXPECT_DOUBLE_EQ(breaks.back(), 10) << "the last break lands on the maximum";
    EXPECT_DOUBLE_EQ(breaks[4], 40.0 / 7);
    EXPECT_EQ(FillBreaksWithEqualIntervals(range, 1), std::vector<Float64>{0});
    EXPECT_TRUE(FillBreaksWithEqualIntervals({}, 5).empty());
}

TEST(ValueCountsTest, EqualIntervalsOfInfiniteValuesAreNumbers) {
    const Float64 inf = std::numeric_limits<Float64>::infinity();
    // Plain interval arithmetic fails here, because 0 times an infinite step is NaN. A lowest
    // value of -inf takes the first break and the others spread over the rest: {-inf, 0, 6} with k
    // 4 gives -inf, then 0, 3, 6. If the highest value is inf, the breaks after the lowest finite
    // value are inf.
    const struct {
        ValueCountList list;
        SizeT k;
        std::vector<Float64> breaks;
    } cases[] = {
        {{{-inf, 1}, {0, 1}, {6, 1}}, 4, {-inf, 0, 3, 6}},
        {{{-inf, 1}, {5, 1}}, 3, {-inf, 5, 5}},
        {{{-inf, 1}, {0, 1}, {inf, 1}}, 4, {-inf, 0, inf, inf}},
        {{{-inf, 1}}, 3, {-inf, -inf, -inf}},
        {{{inf, 1}}, 2, {inf, inf}},
        {{{0, 1}, {inf, 1}}, 3, {0, inf, inf}},
        {{{-inf, 1}, {0, 1}}, 1, {-inf}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FillBreaksWithEqualIntervals(c.list, c.k), c.breaks) << c.list.front().value << " k " << c.k;
}

TEST(ValueCountsTest, EqualCountsShareTheValues) {
    const ValueCountList list{{1, 10}, {2, 10}, {3, 10}, {4, 10}};
    // A break is the lowest value of its class. Two classes share 40 elements as 20 each, so
    // values 1 and 2 fill the first and the second starts at 3.
    EXPECT_EQ(FillBreaksWithEqualCounts(list, 40, 2), (std::vector<Float64>{1, 3}));
    EXPECT_EQ(FillBreaksWithEqualCounts(list, 40, 4), (std::vector<Float64>{1, 2, 3, 4}));
    EXPECT_EQ(FillBreaksWithEqualCounts(list, 40, 6), (std::vector<Float64>{1, 2, 3, 4, 4, 4}))
        << "with fewer distinct values than classes the last break repeats";
    // The value 0 alone has 90 of the 100 elements, far more than a third, but equal values cannot
    // be split. The other two classes share what is left, so no break repeats.
    const ValueCountList skewed{{0, 90}, {5, 5}, {9, 5}};
    EXPECT_EQ(FillBreaksWithEqualCounts(skewed, 100, 3), (std::vector<Float64>{0, 5, 9}));
}

TEST(PaletteTest, RampsStopOneStepShortOfTheEndColour) {
    const auto ramp = CreateDefaultPalette(4, true);
    const StoredColor c1 = GetDefaultColor(c_RampStart), c2 = GetDefaultColor(c_RampEnd);
    ASSERT_EQ(ramp.size(), 4u);
    EXPECT_EQ(ramp[0], c1);
    // Each colour byte is blended on its own. Entry i of 4 weighs the start by 4 - i and the end
    // by i, so a byte running from 0 to 200 ends at 150.
    for (int shift : {0, 8, 16}) {
        const UInt32 a = (c1 >> shift) & 0xFF, b = (c2 >> shift) & 0xFF;
        EXPECT_EQ((ramp[3] >> shift) & 0xFF, (1 * a + 3 * b) / 4);
    }
    const auto plain = CreateDefaultPalette(257, false);
    EXPECT_EQ(plain[256], plain[0]);
    EXPECT_EQ(ToArgb(MakeStoredColor(1, 2, 3)), 0xFF010203u);
    EXPECT_EQ(FromArgb(0xFF010203u), MakeStoredColor(1, 2, 3));
}

} // namespace
} // namespace kel
