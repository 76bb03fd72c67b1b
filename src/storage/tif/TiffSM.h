// Storage kind "tif": a TIFF image of one band as the grid data of its holder, georeferenced by a world file
// (".tfw") when the grid has a projection base. "PaletteData" reads the colour map.
#pragma once

#include "storage/frame/StorageKind.h"
#include "tree/storage/AbstrStorageManager.h"

namespace kel {

class TiffSM final : public StorageKind<TiffSM, AbstrGridStorageManager> {
public:
    static constexpr const char* c_Kind = "tif";

    StorageShape GetStorageShape() const override { return StorageShape::OneFile; }

    bool ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) override;
    bool WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) override;
    /// The palette is stored by writing the grid with it; it fails when the image cannot take its colours.
    bool Commit(const TreeItem* storageHolder, const TreeItem* curr) override;
    /// The whole file for the grid; nothing for the palette and the other items.
    std::optional<SharedStr> GetWritePart(const TreeItem* storageHolder, const TreeItem* item) const override;
    bool ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const override;
    /// The grid is written a tile at a time, each tile held only while it is copied into the file.
    bool CanWriteTiles() const override;
    const char* GetCompanionRole(WeakStr file) const override;
    /// The world file places the grid: the storage changes when the image or its world file changes.
    FileDateTime GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const override;
    void DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const override;

private:
    /// The last change of the palette whose colours the grid was last written with, so that storing that palette
    /// afterwards does not write the image again; 0 before a grid with a palette was written.
    std::uint32_t m_PaletteStampWritten = 0;
};

/// Storage kind "tifdir": write only; a grid of 32-bit colours as an RGBA image, one row per strip, without
/// palette or world file.
class TiffDirectSM final : public StorageKind<TiffDirectSM, AbstrStorageManager> {
public:
    static constexpr const char* c_Kind = "tifdir";

    StorageShape GetStorageShape() const override { return StorageShape::OneFile; }

    bool ReadDataItem(const TreeItem*, AbstrDataItem*, std::uint32_t) override { return false; }
    bool WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) override;
    /// The whole file for the grid; nothing for the palette and the other items.
    std::optional<SharedStr> GetWritePart(const TreeItem* storageHolder, const TreeItem* item) const override;
    bool ReadUnitRange(const TreeItem*, const AbstrUnit*) const override { return false; }
};

} // namespace kel
