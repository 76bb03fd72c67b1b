// What the grid storages share: the grid-domain tests, the lookup of a holder's "GridData", "GridDomain" and
// "PaletteData" sub-items, the projection base, world files and the view port between a grid domain and the
// cells of a stored raster.
#pragma once

#include <optional>
#include <vector>

#include "core/errors/KelException.h"
#include "core/text/SharedStr.h"
#include "core/text/TokenID.h"
#include "formats/common/ViewPortInfo.h"
#include "storage/frame/StorageWriters.h"
#include "tree/units/AbstrUnit.h"

namespace kel {

class AbstrStorageManager;

class AbstrDataItem;
class AbstrUnit;
class TreeItem;

TokenID GridDataToken();
TokenID GridDomainToken();
TokenID PaletteDataToken();

/// A unit of two dimensions whose values are integer points.
bool IsGridDomain(const AbstrUnit* unit);
bool HasGridDomain(const AbstrDataItem* item);

/// The holder's "GridData" sub-item when it is a data item over a grid domain.
const AbstrDataItem* GetGridDataItem(const TreeItem* holder);
/// GetGridDataItem, else the holder itself when it is a data item over a grid domain; none when a world file
/// exists and the holder is not storable.
const AbstrDataItem* GetGridDataOrSelf(const TreeItem* holder, bool worldFileExists = false);
const AbstrDataItem* GetPaletteDataItem(const TreeItem* holder);
/// The palette of the holder's grid: the holder's "PaletteData"; else a "PaletteData" over the grid's values below
/// its values unit, or, for a grid that is itself the holder and so cannot contain its palette, beside it.
const AbstrDataItem* GetGridPaletteItem(const TreeItem* storageHolder, const AbstrDataItem* grid);
/// Whether the holder's file is a result yet to be written: the holder, or the GridData it holds, is storable and has
/// a calculation rule (a GridData over a grid domain that the file itself gives is written back in place, so it is no
/// such result). The tree is then not taken from the file: what it holds now is to be replaced, and a file that is
/// damaged or placed elsewhere must neither fail the result nor give its grid domain a georeference.
bool IsGridResultToWrite(const TreeItem* holder);
/// For a storage whose file holds one grid: the whole file for the holder's grid, no part of it for anything else.
std::optional<SharedStr> GetGridWritePart(const TreeItem* holder, const TreeItem* item);
/// Raises, on the manager and naming the file and the grid, when the item to write is not the holder's grid: the
/// file has no place for anything else, and the item would be reported as stored.
void CheckWritesTheGrid(const AbstrStorageManager& manager, const TreeItem* holder, const AbstrDataItem* item);
/// Fills tile t of a PaletteData item (UInt32 colours, else an error) from an image's colours; entries beyond them
/// are undefined.
void ReadPaletteTile(AbstrDataItem* item, std::uint32_t t, const std::vector<UInt32>& colours);
/// The domain of a data item; "ViewPortInfo expected a GridDataItem ..." when that is no grid domain.
const AbstrUnit* GetCheckedGridDomain(const AbstrDataItem* item);
/// Raises, on the manager and naming the file and the grid, when the grid domain has no rows or no columns: an image
/// file has no form for a grid without cells, and no reader would take the file. Called before any file is touched.
void CheckGridHasCells(const AbstrStorageManager& manager, const AbstrDataItem* item, const AbstrUnit* domain);
/// The grid domain of the file that the holder already has, making nothing; the domain of a GridData that lies
/// outside the holder is not the file's.
const AbstrUnit* FindGridDomain(const TreeItem* holder);
/// FindGridDomain, else what the storage manager makes.
AbstrUnit* GetGridDomain(const TreeItem* holder);

/// The unit that a world file's coordinates refer to, or null.
const AbstrUnit* FindProjectionBaseUnit(const AbstrUnit* gridDomain, const TreeItem* holder);
/// Takes away the place that the file gave the holder's grid domain when the tree was updated before: for a holder
/// read from its file that the file, its DialogData or its SyncMode no longer places. Without a grid domain, the one
/// that the holder already has; none is made.
void ForgetGridPlacement(const TreeItem* holder, const AbstrUnit* gridDomain = nullptr);
/// The world files of an image, named after it with the extension: the one beside the file that the image's name
/// leads to, where a reader that opens that file looks, and, when the name is a link to a file in another place or
/// of another name, the one beside the link, where a reader that opens the link looks. Both are written, so that
/// they agree; the first that exists is read.
std::vector<SharedStr> ImageWorldFileNames(WeakStr imageName, const char* extension);
/// "its world file" when the file is one of the image's world files (ImageWorldFileNames), else null: what
/// AbstrStorageManager::GetCompanionRole answers for the images that have them.
const char* ImageWorldFileRole(WeakStr imageName, const char* extension, WeakStr file);
/// The world file to read of an image: the first of ImageWorldFileNames that exists, else the first.
SharedStr ImageWorldFileToRead(WeakStr imageName, const char* extension);
/// Writes the six lines for the item's domain; a file that cannot be written raises.
void WriteWorldFile(const AbstrDataItem* item, WeakStr fileName);
/// After the manager wrote the item as its image: the world files, also of a domain without a projection, whose
/// cells are then their own coordinates. When that fails, the image that was just written is dropped too, so the files
/// of before stay, and the error is raised again naming the image first.
void WriteImageWorldFile(const AbstrStorageManager& manager, const AbstrDataItem* item, const char* extension);
/// Whether writing the item into the image of `imageSize` keeps the place that the image has: a grid without a
/// projection is its own coordinates to the model, but other programs place the image by its world file or its own
/// tags, so values that are not calculated (read from the image, changed and written back) keep the place and cell
/// size that these give. An image that is missing (no `imageSize`) or of another size keeps nothing.
bool KeepsPlaceOfImage(const AbstrDataItem* item, std::optional<IPoint> imageSize);
/// Whether the manager's image has a world file with the extension that places its cells (six numbers, no cell
/// size of 0).
bool HasImageWorldFile(const AbstrStorageManager& manager, const char* extension);
/// The rows and columns of the image file, if it opens as an Image.
template <typename Image>
std::optional<IPoint> ImageFileSize(WeakStr fileName) {
    try {
        Image image;
        if (image.Open(fileName, StorageWriters()))
            return IPoint(Int32(image.GetHeight()), Int32(image.GetWidth()));
    } catch (const KelException&) {
        // a damaged image has no size to keep
    }
    return std::nullopt;
}
/// Gives the grid domain a projection onto the base from the file; an error on the grid domain when it cannot.
void ReadWorldFile(const AbstrUnit* base, AbstrUnit* gridDomain, WeakStr fileName);
/// Projects a grid domain onto the base as its file places it: `firstCellCorner` is the outer corner of the file's
/// first cell (its first row and column), `factor` the signed cell size. That cell is the first of the domain's
/// range, which a range of the domain's own may begin elsewhere than at (0, 0).
void PlaceGridAsItsFile(const AbstrUnit* base, AbstrUnit* gridDomain, DPoint firstCellCorner, DPoint factor);
/// The range of a two-dimensional grid unit from the size of the image file that the manager names; false when the
/// unit is no grid or the file does not open as an Image.
template <typename Image>
bool ReadImageGridRange(WeakStr fileName, const AbstrUnit* unit) {
    if (unit->GetNrDims() != 2)
        return false;
    Image image;
    if (!image.Open(fileName, StorageWriters()))
        return false;
    const_cast<AbstrUnit*>(unit)->SetRangeAsIPoint(0, 0, image.GetHeight(), image.GetWidth());
    return true;
}

/// What an image kind with a world file does when the tree below its holder is updated: for the holder itself,
/// unless it is calculated, and when its file exists, the grid domain gets its projection from the world file.
void ProjectGridByWorldFile(const AbstrStorageManager& manager, const TreeItem* storageHolder, const TreeItem* curr,
                            WeakStr worldFileName);
/// Sets a grid domain's range to rows x cols and, when the holder has a projection base, projects it onto that
/// base with the cell (0, 0) at `topLeft` and the given cell size (row factor negative for rows running south).
void SetGridRangeAndProjection(const TreeItem* holder, AbstrUnit* gridDomain, Int32 rows, Int32 cols, DPoint topLeft,
                               DPoint factor);

struct ViewPortInfoEx : ViewPortInfo {
    IPoint m_RasterBegin{std::numeric_limits<Int32>::max(), std::numeric_limits<Int32>::max()};
    IPoint m_RasterEnd{std::numeric_limits<Int32>::min(), std::numeric_limits<Int32>::min()};

    /// The view port for tile `tile` (-1: all) of a grid data item of a grid storage.
    ViewPortInfoEx(const TreeItem* storageHolder, const AbstrDataItem* item, unsigned tile, bool mayCreate);
    /// The view port between any two grid units; `context` is named in errors.
    ViewPortInfoEx(const TreeItem* context, const AbstrUnit* gridDomain, unsigned gridTile, const AbstrUnit* rasterUnit,
                   unsigned rasterTile);

    bool IsIdentity() const;
    Int32 RasterRows() const { return m_RasterEnd.first - m_RasterBegin.first; }
    Int32 RasterCols() const { return m_RasterEnd.second - m_RasterBegin.second; }

private:
    void Init(const TreeItem* context, const AbstrUnit* gridDomain, unsigned gridTile, const AbstrUnit* rasterUnit,
              unsigned rasterTile, bool adjust, const TreeItem* storageHolder = nullptr, bool fileOwnGrid = false);
};

/// For a grid item about to be read through the view port of one of its tiles: unless its whole domain is the
/// stored raster itself (no shift, scale, clip or count), the item is marked StorageReadOnly, so that what it holds
/// is never written back over the file it was taken from. The mark is set before the read and stays when it fails.
void MarkReadOnlyUnlessIdentity(const TreeItem* storageHolder, AbstrDataItem* item, const ViewPortInfoEx& viewPort,
                                unsigned tile);

} // namespace kel
