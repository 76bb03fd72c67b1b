/*
 * Checks copying, filling, counting and finding over ranges of 1, 2 or 4-bit values packed in
 * 32-bit blocks, along with the positions that mark such ranges. Layout handles one value at a
 * time and serves as the model: a test applies it to one set of words and the block operation to
 * an equal set, then compares all the words. Comparing whole words also shows writes outside the
 * range. Noise returns the same words for the same count and seed, so equal starting contents can
 * be made more than once. The last three tests use fixed words with results that can be followed
 * by hand.
 */
#include "core/values/BitSequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel;

namespace {

using Words = std::vector<UInt32>;

/// Reads and writes value i of packed blocks by the layout rule alone, as the model the operations must match.
template <int N>
struct Layout {
    // E is the number of values in a block and M the mask of one value. With N = 4, value 9 lies
    // in block 1, shifted up by 4 bits.
    static constexpr UInt32 E = 32 / N;
    static constexpr UInt32 M = (1u << N) - 1;
    static UInt8 Get(const Words& w, SizeT i) { return UInt8((w[i / E] >> (i % E * N)) & M); }
    // The old bits are cleared before the new ones are put in, since a plain OR would leave ones
    // of the old value behind. v is cut to N bits so that it cannot reach its neighbour.
    static void Set(Words& w, SizeT i, UInt8 v) {
        UInt32 shift = i % E * N;
        w[i / E] = (w[i / E] & ~(M << shift)) | (UInt32(v & M) << shift);
    }
    // Rounds up, so a partly used block counts as a whole one, and no values need no block.
    static SizeT NrBlocks(SizeT n) { return (n + E - 1) / E; }
};

/// Words that differ from call to call and hold every value somewhere.
Words Noise(SizeT count, UInt32 seed) {
    // The words depend on the seed alone, and the unsigned arithmetic wraps around by definition,
    // so every run sees the same contents.
    Words w(count);
    UInt32 x = seed * 2654435761u + 12345u;
    for (UInt32& word : w) {
        x = x * 1664525u + 1013904223u;
        word = x ^ (x >> 13);
    }
    return w;
}

// i counts values from the start of w and may lie beyond the first block. For a range end it may
// also be one past the last value.
template <int N>
bit_iterator<N, UInt32> At(Words& w, SizeT i) {
    return bit_iterator<N, UInt32>(w.data(), i);
}
template <int N>
bit_iterator<N, const UInt32> AtConst(const Words& w, SizeT i) {
    return bit_iterator<N, const UInt32>(w.data(), i);
}

// Offsets that lie at, just after and just before block boundaries, and lengths from none to several blocks.
constexpr SizeT c_Offsets[] = {0, 1, 31, 32, 33};
template <int N>
std::vector<SizeT> Lengths() {
    // E is 32, 16 or 8, so index 32 is a block boundary for every width and the offsets 31 and 33
    // lie on either side of it. The longest length, 3 * E + 5, leaves whole blocks between two
    // partial ones.
    constexpr SizeT E = 32 / N;
    return {0, 1, E - 1, E, E + 1, 3 * E + 5};
}

std::string Case(SizeT from, SizeT to, SizeT n) {
    return "from " + std::to_string(from) + " to " + std::to_string(to) + " length " + std::to_string(n);
}

template <typename W>
class BitSequence : public ::testing::Test {};
using Widths =
    ::testing::Types<std::integral_constant<int, 1>, std::integral_constant<int, 2>, std::integral_constant<int, 4>>;
TYPED_TEST_SUITE(BitSequence, Widths);

} // namespace

TYPED_TEST(BitSequence, PositionsStepAcrossBlocks) {
    constexpr int N = TypeParam::value;
    constexpr SizeT E = 32 / N;
    UInt32 blocks[8] = {};
    using It = bit_iterator<N, UInt32>;
    // AtIndex takes a block and an index within it, while the constructor used below takes an
    // index counted from the first block.
    It last = It::AtIndex(blocks, E - 1);
    ++last;
    EXPECT_EQ(last, It::AtIndex(blocks + 1, 0));
    --last;
    EXPECT_EQ(last, It::AtIndex(blocks, E - 1));
    for (SizeT from : {SizeT(0), SizeT(1), E - 1, E, E + 1, 3 * E})
        for (std::ptrdiff_t step : {0, 1, -1, int(E), -int(E) + 1, 2 * int(E) + 3})
            if (std::ptrdiff_t(from) + step >= 0) {
                // Steps that would lead before the first block are skipped by the condition above.
                // With E = 8, going from 7 by 8 leads to value 15, which is block 1, index 7.
                It moved = It(blocks, from) + step;
                SizeT to = SizeT(std::ptrdiff_t(from) + step);
                EXPECT_EQ(moved.block(), blocks + to / E) << from << " + " << step;
                EXPECT_EQ(moved.index(), to % E) << from << " + " << step;
                EXPECT_EQ(moved - It(blocks, from), step);
                EXPECT_EQ(moved - step, It(blocks, from));
                // Both sides are false for a step of 0 or below, so this also checks that a
                // position is not less than itself.
                EXPECT_EQ(step > 0, It(blocks, from) < moved);
            }
    // Positions in different blocks at the same index differ, and order by block first.
    EXPECT_NE(It::AtIndex(blocks, 1), It::AtIndex(blocks + 1, 1));
    EXPECT_LT(It::AtIndex(blocks, E - 1), It::AtIndex(blocks + 1, 0));
    // One value beyond two full blocks makes the view touch a third.
    bit_sequence<N, UInt32> view(It(blocks, 0), It(blocks, 2 * E + 1));
    EXPECT_EQ(view.size(), 2 * E + 1);
    EXPECT_EQ(view.nr_blocks(), 3u);
}

TYPED_TEST(BitSequence, CopiesMatchValueByValueAndTouchNothingElse) {
    constexpr int N = TypeParam::value;
    using L = Layout<N>;
    for (SizeT from : c_Offsets)
        for (SizeT to : c_Offsets)
            for (SizeT n : Lengths<N>()) {
                // The source is exactly as large as its range, so that reading past it is caught.
                const Words source = Noise(L::NrBlocks(from + n), from * 7 + n);
                // The target has one block more than the range needs, so that a write past its end
                // changes a word that is compared. Its seed differs from the source's, so
                // untouched values do not match by chance throughout.
                Words expected = Noise(L::NrBlocks(to + n) + 1, to * 5 + n + 1);
                for (SizeT i = 0; i < n; ++i)
                    L::Set(expected, to + i, L::Get(source, from + i));

                // The same count and seed as for expected give the same words as it had before the
                // model changed it.
                Words forward = Noise(expected.size(), to * 5 + n + 1);
                auto end = CopyBits(AtConst<N>(source, from), AtConst<N>(source, from + n), At<N>(forward, to));
                EXPECT_EQ(forward, expected) << Case(from, to, n);
                EXPECT_EQ(end, At<N>(forward, to + n)) << Case(from, to, n);

                Words backward = Noise(expected.size(), to * 5 + n + 1);
                // The backward copy takes the end of the target range and returns its start, the
                // reverse of the forward copy. With offset 0 and length 0 the source has no block
                // at all, so neither copy may read one.
                auto start =
                    CopyBitsBackward(AtConst<N>(source, from), AtConst<N>(source, from + n), At<N>(backward, to + n));
                EXPECT_EQ(backward, expected) << Case(from, to, n);
                EXPECT_EQ(start, At<N>(backward, to)) << Case(from, to, n);
            }
}

TYPED_TEST(BitSequence, CopiesWithinOneBufferMoveTowardsTheirOverlap) {
    constexpr int N = TypeParam::value;
    using L = Layout<N>;
    constexpr SizeT E = 32 / N;
    for (SizeT from : c_Offsets)
        for (SizeT shift : {SizeT(1), SizeT(3), E - 1, E, E + 1, 2 * E + 7})
            for (SizeT n : Lengths<N>()) {
                // Where the shift is smaller than n, the two ranges overlap.
                const SizeT high = from + shift; // the other end of the move
                const Words original = Noise(L::NrBlocks(high + n), from + shift * 3 + n);

                // Erasing moves a tail down with copy ...
                Words down = original;
                Words expectDown = original;
                // The model reads from original and not from the words it changes, so the overlap
                // cannot affect the expected result.
                for (SizeT i = 0; i < n; ++i)
                    L::Set(expectDown, from + i, L::Get(original, high + i));
                // The target lies below the source, so going upwards reads each value before it is
                // overwritten. Going downwards would destroy values still to be copied.
                auto end = CopyBits(At<N>(down, high), At<N>(down, high + n), At<N>(down, from));
                EXPECT_EQ(down, expectDown) << Case(high, from, n);
                EXPECT_EQ(end, At<N>(down, from + n));

                // ... inserting moves it up with copy_backward.
                Words up = original;
                Words expectUp = original;
                for (SizeT i = 0; i < n; ++i)
                    L::Set(expectUp, high + i, L::Get(original, from + i));
                // Here the target lies above the source, and the copy must start at the top for
                // the same reason.
                auto start = CopyBitsBackward(At<N>(up, from), At<N>(up, from + n), At<N>(up, high + n));
                EXPECT_EQ(up, expectUp) << Case(from, high, n);
                EXPECT_EQ(start, At<N>(up, high));
            }
}

TYPED_TEST(BitSequence, FillsSetTheirRangeOnly) {
    constexpr int N = TypeParam::value;
    using L = Layout<N>;
    for (UInt8 value : {UInt8(0), UInt8(L::M), UInt8(1)})
        for (SizeT from : c_Offsets)
            for (SizeT n : Lengths<N>()) {
                // The words end with the block that holds the last value of the range, so bits
                // left over in that block are checked as well as those before the range.
                Words expected = Noise(L::NrBlocks(from + n), from + n * 11 + value);
                Words filled = expected;
                for (SizeT i = 0; i < n; ++i)
                    L::Set(expected, from + i, value);
                FillBits(At<N>(filled, from), At<N>(filled, from + n), bit_value<N>(value));
                EXPECT_EQ(filled, expected) << Case(from, from, n) << " value " << int(value);
            }
}

TYPED_TEST(BitSequence, CountAndFindLookOnlyInsideTheRange) {
    constexpr int N = TypeParam::value;
    using L = Layout<N>;
    for (UInt8 value : {UInt8(0), UInt8(L::M), UInt8(1)})
        for (SizeT from : c_Offsets)
            for (SizeT n : Lengths<N>())
                for (bool absent : {false, true}) {
                    // The values around the range are the one sought, but for the one just after it, so that a
                    // hit beyond the range shows; inside it, either noise or none of it.
                    Words words = Noise(L::NrBlocks(from + n), from * 3 + n + value);
                    // Runs over every value in the blocks, also those beyond the range. If the
                    // range ends at a block boundary, there is no value just after it to set.
                    for (SizeT i = 0; i < words.size() * L::E; ++i) {
                        const bool justAfter = i == from + n;
                        const bool around = i < from || i > from + n;
                        // value ^ 1 differs from value at every width and still fits in N bits.
                        if (justAfter || (absent && !around && L::Get(words, i) == value))
                            L::Set(words, i, UInt8(value ^ 1));
                        else if (around)
                            L::Set(words, i, value);
                    }
                    UInt32 count = 0;
                    SizeT first = from + n;
                    // Going from the last value down leaves first at the lowest match, or at the
                    // end of the range if there is none. The test compares before it decrements,
                    // so the unsigned index stops correctly even when from is 0.
                    for (SizeT i = from + n; i-- > from;)
                        if (L::Get(words, i) == value) {
                            ++count;
                            first = i;
                        }
                    auto begin = AtConst<N>(words, from);
                    auto end = AtConst<N>(words, from + n);
                    EXPECT_EQ(CountBits(begin, end, bit_value<N>(value)), count) << Case(from, from, n);
                    // A search without a match returns the end of the range, which is where first
                    // then stands.
                    EXPECT_EQ(FindBits(begin, end, bit_value<N>(value)), AtConst<N>(words, first))
                        << Case(from, from, n) << " value " << int(value);
                }
}

TEST(BitSequenceCases, InsertingIntoABoolSequenceMovesTheTailUp) {
    // 35 values; 3 are inserted before value 25, so values 25 to 34 move to 28 to 37.
    Words words = {0x9ABCDEF1u, 0xFFFFFFF5u};
    const Words before = words;
    auto start = CopyBitsBackward(At<1>(words, 25), At<1>(words, 35), At<1>(words, 38));
    EXPECT_EQ(start, At<1>(words, 28));
    for (SizeT i = 0; i < 10; ++i)
        EXPECT_EQ(Layout<1>::Get(words, 28 + i), Layout<1>::Get(before, 25 + i)) << i;
    // The copy writes only values 28 to 37. Values 25 to 27, the gap for the new ones, still hold
    // their old contents until someone fills them.
    for (SizeT i = 0; i < 28; ++i)
        EXPECT_EQ(Layout<1>::Get(words, i), Layout<1>::Get(before, i)) << i;
    EXPECT_EQ(words[1] >> 6, before[1] >> 6); // nothing written beyond value 37
}

TEST(BitSequenceCases, AFillOfFortyUInt4ValuesFromIndexThree) {
    Words words(7, 0xFFFFFFFFu);
    // The 40 values split into 5 in the first block, 32 in the four whole blocks after it, and 3
    // in the sixth. The low three digits of the first word and the high five of the sixth
    // therefore keep their F.
    FillBits(At<4>(words, 3), At<4>(words, 43), UInt4(5));
    EXPECT_EQ(words[0], 0x55555FFFu);
    for (SizeT i = 1; i < 5; ++i)
        EXPECT_EQ(words[i], 0x55555555u);
    EXPECT_EQ(words[5], 0xFFFFF555u);
    EXPECT_EQ(words[6], 0xFFFFFFFFu);
}

TEST(BitSequenceCases, AnUnalignedCopyShiftsWholeBlocks) {
    // 40 Bool values from index 5 of one block to index 9 of another.
    const Words source = {0x12345678u, 0x9ABCDEF0u};
    Words target(3, 0);
    auto end = CopyBits(AtConst<1>(source, 5), AtConst<1>(source, 45), At<1>(target, 9));
    EXPECT_EQ(end, At<1>(target, 49));
    // Joins both blocks into one number with the second on top, drops the 5 bits before the range
    // and keeps the next 40.
    const UInt64 bits = (UInt64(source[1]) << 32 | source[0]) >> 5 & ((UInt64(1) << 40) - 1);
    // Index 9 leaves room for 23 bits in the first target word. The other 17 start at bit 23 of
    // the copied bits and fill the second word up to its bit 16, so the copy ends at 49 and the
    // third word stays zero.
    EXPECT_EQ(target[0], UInt32(bits << 9));
    EXPECT_EQ(target[1], UInt32(bits >> 23));
    EXPECT_EQ(target[2], 0u);
}
