#include "storage/gdal/GdalGridSM.h"

#include "core/platform/FileSystem.h"
#include "core/platform/NativePath.h"
#include "core/streams/SafeFileWriter.h"
#include "core/values/Convert.h"
#include "formats/common/NoDataCells.h"
#include "storage/frame/GridStorage.h"
#include "storage/frame/ItemValues.h"
#include "storage/frame/StorageWriters.h"
#include "storage/gdal/GdalUse.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/storage/StorageClass.h"
#include "tree/units/UnitProjection.h"

#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kel {

namespace {

GdalUse s_Use(false);
[[maybe_unused]] const StorageClass* s_Registered = GdalGridSM::GetStaticClass();
// The old name of the kind makes the same managers.
StorageClass s_Alias(&GdalGridSM::Create, TokenID("ilwis"));

// Points are read from rasters of complex numbers: the real part first, the imaginary part second.
using GdalTypes = type_list<Int8, UInt8, UInt16, Int16, UInt32, Int32, UInt64, Int64, Float32, Float64, SPoint, IPoint,
                            FPoint, DPoint>;

template <typename T>
GDALDataType GdalTypeOf() {
    if constexpr (std::is_same_v<T, UInt8>)
        return GDT_Byte;
    else if constexpr (std::is_same_v<T, UInt16>)
        return GDT_UInt16;
    else if constexpr (std::is_same_v<T, Int16>)
        return GDT_Int16;
    else if constexpr (std::is_same_v<T, UInt32>)
        return GDT_UInt32;
    else if constexpr (std::is_same_v<T, Int32>)
        return GDT_Int32;
    else if constexpr (std::is_same_v<T, UInt64>)
        return GDT_UInt64;
    else if constexpr (std::is_same_v<T, Int64>)
        return GDT_Int64;
    else if constexpr (std::is_same_v<T, Float32>)
        return GDT_Float32;
    else if constexpr (std::is_same_v<T, Float64>)
        return GDT_Float64;
    else if constexpr (std::is_same_v<T, SPoint>)
        return GDT_CInt16;
    else if constexpr (std::is_same_v<T, IPoint>)
        return GDT_CInt32;
    else if constexpr (std::is_same_v<T, FPoint>)
        return GDT_CFloat32;
    else
        return GDT_CFloat64;
}

/// Whether the band holds bytes that its writer marked as signed.
bool HasSignedBytes(GDALRasterBandH band) {
    if (GDALGetRasterDataType(band) != GDT_Byte)
        return false;
    const char* pixelType = GDALGetMetadataItem(band, "PIXELTYPE", "IMAGE_STRUCTURE");
    return pixelType && std::string_view(pixelType) == "SIGNEDBYTE";
}

/// The part of the raster under a grid range, in pixels: the exact edges of the grid, which need not fall on pixel
/// edges, and the whole pixels that hold the centres of its cells, which are all that is read.
struct RasterWindow {
    double x0, y0, x1, y1;
    int xOff, yOff, xSize, ySize;
};

/// The window between the raster positions of the grid's edges (x0 < x1, y0 < y1) for cols x rows cells. A grid
/// whose edges reach a little beyond the raster still has the centres of its cells on it.
RasterWindow WindowBetween(double x0, double y0, double x1, double y1, Int32 cols, Int32 rows) {
    const double halfCol = (x1 - x0) / (2.0 * cols), halfRow = (y1 - y0) / (2.0 * rows);
    const int xOff = int(std::floor(x0 + halfCol)), yOff = int(std::floor(y0 + halfRow));
    const int xEnd = int(std::floor(x1 - halfCol)) + 1, yEnd = int(std::floor(y1 - halfRow)) + 1;
    return {x0, y0, x1, y1, xOff, yOff, xEnd - xOff, yEnd - yOff};
}

/// Reads the window into cols x rows cells of the type: each cell takes the pixel under its centre, also where the
/// cells are shifted or scaled against the pixels.
CPLErr ReadWindow(GDALRasterBandH band, const RasterWindow& w, void* cells, Int32 cols, Int32 rows, GDALDataType type) {
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = GRIORA_NearestNeighbour;
    extra.bFloatingPointWindowValidity = TRUE;
    extra.dfXOff = w.x0;
    extra.dfYOff = w.y0;
    extra.dfXSize = w.x1 - w.x0;
    extra.dfYSize = w.y1 - w.y0;
    return GDALRasterIOEx(band, GF_Read, w.xOff, w.yOff, w.xSize, w.ySize, cells, cols, rows, type, 0, 0, &extra);
}

/// Reads a window into Int8 cells. GDAL has no signed byte type of its own: bytes marked as signed are taken as they
/// are; other cells go through 16 bits, and those that Int8 cannot hold become undefined.
CPLErr ReadInt8Window(GDALRasterBandH band, const RasterWindow& w, Int8* cells, Int32 cols, Int32 rows) {
    if (HasSignedBytes(band))
        return ReadWindow(band, w, cells, cols, rows, GDT_Byte);
    std::vector<Int16> wide(std::size_t(rows) * std::size_t(cols));
    CPLErr result = ReadWindow(band, w, wide.data(), cols, rows, GDT_Int16);
    for (std::size_t i = 0; i != wide.size(); ++i) {
        const Int16 v = wide[i];
        cells[i] = v >= -127 && v <= 127 ? Int8(v) : UNDEFINED_VALUE<Int8>();
    }
    return result;
}

/// A signed byte as a cell of T, by the one conversion between value types: what T cannot hold, a negative number
/// in an unsigned type among them, is undefined. Complex cells take it as their real part. The byte is a number of
/// the raster, not an Int8 cell: -128 is as defined as the others, in a type that can hold it (the raster's no-data
/// value, if any, is marked after).
template <typename T>
T FromSignedByte(Int8 v) {
    const Int16 number = v;
    if constexpr (IsInList<T>(Points{})) {
        using C = typename T::field_type;
        const C real = convert<C>(number);
        return value_traits<C>::IsDefined(real) ? T(real, C(0)) : UNDEFINED_VALUE<T>();
    } else
        return convert<T>(number);
}

/// Reads a window of bytes marked as signed into cells of another type than Int8: GDAL would hand them over as
/// unsigned bytes, and -60 would come out as 196.
template <typename T>
CPLErr ReadSignedBytesInto(GDALRasterBandH band, const RasterWindow& w, T* cells, Int32 cols, Int32 rows) {
    std::vector<Int8> bytes(std::size_t(rows) * std::size_t(cols));
    CPLErr result = ReadWindow(band, w, bytes.data(), cols, rows, GDT_Byte);
    std::ranges::transform(bytes, cells, FromSignedByte<T>);
    return result;
}

/// Cells of an integer type that GDAL converted from pixels of another type: GDAL clamps what the type cannot hold,
/// so that a no-data pixel of -9999 in an unsigned grid, or -5, would come out as the defined value 0. The pixels
/// are read once more as they are, and a cell whose pixel is the band's no-data value, not a number or beyond the
/// type becomes undefined, as the one conversion between value types has it; the others keep GDAL's conversion.
template <typename T>
CPLErr MarkCellsBeyondTheType(GDALRasterBandH band, const RasterWindow& w, T* cells, Int32 cols, Int32 rows) {
    std::vector<Float64> pixels(std::size_t(rows) * std::size_t(cols));
    const CPLErr result = ReadWindow(band, w, pixels.data(), cols, rows, GDT_Float64);
    int hasNoData = 0;
    const double noData = GDALGetRasterNoDataValue(band, &hasNoData);
    constexpr double lowest = double(std::numeric_limits<T>::lowest()), highest = double(std::numeric_limits<T>::max());
    for (std::size_t i = 0; i != pixels.size(); ++i) {
        const double v = pixels[i];
        if ((hasNoData && v == noData) || !(v >= lowest && v <= highest))
            cells[i] = UNDEFINED_VALUE<T>();
    }
    return result;
}

struct Dataset {
    GDALDatasetH m_Handle = nullptr;
    ~Dataset() {
        if (m_Handle)
            GDALClose(m_Handle);
    }
};

void OpenRaster(const AbstrStorageManager* manager, Dataset& dataset) {
    SharedStr name = ConvertKelFileName(GetWorkingFileName(StorageWriters(), manager->GetNameStr(), FCM_ReadOnly));
    ClearGdalFailure();
    dataset.m_Handle =
        GDALOpenEx(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr, nullptr, nullptr);
    if (!dataset.m_Handle)
        throwGdalOpenError("gdal.grid", manager->GetNameStr());
    if (GDALGetRasterCount(dataset.m_Handle) < 1)
        throwGdalError(manager->GetNameStr(), "holds no raster band");
}

} // namespace

FileDateTime GdalGridSM::GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const {
    const FileDateTime own = AbstrGridStorageManager::GetLastChangeDateTime(storageHolder, relativeName);
    if (own == 0)
        return own;
    const SharedStr name = ConvertKelFileName(GetWorkingFileName(StorageWriters(), GetNameStr(), FCM_ReadOnly));
    return WithFilesBeside(own, GdalFilesBeside(name, GDAL_OF_RASTER));
}

bool GdalGridSM::ReadUnitRange(const TreeItem*, const AbstrUnit* unit) const {
    if (unit->GetNrDims() != 2)
        return false;
    Dataset dataset;
    OpenRaster(this, dataset);
    const_cast<AbstrUnit*>(unit)->SetRangeAsIPoint(0, 0, GDALGetRasterYSize(dataset.m_Handle),
                                                   GDALGetRasterXSize(dataset.m_Handle));
    return true;
}

void GdalGridSM::DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const {
    // Asking whether the holder is storable may bind it to another manager and let this one go: this one lives
    // until the update ends. A holder that is to be written keeps the projection of its own grid domain.
    const SharedPtr<const GdalGridSM> self(this);
    if (curr != storageHolder || IsGridResultToWrite(storageHolder) || !DoesExist(storageHolder))
        return;
    if (mode == SM_None) {
        ForgetGridPlacement(storageHolder);
        return;
    }
    AbstrUnit* gridDomain = GetGridDomain(storageHolder);
    const AbstrUnit* base = FindProjectionBaseUnit(gridDomain, storageHolder);
    if (!base) {
        ForgetGridPlacement(storageHolder, gridDomain);
        return;
    }
    Dataset dataset;
    OpenRaster(this, dataset);
    // A raster that records no geotransform lies as GDAL puts it then: pixel (row, col) at (row, col) of the base,
    // one unit per pixel.
    double gdalTr[6];
    if (GDALGetGeoTransform(dataset.m_Handle, gdalTr) != CE_None) {
        const double unplaced[6] = {0, 1, 0, 0, 0, 1};
        std::copy(std::begin(unplaced), std::end(unplaced), gdalTr);
    }
    // A rotated raster has no place in a grid whose rows and columns follow the axes of its base.
    KEL_CHECK(gdalTr[2] == 0);
    KEL_CHECK(gdalTr[4] == 0);
    PlaceGridAsItsFile(base, gridDomain, DPoint(gdalTr[3], gdalTr[0]), DPoint(gdalTr[5], gdalTr[1]));
    // The raster's coordinate system, as well-known text, describes the grid.
    const char* system = GDALGetProjectionRef(dataset.m_Handle);
    descrPropDefPtr->SetValue(gridDomain, SharedStr(system ? system : ""));
}

namespace {

/// The part of a view port's grid range whose cell centres lie on a raster of rows x cols pixels. The centres
/// run monotonically over the raster, so that part is one block.
ViewPortInfo CellsOnRaster(const ViewPortInfo& viewPort, int rasterRows, int rasterCols) {
    ViewPortInfo part = viewPort;
    const auto onRows = [&](Int32 r) { return viewPort.RasterRow(r) >= 0 && viewPort.RasterRow(r) < rasterRows; };
    const auto onCols = [&](Int32 c) { return viewPort.RasterCol(c) >= 0 && viewPort.RasterCol(c) < rasterCols; };
    Int32 r0 = 0, r1 = viewPort.NrRows(), c0 = 0, c1 = viewPort.NrCols();
    while (r0 < r1 && !onRows(r0))
        ++r0;
    while (r1 > r0 && !onRows(r1 - 1))
        --r1;
    while (c0 < c1 && !onCols(c0))
        ++c0;
    while (c1 > c0 && !onCols(c1 - 1))
        --c1;
    part.m_GridBegin = IPoint(viewPort.m_GridBegin.first + r0, viewPort.m_GridBegin.second + c0);
    part.m_GridEnd = IPoint(viewPort.m_GridBegin.first + r1, viewPort.m_GridBegin.second + c1);
    return part;
}

/// Reads the cells of the view port's grid range, all of whose centres lie on the raster, row after row.
template <typename T>
void ReadCells(WeakStr fileName, GDALRasterBandH band, const ViewPortInfo& viewPort, T* cells) {
    const Int32 rows = viewPort.NrRows(), cols = viewPort.NrCols();
    // The raster window under the grid range; a mirrored axis is read the right way round and turned after.
    double y0 = viewPort.m_Offset.first + viewPort.m_Factor.first * viewPort.m_GridBegin.first;
    double y1 = viewPort.m_Offset.first + viewPort.m_Factor.first * viewPort.m_GridEnd.first;
    double x0 = viewPort.m_Offset.second + viewPort.m_Factor.second * viewPort.m_GridBegin.second;
    double x1 = viewPort.m_Offset.second + viewPort.m_Factor.second * viewPort.m_GridEnd.second;
    const bool flipRows = y1 < y0, flipCols = x1 < x0;
    if (flipRows)
        std::swap(y0, y1);
    if (flipCols)
        std::swap(x0, x1);
    const RasterWindow window = WindowBetween(x0, y0, x1, y1, cols, rows);
    ClearGdalFailure();
    CPLErr read;
    if constexpr (std::is_same_v<T, Int8>)
        read = ReadInt8Window(band, window, cells, cols, rows);
    else if (HasSignedBytes(band))
        read = ReadSignedBytesInto(band, window, cells, cols, rows);
    else {
        read = ReadWindow(band, window, cells, cols, rows, GdalTypeOf<T>());
        if constexpr (std::is_integral_v<T>)
            if (read == CE_None && GDALGetRasterDataType(band) != GdalTypeOf<T>())
                read = MarkCellsBeyondTheType(band, window, cells, cols, rows);
    }
    if (read != CE_None || TakeGdalFailure())
        throwGdalError(fileName, "the raster cannot be read");
    int hasNoData = 0;
    const double noData = GDALGetRasterNoDataValue(band, &hasNoData);
    if (hasNoData)
        MarkNoDataCells(cells, std::size_t(rows) * std::size_t(cols), noData);
    if (flipRows)
        for (Int32 r = 0; r < rows / 2; ++r)
            std::swap_ranges(cells + std::size_t(r) * cols, cells + std::size_t(r + 1) * cols,
                             cells + std::size_t(rows - 1 - r) * cols);
    if (flipCols)
        for (Int32 r = 0; r != rows; ++r)
            std::reverse(cells + std::size_t(r) * cols, cells + std::size_t(r + 1) * cols);
}

} // namespace

bool GdalGridSM::ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) {
    ViewPortInfoEx viewPort(storageHolder, item, tile, true);
    MarkReadOnlyUnlessIdentity(storageHolder, item, viewPort, tile);
    if (viewPort.IsCounting())
        item->throwItemError("gdal.grid cannot count the pixels of a colour");
    Dataset dataset;
    OpenRaster(this, dataset);
    // A grid holds one value per cell: a raster of several bands has no one band that stands for it.
    if (GDALGetRasterCount(dataset.m_Handle) != 1)
        throwCheckFailed(__FILE__, __LINE__, "m_hDS->GetRasterCount() == 1");
    GDALRasterBandH band = GDALGetRasterBand(dataset.m_Handle, 1);
    const Int32 rows = viewPort.NrRows(), cols = viewPort.NrCols();
    // The cells whose centres lie on the raster form one block of the grid range; the others, of a grid that
    // reaches beyond the raster, have no pixel and are undefined.
    const ViewPortInfo onRaster =
        CellsOnRaster(viewPort, GDALGetRasterYSize(dataset.m_Handle), GDALGetRasterXSize(dataset.m_Handle));
    const Int32 innerRows = onRaster.NrRows(), innerCols = onRaster.NrCols();
    // A grid beside the raster has been placed where the raster is not: that is said, not read as nothing. A tile
    // of a grid that does lie on the raster may well lie beside it.
    if ((innerRows == 0 || innerCols == 0) && rows != 0 && cols != 0) {
        const ViewPortInfoEx whole(storageHolder, item, unsigned(-1), true);
        const ViewPortInfo any =
            CellsOnRaster(whole, GDALGetRasterYSize(dataset.m_Handle), GDALGetRasterXSize(dataset.m_Handle));
        if (any.NrRows() == 0 || any.NrCols() == 0)
            throwGdalError(GetNameStr(), "the raster cannot be read");
    }
    DispatchValueType<GdalTypes>(item, "GridData", [&]<typename T>(type_tag<T>) {
        T* cells = TileData<T>(item, tile);
        if (rows == 0 || cols == 0)
            return;
        if (innerRows == rows && innerCols == cols) {
            ReadCells(GetNameStr(), band, onRaster, cells);
            return;
        }
        std::fill(cells, cells + std::size_t(rows) * std::size_t(cols), UNDEFINED_VALUE<T>());
        if (innerRows == 0 || innerCols == 0)
            return;
        std::vector<T> inner(std::size_t(innerRows) * std::size_t(innerCols));
        ReadCells(GetNameStr(), band, onRaster, inner.data());
        const std::size_t firstRow = std::size_t(onRaster.m_GridBegin.first - viewPort.m_GridBegin.first);
        const std::size_t firstCol = std::size_t(onRaster.m_GridBegin.second - viewPort.m_GridBegin.second);
        for (std::size_t r = 0; r != std::size_t(innerRows); ++r)
            std::copy_n(inner.data() + r * innerCols, innerCols, cells + (firstRow + r) * cols + firstCol);
    });
    return true;
}

// Nothing is written to a raster: an item that is to be stored in it, its grid or another one below the holder,
// is refused rather than reported as stored.
bool GdalGridSM::WriteDataItem(const TreeItem*, const AbstrDataItem* item) {
    item->throwItemErrorF("%s: gdal.grid storages are read only", GetName());
}

} // namespace kel
