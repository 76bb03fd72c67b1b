// Storage kind "odbc": a database reached through the ODBC driver manager, read only. The storage name is a
// connection string or data source after "!", or the name of an .mdb file. Each unit below the holder is the
// table of its name, or the result of its SqlString; its attributes are columns.
#pragma once

#include "tree/storage/AbstrStorageManager.h"

#include <string>

namespace kel {

class StorageClass;
class TDatabase;

class ODBCStorageManager final : public AbstrStorageManager {
public:
    /// The connection text of a storage name: after its "!", or for an .mdb file the driver and the file.
    static std::string ConnectionText(const char* storageName);
    /// The file of a file-based data source (DBQ= or Database=), or empty.
    static std::string GetDatabaseFilename(const char* storageName);

    bool ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) override;
    bool ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const override;
    void DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const override;
    bool DoCheckExistence(const TreeItem* storageHolder) const override;
    bool DoCheckWritability() const override { return false; }
    FileDateTime GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const override;
    const Class* GetDynamicClass() const override;

    static const StorageClass* GetStaticClass();

private:
    static PersistentObject* Create();
    std::unique_ptr<TDatabase> Connect(const TreeItem* storageHolder) const;
};

} // namespace kel
