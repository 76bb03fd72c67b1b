// Storage kind "shp": a shapefile whose records are the elements of the holder's domain. "PointData" holds the
// first point of each shape, "PolyData" each shape as one sequence of points; a data item that is itself the
// holder is written as points or shapes, by its composition.
#pragma once

#include "storage/frame/StorageKind.h"
#include "tree/storage/AbstrStorageManager.h"

namespace kel {

class ShpStorageManager final : public StorageKind<ShpStorageManager, AbstrStorageManager> {
public:
    static constexpr const char* c_Kind = "shp";

    StorageShape GetStorageShape() const override { return StorageShape::OneFile; }

    bool ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) override;
    bool WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) override;
    /// The holder's attribute of shapes writes the file; any other item is refused by the write.
    std::optional<SharedStr> GetWritePart(const TreeItem* storageHolder, const TreeItem* item) const override;
    bool ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const override;
    /// The index file counts the shapes that are read: one that comes, goes or is rewritten beside an unchanged main
    /// file changes the storage.
    FileDateTime GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const override;
    /// Without PointData, PolyData or an attribute of the file's shapes, adds the unit ShapeID of the records, the unit
    /// ShapeRange of the coordinates and the attribute that the shape type calls for.
    void DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const override;
};

} // namespace kel
