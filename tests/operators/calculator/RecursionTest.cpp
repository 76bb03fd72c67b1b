// Rules that depend on themselves and rules in very long chains, from a script: a cycle fails each of its items
// with the recursion message wherever it lies in the tree, a long chain is calculated and let go without a
// recursion as deep as the chain, and a template that calls itself is refused.
#include "core/actors/SuspendTrigger.h"
#include "support/ScriptModel.h"
#include "support/UnheldReads.h"

#include "core/api/Objects.h"
#include "tree/api/Tree.h"

#include <gmock/gmock.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace kel::test;
using ::testing::ElementsAre;

namespace {

constexpr const char* c_Recursion = "Invalid recursion in UpdateMetaInfo detected.";
constexpr const char* c_DetermineRecursion =
    "Cannot start DetermineState while doing DetermineState; check for recursive dependencies";

bool Contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

/// Parameters P0 to P(n-1) where each adds one to the one before; with `closed`, P0 adds one to the last.
std::string Chain(unsigned n, bool closed) {
    std::string body = closed ? "parameter<Float64> P0: Expr = \"P" + std::to_string(n - 1) + " + 1.0\";\n"
                              : "parameter<Float64> P0: Expr = \"1.0\";\n";
    for (unsigned i = 1; i != n; ++i)
        body += "parameter<Float64> P" + std::to_string(i) + ": Expr = \"P" + std::to_string(i - 1) + " + 1.0\";\n";
    return body;
}

std::string Path(unsigned i) {
    return "P" + std::to_string(i);
}

/// The program beside the libraries.
std::string Kelcalc() {
    Dl_info tree{};
    dladdr(reinterpret_cast<void*>(&KEL_TreeItem_GetItem), &tree);
    std::string library = tree.dli_fname ? tree.dli_fname : "";
    return library.substr(0, library.rfind('/')) + "/kelcalc";
}

/// What the program prints on its standard output.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[1 << 16];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) != 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

std::size_t Occurrences(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

} // namespace

TEST(RecursionTest, ACycleFailsItsItemsWithTheRecursionMessageAtAnyDepth) {
    struct Case {
        const char* body;
        std::vector<const char*> members;
    };
    const Case cases[] = {
        {"parameter<UInt32> A: Expr = \"B + 1\"; parameter<UInt32> B: Expr = \"A + 1\";", {"A", "B"}},
        {"container C { parameter<UInt32> A: Expr = \"B + 1\"; parameter<UInt32> B: Expr = \"A + 1\"; }",
         {"C/A", "C/B"}},
        {"container C { container D { parameter<UInt32> A: Expr = \"B + 1\"; parameter<UInt32> B: Expr = \"C + "
         "1\"; parameter<UInt32> C: Expr = \"A + 1\"; } }",
         {"C/D/A", "C/D/B", "C/D/C"}},
        {"parameter<UInt32> A: Expr = \"C/B + 1\"; container C { parameter<UInt32> B: Expr = \"../A + 1\"; }",
         {"A", "C/B"}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c.body);
        for (const char* member : c.members) {
            std::string failure = model.Failure(member);
            EXPECT_TRUE(Contains(failure, c_Recursion)) << c.body << "\n" << member << ": " << failure;
            EXPECT_FALSE(Contains(failure, "Cannot find Item")) << c.body << "\n" << member << ": " << failure;
        }
    }
}

TEST(RecursionTest, AHundredThousandChainedRulesAreCalculatedAndClosed) {
    constexpr unsigned n = 100000;
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(Chain(n, false));
    // In the order of the chain, each rule finds the one before it calculated.
    std::vector<double> last;
    for (unsigned i = 0; i != n; ++i) {
        last = model.Values(Path(i).c_str());
        ASSERT_EQ(last.size(), 1u) << Path(i) << ": " << model.Failure(Path(i).c_str());
    }
    EXPECT_EQ(last[0], double(n));
    // Closing lets go of the chain from its last rule, each rule's calculator holding the rule before it.
    model.Close();
}

TEST(RecursionTest, AChainTooLongForTheStackFailsCleanlyAndIsClosed) {
    constexpr unsigned n = 100000;
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(Chain(n, false));
    EXPECT_TRUE(Contains(model.Failure(Path(n - 1).c_str()), "Stack Overflow"));
    model.Close();
}

TEST(RecursionTest, EachMemberOfALongCycleFailsOnceWithARecursionMessageOfBoundedLength) {
    constexpr unsigned n = 1000;
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(Chain(n, true));
    auto start = std::chrono::steady_clock::now();
    std::string longest;
    unsigned shortened = 0;
    for (unsigned i = 0; i != n; ++i) {
        std::string failure = model.Failure(Path(i).c_str());
        ASSERT_TRUE(Contains(failure, c_Recursion)) << Path(i) << ": " << failure;
        if (failure.size() > longest.size())
            longest = failure;
        shortened += Contains(failure, " Failed.\n...\n");
    }
    // The failure passes along the whole cycle; the reasons name the first and the last items that it reached.
    EXPECT_LT(longest.size(), 4000u) << longest;
    EXPECT_GT(shortened, n / 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    model.Close();
}

TEST(RecursionTest, ACycleDeeperThanTheStackFailsEachMemberOnce) {
    // A thread of 8 MiB takes some five thousand rules in a row; the rest of the cycle fails as well, without
    // the cycle being walked again for each member.
    constexpr unsigned n = 20000;
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(Chain(n, true));
    auto start = std::chrono::steady_clock::now();
    for (unsigned i = 0; i != n; ++i) {
        std::string failure = model.Failure(Path(i).c_str());
        ASSERT_TRUE(Contains(failure, c_Recursion) || Contains(failure, "Stack Overflow"))
            << Path(i) << ": " << failure;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    model.Close();
}

TEST(RecursionTest, ACycleOfTwentyThousandRulesFailsEachMemberInAWholeRun) {
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer cannot follow an exception thrown over more than 64 MiB of stack, which its larger
    // frames reach at some ten thousand rules.
    constexpr unsigned n = 5000;
#else
    constexpr unsigned n = 20000;
#endif
    TempFolder folder;
    folder.Write("cycle.kel", "container M {\n" + Chain(n, true) + "}\n");
    auto start = std::chrono::steady_clock::now();
    std::string out = Output("HOME=" + folder.Path() + " XDG_DATA_HOME=" + folder.Path() + " " + Kelcalc() + " " +
                             (folder / "cycle.kel") + " 2>/dev/null");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(Occurrences(out, ": failed: "), n);
    EXPECT_EQ(Occurrences(out, c_Recursion), n);
    EXPECT_EQ(Occurrences(out, "Stack Overflow"), 0u);
    EXPECT_LT(out.size(), std::size_t(n) * 4000);
}

TEST(RecursionTest, ATemplateThatInstantiatesItselfIsRefused) {
    struct Case {
        const char* body;
        std::vector<const char*> steps; // the sub-item names that lead from one instance to the next
        const char* templ;
    };
    const Case cases[] = {
        {"container T: IsTemplate = \"True\" { parameter<Float64> x: Expr = \"1.0\"; container R: Expr = \"T(x)\"; "
         "}\ncontainer I: Expr = \"T(2.0)\";",
         {"R"},
         "template /T:"},
        {"container T: IsTemplate = \"True\" { parameter<Float64> x: Expr = \"1.0\"; container R: Expr = \"U(x)\"; "
         "}\ncontainer U: IsTemplate = \"True\" { parameter<Float64> y: Expr = \"1.0\"; container S: Expr = "
         "\"T(y)\"; }\ncontainer I: Expr = \"T(2.0)\";",
         {"R", "S"},
         "template /"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c.body);
        std::string path = "I";
        std::string failure;
        for (unsigned depth = 0; depth != 500 && failure.empty(); ++depth) {
            const KEL_TreeItem* instance = model.Item(path.c_str());
            std::vector<std::string> children = model.Children(path.c_str());
            if (KEL_TreeItem_IsFailed(instance)) {
                failure = KEL_TreeItem_GetFailReason(instance);
                break;
            }
            ASSERT_NE(std::find(children.begin(), children.end(), c.steps[depth % c.steps.size()]), children.end())
                << path;
            path += std::string("/") + c.steps[depth % c.steps.size()];
        }
        EXPECT_TRUE(Contains(failure, "Recursive instantiation of template")) << path << ": " << failure;
        EXPECT_TRUE(Contains(failure, c.templ)) << failure;
        EXPECT_LT(path.size(), 400u) << "the refusal comes at a depth that a real model does not reach";
    }
}

// A cycle that a change breaks, a later change makes again and a third breaks again leaves no member failed: each is
// determined again from the rules as they are then, in whatever order they are read. The item whose rule changes is
// not held, as a client lets go of what it changes.
TEST(RecursionTest, ACycleMadeAndBrokenAgainIsCalculatedAgain) {
    struct Step {
        const char* path;
        const char* rule;
        std::vector<std::pair<const char*, double>> values; // none: the cycle fails the items read
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"broken at the same member each time",
         {{"C", "4", {{"A", 9}, {"Cons", 13}}},
          {"C", "A * 1", {}},
          {"C", "7", {{"Cons", 19}, {"A", 15}, {"B", 14}}},
          {"C", "A * 1", {}},
          {"C", "1", {{"B", 2}, {"A", 3}, {"Cons", 7}}}}},
        {"broken at another member the second time",
         {{"C", "4", {{"A", 9}, {"Cons", 13}}}, {"C", "A * 1", {}}, {"B", "UInt32(6)", {{"Cons", 11}, {"A", 7}}}}},
        {"the values read in the order of the rules",
         {{"C", "4", {{"A", 9}, {"Cons", 13}}}, {"C", "A * 1", {}}, {"C", "7", {{"A", 15}, {"B", 14}, {"Cons", 19}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("parameter<UInt32> A: Expr = \"B + 1\";\nparameter<UInt32> B: Expr = \"C * 2\";\n"
                   "parameter<UInt32> C: Expr = \"A - 1\";\nparameter<UInt32> Cons: Expr = \"B + 5\";");
        EXPECT_TRUE(Contains(model.Failure("A"), c_Recursion)) << model.Failure("A");
        for (const Step& step : c.steps) {
            SCOPED_TRACE(std::string(step.path) + ": " + step.rule);
            KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), step.path, nullptr)),
                                 step.rule);
            if (step.values.empty()) {
                // Found while the state is determined, or while the meta information is made.
                for (const char* path : {"A", "Cons"}) {
                    const std::string failure = model.Failure(path);
                    EXPECT_TRUE(Contains(failure, c_Recursion) || Contains(failure, c_DetermineRecursion))
                        << path << ": " << failure;
                }
                continue;
            }
            // Read twice: a failure that stays would show at the second read, after another update.
            for (int read = 0; read != 2; ++read)
                for (const auto& [path, value] : step.values) {
                    EXPECT_EQ(model.Values(path), std::vector<double>{value}) << path << ": " << model.Failure(path);
                    EXPECT_EQ(model.Update(path), "") << path;
                }
        }
    }
}

// A template whose instances call it more than once is refused as soon as its instances inside its own instances
// pass the limit, all of them counted and not only those along one path; so is a loop over the template in the
// template itself. A whole run over the model ends in well under a second (the bound leaves room for slow builds).
TEST(RecursionTest, ATemplateThatFansOutIntoItselfIsRefusedAtOnce) {
    const char* const cases[] = {
        "container T: IsTemplate = \"True\" { parameter<Float64> x: Expr = \"1.0\";\n"
        "  container L: Expr = \"T(x + 1.0)\"; container R: Expr = \"T(x * 2.0)\"; }\n"
        "container I: Expr = \"T(3.0)\";\n",
        "container T: IsTemplate = \"True\" { parameter<UInt16> Nr; parameter<Float64> Prev: Expr = \"1.0\";\n"
        "  parameter<Float64> nextValue: Expr = \"Prev * 2.0\"; container L: Expr = \"loop(T, UInt16(2))\"; }\n"
        "container I: Expr = \"loop(T, UInt16(2))\";\n",
        "container T: IsTemplate = \"True\" { parameter<UInt16> Nr; parameter<Float64> Prev: Expr = \"1.0\";\n"
        "  parameter<Float64> nextValue: Expr = \"Prev * 2.0\"; container L: Expr = \"loop(T, UInt16(3))\"; }\n"
        "container I: Expr = \"T(UInt16(1))\";\n",
    };
    for (const char* body : cases) {
        SCOPED_TRACE(body);
        TempFolder folder;
        folder.Write("fan.kel", std::string("container M {\n") + body + "}\n");
        auto start = std::chrono::steady_clock::now();
        // Bounded, so that a run that does not end fails the test instead of holding it up.
        std::string out = Output("HOME=" + folder.Path() + " XDG_DATA_HOME=" + folder.Path() + " timeout 60 " +
                                 Kelcalc() + " " + (folder / "fan.kel") + " 2>/dev/null");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_TRUE(Contains(out, "Recursive instantiation of template /T:")) << out.substr(0, 2000);
        EXPECT_LT(out.size(), std::size_t(1) << 20);
    }
}

namespace {

/// A domain that can be given a rule over an attribute over it: D's rule "E" closes a circle through E and B.
const char* const c_DomainCircleModel =
    "unit<UInt32> D: nrofrows = 4;\n"
    "attribute<Float64> A (D): [1.5, 2.5, 3.5, 4.5];\n"
    "attribute<Float64> B (D): Expr = \"A * 2.0\";\n"
    "attribute<Float64> E (D): Expr = \"B + 1.0\";\n"
    "container C { parameter<Float64> Q: [7.0]; attribute<Float64> R (D): Expr = \"A + Q\";\n"
    "  attribute<Float64> S (D): Expr = \"R + E\"; }\n";

/// The four values of an attribute, read without an interest of the caller; empty when the attribute fails.
std::vector<double> Read(ScriptModel& model, const KEL_TreeItem* item) {
    return UnheldValues(model, item, 4);
}

} // namespace

// The circle through the domain is closed and broken again while an item over it is held. The determination that
// took the rule away met the attribute E in its walk, and E, invalidated inside that walk, failed on the determination
// still under way. E carried the newest time stamp already, so no later determination looked at it again: every
// update of E, and of what reads it, failed with the recursion message while a fresh load of the same script
// calculates them.
TEST(RecursionTest, AFailureMetWhileACircleWasBeingBrokenDoesNotOutliveIt) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_DomainCircleModel);
    const auto item = [&](const char* path) {
        return const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), path, nullptr));
    };
    Read(model, item("C/R"));
    KEL_TreeItem_IncInterestCount(item("C/S"));
    KEL_TreeItem_SetExpr(item("D"), "E");
    KEL_TreeItem_SetExpr(item("B"), "A + A");
    KEL_TreeItem_Invalidate(item("E"));
    KEL_TreeItem_SetExpr(item("D"), "");
    KEL_TreeItem_Update(item("B"));
    EXPECT_THAT(Read(model, item("B")), ElementsAre(3.0, 5.0, 7.0, 9.0));
    // Twice: a failure that stands shows at the second update as well.
    for (int update = 0; update != 2; ++update) {
        KEL_TreeItem_Update(item("E"));
        EXPECT_FALSE(KEL_TreeItem_IsFailed(item("E"))) << KEL_TreeItem_GetFailReason(item("E"));
        EXPECT_THAT(Read(model, item("E")), ElementsAre(4.0, 6.0, 8.0, 10.0));
        KEL_TreeItem_Update(item("C/S"));
        EXPECT_FALSE(KEL_TreeItem_IsFailed(item("C/S"))) << KEL_TreeItem_GetFailReason(item("C/S"));
        EXPECT_THAT(Read(model, item("C/S")), ElementsAre(12.5, 15.5, 18.5, 21.5));
    }
    KEL_TreeItem_DecInterestCount(item("C/S"));
    model.TakeErrors();
    model.Close();
}

// The circle through the domain is closed, broken, closed and broken again while an item over it is held, with a
// read of the domain's own attribute in between. Updating A after the last change walks A's old rule, which led
// through the circle, back to B, and B's first interest met A's determination still under way: B failed with the
// recursion message at its meta information, and kept failing at every later update, as did E and C/S that read
// it, while a fresh load of the same script calculates them all. The next update after the change calculates.
TEST(RecursionTest, AFirstInterestRefusedAmidADeterminationDoesNotOutliveIt) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_DomainCircleModel);
    const auto item = [&](const char* path) {
        return const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), path, nullptr));
    };
    KEL_TreeItem_Update(item("C/R"));
    KEL_TreeItem_IncInterestCount(item("C/S"));
    for (const char* rule : {"E", "", "E"})
        KEL_TreeItem_SetExpr(item("D"), rule);
    Read(model, item("A"));
    KEL_TreeItem_SetExpr(item("D"), "");
    for (int update = 0; update != 2; ++update) {
        SCOPED_TRACE(update);
        for (const char* path : {"A", "B", "E", "C/S"}) {
            KEL_TreeItem_Update(item(path));
            EXPECT_FALSE(KEL_TreeItem_IsFailed(item(path))) << path << ": " << KEL_TreeItem_GetFailReason(item(path));
        }
        EXPECT_THAT(Read(model, item("B")), ElementsAre(3.0, 5.0, 7.0, 9.0));
        EXPECT_THAT(Read(model, item("E")), ElementsAre(4.0, 6.0, 8.0, 10.0));
        EXPECT_THAT(Read(model, item("C/S")), ElementsAre(12.5, 15.5, 18.5, 21.5));
    }
    KEL_TreeItem_DecInterestCount(item("C/S"));
    model.TakeErrors();
    model.Close();
}

// The circle through the domain is closed by a rule of the domain over B, invalidated while E is held, and broken
// again while A is held too. Updating C/R walked A, and B, determined on the way, was invalidated by that walk: its
// calculator, worked out anew, met A's determination still under way and failed, and B took that failure from it
// after the invalidation. B kept it at every later update, and so did E and C/S that read it, while a fresh load of
// the same script calculates them all.
TEST(RecursionTest, AFailureTakenFromACalculatorThatMetADeterminationDoesNotOutliveIt) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_DomainCircleModel);
    const auto item = [&](const char* path) {
        return const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), path, nullptr));
    };
    KEL_TreeItem_SetExpr(item("D"), "unique(B)");
    KEL_TreeItem_IncInterestCount(item("E"));
    KEL_TreeItem_Invalidate(item("D"));
    KEL_TreeItem_IncInterestCount(item("A"));
    KEL_TreeItem_SetExpr(item("D"), "");
    KEL_TreeItem_Update(item("C/R"));
    for (int update = 0; update != 2; ++update) {
        SCOPED_TRACE(update);
        for (const char* path : {"B", "E", "C/S"}) {
            KEL_TreeItem_Update(item(path));
            EXPECT_FALSE(KEL_TreeItem_IsFailed(item(path))) << path << ": " << KEL_TreeItem_GetFailReason(item(path));
        }
        EXPECT_THAT(Read(model, item("B")), ElementsAre(3.0, 5.0, 7.0, 9.0));
        EXPECT_THAT(Read(model, item("E")), ElementsAre(4.0, 6.0, 8.0, 10.0));
        EXPECT_THAT(Read(model, item("C/S")), ElementsAre(12.5, 15.5, 18.5, 21.5));
    }
    KEL_TreeItem_DecInterestCount(item("A"));
    KEL_TreeItem_DecInterestCount(item("E"));
    model.TakeErrors();
    model.Close();
}

// The circle through the domain is closed by the domain's rule E while A is held, E is invalidated, and the rule is
// taken away again. The read of A that followed worked out E's rule anew on its way, which met a determination still
// under way: E failed its meta information with the recursion message and kept it at every later update, and so did
// C/S that reads it, while a fresh load of the same script calculates them.
TEST(RecursionTest, ARuleWorkedOutAmidADeterminationIsWorkedOutAgain) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_DomainCircleModel);
    const auto item = [&](const char* path) {
        return const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), path, nullptr));
    };
    KEL_TreeItem_IncInterestCount(item("A"));
    KEL_TreeItem_SetExpr(item("D"), "E");
    KEL_TreeItem_Update(item("C/R"));
    KEL_TreeItem_Invalidate(item("E"));
    KEL_TreeItem_Update(item("C/R"));
    KEL_TreeItem_SetExpr(item("D"), "");
    Read(model, item("A"));
    for (int update = 0; update != 2; ++update) {
        SCOPED_TRACE(update);
        for (const char* path : {"B", "E", "C/S"}) {
            KEL_TreeItem_Update(item(path));
            EXPECT_FALSE(KEL_TreeItem_IsFailed(item(path))) << path << ": " << KEL_TreeItem_GetFailReason(item(path));
        }
        EXPECT_THAT(Read(model, item("E")), ElementsAre(4.0, 6.0, 8.0, 10.0));
        EXPECT_THAT(Read(model, item("C/S")), ElementsAre(12.5, 15.5, 18.5, 21.5));
    }
    KEL_TreeItem_DecInterestCount(item("A"));
    model.TakeErrors();
    model.Close();
}

// The circle through the domain is closed by D's rule E and E is read while it stands, C/S is held, and D is
// invalidated and freed of the rule. B's calculator, made while the circle stood, had no result, so B referred to
// nothing: updating B after D and A reported it done at Commit, while every read of B failed with "Cannot obtain a
// DataReadLock since it is not ready in memory or CalcCache", and a fresh load of the same script calculates it.
TEST(RecursionTest, AnItemWhoseCalculatorHadNoResultInACircleReadsTheResultMadeAfter) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_DomainCircleModel);
    const unsigned before = kel::GetRemainingTargetCount();
    const auto item = [&](const char* path) {
        return const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), path, nullptr));
    };
    KEL_TreeItem_IncInterestCount(item("B"));
    KEL_TreeItem_DecInterestCount(item("B"));
    KEL_TreeItem_SetExpr(item("D"), "E");
    // A client reads as many values as the domain counts, none while the circle keeps the domain from being made.
    std::vector<double> values(4);
    const KEL_DataItem* e = KEL_TreeItem_AsAbstrDataItem(item("E"));
    const std::uint32_t n = KEL_Unit_GetCount(KEL_DataItem_GetDomainUnit(e));
    KEL_NumericAttr_GetValuesAsFloat64Array(e, 0, std::min<std::uint32_t>(n, 4), values.data());
    KEL_TreeItem_IncInterestCount(item("C/S"));
    KEL_TreeItem_Invalidate(item("D"));
    KEL_TreeItem_SetExpr(item("D"), "");
    for (const char* path : {"D", "A"}) {
        KEL_TreeItem_Update(item(path));
        EXPECT_FALSE(KEL_TreeItem_IsFailed(item(path))) << path << ": " << KEL_TreeItem_GetFailReason(item(path));
    }
    EXPECT_THAT(Read(model, item("A")), ElementsAre(1.5, 2.5, 3.5, 4.5));
    for (int update = 0; update != 2; ++update) {
        SCOPED_TRACE(update);
        KEL_TreeItem_Update(item("B"));
        EXPECT_FALSE(KEL_TreeItem_IsFailed(item("B"))) << KEL_TreeItem_GetFailReason(item("B"));
        EXPECT_THAT(Read(model, item("B")), ElementsAre(3.0, 5.0, 7.0, 9.0));
        EXPECT_THAT(Read(model, item("E")), ElementsAre(4.0, 6.0, 8.0, 10.0));
        EXPECT_THAT(Read(model, item("C/S")), ElementsAre(12.5, 15.5, 18.5, 21.5));
    }
    KEL_TreeItem_DecInterestCount(item("C/S"));
    model.TakeErrors();
    EXPECT_EQ(kel::GetRemainingTargetCount(), before);
    model.Close();
}

// B's rule E closes a circle with E = "B + 1.0", and the domain D gets a rule over C/S, which reads E, after a read
// of E and an update of C/R; C's check is then set to nothing. The updates of D and A before B found B failed, and
// set off a fresh time stamp at which the failure that they met amid their walk was looked at again: the update of B
// passed B over as failed, while the question that followed found B neither failed nor updated, and a read of B
// refused. The circle fails B at every update, the first as well.
TEST(RecursionTest, AnUpdateThatFindsItsItemFailedAnswersAfterTheItemIsLookedAtAgain) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_DomainCircleModel);
    const auto item = [&](const char* path) {
        return const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), path, nullptr));
    };
    KEL_TreeItem_SetExpr(item("D"), "range(UInt32, 0, 4)");
    KEL_TreeItem_SetExpr(item("B"), "E");
    Read(model, item("E"));
    KEL_TreeItem_Update(item("C/R"));
    KEL_TreeItem_SetExpr(item("D"), "unique(uint32(C/S))");
    KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "IntegrityCheck"),
                                    (KEL_Object*)item("C"), "");
    for (const char* path : {"D", "D", "A", "A", "B", "B"}) {
        KEL_TreeItem_Update(item(path));
        EXPECT_TRUE(KEL_TreeItem_IsFailed(item(path))) << path;
    }
    EXPECT_THAT(Read(model, item("B")), ElementsAre());
    model.TakeErrors();
    model.Close();
}

// C's check reads B while a circle of rules runs through B: by D's rule over B, which is over D, or by B's rule E,
// which is over B, the latter set while C was held, so that the check could not even be made. The check fails C and
// C/Q at every update while the circle stands, and what the circle runs through cannot be read. Once the circle was
// broken, C and C/Q stayed failed ("Domain is incompatible ...", or the recursion message) at every update, while B
// reads its values and a fresh load of the same script calculates them: C does not visit a checker that failed, and
// so never saw the change. Closed and broken a second time, the same holds.
TEST(RecursionTest, ACheckOverACircleFailsWhileItStandsAndRecoversOnceItIsBroken) {
    struct Case {
        const char* name;
        const char* item;
        const char* circle;
        const char* broken;
        bool held;
    };
    for (const Case& c : {Case{"domain over B", "D", "unique(uint32(B))", "", false},
                          Case{"B over E while C is held", "B", "E", "A * 2.0", true}}) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_DomainCircleModel);
        const auto item = [&](const char* path) {
            return const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), path, nullptr));
        };
        const auto setCheck = [&] {
            KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "IntegrityCheck"),
                                            (KEL_Object*)item("C"), "B > 0.0");
        };
        if (c.held) {
            KEL_TreeItem_IncInterestCount(item("C/S"));
            KEL_TreeItem_SetExpr(item(c.item), c.circle);
            setCheck();
        } else {
            setCheck();
            KEL_TreeItem_SetExpr(item(c.item), c.circle);
            Read(model, item("C/Q"));
        }
        for (int round = 0; round != 2; ++round) {
            SCOPED_TRACE(round);
            if (round != 0)
                KEL_TreeItem_SetExpr(item(c.item), c.circle);
            for (int update = 0; update != 2; ++update)
                for (const char* path : {"C/Q", "C"}) {
                    KEL_TreeItem_Update(item(path));
                    EXPECT_TRUE(KEL_TreeItem_IsFailed(item(path))) << path;
                }
            EXPECT_THAT(Read(model, item("B")), ElementsAre());
            EXPECT_THAT(Read(model, item("C/R")), ElementsAre());
            KEL_TreeItem_SetExpr(item(c.item), c.broken);
            for (int update = 0; update != 2; ++update) {
                SCOPED_TRACE(update);
                for (const char* path : {"C/Q", "C", "B", "C/R"}) {
                    KEL_TreeItem_Update(item(path));
                    EXPECT_FALSE(KEL_TreeItem_IsFailed(item(path)))
                        << path << ": " << KEL_TreeItem_GetFailReason(item(path));
                }
                EXPECT_THAT(Read(model, item("B")), ElementsAre(3.0, 5.0, 7.0, 9.0));
                EXPECT_THAT(Read(model, item("C/R")), ElementsAre(8.5, 9.5, 10.5, 11.5));
            }
        }
        if (c.held)
            KEL_TreeItem_DecInterestCount(item("C/S"));
        model.TakeErrors();
        model.Close();
    }
}

namespace {

/// E and C/S name each other: a circle of rules that no step can calculate.
const char* const c_AttributeCircleModel = "unit<UInt32> D: nrofrows = 4;\n"
                                           "attribute<Float64> A (D): [1.5, 2.5, 3.5, 4.5];\n"
                                           "attribute<Float64> E (D): Expr = \"C/S\";\n"
                                           "container C {\n"
                                           "  attribute<Float64> R (D): Expr = \"A + 1.0\";\n"
                                           "  attribute<Float64> S (D): Expr = \"R + E\";\n"
                                           "}\n"
                                           "parameter<Float64> T: Expr = \"sum(C/S)\";\n";

} // namespace

// A circle of rules met by an update once invalidations had cleared the failures that its first determination gave:
// the update of E walked round to E again and the refusal of that second update came out of the call as an error,
// E not failed, and the interests taken on the way stayed held after the session closed. The circle fails E at
// every update, and the call returns normally.
TEST(RecursionTest, ACircleMetByAnUpdateFailsItsItemAtEveryUpdate) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_AttributeCircleModel);
    const unsigned before = kel::GetRemainingTargetCount();
    const auto item = [&](const char* path) { return KEL_TreeItem_GetItem(model.Root(), path, nullptr); };
    std::vector<double> values(4);
    KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(item("C/R")), 0, 4, values.data());
    KEL_TreeItem_Invalidate(item("C"));
    KEL_TreeItem_Update(item("T"));
    KEL_TreeItem_Invalidate(item("T"));
    model.TakeErrors();
    for (int update = 0; update != 2; ++update) {
        SCOPED_TRACE(update);
        KEL_TreeItem_Update(item("E"));
        EXPECT_EQ(model.TakeErrors(), "");
        EXPECT_TRUE(KEL_TreeItem_IsFailed(item("E")));
        EXPECT_TRUE(Contains(KEL_TreeItem_GetFailReason(item("E")), "recursive dependencies"))
            << KEL_TreeItem_GetFailReason(item("E"));
    }
    EXPECT_EQ(kel::GetRemainingTargetCount(), before);
    model.Close();
    EXPECT_EQ(kel::GetRemainingTargetCount(), before);
}
