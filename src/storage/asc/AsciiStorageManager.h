// Storage kind "asc": an ASCII grid read into, and written from, a grid data item. The header gives the grid
// domain its range and, with a projection base, its georeference; no world file is used.
#pragma once

#include "storage/frame/StorageKind.h"
#include "tree/storage/AbstrStorageManager.h"

namespace kel {

class AsciiStorageManager final : public StorageKind<AsciiStorageManager, AbstrGridStorageManager> {
public:
    static constexpr const char* c_Kind = "asc";

    StorageShape GetStorageShape() const override { return StorageShape::OneFile; }

    bool ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) override;
    bool WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) override;
    /// The whole file for the grid; nothing for the other items.
    std::optional<SharedStr> GetWritePart(const TreeItem* storageHolder, const TreeItem* item) const override;
    bool ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const override;
    void DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const override;
};

} // namespace kel
