// Values shown as a client shows them, from a loaded script: what a value's text needs (the item itself, the label
// attribute of its values unit) is made by the call, also when nothing was calculated before.
#include "support/ScriptModel.h"
#include "tree/api/DataItems.h"

#include <gtest/gtest.h>

#include <string>

using namespace kel::test;

namespace {

std::string Shown(ScriptModel& model, const char* path, uint32_t index, bool showMetric = false) {
    return KEL_AbstrDataItem_DisplayValue(KEL_TreeItem_AsAbstrDataItem(model.Item(path)), index, showMetric);
}

const char* const c_Script = "unit<UInt8> Lab: nrofrows = 5 { attribute<String> Label: ['a', 'b', 'c', 'd', 'e']; }\n"
                             "unit<UInt32> D: nrofrows = 3;\n"
                             "parameter<Lab> PL: [3];\n"
                             "attribute<Lab> AL (D): [0, 4, 7];\n"
                             "attribute<Lab> Calculated (D): Expr = \"AL\";\n"
                             "container Inner { parameter<Lab> Deep: [1]; }\n"
                             "unit<Float64> Meter: Expr = \"BaseUnit('m', Float64)\";\n"
                             "parameter<Meter> Length: [2.5];\n"
                             "parameter<Float64> Broken: Expr = \"NoSuchItem\";";

TEST(DisplayValueScript, ALabelIsShownWithoutAnEarlierRead) {
    struct Case {
        const char* path;
        uint32_t index;
        const char* shown;
    };
    const Case cases[] = {
        {"PL", 0, "3 (d)"},         {"AL", 1, "4 (e)"},         {"AL", 2, "7 (<range-error>)"},
        {"Calculated", 0, "0 (a)"}, {"Inner/Deep", 0, "1 (b)"},
    };
    for (const Case& c : cases)
        for (bool valuesRead : {false, true}) {
            SCOPED_TRACE(std::string(c.path) + (valuesRead ? ", its values read" : ", nothing read"));
            // Each case in a fresh model: nothing else has read the labels.
            TempFolder folder;
            ScriptModel model(folder);
            model.Load(c_Script);
            if (valuesRead)
                model.Values(c.path);
            EXPECT_EQ(Shown(model, c.path, c.index), c.shown);
            EXPECT_EQ(model.TakeErrors(), "");
        }
}

TEST(DisplayValueScript, MetricsAndFailuresAreShownWithoutAnEarlierRead) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Script);
    EXPECT_EQ(Shown(model, "Length", 0, true), "2.5 [m]");
    EXPECT_EQ(Shown(model, "Length", 0, false), "2.5");
    EXPECT_NE(Shown(model, "Broken", 0).find("NoSuchItem"), std::string::npos);
}

TEST(DisplayValueScript, AUnitThatCannotNumberItsValuesShowsThemWithoutLabels) {
    // A label attribute needs a domain that numbers its elements, which a unit of Int32 does not: the label item
    // fails on its own, and the values of the attribute show as they are.
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 3;\n"
               "unit<Int32> Level: Range = \"[-2, 3)\" { attribute<String> Label: ['a', 'b', 'c', 'd', 'e']; }\n"
               "attribute<Level> Depth (D): [-2, 0, 2];\n");
    model.TakeErrors();
    EXPECT_EQ(Shown(model, "Depth", 0), "-2");
    EXPECT_EQ(Shown(model, "Depth", 2), "2");
    EXPECT_EQ(model.TakeErrors(), "");
}

} // namespace
