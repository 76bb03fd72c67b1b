// An item whose rule refers to another takes over what that item holds. A container that refers to another
// container: the sub-items that it declares itself take over those of the same names, their rules translated to the
// declaring container; the others are found through it. An item that refers to one without sub-items takes over its
// properties. None of this is written into a saved script, and a change of what is referred to is followed.
#include "support/ScriptModel.h"

#include "core/api/Objects.h"
#include "tree/api/ParseResult.h"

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

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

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
    // The declared items keep what they were given: no rule of their own, nothing endogenous to save, and the
    // properties that they took over are not theirs to save either.
    EXPECT_EQ(model.Property("Copy/Twice", "Expr"), "");
    EXPECT_EQ(model.Property("Copy/Twice", "IsEndogeous"), "False");
    EXPECT_THAT(model.Children("Copy"), ElementsAre("Given", "Twice", "Deeper", "Own"));
    ASSERT_TRUE(model.Save(folder / "cfg/saved.kel"));
    EXPECT_EQ(Occurrences(folder.Read("cfg/saved.kel"), "Given values"), 1u);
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

// A rule that reads an item through a container that refers to another one ("Alias/V" while the rule of Alias is
// "NA") follows a new rule of that container in the session, as a load of the changed script would give; so does a
// path that passes two such containers.
TEST(ReferredSubItemsScript, ARuleThatReadsThroughAReferringContainerFollowsItsNewRule) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 3;\n"
               "container NA { attribute<Float64> V (D): [1, 2, 3]; }\n"
               "container NB { attribute<Float64> V (D): [10, 20, 30]; }\n"
               "container Alias: Expr = \"NA\";\n"
               "attribute<Float64> Read (D): Expr = \"Alias/V + 1.0\";\n"
               "parameter<Float64> Total: Expr = \"sum(Alias/V)\";\n"
               "container Outer { container In: Expr = \"/NA\"; }\n"
               "container Far: Expr = \"Outer\";\n"
               "parameter<Float64> Deep: Expr = \"sum(Far/In/V)\";");
    const auto setRule = [&](const char* path, const char* rule) {
        KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item(path)), rule);
    };
    EXPECT_THAT(model.Values("Read"), ElementsAre(2, 3, 4));
    EXPECT_THAT(model.Values("Total"), ElementsAre(6));
    EXPECT_THAT(model.Values("Deep"), ElementsAre(6));

    setRule("Alias", "NB");
    EXPECT_THAT(model.Values("Read"), ElementsAre(11, 21, 31));
    EXPECT_THAT(model.Values("Total"), ElementsAre(60));
    EXPECT_THAT(model.Values("Deep"), ElementsAre(6));
    setRule("Outer/In", "/NB");
    EXPECT_THAT(model.Values("Deep"), ElementsAre(60));
    setRule("Alias", "NA");
    EXPECT_THAT(model.Values("Read"), ElementsAre(2, 3, 4));
    EXPECT_THAT(model.Values("Total"), ElementsAre(6));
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

// Rules whose results are calculated units with sub-items, and items whose rules refer to an attribute with
// properties; X's Descr is copied with an item's expression only, not taken over.
const char* const c_ResultsScript =
    "unit<UInt32> D: nrofrows = 5;\n"
    "attribute<Int32> A (D): [3, 1, 3, 2, 1];\n"
    "unit<UInt32> U: Expr = \"unique(A)\";\n"
    "unit<UInt32> S: Expr = \"subset(A > Int32(1))\";\n"
    "attribute<Float64> X (D): [1, 2, 3, 4, 5], Label = \"xs\", cdf = \"Cls\", DialogType = \"ramp\", Descr = \"d\";\n"
    "attribute<Float64> Z (D): [5, 4, 3, 2, 1], Label = \"zs\";\n"
    "attribute<Float64> Y (D): Expr = \"X\";\n"
    "attribute<Float64> Y2 (D): Expr = \"Y\", Label = \"own\";\n";

TEST(ReferredSubItemsScript, AnItemWithoutSubItemsTakesOverTheReferredItemsProperties) {
    struct Case {
        const char* path;
        const char* property;
        const char* value;
    };
    const Case cases[] = {
        {"Y", "Label", "xs"},
        {"Y", "cdf", "Cls"},
        {"Y", "DialogType", "ramp"},
        {"Y", "Descr", ""},
        // Along a chain of referred items; a value of the item's own stays.
        {"Y2", "Label", "own"},
        {"Y2", "cdf", "Cls"},
        {"Y2", "DialogType", "ramp"},
    };
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_ResultsScript);
    for (const Case& c : cases) {
        EXPECT_THAT(model.Values(c.path), ElementsAre(1, 2, 3, 4, 5)) << c.path;
        EXPECT_EQ(model.Property(c.path, c.property), c.value) << c.path << " " << c.property;
    }
    EXPECT_EQ(model.TakeErrors(), "");
}

// What an item took over is no part of the configuration: the saved script holds none of the properties taken over,
// saving the reloaded model gives the same script, and the values are the same.
TEST(ReferredSubItemsScript, ASavedScriptHoldsNothingTakenOver) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_ResultsScript + std::string("container Declared {\n") + c_Script + "}\n");
    const char* const paths[] = {"U/Values", "S/nr_OrgEntity", "Y2", "Declared/Copy/Given", "Declared/Copy/Twice"};
    std::vector<std::vector<double>> before;
    for (const char* path : paths)
        before.push_back(model.Values(path));
    EXPECT_EQ(model.Property("Y", "Label"), "xs");
    const std::string first = folder / "cfg/first.kel";
    const std::string second = folder / "cfg/second.kel";
    ASSERT_TRUE(model.Save(first));
    const std::string script = folder.Read("cfg/first.kel");
    // X's own values, once; Y2's own Label; Source/Given's Label, not its declared namesake's.
    for (const char* value : {"\"xs\"", "\"Cls\"", "\"ramp\"", "\"own\"", "\"Given values\""})
        EXPECT_EQ(Occurrences(script, value), 1u) << value;
    model.LoadFile(first);
    for (std::size_t i = 0; i != std::size(paths); ++i)
        EXPECT_EQ(model.Values(paths[i]), before[i]) << paths[i];
    EXPECT_EQ(model.Property("Y", "Label"), "xs");
    ASSERT_TRUE(model.Save(second));
    EXPECT_EQ(folder.Read("cfg/second.kel"), script);
    EXPECT_EQ(model.TakeErrors(), "");
}

// A new rule of the referring item is followed: what was taken over before is replaced, and what is gone goes.
TEST(ReferredSubItemsScript, WhatIsTakenOverFollowsANewRule) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_ResultsScript);
    EXPECT_THAT(model.Values("Y"), ElementsAre(1, 2, 3, 4, 5));
    EXPECT_EQ(model.Property("Y", "cdf"), "Cls");

    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("Y")), "Z");
    EXPECT_THAT(model.Values("Y"), ElementsAre(5, 4, 3, 2, 1));
    EXPECT_EQ(model.Property("Y", "Label"), "zs");
    EXPECT_EQ(model.Property("Y", "cdf"), "");
    EXPECT_EQ(model.Property("Y", "DialogType"), "");

    // A property looked up along the referred items reads the referred item's value as it is now, also one that
    // changed without a new calculation.
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("Y")), "X");
    EXPECT_THAT(model.Values("Y2"), ElementsAre(1, 2, 3, 4, 5));
    const KEL_PropDef* cdf = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "cdf");
    KEL_PropDef_SetValueAsCharArray(cdf, reinterpret_cast<KEL_Object*>(const_cast<KEL_TreeItem*>(model.Item("X"))),
                                    "Other");
    for (const char* path : {"Y", "Y2"}) {
        KEL_IString* value = KEL_TreeItem_PropertyValue(model.Item(path), cdf);
        EXPECT_STREQ(KEL_IString_AsCharPtr(value), "Other") << path;
        KEL_IString_Release(value);
    }
    EXPECT_EQ(model.TakeErrors(), "");
}

// A unit whose new rule makes a result without a sub-item that the old result had no longer lists it, as a load of
// the changed script does not: a rule that reads the sub-item fails for want of the name, also while a table of it
// is open, and the old rule given back lists the sub-item again.
TEST(ReferredSubItemsScript, ASubItemThatTheNewResultLacksGoes) {
    const struct {
        const char* rule;
        std::vector<std::string> children;
    } cases[] = {{"range(UInt32, 0, 3)", {}}, {"unique(UInt32(a) / 3)", {"Values"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> D: nrofrows = 10;\n"
                   "attribute<Float64> a (D): Expr = \"Float64(id(D))\";\n"
                   "unit<UInt32> Sel: Expr = \"subset(a > 4.0)\";\n"
                   "parameter<UInt32> s: Expr = \"sum(Sel/nr_OrgEntity)\";\n");
        EXPECT_THAT(model.Values("s"), ElementsAre(35));
        auto* sel = const_cast<KEL_TreeItem*>(model.Item("Sel"));

        KEL_TreeItem_SetExpr(sel, c.rule);
        EXPECT_THAT(model.Failure("s"), HasSubstr("Unknown identifier 'Sel/nr_OrgEntity'"));
        EXPECT_EQ(KEL_TreeItem_GetItem(model.Root(), "Sel/nr_OrgEntity", nullptr), nullptr);
        EXPECT_EQ(model.Children("Sel"), c.children);
        model.TakeErrors();

        KEL_TreeItem_SetExpr(sel, "subset(a > 4.0)");
        EXPECT_THAT(model.Values("s"), ElementsAre(35));
        EXPECT_EQ(model.Failure("s"), "");
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

} // namespace
