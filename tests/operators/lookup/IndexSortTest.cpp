/*
 * Calls the index sort and its helpers directly and compares the positions they give with orders
 * worked out by hand or by a stable comparison sort. A sort leaves the values where they are and
 * fills an array of positions, smallest value first, with equal values in their original order.
 * Packed bits, strings and points have tests of their own, followed by the step between points and
 * ordinals and running totals.
 */
#include "operators/lookup/IndexSort.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

using namespace kel;

namespace {

// The result is sized before the call, one position for each value. Callers that pass a braced
// list must name T, since it can't be deduced from one.
template <typename T>
std::vector<UInt32> Sorted(const std::vector<T>& values) {
    std::vector<UInt32> out(values.size());
    SortedPositions<T>(out, std::span<const T>(values));
    return out;
}

TEST(IndexSortTest, NumbersSortStablyByTheirStoredValue) {
    // The two 3s, at positions 0 and 3, keep that order.
    EXPECT_EQ(Sorted<UInt8>({3, 255, 1, 3}), (std::vector<UInt32>{2, 0, 3, 1}));
    // -9999 gets no special place: it sorts as a number, after -10000.
    EXPECT_EQ(Sorted<Int32>({5, -9999, -10000}), (std::vector<UInt32>{2, 1, 0}));
    EXPECT_EQ(Sorted<Int8>({-127, -128, 0}), (std::vector<UInt32>{1, 0, 2}));
    const Float64 nan = std::numeric_limits<Float64>::quiet_NaN();
    // Both NaNs go last, in their order 0 and 5, and 0.0 and -0.0 count as equal, so position 1
    // stays before 2.
    EXPECT_EQ(Sorted<Float64>({nan, 0.0, -0.0, -9999, -1e300, nan, 1e300}), (std::vector<UInt32>{4, 3, 1, 2, 6, 0, 5}));
    // Points sort by their first coordinate, then by the second: {1, 2} comes before {1, 5}.
    EXPECT_EQ(Sorted<SPoint>({{1, 5}, {0, 9}, {1, 2}, {-1, 7}}), (std::vector<UInt32>{3, 1, 2, 0}));
    EXPECT_EQ(Sorted<DPoint>({{1, -0.0}, {1, -1}, {1, 0.0}}), (std::vector<UInt32>{1, 0, 2}));
}

TEST(IndexSortTest, LongArraysSortByRadixLikeAStableComparison) {
    std::mt19937 random(7);
    for (SizeT n : {33u, 1000u, 70000u}) {
        std::vector<Int64> wide(n);
        std::vector<Float32> reals(n);
        std::vector<UInt16> shorts(n);
        for (SizeT i = 0; i < n; ++i) {
            // Gives values of both signs that need more than 32 bits.
            wide[i] = Int64(random()) - Int64(random()) * 65536;
            // Steps of 1/8 from -12.5 to 12.5. The cast to Int32 comes before the subtraction,
            // which would otherwise wrap in unsigned arithmetic.
            reals[i] = Float32(Int32(random() % 201) - 100) / 8;
            // Only 50 different values, so the longer arrays must hold duplicates and show whether
            // the sort is stable.
            shorts[i] = UInt16(random() % 50);
        }
        auto expected = [&](const auto& values) {
            std::vector<UInt32> order(n);
            FillIndexSequence(order);
            std::stable_sort(order.begin(), order.end(), [&](UInt32 a, UInt32 b) { return values[a] < values[b]; });
            return order;
        };
        EXPECT_EQ(Sorted(wide), expected(wide)) << n;
        EXPECT_EQ(Sorted(reals), expected(reals)) << n;
        EXPECT_EQ(Sorted(shorts), expected(shorts)) << n;
    }
}

TEST(IndexSortTest, PackedValuesAreCountedWordByWord) {
    // The lowest bit is element 0, so the four values are 1, 0, 1, 0.
    std::vector<UInt32> blocks = {0b0101, 0, 0, 0};
    const bit_sequence<1, const UInt32> bools(blocks.data(), 4);
    std::vector<UInt32> out(4);
    CountingSortIndices(std::span<UInt32>(out), bools);
    EXPECT_EQ(out, (std::vector<UInt32>{1, 3, 0, 2}));

    std::vector<UInt32> words = {0, 0, 0, ~UInt32(0), 0};
    // 130 bits end two bits into the fifth word. The word of ones covers elements 96 to 127, which
    // gives 32 ones and 98 zeros.
    const bit_sequence<1, const UInt32> many(words.data(), 130);
    std::array<UInt32, 2> counts{};
    CountPackedValues<1>(counts.data(), many.begin(), many.end());
    EXPECT_EQ(counts, (std::array<UInt32, 2>{98, 32}));
    std::array<UInt32, 4> quarters{};
    std::vector<UInt32> twos = {0xFFFFFFFF, 0b1001};
    const bit_sequence<2, const UInt32> pairs(twos.data(), 19);
    // Starts inside a word: of the 16 threes in the first word 15 are left, and the second word
    // adds 1, 2 and 0 from its low bits.
    CountPackedValues<2>(quarters.data(), pairs.begin() + 1, pairs.end());
    EXPECT_EQ(quarters, (std::array<UInt32, 4>{1, 1, 1, 15}));
}

TEST(IndexSortTest, StringsCompareWithoutCaseTheUndefinedFirst) {
    sequence_array<char> texts(SizeT(5));
    const std::vector<const char*> given = {"b", "ABC", "abc", nullptr, "ab"};
    for (SizeT i = 0; i < 5; ++i) {
        if (given[i])
            texts[i] = SharedStr(given[i]);
        else
            texts[i].assign(Undefined());
    }
    std::vector<UInt32> order(5);
    SortedPositions<SharedStr>(order, texts);
    // "ab" before "ABC" shows that case is ignored, as a capital A has the lower character code.
    // "ABC" and "abc" keep their order.
    EXPECT_EQ(order, (std::vector<UInt32>{3, 4, 1, 2, 0}));
}

TEST(IndexSortTest, PointsAndOrdinalsAndCumulativeCounts) {
    // Two rows of five columns, numbered row by row: ordinal 7 is row 1, column 2, which is {11,
    // 22}.
    const Range<SPoint> range({10, 20}, {12, 25});
    const std::vector<UInt32> ordinals = {0, 7, 9};
    std::vector<SPoint> points(3);
    OrdinalToPoint(points.data(), ordinals.data(), ordinals.data() + 3, range);
    EXPECT_EQ(points, (std::vector<SPoint>{{10, 20}, {11, 22}, {11, 24}}));
    const std::vector<SPoint> back = {{11, 22}, {12, 20}, {9, 20}, {-9999, -9999}};
    std::vector<UInt32> out(4);
    PointToOrdinal(out.data(), back.data(), back.data() + 4, range);
    EXPECT_EQ(out, (std::vector<UInt32>{7, c_NoPosition, c_NoPosition, c_NoPosition}));
    // {-9999, -9999} lies inside this range and would be ordinal 10001, but as the undefined point
    // it gets no position. Its neighbour is 1 * 10000 + 2.
    const Range<SPoint> low({-10000, -10000}, {0, 0});
    const std::vector<SPoint> near = {{-9999, -9999}, {-9999, -9998}};
    PointToOrdinal(out.data(), near.data(), near.data() + 2, low);
    EXPECT_EQ(out[0], c_NoPosition);
    EXPECT_EQ(out[1], 10002u);
    // A rectangle wider than 32767 columns.
    const Range<SPoint> wide({0, -20000}, {2, 20000});
    // 1 * 40000 + (19999 + 20000) = 79999; the column offset 39999 alone is too large for a signed
    // 16-bit number.
    const std::vector<SPoint> cell = {{1, 19999}};
    PointToOrdinal(out.data(), cell.data(), cell.data() + 1, wide);
    EXPECT_EQ(out[0], 79999u);

    std::vector<UInt32> counts = {2, 0, 3, 1};
    // Works in place, and each total includes its own element: 2, 2 + 0, 2 + 3, 5 + 1.
    make_cumulative(counts.data(), counts.data() + 4);
    EXPECT_EQ(counts, (std::vector<UInt32>{2, 2, 5, 6}));
}

} // namespace
