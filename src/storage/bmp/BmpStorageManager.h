// Storage kind "bmp": an 8-bit bitmap as the grid data of its holder, with its palette as "PaletteData" and a
// world file (".bmpw") when the grid has a projection base. A bitmap has no view port: the grid domain is the
// image. New images get the default palette unless the holder has PaletteData.
#pragma once

#include "core/values/ValueTraits.h"
#include "storage/frame/StorageKind.h"
#include "tree/storage/AbstrStorageManager.h"

namespace kel {

/// The colour of the default palette at an index (0x00BBGGRR); indices beyond 255 raise an error.
UInt32 GetDefaultBmpColor(UInt32 index);
void SetDefaultBmpColor(UInt32 index, UInt32 color);

class BmpStorageManager : public StorageKind<BmpStorageManager, AbstrGridStorageManager> {
public:
    static constexpr const char* c_Kind = "bmp";

    StorageShape GetStorageShape() const override { return StorageShape::OneFile; }

    bool ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) override;
    bool WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) override;
    /// The colours for the palette, the whole image for the grid; nothing for the other items, which it refuses.
    std::optional<SharedStr> GetWritePart(const TreeItem* storageHolder, const TreeItem* item) const override;
    bool ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const override;
    const char* GetCompanionRole(WeakStr file) const override;
    /// The world file places the grid: the storage changes when the image or its world file changes.
    FileDateTime GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const override;
    void DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const override;

private:
    /// Sets the colours of the image, or makes an image of all 256 indices when there is none yet.
    void WritePalette(const AbstrDataItem* paletteData);
};

/// Storage kind "pal": the same as "bmp"; by convention for files that hold a palette.
class PalStorageManager final : public StorageKind<PalStorageManager, BmpStorageManager> {
public:
    static constexpr const char* c_Kind = "pal";
};

} // namespace kel
