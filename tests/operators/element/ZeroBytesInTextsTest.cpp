// A zero byte is an ordinary byte of a text: written as an escape in a script, it stays in the text with everything
// after it.

#include "operators/LoadedConfigTest.h"

#include <gtest/gtest.h>

#include <string>

namespace kel {

namespace {

using namespace std::literals;

using ZeroBytesInTextsTest = test::LoadedConfigTest;

} // namespace

TEST_F(ZeroBytesInTextsTest, EscapedZeroBytesStayInScriptTexts) {
    Load("container zbtRoot {\n"
         "  unit<UInt32> zbtTwo: nrofrows = 2;\n"
         "  parameter<String> zbtSingle: Expr = \"'a\\\\0b'\";\n"
         "  parameter<String> zbtDouble: Expr = \"'x' + \\\"\\\\0\\\\0y\\\"\";\n"
         "  parameter<String> zbtUpper: Expr = \"uppercase('a\\\\0b')\";\n"
         "  parameter<String> zbtRoundTrip: Expr = \"unquote(quote('a\\\\0b'))\";\n"
         "  attribute<String> zbtBlock (zbtTwo): ['a\\0b', 'a\\0c'];\n"
         "}\n");
    EXPECT_EQ(CalculatedText("zbtSingle"), "a\0b"sv);
    EXPECT_EQ(CalculatedText("zbtDouble"), "x\0\0y"sv);
    EXPECT_EQ(CalculatedText("zbtUpper"), "A\0B"sv);
    EXPECT_EQ(CalculatedText("zbtRoundTrip"), "a\0b"sv);
    EXPECT_EQ(CalculatedText("zbtBlock", 0), "a\0b"sv);
    EXPECT_EQ(CalculatedText("zbtBlock", 1), "a\0c"sv);
}

} // namespace kel
