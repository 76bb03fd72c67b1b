#include "core/values/RangeAlgorithms.h"
#include "core/text/SharedStr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel;

namespace {

/// Element i of a test buffer, distinct for every i and never the zero element.
template <typename T>
T Sample(int i) {
    if constexpr (requires { typename T::field_type; })
        return T(typename T::field_type(i + 1), typename T::field_type(2 * i + 1));
    else
        return T(i + 1);
}

template <typename T>
std::vector<T> Samples(int n) {
    std::vector<T> v;
    v.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        v.push_back(Sample<T>(i));
    return v;
}

template <typename T>
class RangeAlgorithms : public ::testing::Test {};
using PlainKinds = ::testing::Types<UInt8, Int16, Float32, Float64, SPoint, IPoint, DPoint, IndexRange<UInt32>>;
TYPED_TEST_SUITE(RangeAlgorithms, PlainKinds);

} // namespace

TYPED_TEST(RangeAlgorithms, PlainElementsMoveBothWaysOverTheirOverlap) {
    using T = TypeParam;
    const std::vector<T> original = Samples<T>(10);
    struct Move {
        int from, to, n;
    };
    for (Move m : {Move{3, 1, 5}, Move{1, 3, 5}, Move{0, 5, 5}, Move{4, 4, 0}}) {
        std::vector<T> expected = original;
        std::copy(original.begin() + m.from, original.begin() + m.from + m.n, expected.begin() + m.to);
        std::vector<T> buffer = original;
        T* data = buffer.data();
        T* result = m.to <= m.from ? range_move(data + m.from, data + m.from + m.n, data + m.to)
                                   : range_move_backward(data + m.from, data + m.from + m.n, data + m.to + m.n);
        EXPECT_EQ(buffer, expected) << m.from << " -> " << m.to;
        EXPECT_EQ(result, data + (m.to <= m.from ? m.to + m.n : m.to));
    }
    std::vector<T> target(6, Sample<T>(99));
    EXPECT_EQ(range_copy(original.data() + 2, original.data() + 6, target.data() + 1), target.data() + 5);
    EXPECT_EQ(target,
              (std::vector<T>{Sample<T>(99), Sample<T>(2), Sample<T>(3), Sample<T>(4), Sample<T>(5), Sample<T>(99)}));
}

TYPED_TEST(RangeAlgorithms, PlainFillAndZeroFill) {
    using T = TypeParam;
    std::vector<T> buffer = Samples<T>(6);
    EXPECT_EQ(range_fill(buffer.data() + 1, buffer.data() + 4, Sample<T>(7)), buffer.data() + 4);
    range_zero(buffer.data() + 3, buffer.data() + 5);
    range_zero<T>(nullptr, nullptr); // an empty range touches nothing, not even a null buffer
    // New elements are the zero element: (0, 0) for points, not their undefined value.
    EXPECT_EQ(buffer, (std::vector<T>{Sample<T>(0), Sample<T>(7), Sample<T>(7), T(), T(), Sample<T>(5)}));
}

TEST(RangeAlgorithmsPacked, PackedRangesGoThroughTheBlockOperations) {
    std::vector<UInt32> words = {0x76543210u, 0xFEDCBA98u, 0};
    bit_sequence<4, UInt32> view(words.data(), 24);
    // Erase values 2 and 3: the tail moves down by two.
    auto end = range_move(view.begin() + 4, view.end(), view.begin() + 2);
    EXPECT_EQ(end, view.begin() + 22);
    EXPECT_EQ(words[0], 0x98765410u);
    EXPECT_EQ(words[1], 0x00FEDCBAu);
    // Insert two values before value 1: the tail moves up, the gap is zeroed.
    EXPECT_EQ(range_move_backward(view.begin() + 1, view.begin() + 22, view.end()), view.begin() + 3);
    range_zero(view.begin() + 1, view.begin() + 3);
    EXPECT_EQ(words[0], 0x76541000u);
    range_fill(view.begin() + 1, view.begin() + 3, UInt4(0xC));
    EXPECT_EQ(words[0], 0x76541CC0u);
    range_zero(bit_sequence<4, UInt32>(words.data(), 12));
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0xFEDC0000u);
}

TEST(RangeAlgorithmsPacked, SequenceArrayElementsMoveUpByExchange) {
    sequence_array<char> texts(5);
    const char* initial[] = {"alpha", "be", "", "delta", "eps"};
    for (SizeT i = 0; i < 5; ++i)
        texts[i] = SharedStr(initial[i]);
    texts[4].assign(Undefined());
    // Move elements 1 to 3 up by one, as an insertion before element 1 does.
    auto start = range_move_backward(texts.begin() + 1, texts.begin() + 4, texts.end());
    EXPECT_EQ(start, texts.begin() + 2);
    std::vector<std::string> got;
    for (SizeT i = 2; i < 5; ++i)
        got.push_back(std::string(texts[i].begin(), texts[i].end()));
    EXPECT_EQ(got, (std::vector<std::string>{"be", "", "delta"}));
    EXPECT_TRUE(texts[4].IsDefined());
    EXPECT_FALSE(texts[1].IsDefined()); // what the destination held, for the caller to overwrite
    EXPECT_EQ(std::string(texts[0].begin(), texts[0].end()), "alpha");
    EXPECT_EQ(texts.actual_data_size(), texts.calcActualDataSize());
}
