// Storage kind "gdal.grid" (also "ilwis"): the first band of any raster that GDAL reads, with the position of
// its geotransform, read only. GDAL resamples and converts to the window and type asked for.
#pragma once

#include "tree/storage/AbstrStorageManager.h"

namespace kel {

class StorageClass;

class GdalGridSM final : public AbstrGridStorageManager {
public:
    bool ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) override;
    bool WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) override;
    bool ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const override;
    void DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const override;
    bool DoCheckWritability() const override { return false; }
    const Class* GetDynamicClass() const override;

    static const StorageClass* GetStaticClass();
    static PersistentObject* Create();
};

} // namespace kel
