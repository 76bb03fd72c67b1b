// Storage kind "gdal.vect" (also "fgdb"): the layers of any vector source that OGR reads, read only. A unit holder
// is its source's only layer (or the layer of its name); below a container each unit is the layer of its name,
// or the result of its SqlString. Fields become attributes; "Geometry" holds the shapes.
#pragma once

#include "tree/storage/AbstrStorageManager.h"

namespace kel {

class StorageClass;

class GdalVectSM final : public AbstrStorageManager {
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
