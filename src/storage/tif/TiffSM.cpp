#include "storage/tif/TiffSM.h"

#include "core/actors/InterestPtr.h"
#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/platform/FileSystem.h"
#include "core/platform/PathNames.h"
#include "formats/common/FileData.h"
#include "formats/tif/TifImp.h"
#include "storage/api/BmpColors.h"
#include "storage/frame/GridStorage.h"
#include "storage/frame/ItemValues.h"
#include "storage/frame/StorageWriters.h"
#include "tree/sequences/ParallelTileLoop.h"
#include "tree/storage/StorageClass.h"
#include "tree/units/UnitTiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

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
    return ImageWorldFileToRead(manager->GetNameStr(), "tfw");
}

/// Calls f(type_tag<T>{}) for the item's value type when it is in the list; else the item error `refusal`.
template <typename List, typename F>
void VisitItemType(const AbstrDataItem* item, const char* refusal, F&& f) {
    const ValueClassID type = item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
    if (item->GetValueComposition() != VC_Single || !VisitValueType(List{}, type, f))
        item->throwItemError(refusal);
}

/// Counts into the tile the pixels of the view port's colour, a count per cell in the width of the item's values;
/// truth values tell whether a cell holds any.
void CountTile(TifImp& image, AbstrDataItem* item, std::uint32_t tile, const ViewPortInfo& viewPort) {
    const char* refusal = "Cannot count TIFF cells as this type of elements";
    const ValueClass* type = item->GetAbstrValuesUnit()->GetValueType();
    if (item->GetValueComposition() != VC_Single || !type->IsIntegral())
        item->throwItemError(refusal);
    const SizeT n = item->GetAbstrDomainUnit()->GetTileCount(tile);
    switch (type->GetBitSize()) {
    case 1: {
        std::vector<UInt8> counts(std::size_t(n), 0);
        image.CountCells(counts.data(), viewPort, TifImp::CountMode::presence);
        item->GetDataObj()->SetValuesAsUInt8Array(0, n, counts.data(), tile);
        return;
    }
    case 8: image.CountCells(static_cast<UInt8*>(item->GetDataObj()->data_begin(tile)), viewPort); return;
    case 16: image.CountCells(static_cast<UInt16*>(item->GetDataObj()->data_begin(tile)), viewPort); return;
    case 32: image.CountCells(static_cast<UInt32*>(item->GetDataObj()->data_begin(tile)), viewPort); return;
    default: item->throwItemError(refusal);
    }
}

/// The fewest cells of a band of rows worth a worker of its own.
constexpr std::uint64_t c_MinBandCells = std::uint64_t(1) << 20;

/// Reads the cells of the view port: when threads run and there are enough cells, in bands of whole grid rows at
/// once, each through an image of its own, since one image decodes one block of rows at a time. A band ends where
/// the rows of the image pass into another block, so that no block is decoded twice.
template <typename T>
void ReadCellsInBands(const AbstrStorageManager* manager, TifImp& image, T* cells, const ViewPortInfo& viewPort) {
    const Int32 rows = viewPort.NrRows(), cols = viewPort.NrCols();
    const std::uint64_t most =
        std::min<std::uint64_t>(ParallelBodyCount(), std::uint64_t(rows) * cols / c_MinBandCells);
    if (most < 2) {
        image.ReadCells(cells, viewPort);
        return;
    }
    // The grid rows at which another block of the image begins.
    const std::int64_t blockHeight = std::max<std::uint32_t>(image.BlockHeight(), 1);
    std::vector<Int32> starts;
    std::int64_t block = -2;
    for (Int32 r = 0; r < rows; ++r) {
        const std::int64_t row = viewPort.RasterRow(r);
        const std::int64_t at = row < 0 || row >= image.GetHeight() ? -1 : row / blockHeight;
        if (at != block)
            starts.push_back(r);
        block = at;
    }
    const std::size_t blocks = starts.size();
    starts.push_back(rows);
    const tile_id bands = tile_id(std::min<std::uint64_t>(most, blocks));
    if (bands < 2) {
        image.ReadCells(cells, viewPort);
        return;
    }
    parallel_tileloop(bands, [&](tile_id b) {
        const Int32 first = starts[blocks * b / bands], last = starts[blocks * (b + 1) / bands];
        ViewPortInfo band = viewPort;
        band.m_GridBegin.first = viewPort.m_GridBegin.first + first;
        band.m_GridEnd.first = viewPort.m_GridBegin.first + last;
        TifImp own;
        OpenImage(manager, own);
        own.ReadCells(cells + std::size_t(first) * std::size_t(cols), band);
    });
}

/// The deepest image whose colour map is read: one of 16 bits has a colour for each of its 65536 values.
constexpr std::uint32_t c_MaxPaletteBits = 16;

} // namespace

bool TiffSM::ReadUnitRange(const TreeItem*, const AbstrUnit* unit) const {
    if (unit->GetNrDims() == 2)
        return ReadImageGridRange<TifImp>(GetNameStr(), unit);
    // Any other unit is the domain of the palette: an entry for every value that the pixels can take.
    TifImp image;
    if (!image.Open(GetNameStr(), StorageWriters()) || !image.HasColorMap() || image.BitsPerPixel() > c_MaxPaletteBits)
        return false;
    const_cast<AbstrUnit*>(unit)->SetRangeAsFloat64(0, double(1u << image.BitsPerPixel()));
    return true;
}

void TiffSM::DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const {
    // Asking whether the holder is storable may bind it to another manager and let this one go: this one lives
    // until the update ends.
    const SharedPtr<const TiffSM> self(this);
    if (curr != storageHolder || IsGridResultToWrite(storageHolder))
        return;
    if (mode == SM_None) {
        ForgetGridPlacement(storageHolder);
        return;
    }
    // The palette gives a colour per value of the grid: its domain must be the grid's values unit.
    const AbstrDataItem* gridData = GetGridDataOrSelf(storageHolder, IsFileOrDirAccessible(WorldFileName(this)));
    const AbstrDataItem* paletteData = GetPaletteDataItem(storageHolder);
    if (gridData && paletteData &&
        !gridData->GetAbstrValuesUnit()->UnifyDomain(paletteData->GetAbstrDomainUnit(), UM_None))
        throwCheckFailed(__FILE__, __LINE__,
                         "!gridData || !paletteData || "
                         "gridData->GetAbstrValuesUnit()->UnifyDomain(paletteData->GetAbstrDomainUnit())");
    ProjectGridByWorldFile(*this, storageHolder, curr, WorldFileName(this));
}

bool TiffSM::ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) {
    TifImp image;
    OpenImage(this, image);
    if (item == GetGridPaletteItem(storageHolder, GetGridDataOrSelf(storageHolder))) {
        // An image without a colour map has no colours to give: black would paint a map that looks right.
        if (!image.HasColorMap() || image.BitsPerPixel() > c_MaxPaletteBits)
            item->throwItemErrorF("%s has no colour map: its palette cannot be read", GetName());
        // Entries beyond the colour map are black.
        std::vector<UInt32> colours = image.GetColorMap();
        const AbstrUnit* entries = item->GetAbstrDomainUnit();
        const std::size_t end = std::size_t(FirstIndexOfTile(entries, tile)) + entries->GetTileCount(tile);
        colours.resize(std::max(colours.size(), end), 0);
        ReadPaletteTile(item, tile, colours);
        return true;
    }
    ViewPortInfoEx viewPort(storageHolder, item, tile, true);
    MarkReadOnlyUnlessIdentity(storageHolder, item, viewPort, tile);
    if (viewPort.IsCounting()) {
        CountTile(image, item, tile, viewPort);
        return true;
    }
    if (std::uint32_t bits = PackedBits(item)) {
        // Packed values come in a byte per cell; cells outside the image are 0.
        std::vector<UInt8> cells(std::size_t(item->GetAbstrDomainUnit()->GetTileCount(tile)));
        image.ReadBitCells(cells.data(), bits, 0, viewPort);
        item->GetDataObj()->SetValuesAsUInt8Array(0, SizeT(cells.size()), cells.data(), tile);
        return true;
    }
    VisitItemType<TifReadTypes>(
        item, "Cannot read this type of elements from a TIFF storage as griddata",
        [&]<typename T>(type_tag<T>) { ReadCellsInBands(this, image, TileData<T>(item, tile), viewPort); });
    return true;
}

namespace {

/// A colour map has room for this many colours.
constexpr SizeT c_MaxColourMapSize = 256;
/// The last default colour of a colour map: the entry after it, that of undefined values, is left black.
constexpr SizeT c_LastDefaultColour = 254;

/// Whether an image of `bits` bits per pixel has a colour map that takes the palette's colours.
bool ColourMapTakes(const AbstrDataItem* palette, std::uint32_t bits) {
    if (!palette || bits > 8)
        return false;
    const ValueClassID colourType = palette->GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
    return colourType == ValueClassID::VT_UInt32 || colourType == ValueClassID::VT_Int32;
}

/// Why the colours of the palette do not go into the image of `bits` bits per pixel that the grid is written as.
SharedStr ColourMapRefusal(const AbstrStorageManager& manager, const AbstrDataItem* grid, std::uint32_t bits) {
    return mySSPrintF("the colours are not stored in %s: a colour map goes with images of at most 8 bits per pixel "
                      "and with UInt32 colours, and %s has %u bits per pixel",
                      manager.GetName(), grid->GetFullNameAsSpelt().c_str(), bits);
}

/// The colour map for an image of `bits` bits per pixel from the palette (red in the lowest byte): the
/// palette's colours, then the default colours of bitmaps up to entry 254, the rest black. Empty without a palette
/// of 32-bit colours or for pixels of more than 8 bits; a palette of more than 256 colours is refused.
std::vector<UInt32> PaletteColours(const AbstrDataItem* palette, std::uint32_t bits) {
    if (!ColourMapTakes(palette, bits))
        return {};
    const SizeT n = palette->GetAbstrDomainUnit()->GetCount();
    if (n > c_MaxColourMapSize)
        palette->throwItemError("Cannnot write palette to TIFF, too many colors");
    // The palette is not the item being written: it is held while its colours are made and read.
    InterestPtr<const AbstrDataItem> hold(palette);
    if (!palette->PrepareData())
        palette->ThrowFail();
    std::vector<UInt32> colours(std::size_t(1) << bits, 0);
    const SizeT given = std::min<SizeT>(n, SizeT(colours.size()));
    palette->GetRefObj()->GetValuesAsUInt32Array(0, given, colours.data(), c_AllTiles);
    for (SizeT i = given; i < std::min<SizeT>(SizeT(colours.size()), c_LastDefaultColour + 1); ++i)
        colours[i] = STO_Bmp_GetDefaultColor(i);
    return colours;
}

/// The tiles of a grid item as the TIFF writer takes them, each held in view only while its cells are copied;
/// values of 1, 2 or 4 bits are unpacked to a byte per cell. A tile's rectangle is its range moved by `shift`,
/// which takes the domain's cells to the image's pixels. The one tile of a grid may cover only part of its range:
/// the cells outside it have no value, so the source is then the whole range, those cells holding `gap`, the
/// bytes of one cell without a value.
class ItemTileSource final : public TifTileSource {
public:
    ItemTileSource(const AbstrDataItem* item, IPoint shift, std::vector<char> gap)
        : m_Data(item->GetRefObj()), m_Domain(item->GetAbstrDomainUnit()), m_Packed(PackedBits(item) != 0),
          m_Shift(shift), m_Gap(std::move(gap)),
          m_Partial(m_Domain->IsTiled() && m_Domain->GetNrTiles() == 1 &&
                    m_Domain->GetRangeAsIRect(0) != m_Domain->GetRangeAsIRect(c_AllTiles)) {}

    std::uint32_t NrTiles() const override { return m_Domain->GetNrTiles(); }
    TifCellRect TileRect(std::uint32_t t) const override {
        const IRect rect = m_Domain->GetRangeAsIRect(m_Partial ? c_AllTiles : t);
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
            if (m_Partial)
                FillRange(t);
        }
        if (m_Partial)
            return m_Range.data();
        return m_Packed ? reinterpret_cast<const char*>(m_Bytes.data())
                        : static_cast<const char*>(m_Data->data_begin(t));
    }

private:
    /// The cells of the whole range: those of tile t at their places, the gap elsewhere.
    void FillRange(std::uint32_t t) {
        const std::size_t cellBytes = m_Gap.size();
        const IRect range = m_Domain->GetRangeAsIRect(c_AllTiles), tile = m_Domain->GetRangeAsIRect(t);
        const std::size_t rangeCols = std::size_t(range.second.second - range.first.second);
        const std::size_t tileCols = std::size_t(tile.second.second - tile.first.second);
        m_Range.resize(std::size_t(range.second.first - range.first.first) * rangeCols * cellBytes);
        for (std::size_t at = 0; at != m_Range.size(); at += cellBytes)
            std::memcpy(m_Range.data() + at, m_Gap.data(), cellBytes);
        const char* cells =
            m_Packed ? reinterpret_cast<const char*>(m_Bytes.data()) : static_cast<const char*>(m_Data->data_begin(t));
        for (Int32 r = tile.first.first; r < tile.second.first; ++r) {
            const std::size_t from = std::size_t(r - tile.first.first) * tileCols;
            const std::size_t to =
                std::size_t(r - range.first.first) * rangeCols + std::size_t(tile.first.second - range.first.second);
            std::memcpy(m_Range.data() + to * cellBytes, cells + from * cellBytes, tileCols * cellBytes);
        }
    }

    const AbstrDataObject* m_Data;
    const AbstrUnit* m_Domain;
    bool m_Packed;
    IPoint m_Shift;
    std::vector<char> m_Gap;
    bool m_Partial;
    TileLock m_Lock;
    std::vector<UInt8> m_Bytes;
    std::vector<char> m_Range;
};

/// The bytes of a cell of type T that holds no value.
template <typename T>
std::vector<char> UndefinedCell() {
    const T undefined = UNDEFINED_VALUE<T>();
    std::vector<char> cell(sizeof(T));
    std::memcpy(cell.data(), &undefined, sizeof(T));
    return cell;
}

/// The file's blocks: tiles of this many pixels square, whatever the tiles of the grid.
constexpr Int32 c_FileTileSize = 256;

/// The bits per pixel of the image that the grid is written as; 0 for values that no image holds.
std::uint32_t WrittenBitsPerPixel(const AbstrDataItem* grid) {
    if (std::uint32_t bits = PackedBits(grid))
        return bits;
    std::uint32_t bits = 0;
    const ValueClassID type = grid->GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
    if (grid->GetValueComposition() == VC_Single)
        VisitValueType(TifTypes{}, type, [&bits]<typename T>(type_tag<T>) {
            const TifWriteLayout layout = TifImp::LayoutOf<T>(1, 1, c_FileTileSize);
            bits = std::uint32_t(layout.bitsPerSample) * layout.samples;
        });
    return bits;
}

/// Where the view port puts the item's cells in the image: the offset rounded per axis to whole pixels. The
/// image takes the grid's cells one to one, so a view port that scales cannot be written.
IPoint WriteShift(const TreeItem* storageHolder, const AbstrDataItem* item) {
    const ViewPortInfoEx viewPort(storageHolder, item, unsigned(-1), false);
    if (viewPort.IsScaling())
        throwCheckFailed(__FILE__, __LINE__, "vpi.IsNonScaling()");
    return {Int32(std::floor(viewPort.m_Offset.first + 0.5)), Int32(std::floor(viewPort.m_Offset.second + 0.5))};
}

/// Writes the item's grid under the manager's name, tile by tile.
void WriteGrid(const AbstrStorageManager& manager, const AbstrDataItem* item, TifWriteLayout layout, IPoint shift,
               std::vector<char> gap) {
    ItemTileSource source(item, shift, std::move(gap));
    TifImp::WriteTiles(manager.GetNameStr(), StorageWriters(), layout, source);
}

} // namespace

bool TiffSM::CanWriteTiles() const {
    return true;
}

FileDateTime TiffSM::GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const {
    return WithFilesBeside(AbstrGridStorageManager::GetLastChangeDateTime(storageHolder, relativeName),
                           {WorldFileName(this)});
}

const char* TiffSM::GetCompanionRole(WeakStr file) const {
    return ImageWorldFileRole(GetNameStr(), "tfw", file);
}

std::optional<SharedStr> TiffSM::GetWritePart(const TreeItem* storageHolder, const TreeItem* item) const {
    const AbstrDataItem* grid = GetGridDataOrSelf(storageHolder);
    if (grid && item != grid)
        return std::nullopt;
    return AbstrGridStorageManager::GetWritePart(storageHolder, item);
}

bool TiffSM::WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) {
    const AbstrDataItem* grid = GetGridDataOrSelf(storageHolder);
    if (!grid)
        storageHolder->throwItemErrorF("TiffSM %s has no GridData sub item of the expected type and domain", GetName());
    // The palette is stored with the grid (Commit); another item below the holder is refused.
    const AbstrDataItem* palette = GetGridPaletteItem(storageHolder, grid);
    if (item != grid)
        throwItemErrorF("%s holds the grid of %s and its palette only; %s is not stored in it", GetName(),
                        grid->GetFullNameAsSpelt(), item->GetFullNameAsSpelt());
    // The palette is needed to write the grid, so it cannot be part of the grid being written.
    if (palette && item->DoesContain(palette)) {
        item->Fail("Writable TiffData cannot contain required PaletteData; reconfigure such that the PaletteData is "
                   "visible, for example as sibbling or as sub-item of the values unit of the grid-data",
                   PS_MetaInfo);
        item->ThrowFail();
    }
    const AbstrUnit* domain = GetCheckedGridDomain(item);
    CheckGridHasCells(*this, item, domain);
    const Int32 rows = Int32(domain->GetDimSize(0)), cols = Int32(domain->GetDimSize(1));
    const Int32 tileSize = c_FileTileSize;
    // The type and the palette are checked before any file is touched, so that a refused write leaves the old
    // files.
    TifWriteLayout layout;
    std::vector<char> gap(1, 0); // packed values have no undefined value: 0
    if (std::uint32_t bits = PackedBits(item))
        layout = TifWriteLayout{rows, cols, std::uint16_t(bits), 1, TifSampleFormat::UInt, tileSize};
    else
        VisitItemType<TifTypes>(item, "TiffSM cannot store this as GridData", [&]<typename T>(type_tag<T>) {
            layout = TifImp::LayoutOf<T>(rows, cols, tileSize);
            gap = UndefinedCell<T>();
        });
    const std::uint32_t bits = std::uint32_t(layout.bitsPerSample) * layout.samples;
    const std::vector<UInt32> colours = PaletteColours(palette, bits);
    layout.colours = colours.empty() ? nullptr : &colours;
    m_PaletteStampWritten = 0;
    if (palette && colours.empty())
        reportF(SeverityTypeID::ST_Warning, "%s: %s", palette->GetFullNameAsSpelt().c_str(),
                ColourMapRefusal(*this, item, bits));
    // An image placed by its own tags keeps them too, and gets no world file that could place it elsewhere.
    std::optional<IPoint> oldSize;
    std::vector<TifGeoTag> geoTags;
    try {
        TifImp old;
        if (old.Open(GetNameStr(), StorageWriters())) {
            oldSize = IPoint(old.GetHeight(), old.GetWidth());
            geoTags = old.GetGeoTags();
        }
    } catch (const KelException&) {
        // a damaged image has no place to keep
    }
    const bool keepsPlace = KeepsPlaceOfImage(item, oldSize);
    if (keepsPlace && !geoTags.empty())
        layout.geoTags = &geoTags;
    const bool keepWorldFile = keepsPlace && (!geoTags.empty() || HasImageWorldFile(*this, "tfw"));
    WriteGrid(*this, item, layout, WriteShift(storageHolder, item), std::move(gap));
    if (!keepWorldFile)
        WriteImageWorldFile(*this, item, "tfw");
    m_PaletteStampWritten = palette && !colours.empty() ? palette->GetLastChangeTS() : 0;
    return true;
}

bool TiffSM::Commit(const TreeItem* storageHolder, const TreeItem* curr) {
    const AbstrDataItem* grid = GetGridDataOrSelf(storageHolder);
    const AbstrDataItem* palette = grid ? GetGridPaletteItem(storageHolder, grid) : nullptr;
    if (!palette || curr != palette || curr == grid)
        return AbstrGridStorageManager::Commit(storageHolder, curr);
    // The colour map has no place of its own in the image: the palette is stored by writing the grid with it, as
    // the grid's rule makes it. A grid that is read from the image would have to be read from the file being
    // written, so the palette is then not stored, and its update says so; it stays usable, as other calculated
    // items below a storage that is only read do. Colours that the image cannot take fail the palette, before any
    // file is touched: its update would otherwise report them stored.
    if (m_PaletteStampWritten == 0 || m_PaletteStampWritten != palette->GetLastChangeTS()) {
        if (!grid->HasCalculator()) {
            reportF(SeverityTypeID::ST_Warning,
                    "%s: the colours are not stored in %s: they are stored with its grid, and %s is read from it, "
                    "not written",
                    palette->GetFullNameAsSpelt().c_str(), GetName(), grid->GetFullNameAsSpelt().c_str());
            return true;
        }
        if (const std::uint32_t bits = WrittenBitsPerPixel(grid); bits != 0 && !ColourMapTakes(palette, bits))
            palette->throwItemError(ColourMapRefusal(*this, grid, bits));
        InterestPtr<const AbstrDataItem> hold(grid);
        if (!grid->PrepareData())
            grid->ThrowFail();
        if (!AbstrGridStorageManager::Commit(storageHolder, grid))
            return false;
        if (m_PaletteStampWritten == 0 || m_PaletteStampWritten != palette->GetLastChangeTS())
            return true;
    }
    reportF(SeverityTypeID::ST_MajorTrace, "%s IS STORED IN %s", palette->GetSourceName(), GetDisplayName());
    return true;
}

std::optional<SharedStr> TiffDirectSM::GetWritePart(const TreeItem* storageHolder, const TreeItem* item) const {
    return GetGridWritePart(storageHolder, item);
}

bool TiffDirectSM::WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) {
    CheckWritesTheGrid(*this, storageHolder, item);
    const AbstrUnit* domain = GetCheckedGridDomain(item);
    CheckGridHasCells(*this, item, domain);
    if (item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() != ValueClassID::VT_UInt32)
        item->throwItemErrorF("%s values cannot store this as RGBA colours; they are UInt32",
                              item->GetAbstrValuesUnit()->GetValueType()->GetName());
    const IRect range = domain->GetRangeAsIRect();
    // Rows of plain pixels, which any reader of the format takes.
    const TifWriteLayout layout =
        TifImp::LayoutOf<UInt32>(Int32(domain->GetDimSize(0)), Int32(domain->GetDimSize(1)), TifImp::c_StripPerRow);
    WriteGrid(*this, item, layout, {-range.first.first, -range.first.second}, std::vector<char>(sizeof(UInt32), 0));
    return true;
}

} // namespace kel
