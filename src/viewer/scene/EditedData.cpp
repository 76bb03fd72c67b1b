/*
 * Writes an edited item to its storage at once, and quietly skips null, template, failed or
 * non-storable items.
 */
#include "viewer/scene/EditedData.h"

#include "tree/data/AbstrDataItem.h"
#include "tree/items/notify/ItemUpdate.h"

namespace kel {

void StoreEditedData(const AbstrDataItem* item) {
    if (!item || item->InTemplate() || item->WasFailed() || !item->IsStorable())
        return;
    StoreNow(item, "StoreEditedData");
}

} // namespace kel
