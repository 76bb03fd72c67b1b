#include "tree/api/StoredWrite.h"

#include "tree/data/AbstrDataItem.h"
#include "tree/items/notify/ItemUpdate.h"

namespace kel {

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
