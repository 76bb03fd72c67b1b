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
    EXPECT_EQ(CalculatedText("trlSubstr"), "cde");
    EXPECT_EQ(CalculatedText("trlReplace"), "ba");
    EXPECT_EQ(CalculatedText("trlCase"), "AB");
    EXPECT_EQ(CalculatedText("trlQuote"), "'it''s'");
    EXPECT_EQ(CalculatedText("trlNumber"), "2.5");
    EXPECT_EQ(CalculatedText("trlDigits"), "2.7");
    EXPECT_EQ(CalculatedText("trlLength"), "4");
    EXPECT_EQ(CalculatedText("trlEqual"), "True");
    EXPECT_EQ(CalculatedText("trlHex"), "ff");
    EXPECT_EQ(CalculatedText("trlData"), "['x']");
}

} // namespace kel
