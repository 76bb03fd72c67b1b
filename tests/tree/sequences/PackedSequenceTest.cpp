/*
 * Exercises sequences of 1, 2 and 4 bit values packed into 32-bit blocks on the heap. Values are
 * read and written through view(), while begin().block() exposes the raw blocks for checks of
 * layout and alignment. The tests cover how capacity grows and shrinks, how insertions shift bits
 * across blocks, and what the heap provider does with calls meant for files.
 */
#include "tree/sequences/PackedSequence.h"

#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace kel;
using kel::test::TextOf;

namespace {

template <int N>
sequence_obj<bit_value<N>> HeapBits() {
    return sequence_obj<bit_value<N>>(heap_sequence_provider<bit_value<N>>::CreateProvider());
}

// Converts each element to its number, so that results compare with, and print as, plain ints.
template <int N>
std::vector<int> Values(const sequence_obj<bit_value<N>>& seq) {
    std::vector<int> values;
    for (auto v : seq.view())
        values.push_back(UInt8(bit_value<N>(v)));
    return values;
}

} // namespace

TEST(PackedSequence, ValuesLieInBlocksFromTheLeastSignificantBits) {
    auto seq = HeapBits<2>();
    seq.resize(17);
    seq.view()[5] = UInt2(3);
    seq.view()[16] = UInt2(2);
    const UInt32* blocks = seq.begin().block();
    // Value 5 of 2 bits each lies at the bits 10 and 11.
    EXPECT_EQ(blocks[0], 3u << 10);
    // A block holds 16 of these values, so value 16 is the first of the second block.
    EXPECT_EQ(blocks[1] & 3u, 2u); // the bits beyond the end belong to nobody

    auto bits = HeapBits<1>();
    bits.resize(33); // two blocks, all zero
    EXPECT_EQ(bits.capacity(), 33u);
    // 33 is one whole block and one bit, so the end lies in block 1 at index 1.
    EXPECT_EQ(bits.end().block(), bits.begin().block() + 1);
    EXPECT_EQ(bits.end().index(), 1u);
    EXPECT_EQ(CountBits(bits.view().begin(), bits.view().end(), Bool(0)), 33u);
}

TEST(PackedSequence, HeapCapacitiesFollowTheGrowthAndShrinkRules) {
    auto seq = HeapBits<4>();
    seq.reserve(8);
    for (UInt8 i = 0; i < 7; ++i)
        seq.push_back(UInt4(i + 1));
    EXPECT_EQ(seq.capacity(), 8u);
    // Read from the lowest four bits up, this block gives 8, 9, 10 and so on.
    const UInt32 source[] = {0xFEDCBA98};
    bit_iterator<4, const UInt32> from(source, 0);
    seq.insert(seq.begin() + 2, from, from + 3); // needs 10, twice 8 is more
    EXPECT_EQ(seq.capacity(), 16u);
    EXPECT_EQ(Values(seq), (std::vector<int>{1, 2, 8, 9, 10, 3, 4, 5, 6, 7}));
    seq.insert(seq.begin(), 0, UInt4(5)); // nothing
    EXPECT_EQ(seq.size(), 10u);
    seq.erase(seq.begin(), seq.end()); // below a quarter and empty: freed
    EXPECT_EQ(seq.capacity(), 0u);
    EXPECT_EQ(seq.begin().block(), nullptr);

    auto small = HeapBits<4>();
    small.resize(3);
    small.erase(small.begin(), small.end()); // a capacity below 4 never shrinks
    EXPECT_EQ(small.capacity(), 3u);

    auto two = HeapBits<2>();
    two.resize(16);
    two.view()[14] = UInt2(3);
    two.erase(two.begin(), two.begin() + 13);
    // 3 values are less than a quarter of 16, so the buffer shrinks to just what is left. The 3
    // set at position 14 is now at 1.
    EXPECT_EQ(two.capacity(), 3u);
    EXPECT_EQ(Values(two), (std::vector<int>{0, 3, 0}));
}

// 70 bits span three blocks, so the shifts cross block borders. A vector given the same insertions
// serves as the reference.
TEST(PackedSequence, InsertionsKeepTheirOrderAlsoFromTheirOwnBuffer) {
    auto seq = HeapBits<1>();
    for (int i = 0; i < 70; ++i)
        seq.insert(seq.begin() + (i / 2), 1, Bool(i % 3 == 0));
    std::vector<int> expected;
    for (int i = 0; i < 70; ++i)
        expected.insert(expected.begin() + (i / 2), i % 3 == 0);
    EXPECT_EQ(Values(seq), expected);

    // The source, 10 to 50, lies in the part that the insertion at 5 shifts. The result has to
    // hold the values from before the call, hence the slice copied first below.
    seq.insert(seq.begin() + 5, bit_iterator<1, const UInt32>(seq.begin() + 10),
               bit_iterator<1, const UInt32>(seq.begin() + 50));
    std::vector<int> slice(expected.begin() + 10, expected.begin() + 50);
    expected.insert(expected.begin() + 5, slice.begin(), slice.end());
    EXPECT_EQ(Values(seq), expected);
}

TEST(PackedSequence, OpenOnTheHeapClearsOrKeepsAndFileOperationsAreRefused) {
    auto seq = HeapBits<1>();
    seq.resize(10);
    seq.view()[3] = Bool(1);
    // A true second argument keeps the content; the false one further down gives zeros of the new
    // count.
    seq.Open(c_UndefinedCount, true, true, nullptr);
    EXPECT_EQ(Values(seq)[3], 1);
    seq.Open(5, false, true, nullptr);
    EXPECT_EQ(Values(seq), (std::vector<int>(5, 0)));
    seq.Lock();
    seq.UnLock();
    EXPECT_EQ(seq.size(), 5u);
    EXPECT_NE(TextOf([&] { seq.Close(); }).find("Close called."), std::string::npos);
    EXPECT_NE(TextOf([&] { seq.Drop(); }).find("Drop called."), std::string::npos);
    EXPECT_NE(TextOf([&] { seq.GetFileName(); }).find("GetFileName called."), std::string::npos);
}

TEST(PackedSequence, InsertionBeyondTheLargestCountRaises) {
    auto seq = HeapBits<1>();
    seq.resize(5);
    // In 32 bits, 5 + 4294967295 wraps around to 4, which would look like a count that fits.
    std::string text = TextOf([&] { seq.insert(seq.end(), 0xFFFFFFFF, Bool(1)); });
    EXPECT_NE(text.find("cannot insert 4294967295 elements to a heap_sequence that already contained 5 elements"),
              std::string::npos)
        << text;
    EXPECT_EQ(seq.size(), 5u);
}

TEST(PackedSequence, SharedHeapProviderIsOneInstance) {
    auto* a = heap_sequence_provider<UInt2>::CreateProvider();
    auto* b = heap_sequence_provider<UInt2>::CreateProvider();
    EXPECT_EQ(a, b);
    // The index provider does not depend on the element type, so 2 and 4 bit values share it.
    EXPECT_EQ(a->CreateIndexProvider(), heap_sequence_provider<UInt4>::CreateProvider()->CreateIndexProvider());
    // Each CreateProvider call is paired with its own Release, although both returned the same
    // instance.
    a->Release();
    b->Release();
}

TEST(PackedSequence, LargeBuffersComeZeroedFromTheSystem) {
    auto seq = HeapBits<1>();
    seq.resize(40);
    seq.view()[39] = Bool(1);
    seq.resize(1u << 25); // 4 MiB of blocks
    // The start of a memory page, as for memory taken directly from the system.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(seq.begin().block()) % 4096, 0u);
    // Only the bit set before the growth is one: it was carried over, and all the new room reads
    // zero.
    EXPECT_EQ(CountBits(seq.view().begin(), seq.view().end(), Bool(1)), 1u);
    EXPECT_EQ(seq.view()[39], Bool(1));
    seq.clear();
    EXPECT_EQ(seq.capacity(), 0u);
}
