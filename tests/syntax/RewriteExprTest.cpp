/*
 * Checks how expressions are rewritten by the rules of RewriteExpr.lsp, from finding and loading
 * that file to the shape of each result. The rules are looked up in a program folder that the
 * tests set for themselves, and once loaded they stay in force for the whole process, across
 * tests. A test therefore first copies the rules file into that folder, and one that depends on
 * the state before loading also calls ForgetRewriteRules. Inputs come either from rule text
 * through ParseExpr or from S-Lisp text through Read, and results are compared with expressions
 * that Read builds.
 */
#include "syntax/RewriteExpr.h"
#include "syntax/ExprGrammar.h"

#include "support/TempFolder.h"
#include "symbols/LispTestSupport.h"

#include "core/platform/Environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace kel;
using namespace kel::test;
using testing::HasSubstr;

namespace {

/// The rules file of the sources: found above the test program's folder.
std::filesystem::path SourceRulesFile() {
    // The link /proc/self/exe exists on Linux only. The walk tries each parent folder in turn and
    // stops before the root folder itself.
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    for (; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        std::filesystem::path candidate = dir / "src/syntax/RewriteExpr.lsp";
        if (std::filesystem::exists(candidate))
            return candidate;
    }
    // An empty path means not found; the first test asserts against it, since copying from an
    // empty path would throw.
    return {};
}

/// A program folder of the tests' own, removed at exit.
std::filesystem::path ProgramFolder() {
    // Both statics are initialised once per process, in this order: the folder must exist before
    // its path is handed to SetExeDir. The comma expression only gives that call a value to
    // initialise with.
    static const TempFolder folder;
    static const bool set = (SetExeDir(folder.Path().c_str()), true);
    (void)set;
    return folder.Path();
}

// Overwriting lets each test call this without knowing whether an earlier one did. It only puts
// the file in place; loading is left to the first rewrite that needs rules.
void InstallRulesFile() {
    std::filesystem::copy_file(SourceRulesFile(), ProgramFolder() / "RewriteExpr.lsp",
                               std::filesystem::copy_options::overwrite_existing);
}

LispRef Rewritten(const char* rule) {
    InstallRulesFile();
    return RewriteExpr(ParseExpr(SharedStr(rule)));
}

} // namespace

TEST(RewriteRules, AMissingFileFailsEveryTimeUntilItIsThere) {
    ASSERT_FALSE(SourceRulesFile().empty());
    // Removing the file is not enough: rules loaded by an earlier test in this process would still
    // serve, so they are forgotten too.
    std::filesystem::remove(ProgramFolder() / "RewriteExpr.lsp");
    ForgetRewriteRules();
    LispRef call = Read("(f 1)");
    // The second round shows that a failed load is not remembered as done.
    for (int i = 0; i != 2; ++i)
        EXPECT_THAT(ErrorOf([&] { RewriteExpr(call); }),
                    HasSubstr("RewriteRules Error: Cannot open file RewriteExpr.lsp which is required for expression "
                              "parsing"));
    EXPECT_THAT(ErrorOf([&] { RewriteExprTop(call); }), HasSubstr("Cannot open file RewriteExpr.lsp"));
    // atoms and null need no rules
    LispRef atoms[] = {Read("a"), Read("1"), Read("\"s\""), LispRef()};
    for (const LispRef& atom : atoms)
        EXPECT_EQ(RewriteExpr(atom), atom);
    // No ForgetRewriteRules is needed here: after the failures, the next rewrite tries the file
    // again and finds it.
    InstallRulesFile();
    EXPECT_EQ(RewriteExpr(call), call);
    EXPECT_EQ(GetRewriteRulesFileName(), SharedStr((ProgramFolder() / "RewriteExpr.lsp").c_str()));
}

TEST(RewriteRules, TheFileRewritesValuesSumsAndSmallPowers) {
    EXPECT_EQ(Rewritten("value(x, u)"), Read("(convert x u)"));
    EXPECT_EQ(Rewritten("scalesum(a, t)"), Read("(mul a (div t (sum a)))"));
    EXPECT_EQ(Rewritten("x ^ 2"), Read("(mul x x)"));
    EXPECT_EQ(Rewritten("x ^ 3"), Read("(mul (mul x x) x)"));
    EXPECT_EQ(Rewritten("x ^ 4"), Read("(mul (mul (mul x x) x) x)"));
    // The parser gives (add (pow (add a b) (UInt32 2)) (UInt32 1)); the power below the top is
    // replaced, and its whole base (add a b) is repeated as a factor.
    EXPECT_EQ(Rewritten("(a + b) ^ 2 + 1"), Read("(add (mul (add a b) (add a b)) (UInt32 1))"));
    // inner forms first: the argument of value is rewritten before value itself
    EXPECT_EQ(Rewritten("value(y ^ 2, u)"), Read("(convert (mul y y) u)"));
    // other exponents stay powers
    for (const char* rule : {"x ^ 5", "x ^ 2.0", "x ^ n"}) {
        // The exponent 2.0 parses to a plain number, while 2 parses to (UInt32 2), so the rule for
        // squares does not match it.
        LispRef parsed = ParseExpr(SharedStr(rule));
        EXPECT_EQ(RewriteExpr(parsed), parsed) << rule;
    }
}

TEST(RewriteRules, TheTopRewriteLooksAtTheTopOnly) {
    InstallRulesFile();
    EXPECT_EQ(RewriteExprTop(Read("(pow x (UInt32 2))")), Read("(mul x x)"));
    // Here the power is an argument of f, out of reach of a rewrite of the top alone.
    LispRef inner = Read("(f (pow x (UInt32 2)))");
    EXPECT_EQ(RewriteExprTop(inner), inner);
    EXPECT_EQ(RewriteExprTop(LispPtr()), LispRef());
}

/// Before the rules are in, the predicate that lets a rewrite be skipped must say no, so that the rewrite itself runs:
/// it loads them. After it, the plain expression, which no rule changes, is left as it is.
template <typename LeavesAsIs, typename Rewrite>
void ExpectTheFirstRewriteToRun(LeavesAsIs leavesAsIs, Rewrite rewrite, const LispRef& plain) {
    InstallRulesFile();
    // Without this, rules loaded by an earlier test would make the predicate say yes at once.
    ForgetRewriteRules();
    EXPECT_FALSE(leavesAsIs(plain));
    EXPECT_EQ(rewrite(plain), plain);
    EXPECT_TRUE(leavesAsIs(plain));
}

TEST(RewriteRules, TheTopRewriteIsSkippedOnlyWhereItWouldGiveTheListBackAsItIs) {
    const LispRef plain = Read("(f 1)"), withRule = Read("(value x u)");
    ExpectTheFirstRewriteToRun([](LispPtr e) { return RewriteTopLeavesAsIs(e); },
                               [](LispPtr e) { return RewriteExprTop(e); }, plain);
    EXPECT_TRUE(RewriteTopLeavesAsIs(Read("(mul x x)")));
    EXPECT_FALSE(RewriteTopLeavesAsIs(withRule));
    EXPECT_EQ(RewriteExprTop(withRule), Read("(convert x u)"));
    // A head with rules none of which matches still goes to the rewrite.
    EXPECT_FALSE(RewriteTopLeavesAsIs(Read("(pow x (UInt32 5))")));
}

TEST(RewriteRules, TheWholeRewriteIsSkippedOnlyWhereNoListInTheExpressionHasARule) {
    const LispRef plain = Read("(add (mul x (UInt32 2)) y)"), deep = Read("(add (mul (value x u) y) z)");
    ExpectTheFirstRewriteToRun([](LispPtr e) { return RewriteLeavesAsIs(e); }, [](LispPtr e) { return RewriteExpr(e); },
                               plain);
    EXPECT_TRUE(RewriteLeavesAsIs(Read("x")));
    EXPECT_TRUE(RewriteLeavesAsIs(LispPtr()));
    // The value form lies two lists down, inside mul inside add, so the predicate has to search
    // below the top.
    EXPECT_FALSE(RewriteLeavesAsIs(deep));
    EXPECT_EQ(RewriteExpr(deep), Read("(add (mul (convert x u) y) z)"));
}

TEST(RewriteRules, UnchangedExpressionsAndTailsAreShared) {
    InstallRulesFile();
    LispRef unchanged = Read("(f (g a) b)");
    EXPECT_EQ(RewriteExpr(unchanged), unchanged);
    LispRef changed = RewriteExpr(Read("(f (pow x (UInt32 2)) (h b) (k c))"));
    LispRef tail = Read("((h b) (k c))");
    // Right().Right() steps past f and its changed first argument; what remains must equal the
    // tail of the input.
    EXPECT_EQ(changed.Right().Right(), tail);
    // a graph that shares its parts is walked once per distinct part
    LispRef shared = Read("(pow x (UInt32 2))");
    // Every round uses the previous list twice, so 200 rounds give 2^200 paths down to the power.
    // A walk per occurrence would never end.
    for (int i = 0; i != 200; ++i)
        shared = LispRef(LispRef("add"), LispRef(shared, LispRef(shared, LispPtr())));
    EXPECT_TRUE(RewriteExpr(shared).IsRealList());
}

TEST(RewriteRules, APowerIsFoundWhereverItStands) {
    // Expressions without anything to rewrite come back as themselves; one power anywhere, in head position, at
    // the bottom or behind hundreds of other lists, is rewritten as before.
    InstallRulesFile();
    EXPECT_EQ(RewriteExpr(Read("((pow x (UInt32 2)) a)")), Read("((mul x x) a)"));
    // Nests to the left: two terms give (add (add base (h 0)) (h 1)). The counter makes each h
    // list distinct, so the walk meets many different lists, with base at the bottom.
    auto sum = [](LispRef base, int terms) {
        for (int i = 0; i != terms; ++i) {
            LispRef term(LispRef("h"), LispRef(LispRef(double(i)), LispPtr()));
            base = LispRef(LispRef("add"), LispRef(base, LispRef(term, LispPtr())));
        }
        return base;
    };
    for (int terms : {10, 1000}) {
        LispRef plain = sum(Read("(g a)"), terms);
        EXPECT_EQ(RewriteExpr(plain), plain) << terms;
        LispRef last = LispRef(LispRef("add"), LispRef(plain, LispRef(Read("(pow y (UInt32 2))"), LispPtr())));
        EXPECT_EQ(RewriteExpr(last).Right().Right().Left(), Read("(mul y y)")) << terms;
        // The power is now the innermost base; each Right().Left() below steps into the first
        // argument of one add, so as many steps as terms reach it.
        LispRef bottom = RewriteExpr(sum(Read("(pow z (UInt32 2))"), terms));
        for (int i = 0; i != terms; ++i)
            bottom = bottom.Right().Left();
        EXPECT_EQ(bottom, Read("(mul z z)")) << terms;
    }
}

TEST(RewriteRules, DeepExpressionsRewriteOrRaiseStackOverflow) {
    InstallRulesFile();
    auto nest = [](int depth) {
        LispRef expr = Read("(pow x (UInt32 2))");
        LispRef f("f");
        for (int i = 0; i != depth; ++i)
            expr = LispRef(f, LispRef(expr, LispPtr()));
        return expr;
    };
    LispRef chain = RewriteExpr(nest(1000));
    for (int i = 0; i != 1000; ++i)
        chain = chain.Right().Left();
    EXPECT_EQ(chain, Read("(mul x x)"));
    LispRef deep = nest(300000);
    std::string message;
    // With 300000 levels on a limited stack, the rewrite must end in an error that can be caught,
    // not in a crash.
    RunWithStack(1 << 20, [&] { message = ErrorOf([&] { RewriteExpr(deep); }); });
    EXPECT_THAT(message, HasSubstr("Stack Overflow"));
}

TEST(RewriteRules, ErrorsCarryTheExpressionBeingRewritten) {
    InstallRulesFile();
    LispRef expr = Read("(f 1)");
    std::string message = ErrorOf([&] {
        // The handle must still be alive at the throw for its name and expression to appear in the
        // message.
        LispContextHandle context("LispBeforeRewrite", expr);
        throwErrorD("Test", "failing");
    });
    EXPECT_THAT(message, HasSubstr("Expression=LispBeforeRewrite;\nLocal Lisp Tree=('f'  1 )."));
}

TEST(RewriteRulesDeathTest, AFileThatIsNoRuleListIsRefused) {
    // In this style the child process starts the test program anew, so no rules are loaded yet,
    // and the changed program folder does not reach the other tests.
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // The folder goes when the lambda returns, so the load has to happen inside it; later rewrites
    // use the rules in memory.
    auto loadFrom = [](const char* content) {
        TempFolder dir;
        dir.Write("RewriteExpr.lsp", content);
        SetExeDir(dir.Path().c_str());
        return ErrorOf([] { LoadRewriteRules(); });
    };
    // The child reports its verdict through the exit code: 0 when the error is the expected one, 1
    // otherwise.
    EXPECT_EXIT(std::exit(loadFrom("symbol").find("Invalid cast to LispList") != std::string::npos ? 0 : 1),
                testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(loadFrom("(") != "" ? 0 : 1), testing::ExitedWithCode(0), "");
    // Only the first expression of the file counts: the text behind it raises no error, and the
    // empty list holds no rules, so even a square stays a power.
    EXPECT_EXIT(
        {
            bool loaded = loadFrom("() trailing [") == "";
            std::exit(loaded && RewriteExprTop(Read("(pow x (UInt32 2))")) == Read("(pow x (UInt32 2))") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
