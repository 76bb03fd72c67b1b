// Storage kind "gdal.grid" (also "ilwis"): the first band of any raster that GDAL reads, with the position of
// its geotransform, read only. GDAL resamples and converts to the window and type asked for.
#pragma once

#include "storage/frame/StorageKind.h"
#include "tree/storage/AbstrStorageManager.h"

namespace kel {

class GdalGridSM final : public StorageKind<GdalGridSM, AbstrGridStorageManager> {
public:
    static constexpr const char* c_Kind = "gdal.grid";

    StorageShape GetStorageShape() const override { return StorageShape::FileOrFolder; }

    bool ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) override;
    bool WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) override;
    bool WritesDataItems() const override { return false; }
    bool ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const override;
    /// GDAL reads files beside the raster too (a world file, a projection, statistics): the storage changes when
    /// any of them changes.
    FileDateTime GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const override;
    void DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const override;
};

} // namespace kel
