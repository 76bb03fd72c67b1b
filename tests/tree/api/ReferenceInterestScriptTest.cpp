// A rule that only names another item keeps nothing active once its item has its values: the reference holds its
// suppliers while the named item is brought up to date, and gives them up as soon as that item is ready, however
// often the holder is updated.
#include "core/actors/SuspendTrigger.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include "tree/api/Tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

// Copy only names Twice, which is calculated; Plus reads Copy.
const char* const c_Model = "unit<UInt32> D: nrofrows = 3;\n"
                            "attribute<UInt32> Base (D): [1, 2, 3];\n"
                            "attribute<UInt32> Twice (D): Expr = \"Base * 2\";\n"
                            "attribute<UInt32> Copy (D): Expr = \"Twice\";\n"
                            "attribute<UInt32> Plus (D): Expr = \"Copy + 1\";\n";

TEST(ReferenceInterestScript, AHeldReferenceLeavesNothingActiveOnceItsItemIsReady) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Model);
    const unsigned before = GetRemainingTargetCount();
    for (const char* path : {"Copy", "Plus"}) {
        SCOPED_TRACE(path);
        const KEL_TreeItem* held = KEL_TreeItem_GetItem(model.Root(), path, nullptr);
        ASSERT_TRUE(held);
        KEL_TreeItem_IncInterestCount(held);
        for (int round = 0; round != 2; ++round) {
            KEL_TreeItem_Update(held);
            ASSERT_FALSE(KEL_TreeItem_IsFailed(held)) << KEL_TreeItem_GetFailReason(held);
            EXPECT_EQ(GetRemainingTargetCount(), before) << "after update " << round + 1;
        }
        KEL_TreeItem_DecInterestCount(held);
        EXPECT_EQ(GetRemainingTargetCount(), before);
    }
    EXPECT_EQ(model.Values("Copy"), (std::vector<double>{2, 4, 6}));
    EXPECT_EQ(model.Values("Plus"), (std::vector<double>{3, 5, 7}));
    model.Close();
    EXPECT_EQ(GetRemainingTargetCount(), before);
}

} // namespace
} // namespace kel::test
