/*
 * Checks how values are written as text and read back, how the undefined value shows itself in
 * each type, and how small values are packed into bit sequences. Text goes through AsText, while
 * the reading tests call AssignFromText and look at either the value or the error raised. Writing
 * and reading share g_cfgColFirst, a global that swaps the two coordinates of a point, so tests
 * that set it do so through ColFirst.
 */
#include "core/errors/KelException.h"
#include "core/values/ValueTraits.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kel;

namespace {

/// Sets the column-first flag for one test and restores it afterwards.
struct ColFirst {
    explicit ColFirst(bool on) { g_cfgColFirst = on; }
    // Sets the flag to false, the state that the other expectations here count on. The object must
    // be a named local: a temporary would end, and switch the flag off, within its own statement.
    ~ColFirst() { g_cfgColFirst = false; }
};

template <typename T>
std::string Text(const T& v) {
    return std::string(AsText(v).view());
}

} // namespace

TEST(ShapesText, NumbersWriteNullOnlyForTheUndefinedValue) {
    EXPECT_EQ(Text(~UInt64(0)), "null");
    // One below the largest value is an ordinary number; only the largest itself stands for
    // undefined in this type.
    EXPECT_EQ(Text(~UInt64(0) - 1), "18446744073709551614");
    // The undefined value depends on the type: the lowest value for Int8, but -9999 for Float64,
    // as below.
    EXPECT_EQ(Text(Int8(-128)), "null");
    EXPECT_EQ(Text(Int8(-127)), "-127");
    EXPECT_EQ(Text(Float64(-9999)), "null");
    EXPECT_EQ(Text(Float64(0.1)), "0.1");
    EXPECT_EQ(Text(Float32(1.5e10f)), "1.5E+10");
    // Not a number is a defined value, distinct from the undefined -9999.
    EXPECT_TRUE(IsDefined(std::nan("")));
    EXPECT_NE(Text(std::nan("")), "null");
    EXPECT_EQ(Text(Bool(1)), "True");
    EXPECT_EQ(Text(UInt4(15)), "15");
    EXPECT_EQ(Text(Void{}), "");
    EXPECT_EQ(Text(Undefined{}), "null");
    EXPECT_EQ(Text(SharedStr()), "");
    EXPECT_EQ(Text(SharedStr::Undefined()), "null");
    EXPECT_EQ(Text(TokenID::GetUndefinedID()), "null");
}

TEST(ShapesText, PointsRangesAndPolygonsWriteTheirForms) {
    EXPECT_EQ(Text(SPoint(-9999, 3)), "{null, 3}");
    // One undefined coordinate does not make the point undefined, although that coordinate is
    // written as null.
    EXPECT_TRUE(IsDefined(SPoint(-9999, 3)));
    EXPECT_EQ(Text(IPoint(2, 5)), "{2, 5}");
    // A default range runs from the largest value to the lowest. For UInt8 the largest, 255, is
    // also the undefined value, hence the null; the range counts as defined because its end is 0.
    EXPECT_EQ(Text(Range<UInt8>()), "[null, 0) ");
    EXPECT_TRUE(IsDefined(Range<UInt8>()));
    EXPECT_EQ(Text(UNDEFINED_VALUE<Range<UInt8>>()), "[null, null) ");
    EXPECT_FALSE(IsDefined(UNDEFINED_VALUE<Range<UInt8>>()));
    EXPECT_EQ(Text(IRect(IPoint(1, 2), IPoint(3, 4))), "[{1, 2}, {3, 4}) ");
    EXPECT_EQ(Text(IndexRange<UInt32>::undefined()), "[null, null) ");
    EXPECT_EQ(Text(FPolygon{FPoint(1, 2), FPoint(3, 4)}), "{2: {1, 2} {3, 4}}");
    EXPECT_EQ(Text(DPolygon{}), "{0:}");
    ColFirst flag(true);
    EXPECT_EQ(Text(IPoint(2, 5)), "{5, 2}");
    EXPECT_EQ(Text(DPolygon{DPoint(1, 2)}), "{1: {2, 1}}");
}

TEST(ShapesText, ReadingFollowsTheTypesLimits) {
    // Takes the start value by copy and returns it after reading, so a case can also show what
    // happens to earlier contents.
    auto read = [](auto v, const char* text) {
        AssignFromText(v, CharPtrRange(text, text + std::strlen(text)));
        return v;
    };
    // A number above the range of an unsigned coordinate ends at 65535. An overflow in a signed or
    // floating type gives the undefined value instead, as the cases for 1e39 and -40000 show.
    EXPECT_EQ(read(WPoint(), "{70000, 1}"), WPoint(65535, 1));
    EXPECT_EQ(read(FPoint(), "{1e39, 2}"), FPoint(-9999, 2));
    EXPECT_EQ(read(SPoint(), " { null,  -7 }"), SPoint(-9999, -7));
    EXPECT_EQ(read(UInt8(), "300"), UInt8(255));
    EXPECT_EQ(read(Int16(), "-40000"), Int16(-9999));
    EXPECT_EQ(read(Int8(), "-9999"), Int8(-128));
    EXPECT_EQ(read(Int32(), "+12"), 12);
    EXPECT_EQ(read(UInt64(), "18446744073709551614"), ~UInt64(0) - 1);
    EXPECT_EQ(read(Float64(), "null"), -9999.0);
    // 16 needs a fifth bit and gives 0. The leading space does no harm, as the 3 in the next case
    // shows.
    EXPECT_EQ(read(UInt4(), " 16"), UInt4(0));
    EXPECT_EQ(read(UInt2(), " 3"), UInt2(3));
    EXPECT_EQ(read(Bool(), "true"), Bool(1));
    // Here the leading space does matter: the text no longer reads as true.
    EXPECT_EQ(read(Bool(), " True"), Bool(0));
    EXPECT_EQ(read(Bool(), ""), Bool(0));
    EXPECT_EQ(read(Range<Int32>(), "[-1, 4)"), Range<Int32>(-1, 4));
    EXPECT_EQ(read(DRect(), "[{1, 2}, {3.5, 4}) "), DRect(DPoint(1, 2), DPoint(3.5, 4)));
    EXPECT_EQ(read(IndexRange<UInt32>(), "[null, null)"), IndexRange<UInt32>::undefined());
    EXPECT_EQ(read(FPolygon(), "{2: {1, 2} {3, 4}}"), (FPolygon{FPoint(1, 2), FPoint(3, 4)}));
    // Starts with a point in the polygon, to show that reading replaces the contents and does not
    // add to them.
    EXPECT_EQ(read(FPolygon{FPoint(1, 1)}, "{0:}"), FPolygon{});
    EXPECT_EQ(read(SharedStr(), " a b"), SharedStr(" a b"));
    // Starts from the undefined token: empty text gives the empty token, which is a different
    // thing.
    EXPECT_EQ(read(TokenID::GetUndefinedID(), ""), TokenID::GetEmptyID());
    EXPECT_EQ(read(TokenID(), "ShapesToken"), TokenID("ShapesToken"));
    ColFirst flag(true);
    EXPECT_EQ(read(IPoint(), "{5, 2}"), IPoint(2, 5));
}

TEST(ShapesText, MissingLiteralsAndImpossibleCountsRaise) {
    auto fails = [](auto v, const char* text) {
        try {
            AssignFromText(v, CharPtrRange(text, text + std::strlen(text)));
        } catch (const KelException& e) {
            return std::string(e.what());
        }
        // Reached when nothing was raised. The empty text contains none of the expected messages,
        // so a missing error makes the test fail.
        return std::string();
    };
    EXPECT_NE(fails(IPoint(), "(1, 2}").find("expected '{' but got '('"), std::string::npos);
    // The space after the comma is part of the form and has to be there.
    EXPECT_NE(fails(IPoint(), "{1,2}").find("expected ' ' but got '2'"), std::string::npos);
    EXPECT_NE(fails(Range<UInt32>(), "[1, 2").find("expected ')' but got the end of the input"), std::string::npos);
    // An unreadable number takes nothing, so the literal after it is missing.
    EXPECT_NE(fails(IPoint(), "{x, 3}").find("expected ',' but got 'x'"), std::string::npos);
    // The count promises two points, so a second '{' is due where the closing brace stands.
    EXPECT_NE(fails(DPolygon(), "{2: {1, 2}}").find("expected '{' but got '}'"), std::string::npos);
}

TEST(ShapesText, DamagedPolygonCountsFailOnTheMissingPoint) {
    DPolygon polygon;
    std::string error;
    const char* text = "{4000000000: {1, 2}}";
    try {
        AssignFromText(polygon, CharPtrRange(text, text + std::strlen(text)));
    } catch (const KelException& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("expected '{' but got '}'"), std::string::npos);
    // What was read stays, and no room was taken for four billion points.
    EXPECT_EQ(polygon, DPolygon{DPoint(1, 2)});
    EXPECT_LE(polygon.capacity(), 16u);

    // Unreadable coordinates take no characters: the shortest point text still counts as a point.
    const char* bare = "{2:{, }{, }}";
    // The polygon still holds the point from before. Each "{, }" is four characters long, and its
    // coordinates come out undefined.
    AssignFromText(polygon, CharPtrRange(bare, bare + std::strlen(bare)));
    EXPECT_EQ(polygon, (DPolygon{UNDEFINED_VALUE<DPoint>(), UNDEFINED_VALUE<DPoint>()}));
}

TEST(Shapes, BitSequencesPackFromTheLowestBits) {
    UInt32 blocks[3] = {};
    bit_sequence<2, UInt32> twos(blocks, 40);
    // 40 elements of 2 bits are 80 bits, which need three blocks of 32.
    EXPECT_EQ(twos.nr_blocks(), 3u);
    twos[17] = UInt2(3);
    EXPECT_EQ(blocks[0], 0u);
    EXPECT_EQ(blocks[1], 0xCu); // bits 2 and 3 of the second block
    twos[16] = UInt2(1);
    twos[17] = UInt2(2); // neighbours keep their bits
    // Element 16 puts 1 in bits 0 and 1, element 17 puts 2 in bits 2 and 3: 1 + 2 * 4 = 9.
    EXPECT_EQ(blocks[1], 0x9u);
    bit_sequence<2, const UInt32> view = twos;
    EXPECT_EQ(UInt2(view[16]), UInt2(1));
    EXPECT_EQ(UInt2(view[17]), UInt2(2));

    bit_sequence<1, UInt32> bools(blocks, 64);
    bools[31] = Bool(1);
    EXPECT_EQ(blocks[0], 0x80000000u);
    // Uses the third block, which is still zero; eight elements of 4 bits fill it exactly. Element
    // k holds k at bit 4 * k, so the hexadecimal digits read from 7 down to 0.
    bit_sequence<4, UInt32> nibbles(blocks + 2, 8);
    UInt8 k = 0;
    for (auto it = nibbles.begin(); it != nibbles.end(); ++it)
        *it = UInt4(k++);
    EXPECT_EQ(blocks[2], 0x76543210u);
    EXPECT_EQ(nibbles.end() - nibbles.begin(), 8);
}

TEST(Shapes, DefaultsAndTheUndefinedTag) {
    static_assert(Range<Float32>().first == std::numeric_limits<Float32>::max());
    // The lowest float is the negated maximum; numeric_limits::min() would be the smallest
    // positive normal value.
    static_assert(Range<Float32>().second == -std::numeric_limits<Float32>::max());
    static_assert(SRect().first == SPoint(32767, 32767));
    Int32 i = Undefined();
    SharedStr s = Undefined();
    IPoint p = Undefined();
    EXPECT_EQ(i, -9999);
    EXPECT_FALSE(s.IsDefined());
    EXPECT_FALSE(IsDefined(p));
    EXPECT_FALSE(IsDefined(Void{}));
    EXPECT_FALSE(IsDefined(IndexRange<UInt32>::undefined()));
    // An empty range at 5 is defined, while the undefined range also has size 0, so the size
    // cannot tell the two apart.
    EXPECT_TRUE(IsDefined(IndexRange<UInt32>(5, 5)));
    EXPECT_EQ(IndexRange<UInt32>::undefined().size(), 0u);
}
