// Values read through the exported functions from items that the caller holds no interest in, as a client reads
// an item that it has only looked up: the values are made and read without a failed internal check in the log.
#include "support/LoggedComplaints.h"
#include "support/ScriptModel.h"
#include "tree/api/DataValues.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace kel::test;

namespace {

TEST(UnheldRead, ACalculatedItemIsReadWithoutAnInterestOfTheCaller) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 3;\nattribute<UInt32> Codes (D): [7, 8, 9];\n"
               "attribute<String> Names (D): Expr = \"String(Codes)\";\n"
               "container Inner { attribute<Float64> Half (D): Expr = \"Float64(Codes) / 2.0\"; }");
    LoggedComplaints checks({"check failure"});
    auto unheld = [&](const char* path) {
        return KEL_TreeItem_AsAbstrDataItem(KEL_TreeItem_GetItem(model.Root(), path, nullptr));
    };
    EXPECT_EQ(KEL_NumericAttr_GetValueAsFloat64(unheld("Inner/Half"), 1), 4);
    char text[8] = {};
    EXPECT_TRUE(KEL_AnyDataItem_GetValueAsCharArray(unheld("Names"), 2, text, sizeof text));
    EXPECT_STREQ(text, "9");
    EXPECT_EQ(checks.Text(), "");
    EXPECT_EQ(model.TakeErrors(), "");
}

// A client that holds only a sub-item of a calculated unit, such as the values of a unique or the points of a
// dyna_point, and asks for it before the unit: the calculation that makes the unit runs for it without a failed
// internal check, the unit's count is that of the calculated elements, whether the count or a value is asked for
// first, and the interest that the read lent to the calculation's arguments is given back with the sub-item.
TEST(UnheldRead, ASubItemOfACalculatedUnitIsReadBeforeTheUnit) {
    ScriptModel::LoadSpatialOperators();
    struct Case {
        const char* script;
        const char* subItem;
        const char* unit;
        const char* argument;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"unit<UInt32> D: nrofrows = 5;\nattribute<UInt32> A (D): [3, 1, 3, 2, 1];\n"
         "unit<UInt32> U: Expr = \"unique(A)\";",
         "U/Values",
         "U",
         "A",
         {"1", "2", "3"}},
        {"unit<UInt32> S: nrofrows = 2;\nattribute<DPoint> F (S): [{0, 0}, {10, 0}];\n"
         "attribute<DPoint> T (S): [{10, 0}, {10, 10}];\nunit<UInt32> P: Expr = \"dyna_point(F, T, 4.0)\";",
         "P/Point",
         "P",
         "F",
         {"{0, 0}", "{4, 0}", "{8, 0}", "{10, 2}", "{10, 6}", "{10, 10}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subItem);
        {
            // The count of the sub-item's domain first, then its values.
            TempFolder folder;
            ScriptModel model(folder);
            model.Load(c.script);
            LoggedComplaints checks({"check failure"});
            EXPECT_EQ(model.Texts(c.subItem), c.texts);
            EXPECT_EQ(model.Count(c.unit), c.texts.size());
            EXPECT_EQ(checks.Text(), "");
            EXPECT_EQ(model.TakeErrors(), "");
        }
        // A value first, under an interest in the sub-item alone, as the command-line calculator reads it.
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c.script);
        LoggedComplaints checks({"check failure"});
        const KEL_TreeItem* sub = KEL_TreeItem_GetItem(model.Root(), c.subItem, nullptr);
        const KEL_TreeItem* argument = KEL_TreeItem_GetItem(model.Root(), c.argument, nullptr);
        ASSERT_TRUE(sub && argument);
        const std::uint32_t argumentInterest = KEL_TreeItem_GetInterestCount(argument);
        KEL_TreeItem_IncInterestCount(sub);
        char last[16] = {};
        EXPECT_TRUE(KEL_AnyDataItem_GetValueAsCharArray(KEL_TreeItem_AsAbstrDataItem(sub),
                                                        std::uint32_t(c.texts.size() - 1), last, sizeof last));
        EXPECT_EQ(last, c.texts.back());
        KEL_TreeItem_DecInterestCount(sub);
        EXPECT_EQ(KEL_TreeItem_GetInterestCount(sub), 0u);
        EXPECT_EQ(KEL_TreeItem_GetInterestCount(argument), argumentInterest);
        EXPECT_EQ(checks.Text(), "");
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

} // namespace
