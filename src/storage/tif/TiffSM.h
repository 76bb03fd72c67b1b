// Storage kind "tif": a TIFF image of one band as the grid data of its holder, georeferenced by a world file
// (".tfw") when the grid has a projection base. "PaletteData" reads the colour map.
#pragma once

#include "tree/storage/AbstrStorageManager.h"

namespace kel {

class StorageClass;

class TiffSM final : public AbstrGridStorageManager {
public:
    bool ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) override;
    bool WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) override;
    bool ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const override;
    void DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const override;
    const Class* GetDynamicClass() const override;

    static const StorageClass* GetStaticClass();

private:
    static PersistentObject* Create();
};

/// Storage kind "tifdir": write only; a grid of 32-bit colours as an RGBA image, one row per strip, without
/// palette or world file.
class TiffDirectSM final : public AbstrStorageManager {
public:
    bool ReadDataItem(const TreeItem*, AbstrDataItem*, std::uint32_t) override { return false; }
    bool WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) override;
    bool ReadUnitRange(const TreeItem*, const AbstrUnit*) const override { return false; }
    const Class* GetDynamicClass() const override;

    static const StorageClass* GetStaticClass();

private:
    static PersistentObject* Create();
};

} // namespace kel
