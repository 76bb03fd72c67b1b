#include "tree/api/StoredWrite.h"

#include "tree/data/AbstrDataItem.h"
#include "tree/items/notify/ItemUpdate.h"
#include "tree/units/AbstrUnit.h"

namespace kel {

void RefuseWriteIntoFailedPlace(const AbstrDataItem* item) {
    if (!item)
        return;
    // Below a container whose rule fails, or over a unit that cannot be made, the values could not be read.
    item->UpdateMetaInfo();
    item->DetermineState();
    if (item->WasFailedAt(PS_MetaInfo))
        item->ThrowFail();
    // A domain or values unit that failed has no range: values written over it number nothing that can be made now,
    // also where the item still holds values from before the unit failed, so that none of it is kept or saved.
    for (const AbstrUnit* unit : {item->GetAbstrDomainUnit(), item->GetAbstrValuesUnit()})
        if (unit && unit->IsFailed())
            item->ThrowFail(unit);
    // Below an item whose data failed, as a parameter without values that a read failed: each read of an item takes
    // the failure of the items above it.
    for (const TreeItem* above = item->GetTreeParent(); above; above = above->GetTreeParent()) {
        above->DetermineState();
        if (above->WasFailedAt(PS_PrimaryData))
            above->ThrowFail();
    }
}

void StoreWrittenValues(const AbstrDataItem* item) {
    // A write inside a lock that the client still holds is stored when that lock is released.
    if (!item || item->GetLockCount() != 0 || item->InTemplate() || item->WasFailed())
        return;
    // Only values that came from, or are bound to, a storage that takes them: data blocks and values of no storage
    // stay in memory, where the configuration keeps them.
    if (!item->GetStorageParent(true) || !item->IsStorable())
        return;
    try {
        StoreNow(item, "StoreWrittenValues");
    } catch (...) {
        // Values that the storage refused are not the item's: a read gives what the storage holds, or the reason it
        // cannot, rather than a value that a refused write left in memory.
        item->DropValue();
        throw;
    }
}

} // namespace kel
