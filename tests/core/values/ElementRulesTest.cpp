/*
 * Pins down how scans, searches and bounds treat elements that are undefined, NaN, empty or too
 * many to count. Scans are fed through View, and LongRun supplies inputs long enough for the
 * block-wise paths. Upper bounds of ranges are exclusive, and a point is undefined only when both
 * coordinates are. For a rectangle, Cardinality counts its points, and GetRangeIndex and
 * GetRangeValue must undo each other below that count. The last test joins these two with convert,
 * relying on a missing position turning into an undefined number.
 */
#include "core/values/ElementRules.h"

#include "core/markup/OutStreamXml.h"
#include "core/streams/MemoryBuffers.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace kel;

namespace {

constexpr Float64 nan64 = std::numeric_limits<Float64>::quiet_NaN();

// The span owns nothing. A vector built inside the call lives until the end of the full
// expression, so such a view may be passed straight on but not kept in a variable.
template <typename T>
std::span<const T> View(const std::vector<T>& v) {
    return {v.data(), v.size()};
}

/// A long run of defined values with one odd value at position at, so that the block-wise scans are used.
std::vector<Int32> LongRun(std::size_t n, std::size_t at, Int32 odd) {
    std::vector<Int32> values(n, 5);
    // A position equal to n puts in no odd value and leaves a run of fives: LongRun(200, 200,
    // -9999) holds no -9999.
    if (at < n)
        values[at] = odd;
    return values;
}

} // namespace

TEST(ElementRules, MakeUndefinedWritesTheTypesValue) {
    Int16 number = 3;
    MakeUndefined(number);
    EXPECT_EQ(number, -9999);
    UInt4 nibble = 9;
    // A UInt4 has no value to spare for undefined, so 0 is written and cannot be told from an
    // ordinary 0 afterwards.
    MakeUndefined(nibble);
    EXPECT_EQ(UInt8(nibble), 0);
    IPoint where(1, 2);
    MakeUndefined(where);
    EXPECT_EQ(where, IPoint(-9999, -9999));
    IndexRange<UInt32> sequence(0, 3);
    MakeUndefined(sequence);
    EXPECT_FALSE(sequence.IsDefined());
}

TEST(ElementRules, LowestAndHighestValues) {
    static_assert(MIN_VALUE<Int8>() == -128 && MAX_VALUE<UInt16>() == 0xFFFF);
    // The lowest value is the negated maximum, unlike std::numeric_limits<Float32>::min(), which
    // is the smallest positive normal number.
    static_assert(MIN_VALUE<Float32>() == -3.4028235e38f && MAX_VALUE<Float32>() == 3.4028235e38f);
    static_assert(UInt8(MAX_VALUE<UInt4>()) == 15 && UInt8(MIN_VALUE<Bool>()) == 0);
    static_assert(MIN_VALUE<SPoint>() == SPoint(-32768, -32768) &&
                  MAX_VALUE<UPoint>() == UPoint(0xFFFFFFFF, 0xFFFFFFFF));
    static_assert(MIN_VALUE<FPoint>() == FPoint(-3.4028235e38f, -3.4028235e38f));
}

TEST(ElementRules, HasNoUndefined) {
    EXPECT_TRUE(HasNoUndefined(View(std::vector<Int32>{})));
    EXPECT_TRUE(HasNoUndefined(View(std::vector<Int32>{1, 2, 3})));
    EXPECT_FALSE(HasNoUndefined(View(std::vector<Int32>{1, -9999, 3})));
    EXPECT_TRUE(HasNoUndefined(View(std::vector<Float64>{nan64, 1.0})));
    EXPECT_FALSE(HasNoUndefined(View(std::vector<Float32>{1.0f, -9999.0f})));
    EXPECT_FALSE(HasNoUndefined(View(std::vector<UInt8>{0, 255})));
    EXPECT_TRUE(HasNoUndefined(View(std::vector<IPoint>{{-9999, 1}, {1, -9999}})));
    EXPECT_FALSE(HasNoUndefined(View(std::vector<IPoint>{{1, 1}, {-9999, -9999}})));
    EXPECT_TRUE(HasNoUndefined(View(std::vector<Bool>{0, 1})));
    EXPECT_TRUE(HasNoUndefined(View(std::vector<IndexRange<UInt32>>{{0, 0}, {0, 3}})));
    EXPECT_FALSE(HasNoUndefined(View(std::vector<IndexRange<UInt32>>{{0, 3}, IndexRange<UInt32>::undefined()})));
    // 63 and 64 lie on either side of a multiple of 64, and 199 is the last element of an
    // incomplete group, as 200 = 3 * 64 + 8. An error at a block edge or in the tail would show
    // here.
    for (std::size_t at : {std::size_t(0), std::size_t(63), std::size_t(64), std::size_t(150), std::size_t(199)})
        EXPECT_FALSE(HasNoUndefined(View(LongRun(200, at, -9999)))) << at;
    EXPECT_TRUE(HasNoUndefined(View(LongRun(200, 200, -9999))));
}

TEST(ElementRules, InclusionIsHalfOpen) {
    const Range<Int32> tens(10, 20);
    EXPECT_TRUE(IsIncluding(tens, 10));
    EXPECT_TRUE(IsIncluding(tens, 19));
    EXPECT_FALSE(IsIncluding(tens, 20));
    EXPECT_FALSE(IsIncluding(tens, 9));
    EXPECT_FALSE(IsIncluding(Range<Float64>(0.0, 1.0), nan64));
    EXPECT_TRUE(IsIncluding(Range<Float32>(0.0f, 1.0f), 0.5f));
    // All 64 bits count: 2^40 + 1 is not 1.
    const Range<UInt64> high(UInt64(1) << 40, UInt64(1) << 41);
    EXPECT_TRUE(IsIncluding(high, (UInt64(1) << 40) + 1));
    EXPECT_FALSE(IsIncluding(high, UInt64(1)));

    const IRect box(IPoint(1, 1), IPoint(4, 5));
    EXPECT_TRUE(IsIncluding(box, IPoint(1, 4)));
    EXPECT_FALSE(IsIncluding(box, IPoint(4, 1)));
    EXPECT_FALSE(IsIncluding(box, IPoint(1, 5)));
    EXPECT_FALSE(IsIncluding(box, IPoint(0, 2)));
}

TEST(ElementRules, RangesThatHoldTheUndefinedValue) {
    EXPECT_TRUE(IncludesUndefined(Range<Int32>(-10000, 0)));
    EXPECT_FALSE(IncludesUndefined(Range<Int32>(-9998, 0)));
    EXPECT_TRUE(IncludesUndefined(Range<Int64>(-5000000000, 0)));
    EXPECT_TRUE(IncludesUndefined(Range<Int8>(-128, -127)));
    EXPECT_FALSE(IncludesUndefined(Range<Int8>(-127, 0)));
    EXPECT_TRUE(IncludesUndefined(Range<Float64>(-9999.0, -9998.0)));
    // The undefined UInt8 is 255, and an exclusive upper bound of this type can be at most 255, so
    // no such range can contain it. The same holds for UInt32.
    EXPECT_FALSE(IncludesUndefined(Range<UInt8>(0, 255)));
    EXPECT_FALSE(IncludesUndefined(Range<UInt8>(254, 255)));
    EXPECT_FALSE(IncludesUndefined(Range<UInt32>(0, 0xFFFFFFFF)));
    EXPECT_TRUE(IncludesUndefined(IRect(IPoint(-10000, -10000), IPoint(0, 0))));
    // The rectangle would have to contain (-9999, -9999), but its second coordinate starts at 0.
    EXPECT_FALSE(IncludesUndefined(IRect(IPoint(-10000, 0), IPoint(0, 10))));
}

TEST(ElementRules, AllIncludedAndAllDefinedIncluded) {
    struct Row {
        std::vector<Int32> values;
        bool all, allDefined;
    };
    // The two answers differ where values are undefined: AllIncluded takes -9999 as outside, while
    // AllDefinedIncluded skips it. A real 10 is outside for both, and an empty input gives true
    // for both.
    const Range<Int32> digits(0, 10);
    const std::vector<Row> rows = {
        {{}, true, true},
        {{1, 9}, true, true},
        {{1, -9999}, false, true},
        {{1, 10}, false, false},
        {{-9999, -9999}, false, true},
        {LongRun(200, 130, 10), false, false},
        {LongRun(200, 130, -9999), false, true},
        {LongRun(200, 200, 0), true, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AllIncluded(digits, View(row.values)), row.all) << row.values.size();
        EXPECT_EQ(AllDefinedIncluded(digits, View(row.values)), row.allDefined) << row.values.size();
    }
    EXPECT_FALSE(AllIncluded(Range<Float64>(0.0, 1.0), View(std::vector<Float64>{0.5, nan64})));
    EXPECT_TRUE(AllDefinedIncluded(Range<Float64>(0.0, 1.0), View(std::vector<Float64>{0.5, -9999.0})));
    EXPECT_TRUE(
        AllDefinedIncluded(IRect(IPoint(0, 0), IPoint(2, 2)), View(std::vector<IPoint>{{1, 1}, {-9999, -9999}})));
    // (-9999, 1) has one defined coordinate, so it is not skipped, and it lies outside the box.
    EXPECT_FALSE(AllDefinedIncluded(IRect(IPoint(0, 0), IPoint(2, 2)), View(std::vector<IPoint>{{1, 1}, {-9999, 1}})));
}

TEST(ElementRules, FindPosGivesTheFirstEqualElement) {
    const std::vector<Int32> numbers = {4, -9999, 4};
    EXPECT_EQ(FindPos(View(numbers), 4), 0u);
    EXPECT_EQ(FindPos(View(numbers), -9999), 1u);
    EXPECT_EQ(FindPos(View(numbers), 7), c_NoPosition);
    EXPECT_EQ(FindPos(View(std::vector<Int32>{}), 4), c_NoPosition);

    const std::vector<Float64> reals = {1.5, -9999.0, 2.5, nan64, 0.0};
    EXPECT_EQ(FindPos(View(reals), -9999.0), 1u);
    EXPECT_EQ(FindPos(View(reals), 2.5), 2u);
    // Equality follows ==, so NaN is not found even where it is stored, while -0.0 finds the 0.0
    // at position 4.
    EXPECT_EQ(FindPos(View(reals), nan64), c_NoPosition);
    EXPECT_EQ(FindPos(View(reals), -0.0), 4u);

    EXPECT_EQ(FindPos(View(std::vector<IPoint>{{1, 2}, {2, 1}}), IPoint(2, 1)), 1u);
    EXPECT_EQ(FindPos(View(std::vector<UInt64>{UInt64(1) << 32, 0}), UInt64(0)), 1u);
    for (std::size_t at : {std::size_t(0), std::size_t(64), std::size_t(257), std::size_t(299)})
        EXPECT_EQ(FindPos(View(LongRun(300, at, 8)), 8), at);

    std::vector<UInt32> blocks(2, 0);
    // Twenty elements of 2 bits take 40 bits, so element 17 sits in bits 34 and 35, in the second
    // word. The search has to cross into that word and still report an element position.
    bit_sequence<2, UInt32> pairs(blocks.data(), 20);
    pairs[17] = UInt2(3);
    pairs[18] = UInt2(3);
    EXPECT_EQ(FindPos(bit_sequence<2, const UInt32>(pairs), UInt2(3)), 17u);
    EXPECT_EQ(FindPos(bit_sequence<2, const UInt32>(pairs), UInt2(0)), 0u);
    EXPECT_EQ(FindPos(bit_sequence<2, const UInt32>(pairs), UInt2(2)), c_NoPosition);
}

// A probe that the element type cannot hold becomes its undefined value, and so finds the first undefined element.
TEST(ElementRules, FindAConvertedProbe) {
    const std::vector<UInt8> bytes = {7, 255, 255};
    EXPECT_EQ(FindPos(View(bytes), convert<UInt8>(300.0)), 1u);
    EXPECT_EQ(FindPos(View(bytes), convert<UInt8>(-0.5)), 1u);
    EXPECT_EQ(FindPos(View(bytes), convert<UInt8>(7.9)), 0u);
    const std::vector<Float32> singles = {1.0f, -9999.0f};
    EXPECT_EQ(FindPos(View(singles), convert<Float32>(nan64)), 1u);
    const std::vector<Float64> doubles = {1.0, -9999.0};
    EXPECT_EQ(FindPos(View(doubles), convert<Float64>(nan64)), c_NoPosition);
    const std::vector<Bool> flags = {1, 0, 1, 1};
    EXPECT_EQ(FindPos(View(flags), convert<Bool>(0.5)), 0u);
    EXPECT_EQ(FindPos(View(flags), convert<Bool>(UInt32(0))), 1u);
}

TEST(ElementRules, StorageSize) {
    // Bool and UInt4 count as a whole byte here, although a bit_sequence packs them. The string
    // and both polygon types take the same 32 bytes.
    const std::pair<ValueClassID, UInt32> rows[] = {
        {ValueClassID::VT_UInt8, 1},   {ValueClassID::VT_Int8, 1},      {ValueClassID::VT_Bool, 1},
        {ValueClassID::VT_UInt4, 1},   {ValueClassID::VT_UInt16, 2},    {ValueClassID::VT_Int32, 4},
        {ValueClassID::VT_Float32, 4}, {ValueClassID::VT_UInt64, 8},    {ValueClassID::VT_Float64, 8},
        {ValueClassID::VT_SPoint, 4},  {ValueClassID::VT_IPoint, 8},    {ValueClassID::VT_DPoint, 16},
        {ValueClassID::VT_String, 32}, {ValueClassID::VT_FPolygon, 32}, {ValueClassID::VT_DPolygon, 32},
    };
    for (const auto& [id, size] : rows)
        EXPECT_EQ(StorageSize(id), size) << UInt32(id);
    static_assert(StorageSize<WPoint>() == 4 && StorageSize<SharedStr>() == 32);
}

TEST(ElementRules, RawBytesReadBackWhole) {
    const std::vector<Int16> written = {1, -9999, 32767, -32768};
    VectorOutStreamBuff sink;
    BinaryOutStream out(&sink);
    WriteRaw(out, View(written));
    // Four Int16 values give exactly 8 bytes. No count is stored, so the reader has to size its
    // span beforehand.
    EXPECT_EQ(sink.GetDataSize(), written.size() * sizeof(Int16));

    std::vector<Int16> read(written.size());
    MemoInpStreamBuff source(sink.GetData(), sink.GetDataEnd());
    BinaryInpStream inp(&source);
    ReadRaw(inp, std::span<Int16>(read));
    EXPECT_EQ(read, written);
    // A source that is cut short is refused rather than read past.
    std::vector<Int16> more(written.size() + 1);
    MemoInpStreamBuff shortSource(sink.GetData(), sink.GetDataEnd());
    BinaryInpStream shortInp(&shortSource);
    EXPECT_THROW(ReadRaw(shortInp, std::span<Int16>(more)), KelException);
}

TEST(ElementRules, BoundsAreWrittenOnlyWhenStrictlyBeyond) {
    IPoint low(5, 5), high(5, 5);
    // Each coordinate moves on its own: low goes from (5, 5) to (3, 5) and (3, 2), high to (5, 7)
    // and (6, 7). Neither result is one of the points given.
    for (IPoint p : {IPoint(3, 7), IPoint(6, 2), IPoint(5, 5)}) {
        LowerBound(low, p);
        UpperBound(high, p);
    }
    EXPECT_EQ(low, IPoint(3, 2));
    EXPECT_EQ(high, IPoint(6, 7));
    // An equal coordinate is kept: the positive zero stays.
    DPoint zero(0.0, 0.0);
    LowerBound(zero, DPoint(-0.0, -0.0));
    EXPECT_FALSE(std::signbit(zero.first) || std::signbit(zero.second));
    // A comparison with NaN is false, so the second coordinate keeps its zero and a NaN does not
    // replace a bound already collected.
    UpperBound(zero, DPoint(-0.0, nan64));
    EXPECT_FALSE(std::signbit(zero.first) || std::isnan(zero.second));
}

TEST(ElementRules, RectanglesAsDoubleRanges) {
    constexpr Float64 big = std::numeric_limits<Float64>::max();
    // Reversed to the extreme, so that taking in ordinary points with LowerBound and UpperBound
    // leaves just the bounds of those points.
    const DRect empty(DPoint(big, big), DPoint(-big, -big));
    EXPECT_EQ(AsDRect(FRect(FPoint(3, 3), FPoint(1, 1))), empty);
    EXPECT_EQ(AsDRect(FRect(FPoint(1, 3), FPoint(2, 1))), empty);
    EXPECT_EQ(AsDRect(DRect(DPoint(nan64, 0), DPoint(1, 1))), empty);
    EXPECT_EQ(AsDRect(IRect(IPoint(1, -2), IPoint(4, 5))), DRect(DPoint(1, -2), DPoint(4, 5)));
    EXPECT_EQ(AsDRect(SRect(SPoint(2, 2), SPoint(2, 2))), DRect(DPoint(2, 2), DPoint(2, 2)));
    // Corners are widened as plain numbers: 0xFFFF gives 65535 here, where convert would give
    // -9999.
    EXPECT_EQ(AsDRect(WRect(WPoint(0, 0), WPoint(0xFFFF, 0xFFFF))), DRect(DPoint(0, 0), DPoint(65535, 65535)));
}

TEST(ElementRules, Cardinality) {
    struct Row {
        IRect rect;
        UInt32 count;
    };
    // A side that is zero or reversed makes the count 0, while four undefined coordinates give
    // 0xFFFFFFFF. The first row is 3 * 4 = 12.
    const Row rows[] = {
        {IRect(IPoint(1, 1), IPoint(4, 5)), 12},
        {IRect(IPoint(5, 5), IPoint(5, 9)), 0},
        {IRect(IPoint(5, 5), IPoint(3, 9)), 0},
        {IRect(IPoint(0, 9), IPoint(5, 1)), 0},
        {IRect(IPoint(-9999, -9999), IPoint(-9999, -9999)), 0xFFFFFFFF},
        {IRect(IPoint(-70000, 0), IPoint(0, 1)), 70000},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Cardinality(row.rect), row.count) << AsText(row.rect).c_str();
    EXPECT_EQ(Cardinality(SRect(SPoint(-20000, -20000), SPoint(-19999, 20000))), 40000u);
    // 0x10000 * 0xFFFF still fits 32 bits. One more column, as in the last check, makes 2^32,
    // which must be reported and not wrap to 0.
    EXPECT_EQ(Cardinality(URect(UPoint(0, 0), UPoint(0x10000, 0xFFFF))), 0xFFFF0000u);
    EXPECT_EQ(Cardinality(WRect(WPoint(0xFFFF, 0xFFFF), WPoint(0xFFFF, 0xFFFF))), 0xFFFFFFFFu);

    EXPECT_NE(
        test::TextOf([] { Cardinality(IRect(IPoint(0, 0), IPoint(70000, 70000))); }).find("Overflow in multiplication"),
        std::string::npos);
    EXPECT_NE(test::TextOf([] {
                  Cardinality(URect(UPoint(0, 0), UPoint(0x10000, 0x10000)));
              }).find("Overflow in multiplication"),
              std::string::npos);
}

TEST(ElementRules, RangeIndexRunsAlongTheSecondCoordinate) {
    const IRect box(IPoint(1, 1), IPoint(4, 5));
    // The index is the first offset times the number of columns plus the second offset: (2 - 1) *
    // 4 + (3 - 1) = 6.
    EXPECT_EQ(GetRangeIndex(box, IPoint(2, 3)), 6u);
    EXPECT_EQ(GetRangeIndex(box, IPoint(1, 1)), 0u);
    EXPECT_EQ(GetRangeIndex(box, IPoint(3, 4)), 11u);
    EXPECT_EQ(GetRangeIndex(box, IPoint(4, 3)), c_NoPosition);
    EXPECT_EQ(GetRangeIndex(box, IPoint(2, 0)), c_NoPosition);
    // Inside the rectangle, only the point with both coordinates undefined has no index.
    const IRect low(IPoint(-10000, -10000), IPoint(0, 0));
    EXPECT_EQ(GetRangeIndex(low, IPoint(-9999, -9999)), c_NoPosition);
    EXPECT_EQ(GetRangeIndex(low, IPoint(-9999, -5)), 1u * 10000 + 9995);

    for (UInt32 i = 0; i != 12; ++i)
        EXPECT_EQ(GetRangeIndex(box, GetRangeValue(box, i)), i);
    // The way back divides by the four columns: 6 / 4 is 1 with remainder 2, and adding that to
    // (1, 1) gives (2, 3).
    EXPECT_EQ(GetRangeValue(box, 6), IPoint(2, 3));
    EXPECT_EQ(GetRangeValue(box, 12), UNDEFINED_VALUE<IPoint>());
    EXPECT_EQ(GetRangeValue(IRect(IPoint(5, 5), IPoint(5, 9)), 0), UNDEFINED_VALUE<IPoint>());

    // More than 32767 columns: the column count is unsigned.
    const SRect wide(SPoint(0, -20000), SPoint(2, 20000));
    EXPECT_EQ(GetRangeValue(wide, 40000), SPoint(1, -20000));
    EXPECT_EQ(GetRangeIndex(wide, SPoint(1, -20000)), 40000u);
    const URect upper(UPoint(0xFFFFFFF0, 0), UPoint(0xFFFFFFF2, 3));
    EXPECT_EQ(GetRangeValue(upper, 4), UPoint(0xFFFFFFF1, 1));
    EXPECT_EQ(GetRangeIndex(upper, UPoint(0xFFFFFFF1, 1)), 4u);
}

TEST(ElementRules, PointAtIndexOfAnUndefinedRectangleIsUndefined) {
    // All four coordinates undefined: the count is the undefined count but there are no columns to divide by.
    const IRect nowhere = UNDEFINED_VALUE<IRect>();
    EXPECT_EQ(Cardinality(nowhere), 0xFFFFFFFFu);
    // Indexes 0 and 7 are both below the count of 0xFFFFFFFF, so comparing with the count alone
    // would let them reach a division by zero columns.
    EXPECT_EQ(GetRangeValue(nowhere, 0), UNDEFINED_VALUE<IPoint>());
    EXPECT_EQ(GetRangeValue(nowhere, 7), UNDEFINED_VALUE<IPoint>());
    EXPECT_EQ(GetRangeValue(UNDEFINED_VALUE<SRect>(), 0), UNDEFINED_VALUE<SPoint>());
    EXPECT_EQ(GetRangeIndex(nowhere, IPoint(1, 1)), c_NoPosition);
    // The size is worked out before a point is returned, so even index 0 fails when the count
    // overflows.
    EXPECT_NE(test::TextOf([] {
                  GetRangeValue(IRect(IPoint(0, 0), IPoint(70000, 70000)), 0);
              }).find("Overflow in multiplication"),
              std::string::npos);
}

namespace {
/// The text that WriteValues gives inside one element of an XML document.
template <typename Values>
std::string ValuesText(Values values) {
    VectorOutStreamBuff buffer;
    {
        // The closing tag is written when the element goes out of scope, so this block has to end
        // before the buffer is read. The element is declared after the stream and is therefore
        // destroyed first, while the stream still exists.
        OutStream_XML out(&buffer, "");
        XML_OutElement tile(out, "tile", "");
        WriteValues(out, values);
    }
    const std::string all(buffer.view());
    const std::size_t begin = all.find("<tile>") + 6, end = all.find("\n</tile>"); // the closing tag starts a line
    return begin <= end && end != std::string::npos ? all.substr(begin, end - begin) : all;
}
} // namespace

TEST(ElementRules, ValuesOfARangeAsText) {
    EXPECT_EQ(ValuesText(View(std::vector<UInt8>{1, 255, 3})), "1,null,3");
    EXPECT_EQ(ValuesText(View(std::vector<Float64>{-9999.0, 2.5})), "null,2.5");
    // An empty string leaves nothing between its commas, while an undefined one is written as
    // null, so the two stay distinct.
    EXPECT_EQ(ValuesText(View(std::vector<SharedStr>{SharedStr("ab"), SharedStr(""), SharedStr::Undefined()})),
              "ab,,null");
    EXPECT_EQ(ValuesText(View(std::vector<SPoint>{{1, 2}, {-9999, -9999}})), "{1, 2},null");
    EXPECT_EQ(ValuesText(View(std::vector<Int32>{})), "");
    std::vector<UInt32> blocks(1, 0);
    bit_sequence<1, UInt32> flags(blocks.data(), 3);
    flags[1] = Bool(1);
    EXPECT_EQ(ValuesText(bit_sequence<1, const UInt32>(flags)), "0,1,0");
}

// A point of an integer point type read or written as a number goes through its index in the range of its values.
TEST(ElementRules, PointsAsNumbersThroughTheirIndex) {
    // First coordinates 10 and 11 with second coordinates 20 to 24 make ten points, indexed 0 to
    // 9. (11, 22) has index 1 * 5 + 2 = 7.
    const SRect values(SPoint(10, 20), SPoint(12, 25));
    // A point outside gets c_NoPosition, which convert treats as an undefined index and turns into
    // -9999.0.
    const auto read = [&](SPoint p) { return convert<Float64>(GetRangeIndex(values, p)); };
    // A negative or undefined number becomes the largest UInt32, which is past the ten points, so
    // GetRangeValue answers with the undefined point.
    const auto write = [&](Float64 v) { return GetRangeValue(values, convert<UInt32>(v)); };
    EXPECT_EQ(read(SPoint(11, 22)), 7.0);
    EXPECT_EQ(read(SPoint(12, 20)), -9999.0);
    EXPECT_EQ(read(UNDEFINED_VALUE<SPoint>()), -9999.0);
    EXPECT_EQ(write(9.0), SPoint(11, 24));
    EXPECT_EQ(write(10.0), UNDEFINED_VALUE<SPoint>());
    EXPECT_EQ(write(-0.5), UNDEFINED_VALUE<SPoint>());
    EXPECT_EQ(write(-9999.0), UNDEFINED_VALUE<SPoint>());
    EXPECT_EQ(convert<UInt8>(GetRangeIndex(values, SPoint(11, 24))), 9);
    EXPECT_EQ(convert<Int32>(GetRangeIndex(values, SPoint(9, 24))), -9999);
}
