// The properties that bind an item to a storage ("StorageName", "StorageType", "StorageReadOnly", "SyncMode",
// "ConfigStore"), read and written through the property definitions of the item's class. Tests may install an
// access of their own.
#pragma once

#include "core/text/SharedStr.h"
#include "core/text/TokenID.h"

namespace kel {

class TreeItem;

class StoragePropertyAccess {
public:
    virtual ~StoragePropertyAccess() = default;
    /// The item's value of the property; with ownOnly only a value set on the item itself, else also one taken
    /// from the item it refers to.
    virtual SharedStr Read(const TreeItem* item, TokenID property, bool ownOnly) const;
    /// Sets the item's value of the property, with the property's change effects.
    virtual void Write(TreeItem* item, TokenID property, WeakStr value) const;
};

/// Installs an access; null returns to the default. Answers the previous one.
StoragePropertyAccess* SetStoragePropertyAccess(StoragePropertyAccess* access);
/// Whether an access other than the default is installed.
bool HasStoragePropertyAccess();

SharedStr StorageNameOf(const TreeItem* item);
/// Whether the item's StorageName has a value set on the item itself.
bool HasOwnStorageName(const TreeItem* item);
TokenID StorageTypeOf(const TreeItem* item);
bool StorageReadOnlyOf(const TreeItem* item);
TokenID SyncModeOf(const TreeItem* item);
TokenID ConfigStoreOf(const TreeItem* item);
void SetStorageProperties(TreeItem* item, const char* storageName, const char* storageType, bool readOnly);

} // namespace kel
