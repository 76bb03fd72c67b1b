#include "storage/frame/GridStorage.h"

#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "core/platform/FileSystem.h"
#include "core/platform/NativePath.h"
#include "core/platform/PathNames.h"
#include "core/text/Format.h"
#include "formats/common/FileData.h"
#include "formats/common/NumberFormat.h"
#include "tree/cache/DataStoreManager.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/StorageProperties.h"
#include "tree/units/AbstrUnit.h"
#include "tree/units/UnitProjection.h"
#include "tree/units/UnitTiles.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kel {

namespace {

const AbstrDataItem* AsDataItem(const TreeItem* item) {
    return item && item->IsDataItem() ? static_cast<const AbstrDataItem*>(item) : nullptr;
}
const AbstrUnit* AsUnit(const TreeItem* item) {
    return item && item->IsUnit() ? static_cast<const AbstrUnit*>(item) : nullptr;
}

bool Contains(const TreeItem* holder, const TreeItem* item) {
    for (; item; item = item->GetTreeParent())
        if (item == holder)
            return true;
    return false;
}

Transformation<double> CompositeTransform(const AbstrUnit* unit) {
    return UnitProjection::GetCompositeTransform(unit->GetProjection(), &AbstrUnit::ProjectionOfBaseUnit);
}
const ProjectionBaseUnit* CompositeBase(const AbstrUnit* unit) {
    const ProjectionBaseUnit* base =
        UnitProjection::GetCompositeBase(unit->GetProjection(), &AbstrUnit::ProjectionOfBaseUnit);
    return base ? base : unit;
}

/// How a projection base is named in a message: by its name, else its full name; the grid domain that a storage
/// made for its file has neither, and is named by that file.
SharedStr BaseName(const ProjectionBaseUnit* base, const AbstrUnit* unit, const TreeItem* storageHolder) {
    if (*base->GetName())
        return SharedStr(base->GetName());
    if (SharedStr full(base->GetFullName().GetStr()); !full.empty())
        return full;
    const AbstrStorageManager* manager = storageHolder ? storageHolder->GetStorageManager() : nullptr;
    if (base == unit && manager) {
        SharedStr text("GridDomain of ");
        text += manager->GetNameStr();
        return text;
    }
    return SharedStr("(unnamed)");
}

/// A file without a place of its own holds the cells of the grid it was written from, its first row being the
/// domain's first row, also for a domain that does not start at cell (0, 0). A file of exactly that domain's size
/// is therefore read as those cells; a file of another size is a raster of cells counted from (0, 0), of which the
/// domain takes the part it covers.
void PlaceFileAtItsDomain(const IRect& domain, IPoint& rasterBegin, IPoint& rasterEnd) {
    const IPoint origin{0, 0};
    if (rasterBegin != origin || domain.first == origin)
        return;
    if (rasterEnd.first != domain.second.first - domain.first.first ||
        rasterEnd.second != domain.second.second - domain.first.second)
        return;
    rasterBegin = domain.first;
    rasterEnd = domain.second;
}

} // namespace

TokenID GridDataToken() {
    static const TokenID token("GridData");
    return token;
}
TokenID GridDomainToken() {
    static const TokenID token("GridDomain");
    return token;
}
TokenID PaletteDataToken() {
    static const TokenID token("PaletteData");
    return token;
}

bool IsGridDomain(const AbstrUnit* unit) {
    return unit && unit->GetNrDims() == 2 &&
           VisitValueType(IntegerPoints{}, unit->GetValueType()->GetValueClassID(), [](auto) {});
}

bool HasGridDomain(const AbstrDataItem* item) {
    return item && IsGridDomain(item->GetAbstrDomainUnit());
}

const AbstrDataItem* GetGridDataItem(const TreeItem* holder) {
    const AbstrDataItem* item = AsDataItem(holder->GetConstSubTreeItemByID(GridDataToken()));
    return HasGridDomain(item) ? item : nullptr;
}

const AbstrDataItem* GetGridDataOrSelf(const TreeItem* holder, bool worldFileExists) {
    if (const AbstrDataItem* item = GetGridDataItem(holder))
        return item;
    const AbstrDataItem* self = AsDataItem(holder);
    if (!HasGridDomain(self))
        return nullptr;
    if (worldFileExists && !holder->IsStorable())
        return nullptr;
    return self;
}

const AbstrDataItem* GetPaletteDataItem(const TreeItem* holder) {
    return AsDataItem(holder->GetConstSubTreeItemByID(PaletteDataToken()));
}

const AbstrDataItem* GetGridPaletteItem(const TreeItem* storageHolder, const AbstrDataItem* grid) {
    if (const AbstrDataItem* own = GetPaletteDataItem(storageHolder))
        return own;
    if (!grid)
        return nullptr;
    const AbstrUnit* values = grid->GetAbstrValuesUnit();
    const TreeItem* beside = grid == storageHolder ? grid->GetTreeParent() : nullptr;
    const TreeItem* places[] = {values, beside};
    for (const TreeItem* place : places) {
        const AbstrDataItem* palette = place ? GetPaletteDataItem(place) : nullptr;
        if (palette && values->UnifyDomain(palette->GetAbstrDomainUnit(), UM_None))
            return palette;
    }
    return nullptr;
}

bool IsGridResultToWrite(const TreeItem* holder) {
    if (holder->HasCalculator() && holder->IsStorable())
        return true;
    // The holder's meta information is being brought up to date: its sub-items are known, so their rules are asked
    // for without updating it again.
    const AbstrDataItem* grid = GetGridDataItem(holder);
    if (!grid || !grid->HasCalculatorOnceParentKnown() || !grid->IsStorable())
        return false;
    // A grid domain of the holder without a range or rule of its own is the file's grid: the values are written back
    // into the place that the file gives them, so the file is read for it.
    const AbstrUnit* domain = grid->GetAbstrDomainUnit();
    return !Contains(holder, domain) || domain->HasCalculatorOnceParentKnown() || domain->HasConfiguredRange();
}

std::optional<SharedStr> GetGridWritePart(const TreeItem* holder, const TreeItem* item) {
    if (item != GetGridDataOrSelf(holder))
        return std::nullopt;
    return SharedStr();
}

void CheckWritesTheGrid(const AbstrStorageManager& manager, const TreeItem* holder, const AbstrDataItem* item) {
    const AbstrDataItem* grid = GetGridDataOrSelf(holder);
    if (!grid)
        manager.throwItemErrorF("%s has no GridData sub item of the expected type and domain; %s is not stored in it",
                                manager.GetName(), item->GetFullNameAsSpelt());
    if (item != grid)
        manager.throwItemErrorF("%s holds the grid of %s only; %s is not stored in it", manager.GetName(),
                                grid->GetFullNameAsSpelt(), item->GetFullNameAsSpelt());
}

void ReadPaletteTile(AbstrDataItem* item, std::uint32_t t, const std::vector<UInt32>& colours) {
    if (item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() != ValueClassID::VT_UInt32)
        item->throwItemError("PaletteData must hold UInt32 colours");
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    const SizeT first = FirstIndexOfTile(domain, t), count = domain->GetTileCount(t);
    UInt32* out = static_cast<UInt32*>(item->GetDataObj()->data_begin(t));
    for (SizeT i = 0; i != count; ++i)
        out[i] = first + i < colours.size() ? colours[first + i] : UNDEFINED_VALUE<UInt32>();
}

const AbstrUnit* GetCheckedGridDomain(const AbstrDataItem* item) {
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    if (!IsGridDomain(domain))
        item->throwItemErrorF("ViewPortInfo expected a GridDataItem but the domain of this DataItem is %s",
                              domain ? domain->GetSourceName() : SharedStr("none"));
    return domain;
}

void CheckGridHasCells(const AbstrStorageManager& manager, const AbstrDataItem* item, const AbstrUnit* domain) {
    const SizeT rows = domain->GetDimSize(0), cols = domain->GetDimSize(1);
    if (rows == 0 || cols == 0)
        manager.throwItemErrorF("%s cannot hold the grid of %s: its domain %s has no cells (%u rows, %u columns)",
                                manager.GetName(), item->GetFullNameAsSpelt(), domain->GetFullNameAsSpelt(),
                                unsigned(rows), unsigned(cols));
}

const AbstrUnit* FindGridDomain(const TreeItem* holder) {
    if (const AbstrUnit* unit = AsUnit(holder); IsGridDomain(unit))
        return unit;
    // A GridData over a unit of the model outside the holder says where its cells lie, not where the file's do:
    // those come from the file itself, through a GridDomain below the holder or the one the manager makes.
    if (const AbstrDataItem* item = AsDataItem(holder->GetConstSubTreeItemByID(GridDataToken()))) {
        const AbstrUnit* domain = GetCheckedGridDomain(item);
        if (Contains(holder, domain))
            return domain;
    }
    return AsUnit(holder->GetConstSubTreeItemByID(GridDomainToken()));
}

AbstrUnit* GetGridDomain(const TreeItem* holder) {
    if (const AbstrUnit* unit = AsUnit(holder); IsGridDomain(unit))
        return const_cast<AbstrUnit*>(unit);
    if (const AbstrDataItem* item = AsDataItem(holder->GetSubTreeItemByID(GridDataToken()))) {
        const AbstrUnit* domain = GetCheckedGridDomain(item);
        if (Contains(holder, domain))
            return const_cast<AbstrUnit*>(domain);
    }
    if (const AbstrUnit* unit = AsUnit(holder->GetSubTreeItemByID(GridDomainToken())))
        return const_cast<AbstrUnit*>(unit);
    AbstrStorageManager* manager = holder->GetStorageManager();
    return manager ? manager->CreateGridDataDomain(holder) : nullptr;
}

namespace {

/// Whether the holder's file places the grid domain: one in the holder, or one that the manager made for it.
bool PlacesGridDomain(const AbstrUnit* gridDomain, const TreeItem* holder) {
    return gridDomain && (Contains(holder, gridDomain) || (!gridDomain->GetTreeParent() && gridDomain->IsPassor()));
}

/// Whether the grid domain has no place but the one that the file gives it: it has no rule, whose result would
/// bring a projection of its own.
bool PlacedOnlyByFile(const AbstrUnit* gridDomain, const TreeItem* holder) {
    return PlacesGridDomain(gridDomain, holder) && !gridDomain->HasCalculatorOnceParentKnown();
}

} // namespace

const AbstrUnit* FindProjectionBaseUnit(const AbstrUnit* gridDomain, const TreeItem* holder) {
    if (!PlacesGridDomain(gridDomain, holder))
        return nullptr;
    SharedStr text = TreeItemPropertyValue(gridDomain, dialogDataPropDefPtr);
    if (text.empty() && holder != gridDomain)
        text = TreeItemPropertyValue(holder, dialogDataPropDefPtr);
    const AbstrUnit* base = nullptr;
    if (!text.empty()) {
        const TreeItem* from = gridDomain->GetTreeParent() ? gridDomain->GetTreeParent() : holder;
        base = AsUnit(from->FindItem(TokenID(text.c_str())));
    } else {
        const AbstrUnit* unit = AsUnit(holder);
        if (!unit)
            if (const AbstrDataItem* item = AsDataItem(holder))
                unit = item->GetAbstrDomainUnit();
        // A holder that only contains the grid: the file's coordinates are those that its GridData is laid in.
        if (!unit)
            if (const AbstrDataItem* item = GetGridDataItem(holder))
                unit = item->GetAbstrDomainUnit();
        // The grid domain's own projection is the place that an earlier look at the file gave it, not a base that
        // the configuration names: without a DialogData the file places it nowhere, as in a session that opens it
        // for the first time.
        if (unit && unit->GetProjection() && !(unit == gridDomain && PlacedOnlyByFile(gridDomain, holder)))
            base = AsUnit(dynamic_cast<const TreeItem*>(unit->GetProjection()->GetBaseUnit()));
    }
    if (!base || base->GetNrDims() != 2)
        return nullptr;
    base->UpdateMetaInfo();
    return base;
}

namespace {

// World files hold numbers with six decimals; a cell size or corner that six decimals do not give back exactly
// (cells of a fraction of a degree) gets the decimals it needs, so that reading the file places every cell where
// it was.
void AppendWorldFileNumber(std::string& text, double v) {
    // Written without regard to the locale, as readers expect a decimal point.
    char buffer[400];
    const std::to_chars_result six = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    double back = 0;
    if (six.ec == std::errc() && std::from_chars(buffer, six.ptr, back).ec == std::errc() && back == v) {
        text.append(buffer, six.ptr);
        return;
    }
    const std::to_chars_result exact = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    if (exact.ec == std::errc())
        text.append(buffer, exact.ptr);
    else
        AppendShortest(text, v);
}

} // namespace

void WriteWorldFile(const AbstrDataItem* item, WeakStr fileName) {
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    const IRect range = domain->GetRangeAsIRect();
    const Int32 r0 = range.first.first, c0 = range.first.second, r1 = range.second.first;
    // The signed factors and the centre of the first cell: the image is written with row 0 first, so a grid
    // whose rows run north gets a world file that says so. A grid without a projection has its first line at the
    // top, as a map draws it and as its ASCII export places it: its rows run south from the end row, cell size 1.
    DPoint factor{-1, 1}, offset{double(r0) + double(r1), 0};
    if (const UnitProjection* projection = domain->GetProjection()) {
        factor = projection->m_Factor;
        offset = projection->m_Offset;
    }
    const double a = factor.second;
    const double e = factor.first;
    const double c = offset.second + factor.second * (double(c0) + 0.5);
    const double f = offset.first + factor.first * (double(r0) + 0.5);
    std::string text;
    for (double v : {a, 0.0, 0.0, e, c, f}) {
        AppendWorldFileNumber(text, v);
        text += '\n';
    }
    FileOut out(fileName, StorageWriters());
    out.Write(text);
    out.Commit();
}

std::vector<SharedStr> ImageWorldFileNames(WeakStr imageName, const char* extension) {
    std::vector<SharedStr> names;
    const SharedStr besideName = replaceFileExtension(imageName.c_str(), extension);
    bool dangling = false;
    if (const SharedStr target = FollowLinks(imageName, dangling); !target.empty() && !dangling) {
        names.push_back(replaceFileExtension(target.c_str(), extension));
        // A world file beside the link that is itself a link to the one beside the target is that one.
        bool besideDangling = false;
        const SharedStr besideTarget = FollowLinks(besideName, besideDangling);
        if (ToNativePathText(besideName) == ToNativePathText(names.front()) ||
            (!besideTarget.empty() && ToNativePathText(besideTarget) == ToNativePathText(names.front())))
            return names;
    }
    names.push_back(besideName);
    return names;
}

const char* ImageWorldFileRole(WeakStr imageName, const char* extension, WeakStr file) {
    for (const SharedStr& name : ImageWorldFileNames(imageName, extension))
        if (ToNativePathText(name) == ToNativePathText(file))
            return "its world file";
    return nullptr;
}

SharedStr ImageWorldFileToRead(WeakStr imageName, const char* extension) {
    const std::vector<SharedStr> names = ImageWorldFileNames(imageName, extension);
    for (const SharedStr& name : names)
        if (IsFileOrDirAccessible(name))
            return name;
    return names.front();
}

void WriteImageWorldFile(const AbstrStorageManager& manager, const AbstrDataItem* item, const char* extension) {
    try {
        for (const SharedStr& name : ImageWorldFileNames(manager.GetNameStr(), extension))
            WriteWorldFile(item, name);
    } catch (const KelException& error) {
        DiscardWrittenFile(manager.GetNameStr(), StorageWriters());
        // The item is stored in the image: that is the file to name, whichever of the two refused.
        throwErrorF("Storage", "%s is not stored, as its world file is not: %s", manager.GetNameStr(),
                    error.GetAsText());
    } catch (...) {
        DiscardWrittenFile(manager.GetNameStr(), StorageWriters());
        throw;
    }
}

namespace {

/// The six numbers of a world file; how many of them were read.
int ReadWorldFileNumbers(WeakStr fileName, double (&v)[6]) {
    FileData file;
    int n = 0;
    if (file.Open(fileName, StorageWriters())) {
        const char* p = file.begin();
        for (; n != 6; ++n) {
            const char* stop = nullptr;
            v[n] = ReadScanfDouble(p, file.end(), &stop);
            if (stop == p)
                break;
            p = stop;
        }
    }
    return n;
}

// A cell size of 0 projects every cell onto one point; such a file is as damaged as one cut short.
bool PlacesCells(const double (&v)[6]) {
    const double a = v[0], e = v[3], c = v[4], f = v[5];
    return a != 0 && e != 0 && std::isfinite(a) && std::isfinite(e) && std::isfinite(c) && std::isfinite(f);
}

} // namespace

bool KeepsPlaceOfImage(const AbstrDataItem* item, std::optional<IPoint> imageSize) {
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    if (domain->GetProjection() || item->HasCalculator() || !imageSize)
        return false;
    return SizeT(imageSize->first) == domain->GetDimSize(0) && SizeT(imageSize->second) == domain->GetDimSize(1);
}

bool HasImageWorldFile(const AbstrStorageManager& manager, const char* extension) {
    double v[6];
    return ReadWorldFileNumbers(ImageWorldFileToRead(manager.GetNameStr(), extension), v) == 6 && PlacesCells(v);
}

void ReadWorldFile(const AbstrUnit* base, AbstrUnit* gridDomain, WeakStr fileName) {
    double v[6];
    if (ReadWorldFileNumbers(fileName, v) != 6)
        gridDomain->throwItemErrorF("Error reading geographic reference info from %s", fileName);
    if (!PlacesCells(v))
        gridDomain->throwItemErrorF("Error reading geographic reference info from %s: a cell size of 0 or no number",
                                    fileName);
    // The rows and columns of a grid follow the axes of its base: a raster turned or sheared against them would
    // have its cells put in other places than the file puts them.
    if (v[1] != 0 || v[2] != 0)
        gridDomain->throwItemErrorF("Error reading geographic reference info from %s: the rotation terms %g and %g "
                                    "turn the raster against the axes of %s, which a grid cannot follow",
                                    fileName, v[1], v[2], base->GetFullNameAsSpelt());
    const double a = v[0], e = v[3], c = v[4], f = v[5];
    base->UpdateMetaInfo();
    PlaceGridAsItsFile(base, gridDomain, DPoint(f - e / 2, c - a / 2), DPoint(e, a));
}

void PlaceGridAsItsFile(const AbstrUnit* base, AbstrUnit* gridDomain, DPoint firstCellCorner, DPoint factor) {
    // The file's first cell is read into the first cell of the grid domain's range, also where a range of the
    // script's own begins elsewhere than at (0, 0): that cell, not cell (0, 0), lies where the file puts its first
    // one, or every cell would be drawn and calculated some rows and columns away from its place.
    DPoint offset = firstCellCorner;
    if (gridDomain->HasConfiguredRange()) {
        const IRect range = gridDomain->GetRangeAsIRect();
        offset.first -= factor.first * double(range.first.first);
        offset.second -= factor.second * double(range.first.second);
    }
    SharedPtr<UnitProjection> projection(new UnitProjection(base, offset, factor));
    gridDomain->SetProjection(projection.get());
}

void SetGridRangeAndProjection(const TreeItem* holder, AbstrUnit* gridDomain, Int32 rows, Int32 cols, DPoint topLeft,
                               DPoint factor) {
    gridDomain->SetRangeAsIPoint(0, 0, rows, cols);
    if (const AbstrUnit* base = FindProjectionBaseUnit(gridDomain, holder)) {
        SharedPtr<UnitProjection> projection(new UnitProjection(base, topLeft, factor));
        gridDomain->SetProjection(projection.get());
    }
}

ViewPortInfoEx::ViewPortInfoEx(const TreeItem* storageHolder, const AbstrDataItem* item, unsigned tile,
                               bool mayCreate) {
    const AbstrUnit* gridDomain = GetCheckedGridDomain(item);
    const AbstrUnit* raster = FindGridDomain(storageHolder);
    // Only the grid that the manager makes for the file is the file's own; a grid domain configured in the holder
    // says itself where the file's cells lie.
    bool fileOwnGrid = false;
    if (!raster) {
        if (mayCreate) {
            AbstrStorageManager* manager = storageHolder->GetStorageManager();
            raster = manager ? manager->CreateGridDataDomain(storageHolder) : nullptr;
            fileOwnGrid = raster != nullptr;
        }
        if (!raster)
            raster = gridDomain;
    }
    Init(item, gridDomain, tile, raster, unsigned(-1), true, storageHolder, fileOwnGrid);
    SharedStr sql = TreeItemPropertyValue(item, sqlStringPropDefPtr);
    if (!sql.empty())
        m_CountColor = std::atoi(sql.c_str());
}

ViewPortInfoEx::ViewPortInfoEx(const TreeItem* context, const AbstrUnit* gridDomain, unsigned gridTile,
                               const AbstrUnit* rasterUnit, unsigned rasterTile) {
    Init(context, gridDomain, gridTile, rasterUnit, rasterTile, false);
}

void ViewPortInfoEx::Init(const TreeItem* context, const AbstrUnit* gridDomain, unsigned gridTile,
                          const AbstrUnit* rasterUnit, unsigned rasterTile, bool adjust, const TreeItem* storageHolder,
                          bool fileOwnGrid) {
    const ProjectionBaseUnit* gridBase = CompositeBase(gridDomain);
    const ProjectionBaseUnit* rasterBase = CompositeBase(rasterUnit);
    // Two unprojected grids are compatible: each is its own base, and both stand for cell coordinates.
    bool bothUnprojected = !gridDomain->GetProjection() && !rasterUnit->GetProjection();
    if (gridBase != rasterBase && !bothUnprojected)
        context->throwItemErrorF("ProjectionBase %s incompatible with ProjectionBase %s of GridDomain",
                                 BaseName(gridBase, gridDomain, storageHolder),
                                 BaseName(rasterBase, rasterUnit, storageHolder));
    rasterUnit->GetRangeAsIPoint(&m_RasterBegin.first, &m_RasterBegin.second, &m_RasterEnd.first, &m_RasterEnd.second,
                                 rasterTile);
    if (fileOwnGrid && bothUnprojected && rasterUnit != gridDomain)
        PlaceFileAtItsDomain(gridDomain->GetRangeAsIRect(), m_RasterBegin, m_RasterEnd);
    Transformation<double> r = CompositeTransform(rasterUnit);
    Transformation<double> g = CompositeTransform(gridDomain);
    if (r.m_Factor.first == 0 || r.m_Factor.second == 0)
        throwCheckFailed(__FILE__, __LINE__, "!fileRasterProj2World.IsSingular()");
    m_Offset = DPoint((g.m_Offset.first - r.m_Offset.first) / r.m_Factor.first,
                      (g.m_Offset.second - r.m_Offset.second) / r.m_Factor.second);
    m_Factor = DPoint(g.m_Factor.first / r.m_Factor.first, g.m_Factor.second / r.m_Factor.second);
    if (m_Factor.first == 0 || m_Factor.second == 0)
        throwKelErrD("Transformation: illegal singular factor");
    if (adjust) {
        // Raster positions count from the raster's first cell, also for a mirrored axis.
        m_Offset.first -= m_RasterBegin.first;
        m_Offset.second -= m_RasterBegin.second;
    }
    gridDomain->GetRangeAsIPoint(&m_GridBegin.first, &m_GridBegin.second, &m_GridEnd.first, &m_GridEnd.second,
                                 gridTile);
    m_CountColor = -1;
}

bool ViewPortInfoEx::IsIdentity() const {
    return m_GridBegin == m_RasterBegin && m_GridEnd == m_RasterEnd && m_Factor == DPoint(1, 1) &&
           m_Offset == DPoint(0, 0) && m_CountColor == -1;
}

void MarkReadOnlyUnlessIdentity(const TreeItem* storageHolder, AbstrDataItem* item, const ViewPortInfoEx& viewPort,
                                unsigned tile) {
    // A tile of a tiled domain covers a part of the raster by itself; what counts is the view of the whole domain.
    const bool identity = tile == c_AllTiles || item->GetAbstrDomainUnit()->GetNrTiles() <= 1
                              ? viewPort.IsIdentity()
                              : ViewPortInfoEx(storageHolder, item, c_AllTiles, true).IsIdentity();
    if (!identity && !StorageReadOnlyOf(item))
        storageReadOnlyPropDefPtr->SetValue(item, true);
}

void ProjectGridByWorldFile(const AbstrStorageManager& manager, const TreeItem* storageHolder, const TreeItem* curr,
                            WeakStr worldFileName) {
    if (curr != storageHolder || IsGridResultToWrite(storageHolder))
        return;
    if (!manager.DoesExist(storageHolder))
        return;
    AbstrUnit* gridDomain = GetGridDomain(storageHolder);
    if (const AbstrUnit* base = FindProjectionBaseUnit(gridDomain, storageHolder))
        ReadWorldFile(base, gridDomain, worldFileName);
    else
        ForgetGridPlacement(storageHolder, gridDomain);
}

void ForgetGridPlacement(const TreeItem* holder, const AbstrUnit* gridDomain) {
    if (!gridDomain)
        gridDomain = FindGridDomain(holder);
    if (PlacedOnlyByFile(gridDomain, holder) && gridDomain->GetProjection())
        const_cast<AbstrUnit*>(gridDomain)->SetProjection(nullptr);
}

} // namespace kel
