/*
 * Checks a growing buffer that packs values of 1, 2 or 4 bits into 32-bit words. The typed tests
 * run once for each width and compare the buffer with a plain vector of bytes that goes through
 * the same changes. ByLayout reads the words directly and not through the buffer's own access, so
 * an error shared by writing and reading cannot hide. The untyped tests fix exact words, reserved
 * sizes and shifted values for chosen widths.
 */
#include "core/values/BitBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace kel;

namespace {

template <typename W>
class BitBuffer : public ::testing::Test {};
using Widths =
    ::testing::Types<std::integral_constant<int, 1>, std::integral_constant<int, 2>, std::integral_constant<int, 4>>;
TYPED_TEST_SUITE(BitBuffer, Widths);

/// The values of a buffer, read by the layout rule from its words alone.
template <int N>
std::vector<UInt8> ByLayout(const bit_buffer<N>& buffer) {
    // E values fit in a word, the first in the lowest bits. With N = 2, value 17 lies in word 1 at
    // bits 2 and 3.
    constexpr UInt32 E = 32 / N;
    std::vector<UInt8> values;
    for (SizeT i = 0; i != buffer.size(); ++i)
        values.push_back(UInt8((buffer.words()[i / E] >> (i % E * N)) & ((1u << N) - 1)));
    return values;
}

/// Value i, as a byte.
template <int N>
UInt8 Value(const bit_buffer<N>& buffer, SizeT i) {
    return UInt8(buffer[i]);
}

} // namespace

TYPED_TEST(BitBuffer, PushesFillWordsFromTheLowestBitsAndAddAWordPastEachFullOne) {
    constexpr int N = TypeParam::value;
    constexpr SizeT E = 32 / N;
    bit_buffer<N> buffer;
    EXPECT_EQ(buffer.begin(), (bit_iterator<N, UInt32>())); // no word address while there is no word
    buffer.push_back(1);
    ASSERT_EQ(buffer.words().size(), 1u);
    EXPECT_EQ(buffer.words()[0] & ((1u << N) - 1), 1u);
    for (SizeT i = 1; i != E; ++i)
        buffer.push_back(UInt8(i));
    EXPECT_EQ(buffer.words().size(), 1u);
    // A full last word: the end stands at index 0 of the word after it.
    EXPECT_EQ(buffer.end().index(), 0u);
    // The end is a position in the next word even though the buffer has no such word yet, so it
    // may be compared but not read.
    EXPECT_EQ(buffer.end().block(), buffer.begin().block() + 1);
    buffer.push_back(UInt8(0xFF)); // only the low N bits are kept
    EXPECT_EQ(buffer.words().size(), 2u);
    EXPECT_EQ(Value(buffer, E), (1u << N) - 1);
    std::vector<UInt8> expected;
    // The first value pushed was 1, not 0, hence the special case at index 0. The others are cut
    // to N bits: with N = 2, the pushed 5 is kept as 1.
    for (SizeT i = 0; i != E; ++i)
        expected.push_back(UInt8(((i == 0 ? 1 : i)) & ((1u << N) - 1)));
    expected.push_back(UInt8((1u << N) - 1));
    EXPECT_EQ(ByLayout(buffer), expected);
}

TYPED_TEST(BitBuffer, InsertsMoveTheValuesAboveThemUpInOrder) {
    constexpr int N = TypeParam::value;
    constexpr SizeT E = 32 / N;
    // A fixed seed for each width makes a failing step repeatable.
    std::mt19937 random(N);
    bit_buffer<N> buffer;
    std::vector<UInt8> model;
    // Places at the start, the end, and at and around word boundaries, with counts that do and do not keep the
    // moved values at their index within a word.
    for (int step = 0; step != 400; ++step) {
        const SizeT size = buffer.size();
        // Each place is capped at the current size, so it is valid from the first step on, when
        // the buffer is empty and all six are 0.
        const SizeT places[] = {
            0, size, size / 2, std::min(size, E), std::min(size, E - 1), SizeT(random() % (size + 1))};
        const SizeT at = places[step % 6];
        // Every seventh step inserts 0, E or 2 * E values, which moves the tail by whole words.
        // The other steps take any count from 0 to 2 * E + 1.
        const SizeT k = step % 7 == 0 ? E * (random() % 3) : SizeT(random() % (2 * E + 2));
        const UInt8 v = UInt8(random());
        auto pos = buffer.begin() + std::ptrdiff_t(at);
        buffer.insert(pos, k, v);
        model.insert(model.begin() + at, k, UInt8(v & ((1u << N) - 1)));
        // pos is measured from the new begin(), because the insert may have moved the words. It
        // must come back at the first inserted value.
        ASSERT_EQ(pos - buffer.begin(), std::ptrdiff_t(at));
        ASSERT_EQ(buffer.size(), model.size());
        // The word vector is exactly as long as the values need; spare room counts only as
        // capacity.
        ASSERT_EQ(buffer.words().size(), bit_buffer<N>::NrWords(buffer.size()));
        ASSERT_EQ(ByLayout(buffer), model) << "step " << step << ": " << k << " at " << at;
    }
    // Nothing to insert changes nothing.
    const std::vector<UInt32> words = buffer.words();
    auto pos = buffer.begin() + 3;
    buffer.insert(pos, 0, 1);
    EXPECT_EQ(buffer.words(), words);
    EXPECT_EQ(buffer.size(), model.size());
}

TYPED_TEST(BitBuffer, NthElementSelectsOverItsPositions) {
    constexpr int N = TypeParam::value;
    std::mt19937 random(7 * N);
    bit_buffer<N> buffer;
    std::vector<UInt8> model;
    for (int i = 0; i != 1000; ++i) {
        const UInt8 v = UInt8(random() & ((1u << N) - 1));
        buffer.push_back(v);
        model.push_back(v);
    }
    std::vector<UInt8> sorted = model;
    std::sort(sorted.begin(), sorted.end());
    const auto less = [](bit_value<N> a, bit_value<N> b) { return UInt8(a) < UInt8(b); };
    // Each selection starts from the order the last one left. That is valid because reordering
    // keeps the same values, so sorted remains the right reference.
    for (SizeT rank : {0u, 1u, 499u, 500u, 998u, 999u}) {
        std::nth_element(buffer.begin(), buffer.begin() + rank, buffer.end(), less);
        EXPECT_EQ(Value(buffer, rank), sorted[rank]) << rank;
    }
    std::sort(buffer.begin(), buffer.end(), less);
    EXPECT_EQ(ByLayout(buffer), sorted);
}

TEST(BitBufferCases, FilledConstructionSetsExactlyItsValues) {
    const bit_buffer<2> five(5, true);
    ASSERT_EQ(five.words().size(), 1u);
    // Five values of 2 bits set the low 10 bits; the 22 bits above them stay zero.
    EXPECT_EQ(five.words()[0], 0x3FFu);
    // 33 bits need a second word with one bit set, while the 16 values of 4 bits on the next line
    // end exactly at a word boundary and add no third.
    EXPECT_EQ(bit_buffer<1>(33, true).words(), (std::vector<UInt32>{0xFFFFFFFFu, 1u}));
    EXPECT_EQ(bit_buffer<4>(16, true).words(), (std::vector<UInt32>{0xFFFFFFFFu, 0xFFFFFFFFu}));
    const bit_buffer<4> clear(9, false);
    EXPECT_EQ(clear.words(), (std::vector<UInt32>{0u, 0u}));
    EXPECT_EQ(clear.size(), 9u);
}

TEST(BitBufferCases, ReservedWordsGrowByHalfWhenValuesArePushedOneByOne) {
    bit_buffer<1> buffer;
    std::vector<SizeT> reserved;
    // These pushes fill exactly 42 words. The list gets an entry only when the capacity changes,
    // and each step adds half, rounded down, but at least one word: 1 to 2, then 9 to 13 and 28 to
    // 42.
    for (SizeT i = 0; i != 42 * 32; ++i) {
        buffer.push_back(UInt8(i));
        if (reserved.empty() || reserved.back() != buffer.capacity_words())
            reserved.push_back(buffer.capacity_words());
    }
    EXPECT_EQ(reserved, (std::vector<SizeT>{1, 2, 3, 4, 6, 9, 13, 19, 28, 42}));
    // Words reserved beforehand take every push without growing.
    bit_buffer<4> ahead;
    // The argument counts values, not words: 100 values of 4 bits take 12.5 words, rounded up to
    // 13.
    ahead.reserve(100);
    const SizeT words = ahead.capacity_words();
    EXPECT_EQ(words, 13u);
    for (int i = 0; i != 100; ++i)
        ahead.push_back(UInt8(i));
    EXPECT_EQ(ahead.capacity_words(), words);
}

TEST(BitBufferCases, InsertingAtTheStartOfABoolBufferShiftsEveryWord) {
    bit_buffer<1> buffer;
    for (int i = 0; i != 70; ++i)
        buffer.push_back(UInt8(i % 3 == 0));
    auto pos = buffer.begin();
    buffer.insert(pos, 5, 1);
    ASSERT_EQ(buffer.size(), 75u);
    // The first five values are the inserted ones; from there on, value i is the old value i - 5.
    // The shift by 5 bits carries bits from each word into the next.
    for (SizeT i = 0; i != 75; ++i)
        EXPECT_EQ(Value(buffer, i), i < 5 ? 1 : UInt8((i - 5) % 3 == 0)) << i;
}
