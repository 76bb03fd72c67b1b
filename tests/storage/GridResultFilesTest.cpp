// A calculated GridData replaces the file of its holder without taking anything from it first: a damaged file is
// written over, and the grid is placed by its own domain, not by the georeference of the file that it replaces. A
// GridData over the grid domain that the file itself gives is written back into the place of that file. An image
// written through a link has its world file beside the file that the link leads to as well as beside the link.
#include "support/ScriptModel.h"

#include <gdal.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace kel::test;
using testing::HasSubstr;

namespace {

// Four columns and three rows of cells of 10, with the lower-left corner at (100, 200).
constexpr const char* c_OldGrid = "ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 10\nNODATA_value -9999\n"
                                  "1 2 3 4\n5 6 7 8\n9 10 11 12\n";
// The same place, in the world file of an image.
constexpr const char* c_OldWorldFile = "10\n0\n0\n-10\n105\n225\n";
constexpr const char* c_Damaged = "ncols abc\nnrows 2\n";

/// A holder of the file whose GridData is 7 in each cell of its grid domain; `domain` declares that domain.
std::string Holder(const std::string& name, const std::string& file, const std::string& domain) {
    return "container " + name + ": StorageName = \"%projDir%/" + file +
           "\", DialogData = \"World\" {\n"
           "  unit<SPoint> GridDomain" +
           domain +
           ";\n"
           "  attribute<UInt8> GridData (GridDomain): Expr = \"const(UInt8(7), GridDomain)\";\n"
           "}\n";
}

std::string HolderName(std::size_t i) {
    std::string name = "H";
    name += std::to_string(i);
    return name;
}

constexpr const char* c_OwnRange = ": Range = \"[{0, 0}, {2, 3})\"";

TEST(GridResultFiles, ACalculatedGridDataWritesOverADamagedOrMisplacedFileByItsOwnDomain) {
    struct Case {
        const char* file;
        const char* old;      // what the file holds before the update
        const char* oldWorld; // the world file beside it before the update, or none
        const char* checked;  // the file, or its world file, after the update
        const char* written;  // a part of what that holds
    };
    const char* const asc = "ncols        3\nnrows        2\nxllcorner     0.000000\nyllcorner     0.000000\n";
    const char* const world = "1.000000\n0.000000\n0.000000\n-1.000000\n0.500000\n1.500000\n";
    const Case cases[] = {
        {"damaged.asc", c_Damaged, nullptr, "damaged.asc", asc},
        {"placed.asc", c_OldGrid, nullptr, "placed.asc", asc},
        {"damaged.tif", "not an image", nullptr, "damaged.tfw", world},
        {"placed.tif", "not an image", "placed.tfw", "placed.tfw", world},
        {"damaged.bmp", "not an image", nullptr, "damaged.bmpw", world},
        {"placed.bmp", "not an image", "placed.bmpw", "placed.bmpw", world},
    };
    TempFolder folder;
    std::string body = "unit<DPoint> World: Range = \"[{0, 0}, {1000, 1000})\";\n";
    for (std::size_t i = 0; i != std::size(cases); ++i) {
        folder.Write(cases[i].file, cases[i].old);
        if (cases[i].oldWorld)
            folder.Write(cases[i].oldWorld, c_OldWorldFile);
        body += Holder(HolderName(i), cases[i].file, c_OwnRange);
    }
    {
        ScriptModel model(folder);
        model.Load(body);
        for (std::size_t i = 0; i != std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].file);
            const std::string path = HolderName(i) + "/GridData";
            EXPECT_EQ(model.Update(path.c_str()), "");
            EXPECT_EQ(model.Values(path.c_str()), (std::vector<double>(6, 7))) << model.TakeErrors();
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_THAT(folder.Read(c.checked), HasSubstr(c.written));
    }
    // What was written reads back.
    TempFolder readFolder;
    ScriptModel read(readFolder);
    read.Load("container R: StorageName = \"" + (folder / "damaged.asc") +
              "\" { unit<SPoint> GridDomain; attribute<UInt8> GridData (GridDomain); }\n");
    EXPECT_EQ(read.Values("R/GridData"), (std::vector<double>(6, 7))) << read.TakeErrors();
}

TEST(GridResultFiles, AGridDataOverTheFilesOwnGridIsWrittenBackInItsPlace) {
    TempFolder folder;
    folder.Write("own.asc", c_OldGrid);
    folder.Write("damaged.asc", c_Damaged);
    {
        ScriptModel model(folder);
        model.Load("unit<DPoint> World: Range = \"[{0, 0}, {1000, 1000})\";\n" + Holder("Own", "own.asc", "") +
                   Holder("Damaged", "damaged.asc", ""));
        EXPECT_EQ(model.Update("Own/GridData"), "");
        EXPECT_EQ(model.Values("Own/GridData"), (std::vector<double>(12, 7))) << model.TakeErrors();
        // The grid that the file should give cannot be read from it: a refusal naming the file.
        EXPECT_THAT(model.Update("Damaged/GridData"), HasSubstr("damaged.asc: a header value is no number"));
    }
    EXPECT_THAT(folder.Read("own.asc"), HasSubstr("ncols        4\nnrows        3\nxllcorner     100.000000\n"
                                                  "yllcorner     200.000000\ncellsize      10.000000\n"));
    EXPECT_EQ(folder.Read("damaged.asc"), c_Damaged);
}

// A grid read from a file into a domain without a projection is cells to the model, but other programs place the
// file by its header: its own values written back keep the header's corner and cell size. A grid of another size
// written into the file takes the cells' own coordinates, as a new file does.
TEST(GridResultFiles, AGridWithoutAProjectionWrittenBackKeepsThePlaceOfItsFile) {
    TempFolder folder;
    folder.Write("own.asc", c_OldGrid);
    {
        ScriptModel model(folder);
        model.Load("unit<SPoint> Own: StorageName = \"%projDir%/own.asc\" { attribute<Int32> GridData; }\n");
        std::vector<double> values = model.Values("Own/GridData");
        ASSERT_EQ(values.size(), 12u) << model.TakeErrors();
        values[0] = 99;
        model.Fill("Own/GridData", values);
        EXPECT_EQ(model.Update("Own/GridData"), "");
    }
    EXPECT_EQ(folder.Read("own.asc"), "ncols        4\nnrows        3\nxllcorner     100.000000\n"
                                      "yllcorner     200.000000\ncellsize      10.000000\nNODATA_value  -9999\n"
                                      "99 2 3 4 \n5 6 7 8 \n9 10 11 12 \n");
    {
        ScriptModel model(folder);
        model.Load("unit<SPoint> Other: Range = \"[{0, 0}, {2, 2})\";\n"
                   "attribute<Int32> Grid (Other): Expr = \"const(Int32(5), Other)\", "
                   "StorageName = \"%projDir%/own.asc\";\n");
        EXPECT_EQ(model.Update("Grid"), "");
    }
    EXPECT_THAT(folder.Read("own.asc"), HasSubstr("ncols        2\nnrows        2\nxllcorner     0.000000\n"
                                                  "yllcorner     0.000000\ncellsize      1.000000\n"));
}

// The same for images: values read from an image without a projection, changed and written back, leave its world
// file as it was; a grid of another size written into it gets the cells' own coordinates.
TEST(GridResultFiles, AnImageWithoutAProjectionWrittenBackKeepsItsWorldFile) {
    ScriptModel::LoadSpatialOperators();
    for (const std::string ext : {"tif", "bmp"}) {
        SCOPED_TRACE(ext);
        const std::string image = "own." + ext, worldFile = ext == "tif" ? "own.tfw" : "own.bmpw";
        TempFolder folder;
        {
            ScriptModel model(folder);
            model.Load("unit<SPoint> D: Range = \"[{0, 0}, {3, 4})\";\n"
                       "attribute<UInt8> Out (D): Expr = \"UInt8(pointrow(id(D)) * Int16(10) + pointcol(id(D)))\", "
                       "StorageName = \"%projDir%/" +
                       image + "\";\n");
            ASSERT_EQ(model.Update("Out"), "");
        }
        folder.Write(worldFile, c_OldWorldFile);
        {
            ScriptModel model(folder);
            model.Load("unit<SPoint> Own: StorageName = \"%projDir%/" + image + "\" { attribute<UInt8> GridData; }\n");
            std::vector<double> values = model.Values("Own/GridData");
            ASSERT_EQ(values, (std::vector<double>{0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23})) << model.TakeErrors();
            values[0] = 99;
            model.Fill("Own/GridData", values);
            EXPECT_EQ(model.Update("Own/GridData"), "");
        }
        EXPECT_EQ(folder.Read(worldFile), c_OldWorldFile);
        {
            ScriptModel model(folder);
            model.Load("unit<SPoint> Own: StorageName = \"%projDir%/" + image + "\" { attribute<UInt8> GridData; }\n");
            EXPECT_EQ(model.Values("Own/GridData"), (std::vector<double>{99, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}))
                << model.TakeErrors();
        }
        {
            ScriptModel model(folder);
            model.Load("unit<SPoint> Other: Range = \"[{0, 0}, {2, 2})\";\n"
                       "attribute<UInt8> Grid (Other): Expr = \"const(UInt8(5), Other)\", "
                       "StorageName = \"%projDir%/" +
                       image + "\";\n");
            EXPECT_EQ(model.Update("Grid"), "");
        }
        EXPECT_EQ(folder.Read(worldFile), "1.000000\n0.000000\n0.000000\n-1.000000\n0.500000\n1.500000\n");
    }
}

// A GeoTIFF placed by its own tags, its values read without a projection, changed and written back, keeps those
// tags and gets no world file that would place it elsewhere.
TEST(GridResultFiles, AGeoTiffWithoutAProjectionWrittenBackKeepsItsTags) {
    TempFolder folder;
    const std::string path = folder / "geo.tif";
    const double place[6] = {155000, 25, 0, 463000, 0, -25};
    GDALAllRegister();
    {
        GDALDatasetH image = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 3, 2, 1, GDT_Byte, nullptr);
        ASSERT_NE(image, nullptr);
        GDALSetGeoTransform(image, const_cast<double*>(place));
        GDALSetProjection(image, "EPSG:28992");
        unsigned char pixels[6] = {1, 2, 3, 4, 5, 6};
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(image, 1), GF_Write, 0, 0, 3, 2, pixels, 3, 2, GDT_Byte, 0, 0),
                  CE_None);
        GDALClose(image);
    }
    {
        ScriptModel model(folder);
        model.Load("unit<SPoint> Geo: StorageName = \"%projDir%/geo.tif\" { attribute<UInt8> GridData; }\n");
        std::vector<double> values = model.Values("Geo/GridData");
        ASSERT_EQ(values, (std::vector<double>{1, 2, 3, 4, 5, 6})) << model.TakeErrors();
        values[0] = 99;
        model.Fill("Geo/GridData", values);
        EXPECT_EQ(model.Update("Geo/GridData"), "");
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "geo.tfw"));
    GDALDatasetH image = GDALOpen(path.c_str(), GA_ReadOnly);
    ASSERT_NE(image, nullptr);
    double back[6] = {};
    EXPECT_EQ(GDALGetGeoTransform(image, back), CE_None);
    EXPECT_EQ(std::vector<double>(back, back + 6), std::vector<double>(place, place + 6));
    EXPECT_THAT(std::string(GDALGetProjectionRef(image)), HasSubstr("Amersfoort"));
    unsigned char pixels[6] = {};
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(image, 1), GF_Read, 0, 0, 3, 2, pixels, 3, 2, GDT_Byte, 0, 0), CE_None);
    EXPECT_EQ(std::vector<int>(pixels, pixels + 6), (std::vector<int>{99, 2, 3, 4, 5, 6}));
    GDALClose(image);
}

/// A grid unit over World with the given factor, offset (top-left corner) and size.
std::string GridUnit(const char* name, const char* factor, const char* offset, int rows, int cols) {
    return std::string("unit<SPoint> ") + name + ": Expr = \"range(gridset(World, point(" + factor + "), point(" +
           offset + "), SPoint), point(Int16(0), Int16(0)), point(Int16(" + std::to_string(rows) + "), Int16(" +
           std::to_string(cols) + ")))\";\n";
}

TEST(GridResultFiles, AnImageWrittenThroughALinkHasItsWorldFileBesideTheLinkAndItsTarget) {
    ScriptModel::LoadSpatialOperators();
    struct Case {
        const char* link;
        const char* target; // below images/
        const char* linkWorld;
        const char* targetWorld;
        const char* readDomain; // a bitmap is read only through the grid that it holds
        std::vector<double> read;
    };
    const Case cases[] = {
        {"linked.tif", "real.tif", "linked.tfw", "images/real.tfw", "Shift", {11, 12, 21, 22}},
        {"linked.bmp",
         "real.bmp",
         "linked.bmpw",
         "images/real.bmpw",
         "Same",
         {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}},
    };
    const std::string world = "unit<DPoint> World: Range = \"[{0, 0}, {1000, 1000})\";\n" +
                              GridUnit("Same", "-10.0, 10.0", "230.0, 100.0", 3, 4) +
                              GridUnit("Shift", "-10.0, 10.0", "220.0, 110.0", 2, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        TempFolder folder;
        folder.Write(std::string("images/") + c.target, "an older image");
        std::filesystem::create_symlink(std::string("images/") + c.target, folder / c.link);
        {
            ScriptModel script(folder);
            script.Load(world +
                        "attribute<UInt8> Out (Same): Expr = \"UInt8(pointrow(id(Same)) * Int16(10) + "
                        "pointcol(id(Same)))\", StorageName = \"" +
                        (folder / c.link) + "\";\n");
            ASSERT_EQ(script.Update("Out"), "");
        }
        EXPECT_TRUE(std::filesystem::is_symlink(folder / c.link));
        EXPECT_EQ(folder.Read(c.targetWorld), "10.000000\n0.000000\n0.000000\n-10.000000\n105.000000\n225.000000\n");
        EXPECT_EQ(folder.Read(c.linkWorld), folder.Read(c.targetWorld));
        // A reader that opens the file that the link leads to, and one that opens the link, place the grid alike.
        for (const std::string& opened : {folder / c.link, folder / (std::string("images/") + c.target)}) {
            SCOPED_TRACE(opened);
            TempFolder readFolder;
            ScriptModel read(readFolder);
            read.Load(world + "container In: StorageName = \"" + opened +
                      "\", DialogData = \"World\" { attribute<UInt8> GridData (" + c.readDomain + "); }\n");
            EXPECT_EQ(read.Values("In/GridData"), c.read) << read.TakeErrors();
        }
    }
}

} // namespace

namespace {

// A grid over a domain that does not start at cell (0, 0) is written with the domain's first row as the image's
// first row; read back into the same domain, in the next run, it gives the values that were written, with or
// without a projection.
TEST(GridResultFiles, AGridOverAnOffsetDomainReadsBackItsOwnValues) {
    ScriptModel::LoadSpatialOperators();
    struct Case {
        const char* file;
        const char* projection; // the properties that place the holder, or none
    };
    const Case cases[] = {
        {"plain.tif", ""},       {"plain.asc", ""},       {"plain.bmp", ""},
        {"world.tif", "World"},  {"world.asc", "World"},  {"world.bmp", "World"},
        {"gridset.tif", "Grid"}, {"gridset.asc", "Grid"}, {"gridset.bmp", "Grid"},
    };
    const std::string world = "unit<DPoint> World: Range = \"[{0, 0}, {1000, 1000})\";\n"
                              "unit<SPoint> Grid: Expr = \"gridset(World, point(-10.0, 10.0), point(230.0, 100.0), "
                              "SPoint)\";\n";
    const std::vector<double> values{21, 22, 23, 31, 32, 33, 41, 42, 43};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.projection);
        const std::string domain = *c.projection == 'G'
                                       ? "unit<SPoint> D: Expr = \"range(Grid, point(Int16(2), Int16(1)), "
                                         "point(Int16(5), Int16(4)))\";\n"
                                       : std::string("unit<SPoint> D: Range = \"[{2, 1}, {5, 4})\"") +
                                             (*c.projection ? ", DialogData = \"World\"" : "") + ";\n";
        TempFolder folder;
        {
            ScriptModel model(folder);
            model.Load(world + domain +
                       "attribute<UInt8> Out (D): Expr = \"UInt8(pointrow(id(D)) * Int16(10) + pointcol(id(D)))\", "
                       "StorageName = \"%projDir%/" +
                       c.file + "\";\n");
            ASSERT_EQ(model.Update("Out"), "");
            ASSERT_EQ(model.Values("Out"), values) << model.TakeErrors();
        }
        ScriptModel read(folder);
        read.Load(world + domain + "attribute<UInt8> In (D): StorageName = \"%projDir%/" + c.file +
                  "\", StorageReadOnly = \"True\";\n");
        EXPECT_EQ(read.Values("In"), values) << read.TakeErrors();
    }
}

} // namespace
