// Text operators reached from the rules of a loaded configuration: their names, literals and casts as a modeller
// writes them.
#include "syntax/api/ConfigLoad.h"
#include "tree/api/Tree.h"
#include "tree/cache/SessionData.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItem.h"

#include "operators/LoadedConfigTest.h"

#include <gtest/gtest.h>

#include <string>

namespace kel {

namespace {

using TextRulesTest = test::LoadedConfigTest;

} // namespace

// The rule is itself a quoted string in the configuration, so its text literals take single
// quotes, and a quote inside a literal is written twice.
TEST_F(TextRulesTest, RulesReachTheTextOperatorsByTheirNames) {
    Load("container trlRoot {\n"
         "  parameter<String> trlJoin: Expr = \"'ab' + 'cd'\";\n"
         "  parameter<String> trlRepeat: Expr = \"repeat('ab', 3)\";\n"
         "  parameter<String> trlSubstr: Expr = \"substr('abcdef', 2, 3)\";\n"
         "  parameter<String> trlReplace: Expr = \"replace('aaa', 'aa', 'b')\";\n"
         "  parameter<String> trlCase: Expr = \"uppercase(trim(' ab '))\";\n"
         "  parameter<String> trlQuote: Expr = \"quote('it''s')\";\n"
         "  parameter<String> trlNumber: Expr = \"String(2.5)\";\n"
         "  parameter<String> trlDigits: Expr = \"String(2.718, UInt8(2))\";\n"
         "  parameter<String> trlLength: Expr = \"String(strlen('abc') + strpos('banana', 'an'))\";\n"
         "  parameter<String> trlEqual: Expr = \"String('abc' == 'ABC')\";\n"
         "  parameter<String> trlHex: Expr = \"AsHex(255)\";\n"
         "  parameter<String> trlData: Expr = \"asDataString('x')\";\n"
         "}\n");
    ASSERT_NE(m_Root, nullptr);
    EXPECT_EQ(CalculatedText("trlJoin"), "abcd");
    EXPECT_EQ(CalculatedText("trlRepeat"), "ababab");
    // The start counts from zero and the third argument is a length: 2 skips 'ab', then 3 takes
    // 'cde'.
    EXPECT_EQ(CalculatedText("trlSubstr"), "cde");
    // Matches are taken from the left without overlap: the first two letters become 'b' and the
    // one 'a' left over stays.
    EXPECT_EQ(CalculatedText("trlReplace"), "ba");
    EXPECT_EQ(CalculatedText("trlCase"), "AB");
    // The literal in the rule stands for the four characters it's; quote doubles the inner quote
    // again and puts quotes around the whole.
    EXPECT_EQ(CalculatedText("trlQuote"), "'it''s'");
    EXPECT_EQ(CalculatedText("trlNumber"), "2.5");
    // The second argument counts significant digits; two decimals would have given 2.72.
    EXPECT_EQ(CalculatedText("trlDigits"), "2.7");
    // 3 for the length plus 1 for the position, as strpos counts from zero as well.
    EXPECT_EQ(CalculatedText("trlLength"), "4");
    // The operator == ignores case between texts.
    EXPECT_EQ(CalculatedText("trlEqual"), "True");
    EXPECT_EQ(CalculatedText("trlHex"), "ff");
    EXPECT_EQ(CalculatedText("trlData"), "['x']");
}

// An item whose rule names another item holds that item's values: asDataString writes them, as every other
// operator reads them, also through a chain of such names.
TEST_F(TextRulesTest, AsDataStringWritesTheValuesOfAnItemThatNamesAnother) {
    Load("container trlRoot {\n"
         "  unit<UInt32> trlRows: nrofrows = 3;\n"
         "  attribute<String> trlTexts (trlRows): ['a', 'it''s', null];\n"
         "  attribute<String> trlSame (trlRows): Expr = \"trlTexts\";\n"
         "  attribute<String> trlSameAgain (trlRows): Expr = \"trlSame\";\n"
         "  attribute<UInt32> trlNumbers (trlRows): [1, 2, 3];\n"
         "  attribute<UInt32> trlSameNumbers (trlRows): Expr = \"trlNumbers\";\n"
         "  parameter<Float64> trlValue: Expr = \"2.5\";\n"
         "  parameter<Float64> trlSameValue: Expr = \"trlValue\";\n"
         "  parameter<String> trlOfTexts: Expr = \"asDataString(trlSame)\";\n"
         "  parameter<String> trlOfChain: Expr = \"asDataString(trlSameAgain)\";\n"
         "  parameter<String> trlOfNumbers: Expr = \"asDataString(trlSameNumbers)\";\n"
         "  parameter<String> trlOfValue: Expr = \"asDataString(trlSameValue)\";\n"
         "}\n");
    ASSERT_NE(m_Root, nullptr);
    // The undefined third text is written as a bare null, so it stays distinct from a quoted text
    // 'null'.
    EXPECT_EQ(CalculatedText("trlOfTexts"), "['a','it''s',null]");
    EXPECT_EQ(CalculatedText("trlOfChain"), "['a','it''s',null]");
    EXPECT_EQ(CalculatedText("trlOfNumbers"), "[1,2,3]");
    // A parameter is written as a list of one value, brackets included.
    EXPECT_EQ(CalculatedText("trlOfValue"), "[2.5]");
}

} // namespace kel
