// Storage kind "shp": a shapefile whose records are the elements of the holder's domain. "PointData" holds the
// first point of each shape, "PolyData" each shape as one sequence of points; a data item that is itself the
// holder is written as points or shapes, by its composition.
#pragma once

#include "tree/storage/AbstrStorageManager.h"

namespace kel {

class StorageClass;

class ShpStorageManager final : public AbstrStorageManager {
public:
    bool ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) override;
    bool WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) override;
    bool ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const override;
    /// Without PointData or PolyData, adds the unit ShapeID of the records, the unit ShapeRange of the
    /// coordinates and the attribute that the shape type calls for.
    void DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const override;
    const Class* GetDynamicClass() const override;

    static const StorageClass* GetStaticClass();

private:
    static PersistentObject* Create();
};

} // namespace kel
