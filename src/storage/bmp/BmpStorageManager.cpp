#include "storage/bmp/BmpStorageManager.h"

#include "core/actors/InterestPtr.h"
#include "core/errors/KelException.h"
#include "core/platform/FileSystem.h"
#include "core/platform/PathNames.h"
#include "core/text/Format.h"
#include "formats/bmp/BmpImp.h"
#include "storage/frame/GridStorage.h"
#include "storage/frame/ItemValues.h"
#include "storage/frame/StorageWriters.h"
#include "tree/data/DataLocks.h"
#include "tree/storage/StorageClass.h"

#include <array>
#include <cmath>

namespace kel {

namespace {

[[maybe_unused]] const StorageClass* s_Registered = BmpStorageManager::GetStaticClass();
[[maybe_unused]] const StorageClass* s_RegisteredPal = PalStorageManager::GetStaticClass();

/// The process-wide default colours: 255 palette entries, then the colours of undefined values (255), of the
/// background (256) and the start and end of colour ramps (257, 258), which the desktop program sets.
constexpr UInt32 c_NrDefaultColors = 259;
constexpr UInt32 c_UndefinedColor = 255, c_BackgroundColor = 256, c_RampStartColor = 257, c_RampEndColor = 258;

constexpr UInt32 Rgb(UInt32 red, UInt32 green, UInt32 blue) {
    return red | green << 8 | blue << 16;
}

std::array<UInt32, c_NrDefaultColors>& DefaultPalette() {
    static std::array<UInt32, c_NrDefaultColors> s_Palette = [] {
        std::array<UInt32, c_NrDefaultColors> colours{};
        for (UInt32 i = 0; i != c_UndefinedColor; ++i)
            colours[i] = Rgb(255 - 127 * (i % 3), 255 - 63 * (i % 5), 255 - 15 * (i % 17));
        colours[c_UndefinedColor] = Rgb(128, 128, 128);
        colours[c_BackgroundColor] = Rgb(255, 255, 255);
        colours[c_RampStartColor] = Rgb(0, 0, 255);
        colours[c_RampEndColor] = Rgb(255, 0, 0);
        return colours;
    }();
    return s_Palette;
}

void CheckColorIndex(UInt32 index) {
    if (index >= c_NrDefaultColors)
        throwErrorF("BMP", "palette index %u is beyond the %u default colours", index, c_NrDefaultColors);
}

void OpenImage(const AbstrStorageManager* manager, BmpImp& image) {
    if (!image.Open(manager->GetNameStr(), StorageWriters()))
        manager->throwItemError("cannot open file for reading");
}

SharedStr WorldFileName(const AbstrStorageManager* manager) {
    return ImageWorldFileToRead(manager->GetNameStr(), "bmpw");
}

/// A bitmap keeps 256 colours; a palette item sets at most the first 255, the last one is kept for undefined.
constexpr SizeT c_NrImageColors = 256;
/// A palette written without a grid becomes an image of this many rows and columns that shows every index once.
constexpr Int32 c_PaletteImageSide = 16;
/// The last entry of an image's colour table: white, its fourth byte 255, whatever the palette.
constexpr UInt32 c_LastImageColor = 0xFFFFFFFF;

/// An item over a domain of one dimension is a palette; grids have two.
bool IsPaletteItem(const TreeItem* storageHolder, const AbstrDataItem* item) {
    return item == GetPaletteDataItem(storageHolder) || item->GetAbstrDomainUnit()->GetNrDims() == 1;
}

/// The colours of an image and how many of them are important.
struct ImagePalette {
    std::vector<UInt32> colors;
    std::uint32_t important = 0;
};

/// The colour table of an image: the palette item's colours when there is one (an undefined colour becomes the
/// colour of undefined values), the default colours in the entries up to 254 that it leaves, and white in the
/// last. A palette gives as many important colours as it sets; without one, `important` stands.
ImagePalette ImageColors(const AbstrDataItem* paletteData, std::uint32_t important) {
    ImagePalette image{{DefaultPalette().begin(), DefaultPalette().begin() + c_NrImageColors}, important};
    image.colors[c_UndefinedColor] = c_LastImageColor;
    if (!paletteData)
        return image;
    // The palette is not the item being written: it is held while its colours are made and read.
    InterestPtr<const AbstrDataItem> hold(paletteData);
    if (!paletteData->PrepareData())
        paletteData->ThrowFail();
    const SizeT n = std::min<SizeT>(paletteData->GetAbstrDomainUnit()->GetCount(), c_UndefinedColor);
    paletteData->GetRefObj()->GetValuesAsUInt32Array(0, n, image.colors.data(), c_AllTiles);
    for (SizeT i = 0; i != n; ++i) {
        UInt32& color = image.colors[i];
        if (color == UNDEFINED_VALUE<UInt32>())
            color = DefaultPalette()[c_UndefinedColor];
        color &= 0x00FFFFFF; // a packed colour's top byte is no part of the entry
    }
    image.important = std::uint32_t(n);
    return image;
}

/// The important colours of a grid's image: one per element of its values unit, as far as an 8-bit image has
/// colours; all of them when the unit has no count of its own.
std::uint32_t GridImportantColors(const AbstrDataItem* item) {
    const SizeT count = item->GetAbstrValuesUnit()->GetCount(false);
    return count == UNDEFINED_VALUE<SizeT>() ? std::uint32_t(c_NrImageColors)
                                             : std::uint32_t(std::min<SizeT>(count, c_NrImageColors));
}

/// The largest value that a grid keeps as a pixel: the index after it stands for undefined values.
constexpr Float64 c_LastPaletteIndex = 254;

/// Refuses a grid that has a value, not undefined, that is no whole number from 0 to 254: its pixel would
/// read back as another value or as undefined. Bytes and the packed types always fit.
void CheckPaletteIndices(const AbstrDataItem* item) {
    const ValueClass* type = item->GetAbstrValuesUnit()->GetValueType();
    if (PackedBits(item) || type->GetValueClassID() == ValueClassID::VT_UInt8)
        return;
    const AbstrDataObject* data = item->GetRefObj();
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    std::vector<Float64> values;
    for (tile_id t = 0, nt = domain->GetNrTiles(); t != nt; ++t) {
        values.resize(std::size_t(domain->GetTileCount(t)));
        data->GetValuesAsFloat64Array(0, SizeT(values.size()), values.data(), t);
        for (std::size_t i = 0; i != values.size(); ++i) {
            const Float64 v = values[i];
            // The number access gives an undefined value as -9999 (or not-a-number for a float).
            if (std::isnan(v) || v == -9999 || (v >= 0 && v <= c_LastPaletteIndex && v == std::floor(v)))
                continue;
            const IRect rect = domain->GetRangeAsIRect(t);
            const Int32 cols = rect.second.second - rect.first.second;
            item->throwItemErrorF("%s values cannot store this as GridData: %s at row %d, column %d is no palette "
                                  "index of a bitmap, which holds the numbers 0 to %d",
                                  type->GetName(), mySSPrintF("%.17g", v), rect.first.first + Int32(i / cols),
                                  rect.first.second + Int32(i % cols), int(c_LastPaletteIndex));
        }
    }
}

/// An image gives a range to a grid unit only: a unit of one dimension that holds the image and is the domain of
/// its palette needs a range of its own or a rule, as its palette's colours have no count otherwise. Such a unit is
/// refused at once with what to do, whether the image is there or is yet to be written.
void CheckPaletteHolderRange(const AbstrStorageManager& manager, const TreeItem* storageHolder) {
    if (!storageHolder->IsUnit())
        return;
    const AbstrUnit* unit = static_cast<const AbstrUnit*>(storageHolder);
    if (unit->GetNrDims() == 2 || unit->HasConfiguredRange() || unit->HasCalculator())
        return;
    const AbstrDataItem* palette = GetPaletteDataItem(storageHolder);
    if (!palette || palette->GetAbstrDomainUnit() != unit)
        return;
    unit->throwItemErrorF("%s takes no range from its image, which gives the range of a grid unit only; give this "
                          "unit of a palette a range of its own (for example nrofrows = 256) or a rule",
                          manager.GetName());
}

} // namespace

UInt32 GetDefaultBmpColor(UInt32 index) {
    CheckColorIndex(index);
    return DefaultPalette()[index];
}

void SetDefaultBmpColor(UInt32 index, UInt32 color) {
    CheckColorIndex(index);
    DefaultPalette()[index] = color;
}

FileDateTime BmpStorageManager::GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const {
    return WithFilesBeside(AbstrGridStorageManager::GetLastChangeDateTime(storageHolder, relativeName),
                           {WorldFileName(this)});
}

const char* BmpStorageManager::GetCompanionRole(WeakStr file) const {
    return ImageWorldFileRole(GetNameStr(), "bmpw", file);
}

bool BmpStorageManager::ReadUnitRange(const TreeItem*, const AbstrUnit* unit) const {
    return ReadImageGridRange<BmpImp>(GetNameStr(), unit);
}

void BmpStorageManager::DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode) const {
    // Asking whether the holder is storable may bind it to another manager and let this one go: this one lives
    // until the update ends.
    const SharedPtr<const BmpStorageManager> self(this);
    if (curr == storageHolder)
        CheckPaletteHolderRange(*this, storageHolder);
    if (curr != storageHolder || IsGridResultToWrite(storageHolder) || !DoesExist(storageHolder))
        return;
    // The colour table gives a colour per pixel value: the palette's domain is the grid's values unit.
    const AbstrDataItem* gridData = GetGridDataOrSelf(storageHolder, IsFileOrDirAccessible(WorldFileName(this)));
    const AbstrDataItem* paletteData = GetPaletteDataItem(storageHolder);
    if (gridData && paletteData && gridData->GetAbstrValuesUnit() != paletteData->GetAbstrDomainUnit())
        throwCheckFailed(
            __FILE__, __LINE__,
            "!gridData || !paletteData || gridData->GetAbstrValuesUnit() == paletteData->GetAbstrDomainUnit()");
    ProjectGridByWorldFile(*this, storageHolder, curr, WorldFileName(this));
}

bool BmpStorageManager::ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) {
    BmpImp image;
    OpenImage(this, image);
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    if (IsPaletteItem(storageHolder, item)) {
        // The important colours, the last entry (white) excepted: the others of the domain stay undefined.
        std::vector<UInt32> colours = image.GetPalette();
        colours.resize(std::min<std::size_t>({colours.size(), image.GetImportantColours(), c_UndefinedColor}));
        ReadPaletteTile(item, tile, colours);
        return true;
    }
    GetCheckedGridDomain(item);
    // Rows and columns must both agree; the same number of cells in another shape is no match.
    if (domain->GetDimSize(0) != SizeT(image.GetHeight()) || domain->GetDimSize(1) != SizeT(image.GetWidth()))
        item->throwItemErrorF("nr rows and colums are conflicting with configuration: %s has %d rows and %d columns, "
                              "the grid domain %d and %d",
                              GetName(), image.GetHeight(), image.GetWidth(), int(domain->GetDimSize(0)),
                              int(domain->GetDimSize(1)));
    std::vector<UInt8> pixels;
    image.ReadPixels(pixels);
    IRect all = domain->GetRangeAsIRect(), rect = domain->GetRangeAsIRect(tile);
    // Every number type takes the 8-bit indices as they are.
    const ValueClass* type = item->GetAbstrValuesUnit()->GetValueType();
    if (item->GetValueComposition() != VC_Single || !(type->IsNumeric() || PackedBits(item)))
        item->throwItemErrorF("%s values cannot store this as GridData", type->GetName());
    std::vector<UInt8> cells;
    cells.reserve(std::size_t(domain->GetTileCount(tile)));
    for (Int32 r = rect.first.first; r < rect.second.first; ++r)
        for (Int32 c = rect.first.second; c < rect.second.second; ++c)
            cells.push_back(pixels[std::size_t(r - all.first.first) * image.GetWidth() + (c - all.first.second)]);
    item->GetDataObj()->SetValuesAsUInt8Array(0, SizeT(cells.size()), cells.data(), tile);
    return true;
}

std::optional<SharedStr> BmpStorageManager::GetWritePart(const TreeItem* storageHolder, const TreeItem* item) const {
    if (item->IsDataItem() && IsPaletteItem(storageHolder, static_cast<const AbstrDataItem*>(item)))
        return SharedStr("palette");
    if (item != GetGridDataOrSelf(storageHolder))
        return std::nullopt; // refused by the write itself
    return SharedStr();
}

bool BmpStorageManager::WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) {
    if (IsPaletteItem(storageHolder, item)) {
        // The palette of a grid that the model calculates goes into the image with that grid, as the grid's write
        // puts it there: written on its own it would make an image of its indices under the grid's name, which
        // would stand there as the grid's file also when the grid itself cannot be made.
        const AbstrDataItem* grid = GetGridDataOrSelf(storageHolder);
        if (grid && grid != item && grid->HasCalculator() && GetGridPaletteItem(storageHolder, grid) == item) {
            // Its values are read tile by tile, so all of them stay in memory while the image is made.
            PreparedDataReadLock lock(grid, true);
            return WriteDataItem(storageHolder, grid);
        }
        WritePalette(item);
        return true;
    }
    // An item below the holder that is neither its grid nor its palette has no place in the image: it is refused
    // rather than reported as stored.
    if (item != GetGridDataOrSelf(storageHolder))
        throwItemErrorF("WriteDataItem(): Cannot create DataHandler for %s", item->GetFullNameAsSpelt());
    const AbstrUnit* domain = GetCheckedGridDomain(item);
    CheckGridHasCells(*this, item, domain);
    // Every number is kept as an 8-bit index, 255 standing for undefined values; a grid with a value that is no
    // other index is refused rather than written with that value lost.
    CheckPaletteIndices(item);
    std::vector<UInt8> pixels = GatherGridBytes(item);
    // The colours of the grid's values, also from a palette below its values unit, as a TIFF image takes them.
    const ImagePalette palette = ImageColors(GetGridPaletteItem(storageHolder, item), GridImportantColors(item));
    const bool keepWorldFile =
        KeepsPlaceOfImage(item, ImageFileSize<BmpImp>(GetNameStr())) && HasImageWorldFile(*this, "bmpw");
    BmpImp::Write(GetNameStr(), StorageWriters(), pixels.data(), Int32(domain->GetDimSize(0)),
                  Int32(domain->GetDimSize(1)), palette.colors, palette.important, false);
    if (!keepWorldFile)
        WriteImageWorldFile(*this, item, "bmpw");
    return true;
}

void BmpStorageManager::WritePalette(const AbstrDataItem* paletteData) {
    // An existing image keeps its pixels; only its colours change.
    std::vector<UInt8> pixels;
    Int32 rows = 0, cols = 0;
    {
        BmpImp image;
        if (image.Open(GetNameStr(), StorageWriters())) {
            image.ReadPixels(pixels);
            rows = image.GetHeight();
            cols = image.GetWidth();
        }
    }
    if (pixels.empty()) {
        rows = cols = c_PaletteImageSide;
        pixels.resize(c_NrImageColors);
        for (SizeT i = 0; i != c_NrImageColors; ++i)
            pixels[i] = UInt8(i);
    }
    const ImagePalette palette = ImageColors(paletteData, 0);
    BmpImp::Write(GetNameStr(), StorageWriters(), pixels.data(), rows, cols, palette.colors, palette.important, false);
}

} // namespace kel
