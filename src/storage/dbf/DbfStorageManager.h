// Storage kind "dbf": a dBase table whose columns are the attributes of the holder over one table domain. The
// columns of the file become attributes; a column is named after its item, cut to 10 upper-case characters.
#pragma once

#include "storage/frame/StorageKind.h"
#include "tree/storage/AbstrStorageManager.h"

#include <mutex>
#include <set>
#include <string>

namespace kel {

class DbfStorageManager final : public StorageKind<DbfStorageManager, AbstrStorageManager> {
public:
    static constexpr const char* c_Kind = "dbf";

    StorageShape GetStorageShape() const override { return StorageShape::OneFile; }

    /// The column name of an item name: its first 10 characters in upper case.
    static std::string ColumnName(const char* itemName);

    bool ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) override;
    bool WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) override;
    /// The item's column.
    std::optional<SharedStr> GetWritePart(const TreeItem* storageHolder, const TreeItem* item) const override;
    bool ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const override;
    /// The table's time combined with that of its code page file, which decides how its texts read.
    FileDateTime GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const override;
    /// "its code page file" for the code page file beside the table, which a new table's write commits with it.
    const char* GetCompanionRole(WeakStr file) const override;
    void DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const override;
    /// A sub-item named after a column of the table that no item keeps its storage in is refused by the tree's
    /// completion; so is one whose storage is turned off after its column was written.
    SharedStr DisabledItemRefusal(const TreeItem* storageHolder, const TreeItem* item) const override;
    /// Reports ambiguous column names before anything is written.
    void DoWriteTree(const TreeItem* storageHolder) override;

private:
    /// Throws when two of the holder's column items cut to the same column name.
    void CheckColumnNames(const TreeItem* storageHolder) const;
    /// Throws when writing the item's column of n values would cut other columns of the table that are not
    /// written anew.
    void CheckOtherColumnsKept(const TreeItem* storageHolder, const AbstrDataItem* item, const std::string& column,
                               std::uint32_t n) const;

    /// Whether completing the tree made the item for a column of the file.
    bool MadeColumn(const TreeItem* item) const;

    /// The attributes that completing the tree made for columns of the file, each of the type its column had then:
    /// a column that another program gave another type since is not read into them.
    mutable std::set<const TreeItem*> m_MadeColumns;
    mutable std::mutex m_MadeColumnsMutex; // reads of other threads ask for the made columns
    /// The holder whose columns set the number of records of the table last, and that number: a column of another
    /// holder with a different number would cut or extend the columns written before.
    SharedStr m_RecordsHolder;
    std::uint32_t m_NrRecords = 0;
};

} // namespace kel
