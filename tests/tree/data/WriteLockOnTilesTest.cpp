// A write lock that is to hold every tile at once cannot be had over a tiled domain: the item it prepared for
// writing fails with the reason and keeps no half-made values.
#include "tree/data/AbstrDataItem.h"

#include "support/ErrorText.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <gtest/gtest.h>

#include <string>

namespace kel {

TEST(WriteLockOnTilesTest, AnAllTilesLockOverATiledDomainFailsTheItemItPrepared) {
    SharedPtr<TreeItem> root = TreeItem::CreateConfigRoot(TokenID("wtRoot"));
    auto* domain =
        static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(root.get(), TokenID("wtDomain")));
    domain->MakeTiledUnitFromSize(100, 40);
    ASSERT_TRUE(domain->IsTiled());
    AbstrDataItem* item =
        CreateDataItem(root.get(), TokenID("wtValues"), domain, Unit<Float64>::GetStaticClass()->CreateDefault());

    const std::string error = test::TextOf([&] { DataWriteLock lock(item, DwlType::CalcResult, nullptr, true); });
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(item->WasFailed());
    EXPECT_NE(std::string(item->GetFailReason().c_str()).find(error.substr(error.rfind('\n') + 1)), std::string::npos)
        << item->GetFailReason().c_str();
    EXPECT_FALSE(item->IsDataInMem());
    EXPECT_EQ(item->GetLockCount(), 0);

    // Without the all-tiles lock the same item can still be written.
    item->ClearFail();
    DataWriteLock lock(item, DwlType::CalcResult, nullptr, false);
    lock.LockTile(1);
    lock.Commit();
    EXPECT_FALSE(item->WasFailed());
    root->EnableAutoDelete();
}

} // namespace kel
