// Reading a unit's range from the storage of its holder.
#include "tree/units/AbstrUnit.h"

#include "core/errors/KelException.h"
#include "tree/storage/AbstrStorageManager.h"

namespace kel {

bool AbstrUnit::DoReadItem(const TreeItem* storageHolder) {
    if (HasConfiguredRange())
        return true;
    AbstrStorageManager* manager = storageHolder->GetStorageManager();
    if (!manager)
        throwItemError("Storage  does not exist");
    StorageReadHandle handle(manager, storageHolder, this, true);
    if (!manager->ReadUnitRange(storageHolder, this))
        return false;
    MarkRangePresent();
    return true;
}

} // namespace kel
