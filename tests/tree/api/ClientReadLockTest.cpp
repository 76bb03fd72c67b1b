// A client's read lock keeps the values it reads from being written over: a calculation that must write them anew
// while the lock is held is refused for it. That refusal lasts as long as the lock, not longer.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"
#include "tree/api/DataItems.h"
#include "tree/api/Tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel::test;

namespace {

const char* const c_Model = "unit<UInt32> T: nrofrows = 3;\n"
                            "attribute<Float64> A (T): Expr = \"Float64(id(T))\";\n"
                            "attribute<Float64> B (T): Expr = \"A * 2.0\";\n"
                            "attribute<Float64> R (T): Expr = \"A\";\n";

} // namespace

// The client reads A, or R, whose values are A's, under its lock while the domain changes: the calculation of A
// meets the lock and A fails with it, as does what is calculated from A. Once the lock is released, the next
// updates calculate them again; they kept failing with the lock's reason, however often they were updated, until
// something else changed.
TEST(ClientReadLock, ACalculationRefusedForTheLockIsMadeAgainOnceTheLockGoes) {
    for (const char* locked : {"A", "R"}) {
        SCOPED_TRACE(locked);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Model);
        EXPECT_EQ(model.Values("B"), (std::vector<double>{0, 2, 4}));
        EXPECT_EQ(model.Values("R"), (std::vector<double>{0, 1, 2}));
        KEL_DataReadLock* lock = KEL_DataReadLock_Create(KEL_TreeItem_AsAbstrDataItem(model.Item(locked)), true);
        ASSERT_NE(lock, nullptr) << model.TakeErrors();
        KEL_TreeItem_Invalidate(model.Item("T"));
        EXPECT_NE(model.Update("B").find("Read Lock"), std::string::npos) << "the lock is still held";
        model.TakeErrors();

        KEL_DataReadLock_Release(lock);
        EXPECT_EQ(model.TakeErrors(), "");
        for (int update = 0; update != 2; ++update) {
            SCOPED_TRACE(update);
            for (const char* path : {"A", "B", "R"})
                EXPECT_EQ(model.Update(path), "") << path;
        }
        EXPECT_EQ(model.Values("A"), (std::vector<double>{0, 1, 2}));
        EXPECT_EQ(model.Values("B"), (std::vector<double>{0, 2, 4}));
        EXPECT_EQ(model.Values("R"), (std::vector<double>{0, 1, 2}));
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

// A failure that has a cause of its own stays: the lock's release makes the calculation again, which fails again.
TEST(ClientReadLock, AFailureOfItsOwnStaysAfterTheLockGoes) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> T: nrofrows = 3;\n"
               "parameter<Float64> P: [2.0];\n"
               "attribute<Float64> A (T): Expr = \"Float64(id(T)) * P\";\n");
    EXPECT_EQ(model.Values("A"), (std::vector<double>{0, 2, 4}));
    KEL_DataReadLock* lock = KEL_DataReadLock_Create(KEL_TreeItem_AsAbstrDataItem(model.Item("A")), true);
    ASSERT_NE(lock, nullptr) << model.TakeErrors();
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("P")), "Nowhere * 2.0");
    model.TakeErrors();
    KEL_DataReadLock_Release(lock);
    model.TakeErrors();
    for (int update = 0; update != 2; ++update)
        EXPECT_NE(model.Update("A").find("Nowhere"), std::string::npos) << update;
}
