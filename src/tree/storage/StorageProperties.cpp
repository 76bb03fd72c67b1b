#include "tree/storage/StorageProperties.h"

#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "core/objects/PropDef.h"
#include "tree/items/TreeItem.h"
#include "tree/items/properties/StoredPropValues.h"
#include "tree/items/properties/TreeItemProps.h"

namespace kel {

namespace {

StoragePropertyAccess& DefaultAccess() {
    static StoragePropertyAccess access;
    return access;
}

StoragePropertyAccess* s_Access = nullptr;

const StoragePropertyAccess& Access() {
    return s_Access ? *s_Access : DefaultAccess();
}

const TokenID& StorageNameID() {
    static const TokenID id("StorageName");
    return id;
}

TokenID ReadToken(const TreeItem* item, const char* property) {
    SharedStr text = Access().Read(item, TokenID(property), false);
    return text.empty() ? TokenID() : TokenID(text);
}

} // namespace

SharedStr StoragePropertyAccess::Read(const TreeItem* item, TokenID property, bool ownOnly) const {
    if (!ownOnly)
        return item->ReadPropertyText(property);
    const AbstrPropDef* definition = item->GetDynamicClass()->FindPropDef(property);
    return definition && definition->HasNonDefaultValue(item) ? definition->GetRawValueAsSharedStr(item) : SharedStr();
}

void StoragePropertyAccess::Write(TreeItem* item, TokenID property, WeakStr value) const {
    const AbstrPropDef* definition = item->GetDynamicClass()->FindPropDef(property);
    if (!definition)
        item->throwItemErrorF("the property %s cannot be set: no item class defines it", property.GetStr());
    definition->SetValueAsCharArray(item, value.c_str());
}

StoragePropertyAccess* SetStoragePropertyAccess(StoragePropertyAccess* access) {
    StoragePropertyAccess* previous = s_Access;
    s_Access = access;
    // What items kept of their storage holders was found through the access before.
    NoteStorageBindingChange();
    return previous;
}

bool HasStoragePropertyAccess() {
    return s_Access != nullptr;
}

SharedStr StorageNameOf(const TreeItem* item) {
    return Access().Read(item, StorageNameID(), false);
}

bool HasOwnStorageName(const TreeItem* item) {
    // The name is a stored property, whose values are never empty. Storage lookups walk up the tree asking this of
    // every item on the way: the default access looks in the item's own values at once.
    if (!s_Access)
        return item->GetTSF(TSF_HasStoredProps) && item->GetStoredProps().Find(storageNamePropDefPtr);
    return !Access().Read(item, StorageNameID(), true).empty();
}

TokenID StorageTypeOf(const TreeItem* item) {
    // The kind goes with the item's own storage name, as the name's extension does: an item whose rule refers to an
    // item of another kind ("Src" read as "gdal.grid" or "str") is not written as that kind into its own file.
    SharedStr text = Access().Read(item, TokenID("StorageType"), true);
    return text.empty() ? TokenID() : TokenID(text);
}

bool StorageReadOnlyOf(const TreeItem* item) {
    SharedStr text = Access().Read(item, TokenID("StorageReadOnly"), false);
    return text == "true" || text == "1" || text == "yes";
}

TokenID SyncModeOf(const TreeItem* item) {
    return ReadToken(item, "SyncMode");
}

TokenID ConfigStoreOf(const TreeItem* item) {
    return ReadToken(item, "ConfigStore");
}

void SetStorageProperties(TreeItem* item, const char* storageName, const char* storageType, bool readOnly) {
    const StoragePropertyAccess& access = Access();
    access.Write(item, StorageNameID(), SharedStr(storageName ? storageName : ""));
    access.Write(item, TokenID("StorageType"), SharedStr(storageType ? storageType : ""));
    access.Write(item, TokenID("StorageReadOnly"), SharedStr(readOnly ? "True" : "False"));
}

} // namespace kel
