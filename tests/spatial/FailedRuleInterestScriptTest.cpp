// What a held item whose rule fails keeps active: the rules that read the failed one take its failure, so that
// nothing holds interest in its suppliers while the item stays held and the program is idle, and nothing at all
// once the item is given back.
#include "core/actors/SuspendTrigger.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include "tree/api/Tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

// Sequence number 2 lies outside S, which has 2 rows: points2sequence fails, and with it what reads Seq.
const char* c_Model = "unit<UInt32> S: nrofrows = 2;\n"
                      "unit<UInt32> P: nrofrows = 3;\n"
                      "attribute<DPoint> Pt (P): [{0, 0}, {0, 10}, {5, 5}];\n"
                      "attribute<S> Sn (P): [0, 1, 2];\n"
                      "attribute<UInt32> Ord (P): [0, 0, 0];\n"
                      "attribute<DPoint> Seq (arc, S): Expr = \"points2sequence(Pt, Sn, Ord)\";\n"
                      "attribute<UInt32> N (S): Expr = \"UInt32(IsNull(Seq))\";\n"
                      "attribute<UInt32> M (S): Expr = \"N + 1\";\n";

TEST(FailedRuleInterestScript, AHeldItemWhoseRuleFailedKeepsNothingActive) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Model);
    const unsigned before = GetRemainingTargetCount();
    // Through the C functions alone: the model's own lookups would hold the items too.
    const KEL_TreeItem* m = KEL_TreeItem_GetItem(model.Root(), "M", nullptr);
    const KEL_TreeItem* n = KEL_TreeItem_GetItem(model.Root(), "N", nullptr);
    ASSERT_TRUE(m && n);
    KEL_TreeItem_IncInterestCount(m);
    for (int round = 0; round != 2; ++round) {
        KEL_TreeItem_Update(m);
        ASSERT_TRUE(KEL_TreeItem_IsFailed(m));
        EXPECT_NE(std::string(KEL_TreeItem_GetFailReason(m)).find("unexpected polyNr 2"), std::string::npos)
            << KEL_TreeItem_GetFailReason(m);
        EXPECT_TRUE(KEL_TreeItem_IsFailed(n));
        EXPECT_EQ(GetRemainingTargetCount(), before) << "after update " << round + 1;
    }
    // The rules that took the failure calculate again once its cause is gone.
    model.Fill("Sn", {0, 1, 1});
    KEL_TreeItem_Update(m);
    EXPECT_FALSE(KEL_TreeItem_IsFailed(m)) << KEL_TreeItem_GetFailReason(m);
    KEL_TreeItem_DecInterestCount(m);
    EXPECT_EQ(GetRemainingTargetCount(), before);
    EXPECT_EQ(model.Values("M"), (std::vector<double>{1, 1}));
    model.Close();
    EXPECT_EQ(GetRemainingTargetCount(), before);
}

} // namespace
} // namespace kel::test
