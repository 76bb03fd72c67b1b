#include "storage/tif/TiffSM.h"

#include "core/platform/PathNames.h"
#include "formats/common/FileData.h"
#include "formats/tif/TifImp.h"
#include "storage/frame/GridStorage.h"
#include "storage/frame/ItemValues.h"
#include "storage/frame/StorageWriters.h"
#include "tree/storage/StorageClass.h"

namespace kel {

namespace {

[[maybe_unused]] const StorageClass* s_Registered = TiffSM::GetStaticClass();
[[maybe_unused]] const StorageClass* s_RegisteredDirect = TiffDirectSM::GetStaticClass();

using TifTypes = type_list<UInt8, Int8, UInt16, Int16, UInt32, Int32, Float32, Float64>;
using TifReadTypes = type_list<UInt8, Int8, UInt16, Int16, UInt32, Int32, Float32, Float64, Int64, UInt64>;

void OpenImage(const AbstrStorageManager* manager, TifImp& image) {
    if (!image.Open(manager->GetNameStr(), StorageWriters()))
        manager->throwItemError("cannot open file for reading");
}

SharedStr WorldFileName(const AbstrStorageManager* manager) {
    return replaceFileExtension(manager->GetName(), "tfw");
}

} // namespace

bool TiffSM::ReadUnitRange(const TreeItem*, const AbstrUnit* unit) const {
    return ReadImageGridRange<TifImp>(GetNameStr(), unit);
}

void TiffSM::DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode) const {
    ProjectGridByWorldFile(*this, storageHolder, curr, WorldFileName(this));
}

bool TiffSM::ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) {
    TifImp image;
    OpenImage(this, image);
    if (item == GetPaletteDataItem(storageHolder)) {
        ReadPaletteTile(item, tile, image.GetColorMap());
        return true;
    }
    ViewPortInfoEx viewPort(storageHolder, item, tile, true);
    if (std::uint32_t bits = PackedBits(item)) {
        // Packed values come in a byte per cell; cells outside the image are 0.
        std::vector<UInt8> cells(std::size_t(item->GetAbstrDomainUnit()->GetTileCount(tile)));
        image.ReadBitCells(cells.data(), bits, 0, viewPort);
        item->GetDataObj()->SetValuesAsUInt8Array(0, SizeT(cells.size()), cells.data(), tile);
        return true;
    }
    DispatchValueType<TifReadTypes>(
        item, "GridData", [&]<typename T>(type_tag<T>) { image.ReadCells(TileData<T>(item, tile), viewPort); });
    return true;
}

bool TiffSM::WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) {
    if (item != GetGridDataOrSelf(storageHolder))
        return true; // the palette and other items below the holder are not written into the image
    const AbstrUnit* domain = GetCheckedGridDomain(item);
    const Int32 tileSize = domain->GetNrTiles() > 1 ? 256 : 0;
    const AbstrDataItem* palette = GetPaletteDataItem(storageHolder);
    const ValueClassID type = item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
    if (palette && type == ValueClassID::VT_UInt8) {
        // Class numbers with their colours: the image carries the palette as its colour map.
        if (!palette->PrepareData())
            palette->ThrowFail();
        std::vector<UInt32> colours(256, 0);
        const SizeT n = std::min<SizeT>(palette->GetAbstrDomainUnit()->GetCount(), colours.size());
        palette->GetRefObj()->GetValuesAsUInt32Array(0, n, colours.data(), c_AllTiles);
        std::vector<UInt8> cells = GatherGrid<UInt8>(item);
        TifImp::WritePalettedCells(GetNameStr(), StorageWriters(), cells.data(), Int32(domain->GetDimSize(0)),
                                   Int32(domain->GetDimSize(1)), tileSize, colours);
    } else if (std::uint32_t bits = PackedBits(item)) {
        std::vector<UInt8> cells = GatherGridBytes(item);
        TifImp::WriteBitCells(GetNameStr(), StorageWriters(), cells.data(), bits, Int32(domain->GetDimSize(0)),
                              Int32(domain->GetDimSize(1)), tileSize);
    } else
        // The type is checked before any file is touched, so that a refused write leaves the old files.
        DispatchValueType<TifTypes>(item, "GridData", [&]<typename T>(type_tag<T>) {
            std::vector<T> cells = GatherGrid<T>(item);
            Int32 rows = Int32(domain->GetDimSize(0)), cols = Int32(domain->GetDimSize(1));
            TifImp::WriteCells(GetNameStr(), StorageWriters(), cells.data(), rows, cols, tileSize);
        });
    WriteImageWorldFile(*this, item, WorldFileName(this));
    return true;
}

bool TiffDirectSM::WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) {
    if (item != GetGridDataOrSelf(storageHolder))
        return true;
    const AbstrUnit* domain = GetCheckedGridDomain(item);
    if (item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() != ValueClassID::VT_UInt32)
        item->throwItemErrorF("%s values cannot store this as RGBA colours; they are UInt32",
                              item->GetAbstrValuesUnit()->GetValueType()->GetName());
    std::vector<UInt32> cells = GatherGrid<UInt32>(item);
    TifImp::WriteCells(GetNameStr(), StorageWriters(), cells.data(), Int32(domain->GetDimSize(0)),
                       Int32(domain->GetDimSize(1)), TifImp::c_StripPerRow);
    return true;
}

} // namespace kel
