// The class of one storage kind, registered under its storage type ("asc", "dbf", "fss", ...). Construct finds the
// kind of a type here and lets it make the manager.
#pragma once

#include "core/objects/Class.h"

namespace kel {

class AbstrStorageManager;

class StorageClass : public Class {
public:
    /// A kind whose managers the creation function makes; its name is the storage type.
    StorageClass(CreateFunc createFunc, TokenID storageType);
    ~StorageClass() override;

    const Class* GetDynamicClass() const override;

    /// The kind registered for the type (compared without regard to case), or null.
    static const StorageClass* Find(TokenID storageType);
    /// A new manager of the type's kind, named and registered; no reference is taken. An unknown type raises the
    /// storage error "unknown storage type".
    static AbstrStorageManager* CreateStorageManager(const char* name, TokenID storageType, bool readOnly);
    /// Whether the two types make managers of one kind, as a type and its alias do.
    static bool IsSameKind(TokenID a, TokenID b);
    /// The number of registered kinds.
    static std::size_t NrRegistered();

    /// The meta class "STORAGE" of all storage kinds.
    static const Class* GetStaticClass();

private:
    CreateFunc m_CreateFunc;
};

} // namespace kel
