// Interest and references given back through the exported functions: a release that has nothing to give back
// leaves the item, its count and its values as they were; a reference that only the tree holds is refused.
#include "support/ScriptModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace kel::test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

/// The model of each case, and a check that it is whole: every item is found, read and held as before.
const char* const c_Model = "unit<UInt32> D: nrofrows = 3;\n"
                            "attribute<Float64> Given (D): [1.5, 2.5, 3.5];\n"
                            "attribute<Float64> Twice (D): Expr = \"Given * 2.0\";\n"
                            "container C { parameter<Int32> Deep: [7]; }";

void ExpectWhole(ScriptModel& model) {
    EXPECT_THAT(model.Values("Given"), ElementsAre(1.5, 2.5, 3.5));
    EXPECT_THAT(model.Values("Twice"), ElementsAre(3.0, 5.0, 7.0));
    EXPECT_EQ(model.Count("D"), 3u);
    EXPECT_THAT(model.Children("C"), ElementsAre("Deep"));
}

// A data item with values, a calculated one, a unit and a container: each is held by the tree alone.
constexpr const char* c_Paths[] = {"Given", "Twice", "D", "C"};

TEST(ItemRelease, AnInterestWithoutAMatchingOneChangesNothing) {
    for (const char* path : c_Paths) {
        SCOPED_TRACE(path);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Model);
        const KEL_TreeItem* item = KEL_TreeItem_GetItem(model.Root(), path, nullptr);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(KEL_TreeItem_GetInterestCount(item), 0u);

        // As after an increment that a failed item refused: there is nothing to give back.
        model.TakeErrors();
        KEL_TreeItem_DecInterestCount(item);
        EXPECT_EQ(model.TakeErrors(), "");
        EXPECT_EQ(KEL_TreeItem_GetInterestCount(item), 0u);
        EXPECT_EQ(KEL_TreeItem_GetItem(model.Root(), path, nullptr), item);

        ExpectWhole(model);
        const std::uint32_t held = KEL_TreeItem_GetInterestCount(item);
        KEL_TreeItem_IncInterestCount(item);
        KEL_TreeItem_DecInterestCount(item);
        EXPECT_EQ(KEL_TreeItem_GetInterestCount(item), held);
        EXPECT_EQ(model.CloseAndTakeErrors(), "");
    }
}

// The interest that a calculation holds in a supplier while it is to be made is not the caller's: giving back one
// that the caller never took leaves the count as it is, which the calculation then takes back to zero (and not
// below it, which left the next interest waiting or uncounted).
TEST(ItemRelease, AnInterestThatTheCalculationHoldsIsNotTheCallersToGiveBack) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Model);
    const KEL_TreeItem* given = KEL_TreeItem_GetItem(model.Root(), "Given", nullptr);
    const KEL_TreeItem* twice = KEL_TreeItem_GetItem(model.Root(), "Twice", nullptr);
    ASSERT_NE(given, nullptr);
    ASSERT_NE(twice, nullptr);
    KEL_TreeItem_IncInterestCount(twice);
    const std::uint32_t held = KEL_TreeItem_GetInterestCount(given);
    ASSERT_GT(held, 0u) << "the calculation of Twice holds no interest in Given to test with";

    KEL_TreeItem_DecInterestCount(given);
    EXPECT_EQ(model.TakeErrors(), "");
    EXPECT_EQ(KEL_TreeItem_GetInterestCount(given), held);
    double values[3] = {};
    KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(twice), 0, 3, values);
    EXPECT_THAT(values, ElementsAre(3.0, 5.0, 7.0));
    EXPECT_EQ(KEL_TreeItem_GetInterestCount(given), 0u);

    KEL_TreeItem_IncInterestCount(given);
    EXPECT_EQ(KEL_TreeItem_GetInterestCount(given), 1u);
    KEL_TreeItem_DecInterestCount(given);
    EXPECT_EQ(KEL_TreeItem_GetInterestCount(given), 0u);
    KEL_TreeItem_DecInterestCount(twice);
    ExpectWhole(model);
    EXPECT_EQ(model.CloseAndTakeErrors(), "");
}

TEST(ItemRelease, AReferenceWithoutAMatchingOneIsRefusedAndChangesNothing) {
    // Items that the tree holds by its own hold alone. A container, which the tree holds in other ways too, is left
    // out: a call cannot tell those references from a caller's.
    for (const char* path : {"Given", "Twice", "D"}) {
        SCOPED_TRACE(path);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Model);
        const KEL_TreeItem* item = KEL_TreeItem_GetItem(model.Root(), path, nullptr);
        ASSERT_NE(item, nullptr);

        // A matched pair gives back what it took.
        model.TakeErrors();
        KEL_TreeItem_AddRef(item);
        KEL_TreeItem_Release(item);
        EXPECT_EQ(model.TakeErrors(), "");

        KEL_TreeItem_Release(item);
        const std::string refused = model.TakeErrors();
        EXPECT_EQ(KEL_TreeItem_GetItem(model.Root(), path, nullptr), item);
        ExpectWhole(model);
        EXPECT_THAT(refused, HasSubstr("no reference is held in the item"));
        EXPECT_EQ(model.CloseAndTakeErrors(), "");
    }
}

} // namespace
