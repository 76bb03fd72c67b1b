// Ranges set through the exported functions on units of a loaded script: a unit of no rule takes the range, and
// what is calculated over it follows; a unit whose range a rule calculates refuses it, since the rule would give
// its own range again, and keeps the one it had; one that has a Range in the script as well counts what its rule
// gives.
#include "support/ScriptModel.h"
#include "tree/api/DataStore.h"
#include "tree/calculation/ItemAsLisp.h"
#include "tree/units/api/Units.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace kel::test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

KEL_Unit* Writable(ScriptModel& model, const char* path) {
    return const_cast<KEL_Unit*>(KEL_TreeItem_AsAbstrUnit(model.Item(path)));
}

TEST(RangeSetScript, ARuleCalculatedRangeRefusesTheSet) {
    ScriptModel::LoadSpatialOperators(); // for the points of the grid's range
    for (bool countedFirst : {false, true}) {
        SCOPED_TRACE(countedFirst ? "after a count" : "never counted before");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(
            "unit<UInt32> Free;\n"
            "unit<UInt32> Calc: Expr = \"range(UInt32, 0, 4)\";\n"
            "unit<SPoint> Grid: Expr = \"range(SPoint, point(Int16(0), Int16(0)), point(Int16(2), Int16(3)))\";\n"
            "parameter<UInt32> NrCalc: Expr = \"#Calc\";\n");
        if (countedFirst) {
            ASSERT_EQ(model.Count("Calc"), 4u);
            ASSERT_EQ(model.Count("Grid"), 6u);
        }
        model.TakeErrors();
        KEL_NumericUnit_SetRangeAsFloat64(Writable(model, "Free"), 0, 5);
        EXPECT_EQ(model.TakeErrors(), "");
        EXPECT_EQ(model.Count("Free"), 5u);

        KEL_NumericUnit_SetRangeAsFloat64(Writable(model, "Calc"), 0, 7);
        EXPECT_THAT(model.TakeErrors(), HasSubstr("Illegal attempt to change the Range of a calculatable item"));
        KEL_GeometricUnit_SetRangeAsIPoint(Writable(model, "Grid"), 0, 0, 4, 4);
        EXPECT_THAT(model.TakeErrors(), HasSubstr("Illegal attempt to change the Range of a calculatable item"));
        KEL_GeometricUnit_SetRangeAsDPoint(Writable(model, "Grid"), 0, 0, 4, 4);
        EXPECT_THAT(model.TakeErrors(), HasSubstr("Illegal attempt to change the Range of a calculatable item"));
        EXPECT_EQ(model.Count("Calc"), 4u);
        EXPECT_EQ(model.Count("Grid"), 6u);
        EXPECT_THAT(model.Values("NrCalc"), ElementsAre(4));
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

TEST(RangeSetScript, ARuleWithARangeInTheScriptCountsWhatItsRuleGives) {
    // Its elements are those of the rule, whatever the Range says: the count that a client asks for is the same,
    // also before anything over the unit is calculated and after the script is saved and loaded again.
    for (bool reloaded : {false, true}) {
        SCOPED_TRACE(reloaded ? "saved and loaded again" : "as written");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> Calc: Expr = \"range(UInt32, 0, 5)\", Range = \"[0, 9)\";\n"
                   "attribute<UInt32> Ids (Calc): Expr = \"id(Calc)\";\n"
                   "parameter<UInt32> NrCalc: Expr = \"#Calc\";\n");
        if (reloaded)
            model.SaveAndReload();
        EXPECT_EQ(model.Count("Calc"), 5u);
        EXPECT_THAT(model.Values("NrCalc"), ElementsAre(5));
        EXPECT_THAT(model.Values("Ids"), ElementsAre(0, 1, 2, 3, 4));
        EXPECT_EQ(model.Count("Calc"), 5u);
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

} // namespace

namespace {

// A unit that takes more rows keeps the values of its attributes at the rows it had, and the rows it gains are
// undefined, as a data block shorter than its domain leaves them: also where a client wrote over the block, or wrote
// the values of an attribute that has none, rather than zeros that read as written values. A rule over them follows.
TEST(RangeSetScript, RowsThatAUnitGainsAreUndefinedInTheValuesOfItsAttributes) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 3;\n"
               "attribute<Float64> Block (D): [1, 2, 3];\n"
               "attribute<Float64> Written (D): [1, 2, 3];\n"
               "attribute<Int32> Counts (D): [1, 2, 3];\n"
               "attribute<Float64> Client (D);\n"
               "attribute<Float64> Doubled (D): Expr = \"Written * 2.0\";\n");
    model.Fill("Written", {1, 5, 3});
    model.Fill("Counts", {7});
    model.Fill("Client", {4, 5, 6});
    EXPECT_THAT(model.Values("Doubled"), ElementsAre(2, 10, 6));
    KEL_NumericUnit_SetRangeAsFloat64(Writable(model, "D"), 0, 5);
    EXPECT_EQ(model.TakeErrors(), "");
    EXPECT_THAT(model.Values("Block"), ElementsAre(1, 2, 3, -9999, -9999));
    EXPECT_THAT(model.Values("Written"), ElementsAre(1, 5, 3, -9999, -9999));
    EXPECT_THAT(model.Values("Counts"), ElementsAre(7, 2, 3, -9999, -9999));
    EXPECT_THAT(model.Values("Client"), ElementsAre(4, 5, 6, -9999, -9999));
    EXPECT_THAT(model.Values("Doubled"), ElementsAre(2, 10, 6, -9999, -9999));
    EXPECT_EQ(model.TakeErrors(), "");
}

} // namespace

namespace {

// A rule given to a unit declared with a number of rows calculates its range while it stands; taken away again, it
// leaves the unit as it was declared: the session counts the declared rows, and so does a session that loads the
// saved script, with what is calculated over the unit.
TEST(RangeSetScript, ARuleTakenAwayLeavesTheDeclaredRange) {
    for (const char* rule : {"Other", "range(UInt32, 0, 7)"}) {
        SCOPED_TRACE(rule);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> Roads: nrofrows = 3 { attribute<Float64> L: [1, 2, 3]; }\n"
                   "unit<UInt32> Other: nrofrows = 5;\n"
                   "attribute<Float64> S (Roads): Expr = \"Roads/L * 2.0\";\n");
        KEL_TreeItem* roads = const_cast<KEL_TreeItem*>(model.Item("Roads"));
        KEL_TreeItem_SetExpr(roads, rule);
        EXPECT_NE(model.Count("Roads"), 3u);
        KEL_TreeItem_SetExpr(roads, "");
        EXPECT_EQ(model.Count("Roads"), 3u);
        EXPECT_THAT(model.Values("S"), ElementsAre(2, 4, 6));
        EXPECT_EQ(model.TakeErrors(), "");
        model.SaveAndReload();
        EXPECT_EQ(model.Count("Roads"), 3u);
        EXPECT_THAT(model.Values("S"), ElementsAre(2, 4, 6));
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

} // namespace

namespace {

// Values that a client wrote and that lie in a file of the calculation cache, as every result of some size does,
// follow a change of their domain as those in memory do: the rows that the unit keeps keep their values, and the
// rows that it gains are undefined, whether it shrinks, keeps its count or grows, and whether a range is set or a
// rule gives the unit another count.
TEST(RangeSetScript, WrittenValuesInAFileOfTheCacheFollowTheRowsOfTheirUnit) {
    struct Step {
        std::uint32_t rows;
        std::vector<double> written, client;
    };
    const Step steps[] = {{4, {1, 5, 3, 8}, {1, 2, 3, 4}},
                          {6, {1, 5, 3, 8, -9999, -9999}, {1, 2, 3, 4, -9999, -9999}},
                          {2, {1, 5}, {1, 2}},
                          {4, {1, 5, -9999, -9999}, {1, 2, -9999, -9999}}};
    const std::uint32_t threshold = kel::GetSwapFileMinSize();
    for (bool byRule : {false, true}) {
        SCOPED_TRACE(byRule ? "a rule gives the count" : "a range is set");
        TempFolder folder;
        ScriptModel model(folder);
        model.LoadWithSettings(std::string("unit<UInt32> D: ") +
                                   (byRule ? "Expr = \"range(UInt32, 0, 4)\"" : "nrofrows = 4") +
                                   ";\n"
                                   "attribute<Float64> Written (D): [1, 2, 3, 4];\n"
                                   "attribute<Float64> Client (D);\n"
                                   "parameter<Float64> Total: Expr = \"sum(Written)\";\n",
                               "[CalcCache]\nSwapFileMinSize=1\n");
        model.Fill("Written", {1, 5, 3, 8});
        model.Fill("Client", {1, 2, 3, 4});
        EXPECT_THAT(model.Values("Total"), ElementsAre(17));
        for (const Step& step : steps) {
            SCOPED_TRACE(step.rows);
            if (byRule) {
                const std::string rule = "range(UInt32, 0, " + std::to_string(step.rows) + ")";
                KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("D")), rule.c_str());
            } else
                KEL_NumericUnit_SetRangeAsFloat64(Writable(model, "D"), 0, step.rows);
            EXPECT_EQ(model.TakeErrors(), "");
            EXPECT_EQ(model.Values("Written"), step.written);
            EXPECT_EQ(model.Values("Client"), step.client);
            double total = 0;
            for (double v : step.written)
                total += v == -9999 ? 0 : v;
            EXPECT_THAT(model.Values("Total"), ElementsAre(total));
        }
        EXPECT_EQ(model.TakeErrors(), "");
    }
    // The threshold of the configuration stands for the process: the tests after this one take the usual one.
    KEL_DataStoreManager_SetSwapfileMinSize(threshold);
}

} // namespace
