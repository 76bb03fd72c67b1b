// An update of an item whose rule cannot be made (an operator that takes no arguments of these types) is answered by
// the item's failure alone, on the item and on whatever is updated over it, at each update: the failure was raised
// to the caller of the first update as an error of the call as well, so that a client that counts the errors of an
// update (the expression editor) took a failure of the model for one of the call.
#include "support/ScriptModel.h"

#include <gtest/gtest.h>

#include <string>

using namespace kel::test;

namespace {

TEST(ItemUpdate, AnOperatorThatTakesNoSuchArgumentsFailsTheItemAndRaisesNothing) {
    // The item itself, updated first, and an item whose rule names it.
    for (const char* updated : {"X", "Y"}) {
        SCOPED_TRACE(updated);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> D: nrofrows = 3;\n"
                   "attribute<Float64> A (D): [1, 2, 3];\n"
                   "attribute<UInt32> B (D): [0, 1, 2];\n"
                   "attribute<Float64> X (D): Expr = \"lookup(A, B)\";\n"
                   "attribute<Float64> Y (D): Expr = \"X * 2.0\";\n");
        EXPECT_EQ(model.TakeErrors(), "");
        const KEL_TreeItem* item = KEL_TreeItem_GetItem(model.Root(), updated, nullptr);
        for (int update = 0; update != 2; ++update) {
            SCOPED_TRACE(update);
            KEL_TreeItem_Update(item);
            EXPECT_EQ(model.TakeErrors(), "");
            ASSERT_TRUE(KEL_TreeItem_IsFailed(item));
            EXPECT_NE(std::string(KEL_TreeItem_GetFailReason(item)).find("Cannot find operator for these arguments"),
                      std::string::npos)
                << KEL_TreeItem_GetFailReason(item);
        }
    }
}

} // namespace
