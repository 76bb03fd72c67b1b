// The items that an operator makes below its result, reached through the exported functions when the operator
// fails part way: no caller gets a value that the broken-off calculation left written, and each item is failed with
// a reason, whether it is updated or read first.
#include "support/AllocationScripts.h"
#include "support/ScriptModel.h"
#include "tree/api/DataValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel::test;

namespace {

// An allocation over 5000 land units, one of which lies in an atomic region that does not exist: the solution
// breaks off after it has written the land use of the first cells.
const std::string c_BrokenAllocation =
    std::string() + "unit<UInt32> Land: nrofrows = 5000;\n" + c_TwoTypesInOneRegion +
    "attribute<Atoms> AtomOfCell (Land): Expr = \"iif(id(Land) == 4000, UInt16(3), UInt16(0))[Atoms]\";\n"
    "container Suit {\n"
    "  attribute<Int32> A (Land): Expr = \"Int32(id(Land))\";\n"
    "  attribute<Int32> B (Land): Expr = \"Int32(5000) - Int32(id(Land))\";\n"
    "}\n"
    "container Minima { attribute<UInt32> A (Regions0): [100]; attribute<UInt32> B (Regions0): [100]; }\n"
    "container Maxima { attribute<UInt32> A (Regions0): [4000]; attribute<UInt32> B (Regions0): [4000]; }\n"
    "container Unused;\n"
    "parameter<Int32> Threshold: [null];\n"
    "container Alloc: Expr = \"discrete_alloc(TypeName, Land, Suit, TypePartitioning, PartitioningName, Atoms, "
    "AtomOfCell, Minima, Maxima, Threshold, Unused)\";\n";

TEST(FailedResultItems, AResultItemOfAFailedAllocationIsFailedAndGivesNoValue) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_BrokenAllocation);
    // The first value is read before anything else asks for the allocation.
    const KEL_TreeItem* item = model.Item("Alloc/landuse");
    const KEL_DataItem* landUse = KEL_TreeItem_AsAbstrDataItem(item);
    ASSERT_NE(landUse, nullptr);
    char text[16] = {};
    EXPECT_FALSE(KEL_AnyDataItem_GetValueAsCharArray(landUse, 0, text, sizeof text)) << text;
    EXPECT_STREQ(text, "<err>");
    EXPECT_TRUE(KEL_TreeItem_IsFailed(item));
    EXPECT_NE(model.TakeErrors(), "");
}

TEST(FailedResultItems, UpdatingAResultItemOfAFailedAllocationFailsItWithTheReason) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_BrokenAllocation);
    for (const char* path : {"Alloc/status", "Alloc/landuse", "Alloc"}) {
        const std::string failure = model.Update(path);
        EXPECT_NE(failure, "") << path;
        EXPECT_TRUE(KEL_TreeItem_IsFailed(model.Item(path))) << path;
        if (std::string(path) != "Alloc/landuse") { // its write lock, broken off, gives its own reason
            EXPECT_NE(failure.find("Value 3 out of range of valid Atomic Regions"), std::string::npos) << failure;
        }
    }
}

// A rule that fails because what it names failed earlier in the session makes no copies of its result's sub-items;
// the result's own sub-items, which the cache makes from the rule's text and which would say done, do not stand in
// for them: the lookup reports the item's failure, and the sub-items of a sound rule beside it are found as ever.
TEST(FailedResultItems, ASubItemOfAnItemThatFailedReportsThatFailureAndNotTheResultsOwn) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> P: nrofrows = 3;\n"
               "attribute<UInt32> Bad (P): Expr = \"id(P)\", IntegrityCheck = \"id(P) > 5\";\n"
               "unit<UInt32> S: Expr = \"subset(Bad > 0)\";\n"
               "unit<UInt32> Good: Expr = \"subset(id(P) > 0)\";\n");
    EXPECT_NE(model.Update("Bad"), "");
    model.TakeErrors();
    const KEL_TreeItem* part = KEL_TreeItem_GetItem(model.Root(), "S/nr_OrgEntity", nullptr);
    const std::string errors = model.TakeErrors();
    if (part) { // whatever is found must not say done for the failed subset
        EXPECT_TRUE(KEL_TreeItem_IsFailed(part));
    } else {
        EXPECT_NE(errors.find("id(P) > 5"), std::string::npos) << errors;
        EXPECT_NE(errors.find("/S"), std::string::npos) << errors;
    }
    EXPECT_EQ(model.Update("Good/nr_OrgEntity"), "");
    EXPECT_EQ(model.Values("Good/nr_OrgEntity"), (std::vector<double>{1, 2}));
}

} // namespace
