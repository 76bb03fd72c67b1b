#include "syntax/ExprGrammar.h"
#include "syntax/TextPosition.h"

#include "symbols/LispTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

using namespace kel;
using namespace kel::test;
using testing::HasSubstr;

namespace {

LispRef Parse(std::string_view text) {
    return ParseRuleText(text.data(), text.data() + text.size());
}

} // namespace

TEST(RuleGrammar, BuildsTheExpressionsOfTheOperators) {
    struct Case {
        const char* rule;
        const char* expected; // S-Lisp text for the reader
    };
    const Case cases[] = {
        {"a + b * c", "(add a (mul b c))"},
        {"a - b - c", "(sub (sub a b) c)"},
        {"2 ^ 3 ^ 2", "(pow (pow (UInt32 2) (UInt32 3)) (UInt32 2))"},
        {"-a ^ 2", "(pow (neg a) (UInt32 2))"},
        {"-1", "(neg (UInt32 1))"},
        {"2 - -1", "(sub (UInt32 2) (neg (UInt32 1)))"},
        {"+a", "a"},
        {"#a", "(NrOfRows a)"},
        {"!a == b", "(not (eq a b))"},
        {"!a && b", "(and (not a) b)"},
        {"a || b && c", "(or a (and b c))"},
        {"a = b", "(eq a b)"},
        {"a == b", "(eq a b)"},
        {"a != b", "(ne a b)"},
        {"a <> b", "(ne a b)"},
        {"a >= b", "(ge a b)"},
        {"a <= b", "(le a b)"},
        {"a > b", "(gt a b)"},
        {"a < b", "(lt a b)"},
        {"a % b / c", "(div (mod a b) c)"},
        {"=a", "(eval a)"},
        {"f(=a)", "(f (eval a))"},
        {"c ? a : d ? e : f", "(iif c a (iif d e f))"},
        {"x[i][j]", "(lookup j (lookup i x))"},
        {"x!y", "(subitem x y)"},
        {"x!y!z", "(subitem (subitem x y) z)"},
        {"x!y[i]", "(lookup i (subitem x y))"},
        {"f()", "(f)"},
        {"f(a, b+1)", "(f a (add b (UInt32 1)))"},
        {"f(a, g(b))", "(f a (g b))"},
        {"a / b", "(div a b)"},
        {"a/ b", "(div a b)"},
        {"a/2", "(div a (UInt32 2))"},
        {"TRUE", "(true)"},
        {"false", "(false)"},
        {"trueValue", "trueValue"},
        {"4294967295", "(UInt32 -9999)"},
        {"4294967294", "(UInt32 4294967294)"},
        {"1e3", "1000"},
        {"5.", "5"},
        {".5", "0.5"},
        {"2.5E-1", "0.25"},
        {"25", "(UInt32 25)"},
        // the digits of an unsigned number are read once, also past the 19 digits that one reading holds exactly
        {"0000000000000000000007", "(UInt32 7)"},
        {"00000000000000000000004294967294", "(UInt32 4294967294)"},
        {"7 + 0.25", "(add (UInt32 7) 0.25)"},
        {" \t\r\n a \n", "a"},
        {"'a' \"b\"", "\"ab\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SLisp(Parse(c.rule)), SLisp(Read(c.expected))) << c.rule;
    // item paths are single names
    for (const char* path : {"a/b", "a/b/c", "../x/y", "..", ".", "/a/b"})
        EXPECT_EQ(Parse(path), LispRef(TokenID(path), 0)) << path;
}

TEST(RuleGrammar, PlainSumsAndProductsParseAsInsideBrackets) {
    // Sums and products of names and numbers take a quicker way than the rest of the grammar; a rule in brackets
    // takes the full way. Both must give the same expression, also where the quick way meets something else
    // halfway (a call, a sign, a power, a string, a subitem) and the full grammar starts again.
    const char* operands[] = {"a",    "b_2",      "_x",   "C0_999", "x/y", "../p/q",     "/r",        ".5",
                              "5.",   "0.654321", "1e3",  "2.5E-1", "25",  "4294967295", "trueValue", "FALSE",
                              "f(a)", "-a",       "x[i]", "x!y",    "2^3", "'s'",        "g (b, 1)"};
    const char* operators[] = {"+", "-", "*", "/", "%"};
    // a single space is stepped over at once, a space before another blank is not
    const char* blanks[] = {"", " ", "\t", "\n ", "  ", " \t"};
    std::uint64_t seed = 99;
    auto next = [&seed](std::size_t range) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return std::size_t((seed >> 33) % range);
    };
    for (int i = 0; i != 2000; ++i) {
        std::string text = blanks[next(std::size(blanks))];
        text += operands[next(std::size(operands))];
        for (std::size_t terms = next(6); terms != 0; --terms) {
            text += blanks[next(std::size(blanks))];
            text += operators[next(std::size(operators))];
            text += blanks[next(std::size(blanks))];
            text += operands[next(std::size(operands))];
        }
        text += blanks[next(std::size(blanks))];
        EXPECT_EQ(SLisp(Parse(text)), SLisp(Parse("(" + text + ")"))) << text;
    }
}

TEST(RuleGrammar, LiteralsKeepTheirExactValues) {
    LispRef quoted = Parse("'It''s' \"a\\\"b\\tc\"");
    ASSERT_TRUE(quoted.IsStrn());
    EXPECT_EQ(std::string(quoted.GetStrngStr()), "It'sa\"b\tc");
    LispRef empty = Parse("''");
    ASSERT_TRUE(empty.IsStrn());
    EXPECT_EQ(empty.GetStrngStr(), empty.GetStrngEnd());
    // correctly rounded, not accumulated digit by digit
    EXPECT_EQ(Parse("0.1").GetNumbVal(), 0.1);
    EXPECT_EQ(Parse("2.2250738585072014e-308").GetNumbVal(), 2.2250738585072014e-308);
    EXPECT_EQ(Parse("9007199254740993.0").GetNumbVal(), 9007199254740992.0);
}

TEST(RuleGrammar, RealsReadAsAFullConversionReadsThem) {
    // Short decimals take a quicker way than long ones or large exponents; every way must give the very double
    // that a correctly rounding conversion gives, up to the last bit.
    std::vector<std::string> texts = {"9007199254740992.0", "9007199254740993.", "9007199254740991e1",
                                      "1234567890123456789.", "12345678901234567890.", "0.0000000000000000000001",
                                      "1e22", "1e23", "1.5e-22", "1.5e-23", "7e-22", "0.1e-21", "1e+0", "00000.5e3",
                                      "3.e0", "1e007", "1e-0001", "4.9e-324", "1.7976931348623157e308", "0.0",
                                      // digits past 2^53: rounded once to a double and again when scaled, they
                                      // would end one bit off
                                      "1.0069315697783869", "1340141935310810.9", "92687744.70515169"};
    std::uint64_t seed = 12345;
    auto next = [&seed](std::uint64_t range) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (seed >> 33) % range;
    };
    for (int i = 0; i != 3000; ++i) {
        const std::string digits = std::to_string(next(std::uint64_t(1) << next(62)));
        const std::size_t point = next(digits.size() + 1);
        std::string text = digits.substr(0, point);
        text += '.';
        text += digits.substr(point);
        if (next(2)) {
            text += next(2) ? "e-" : "e";
            text += std::to_string(next(30));
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        double expected = 0;
        ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), expected).ec, std::errc()) << text;
        LispRef parsed = Parse(text);
        ASSERT_TRUE(parsed.IsNumb()) << text;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(parsed.GetNumbVal()), std::bit_cast<std::uint64_t>(expected)) << text;
    }
}

TEST(RuleGrammar, QuotedStringsResolveTheirEscapesWhereverTheyStand) {
    struct Case {
        std::string_view rule, text;
    };
    const Case cases[] = {
        {"'plain text'", "plain text"},
        {"\"plain text\"", "plain text"},
        {"''''", "'"},
        {"'''a'", "'a"},
        {"'a'''", "a'"},
        {"'say \"hi\"'", "say \"hi\""},
        {"\"it's\"", "it's"},
        {"\"\\tx\"", "\tx"},
        {"\"x\\n\"", "x\n"},
        {"\"a\\\\b\"", "a\\b"},
        {"'a\\tb'", "a\tb"},
        {"\"ab\\0cd\"", std::string_view("ab\0cd", 5)},
        {"\"plain\" 'too'", "plaintoo"},
        {"\"a\\\"b\\\\\"", "a\"b\\"},
        {"'it''s a quote: '''''", "it's a quote: ''"},
    };
    for (const Case& c : cases) {
        LispRef parsed = Parse(c.rule);
        ASSERT_TRUE(parsed.IsStrn()) << c.rule;
        EXPECT_EQ(std::string_view(parsed.GetStrngStr(), parsed.GetStrngEnd()), c.text) << c.rule;
    }
}

TEST(RuleGrammar, NullTextsAndTrailingNulsAreNoRule) {
    EXPECT_FALSE(Parse(""));
    EXPECT_FALSE(ParseRuleText(nullptr, nullptr));
    const char withNuls[] = "a+b\0\0";
    EXPECT_EQ(ParseRuleText(withNuls, withNuls + 5), Read("(add a b)"));
}

TEST(RuleGrammar, ErrorsNameTheProblemAndItsPlace) {
    struct Case {
        const char* rule;
        const char* message;
        int line, column;
    };
    const Case cases[] = {
        {"= = a", "unexpected token(s)", 1, 1},
        {"a < b < c", "unexpected token(s)", 1, 7},
        {"c ? a", "unexpected token(s)", 1, 3},
        {"true()", "unexpected token(s)", 1, 5},
        {"4294967296", "unexpected token(s)", 1, 1},
        {"12345678901234567890", "unexpected token(s)", 1, 1},
        {"5e", "unexpected token(s)", 1, 2},
        {"1e999", "the number 1e999 is out of range for Float64", 1, 1},
        {"f(2, 0.5e-999)", "the number 0.5e-999 is out of range for Float64", 1, 6},
        {"a ^", "unexpected token(s)", 1, 3},
        {"x[i", "unexpected token(s)", 1, 2},
        {"   ", "unexpected token(s)", 1, 4},
        {"a // b", "factor expected after '/'", 1, 4},
        {"a +", "term expected after '+'", 1, 4},
        {"a - )", "term expected after '-'", 1, 5},
        {"a *", "factor expected after '*'", 1, 4},
        {"a /", "factor expected after '/'", 1, 4},
        {"a %", "factor expected after '%'", 1, 4},
        {"( )", "sub-expression expected after '('", 1, 3},
        {"(a", "')' expected after sub-expresion after '('", 1, 3},
        {"f(a,", "')' expected after argument-list of function-call", 1, 4},
        {"f(a b)", "')' expected after argument-list of function-call", 1, 5},
        {"a.b", "dotted subItem access in expression syntax NYI", 1, 2},
        {"x + [1, 2]", "value-array syntax in expression NYI", 1, 5},
        {"a +\n\tb +", "term expected after '+'", 2, 8},
        {"total_1 + 12.75e2 *", "factor expected after '*'", 1, 20},
        {"a\n  + 0.5 + 17 -", "term expected after '-'", 2, 15},
    };
    for (const Case& c : cases) {
        std::string message = ErrorOf([&] { Parse(c.rule); });
        std::string where = "CalculationRule(" + std::to_string(c.line) + ", " + std::to_string(c.column) + ")";
        EXPECT_THAT(message, HasSubstr("CalcRuleParser Error: " + std::string(c.message) + "\n" + where + " at\n"))
            << c.rule;
    }
    EXPECT_THAT(ErrorOf([] { Parse("a +"); }), HasSubstr("at\na +\n   ^"));
    EXPECT_THAT(ErrorOf([] { Parse("a.b"); }), HasSubstr("at\na.b\n ^"));
}

TEST(RuleGrammar, AnUnterminatedStringRaisesItsOwnError) {
    EXPECT_THAT(ErrorOf([] { Parse("f('abc"); }), HasSubstr("ParseString Error: single quoted string terminator"));
    std::string message = ErrorOf([] { Parse("\"abc\\\""); });
    EXPECT_THAT(message, HasSubstr("double quoted string terminator expected"));
    EXPECT_THAT(message, testing::Not(HasSubstr("CalculationRule")));
    EXPECT_THAT(ErrorOf([] { Parse("'abc''"); }), HasSubstr("single quoted string terminator expected"));
    EXPECT_THAT(ErrorOf([] { Parse("\"abc\\"); }), HasSubstr("double quoted string terminator expected"));
}

TEST(RuleGrammar, AFailedParseLeavesNothingBehind) {
    EXPECT_NE(ErrorOf([] { Parse("f(a, g(b"); }), "");
    EXPECT_EQ(Parse("h(c)"), Read("(h c)"));
}

TEST(RuleGrammar, DeepNestingRaisesStackOverflow) {
    std::string deep(200000, '(');
    deep += "a";
    deep += std::string(200000, ')');
    std::string message;
    RunWithStack(1 << 20, [&] { message = ErrorOf([&] { Parse(deep); }); });
    EXPECT_THAT(message, HasSubstr("Stack Overflow"));
    std::string chain = "a";
    for (int i = 0; i != 100000; ++i)
        chain += "+a";
    EXPECT_TRUE(Parse(chain).IsRealList());
}

TEST(ParseExpr, KeepsOneExpressionPerExactText) {
    LispRef first = ParseExpr(SharedStr("f('abc') + memoA"));
    EXPECT_EQ(ParseExpr(SharedStr("f('abc') + memoA")), first);
    // letter case counts: the quoted text differs
    LispRef upper = ParseExpr(SharedStr("f('ABC') + memoA"));
    EXPECT_NE(upper, first);
    EXPECT_EQ(std::string(upper.Right().Left().Right().Left().GetStrngStr()), "ABC");
    EXPECT_FALSE(ParseExpr(SharedStr("")));
    EXPECT_THAT(ErrorOf([] { ParseExpr(SharedStr("a +")); }), HasSubstr("term expected"));
    EXPECT_THAT(ErrorOf([] { ParseExpr(SharedStr("a +")); }), HasSubstr("term expected"));
}

TEST(ParseExpr, KeepsEveryTextAsTheMemoGrows) {
    // Enough texts to grow the table several times and to fill more than one block of kept texts, and one text
    // longer than a block.
    std::vector<std::string> texts;
    for (int i = 0; i != 5000; ++i)
        texts.push_back("memoGrows" + std::to_string(i) + " * 0.5 + " + std::to_string(i) + ".25");
    std::string longText = "memoLong";
    for (int i = 0; i != 20000; ++i)
        longText += "+memoLong";
    texts.push_back(longText);
    std::vector<LispRef> first;
    for (const std::string& text : texts)
        first.push_back(ParseExpr(SharedStr(text)));
    for (std::size_t i = 0; i != texts.size(); ++i)
        ASSERT_EQ(ParseExpr(SharedStr(texts[i])), first[i]) << texts[i].substr(0, 40);
    EXPECT_EQ(first[7], Read("(add (mul memoGrows7 0.5) 7.25)"));
}

TEST(ParseExpr, KeepsTheExpressionOfATextFromItsSecondRequestOn) {
    const auto cells = [] { return lisp_detail::InternedCount(LispKind::list); };
    const std::size_t before = cells();
    // Asked for once: the caller holds the only count of the expression, whose cells go with it.
    {
        const LispRef once = ParseExpr(SharedStr("memoOnceA * 3.5 + memoOnceB"));
        EXPECT_EQ(once, Read("(add (mul memoOnceA 3.5) memoOnceB)"));
        EXPECT_GT(cells(), before);
    }
    EXPECT_EQ(cells(), before);
    // Asked for again: kept from then on, also when no caller holds it.
    const SharedStr twice("memoTwiceA * 3.5 + memoTwiceB");
    ParseExpr(twice);
    ParseExpr(twice);
    const std::size_t kept = cells();
    EXPECT_GT(kept, before);
    EXPECT_EQ(ParseExpr(twice), Read("(add (mul memoTwiceA 3.5) memoTwiceB)"));
    EXPECT_EQ(cells(), kept);
}

TEST(ParseExpr, RemembersATextAskedForBeforeTheMemoGrew) {
    const auto cells = [] { return lisp_detail::InternedCount(LispKind::list); };
    const SharedStr early("memoEarlyA * 2.5 + memoEarlyB");
    ParseExpr(early);
    // Texts asked for once each, enough to grow the memo several times; none of them is kept.
    for (int i = 0; i != 5000; ++i)
        ParseExpr(SharedStr("memoLater" + std::to_string(i) + " * 0.5"));
    const std::size_t before = cells();
    // The second request for the early text finds that it was asked for: its expression is kept.
    ParseExpr(early);
    EXPECT_GT(cells(), before);
}

TEST(TextPosition, CountsLinesColumnsAndTabStops) {
    struct Case {
        std::string_view text;
        std::size_t steps; // moves of one character each; 0: one move over the whole text
        std::uint32_t line, column;
    };
    const Case cases[] = {
        {"abc", 0, 1, 4},
        {"ab\tc", 0, 1, 6},
        {"\t\tx", 0, 1, 10},
        {"abcd\tx", 0, 1, 10},
        {"a\nbc", 0, 2, 3},
        {"a\r\nbc", 0, 2, 3},
        {"a\r\nbc", 5, 2, 3},
        {"a\rbc", 0, 2, 3},
        {"a\n\n\r\r\n\tb", 0, 5, 6},
        {"x\vy\fz", 0, 1, 6},
        {"\xC3\xA9t\xC3\xA9", 0, 1, 6},
        {"ab\r", 0, 2, 1},
        // runs longer than a word of characters
        {"abcdefghijklmnopqrstuvwxyz", 0, 1, 27},
        {"abcdefghi\njklmnopqrstuvwxyz", 0, 2, 18},
        {"abcdefgh\tijklmnopq\r\nrstuvwxyz0123", 0, 2, 14},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\x7F\x0E\x0D!", 0, 2, 2},
        {"0123456\v89abcdef\f", 0, 1, 18},
    };
    for (const Case& c : cases) {
        text_position pos;
        pos.where = c.text.data();
        const char* end = c.text.data() + c.text.size();
        if (c.steps == 0)
            pos.AdvanceTo(end, end);
        else
            for (std::size_t i = 0; i != c.steps; ++i)
                pos.AdvanceTo(pos.where + 1, end);
        EXPECT_EQ(pos.where, end) << testing::PrintToString(c.text);
        EXPECT_EQ(pos.line, c.line) << testing::PrintToString(c.text);
        EXPECT_EQ(pos.column, c.column) << testing::PrintToString(c.text);
    }
}

TEST(ProblemLocation, ShowsTheLineWithACaret) {
    auto loc = [](std::string_view text, std::size_t offset) {
        return std::string(problemlocAsString(text.data(), text.data() + text.size(), text.data() + offset).view());
    };
    EXPECT_EQ(loc("first\nab cd\nlast", 9), "ab cd\n   ^");
    EXPECT_EQ(loc("\tx\ty", 3), "    x   y\n        ^");
    EXPECT_EQ(loc("x\r\ny", 3), "y\n^");
    std::string longLine(200, 'z');
    std::string cut = loc(longLine, 10);
    EXPECT_EQ(cut.substr(0, cut.find('\n')).size(), 90u);
    // 79 letters after the error position and then an e with an accent: the cut leaves out the whole character
    // rather than its first byte.
    std::string accented = std::string(80, 'z') + "\xC3\xA9zz";
    EXPECT_EQ(loc(accented, 1), std::string(80, 'z') + "\n ^");
    // A line of a script in Windows-1252 is shown as those letters, valid UTF-8, and the caret stands under the
    // letter: the e with an accent is one letter, of one byte in the script and of two in the line shown, and so it
    // is in a line of UTF-8. The caret counted the bytes shown, and stood a place too far right for each such letter.
    EXPECT_EQ(loc("x = \xE9t + ;", 9), "x = \xC3\xA9t + ;\n         ^");
    EXPECT_EQ(loc("caf\xE9", 4), "caf\xC3\xA9\n    ^");
    EXPECT_EQ(loc("x = \xC3\xA9t + ;", 10), "x = \xC3\xA9t + ;\n         ^");
    EXPECT_EQ(loc("\xC3\xA9\tx", 3), "\xC3\xA9   x\n    ^");
    EXPECT_EQ(loc("\n\n", 1), "");
    EXPECT_EQ(std::string(problemlocAsString("a", "a" + 1, nullptr).view()), "");
}
