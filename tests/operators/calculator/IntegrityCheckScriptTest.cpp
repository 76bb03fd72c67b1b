// Integrity checks of a loaded script: a check that fails, and the same item once what the check reads has been
// changed through the exported functions. The check is made again after every change, so the item and those that
// use it recover, and fail again when the change is taken back.
#include "support/ScriptModel.h"

#include "core/api/Objects.h"
#include "tree/api/Tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel::test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

void SetExpr(ScriptModel& model, const char* path, const char* rule) {
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item(path)), rule);
}

/// One case: the script, the item with the check, the item that uses it, the parameter that the check reads with
/// a rule that fails the check (for the count of elements given) and one that passes it, and the values that the
/// user then reads.
struct CheckCase {
    const char* name;
    const char* script;
    const char* checked;
    const char* consumer;
    const char* bound;
    const char* failingBound;
    const char* nrFailing;
    const char* passingBound;
    std::vector<double> consumerValues;
};

const CheckCase c_Cases[] = {
    {"Parameter",
     "parameter<UInt32> Bound: Expr = \"5\";\n"
     "parameter<UInt32> Checked: Expr = \"7\", IntegrityCheck = \"Checked < Bound\";\n"
     "parameter<UInt32> Consumer: Expr = \"Checked + 1\";",
     "Checked",
     "Consumer",
     "Bound",
     "5",
     "1",
     "8",
     {8}},
    {"Attribute",
     "unit<UInt32> Plot: nrofrows = 3;\n"
     "parameter<Float64> Bound: Expr = \"4.0\";\n"
     "attribute<Float64> Checked (Plot): [1, 5, 9], IntegrityCheck = \"Checked < Bound\";\n"
     "attribute<Float64> Consumer (Plot): Expr = \"Checked * 2.0\";",
     "Checked",
     "Consumer",
     "Bound",
     "4.0",
     "2",
     "10.0",
     {2, 10, 18}},
    {"NestedContainers",
     "container Limits { parameter<Int32> Bound: Expr = \"Int32(0)\"; }\n"
     "container Land {\n"
     "  unit<UInt8> Zone: nrofrows = 2;\n"
     "  container Measured {\n"
     "    attribute<Int32> Checked (Zone): Expr = \"Int32(id(Zone)) - Int32(3)\",\n"
     "      IntegrityCheck = \"Checked > /Limits/Bound\";\n"
     "  }\n"
     "}\n"
     "container Use { attribute<Int32> Consumer (/Land/Zone): Expr = \"/Land/Measured/Checked + Int32(1)\"; }",
     "Land/Measured/Checked",
     "Use/Consumer",
     "Limits/Bound",
     "Int32(0)",
     "2",
     "Int32(-4)",
     {-2, -1}},
};

class IntegrityCheckScriptTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(IntegrityCheckScriptTest, RecoversOnceTheCheckPassesAndFailsAgainWhenItNoLongerDoes) {
    const CheckCase& c = GetParam();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c.script);
    std::string failed = std::string("IntegrityCheck: ") + c.nrFailing + " element(s) fail the test of";

    EXPECT_THAT(model.Update(c.consumer), HasSubstr(failed));
    EXPECT_THAT(model.Update(c.checked), HasSubstr(failed));

    SetExpr(model, c.bound, c.passingBound);
    EXPECT_THAT(model.Update(c.checked), IsEmpty());
    EXPECT_THAT(model.Update(c.consumer), IsEmpty());
    EXPECT_EQ(model.Values(c.consumer), c.consumerValues);
    EXPECT_THAT(model.Failure(c.consumer), IsEmpty());

    // The check is made again after each change, also after a second one.
    SetExpr(model, c.bound, c.failingBound);
    EXPECT_THAT(model.Update(c.consumer), HasSubstr(failed));
    SetExpr(model, c.bound, c.passingBound);
    EXPECT_THAT(model.Update(c.consumer), IsEmpty());
    EXPECT_EQ(model.Values(c.consumer), c.consumerValues);
}

INSTANTIATE_TEST_SUITE_P(Items, IntegrityCheckScriptTest, ::testing::ValuesIn(c_Cases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

TEST(IntegrityCheckScript, ANewRuleOfTheCheckedItemThatPassesRecoversToo) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("parameter<UInt32> Bound: Expr = \"5\";\n"
               "parameter<UInt32> Checked: Expr = \"7\", IntegrityCheck = \"Checked < Bound\";\n"
               "parameter<UInt32> Consumer: Expr = \"Checked + 1\";");
    EXPECT_THAT(model.Update("Consumer"), HasSubstr("fail the test of Checked < Bound"));
    // A rule of the checked item itself that the check accepts.
    SetExpr(model, "Checked", "3");
    EXPECT_THAT(model.Update("Consumer"), IsEmpty());
    EXPECT_THAT(model.Values("Consumer"), ElementsAre(4));
}

void SetCheck(ScriptModel& model, const char* path, const char* check) {
    const KEL_TreeItem* item = model.Item(path);
    KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetDynamicClass(item), "IntegrityCheck"),
                                    (KEL_Object*)item, check);
}

// A check given, changed or cleared through the properties is made with the next update of the item and of those
// that use it, also when both were calculated and found sound before: they fail at once, and a check that passes
// takes the failure of the old one away.
TEST(IntegrityCheckScript, ACheckGivenThroughThePropertiesTakesEffectAtOnce) {
    const std::vector<const char*> scripts = {"parameter<UInt32> Checked: Expr = \"7\";\n"
                                              "parameter<UInt32> Consumer: Expr = \"Checked + 1\";",
                                              "unit<UInt32> Plot: nrofrows = 1;\n"
                                              "attribute<UInt32> Checked (Plot): [7];\n"
                                              "attribute<UInt32> Consumer (Plot): Expr = \"Checked + 1\";"};
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(std::string("parameter<UInt32> Bound: Expr = \"5\";\n") + script);
        EXPECT_THAT(model.Update("Consumer"), IsEmpty());
        EXPECT_THAT(model.Values("Consumer"), ElementsAre(8));

        SetCheck(model, "Checked", "Checked < Bound");
        EXPECT_THAT(model.Update("Checked"), HasSubstr("1 element(s) fail the test of Checked < Bound"));
        EXPECT_THAT(model.Update("Consumer"), HasSubstr("1 element(s) fail the test of Checked < Bound"));

        SetCheck(model, "Checked", "Checked > Bound");
        EXPECT_THAT(model.Update("Consumer"), IsEmpty());
        EXPECT_THAT(model.Update("Checked"), IsEmpty());
        EXPECT_THAT(model.Values("Consumer"), ElementsAre(8));

        SetCheck(model, "Checked", "Checked < Bound");
        EXPECT_THAT(model.Update("Consumer"), HasSubstr("fail the test of Checked < Bound"));
        SetCheck(model, "Checked", "");
        EXPECT_THAT(model.Update("Consumer"), IsEmpty());
        EXPECT_THAT(model.Update("Checked"), IsEmpty());

        // The check also follows what it reads.
        SetCheck(model, "Checked", "Checked < Bound");
        SetExpr(model, "Bound", "10");
        EXPECT_THAT(model.Update("Consumer"), IsEmpty());
        EXPECT_THAT(model.Values("Consumer"), ElementsAre(8));
    }
}

// A user of an item that fails its check may have been found up to date at the same time stamp before the check ran,
// as a window asks for the stamps of what it shows and then draws the checked item first: the failure reaches the
// user all the same, as it does where the check failed before anybody asked for the user.
TEST(IntegrityCheckScript, AUserFoundUpToDateBeforeTheCheckFailedFailsWithIt) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 3;\n"
               "attribute<Float64> Lanes (D): [2, 4, 6];\n"
               "attribute<Float64> Width (D): Expr = \"Lanes * 2.0\";\n"
               "attribute<Float64> Shown (D): Expr = \"Width / 2.0\";\n");
    EXPECT_THAT(model.Values("Shown"), ElementsAre(2, 4, 6));
    const KEL_TreeItem* shown = model.Item("Shown");
    SetCheck(model, "Width", "Width < 10.0");
    const std::uint32_t stamp = KEL_TreeItem_GetLastChangeTS(shown);
    EXPECT_THAT(model.Update("Width"), HasSubstr("1 element(s) fail the test of Width < 10.0"));
    // The window asks again before it draws the user, and hears of the failure.
    EXPECT_EQ(KEL_TreeItem_GetLastChangeTS(shown), stamp);
    EXPECT_TRUE(KEL_TreeItem_IsFailed(shown));
    for (int update = 0; update != 2; ++update)
        EXPECT_THAT(model.Update("Shown"), HasSubstr("1 element(s) fail the test of Width < 10.0")) << update;
    model.TakeErrors();
}

} // namespace

namespace {

// The interest that an item of interest gave its integrity checker comes back when the check is cleared: once the
// item is let go, nothing holds what the check read, whether the check ran before and whether the item changed in
// between.
TEST(IntegrityCheckScript, AClearedCheckGivesBackTheInterestOfItsItem) {
    for (int read : {0, 1, 2})
        for (bool changedAfter : {false, true}) {
            SCOPED_TRACE(std::string(read == 0   ? "not read"
                                     : read == 1 ? "values read"
                                                 : "checked") +
                         (changedAfter ? ", a new rule after the check was cleared" : ""));
            TempFolder folder;
            ScriptModel model(folder);
            model.Load("parameter<UInt32> Bound: Expr = \"5\";\n"
                       "parameter<UInt32> Checked: Expr = \"3\", IntegrityCheck = \"Checked < Bound\";");
            const KEL_TreeItem* bound = KEL_TreeItem_GetItem(model.Root(), "Bound", nullptr);
            const KEL_TreeItem* checked = KEL_TreeItem_GetItem(model.Root(), "Checked", nullptr);
            ASSERT_TRUE(bound && checked);
            EXPECT_EQ(KEL_TreeItem_GetInterestCount(bound), 0u);
            KEL_TreeItem_IncInterestCount(checked);
            if (read == 0) {
                EXPECT_NE(KEL_TreeItem_GetInterestCount(bound), 0u) << "the check holds what it reads";
            }
            if (read >= 1) {
                std::vector<double> values(1);
                KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(checked), 0, 1, values.data());
                EXPECT_THAT(values, ElementsAre(3));
            }
            if (read == 2) {
                KEL_TreeItem_Update(checked);
                EXPECT_FALSE(KEL_TreeItem_IsFailed(checked));
            }
            KEL_PropDef_SetValueAsCharArray(
                KEL_Class_FindPropDef(KEL_TreeItem_GetDynamicClass(checked), "IntegrityCheck"), (KEL_Object*)checked,
                "");
            if (changedAfter)
                KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(checked), "4");
            KEL_TreeItem_DecInterestCount(checked);
            EXPECT_EQ(KEL_TreeItem_GetInterestCount(checked), 0u);
            EXPECT_EQ(KEL_TreeItem_GetInterestCount(bound), 0u);
            EXPECT_EQ(model.TakeErrors(), "");
        }
}

// The same for a calculation rule: an item of interest that gets a new rule gives the old rule's calculator back the
// interest it gave it, so that what the old rule read is let go with the item.
TEST(IntegrityCheckScript, ANewRuleGivesBackTheInterestOfTheOldOne) {
    for (bool readFirst : {false, true}) {
        SCOPED_TRACE(readFirst ? "read before the new rule" : "not read");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("parameter<UInt32> Bound: Expr = \"5\";\nparameter<UInt32> Next: Expr = \"Bound + 1\";");
        const KEL_TreeItem* bound = KEL_TreeItem_GetItem(model.Root(), "Bound", nullptr);
        const KEL_TreeItem* next = KEL_TreeItem_GetItem(model.Root(), "Next", nullptr);
        ASSERT_TRUE(bound && next);
        KEL_TreeItem_IncInterestCount(next);
        if (readFirst) {
            std::vector<double> values(1);
            KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(next), 0, 1, values.data());
            EXPECT_THAT(values, ElementsAre(6));
        } else {
            EXPECT_NE(KEL_TreeItem_GetInterestCount(bound), 0u) << "the rule holds what it reads";
        }
        KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(next), "UInt32(7)");
        std::vector<double> values(1);
        KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(next), 0, 1, values.data());
        EXPECT_THAT(values, ElementsAre(7));
        KEL_TreeItem_DecInterestCount(next);
        EXPECT_EQ(KEL_TreeItem_GetInterestCount(next), 0u);
        EXPECT_EQ(KEL_TreeItem_GetInterestCount(bound), 0u);
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

} // namespace

namespace {

// A check that cannot be made fails its item at Validation only: the item's values and those of the items that
// read them are still there, and updating the item or a user reports the check, as a check that fails does.
TEST(IntegrityCheckScript, ACheckThatCannotBeMadeLeavesTheValuesReadable) {
    for (const char* check : {"NoSuchItem > 0.0", "Checked >"}) {
        SCOPED_TRACE(check);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> Plot: nrofrows = 3;\n"
                   "attribute<Float64> Checked (Plot): [1, 5, 9], IntegrityCheck = \"" +
                   std::string(check) +
                   "\";\n"
                   "attribute<Float64> Consumer (Plot): Expr = \"Checked * 2.0\";");
        EXPECT_THAT(model.Values("Checked"), ElementsAre(1, 5, 9));
        EXPECT_THAT(model.Values("Consumer"), ElementsAre(2, 10, 18));
        EXPECT_THAT(model.Update("Checked"), Not(IsEmpty()));
        EXPECT_THAT(model.Update("Consumer"), Not(IsEmpty()));
        EXPECT_THAT(model.Values("Checked"), ElementsAre(1, 5, 9));
        EXPECT_THAT(model.Values("Consumer"), ElementsAre(2, 10, 18));
    }
}

} // namespace

namespace {

// The check of an item whose values are read from a file may name the item itself, as the check of a calculated
// item does: it is evaluated against the values read, and a check of another item that reads it works as well.
TEST(IntegrityCheckScript, ACheckOfValuesReadFromAFileMayNameItsOwnItem) {
    struct Case {
        const char* check;       // of the attribute read from the table
        const char* otherCheck;  // of a calculated attribute that reads it
        const char* readFailure; // a text of the failure of the read attribute, empty when it passes
        const char* otherFailure;
    };
    const Case cases[] = {
        {"V < Bound", "C < UInt16(100)", "", ""},
        {"V < UInt16(15)", "C < UInt16(100)", "IntegrityCheck: 1 element(s) fail the test of V < UInt16(15)",
         "IntegrityCheck: 1 element(s) fail the test of V < UInt16(15)"},
        {"V < Bound", "C < UInt16(15)", "", "IntegrityCheck: 1 element(s) fail the test of C < UInt16(15)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.check) + ", " + c.otherCheck);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> Zone: nrofrows = 3;\n"
                   "container T: StorageName = \"t.dbf\" { attribute<UInt16> V (Zone): Expr = \"UInt16(id(Zone) * "
                   "10)\"; }");
        ASSERT_THAT(model.Update("T/V"), IsEmpty());
        model.Close();
        model.Load(
            std::string("unit<UInt32> Zone: nrofrows = 3;\n"
                        "parameter<UInt16> Bound: Expr = \"UInt16(100)\";\n"
                        "container T: StorageName = \"t.dbf\" { attribute<UInt16> V (Zone): IntegrityCheck = \"") +
            c.check +
            "\"; }\n"
            "attribute<UInt16> C (Zone): Expr = \"T/V + UInt16(1)\", IntegrityCheck = \"" +
            c.otherCheck + "\";");
        const std::string read = model.Update("T/V");
        const std::string other = model.Update("C");
        EXPECT_THAT(read, Not(HasSubstr("Recursion")));
        if (*c.readFailure)
            EXPECT_THAT(read, HasSubstr(c.readFailure));
        else
            EXPECT_THAT(read, IsEmpty());
        if (*c.otherFailure) {
            EXPECT_THAT(other, HasSubstr(c.otherFailure));
        } else {
            EXPECT_THAT(other, IsEmpty());
            EXPECT_THAT(model.Values("C"), ElementsAre(1, 11, 21));
        }
    }
}

// The same for a grid read from an image, asked for first, before anything has read the image.
TEST(IntegrityCheckScript, ACheckOfAGridReadFromAnImageMayNameItsOwnItem) {
    ScriptModel::LoadSpatialOperators();
    const std::string grid = "unit<SPoint> G: Expr = \"range(SPoint, point(Int16(0), Int16(0)), point(Int16(2), "
                             "Int16(3)))\";\n";
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(grid + "attribute<UInt16> GridData (G): Expr = \"UInt16(pointrow(id(G)) * Int16(100) + "
                      "pointcol(id(G)))\", StorageName = \"x.tif\";");
    ASSERT_THAT(model.Update("GridData"), IsEmpty());
    model.Close();
    model.Load(
        grid +
        "attribute<UInt16> GridData (G): StorageName = \"x.tif\", IntegrityCheck = \"GridData < UInt16(1000)\";\n"
        "attribute<UInt16> Strict (G): StorageName = \"x.tif\", IntegrityCheck = \"Strict < UInt16(100)\";");
    EXPECT_THAT(model.Update("GridData"), IsEmpty());
    EXPECT_THAT(model.Values("GridData"), ElementsAre(0, 1, 2, 100, 101, 102));
    EXPECT_THAT(model.Update("Strict"),
                HasSubstr("IntegrityCheck: 3 element(s) fail the test of Strict < UInt16(100)"));
}

// A table whose unit counts its rows from the file: a check of a column that names the column itself lets its values
// be made first, before any update or count, and then passes or fails on them.
TEST(IntegrityCheckScript, ACheckOfAColumnOfATableUnitMayNameItsColumnWhenItsValuesAreReadFirst) {
    struct Case {
        const char* check;
        const char* failure; // a text of the update's failure, empty when the check passes
    };
    for (const Case& c : {Case{"V < UInt16(100)", ""},
                          Case{"V < UInt16(15)", "IntegrityCheck: 1 element(s) fail the test of V < UInt16(15)"}}) {
        SCOPED_TRACE(c.check);
        TempFolder written;
        const std::string table = written / "t.dbf";
        {
            ScriptModel writer(written);
            writer.Load("unit<UInt32> Zone: nrofrows = 3;\n"
                        "container T: StorageName = \"" +
                        table + "\" { attribute<UInt16> V (Zone): Expr = \"UInt16(id(Zone) * 10)\"; }");
            ASSERT_THAT(writer.Update("T/V"), IsEmpty());
            writer.Close();
        }
        // Read in a project of its own, whose cache knows nothing of the table.
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> T: StorageName = \"" + table + "\" { attribute<UInt16> V: IntegrityCheck = \"" +
                   c.check + "\"; }");
        // As a client does first: the values made, before the unit is counted or anything is copied out.
        EXPECT_THAT(model.Calculate("T/V"), IsEmpty());
        EXPECT_THAT(model.Values("T/V"), ElementsAre(0, 10, 20)) << model.TakeErrors();
        const std::string update = model.Update("T/V");
        EXPECT_THAT(update, Not(HasSubstr("recursive")));
        if (*c.failure)
            EXPECT_THAT(update, HasSubstr(c.failure));
        else
            EXPECT_THAT(update, IsEmpty());
    }
}

// A check over a container whose items close a circle of rules once a rule is changed: the first update of an item
// that uses them fails it, and asking the item at once whether it failed says so, before and after a second update,
// without any read in between; the values stay unreadable.
TEST(IntegrityCheckScript, ACircleBehindACheckIsFailedAtOnceOnEveryQuestion) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 4;\n"
               "attribute<Float64> A (D): [1.5, 2.5, 3.5, 4.5];\n"
               "attribute<Float64> B (D): Expr = \"A * 2.0\";\n"
               "attribute<Float64> E (D): Expr = \"B + 1.0\";\n"
               "container C {\n"
               "  parameter<Float64> Q: [7.0];\n"
               "  attribute<Float64> R (D): Expr = \"A + Q\";\n"
               "  attribute<Float64> S (D): Expr = \"R + E\";\n"
               "}\n"
               "parameter<Float64> T: Expr = \"sum(C/S)\";");
    auto raw = [&](const char* path) {
        return const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), path, nullptr));
    };
    KEL_TreeItem_SetExpr(raw("B"), "E * 1.0");
    // C/R held while the check is given and the circle is closed, then let go, as a table of it would be.
    const KEL_TreeItem* r = raw("C/R");
    KEL_TreeItem_IncInterestCount(r);
    SetCheck(model, "C", "B > 100.0");
    KEL_TreeItem_SetExpr(raw("E"), "C/S");
    KEL_TreeItem_DecInterestCount(r);
    model.TakeErrors();

    const KEL_TreeItem* t = raw("T");
    for (int update = 1; update <= 2; ++update) {
        SCOPED_TRACE(update);
        KEL_TreeItem_Update(t);
        EXPECT_TRUE(KEL_TreeItem_IsFailed(t));
        EXPECT_THAT(std::string(KEL_TreeItem_GetFailReason(t)), HasSubstr("Invalid recursion"));
        EXPECT_TRUE(KEL_TreeItem_IsFailed(t));
    }
    EXPECT_THAT(model.Values("T"), IsEmpty());
    EXPECT_THAT(model.Failure("T"), HasSubstr("Invalid recursion"));
}

} // namespace

// A held item with a check, over values given in the script whose unit was made smaller twice, so that the values
// failed twice for want of room: once they are given a rule that fits, the item and what uses it recover, as a fresh
// load of the same script reads them.
TEST(IntegrityCheckScript, AHeldItemRecoversWhenTheValuesItReadsFailedTwiceAndWereThenGivenARule) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Plot: nrofrows = 4;\n"
               "attribute<Float64> Given (Plot): [1, 2, 3, 4];\n"
               "attribute<Float64> Checked (Plot): Expr = \"Given * 3.0\", IntegrityCheck = \"Checked < 40.0\";\n"
               "parameter<Float64> Total: Expr = \"sum(Checked)\";");
    EXPECT_THAT(model.Values("Checked"), ElementsAre(3, 6, 9, 12));
    auto* plot = const_cast<KEL_Unit*>(KEL_TreeItem_AsAbstrUnit(model.Item("Plot")));
    for (const double count : {2.0, 3.0}) {
        KEL_NumericUnit_SetRangeAsFloat64(plot, 0, count);
        EXPECT_THAT(model.Failure("Checked"), HasSubstr("out of range of domain Plot")) << count;
    }
    SetExpr(model, "Given", "Float64(id(Plot)) + 1.0");
    for (const char* pass : {"first", "second"}) {
        EXPECT_THAT(model.Update("Checked"), IsEmpty()) << pass;
        EXPECT_THAT(model.Values("Checked"), ElementsAre(3, 6, 9)) << pass;
        EXPECT_THAT(model.Values("Total"), ElementsAre(18)) << pass;
    }
}
