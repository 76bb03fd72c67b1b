// Reading and writing a unit's range in the storage of its holder.
#include "tree/units/AbstrUnit.h"

#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "tree/storage/AbstrStorageManager.h"

namespace kel {

bool AbstrUnit::DoReadItem(const TreeItem* storageHolder) {
    // A unit of Bool, UInt2 or UInt4 values has an element for each of them of itself: no storage gives it a range.
    if (HasConfiguredRange() || !IsRanged())
        return true;
    AbstrStorageManager* manager = storageHolder->GetStorageManager();
    if (!manager)
        throwItemErrorF("Storage %s does not exist", AbstrStorageManager::DisplayNameOf(storageHolder));
    StorageReadHandle handle(manager, storageHolder, this, true);
    if (!manager->ReadUnitRange(storageHolder, this))
        return false;
    MarkRangePresent();
    return true;
}

bool AbstrUnit::DoWriteItem(const TreeItem* storageHolder) const {
    if (!TreeItem::DoWriteItem(storageHolder) || !PrepareDataUsage(DRL_Update))
        return false;
    AbstrStorageManager* manager = storageHolder ? storageHolder->GetStorageManager() : nullptr;
    if (!manager)
        return true;
    reportF(SeverityTypeID::ST_MajorTrace, "%s IS PROVIDED TO %s", GetSourceName(), manager->GetDisplayName());
    return manager->WriteUnitRange(storageHolder, this);
}

} // namespace kel
