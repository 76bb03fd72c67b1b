#include "viewer/scene/EditedData.h"

#include "core/actors/InterestPtr.h"
#include "core/actors/SuspendTrigger.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/notify/ItemUpdate.h"

namespace kel {

void StoreEditedData(const AbstrDataItem* item) {
    if (!item || item->InTemplate() || item->WasFailed() || !item->IsStorable())
        return;
    const SuspendTrigger::ConditionalBlocker wholeWrite(true);
    InterestPtr<const TreeItem> holder;
    ItemUpdateImpl(item, "StoreEditedData", holder);
    if (item->WasFailed())
        item->throwItemError(item->GetFailReason());
}

} // namespace kel
