/*
 * Checks how a ValueWrap box turns values of many types into text and back, and that the formatted
 * streams and the free conversion functions agree with it. The templates in the unnamed namespace
 * do the round trips: ExpectText uses the box alone, while ExpectEveryWriter sends a value through
 * stream, function and box and then hands the text to ExpectEveryReader, which reads it back by
 * three routes. The tests supply pairs of value and text, and add the cases where text is cut,
 * missing, malformed or out of range. They share the global g_cfgColFirst, which has to be false
 * again after the test that sets it.
 */
#include "core/objects/ValueWrap.h"
#include "core/errors/KelException.h"
#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"
#include "support/ErrorText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kel;
using kel::test::ErrorOf;
using ::testing::HasSubstr;

namespace {

/// The value's text, its length and reading the text back.
template <typename T>
void ExpectText(const T& value, const char* text) {
    // Many calls share the checks below, so a failure has to name the text it belongs to.
    SCOPED_TRACE(text);
    ValueWrap<T> box(value);
    EXPECT_STREQ(box.AsString().c_str(), text);
    // The size leaves out the terminator: "null" counts 4, while AsCharArray needs a buffer of 5
    // for it.
    EXPECT_EQ(box.AsCharArraySize(), std::strlen(text));
    ValueWrap<T> back;
    back.AssignFromCharPtr(text);
    // Undefined numbers pass here too, because their marker is an ordinary value such as -9999
    // that equals itself, unlike a NaN.
    EXPECT_EQ(back.Get(), value);
}

// T has to be named by the caller, as it cannot be deduced from the text.
template <typename T>
T Read(const char* text) {
    ValueWrap<T> box;
    box.AssignFromCharPtr(text);
    return box.Get();
}

/// Every reader of a single value takes text to value: the formatted stream, its text conversion and the boxed
/// value.
template <typename T>
void ExpectEveryReader(const char* text, T value) {
    SCOPED_TRACE(text);
    MemoInpStreamBuff buff(text, nullptr);
    FormattedInpStream inp(&buff);
    T fromStream{};
    inp >> fromStream;
    EXPECT_EQ(fromStream, value);
    T converted{};
    AssignValueFromCharPtr(converted, text);
    EXPECT_EQ(converted, value);
    EXPECT_EQ(Read<T>(text), value);
}

/// Every writer of a single value gives text, also as the bounds of a range, and every reader takes it back.
template <typename T>
void ExpectEveryWriter(T value, const char* text) {
    SCOPED_TRACE(text);
    VectorOutStreamBuff buff;
    FormattedOutStream out(&buff);
    out << value;
    EXPECT_EQ(buff.view(), text);
    // The longest texts passed in are 20 characters, such as "-9223372036854775808", so 40 leaves
    // room for the terminator.
    char chars[40];
    EXPECT_TRUE(AsCharArray(value, chars, sizeof chars));
    EXPECT_STREQ(chars, text);
    ValueWrap<T> box(value);
    EXPECT_STREQ(box.AsString().c_str(), text);
    EXPECT_TRUE(box.AsCharArray(chars, sizeof chars));
    EXPECT_STREQ(chars, text);
    // For types outside Numbers this branch is discarded at compile time, so Range<T> need not
    // exist for them.
    if constexpr (IsInList<T>(Numbers{})) {
        // The blank after the parenthesis is part of the text of a range: 254 gives "[254, 254) ".
        std::string range = std::string("[") + text + ", " + text + ") ";
        EXPECT_STREQ(ValueWrap<Range<T>>(Range<T>(value, value)).AsString().c_str(), range.c_str());
        EXPECT_EQ(Read<Range<T>>(range.c_str()), Range<T>(value, value));
    }
    ExpectEveryReader(text, value);
}

} // namespace

TEST(ValueWrap, TextFormsOfEveryFamily) {
    ExpectText<UInt64>(~UInt64(0), "null");
    ExpectText<UInt64>(~UInt64(0) - 1, "18446744073709551614");
    // -9999 does not fit in eight bits, so Int8 marks undefined with its lowest value, and -127 is
    // the lowest that is written in digits.
    ExpectText<Int8>(-128, "null");
    ExpectText<Int8>(-127, "-127");
    ExpectText<Int16>(-9999, "null");
    ExpectText<Float64>(0.1, "0.1");
    ExpectText<Float32>(1.5f, "1.5");
    ExpectText<Bool>(Bool(1), "True");
    ExpectText<UInt4>(UInt4(9), "9");
    ExpectText<SharedStr>(SharedStr("some text"), "some text");
    ExpectText<TokenID>(TokenID("SomeToken"), "SomeToken");
    ExpectText<SPoint>(SPoint(-9999, 3), "{null, 3}");
    ExpectText<DPoint>(DPoint(1.5, -2), "{1.5, -2}");
    ExpectText<DPolygon>(DPolygon{DPoint(1, 2), DPoint(3, 4)}, "{2: {1, 2} {3, 4}}");
    ExpectText<FPolygon>(FPolygon{}, "{0:}");
    // A default range runs from the highest value to the lowest. For UInt8 the highest is 255,
    // which is also the undefined value, so the first bound is written as null.
    ExpectText<Range<UInt8>>(Range<UInt8>(), "[null, 0) ");
    ExpectText<Range<UInt8>>(UNDEFINED_VALUE<Range<UInt8>>(), "[null, null) ");
    ExpectText<IRect>(IRect(IPoint(1, 2), IPoint(3, 4)), "[{1, 2}, {3, 4}) ");
    ExpectText<Void>(Void{}, "");

    EXPECT_STREQ(ValueWrap<TokenID>(TokenID::GetUndefinedID()).AsString().c_str(), "null");
    EXPECT_FALSE(ValueWrap<SharedStr>().AsString().has_ptr()); // empty text: no array
    EXPECT_TRUE(ValueWrap<SharedStr>(SharedStr::Undefined()).AsString().IsDefined());
}

TEST(ValueWrap, ColumnFirstSwapsPointText) {
    g_cfgColFirst = true;
    // The std::string copies the characters, as the temporary that AsString returns is gone after
    // this statement.
    std::string written = ValueWrap<IPoint>(IPoint(2, 5)).AsString().c_str();
    IPoint read = Read<IPoint>("{5, 2}");
    // The setting is global, so it is put back before the checks and the other tests write points
    // in the usual order.
    g_cfgColFirst = false;
    EXPECT_EQ(written, "{5, 2}");
    EXPECT_EQ(read, IPoint(2, 5));
}

TEST(ValueWrap, AsCharArrayCutsOrRefusesAtTheBufferEnd) {
    char buffer[16];
    // The filler shows whether a call writes past the size it was given.
    auto fill = [&] { std::memset(buffer, 'x', sizeof buffer); };

    ValueWrap<Int16> undefined(-9999);
    fill();
    // Four bytes hold "null" without its terminator: the characters are written, the answer is
    // false and the fifth byte keeps its 'x'.
    EXPECT_FALSE(undefined.AsCharArray(buffer, 4));
    // The length is given explicitly because the cut text has no terminator to stop at.
    EXPECT_EQ(std::string(buffer, 5), "nullx");
    EXPECT_TRUE(undefined.AsCharArray(buffer, 5));
    EXPECT_STREQ(buffer, "null");

    ValueWrap<UInt32> number(123);
    fill();
    EXPECT_FALSE(number.AsCharArray(buffer, 3));
    EXPECT_EQ(std::string(buffer, 4), "123x");
    EXPECT_TRUE(number.AsCharArray(buffer, 4));
    EXPECT_STREQ(buffer, "123");

    ValueWrap<SharedStr> text(SharedStr("abc"));
    EXPECT_FALSE(text.AsCharArray(buffer, 3));
    EXPECT_TRUE(text.AsCharArray(buffer, 4));
    EXPECT_STREQ(buffer, "abc");

    // Stream-written types raise when the text does not fit, and answer false when only the terminator misses.
    ValueWrap<IPoint> point(IPoint(1, 2)); // "{1, 2}": six characters
    EXPECT_THAT(ErrorOf([&] { point.AsCharArray(buffer, 5); }),
                HasSubstr("Stream MemoOutStreamBuff has exception 'unexpected end of stream'"));
    EXPECT_FALSE(point.AsCharArray(buffer, 6));
    EXPECT_TRUE(point.AsCharArray(buffer, 7));
    EXPECT_STREQ(buffer, "{1, 2}");

    // An empty buffer may be given as a null pointer.
    EXPECT_FALSE(number.AsCharArray(nullptr, 0));
    EXPECT_FALSE(text.AsCharArray(nullptr, 0));

    ValueWrap<Void> nothing;
    EXPECT_FALSE(nothing.AsCharArray(nullptr, 0));
    EXPECT_FALSE(nothing.AsCharArray(buffer, 0));
    // The text of Void is empty, so one byte for the terminator is enough and zero bytes are too
    // few.
    EXPECT_TRUE(nothing.AsCharArray(buffer, 1));
    EXPECT_STREQ(buffer, "");
}

TEST(ValueWrap, AsFloat64OnlyForNumbers) {
    EXPECT_EQ(ValueWrap<UInt4>(UInt4(9)).AsFloat64(), 9);
    // An undefined number is not translated: its marker comes out as a plain number, here 2^32 -
    // 1, so a caller has to test IsNull first.
    EXPECT_EQ(ValueWrap<UInt32>(UNDEFINED_VALUE<UInt32>()).AsFloat64(), 4294967295.0);
    EXPECT_EQ(ValueWrap<Int32>(UNDEFINED_VALUE<Int32>()).AsFloat64(), -9999);
    EXPECT_EQ(ValueWrap<Float32>(0.5f).AsFloat64(), 0.5);
    EXPECT_THAT(ErrorOf([] { ValueWrap<Bool>().AsFloat64(); }), HasSubstr("Illegal Abstract Error: Bool::AsFloat64"));
    EXPECT_THAT(ErrorOf([] { ValueWrap<SPoint>().AsFloat64(); }), HasSubstr("SPoint::AsFloat64"));
    EXPECT_THAT(ErrorOf([] { ValueWrap<SharedStr>().AsFloat64(); }), HasSubstr("String::AsFloat64"));
}

TEST(ValueWrap, NumbersReadUnreadableTextAsUndefined) {
    // The leading blank is skipped, but 300 exceeds 255 and gives the undefined value, not the
    // remainder 44.
    EXPECT_EQ(Read<UInt8>(" 300"), 255);
    EXPECT_EQ(Read<UInt16>(" 300"), 300);
    EXPECT_EQ(Read<Int16>("-40000"), -9999);
    EXPECT_EQ(Read<Int32>("+5"), 5);
    EXPECT_EQ(Read<Int32>("abc"), -9999);
    // A minus sign makes the text unreadable for an unsigned type; it does not wrap around.
    EXPECT_EQ(Read<UInt32>("-1"), UNDEFINED_VALUE<UInt32>());
    EXPECT_EQ(Read<UInt32>("99999999999"), UNDEFINED_VALUE<UInt32>());
    EXPECT_EQ(Read<UInt64>("18446744073709551614"), ~UInt64(0) - 1);
    EXPECT_EQ(Read<Float32>("1e39"), -9999.0f);
    // Reading stops after the number, and what follows it is ignored.
    EXPECT_EQ(Read<Float64>("2.5e3 and more"), 2500.0);
    // Four bits hold 0 to 15 and leave no value for undefined, so text that does not fit gives 0.
    EXPECT_EQ(Read<UInt4>("16"), UInt4(0));
    EXPECT_EQ(Read<UInt4>(" 7"), UInt4(7));
    EXPECT_EQ(Read<UInt2>("x"), UInt2(0));
    EXPECT_EQ(Read<Bool>("t"), Bool(1));
    EXPECT_EQ(Read<Bool>("False"), Bool(0));
    EXPECT_EQ(Read<Bool>(" True"), Bool(0)); // no blanks are skipped

    // A range stops where it ends, even inside a longer text.
    const char* digits = "12345";
    ValueWrap<UInt32> part;
    part.AssignFromCharPtrs(digits, digits + 2);
    EXPECT_EQ(part.Get(), 12u);
    // Starts as true, so that the change to false by an empty text can be seen.
    ValueWrap<Bool> empty(Bool(1));
    empty.AssignFromCharPtrs(digits, digits);
    EXPECT_EQ(empty.Get(), Bool(0));
}

TEST(ValueWrap, NumberTextIsTheSameInStreamsBoxesAndShapes) {
    ExpectEveryWriter<UInt8>(254, "254");
    ExpectEveryWriter<UInt8>(255, "null");
    ExpectEveryWriter<Int8>(-127, "-127");
    ExpectEveryWriter<Int8>(-128, "null");
    ExpectEveryWriter<UInt16>(65534, "65534");
    // Int16 marks undefined with -9999, so its lowest value is an ordinary number, unlike that of
    // Int8.
    ExpectEveryWriter<Int16>(-32768, "-32768");
    ExpectEveryWriter<Int16>(-9999, "null");
    ExpectEveryWriter<UInt32>(4294967294u, "4294967294");
    // Written as a subtraction because 2147483648 does not fit in an int before the minus is
    // applied.
    ExpectEveryWriter<Int32>(-2147483647 - 1, "-2147483648");
    ExpectEveryWriter<UInt64>(~UInt64(0) - 1, "18446744073709551614");
    ExpectEveryWriter<UInt64>(~UInt64(0), "null");
    ExpectEveryWriter<Int64>(-9223372036854775807ll - 1, "-9223372036854775808");
    ExpectEveryWriter<Float32>(0.333333f, "0.333333");
    ExpectEveryWriter<Float32>(1.5e10f, "1.5E+10");
    ExpectEveryWriter<Float32>(-9999.0f, "null");
    ExpectEveryWriter<Float64>(0.1, "0.1");
    ExpectEveryWriter<Float64>(123456789000.0, "1.23456789E+11");
    ExpectEveryWriter<Float64>(-1.25e-300, "-1.25E-300");
    ExpectEveryWriter<Float64>(-9999.0, "null");
    ExpectEveryWriter<UInt4>(UInt4(15), "15");
    ExpectEveryWriter<UInt2>(UInt2(3), "3");
    ExpectEveryWriter<Bool>(Bool(1), "True");
    ExpectEveryWriter<Bool>(Bool(0), "False");

    // Texts that no writer makes read alike everywhere too.
    ExpectEveryReader<UInt8>("300", 255);
    // Unsigned types refuse a plus sign as well, while the signed type below accepts it.
    ExpectEveryReader<UInt8>("+7", 255);
    ExpectEveryReader<Int8>("+7", 7);
    ExpectEveryReader<Int16>("-40000", -9999);
    ExpectEveryReader<UInt16>("70000", 65535);
    ExpectEveryReader<UInt32>("-1", 4294967295u);
    ExpectEveryReader<UInt32>("4294967296", 4294967295u);
    ExpectEveryReader<Int64>("9223372036854775808", -9999);
    // Just above the largest Float32, about 3.4e38, so the result is undefined and not infinity.
    ExpectEveryReader<Float32>("3.5e38", -9999.0f);
    ExpectEveryReader<Float32>("+.5", 0.5f);
    ExpectEveryReader<Float64>("1e400", -9999.0);
    ExpectEveryReader<Float64>("-2.5E3", -2500.0);
    ExpectEveryReader<Float64>("nul", -9999.0);
    ExpectEveryReader<UInt4>("16", UInt4(0));
    ExpectEveryReader<UInt2>(" 2", UInt2(2));
    ExpectEveryReader<UInt2>("null", UInt2(0));
}

TEST(ValueWrap, StringsAndTokensFromText) {
    ValueWrap<TokenID> token(TokenID("x"));
    const char* text = "abc";
    // Equal pointers give the empty token, which is defined and differs from the undefined one.
    token.AssignFromCharPtrs(text, text);
    EXPECT_EQ(token.Get(), TokenID::GetEmptyID());
    EXPECT_FALSE(token.IsNull());
    EXPECT_TRUE(ValueWrap<TokenID>(TokenID::GetUndefinedID()).IsNull());

    ValueWrap<SharedStr> str;
    // A null pointer makes the string undefined, whereas "" makes it empty but defined. Its size
    // is then 0, not the 4 of an undefined number.
    str.AssignFromCharPtr(nullptr);
    EXPECT_TRUE(str.IsNull());
    EXPECT_EQ(str.AsCharArraySize(), 0u);
    str.AssignFromCharPtr("");
    EXPECT_FALSE(str.IsNull());
    // With a null end the text runs up to its terminator.
    str.AssignFromCharPtrs(text + 1, nullptr);
    EXPECT_STREQ(str.Get().c_str(), "bc");

    // Only strings take a missing text.
    EXPECT_THAT(ErrorOf([] { ValueWrap<UInt32>().AssignFromCharPtr(nullptr); }), HasSubstr("Precondition"));
}

TEST(ValueWrap, UndefinedShapes) {
    EXPECT_TRUE(ValueWrap<Void>().IsNull());
    // A polygon without points counts as null; a single point, even a default one, makes it
    // defined.
    EXPECT_TRUE(ValueWrap<DPolygon>().IsNull());
    EXPECT_FALSE(ValueWrap<DPolygon>(DPolygon{DPoint()}).IsNull());
    EXPECT_TRUE(ValueWrap<SRect>(UNDEFINED_VALUE<SRect>()).IsNull());
    SRect oneCoordinate = UNDEFINED_VALUE<SRect>();
    // One defined coordinate out of four is enough to make a rectangle not null, and the same goes
    // for a point.
    oneCoordinate.second.second = 4;
    EXPECT_FALSE(ValueWrap<SRect>(oneCoordinate).IsNull());
    EXPECT_FALSE(ValueWrap<SPoint>(SPoint(-9999, 3)).IsNull());
    EXPECT_TRUE(ValueWrap<SPoint>(UNDEFINED_VALUE<SPoint>()).IsNull());

    ValueWrap<Range<Float64>> range;
    // The default range is inverted, from the highest value to the lowest, but its bounds are not
    // undefined, so it is not null.
    EXPECT_FALSE(range.IsNull());
    EXPECT_EQ(range.Get().first, std::numeric_limits<Float64>::max());
    EXPECT_EQ(range.Get().second, -std::numeric_limits<Float64>::max());
    EXPECT_EQ(ValueWrap<Int32>().Get(), 0);
    EXPECT_EQ(ValueWrap<TokenID>().Get(), TokenID::GetEmptyID());
}

TEST(ValueWrap, MalformedShapeTextRaisesAndKeepsWhatWasRead) {
    ValueWrap<IPoint> point;
    EXPECT_THAT(ErrorOf([&] { point.AssignFromCharPtr("{7; 8}"); }),
                HasSubstr("FormattedInpStream expected ',' but got ';'"));
    // The first coordinate is stored before the separator is checked, and the error does not undo
    // it.
    EXPECT_EQ(point.Get().first, 7);

    ValueWrap<DPolygon> polygon;
    // A line break may separate points, and text after the closing brace is left unread.
    polygon.AssignFromCharPtr("{2: {1, 2}\n {3, 4}} trailing text");
    EXPECT_EQ(polygon.Get(), (DPolygon{DPoint(1, 2), DPoint(3, 4)}));
    EXPECT_THAT(ErrorOf([&] { polygon.AssignFromCharPtr("{3: {1, 2}}"); }), HasSubstr("expected '{' but got '}'"));
    // The count promised three points but one was there. It has replaced the two from the earlier
    // text, so a failed read does not restore the old value.
    EXPECT_EQ(polygon.Get().size(), 1u);

    // A damaged count asks for four billion points: it fails on the missing points without reserving them.
    EXPECT_THAT(ErrorOf([&] { polygon.AssignFromCharPtr("{4000000000: {1, 2}}"); }), HasSubstr("expected '{'"));

    ValueWrap<Range<UInt16>> range;
    // 70000 exceeds 65535, so that bound alone becomes undefined; the other is still read and no
    // error is raised.
    range.AssignFromCharPtr("[70000, 5)");
    EXPECT_EQ(range.Get(), Range<UInt16>(65535, 5));
    ValueWrap<FPoint> fpoint;
    fpoint.AssignFromCharPtr("{1e39, 2}");
    EXPECT_EQ(fpoint.Get(), FPoint(-9999, 2));
}
