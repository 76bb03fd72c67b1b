// Every script of the storage guide loads beside files of the kinds it names; each of its items reads or writes
// without failure, and the files it names are there when the session ends.
#include "support/ScriptModel.h"

#include "formats/FormatTestSupport.h"

#include "formats/bmp/BmpImp.h"
#include "formats/dbf/DbfImpl.h"
#include "formats/shp/ShpImp.h"
#include "formats/tif/TifImp.h"
#include "support/SourceFolder.h"

#include <gdal.h>
#include <ogr_api.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

using namespace kel;
using namespace kel::test;

namespace {

/// The scripts of the guide, in order; the first holds the units that the others use.
std::vector<std::string> GuideScripts() {
    std::ifstream in(SourceFolder() / "docs/storage.md");
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration. A guide that cannot be opened gives an empty text, and so no scripts.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // [\s\S] also matches line ends, which a dot does not, and the lazy *? stops at the nearest
    // closing fence, so that two blocks are not taken as one.
    static const std::regex block("```kel\\n([\\s\\S]*?)```");
    std::vector<std::string> scripts;
    // The iterator points into text and block, so both must outlive the loop; group 1 is copied
    // out without its fences.
    for (auto i = std::sregex_iterator(text.begin(), text.end(), block); i != std::sregex_iterator(); ++i)
        scripts.push_back((*i)[1]);
    return scripts;
}

/// A vector source of one layer with a real field "area" and geometries given as well-known texts.
void WriteLayer(const std::string& path, const char* name, OGRwkbGeometryType kind,
                const std::vector<const char*>& texts) {
    GDALAllRegister();
    // Zero sizes and no band type make a dataset for vector layers only.
    GDALDatasetH source = GDALCreate(GDALGetDriverByName("GPKG"), path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayerH layer = GDALDatasetCreateLayer(source, name, nullptr, kind, nullptr);
    OGRFieldDefnH field = OGR_Fld_Create("area", OFTReal);
    OGR_L_CreateField(layer, field, true);
    // The layer took its own copy of the definition, so this one is still ours to destroy.
    OGR_Fld_Destroy(field);
    double area = 500;
    for (const char* wkt : texts) {
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        // The area doubles before each use: the first feature gets 1000, the second 2000.
        OGR_F_SetFieldDouble(feature, 0, area *= 2);
        std::string copy = wkt;
        // The parser moves this pointer along the text, so it works on a copy and needs a fresh
        // cursor for each feature.
        char* cursor = copy.data();
        OGRGeometryH geometry = nullptr;
        OGR_G_CreateFromWkt(&cursor, nullptr, &geometry);
        // The feature owns the geometry from here on; destroying the feature frees it.
        OGR_F_SetGeometryDirectly(feature, geometry);
        EXPECT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
        OGR_F_Destroy(feature);
    }
    GDALClose(source);
}

/// A raster of 2 x 3 cells in the format of a GDAL driver, with a geotransform.
void WriteGdalRaster(const std::string& path, const char* driver) {
    GDALAllRegister();
    GDALDatasetH memory = GDALCreate(GDALGetDriverByName("MEM"), "", 3, 2, 1, GDT_Float64, nullptr);
    // Column c begins at x = 10 + 5c and row r at y = 30 - 5r, so the 2 x 3 cells span x 10..25
    // and y 20..30.
    double transform[6] = {10, 5, 0, 30, 0, -5};
    GDALSetGeoTransform(memory, transform);
    const double cells[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(memory, 1), GF_Write, 0, 0, 3, 2, const_cast<double*>(cells), 3, 2,
                           GDT_Float64, 0, 0),
              CE_None);
    // Closing the copy is what completes the file; the source in memory must stay open until the
    // copy is made.
    GDALClose(GDALCreateCopy(GDALGetDriverByName(driver), path.c_str(), memory, false, nullptr, nullptr, nullptr));
    GDALClose(memory);
}

/// The files that the guide's scripts read, in the folder of the scripts.
void WriteGuideFiles(const TempFolder& folder, const std::string& dir) {
    const char* world = "5\n0\n0\n-5\n12.5\n27.5\n"; // cells of 5 from (10, 30), rows running south
    // Its top is 20 + 2 * 5 = 30, so this grid covers the same cells as the world file, whose 12.5
    // and 27.5 are the centre of the first cell. This write also makes the folder that the writers
    // below need.
    folder.Write(dir + "height.asc", "ncols 3\nnrows 2\nxllcorner 10\nyllcorner 20\ncellsize 5\n1 2 3\n4 5 6\n");
    // Every pixel is an index below 4, so each has a colour in the palette.
    const std::vector<UInt8> pixels = {0, 1, 2, 3, 2, 1};
    const std::vector<UInt32> palette = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
    // The guide reads the land classes with their colours: the image is paletted.
    TifImp::WritePalettedCells(folder.Str(dir + "land.tif"), nullptr, pixels.data(), 2, 3, 0, palette);
    folder.Write(dir + "land.tfw", world);
    BmpImp::Write(folder.Str(dir + "map.bmp"), nullptr, pixels.data(), 2, 3, palette, 4, false);
    folder.Write(dir + "map.bmpw", world);
    // One row of four takes only the first four pixels, 0 to 3: each palette index once.
    BmpImp::Write(folder.Str(dir + "classes.pal"), nullptr, pixels.data(), 1, 4, palette, 4, false);
    WriteGdalRaster(folder / (dir + "dem.img"), "HFA");
    const std::vector<Int32> codes = {7, 8, 9};
    DbfImpl::WriteData(folder.Str(dir + "towns.dbf"), nullptr, codes.data(), 3, "code");
    // Adds a second column to the table just written, so it needs as many texts as there are
    // codes.
    DbfImpl::WriteStrings(folder.Str(dir + "towns.dbf"), nullptr, {SharedStr("Ede"), SharedStr("Epe"), SharedStr("Ee")},
                          "name");
    sequence_array<DPoint> shapes(2);
    // A ring needs at least four points and must end at its first one.
    const std::vector<DPoint> ring = {{0, 0}, {0, 10}, {10, 10}, {0, 0}};
    shapes[0].assign(ring.data(), ring.data() + ring.size());
    shapes[1].assign(ring.data(), ring.data() + ring.size());
    ShpImp::WriteSequences(folder.Str(dir + "parcels.shp"), nullptr, shapes, ST_Polygon);
    const std::vector<DPoint> wells = {{1, 2}, {3, 4}};
    ShpImp::WritePoints(folder.Str(dir + "wells.shp"), nullptr, wells.data(), 2);
    WriteLayer(folder / (dir + "roads.gpkg"), "roads", wkbLineString, {"LINESTRING (0 0,5 5)"});
    WriteLayer(folder / (dir + "data.gpkg"), "buildings", wkbPoint, {"POINT (1 2)", "POINT (3 4)"});
    ExecuteSql(folder / (dir + "zones.db"), {"CREATE TABLE Zones (Code INTEGER, Town VARCHAR(12))",
                                             "INSERT INTO Zones VALUES (900001, 'Ede'), (12, 'Epe')"});
    std::filesystem::copy_file(SourceFolder() / "tests/data/access/DateTestDatabase.mdb", folder / (dir + "dates.mdb"));
    // Two records and no header lines; columns of 5 and 8 characters make the 13 before each line
    // end in wells.txt, the data file found by the same stem.
    folder.Write(dir + "wells.xdb", "2 0\nID 5 1\nDEPTH 8 8\n");
    folder.Write(dir + "wells.txt", "    1     1.5\r\n    2    -2.5\r\n");
    folder.Write(dir + "survey.xyz", "         1.5       -2.25    10.0\n");
    folder.Write(dir + "notes.txt", "a note");
    folder.Write(dir + "pages/a.html", "<p>a</p>");
    folder.Write(dir + "pages/b.html", "<p>b</p>");
}

/// The storage names of a script that name files.
std::vector<std::string> NamedFiles(const std::string& script) {
    // The first character may be neither a quote nor "!", which leaves out empty names and
    // connection strings.
    static const std::regex name("StorageName = \"([^\"!][^\"]*)\"");
    std::vector<std::string> names;
    for (auto i = std::sregex_iterator(script.begin(), script.end(), name); i != std::sregex_iterator(); ++i)
        names.push_back((*i)[1]);
    return names;
}

TEST(StorageGuide, EveryScriptReadsAndWritesItsFiles) {
    const std::vector<std::string> scripts = GuideScripts();
    // Also guards the loop below: it starts at 1 and stops on equality, so with no scripts it
    // would run past the end.
    ASSERT_GE(scripts.size(), 15u);
    for (std::size_t i = 1; i != scripts.size(); ++i) {
        SCOPED_TRACE(scripts[i]);
        // A new folder for each script, so that a file written by one cannot stand in for a file
        // that a later one fails to write.
        TempFolder folder;
        WriteGuideFiles(folder, "cfg/main/");
        {
            // The inner block ends the session before the files are looked for.
            ScriptModel script(folder);
            script.Load(scripts[0] + scripts[i]);
            for (const std::string& path : script.AllPaths()) {
                const KEL_TreeItem* item = script.Item(path.c_str());
                // Data items are updated, which reads or writes their storage; units are only
                // asked for a failure, and plain containers are passed over.
                if (KEL_TreeItem_AsAbstrDataItem(item)) {
                    EXPECT_EQ(script.Update(path.c_str()), "") << path;
                } else if (KEL_TreeItem_AsAbstrUnit(item)) {
                    EXPECT_EQ(script.Failure(path.c_str()), "") << path;
                }
            }
        }
        // Files that the script reads were put there beforehand, so this check tells most about
        // those it writes.
        for (const std::string& name : NamedFiles(scripts[i]))
            EXPECT_TRUE(std::filesystem::exists(folder / ("cfg/main/" + name))) << name;
    }
}

} // namespace
