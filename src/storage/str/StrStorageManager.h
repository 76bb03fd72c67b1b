// Storage kinds "str" and "strfiles": whole files as values. "str" reads its file as the one text of a string
// parameter, or as the raw bytes of an attribute of fixed-size values; "strfiles" reads one file per element of a
// string attribute, named by the "FileName" attribute beside the holder, below the storage folder (an absolute
// name stands for itself).
#pragma once

#include "core/values/ValueTraits.h"
#include "storage/frame/StorageKind.h"
#include "tree/storage/AbstrStorageManager.h"

namespace kel {

class StrStorageManager : public StorageKind<StrStorageManager, AbstrStorageManager> {
public:
    static constexpr const char* c_Kind = "str";

    bool ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) override;
    bool WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) override;
    void DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const override;

protected:
    virtual SizeT GetNrFiles(const TreeItem* storageHolder, const AbstrDataItem* item) const;
    virtual SharedStr GetFileName(const TreeItem* storageHolder, const AbstrDataItem* item, SizeT i) const;
};

class StrFilesStorageManager final : public StorageKind<StrFilesStorageManager, StrStorageManager> {
public:
    static constexpr const char* c_Kind = "strfiles";

    bool ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) override;
    bool WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) override;
    void DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const override;
    ActorVisitState VisitSuppliers(ActorVisitor& visitor, const TreeItem* storageHolder,
                                   const TreeItem* curr) const override;
    void StartInterest(const TreeItem* storageHolder, const TreeItem* curr) const override;
    void StopInterest(const TreeItem* storageHolder, const TreeItem* curr) const override;
    bool DoCheckExistence(const TreeItem*) const override { return true; }
    /// The newest time of the folder and the files below it: a file whose text changed leaves the time of its
    /// folder as it was.
    FileDateTime GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const override;

protected:
    SizeT GetNrFiles(const TreeItem* storageHolder, const AbstrDataItem* item) const override;
    SharedStr GetFileName(const TreeItem* storageHolder, const AbstrDataItem* item, SizeT i) const override;
};

} // namespace kel
