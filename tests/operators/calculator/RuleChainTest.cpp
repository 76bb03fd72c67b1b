// Long chains of rules over one domain, as a model of many small steps has them: the end of each chain is right
// after the first calculation, after a rule in the middle of a chain changed, after the values at the start of the
// chains changed, after the start failed and was mended, and after a change that makes a chain reach back to
// itself and the one that mends it; and rules whose names change from one rule text to the next.
#include "support/ScriptModel.h"

#include "tree/api/Tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel::test;
using testing::HasSubstr;

namespace {

constexpr int c_NrChains = 3;
constexpr int c_NrSteps = 60;

std::string Name(int chain, int step) {
    return "C" + std::to_string(chain) + "_" + std::to_string(step);
}

/// The shift of a step, written with six decimals as the rule gives it.
double Shift(int chain, int step) {
    return double((chain * 7919 + step * 104729) % 1000000) / 1e6;
}

std::string ShiftText(int chain, int step) {
    std::string digits = std::to_string((chain * 7919 + step * 104729) % 1000000);
    return "0." + std::string(6 - digits.size(), '0') + digits;
}

/// A chain of rules per chain, each "<previous> * 0.5 + <shift>", and R, the sum of their ends.
std::string ChainScript() {
    std::string script = "unit<UInt32> D: nrofrows = 4;\nattribute<Float64> A (D);\n";
    for (int chain = 0; chain != c_NrChains; ++chain) {
        std::string previous = "A";
        for (int step = 0; step != c_NrSteps; ++step) {
            script += "attribute<Float64> " + Name(chain, step) + " (D): Expr = \"" + previous + " * 0.5 + " +
                      ShiftText(chain, step) + "\";\n";
            previous = Name(chain, step);
        }
    }
    script += "attribute<Float64> R (D): Expr = \"";
    for (int chain = 0; chain != c_NrChains; ++chain)
        script += (chain ? " + " : "") + Name(chain, c_NrSteps - 1);
    return script + "\";\n";
}

/// What R holds, worked out step by step in the order of the rules; `changedStep` of chain 1 takes a quarter of
/// its predecessor and adds one when it is not negative.
std::vector<double> ExpectedSum(const std::vector<double>& a, int changedStep = -1) {
    std::vector<double> sum(a.size(), 0.0);
    for (std::size_t i = 0; i != a.size(); ++i) {
        double total = 0;
        for (int chain = 0; chain != c_NrChains; ++chain) {
            double value = a[i];
            for (int step = 0; step != c_NrSteps; ++step)
                value = chain == 1 && step == changedStep ? value * 0.25 + 1.0 : value * 0.5 + Shift(chain, step);
            total = chain == 0 ? value : total + value;
        }
        sum[i] = total;
    }
    return sum;
}

void SetExpr(ScriptModel& model, const std::string& path, const std::string& rule) {
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), path.c_str(), nullptr)),
                         rule.c_str());
}

/// The chains loaded through the script, over the values of A that a test starts from.
class RuleChain : public ::testing::Test {
protected:
    /// Loads the chains, fills A and checks that R is the sum of their ends.
    void LoadOver(const std::vector<double>& a) {
        m_Model.Load(ChainScript());
        m_Model.Fill("A", a);
        EXPECT_EQ(m_Model.Values("R"), ExpectedSum(a));
    }

    TempFolder m_Folder;
    ScriptModel m_Model{m_Folder};
};

TEST_F(RuleChain, TheEndFollowsEveryChangeAlongTheChains) {
    std::vector<double> a{0.25, 1.5, -3.0, 100.0};
    LoadOver(a);
    EXPECT_EQ(m_Model.TakeErrors(), "");

    // A rule in the middle of a chain: everything after it, and the sum, is calculated again.
    const int middle = c_NrSteps / 2;
    SetExpr(m_Model, Name(1, middle), Name(1, middle - 1) + " * 0.25 + 1.0");
    EXPECT_EQ(m_Model.Values("R"), ExpectedSum(a, middle));
    EXPECT_EQ(m_Model.Values(Name(0, c_NrSteps - 1).c_str()).size(), a.size());

    // New values at the start of the chains reach their ends.
    a = {2.0, -0.5, 7.75, 0.0};
    m_Model.Fill("A", a);
    EXPECT_EQ(m_Model.Values("R"), ExpectedSum(a, middle));

    // The original rule back: the sum is the first one again for the new values.
    SetExpr(m_Model, Name(1, middle), Name(1, middle - 1) + " * 0.5 + " + ShiftText(1, middle));
    EXPECT_EQ(m_Model.Values("R"), ExpectedSum(a));
    EXPECT_EQ(m_Model.TakeErrors(), "");
}

TEST_F(RuleChain, AStepWithoutARuleFailsTheChainUntilItGetsOne) {
    // The middle step of chain 1 has neither a rule nor data: the steps after it, and R, cannot be made.
    const int middle = c_NrSteps / 2;
    const std::string declared = "attribute<Float64> " + Name(1, middle) + " (D)";
    std::string script = ChainScript();
    const std::size_t at = script.find(declared);
    ASSERT_NE(at, std::string::npos);
    script.replace(at, script.find('\n', at) - at, declared + ";");
    m_Model.Load(script);
    const std::vector<double> a{1.0, -2.0, 0.5, 6.0};
    m_Model.Fill("A", a);
    EXPECT_THAT(m_Model.Failure("R"), HasSubstr(Name(1, middle)));
    m_Model.TakeErrors();

    // With a rule the step follows its predecessor, and everything after it follows the step.
    SetExpr(m_Model, Name(1, middle), Name(1, middle - 1) + " * 0.5 + " + ShiftText(1, middle));
    EXPECT_EQ(m_Model.Failure("R"), "");
    EXPECT_EQ(m_Model.Values("R"), ExpectedSum(a));
    EXPECT_EQ(m_Model.TakeErrors(), "");
}

TEST_F(RuleChain, ValuesGivenAtTheStartGiveWayToARuleGivenAfterThem) {
    LoadOver({1.0, -2.0, 0.5, 6.0});
    SetExpr(m_Model, "A", "Float64(id(D)) * 2.0");
    EXPECT_EQ(m_Model.Failure("A"), "");
    EXPECT_EQ(m_Model.Values("A"), (std::vector<double>{0.0, 2.0, 4.0, 6.0}));
    EXPECT_EQ(m_Model.Values("R"), ExpectedSum({0.0, 2.0, 4.0, 6.0}));
    EXPECT_EQ(m_Model.TakeErrors(), "");
}

TEST_F(RuleChain, AFailingStartFailsEveryEndUntilItIsMendedAndThenTheEndsFollowIt) {
    LoadOver({1.0, -2.0, 0.5, 6.0});
    // The start names an item that does not exist: the whole length of every chain, and R, fail with it.
    SetExpr(m_Model, "A", "Missing * 2.0");
    EXPECT_THAT(m_Model.Failure("R"), HasSubstr("Missing"));
    EXPECT_THAT(m_Model.Failure(Name(2, c_NrSteps - 1).c_str()), HasSubstr("Missing"));
    EXPECT_TRUE(m_Model.Values(Name(0, c_NrSteps / 2).c_str()).empty());
    m_Model.TakeErrors();

    SetExpr(m_Model, "A", "Float64(id(D)) - 1.0");
    EXPECT_EQ(m_Model.Failure("R"), "");
    EXPECT_EQ(m_Model.Values("R"), ExpectedSum({-1.0, 0.0, 1.0, 2.0}));
    EXPECT_EQ(m_Model.Failure(Name(2, c_NrSteps - 1).c_str()), "");
    EXPECT_EQ(m_Model.TakeErrors(), "");

    // And a failure at the start after the ends were made once more reaches them again.
    SetExpr(m_Model, "A", "Missing * 2.0");
    EXPECT_THAT(m_Model.Failure("R"), HasSubstr("Missing"));
    m_Model.TakeErrors();
}

TEST(GivenValues, ADataBlockGivesWayToARuleGivenAfterIt) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 3;\nattribute<Float64> X (D): [5, 6, 7];\n"
               "attribute<Float64> Y (D): Expr = \"X + 1.0\";\n");
    EXPECT_EQ(model.Values("Y"), (std::vector<double>{6.0, 7.0, 8.0}));
    SetExpr(model, "X", "Float64(id(D)) * 10.0");
    EXPECT_EQ(model.Failure("X"), "");
    EXPECT_EQ(model.Values("X"), (std::vector<double>{0.0, 10.0, 20.0}));
    EXPECT_EQ(model.Values("Y"), (std::vector<double>{1.0, 11.0, 21.0}));
    EXPECT_EQ(model.TakeErrors(), "");
}

TEST_F(RuleChain, AChainThatReachesBackToItselfFailsAndRecoversWhenMended) {
    const std::vector<double> a{1.0, 2.0, 3.0, 4.0};
    LoadOver(a);

    // The start of chain 2 names its own end.
    SetExpr(m_Model, Name(2, 0), Name(2, c_NrSteps - 1) + " * 0.5 + " + ShiftText(2, 0));
    EXPECT_THAT(m_Model.Failure("R"), HasSubstr("ecursi"));
    m_Model.TakeErrors();

    SetExpr(m_Model, Name(2, 0), "A * 0.5 + " + ShiftText(2, 0));
    EXPECT_EQ(m_Model.Failure("R"), "");
    EXPECT_EQ(m_Model.Values("R"), ExpectedSum(a));
    EXPECT_EQ(m_Model.TakeErrors(), "");
}

TEST_F(RuleChain, TheChainLetsGoOnceTheEndIsMadeAndALaterSessionMakesItAgain) {
    std::vector<double> a{0.5, -1.0, 8.0, 3.25};
    LoadOver(a);
    // R keeps its values; the steps that led to them are no longer of interest to anyone.
    for (const std::string& step : {Name(0, 0), Name(1, c_NrSteps / 2), Name(2, c_NrSteps - 1)})
        EXPECT_EQ(KEL_TreeItem_GetInterestCount(KEL_TreeItem_GetItem(m_Model.Root(), step.c_str(), nullptr)), 0u)
            << step;
    EXPECT_EQ(m_Model.Values("R"), ExpectedSum(a));

    // The same rules in a session of their own, over other values.
    m_Model.SaveAndReload();
    a = {4.0, 0.0, -2.5, 1.0};
    m_Model.Fill("A", a);
    EXPECT_EQ(m_Model.Values("R"), ExpectedSum(a));
    EXPECT_EQ(m_Model.TakeErrors(), "");
}

} // namespace

TEST(NamedItems, ARuleFollowsEachNewSetOfNamesItIsGiven) {
    // Rules that name one, two and more items, reached by plain names, by a path from the root and by dots that
    // climb; each change of a rule, or of a value it reads, shows in what it and the rules after it give.
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 3;\n"
               "attribute<Float64> X (D): [1, 2, 3];\n"
               "attribute<Float64> Y (D): [10, 20, 30];\n"
               "attribute<Float64> Z (D): [100, 200, 300];\n"
               "container Box {\n"
               "  attribute<Float64> S (D): Expr = \"X + Y + Z\";\n"
               "  attribute<Float64> T (D): Expr = \"S * 2.0 + ../X\";\n"
               "}\n");
    EXPECT_EQ(model.Values("Box/S"), (std::vector<double>{111.0, 222.0, 333.0}));
    EXPECT_EQ(model.Values("Box/T"), (std::vector<double>{223.0, 446.0, 669.0}));

    struct Step {
        const char* rule;
        std::vector<double> s;
    };
    const Step steps[] = {
        {"X", {1.0, 2.0, 3.0}},
        {"/Y + X", {11.0, 22.0, 33.0}},
        {"Z + Y + X + ../Z", {211.0, 422.0, 633.0}},
        {"Y * 0.5", {5.0, 10.0, 15.0}},
    };
    for (const Step& step : steps) {
        SetExpr(model, "Box/S", step.rule);
        EXPECT_EQ(model.Values("Box/S"), step.s) << step.rule;
        std::vector<double> t;
        for (std::size_t i = 0; i != step.s.size(); ++i)
            t.push_back(step.s[i] * 2.0 + double(i + 1));
        EXPECT_EQ(model.Values("Box/T"), t) << step.rule;
    }

    // New values of an item that the rule named before but names no longer leave it as it is.
    model.Fill("Z", {7.0, 8.0, 9.0});
    EXPECT_EQ(model.Values("Box/S"), (std::vector<double>{5.0, 10.0, 15.0}));
    model.Fill("Y", {2.0, 4.0, 6.0});
    EXPECT_EQ(model.Values("Box/S"), (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(model.Values("Box/T"), (std::vector<double>{3.0, 6.0, 9.0}));
    EXPECT_EQ(model.TakeErrors(), "");
}
