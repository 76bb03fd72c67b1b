// Storage kind "asc": an ASCII grid read into, and written from, a grid data item. The header gives the grid
// domain its range and, with a projection base, its georeference; no world file is used.
#pragma once

#include "tree/storage/AbstrStorageManager.h"

namespace kel {

class StorageClass;

class AsciiStorageManager final : public AbstrGridStorageManager {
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

} // namespace kel
