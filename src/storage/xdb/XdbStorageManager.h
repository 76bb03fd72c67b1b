// Storage kinds "xdb" and "xyz": tables of fixed-width text records. An "xdb" storage is a header file (the
// storage name) with a data file of the extension "txt" beside it; an "xyz" storage is a file of points, each
// record three real columns X, Y and Z of 12, 12 and 8 characters and a line feed.
#pragma once

#include "storage/frame/StorageKind.h"
#include "tree/storage/AbstrStorageManager.h"

namespace kel {

class XdbImp;

class XdbStorageManager : public StorageKind<XdbStorageManager, AbstrStorageManager> {
public:
    static constexpr const char* c_Kind = "xdb";

    StorageShape GetStorageShape() const override { return StorageShape::OneFile; }

    bool ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) override;
    bool WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) override;
    bool WritesDataItems() const override { return false; }
    bool ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const override;
    /// The records are in a file of their own: a table changes when its header or its data file changes.
    FileDateTime GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const override;
    void DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const override;
    void DoWriteTree(const TreeItem* storageHolder) override;

    XdbStorageManager() : XdbStorageManager("txt", true) {}

protected:
    XdbStorageManager(const char* dataExtension, bool hasHeader)
        : m_DataExtension(dataExtension), m_HasHeader(hasHeader) {}
    /// Prepares the layout of a table before it is opened.
    virtual void PresetLayout(XdbImp&) const {}

private:
    bool Open(XdbImp& table) const;

    const char* m_DataExtension;
    bool m_HasHeader;
};

class XyzStorageManager final : public StorageKind<XyzStorageManager, XdbStorageManager> {
public:
    static constexpr const char* c_Kind = "xyz";

    XyzStorageManager() : StorageKind("xyz", false) {}

protected:
    void PresetLayout(XdbImp& table) const override;
};

} // namespace kel
