#include "symbols/RewriteEngine.h"

#include "LispTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace kel;
using namespace kel::test;
using testing::HasSubstr;

namespace {

/// A small rules file of the tests' own: a list of [pattern replacement] pairs.
void Install(const char* rules) {
    SetEnv(Read(rules));
}

} // namespace

TEST(ApplyTopEnv, WithoutAnyRulesNothingIsRewritten) {
    // The child runs in a new process, before any rules were installed there.
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_EXIT(
        {
            LispRef expr = Read("(f 1)");
            std::exit(ApplyTopEnv(expr) == expr ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ApplyTopEnv, RewritesByTheRulesOfTheHead) {
    Install("([(f _x) (g _x)] [(eq _x _x) true] [(two _x) first] [(two _x) second])");
    LispRef f1 = Read("(f 1)");
    LispRef result = ApplyTopEnv(f1);
    EXPECT_EQ(result, Read("(g 1)"));
    EXPECT_EQ(ApplyTopEnv(f1), result);
    LispRef h1 = Read("(h 1)");
    EXPECT_EQ(ApplyTopEnv(h1), h1);
    EXPECT_EQ(ApplyTopEnv(Read("(eq a a)")), Read("true"));
    EXPECT_EQ(ApplyTopEnv(Read("(eq a b)")), Read("(eq a b)"));
    EXPECT_EQ(ApplyTopEnv(Read("(eq (p q) (p q))")), Read("true"));
    EXPECT_EQ(ApplyTopEnv(Read("(two 3)")), Read("first"));
    EXPECT_EQ(ApplyTopEnv(LispPtr()), LispPtr());
}

TEST(ApplyTopEnv, ReplacementsAreRewrittenWhileTheyAreBuilt) {
    Install("([(f _x) (g (h _x))] [(h _x) (k _x)] [(g (k _y)) done] [(u _x) (v _unbound _x)] [(w _x) (_x 1)]"
            " [(tails _x) (t a b)] [(b) bee])");
    EXPECT_EQ(ApplyTopEnv(Read("(f 1)")), Read("done"));
    // a variable that the pattern does not bind becomes null
    EXPECT_EQ(SLisp(ApplyTopEnv(Read("(u 1)"))), "('v'  ()  1 )");
    // a variable in head position stays as written
    EXPECT_EQ(SLisp(ApplyTopEnv(Read("(w 5)"))), "('_x':1  1 )");
    // the tail (b) of the argument list (a b) is offered to the rules too: (t a . B)
    EXPECT_EQ(SLisp(ApplyTopEnv(Read("(tails 0)"))), "['t'  ['a'  'bee' ]]");
}

TEST(ApplyTopEnv, SetEnvReplacesTheRulesAndForgetsEarlierResults) {
    LispRef expr = Read("(swap 1)");
    Install("([(swap _x) one])");
    EXPECT_EQ(ApplyTopEnv(expr), Read("one"));
    Install("([(swap _x) two])");
    EXPECT_EQ(ApplyTopEnv(expr), Read("two"));
    Install("()");
    EXPECT_EQ(ApplyTopEnv(expr), expr);
}

TEST(HasTopEnvRulesFor, FollowsTheRulesInstalledLast) {
    // The heads keep a mark of their own: installing other rules must take the marks of the earlier heads away.
    LispRef swap = Read("swap");
    LispRef turn = Read("turn");
    Install("([(swap _x) one] [(() _x) none])");
    EXPECT_TRUE(HasTopEnvRulesFor(swap));
    EXPECT_FALSE(HasTopEnvRulesFor(turn));
    EXPECT_TRUE(HasTopEnvRulesFor(LispPtr()));
    Install("([(turn _x) two])");
    EXPECT_FALSE(HasTopEnvRulesFor(swap));
    EXPECT_TRUE(HasTopEnvRulesFor(turn));
    EXPECT_FALSE(HasTopEnvRulesFor(LispPtr()));
    EXPECT_EQ(ApplyTopEnv(Read("(swap 1)")), Read("(swap 1)"));
    Install("()");
    EXPECT_FALSE(HasTopEnvRulesFor(turn));
}

TEST(ApplyTopEnv, EndlessRulesStopWithAnError) {
    Install("([(loop _x) (loop (s _x))] [(ping _x) (pong _x)] [(pong _x) (ping _x)])");
    for (const char* text : {"(loop 0)", "(ping 0)"}) {
        std::string message = ErrorOf([&] { ApplyTopEnv(Read(text)); });
        EXPECT_THAT(message, HasSubstr("Lisp Error: ApplyTopEnv: the rules do not end")) << text;
    }
    // the engine is usable afterwards
    Install("([(f _x) (g _x)])");
    EXPECT_EQ(ApplyTopEnv(Read("(f 2)")), Read("(g 2)"));
}

TEST(ApplyTopEnv, BadRulesAndAtomsRaiseTheErrorOfLeft) {
    EXPECT_THAT(ErrorOf([] { Install("([5 x])"); }), HasSubstr("Left"));
    EXPECT_THAT(ErrorOf([] { Install("(5)"); }), HasSubstr("Invalid cast to LispList"));
    EXPECT_THAT(ErrorOf([] { ApplyTopEnv(LispRef(1.0)); }), HasSubstr("Illegal Abstract"));
}

TEST(Apply, RewritesBottomUpOnceAndKeepsUnboundVariables) {
    LispRef rules = Read("([(f _x) _x] [(u _x) (v _x _free)])");
    EXPECT_EQ(Apply(Read("(g (f 1))"), rules), Read("(g 1)"));
    // the rule's result is not rewritten again
    EXPECT_EQ(Apply(Read("(f (f 1))"), rules), Read("1"));
    EXPECT_EQ(Apply(Read("(h (f (f 2)) 3)"), rules), Read("(h 2 3)"));
    EXPECT_EQ(Apply(Read("(u 1)"), rules), Read("(v 1 _free)"));
    EXPECT_EQ(Apply(LispPtr(), rules), LispPtr());
    EXPECT_EQ(Apply(Read("[p q]"), rules), Read("[p q]"));
    LispRef first = Apply(Read("(g (f 1))"), rules);
    EXPECT_EQ(Apply(Read("(g (f 1))"), rules), first);
}

TEST(Apply, WorksOnVeryLongLists) {
    LispRef rules = Read("([(f _x) _x])");
    LispRef f1 = Read("(f 1)"), one(1.0);
    LispRef list, expected;
    for (int i = 0; i != 100000; ++i) {
        list = LispRef(f1, list);
        expected = LispRef(one, expected);
    }
    // on a thread with a small stack: a walk nested once per element would not fit
    LispRef applied, converted;
    RunWithStack(std::size_t{512} * 1024, [&] {
        applied = Apply(list, rules);
        converted = MakeVarsOfUnderscores(list);
    });
    EXPECT_EQ(applied, expected);
    EXPECT_EQ(converted, list);
}

TEST(RepeatedApply, RewritesToAFixedPoint) {
    LispRef rules = Read("([(f _x) (g _x)] [(g _x) _x])");
    EXPECT_EQ(RepeatedApply(Read("(f 1)"), rules), Read("1"));
    EXPECT_EQ(RepeatedApply(LispPtr(), rules), LispPtr());
    LispRef cycle = Read("([(a) (b)] [(b) (a)])");
    EXPECT_THAT(ErrorOf([&] { RepeatedApply(Read("(a)"), cycle); }),
                HasSubstr("Lisp Error: RepeatedApply: the rules do not end"));
}

TEST(MakeVarsOfUnderscores, MarksUnderscoreNames) {
    LispRef plain(LispRef(TokenID("f"), 0),
                  LispRef(LispRef(TokenID("_x"), 0), LispRef(LispRef(TokenID("y"), 0), LispRef(1.0))));
    LispRef converted = MakeVarsOfUnderscores(plain);
    EXPECT_EQ(SLisp(converted), "['f'  ['_x':1  ['y'  1 ]]]");
    EXPECT_EQ(MakeVarsOfUnderscores(converted), converted);
    EXPECT_EQ(MakeVarsOfUnderscores(LispRef(TokenID("_z"), 0)), Read("_z"));
}

TEST(SayAnswer, IsTheSameList) {
    LispRef list = Read("([a 1] [b 2])");
    AssocList answer = SayAnswer(list);
    EXPECT_EQ(answer, list);
    EXPECT_EQ(list->GetRefCount(), 2u);
    EXPECT_THROW(SayAnswer(Read("(1)")), KelException);
}
