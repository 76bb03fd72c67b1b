/*
 * Pins down half-open ranges of numbers and points: their counts, the mapping between values and
 * indices, coordinate conversion, and the text and byte forms. The unsigned types tested use their
 * largest value as undefined, while Int16, Int32 and Float64 use -9999; conversions carry one over
 * to the other, and text writes it as null. Where an operation has to fail, TextOf runs it and
 * returns the error text for comparison.
 */
#include "tree/units/UnitRange.h"

#include "core/streams/MemoryBuffers.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <string>

using namespace kel;
using kel::test::TextOf;

namespace {

template <typename T>
std::string Text(const Range<T>& range) {
    return std::string(RangeAsString(range).view());
}
// Gives the form meant for saving and reading back, where Text gives the display form, which may
// round.
template <typename T>
std::string ExactText(const Range<T>& range) {
    return std::string(RangeAsExactString(range).view());
}

} // namespace

TEST(UnitRangeCount, UnsignedRangesCountTheirLengthAndKnowUndefinedAndEmpty) {
    EXPECT_EQ(Cardinality(Range<UInt32>(3, 5)), 2u);
    // A reversed range counts as empty; a plain unsigned subtraction would wrap round to a huge
    // count.
    EXPECT_EQ(Cardinality(Range<UInt32>(5, 3)), 0u);
    // Both bounds hold the undefined value, so the count is undefined and not 0, although the
    // bounds are equal.
    EXPECT_EQ(Cardinality(Range<UInt32>(0xFFFFFFFF, 0xFFFFFFFF)), c_UndefinedCount);
    EXPECT_EQ(Cardinality(Range<UInt8>(255, 255)), c_UndefinedCount);
    EXPECT_EQ(Cardinality(Range<UInt8>(7, 3)), 0u);
    // 65535 is also the undefined value of UInt16, but as the upper bound of a defined range it
    // counts as an ordinary number.
    EXPECT_EQ(Cardinality(Range<UInt16>(0, 65535)), 65535u);
    // A UInt64 range longer than a 32-bit count is undefined, not its low 32 bits.
    EXPECT_EQ(Cardinality(Range<UInt64>(0, (UInt64(1) << 32) + 5)), c_UndefinedCount);
    // Only the length has to fit in 32 bits; the bounds themselves may lie far beyond.
    EXPECT_EQ(Cardinality(Range<UInt64>(UInt64(1) << 40, (UInt64(1) << 40) + 7)), 7u);
}

TEST(UnitRangeCount, RectanglesCountRowsTimesColumnsAndRefuseMoreThan32Bits) {
    EXPECT_EQ(Cardinality(IRect(IPoint(0, 0), IPoint(2, 3))), 6u);
    EXPECT_EQ(Cardinality(IRect(IPoint(0, 0), IPoint(0, 3))), 0u);
    // 70000 * 70000 is 4,900,000,000, above the largest 32-bit count of 4,294,967,295, and has to
    // raise an error instead of wrapping.
    EXPECT_NE(TextOf([] { Cardinality(IRect(IPoint(0, 0), IPoint(70000, 70000))); }).find("Overflow in multiplication"),
              std::string::npos);
    // 16-bit extents are taken in 64 bits: the whole SPoint plane has 2^32 - 2^17 + 1 cells.
    EXPECT_EQ(Cardinality(SRect(SPoint(-32768, -32768), SPoint(32767, 32767))), 65535u * 65535u);
}

TEST(UnitRangeIndex, OrdinalValuesAndIndicesInvertEachOther) {
    const Range<UInt32> r(10, 20);
    EXPECT_EQ(GetValueAtIndex(r, 3), 13u);
    EXPECT_EQ(GetIndexOfValue(r, UInt32(13)), 3u);
    // The upper bound is exclusive, so 20 has no index.
    EXPECT_EQ(GetIndexOfValue(r, UInt32(20)), c_NoPosition);
    EXPECT_EQ(GetIndexOfValue(r, UInt32(9)), c_NoPosition);
    EXPECT_EQ(GetIndexOfValue(Range<UInt32>(0, 0xFFFFFFFF), UInt32(0xFFFFFFFF)), c_NoPosition);
    // A missing index maps to the undefined value of the type, which is 255 for UInt8.
    EXPECT_EQ(GetValueAtIndex(Range<UInt8>(0, 10), c_NoPosition), UInt8(255));
}

TEST(UnitRangeIndex, PointsNumberRowByRowWithTheColumnRunningFastest) {
    const WRect r(WPoint(10, 20), WPoint(12, 25));
    // The rectangle has 5 columns, so the index is (11 - 10) * 5 + (23 - 20) = 8. The way back is
    // 8 / 5 = 1 row and 8 % 5 = 3 columns from the first corner.
    EXPECT_EQ(GetIndexOfValue(r, WPoint(11, 23)), 8u);
    EXPECT_EQ(GetValueAtIndex(r, 8), WPoint(11, 23));
    EXPECT_EQ(GetIndexOfValue(r, WPoint(12, 20)), c_NoPosition);
    EXPECT_EQ(GetValueAtIndex(SRect(SPoint(0, 0), SPoint(3, 3)), c_NoPosition), SPoint(-9999, -9999));
    // A wide SPoint rectangle: the index is computed in 64 bits, not in 16.
    const SRect wide(SPoint(-30000, -30000), SPoint(30000, 30000));
    // The row offset is 1 + 30000 and the column offset 2 + 30000, with 60000 cells to a row. The
    // result, 1,800,090,002, fits in the 32-bit index although even the row width exceeds Int16.
    EXPECT_EQ(GetIndexOfValue(wide, SPoint(1, 2)), 60000u * 30001u + 30002u);
    // No columns: no index and no division by zero.
    EXPECT_EQ(GetValueAtIndex(IRect(IPoint(0, 5), IPoint(10, 5)), 0), IPoint(-9999, -9999));
}

TEST(UnitRangeCorners, CornersAreOrderedCoordinateByCoordinate) {
    // Each coordinate is ordered on its own, so the resulting corners {2, 1} and {5, 7} need not
    // be either of the given points.
    EXPECT_EQ(SpannedRect(IPoint(5, 1), IPoint(2, 7)), IRect(IPoint(2, 1), IPoint(5, 7)));
    const FRect maxF = MaxRange<FPoint>();
    // The lower corner is the most negative float. The standard library's numeric_limits min for
    // float is the smallest positive normal value and would be wrong here.
    EXPECT_EQ(maxF.first, FPoint(-3.4028235e38f, -3.4028235e38f));
    EXPECT_EQ(maxF.second, FPoint(3.4028235e38f, 3.4028235e38f));
    EXPECT_EQ(MaxRange<Int16>(), Range<Int16>(-32768, 32767));
    EXPECT_EQ(MaxRange<UInt8>(), Range<UInt8>(0, 255));
}

TEST(UnitRangeCorners, CoordinatesConvertWithTheirUndefinedValues) {
    // Coordinates convert separately: 40000 does not fit Int16 and becomes undefined, while -5 is
    // kept.
    EXPECT_EQ(ConvertPoint<Int16>(IPoint(40000, -5)), SPoint(-9999, -5));
    EXPECT_EQ(ConvertPoint<UInt16>(IPoint(40000, -5)), WPoint(40000, 0xFFFF));
    EXPECT_EQ(ConvertPoint<Int32>(WPoint(0xFFFF, 7)), IPoint(-9999, 7));
    // The first coordinate is too large for Int32 and the second is the undefined UInt32; both end
    // as -9999.
    EXPECT_EQ(ConvertPoint<Int32>(UPoint(0x80000000u, 0xFFFFFFFFu)), IPoint(-9999, -9999));
    EXPECT_EQ(ConvertPoint<UInt32>(IPoint(-9999, -3)), UPoint(0xFFFFFFFFu, 0xFFFFFFFFu));
    // Conversion from floating point drops the fraction toward zero, so -0.5 gives 0. RoundedCoord
    // below gives -1 for the same value.
    EXPECT_EQ(ConvertPoint<Int32>(DPoint(-0.5, 1.7)), IPoint(0, 1));
    EXPECT_EQ(ConvertPoint<Int32>(DPoint(3e9, 4.2)), IPoint(-9999, 4));
    EXPECT_EQ(ConvertPoint<Float64>(UPoint(0xFFFFFFFFu, 4000000000u)), DPoint(-9999.0, 4000000000.0));
    // The flag picks the direction: false rounds down and true rounds up, so 3.2 becomes 4.
    // Undefined and out-of-range values still become the undefined value of the target type.
    EXPECT_EQ(RoundedCoord<Int32>(0.5, false), 0);
    EXPECT_EQ(RoundedCoord<Int32>(3.2, true), 4);
    EXPECT_EQ(RoundedCoord<Int32>(-0.5, false), -1);
    EXPECT_EQ(RoundedCoord<UInt16>(-9999.0, false), UInt16(0xFFFF));
    EXPECT_EQ(RoundedCoord<Int16>(40000.0, true), Int16(-9999));
}

TEST(UnitRangeText, RangesReadAndWriteTheirTextForm) {
    EXPECT_EQ(Text(Range<UInt32>(0, 10)), "[0, 10) ");
    EXPECT_EQ(Text(Range<UInt32>()), "[null, 0) ");
    EXPECT_EQ(Text(IRect(IPoint(1, 2), IPoint(3, 4))), "[{1, 2}, {3, 4}) ");
    // Writing ends with a space, but reading does not require it and also skips extra spaces
    // between the parts.
    for (const char* text : {"[0, 10) ", "[0, 10)", " [ 0,  10)"}) {
        Range<UInt32> r;
        RangeFromString(text, r);
        EXPECT_EQ(r, Range<UInt32>(0, 10)) << text;
    }
    Range<UInt32> reversed;
    // Reversed bounds are kept as written, neither swapped nor refused; Cardinality counts such a
    // range as empty.
    RangeFromString("[100, 0)", reversed);
    EXPECT_EQ(reversed, Range<UInt32>(100, 0));
    IRect rect;
    RangeFromString("[{1, 2}, {3, 4})", rect);
    EXPECT_EQ(rect, IRect(IPoint(1, 2), IPoint(3, 4)));
    Range<Int32> broken;
    // The semicolon stands where the comma belongs, so reading fails after the first bound has
    // already been stored in the caller's range.
    EXPECT_NE(TextOf([&] { RangeFromString("[1; 2)", broken); }), "");
    EXPECT_EQ(broken.first, 1); // what was read before the fault stays
}

TEST(UnitRangeText, ABoundThatTheTypeCannotHoldFails) {
    // Read as the undefined value it would give the unit another count than the text asks for.
    Range<UInt8> small;
    EXPECT_EQ(TextOf([&] { RangeFromString("[0, 300)", small); }), "Range bound 300 lies outside the values of UInt8");
    Range<Int8> negative;
    EXPECT_EQ(TextOf([&] { RangeFromString("[-200, 5)", negative); }),
              "Range bound -200 lies outside the values of Int8");
    Range<UInt32> wide;
    // 4294967296 is one more than the largest UInt32.
    EXPECT_NE(TextOf([&] { RangeFromString("[0, 4294967296)", wide); }), "");
    // The largest values, the undefined value written as its number and null still read.
    Range<UInt8> full;
    // 255 is accepted as a number although it is also the undefined value, so the range check must
    // test whether the type can hold it and not whether the result is undefined.
    RangeFromString("[0, 255)", full);
    EXPECT_EQ(full, Range<UInt8>(0, 255));
    Range<UInt8> open;
    RangeFromString("[null, 7)", open);
    EXPECT_EQ(open, Range<UInt8>(255, 7));
    Range<Int16> signedRange;
    RangeFromString("[-32768, 32767)", signedRange);
    EXPECT_EQ(signedRange, Range<Int16>(-32768, 32767));
}

TEST(UnitRangeText, ACornerCoordinateThatTheTypeCannotHoldFails) {
    // Read as the undefined coordinate it left a grid empty: [{0, 0}, {2, 40000}) gave no cells at all.
    struct Case {
        const char* text;
        const char* message;
    };
    // The rows put the fault in an upper and in a lower corner; the last one is just one past the
    // largest Int16.
    const Case cases[] = {
        {"[{0, 0}, {2, 40000})", "Range bound 40000 lies outside the values of Int16"},
        {"[{-40000, 0}, {2, 3})", "Range bound -40000 lies outside the values of Int16"},
        {"[{0, 0}, {2, 32768})", "Range bound 32768 lies outside the values of Int16"},
    };
    for (const Case& c : cases) {
        SRect rect;
        EXPECT_EQ(TextOf([&] { RangeFromString(c.text, rect); }), c.message) << c.text;
    }
    WRect unsignedRect;
    EXPECT_EQ(TextOf([&] { RangeFromString("[{0, 0}, {2, 70000})", unsignedRect); }),
              "Range bound 70000 lies outside the values of UInt16");
    // ConvertPoint would quietly turn -1 into the undefined value; reading text has to refuse it.
    EXPECT_NE(TextOf([&] { RangeFromString("[{0, -1}, {2, 3})", unsignedRect); }), "");
    IRect wide;
    EXPECT_NE(TextOf([&] { RangeFromString("[{0, 0}, {1, 2147483648})", wide); }), "");
    // The extremes of the type, the undefined value written as its number and null still read.
    SRect full;
    RangeFromString("[{-32768, -20000}, {32767, 20000})", full);
    EXPECT_EQ(full, SRect(SPoint(-32768, -20000), SPoint(32767, 20000)));
    SRect open;
    // null and -9999 are two spellings of the same undefined coordinate.
    RangeFromString("[{null, -9999}, {2, 3})", open);
    EXPECT_EQ(open, SRect(SPoint(-9999, -9999), SPoint(2, 3)));
    WRect top;
    RangeFromString("[{0, 0}, {65535, 65535})", top);
    EXPECT_EQ(top, WRect(WPoint(0, 0), WPoint(65535, 65535)));
    DRect floats;
    // The text that fails for SRect is read here without error, since the limit comes from the
    // coordinate type and not from the syntax.
    RangeFromString("[{0, 0}, {2, 40000})", floats);
    EXPECT_EQ(floats, DRect(DPoint(0, 0), DPoint(2, 40000)));
}

TEST(UnitRangeText, SavedFloatBoundsReadBackExactly) {
    // Bounds that the display text rounds are saved in their shortest exact text.
    const Range<Float64> fine(0.1 + 0.2, 1.0 / 3.0);
    EXPECT_EQ(Text(fine), "[0.3, 0.333333333) ");
    const std::string exact = ExactText(fine);
    EXPECT_EQ(exact, "[0.30000000000000004, 0.3333333333333333) ");
    Range<Float64> back;
    RangeFromString(exact.c_str(), back);
    // Compared exactly on purpose: one lost bit would make a saved range differ from the one in
    // memory.
    EXPECT_EQ(back, fine);
    // Bounds whose display text is exact keep it; an integral bound keeps a point or an exponent.
    EXPECT_EQ(ExactText(Range<Float64>(1.5, 100)), Text(Range<Float64>(1.5, 100)));
    const std::string big = ExactText(Range<Float64>(123456789012.0, -9999));
    EXPECT_NE(big.find("123456789012"), std::string::npos) << big;
    EXPECT_NE(big.find_first_of(".eE"), std::string::npos) << big;
    // The undefined value is written as null in the exact form as well, not as the number -9999.
    EXPECT_NE(big.find("null"), std::string::npos) << big;
    Range<Float64> bigBack;
    RangeFromString(big.c_str(), bigBack);
    EXPECT_EQ(bigBack.first, 123456789012.0);
    const DRect points(DPoint(0.1 + 0.2, 1), DPoint(2, 3));
    DRect pointsBack;
    // The temporary string lives until the end of the full statement, so its c_str() is valid for
    // the whole call.
    RangeFromString(std::string(RangeAsExactString(points).view()).c_str(), pointsBack);
    EXPECT_EQ(pointsBack, points);
}

TEST(UnitRangeBytes, RangesRoundTripThroughTheirNativeBytes) {
    VectorOutStreamBuff buffer;
    BinaryOutStream out(&buffer);
    WriteRangeBytes(out, Range<UInt16>(3, 0x1234));
    WriteRangeBytes(out, SRect(SPoint(-1, 2), SPoint(3, 4)));
    // Two bounds of 2 bytes, then four coordinates of 2 bytes, with no type or length in between.
    // ASSERT ends the test here on a wrong size, before single bytes are indexed.
    ASSERT_EQ(buffer.GetDataSize(), 4u + 8u);
    // Bytes 0 and 1 hold the lower bound 3; bytes 2 and 3 hold 0x1234 with its low byte first, so
    // the test expects a little-endian machine.
    EXPECT_EQ(UInt8(buffer.GetData()[2]), 0x34); // lower first, each in memory order
    EXPECT_EQ(UInt8(buffer.GetData()[3]), 0x12);
    MemoInpStreamBuff source(buffer.GetData(), buffer.GetDataEnd());
    BinaryInpStream inp(&source);
    Range<UInt16> r;
    SRect s;
    // The bytes do not say what they contain, so reading must use the same types in the same order
    // as writing.
    ReadRangeBytes(inp, r);
    ReadRangeBytes(inp, s);
    EXPECT_EQ(r, Range<UInt16>(3, 0x1234));
    EXPECT_EQ(s, SRect(SPoint(-1, 2), SPoint(3, 4)));
}

TEST(UnitTileLimit, AtMost131071Tiles) {
    // 131071 is 2^17 - 1 and the largest number accepted; 2^17 itself, the number named in the
    // message, is already refused.
    EXPECT_NO_THROW(CheckNrTiles(131071));
    EXPECT_EQ(TextOf([] { CheckNrTiles(131072); }),
              "The requested number of 131072 tiles exceeds the Tarkel limit of 131072");
}
