// Storage kinds "str" and "strfiles": whole files as values. "str" reads its file as the one text of a string
// parameter, or as the raw bytes of an attribute of fixed-size values; "strfiles" reads one file per element of a
// string attribute, named by the "FileName" attribute beside the holder, below the storage folder (an absolute
// name stands for itself).
#pragma once

#include "core/values/ValueTraits.h"
#include "tree/storage/AbstrStorageManager.h"

namespace kel {

class StorageClass;

class StrStorageManager : public AbstrStorageManager {
public:
    bool ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) override;
    bool WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) override;
    void DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const override;
    const Class* GetDynamicClass() const override;

    static const StorageClass* GetStaticClass();

protected:
    virtual SizeT GetNrFiles(const TreeItem* storageHolder, const AbstrDataItem* item) const;
    virtual SharedStr GetFileName(const TreeItem* storageHolder, const AbstrDataItem* item, SizeT i) const;

private:
    static PersistentObject* Create();
};

class StrFilesStorageManager final : public StrStorageManager {
public:
    bool ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) override;
    bool WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) override;
    void DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const override;
    ActorVisitState VisitSuppliers(ActorVisitor& visitor, const TreeItem* storageHolder,
                                   const TreeItem* curr) const override;
    void StartInterest(const TreeItem* storageHolder, const TreeItem* curr) const override;
    void StopInterest(const TreeItem* storageHolder, const TreeItem* curr) const override;
    bool DoCheckExistence(const TreeItem*) const override { return true; }
    const Class* GetDynamicClass() const override;

    static const StorageClass* GetStaticClass();

protected:
    SizeT GetNrFiles(const TreeItem* storageHolder, const AbstrDataItem* item) const override;
    SharedStr GetFileName(const TreeItem* storageHolder, const AbstrDataItem* item, SizeT i) const override;

private:
    static PersistentObject* Create();
};

} // namespace kel
