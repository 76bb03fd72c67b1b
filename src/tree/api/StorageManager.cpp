#include "tree/api/StorageManager.h"

#include "core/errors/ContextHandle.h"
#include "core/errors/ExportFrame.h"
#include "core/objects/CheckedHandle.h"
#include "tree/items/ClientInterest.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/StorageClass.h"
#include "tree/storage/StorageError.h"

using namespace kel;

bool KEL_TreeItem_StorageDoesExist(const KEL_TreeItem* item, const char* storageName, const char* storageType) {
    return ExportFrame([&] {
        TreeItemContextHandle context(item, "KEL_TreeItem_StorageDoesExist");
        KEL_OPTIONAL_HANDLE(item);
        KEL_HANDLE(storageType);
        KEL_HANDLE(storageName);
        return AbstrStorageManager::DoesExist(storageName, TokenID(storageType), item);
    });
}

bool KEL_StorageManager_DoesExist(const KEL_StorageManager* manager) {
    return ExportFrame([&] {
        ObjectContextHandle context(manager, "KEL_StorageManager_DoesExist");
        return KEL_HANDLE(manager)->DoesExist(nullptr);
    });
}

const char* KEL_StorageManager_GetType(const KEL_StorageManager* manager) {
    return ExportFrame([&] {
        ObjectContextHandle context(manager, "KEL_StorageManager_GetType");
        return KEL_HANDLE(manager)->GetClsName();
    });
}

const char* KEL_StorageManager_GetName(const KEL_StorageManager* manager) {
    return ExportFrame([&] {
        ObjectContextHandle context(manager, "KEL_StorageManager_GetName");
        return KEL_HANDLE(manager)->GetName();
    });
}

void KEL_TreeItem_SetStorageManager(KEL_TreeItem* item, const char* storageName, const char* storageType,
                                    bool readOnly) {
    ExportFrame([&] {
        TreeItemContextHandle context(item, "KEL_TreeItem_SetStorageManager");
        TreeItem* target = KEL_HANDLE(item);
        // A kind that no storage can be made of is refused here, before anything changes: the manager of an item
        // that nobody holds is made only when it is first asked for, and its items would fail then, for a binding
        // that this call had accepted.
        if (storageType && *storageType && !StorageClass::Find(TokenID(storageType)))
            throwStorageError(ASM_UnknownStorageType, storageType);
        // So is a name whose kind cannot be told from it, or whose extension names no kind, and a name that a
        // storage of another kind holds already: once the binding changed, an item of the storage that a client
        // reads could not have its values again, and nothing would be bound in their place.
        if (storageName && *storageName && *storageName != '=') {
            const bool kindGiven = storageType && *storageType;
            const SharedStr fullName = AbstrStorageManager::GetFullStorageName(target, SharedStr(storageName));
            const TokenID kind =
                AbstrStorageManager::GetStorageType(fullName.c_str(), kindGiven ? TokenID(storageType) : TokenID());
            if (!kindGiven && !StorageClass::Find(kind))
                throwStorageError(ASM_UnknownStorageType, kind.GetStr());
            AbstrStorageManager::CheckKindOfExisting(fullName.c_str(), kind);
        }
        // A root holds no storage: a binding there would be refused by every later call that asks for it, and meanwhile
        // no item of the configuration could be calculated.
        if (!target->GetTreeParent() && storageName && *storageName)
            throwRootStorageError(*target,
                                  AbstrStorageManager::GetFullStorageName(target, SharedStr(storageName)).c_str());
        target->SetStorageManager(storageName, storageType, readOnly);
    });
}

KEL_IString* KEL_TreeItem_GetFullStorageName(const KEL_TreeItem* item, const char* storageName) {
    return ExportFrame([&] {
        TreeItemContextHandle context(item, "KEL_TreeItem_GetFullStorageName");
        return IString::Create(AbstrStorageManager::GetFullStorageName(KEL_HANDLE(item), SharedStr(storageName)));
    });
}

KEL_IString* KEL_Config_GetFullStorageName(const char* configDir, const char* storageName) {
    return ExportFrame(
        [&] { return IString::Create(AbstrStorageManager::GetFullStorageName(configDir, storageName)); });
}

const KEL_Class* KEL_AbstrStorageManager_GetStaticClass() {
    return AbstrStorageManager::GetStaticClass();
}

bool KEL_TreeItem_HasStorage(const KEL_TreeItem* item) {
    return ExportFrame([&] {
        TreeItemContextHandle context(item, "KEL_TreeItem_hasStorage");
        return KEL_HANDLE(item)->HasStorageManager();
    });
}

void KEL_TreeItem_DisableStorage(KEL_TreeItem* item) {
    ExportFrame([&] {
        TreeItemContextHandle context(item, "KEL_TreeItem_DisableStorage");
        // As when the property is set, what was read from the storage goes with it, where it was shown as if the
        // script gave it, and the configuration changes, since the flag is saved with the item, unless the storage
        // was off already. A table holder around it is left as it stands: the save refuses a storage that holds a
        // column of the item.
        if (SwitchStorageOff(KEL_HANDLE(item), true, false) && !item->IsCacheItem())
            NoteItemsChangedByClient();
    });
}

KEL_StorageManager* KEL_TreeItem_GetStorageManager(const KEL_TreeItem* item) {
    return ExportFrame([&] {
        TreeItemContextHandle context(item, "KEL_TreeItem_GetStorageManager");
        return KEL_HANDLE(item)->GetStorageManager();
    });
}

const KEL_TreeItem* KEL_TreeItem_GetStorageParent(const KEL_TreeItem* item) {
    return ExportFrame([&] {
        TreeItemContextHandle context(item, "KEL_TreeItem_GetStorageParent");
        return KEL_HANDLE(item)->GetStorageParent(false);
    });
}
