// A rule that reads the text of a property (PropValue) follows a change of that text in the session, as a client
// or the property editor makes it: the text changes nothing else of the item, whose values stay valid, but the
// result of the rule and what is calculated from it are made again.
#include "support/ScriptModel.h"
#include "tree/api/Tree.h"
#include "tree/items/TreeItem.h"
#include "tree/units/api/Units.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace kel::test;
using testing::ElementsAre;

namespace {

const char* const c_Script = "unit<UInt32> D: nrofrows = 3;\n"
                             "attribute<Float64> Area (D): Expr = \"Float64(id(D))\", Label = \"ab\";\n"
                             "attribute<Float64> Shown (D): Expr = \"Area\";\n"
                             "attribute<Float64> Other (D): Expr = \"Float64(id(D)) * 2.0\", Descr = \"other\";\n"
                             "parameter<UInt32> LabelLength: Expr = \"strlen(PropValue(Area, 'Label'))\";\n"
                             "parameter<UInt32> SourceLength: Expr = \"strlen(PropValue(Shown, 'Label'))\";\n"
                             "parameter<UInt32> DescrLength: Expr = \"strlen(PropValue(Other, 'Descr'))\";\n"
                             "attribute<Float64> Sized (D): Expr = \"Area + Float64(LabelLength)\";\n";

void SetProperty(ScriptModel& model, const char* path, const char* name, const char* text) {
    const KEL_TreeItem* item = model.Item(path);
    KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetDynamicClass(item), name),
                                    const_cast<KEL_Object*>(reinterpret_cast<const KEL_Object*>(item)), text);
}

TEST(PropValueInTheSession, AResultFollowsAPropertyTextSetAfterItWasCalculated) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Script);
    EXPECT_THAT(model.Values("LabelLength"), ElementsAre(2));
    EXPECT_THAT(model.Values("SourceLength"), ElementsAre(2)); // Shown has no label: that of Area, its source
    EXPECT_THAT(model.Values("DescrLength"), ElementsAre(5));
    EXPECT_THAT(model.Values("Sized"), ElementsAre(2, 3, 4));
    const std::uint32_t areaChange = KEL_TreeItem_GetLastChangeTS(model.Item("Area"));
    const std::uint32_t otherChange = KEL_TreeItem_GetLastChangeTS(model.Item("Other"));
    const std::uint32_t sizedChange = KEL_TreeItem_GetLastChangeTS(model.Item("Sized"));

    SetProperty(model, "Area", "Label", "abcde");
    ASSERT_EQ(model.TakeErrors(), "");
    // A window that shows Sized asks for its change stamp, not for its values, to know that it must draw again.
    EXPECT_GT(KEL_TreeItem_GetLastChangeTS(model.Item("Sized")), sizedChange);
    EXPECT_THAT(model.Values("LabelLength"), ElementsAre(5));
    EXPECT_THAT(model.Values("SourceLength"), ElementsAre(5));
    EXPECT_THAT(model.Values("Sized"), ElementsAre(5, 6, 7));
    EXPECT_THAT(model.Values("DescrLength"), ElementsAre(5)) << "another item's label changes nothing here";

    SetProperty(model, "Other", "Descr", "");
    EXPECT_THAT(model.Values("DescrLength"), ElementsAre(0));
    SetProperty(model, "Shown", "Label", "own label");
    EXPECT_THAT(model.Values("SourceLength"), ElementsAre(9));
    EXPECT_EQ(model.Update("Sized"), "");
    EXPECT_THAT(model.Values("Sized"), ElementsAre(5, 6, 7));

    // The items whose texts changed keep their values: nothing of them was calculated again.
    EXPECT_EQ(KEL_TreeItem_GetLastChangeTS(model.Item("Area")), areaChange);
    EXPECT_EQ(KEL_TreeItem_GetLastChangeTS(model.Item("Other")), otherChange);
    EXPECT_EQ(model.TakeErrors(), "");
}

// A chain of rules that each name the item before them three times, as "potential(P, W) + sqrt(P * P)" does, is
// looked into once per call when a property text changed somewhere: the desktop program changes texts as it opens
// a model, and then hung on the state of the chain's last item while it coloured the tree. The last item still
// follows the label that the first one reads.
TEST(PropValueInTheSession, ALongChainOfRulesThatNameTheirSupplierThriceFollowsALabelAtOnce) {
    constexpr int c_Length = 32;
    std::ostringstream script;
    script << "unit<UInt32> D: nrofrows = 2;\n"
           << "attribute<Float64> Area (D): Expr = \"Float64(id(D))\", Label = \"ab\";\n"
           << "attribute<Float64> P0 (D): Expr = \"Area + Float64(strlen(PropValue(Area, 'Label')))\";\n";
    // (P + P * P) / (1 + P) is P again: the chain keeps the values of its first item.
    for (int i = 1; i <= c_Length; ++i)
        script << "attribute<Float64> P" << i << " (D): Expr = \"(P" << i - 1 << " + P" << i - 1 << " * P" << i - 1
               << ") / (1.0 + P" << i - 1 << ")\";\n";
    const std::string last = "P" + std::to_string(c_Length);
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(script.str());
    EXPECT_THAT(model.Values(last.c_str()), ElementsAre(2, 3));
    const std::uint32_t lastChange = KEL_TreeItem_GetLastChangeTS(model.Item(last.c_str()));

    SetProperty(model, "Area", "Label", "abcde");
    ASSERT_EQ(model.TakeErrors(), "");
    EXPECT_GT(KEL_TreeItem_GetLastChangeTS(model.Item(last.c_str())), lastChange);
    EXPECT_THAT(model.Values(last.c_str()), ElementsAre(5, 6));
    EXPECT_EQ(model.TakeErrors(), "");
}

// A flag is no stored text, but its text is read the same way: set through its property or by a client, it makes
// the rules that read it give the new text.
TEST(PropValueInTheSession, AResultFollowsAFlagSetAfterItWasCalculated) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 3;\n"
               "attribute<Float64> Area (D): Expr = \"Float64(id(D))\";\n"
               "attribute<Float64> Other (D): Expr = \"Float64(id(D)) * 2.0\";\n"
               "parameter<String> Flags: Expr = \"PropValue(Area, 'IsHidden') + '/' + PropValue(Other, 'IsHidden') + "
               "'/' + PropValue(Other, 'KeepData')\";\n");
    EXPECT_THAT(model.Texts("Flags"), ElementsAre("False/False/False"));
    SetProperty(model, "Area", "IsHidden", "True");
    ASSERT_EQ(model.TakeErrors(), "");
    EXPECT_THAT(model.Texts("Flags"), ElementsAre("True/False/False"));
    KEL_TreeItem_SetIsHidden(model.Item("Other"), true);
    EXPECT_THAT(model.Texts("Flags"), ElementsAre("True/True/False"));
    SetProperty(model, "Other", "KeepData", "True");
    EXPECT_THAT(model.Texts("Flags"), ElementsAre("True/True/True"));
    EXPECT_EQ(model.TakeErrors(), "");
}

// Texts that the item works out rather than stores, a unit's format and a container's namespaces, are read the same
// way: changed by a client or the property editor, they make the rules that read them give the new text, as a
// fresh load of the changed script does.
TEST(PropValueInTheSession, AResultFollowsAFormatOrNamespacesSetAfterItWasCalculated) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<Float64> U: Format = \"0.00\";\n"
               "container A { parameter<Float64> q: Expr = \"1.0\"; }\n"
               "container B { parameter<Float64> q: Expr = \"2.0\"; }\n"
               "container N: Using = \"A\" { parameter<Float64> r: Expr = \"q\"; }\n"
               "parameter<String> Texts: Expr = \"PropValue(U, 'Format') + '/' + PropValue(N, 'Using')\";\n");
    EXPECT_THAT(model.Texts("Texts"), ElementsAre("0.00/A"));
    KEL_Unit_SetFormat(const_cast<KEL_Unit*>(KEL_TreeItem_AsAbstrUnit(model.Item("U"))), "0.000");
    EXPECT_THAT(model.Texts("Texts"), ElementsAre("0.000/A"));
    SetProperty(model, "U", "Format", "hh:mm");
    EXPECT_THAT(model.Texts("Texts"), ElementsAre("hh:mm/A"));
    SetProperty(model, "N", "Using", "B");
    ASSERT_EQ(model.TakeErrors(), "");
    EXPECT_THAT(model.Texts("Texts"), ElementsAre("hh:mm/B"));
    EXPECT_THAT(model.Values("N/r"), ElementsAre(2));
    SetProperty(model, "U", "Format", "");
    EXPECT_THAT(model.Texts("Texts"), ElementsAre("/B"));
    // A namespace added through the C functions, as a client adds one, is read the same way; adding it again, where
    // the list already ends with it, changes nothing.
    KEL_TreeItem_AddNamespaceUsage(const_cast<KEL_TreeItem*>(model.Item("N")), "A");
    EXPECT_THAT(model.Texts("Texts"), ElementsAre("/B;A"));
    KEL_TreeItem_AddNamespaceUsage(const_cast<KEL_TreeItem*>(model.Item("N")), "A");
    EXPECT_THAT(model.Texts("Texts"), ElementsAre("/B;A"));
    EXPECT_EQ(model.TakeErrors(), "");
}

// A name changed in letter case only, as a table's column header or a palette renames its item in place, finds the
// item as before, so nothing of it is calculated again; but its name read as a text is the new spelling, as in a
// fresh load of the script saved after the rename.
TEST(PropValueInTheSession, AResultFollowsANameChangedInLetterCaseOnly) {
    TempFolder folder;
    ScriptModel model(folder);
    // Another model of the process met the full name of an item first in other letters.
    kel::TokenID{"/GROUPOFHEIGHTS/INNER"};
    model.Load("unit<UInt32> D: nrofrows = 2;\n"
               "attribute<Float64> height (D): Expr = \"Float64(id(D))\";\n"
               "parameter<String> Names: Expr = \"PropValue(height, 'name') + ' ' + PropValue(height, 'FullName')\";\n"
               "container GroupOfHeights { parameter<Float64> Inner: Expr = \"1.0\"; }\n"
               "parameter<String> Inner: Expr = \"PropValue(GroupOfHeights/Inner, 'FullName')\";\n");
    EXPECT_THAT(model.Texts("Names"), ElementsAre("height /height"));
    EXPECT_THAT(model.Texts("Inner"), ElementsAre("/GroupOfHeights/Inner"));
    const std::uint32_t heightChange = KEL_TreeItem_GetLastChangeTS(model.Item("height"));
    const_cast<kel::TreeItem*>(model.Item("height"))->ChangeName(kel::ItemName("Height"));
    EXPECT_THAT(model.Texts("Names"), ElementsAre("Height /Height"));
    EXPECT_EQ(KEL_TreeItem_GetLastChangeTS(model.Item("height")), heightChange);
    EXPECT_EQ(model.TakeErrors(), "");
}

// A container with namespaces below one whose rule refers to another loads as a session on the script needs it: the
// rule of the container around is made when it is asked for, after the script was read, and finds the item it names,
// declared before or after it; the namespaces of the inner one, declared before or after it, serve its rules.
TEST(NamespacesInAScript, TheRulesAroundThemAreMadeOnceTheScriptIsRead) {
    for (const bool declaredAfter : {false, true}) {
        SCOPED_TRACE(declaredAfter ? "named items declared after" : "named items declared before");
        const std::string named = "unit<UInt32> D: nrofrows = 2;\n"
                                  "container Src { attribute<Float64> New (D): [1, 2]; }\n"
                                  "container Ns { parameter<Float64> q: Expr = \"4.0\"; }\n";
        const std::string outer =
            "container Outer: Expr = \"Src\" {\n"
            "  container Inner: Using = \"Ns\" { attribute<Float64> Y (D): Expr = \"New + q\"; }\n"
            "}\n";
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(declaredAfter ? outer + named : named + outer);
        EXPECT_THAT(model.Values("Outer/Inner/Y"), ElementsAre(5, 6)) << model.Failure("Outer/Inner/Y");
        EXPECT_THAT(model.Values("Outer/New"), ElementsAre(1, 2)) << model.Failure("Outer/New");
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

// A text expanded for an item (expand) that names the data folder follows a change of the folder that the model
// sets in the session, as a fresh load of the changed script expands it; the result kept the folder before.
TEST(ExpandInTheSession, ATextWithTheDataFolderFollowsItsSetting) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("container ConfigSettings { parameter<String> dataDir: Expr = \"'/first'\"; "
               "parameter<String> SourceDataProjDir: Expr = \"'/source'\"; }\n"
               "parameter<String> File: Expr = \"expand(., '%dataDir%/x.dbf')\";\n"
               "parameter<String> Other: Expr = \"expand(., '%configDir%')\";\n");
    EXPECT_THAT(model.Texts("File"), ElementsAre("/first/x.dbf"));
    const std::string other = model.Texts("Other").at(0);
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("ConfigSettings/dataDir")), "'/second'");
    EXPECT_THAT(model.Texts("File"), ElementsAre("/second/x.dbf"));
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("ConfigSettings/dataDir")), "'/first'");
    EXPECT_THAT(model.Texts("File"), ElementsAre("/first/x.dbf"));
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("ConfigSettings/dataDir")), "'%sourceDataProjDir%/data'");
    EXPECT_THAT(model.Texts("File"), ElementsAre("/source/data/x.dbf"));
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("ConfigSettings/SourceDataProjDir")), "'/moved'");
    EXPECT_THAT(model.Texts("File"), ElementsAre("/moved/data/x.dbf"));
    EXPECT_THAT(model.Texts("Other"), ElementsAre(other));
    EXPECT_EQ(model.TakeErrors(), "");
}

// The range of a unit that has it from its rule, or from the unit it refers to, is the one it counts with when the
// rule runs; its own stored range stays empty, and that is no range to show. A change of the count it comes from
// gives the new range, and saving writes no range for such a unit.
TEST(PropValueOfARange, IsThePreparedRangeAndFollowsTheCountItComesFrom) {
    struct Case {
        const char* type;
        const char* rule;
        const char* first;
        const char* changed;
    };
    const Case cases[] = {
        {"UInt32", "A", "[0, 3) ", "[0, 5) "},
        {"Int32", "A", "[0, 3) ", "[0, 5) "},
        {"Float64", "A", "[0, 3) ", "[0, 5) "},
        {"UInt32", "range(UInt32, 2, NrOfRows(A) + 2)", "[2, 5) ", "[2, 7) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.rule);
        TempFolder folder;
        ScriptModel model(folder);
        const std::string type = c.type;
        model.Load("unit<" + type + "> A: nrofrows = 3;\n" + "unit<" + type + "> B: Expr = \"" + c.rule + "\";\n" +
                   "parameter<String> t: Expr = \"PropValue(B, 'Range')\";\n");
        EXPECT_THAT(model.Texts("t"), ElementsAre(c.first));
        EXPECT_THAT(model.Texts("t"), ElementsAre(c.first)) << "asked again";
        SetProperty(model, "A", "Range", "[0, 5)");
        ASSERT_EQ(model.TakeErrors(), "");
        EXPECT_THAT(model.Texts("t"), ElementsAre(c.changed));

        const std::string saved = folder / "cfg/saved.kel";
        ASSERT_TRUE(model.Save(saved));
        const std::string text = folder.Read("cfg/saved.kel");
        const std::size_t b = text.find("> B");
        ASSERT_NE(b, std::string::npos) << text;
        EXPECT_EQ(text.substr(b, text.find("parameter", b) - b).find("Range"), std::string::npos)
            << "a range written for B:\n"
            << text;
        model.LoadFile(saved);
        EXPECT_THAT(model.Texts("t"), ElementsAre(c.changed));
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

} // namespace
