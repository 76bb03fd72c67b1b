/*
 * Checks the text form of expressions in both directions: texts are parsed into expressions, and
 * expressions are printed either in quoted list form or as function calls. Many tests loop over a
 * table of inputs and expected results through the helpers, which make a new memory buffer and
 * stream for each call. Read takes just the first expression of a text, so anything after it goes
 * unnoticed unless a test keeps one stream and reads from it again. Printing depth depends on a
 * static limit, which one test changes and must put back.
 */
#include "symbols/LispPrint.h"
#include "symbols/LispReader.h"

#include "LispTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

using namespace kel;
using namespace kel::test;
using testing::HasSubstr;

TEST(LispReader, ReadsAtomsListsAndPairs) {
    struct Case {
        // An atom prints a blank after itself and a list adds another between elements, hence the
        // two blanks in ('add'  'a'  1 ). A pair whose right part is a list is that longer list:
        // [a (b c)] prints like (a b c).
        const char* text;
        const char* printed;
    } cases[] = {
        {"(add a 1)", "('add'  'a'  1 )"},
        {"()", "() "},
        {"(())", "(() )"},
        {"[a b]", "['a'  'b' ]"},
        {"[a (b c)]", "('a'  'b'  'c' )"},
        {")", "')' "},
        {"-12.5e-1", "-1.25 "},
        {"-", "null "},
        {"(-e3 x)", "(null  'x' )"},
        {"1.", "1 "},
        {"(a/b)", "('a'  '/'  'b' )"},
        {"(a//b\n)", "('a' )"},
        {"(a /* b ) */ c)", "('a'  'c' )"},
        {"\"tab\\there\"", "\"tab\\there\" "},
        {"\"q\\\"\\\\\\0\\n\\x\"", "\"q\\\"\\\\\\0\\nx\" "},
        {"'it''s \\ here'", "'it''s \\\\ here' "},
        {"_x", "'_x':1 "},
        {"'_x y'", "'_x y':1 "},
        {"_", "'_':1 "},
        {"x_", "'x_' "},
        {"'x'", "'x' "},
        {"''", "'' "},
        {"'a)' b", "'a)' "},
        {"  // comment only line\n  42", "42 "},
        {"#", "'#' "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SLisp(Read(c.text)), c.printed) << c.text;
}

TEST(LispReader, PatternVariablesAndEndOfList) {
    EXPECT_TRUE(Read("_x").IsVar());
    EXPECT_TRUE(Read("'_x y'").IsVar());
    EXPECT_TRUE(Read("_").IsVar());
    EXPECT_FALSE(Read("x_").IsVar());
    // A lone closing bracket is no error at the top level; it reads as the marker symbol that ends
    // lists.
    EXPECT_EQ(Read(")"), EndOfListSymbol());
    // a quoted name whose text is ")" ends a list as well
    EXPECT_EQ(SLisp(Read("(a ')' b)")), "('a' )");
    EXPECT_EQ(Read("(x (y) z)"), Read(" ( x(y)z ) "));
}

TEST(LispReader, UnbalancedInputRaises) {
    struct Case {
        // The blank after \xFF in the texts below also ends the hex escape, which would otherwise
        // take in the b of "byte".
        const char* text;
        const char* error;
    } cases[] = {
        {"", "SLisp Error: GetExpr: invalid pairing of brackets"},
        {"   /* open", "SLisp Error: GetExpr: invalid pairing of brackets"},
        {"(a (b c)", "SLisp Error: GetExpr: invalid pairing of brackets"},
        {"[a b c]", "SLisp Error: GetExpr: ']' expected"},
        {"[a b", "SLisp Error: GetExpr: ']' expected"},
        {"(a ])", "SLisp Error: GetExpr: expr or ')' expected"},
        {"\"bad \xFF byte\"", "SLisp Error: GetExpr: invalid pairing of brackets"},
        {"'bad \xFF name'", "SLisp Error: GetExpr: invalid pairing of brackets"},
        {"(a \xFF)", "SLisp Error: GetExpr: invalid pairing of brackets"},
    };
    for (const Case& c : cases)
        EXPECT_THAT(ErrorOf([&] { Read(c.text); }), HasSubstr(c.error)) << c.text;
}

TEST(LispReader, ReadsExpressionsOneAfterTheOther) {
    const char text[] = "(a) 2 [x y]";
    // The array's terminating zero is left out, so that the input ends right after the last
    // bracket.
    MemoInpStreamBuff buffer(text, text + sizeof(text) - 1);
    FormattedInpStream inp(&buffer);
    LispRef a, b, c;
    inp >> a >> b >> c;
    EXPECT_EQ(SLisp(a), "('a' )");
    EXPECT_EQ(b, LispRef(2.0));
    EXPECT_EQ(c, LispRef(LispRef("x"), LispRef("y")));
    // Reading past the last expression raises; it does not yield a null expression.
    EXPECT_THROW(inp >> a, KelException);
}

TEST(LispReader, DeeplyNestedInputRaisesInsteadOfOverflowing) {
    // No bracket is ever closed, so reaching the end would give the pairing error; the expected
    // message shows that the depth check comes first.
    std::string text(1000000, '(');
    EXPECT_THAT(ErrorOf([&] { Read(text); }), HasSubstr("Stack Overflow"));
}

TEST(LispPrint, FLispForm) {
    struct Case {
        // Symbols lose their quotes here, while numbers and strings keep their trailing blank. A
        // null argument prints as nothing, which leaves the bare comma in f(, "s" ).
        const char* text;
        const char* printed;
    } cases[] = {
        {"(add a 1)", "add(a, 1 )"},
        {"[a b]", "[a, b]"},
        {"(f)", "f()"},
        {"(f () \"s\")", "f(, \"s\" )"},
        {"(f (g _x) 'a b')", "f(g(_x:1), a b)"},
        {"()", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FLisp(Read(c.text)), c.printed) << c.text;
    // The symbol's extra word follows the colon, and the value with all 32 bits set prints as
    // null.
    EXPECT_EQ(FLisp(LispRef(TokenID("m"), 0xFFFFFFFF)), "m:null");
}

TEST(LispPrint, NestingBeyondThePrintLevelIsElided) {
    LispRef six = Read("(a (b (c (d (e (f))))))");
    // Relies on the default limit of 5: the lists headed a to e are printed and the sixth is
    // elided.
    EXPECT_EQ(SLisp(six), "('a'  ('b'  ('c'  ('d'  ('e'  [...])))))");
    EXPECT_EQ(FLisp(six), "a(b(c(d(e([...])))))");

    // The limit is shared by all printing, so it is restored below for the comparisons that
    // follow.
    unsigned saved = LispPtr::MAX_PRINT_LEVEL;
    LispPtr::MAX_PRINT_LEVEL = 6;
    EXPECT_EQ(SLisp(six), "('a'  ('b'  ('c'  ('d'  ('e'  ('f' ))))))");
    LispPtr::MAX_PRINT_LEVEL = saved;

    // every cell of a chain that ends in an atom costs a level
    LispRef chain("end");
    // Names run backwards because each step wraps the chain: [g end] is made first and the cell of
    // a ends up outermost.
    for (const char* name : {"g", "f", "e", "d", "c", "b", "a"})
        chain = LispRef(LispRef(name), chain);
    EXPECT_EQ(SLisp(chain), "['a'  ['b'  ['c'  ['d'  ['e'  [...]]]]]]");
    EXPECT_EQ(FLisp(chain), "[a, [b, [c, [d, [e, [...]]]]]]");
    // the level is back at zero afterwards
    EXPECT_EQ(SLisp(Read("(a)")), "('a' )");
}

TEST(LispPrint, AsFLispSharedStrGivesIndependentStrings) {
    EXPECT_TRUE(AsFLispSharedStr(LispPtr()).empty());
    SharedStr first = AsFLispSharedStr(Read("(add a 1)"));
    // Made before the first string is checked, so a result buffer shared between calls would show
    // up as a changed first string.
    SharedStr second = AsFLispSharedStr(Read("(mul b)"));
    EXPECT_EQ(first.view(), "add(a, 1 )");
    EXPECT_EQ(second.view(), "mul(b)");

    LispRef expr = Read("(f (g x) \"t\")");
    std::vector<std::thread> threads;
    // Atomic because all four threads may count into it; it is compared only after the joins,
    // which also keep the captured locals alive long enough.
    std::atomic<int> wrong = 0;
    for (int t = 0; t != 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i != 200; ++i)
                if (AsFLispSharedStr(expr).view() != "f(g(x), \"t\" )")
                    ++wrong;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(LispPrint, AssocPairsAndNumberTexts) {
    VectorOutStreamBuff buffer;
    FormattedOutStream out(&buffer);
    // Each side prints with its own trailing blank around the equals sign, and the failed value
    // shows null on both sides.
    out << AssocPtr(LispRef(LispRef("_x", 1), LispRef(3.0))) << '|' << AssocPtr::failed;
    EXPECT_EQ(buffer.view(), "'_x':1  = 3 |()  = () ");
    EXPECT_EQ(SLisp(LispRef(0.1)), "0.1 ");
    // Nine significant digits are kept, so the final 012 of the number is lost.
    EXPECT_EQ(SLisp(LispRef(123456789012.0)), "1.23456789E+11 ");
    EXPECT_EQ(SLisp(LispRef(TokenID("it's\t"), 0)), "'it''s\\t' ");
}
