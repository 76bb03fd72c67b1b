/*
 * Checks the text streams from single tokens up to typed values. The helpers wrap a string in a
 * memory buffer, read or write through a formatted stream and return plain strings for comparison.
 * The token tests cover comments, quoting, line counting and the end of the input; the value tests
 * cover ranges, undefined values and output format, and finally that written text reads back as
 * the same value. An undefined number is an ordinary value reserved for that purpose, such as
 * -9999 for Int32, and is written as "null".
 */
#include "core/streams/FormattedStream.h"
#include "core/errors/KelException.h"
#include "core/streams/FileBuffers.h"
#include "core/streams/MemoryBuffers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace kel;
using Type = FormattedInpStream::TokenType;

namespace {

std::string Text(CharPtrRange r) {
    return std::string(r.begin(), r.end());
}

/// Every token of a text, with its kind, up to the end.
std::vector<std::pair<Type, std::string>> Tokens(const std::string& text) {
    MemoInpStreamBuff buff(text.data(), text.data() + text.size());
    FormattedInpStream inp(&buff);
    std::vector<std::pair<Type, std::string>> result;
    while (true) {
        CharPtrRange token;
        Type type = inp.NextToken(token);
        if (type == Type::End)
            return result;
        // The token is a range that owns no characters, so its text is copied before the next call
        // to NextToken.
        result.emplace_back(type, Text(token));
    }
}

template <typename T>
T ReadFrom(const std::string& text, std::string* rest = nullptr) {
    MemoInpStreamBuff buff(text.data(), text.data() + text.size());
    FormattedInpStream inp(&buff);
    T value{};
    inp >> value;
    // Collects what the read left behind, which shows exactly where it stopped. Reading "12.5" as
    // an integer, for example, leaves ".5".
    if (rest) {
        rest->clear();
        for (; !inp.AtEnd(); inp.Advance())
            rest->push_back(inp.CurrChar());
    }
    return value;
}

template <typename T>
std::string Written(T value) {
    // The stream writes into a growing memory buffer, whose view is copied before the buffer goes
    // away.
    VectorOutStreamBuff buff;
    FormattedOutStream out(&buff);
    out << value;
    return std::string(buff.view());
}

} // namespace

TEST(FormattedInpStream, CutsTokensAndSkipsComments) {
    using Tokens_t = std::vector<std::pair<Type, std::string>>;
    struct Case {
        std::string text;
        Tokens_t tokens;
    } cases[] = {
        {"  // a comment\n x1_y", {{Type::Identifier, "x1_y"}}},
        {"/* a * b **/ 7.5e-3", {{Type::Number, "7.5e-3"}}},
        {"a/b", {{Type::Identifier, "a"}, {Type::Other, "/"}, {Type::Identifier, "b"}}},
        {"/**/ x /", {{Type::Identifier, "x"}, {Type::Other, "/"}}},
        {"-12.5E+3x -", {{Type::Number, "-12.5E+3"}, {Type::Identifier, "x"}, {Type::Number, "-"}}},
        {"-e3 -.E-x --",
         {{Type::Number, "-e3"},
          {Type::Number, "-.E-"},
          {Type::Identifier, "x"},
          {Type::Number, "-"},
          {Type::Number, "-"}}},
        {"\"x\\ty\\\"z\\\\", {{Type::DoubleQuoted, "x\ty\"z\\"}}}, // cut off by the end: no error
        {"'it''s' ''", {{Type::SingleQuoted, "it's"}, {Type::SingleQuoted, ""}}},
        {"f(1,2); /* open comment",
         {{Type::Identifier, "f"},
          {Type::Other, "("},
          {Type::Number, "1"},
          {Type::Other, ","},
          {Type::Number, "2"},
          {Type::Other, ")"},
          {Type::Other, ";"}}},
    };
    // A minus sign starts a number even without digits, so "-" and "-e3" are Number tokens and
    // their validity is left to the conversion. A number ends at the first character that cannot
    // continue it, which splits "-.E-x" before the x. Double quotes take backslash escapes, single
    // quotes a doubled quote. An open comment swallows the rest of the input without an error.
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(FormattedInpStream, CountsLinesAndColumns) {
    std::string text = "  // comment\n x1_y\n\n  z";
    MemoInpStreamBuff buff(text.data(), text.data() + text.size());
    FormattedInpStream inp(&buff);
    CharPtrRange token;
    inp.NextToken(token);
    EXPECT_EQ(Text(token), "x1_y");
    EXPECT_EQ(inp.GetLineNr(), 2u);
    inp.NextToken(token);
    EXPECT_EQ(inp.GetLineNr(), 4u);
    EXPECT_EQ(inp.GetColNr(), 3u); // z is the third character of its line
}

TEST(FormattedInpStream, EndOfMemoryIsEmptyAndEndOfFileIsTheFillerByte) {
    CharPtrRange token;
    // A null end pointer lets the buffer run up to the terminating zero of the text.
    MemoInpStreamBuff memory("x", nullptr);
    FormattedInpStream fromMemory(&memory);
    fromMemory.NextToken(token);
    EXPECT_EQ(fromMemory.NextToken(token), Type::End);
    EXPECT_TRUE(token.empty());

    test::TempFolder folder;
    // The quote is left open on purpose, so that the token runs into the end of the file.
    test::PutFile(folder / "t.txt", "x \"abc");
    FileInpStreamBuff file(SharedStr((folder / "t.txt").c_str()), nullptr, false);
    FormattedInpStream fromFile(&file);
    EXPECT_EQ(fromFile.NextToken(token), Type::Identifier);
    // The quoted text runs into the byte that the file buffer delivers past its end.
    EXPECT_EQ(fromFile.NextToken(token), Type::End);
    EXPECT_EQ(Text(token), "\xFF");

    // The filler byte ends a word too, instead of becoming part of the file's last word.
    test::PutFile(folder / "w.txt", "x abc");
    FileInpStreamBuff words(SharedStr((folder / "w.txt").c_str()), nullptr, false);
    FormattedInpStream wordStream(&words);
    EXPECT_EQ(Text(wordStream.NextWord()), "x");
    EXPECT_EQ(Text(wordStream.NextWord()), "abc");
    EXPECT_EQ(Text(wordStream.NextWord()), "\xFF");
}

TEST(FormattedInpStream, EachStreamKeepsItsOwnTokenText) {
    MemoInpStreamBuff a("first", nullptr), b("second", nullptr);
    FormattedInpStream inpA(&a), inpB(&b);
    CharPtrRange tokenA, tokenB;
    // Both tokens are read before either is checked. With token text shared between streams, the
    // second read would overwrite the first result.
    inpA.NextToken(tokenA);
    inpB.NextToken(tokenB);
    EXPECT_EQ(Text(tokenA), "first");
    EXPECT_EQ(Text(tokenB), "second");
}

TEST(FormattedInpStream, ReadsWordsUpToDelimiters) {
    MemoInpStreamBuff buff("  abc,\"q r\" 'x' end;", nullptr);
    FormattedInpStream inp(&buff);
    EXPECT_EQ(Text(inp.NextWord()), "abc");
    // The delimiter that ends a word stays the current character. The caller has to step over it
    // with Advance before asking for the next word.
    EXPECT_EQ(inp.CurrChar(), ',');
    inp.Advance();
    EXPECT_EQ(Text(inp.NextWord()), "q r");
    EXPECT_EQ(Text(inp.NextWord()), "x");
    EXPECT_EQ(Text(inp.NextWord()), "end");
    EXPECT_EQ(inp.CurrChar(), ';');
    inp.Advance();
    // At the end the range is undefined and not merely empty, so a caller can tell the end from an
    // empty word.
    EXPECT_FALSE(inp.NextWord().IsDefined());
}

TEST(FormattedInpStream, ExpectedTextMustFollow) {
    MemoInpStreamBuff good(" (x)", nullptr);
    FormattedInpStream inp(&good);
    // Blanks before the expected text are skipped and its characters consumed, so the stream now
    // stands on the ')'.
    inp >> "(x";
    EXPECT_EQ(inp.CurrChar(), ')');

    // The message never holds a zero byte: the end of the input and a zero byte are named.
    struct Case {
        // A std::string carries its length, which the case with a leading zero byte needs; a plain
        // pointer would make that text look empty.
        std::string text;
        const char* message;
    } cases[] = {
        {"  [", "FormattedInpStream expected '(' but got '['"},
        {"  ", "FormattedInpStream expected '(' but got the end of the input"},
        {std::string("\0(", 2), "FormattedInpStream expected '(' but got '\\0'"},
    };
    for (const Case& c : cases) {
        MemoInpStreamBuff bad(c.text.data(), c.text.data() + c.text.size());
        FormattedInpStream wrong(&bad);
        try {
            wrong >> "(";
            ADD_FAILURE() << c.message;
        } catch (const KelException& e) {
            EXPECT_EQ(e.GetAsText().view(), c.message);
        }
    }
}

TEST(FormattedValues, ReadFromStreams) {
    std::string rest;
    // 255 is the undefined value of UInt8, so a number out of range and an undefined one read the
    // same. Int16 does this with -9999, while -32768 remains an ordinary value.
    EXPECT_EQ(ReadFrom<UInt8>("300"), 255);
    EXPECT_EQ(ReadFrom<Int16>("-40000"), -9999);
    EXPECT_EQ(ReadFrom<Int16>(" -32768"), -32768);
    // 16 does not fit in four bits and becomes 0, a value that a valid text can give as well.
    EXPECT_EQ(UInt8(ReadFrom<UInt4>("16")), 0);
    EXPECT_EQ(UInt8(ReadFrom<UInt2>("3")), 3);
    // A full "null" is consumed, as the next case shows. Here reading stops after the 'n', and the
    // result is undefined too.
    EXPECT_EQ(ReadFrom<Int32>("nil", &rest), -9999);
    EXPECT_EQ(rest, "il");
    EXPECT_EQ(ReadFrom<UInt32>("null,", &rest), 0xFFFFFFFFu);
    EXPECT_EQ(rest, ",");
    EXPECT_EQ(ReadFrom<UInt32>("4294967296"), 0xFFFFFFFFu); // beyond 32 bits
    EXPECT_EQ(ReadFrom<UInt32>("-1"), 0xFFFFFFFFu);
    EXPECT_EQ(ReadFrom<Int32>("+7 x", &rest), 7);
    EXPECT_EQ(rest, " x");
    EXPECT_EQ(ReadFrom<Int32>("12.5", &rest), 12);
    EXPECT_EQ(rest, ".5");
    // One below the largest UInt64, which is itself the undefined value, so this is the highest
    // number that can be read.
    EXPECT_EQ(ReadFrom<UInt64>("18446744073709551614"), 18446744073709551614ull);
    EXPECT_EQ(ReadFrom<Int64>("-9000000000"), -9000000000ll);
    EXPECT_EQ(ReadFrom<Float64>("-2.5E3)", &rest), -2500.0);
    EXPECT_EQ(rest, ")");
    EXPECT_EQ(ReadFrom<Float64>("1e400"), -9999.0);
    EXPECT_EQ(ReadFrom<Float32>("1e39"), -9999.0f);
    // Just above the largest Float32, about 3.4028E+38. The two cases below must still be
    // accepted, the second after rounding its extra digits.
    EXPECT_EQ(ReadFrom<Float32>("3.5E+38"), -9999.0f);
    EXPECT_EQ(ReadFrom<Float32>("3.4028235E+38"), std::numeric_limits<Float32>::max());
    EXPECT_EQ(ReadFrom<Float32>("-3.40282347E+38"), -std::numeric_limits<Float32>::max());
    EXPECT_EQ(ReadFrom<Float32>("0.25"), 0.25f);
    EXPECT_EQ(ReadFrom<Float64>("abc"), -9999.0);
}

TEST(FormattedValues, NamesReadAsTokensAndTheUndefinedNameWritesNull) {
    // Names that differ in letter case alone are equal, and the name ends at the first blank.
    EXPECT_EQ(ReadFrom<TokenID>("  FormattedTokenName rest"), TokenID("formattedtokenname"));
    EXPECT_STREQ(ReadFrom<TokenID>("'quoted name'").GetStr(), "quoted name");
    std::string rest;
    EXPECT_EQ(ReadFrom<TokenID>("", &rest).GetNr(), 0u);
    EXPECT_EQ(ReadFrom<TokenID>("  ", &rest).GetNr(), 0u);
    EXPECT_EQ(Written(TokenID::GetUndefinedID()), "null");
    // Four characters with a zero in the middle and no terminator, so the length has to come from
    // the two pointers.
    const char zero[] = {'f', 't', 0, 'x'};
    EXPECT_EQ(Written(TokenID(zero, zero + 4)), "ft"); // a name is written up to a zero byte
}

TEST(FormattedValues, BoolTakesACapitalTFromAStreamAndEitherCaseFromText) {
    // The stream accepts the capital T alone, so "true" in lower case reads as false without an
    // error.
    EXPECT_FALSE(bool(ReadFrom<Bool>("true")));
    EXPECT_TRUE(bool(ReadFrom<Bool>("T")));
    EXPECT_TRUE(bool(ReadFrom<Bool>(" True")));
    EXPECT_FALSE(bool(ReadFrom<Bool>("False")));
    EXPECT_FALSE(bool(ReadFrom<Bool>("1")));
    Bool b;
    AssignValueFromCharPtr(b, "true");
    EXPECT_TRUE(bool(b));
    AssignValueFromCharPtr(b, "FALSE");
    EXPECT_FALSE(bool(b));
    AssignValueFromCharPtr(b, "TRUE");
    EXPECT_TRUE(bool(b));
    AssignValueFromCharPtr(b, " true"); // the text conversion skips no blanks
    EXPECT_FALSE(bool(b));
    // A null range is accepted as empty text and gives false.
    AssignValueFromCharPtrs(b, nullptr, nullptr);
    EXPECT_FALSE(bool(b));
}

TEST(FormattedValues, TextConversionsTakeTheLeadingNumber) {
    Int32 i;
    AssignValueFromCharPtr(i, "  -17abc");
    EXPECT_EQ(i, -17);
    AssignValueFromCharPtr(i, "null");
    EXPECT_EQ(i, -9999);
    const char text[] = "12345";
    UInt16 u;
    // The end pointer stops the conversion after "123", although more digits follow in memory.
    AssignValueFromCharPtrs(u, text, text + 3);
    EXPECT_EQ(u, 123);
    Float64 d;
    AssignValueFromCharPtr(d, "3.5e2");
    EXPECT_EQ(d, 350.0);
    UInt4 small;
    AssignValueFromCharPtr(small, "15");
    EXPECT_EQ(UInt8(small), 15);
}

TEST(FormattedValues, WriteAndFormat) {
    EXPECT_EQ(Written(0.1), "0.1");
    // Nine significant digits are written, so 1/3 does not read back as exactly the same Float64.
    EXPECT_EQ(Written(1.0 / 3), "0.333333333");
    EXPECT_EQ(Written(-9999.0), "null");
    EXPECT_EQ(Written(1e10f), "1E+10");
    EXPECT_EQ(Written(1.5e-7), "1.5E-07");
    EXPECT_NE(Written(std::numeric_limits<Float64>::quiet_NaN()).find("NAN"), std::string::npos); // NaN is defined
    EXPECT_EQ(Written(std::numeric_limits<UInt64>::max()), "null");
    // For Int8 the undefined value is -128, since -9999 does not fit; -127 is therefore the lowest
    // number that is written as one.
    EXPECT_EQ(Written(Int8(-128)), "null");
    EXPECT_EQ(Written(Int8(-127)), "-127");
    EXPECT_EQ(Written(UInt32(4000000000u)), "4000000000");
    EXPECT_EQ(Written(Bool(true)), "True");
    EXPECT_EQ(Written(UInt4(15)), "15");

    char buffer[8];
    // The size includes the terminating zero: "12345" needs 6 bytes and "null", below, needs 5.
    // Text that does not fit is reported by the result.
    EXPECT_FALSE(AsCharArray(UInt32(12345), buffer, 5));
    EXPECT_TRUE(AsCharArray(UInt32(12345), buffer, 6));
    EXPECT_STREQ(buffer, "12345");
    EXPECT_TRUE(AsCharArray(Int32(-9999), buffer, 5));
    EXPECT_STREQ(buffer, "null");
    EXPECT_FALSE(AsCharArray(Int32(-9999), buffer, 4));
}

TEST(FormattedValues, WrittenValuesReadBack) {
    // Sends a value through both ways back, the stream and the conversion from text, because these
    // are separate functions that must agree.
    auto check = [](auto value) {
        using T = decltype(value);
        std::string text = Written(value);
        EXPECT_EQ(ReadFrom<T>(text), value) << text;
        T fromText;
        AssignValueFromCharPtr(fromText, text.c_str());
        EXPECT_EQ(fromText, value) << text;
    };
    check(UInt32(0));
    check(UInt32(0xFFFFFFFE));
    // Written as a subtraction because 2147483648 does not fit in an int, so the lowest value has
    // no direct literal.
    check(Int32(-2147483647 - 1));
    // The undefined values go out as "null" and must come back as the same number; UInt8(255) and
    // Float32(-9999) below test this as well.
    check(Int16(-9999));
    check(UInt8(255));
    check(Int8(127));
    check(UInt64(1) << 63);
    check(Int64(-1234567890123ll));
    // Has nine digits, as many as are written, so the comparison can be exact.
    check(Float64(123456789.0));
    check(Float64(-1.25e-300));
    check(Float32(3.25e38f));
    check(Float32(-9999.0f));
    check(UInt2(2));
}
