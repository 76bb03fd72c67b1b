// Each storage kind read through a script, and each writable one written by a script and read back by another
// reader: our own for the formats, GDAL for rasters.
#include "storage/StorageScripts.h"
#include "support/LoggedComplaints.h"
#include "support/ScriptModel.h"

#include "storage/OgrSources.h"
#include "support/SourceFolder.h"

#include "formats/FormatTestSupport.h"
#include "formats/ShapeFileBytes.h"

#include "core/api/Objects.h"
#include "core/api/Services.h"
#include "core/streams/SafeFileWriter.h"
#include "core/text/Format.h"
#include "formats/asc/AsciiImp.h"
#include "formats/bmp/BmpImp.h"
#include "formats/dbf/DbfImpl.h"
#include "formats/odbc/OdbcImp.h"
#include "formats/shp/ShpImp.h"
#include "formats/tif/TifImp.h"
#include "storage/api/BmpColors.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#include <ogr_api.h>
#include <tiffio.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <numeric>
#include <thread>
#include <utility>

#include <unistd.h>

using namespace kel;
using namespace kel::test;

namespace {

constexpr double U = -9999; // how the data functions give an undefined value

const char* const c_World = "unit<DPoint> World: Range = \"[{0, 0}, {1000, 1000})\";\n";

/// A raster of 3 x 4 cells with one undefined cell, as GDAL writes it, georeferenced at (1000, 0) with cells of 10.
std::vector<double> WriteGdalRaster(const std::string& path, const char* driver, GDALDataType type,
                                    double rowFactor = -10, double top = 1000) {
    GDALAllRegister();
    std::vector<double> cells = {1, 2, 3, 4, 5, U, 7, 8, 9, 10, 11, 12};
    GDALDatasetH memory = GDALCreate(GDALGetDriverByName("MEM"), "", 4, 3, 1, type, nullptr);
    double transform[6] = {0, 10, 0, top, 0, rowFactor};
    GDALSetGeoTransform(memory, transform);
    GDALRasterBandH band = GDALGetRasterBand(memory, 1);
    GDALSetRasterNoDataValue(band, U);
    EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, 0, 4, 3, cells.data(), 4, 3, GDT_Float64, 0, 0), CE_None);
    const char* options[] = {"TFW=YES", "TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", nullptr};
    GDALDatasetH copy =
        GDALCreateCopy(GDALGetDriverByName(driver), path.c_str(), memory, false,
                       std::string(driver) == "GTiff" ? const_cast<char**>(options) : nullptr, nullptr, nullptr);
    EXPECT_NE(copy, nullptr);
    GDALClose(copy);
    GDALClose(memory);
    return cells;
}

/// The first band of a raster as GDAL reads it, and its geotransform.
std::vector<double> ReadGdalRaster(const std::string& path, double* transform) {
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    EXPECT_NE(dataset, nullptr) << path;
    if (!dataset)
        return {};
    int cols = GDALGetRasterXSize(dataset), rows = GDALGetRasterYSize(dataset);
    std::vector<double> cells(std::size_t(rows) * cols);
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, cols, rows, cells.data(), cols, rows,
                           GDT_Float64, 0, 0),
              CE_None);
    if (transform)
        GDALGetGeoTransform(dataset, transform);
    GDALClose(dataset);
    return cells;
}

std::string Grid(const std::string& path, const char* kind, const char* type) {
    return std::string(c_World) + "unit<SPoint> G: StorageName = \"" + path + "\", StorageType = \"" + kind +
           "\", DialogData = \"World\" { attribute<" + type + "> GridData; }\n";
}

struct RasterCase {
    const char* name;
    const char* driver;
    const char* kind;
    const char* type;
    GDALDataType gdalType;
    bool writable;
};

class RasterKinds : public ::testing::TestWithParam<RasterCase> {};

INSTANTIATE_TEST_SUITE_P(Kinds, RasterKinds,
                         ::testing::Values(RasterCase{"g.asc", "AAIGrid", "asc", "Float32", GDT_Float32, true},
                                           RasterCase{"g.tif", "GTiff", "tif", "Int16", GDT_Int16, true},
                                           RasterCase{"g.img", "HFA", "gdal.grid", "Float64", GDT_Float64, false}),
                         [](const auto& info) { return std::string(info.param.kind).substr(0, 3); });

// What GDAL writes is read with its size, values and position; what the script writes GDAL reads the same.
TEST_P(RasterKinds, GdalFilesAreReadAndWrittenBack) {
    const RasterCase& c = GetParam();
    TempFolder folder;
    std::vector<double> cells = WriteGdalRaster(folder / c.name, c.driver, c.gdalType);
    ScriptModel script(folder);
    std::string out = folder / (std::string("out.") + (c.writable ? c.name + 2 : "tif"));
    script.Load(Grid(folder / c.name, c.kind, c.type) + "attribute<" + c.type +
                "> Out (G): Expr = \"G/GridData\", StorageName = \"" + out + "\";\n");
    EXPECT_EQ(script.Count("G"), 12u);
    EXPECT_EQ(script.Values("G/GridData"), cells);
    ASSERT_EQ(script.Update("Out"), "");
    script.Close();
    double transform[6] = {};
    EXPECT_EQ(ReadGdalRaster(out, transform), cells);
    EXPECT_EQ(std::vector<double>(transform, transform + 6), (std::vector<double>{0, 10, 0, 1000, 0, -10}));
}

// GDAL has no signed byte type: bytes marked as signed are read as they are, and a wider raster's cells that Int8
// cannot hold are undefined. Read into another type, a signed byte keeps its sign, and a type that cannot hold it
// gets its undefined value rather than the unsigned byte.
// A raster turned against the axes, whose world file GDAL writes with its rotation terms, has no grid that holds its
// cells in their places: the TIFF storage that reads the world file and the GDAL storage refuse it alike.
TEST(RasterKinds, ARotatedRasterIsRefusedInsteadOfPlacedUnturned) {
    TempFolder folder;
    GDALAllRegister();
    const char* options[] = {"TFW=YES", nullptr};
    GDALDatasetH raster = GDALCreate(GDALGetDriverByName("GTiff"), (folder / "r.tif").c_str(), 4, 3, 1, GDT_Int16,
                                     const_cast<char**>(options));
    ASSERT_NE(raster, nullptr);
    double transform[6] = {100, 10, 2, 500, 3, -10};
    GDALSetGeoTransform(raster, transform);
    std::int16_t cells[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(raster, 1), GF_Write, 0, 0, 4, 3, cells, 4, 3, GDT_Int16, 0, 0), CE_None);
    GDALClose(raster);
    ASSERT_EQ(ReadAll(folder / "r.tfw").substr(0, 3), "10.") << "GDAL wrote no world file";
    for (const char* kind : {"tif", "gdal.grid"}) {
        ScriptModel script(folder);
        script.Load(Grid(folder / "r.tif", kind, "Int16"));
        const std::string error = script.Failure("G/GridData");
        EXPECT_EQ(script.Values("G/GridData"), std::vector<double>{}) << kind;
        if (std::string(kind) == "tif")
            EXPECT_NE(error.find("Error reading geographic reference info from " + (folder / "r.tfw") +
                                 ": the rotation terms 3 and 2 turn the raster"),
                      std::string::npos)
                << error;
        else
            EXPECT_NE(error.find("gdalTr[2] == 0"), std::string::npos) << error;
    }
}

// A raster that records no place lies where GDAL puts such a raster, one unit of the base per pixel from the origin,
// as one that records that transform does: DialogData places its grid all the same.
TEST(RasterKinds, AGdalRasterWithoutGeotransformLiesAtTheOriginInUnitCells) {
    TempFolder folder;
    GDALAllRegister();
    std::int16_t cells[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (const char* name : {"none.tif", "unit.tif"}) {
        GDALDatasetH raster =
            GDALCreate(GDALGetDriverByName("GTiff"), (folder / name).c_str(), 4, 3, 1, GDT_Int16, nullptr);
        ASSERT_NE(raster, nullptr);
        if (std::string(name) == "unit.tif") {
            double transform[6] = {0, 1, 0, 0, 0, 1};
            GDALSetGeoTransform(raster, transform);
        }
        EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(raster, 1), GF_Write, 0, 0, 4, 3, cells, 4, 3, GDT_Int16, 0, 0),
                  CE_None);
        GDALClose(raster);
    }
    for (const char* name : {"none.tif", "unit.tif"}) {
        SCOPED_TRACE(name);
        ScriptModel script(folder);
        script.Load(Grid(folder / name, "gdal.grid", "Int16") +
                    "parameter<String> Base: Expr = \"PropValue(GetProjectionBase(G), 'name')\";\n"
                    "parameter<DPoint> Factor: Expr = \"GetProjectionFactor(G)\";\n"
                    "parameter<DPoint> Offset: Expr = \"GetProjectionOffset(G)\";\n");
        EXPECT_EQ(script.Texts("Base"), std::vector<std::string>{"World"});
        EXPECT_EQ(script.Texts("Factor"), std::vector<std::string>{"{1, 1}"});
        EXPECT_EQ(script.Texts("Offset"), std::vector<std::string>{"{0, 0}"});
        EXPECT_EQ(script.Values("G/GridData"), std::vector<double>(std::begin(cells), std::end(cells)));
        EXPECT_EQ(script.TakeErrors(), "");
    }
}

/// A grid of its own over the raster that WriteGdalRaster wrote at r.tif, of `rows` x `cols` cells of 4 columns wide
/// and rows of 4 running south (`rowFactor` -4) or north (4), whose cell (0, 0) begins at `corner`: each storage kind
/// that reads the raster gives every cell the pixel under its centre where that lies on the raster and an undefined
/// cell elsewhere, read whole and in tiles of 3 x 4 cells.
void ExpectThePixelsUnderTheCellCentres(const TempFolder& folder, const std::vector<double>& pixels, double rowFactor,
                                        DPoint corner, int rows, int cols) {
    std::vector<double> expected;
    for (int r = 0; r != rows; ++r)
        for (int c = 0; c != cols; ++c) {
            const double below = 1000 - (corner.first + rowFactor * (r + 0.5)), right = corner.second + 4 * (c + 0.5);
            const int row = int(std::floor(below / 10)), col = int(std::floor(right / 10));
            const bool on = row >= 0 && row < 3 && col >= 0 && col < 4;
            expected.push_back(on ? pixels[std::size_t(row) * 4 + std::size_t(col)] : U);
        }
    double sum = 0;
    std::size_t defined = 0;
    for (double v : expected)
        if (v != U) {
            sum += v;
            ++defined;
        }
    for (const char* kind : {"tif", "gdal.grid"}) {
        SCOPED_TRACE(testing::Message() << kind << " from " << corner.first << ", " << corner.second << " rows of "
                                        << rowFactor);
        ScriptModel script(folder);
        const std::string read = "StorageName = \"" + (folder / "r.tif") + "\", StorageType = \"" + kind +
                                 "\", StorageReadOnly = \"True\";\n";
        script.Load(std::string(c_World) + "unit<SPoint> Cells: Expr = \"range(gridset(World, point(" +
                    std::to_string(rowFactor) + ", 4.0, World), point(" + std::to_string(corner.first) + ", " +
                    std::to_string(corner.second) + ", World), SPoint), point(Int16(0), Int16(0)), point(Int16(" +
                    std::to_string(rows) + "), Int16(" + std::to_string(cols) + ")))\";\n" +
                    "attribute<Float64> Read (Cells): " + read +
                    "unit<SPoint> Tiled: Expr = \"TiledUnit(point(Int16(3), Int16(4), Cells))\";\n"
                    "attribute<Float64> ReadTiled (Tiled): " +
                    read +
                    "parameter<Float64> TiledSum: Expr = \"sum(ReadTiled)\";\n"
                    "parameter<UInt32> TiledCount: Expr = \"count(ReadTiled)\";\n");
        EXPECT_EQ(script.Values("Read"), expected) << script.Failure("Read");
        EXPECT_EQ(script.Values("TiledSum"), std::vector<double>{sum}) << script.Failure("TiledSum");
        EXPECT_EQ(script.Values("TiledCount"), std::vector<double>{double(defined)});
    }
}

// A grid of its own, shifted and scaled against a raster, takes in every cell the pixel under the cell's centre,
// whichever storage reads the raster: cells of 4 over pixels of 10 from (1000, 0), so that the grid's edges fall
// inside pixels and cells of one pixel number 2 or 3. The second grid's edges reach a little beyond the raster's,
// the centres of its cells do not.
TEST(RasterKinds, AGridShiftedAndScaledAgainstARasterTakesThePixelUnderEachCellsCentre) {
    TempFolder folder;
    const std::vector<double> pixels = WriteGdalRaster(folder / "r.tif", "GTiff", GDT_Float64);
    ScriptModel::LoadSpatialOperators(); // for point()
    for (const DPoint corner : {DPoint(999, 1), DPoint(1001, -1)})
        ExpectThePixelsUnderTheCellCentres(folder, pixels, -4, corner, 7, 9);
}

// A grid that reaches beyond the raster, on any side and with its rows either way, has the pixel under the centre
// of each cell that lies on the raster and undefined cells elsewhere, whichever storage reads it; in tiles, those of
// the last columns lie wholly beside the raster. The raster covers rows 970 to 1000 and columns 0 to 40; no centre
// falls on the edge of a pixel.
TEST(RasterKinds, CellsWhoseCentresLieBeyondTheRasterAreUndefined) {
    TempFolder folder;
    const std::vector<double> pixels = WriteGdalRaster(folder / "r.tif", "GTiff", GDT_Float64);
    ScriptModel::LoadSpatialOperators(); // for point()
    ExpectThePixelsUnderTheCellCentres(folder, pixels, -4, DPoint(1009, -7), 9, 14);
    ExpectThePixelsUnderTheCellCentres(folder, pixels, 4, DPoint(967, -7), 9, 14);
}

// A gdal.grid read that yields no cells fails the grid, on every update, instead of leaving it as it was and calling
// that done: a damaged file whose pixels GDAL cannot read, a grid placed wholly beside the raster, a count of the
// pixels of a colour and a grid item over a unit that is no grid.
TEST(RasterKinds, AGdalReadThatGivesNoCellsFailsTheGrid) {
    TempFolder folder;
    GDALAllRegister();
    {
        const int side = 64;
        GDALDatasetH raster = GDALCreate(GDALGetDriverByName("GTiff"), (folder / "damaged.tif").c_str(), side, side, 1,
                                         GDT_Float32, nullptr);
        ASSERT_NE(raster, nullptr);
        std::vector<float> cells(std::size_t(side) * side, 1.5f);
        EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(raster, 1), GF_Write, 0, 0, side, side, cells.data(), side, side,
                               GDT_Float32, 0, 0),
                  CE_None);
        GDALClose(raster);
        std::filesystem::resize_file(folder / "damaged.tif", std::filesystem::file_size(folder / "damaged.tif") / 2);
    }
    WriteGdalRaster(folder / "r.tif", "GTiff", GDT_Float64);
    ScriptModel::LoadSpatialOperators(); // for point()
    const std::string raster = "StorageName = \"" + (folder / "r.tif") + "\", StorageType = \"gdal.grid\"";
    ScriptModel script(folder);
    script.Load(std::string(c_World) + "unit<SPoint> Damaged: StorageName = \"" + (folder / "damaged.tif") +
                "\", StorageType = \"gdal.grid\" { attribute<Float32> GridData; }\n"
                "unit<SPoint> Beside: Expr = \"range(gridset(World, point(-10.0, 10.0), point(500.0, 500.0), "
                "SPoint), point(Int16(0), Int16(0)), point(Int16(2), Int16(2)))\";\n"
                "container Away: " +
                raster + ", DialogData = \"World\" { attribute<Float64> GridData (Beside); }\n" +
                "unit<SPoint> Counted: " + raster + " { attribute<UInt32> GridData: SqlString = \"1\"; }\n" +
                "unit<UInt32> Few: nrofrows = 2;\ncontainer NotAGrid: " + raster +
                " { attribute<Float64> GridData (Few); }\n");
    ASSERT_EQ(script.Count("Damaged"), 64u * 64u) << "the damaged raster still tells its size";
    const struct {
        const char* item;
        const char* refusal;
    } cases[] = {
        {"Damaged/GridData", "the raster cannot be read"},
        {"Away/GridData", "the raster cannot be read"},
        {"Counted/GridData", "gdal.grid cannot count the pixels of a colour"},
        {"NotAGrid/GridData", "ViewPortInfo expected a GridDataItem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        for (int update = 0; update != 2; ++update) {
            const std::string failure = script.Update(c.item);
            EXPECT_NE(failure.find(c.refusal), std::string::npos) << failure;
            EXPECT_TRUE(KEL_TreeItem_IsFailed(script.Item(c.item)));
        }
        EXPECT_EQ(script.Values(c.item), std::vector<double>{});
    }
}

TEST(RasterKinds, GdalRastersAreReadIntoSignedBytes) {
    TempFolder folder;
    GDALAllRegister();
    const char* signedBytes[] = {"PIXELTYPE=SIGNEDBYTE", nullptr};
    GDALDatasetH raster = GDALCreate(GDALGetDriverByName("GTiff"), (folder / "s.tif").c_str(), 4, 1, 1, GDT_Byte,
                                     const_cast<char**>(signedBytes));
    ASSERT_NE(raster, nullptr);
    std::uint8_t bytes[] = {0xFE, 5, 0x81, 0x80}; // -2, 5, -127, -128
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(raster, 1), GF_Write, 0, 0, 4, 1, bytes, 4, 1, GDT_Byte, 0, 0), CE_None);
    GDALClose(raster);
    raster = GDALCreate(GDALGetDriverByName("GTiff"), (folder / "w.tif").c_str(), 3, 1, 1, GDT_Int16, nullptr);
    ASSERT_NE(raster, nullptr);
    std::int16_t shorts[] = {300, -5, -200};
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(raster, 1), GF_Write, 0, 0, 3, 1, shorts, 3, 1, GDT_Int16, 0, 0), CE_None);
    GDALClose(raster);
    ScriptModel script(folder);
    script.Load("unit<SPoint> S: StorageName = \"" + (folder / "s.tif") +
                "\", StorageType = \"gdal.grid\" { attribute<Int8> GridData; }\n"
                "unit<SPoint> W: StorageName = \"" +
                (folder / "w.tif") + "\", StorageType = \"gdal.grid\" { attribute<Int8> GridData; }\n");
    // -128 is the undefined value of Int8 itself.
    EXPECT_EQ(script.Values("S/GridData"), (std::vector<double>{-2, 5, -127, U})) << script.Failure("S/GridData");
    EXPECT_EQ(script.Values("W/GridData"), (std::vector<double>{U, -5, U})) << script.Failure("W/GridData");
    script.Close();

    struct Wider {
        const char* type;
        std::vector<double> expected;
    };
    // A wider type that holds -128 has it, as GDAL reads it: the byte is a number of the raster, not an Int8 cell.
    const Wider wider[] = {
        {"UInt8", {U, 5, U, U}},        {"UInt16", {U, 5, U, U}},         {"UInt32", {U, 5, U, U}},
        {"UInt64", {U, 5, U, U}},       {"Int16", {-2, 5, -127, -128}},   {"Int32", {-2, 5, -127, -128}},
        {"Int64", {-2, 5, -127, -128}}, {"Float32", {-2, 5, -127, -128}}, {"Float64", {-2, 5, -127, -128}}};
    for (const Wider& w : wider) {
        ScriptModel typed(folder);
        typed.Load("unit<SPoint> S: StorageName = \"" + (folder / "s.tif") +
                   "\", StorageType = \"gdal.grid\" { attribute<" + w.type + "> GridData; }\n");
        EXPECT_EQ(typed.Values("S/GridData"), w.expected) << w.type << " " << typed.Failure("S/GridData");
    }
}

// GDAL clamps a pixel that the grid's type cannot hold: read into an unsigned grid, the no-data pixel -9999 and the
// pixel -5 of a 16-bit raster came out as the defined value 0. They are undefined, as 300 is in an 8-bit grid; a
// type that holds them keeps them, and the no-data pixel is undefined in every type.
TEST(RasterKinds, APixelThatTheGridsTypeCannotHoldIsUndefinedAlsoWhereItIsTheNoDataValue) {
    TempFolder folder;
    GDALAllRegister();
    GDALDatasetH raster =
        GDALCreate(GDALGetDriverByName("GTiff"), (folder / "n.tif").c_str(), 3, 2, 1, GDT_Int16, nullptr);
    ASSERT_NE(raster, nullptr);
    std::int16_t shorts[] = {7, -9999, 300, -5, 0, 254};
    EXPECT_EQ(GDALSetRasterNoDataValue(GDALGetRasterBand(raster, 1), -9999), CE_None);
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(raster, 1), GF_Write, 0, 0, 3, 2, shorts, 3, 2, GDT_Int16, 0, 0), CE_None);
    GDALClose(raster);
    struct Typed {
        const char* type;
        std::vector<double> expected;
    };
    const Typed typed[] = {{"UInt8", {7, U, U, U, 0, 254}},    {"UInt16", {7, U, 300, U, 0, 254}},
                           {"UInt32", {7, U, 300, U, 0, 254}}, {"UInt64", {7, U, 300, U, 0, 254}},
                           {"Int8", {7, U, U, -5, 0, U}},      {"Int16", {7, U, 300, -5, 0, 254}},
                           {"Int32", {7, U, 300, -5, 0, 254}}, {"Float32", {7, U, 300, -5, 0, 254}}};
    for (const Typed& t : typed) {
        ScriptModel script(folder);
        script.Load("unit<SPoint> N: StorageName = \"" + (folder / "n.tif") +
                    "\", StorageType = \"gdal.grid\" { attribute<" + t.type + "> GridData; }\n");
        EXPECT_EQ(script.Values("N/GridData"), t.expected) << t.type << " " << script.Failure("N/GridData");
    }
}

/// A raster of 2 x 3 complex cells (k + 0.5, -k) at (0, 0) with cells of 1, written by GDAL as a tiff with the
/// given row rotation and coordinate system.
void WriteComplexRaster(const std::string& path, double rotation, const char* system) {
    GDALAllRegister();
    std::vector<float> cells;
    for (int k = 0; k != 6; ++k) {
        cells.push_back(float(k) + 0.5f);
        cells.push_back(float(-k));
    }
    GDALDatasetH raster = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 3, 2, 1, GDT_CFloat32, nullptr);
    ASSERT_NE(raster, nullptr);
    double transform[6] = {0, 1, rotation, 2, 0, -1};
    GDALSetGeoTransform(raster, transform);
    GDALSetProjection(raster, system);
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(raster, 1), GF_Write, 0, 0, 3, 2, cells.data(), 3, 2, GDT_CFloat32, 0, 0),
              CE_None);
    GDALClose(raster);
}

// Complex cells are read as points, real part first; the raster's coordinate system describes its grid, and a
// rotated raster is refused rather than read as if it were upright.
TEST(RasterKinds, GdalComplexRastersAreReadAsPointsOfTheirPlace) {
    TempFolder folder;
    const char* wgs84 = "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
                        "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]";
    WriteComplexRaster(folder / "c.tif", 0, wgs84);
    WriteComplexRaster(folder / "r.tif", 0.25, wgs84);
    ScriptModel script(folder);
    script.Load(Grid(folder / "c.tif", "gdal.grid", "FPoint") + "unit<SPoint> D: StorageName = \"" +
                (folder / "c.tif") +
                "\", StorageType = \"gdal.grid\", DialogData = \"World\" { attribute<DPoint> GridData; }\n"
                "unit<SPoint> S: StorageName = \"" +
                (folder / "c.tif") +
                "\", StorageType = \"gdal.grid\", DialogData = \"World\" { attribute<SPoint> GridData; }\n"
                "unit<SPoint> R: StorageName = \"" +
                (folder / "r.tif") +
                "\", StorageType = \"gdal.grid\", DialogData = \"World\" { attribute<FPoint> GridData; }\n"
                "unit<SPoint> N: StorageName = \"" +
                (folder / "r.tif") +
                "\", StorageType = \"gdal.grid\", DialogData = \"World\", SyncMode = \"None\" "
                "{ attribute<FPoint> GridData; }\n");
    const std::vector<std::string> points = {"{0.5, 0}",  "{1.5, -1}", "{2.5, -2}",
                                             "{3.5, -3}", "{4.5, -4}", "{5.5, -5}"};
    EXPECT_EQ(script.Texts("G/GridData"), points);
    EXPECT_EQ(script.Texts("D/GridData"), points);
    // A complex raster of floats read into 16-bit points: GDAL rounds each part.
    EXPECT_EQ(script.Texts("S/GridData").size(), 6u);
    EXPECT_EQ(script.Texts("S/GridData")[5], "{6, -5}");
    const KEL_PropDef* descr = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "Descr");
    const KEL_IString* text =
        KEL_PropDef_GetValueAsIString(descr, reinterpret_cast<const KEL_Object*>(script.Item("G")));
    EXPECT_NE(std::string(KEL_IString_AsCharPtr(text)).find("WGS 84"), std::string::npos)
        << KEL_IString_AsCharPtr(text);
    KEL_IString_Release(text);
    EXPECT_NE(script.Failure("R/GridData").find("gdalTr[2] == 0"), std::string::npos) << script.Failure("R/GridData");
    // Under the sync mode "None" the grid gets neither projection nor description from the raster.
    EXPECT_EQ(script.Texts("N/GridData"), points);
    EXPECT_EQ(script.Property("N", "Descr"), "");
}

// A rule over the cells that is asked for first reads the grid's unit from the file in the midst of reading its
// cells; the cells must survive that.
TEST_P(RasterKinds, ATotalAskedForFirstReadsTheCells) {
    const RasterCase& c = GetParam();
    TempFolder folder;
    std::vector<double> cells = WriteGdalRaster(folder / c.name, c.driver, c.gdalType);
    ScriptModel script(folder);
    script.Load(Grid(folder / c.name, c.kind, c.type) +
                "parameter<Float64> Total: Expr = \"sum(Float64(G/GridData))\";\n");
    double total = 0;
    for (double cell : cells)
        total += cell == -9999 ? 0 : cell; // the sum leaves undefined cells out
    EXPECT_EQ(script.Values("Total"), std::vector<double>{total});
}

// Truth values and values of 2 and 4 bits are stored as images of that depth; GDAL reads them, and so do we.
TEST(RasterKinds, PackedGridsAreWrittenAtTheirOwnDepth) {
    TempFolder folder;
    ScriptModel script(folder);
    script.Load(std::string(c_World) +
                "unit<SPoint> G: Range = \"[{0, 0}, {3, 5})\";\n"
                "attribute<UInt32> Index (G): [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14];\n" +
                StoredAttribute("Bool", "Odd", "G", "Index % 2 == 1", folder / "odd.tif") +
                StoredAttribute("UInt4", "Low", "G", "UInt4(Index % 16)", folder / "low.tif"));
    ASSERT_NO_FATAL_FAILURE(WriteAndClose(script, {"Odd", "Low"}));
    std::vector<double> odd, low;
    for (int i = 0; i != 15; ++i) {
        odd.push_back(i % 2);
        low.push_back(i % 16);
    }
    EXPECT_EQ(ReadGdalRaster(folder / "odd.tif", nullptr), odd);
    EXPECT_EQ(ReadGdalRaster(folder / "low.tif", nullptr), low);

    ScriptModel back(folder);
    back.Load(std::string(c_World) + "unit<SPoint> G: StorageName = \"" + (folder / "low.tif") +
              "\" { attribute<UInt4> GridData; }\n"
              "unit<SPoint> H: StorageName = \"" +
              (folder / "odd.tif") + "\" { attribute<Bool> GridData; }\n");
    EXPECT_EQ(back.Values("G/GridData"), low);
    EXPECT_EQ(back.Values("H/GridData"), odd);
}

// The exclusive end of a range may be the largest coordinate of its type, which stands for an undefined coordinate
// as a value: a grid of 65535 columns was written as undefined cells and read back so, without a word.
TEST(RasterKinds, AGridWhoseRangeEndsAtTheLargestCoordinateIsWrittenAndReadWhole) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    constexpr int rows = 2, cols = 65535;
    const std::string grid = "unit<WPoint> G: Range = \"[{0, 0}, {2, 65535})\";\n";
    ScriptModel script(folder);
    script.Load(grid +
                StoredAttribute("UInt8", "T", "G", "UInt8(UInt32(pointcol(id(G))) % 200 + UInt32(pointrow(id(G))))",
                                folder / "wide.tif") +
                StoredAttribute("UInt8", "B", "G", "T", folder / "wide.bmp"));
    ASSERT_NO_FATAL_FAILURE(WriteAndClose(script, {"T", "B"}));
    std::vector<double> cells;
    for (int r = 0; r != rows; ++r)
        for (int c = 0; c != cols; ++c)
            cells.push_back(c % 200 + r);
    for (const char* file : {"wide.tif", "wide.bmp"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(ReadGdalRaster(folder / file, nullptr), cells);
        ScriptModel back(folder);
        back.Load("unit<WPoint> G: StorageName = \"" + (folder / file) + "\", Range = \"[{0, 0}, {2, 65535})\" " +
                  "{ attribute<UInt8> GridData; }\n");
        EXPECT_EQ(back.Values("G/GridData"), cells);
    }
}

// A grid without rows or without columns has no image form that a reader takes: its write fails, naming the file
// and the empty grid, and leaves no file, or the file that was there, as it was.
TEST(RasterKinds, GridsWithoutCellsAreRefusedAndLeaveTheFilesAsTheyWere) {
    TempFolder folder;
    folder.Write("kept.tif", "the image of an earlier run");
    ScriptModel::LoadSpatialOperators();
    ScriptModel script(folder);
    script.Load("unit<SPoint> NoRows: Range = \"[{0, 0}, {0, 4})\";\n"
                "unit<SPoint> NoCols: Range = \"[{0, 0}, {3, 0})\";\n" +
                StoredAttribute("Float32", "Asc", "NoRows", "Float32(pointcol(id(NoRows)))", folder / "a.asc") +
                StoredAttribute("UInt8", "Tif", "NoCols", "UInt8(pointrow(id(NoCols)))", folder / "kept.tif") +
                StoredAttribute("UInt8", "Bmp", "NoRows", "UInt8(pointcol(id(NoRows)))", folder / "b.bmp"));
    struct Case {
        const char* item;
        const char* file;
        const char* grid;
    };
    for (const Case& c : {Case{"Asc", "a.asc", "/Asc: its domain /NoRows has no cells (0 rows, 4 columns)"},
                          Case{"Tif", "kept.tif", "/Tif: its domain /NoCols has no cells (3 rows, 0 columns)"},
                          Case{"Bmp", "b.bmp", "/Bmp: its domain /NoRows has no cells (0 rows, 4 columns)"}}) {
        SCOPED_TRACE(c.item);
        std::string expected = folder / c.file;
        expected.append(" cannot hold the grid of ").append(c.grid);
        const std::string failure = script.Update(c.item);
        EXPECT_NE(failure.find(expected), std::string::npos) << failure;
    }
    script.Close();
    EXPECT_FALSE(std::filesystem::exists(folder / "a.asc"));
    EXPECT_FALSE(std::filesystem::exists(folder / "b.bmp"));
    EXPECT_EQ(folder.Read("kept.tif"), "the image of an earlier run");
}

// A grid over a tiled domain goes into the file a tile at a time, in file tiles of 256 that neither match nor
// divide the domain's tiles; GDAL reads every cell at its place, also those of the tiles cut off at the edges.
TEST(RasterKinds, ATiledGridIsWrittenInFileTiles) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel script(folder);
    script.Load("unit<SPoint> G: Range = \"[{0, 0}, {300, 301})\";\n"
                "unit<SPoint> T: Expr = \"TiledUnit(point(Int16(100), Int16(70), G))\";\n" +
                StoredAttribute("Float32", "Value", "T",
                                "Float32(pointrow(id(T))) * Float32(1000) + Float32(pointcol(id(T)))",
                                folder / "value.tif") +
                StoredAttribute("Bool", "Odd", "T", "pointrow(id(T)) % Int16(3) == pointcol(id(T)) % Int16(2)",
                                folder / "odd.tif"));
    ASSERT_NO_FATAL_FAILURE(WriteAndClose(script, {"Value", "Odd"}));
    std::vector<double> value, odd;
    for (int r = 0; r != 300; ++r)
        for (int c = 0; c != 301; ++c) {
            value.push_back(r * 1000 + c);
            odd.push_back(r % 3 == c % 2);
        }
    EXPECT_EQ(ReadGdalRaster(folder / "value.tif", nullptr), value);
    EXPECT_EQ(ReadGdalRaster(folder / "odd.tif", nullptr), odd);
    TIFF* tif = TIFFOpen((folder / "value.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint32_t tileWidth = 0;
    EXPECT_TRUE(TIFFIsTiled(tif));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth));
    EXPECT_EQ(tileWidth, 256u);
    TIFFClose(tif);
}

// A count of the cells of one value needs cells of 8, 16 or 32 bits; the ASCII reader does not count yet.
TEST(RasterKinds, AsciiGridsRefuseCounts) {
    TempFolder folder;
    folder.Write("g.asc", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -1\n1 2\n");
    ScriptModel script(folder);
    script.Load("unit<SPoint> F: StorageName = \"" + (folder / "g.asc") +
                "\" { attribute<Float64> GridData: SqlString = \"1\"; }\nunit<SPoint> B: StorageName = \"" +
                (folder / "g.asc") + "\" { attribute<UInt8> GridData: SqlString = \"1\"; }\n");
    const std::string wide = script.Failure("F/GridData");
    EXPECT_NE(wide.find("Cannot count ASciiGrid cells as this type of elements"), std::string::npos) << wide;
    const std::string bytes = script.Failure("B/GridData");
    EXPECT_NE(bytes.find("AsciiImp::CountData"), std::string::npos) << bytes;
}

// A grid whose rows hold more values than its header's ncols would be read with every row shifted against the one
// before: the values left after the last cell fail the grid. Blank lines and an end-of-file character after the
// cells are no values.
TEST(RasterKinds, AsciiGridsWithMoreValuesThanTheirHeaderAreRefused) {
    TempFolder folder;
    const std::string header = "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -1\n";
    folder.Write("wide.asc", header + "1 2 3 4\n5 6 7 8\n");
    folder.Write("closed.asc", header + "1 2 3\n4 5 6\n\n\x1a");
    ScriptModel script(folder);
    script.Load("unit<SPoint> W: StorageName = \"" + (folder / "wide.asc") +
                "\" { attribute<Int32> GridData; }\nunit<SPoint> C: StorageName = \"" + (folder / "closed.asc") +
                "\" { attribute<Int32> GridData; }\n");
    const std::string wide = script.Failure("W/GridData");
    EXPECT_NE(wide.find((folder / "wide.asc") + ": the file holds more values than the 3 columns and 2 rows"),
              std::string::npos)
        << wide;
    EXPECT_EQ(script.Values("C/GridData"), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

// Some writers give a cell's width and height as dx and dy instead of one cellsize: square cells are read by them,
// with no NODATA number taken from dy, and cells of another height are refused rather than read as squares. A
// NODATA_value line counts by its label wherever it stands.
TEST(RasterKinds, AsciiGridsWithCellWidthAndHeightAreReadOnlyWhenSquare) {
    TempFolder folder;
    const std::string corner = "ncols 2\nnrows 2\nxllcorner 100\nyllcorner 200\n";
    folder.Write("square.asc", corner + "dx 10\ndy 10\n10 -9999\n3 10\n");
    folder.Write("oblong.asc", corner + "dx 10\ndy 20\nNODATA_value -1\n1 2\n3 4\n");
    // The labels say which field is which, in whatever order they come.
    folder.Write("ordered.asc", "NODATA_value -1\n" + corner + "cellsize 10\n-1 2\n3 4\n");
    ScriptModel script(folder);
    script.Load(std::string(c_World) + "unit<SPoint> S: StorageName = \"" + (folder / "square.asc") +
                "\", DialogData = \"World\" { attribute<Int32> GridData; }\nunit<SPoint> O: StorageName = \"" +
                (folder / "oblong.asc") + "\", DialogData = \"World\" { attribute<Int32> GridData; }\n" +
                "unit<SPoint> R: StorageName = \"" + (folder / "ordered.asc") +
                "\", DialogData = \"World\" { attribute<Int32> GridData; }\n" +
                "attribute<Bool> Defined (S): Expr = \"IsDefined(S/GridData)\";\n"
                "attribute<Bool> OrderedDefined (R): Expr = \"IsDefined(R/GridData)\";\n");
    EXPECT_EQ(script.Values("S/GridData"), (std::vector<double>{10, U, 3, 10}));
    EXPECT_EQ(script.Values("Defined"), (std::vector<double>{1, 0, 1, 1}));
    const std::string oblong = script.Failure("O/GridData");
    EXPECT_NE(oblong.find((folder / "oblong.asc") + ": the cells are 10 wide and 20 high; only square cells are read"),
              std::string::npos)
        << oblong;
    EXPECT_EQ(script.Values("OrderedDefined"), (std::vector<double>{0, 1, 1, 1}));
    EXPECT_EQ(script.Values("R/GridData"), (std::vector<double>{U, 2, 3, 4}));
}

// An ASCII grid read into truth values or 2-bit values: missing cells become 0, any other number not 0 is true and
// 2 bits take a number's lowest two, so that a mask of 0 and 255 made elsewhere reads as a mask. The copy is
// written with the header that other readers of the format expect, each value followed by a blank.
TEST(RasterKinds, PackedAsciiGridsHaveNoUndefinedCells) {
    TempFolder folder;
    folder.Write("g.asc", "ncols 4\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -1\n"
                          "0 1 2 3\n-1 7 1 0\n");
    folder.Write("mask.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n0 255 255\n255 0 -3\n");
    // -9999 is a number like any other in a file whose NODATA number is another one.
    folder.Write("five.asc", "ncols 3\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value 5\n"
                             "5 0 1\n2 -5 6\n-9999 4 3\n");
    ScriptModel script(folder);
    script.Load("unit<SPoint> G: StorageName = \"" + (folder / "g.asc") +
                "\" { attribute<UInt2> GridData; }\n"
                "unit<SPoint> B: StorageName = \"" +
                (folder / "g.asc") +
                "\" { attribute<Bool> GridData; }\n"
                "unit<SPoint> M: StorageName = \"" +
                (folder / "mask.asc") +
                "\" { attribute<Bool> GridData; }\n"
                "unit<SPoint> F: StorageName = \"" +
                (folder / "five.asc") +
                "\" { attribute<Bool> GridData; }\n"
                "unit<SPoint> Q: StorageName = \"" +
                (folder / "five.asc") +
                "\" { attribute<UInt4> GridData; }\n"
                "attribute<UInt2> Copy (G): Expr = \"G/GridData\", StorageName = \"" +
                (folder / "copy.asc") + "\";\n");
    EXPECT_EQ(script.Values("G/GridData"), (std::vector<double>{0, 1, 2, 3, 0, 3, 1, 0}));
    EXPECT_EQ(script.Values("B/GridData"), (std::vector<double>{0, 1, 1, 1, 0, 1, 1, 0}));
    EXPECT_EQ(script.Values("M/GridData"), (std::vector<double>{0, 1, 1, 1, 0, 1}));
    EXPECT_EQ(script.Values("F/GridData"), (std::vector<double>{0, 0, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(script.Values("Q/GridData"), (std::vector<double>{0, 0, 1, 2, 11, 6, 1, 4, 3}));
    ASSERT_EQ(script.Update("Copy"), "");
    script.Close();
    EXPECT_EQ(folder.Read("copy.asc"), "ncols        4\nnrows        2\nxllcorner     0.000000\n"
                                       "yllcorner     0.000000\ncellsize      1.000000\nNODATA_value  -9999\n"
                                       "0 1 2 3 \n0 3 1 0 \n");
}

// 64-bit cells beyond 32 bits are stored in an ASCII grid as they are and read back so, as a script writes them;
// 4294967295 is a defined unsigned 64-bit value as well, no NODATA number.
TEST(RasterKinds, AsciiGridsKeepSixtyFourBitValuesBeyondThirtyTwoBits) {
    TempFolder folder;
    const std::string grid = "unit<SPoint> G: Range = \"[{0, 0}, {1, 3})\";\nattribute<Int32> Col (G): [0, 1, 2];\n";
    {
        ScriptModel script(folder);
        script.Load(grid +
                    "attribute<Int64> Big (G): Expr = \"Int64(Col) * Int64(50000) * Int64(100000) - Int64(1)\", "
                    "StorageName = \"" +
                    (folder / "big.asc") +
                    "\";\n"
                    "attribute<UInt64> Wide (G): Expr = \"UInt64(Col) * UInt64(50000) * UInt64(100000) + "
                    "UInt64(4294967294) + UInt64(1)\", "
                    "StorageName = \"" +
                    (folder / "wide.asc") + "\";\n");
        ASSERT_EQ(script.Update("Big"), "");
        ASSERT_EQ(script.Update("Wide"), "");
    }
    EXPECT_NE(folder.Read("big.asc").find("\n-1 4999999999 9999999999 \n"), std::string::npos)
        << folder.Read("big.asc");
    EXPECT_NE(folder.Read("wide.asc").find("\n4294967295 9294967295 14294967295 \n"), std::string::npos)
        << folder.Read("wide.asc");
    ScriptModel script(folder);
    script.Load("unit<SPoint> B: StorageName = \"" + (folder / "big.asc") +
                "\" { attribute<Int64> GridData; }\n"
                "unit<SPoint> W: StorageName = \"" +
                (folder / "wide.asc") + "\" { attribute<UInt64> GridData; }\n");
    EXPECT_EQ(script.Values("B/GridData"), (std::vector<double>{-1, 4999999999, 9999999999}));
    EXPECT_EQ(script.Values("W/GridData"), (std::vector<double>{4294967295, 9294967295, 14294967295}));
}

// The largest floats are written as their shortest text, 3.4028235e+38, which as a double lies just beyond the
// largest float: read as a double beyond the range, those cells came back undefined in the next session. The
// smallest floats and the other extremes come back as well, and a number that rounds beyond the largest float is
// undefined.
TEST(RasterKinds, AsciiGridsGiveBackTheLargestAndSmallestFloats) {
    TempFolder folder;
    const std::string grid = "unit<SPoint> G: Range = \"[{0, 0}, {2, 3})\";\n";
    {
        ScriptModel script(folder);
        script.Load(grid +
                    "attribute<Float32> Src (G): [3.4028234663852886e+38, -3.4028234663852886e+38, "
                    "1.401298464324817e-45, -1.1754943508222875e-38, null, 16777216.0];\n"
                    "attribute<Float32> Extremes (G): Expr = \"Src\", StorageName = \"" +
                    (folder / "extremes.asc") + "\";\n");
        ASSERT_EQ(script.Update("Extremes"), "");
    }
    EXPECT_NE(folder.Read("extremes.asc").find("\n3.4028235e+38 -3.4028235e+38 "), std::string::npos)
        << folder.Read("extremes.asc");
    folder.Write("beyond.asc", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n3.40282357e+38 -3.5e38\n");
    ScriptModel script(folder);
    script.Load("unit<SPoint> E: StorageName = \"" + (folder / "extremes.asc") +
                "\" { attribute<Float32> GridData; }\n"
                "unit<SPoint> B: StorageName = \"" +
                (folder / "beyond.asc") + "\" { attribute<Float32> GridData; }\n");
    const double largest = std::numeric_limits<float>::max();
    EXPECT_EQ(script.Values("E/GridData"),
              (std::vector<double>{largest, -largest, double(std::numeric_limits<float>::denorm_min()),
                                   -double(std::numeric_limits<float>::min()), U, 16777216.0}))
        << script.Failure("E/GridData");
    EXPECT_EQ(script.Values("B/GridData"), (std::vector<double>{U, U})) << script.Failure("B/GridData");
}

// An attribute whose rule names an item of another storage kind is written in the kind of its own storage name: it
// took the StorageType of the item it named, so that a copy of raw values went into "copy.dbf" as raw bytes, and a
// copy of a GDAL raster into "copy.tif" was refused as read only.
TEST(FileKinds, ACopyOfAnItemOfAnotherKindIsWrittenInTheKindOfItsOwnFile) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    const std::string units = "unit<UInt32> D: nrofrows = 3;\nunit<SPoint> G: Range = \"[{0, 0}, {1, 3})\";\n";
    {
        ScriptModel script(folder);
        script.Load(units +
                    "attribute<Int32> RawOut (D): Expr = \"Int32(id(D)) * Int32(10) + Int32(5)\", StorageName = \"" +
                    (folder / "raw.bin") + "\", StorageType = \"str\";\n" +
                    "attribute<Float32> GridOut (G): Expr = \"Float32(pointcol(id(G))) + Float32(0.5)\", "
                    "StorageName = \"" +
                    (folder / "grid.asc") + "\";\n");
        ASSERT_EQ(script.Update("RawOut"), "");
        ASSERT_EQ(script.Update("GridOut"), "");
    }
    {
        ScriptModel script(folder);
        script.Load(units + "attribute<Int32> Raw (D): StorageName = \"" + (folder / "raw.bin") +
                    "\", StorageType = \"str\";\n" + "attribute<Int32> Copy (D): Expr = \"Raw\", StorageName = \"" +
                    (folder / "copy.dbf") + "\";\n" + "attribute<Float32> Grid (G): StorageName = \"" +
                    (folder / "grid.asc") + "\", StorageType = \"gdal.grid\";\n" +
                    "attribute<Float32> GridCopy (G): Expr = \"Grid\", StorageName = \"" + (folder / "copy.tif") +
                    "\";\n");
        ASSERT_EQ(script.Update("Copy"), "");
        ASSERT_EQ(script.Update("GridCopy"), "");
    }
    ScriptModel script(folder);
    script.Load("unit<UInt32> T: StorageName = \"" + (folder / "copy.dbf") + "\" { attribute<Int32> Copy; }\n" +
                "unit<SPoint> I: StorageName = \"" + (folder / "copy.tif") + "\" { attribute<Float32> GridData; }\n");
    EXPECT_EQ(script.Values("T/Copy"), (std::vector<double>{5, 15, 25})) << script.Failure("T/Copy");
    EXPECT_EQ(script.Values("I/GridData"), (std::vector<double>{0.5, 1.5, 2.5})) << script.Failure("I/GridData");
}

// Infinite values are written as "inf" and "-inf" into ASCII grids and dBase tables, the texts that scanf reads as
// infinities; they read back as the values they were. The grid's first row starting with "inf" was taken for a
// header line, which failed the grid, and a dBase field of "inf" failed its column as no number.
TEST(FileKinds, InfiniteValuesReadBackFromAsciiGridsAndDbaseTables) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    const std::string units = "unit<SPoint> G: Range = \"[{0, 0}, {1, 3})\";\nunit<UInt32> D: nrofrows = 3;\n"
                              "attribute<Float64> Src (D): [inf, -inf, 1.5];\n"
                              "attribute<Float64> Big (D): [3e38, -3e38, 1.5];\n";
    const struct {
        const char* type;
        const char* rule; // over D, at element i
        const char* file;
        double finite;
    } cases[] = {
        {"Float64", "Src[i]", "f64.asc", 1.5},
        {"Float32", "Float32(Big[i]) * Float32(10.0)", "f32.asc", 15.0},
        {"Float64", "Src[i]", "f64.dbf", 1.5},
        {"Float32", "Float32(Big[i]) * Float32(10.0)", "f32.dbf", 15.0},
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const bool grid = std::string(c.file).ends_with(".asc");
        std::string rule = c.rule;
        rule.replace(rule.find("[i]"), 3, grid ? "[convert(UInt32(pointcol(id(G))), D)]" : "");
        {
            ScriptModel script(folder);
            script.Load(units + "attribute<" + c.type + "> Out (" + (grid ? "G" : "D") + "): Expr = \"" + rule +
                        "\", StorageName = \"" + (folder / c.file) + "\";\n");
            ASSERT_EQ(script.Update("Out"), "");
        }
        EXPECT_NE(folder.Read(c.file).find("-inf"), std::string::npos) << folder.Read(c.file);
        ScriptModel script(folder);
        script.Load(grid ? "unit<SPoint> R: StorageName = \"" + (folder / c.file) + "\" { attribute<" + c.type +
                               "> GridData; }\n"
                         : "unit<UInt32> R: StorageName = \"" + (folder / c.file) + "\" { attribute<" + c.type +
                               "> Out; }\n");
        const char* path = grid ? "R/GridData" : "R/Out";
        EXPECT_EQ(script.Values(path), (std::vector<double>{inf, -inf, c.finite})) << script.Failure(path);
    }
}

// A NaN is a value of its own: it is written as "nan" into ASCII grids and dBase tables, the text that scanf reads,
// and reads back as NaN, as it does from grids that other programs write. A header whose NODATA number is "nan", as
// such programs write it for grids of reals, has those cells undefined; among integers a NaN is undefined, in a grid
// and in a table column read as integers. Each of these files was refused as holding what is no number, also the
// ones just written.
TEST(FileKinds, NanValuesReadBackFromAsciiGridsAndDbaseTables) {
    TempFolder folder;
    constexpr double U = -9999; // how the data functions give an undefined value
    const char* header = "ncols 4\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
    folder.Write("in.asc", std::string(header) + "NODATA_value -9999\nnan 1.5 -9999 NaN(1)\n");
    folder.Write("nodata.asc", std::string(header) + "NODATA_value nan\nnan 2.5 -nan 4\n");
    folder.Write("ints.asc", std::string(header) + "NODATA_value -9999\nnan 2 -9999 4\n");
    auto reads = [&](const std::string& file, const char* type) {
        return "unit<SPoint> " + file.substr(0, file.find('.')) + "_" + type + ": StorageName = \"" + (folder / file) +
               "\", StorageReadOnly = \"True\" { attribute<" + type + "> GridData; }\n";
    };
    {
        ScriptModel script(folder);
        script.Load(reads("in.asc", "Float32") +
                    "attribute<Float32> Grid (in_Float32): Expr = \"in_Float32/GridData\", StorageName = \"" +
                    (folder / "out.asc") + "\";\nunit<UInt32> D: nrofrows = 4;\n" +
                    "attribute<Float64> Column (D): Expr = \"Float64(union_data(D, in_Float32/GridData))\", "
                    "StorageName = \"" +
                    (folder / "out.dbf") + "\";\n");
        ASSERT_EQ(script.Update("Grid"), "");
        ASSERT_EQ(script.Update("Column"), "");
    }
    EXPECT_NE(folder.Read("out.asc").find("nan"), std::string::npos) << folder.Read("out.asc");
    EXPECT_NE(folder.Read("out.dbf").find("nan"), std::string::npos);
    ScriptModel script(folder);
    script.Load(reads("in.asc", "Float64") + reads("out.asc", "Float32") + reads("nodata.asc", "Float32") +
                reads("ints.asc", "Int32") + "unit<UInt32> T: StorageName = \"" + (folder / "out.dbf") +
                "\", StorageReadOnly = \"True\" { attribute<Float64> Column; }\n" +
                "unit<UInt32> TI: StorageName = \"" + (folder / "out.dbf") +
                "\", StorageReadOnly = \"True\" { attribute<Int32> Column; }\n");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* path;
        std::vector<double> values; // NaN where a NaN is read
    } cases[] = {
        {"in_Float64/GridData", {nan, 1.5, U, nan}},
        {"out_Float32/GridData", {nan, 1.5, U, nan}},
        {"T/Column", {nan, 1.5, U, nan}},
        {"TI/Column", {U, 1, U, U}},
        {"nodata_Float32/GridData", {U, 2.5, U, 4}},
        {"ints_Int32/GridData", {U, 2, U, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::vector<double> values = script.Values(c.path);
        ASSERT_EQ(values.size(), c.values.size()) << script.Failure(c.path);
        for (std::size_t i = 0; i != values.size(); ++i)
            if (std::isnan(c.values[i]))
                EXPECT_TRUE(std::isnan(values[i])) << i << ": " << values[i];
            else
                EXPECT_EQ(values[i], c.values[i]) << i;
    }
}

// A grid is written to an ASCII grid with its northern row first, whichever way its rows and columns run, and read
// back with each value at its own place: over the whole grid, a clipped part and a tiled domain. Cell (r, c) holds
// 10 r + c + 1; every grid spans x 100..140 and y 200..230 in cells of 10.
TEST(RasterKinds, AsciiGridsKeepEachCellAtItsPlaceWhicheverWayTheRowsRun) {
    struct Case {
        const char* name;
        const char* factor; // row and column factor
        const char* offset;
        bool tiled;
        const char* text; // the cells of the file, the northern row first
    };
    const Case cases[] = {
        {"South", "-10.0, 10.0", "230.0, 100.0", false, "1 2 3 4 \n11 12 13 14 \n21 22 23 24 \n"},
        {"North", "10.0, 10.0", "200.0, 100.0", false, "21 22 23 24 \n11 12 13 14 \n1 2 3 4 \n"},
        {"NorthWest", "10.0, -10.0", "200.0, 140.0", false, "24 23 22 21 \n14 13 12 11 \n4 3 2 1 \n"},
        {"NorthTiled", "10.0, 10.0", "200.0, 100.0", true, "21 22 23 24 \n11 12 13 14 \n1 2 3 4 \n"},
    };
    auto grids = [&](const Case& c) {
        std::string grid = std::string("unit<SPoint> ") + c.name + "Grid: Expr = \"range(gridset(World, point(" +
                           c.factor + "), point(" + c.offset +
                           "), SPoint), point(Int16(0), Int16(0)), point(Int16(3), Int16(4)))\";\n";
        // A tiled domain of tiles of 2 x 3 cells over the grid, and a clip of rows 1..3, columns 1..3.
        grid += std::string("unit<SPoint> ") + c.name + "Cells: Expr = \"" +
                (c.tiled ? std::string("TiledUnit(point(Int16(2), Int16(3), ") + c.name + "Grid))"
                         : std::string(c.name) + "Grid") +
                "\";\n";
        grid += std::string("unit<SPoint> ") + c.name + "Clip: Expr = \"range(gridset(World, point(" + c.factor +
                "), point(" + c.offset + "), SPoint), point(Int16(1), Int16(1)), point(Int16(3), Int16(3)))\";\n";
        return grid;
    };
    auto rule = [](const std::string& cells) {
        return "Float32(pointrow(id(" + cells + "))) * Float32(10) + Float32(pointcol(id(" + cells + "))) + Float32(1)";
    };
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel script(folder);
    std::string body = c_World;
    for (const Case& c : cases) {
        const std::string cells = std::string(c.name) + "Cells";
        body += grids(c) +
                StoredAttribute("Float32", c.name, cells.c_str(), rule(cells), folder / (std::string(c.name) + ".asc"));
    }
    script.Load(body);
    for (const Case& c : cases)
        ASSERT_EQ(script.Update(c.name), "") << c.name;
    script.Close();

    std::string back = c_World;
    for (const Case& c : cases) {
        const std::string file = folder / (std::string(c.name) + ".asc");
        EXPECT_EQ(folder.Read(std::string(c.name) + ".asc"),
                  std::string("ncols        4\nnrows        3\nxllcorner     100.000000\nyllcorner     200.000000\n"
                              "cellsize      10.000000\nNODATA_value  -9999.000000\n") +
                      c.text)
            << c.name;
        back += grids(c) + "attribute<Float32> " + c.name + "Expected (" + c.name + "Cells): Expr = \"" +
                rule(std::string(c.name) + "Cells") + "\";\n";
        for (const char* domain : {"Cells", "Clip"})
            back += std::string("attribute<Float32> ") + c.name + domain + "Back (" + c.name + domain +
                    "): StorageName = \"" + file + "\";\n";
        // Read for a grid that the file makes, its rows running south.
        back += std::string("unit<SPoint> ") + c.name + "File: StorageName = \"" + file +
                "\", DialogData = \"World\" { attribute<Float32> GridData; }\n";
    }
    ScriptModel model(folder);
    model.Load(back);
    for (const Case& c : cases) {
        std::vector<double> all, clip, file;
        for (int r = 0; r != 3; ++r)
            for (int col = 0; col != 4; ++col) {
                all.push_back(10 * r + col + 1);
                if (r >= 1 && col >= 1 && col < 3)
                    clip.push_back(10 * r + col + 1);
            }
        for (std::size_t p = 0, q; (q = std::string_view(c.text).find(' ', p)) != std::string_view::npos; p = q + 1)
            file.push_back(std::atof(c.text + p));
        const std::string name = c.name;
        // A tiled domain holds its cells tile by tile; the rule gives each the value of its row and column.
        if (!c.tiled) {
            EXPECT_EQ(model.Values((name + "Expected").c_str()), all) << c.name;
        }
        EXPECT_EQ(model.Values((name + "CellsBack").c_str()), model.Values((name + "Expected").c_str())) << c.name;
        EXPECT_EQ(model.Values((name + "ClipBack").c_str()), clip) << c.name;
        EXPECT_EQ(model.Values((name + "File/GridData").c_str()), file) << c.name;
    }
}
// GDAL reads the cells of a raster under each tile of a tiled grid, under a clip, and under a coarser grid.
TEST(RasterKinds, GdalGridsAreReadUnderTilesClipsAndCoarserGrids) {
    TempFolder folder;
    WriteGdalRaster(folder / "r.tif", "GTiff", GDT_Float64);
    ScriptModel::LoadSpatialOperators();
    ScriptModel script(folder);
    auto grid = [](const char* name, const char* factor, const char* end, const char* begin = "0") {
        return std::string("unit<SPoint> ") + name + ": Expr = \"range(gridset(World, point(" + factor +
               "), point(1000.0, 0.0), SPoint), point(Int16(" + begin + "), Int16(" + begin + ")), point(" + end +
               "))\";\n";
    };
    std::string body = std::string(c_World) + grid("G", "-10.0, 10.0", "Int16(3), Int16(4)") +
                       "unit<SPoint> T: Expr = \"TiledUnit(point(Int16(2), Int16(3), G))\";\n" +
                       grid("Clip", "-10.0, 10.0", "Int16(3), Int16(3)", "1") +
                       grid("Coarse", "-20.0, 20.0", "Int16(1), Int16(2)");
    for (const char* domain : {"G", "T", "Clip", "Coarse"})
        body += std::string("attribute<Float64> ") + domain + "Back (" + domain + "): StorageName = \"" +
                (folder / "r.tif") + "\", StorageType = \"gdal.grid\";\n";
    body += "attribute<Float64> TExpected (T): Expr = \"Float64(pointrow(id(T))) * 4.0 + Float64(pointcol(id(T))) + "
            "1.0\";\n";
    script.Load(body);
    const std::vector<double> all = {1, 2, 3, 4, 5, U, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(script.Values("GBack"), all);
    // Cell (r, c) of the raster holds 4 r + c + 1, and cell 6 is undefined; a tiled grid holds them tile by tile.
    std::vector<double> expected = script.Values("TExpected");
    std::replace(expected.begin(), expected.end(), 6.0, U);
    EXPECT_EQ(script.Values("TBack"), expected);
    EXPECT_EQ(script.Values("ClipBack"), (std::vector<double>{U, 7, 10, 11}));
    // A coarser cell of 2 x 2 raster cells takes the one at its centre, as GDAL resamples to the nearest: its
    // lower right one.
    EXPECT_EQ(script.Values("CoarseBack"), (std::vector<double>{U, 8}));
}
// 255 palette colours, then those of undefined values, the background and the ends of colour ramps, which the
// desktop program sets.
// A result kept in the cache over a grid read from a file: when the session ends, the cache's bookkeeping asks each
// result for its time stamp, which looks at the file again; that must not disturb the walk over the results.
TEST(RasterKinds, TheCacheWritesItsBookkeepingOverResultsOfStoredGrids) {
    TempFolder folder;
    std::string row;
    for (int c = 0; c != 200; ++c)
        row += std::to_string(c % 7) + " ";
    std::string grid = "ncols 200\nnrows 100\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -1\n";
    for (int r = 0; r != 100; ++r)
        grid += row + "\n";
    folder.Write("g.asc", grid);
    for (int session = 0; session != 2; ++session) {
        ScriptModel script(folder);
        script.Load("unit<SPoint> G: StorageName = \"" + (folder / "g.asc") +
                    "\" { attribute<UInt8> GridData; }\n"
                    "attribute<Float64> Twice (G): Expr = \"Float64(G/GridData) * 2.0\";\n"
                    "attribute<Float64> More (G): Expr = \"Twice + 1.0\";\n");
        const std::vector<double> values = script.Values("More");
        ASSERT_EQ(values.size(), 20000u);
        EXPECT_EQ(values[8], 3.0);
        script.Close();
    }
}

TEST(BitmapKind, TheDefaultColoursHoldThePaletteAndTheColoursOfTheDesktop) {
    EXPECT_EQ(STO_Bmp_GetDefaultColor(0), 0x00FFFFFFu);
    EXPECT_EQ(STO_Bmp_GetDefaultColor(1), 0x00F0C080u);
    EXPECT_EQ(STO_Bmp_GetDefaultColor(254), 0x000F0301u);
    EXPECT_EQ(STO_Bmp_GetDefaultColor(255), 0x00808080u);
    EXPECT_EQ(STO_Bmp_GetDefaultColor(256), 0x00FFFFFFu);
    EXPECT_EQ(STO_Bmp_GetDefaultColor(257), 0x00FF0000u);
    EXPECT_EQ(STO_Bmp_GetDefaultColor(258), 0x000000FFu);
    STO_Bmp_SetDefaultColor(258, 0x00123456);
    EXPECT_EQ(STO_Bmp_GetDefaultColor(258), 0x00123456u);
    STO_Bmp_SetDefaultColor(258, 0x000000FF);
    EXPECT_THROW(STO_Bmp_SetDefaultColor(259, 0), KelException);
}

// The pixels and palette are read, and an image written back with its palette, which is calculated first; a grid
// domain of the image's cell count in another shape does not read the image.
TEST(BitmapKind, PixelsAndPaletteAreReadAndTheImageWrittenBack) {
    TempFolder folder;
    std::vector<UInt8> pixels = {0, 1, 2, 3, 4, 5};
    BmpImp::Write(folder.Str("b.bmp"), nullptr, pixels.data(), 2, 3, {0x0000FF, 0x00FF00, 0xFF0000}, 3, true);
    ScriptModel script(folder);
    script.Load("unit<UInt8> Colours: nrofrows = 6;\nunit<SPoint> G: StorageName = \"" + (folder / "b.bmp") +
                "\" { attribute<Colours> GridData; attribute<UInt32> PaletteData (Colours); }\n"
                "unit<SPoint> Turned: Range = \"[{0, 0}, {3, 2})\";\n"
                "container T: StorageName = \"" +
                (folder / "b.bmp") +
                "\" { attribute<UInt8> GridData (Turned); }\n"
                "container Out: StorageName = \"" +
                (folder / "out.bmp") +
                "\" {\n attribute<Colours> GridData (G): Expr = \"G/GridData\";\n"
                " attribute<UInt32> PaletteData (Colours): Expr = \"G/PaletteData + 1\";\n}\n");
    EXPECT_EQ(script.Values("G/GridData"), (std::vector<double>{0, 1, 2, 3, 4, 5}));
    // The image has 3 important colours: the others of the palette's domain are undefined.
    EXPECT_EQ(script.Values("G/PaletteData"), (std::vector<double>{0x0000FF, 0x00FF00, 0xFF0000, U, U, U}));
    EXPECT_NE(script.Failure("T/GridData").find("nr rows and colums are conflicting with configuration: "),
              std::string::npos)
        << script.Failure("T/GridData");
    EXPECT_NE(script.Failure("T/GridData").find("2 rows and 3 columns"), std::string::npos)
        << script.Failure("T/GridData");
    ASSERT_EQ(script.Update("Out/GridData"), "");
    script.Close();
    BmpImp image;
    ASSERT_TRUE(image.Open(folder.Str("out.bmp"), nullptr));
    std::vector<UInt8> back;
    image.ReadPixels(back);
    EXPECT_EQ(back, pixels);
    EXPECT_EQ(std::vector<UInt32>(image.GetPalette().begin(), image.GetPalette().begin() + 3),
              (std::vector<UInt32>{0x000100, 0x00FF01, 0xFF0001}));
}

// A palette written on its own sets the colours of an existing image and keeps its pixels, or makes an image that
// shows every index; a grid of wider numbers is kept as 8-bit indices.
TEST(BitmapKind, PalettesAreWrittenOnTheirOwnAndWideGridsAsIndices) {
    TempFolder folder;
    const std::vector<UInt8> pixels = {0, 1, 2, 1, 0, 2};
    BmpImp::Write(folder.Str("old.pal"), nullptr, pixels.data(), 2, 3, {0x102030, 0x405060, 0x708090}, 3, false);
    ScriptModel script(folder);
    script.Load(
        "unit<UInt32> Colours: nrofrows = 3;\n"
        "attribute<UInt32> Source (Colours): [255, null, 16711680];\n"
        "container New: StorageName = \"" +
        (folder / "new.pal") +
        "\", StorageType = \"pal\" { attribute<UInt32> PaletteData (Colours): Expr = \"Source\"; }\n"
        "container Old: StorageName = \"" +
        (folder / "old.pal") +
        "\", StorageType = \"pal\" { attribute<UInt32> PaletteData (Colours): Expr = \"Source\"; }\n"
        "unit<SPoint> G: Range = \"[{0, 0}, {1, 3})\";\n"
        "attribute<Int32> Seed (G): [0, 7, null];\nattribute<Int32> Wide (G): Expr = \"Seed\", StorageName = \"" +
        (folder / "wide.bmp") + "\";\n");
    ASSERT_EQ(script.Update("New/PaletteData"), "");
    ASSERT_EQ(script.Update("Old/PaletteData"), "");
    ASSERT_EQ(script.Update("Wide"), "");
    script.Close();
    const std::vector<UInt32> colours = {255, STO_Bmp_GetDefaultColor(255), 16711680};
    BmpImp made;
    ASSERT_TRUE(made.Open(folder.Str("new.pal"), nullptr));
    ASSERT_EQ(made.GetHeight(), 16);
    std::vector<UInt8> indices;
    made.ReadPixels(indices);
    for (std::size_t i = 0; i != indices.size(); ++i)
        ASSERT_EQ(indices[i], i);
    EXPECT_EQ(std::vector<UInt32>(made.GetPalette().begin(), made.GetPalette().begin() + 3), colours);
    BmpImp kept;
    ASSERT_TRUE(kept.Open(folder.Str("old.pal"), nullptr));
    std::vector<UInt8> back;
    kept.ReadPixels(back);
    EXPECT_EQ(back, pixels);
    EXPECT_EQ(std::vector<UInt32>(kept.GetPalette().begin(), kept.GetPalette().begin() + 3), colours);
    BmpImp wide;
    ASSERT_TRUE(wide.Open(folder.Str("wide.bmp"), nullptr));
    wide.ReadPixels(back);
    EXPECT_EQ(back, (std::vector<UInt8>{0, 7, 255}));
    // Read back into other number types, the index of undefined values stays undefined.
    ScriptModel reread(folder);
    reread.Load("unit<SPoint> F: StorageName = \"" + (folder / "wide.bmp") +
                "\" { attribute<Float32> GridData; }\nunit<SPoint> I: StorageName = \"" + (folder / "wide.bmp") +
                "\" { attribute<Int8> GridData; }\nunit<SPoint> W: StorageName = \"" + (folder / "wide.bmp") +
                "\" { attribute<UInt16> GridData; }\n");
    for (const char* item : {"F/GridData", "I/GridData", "W/GridData"})
        EXPECT_EQ(reread.Values(item), (std::vector<double>{0, 7, U})) << item;
}

// The palette of a calculated grid goes into the image with that grid: updated on its own, it writes the whole
// grid, every tile of it, and where the grid cannot be written it fails with the grid's reason and leaves no image
// of its indices under the grid's name.
TEST(BitmapKind, APaletteOfACalculatedGridIsWrittenWithItsGridOrNotAtAll) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    auto holder = [&](const char* name, const char* file, const char* values, const char* rule) {
        return std::string("unit<SPoint> ") + name + ": StorageName = \"" + (folder / file) +
               "\", Range = \"[{0, 0}, {300, 257})\" {\n attribute<" + values + "> GridData (" + name + "): Expr = \"" +
               rule + "\";\n attribute<UInt32> PaletteData (Cls): Expr = \"Tints\";\n}\n";
    };
    {
        ScriptModel script(folder);
        script.Load("unit<UInt8> Cls: nrofrows = 2;\nattribute<UInt32> Tints (Cls): [255, 65280];\n" +
                    holder("Good", "good.bmp", "Cls", "value(UInt8(pointcol(id(Good)) % Int16(2)), Cls)") +
                    holder("Bad", "bad.bmp", "UInt32", "UInt32(pointcol(id(Bad))) * 300"));
        ASSERT_EQ(script.Update("Good/PaletteData"), "");
        const std::string bad = script.Update("Bad/PaletteData");
        EXPECT_NE(bad.find("is no palette index of a bitmap"), std::string::npos) << bad;
        script.Close();
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "bad.bmp"));
    BmpImp image;
    ASSERT_TRUE(image.Open(folder.Str("good.bmp"), nullptr));
    ASSERT_EQ(image.GetHeight(), 300);
    ASSERT_EQ(image.GetWidth(), 257);
    std::vector<UInt8> pixels;
    image.ReadPixels(pixels);
    ASSERT_EQ(pixels.size(), 300u * 257u);
    for (std::size_t i = 0; i != pixels.size(); ++i)
        ASSERT_EQ(pixels[i], (i % 257) % 2) << i;
    EXPECT_EQ(image.GetPalette()[1], 65280u);
}

/// Entry i of the colour table of a bitmap with a 40-byte header: its packed colour and its fourth byte.
std::pair<UInt32, int> ColourEntry(const std::string& file, int i) {
    const auto* e = reinterpret_cast<const unsigned char*>(file.data() + 54 + 4 * i);
    return {UInt32(e[2]) | UInt32(e[1]) << 8 | UInt32(e[0]) << 16, e[3]};
}

// An image written from a grid has as many important colours as its palette sets, or as the grid's values unit
// counts; the default colours fill the entries up to 254 that the palette leaves, and the last entry is white with
// a fourth byte of 255. The headers are read by their size, which must be one of the known ones, and the pixels
// follow the colour table, or lie further on where the file header's offset says so. A palette that is not over
// the grid's values unit is refused.
TEST(BitmapKind, WrittenImagesCountTheirColoursAndHeadersAreReadByTheirSize) {
    TempFolder folder;
    {
        ScriptModel script(folder);
        script.Load("unit<UInt8> Cls: nrofrows = 4;\n"
                    "unit<SPoint> G: Range = \"[{0, 0}, {2, 2})\";\n"
                    "attribute<Cls> Seed (G): [0, 1, 2, 3];\n"
                    "attribute<UInt32> Tints (Cls): [255, null, 65280, 16711680];\n"
                    "container Out: StorageName = \"" +
                    (folder / "out.bmp") +
                    "\" {\n attribute<Cls> GridData (G): Expr = \"Seed\";\n"
                    " attribute<UInt32> PaletteData (Cls): Expr = \"Tints\";\n"
                    " attribute<Cls> Another (G): Expr = \"Seed\";\n}\n"
                    "attribute<UInt8> Plain (G): Expr = \"UInt8(Seed)\", StorageName = \"" +
                    (folder / "plain.bmp") + "\";\n");
        ASSERT_EQ(script.Update("Out/GridData"), "");
        ASSERT_EQ(script.Update("Plain"), "");
        // An item that is neither the grid nor the palette has no place in the image.
        const std::string another = script.Update("Out/Another");
        EXPECT_NE(another.find("WriteDataItem(): Cannot create DataHandler for /Out/Another"), std::string::npos)
            << another;
    }
    const std::string out = ReadAll(folder / "out.bmp"), plain = ReadAll(folder / "plain.bmp");
    ASSERT_EQ(out.size(), 14u + 40 + 1024 + 2 * 4);
    auto important = [](const std::string& file) {
        UInt32 n;
        std::memcpy(&n, file.data() + 50, 4);
        return n;
    };
    EXPECT_EQ(important(out), 4u);
    EXPECT_EQ(important(plain), 255u); // the count of UInt8 values: 255 is the undefined one
    const std::vector<UInt32> tints = {255, STO_Bmp_GetDefaultColor(255), 65280, 16711680};
    for (int i = 0; i != 256; ++i) {
        const std::pair<UInt32, int> last{0x00FFFFFF, 255};
        const std::pair<UInt32, int> byDefault{i < 255 ? STO_Bmp_GetDefaultColor(i) : 0, 0};
        const std::pair<UInt32, int> fromPalette{i < 4 ? tints[std::size_t(i)] : 0, 0};
        ASSERT_EQ(ColourEntry(out, i), (i == 255 ? last : i < 4 ? fromPalette : byDefault)) << i;
        ASSERT_EQ(ColourEntry(plain, i), (i == 255 ? last : byDefault)) << i;
    }
    std::string unknown = out, noOffset = out;
    unknown[14] = 41;
    std::memset(noOffset.data() + 10, 0, 4);
    folder.Write("unknown.bmp", unknown);
    folder.Write("nooffset.bmp", noOffset);
    // Where the file header puts the pixels further on, after a gap or after a table longer than its count of
    // colours, other programs read them there, and so do we.
    const UInt32 pixels = 14 + 40 + 1024;
    std::string gap = out.substr(0, pixels) + std::string(16, '\0') + out.substr(pixels), fewer = out;
    const UInt32 gapOffset = pixels + 16, four = 4;
    std::memcpy(gap.data() + 10, &gapOffset, 4);
    std::memcpy(fewer.data() + 46, &four, 4);
    folder.Write("gap.bmp", gap);
    folder.Write("fewer.bmp", fewer);
    ScriptModel script(folder);
    auto holder = [&](const char* name, const char* file, const char* values) {
        return std::string("unit<SPoint> ") + name + ": StorageName = \"" + (folder / file) + "\" { attribute<" +
               values + "> GridData; attribute<UInt32> PaletteData (Cls); }\n";
    };
    script.Load("unit<UInt8> Cls: nrofrows = 4;\n" + holder("In", "out.bmp", "Cls") +
                holder("NoOffset", "nooffset.bmp", "Cls") + holder("Unknown", "unknown.bmp", "Cls") +
                holder("Gap", "gap.bmp", "Cls") + holder("Fewer", "fewer.bmp", "Cls") +
                holder("Other", "out.bmp", "UInt8"));
    EXPECT_EQ(script.Values("In/GridData"), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(script.Values("In/PaletteData"), (std::vector<double>(tints.begin(), tints.end())));
    EXPECT_EQ(script.Values("NoOffset/GridData"), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(script.Values("Gap/GridData"), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(script.Values("Fewer/GridData"), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(script.Values("Fewer/PaletteData"), (std::vector<double>(tints.begin(), tints.end())));
    const std::string unknownFailure = script.Failure("Unknown/GridData");
    EXPECT_NE(unknownFailure.find("Bitmap Error: " + (folder / "unknown.bmp") + ": Open: Unknown header size"),
              std::string::npos)
        << unknownFailure;
    const std::string other = script.Failure("Other/GridData");
    EXPECT_NE(other.find("gridData->GetAbstrValuesUnit() == paletteData->GetAbstrDomainUnit()"), std::string::npos)
        << other;
}

TEST(TableKinds, DbaseColumnsBecomeAttributesAndAreWrittenBack) {
    TempFolder folder;
    const std::vector<Int32> codes = {7, -1, 300};
    const std::vector<SharedStr> towns = {SharedStr("a"), SharedStr::Undefined(), SharedStr("cccc")};
    DbfImpl::WriteData(folder.Str("t.dbf"), nullptr, codes.data(), 3, "code");
    DbfImpl::WriteStrings(folder.Str("t.dbf"), nullptr, towns, "town");
    ScriptModel script(folder);
    script.Load("unit<UInt32> T: StorageName = \"" + (folder / "t.dbf") +
                "\";\nattribute<String> Codes (T): ['xy', null, 'z'];\ncontainer Out: StorageName = \"" +
                (folder / "out.dbf") +
                "\" {\n attribute<Int32> twice_the_code (T): Expr = \"T/code + T/code\";\n"
                " attribute<String> place (T): Expr = \"T/town\";\n"
                " attribute<Int8> small (T): Expr = \"Int8(T/code)\";\n"
                " attribute<String> short (T): Expr = \"Codes\"; }\n");
    EXPECT_EQ(script.Children("T"), (std::vector<std::string>{"code", "town"}));
    EXPECT_EQ(script.Values("T/code"), (std::vector<double>{7, -1, 300}));
    EXPECT_EQ(script.Texts("T/town"), (std::vector<std::string>{"a", "", "cccc"}));
    ASSERT_EQ(script.Update("Out/twice_the_code"), "");
    ASSERT_EQ(script.Update("Out/place"), "");
    // A byte too large for Int8 is undefined, and its field holds the undefined byte.
    ASSERT_EQ(script.Update("Out/small"), "");
    // An undefined text is written as "null", which a column of shorter texts has no room for: the item fails.
    EXPECT_NE(script.Update("Out/short").find("failed because 'null' exceeds the field length 2"), std::string::npos);
    script.Close();
    DbfImpl table;
    ASSERT_TRUE(table.Open(folder.Str("out.dbf"), nullptr));
    ASSERT_EQ(table.Columns().size(), 3u);
    EXPECT_EQ(table.Columns()[0].m_Name, "TWICE_THE_");
    std::vector<Int32> twice(3);
    ASSERT_TRUE(table.ReadData(twice.data(), 3, "TWICE_THE_"));
    EXPECT_EQ(twice, (std::vector<Int32>{14, -2, 600}));
    std::vector<Int8> small(3);
    ASSERT_TRUE(table.ReadData(small.data(), 3, "small"));
    EXPECT_EQ(small, (std::vector<Int8>{7, -1, UNDEFINED_VALUE<Int8>()}));
    ScriptModel back(folder);
    back.Load("unit<UInt32> Out: StorageName = \"" + (folder / "out.dbf") + "\" { attribute<Int8> small; }\n");
    EXPECT_EQ(back.Values("Out/small"), (std::vector<double>{7, -1, U}));
}

TEST(TableKinds, DbaseRefusesNamesThatShareAColumnAndValuesItCannotHold) {
    TempFolder folder;
    const std::vector<Int32> codes = {1, 2};
    DbfImpl::WriteData(folder.Str("t.dbf"), nullptr, codes.data(), 2, "code");
    ScriptModel script(folder);
    script.Load("unit<UInt32> T: StorageName = \"" + (folder / "t.dbf") +
                "\";\n"
                "container Out: StorageName = \"" +
                (folder / "out.dbf") +
                "\" {\n attribute<Int32> population_1990 (T): Expr = \"T/code\";\n"
                " attribute<Int32> Population_2000 (T): Expr = \"T/code * 2\"; }\n"
                "container Odd: StorageName = \"" +
                (folder / "odd.dbf") +
                "\" { attribute<UInt32> pair (T): Expr = \"UInt32(T/code)\";\n"
                " attribute<UInt4> nibble (T): Expr = \"UInt4(T/code)\"; }\n"
                "unit<UInt32> P: StorageName = \"" +
                (folder / "t.dbf") + "\" { attribute<SPoint> code; }\ncontainer population_data: StorageName = \"" +
                (folder / "pd.dbf") +
                "\" { attribute<Int32> population_1990 (T): Expr = \"T/code\"; }\n"
                "unit<UInt32> Off: StorageName = \"" +
                (folder / "t.dbf") + "\" { attribute<Int32> code: DisableStorage = \"True\"; }\n");
    // Written as one column, the second would replace the first; the error names both in set order.
    const std::string ambiguous = script.Update("Out/population_1990");
    EXPECT_NE(ambiguous.find("The item names 'population_1990' and 'Population_2000' are ambiguous when translated "
                             "to dbf column names:\ndbf column names may consist of up to 10 (case insensitive) "
                             "characters"),
              std::string::npos)
        << ambiguous;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.dbf"));
    // The container that holds the table is no column of it.
    EXPECT_EQ(script.Update("population_data/population_1990"), "");
    EXPECT_EQ(script.Update("Odd/pair"), "");
    const std::string written = script.Update("Odd/nibble");
    EXPECT_NE(written.find("WriteDataItem not implemented for dbf data with ValuesUnitType: UInt4"), std::string::npos)
        << written;
    const std::string point = script.Failure("P/code");
    EXPECT_NE(point.find("Type of ValuesUnit is incompatible with the Dbf column compatible type Int32"),
              std::string::npos)
        << point;
    // An item named after a column that does not keep its storage cannot stand for the column; once its storage is
    // switched on in the session, it reads the column, as it does in a script that says so from the start.
    const std::string off = script.Failure("Off/code");
    EXPECT_NE(off.find("A valid column expected because of Dbf Column code"), std::string::npos) << off;
    KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "DisableStorage"),
                                    (KEL_Object*)script.Item("Off/code"), "False");
    EXPECT_EQ(script.Failure("Off/code"), "");
    EXPECT_EQ(script.Values("Off/code"), (std::vector<double>{1, 2})) << script.TakeErrors();
    EXPECT_EQ(script.Failure("Off"), "");
}

TEST(TableKinds, ShapesAreReadRowFirstAndPointsWrittenBack) {
    TempFolder folder;
    const std::vector<DPoint> points = {{10, 20}, {30.5, 40.25}};
    ShpImp::WritePoints(folder.Str("p.shp"), nullptr, points.data(), 2);
    ScriptModel script(folder);
    script.Load(std::string(c_World) + "unit<UInt32> S: StorageName = \"" + (folder / "p.shp") +
                "\" { attribute<World> PointData; }\nattribute<World> Out (S): Expr = \"S/PointData\", "
                "StorageName = \"" +
                (folder / "out.shp") + "\";\n");
    EXPECT_EQ(script.Count("S"), 2u);
    EXPECT_EQ(script.Texts("S/PointData"), (std::vector<std::string>{"{10, 20}", "{30.5, 40.25}"}));
    ASSERT_EQ(script.Update("Out"), "");
    script.Close();
    ShpImp back;
    ASSERT_TRUE(back.Open(folder.Str("out.shp"), nullptr));
    std::vector<DPoint> read(2);
    back.ReadPoints(read.data(), 0, 2);
    EXPECT_EQ(read, points);
}

// A point attribute reads only a file of points and a sequence attribute only a file of other shapes; the other
// way round fails the attribute with what the file holds and where to read it, not the first vertex of each shape
// or a point taken for a shape.
TEST(TableKinds, ShapesAndPointsAreNotReadAsEachOther) {
    TempFolder folder;
    const std::vector<DPoint> points = {{10, 20}, {30, 40}};
    ShpImp::WritePoints(folder.Str("p.shp"), nullptr, points.data(), 2);
    const std::vector<DPoint> ring = {{0, 0}, {0, 1}, {1, 1}, {0, 0}};
    sequence_array<DPoint> shapes(2);
    shapes[0].assign(ring.data(), ring.data() + ring.size());
    shapes[1].assign(ring.data(), ring.data() + ring.size());
    ShpImp::WriteSequences(folder.Str("g.shp"), nullptr, shapes, ST_Polygon);
    ShpImp::WriteSequences(folder.Str("a.shp"), nullptr, shapes, ST_Polyline);
    folder.Write("m.shp", shapefile::Main(ST_MultiPoint, {shapefile::Points({0, 0, 1, 1}), shapefile::Points({2, 3})}));
    ScriptModel script(folder);
    script.Load(std::string(c_World) + "unit<UInt32> G: StorageName = \"" + (folder / "g.shp") +
                "\" { attribute<World> PointData; }\nunit<UInt32> Arcs: StorageName = \"" + (folder / "a.shp") +
                "\" { attribute<World> PointData; }\nunit<UInt32> Multi: StorageName = \"" + (folder / "m.shp") +
                "\" { attribute<World> PointData; }\nunit<UInt32> P: StorageName = \"" + (folder / "p.shp") +
                "\" { attribute<World> PolyData (polygon); }\n");
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"G/PointData", (folder / "g.shp") + " holds polygons, which a point attribute cannot hold: read them into a "
                                             "sequence attribute, such as PolyData"},
        {"Arcs/PointData", (folder / "a.shp") + " holds arcs, which a point attribute cannot hold"},
        {"Multi/PointData", (folder / "m.shp") + " holds multi-points, which a point attribute cannot hold"},
        {"P/PolyData", (folder / "p.shp") + " holds points, which a sequence attribute cannot hold: read them into a "
                                            "point attribute, such as PointData"}};
    for (const auto& [path, text] : cases) {
        const std::string failure = script.Failure(path);
        EXPECT_NE(failure.find(text), std::string::npos) << path << ": " << failure;
        EXPECT_EQ(failure.find("Check"), std::string::npos) << path << ": " << failure;
    }
    // The same multi-points read as arcs.
    script.Close();
    script.Load("unit<UInt32> M: StorageName = \"" + (folder / "m.shp") + "\";\n");
    EXPECT_EQ(script.Texts("M/PolyData"), (std::vector<std::string>{"{2: {0, 0} {1, 1}}", "{1: {3, 2}}"}));
}

// A shape without points is written as a shape of the file's type with a box of zeros and one part that holds no
// points, which leaves the file's box to the others and reads back as an empty shape, here and in other readers
// (a record of no parts they read as no shape at all).
template <typename T>
T ReadLittle(const std::string& bytes, std::size_t at) {
    T v;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

TEST(TableKinds, ShapesWithoutPointsAreWrittenWithZeroBoxAndOneEmptyPart) {
    TempFolder folder;
    folder.Write("in.shp", shapefile::Main(ST_Polygon, {shapefile::Parts(ST_Polygon, {0}, {5, 6, 7, 6, 7, 9, 5, 6}),
                                                        std::string(4, '\0'),
                                                        shapefile::Parts(ST_Polygon, {0}, {1, 2, 3, 2, 3, 4, 1, 2})}));
    ScriptModel script(folder);
    script.Load(mySSPrintF("unit<UInt32> S: StorageName = \"%s\";\n"
                           "attribute<DPoint> Out (polygon, S): Expr = \"S/PolyData\", StorageName = \"%s\";\n",
                           folder / "in.shp", folder / "out.shp")
                    .c_str());
    WriteAndClose(script, {"Out"});
    const std::string out = ReadAll(folder / "out.shp");
    const std::size_t second = 100 + 8 + 44 + 4 + 4 * 16; // the first record is one ring of four points
    ASSERT_GE(out.size(), second + 8 + 48);
    auto bigAt = [&](std::size_t at) { return std::int32_t(__builtin_bswap32(ReadLittle<std::uint32_t>(out, at))); };
    EXPECT_EQ(bigAt(second), 2);
    EXPECT_EQ(bigAt(second + 4), 24); // words of content: type, box, two counts, the start of the one part
    EXPECT_EQ(ReadLittle<std::int32_t>(out, second + 8), std::int32_t(ST_Polygon));
    for (int k = 0; k != 4; ++k)
        EXPECT_EQ(ReadLittle<double>(out, second + 12 + 8 * k), 0.0) << k;
    EXPECT_EQ(ReadLittle<std::int32_t>(out, second + 44), 1); // parts
    EXPECT_EQ(ReadLittle<std::int32_t>(out, second + 48), 0); // points
    EXPECT_EQ(ReadLittle<std::int32_t>(out, second + 52), 0); // the part starts at the first point
    // The third record follows the second's 8 + 48 bytes.
    EXPECT_EQ(bigAt(second + 8 + 48), 3);
    // The file's box holds the two polygons only: x 1..7, y 2..9.
    EXPECT_EQ(ReadLittle<double>(out, 36), 1.0);
    EXPECT_EQ(ReadLittle<double>(out, 44), 2.0);
    EXPECT_EQ(ReadLittle<double>(out, 52), 7.0);
    EXPECT_EQ(ReadLittle<double>(out, 60), 9.0);
    ScriptModel again(folder);
    again.Load("unit<UInt32> S: StorageName = \"" + (folder / "out.shp") + "\";\n");
    EXPECT_EQ(again.Texts("S/PolyData"), (std::vector<std::string>{"{4: {6, 5} {6, 7} {9, 7} {6, 5}}", "{0:}",
                                                                   "{4: {2, 1} {2, 3} {4, 3} {2, 1}}"}));
}

// A shape without points is empty however many parts it gives: other programs write an empty shape as one part
// that starts at point 0, and GDAL reads such a record as an empty polygon. A part that starts beyond the points
// of such a record is still refused.
TEST(TableKinds, ShapesWithPartsButNoPointsReadAsEmpty) {
    using namespace shapefile;
    TempFolder folder;
    const std::string ring = Parts(ST_Polygon, {0}, {0, 0, 0, 1, 1, 1, 0, 0});
    folder.Write("g.shp", Main(ST_Polygon, {ring, Parts(ST_Polygon, {0}, {}), Parts(ST_Polygon, {0, 0}, {}),
                                            Parts(ST_Polyline, {0}, {}), ring}));
    folder.Write("bad.shp", Main(ST_Polygon, {ring, Parts(ST_Polygon, {0, 1}, {})}));
    ScriptModel script(folder);
    script.Load("unit<UInt32> G: StorageName = \"" + (folder / "g.shp") + "\";\nunit<UInt32> Bad: StorageName = \"" +
                (folder / "bad.shp") + "\";\n");
    ASSERT_EQ(script.Failure("G"), "");
    const std::string square = "{4: {0, 0} {1, 0} {1, 1} {0, 0}}";
    EXPECT_EQ(script.Texts("G/PolyData"), (std::vector<std::string>{square, "{0:}", "{0:}", "{0:}", square}));
    EXPECT_NE(script.Failure("Bad").find("record 2 has a part that starts outside its points"), std::string::npos)
        << script.Failure("Bad");
}

// A shape that other readers take for no arc or ring at all fails the attribute with what is wrong with it, and
// no file is written: an arc of one point (a multi-point of one point read as an arc), a polygon of too few points
// and one that does not end where it starts.
TEST(TableKinds, ShapesThatNoShapefileHoldsAreRefused) {
    struct Case {
        ShapeType type;
        const char* composition;
        std::string record;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {ST_MultiPoint, "arc", shapefile::Points({5, 6}),
         "element 1 is an arc of one point, and an arc in a shapefile needs two"},
        {ST_Polyline, "arc", shapefile::Parts(ST_Polyline, {0}, {5, 5}),
         "element 1 is an arc of one point, and an arc in a shapefile needs two"},
        {ST_Polygon, "polygon", shapefile::Parts(ST_Polygon, {0}, {0, 0, 1, 1, 0, 0}),
         "element 1 is a polygon of 3 points, and a ring in a shapefile needs four"},
        {ST_Polygon, "polygon", shapefile::Parts(ST_Polygon, {0}, {0, 0, 0, 10, 10, 10, 10, 0}),
         "element 1 is a polygon that does not end at its first point, and a ring in a shapefile must be closed"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        // The first shape is sound; an empty one is written as a shape without points.
        const std::string first = c.type == ST_MultiPoint ? shapefile::Points({1, 2, 3, 4})
                                                          : shapefile::Parts(c.type, {0}, {0, 0, 0, 1, 1, 1, 0, 0});
        folder.Write("in.shp", shapefile::Main(c.type, {first, c.record, std::string(4, '\0')}));
        ScriptModel script(folder);
        script.Load(mySSPrintF("unit<UInt32> S: StorageName = \"%s\";\n"
                               "attribute<DPoint> Out (%s, S): Expr = \"S/PolyData\", StorageName = \"%s\";\n",
                               folder / "in.shp", c.composition, folder / "out.shp")
                        .c_str());
        ASSERT_EQ(script.Count("S"), 3u) << c.reason;
        const std::string failure = script.Update("Out");
        EXPECT_NE(failure.find((folder / "out.shp") + ": " + c.reason), std::string::npos) << failure;
        script.Close();
        EXPECT_FALSE(std::filesystem::exists(folder / "out.shp")) << c.reason;
        EXPECT_FALSE(std::filesystem::exists(folder / "out.shx")) << c.reason;
    }
}

// A coordinate that a point type cannot hold is read as undefined and written back as it is, but takes no part in
// the file's box; the other coordinate of that point does.
TEST(TableKinds, UndefinedCoordinatesStayOutOfTheBox) {
    TempFolder folder;
    folder.Write("in.shp", shapefile::Main(ST_Point, {shapefile::OnePoint(3, 4), shapefile::OnePoint(100000.5, 2),
                                                      shapefile::OnePoint(7, 8)}));
    ScriptModel script(folder);
    script.Load(mySSPrintF("unit<UInt32> S: StorageName = \"%s\" { attribute<SPoint> PointData; }\n"
                           "attribute<SPoint> Out (S): Expr = \"S/PointData\", StorageName = \"%s\";\n",
                           folder / "in.shp", folder / "out.shp")
                    .c_str());
    EXPECT_EQ(script.Texts("S/PointData"), (std::vector<std::string>{"{4, 3}", "{2, null}", "{8, 7}"}));
    WriteAndClose(script, {"Out"});
    const std::string out = ReadAll(folder / "out.shp");
    ASSERT_EQ(out.size(), 100u + 3 * 28);
    // x from 3 to 7, y from 2 to 8: the undefined x is not in the box.
    EXPECT_EQ(ReadLittle<double>(out, 36), 3.0);
    EXPECT_EQ(ReadLittle<double>(out, 44), 2.0);
    EXPECT_EQ(ReadLittle<double>(out, 52), 7.0);
    EXPECT_EQ(ReadLittle<double>(out, 60), 8.0);
    EXPECT_EQ(ReadAll(folder / "out.shx").substr(36, 32), out.substr(36, 32));
    // The point itself keeps its undefined coordinate.
    EXPECT_EQ(ReadLittle<double>(out, 100 + 28 + 12), -9999.0);
    EXPECT_EQ(ReadLittle<double>(out, 100 + 28 + 20), 2.0);

    // So for the vertices of a shape, in the shape's own box and in the file's.
    folder.Write("ring.shp",
                 shapefile::Main(ST_Polygon, {shapefile::Parts(ST_Polygon, {0}, {1, 2, 1e300, 5, 4, 6, 1, 2})}));
    ScriptModel shapes(folder);
    shapes.Load(mySSPrintF("unit<UInt32> S: StorageName = \"%s\" { attribute<FPoint> PolyData (polygon); }\n"
                           "attribute<FPoint> Out (polygon, S): Expr = \"S/PolyData\", StorageName = \"%s\";\n",
                           folder / "ring.shp", folder / "ringOut.shp")
                    .c_str());
    EXPECT_EQ(shapes.Texts("S/PolyData"), (std::vector<std::string>{"{4: {2, 1} {5, null} {6, 4} {2, 1}}"}));
    WriteAndClose(shapes, {"Out"});
    const std::string ring = ReadAll(folder / "ringOut.shp");
    ASSERT_EQ(ring.size(), 100u + 8 + 48 + 4 * 16);
    for (std::size_t box : {36, 100 + 8 + 4}) {
        EXPECT_EQ(ReadLittle<double>(ring, box), 1.0) << box;
        EXPECT_EQ(ReadLittle<double>(ring, box + 8), 2.0) << box;
        EXPECT_EQ(ReadLittle<double>(ring, box + 16), 4.0) << box;
        EXPECT_EQ(ReadLittle<double>(ring, box + 24), 6.0) << box;
    }
    EXPECT_EQ(ReadLittle<double>(ring, 100 + 8 + 48 + 16), -9999.0);
}

// The parts of an arc follow each other as they are in the file, and it is written back without a segment from
// its end to its start; the rings of a polygon are joined back over their starts, and written back as one ring.
TEST(TableKinds, ArcsOfSeveralPartsAreNotClosedAndRingsStayJoined) {
    struct Case {
        ShapeType type;
        const char* composition;
        std::string record;
        std::vector<DPoint> shape; // as read, and as the one part written back
    };
    const std::vector<Case> cases = {
        {ST_Polyline,
         "arc",
         shapefile::Parts(ST_Polyline, {0, 2}, {0, 0, 1, 0, 5, 5, 6, 5}),
         {{0, 0}, {0, 1}, {5, 5}, {5, 6}}},
        {ST_Polyline,
         "arc",
         shapefile::Parts(ST_Polyline, {0, 2, 3}, {0, 0, 1, 0, 5, 5, 6, 5, 7, 7}),
         {{0, 0}, {0, 1}, {5, 5}, {5, 6}, {7, 7}}},
        {ST_Polygon,
         "polygon",
         shapefile::TwoRings(),
         {{0, 0}, {10, 0}, {10, 10}, {0, 0}, {1, 1}, {1, 2}, {2, 1}, {1, 1}, {0, 0}}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        folder.Write("in.shp", shapefile::Main(c.type, {c.record}));
        ScriptModel script(folder);
        script.Load(mySSPrintF("unit<UInt32> S: StorageName = \"%s\";\n"
                               "attribute<DPoint> Out (%s, S): Expr = \"S/PolyData\", StorageName = \"%s\";\n",
                               folder / "in.shp", c.composition, folder / "out.shp")
                        .c_str());
        ASSERT_EQ(script.Count("S"), 1u) << c.composition;
        ASSERT_EQ(script.Update("Out"), "") << c.composition;
        script.Close();
        ShpImp file;
        ASSERT_TRUE(file.Open(folder.Str("out.shp"), nullptr));
        EXPECT_EQ(file.GetShapeType(), c.type);
        sequence_array<DPoint> back(1);
        file.ReadSequences(back, 0, 1);
        EXPECT_EQ(std::vector<DPoint>(back[0].begin(), back[0].end()), c.shape)
            << c.composition << " " << c.shape.size();
        // The record written holds one part.
        const std::string out = ReadAll(folder / "out.shp");
        std::int32_t parts = 0;
        std::memcpy(&parts, out.data() + 100 + 8 + 36, 4);
        EXPECT_EQ(parts, 1);
        // And what the script reads is that shape too.
        ScriptModel again(folder);
        again.Load("unit<UInt32> S: StorageName = \"" + (folder / "in.shp") + "\";\n");
        std::string text = mySSPrintF("{%d:", int(c.shape.size())).c_str();
        for (DPoint p : c.shape)
            text += mySSPrintF(" {%g, %g}", p.first, p.second).c_str();
        EXPECT_EQ(again.Texts("S/PolyData"), (std::vector<std::string>{text + "}"})) << c.composition;
    }
}

// Over a domain whose one tile covers only part of its range, each shape is written at the record of its own element
// and the elements outside the tile have no shape, for either point type of shapes: the shapes of DPoint were
// written from the first record on, each one element before its place.
TEST(TableKinds, ShapesOfATileThatCoversPartOfTheRangeKeepTheirRecords) {
    TempFolder folder;
    const std::string units = "unit<UInt32> B: nrofrows = 4;\nunit<UInt32> T: nrofrows = 1;\n"
                              "attribute<B> Lo (T): Expr = \"const(convert(1, B), T)\";\n"
                              "attribute<B> Hi (T): Expr = \"const(convert(3, B), T)\";\n"
                              "unit<UInt32> P: Expr = \"TiledUnit(Lo, Hi)\";\n";
    const std::vector<std::string> expected = {"{0:}", "{5: {0, 0} {0, 1} {1, 1} {1, 0} {0, 0}}",
                                               "{4: {2, 2} {2, 3} {3, 3} {2, 2}}", "{0:}"};
    for (const char* type : {"DPoint", "FPoint"}) {
        SCOPED_TRACE(type);
        {
            ScriptModel script(folder);
            script.Load(units + "attribute<" + type + "> S (P, polygon): [null, " + expected[1] + ", " + expected[2] +
                        ", null];\n" + "attribute<" + type + "> Out (P, polygon): Expr = \"S\", StorageName = \"" +
                        (folder / "out.shp") + "\";\n");
            ASSERT_EQ(script.Update("Out"), "");
        }
        ScriptModel script(folder);
        script.Load(std::string("unit<UInt32> R: StorageName = \"") + (folder / "out.shp") + "\" { attribute<" + type +
                    "> PolyData (polygon); }\n");
        EXPECT_EQ(script.Texts("R/PolyData"), expected) << script.Failure("R/PolyData");
    }
}

TEST(TableKinds, ShapesOfEveryPointTypeAreReadAndWrittenBack) {
    TempFolder folder;
    const std::vector<DPoint> points = {{10, 20}, {3, 40000}};
    ShpImp::WritePoints(folder.Str("p.shp"), nullptr, points.data(), 2);
    const std::vector<DPoint> square = {{0, 0}, {0, 1.5}, {1, 1.5}, {0, 0}};
    sequence_array<DPoint> shapes(2);
    shapes[0].assign(square.data(), square.data() + square.size());
    shapes[1].clear();
    ShpImp::WriteSequences(folder.Str("g.shp"), nullptr, shapes, ST_Polygon);
    // Each point type reads the file and writes it back; a coordinate that does not fit becomes undefined.
    const std::vector<std::pair<const char*, const char*>> cases = {{"SPoint", "{3, null}"},  {"WPoint", "{3, 40000}"},
                                                                    {"IPoint", "{3, 40000}"}, {"UPoint", "{3, 40000}"},
                                                                    {"FPoint", "{3, 40000}"}, {"DPoint", "{3, 40000}"}};
    std::string script = "unit<UInt32> G: StorageName = \"" + (folder / "g.shp") +
                         "\" { attribute<FPoint> PolyData (polygon); }\nattribute<FPoint> OutG (polygon, G): Expr = "
                         "\"G/PolyData\", StorageName = \"" +
                         (folder / "outG.shp") +
                         "\";\nunit<UInt32> Bad: "
                         "StorageName = \"" +
                         (folder / "p.shp") + "\" { attribute<Float64> PointData; }\n";
    for (const auto& [type, second] : cases)
        script +=
            mySSPrintF("unit<UInt32> S%s: StorageName = \"%s\" { attribute<%s> PointData; }\n"
                       "attribute<%s> Out%s (S%s): Expr = \"S%s/PointData\", StorageName = \"%s\";\n",
                       type, folder / "p.shp", type, type, type, type, type, folder / (std::string(type) + ".shp"))
                .c_str();
    ScriptModel model(folder);
    model.Load(script);
    for (const auto& [type, second] : cases) {
        const std::string path = std::string("S") + type + "/PointData";
        EXPECT_EQ(model.Texts(path.c_str()), (std::vector<std::string>{"{10, 20}", second})) << type;
        EXPECT_EQ(model.Update((std::string("Out") + type).c_str()), "") << type;
    }
    ASSERT_EQ(model.Update("OutG"), "");
    EXPECT_NE(model.Failure("Bad/PointData")
                  .find("ShpStorageManager::ReadDataItem not implemented for DataItems with ValuesUnitType: Float64"),
              std::string::npos);
    model.Close();
    for (const auto& [type, second] : cases) {
        ShpImp file;
        ASSERT_TRUE(file.Open(folder.Str(std::string(type) + ".shp"), nullptr)) << type;
        std::vector<DPoint> back(2);
        file.ReadPoints(back.data(), 0, 2);
        EXPECT_EQ(back[0], points[0]) << type;
        EXPECT_EQ(back[1].first, 3) << type;
    }
    ShpImp file;
    ASSERT_TRUE(file.Open(folder.Str("outG.shp"), nullptr));
    EXPECT_EQ(file.GetShapeType(), ST_Polygon);
    sequence_array<DPoint> back(2);
    file.ReadSequences(back, 0, 2);
    EXPECT_EQ(std::vector<DPoint>(back[0].begin(), back[0].end()), square);
    EXPECT_TRUE(back[1].empty());
}

TEST(TableKinds, VectorLayersAndDatabaseTablesAreRead) {
    TempFolder folder;
    GDALAllRegister();
    GDALDatasetH source =
        GDALCreate(GDALGetDriverByName("GPKG"), (folder / "v.gpkg").c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayerH layer = GDALDatasetCreateLayer(source, "v", nullptr, wkbPolygon, nullptr);
    OGRFieldDefnH field = OGR_Fld_Create("value", OFTReal);
    OGR_L_CreateField(layer, field, true);
    OGR_Fld_Destroy(field);
    for (double v : {1.5, 2.5}) {
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldDouble(feature, 0, v);
        OGRGeometryH square = nullptr;
        char wkt[] = "POLYGON ((0 0,0 1,1 1,0 0),(0.1 0.1,0.2 0.1,0.1 0.2,0.1 0.1))";
        char* text = wkt;
        OGR_G_CreateFromWkt(&text, nullptr, &square);
        OGR_F_SetGeometryDirectly(feature, square);
        EXPECT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
        OGR_F_Destroy(feature);
    }
    GDALClose(source);
    ExecuteSql(folder / "d.db", {"CREATE TABLE Zones (Code INTEGER, Name VARCHAR(8))",
                                 "INSERT INTO Zones VALUES (5, 'five'), (NULL, 'none'), (7, NULL)"});
    ScriptModel script(folder);
    script.Load(std::string(c_World) + "unit<UInt32> V: StorageName = \"" + (folder / "v.gpkg") +
                "\", StorageType = \"gdal.vect\" { attribute<World> Geometry (polygon); }\n"
                "container Db: StorageName = \"!Driver=SQLite3;Database=" +
                (folder / "d.db") +
                "\", StorageType = \"odbc\" {\n unit<UInt32> Zones { attribute<Int32> Code; attribute<String> Name; }\n"
                " unit<UInt32> Large: SqlString = \"SELECT Code FROM Zones WHERE Code > 5\" { attribute<Float64> Code; "
                "}\n}\n");
    EXPECT_EQ(script.Values("V/value"), (std::vector<double>{1.5, 2.5}));
    std::vector<std::string> shapes = script.Texts("V/Geometry");
    ASSERT_EQ(shapes.size(), 2u);
    // The hole follows the outer ring, then the sequence goes back to the start of the outer ring.
    EXPECT_EQ(shapes[0], "{9: {0, 0} {1, 0} {1, 1} {0, 0} {0.1, 0.1} {0.1, 0.2} {0.2, 0.1} {0.1, 0.1} {0, 0}}");
    EXPECT_EQ(script.Values("Db/Zones/Code"), (std::vector<double>{5, U, 7}));
    EXPECT_EQ(script.Texts("Db/Zones/Name"), (std::vector<std::string>{"five", "none", ""}));
    EXPECT_EQ(script.Values("Db/Large/Code"), (std::vector<double>{7}));
}

// Another configuration open at the same time reads the same database through the same connection; the columns
// that it is given, as those of the first one, take the types of the database, whatever the first one read and
// closed before. Each of the later ones is loaded after the one before it closed.
TEST(TableKinds, ConfigurationsOpenAtOnceGetTheColumnsOfTheDatabaseAsTheyAre) {
    TempFolder first, later;
    ExecuteSql(first / "d.db",
               {"CREATE TABLE t (id INTEGER, v REAL)", "INSERT INTO t VALUES (4, 1.5), (5, 2.5)",
                "CREATE TABLE u (id INTEGER, v REAL)", "INSERT INTO u VALUES (7, 10), (8, 20), (9, 30)"});
    const std::string body = "container Db: StorageName = \"!Driver=SQLite3;Database=" + (first / "d.db") +
                             "\", StorageType = \"odbc\" {\n unit<UInt32> t { attribute<Float64> v; }\n}\n"
                             "parameter<Float64> Total: Expr = \"sum(Db/t/v)\";\n";
    auto typeOf = [](ScriptModel& model, const char* path) {
        const KEL_DataItem* item = KEL_TreeItem_AsAbstrDataItem(model.Item(path));
        return item ? std::string(KEL_ValueType_GetName(KEL_Unit_GetValueType(KEL_DataItem_GetValuesUnit(item))))
                    : std::string("<no data item>");
    };
    ScriptModel open(first);
    open.Load(body);
    EXPECT_EQ(open.Values("Total"), std::vector<double>{4});
    EXPECT_EQ(open.Values("Db/t/id"), (std::vector<double>{4, 5})) << open.TakeErrors();
    for (int round = 0; round != 3; ++round) {
        SCOPED_TRACE(round);
        ScriptModel other(later);
        other.Load(body);
        EXPECT_EQ(other.Values("Total"), std::vector<double>{4});
        EXPECT_EQ(typeOf(other, "Db/t/id"), "Int32");
        EXPECT_EQ(other.Values("Db/t/id"), (std::vector<double>{4, 5})) << other.TakeErrors();
    }
    // A configuration that reads another table of the database, in the place of one that went.
    for (int round = 0; round != 3; ++round) {
        SCOPED_TRACE(round);
        ScriptModel other(later);
        other.Load("container Db: StorageName = \"!Driver=SQLite3;Database=" + (first / "d.db") +
                   "\", StorageType = \"odbc\" {\n unit<UInt32> u { attribute<Float64> v; }\n}\n"
                   "parameter<Float64> Total: Expr = \"sum(Db/u/v)\";\n");
        EXPECT_EQ(other.Values("Total"), std::vector<double>{60}) << other.TakeErrors();
    }
    EXPECT_EQ(typeOf(open, "Db/t/id"), "Int32");
}

// A database declares the width of a text column in characters, and a character of UTF-8 takes up to four bytes:
// a text as wide as its column reads whole, whatever its characters; one of more characters than the width fails.
TEST(TableKinds, DatabaseTextsAsWideAsTheirColumnAreReadInAnyCharacters) {
    TempFolder folder;
    ExecuteSql(folder / "d.db", {"CREATE TABLE Names (Name VARCHAR(4))",
                                 "INSERT INTO Names VALUES ('abcd'), ('ÄÖÜß'), ('€€€€'), ('😀😀😀😀'), (NULL), ('')",
                                 "CREATE TABLE Wide (Name VARCHAR(4))", "INSERT INTO Wide VALUES ('ab'), ('abcde')",
                                 "CREATE TABLE WideChars (Name VARCHAR(4))", "INSERT INTO WideChars VALUES ('ÄÖÜßx')"});
    ScriptModel script(folder);
    script.Load(
        "container Db: StorageName = \"!Driver=SQLite3;Database=" + (folder / "d.db") +
        "\", StorageType = \"odbc\" {\n unit<UInt32> Names { attribute<String> Name; }\n"
        " unit<UInt32> Wide { attribute<String> Name; }\n unit<UInt32> WideChars { attribute<String> Name; }\n}\n"
        "attribute<Bool> Defined (Db/Names): Expr = \"IsDefined(Db/Names/Name)\";\n");
    EXPECT_EQ(script.Texts("Db/Names/Name"), (std::vector<std::string>{"abcd", "ÄÖÜß", "€€€€", "😀😀😀😀", "", ""}))
        << script.TakeErrors();
    EXPECT_EQ(script.Texts("Defined"), (std::vector<std::string>{"True", "True", "True", "True", "False", "True"}));
    for (auto [table, row] : {std::pair{"Db/Wide/Name", "1"}, std::pair{"Db/WideChars/Name", "0"}}) {
        const std::string failure = script.Failure(table);
        EXPECT_NE(failure.find(std::string("cannot read 5 chars for row ") + row), std::string::npos)
            << table << ": " << failure;
    }
}

namespace {

/// A GeoPackage layer "g" of geometries of any kind given as well-known texts; an empty text is no geometry.
void WriteGeometries(const std::string& path, const char* name, OGRwkbGeometryType kind,
                     const std::vector<std::string>& texts) {
    GDALDatasetH source = CreateOgrSource(path, "GPKG");
    std::vector<OgrFeature> features;
    for (const std::string& wkt : texts)
        features.push_back({wkt, {}});
    AddOgrLayer(source, name, kind, {}, features);
    GDALClose(source);
}

} // namespace

// Each kind of geometry becomes one sequence: holes and parts are joined by going back over their starts, the lines
// of a multi-line string become skinny polygons, and points or collections give nothing.
TEST(TableKinds, VectorGeometriesBecomeOneSequenceOrTheirText) {
    TempFolder folder;
    WriteGeometries(folder / "g.gpkg", "g", wkbUnknown,
                    {"MULTILINESTRING ((1 0,2 0,3 0),(4 0,5 0))",
                     "MULTIPOLYGON (((0 0,0 1,1 0,0 0)),((5 5,5 6,6 5,5 5)))", "LINESTRING (1 1,2 2,3 3)",
                     "MULTIPOINT (1 2,3 4)", "POINT (7 8)",
                     "POLYGON ((0 0,0 9,9 0,0 0),(1 1,1 2,2 1,1 1),(3 3,3 4,4 3,3 3))", ""});
    WriteGeometries(folder / "p.gpkg", "p", wkbPoint, {"POINT (1.6 -2.6)", "POINT (3 4)"});
    ScriptModel script(folder);
    script.Load(std::string(c_World) + "unit<UInt32> G: StorageName = \"" + (folder / "g.gpkg") +
                "\", StorageType = \"gdal.vect\" {\n attribute<World> Geometry (polygon);\n"
                " attribute<String> AsText: Expr = \"\";\n}\n"
                "unit<UInt32> T: StorageName = \"" +
                (folder / "g.gpkg") +
                "\", StorageType = \"gdal.vect\" { attribute<String> Geometry; }\n"
                "unit<UInt32> P: StorageName = \"" +
                (folder / "p.gpkg") +
                "\", StorageType = \"gdal.vect\" { attribute<SPoint> Geometry; }\n"
                "unit<UInt32> Q: StorageName = \"" +
                (folder / "g.gpkg") + "\", StorageType = \"gdal.vect\" { attribute<FPoint> Geometry; }\n");
    LoggedComplaints conversions({"wicked conversion"});
    const std::string twoHoles =
        "{14: {0, 0} {9, 0} {0, 9} {0, 0} {1, 1} {2, 1} {1, 2} {1, 1} {3, 3} {4, 3} {3, 4} {3, 3} {1, 1} {0, 0}}";
    EXPECT_EQ(script.Texts("G/Geometry"),
              (std::vector<std::string>{"{9: {0, 1} {0, 2} {0, 3} {0, 2} {0, 1} {0, 4} {0, 5} {0, 4} {0, 1}}",
                                        "{9: {0, 0} {1, 0} {0, 1} {0, 0} {5, 5} {6, 5} {5, 6} {5, 5} {0, 0}}",
                                        "{3: {1, 1} {2, 2} {3, 3}}", "{2: {2, 1} {4, 3}}", "{0:}", twoHoles, "{0:}"}));
    // The layer starts with a multi-line string: reading its first tile says once how such lines are taken.
    const std::string reported = conversions.Take();
    const std::string conversion = "gdal.vect: wicked conversion of MultiLineStrings to skinny MultiPolygons";
    EXPECT_NE(reported.find(conversion), std::string::npos) << reported;
    EXPECT_EQ(reported.find(conversion), reported.rfind(conversion)) << reported;
    std::vector<std::string> texts = script.Texts("T/Geometry");
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[4], "POINT (7 8)");
    EXPECT_EQ(texts[6], ""); // no geometry: the undefined text
    // integer points truncate toward zero
    EXPECT_EQ(script.Texts("P/Geometry"), (std::vector<std::string>{"{-2, 1}", "{4, 3}"}));
    // A point item fails at the first feature that is no point, and the failure names that feature.
    const std::string notAPoint = script.Failure("Q/Geometry");
    EXPECT_NE(notAPoint.find("point"), std::string::npos) << notAPoint;
    EXPECT_NE(notAPoint.find("Reading Point Feature 0"), std::string::npos) << notAPoint;
}

TEST(FileKinds, WholeFilesAreTextsAndRawValues) {
    TempFolder folder;
    folder.Write("in.txt", std::string("two\nlines\0 and a zero", 21));
    folder.Write("files/a.txt", "first");
    folder.Write("files/b.txt", "second");
    ScriptModel script(folder);
    script.Load("parameter<String> Text: StorageName = \"" + (folder / "in.txt") +
                "\", StorageType = \"str\";\n"
                "parameter<String> Copy: Expr = \"Text\", StorageName = \"" +
                (folder / "copy.txt") +
                "\", StorageType = \"str\";\n"
                "unit<UInt32> F: nrofrows = 2;\n"
                "attribute<String> FileName (F): [ 'a.txt', 'b.txt' ];\n"
                "attribute<String> Contents (F): StorageName = \"" +
                (folder / "files") + "\", StorageType = \"strfiles\";\n");
    EXPECT_EQ(script.Texts("Contents"), (std::vector<std::string>{"first", "second"}));
    ASSERT_EQ(script.Update("Copy"), "");
    script.Close();
    EXPECT_EQ(ReadAll(folder / "copy.txt"), std::string("two\nlines\0 and a zero", 21));
}

// Another program that writes the file of one element in place, keeping its size and time, leaves the folder's own
// time as it was; the file may even lie outside the folder. The next update reads the element again, and what is
// calculated from it follows.
TEST(FileKinds, AnElementFileWrittenInPlaceIsReadAgainWhereverItLies) {
    TempFolder folder;
    folder.Write("files/in.txt", "aaa");
    folder.Write("beside.txt", "bbb");
    folder.Write("far/away.txt", "ccc");
    ScriptModel script(folder);
    script.Load("unit<UInt32> F: nrofrows = 3;\n"
                "attribute<String> FileName (F): [ 'in.txt', '../beside.txt', '" +
                (folder / "far/away.txt") +
                "' ];\n"
                "attribute<String> Contents (F): StorageName = \"" +
                (folder / "files") +
                "\", StorageType = \"strfiles\";\n"
                "attribute<String> Shown (F): Expr = \"Contents + '!'\";\n");
    std::vector<std::string> expected{"aaa!", "bbb!", "ccc!"};
    ASSERT_EQ(script.Texts("Shown"), expected);
    const char* const files[] = {"files/in.txt", "beside.txt", "far/away.txt"};
    for (std::size_t i = 0; i != 3; ++i) {
        const std::string path = folder / files[i];
        const auto time = std::filesystem::last_write_time(path);
        folder.Write(files[i], "xyz");
        std::filesystem::last_write_time(path, time);
        expected[i] = "xyz!";
        ASSERT_EQ(script.Update("Shown"), "") << files[i];
        EXPECT_EQ(script.Texts("Shown"), expected) << files[i];
    }
}

// Two elements whose file names name one file, also in other words, would write one text over the other, and a later
// run would read the last text for both: the write is refused, naming both elements and the file, and no file is
// written.
TEST(FileKinds, TextsOfElementsThatNameOneFileAreRefused) {
    TempFolder folder;
    ScriptModel script(folder);
    script.Load("unit<UInt32> F: nrofrows = 3;\n"
                "attribute<String> FileName (F): [ 'a.txt', 'b.txt', './a.txt' ];\n"
                "attribute<String> Pages (F): Expr = \"'page ' + String(id(F))\", StorageName = \"" +
                (folder / "files") + "\", StorageType = \"strfiles\";\n");
    const std::string refused = script.Update("Pages");
    EXPECT_NE(refused.find("elements 0 and 2 of /Pages both name " + (folder / "files/a.txt")), std::string::npos)
        << refused;
    script.Close();
    EXPECT_FALSE(folder.Exists("files/a.txt"));
    EXPECT_FALSE(folder.Exists("files/b.txt"));
}

// A new file of a file-system storage, of fixed-size values and of texts, is written under a working name and comes
// in whole when its item is written: a run killed while it wrote left a file of the full size under the file's own
// name, its later part zeros, which the next run read as the item's values.
std::vector<std::string> g_PresentWhenWritten;
TEST(StreamKinds, ANewFileOfAFileSystemStorageComesInWhole) {
    TempFolder folder;
    {
        ScriptModel script(folder);
        script.Load("unit<UInt32> D: nrofrows = 1000;\ncontainer Store: StorageName = \"" + (folder / "store") +
                    "\", StorageType = \"FSS\" {\n"
                    "    attribute<Float64> F (D): Expr = \"Float64(id(D)) + 0.5\";\n"
                    "    attribute<String> S (D): Expr = \"'t' + String(id(D))\";\n}\n");
        g_PresentWhenWritten.clear();
        const auto previous = SafeFileWriter::SetCommitStepHook([](SafeFileWriter::CommitStep step, WeakStr name) {
            if (step == SafeFileWriter::CommitStep::WorkingFileSynced && std::filesystem::exists(name.c_str()))
                g_PresentWhenWritten.emplace_back(name.c_str());
        });
        EXPECT_EQ(script.Update("Store/F"), "");
        EXPECT_EQ(script.Update("Store/S"), "");
        SafeFileWriter::SetCommitStepHook(previous);
        EXPECT_EQ(script.Values("Store/F")[999], 999.5);
    }
    EXPECT_EQ(g_PresentWhenWritten, std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::exists(folder / "store/F.keldata"));
    EXPECT_NE(folder.Read("store/S.keldata").find("t999"), std::string::npos);
}

// Texts in a file-system storage are written beside the old file; it takes the old one's place when the session
// ends, so a session that breaks off in between leaves the previous values readable.
// The new file takes its place when its item is written, so that an update that answers success has stored it;
// the previous version stays beside it.
TEST(StreamKinds, AFileSystemStorageKeepsTheOldFileBesideTheNewOne) {
    TempFolder folder;
    auto script = [&](const char* text) {
        return "unit<UInt32> D: nrofrows = 2;\ncontainer Store: StorageName = \"" + (folder / "store") +
               "\", StorageType = \"FSS\" {\n    attribute<String> S (D): Expr = \"const('" + text + "', D)\";\n}\n";
    };
    {
        ScriptModel first(folder);
        first.Load(script("earlier"));
        ASSERT_EQ(first.Update("Store/S"), "");
    }
    const std::string written = folder.Read("store/S.keldata");
    EXPECT_LT(written.size(), 100u); // two short texts and their sizes
    ASSERT_NE(written.find("earlier"), std::string::npos);
    ScriptModel second(folder);
    second.Load(script("later"));
    ASSERT_EQ(second.Update("Store/S"), "");
    EXPECT_NE(folder.Read("store/S.keldata").find("later"), std::string::npos);
    EXPECT_EQ(folder.Read("store/S.keldata.old"), written);
    second.Close();
    EXPECT_NE(folder.Read("store/S.keldata").find("later"), std::string::npos);
}

// Every tile of a tiled item of fixed-size values has a file of its own, of that tile's size; the files were sized
// for the whole domain, which a tiled item refused, so that such an item could not be kept in the folder at all.
TEST(StreamKinds, ATiledItemOfFixedSizeValuesHasAFilePerTileInAFileSystemStorage) {
    TempFolder folder;
    const std::string units = "unit<UInt32> D: nrofrows = 10;\nunit<UInt32> T: Expr = \"TiledUnit(convert(4, D))\";\n";
    const std::string holder = "container Store: StorageName = \"" + (folder / "store") + "\", StorageType = \"FSS\" ";
    {
        ScriptModel script(folder);
        script.Load(units + holder +
                    "{\n    attribute<Float64> F (T): Expr = \"Float64(id(T)) + 0.5\";\n"
                    "    attribute<Bool> B (T): Expr = \"id(T) % 3 == 0\";\n}\n");
        ASSERT_EQ(script.Update("Store/F"), "");
        ASSERT_EQ(script.Update("Store/B"), "");
    }
    // A count of 4 bytes, then the values of the tile: 4, 4 and 2 of 8 bytes, or one word of bits.
    EXPECT_EQ(folder.Read("store/F.keldata").size(), 4u + 4 * 8);
    EXPECT_EQ(folder.Read("store/F.1.keldata").size(), 4u + 4 * 8);
    EXPECT_EQ(folder.Read("store/F.2.keldata").size(), 4u + 2 * 8);
    EXPECT_TRUE(folder.Exists("store/B.2.keldata"));
    ScriptModel script(folder);
    script.Load(units + holder + "{\n    attribute<Float64> F (T);\n    attribute<Bool> B (T);\n}\n");
    EXPECT_EQ(script.Values("Store/F"), (std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5}));
    EXPECT_EQ(script.Values("Store/B"), (std::vector<double>{1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
}

TEST(Failures, TruncatedFilesFailTheirItems) {
    TempFolder folder;
    WriteGdalRaster(folder / "a.asc", "AAIGrid", GDT_Float64);
    WriteGdalRaster(folder / "b.tif", "GTiff", GDT_Float64);
    std::vector<UInt8> pixels(64, 3);
    BmpImp::Write(folder.Str("c.bmp"), nullptr, pixels.data(), 8, 8, {}, 256, false);
    std::vector<Int32> codes(50, 1);
    DbfImpl::WriteData(folder.Str("e.dbf"), nullptr, codes.data(), 50, "code");
    for (const char* name : {"a.asc", "b.tif", "c.bmp", "e.dbf"}) {
        std::string content = ReadAll(folder / name);
        folder.Write(name, content.substr(0, content.size() * 6 / 10));
    }
    ScriptModel script(folder);
    script.Load("unit<SPoint> A: StorageName = \"" + (folder / "a.asc") +
                "\" { attribute<Float64> GridData; }\nunit<SPoint> B: StorageName = \"" + (folder / "b.tif") +
                "\" { attribute<Float64> GridData; }\nunit<SPoint> C: StorageName = \"" + (folder / "c.bmp") +
                "\" { attribute<UInt8> GridData; }\nunit<UInt32> E: StorageName = \"" + (folder / "e.dbf") +
                "\" { attribute<Int32> code; }\n");
    for (const char* item : {"A/GridData", "B/GridData", "C/GridData", "E/code"})
        EXPECT_NE(script.Failure(item), "") << item;
}

// A result whose file cannot take it fails at its update, naming the file, and the file keeps what it held: a file
// without write access, and a commit whose previous version cannot be put aside, for a stream, a table and a grid.
// A write that the kind refuses leaves no file.
TEST(Failures, AWriteThatCannotTakePlaceFailsItsItem) {
    struct Case {
        const char* file;   ///< the storage name
        const char* type;   ///< its storage type, when the name does not give it
        const char* path;   ///< the item written
        const char* stored; ///< the file that holds the item's values
    };
    const Case cases[] = {{"out.fss", "FSS", "T/Out", "out.fss/Out.keldata"},
                          {"out.dbf", nullptr, "T/Out", "out.dbf"},
                          {"out.asc", nullptr, "Out", "out.asc"}};
    auto script = [](const TempFolder& folder, const Case& c, int factor) {
        std::string holder = "StorageName = \"" + (folder / c.file) + "\"";
        if (c.type)
            holder += ", StorageType = \"" + std::string(c.type) + "\"";
        const std::string f = "Int32(" + std::to_string(factor) + ")";
        std::string text = "unit<UInt32> U: nrofrows = 5;\nunit<SPoint> G: Range = \"[{0, 0}, {3, 4})\";\n";
        if (std::string(c.path) == "Out")
            return text + "attribute<Int32> Out (G): Expr = \"Int32(pointrow(id(G))) * " + f + "\", " + holder + ";\n";
        return text + "container T: " + holder + " { attribute<Int32> Out (U): Expr = \"Int32(id(U)) * " + f +
               "\"; }\n";
    };
    auto path = [](const Case& c) { return c.path; };
    auto stored = [](const Case& c) { return c.stored; };
    ScriptModel::LoadSpatialOperators(); // for the rows of the grid
    for (const Case& c : cases) {
        for (bool readOnly : {true, false}) {
            SCOPED_TRACE(std::string(c.file) + (readOnly ? ": without write access" : ": a blocked commit"));
            TempFolder folder;
            {
                ScriptModel first(folder);
                first.Load(script(folder, c, 1));
                ASSERT_EQ(first.Update(path(c)), "");
            }
            const std::string file = folder / stored(c);
            const std::string before = ReadAll(file);
            if (readOnly)
                std::filesystem::permissions(file, std::filesystem::perms::owner_read);
            else
                folder.Write(std::string(stored(c)) + ".old/not ours.txt", "foreign");
            ScriptModel second(folder);
            second.Load(script(folder, c, 2));
            const std::string reason = second.Update(path(c));
            EXPECT_NE(reason.find(readOnly ? "Write permission for '" + file + "' denied"
                                           : "during SafeFileWriter::Commit of file '" + file + "'"),
                      std::string::npos)
                << reason;
            EXPECT_NE(reason.find(path(c)), std::string::npos) << reason;
            second.Close();
            EXPECT_EQ(ReadAll(file), before);
            std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        }
    }

    TempFolder folder;
    ScriptModel script_(folder);
    script_.Load("unit<UInt32> U: nrofrows = 3;\ncontainer T: StorageName = \"" + (folder / "t.xdb") +
                 "\" { attribute<Int32> A (U): Expr = \"Int32(id(U))\"; }\n");
    EXPECT_NE(script_.Update("T/A").find("Temporary Disabled Due To Maintenance"), std::string::npos);
    script_.Close();
    EXPECT_FALSE(std::filesystem::exists(folder / "t.xdb"));
    EXPECT_FALSE(std::filesystem::exists(folder / "t.txt"));
}

// A file that loses its write access while the session runs refuses the next write of a changed rule as well: the
// item fails, naming the file, and the file keeps what the first write gave it.
TEST(Failures, AFileThatLosesItsWriteAccessDuringTheSessionFailsTheNextWrite) {
    struct Case {
        const char* holder; ///< the storage of the holder
        const char* path;   ///< the item written
        const char* stored; ///< the file that holds the item's values
    };
    const Case cases[] = {{"StorageName = \"out.fss\", StorageType = \"FSS\"", "T/Out", "out.fss/Out.keldata"},
                          {"StorageName = \"out.dbf\"", "T/Out", "out.dbf"},
                          {"StorageName = \"out.asc\"", "Out", "out.asc"}};
    ScriptModel::LoadSpatialOperators(); // for the rows of the grid
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        TempFolder folder;
        std::string holder = c.holder;
        holder.replace(holder.find("out."), 4, folder / "out.");
        const bool grid = std::string(c.path) == "Out";
        auto rule = [grid](int factor) {
            return (grid ? "Int32(pointrow(id(G))) * Int32(" : "Int32(id(U)) * Int32(") + std::to_string(factor) + ")";
        };
        ScriptModel script(folder);
        script.Load("unit<UInt32> U: nrofrows = 5;\nunit<SPoint> G: Range = \"[{0, 0}, {3, 4})\";\n" +
                    (grid ? "attribute<Int32> Out (G): Expr = \"" + rule(1) + "\", " + holder + ";\n"
                          : "container T: " + holder + " { attribute<Int32> Out (U): Expr = \"" + rule(1) + "\"; }\n"));
        ASSERT_EQ(script.Update(c.path), "");
        const std::string file = folder / c.stored;
        const std::string before = ReadAll(file);
        std::filesystem::permissions(file, std::filesystem::perms::owner_read);
        KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(script.Item(c.path)), rule(2).c_str());
        const std::string reason = script.Update(c.path);
        EXPECT_NE(reason.find("Write permission for '" + file + "' denied"), std::string::npos) << reason;
        script.Close();
        EXPECT_EQ(ReadAll(file), before);
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }

    // So do values edited through the C functions in a grid that is read from its file: such values go to the file
    // as they are written, so that a file which may no longer be written refuses the edit itself.
    TempFolder folder;
    const std::string file = folder / "edited.asc";
    folder.Write("edited.asc",
                 "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1 2\n3 4\n");
    const std::string before = ReadAll(file);
    ScriptModel script(folder);
    script.Load("unit<SPoint> G: StorageName = \"" + file + "\" { attribute<Float32> GridData; }\n");
    ASSERT_EQ(script.Values("G/GridData"), (std::vector<double>{1, 2, 3, 4}));
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    script.TakeErrors();
    script.Fill("G/GridData", {9, 8, 7, 6});
    const std::string refused = script.TakeErrors();
    EXPECT_NE(refused.find("Illegal attempt to change the Primary Data of a loadable item"), std::string::npos)
        << refused;
    EXPECT_EQ(script.Values("G/GridData"), (std::vector<double>{1, 2, 3, 4}));
    script.Close();
    EXPECT_EQ(ReadAll(file), before);
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

// A file that another program changes while the session runs is read again by the next update of an item that
// depends on it, and what is calculated from it follows, without any other change in the session.
TEST(Failures, AFileChangedDuringTheSessionIsReadAgainByTheNextUpdate) {
    struct Case {
        const char* file;   ///< the storage, below the folder of each version
        const char* stored; ///< the file that holds the values, which the other program replaces
        const char* holder; ///< the holder's declaration after its storage name, with the values read as V
        const char* values; ///< the path of the values read
    };
    const Case cases[] = {
        {"g.asc", "g.asc", " { attribute<Int32> GridData; }", "H/GridData"},
        {"t.dbf", "t.dbf", " { attribute<Int32> V (U); }", "H/V"},
        {"s", "s/V.keldata", ", StorageType = \"FSS\" { attribute<Int32> V (U); }", "H/V"},
    };
    ScriptModel::LoadSpatialOperators(); // for the rows of the grid
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempFolder folder;
        const bool grid = std::string(c.file) == "g.asc";
        // Two versions of the storage, as two earlier sessions wrote them.
        for (const char* version : {"one", "ten"}) {
            const std::string factor = std::string(version) == "one" ? "1" : "10";
            const std::string rule = "Int32(" + std::string(grid ? "pointcol(id(G))" : "id(U)") + ") * Int32(" +
                                     factor + ") + Int32(" + factor + ")";
            const std::string name = folder / (std::string(version) + "-" + c.file);
            ScriptModel writer(folder);
            writer.Load(grid ? "unit<SPoint> G: Range = \"[{0, 0}, {1, 3})\";\n" +
                                   StoredAttribute("Int32", "W", "G", rule, name)
                             : "unit<UInt32> U: nrofrows = 3;\ncontainer W: StorageName = \"" + name + "\"" +
                                   (std::string(c.file) == "s" ? ", StorageType = \"FSS\"" : "") +
                                   " { attribute<Int32> V (U): Expr = \"" + rule + "\"; }\n");
            ASSERT_NO_FATAL_FAILURE(WriteAndClose(writer, {"W"}));
        }
        ScriptModel script(folder);
        script.Load("unit<UInt32> U: nrofrows = 3;\n" + std::string(grid ? "unit<SPoint> H" : "container H") +
                    ": StorageName = \"" + folder / (std::string("one-") + c.file) + "\"" + c.holder +
                    "\nparameter<Int32> Total: Expr = \"sum(" + c.values + ")\";\n");
        ASSERT_EQ(script.Update("Total"), "");
        EXPECT_EQ(script.Values("Total"), std::vector<double>{6});
        // Another program puts the other version in its place, with a later modification time whatever the
        // clock's resolution.
        const std::string target = folder / (std::string("one-") + c.stored);
        std::filesystem::copy_file(folder / (std::string("ten-") + c.stored), target,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::last_write_time(target, std::filesystem::last_write_time(target) + std::chrono::seconds(5));
        ASSERT_EQ(script.Update("Total"), "");
        EXPECT_EQ(script.Values("Total"), std::vector<double>{60});
        EXPECT_EQ(script.Values(c.values), (std::vector<double>{10, 20, 30}));
    }
}

// A table that was damaged when the session first read it is read again once another program mends it: its holder
// failed at its meta information, and a container holder, which has no data of its own, never asked its storage for
// its time again, so that it and all that is read through it kept the old reason until the configuration was opened
// anew. A unit holder, which reads its count there, recovered.
TEST(Failures, ATableDamagedWhenFirstReadIsReadAgainOnceMended) {
    for (const char* holder : {"container H", "unit<UInt32> H"}) {
        SCOPED_TRACE(holder);
        TempFolder folder;
        const std::string file = folder / "t.dbf";
        folder.Write("t.dbf", "not a table");
        const bool unit = std::string(holder).starts_with("unit");
        ScriptModel script(folder);
        script.Load("unit<UInt32> U: nrofrows = 3;\n" + std::string(holder) + ": StorageName = \"" + file + "\" { " +
                    (unit ? "attribute<Int32> V; }\n" : "attribute<Int32> V (U); }\n") +
                    "parameter<Int32> Total: Expr = \"sum(H/V)\";\n");
        for (int pass = 0; pass != 2; ++pass)
            for (const char* path : {"H", "Total"})
                EXPECT_NE(script.Update(path).find("the file is too short for a dBase header"), std::string::npos)
                    << path;
        const std::vector<Int32> codes{4, 5, 6};
        std::filesystem::remove(file);
        DbfImpl::WriteData(folder.Str("t.dbf"), nullptr, codes.data(), 3, "V");
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
        ASSERT_EQ(script.Update("Total"), "");
        EXPECT_EQ(script.Values("Total"), std::vector<double>{15});
        EXPECT_EQ(script.Values("H/V"), (std::vector<double>{4, 5, 6}));
    }
}

// A table that another program rewrites while the session runs, and a look at the tree (as the desktop's tree view
// takes) before the next update: making the sub-items asks the table for its time on the way, as the table has a
// column that the script does not declare. The update still reads the table again, its new number of rows and
// values included, rather than keeping the old ones as current. The items were read before by a client that did
// not stay interested in them.
TEST(Failures, ATableChangedDuringTheSessionIsReadAgainAfterALookAtTheTree) {
    TempFolder folder;
    auto writeTable = [&](std::uint32_t rows) {
        std::vector<Int32> codes(rows);
        for (std::uint32_t i = 0; i != rows; ++i)
            codes[i] = Int32(i * 3);
        std::filesystem::remove(folder / "t.dbf");
        DbfImpl::WriteData(folder.Str("t.dbf"), nullptr, codes.data(), rows, "V");
        DbfImpl::WriteData(folder.Str("t.dbf"), nullptr, codes.data(), rows, "Extra");
        const std::string file = folder / "t.dbf";
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    };
    writeTable(4);
    ScriptModel script(folder);
    script.Load("unit<UInt32> T: StorageName = \"" + folder / "t.dbf" +
                "\", StorageReadOnly = \"True\" { attribute<Int32> V; }\n"
                "container Each: Expr = \"for_each_nedv(Names/Name, Names/Rule, void, Float64)\";\n"
                "attribute<Float64> W (T): Expr = \"Float64(T/V) * 2.0\";\n"
                "unit<UInt32> Names: nrofrows = 1 { attribute<String> Name: ['c']; attribute<String> Rule: ['2.5']; }\n"
                "parameter<Float64> Total: Expr = \"sum(W)\";\n");
    // Updated and let go, each in turn; the rows of the table as the update leaves them.
    auto updated = [&](const std::string& path) {
        const KEL_TreeItem* item =
            path.empty() ? script.Root() : KEL_TreeItem_GetItem(script.Root(), path.c_str(), nullptr);
        EXPECT_NE(item, nullptr) << path;
        KEL_TreeItem_IncInterestCount(item);
        KEL_TreeItem_Update(item);
        EXPECT_FALSE(KEL_TreeItem_IsFailed(item)) << path << ": " << KEL_TreeItem_GetFailReason(item);
        KEL_TreeItem_DecInterestCount(item);
        return KEL_Unit_GetCount(KEL_TreeItem_AsAbstrUnit(KEL_TreeItem_GetItem(script.Root(), "T", nullptr)));
    };
    // Each item updated before its sub-items are asked for, as a client that shows the tree as it goes.
    std::function<void(const KEL_TreeItem*)> showAll = [&](const KEL_TreeItem* item) {
        KEL_TreeItem_IncInterestCount(item);
        KEL_TreeItem_Update(item);
        EXPECT_FALSE(KEL_TreeItem_IsFailed(item)) << KEL_TreeItem_GetName(item);
        KEL_TreeItem_DecInterestCount(item);
        for (const KEL_TreeItem* sub = KEL_TreeItem_GetFirstSubItem(item); sub; sub = KEL_TreeItem_GetNextItem(sub))
            showAll(sub);
    };
    showAll(script.Root());
    EXPECT_EQ(updated("T"), 4u);
    writeTable(6);
    EXPECT_FALSE(script.AllPaths().empty());
    updated("");
    EXPECT_EQ(updated("T"), 6u);
    EXPECT_EQ(updated("T/V"), 6u);
    EXPECT_EQ(script.Values("T/V"), (std::vector<double>{0, 3, 6, 9, 12, 15}));
    ASSERT_EQ(script.Update("Total"), "");
    EXPECT_EQ(script.Values("Total"), std::vector<double>{90});
}

/// The `Total` of a script over files that `inSession` and then `betweenSessions` change beside the storage: the
/// session's next update reads the first change, and a new session calculates again what the cache holds from
/// before the second one.
void ExpectTotalsFollowChanges(TempFolder& folder, const std::string& script, const std::function<void()>& inSession,
                               const std::function<void()>& betweenSessions, const std::array<double, 3>& totals,
                               const std::function<void(ScriptModel&)>& alsoInTheNext = {}) {
    {
        ScriptModel session(folder);
        session.Load(script);
        ASSERT_EQ(session.Update("Total"), "");
        EXPECT_EQ(session.Values("Total"), std::vector<double>{totals[0]});
        inSession();
        ASSERT_EQ(session.Update("Total"), "");
        EXPECT_EQ(session.Values("Total"), std::vector<double>{totals[1]});
    }
    betweenSessions();
    ScriptModel next(folder);
    next.Load(script);
    EXPECT_EQ(next.Values("Total"), std::vector<double>{totals[2]});
    if (alsoInTheNext)
        alsoInTheNext(next);
}

// A text table keeps its records in a file beside its header. Records that another program rewrites, the header
// unchanged, are read again by the next update of the session, and the next session calculates again what the
// cache holds from the old records.
TEST(Failures, RecordsOfATextTableChangedBesideItsHeaderAreReadAgain) {
    constexpr int rows = 20000; // a result of 160,000 bytes, which the cache keeps in a file
    TempFolder folder;
    auto records = [&](int factor) {
        std::string text;
        for (int i = 0; i != rows; ++i) {
            const std::string value = std::to_string(i * factor);
            text += std::string(8 - value.size(), ' ') + value + "\r\n";
        }
        folder.Write("t.txt", text);
        const std::string file = folder / "t.txt";
        std::filesystem::last_write_time(file,
                                         std::filesystem::last_write_time(file) + std::chrono::seconds(5 * factor));
    };
    folder.Write("t.xdb", "-1 0\nV 8 1\n");
    records(1);
    const std::string script = "unit<UInt32> T: StorageName = \"" + folder / "t.xdb" +
                               "\" { attribute<Int32> V; }\n"
                               "attribute<Float64> W (T): Expr = \"Float64(T/V) * 2.0\";\n"
                               "parameter<Float64> Total: Expr = \"sum(W)\";\n";
    const double sum = double(rows) * (rows - 1) / 2;
    ExpectTotalsFollowChanges(
        folder, script, [&] { records(2); }, [&] { records(3); }, {2 * sum, 4 * sum, 6 * sum},
        [](ScriptModel& next) { EXPECT_EQ(next.Values("W")[1], 6.0); });
}

// The pages of a set of texts whose folder is missing, named in full elsewhere: a page that another program rewrites
// is read again by the next update of the session, as with the folder in place, and the next session reads a page
// changed in between. The missing folder made the pages' times go unasked, so that the session kept the old text.
TEST(Failures, PagesNamedInFullBesideAMissingFolderAreReadAgainWhenTheyChange) {
    TempFolder folder;
    for (int i = 0; i != 3; ++i)
        folder.Write("pages/p" + std::to_string(i) + ".txt", "page");
    const auto rewrite = [&](const char* page, const char* text) {
        const std::string file = folder / page;
        folder.Write(page, text);
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    };
    ExpectTotalsFollowChanges(
        folder,
        "unit<UInt32> Pages: nrofrows = 3;\n"
        "attribute<String> FileName (Pages): Expr = \"'" +
            folder / "pages/p" +
            "' + String(id(Pages)) + '.txt'\";\n"
            "attribute<String> Text (Pages): StorageName = \"" +
            folder / "missing" +
            "\", StorageType = \"strfiles\";\n"
            "parameter<UInt32> Total: Expr = \"sum(strlen(Text))\";\n",
        [&] { rewrite("pages/p1.txt", "a longer page"); }, [&] { rewrite("pages/p2.txt", "pages"); }, {12, 21, 22});
}

// An update notices a change wherever it lands: in the file a link leads to, in another folder, and in a file
// replaced by a rename, as programs that write a new file and move it over the old one do.
TEST(Failures, AFileChangedThroughALinkOrByARenameIsReadAgainByTheNextUpdate) {
    auto grid = [](const char* cells) {
        return std::string("ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n") + cells;
    };
    TempFolder folder;
    folder.Write("real/in.asc", grid("1 2 3\n"));
    folder.Write("data/direct.asc", grid("1 1 1\n"));
    std::filesystem::create_symlink(folder / "real/in.asc", folder / "data/link.asc");
    ScriptModel script(folder);
    script.Load("unit<SPoint> L: StorageName = \"" + folder / "data/link.asc" +
                "\" { attribute<Float32> GridData; }\n"
                "unit<SPoint> D: StorageName = \"" +
                folder / "data/direct.asc" +
                "\" { attribute<Float32> GridData; }\n"
                "parameter<Float32> Total: Expr = \"sum(L/GridData) + sum(D/GridData)\";\n");
    ASSERT_EQ(script.Update("Total"), "");
    EXPECT_EQ(script.Values("Total"), std::vector<double>{9});
    const auto later = [](const std::string& file) {
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    };
    folder.Write("real/in.asc", grid("10 20 30\n"));
    later(folder / "real/in.asc");
    ASSERT_EQ(script.Update("Total"), "");
    EXPECT_EQ(script.Values("Total"), std::vector<double>{63});
    folder.Write("data/new.asc", grid("2 2 2\n"));
    later(folder / "data/new.asc");
    std::filesystem::rename(folder / "data/new.asc", folder / "data/direct.asc");
    ASSERT_EQ(script.Update("Total"), "");
    EXPECT_EQ(script.Values("Total"), std::vector<double>{66});
}

// A file whose time another program set ahead of the clock, written in place with as many bytes and given that time
// back, is read again by the next update, as a fresh session reads it: nothing but its status-change time moved.
TEST(Failures, AFileWrittenAndGivenBackATimeAheadIsReadAgainByTheNextUpdate) {
    auto grid = [](const char* cells) {
        return std::string("ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n") + cells;
    };
    TempFolder folder;
    folder.Write("in.asc", grid("1 2 3\n"));
    const std::string file = folder / "in.asc";
    const auto ahead = std::filesystem::last_write_time(file) + std::chrono::hours(1);
    std::filesystem::last_write_time(file, ahead);
    ScriptModel script(folder);
    script.Load("unit<SPoint> G: StorageName = \"" + file +
                "\" { attribute<Float32> GridData; }\n"
                "parameter<Float32> Total: Expr = \"sum(G/GridData)\";\n");
    ASSERT_EQ(script.Update("Total"), "");
    EXPECT_EQ(script.Values("Total"), std::vector<double>{6});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    folder.Write("in.asc", grid("4 5 6\n"));
    std::filesystem::last_write_time(file, ahead);
    ASSERT_EQ(script.Update("Total"), "");
    EXPECT_EQ(script.Values("Total"), std::vector<double>{15});
}

// A folder on the way to a file that another program puts in place of another, or a link on the way that it makes lead
// elsewhere, gives the file's name another file, whose own folder told nothing: the next update reads it. A file in a
// folder put in place is watched there, so that the next rewrite of it is read too.
TEST(Failures, AFolderOnTheWayPutInPlaceOfAnotherIsReadAgainByTheNextUpdate) {
    auto grid = [](int cell) {
        return "ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n" + std::to_string(cell) +
               " 1 1\n";
    };
    struct Case {
        const char* what;
        const char* dir;   ///< the case's own folder
        const char* read;  ///< the storage name, below the case's folder
        const char* first; ///< the file that the name leads to at first, and one that is put in its place
        const char* second;
        std::function<void(const std::string&)> change; ///< puts the second one in place, given the case's folder
    };
    namespace fs = std::filesystem;
    const Case cases[] = {
        {"the file's folder renamed into place", "folder", "in/g.asc", "in/g.asc", "next/g.asc",
         [](const std::string& at) {
             fs::rename(at + "/in", at + "/before");
             fs::rename(at + "/next", at + "/in");
         }},
        {"a folder two levels up renamed into place", "up", "a/b/g.asc", "a/b/g.asc", "n/b/g.asc",
         [](const std::string& at) {
             fs::rename(at + "/a", at + "/before");
             fs::rename(at + "/n", at + "/a");
         }},
        {"a linked folder made to lead elsewhere", "link", "cur/g.asc", "v1/g.asc", "v2/g.asc",
         [](const std::string& at) {
             fs::create_directory_symlink(at + "/v2", at + "/cur.new");
             fs::rename(at + "/cur.new", at + "/cur");
         }},
    };
    // Every folder stays until the end: a watched folder that goes leaves the process's notice asking every file for
    // its time at each update, which would find the changes of the cases after it without the watches of the way.
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string at = folder / c.dir;
        folder.Write(std::string(c.dir) + "/" + c.first, grid(10));
        folder.Write(std::string(c.dir) + "/" + c.second, grid(20));
        if (std::string(c.read).starts_with("cur/"))
            fs::create_directory_symlink(at + "/v1", at + "/cur");
        ScriptModel script(folder);
        script.Load("unit<SPoint> G: StorageName = \"" + at + "/" + c.read +
                    "\" { attribute<Int32> GridData; }\n"
                    "parameter<Int32> Total: Expr = \"sum(G/GridData)\";\n");
        ASSERT_EQ(script.Update("Total"), "");
        EXPECT_EQ(script.Values("Total"), std::vector<double>{12});
        // The first update after the file was read asks it for its time in any case.
        ASSERT_EQ(script.Update("Total"), "");
        c.change(at);
        ASSERT_EQ(script.Update("Total"), "");
        EXPECT_EQ(script.Values("Total"), std::vector<double>{22});
        folder.Write(std::string(c.dir) + "/" + c.read, grid(30));
        ASSERT_EQ(script.Update("Total"), "");
        EXPECT_EQ(script.Values("Total"), std::vector<double>{32}) << "the file rewritten in its new folder";
    }
}

// A file that another program removes while the session runs fails the next update of what is read from it, rather
// than the values read before being reported current; put back, it is read again.
TEST(Failures, AFileRemovedDuringTheSessionFailsTheNextUpdateUntilItIsBack) {
    for (const char* file : {"t.dbf", "s"}) {
        SCOPED_TRACE(file);
        TempFolder folder;
        const bool fss = std::string(file) == "s";
        const std::string name = folder / file;
        const std::string kind = fss ? ", StorageType = \"FSS\"" : "";
        {
            ScriptModel writer(folder);
            writer.Load("unit<UInt32> U: nrofrows = 3;\ncontainer W: StorageName = \"" + name + "\"" + kind +
                        " { attribute<Int32> V (U): Expr = \"Int32(id(U)) + Int32(1)\"; }\n");
            ASSERT_NO_FATAL_FAILURE(WriteAndClose(writer, {"W"}));
        }
        ScriptModel script(folder);
        script.Load("unit<UInt32> U: nrofrows = 3;\ncontainer H: StorageName = \"" + name + "\"" + kind +
                    " { attribute<Int32> V (U); }\nparameter<Int32> Total: Expr = \"sum(H/V)\";\n");
        ASSERT_EQ(script.Update("Total"), "");
        EXPECT_EQ(script.Values("Total"), std::vector<double>{6});
        const std::string stored = fss ? name + "/V.keldata" : name;
        std::filesystem::rename(stored, folder / "away");
        EXPECT_NE(script.Update("Total"), "");
        EXPECT_TRUE(script.Values("Total").empty());
        std::filesystem::rename(folder / "away", stored);
        ASSERT_EQ(script.Update("Total"), "");
        EXPECT_EQ(script.Values("Total"), std::vector<double>{6});
        script.TakeErrors();
    }
}

// Updating the holder of a table, a compound file or a folder whose file lost its write access fails the holder, with
// the item and the file named, rather than reporting done for values that were not written.
TEST(Failures, AHolderWhoseFileCannotBeWrittenFailsItsOwnUpdate) {
    struct Case {
        const char* holder; ///< the storage of the holder
        const char* stored; ///< the file that holds the item's values
    };
    const Case cases[] = {{"StorageName = \"out.dbf\"", "out.dbf"},
                          {"StorageName = \"out.cfs\"", "out.cfs"},
                          {"StorageName = \"out.fss\", StorageType = \"FSS\"", "out.fss/Out.keldata"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        TempFolder folder;
        std::string holder = c.holder;
        holder.replace(holder.find("out."), 4, folder / "out.");
        auto text = [&](int factor) {
            return "unit<UInt32> U: nrofrows = 5;\ncontainer T: " + holder +
                   " { attribute<Int32> Out (U): Expr = \"Int32(id(U)) * Int32(" + std::to_string(factor) + ")\"; }\n";
        };
        {
            ScriptModel first(folder);
            first.Load(text(1));
            ASSERT_EQ(first.Update("T"), "");
        }
        const std::string file = folder / c.stored;
        const std::string before = ReadAll(file);
        std::filesystem::permissions(file, std::filesystem::perms::owner_read);
        ScriptModel second(folder);
        second.Load(text(2));
        const std::string reason = second.Update("T");
        EXPECT_NE(reason.find("/T/Out"), std::string::npos) << reason;
        EXPECT_NE(reason.find("Write permission for '" + file + "' denied"), std::string::npos) << reason;
        second.Close();
        EXPECT_EQ(ReadAll(file), before);
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }
}

TEST(Failures, ARefusedWriteKeepsTheOldImageAndWorldFile) {
    TempFolder folder;
    WriteGdalRaster(folder / "g.tif", "GTiff", GDT_Float64);
    std::string image = ReadAll(folder / "g.tif"), world = ReadAll(folder / "g.tfw");
    WriteGdalRaster(folder / "in.tif", "GTiff", GDT_Float64);
    ScriptModel script(folder);
    script.Load(Grid(folder / "in.tif", "tif", "Float64") +
                "attribute<Int64> Out (G): Expr = \"Int64(G/GridData)\", "
                "StorageName = \"" +
                (folder / "g.tif") + "\";\n");
    EXPECT_NE(script.Update("Out").find("cannot store this as GridData"), std::string::npos);
    script.Close();
    EXPECT_EQ(ReadAll(folder / "g.tif"), image);
    EXPECT_EQ(ReadAll(folder / "g.tfw"), world);
}

} // namespace

namespace {

TEST(StreamKinds, ACompoundDocumentKeepsTheItemsOfItsHolder) {
    TempFolder folder;
    const std::string units = "unit<UInt32> U: nrofrows = 3;\nattribute<Int32> Src (U): [1, -2, 3];\n";
    {
        ScriptModel script(folder);
        script.Load(units + "container C: StorageName = \"" + (folder / "c.cfs") +
                    "\" { attribute<Int32> A (U): Expr = \"Src\"; attribute<Int32> B (U): Expr = \"Src + Src\"; }\n");
        ASSERT_EQ(script.Update("C/A"), "");
        ASSERT_EQ(script.Update("C/B"), "");
    }
    ScriptModel script(folder);
    script.Load(units + "container C: StorageName = \"" + (folder / "c.cfs") +
                "\" { attribute<Int32> A (U); attribute<Int32> B (U); "
                "attribute<Int32> a_name_of_more_than_thirty_one_chars (U); }\n");
    EXPECT_EQ(script.Values("C/A"), (std::vector<double>{1, -2, 3}));
    EXPECT_EQ(script.Values("C/B"), (std::vector<double>{2, -4, 6}));
    // A name that no storage of the document can have is refused when read, as when written.
    EXPECT_NE(script.Failure("C/a_name_of_more_than_thirty_one_chars")
                  .find("name of storage 'a_name_of_more_than_thirty_one_chars' is longer than the allowed 31 chars"),
              std::string::npos);
    script.Close();

    // The root of the document carries the class of these documents; a document of the class that earlier versions
    // wrote is read alike, and one of any other class is refused.
    const std::string written = folder.Read("c.cfs");
    const std::string ours("\xE0\x0E\x57\x62\xC3\xCF\xD1\x11\xB4\x31\x00\xC0\xF0\x11\x1B\xC5", 16);
    const std::size_t at = written.find(ours);
    ASSERT_NE(at, std::string::npos);
    const std::string earlier("\x4b\x65\x6c\x43\x46\x53\x01\x00\x8a\x3d\x52\x17\x6e\x90\x2c\x01", 16);
    const std::string other(16, '\x7f');
    for (const std::string* id : {&earlier, &other}) {
        std::string document = written;
        document.replace(at, 16, *id);
        folder.Write("c.cfs", document);
        ScriptModel again(folder);
        again.Load(units + "container C: StorageName = \"" + (folder / "c.cfs") + "\" { attribute<Int32> A (U); }\n");
        if (id == &earlier)
            EXPECT_EQ(again.Values("C/A"), (std::vector<double>{1, -2, 3}));
        else {
            const std::string failure = again.Failure("C/A");
            EXPECT_NE(failure.find("Storage Exception OpenStorage(" + (folder / "c.cfs") + "): unknown error"),
                      std::string::npos)
                << failure;
        }
    }
    // A file that is no document, or one cut short, is refused with what was wrong with it.
    for (const std::string& damaged :
         {std::string("some text, not a document\n"), std::string(), written.substr(0, 600)}) {
        folder.Write("c.cfs", damaged);
        ScriptModel again(folder);
        again.Load(units + "container C: StorageName = \"" + (folder / "c.cfs") + "\" { attribute<Int32> A (U); }\n");
        const std::string failure = again.Failure("C/A");
        const std::string prefix = "Storage Exception OpenStorage(" + (folder / "c.cfs") + "): ";
        const std::size_t at = failure.find(prefix);
        ASSERT_NE(at, std::string::npos) << failure;
        const std::string reason = failure.substr(at + prefix.size(), failure.find('\n', at) - at - prefix.size());
        EXPECT_NE(reason, "unknown error") << failure;
        EXPECT_NE(reason, "") << failure;
    }
}

/// The names of the root's children in a compound document, a storage marked with a slash.
std::vector<std::string> CompoundRootEntries(const std::string& fileName) {
    gsf_init();
    GError* error = nullptr;
    GsfInput* input = gsf_input_stdio_new(fileName.c_str(), &error);
    GsfInfile* document = input ? gsf_infile_msole_new(input, &error) : nullptr;
    if (error)
        g_error_free(error);
    std::vector<std::string> names;
    for (int i = 0, n = document ? gsf_infile_num_children(document) : 0; i < n; ++i) {
        GsfInput* child = gsf_infile_child_by_index(document, i);
        const bool storage = GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0;
        names.push_back(std::string(gsf_infile_name_by_index(document, i)) + (storage ? "/" : ""));
        g_object_unref(child);
    }
    if (document)
        g_object_unref(document);
    if (input)
        g_object_unref(input);
    return names;
}

TEST(StreamKinds, AnAttributeThatHoldsACompoundDocumentKeepsItsValuesInTheRoot) {
    TempFolder folder;
    const std::string units = "unit<UInt32> U: nrofrows = 3;\n";
    {
        ScriptModel script(folder);
        script.Load(units + "attribute<Int32> A (U): Expr = \"Int32(id(U)) * Int32(7)\", StorageName = \"" +
                    (folder / "a.cfs") + "\";\n");
        ASSERT_EQ(script.Update("A"), "");
    }
    // The holder's own stream has the empty name: its "DATA" lies in the root, not in a storage without a name.
    EXPECT_EQ(CompoundRootEntries(folder / "a.cfs"), (std::vector<std::string>{"DATA"}));
    ScriptModel script(folder);
    script.Load(units + "attribute<Int32> A (U): StorageName = \"" + (folder / "a.cfs") + "\";\n");
    EXPECT_EQ(script.Values("A"), (std::vector<double>{0, 7, 14}));
}

TEST(StreamKinds, ATiledItemWithItemsBelowItHasOneStorageInACompoundDocument) {
    TempFolder folder;
    const std::string units = "unit<UInt32> D: nrofrows = 10;\nunit<UInt32> T: Expr = \"TiledUnit(convert(4, D))\";\n";
    const std::string holder = "container C: StorageName = \"" + (folder / "c.cfs") + "\" ";
    {
        ScriptModel script(folder);
        script.Load(units + holder +
                    "{ attribute<Float64> TiledOwner (T): Expr = \"Float64(id(T))\" "
                    "{ attribute<Float64> B (T): Expr = \"Float64(id(T)) * 2.0\"; } }\n");
        ASSERT_EQ(script.Update("C/TiledOwner"), "");
        ASSERT_EQ(script.Update("C/TiledOwner/B"), "");
    }
    // The tiles of the owner have storages "<name>.1" and "<name>.2" beside "<name>"; the storage that holds its first
    // tile also holds the storages of B, and no name occurs twice in one storage. Names keep the spelling of their
    // first use in the process, so the owner's name is one that no other test uses.
    std::vector<std::string> entries = CompoundRootEntries(folder / "c.cfs");
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"TiledOwner.1/", "TiledOwner.2/", "TiledOwner/"}));
    ScriptModel script(folder);
    script.Load(units + holder + "{ attribute<Float64> TiledOwner (T) { attribute<Float64> B (T); } }\n");
    EXPECT_EQ(script.Values("C/TiledOwner"), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(script.Values("C/TiledOwner/B"), (std::vector<double>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18}));
}

TEST(StreamKinds, AWriteOfFewerTilesLeavesNoTileOfTheEarlierWriteInACompoundDocument) {
    TempFolder folder;
    const std::string holder = "container C: StorageName = \"" + (folder / "c.cfs") + "\" ";
    const auto model = [&](int rows, const char* body) {
        return "unit<UInt32> D: nrofrows = " + std::to_string(rows) +
               ";\nunit<UInt32> T: Expr = \"TiledUnit(convert(2, D))\";\n" + holder + body;
    };
    const char* const written =
        "{ attribute<Float64> FewerTiles (T): Expr = \"Float64(id(T)) + Float64(#T) * 100.0\"; }\n";
    for (int rows : {4, 2}) {
        ScriptModel script(folder);
        script.Load(model(rows, written));
        ASSERT_EQ(script.Update("C/FewerTiles"), "");
    }
    // The second write holds one tile; a domain of two tiles finds its first tile and not the second tile of the
    // first write, which would give values of two versions that look like one.
    ScriptModel script(folder);
    script.Load(model(4, "{ attribute<Float64> FewerTiles (T); }\n"));
    const std::string failure = script.Failure("C/FewerTiles");
    EXPECT_NE(failure, "");
    EXPECT_NE(failure.find("c.cfs"), std::string::npos) << failure;
    script.Close();
    ScriptModel again(folder);
    again.Load(model(2, "{ attribute<Float64> FewerTiles (T); }\n"));
    EXPECT_EQ(again.Values("C/FewerTiles"), (std::vector<double>{200, 201}));
}

TEST(TableKinds, TextTablesAndPointFilesAreRead) {
    TempFolder folder;
    folder.Write("t.xdb", "3 1\nid 4 1\nxdbAmount 8 8\n");
    // Records of 4 + 8 characters and CR LF, after one header line of the same length.
    folder.Write("t.txt", "head    xxxx\r\n   1     0.5\r\n  -2   1e+01\r\n   3       x\r\n");
    // Points of 12 + 12 + 8 characters and LF.
    folder.Write("p.xyz", "         1.5       -2.25    10.0\n           3           4       5\n");
    folder.Write("bad.xyz", "         1.5       -2.25    10.0 and more\n");
    folder.Write("alone.xdb", "2 0\nid 4 1\n");
    ScriptModel script(folder);
    script.Load("unit<UInt32> T: StorageName = \"" + (folder / "t.xdb") + "\";\nunit<UInt32> P: StorageName = \"" +
                (folder / "p.xyz") + "\";\nunit<UInt32> B: StorageName = \"" + (folder / "bad.xyz") +
                "\" { attribute<Float32> X; }\nunit<UInt32> A: StorageName = \"" + (folder / "alone.xdb") +
                "\" { attribute<Int32> id; }\n");
    // A header without its data file names the file that is missing.
    const std::string alone = script.Failure("A/id");
    EXPECT_NE(
        alone.find((folder / "alone.xdb") + ": the data file " + (folder / "alone.txt") + " of this table is missing"),
        std::string::npos)
        << alone;
    EXPECT_EQ(script.Children("T"), (std::vector<std::string>{"id", "xdbAmount"}));
    EXPECT_EQ(script.Values("T/id"), (std::vector<double>{1, -2, 3}));
    EXPECT_EQ(script.Values("T/xdbAmount"), (std::vector<double>{0.5, 10, U}));
    EXPECT_EQ(script.Values("P/Y"), (std::vector<double>{-2.25, 4}));
    EXPECT_NE(script.Failure("B/X").find("line end"), std::string::npos);
}

// A field that holds a number with more after it, a decimal comma or thousands separators as other programs write
// them, fails its column instead of being read as the digits before the comma.
TEST(TableKinds, TextTableFieldsWithMoreThanANumberAreRefused) {
    TempFolder folder;
    folder.Write("t.xdb", "2 0\nid 4 1\nshare 8 8\n");
    folder.Write("t.txt", "   1     0.5\r\n   2     3,5\r\n");
    folder.Write("p.xyz", "   1,234.5           1.0     2.0\n");
    ScriptModel script(folder);
    script.Load("unit<UInt32> T: StorageName = \"" + (folder / "t.xdb") + "\";\nunit<UInt32> P: StorageName = \"" +
                (folder / "p.xyz") + "\";\n");
    EXPECT_EQ(script.Values("T/id"), (std::vector<double>{1, 2}));
    const std::string share = script.Failure("T/share");
    EXPECT_NE(share.find((folder / "t.txt") + ": record 1 of column share holds '     3,5', which is no number"),
              std::string::npos)
        << share;
    const std::string x = script.Failure("P/X");
    EXPECT_NE(x.find((folder / "p.xyz") + ": record 0 of column X holds '   1,234.5  ', which is no number"),
              std::string::npos)
        << x;
    EXPECT_EQ(script.Values("P/Y"), (std::vector<double>{1}));
}

// The last line of a text often has no line end: it is a record all the same, and empty lines after the records
// are none; a record cut short fails the table instead of being left out.
TEST(TableKinds, ALastLineWithoutItsLineEndIsARecord) {
    TempFolder folder;
    const std::string point = "         1.5       -2.25    10.0\n";
    folder.Write("last.xyz", point + "           3           4       5");
    folder.Write("blank.xyz", point + "\n\n");
    folder.Write("cut.xyz", point + "           3");
    folder.Write("t.xdb", "2 0\nid 4 1\n");
    folder.Write("t.txt", "   1\r\n  -2");
    ScriptModel script(folder);
    std::string model;
    for (const char* name : {"last", "blank", "cut"})
        model += "unit<UInt32> " + std::string(name) + ": StorageName = \"" + (folder / (name + std::string(".xyz"))) +
                 "\";\n";
    script.Load(model + "unit<UInt32> T: StorageName = \"" + (folder / "t.xdb") + "\";\n");
    EXPECT_EQ(script.Values("last/Z"), (std::vector<double>{10, 5}));
    EXPECT_EQ(script.Values("blank/X"), (std::vector<double>{1.5}));
    EXPECT_EQ(script.Values("T/id"), (std::vector<double>{1, -2}));
    const std::string cut = script.Failure("cut");
    EXPECT_NE(cut.find((folder / "cut.xyz") + ": the file ends in a record of 12 characters, short of the 32"),
              std::string::npos)
        << cut;
}

// Empty lines after the records are none however many there are, more than a record's width too, while a line of
// blanks as wide as a record is a record of missing values.
TEST(TableKinds, EmptyLinesAfterTheRecordsAreNoRecordsHoweverMany) {
    TempFolder folder;
    folder.Write("p.xyz", "         1.5       -2.25    10.0\n" + std::string(40, '\n'));
    folder.Write("t.xdb", "-1 0\nid 4 1\n");
    folder.Write("t.txt", "   1\r\n  -2\r\n\r\n  \r\n\r\n\r\n\r\n\r\n");
    folder.Write("u.xdb", "-1 0\nid 4 1\n");
    folder.Write("u.txt", "   1\r\n    \r\n\r\n\r\n\r\n");
    ScriptModel script(folder);
    script.Load("unit<UInt32> P: StorageName = \"" + (folder / "p.xyz") + "\";\nunit<UInt32> T: StorageName = \"" +
                (folder / "t.xdb") + "\";\nunit<UInt32> U: StorageName = \"" + (folder / "u.xdb") + "\";\n");
    EXPECT_EQ(script.Values("P/Z"), (std::vector<double>{10}));
    EXPECT_EQ(script.Values("T/id"), (std::vector<double>{1, -2}));
    EXPECT_EQ(script.Values("U/id"), (std::vector<double>{1, U}));
}

TEST(BitmapKind, PaletteFilesReadAsBitmapsAndColoursAreWrittenAsRgbaRows) {
    TempFolder folder;
    std::vector<UInt8> pixels = {0, 1};
    BmpImp::Write(folder.Str("p.pal"), nullptr, pixels.data(), 1, 2, {0x112233, 0x445566}, 2, false);
    ScriptModel script(folder);
    script.Load("unit<UInt8> Colours: nrofrows = 2;\nunit<SPoint> G: StorageName = \"" + (folder / "p.pal") +
                "\", StorageType = \"pal\" { attribute<Colours> GridData; attribute<UInt32> PaletteData (Colours); }\n"
                "unit<SPoint> H: StorageName = \"" +
                (folder / "p.pal") +
                "\", StorageType = \"pal\" { attribute<UInt32> GridData; }\n"
                "attribute<UInt32> Direct (H): Expr = \"H/GridData\", StorageName = \"" +
                (folder / "d.tif") + "\", StorageType = \"tifdir\";\n");
    EXPECT_EQ(script.Values("G/PaletteData"), (std::vector<double>{0x112233, 0x445566}));
    EXPECT_EQ(script.Values("G/GridData"), (std::vector<double>{0, 1}));
    ASSERT_EQ(script.Update("Direct"), "");
    script.Close();
    TifImp direct;
    ASSERT_TRUE(direct.Open(folder.Str("d.tif"), nullptr));
    std::vector<UInt32> written(2);
    direct.ReadCells(written.data(), Window(1, 2));
    EXPECT_EQ(written, (std::vector<UInt32>{0, 1}));
    // A grid of colours written directly: one row per strip, four samples per pixel.
    std::vector<UInt32> colours = {0xFF112233, 0xFF445566};
    TifImp::WriteCells(folder.Str("rgba.tif"), nullptr, colours.data(), 1, 2, TifImp::c_StripPerRow);
    TifImp image;
    ASSERT_TRUE(image.Open(folder.Str("rgba.tif"), nullptr));
    EXPECT_EQ(image.BitsPerPixel(), 32u);
    std::vector<UInt32> back(2);
    image.ReadCells(back.data(), Window(1, 2));
    EXPECT_EQ(back, colours);
}

} // namespace

namespace {

TEST(TableKinds, AShapefileWithoutDeclaredItemsGetsItsShapesAndUnits) {
    TempFolder folder;
    sequence_array<DPoint> shapes(2);
    const std::vector<DPoint> line = {{1, 2}, {3, 4}, {5, 6}};
    shapes[0].assign(line.data(), line.data() + 3);
    shapes[1].assign(line.data(), line.data() + 2);
    ShpImp::WriteSequences(folder.Str("l.shp"), nullptr, shapes, ST_Polyline);
    ScriptModel script(folder);
    script.Load("container L: StorageName = \"" + (folder / "l.shp") + "\";\n");
    EXPECT_EQ(script.Children("L"), (std::vector<std::string>{"ShapeID", "ShapeRange", "PolyData"}));
    EXPECT_EQ(script.Count("L/ShapeID"), 2u);
    EXPECT_EQ(script.Texts("L/PolyData"),
              (std::vector<std::string>{"{3: {1, 2} {3, 4} {5, 6}}", "{2: {1, 2} {3, 4}}"}));
}

} // namespace

namespace {

/// A layer of n rows that GDAL reads in tiles: "ident" i and "amount" i + 0.5.
void WriteLargeLayer(TempFolder& folder, const char* name, int n) {
    std::string csv = "ident,amount\n";
    for (int i = 0; i != n; ++i)
        csv += std::to_string(i) + "," + std::to_string(i) + ".5\n";
    folder.Write(std::string(name) + ".csv", csv);
    folder.Write(std::string(name) + ".csvt", "Integer,Real\n");
}

// Layers are tiled; each tile goes on where the previous one ended, and the values come out in order.
TEST(TableKinds, LargeLayersAreReadTileByTile) {
    TempFolder folder;
    const int n = 120001;
    WriteLargeLayer(folder, "big", n);
    ScriptModel script(folder);
    script.Load("unit<UInt32> Big: StorageName = \"" + (folder / "big.csv") +
                "\", StorageType = \"gdal.vect\" { attribute<Int32> ident; attribute<Float64> amount; }\n");
    std::vector<double> ids = script.Values("Big/ident");
    ASSERT_EQ(ids.size(), std::size_t(n));
    bool inOrder = true;
    for (int i = 0; i != n; ++i)
        inOrder = inOrder && ids[i] == i;
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(script.Values("Big/amount").back(), n - 0.5);
}

} // namespace

namespace {

TEST(Failures, APasswordInTheStorageNameShowsInNoMessage) {
    TempFolder folder;
    ScriptModel script(folder);
    script.Load("container Db: StorageName = \"!Driver=SQLite3;Database=" + (folder / "missing/d.db") +
                ";pWd={se;cr}}et}\", StorageType = \"odbc\" { unit<UInt32> Zones { attribute<Int32> Code; } }\n");
    std::string failure = script.Failure("Db/Zones/Code");
    EXPECT_NE(failure, "");
    EXPECT_EQ(failure.find("se;cr"), std::string::npos) << failure;
    EXPECT_NE(failure.find("pWd=***"), std::string::npos) << failure;
    EXPECT_EQ(failure.find("et}"), std::string::npos) << failure;
}

} // namespace

namespace {

// Rows that run north keep running north: the world file of a written image gives the signed cell size and the
// centre of its first cell.
// GDAL reads the attributes of a shapefile from the table beside its shapes: a table that another program puts in
// place, the shapes unchanged, is read again by the next update of the session, and the next session calculates
// again what the cache holds from the old table.
TEST(TableKinds, TheTableOfAShapefileChangedBesideItsShapesIsReadAgain) {
    constexpr int rows = 20000; // a result of 160,000 bytes, which the cache keeps in a file
    TempFolder folder;
    GDALAllRegister();
    auto write = [&](const std::string& path, double factor) {
        GDALDatasetH source =
            GDALCreate(GDALGetDriverByName("ESRI Shapefile"), path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
        ASSERT_NE(source, nullptr);
        OGRLayerH layer = GDALDatasetCreateLayer(source, "p", nullptr, wkbPoint, nullptr);
        OGRFieldDefnH field = OGR_Fld_Create("V", OFTReal);
        ASSERT_EQ(OGR_L_CreateField(layer, field, TRUE), OGRERR_NONE);
        OGR_Fld_Destroy(field);
        for (int i = 0; i != rows; ++i) {
            OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
            OGR_F_SetFieldDouble(feature, 0, i * factor);
            OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
            OGR_G_SetPoint_2D(point, 0, i, 1);
            OGR_F_SetGeometryDirectly(feature, point);
            EXPECT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
            OGR_F_Destroy(feature);
        }
        GDALClose(source);
    };
    std::filesystem::create_directories(folder / "two");
    std::filesystem::create_directories(folder / "three");
    ASSERT_NO_FATAL_FAILURE(write(folder / "p.shp", 1));
    ASSERT_NO_FATAL_FAILURE(write(folder / "two/p.shp", 2));
    ASSERT_NO_FATAL_FAILURE(write(folder / "three/p.shp", 3));
    auto take = [&](const char* version, int later) {
        const std::string table = folder / "p.dbf";
        std::filesystem::copy_file(folder / (std::string(version) + "/p.dbf"), table,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::last_write_time(table, std::filesystem::last_write_time(table) + std::chrono::seconds(later));
    };
    const std::string script = "unit<UInt32> P: StorageName = \"" + folder / "p.shp" +
                               "\", StorageType = \"gdal.vect\" { attribute<Float64> V; }\n"
                               "attribute<Float64> W (P): Expr = \"P/V * 2.0\";\n"
                               "parameter<Float64> Total: Expr = \"sum(W)\";\n";
    const double sum = double(rows) * (rows - 1) / 2;
    ExpectTotalsFollowChanges(
        folder, script, [&] { take("two", 5); }, [&] { take("three", 10); }, {2 * sum, 4 * sum, 6 * sum});
}

// The code page file of a shapefile that GDAL reads says how its texts are written: one that comes beside the
// unchanged shapes and table is read by the next update of the session, and one that goes between sessions is a
// change too. So it is for a source named by its table, beside its shapes or alone, whose code page GDAL does not
// list among its files even when it is there.
TEST(TableKinds, ACodePageFileThatComesBesideAShapefileIsRead) {
    constexpr int rows = 20000; // a result of 80,000 bytes, which the cache keeps in a file
    struct Case {
        const char* source;
        bool shapes; // whether the shapes stay beside the table
    };
    for (const Case c : {Case{"p.shp", true}, Case{"p.dbf", true}, Case{"p.dbf", false}}) {
        SCOPED_TRACE(std::string(c.source) + (c.shapes ? " beside its shapes" : " alone"));
        TempFolder folder;
        GDALAllRegister();
        {
            const std::string file = folder / "p.shp";
            GDALDatasetH source =
                GDALCreate(GDALGetDriverByName("ESRI Shapefile"), file.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
            ASSERT_NE(source, nullptr);
            const char* latin1[] = {"ENCODING=ISO-8859-1", nullptr};
            OGRLayerH layer = GDALDatasetCreateLayer(source, "p", nullptr, wkbPoint, const_cast<char**>(latin1));
            OGRFieldDefnH field = OGR_Fld_Create("NAME", OFTString);
            ASSERT_EQ(OGR_L_CreateField(layer, field, TRUE), OGRERR_NONE);
            OGR_Fld_Destroy(field);
            for (int i = 0; i != rows; ++i) {
                OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
                OGR_F_SetFieldString(feature, 0, "Caf\xC3\xA9"); // one byte in the table
                OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
                OGR_G_SetPoint_2D(point, 0, i, 1);
                OGR_F_SetGeometryDirectly(feature, point);
                EXPECT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
                OGR_F_Destroy(feature);
            }
            GDALClose(source);
        }
        std::filesystem::remove(folder / "p.cpg");
        if (!c.shapes) {
            std::filesystem::remove(folder / "p.shp");
            std::filesystem::remove(folder / "p.shx");
        }
        const std::string script = "unit<UInt32> P: StorageName = \"" + folder / c.source +
                                   "\", StorageType = \"gdal.vect\" { attribute<String> NAME; }\n"
                                   "attribute<UInt32> Length (P): Expr = \"strlen(P/NAME)\";\n"
                                   "parameter<UInt32> Total: Expr = \"sum(Length)\";\n";
        // Without the code page file the byte of the e is taken as it stands; in Latin-1 it is the two bytes of
        // UTF-8.
        ExpectTotalsFollowChanges(
            folder, script, [&] { folder.Write("p.cpg", "ISO-8859-1"); },
            [&] { std::filesystem::remove(folder / "p.cpg"); }, {4.0 * rows, 5.0 * rows, 4.0 * rows});
    }
}

// The file of field types beside a text table or a GML file that GDAL reads says which fields are whole numbers and
// which are reals, though GDAL does not list it among the source's files: one corrected beside the unchanged source
// is read by the next update of the session, and one that changes between sessions is a change too.
TEST(TableKinds, TheFieldTypesFileBesideATextTableOrGmlFileIsRead) {
    constexpr int rows = 20000; // a result of 160,000 bytes, which the cache keeps in a file
    struct Case {
        const char* source;
        std::function<void(TempFolder&)> write;
        std::function<void(TempFolder&, bool whole)> types;
    };
    const Case cases[] = {
        {"p.csv",
         [](TempFolder& folder) {
             std::string text = "K,A\n";
             for (int i = 0; i != rows; ++i)
                 text += std::to_string(i) + "," + std::to_string(i) + ".5\n";
             folder.Write("p.csv", text);
         },
         [](TempFolder& folder, bool whole) {
             folder.Write("p.csvt", whole ? "\"Integer\",\"Integer\"\n" : "\"Integer\",\"Real\"\n");
         }},
        {"p.gml",
         [](TempFolder& folder) {
             GDALAllRegister();
             const std::string file = folder / "p.gml";
             GDALDatasetH source = GDALCreate(GDALGetDriverByName("GML"), file.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
             ASSERT_NE(source, nullptr);
             OGRLayerH layer = GDALDatasetCreateLayer(source, "p", nullptr, wkbPoint, nullptr);
             OGRFieldDefnH field = OGR_Fld_Create("A", OFTReal);
             ASSERT_EQ(OGR_L_CreateField(layer, field, TRUE), OGRERR_NONE);
             OGR_Fld_Destroy(field);
             for (int i = 0; i != rows; ++i) {
                 OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
                 OGR_F_SetFieldDouble(feature, 0, i + 0.5);
                 OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
                 OGR_G_SetPoint_2D(point, 0, i, 1);
                 OGR_F_SetGeometryDirectly(feature, point);
                 EXPECT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
                 OGR_F_Destroy(feature);
             }
             GDALClose(source);
         },
         [](TempFolder& folder, bool whole) {
             // the schema that GDAL wrote beside the file, with the field's type of one kind or the other
             std::string schema = folder.Read("p.xsd");
             const std::string from = whole ? "xs:decimal" : "xs:integer", to = whole ? "xs:integer" : "xs:decimal";
             const std::size_t at = schema.find(from);
             ASSERT_NE(at, std::string::npos);
             folder.Write("p.xsd", schema.replace(at, from.size(), to));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        TempFolder folder;
        ASSERT_NO_FATAL_FAILURE(c.write(folder));
        ASSERT_NO_FATAL_FAILURE(c.types(folder, true));
        const std::string script = "unit<UInt32> P: StorageName = \"" + folder / c.source +
                                   "\", StorageType = \"gdal.vect\" { attribute<Float64> A; }\n"
                                   "attribute<Float64> W (P): Expr = \"P/A * 2.0\";\n"
                                   "parameter<Float64> Total: Expr = \"sum(W)\";\n";
        const double sum = double(rows) * (rows - 1) / 2;
        // As whole numbers the halves are cut off.
        ExpectTotalsFollowChanges(
            folder, script, [&] { c.types(folder, false); }, [&] { c.types(folder, true); },
            {2 * sum, 2 * sum + rows, 2 * sum});
    }
}

// Without its types file a text table's columns are texts, which a number attribute does not take: a types file
// that comes gives the numbers, and one that goes in the session fails the attribute at the next update, as a fresh
// session fails it. The session read the texts as whole numbers, cutting 2.5 to 2.
TEST(TableKinds, ATextTableWhoseTypesFileWentHasNoNumberColumns) {
    TempFolder folder;
    folder.Write("p.csv", "A,B\n1,2.5\n2,3.75\n");
    const auto types = [&](const char* ofA, const char* ofB) {
        folder.Write("p.csvt", std::string("\"") + ofA + "\",\"" + ofB + "\"\n");
    };
    const std::string script = "unit<UInt32> P: StorageName = \"" + folder / "p.csv" +
                               "\", StorageType = \"gdal.vect\" { attribute<Int32> A; attribute<Float64> B; }\n"
                               "parameter<Float64> Total: Expr = \"sum(P/B)\";\n";
    const auto typeFailure = [](const std::string& reason, const char* column) {
        return reason.find(std::string("column: ") + column + ", configured type:") != std::string::npos &&
               reason.find("database type: String") != std::string::npos;
    };
    ScriptModel model(folder);
    model.Load(script);
    EXPECT_TRUE(typeFailure(model.Update("P/B"), "B"));
    types("Integer", "Integer");
    EXPECT_EQ(model.Update("Total"), "");
    EXPECT_EQ(model.Values("Total"), std::vector<double>{5.0}); // as whole numbers the fractions are cut off
    types("String", "Real");
    EXPECT_EQ(model.Update("Total"), "");
    EXPECT_EQ(model.Values("Total"), std::vector<double>{6.25});
    EXPECT_TRUE(typeFailure(model.Update("P/A"), "A"));
    std::filesystem::remove(folder / "p.csvt");
    // The update of the other column completes the table first; this one's read must refuse the texts itself.
    EXPECT_TRUE(typeFailure(model.Update("P/A"), "A"));
    const std::string reason = model.Update("Total");
    EXPECT_TRUE(typeFailure(reason, "B")) << reason;
    EXPECT_TRUE(KEL_TreeItem_IsFailed(model.Item("P/B")));
    TempFolder freshFolder;
    ScriptModel fresh(freshFolder);
    fresh.Load(script);
    const std::string freshReason = fresh.Update("P/B");
    EXPECT_TRUE(typeFailure(freshReason, "B")) << freshReason;
    types("Integer", "Real");
    EXPECT_EQ(model.Update("Total"), "");
    EXPECT_EQ(model.Values("Total"), std::vector<double>{6.25});
    model.TakeErrors();
}

// A column that the script does not declare gets the type of its field when the table is first read. A types file
// that makes it of another type in the session refuses the column, which keeps its type until the configuration is
// loaded again, where a fresh load reads the new type: it read the reals of the new file cut to whole numbers.
TEST(TableKinds, AnUndeclaredColumnWhoseTypeChangedInTheSessionIsRefused) {
    TempFolder folder;
    folder.Write("p.csv", "A,B\n1,2.5\n2,3.75\n");
    folder.Write("p.csvt", "\"Integer\",\"Integer\"\n");
    const std::string script = "unit<UInt32> P: StorageName = \"" + folder / "p.csv" +
                               "\", StorageType = \"gdal.vect\";\n"
                               "parameter<Float64> Total: Expr = \"Float64(sum(P/B))\";\n";
    ScriptModel model(folder);
    model.Load(script);
    EXPECT_EQ(model.Update("Total"), "");
    EXPECT_EQ(model.Values("Total"), std::vector<double>{5.0});
    folder.Write("p.csvt", "\"Integer\",\"Real\"\n");
    const std::string reason = model.Update("Total");
    EXPECT_NE(reason.find("column B now holds Float64 values; its attribute was made for the Int32 values"),
              std::string::npos)
        << reason;
    EXPECT_EQ(model.Update("P/A"), "") << "a column of the same type reads on";
    TempFolder freshFolder;
    ScriptModel fresh(freshFolder);
    fresh.Load(script);
    EXPECT_EQ(fresh.Update("Total"), "");
    EXPECT_EQ(fresh.Values("Total"), std::vector<double>{6.25});
    folder.Write("p.csvt", "\"Integer\",\"Integer\"\n");
    EXPECT_EQ(model.Update("Total"), "");
    EXPECT_EQ(model.Values("Total"), std::vector<double>{5.0});
    model.TakeErrors();
}

// A GeoPackage that another program holds open in SQLite's log mode gets that program's changes in the log beside
// it ("-wal"), the file itself unchanged: they are read by the next update of the session, and the next session
// calculates again what the cache holds from the values before.
TEST(TableKinds, ChangesThatAGeoPackageKeepsInItsLogAreRead) {
    constexpr int rows = 20000; // a result of 160,000 bytes, which the cache keeps in a file
    TempFolder folder;
    GDALAllRegister();
    const std::string file = folder / "p.gpkg";
    CPLSetThreadLocalConfigOption("OGR_SQLITE_JOURNAL", "WAL");
    {
        GDALDatasetH source = GDALCreate(GDALGetDriverByName("GPKG"), file.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
        ASSERT_NE(source, nullptr);
        OGRLayerH layer = GDALDatasetCreateLayer(source, "p", nullptr, wkbNone, nullptr);
        OGRFieldDefnH field = OGR_Fld_Create("V", OFTReal);
        ASSERT_EQ(OGR_L_CreateField(layer, field, TRUE), OGRERR_NONE);
        OGR_Fld_Destroy(field);
        ASSERT_EQ(OGR_L_StartTransaction(layer), OGRERR_NONE);
        for (int i = 0; i != rows; ++i) {
            OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
            OGR_F_SetFieldDouble(feature, 0, i);
            EXPECT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
            OGR_F_Destroy(feature);
        }
        ASSERT_EQ(OGR_L_CommitTransaction(layer), OGRERR_NONE);
        GDALClose(source);
    }
    // The other program keeps the file open from here on, so that its changes stay in the log.
    GDALDatasetH editor = GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr);
    CPLSetThreadLocalConfigOption("OGR_SQLITE_JOURNAL", nullptr);
    ASSERT_NE(editor, nullptr);
    const auto fileTime = std::filesystem::last_write_time(file);
    auto change = [&](const char* sql) {
        GDALDatasetReleaseResultSet(editor, GDALDatasetExecuteSQL(editor, sql, nullptr, nullptr));
        EXPECT_EQ(std::filesystem::last_write_time(file), fileTime) << "the change went into the file itself";
    };
    const std::string script = "unit<UInt32> P: StorageName = \"" + file +
                               "\", StorageType = \"gdal.vect\" { attribute<Float64> V; }\n"
                               "attribute<Float64> W (P): Expr = \"P/V * 2.0\";\n"
                               "parameter<Float64> Total: Expr = \"sum(W)\";\n";
    const double sum = double(rows) * (rows - 1) / 2;
    ExpectTotalsFollowChanges(
        folder, script, [&] { change("UPDATE p SET V = V * 2"); }, [&] { change("UPDATE p SET V = V * 1.5"); },
        {2 * sum, 4 * sum, 6 * sum});
    GDALClose(editor);
}

// Rows that another program adds to a database or removes from it are counted again by the next update of the
// session, for a table and for a query alike, and the next session calculates again what the cache holds.
TEST(TableKinds, RowsThatAnotherProgramAddsOrRemovesAreCountedAgain) {
    TempFolder folder;
    const std::string file = folder / "c.db";
    ExecuteSql(file, {"CREATE TABLE T (I INTEGER)", "INSERT INTO T VALUES (1), (2)"});
    auto change = [&](const char* sql, int later) {
        ExecuteSql(file, {sql});
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(later));
    };
    const std::string script =
        "container Db: StorageName = \"!" + SqliteConnection(file) +
        "\", StorageType = \"odbc\" {\n unit<UInt32> T { attribute<Int32> I; }\n"
        " unit<UInt32> Q: SqlString = \"SELECT I FROM T WHERE I > 1\" { attribute<Int32> I; }\n}\n"
        "parameter<Int32> Total: Expr = \"sum(Db/T/I) + sum(Db/Q/I)\";\n";
    ExpectTotalsFollowChanges(
        folder, script, [&] { change("INSERT INTO T VALUES (30)", 5); },
        [&] { change("DELETE FROM T WHERE I = 1", 10); }, {5, 65, 64},
        [](ScriptModel& next) {
            EXPECT_EQ(next.Values("Db/T/I"), (std::vector<double>{2, 30}));
        });
}

// Within a session, another program's change of a database is read by the next update: a column that it renamed
// fails its attribute rather than reading as undefined values, and rows that SQLite keeps in the log beside the
// file, which leave the file itself as it was, are read as well.
TEST(TableKinds, AnUpdateReadsWhatAnotherProgramChangedInTheDatabase) {
    TempFolder folder;
    const std::string renamed = folder / "renamed.db", logged = folder / "logged.db";
    ExecuteSql(renamed, {"CREATE TABLE T (I INTEGER, S TEXT)", "INSERT INTO T VALUES (1, 'a'), (2, 'b')"});
    ExecuteSql(logged, {"PRAGMA journal_mode=WAL", "CREATE TABLE T (I INTEGER)", "INSERT INTO T VALUES (1), (2)"});
    ScriptModel script(folder);
    script.Load("container R: StorageName = \"!" + SqliteConnection(renamed) +
                "\", StorageType = \"odbc\" { unit<UInt32> T { attribute<Int32> I; attribute<String> S; } }\n"
                "container L: StorageName = \"!" +
                SqliteConnection(logged) + "\", StorageType = \"odbc\" { unit<UInt32> T { attribute<Int32> I; } }\n");
    EXPECT_EQ(script.Values("R/T/I"), (std::vector<double>{1, 2})) << script.Failure("R/T/I");
    EXPECT_EQ(script.Texts("R/T/S"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(script.Values("L/T/I"), (std::vector<double>{1, 2})) << script.Failure("L/T/I");
    const auto fileTime = std::filesystem::last_write_time(logged);
    ExecuteSql(renamed, {"ALTER TABLE T RENAME TO Old", "CREATE TABLE T (S TEXT)", "INSERT INTO T VALUES ('z')"});
    std::filesystem::last_write_time(renamed, std::filesystem::last_write_time(renamed) + std::chrono::seconds(5));
    ExecuteSql(logged, {"INSERT INTO T VALUES (30)"});
    ASSERT_EQ(std::filesystem::last_write_time(logged), fileTime) << "the row went into the file itself";
    EXPECT_NE(script.Update("R/T/I").find("Cannot Find Column with Name = 'I'"), std::string::npos)
        << script.Failure("R/T/I");
    EXPECT_EQ(script.Update("R/T/S"), "");
    EXPECT_EQ(script.Texts("R/T/S"), std::vector<std::string>{"z"});
    EXPECT_EQ(script.Update("L/T/I"), "");
    EXPECT_EQ(script.Values("L/T/I"), (std::vector<double>{1, 2, 30}));
}

// A database file that another program replaces by another one, as a copy put in its place does, is read from the
// new file by the next update of the session: its rows, also where the new file was given the old one's time.
TEST(TableKinds, ADatabaseFileReplacedByAnotherIsReadFromTheNewFile) {
    TempFolder folder;
    const std::string file = folder / "z.db";
    ExecuteSql(file, {"CREATE TABLE T (I INTEGER)", "INSERT INTO T VALUES (1), (2), (3)"});
    ScriptModel script(folder);
    script.Load("container Db: StorageName = \"!" + SqliteConnection(file) +
                "\", StorageType = \"odbc\" { unit<UInt32> T { attribute<Int32> I; } }\n"
                "parameter<Int32> Total: Expr = \"sum(Db/T/I)\";\n");
    EXPECT_EQ(script.Values("Db/T/I"), (std::vector<double>{1, 2, 3})) << script.Failure("Db/T/I");
    auto replace = [&](const char* rows, bool keepTime) {
        const auto time = std::filesystem::last_write_time(file);
        const std::string copy = folder / "copy.db";
        ExecuteSql(copy, {"CREATE TABLE T (I INTEGER)", rows});
        if (keepTime)
            std::filesystem::last_write_time(copy, time);
        std::filesystem::rename(copy, file);
    };
    replace("INSERT INTO T VALUES (10), (20)", false);
    EXPECT_EQ(script.Update("Total"), "");
    EXPECT_EQ(script.Values("Db/T/I"), (std::vector<double>{10, 20}));
    EXPECT_EQ(script.Values("Total"), std::vector<double>{30});
    replace("INSERT INTO T VALUES (7)", true);
    EXPECT_EQ(script.Update("Total"), "");
    EXPECT_EQ(script.Values("Db/T/I"), std::vector<double>{7});
    EXPECT_EQ(script.Values("Total"), std::vector<double>{7});
}

// The world file places the cells of an image: one that another program rewrites, the image unchanged, is read
// again by the next update of the session, and the next session calculates again what the cache holds from the old
// place.
TEST(RasterWorldFiles, AWorldFileChangedBesideItsImageIsReadAgain) {
    constexpr int cols = 200, rows = 100; // a result of 160,000 bytes, which the cache keeps in a file
    const struct {
        const char* driver;
        const char* image;
        const char* world;
        const char* kind;
    } cases[] = {{"GTiff", "g.tif", "g.tfw", "tif"},
                 {"BMP", "g.bmp", "g.bmpw", "bmp"},
                 {"GTiff", "g.tif", "g.tfw", "gdal.grid"}};
    ScriptModel::LoadSpatialOperators(); // for pointcol
    GDALAllRegister();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TempFolder folder;
        GDALDatasetH image =
            GDALCreate(GDALGetDriverByName(c.driver), (folder / c.image).c_str(), cols, rows, 1, GDT_Byte, nullptr);
        ASSERT_NE(image, nullptr);
        std::vector<unsigned char> ones(std::size_t(cols) * rows, 1);
        EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(image, 1), GF_Write, 0, 0, cols, rows, ones.data(), cols, rows,
                               GDT_Byte, 0, 0),
                  CE_None);
        GDALClose(image);
        std::filesystem::remove(folder / (std::string(c.image) + ".aux.xml"));
        auto place = [&](int cell) {
            folder.Write(c.world, std::to_string(cell) + "\n0\n0\n-" + std::to_string(cell) + "\n0\n" +
                                      std::to_string(cell * rows) + "\n");
            const std::string file = folder / c.world;
            std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(cell));
        };
        place(10);
        const std::string script = std::string(c_World) + "unit<SPoint> G: StorageName = \"" + folder / c.image +
                                   "\", StorageType = \"" + c.kind +
                                   "\", DialogData = \"World\" { attribute<UInt8> GridData; }\n"
                                   "attribute<Float64> Y (G): Expr = \"Float64(G/GridData) * "
                                   "pointcol(GetProjectionFactor(G))\";\n"
                                   "parameter<Float64> Total: Expr = \"sum(Y)\";\n";
        const double cells = double(cols) * rows;
        ExpectTotalsFollowChanges(
            folder, script, [&] { place(20); }, [&] { place(30); }, {10 * cells, 20 * cells, 30 * cells});
    }
}

// GDAL reads the auxiliary file beside a raster when there is one, such as one that says which value is no data: one
// that comes beside the unchanged image is read by the next update of the session, and the next session calculates
// again what the cache holds from before.
TEST(RasterWorldFiles, AnAuxiliaryFileThatComesBesideARasterIsRead) {
    constexpr int cols = 200, rows = 100; // a result of 160,000 bytes, which the cache keeps in a file
    GDALAllRegister();
    TempFolder folder;
    const std::string file = folder / "g.tif";
    GDALDatasetH image = GDALCreate(GDALGetDriverByName("GTiff"), file.c_str(), cols, rows, 1, GDT_Byte, nullptr);
    ASSERT_NE(image, nullptr);
    std::vector<unsigned char> cells(std::size_t(cols) * rows);
    for (std::size_t i = 0; i != cells.size(); ++i)
        cells[i] = i % 2 ? 3 : 1;
    EXPECT_EQ(
        GDALRasterIO(GDALGetRasterBand(image, 1), GF_Write, 0, 0, cols, rows, cells.data(), cols, rows, GDT_Byte, 0, 0),
        CE_None);
    GDALClose(image);
    std::filesystem::remove(file + ".aux.xml");
    auto noData = [&](int value) {
        folder.Write("g.tif.aux.xml", "<PAMDataset><PAMRasterBand band=\"1\"><NoDataValue>" + std::to_string(value) +
                                          "</NoDataValue></PAMRasterBand></PAMDataset>\n");
    };
    const std::string script = "unit<SPoint> G: StorageName = \"" + file +
                               "\", StorageType = \"gdal.grid\", StorageReadOnly = \"True\" { attribute<UInt8> "
                               "GridData; }\n"
                               "attribute<Float64> Y (G): Expr = \"Float64(G/GridData) * 2.0\";\n"
                               "parameter<Float64> Total: Expr = \"sum(Y)\";\n";
    const double half = double(cols) * rows / 2;
    // All cells; then without the ones, which are no data; then without the threes.
    ExpectTotalsFollowChanges(
        folder, script, [&] { noData(1); }, [&] { noData(3); }, {8 * half, 6 * half, 2 * half});
}

TEST(RasterWorldFiles, RowsThatRunNorthAreWrittenAsTheyAre) {
    TempFolder folder;
    std::vector<double> cells = WriteGdalRaster(folder / "n.tif", "GTiff", GDT_Int16, 10);
    ScriptModel script(folder);
    script.Load(Grid(folder / "n.tif", "tif", "Int16") +
                StoredAttribute("Int16", "Out", "G", "G/GridData", folder / "out.tif"));
    ASSERT_NO_FATAL_FAILURE(WriteAndClose(script, {"Out"}));
    double transform[6] = {};
    EXPECT_EQ(ReadGdalRaster(folder / "out.tif", transform), cells);
    EXPECT_EQ(std::vector<double>(transform, transform + 6), (std::vector<double>{0, 10, 0, 1000, 0, 10}));
}

// A grid without a projection is written with a world file too: the image's first line is row 0, at the top as a
// map of the grid shows it, and the world file puts it there, rows running south from the end row with cell size 1
// (where the ASCII export of the grid places them), so that another program shows the image the way up that the
// map does. Read back over a base, the image gives the same cells.
TEST(RasterWorldFiles, AGridWithoutAProjectionGetsTheWorldFileOfItsCells) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    ScriptModel script(folder);
    const char* rule = "UInt8(pointrow(id(R))) * UInt8(10) + UInt8(pointcol(id(R)))";
    script.Load("unit<SPoint> R: Range = \"[{2, 1}, {5, 4})\";\n" +
                StoredAttribute("UInt8", "Image", "R", rule, folder / "b.bmp") +
                StoredAttribute("UInt8", "Tiff", "R", rule, folder / "t.tif"));
    ASSERT_NO_FATAL_FAILURE(WriteAndClose(script, {"Image", "Tiff"}));
    EXPECT_EQ(folder.Read("b.bmpw"), "1.000000\n0.000000\n0.000000\n-1.000000\n1.500000\n4.500000\n");
    EXPECT_EQ(folder.Read("t.tfw"), "1.000000\n0.000000\n0.000000\n-1.000000\n1.500000\n4.500000\n");
    // GDAL shows row 2, the first, at the top: north up, its line 0 holds the row's values, and lies highest.
    double transform[6] = {};
    const std::vector<double> cells = ReadGdalRaster(folder / "t.tif", transform);
    ASSERT_EQ(cells.size(), 9u);
    EXPECT_LT(transform[5], 0) << "north up";
    EXPECT_EQ(transform[3], 5) << "the top edge at the end row";
    for (int line = 0; line != 3; ++line)
        for (int col = 0; col != 3; ++col)
            EXPECT_EQ(cells[line * 3 + col], (2 + line) * 10 + (1 + col)) << "line " << line << ", col " << col;
    // Read back over a base, the image's first line is row 0 again, placed by the world file.
    for (const char* image : {"b.bmp", "t.tif"}) {
        ScriptModel back(folder);
        back.Load(std::string(c_World) + "unit<SPoint> Back: StorageName = \"" + folder / image +
                  "\", DialogData = \"World\" { attribute<UInt8> GridData; }\n"
                  "parameter<Float64> Row: Expr = \"pointrow(GetProjectionOffset(Back))\";\n"
                  "parameter<Float64> Col: Expr = \"pointcol(GetProjectionOffset(Back))\";\n"
                  "parameter<Float64> Step: Expr = \"pointrow(GetProjectionFactor(Back))\";\n");
        EXPECT_EQ(back.Values("Back/GridData"), (std::vector<double>{21, 22, 23, 31, 32, 33, 41, 42, 43})) << image;
        EXPECT_EQ(back.Values("Row"), std::vector<double>{5}) << image;
        EXPECT_EQ(back.Values("Col"), std::vector<double>{1}) << image;
        EXPECT_EQ(back.Values("Step"), std::vector<double>{-1}) << image;
    }
}

// World-file numbers have six decimals, and more where six would move the cells: a cell of 1/1024 degree and a
// corner that six decimals round are written as they are and read back to the same projection.
TEST(RasterWorldFiles, NumbersHaveSixDecimalsOrAsManyAsTheyNeed) {
    TempFolder folder;
    folder.Write("g.asc", "ncols 2\nnrows 2\nxllcorner 4.0000001\nyllcorner 52\ncellsize 0.0009765625\n"
                          "NODATA_value -1\n1 2\n3 4\n");
    ScriptModel script(folder);
    script.Load(Grid(folder / "g.asc", "asc", "UInt8") +
                StoredAttribute("UInt8", "Out", "G", "G/GridData", folder / "out.tif"));
    ASSERT_NO_FATAL_FAILURE(WriteAndClose(script, {"Out"}));
    // The first cell's centre: half a cell right of the west edge, half a cell below the north edge.
    EXPECT_EQ(folder.Read("out.tfw"), "0.0009765625\n0.000000\n0.000000\n-0.0009765625\n4.00048838125\n"
                                      "52.00146484375\n");
    double transform[6] = {};
    ReadGdalRaster(folder / "out.tif", transform);
    EXPECT_EQ(std::vector<double>(transform, transform + 6),
              (std::vector<double>{4.0000001, 0.0009765625, 0, 52.001953125, 0, -0.0009765625}));
}

} // namespace

namespace {

TEST(TableKinds, AllTablesOfADatabaseBecomeUnitsWithTheirColumns) {
    TempFolder folder;
    ExecuteSql(folder / "a.db", {"CREATE TABLE Roads (Lanes INTEGER)",
                                 "CREATE TABLE Rivers (Depth DOUBLE, Title VARCHAR(9), Length BIGINT, Seen DATE)",
                                 "INSERT INTO Rivers VALUES (2.5, 'Maas', 5000000000, '2020-01-01')"});
    ScriptModel script(folder);
    script.Load("container Db: StorageName = \"!Driver=SQLite3;Database=" + (folder / "a.db") +
                "\", StorageType = \"odbc\", SyncMode = \"AllTables\";\n");
    std::vector<std::string> tables = script.Children("Db");
    std::sort(tables.begin(), tables.end());
    EXPECT_EQ(tables, (std::vector<std::string>{"Rivers", "Roads"}));
    // Columns of 64-bit integers and dates stand for no value type: they get no attribute.
    EXPECT_EQ(script.Children("Db/Rivers"), (std::vector<std::string>{"Depth", "Title"}));
    EXPECT_EQ(script.Texts("Db/Rivers/Title"), (std::vector<std::string>{"Maas"}));
    EXPECT_EQ(script.Count("Db/Roads"), 0u);
}

TEST(TableKinds, OnlyDeclaredTablesGetTheirColumnsAndNoneWithoutSync) {
    TempFolder folder;
    ExecuteSql(folder / "s.db", {"CREATE TABLE A (firstOfA INTEGER, secondOfA DOUBLE)", "CREATE TABLE B (z INTEGER)"});
    ScriptModel script(folder);
    const std::string source = "StorageName = \"!" + SqliteConnection(folder / "s.db") + "\", StorageType = \"odbc\"";
    script.Load("container D1: " + source + " { unit<UInt32> a; }\n" + "container D2: " + source +
                ", SyncMode = \"None\" { unit<UInt32> A; }\n");
    EXPECT_EQ(script.Children("D1"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(script.Children("D1/a"), (std::vector<std::string>{"firstOfA", "secondOfA"}));
    EXPECT_EQ(script.Children("D2/A"), std::vector<std::string>{});
}

} // namespace

namespace {

// What a column can and cannot give an attribute: a cut text, a type without transfer, a missing column and a
// type that does not fit fail their attribute; an empty table reads without looking at its columns.
TEST(TableKinds, DatabaseColumnsThatCannotBeReadFailTheirAttribute) {
    TempFolder folder;
    ExecuteSql(folder / "c.db", {"CREATE TABLE T (N INTEGER, S VARCHAR(3), F BIT, Big BIGINT)",
                                 "INSERT INTO T VALUES (1, 'abc', 1, 5000000000), (2, 'abcd', 0, 1), "
                                 "(NULL, NULL, NULL, 2)",
                                 "CREATE TABLE E (N INTEGER)", "CREATE TABLE Wide (S VARCHAR(1000000))",
                                 "INSERT INTO Wide VALUES ('a'), ('bb'), (NULL), ('d'), ('e'), ('f'), ('g')"});
    ScriptModel script(folder);
    script.Load("container Db: StorageName = \"!" + SqliteConnection(folder / "c.db") +
                "\", StorageType = \"odbc\" {\n"
                " unit<UInt32> T { attribute<String> S; attribute<Int64> N; attribute<Int32> Missing; "
                "attribute<Bool> F; attribute<Int32> Big; }\n"
                " unit<UInt32> Cut: SqlString = \"SELECT S, N FROM T WHERE N = 2\" { attribute<String> S; "
                "attribute<Float32> N; }\n"
                " unit<UInt32> Single: SqlString = \"SELECT N FROM T\" { attribute<Float32> N; }\n"
                " unit<UInt32> Typed: SqlString = \"SELECT S AS Code FROM T\" { attribute<Int32> Code; }\n"
                " unit<UInt32> E { attribute<UInt64> N; attribute<Int32> Misspelt; }\n"
                " unit<UInt32> Wide { attribute<String> S; }\n"
                "}\n");
    EXPECT_NE(script.Failure("Db/T/S").find("cannot read 4 chars for row 1 with a buffersize of only 4 bytes"),
              std::string::npos)
        << script.Failure("Db/T/S");
    EXPECT_NE(script.Failure("Db/Cut/S").find("ReadStrings cannot read 4 chars for row 0"), std::string::npos)
        << script.Failure("Db/Cut/S");
    EXPECT_EQ(script.Values("Db/Cut/N"), (std::vector<double>{2}));
    // Single floats of several rows, which the driver might write as doubles.
    EXPECT_EQ(script.Values("Db/Single/N"), (std::vector<double>{1, 2, U}));
    EXPECT_NE(script.Failure("Db/T/N").find("ValueType Int64 has no equivalent SQL_C type"), std::string::npos)
        << script.Failure("Db/T/N");
    EXPECT_NE(script.Failure("Db/T/Missing").find("Cannot Find Column with Name = 'Missing'"), std::string::npos);
    EXPECT_NE(script.Failure("Db/Typed/Code").find("inconsistent ValueTypes"), std::string::npos)
        << script.Failure("Db/Typed/Code");
    EXPECT_EQ(script.Values("Db/T/F"), (std::vector<double>{1, 0, 0}));
    // A column of 64-bit integers is read into no attribute, rather than cut to 32 bits.
    const std::string big = script.Failure("Db/T/Big");
    EXPECT_NE(big.find("column: Big has configured type 'Int32', but odbc type 'SQL_C_SBIGINT'"), std::string::npos)
        << big;
    // Texts of a megabyte's width come a few rows per block.
    EXPECT_EQ(script.Texts("Db/Wide/S"), (std::vector<std::string>{"a", "bb", "", "d", "e", "f", "g"}));
    EXPECT_EQ(script.Values("Db/E/N"), std::vector<double>{});
    EXPECT_EQ(script.Values("Db/E/Misspelt"), std::vector<double>{});
}

// A table of its own query gets the columns of the query as attributes, as the tables of the database get theirs,
// and rules can use them.
TEST(TableKinds, ATableOfItsOwnQueryGetsTheColumnsOfTheQuery) {
    TempFolder folder;
    ExecuteSql(folder / "q.db",
               {"CREATE TABLE T (N INTEGER, S VARCHAR(3))", "INSERT INTO T VALUES (1, 'a'), (2, NULL), (3, 'c')"});
    ScriptModel script(folder);
    script.Load("container Db: StorageName = \"!" + SqliteConnection(folder / "q.db") +
                "\", StorageType = \"odbc\" {\n"
                " unit<UInt32> Q: SqlString = \"SELECT N * 2 AS Twice, S FROM T WHERE N > 1\";\n"
                " unit<UInt32> Declared: SqlString = \"SELECT S FROM T\" { attribute<String> S; }\n"
                "}\n"
                "attribute<Int32> More (Db/Q): Expr = \"Db/Q/Twice + Db/Q/Twice\";\n");
    EXPECT_EQ(script.Values("More"), (std::vector<double>{8, 12})) << script.Failure("More");
    EXPECT_EQ(script.Children("Db/Q"), (std::vector<std::string>{"Twice", "S"}));
    EXPECT_EQ(script.Texts("Db/Q/S"), (std::vector<std::string>{"", "c"}));
    EXPECT_EQ(script.Children("Db/Declared"), std::vector<std::string>{"S"});
    EXPECT_EQ(script.Texts("Db/Declared/S"), (std::vector<std::string>{"a", "", "c"}));
}

// A query of two columns of one name (a join's "SELECT a.I, b.I") gave one item of that name the values of the
// first, whichever the modeller meant: the item is refused, naming the column, while aliases read both.
TEST(TableKinds, AColumnNameThatAQueryGivesTwiceIsRefusedAndAliasesReadBoth) {
    TempFolder folder;
    ExecuteSql(folder / "j.db", {"CREATE TABLE A (K INTEGER, I INTEGER)", "CREATE TABLE B (K INTEGER, I INTEGER)",
                                 "INSERT INTO A VALUES (1, 10), (2, 20)", "INSERT INTO B VALUES (1, 100), (2, 200)"});
    ScriptModel script(folder);
    script.Load("container Db: StorageName = \"!" + SqliteConnection(folder / "j.db") +
                "\", StorageType = \"odbc\" {\n"
                " unit<UInt32> Both: SqlString = \"SELECT a.I, b.I FROM A a JOIN B b ON a.K = b.K\";\n"
                " unit<UInt32> Named: SqlString = \"SELECT a.I, b.i FROM A a JOIN B b ON a.K = b.K\" "
                "{ attribute<Int32> I; }\n"
                " unit<UInt32> Aliased: SqlString = \"SELECT a.I AS AI, b.I AS BI FROM A a JOIN B b ON a.K = b.K\";\n"
                "}\n");
    for (const char* path : {"Db/Both/I", "Db/Named/I"}) {
        const std::string refused = script.Update(path);
        EXPECT_NE(refused.find("ODBC: Column Name = 'I' is ambiguous in table '/Db/"), std::string::npos)
            << path << ": " << refused;
        EXPECT_NE(refused.find("columns 1 and 2 have that name"), std::string::npos) << path << ": " << refused;
    }
    EXPECT_EQ(script.Values("Db/Aliased/AI"), (std::vector<double>{10, 20})) << script.Failure("Db/Aliased/AI");
    EXPECT_EQ(script.Values("Db/Aliased/BI"), (std::vector<double>{100, 200})) << script.Failure("Db/Aliased/BI");
}

} // namespace

namespace {

// SQLite keeps any integer in a column declared INTEGER, and any number in one declared REAL: a value that the
// attribute's type cannot hold reads as undefined, never as the number that the driver's narrowing makes of it.
TEST(TableKinds, DatabaseNumbersThatTheAttributeCannotHoldAreUndefined) {
    TempFolder folder;
    ExecuteSql(folder / "n.db", {"CREATE TABLE T (I INTEGER, R REAL)",
                                 "INSERT INTO T VALUES (5000000000, 1e300), (-1, 2.7), (70000, -2.7), (300, 1e10), "
                                 "(NULL, NULL)"});
    ScriptModel script(folder);
    std::string tables;
    const char* const types[] = {"Int32", "UInt32", "Int16", "UInt16", "UInt8", "Int8"};
    for (const char* type : types)
        tables += std::string(" unit<UInt32> As") + type + ": SqlString = \"SELECT I, R FROM T\" { attribute<" + type +
                  "> I; attribute<" + type + "> R; }\n";
    script.Load("container Db: StorageName = \"!" + SqliteConnection(folder / "n.db") +
                "\", StorageType = \"odbc\" {\n unit<UInt32> T { attribute<Int32> I; attribute<Float32> R; }\n" +
                tables + "}\n");
    EXPECT_EQ(script.Values("Db/T/I"), (std::vector<double>{U, -1, 70000, 300, U})) << script.Failure("Db/T/I");
    EXPECT_EQ(script.Values("Db/T/R"), (std::vector<double>{U, double(2.7f), double(-2.7f), 1e10, U}));
    struct Expected {
        const char* type;
        std::vector<double> integers, reals;
    };
    const Expected expected[] = {
        {"Int32", {U, -1, 70000, 300, U}, {U, 2, -2, U, U}}, {"UInt32", {U, U, 70000, 300, U}, {U, 2, U, U, U}},
        {"Int16", {U, -1, U, 300, U}, {U, 2, -2, U, U}},     {"UInt16", {U, U, U, 300, U}, {U, 2, U, U, U}},
        {"UInt8", {U, U, U, U, U}, {U, 2, U, U, U}},         {"Int8", {U, -1, U, U, U}, {U, 2, -2, U, U}},
    };
    for (const Expected& e : expected) {
        const std::string table = std::string("Db/As") + e.type;
        EXPECT_EQ(script.Values((table + "/I").c_str()), e.integers)
            << e.type << script.Failure((table + "/I").c_str());
        EXPECT_EQ(script.Values((table + "/R").c_str()), e.reals) << e.type << script.Failure((table + "/R").c_str());
    }
}

// A bit column read as Bool is true for every number but 0, the -1 with which other programs write true too, and
// false for NULL.
TEST(TableKinds, EveryNumberButZeroInABitColumnIsTrue) {
    TempFolder folder;
    ExecuteSql(folder / "b.db",
               {"CREATE TABLE T (F BIT)", "INSERT INTO T VALUES (-1), (256), (0), (0.5), (NULL), (1)"});
    ScriptModel script(folder);
    script.Load("container Db: StorageName = \"!" + SqliteConnection(folder / "b.db") +
                "\", StorageType = \"odbc\" { unit<UInt32> T { attribute<Bool> F; } }\n");
    EXPECT_EQ(script.Values("Db/T/F"), (std::vector<double>{1, 1, 0, 1, 0, 1})) << script.Failure("Db/T/F");
}

// A database storage only reads: a query of the model that would change or make tables is refused before it runs,
// and the database stays as it was.
TEST(TableKinds, AStatementThatWouldChangeTheDatabaseIsNotRun) {
    TempFolder folder;
    ExecuteSql(folder / "w.db", {"CREATE TABLE T (I INTEGER)", "INSERT INTO T VALUES (1), (2), (3)"});
    ScriptModel script(folder);
    script.Load("container Db: StorageName = \"!" + SqliteConnection(folder / "w.db") +
                "\", StorageType = \"odbc\" {\n"
                " unit<UInt32> Del: SqlString = \"DELETE FROM T WHERE I = 2\" { attribute<Int32> I; }\n"
                " unit<UInt32> Ret: SqlString = \"DELETE FROM T WHERE I = 3 RETURNING I\" { attribute<Int32> I; }\n"
                " unit<UInt32> Make: SqlString = \"CREATE TABLE Made (A INTEGER)\";\n"
                " unit<UInt32> T { attribute<Int32> I; }\n"
                "}\n");
    for (const char* path : {"Db/Del/I", "Db/Ret/I", "Db/Make"}) {
        const std::string failure = script.Failure(path);
        EXPECT_NE(failure.find("the statement gives no rows, and a database is only read"), std::string::npos)
            << path << ": " << failure;
    }
    EXPECT_EQ(script.Values("Db/T/I"), (std::vector<double>{1, 2, 3})) << script.Failure("Db/T/I");
    script.Close();
    TDatabase check("");
    check.SetDatasourceName(SqliteConnection(folder / "w.db").c_str());
    TRecordSet tables(&check);
    tables.CreateRecordSet("SELECT count(*) FROM sqlite_master WHERE name = 'Made'");
    TRecordSetOpenLock lock(tables);
    tables.Next();
    ASSERT_FALSE(tables.AtEnd());
    EXPECT_STREQ(tables.m_Columns.m_Columns[0].AsString(), "0");
}

// The old kind names read as the kinds they stand for.
TEST(StorageKinds, OldNamesReadAsTheKindsTheyStandFor) {
    TempFolder folder;
    std::vector<double> cells = WriteGdalRaster(folder / "r.tif", "GTiff", GDT_Int16);
    WriteGeometries(folder / "p.gpkg", "p", wkbPoint, {"POINT (1.5 -2.5)", "POINT (3 4)"});
    ScriptModel script(folder);
    // One file under the kind's name and under its old name: one manager serves both.
    script.Load("unit<SPoint> H: StorageName = \"" + (folder / "r.tif") +
                "\", StorageType = \"gdal.grid\" { attribute<Int16> GridData; }\n" +
                Grid(folder / "r.tif", "ilwis", "Int16") + "unit<UInt32> P: StorageName = \"" + (folder / "p.gpkg") +
                "\", StorageType = \"fgdb\" { attribute<World> Geometry; }\n"
                "unit<UInt32> Q: StorageName = \"" +
                (folder / "p.gpkg") + "\", StorageType = \"gdal.vect\" { attribute<World> Geometry; }\n");
    EXPECT_EQ(script.Values("H/GridData"), cells) << script.Failure("H/GridData");
    EXPECT_EQ(script.Values("G/GridData"), cells) << script.Failure("G/GridData");
    std::vector<std::string> points = script.Texts("P/Geometry");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1], "{4, 3}") << points[0];
    EXPECT_EQ(points, script.Texts("Q/Geometry"));
}

} // namespace

namespace {

// A relative database file in a connection string is the file of that name in the configuration's folder, wherever
// the program runs; one that is not there fails its items, and no empty database is left in its place.
TEST(TableKinds, ARelativeDatabaseFileIsTakenFromTheConfigurationFolder) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "cfg/main");
    ExecuteSql(folder / "cfg/main/zones.db",
               {"CREATE TABLE Zones (Code INTEGER)", "INSERT INTO Zones VALUES (7), (9)"});
    ScriptModel script(folder);
    script.Load("container Db: StorageName = \"!Driver=SQLite3;Database=zones.db\", StorageType = \"odbc\" {\n"
                " unit<UInt32> Zones { attribute<Int32> Code; } }\n"
                "container No: StorageName = \"!Driver=SQLite3;Database=gone.db\", StorageType = \"odbc\" {\n"
                " unit<UInt32> Zones { attribute<Int32> Code; } }\n");
    EXPECT_EQ(script.Values("Db/Zones/Code"), (std::vector<double>{7, 9})) << script.Failure("Db/Zones/Code");
    const std::string failure = script.Failure("No/Zones/Code");
    EXPECT_NE(failure.find("cfg/main/gone.db is not there"), std::string::npos) << failure;
    EXPECT_FALSE(std::filesystem::exists(folder / "cfg/main/gone.db"));
    EXPECT_FALSE(std::filesystem::exists("gone.db"));
    EXPECT_FALSE(std::filesystem::exists("zones.db"));
}

// A database file of SQLite that was cut short, by a copy that stopped or a full disk, fails its items with an error
// that names it: SQLite itself reads the pages missing at the end as zeros, which gave their rows as undefined
// numbers and empty texts, or left them out, as if the file were whole.
TEST(TableKinds, ADatabaseFileCutShortFailsItsItems) {
    TempFolder folder;
    ExecuteSql(folder / "whole.db", {"CREATE TABLE Zones (Code INTEGER, Name VARCHAR(20))",
                                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                                     "INSERT INTO Zones SELECT i, 'zone number ' || i FROM n"});
    const std::uintmax_t size = std::filesystem::file_size(folder / "whole.db");
    ASSERT_GT(size, 4u * 4096);
    const struct {
        const char* name;
        std::uintmax_t size;
    } cuts[] = {{"page", size - 4096}, {"tail", size - 100}, {"half", size / 2}};
    std::string body = "container Whole: StorageName = \"!" + SqliteConnection(folder / "whole.db") +
                       "\", StorageType = \"odbc\" { unit<UInt32> Zones { attribute<Int32> Code; } }\n";
    for (const auto& cut : cuts) {
        const std::string file = folder / (std::string(cut.name) + ".db");
        std::filesystem::copy_file(folder / "whole.db", file);
        std::filesystem::resize_file(file, cut.size);
        body += std::string("container ") + cut.name + ": StorageName = \"!" + SqliteConnection(file) +
                "\", StorageType = \"odbc\" { unit<UInt32> Zones { attribute<Int32> Code; attribute<String> Name; } "
                "}\n";
    }
    ScriptModel script(folder);
    script.Load(body);
    std::vector<double> codes(600);
    std::iota(codes.begin(), codes.end(), 1.0);
    EXPECT_EQ(script.Values("Whole/Zones/Code"), codes) << script.Failure("Whole/Zones/Code");
    for (const auto& cut : cuts)
        for (const char* column : {"Code", "Name"}) {
            const std::string path = std::string(cut.name) + "/Zones/" + column;
            const std::string failure = script.Failure(path.c_str());
            EXPECT_NE(failure.find(std::string(cut.name) + ".db is cut short"), std::string::npos)
                << path << ": " << failure;
        }
}

// A database whose connection was closed to give back resources (as before an outside program runs) is connected
// again for the next read, with the connection string that opened it: the completed string that the driver answers
// names no driver and no data source, and connects nowhere.
TEST(TableKinds, ADatabaseClosedToFreeResourcesIsConnectedAgainForTheNextRead) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "cfg/main");
    ExecuteSql(folder / "cfg/main/zones.db",
               {"CREATE TABLE Zones (Code INTEGER)", "INSERT INTO Zones VALUES (7), (9)"});
    ScriptModel script(folder);
    script.Load(
        "container Db: StorageName = \"!Driver=SQLite3;Database=zones.db\", StorageType = \"odbc\" {\n"
        " unit<UInt32> Zones { attribute<Int32> Code; }\n"
        " unit<UInt32> Large: SqlString = \"SELECT Code FROM Zones WHERE Code > 8\" { attribute<Int32> Code; }\n"
        "}\n");
    EXPECT_EQ(script.Values("Db/Zones/Code"), (std::vector<double>{7, 9})) << script.Failure("Db/Zones/Code");
    EXPECT_TRUE(KEL_ReduceResources());
    EXPECT_EQ(script.Values("Db/Large/Code"), (std::vector<double>{9})) << script.Failure("Db/Large/Code");
}

/// The Access file of the tests: one table DateTest of six rows, IDCol 1 to 6 and a text column ShortTextCol.
std::string AccessFixture(const TempFolder& folder, const char* name) {
    const std::filesystem::path source = SourceFolder() / "tests/data/access/DateTestDatabase.mdb";
    std::filesystem::copy_file(source, folder / name);
    return folder / name;
}

// An .mdb file is read through the platform's Access driver: its tables become units with their integer and text
// columns as attributes (its dates get none), a query of its own is read as well, and storage_name names the
// file. A file that is no database fails its items with the driver's complaint; a missing one is not there.
TEST(TableKinds, AnAccessFileIsReadThroughItsDriver) {
    TempFolder folder;
    const std::string file = AccessFixture(folder, "dates.mdb");
    folder.Write("a.mdb", "not a database");
    ScriptModel script(folder);
    script.Load("container Db: StorageName = \"" + file +
                "\", SyncMode = \"AllTables\" {\n"
                " unit<UInt32> Late: SqlString = \"SELECT IDCol, ShortTextCol FROM DateTest WHERE IDCol > 4\" {\n"
                "  attribute<Int32> IDCol; attribute<String> ShortTextCol; }\n"
                "}\n"
                "parameter<String> Where: Expr = \"storage_name(Db/DateTest)\";\n"
                "container Bad: StorageName = \"" +
                (folder / "a.mdb") +
                "\" { unit<UInt32> T { attribute<Int32> A; } }\n"
                "container No: StorageName = \"" +
                (folder / "missing.mdb") + "\" { unit<UInt32> T { attribute<Int32> A; } }\n");
    std::vector<std::string> tables = script.Children("Db");
    EXPECT_NE(std::find(tables.begin(), tables.end(), "DateTest"), tables.end());
    EXPECT_EQ(std::find(tables.begin(), tables.end(), "MSysObjects"), tables.end()) << "a system table";
    EXPECT_EQ(script.Children("Db/DateTest"), (std::vector<std::string>{"IDCol", "LongTextCol", "ShortTextCol"}));
    EXPECT_EQ(script.Values("Db/DateTest/IDCol"), (std::vector<double>{1, 2, 3, 4, 5, 6}))
        << script.Failure("Db/DateTest/IDCol");
    EXPECT_EQ(script.Texts("Db/DateTest/ShortTextCol"),
              (std::vector<std::string>{"Hello", "Year 1999", "Pre-1900 years", "Pre-1000 years",
                                        "Escaped new line \\r\\n in field", "No new line"}))
        << script.Failure("Db/DateTest/ShortTextCol");
    {
#if defined(__SANITIZE_ADDRESS__)
        // The driver's query parser keeps the conditions of a WHERE clause for good.
        __lsan::ScopedDisabler driverLeaks;
#endif
        EXPECT_EQ(script.Values("Db/Late/IDCol"), (std::vector<double>{5, 6})) << script.Failure("Db/Late/IDCol");
        EXPECT_EQ(script.Texts("Db/Late/ShortTextCol"),
                  (std::vector<std::string>{"Escaped new line \\r\\n in field", "No new line"}));
    }
    EXPECT_EQ(script.Texts("Where"), std::vector<std::string>{file}) << script.Failure("Where");
    const std::string failure = script.Failure("Bad/T/A");
    EXPECT_NE(failure.find("a.mdb"), std::string::npos) << failure;
    EXPECT_NE(script.Failure("No/T/A").find("missing.mdb is not there"), std::string::npos) << script.Failure("No/T/A");
}

// An Access file named by a connection string: DBQ with a relative file (taken from the configuration folder) or
// a braced one, and the Access driver's name as the string names it, with or without braces. Each is there, reads
// its rows and names its file; a DBQ whose file is missing fails with the file's name.
TEST(TableKinds, AnAccessFileIsReachedThroughItsConnectionString) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "cfg/main");
    const std::string file = AccessFixture(folder, "cfg/main/dates.mdb");
    const std::string connections[] = {
        "DBQ=dates.mdb",
        "DBQ={" + file + "}",
        "Driver={Microsoft Access Driver (*.mdb)};DBQ=" + file,
        "DBQ=" + file + ";driver=Microsoft Access Driver (*.mdb)",
    };
    std::string body;
    for (std::size_t i = 0; i != std::size(connections); ++i)
        body += "container Db" + std::to_string(i) + ": StorageName = \"!" + connections[i] +
                "\", StorageType = \"odbc\" { unit<UInt32> DateTest { attribute<Int32> IDCol; } }\n"
                "parameter<String> Name" +
                std::to_string(i) + ": Expr = \"storage_name(Db" + std::to_string(i) + "/DateTest)\";\n";
    body += "container Gone: StorageName = \"!DBQ=gone.mdb\", StorageType = \"odbc\" { unit<UInt32> DateTest { "
            "attribute<Int32> IDCol; } }\n";
    ScriptModel script(folder);
    script.Load(body);
    for (std::size_t i = 0; i != std::size(connections); ++i) {
        const std::string db = "Db" + std::to_string(i);
        EXPECT_EQ(script.Values((db + "/DateTest/IDCol").c_str()), (std::vector<double>{1, 2, 3, 4, 5, 6}))
            << connections[i] << ": " << script.Failure((db + "/DateTest/IDCol").c_str());
        EXPECT_EQ(script.Texts(("Name" + std::to_string(i)).c_str()), std::vector<std::string>{file}) << connections[i];
    }
    EXPECT_NE(script.Failure("Gone/DateTest/IDCol").find("gone.mdb is not there"), std::string::npos)
        << script.Failure("Gone/DateTest/IDCol");
}

} // namespace

namespace {

// A table read over a domain that another storage tiles: each tile gets its own rows, numbers and texts alike.
TEST(TableKinds, DatabaseColumnsFillTheTilesOfTheirDomain) {
    TempFolder folder;
    const int n = 120001;
    WriteLargeLayer(folder, "rows", n);
    ExecuteSql(folder / "t.db", {"CREATE TABLE Z (Code INTEGER, Name VARCHAR(12))",
                                 "INSERT INTO Z WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c "
                                 "WHERE x < 120000) SELECT 3 * x, 'n' || x FROM c"});
    ScriptModel script(folder);
    script.Load("unit<UInt32> Rows: StorageName = \"" + (folder / "rows.csv") +
                "\", StorageType = \"gdal.vect\";\n"
                "container Db: StorageName = \"!" +
                SqliteConnection(folder / "t.db") +
                "\", StorageType = \"odbc\" {\n container Z { attribute<Float64> Code (/Rows); attribute<String> Name "
                "(/Rows); }\n}\n"
                "attribute<Bool> Same (Rows): Expr = \"Db/Z/Name == 'n' + String(id(Rows))\";\n");
    std::vector<double> codes = script.Values("Db/Z/Code");
    EXPECT_EQ(script.Failure("Db/Z/Code"), "");
    // Texts of a tiled item are compared by a calculation over them, tile by tile.
    std::vector<double> same = script.Values("Same");
    ASSERT_EQ(codes.size(), std::size_t(n));
    ASSERT_EQ(same.size(), std::size_t(n));
    int wrong = 0;
    for (int i = 0; i != n; ++i)
        wrong += codes[i] != 3.0 * i || same[i] != 1;
    EXPECT_EQ(wrong, 0);
}

} // namespace

namespace {

/// The names in the folder that start with the stem, other than `kept`.
std::vector<std::string> FilesOf(const TempFolder& folder, const std::string& stem,
                                 const std::vector<std::string>& kept) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder / ""))
        if (std::string name = entry.path().filename().string();
            name.starts_with(stem) && std::find(kept.begin(), kept.end(), name) == kept.end())
            names.push_back(name);
    return names;
}

// A write whose world file or index cannot be made fails its item and drops what it wrote: no new image or
// shapes stay, and files of an earlier session stay as they were. The companion's scratch file is kept from
// being made by a folder where it would go.
TEST(Failures, AWriteWhoseCompanionFailsLeavesTheFilesOfBefore) {
    struct Case {
        const char* out;
        const char* companion;
        const char* type;
        bool oldFiles;
    };
    const Case cases[] = {{"out.tif", "out.tfw", "Int16", false},
                          {"out.tif", "out.tfw", "Int16", true},
                          {"out.bmp", "out.bmpw", "UInt8", false},
                          {"out.bmp", "out.bmpw", "UInt8", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.out) + (c.oldFiles ? " over older files" : ""));
        TempFolder folder;
        WriteGdalRaster(folder / "in.tif", "GTiff", GDT_Int16);
        if (c.oldFiles) {
            folder.Write(c.out, "old image");
            folder.Write(c.companion, "old world");
        }
        const std::string blocked = std::string(c.companion) + std::string(ProcessFileMark().view()) + ".new";
        folder.Write(blocked + "/in the way");
        {
            ScriptModel script(folder);
            script.Load(Grid(folder / "in.tif", "tif", "Int16") + "attribute<" + c.type + "> Out (G): Expr = \"" +
                        c.type + "(G/GridData)\", StorageName = \"" + (folder / c.out) + "\";\n");
            EXPECT_NE(script.Update("Out"), "");
        }
        std::vector<std::string> kept = {blocked};
        if (c.oldFiles) {
            EXPECT_EQ(folder.Read(c.out), "old image");
            EXPECT_EQ(folder.Read(c.companion), "old world");
            kept.insert(kept.end(), {c.out, c.companion});
        }
        EXPECT_EQ(FilesOf(folder, "out.", kept), std::vector<std::string>{});
    }

    TempFolder folder;
    const std::vector<DPoint> points = {{10, 20}, {30.5, 40.25}};
    ShpImp::WritePoints(folder.Str("p.shp"), nullptr, points.data(), 2);
    const std::string shxScratch = "out.shx" + std::string(ProcessFileMark().view()) + ".new";
    folder.Write(shxScratch + "/in the way");
    {
        ScriptModel script(folder);
        script.Load(std::string(c_World) + "unit<UInt32> S: StorageName = \"" + (folder / "p.shp") +
                    "\" { attribute<World> PointData; }\nattribute<World> Out (S): Expr = \"S/PointData\", "
                    "StorageName = \"" +
                    (folder / "out.shp") + "\";\n");
        EXPECT_NE(script.Update("Out"), "");
    }
    EXPECT_EQ(FilesOf(folder, "out.", {shxScratch}), std::vector<std::string>{});
}

} // namespace

namespace {

// What GDAL cannot give fails the item instead of leaving zeros: a value type without GDAL type, a count of
// pixels, an item that is no grid, a write, a field or layer that is not there and a query without result.
TEST(Failures, WhatGdalCannotReadOrWriteFailsTheItem) {
    TempFolder folder;
    WriteGdalRaster(folder / "r.img", "HFA", GDT_Float64);
    {
        // Three bands: no one of them is the grid.
        GDALDatasetH rgb =
            GDALCreate(GDALGetDriverByName("GTiff"), (folder / "rgb.tif").c_str(), 4, 3, 3, GDT_Byte, nullptr);
        ASSERT_NE(rgb, nullptr);
        GDALClose(rgb);
    }
    WriteGeometries(folder / "p.gpkg", "p", wkbPoint, {"POINT (1 2)", "POINT (3 4)"});
    WriteGeometries(folder / "e.gpkg", "e", wkbPoint, {});
    folder.Write("junk.img", "neither raster nor vector");
    folder.Write("junk.gpkg", "neither raster nor vector");
    const std::string raster = "StorageName = \"" + (folder / "r.img") + "\", StorageType = \"gdal.grid\"";
    const std::string points = "StorageName = \"" + (folder / "p.gpkg") + "\", StorageType = \"gdal.vect\"";
    ScriptModel script(folder);
    script.Load(std::string(c_World) + "unit<UInt32> Few: nrofrows = 2;\n" + "unit<SPoint> Bits: " + raster +
                " { attribute<Bool> GridData; }\n" + "unit<SPoint> Counted: " + raster +
                " { attribute<UInt16> GridData: SqlString = \"3\"; }\n" + "unit<SPoint> Other: " + raster +
                " { attribute<Float64> GridData; attribute<Float64> Column (Few);\n"
                " attribute<Float64> Doubled (Other): Expr = \"GridData * 2.0\"; }\n" +
                "attribute<Float64> Out (Other): Expr = \"Other/GridData\", StorageName = \"" + (folder / "out.img") +
                "\", StorageType = \"gdal.grid\";\n" + "attribute<Float64> Layer (Few): Expr = \"const(1.0, Few)\", " +
                points + ";\n" + "unit<UInt32> P: " + points + " { attribute<Int32> nosuchfield; }\n" +
                "container C: " + points +
                " {\n unit<UInt32> nosuchlayer { attribute<Int32> x; }\n"
                " unit<UInt32> Bad: SqlString = \"SELECT nothing FROM nowhere\" { attribute<Int32> x; }\n}\n" +
                "unit<UInt32> E: StorageName = \"" + (folder / "e.gpkg") + "\", StorageType = \"gdal.vect\";\n" +
                "unit<SPoint> JunkGrid: StorageName = \"" + (folder / "junk.img") +
                "\", StorageType = \"gdal.grid\" { attribute<Float64> GridData; }\n" +
                "unit<UInt32> JunkTable: StorageName = \"" + (folder / "junk.gpkg") +
                "\", StorageType = \"gdal.vect\" { attribute<Int32> x; }\n"
                "unit<SPoint> Rgb: StorageName = \"" +
                (folder / "rgb.tif") + "\", StorageType = \"gdal.grid\" { attribute<UInt8> GridData; }\n");
    const std::pair<const char*, std::string> failures[] = {
        {"Bits/GridData", "cannot store this as GridData"},
        {"Counted/GridData", "cannot count"},
        {"Other/Column", "GridDataItem"},
        {"P/nosuchfield", "has no field nosuchfield"},
        {"C/nosuchlayer/x", "gdal.vect: cannot open layer nosuchlayer; " + (folder / "p.gpkg") + " has the layer p"},
        {"C/Bad/x", "p.gpkg: the query gives no result set: SELECT nothing FROM nowhere"},
        {"JunkGrid/GridData", "gdal.grid: Failed to open " + (folder / "junk.img") + " for Reading"},
        {"JunkTable/x", "gdal.vect: Failed to open " + (folder / "junk.gpkg") + " for Reading"},
        {"Rgb/GridData", "m_hDS->GetRasterCount() == 1"},
    };
    for (auto [item, text] : failures) {
        const std::string failure = script.Failure(item);
        EXPECT_NE(failure.find(text), std::string::npos) << item << ": " << failure;
    }
    const std::string written = script.Update("Out");
    EXPECT_NE(written.find("read only"), std::string::npos) << written;
    EXPECT_NE(script.Update("Layer").find("read only"), std::string::npos);
    EXPECT_NE(script.Update("Other/Doubled").find("gdal.grid storages are read only"), std::string::npos)
        << script.Update("Other/Doubled");
    EXPECT_EQ(script.Values("Other/GridData").size(), 12u);
    EXPECT_EQ(script.Count("E"), 0u);
}

} // namespace

namespace {

// Layers of one source and a query result, read in turns, each keep their own place and give their own features,
// converted to the attribute's type.
TEST(TableKinds, LayersAndQueriesOfOneSourceKeepTheirOwnPlace) {
    TempFolder folder;
    GDALAllRegister();
    GDALDatasetH source =
        GDALCreate(GDALGetDriverByName("GPKG"), (folder / "two.gpkg").c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    for (const auto& [name, first] : {std::pair{"a", 100}, std::pair{"b", 200}}) {
        OGRLayerH layer = GDALDatasetCreateLayer(source, name, nullptr, wkbNone, nullptr);
        OGRFieldDefnH field = OGR_Fld_Create("n", OFTInteger);
        OGR_L_CreateField(layer, field, true);
        OGR_Fld_Destroy(field);
        for (int i = 0; i != 3; ++i) {
            OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
            OGR_F_SetFieldInteger(feature, 0, first + i);
            EXPECT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
            OGR_F_Destroy(feature);
        }
    }
    GDALClose(source);
    ScriptModel script(folder);
    script.Load("container C: StorageName = \"" + (folder / "two.gpkg") +
                "\", StorageType = \"gdal.vect\" {\n unit<UInt32> a { attribute<Int32> n; }\n"
                " unit<UInt32> b { attribute<Float32> n; }\n"
                " unit<UInt32> q: SqlString = \"SELECT n FROM b WHERE n > 200\" { attribute<UInt8> n; }\n"
                " unit<UInt32> small: SqlString = \"SELECT n FROM b\" { attribute<Int8> n; }\n}\n");
    EXPECT_EQ(script.Values("C/b/n"), (std::vector<double>{200, 201, 202}));
    EXPECT_EQ(script.Values("C/q/n"), (std::vector<double>{201, 202}));
    EXPECT_EQ(script.Values("C/a/n"), (std::vector<double>{100, 101, 102}));
    EXPECT_EQ(script.Values("C/small/n"), (std::vector<double>{U, U, U})); // too large: undefined
}

// A column of a type that no attribute can read from a fixed-width table fails the attribute.
TEST(TableKinds, AnUnreadableTextColumnFailsItsAttribute) {
    TempFolder folder;
    folder.Write("t.xdb", "2 0\nname 4 37\nn 4 1\n");
    folder.Write("t.txt", "ab     1\r\ncd     2\r\n");
    ScriptModel script(folder);
    script.Load("unit<UInt32> T: StorageName = \"" + (folder / "t.xdb") +
                "\" { attribute<String> name; attribute<Int32> n; }\n");
    EXPECT_NE(script.Failure("T/name"), "");
    EXPECT_EQ(script.Values("T/n"), (std::vector<double>{1, 2}));
}

// Packed values of one to three elements fill less than a word; what the stream holds must still read back.
TEST(StreamKinds, AFewPackedValuesReadBackFromAFileSystemStorage) {
    TempFolder folder;
    const std::string units = "unit<UInt32> One: nrofrows = 1;\nunit<UInt32> Three: nrofrows = 3;\n";
    auto store = [&](const char* body) {
        return units + "container S: StorageName = \"" + (folder / "s") + "\", StorageType = \"FSS\" {\n" + body +
               "}\n";
    };
    {
        ScriptModel script(folder);
        script.Load(store(" attribute<Bool> B (Three): Expr = \"id(Three) != 1\";\n"
                          " attribute<UInt4> F (One): Expr = \"const(UInt4(9), One)\";\n"
                          " attribute<UInt2> T (Three): Expr = \"UInt2(id(Three) + 1)\";\n"));
        ASSERT_NO_FATAL_FAILURE(WriteAndClose(script, {"S/B", "S/F", "S/T"}));
    }
    ScriptModel script(folder);
    script.Load(store(" attribute<Bool> B (Three);\n attribute<UInt4> F (One);\n attribute<UInt2> T (Three);\n"));
    EXPECT_EQ(script.Values("S/B"), (std::vector<double>{1, 0, 1}));
    EXPECT_EQ(script.Values("S/F"), (std::vector<double>{9}));
    EXPECT_EQ(script.Values("S/T"), (std::vector<double>{1, 2, 3}));
}

// An attribute without elements is kept as its count 0 alone, and a later session reads it back as empty.
TEST(StreamKinds, AnAttributeWithoutElementsIsStoredAsTheCountZero) {
    TempFolder folder;
    auto store = [&](const char* body) {
        return "unit<UInt32> None: nrofrows = 0;\ncontainer S: StorageName = \"" + (folder / "s") +
               "\", StorageType = \"FSS\" {\n" + body + "}\n";
    };
    {
        ScriptModel script(folder);
        script.Load(store(" attribute<Int32> E (None): Expr = \"const(Int32(1), None)\";\n"
                          " attribute<Bool> B (None): Expr = \"const(true, None)\";\n"));
        ASSERT_NO_FATAL_FAILURE(WriteAndClose(script, {"S/E", "S/B"}));
    }
    EXPECT_EQ(folder.Read("s/E.keldata"), std::string(4, '\0'));
    EXPECT_EQ(folder.Read("s/B.keldata"), std::string(4, '\0'));
    ScriptModel script(folder);
    script.Load(store(" attribute<Int32> E (None);\n attribute<Bool> B (None);\n"));
    EXPECT_EQ(script.Failure("S/E"), "");
    EXPECT_EQ(script.Values("S/E"), std::vector<double>{});
    EXPECT_EQ(script.Failure("S/B"), "");
}

// A calculated unit kept in a stream storage keeps its range: a later session reads it with the values over it.
TEST(StreamKinds, ACalculatedUnitKeepsItsRangeInAFileSystemStorage) {
    TempFolder folder;
    auto store = [&](const char* body) {
        return "container S: StorageName = \"" + (folder / "s") + "\", StorageType = \"FSS\" {\n" + body + "}\n";
    };
    {
        ScriptModel script(folder);
        script.Load(store(" unit<UInt32> Part: Expr = \"range(UInt32, 25, 29)\";\n"
                          " attribute<UInt32> Doubled (Part): Expr = \"id(Part) * 2\";\n"));
        ASSERT_EQ(script.Update("S/Part"), "");
        ASSERT_EQ(script.Update("S/Doubled"), "");
    }
    ScriptModel script(folder);
    script.Load(store(" unit<UInt32> Part;\n attribute<UInt32> Doubled (Part);\n"));
    EXPECT_EQ(script.Count("S/Part"), 4u);
    EXPECT_EQ(script.Values("S/Doubled"), (std::vector<double>{50, 52, 54, 56})) << script.Failure("S/Doubled");
}

} // namespace

namespace {

// A grid whose rows run north read from a raster whose rows run south, over the same cells: the rows come the
// other way round, from GDAL as from our own reader.
TEST(RasterKinds, AGridOfRowsRunningTheOtherWayReadsThemMirrored) {
    for (const char* kind : {"gdal.grid", "tif"}) {
        SCOPED_TRACE(kind);
        TempFolder folder;
        const std::vector<double> south = WriteGdalRaster(folder / "s.tif", "GTiff", GDT_Float64);
        WriteGdalRaster(folder / "n.tif", "GTiff", GDT_Float64, 10, 970);
        ScriptModel script(folder);
        script.Load(std::string(c_World) + "unit<SPoint> N: StorageName = \"" + (folder / "n.tif") +
                    "\", StorageType = \"" + kind + "\", DialogData = \"World\" { attribute<Float64> GridData; }\n" +
                    "unit<SPoint> S: StorageName = \"" + (folder / "s.tif") + "\", StorageType = \"" + kind +
                    "\", DialogData = \"World\" { attribute<Float64> GridData; attribute<Float64> AsN (N); }\n");
        std::vector<double> mirrored;
        for (std::ptrdiff_t row = 2; row >= 0; --row)
            mirrored.insert(mirrored.end(), south.begin() + 4 * row, south.begin() + 4 * row + 4);
        EXPECT_EQ(script.Values("S/AsN"), mirrored) << script.Failure("S/AsN");
    }
    // A grid beside the raster: GDAL cannot read a window outside it, and says so.
    TempFolder folder;
    WriteGdalRaster(folder / "s.tif", "GTiff", GDT_Float64);
    WriteGdalRaster(folder / "far.tif", "GTiff", GDT_Float64, -10, 500);
    ScriptModel script(folder);
    script.Load(std::string(c_World) + "unit<SPoint> F: StorageName = \"" + (folder / "far.tif") +
                "\", DialogData = \"World\" { attribute<Float64> GridData; }\n" + "unit<SPoint> S: StorageName = \"" +
                (folder / "s.tif") +
                "\", StorageType = \"gdal.grid\", DialogData = \"World\" { attribute<Float64> AsF (F); }\n");
    EXPECT_NE(script.Failure("S/AsF").find("cannot be read"), std::string::npos) << script.Failure("S/AsF");
}

} // namespace

namespace {

// The writable kinds that other tests read but do not write through a script: a palette file, polygons as
// shapes and one file per element; each is read back by a second session.
TEST(StorageKinds, PalettesPolygonsAndFilesPerElementRoundTrip) {
    TempFolder folder;
    std::vector<UInt8> pixels = {0, 1, 2, 1};
    BmpImp::Write(folder.Str("in.pal"), nullptr, pixels.data(), 2, 2, {0x102030, 0x405060, 0x708090}, 3, false);
    sequence_array<DPoint> shapes(2);
    const std::vector<DPoint> ring = {{0, 0}, {0, 10}, {10, 10}, {0, 0}};
    const std::vector<DPoint> square = {{0, 0}, {0, 5}, {5, 5}, {5, 0}, {0, 0}};
    shapes[0].assign(ring.data(), ring.data() + 4);
    shapes[1].assign(square.data(), square.data() + square.size());
    ShpImp::WriteSequences(folder.Str("in.shp"), nullptr, shapes, ST_Polygon);
    const std::string declarations =
        std::string(c_World) +
        "unit<UInt8> Colours: nrofrows = 3;\nunit<UInt32> Pages: nrofrows = 2;\n"
        "attribute<String> FileName (Pages): ['one.txt', 'two.txt'];\n"
        "unit<SPoint> P: StorageName = \"" +
        (folder / "in.pal") +
        "\", StorageType = \"pal\" { attribute<Colours> GridData; attribute<UInt32> PaletteData (Colours); }\n"
        "unit<UInt32> S: StorageName = \"" +
        (folder / "in.shp") + "\" { attribute<World> PolyData (polygon); }\n";
    {
        ScriptModel script(folder);
        script.Load(declarations + "container OutP: StorageName = \"" + (folder / "out.pal") +
                    "\", StorageType = \"pal\" {\n attribute<Colours> GridData (P): Expr = \"P/GridData\";\n"
                    " attribute<UInt32> PaletteData (Colours): Expr = \"P/PaletteData\";\n}\n"
                    "attribute<World> OutS (S, polygon): Expr = \"S/PolyData\", StorageName = \"" +
                    (folder / "out.shp") +
                    "\";\n"
                    "attribute<String> OutF (Pages): Expr = \"'page ' + FileName\", StorageName = \"" +
                    (folder / "pages") + "\", StorageType = \"strfiles\";\n");
        ASSERT_NO_FATAL_FAILURE(WriteAndClose(script, {"OutP/GridData", "OutS", "OutF"}));
    }
    ScriptModel back(folder);
    back.Load(declarations + "unit<UInt8> Colours2: nrofrows = 3;\nunit<SPoint> Q: StorageName = \"" +
              (folder / "out.pal") +
              "\", StorageType = \"pal\" { attribute<Colours2> GridData; attribute<UInt32> PaletteData (Colours2); }\n"
              "unit<UInt32> T: StorageName = \"" +
              (folder / "out.shp") +
              "\" { attribute<World> PolyData (polygon); }\n"
              "attribute<String> InF (Pages): StorageName = \"" +
              (folder / "pages") + "\", StorageType = \"strfiles\";\n");
    EXPECT_EQ(back.Values("Q/GridData"), (std::vector<double>{0, 1, 2, 1}));
    EXPECT_EQ(back.Values("Q/PaletteData"), (std::vector<double>{0x102030, 0x405060, 0x708090}));
    const std::vector<std::string> polygons = back.Texts("S/PolyData");
    EXPECT_EQ(polygons.size(), 2u);
    EXPECT_EQ(back.Texts("T/PolyData"), polygons);
    EXPECT_EQ(back.Texts("InF"), (std::vector<std::string>{"page one.txt", "page two.txt"}));
}

} // namespace

namespace {

/// Two features without geometry in a GeoPackage layer T, with the numbers 10 and 20 in a column V.
void WriteNumberedLayer(const std::string& path) {
    GDALAllRegister();
    GDALDatasetH source = GDALCreate(GDALGetDriverByName("GPKG"), path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(source, nullptr) << path;
    OGRLayerH layer = GDALDatasetCreateLayer(source, "T", nullptr, wkbNone, nullptr);
    OGRFieldDefnH field = OGR_Fld_Create("V", OFTInteger);
    EXPECT_EQ(OGR_L_CreateField(layer, field, true), OGRERR_NONE);
    OGR_Fld_Destroy(field);
    for (int v : {10, 20}) {
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldInteger(feature, 0, v);
        EXPECT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
        OGR_F_Destroy(feature);
    }
    GDALClose(source);
}

} // namespace

// A unit of bits is a domain in one piece: each kind of table that lets an attribute have a domain of our choosing,
// rather than counting its table unit from the file, keeps an attribute over it and reads it back. The kinds that
// are only read get their files from elsewhere.
TEST(TableKinds, AnAttributeOverAUnitOfBitsIsWrittenAndReadBack) {
    struct Case {
        const char* name;
        const char* values; // the block that a script writes; empty for a kind that is only read
        std::string read;   // the reading model after the domain, with $ for the storage
        const char* path;   // the attribute read back
    };
    const std::string table = "container T: $ { attribute<UInt32> V (D); }\n";
    const Case cases[] = {
        {"bits.dbf", "[10, 20]", table, "T/V"},
        {"bits.shp", "[{1, 2}, {3, 4}]", "attribute<DPoint> V (D): $;\n", "V"},
        {"bits.xdb", "", table, "T/V"},
        {"bits.gpkg", "", "container L: $, StorageType = \"gdal.vect\" { container T { attribute<UInt32> V (D); } }\n",
         "L/T/V"},
        {"bits.db", "", "container Db: $, StorageType = \"odbc\" { container T { attribute<UInt32> V (D); } }\n",
         "Db/T/V"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string file = folder / c.name;
        const bool isShape = std::string(c.path) == "V", isDatabase = std::string(c.name) == "bits.db";
        const std::string storage =
            std::string("StorageName = \"") + (isDatabase ? "!Driver=SQLite3;Database=" : "") + file + "\"";
        std::vector<std::string> written = {"10", "20"};
        if (*c.values) {
            const char* type = isShape ? "DPoint" : "UInt32";
            ScriptModel script(folder);
            script.Load(std::string("unit<Bool> D;\nattribute<") + type + "> S (D): " + c.values + ";\n" +
                        (isShape ? "attribute<DPoint> V (D): Expr = \"S\", " + storage + ";\n"
                                 : "container Out: " + storage + " { attribute<UInt32> V (D): Expr = \"../S\"; }\n"));
            written = script.Texts("S");
            ASSERT_EQ(written.size(), 2u) << script.TakeErrors();
            ASSERT_EQ(script.Update(isShape ? "V" : "Out/V"), "");
        } else if (std::string(c.name) == "bits.xdb") {
            folder.Write("bits.xdb", "2 0\nV 4 1\n");
            folder.Write("bits.txt", "  10\r\n  20\r\n");
        } else if (isDatabase) {
            ExecuteSql(file, {"CREATE TABLE T (V INTEGER)", "INSERT INTO T VALUES (10), (20)"});
        } else {
            WriteNumberedLayer(file);
        }
        std::string model = c.read;
        model.replace(model.find('$'), 1, storage);
        TempFolder readFolder;
        ScriptModel read(readFolder);
        read.Load("unit<Bool> D;\n" + model);
        if (!isShape) {
            ASSERT_EQ(read.Failure(c.path), "");
        }
        EXPECT_EQ(read.Texts(c.path), written) << read.TakeErrors();
    }
}

// A TIFF image keeps its colour map with its grid: a palette stored on its own writes the grid with it. Where the
// colours cannot go into the image (pixels of more than 8 bits, or a grid that is read from the image itself), the
// update says so instead of reporting them stored: the grid's update warns, and the update of a palette that can
// never go into its image fails with the reason.
TEST(RasterKinds, ATiffPaletteIsStoredWithItsGridOrTheUpdateSaysWhyNot) {
    TempFolder folder;
    const std::string cls = "unit<UInt8> Cls: nrofrows = 3;\n";
    const std::string grid = "unit<SPoint> G: Range = \"[{0, 0}, {2, 2})\";\nattribute<Cls> Seed (G): [0, 1, 2, 1];\n"
                             "attribute<UInt32> Tints (Cls): [255, 65280, 16711680];\n";
    auto holder = [&](const char* name, const char* file, const char* values, const char* rule) {
        return std::string("container ") + name + ": StorageName = \"" + (folder / file) + "\" {\n attribute<" +
               values + "> GridData (G): Expr = \"" + rule +
               "\";\n attribute<UInt32> PaletteData (Cls): Expr = \"Tints\";\n}\n";
    };
    {
        ScriptModel script(folder);
        script.Load(cls + "unit<UInt16> Wide: nrofrows = 3;\n" + grid + holder("Out", "out.tif", "Cls", "Seed") +
                    "container WideOut: StorageName = \"" + (folder / "wide.tif") +
                    "\" {\n attribute<Wide> GridData (G): Expr = \"convert(UInt16(Seed), Wide)\";\n"
                    " attribute<UInt32> PaletteData (Wide): Expr = \"WideTints\";\n}\n"
                    "attribute<UInt32> WideTints (Wide): [255, 65280, 16711680];\n");
        ASSERT_EQ(script.Update("Out/PaletteData"), "");
        LoggedComplaints warnings({}, 2);
        ASSERT_EQ(script.Update("WideOut/GridData"), "");
        EXPECT_NE(warnings.Text().find("/WideOut/PaletteData: the colours are not stored in " + (folder / "wide.tif") +
                                       ": a colour map goes with images of at most 8 bits per pixel"),
                  std::string::npos)
            << warnings.Text();
        const std::string refused = script.Update("WideOut/PaletteData");
        EXPECT_NE(refused.find("the colours are not stored in " + (folder / "wide.tif") +
                               ": a colour map goes with images of at most 8 bits per pixel and with UInt32 colours, "
                               "and /WideOut/GridData has 16 bits per pixel"),
                  std::string::npos)
            << refused;
    }
    ASSERT_TRUE(std::filesystem::exists(folder / "out.tif"));
    const std::string image = ReadAll(folder / "out.tif");
    {
        ScriptModel read(folder);
        read.Load(cls + "unit<SPoint> In: StorageName = \"" + (folder / "out.tif") +
                  "\" { attribute<Cls> GridData; attribute<UInt32> PaletteData (Cls): Expr = \"Tints\"; }\n"
                  "attribute<UInt32> Tints (Cls): [1, 2, 3];\n");
        EXPECT_EQ(read.Values("In/GridData"), (std::vector<double>{0, 1, 2, 1})) << read.TakeErrors();
        // Colours calculated below a holder whose grid is read from the image are not stored in it.
        LoggedComplaints warnings({}, 2);
        EXPECT_EQ(read.Update("In/PaletteData"), "");
        EXPECT_NE(warnings.Text().find("/In/PaletteData: the colours are not stored in " + (folder / "out.tif") +
                                       ": they are stored with its grid, and /In/GridData is read from it"),
                  std::string::npos)
            << warnings.Text();
    }
    EXPECT_EQ(ReadAll(folder / "out.tif"), image);
    ScriptModel read(folder);
    read.Load(cls + "unit<SPoint> In: StorageName = \"" + (folder / "out.tif") +
              "\" { attribute<Cls> GridData; attribute<UInt32> PaletteData (Cls); }\n");
    EXPECT_EQ(read.Values("In/PaletteData"), (std::vector<double>{255, 65280, 16711680})) << read.TakeErrors();
}

// A palette over a unit of bits, the values unit of a grid of so many bits, goes into the image and comes back.
TEST(BitmapKind, APaletteOverAUnitOfBitsIsWrittenAndReadBack) {
    const std::vector<double> tints = {255, 65280, 16711680, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    for (const char* name : {"bits.tif", "bits.bmp"}) {
        SCOPED_TRACE(name);
        TempFolder folder;
        const std::string storage = "StorageName = \"" + (folder / name) + "\"";
        {
            ScriptModel script(folder);
            script.Load("unit<UInt4> Cls;\nunit<SPoint> G: Range = \"[{0, 0}, {2, 2})\";\n"
                        "attribute<Cls> Seed (G): [0, 1, 2, 15];\n"
                        "attribute<UInt32> Tints (Cls): [255, 65280, 16711680, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, "
                        "13];\ncontainer Out: " +
                        storage +
                        " {\n attribute<Cls> GridData (G): Expr = \"Seed\";\n"
                        " attribute<UInt32> PaletteData (Cls): Expr = \"Tints\";\n}\n");
            ASSERT_EQ(script.Update("Out/GridData"), "");
            ASSERT_EQ(script.Update("Out/PaletteData"), "");
        }
        TempFolder readFolder;
        ScriptModel read(readFolder);
        read.Load("unit<UInt4> Cls;\nunit<SPoint> In: " + storage +
                  " { attribute<Cls> GridData; attribute<UInt32> PaletteData (Cls); }\n");
        EXPECT_EQ(read.Values("In/GridData"), (std::vector<double>{0, 1, 2, 15})) << read.TakeErrors();
        EXPECT_EQ(read.Values("In/PaletteData"), tints) << read.TakeErrors();
    }
}

namespace {

// A container that holds the image takes the palette below its grid's values unit for the grid's colours, as a
// TIFF image does; the colours read back through a palette below the values unit of the grid that reads the image.
TEST(BitmapKind, AContainerTakesThePaletteBelowItsGridsValuesUnit) {
    const std::vector<double> tints = {255, 65280, 16711680, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    TempFolder folder;
    {
        ScriptModel script(folder);
        script.Load("unit<UInt8> Base: nrofrows = 16;\n"
                    "attribute<UInt32> Tints (Base): [255, 65280, 16711680, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, "
                    "13];\nunit<SPoint> G: Range = \"[{0, 0}, {2, 2})\";\n"
                    "attribute<Base> Seed (G): [0, 1, 2, 15];\n"
                    "container Out: StorageName = \"" +
                    (folder / "out.bmp") +
                    "\" {\n"
                    "  unit<UInt8> Colours: Expr = \"Base\" { attribute<UInt32> PaletteData (Colours): Expr = "
                    "\"Tints\"; }\n"
                    "  attribute<Colours> GridData (G): Expr = \"Seed\";\n}\n");
        ASSERT_EQ(script.Update("Out/GridData"), "");
    }
    BmpImp image;
    ASSERT_TRUE(image.Open(folder.Str("out.bmp"), nullptr));
    EXPECT_EQ(image.GetImportantColours(), 16u);
    const std::vector<UInt32> written(image.GetPalette().begin(), image.GetPalette().begin() + 16);
    EXPECT_EQ(std::vector<double>(written.begin(), written.end()), tints);
    ScriptModel read(folder);
    read.Load("unit<SPoint> In: StorageName = \"" + (folder / "out.bmp") +
              "\", StorageReadOnly = \"True\" {\n"
              "  unit<UInt8> Entries: nrofrows = 16 { attribute<UInt32> PaletteData (Entries); }\n"
              "  attribute<Entries> GridData;\n}\n");
    EXPECT_EQ(read.Values("In/GridData"), (std::vector<double>{0, 1, 2, 15})) << read.TakeErrors();
    EXPECT_EQ(read.Values("In/Entries/PaletteData"), tints) << read.TakeErrors();
}

} // namespace

namespace {

// A unit that holds a palette image takes no range from it, as an image gives the range of a grid unit only: without
// a range of its own it is refused with what to do, whether the image is yet to be written or there already; with
// one, its calculated palette makes the image in the first run and reads back in the next.
TEST(BitmapKind, AUnitHoldingACalculatedPaletteNeedsARangeOfItsOwn) {
    TempFolder folder;
    const std::vector<UInt8> pixels = {0, 1, 2, 1, 0, 2};
    BmpImp::Write(folder.Str("old.pal"), nullptr, pixels.data(), 2, 3, {0x102030, 0x405060, 0x708090}, 3, false);
    const auto holder = [&](const char* name, const char* file, const char* range) {
        return std::string("unit<UInt8> ") + name + ": StorageName = \"" + (folder / file) +
               "\", StorageType = \"pal\"" + range + " {\n attribute<UInt32> PaletteData (" + name +
               "): Expr = \"UInt32(id(" + name + ")) * 256\";\n}\n";
    };
    {
        ScriptModel script(folder);
        script.Load(holder("New", "new.pal", "") + holder("Old", "old.pal", "") +
                    holder("Ranged", "ranged.pal", ", nrofrows = 4"));
        for (const char* path : {"New/PaletteData", "Old/PaletteData"}) {
            SCOPED_TRACE(path);
            const std::string failure = script.Update(path);
            EXPECT_NE(failure.find("takes no range from its image, which gives the range of a grid unit only; "
                                   "give this unit of a palette a range of its own (for example nrofrows = 256) "
                                   "or a rule"),
                      std::string::npos)
                << failure;
        }
        EXPECT_EQ(script.Update("Ranged/PaletteData"), "");
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "new.pal"));
    ScriptModel read(folder);
    read.Load("unit<UInt8> In: nrofrows = 4, StorageName = \"" + (folder / "ranged.pal") +
              "\", StorageType = \"pal\", StorageReadOnly = \"True\" { attribute<UInt32> PaletteData (In); }\n");
    EXPECT_EQ(read.Values("In/PaletteData"), (std::vector<double>{0, 256, 512, 768})) << read.TakeErrors();
}

} // namespace
