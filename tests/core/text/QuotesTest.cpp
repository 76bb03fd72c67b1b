/*
 * Tests quoting and unquoting in the single and double styles, then text conversions, printf-like
 * formatting and the making of a SharedStr from an element. Most quoting functions come in a form
 * for zero-terminated text and one for a pointer range, and the two differ in how they treat
 * embedded zeros and in tracing. FakeElement acts as source and target for the element forms, and
 * small variadic wrappers supply the argument lists that the formatting functions expect.
 */
#include "core/text/Quotes.h"
#include "core/errors/KelException.h"
#include "core/errors/MessageCapture.h"
#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"
#include "core/text/Format.h"
#include "core/text/TextConversions.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <string_view>
#include <typeinfo>

using namespace kel;
using namespace std::string_view_literals;

namespace {

/// Reads and writes like a string element of a sequence array.
struct FakeElement {
    std::string text;
    bool defined = true;
    const char* begin() const { return text.data(); }
    const char* end() const { return text.data() + text.size(); }
    bool IsDefined() const { return defined; }
    // Assigning also makes an undefined element defined, so code that fills one needs no second
    // call.
    void assign(const char* first, const char* last) {
        text.assign(first, last);
        defined = true;
    }
};

// The parameter type picks the two-pointer overload of SingleQuote or DoubleQuote, which carries
// text past an embedded zero.
SharedStr QuoteOf(std::string_view text, SharedStr (*f)(const char*, const char*)) {
    return f(text.data(), text.data() + text.size());
}

} // namespace

TEST(Quotes, Encoding) {
    struct Case {
        std::string_view text, single, dual;
    } cases[] = {
        {"it's", "'it''s'", "\"it's\""},
        {"a\"b", "'a\"b'", "\"a\\\"b\""},
        {"t\tn\n", "'t\\tn\\n'", "\"t\\tn\\n\""},
        {"back\\slash", "'back\\\\slash'", "\"back\\\\slash\""},
        {"z\0z"sv, "'z\\0z'", "\"z\\0z\""},
        {"cr\r", "'cr\r'", "\"cr\r\""},
        {"", "''", "\"\""},
    };
    // Both styles escape backslash, tab, newline and zero, and leave a carriage return as it is.
    // They differ in their own quote: the single style doubles it, the double style puts a
    // backslash before it.
    for (const auto& c : cases) {
        EXPECT_EQ(QuoteOf(c.text, SingleQuote).view(), c.single) << c.text;
        EXPECT_EQ(QuoteOf(c.text, DoubleQuote).view(), c.dual) << c.text;
    }
    EXPECT_EQ(SingleQuote("z\0z").view(), "'z'");          // a plain text ends at its zero
    EXPECT_EQ(SingleQuote(nullptr, nullptr).view(), "''"); // an empty element of a text array has no storage
}

TEST(Quotes, Decoding) {
    struct Case {
        std::string_view afterQuote, single, dual;
    } cases[] = {
        {"a''b'", "a'b", "a''b'"},
        {"a'b'", "a", "a'b'"},
        {"\\q", "q", "q"},
        {"x\\0y", "x\0y"sv, "x\0y"sv},
        {"\\n\\t\\\\", "\n\t\\", "\n\t\\"},
        {"a\\", "a", "a"},
        {"a\"\"b", "a\"\"b", "a"},
        {"\\\"x\"", "\"x\"", "\"x"},
    };
    for (const auto& c : cases) {
        SharedStr single, dual;
        // The Middle forms start after the opening quote and stop at the closing one or at the end
        // of the range. From a'b' the single style takes just a, while the double style sees
        // ordinary characters and takes all four.
        SingleUnQuoteMiddle(single, c.afterQuote.data(), c.afterQuote.data() + c.afterQuote.size());
        DoubleUnQuoteMiddle(dual, c.afterQuote.data(), c.afterQuote.data() + c.afterQuote.size());
        EXPECT_EQ(single.view(), c.single) << c.afterQuote;
        EXPECT_EQ(dual.view(), c.dual) << c.afterQuote;
    }
    // Whatever follows the closing quote is ignored, here the word tail.
    EXPECT_EQ(SingleUnQuote("'it''s' tail").view(), "it's");
    EXPECT_EQ(DoubleUnQuote("\"say \\\"hi\\\"\"").view(), "say \"hi\"");
    EXPECT_FALSE(SingleUnQuote("''").has_ptr()); // an empty result is the empty string
    std::string_view cut = "a\\";                // a backslash before a zero byte ends the text
    EXPECT_EQ(SingleUnQuoteMiddle(cut.data()).view(), "a");
}

TEST(Quotes, RoundTripThroughEitherStyle) {
    std::string_view text = "mixed 'single' \"double\" \\ \t\n\0 end"sv;
    SharedStr single = QuoteOf(text, SingleQuote), dual = QuoteOf(text, DoubleQuote), back;
    // The + 1 steps over the opening quote, which would otherwise be taken for the closing one and
    // give an empty result. The second decoding reuses back, so it also shows that old content is
    // replaced and not extended.
    SingleUnQuoteMiddle(back, single.begin() + 1, single.end());
    EXPECT_EQ(back.view(), text);
    DoubleUnQuoteMiddle(back, dual.begin() + 1, dual.end());
    EXPECT_EQ(back.view(), text);
}

TEST(Quotes, UnquoteRequiresTheQuotes) {
    try {
        SingleUnQuote("no quote");
        FAIL();
    } catch (const KelException& e) {
        // The message quotes the failed condition literally and then the call with its argument,
        // so rewording the condition or renaming str in SingleUnQuote breaks this test.
        EXPECT_NE(std::string(e.what()).find("str && *str == '\\''"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("while in SingleUnQuote::no quote"), std::string::npos) << e.what();
    }
    EXPECT_THROW(DoubleUnQuote(nullptr), KelException);
    FakeElement element;
    std::string_view one = "'", two = "''", quoted = "'a''b'", unclosed = "'ab";
    // a range of one quote character holds no closing quote: refused instead of read past its end
    EXPECT_THROW(SingleUnQuote(element, one.data(), one.data() + 1), KelException);
    EXPECT_THROW(SingleUnQuote(element, unclosed.data(), unclosed.data() + unclosed.size()), KelException);
    // Two quotes are the shortest range accepted, and they give an empty text.
    SingleUnQuote(element, two.data(), two.data() + 2);
    EXPECT_EQ(element.text, "");
    SingleUnQuote(element, quoted.data(), quoted.data() + quoted.size());
    EXPECT_EQ(element.text, "a'b");
    std::string_view dq = "\"x\"", oneDouble = "\"";
    EXPECT_THROW(DoubleUnQuote(element, oneDouble.data(), oneDouble.data() + 1), KelException);
    DoubleUnQuote(element, dq.data(), dq.data() + dq.size());
    EXPECT_EQ(element.text, "x");
}

TEST(Quotes, PlainUnquoteTracesItsCall) {
    // The capture has to exist before the first traced call, or the opening message would be
    // missed.
    kel::test::MessageCapture capture;
    EXPECT_EQ(DoubleUnQuote("\"x\"").view(), "x");
    FakeElement element;
    std::string_view range = "'y'";
    SingleUnQuote(element, range.data(), range.data() + range.size()); // the range forms trace nothing
    g_DebugStream->Flush();
    // This must be an assertion that ends the test, since the lines below index both messages.
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].severity, 0);
    EXPECT_EQ(capture.messages[0].text, capture.OwnLine("{ DoubleUnQuote::\"x\""));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; what follows the parenthesis is left open.
    EXPECT_EQ(capture.messages[1].text.rfind(capture.OwnLine("} DoubleUnQuote::\"x\" ("), 0), 0u)
        << capture.messages[1].text;
}

TEST(Quotes, ElementsAndStreams) {
    FakeElement element, undefined{"", false};
    EXPECT_EQ(AsDataStr(element).view(), "''");
    // Quoting does not keep the difference between undefined and empty: both become two quotes.
    EXPECT_EQ(AsDataStr(undefined).view(), "''");
    // The sv suffix keeps the zero, so the text has three characters; a plain literal would end
    // after the quote.
    element.text = std::string("a'\0"sv);
    EXPECT_EQ(AsDataStr(element).view(), "'a''\\0'");
    VectorOutStreamBuff buffer;
    FormattedOutStream out(&buffer);
    WriteDataString(out, element);
    DoubleQuote(out, "q\"");
    SingleQuote(out, "x");
    // The three writes follow each other without separators, each bringing its own quotes.
    EXPECT_EQ(std::string_view(buffer.GetData(), buffer.CurrPos()), "'a''\\0'\"q\\\"\"'x'");
    FakeElement target;
    SingleQuote(target, "ab", "ab" + 2);
    EXPECT_EQ(target.text, "'ab'");
}

TEST(TextConversions, HexRgbAndCase) {
    FakeElement element;
    AsHex(element, 0);
    EXPECT_EQ(element.text, "0");
    AsHex(element, 255);
    EXPECT_EQ(element.text, "ff");
    // Red is the lowest byte: 0x00FF8000 holds 00, 80 and FF from low to high, giving 0, 128 and
    // 255. The next line shows that the top byte, AB there, is ignored.
    EXPECT_EQ(AsRgbStr(0x00FF8000).view(), "rgb(0,128,255)");
    EXPECT_EQ(AsRgbStr(0xAB0000FF).view(), "rgb(255,0,0)");
    std::string_view text = "Mixed [Case] z\xE9";
    UpperCase(element, text.data(), text.data() + text.size());
    // Only ASCII letters change case; the byte E9 passes through untouched in both directions.
    EXPECT_EQ(element.text, "MIXED [CASE] Z\xE9");
    LowerCase(element, text.data(), text.data() + text.size());
    EXPECT_EQ(element.text, "mixed [case] z\xE9");
}

TEST(TextConversions, AsFloat64) {
    EXPECT_EQ(AsFloat64(WeakStr(SharedStr::Undefined())), -9999);
    EXPECT_EQ(AsFloat64("null"), -9999);
    // Unlike ReadNumberText, this skips a leading blank; the text after the number is ignored.
    EXPECT_EQ(AsFloat64(" 12.5 m"), 12.5);
    EXPECT_EQ(AsFloat64("abc"), -9999);
    EXPECT_EQ(AsFloat64(static_cast<const char*>(nullptr)), -9999);
    EXPECT_EQ(AsFloat64(TokenID("2.25")), 2.25);
    EXPECT_EQ(AsFloat64(TokenID::GetUndefinedID()), -9999);
    EXPECT_THROW(AsFloat64(Void{}), KelException);
    EXPECT_THROW(Cardinality(1.0), KelException);
    try {
        IllegalSingularity();
    } catch (const KelException& e) {
        EXPECT_EQ(GetErrorBody(e.GetAsText()).view(), "Transformation: illegal singular factor");
    }
    EXPECT_EQ(GetName(typeid(FakeElement)).view(), "(anonymous namespace)::FakeElement");
}

namespace {
// The function under test takes a va_list, which only a variadic function can start; va_end has to
// wait until the result has been made.
SharedStr Formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    SharedStr result = myVSSPrintF(format, args);
    va_end(args);
    return result;
}
bool Fixed(char* buffer, unsigned size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool fitted = myVFixedNPrintF(buffer, size, format, args);
    va_end(args);
    return fitted;
}
CharPtrRange IntoBuffer(StaticBuffer<char>& buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    CharPtrRange text = myVStaticBufferPrintF(buffer, format, args);
    va_end(args);
    return text;
}
} // namespace

TEST(Format, ArgumentListForms) {
    EXPECT_EQ(Formatted("%s=%d %u %5.2f|%-3c|%x %G %lld %% %s", "a", -3, 7u, 3.14159, 'z', 255, 1e-10, 1ll << 40,
                        static_cast<const char*>(nullptr))
                  .view(),
              "a=-3 7  3.14|z  |ff 1E-10 1099511627776 % (null)");
    // Each star takes its number from the arguments: 4 is the width for 7, and 2 cuts abc down to
    // ab.
    EXPECT_EQ(Formatted("%*d|%.*s", 4, 7, 2, "abc").view(), "   7|ab");
    char buffer[4];
    EXPECT_TRUE(Fixed(buffer, 4, "%s", "abc"));
    EXPECT_STREQ(buffer, "abc");
    // The size includes the closing zero, so four bytes hold three characters. WriteNumberText
    // differs here, as it may fill its whole buffer.
    EXPECT_FALSE(Fixed(buffer, 4, "%s", "abcd"));
    EXPECT_TRUE(myFixedNPrintF(buffer, 4, "%d", 123));
    EXPECT_FALSE(myFixedNPrintF(buffer, 4, "%d", 1234));

    StaticBuffer<char> growing;
    std::string long300(300, 'x');
    EXPECT_EQ(IntoBuffer(growing, "%s", long300.c_str()).size(), 300u);
    // The 300 characters lead to a capacity of 512. The exact figure is tested, so another way of
    // growing fails here even when the text is right.
    EXPECT_EQ(growing.capacity(), 512u);
    const char* storage = growing.data();
    CharPtrRange small = IntoBuffer(growing, "%s", "twenty characters..!");
    EXPECT_EQ(growing.data(), storage); // no reallocation for a shorter text
    // The length comes from the returned range and not from the buffer, which keeps its larger
    // capacity.
    EXPECT_EQ(std::string_view(small.begin(), small.size()), "twenty characters..!");
}

TEST(SharedStr, CopiesAStringElement) {
    FakeElement element{"abc"}, undefined{"", false};
    EXPECT_EQ(SharedStr(element).view(), "abc");
    SharedStr fromUndefined(undefined);
    // Copying an undefined element gives a defined, empty string, so a caller who needs the
    // difference has to ask the element first.
    EXPECT_TRUE(fromUndefined.IsDefined());
    EXPECT_TRUE(fromUndefined.empty());
}
