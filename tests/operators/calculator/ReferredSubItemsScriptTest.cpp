// A container whose rule refers to another container: the sub-items that it declares itself take over those of the
// same names, their rules translated to the declaring container; the others are found through it.
#include "support/ScriptModel.h"

#include "core/api/Objects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel::test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

const char* const c_Script = "unit<UInt32> D: nrofrows = 3;\n"
                             "container Source {\n"
                             "  attribute<Float64> Given (D): [1, 2, 3], Label = \"Given values\";\n"
                             "  attribute<Float64> Twice (D): Expr = \"Given * 2.0\";\n"
                             "  container Deeper { attribute<Float64> Thrice (D): Expr = \"../Given * 3.0\"; }\n"
                             "  attribute<Float64> Undeclared (D): Expr = \"Given + 1.0\";\n"
                             "}\n"
                             "container Copy: Expr = \"Source\" {\n"
                             "  attribute<Float64> Given (D);\n"
                             "  attribute<Float64> Twice (D);\n"
                             "  container Deeper { attribute<Float64> Thrice (D); }\n"
                             "  attribute<Float64> Own (D): Expr = \"Given - 1.0\";\n"
                             "}\n";

TEST(ReferredSubItemsScript, DeclaredSubItemsTakeOverTheirNamesakes) {
    struct Case {
        const char* path;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"Copy/Given", {1, 2, 3}},      {"Copy/Twice", {2, 4, 6}}, {"Copy/Deeper/Thrice", {3, 6, 9}},
        {"Copy/Undeclared", {2, 3, 4}}, {"Copy/Own", {0, 1, 2}},
    };
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Script);
    for (const Case& c : cases) {
        EXPECT_EQ(model.Values(c.path), c.values) << c.path;
        EXPECT_THAT(model.Failure(c.path), IsEmpty()) << c.path;
    }
    EXPECT_EQ(model.Property("Copy/Given", "Label"), "Given values");
    // The declared items keep what they were given: no rule of their own, nothing endogenous to save.
    EXPECT_EQ(model.Property("Copy/Twice", "Expr"), "");
    EXPECT_EQ(model.Property("Copy/Twice", "IsEndogeous"), "False");
    EXPECT_THAT(model.Children("Copy"), ElementsAre("Given", "Twice", "Deeper", "Own"));
    EXPECT_EQ(model.TakeErrors(), "");
}

// The translated rules read the declaring container's own items: a new rule of the source is followed.
TEST(ReferredSubItemsScript, TheTakenOverRulesFollowANewRuleOfTheirSource) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Script);
    EXPECT_THAT(model.Values("Copy/Twice"), ElementsAre(2, 4, 6));
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("Source/Twice")), "Given * 10.0");
    EXPECT_THAT(model.Values("Source/Twice"), ElementsAre(10, 20, 30));
    EXPECT_THAT(model.Values("Copy/Twice"), ElementsAre(10, 20, 30));
    EXPECT_EQ(model.TakeErrors(), "");
}

// A declared item without a namesake in the source has nothing to take over.
TEST(ReferredSubItemsScript, ADeclaredItemWithoutNamesakeStaysWithoutData) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 2;\n"
               "container Source { attribute<Float64> Given (D): [1, 2]; }\n"
               "container Copy: Expr = \"Source\" { attribute<Float64> Given (D); attribute<Float64> Other (D); }");
    EXPECT_THAT(model.Values("Copy/Given"), ElementsAre(1, 2));
    EXPECT_THAT(model.Failure("Copy/Other"), HasSubstr("No calculation rule or storage manager was specified"));
}

} // namespace
