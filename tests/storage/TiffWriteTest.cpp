// How the "tif" storage lays a grid out in its file: always in tiles of 256 pixels, whatever the tiles of the grid,
// with the pixels that no cell reaches at 0; and at the place that the view port gives the grid.
#include "support/ScriptModel.h"

#include <gdal.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

constexpr std::uint32_t c_FileTile = 256;
constexpr std::uint32_t c_GridSize = 300;
/// The cells of the grid in the right and lower file tiles.
constexpr std::uint32_t c_EdgeCells = c_GridSize - c_FileTile;

/// The pixels of a one-band raster as GDAL reads them.
std::vector<double> ReadWithGdal(const std::string& path, int* rows, int* cols) {
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    EXPECT_NE(dataset, nullptr) << path;
    if (!dataset)
        return {};
    *cols = GDALGetRasterXSize(dataset);
    *rows = GDALGetRasterYSize(dataset);
    std::vector<double> cells(std::size_t(*rows) * std::size_t(*cols));
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, *cols, *rows, cells.data(), *cols, *rows,
                           GDT_Float64, 0, 0),
              CE_None);
    GDALClose(dataset);
    return cells;
}

/// The value of cell (r, c) of the grids below: unique within 300 x 300 and never 0.
double CellValue(int r, int c) {
    return double((r * 7 + c * 3) % 250 + 1);
}

const char* const c_Value = "UInt8((pointrow(id(%1)) * Int16(7) + pointcol(id(%1)) * Int16(3)) % Int16(250) + "
                            "Int16(1))";

std::string ValueOf(const char* unit) {
    std::string expr = c_Value;
    for (std::size_t at = expr.find("%1"); at != std::string::npos; at = expr.find("%1"))
        expr.replace(at, 2, unit);
    return expr;
}

// An untiled grid of 300 x 300 goes into four file tiles; the parts of the right and lower tiles beyond the image
// hold 0, and GDAL as well as the storage itself read every cell at its place.
TEST(TiffWrite, AnUntiledGridIsWrittenInTilesOf256) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel script(folder);
    script.Load("unit<SPoint> G: Range = \"[{0, 0}, {300, 300})\";\n"
                "attribute<UInt8> Out (G): Expr = \"" +
                ValueOf("G") + "\", StorageName = \"" + (folder / "out.tif") + "\";\n");
    ASSERT_EQ(script.Update("Out"), "");
    script.Close();

    std::vector<double> expected;
    for (int r = 0; r != 300; ++r)
        for (int c = 0; c != 300; ++c)
            expected.push_back(CellValue(r, c));
    int rows = 0, cols = 0;
    EXPECT_EQ(ReadWithGdal(folder / "out.tif", &rows, &cols), expected);
    EXPECT_EQ(rows, 300);
    EXPECT_EQ(cols, 300);

    TIFF* tif = TIFFOpen((folder / "out.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint32_t width = 0, length = 0;
    ASSERT_TRUE(TIFFIsTiled(tif));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_TILEWIDTH, &width));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_TILELENGTH, &length));
    EXPECT_EQ(width, c_FileTile);
    EXPECT_EQ(length, c_FileTile);
    EXPECT_EQ(TIFFNumberOfTiles(tif), 4u);
    std::vector<std::uint8_t> tile(std::size_t(TIFFTileSize(tif)));
    ASSERT_GT(TIFFReadTile(tif, tile.data(), c_FileTile, 0, 0, 0), 0);
    for (std::uint32_t c : {0u, c_EdgeCells - 1, c_EdgeCells, c_FileTile - 1})
        EXPECT_EQ(tile[c], c < c_EdgeCells ? CellValue(0, int(c_FileTile + c)) : 0) << "column " << c;
    ASSERT_GT(TIFFReadTile(tif, tile.data(), 0, c_FileTile, 0, 0), 0);
    for (std::uint32_t r : {0u, c_EdgeCells - 1, c_EdgeCells, c_FileTile - 1})
        EXPECT_EQ(tile[std::size_t(r) * c_FileTile], r < c_EdgeCells ? CellValue(int(c_FileTile + r), 0) : 0)
            << "row " << r;
    TIFFClose(tif);

    ScriptModel back(folder);
    back.Load("unit<SPoint> F: StorageName = \"" + (folder / "out.tif") + "\" { attribute<UInt8> GridData; }\n");
    EXPECT_EQ(back.Values("F/GridData"), expected);
}

// A grid whose view port onto its file's grid domain has an offset lands at that offset in the image, which keeps
// the grid's size: pixels before the offset are 0 and cells beyond the image are left out.
TEST(TiffWrite, TheViewPortOffsetPlacesTheGridInTheImage) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel script(folder);
    script.Load("unit<SPoint> H: Range = \"[{10, 20}, {310, 320})\";\n"
                "attribute<UInt8> Out (H): Expr = \"" +
                ValueOf("H") + "\", StorageName = \"" + (folder / "out.tif") +
                "\" { unit<SPoint> GridDomain: Range = \"[{0, 0}, {300, 300})\"; }\n");
    ASSERT_EQ(script.Update("Out"), "");
    script.Close();
    int rows = 0, cols = 0;
    const std::vector<double> pixels = ReadWithGdal(folder / "out.tif", &rows, &cols);
    ASSERT_EQ(rows, 300);
    ASSERT_EQ(cols, 300);
    for (int r : {0, 9, 10, 299})
        for (int c : {0, 19, 20, 299})
            EXPECT_EQ(pixels[std::size_t(r) * 300 + std::size_t(c)], r < 10 || c < 20 ? 0 : CellValue(r, c))
                << "pixel " << r << ", " << c;
}

// The image takes the cells one to one: a grid finer than its file's grid domain is refused before anything is
// written.
TEST(TiffWrite, AScalingViewPortIsRefused) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel script(folder);
    script.Load("unit<DPoint> World: Range = \"[{0, 0}, {100, 100})\";\n"
                "unit<SPoint> Fine: Expr = \"gridset(World, point(1.0, 1.0), point(0.0, 0.0), SPoint)\";\n"
                "unit<SPoint> Coarse: Expr = \"gridset(World, point(2.0, 2.0), point(0.0, 0.0), SPoint)\";\n"
                "attribute<UInt8> Out (Fine): Expr = \"" +
                ValueOf("Fine") + "\", StorageName = \"" + (folder / "out.tif") +
                "\" { unit<SPoint> GridDomain: Expr = \"Coarse\"; }\n");
    const std::string failure = script.Update("Out");
    EXPECT_NE(failure.find("vpi.IsNonScaling()"), std::string::npos) << failure;
    script.Close();
    EXPECT_FALSE(std::filesystem::exists(folder / "out.tif"));
}

} // namespace

namespace {

// Undefined cells are written as the undefined value of their type, and the image names that value as its no-data
// value, so that other programs leave those cells out instead of mapping -9999 or 255 as a value. Colours and bit
// types have no undefined value and name none; the storage reads the cells back as undefined.
TEST(TiffWrite, AnImageNamesTheValueOfItsUndefinedCells) {
    struct Case {
        const char* type;
        bool hasNoData;
        double noData;
    };
    const Case cases[] = {{"Int8", true, -128},     {"UInt8", true, 255},   {"Int16", true, -9999},
                          {"UInt16", true, 65535},  {"Int32", true, -9999}, {"Float32", true, -9999},
                          {"Float64", true, -9999}, {"UInt32", false, 0},   {"Bool", false, 0},
                          {"UInt4", false, 0}};
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    std::string body = "unit<SPoint> G: Range = \"[{0, 0}, {2, 3})\";\n";
    for (const Case& c : cases)
        body += std::string("attribute<") + c.type + "> " + c.type + " (G): Expr = \"" + c.type +
                "(Int32(pointrow(id(G)) + pointcol(id(G))) / Int32(pointcol(id(G))))\", StorageName = \"%projDir%/" +
                c.type + ".tif\";\n";
    {
        ScriptModel script(folder);
        script.Load(body);
        for (const Case& c : cases)
            EXPECT_EQ(script.Update(c.type), "") << c.type;
    }
    GDALAllRegister();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        GDALDatasetH image = GDALOpen((folder / (std::string(c.type) + ".tif")).c_str(), GA_ReadOnly);
        ASSERT_NE(image, nullptr);
        int hasNoData = 0;
        const double noData = GDALGetRasterNoDataValue(GDALGetRasterBand(image, 1), &hasNoData);
        double first = 0;
        EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(image, 1), GF_Read, 0, 0, 1, 1, &first, 1, 1, GDT_Float64, 0, 0),
                  CE_None);
        GDALClose(image);
        EXPECT_EQ(hasNoData != 0, c.hasNoData);
        if (c.hasNoData) {
            EXPECT_EQ(noData, c.noData);
            // the cell of column 0, divided by 0, is undefined; GDAL gives signed bytes as unsigned ones
            EXPECT_EQ(c.noData < 0 && c.noData > -129 ? double(std::int8_t(int(first))) : first, c.noData);
        }
    }
    ScriptModel read(folder);
    std::string readBody = "unit<SPoint> G: Range = \"[{0, 0}, {2, 3})\";\n";
    for (const Case& c : cases)
        if (c.hasNoData)
            readBody += std::string("attribute<") + c.type + "> " + c.type + " (G): StorageName = \"%projDir%/" +
                        c.type + ".tif\", StorageReadOnly = \"True\";\n";
    read.Load(readBody);
    for (const Case& c : cases)
        if (c.hasNoData) {
            const std::vector<double> values = read.Values(c.type);
            ASSERT_EQ(values.size(), 6u) << c.type << read.TakeErrors();
            EXPECT_EQ(values[0], -9999.0) << c.type; // undefined, as the C functions give it
            EXPECT_EQ(values[1], 1.0) << c.type;
        }
}

// A grid is read from an image only into cells of the sample format that the image names: read into the other
// integers of the same width, the bits of -5 came out as 65531, and those of 200 as -56, without a word.
TEST(TiffWrite, AnImageIsReadOnlyIntoCellsOfItsOwnSampleFormat) {
    struct Case {
        const char* written;
        const char* readAs;
        const char* rule;
    };
    const Case cases[] = {{"Int16", "UInt16", "Int16(-5)"}, {"UInt16", "Int16", "UInt16(65531)"},
                          {"UInt8", "Int8", "UInt8(200)"},  {"Int8", "UInt8", "Int8(-5)"},
                          {"Int32", "UInt32", "Int32(-5)"}, {"Float32", "Int32", "Float32(1.5)"}};
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    std::string body = "unit<SPoint> G: Range = \"[{0, 0}, {1, 2})\";\n";
    for (const Case& c : cases)
        body += std::string("attribute<") + c.written + "> " + c.written + " (G): Expr = \"const(" + c.rule +
                ", G)\", StorageName = \"%projDir%/" + c.written + ".tif\";\n";
    {
        ScriptModel script(folder);
        script.Load(body);
        for (const Case& c : cases)
            ASSERT_EQ(script.Update(c.written), "") << c.written;
    }
    std::string readBody = "unit<SPoint> G: Range = \"[{0, 0}, {1, 2})\";\n";
    for (const Case& c : cases)
        readBody += std::string("attribute<") + c.written + "> Own" + c.written + " (G): StorageName = \"%projDir%/" +
                    c.written + ".tif\", StorageReadOnly = \"True\";\n" + "attribute<" + c.readAs + "> As" + c.written +
                    " (G): StorageName = \"%projDir%/" + c.written + ".tif\", StorageReadOnly = \"True\";\n";
    ScriptModel read(folder);
    read.Load(readBody);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.written) + " read as " + c.readAs);
        const std::string own = std::string("Own") + c.written, as = std::string("As") + c.written;
        EXPECT_EQ(read.Values(own.c_str()).size(), 2u) << read.Failure(own.c_str());
        EXPECT_EQ(read.Values(as.c_str()), std::vector<double>{});
        EXPECT_NE(read.Failure(as.c_str()).find("the sample format of the pixels differs from the value type"),
                  std::string::npos)
            << read.Failure(as.c_str());
    }
    read.TakeErrors();
}

} // namespace

// The one tile of G holds rows 1 and 2 of columns 2 to 4 of its range of 4 by 5 cells. The cells outside the tile
// have no value: they are written as the undefined value, which the file's no-data tag names, and read back as
// such; they were written as 0, which read back as a value. A grid of bits has no undefined value and keeps 0.
TEST(TiffWrite, CellsOutsideTheOneTileOfAGridAreWrittenWithoutValue) {
    const char* const grid = "unit<SPoint> G0: Range = \"[{0, 0}, {4, 5})\";\n"
                             "unit<UInt32> T: nrofrows = 1;\n"
                             "attribute<G0> Lo (T): Expr = \"const(point(Int16(1), Int16(2), G0), T)\";\n"
                             "attribute<G0> Hi (T): Expr = \"const(point(Int16(3), Int16(5), G0), T)\";\n"
                             "unit<SPoint> G: Expr = \"TiledUnit(Lo, Hi)\";\n";
    const std::string inTile = "[null, null, null, null, null, null, null, 1, 2, 3, null, null, 4, 5, 6, null, null, "
                               "null, null, null]";
    const double u = -9999;
    const std::vector<double> expected = {u, u, u, u, u, u, u, 1, 2, 3, u, u, 4, 5, 6, u, u, u, u, u};
    for (const char* type : {"Int16", "Float32", "UInt8"}) {
        SCOPED_TRACE(type);
        TempFolder folder;
        ScriptModel::LoadSpatialOperators();
        ScriptModel script(folder);
        const std::string file = folder / "out.tif";
        script.Load(std::string(grid) + "attribute<" + type + "> V (G): " + inTile + ";\n" + "attribute<" + type +
                    "> Out (G): Expr = \"V\", StorageName = \"" + file + "\";\n" +
                    "attribute<Bool> Flag (G): Expr = \"V > " + type + "(3)\", StorageName = \"" +
                    (folder / "flag.tif") + "\";\n");
        ASSERT_EQ(script.Update("Out"), "");
        ASSERT_EQ(script.Update("Flag"), "");
        script.Close();
        script.Load(std::string("unit<SPoint> A: StorageName = \"") + file + "\" { attribute<" + type +
                    "> GridData; }\n" + "unit<SPoint> B: StorageName = \"" + (folder / "flag.tif") +
                    "\" { attribute<Bool> GridData; }\n");
        EXPECT_EQ(script.Values("A/GridData"), expected) << script.TakeErrors();
        EXPECT_EQ(script.Values("B/GridData"),
                  (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0}));
    }
}
