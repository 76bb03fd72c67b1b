#include "tree/items/copy/StoredPropSuppliers.h"

#include "core/objects/PropDef.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/items/TreeItem.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/storage/StorageNames.h"

#include <string_view>
#include <vector>

namespace kel {

namespace {

bool HoldsCaseInsensitive(std::string_view text, std::string_view word) {
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
        if (CompareCaseInsensitive(text.data() + i, word.size(), word.data(), word.size()) == 0)
            return true;
    return false;
}

/// A storage name with the data folders that the model itself may set reads those settings: they supply the item,
/// so that a changed setting binds it to the file that the new folder holds.
ActorVisitState VisitFolderSettings(const TreeItem* item, WeakStr storageName, ActorVisitor& visitor) {
    const std::string_view name = storageName.view();
    if (!HoldsCaseInsensitive(name, "%dataDir%") && !HoldsCaseInsensitive(name, "%sourceDataProjDir%"))
        return AVS_Ready;
    for (const TreeItem* setting : FolderSettingItems(item))
        if (setting != item && visitor.Visit(setting) == AVS_SuspendedOrFailed)
            return AVS_SuspendedOrFailed;
    return AVS_Ready;
}

} // namespace

unsigned FolderSettingsListChangeRead(const TreeItem* item) {
    if (!item->GetTSF(TSF_HasStoredProps) || !storageNamePropDefPtr->HasNonDefaultValue(item))
        return 0;
    const SharedStr name = storageNamePropDefPtr->GetValueAsSharedStr(item);
    if (!HoldsCaseInsensitive(name.view(), "%dataDir%") && !HoldsCaseInsensitive(name.view(), "%sourceDataProjDir%"))
        return 0;
    return FolderSettingsListChangeTS(item);
}

ActorVisitState VisitStoredPropSuppliers(const TreeItem* item, ActorVisitor& visitor) {
    if (!item->GetTSF(TSF_HasStoredProps))
        return AVS_Ready;
    // A visit may change the item's values (an evaluation that sets a property), so the definitions come first.
    std::vector<const AbstrPropDef*> defs;
    item->GetStoredProps().ForEach([&](const AbstrPropDef* def, const StoredPropValue&) {
        if (def->IsSupplierProp())
            defs.push_back(def);
    });
    for (const AbstrPropDef* def : defs) {
        const SharedStr text = def->GetValueAsSharedStr(item);
        if (AbstrCalculator::VisitImplSuppl(visitor, item, text) == AVS_SuspendedOrFailed)
            return AVS_SuspendedOrFailed;
        if (def == storageNamePropDefPtr && VisitFolderSettings(item, text, visitor) == AVS_SuspendedOrFailed)
            return AVS_SuspendedOrFailed;
    }
    return AVS_Ready;
}

} // namespace kel
