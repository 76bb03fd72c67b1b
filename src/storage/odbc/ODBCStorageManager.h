// Storage kind "odbc": a database reached through the ODBC driver manager, read only. The storage name is a
// connection string or data source after "!", or the name of an .mdb file. Each unit below the holder is the
// table of its name, or the result of its SqlString; its attributes are columns.
#pragma once

#include "core/objects/SharedPtr.h"
#include "storage/frame/StorageKind.h"
#include "tree/storage/AbstrStorageManager.h"

#include <map>
#include <memory>
#include <string>

namespace kel {

class TDatabase;
class TRecordSet;

class ODBCStorageManager final : public StorageKind<ODBCStorageManager, AbstrStorageManager> {
public:
    static constexpr const char* c_Kind = "odbc";

    ~ODBCStorageManager() override;

    /// The data-source text of a storage name: what follows its "!", else the name itself.
    static std::string DatasourceText(const char* storageName);
    /// For an Access database the file that the driver reports, else empty.
    SharedStr GetDatabaseFilename(const TreeItem* item);

    bool ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) override;
    bool ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const override;
    void DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const override;
    bool DoCheckExistence(const TreeItem* storageHolder) const override;
    bool DoCheckWritability() const override { return false; }
    bool ReduceResources() override;
    FileDateTime GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const override;

    /// The connection, configured for the holder (its storage name, UserName and Password).
    TDatabase& Database(const TreeItem* storageHolder) const;
    /// The record set of a table item: its SqlString, else all of the table of its name.
    TRecordSet& RecordSetOf(const TreeItem* storageHolder, const TreeItem* table) const;

private:
    /// The data-source text with a relative database file taken from the configuration's folder; `file` becomes
    /// the database file that it names, if any.
    std::string ResolvedSource(std::string& file) const;
    void ProvideColumns(const TreeItem* storageHolder, TreeItem* table, const AbstrUnit* domain) const;
    void ListTables(const TreeItem* storageHolder, SyncMode mode) const;
    /// The change stamp of the database file and of the log of changes that SQLite keeps beside it; 0 for a
    /// database without a file.
    FileDateTime DatabaseFileStamp() const;

    struct CachedRecordSet {
        SharedPtr<TRecordSet> m_RecordSet;
        bool m_FromSqlString = false;
        TokenID m_Table; ///< the name of the table item that it was made for
    };
    mutable std::unique_ptr<TDatabase> m_Database;
    mutable const TreeItem* m_ConfiguredHolder = nullptr;
    mutable std::string m_ConfiguredSource; ///< the resolved data source that the connection was set for
    mutable std::map<const TreeItem*, CachedRecordSet> m_RecordSets;
    mutable FileDateTime m_RecordSetsStamp = 0; ///< the database file's stamp when the record sets were described
};

} // namespace kel
