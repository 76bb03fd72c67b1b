#include "storage/tif/TiffSM.h"

#include "core/actors/InterestPtr.h"
#include "core/errors/KelException.h"
#include "core/platform/PathNames.h"
#include "formats/common/FileData.h"
#include "formats/tif/TifImp.h"
#include "storage/frame/GridStorage.h"
#include "storage/frame/ItemValues.h"
#include "storage/frame/StorageWriters.h"
#include "tree/storage/StorageClass.h"

#include <cmath>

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

namespace {

/// The colours of the holder's palette for an image of at most 8 bits per pixel, red in the lowest byte; empty
/// without a palette of 32-bit colours or for wider values.
std::vector<UInt32> PaletteColours(const TreeItem* storageHolder, const AbstrDataItem* grid) {
    const AbstrDataItem* palette = GetPaletteDataItem(storageHolder);
    if (!palette)
        return {};
    const ValueClassID colourType = palette->GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
    if (colourType != ValueClassID::VT_UInt32 && colourType != ValueClassID::VT_Int32)
        return {};
    const std::uint32_t bits =
        grid->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() == ValueClassID::VT_UInt8 ? 8 : PackedBits(grid);
    if (bits == 0)
        return {};
    // The palette is not the item being written: it is held while its colours are made and read.
    InterestPtr<const AbstrDataItem> hold(palette);
    if (!palette->PrepareData())
        palette->ThrowFail();
    std::vector<UInt32> colours(std::size_t(1) << bits, 0);
    const SizeT n = std::min<SizeT>(palette->GetAbstrDomainUnit()->GetCount(), colours.size());
    palette->GetRefObj()->GetValuesAsUInt32Array(0, n, colours.data(), c_AllTiles);
    return colours;
}

/// The tiles of a grid item as the TIFF writer takes them, each held in view only while its cells are copied;
/// values of 1, 2 or 4 bits are unpacked to a byte per cell. A tile's rectangle is its range moved by `shift`,
/// which takes the domain's cells to the image's pixels.
class ItemTileSource final : public TifTileSource {
public:
    ItemTileSource(const AbstrDataItem* item, IPoint shift)
        : m_Data(item->GetRefObj()), m_Domain(item->GetAbstrDomainUnit()), m_Packed(PackedBits(item) != 0),
          m_Shift(shift) {}

    std::uint32_t NrTiles() const override { return m_Domain->GetNrTiles(); }
    TifCellRect TileRect(std::uint32_t t) const override {
        const IRect rect = m_Domain->GetRangeAsIRect(t);
        return {rect.first.first + m_Shift.first, rect.first.second + m_Shift.second, rect.second.first + m_Shift.first,
                rect.second.second + m_Shift.second};
    }
    const char* TileCells(std::uint32_t t) override {
        if (!m_Lock.GetObject() || m_Lock.GetTile() != t) {
            m_Lock = TileLock(m_Data, t);
            if (m_Packed) {
                m_Bytes.resize(std::size_t(m_Domain->GetTileCount(t)));
                m_Data->GetValuesAsUInt8Array(0, SizeT(m_Bytes.size()), m_Bytes.data(), t);
            }
        }
        return m_Packed ? reinterpret_cast<const char*>(m_Bytes.data())
                        : static_cast<const char*>(m_Data->data_begin(t));
    }

private:
    const AbstrDataObject* m_Data;
    const AbstrUnit* m_Domain;
    bool m_Packed;
    IPoint m_Shift;
    TileLock m_Lock;
    std::vector<UInt8> m_Bytes;
};

/// The file's blocks: tiles of this many pixels square, whatever the tiles of the grid.
constexpr Int32 c_FileTileSize = 256;

/// Where the view port puts the item's cells in the image: the offset rounded per axis to whole pixels. The
/// image takes the grid's cells one to one, so a view port that scales cannot be written.
IPoint WriteShift(const TreeItem* storageHolder, const AbstrDataItem* item) {
    const ViewPortInfoEx viewPort(storageHolder, item, unsigned(-1), false);
    if (viewPort.IsScaling())
        throwCheckFailed(__FILE__, __LINE__, "vpi.IsNonScaling()");
    return {Int32(std::floor(viewPort.m_Offset.first + 0.5)), Int32(std::floor(viewPort.m_Offset.second + 0.5))};
}

/// Writes the item's grid under the manager's name, tile by tile.
void WriteGrid(const AbstrStorageManager& manager, const AbstrDataItem* item, TifWriteLayout layout, IPoint shift) {
    ItemTileSource source(item, shift);
    TifImp::WriteTiles(manager.GetNameStr(), StorageWriters(), layout, source);
}

} // namespace

bool TiffSM::CanWriteTiles() const {
    return true;
}

bool TiffSM::WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) {
    if (item != GetGridDataOrSelf(storageHolder))
        return true; // the palette and other items below the holder are not written into the image
    const AbstrUnit* domain = GetCheckedGridDomain(item);
    const Int32 rows = Int32(domain->GetDimSize(0)), cols = Int32(domain->GetDimSize(1));
    const Int32 tileSize = c_FileTileSize;
    const std::vector<UInt32> colours = PaletteColours(storageHolder, item);
    const std::vector<UInt32>* colourMap = colours.empty() ? nullptr : &colours;
    const ValueClassID type = item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
    TifWriteLayout layout;
    if (colourMap && type == ValueClassID::VT_UInt8)
        layout = TifImp::LayoutOf<UInt8>(rows, cols, tileSize);
    else if (std::uint32_t bits = PackedBits(item))
        layout = TifWriteLayout{rows, cols, std::uint16_t(bits), 1, TifSampleFormat::UInt, tileSize};
    else
        // The type is checked before any file is touched, so that a refused write leaves the old files.
        DispatchValueType<TifTypes>(
            item, "GridData", [&]<typename T>(type_tag<T>) { layout = TifImp::LayoutOf<T>(rows, cols, tileSize); });
    layout.colours = colourMap;
    WriteGrid(*this, item, layout, WriteShift(storageHolder, item));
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
    const IRect range = domain->GetRangeAsIRect();
    WriteGrid(
        *this, item,
        TifImp::LayoutOf<UInt32>(Int32(domain->GetDimSize(0)), Int32(domain->GetDimSize(1)), TifImp::c_StripPerRow),
        {-range.first.first, -range.first.second});
    return true;
}

} // namespace kel
