// Data items that nothing gives values, reached through the exported functions: their update fails them with the
// reason that reading their values gives, over an empty domain as over one with elements, and items beside them that
// do get values are updated as before.
#include "support/ScriptModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace kel::test;

namespace {

constexpr const char* c_NoValues = "No calculation rule or storage manager was specified and no specific primary data "
                                   "was provided";

const std::string c_Model = "unit<UInt32> None: nrofrows = 0;\n"
                            "unit<UInt32> Three: nrofrows = 3;\n"
                            "attribute<Float32> OverNone (None);\n"
                            "attribute<Float32> OverThree (Three);\n"
                            "parameter<Float32> Single;\n"
                            "attribute<Float32> Written (None): [];\n"
                            "attribute<Float32> Calculated (Three): Expr = \"Float32(id(Three))\";\n";

TEST(ItemsWithoutValues, TheUpdateFailsThemWithTheReasonThatAReadGives) {
    for (bool updateFirst : {true, false}) {
        SCOPED_TRACE(updateFirst ? "updated first" : "read first");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Model);
        for (const char* path : {"OverNone", "OverThree", "Single"}) {
            SCOPED_TRACE(path);
            std::string first = updateFirst ? model.Update(path) : model.Failure(path);
            EXPECT_TRUE(KEL_TreeItem_IsFailed(model.Item(path)));
            EXPECT_NE(first.find(c_NoValues), std::string::npos) << first;
            std::string second = updateFirst ? model.Failure(path) : model.Update(path);
            EXPECT_EQ(second, first);
        }
        for (const char* path : {"Written", "Calculated"}) {
            EXPECT_EQ(model.Update(path), "") << path;
            EXPECT_FALSE(KEL_TreeItem_IsFailed(model.Item(path))) << path;
        }
        EXPECT_EQ(model.Values("Calculated"), (std::vector<double>{0, 1, 2}));
    }
}

// An item that nothing gives values fails also when it was brought up to date first as the parent of a sub-item that a
// client asked for: it stood at Commit without values then, and its own update, passed over, answered done, as
// kelcalc did with exit code 0.
TEST(ItemsWithoutValues, AnItemUpdatedFirstForASubItemFailsItsOwnUpdate) {
    for (const char* first : {"Holder/Inner", "Holder"}) {
        SCOPED_TRACE(first);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> Three: nrofrows = 3;\n"
                   "attribute<Float32> Holder (Three) {\n"
                   "    container Inner;\n"
                   "}\n");
        model.Update(first);
        const std::string failure = model.Update("Holder");
        EXPECT_NE(failure.find(c_NoValues), std::string::npos) << failure;
        EXPECT_TRUE(KEL_TreeItem_IsFailed(model.Item("Holder")));
        EXPECT_EQ(model.Update("Holder"), failure) << "the second update";
    }
}

// The failure of an item for want of values ends when a client gives it values, in whole or in part, through the
// writes of every number type: its consumers then calculate from them.
TEST(ItemsWithoutValues, ValuesWrittenAfterTheFailedUpdateAreTaken) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Three: nrofrows = 3;\n"
               "attribute<Float64> Whole (Three);\n"
               "attribute<Float64> Part (Three);\n"
               "attribute<Int32> Counts (Three);\n"
               "attribute<Float64> Sum (Three): Expr = \"Whole + Part + Float64(Counts)\";\n");
    for (const char* path : {"Whole", "Part", "Counts"})
        EXPECT_NE(model.Update(path).find(c_NoValues), std::string::npos) << path;
    auto* whole = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("Whole")));
    const double wholeValues[] = {1, 2, 3};
    KEL_NumericAttr_SetValuesAsFloat64Array(whole, 0, 3, wholeValues);
    auto* part = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("Part")));
    const double partValues[] = {10, 20};
    KEL_NumericAttr_SetValuesAsFloat64Array(part, 0, 2, partValues);
    auto* counts = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("Counts")));
    const std::int32_t countValues[] = {100, 200, 300};
    KEL_NumericAttr_SetValuesAsInt32Array(counts, 0, 3, countValues);
    for (const char* path : {"Whole", "Part", "Counts", "Sum"}) {
        EXPECT_EQ(model.Update(path), "") << path;
        EXPECT_FALSE(KEL_TreeItem_IsFailed(model.Item(path))) << path;
    }
    EXPECT_EQ(model.Values("Part"), (std::vector<double>{10, 20, -9999}));
    EXPECT_EQ(model.Values("Sum"), (std::vector<double>{111, 222, -9999}));
}

} // namespace

namespace {

// A sub-item asked for on its own, whose parent is an item that nothing gives values, fails with the parent's reason,
// as it does when the parent is asked for first, and the parent fails with it: it was reported done, as kelcalc did
// with exit code 0 for `kelcalc model.kel /P/Sub`, where the walk over P fails both.
TEST(ItemsWithoutValues, ASubItemAskedForAloneFailsWithItsParent) {
    for (const char* sub : {"P/Sub", "P/Plain", "C/Q/S2"}) {
        SCOPED_TRACE(sub);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> Three: nrofrows = 3;\n"
                   "attribute<Float64> P (Three) {\n"
                   "    attribute<Float64> Sub (Three): Expr = \"Float64(id(Three))\";\n"
                   "    parameter<Float64> Plain: [1.5];\n"
                   "}\n"
                   "container C { attribute<Float64> Q (Three) { attribute<Float64> S2 (Three): [1, 2, 3]; } }\n");
        for (int round = 0; round != 2; ++round) {
            SCOPED_TRACE(round);
            const std::string failure = model.Update(sub);
            EXPECT_NE(failure.find(c_NoValues), std::string::npos) << failure;
            EXPECT_TRUE(KEL_TreeItem_IsFailed(model.Item(sub)));
        }
        const std::string parent = std::string(sub).substr(0, std::string(sub).rfind('/'));
        EXPECT_TRUE(KEL_TreeItem_IsFailed(model.Item(parent.c_str())));
    }
}

} // namespace
