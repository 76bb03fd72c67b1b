// What an update does with an item's storage: data that come from a storage are read, so that a storage that
// cannot give them fails the item at once, with the item and the file named in its reason, and not first when
// somebody reads its values; values written in the script are never stored, and the update says so.
#include "support/LoggedComplaints.h"
#include "support/ScriptModel.h"

#include "storage/ForeignDbase.h"
#include "storage/OgrSources.h"

#include "formats/FormatTestSupport.h"

#include "formats/bmp/BmpImp.h"
#include "formats/dbf/DbfImpl.h"
#include "formats/shp/ShpImp.h"
#include "formats/tif/TifImp.h"

#include <fmt/printf.h>
#include <gdal.h>
#include <gmock/gmock.h>
#include <ogr_api.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

/// A raster written by GDAL: `bands` bands of 2 x 3 bytes.
void WriteGdalRaster(const std::string& path, const char* driver, int bands) {
    GDALAllRegister();
    GDALDatasetH memory = GDALCreate(GDALGetDriverByName("MEM"), "", 3, 2, bands, GDT_Byte, nullptr);
    double transform[6] = {0, 1, 0, 2, 0, -1};
    GDALSetGeoTransform(memory, transform);
    GDALDatasetH copy =
        GDALCreateCopy(GDALGetDriverByName(driver), path.c_str(), memory, false, nullptr, nullptr, nullptr);
    ASSERT_NE(copy, nullptr) << path;
    GDALClose(copy);
    GDALClose(memory);
}

/// A GeoPackage of one point layer with an integer field "n".
void WritePointLayer(const std::string& path) {
    GDALDatasetH source = CreateOgrSource(path, "GPKG");
    ASSERT_NE(source, nullptr);
    AddOgrLayer(source, "p", wkbPoint, {{"n", OFTInteger}}, {{"POINT (1 2)", {"3"}}});
    GDALClose(source);
}

/// Half of the file, as a write broken off leaves it.
void CutInHalf(const TempFolder& folder, const std::string& name) {
    const std::string content = ReadAll(folder / name);
    ASSERT_FALSE(content.empty()) << name;
    folder.Write(name, content.substr(0, content.size() / 2));
}

struct Unreadable {
    const char* item;
    const char* file; ///< below the folder; named in the reason
    const char* text; ///< also in the reason
};

TEST(UpdateReadsStorage, AStorageThatCannotGiveTheDataFailsTheItemAtItsUpdate) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    auto name = [&](const char* file) { return "StorageName = \"" + (folder / file) + "\""; };
    {
        // Files of the stream kinds, as a first session writes them.
        ScriptModel writer(folder);
        writer.Load("unit<UInt32> Three: nrofrows = 3;\n"
                    "attribute<Int32> Raw (Three): Expr = \"Int32(id(Three))\", " +
                    name("good.bin") +
                    ", StorageType = \"str\";\n"
                    "container Doc: " +
                    name("good.cfs") +
                    " { attribute<Int32> A (Three): Expr = \"Int32(id(Three))\"; }\n"
                    "container Folder: " +
                    name("good") +
                    ", StorageType = \"FSS\" { attribute<Int32> A (Three): Expr = \"Int32(id(Three))\"; }\n");
        for (const char* item : {"Raw", "Doc/A", "Folder/A"})
            ASSERT_EQ(writer.Update(item), "") << item;
    }
    std::filesystem::copy_file(folder / "good.cfs", folder / "damaged.cfs");
    CutInHalf(folder, "damaged.cfs");
    std::filesystem::create_directories(folder / "damaged");
    std::filesystem::copy_file(folder / "good/A.keldata", folder / "damaged/A.keldata");
    CutInHalf(folder, "damaged/A.keldata");

    folder.Write("good.asc", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n3 4\n");
    folder.Write("damaged.asc", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n");
    const std::vector<UInt8> pixels = {1, 2, 3, 4};
    TifImp::WriteCells(folder.Str("damaged.tif"), nullptr, pixels.data(), 2, 2, 0);
    CutInHalf(folder, "damaged.tif");
    const std::vector<UInt16> wide = {1, 2, 3, 4};
    TifImp::WriteCells(folder.Str("deep.tif"), nullptr, wide.data(), 2, 2, 0);
    WriteGdalRaster(folder / "bands.tif", "GTiff", 2);
    WriteGdalRaster(folder / "gdal-bands.tif", "GTiff", 2);
    BmpImp::Write(folder.Str("damaged.bmp"), nullptr, pixels.data(), 2, 2, {}, 256, false);
    CutInHalf(folder, "damaged.bmp");
    folder.Write("damaged.img", "no raster");
    const std::vector<Int32> codes(20, 1);
    DbfImpl::WriteData(folder.Str("towns.dbf"), nullptr, codes.data(), 20, "code");
    DbfImpl::WriteData(folder.Str("damaged.dbf"), nullptr, codes.data(), 20, "code");
    CutInHalf(folder, "damaged.dbf");
    const std::vector<DPoint> points = {{10, 20}, {30, 40}};
    ShpImp::WritePoints(folder.Str("points.shp"), nullptr, points.data(), 2);
    ShpImp::WritePoints(folder.Str("damaged.shp"), nullptr, points.data(), 2);
    CutInHalf(folder, "damaged.shp");
    folder.Write("damaged.xyz", "         1.5       -2.25    10.0 and more\n");
    folder.Write("damaged.xdb", "2 0\nid 4 1\n");
    folder.Write("damaged.db", "no database");
    folder.Write("pages/a.txt", "first"); // and no second page
    WritePointLayer(folder / "p.gpkg");

    auto grid = [&](const char* unit, const char* file, const char* type, const char* more = "") {
        return std::string("unit<SPoint> ") + unit + ": " + name(file) + more + " { attribute<" + type +
               "> GridData; }\n";
    };
    auto table = [&](const char* unit, const char* file, const char* column, const char* type = "Int32") {
        return std::string("unit<UInt32> ") + unit + ": " + name(file) + " { attribute<" + type + "> " + column +
               "; }\n";
    };
    auto odbc = [&](const char* holder, const char* file) {
        return std::string("container ") + holder + ": StorageName = \"!" + SqliteConnection(folder / file) +
               "\", StorageType = \"odbc\" { unit<UInt32> T { attribute<Int32> N; } }\n";
    };
    ScriptModel script(folder);
    script.Load("unit<DPoint> World: Range = \"[{0, 0}, {100, 100})\";\nunit<UInt32> Three: nrofrows = 3;\n"
                "unit<UInt8> Colours: nrofrows = 2;\n" +
                grid("Good", "good.asc", "Float32") + grid("AscMissing", "missing.asc", "Float32") +
                grid("AscDamaged", "damaged.asc", "Float32") + grid("TifMissing", "missing.tif", "UInt8") +
                grid("TifDamaged", "damaged.tif", "UInt8") + grid("BmpMissing", "missing.bmp", "UInt8") +
                grid("BmpDamaged", "damaged.bmp", "UInt8") +
                grid("GdalMissing", "missing.img", "Float64", ", StorageType = \"gdal.grid\"") +
                grid("GdalDamaged", "damaged.img", "Float64", ", StorageType = \"gdal.grid\"") +
                table("DbfMissing", "missing.dbf", "code") + table("DbfDamaged", "damaged.dbf", "code") +
                table("ShpMissing", "missing.shp", "PointData", "World") +
                table("ShpDamaged", "damaged.shp", "PointData", "World") +
                table("XyzMissing", "missing.xyz", "X", "Float32") +
                table("XyzDamaged", "damaged.xyz", "X", "Float32") + table("XdbMissing", "missing.xdb", "id") +
                table("XdbDamaged", "damaged.xdb", "id") + odbc("OdbcMissing", "missing.db") +
                odbc("OdbcDamaged", "damaged.db") +
                // the attribute's own storage
                table("Towns", "towns.dbf", "NOSUCH") + "unit<UInt32> Layer: " + name("p.gpkg") +
                ", StorageType = \"gdal.vect\" { attribute<Int32> nosuchfield; }\n"
                "unit<UInt32> Two: nrofrows = 2;\nattribute<String> FileName (Two): ['a.txt', 'b.txt'];\n"
                "attribute<String> Pages (Two): " +
                name("pages") +
                ", StorageType = \"strfiles\";\n"
                "attribute<Int32> RawMissing (Three): " +
                name("missing.bin") +
                ", StorageType = \"str\";\n"
                "container CfsMissing: " +
                name("missing.cfs") +
                " { attribute<Int32> A (Three); }\n"
                "container CfsDamaged: " +
                name("damaged.cfs") +
                " { attribute<Int32> A (Three); }\n"
                "container FssMissing: " +
                name("missing") +
                ", StorageType = \"FSS\" { attribute<Int32> A (Three); }\n"
                "container FssDamaged: " +
                name("damaged") +
                ", StorageType = \"FSS\" { attribute<Int32> A (Three); }\n"
                "unit<SPoint> PalMissing: " +
                name("missing.pal") +
                ", StorageType = \"pal\" { attribute<Colours> GridData; attribute<UInt32> PaletteData (Colours); }\n" +
                grid("Deep", "deep.tif", "UInt8") + grid("Bands", "bands.tif", "UInt8") +
                grid("GdalBands", "gdal-bands.tif", "UInt8", ", StorageType = \"gdal.grid\"") +
                "unit<UInt32> Points: " + name("points.shp") +
                " { attribute<World> PolyData (polygon); }\n"
                // a calculation over a grid whose file is missing
                "unit<SPoint> Source: " +
                name("gone.asc") +
                " { attribute<Float32> GridData; }\n"
                "attribute<Float32> Doubled (Source): Expr = \"Source/GridData * Float32(2)\";\n");

    const Unreadable cases[] = {
        {"AscMissing/GridData", "missing.asc", ""},
        {"AscDamaged/GridData", "damaged.asc", ""},
        {"TifMissing/GridData", "missing.tif", ""},
        {"TifDamaged/GridData", "damaged.tif", ""},
        {"BmpMissing/GridData", "missing.bmp", ""},
        {"BmpDamaged/GridData", "damaged.bmp", ""},
        {"GdalMissing/GridData", "missing.img", ""},
        {"GdalDamaged/GridData", "damaged.img", ""},
        {"DbfMissing/code", "missing.dbf", ""},
        {"DbfDamaged/code", "damaged.dbf", ""},
        {"ShpMissing/PointData", "missing.shp", ""},
        {"ShpDamaged/PointData", "damaged.shp", ""},
        {"XyzMissing/X", "missing.xyz", ""},
        {"XyzDamaged/X", "damaged.xyz", ""},
        {"XdbMissing/id", "missing.xdb", ""},
        {"XdbDamaged/id", "damaged.xdb", ""},
        {"OdbcMissing/T/N", "missing.db", ""},
        {"OdbcDamaged/T/N", "damaged.db", ""},
        {"Towns/NOSUCH", "towns.dbf", "has no column NOSUCH"},
        {"Layer/nosuchfield", "p.gpkg", "has no field nosuchfield"},
        {"RawMissing", "missing.bin", ""},
        {"Pages", "pages", ""},
        {"CfsMissing/A", "missing.cfs", ""},
        {"CfsDamaged/A", "damaged.cfs", ""},
        {"FssMissing/A", "missing", ""},
        {"FssDamaged/A", "damaged", ""},
        {"PalMissing/PaletteData", "missing.pal", ""},
        {"Deep/GridData", "deep.tif", "Cannot convert 16 bits TIFF data to 8 bits KEL data"},
        {"Bands/GridData", "bands.tif", ""},
        {"GdalBands/GridData", "gdal-bands.tif", ""},
        {"Points/PolyData", "points.shp", "holds points, which a sequence attribute cannot hold"},
        {"Doubled", "gone.asc", "Cannot read data from"},
    };
    // Each failure is there after the update alone, names the item and the file, and stays after a read.
    for (const Unreadable& c : cases) {
        const KEL_TreeItem* item = script.Item(c.item);
        KEL_TreeItem_Update(item);
        if (!KEL_TreeItem_IsFailed(item)) {
            ADD_FAILURE() << c.item << " is not failed after its update";
            continue;
        }
        const std::string reason = KEL_TreeItem_GetFailReason(item);
        EXPECT_NE(reason.find(folder / c.file), std::string::npos) << c.item << ": " << reason;
        EXPECT_NE(reason.find(std::string("/") + c.item + ": "), std::string::npos) << c.item << ": " << reason;
        EXPECT_NE(reason.find(c.text), std::string::npos) << c.item << ": " << reason;
        EXPECT_TRUE(script.Values(c.item).empty()) << c.item;
        EXPECT_TRUE(KEL_TreeItem_IsFailed(item)) << c.item << " is not failed after a read";
    }
    // A storage that gives its data leaves the item sound, and its values in.
    const KEL_TreeItem* good = script.Item("Good/GridData");
    KEL_TreeItem_Update(good);
    EXPECT_FALSE(KEL_TreeItem_IsFailed(good)) << KEL_TreeItem_GetFailReason(good);
    EXPECT_EQ(script.Values("Good/GridData"), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(script.TakeErrors(), "");
}

// A folder where a kind reads one file, or a pipe where any kind reads files, fails the item with what stands there
// and the file's name: before, a folder gave "DoReadItem returned Failure" or a misleading system error, and a read
// of a pipe waited for ever.
TEST(UpdateReadsStorage, AFolderOrAPipeInPlaceOfTheFileFailsWithWhatStandsThere) {
    ScriptModel::LoadSpatialOperators();
    struct Kind {
        const char* holder;
        const char* file;
        const char* body; ///< what follows the storage name
        const char* item;
        bool folderIsRefused;    ///< false for kinds whose storage may be a folder
        const char* before = ""; ///< what comes before the file in the storage name
    };
    const Kind kinds[] = {
        {"unit<SPoint> Asc", "x.asc", " { attribute<Float32> GridData; }", "Asc/GridData", true},
        {"unit<SPoint> Tif", "x.tif", " { attribute<UInt8> GridData; }", "Tif/GridData", true},
        {"unit<SPoint> Bmp", "x.bmp", " { attribute<UInt8> GridData; }", "Bmp/GridData", true},
        {"unit<UInt32> Dbf", "x.dbf", " { attribute<Int32> code; }", "Dbf/code", true},
        {"unit<UInt32> Shp", "x.shp", " { attribute<World> PointData; }", "Shp/PointData", true},
        {"unit<UInt32> Xdb", "x.xdb", " { attribute<Int32> id; }", "Xdb/id", true},
        {"container Cfs", "x.cfs", " { attribute<Int32> A (Three); }", "Cfs/A", true},
        {"unit<SPoint> Gdal", "g.tif", ", StorageType = \"gdal.grid\" { attribute<UInt8> GridData; }", "Gdal/GridData",
         false},
        {"container Fss", "f", ", StorageType = \"FSS\" { attribute<Int32> A (Three); }", "Fss/A", false},
        {"container Odbc", "z.db", ", StorageType = \"odbc\" { unit<UInt32> T { attribute<Int32> N; } }", "Odbc/T/N",
         true, "!Driver=SQLite3;Database="},
    };
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "pipes" : "folders");
        TempFolder folder;
        std::string body = "unit<DPoint> World: Range = \"[{0, 0}, {100, 100})\";\nunit<UInt32> Three: nrofrows = 3;\n";
        for (const Kind& k : kinds) {
            if (!pipe && !k.folderIsRefused)
                continue;
            const std::string path = folder / k.file;
            ASSERT_EQ(pipe ? ::mkfifo(path.c_str(), 0600) : ::mkdir(path.c_str(), 0700), 0) << path;
            body += std::string(k.holder) + ": StorageName = \"" + k.before + path + "\"" + k.body + "\n";
        }
        ScriptModel script(folder);
        script.Load(body);
        for (const Kind& k : kinds) {
            if (!pipe && !k.folderIsRefused)
                continue;
            const KEL_TreeItem* item = script.Item(k.item);
            KEL_TreeItem_Update(item);
            ASSERT_TRUE(KEL_TreeItem_IsFailed(item)) << k.item;
            const std::string reason = KEL_TreeItem_GetFailReason(item);
            const std::string said =
                (folder / k.file) + (pipe ? " is neither a file nor a folder, but a pipe" : " is a folder, not a file");
            EXPECT_NE(reason.find(said), std::string::npos) << k.item << ": " << reason;
            const std::string holder = std::strchr(k.holder, ' ') + 1;
            EXPECT_NE(reason.find("/" + holder + ": "), std::string::npos) << k.item << ": " << reason;
            EXPECT_TRUE(script.Values(k.item).empty()) << k.item;
        }
    }
}

// A storage file that is not there says so, and a link to a file that is not there says where it leads, beside the
// kind's "Failed to Open storage for Reading".
TEST(UpdateReadsStorage, AMissingFileOrALinkToNothingSaysWhatIsNotThere) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    const char* const files[] = {"x.asc", "x.tif", "x.dbf", "x.shp", "x.xdb", "v.gpkg"};
    for (const char* file : {"x.asc", "x.dbf", "v.gpkg"})
        std::filesystem::create_symlink(folder / (std::string("gone/") + file), folder / file);
    auto name = [&](const char* file) { return "StorageName = \"" + (folder / file) + "\""; };
    ScriptModel script(folder);
    script.Load("unit<DPoint> World: Range = \"[{0, 0}, {100, 100})\";\n"
                "unit<SPoint> Asc: " +
                name("x.asc") +
                " { attribute<Float32> GridData; }\n"
                "unit<SPoint> Tif: " +
                name("x.tif") +
                " { attribute<UInt8> GridData; }\n"
                "unit<UInt32> Dbf: " +
                name("x.dbf") +
                " { attribute<Int32> code; }\n"
                "unit<UInt32> Shp: " +
                name("x.shp") +
                " { attribute<World> PointData; }\n"
                "unit<UInt32> Xdb: " +
                name("x.xdb") +
                " { attribute<Int32> id; }\n"
                "unit<UInt32> Vect: " +
                name("v.gpkg") + ", StorageType = \"gdal.vect\" { attribute<Int32> n; }\n");
    const char* const items[] = {"Asc/GridData", "Tif/GridData", "Dbf/code", "Shp/PointData", "Xdb/id", "Vect/n"};
    for (std::size_t i = 0; i != std::size(items); ++i) {
        const KEL_TreeItem* item = script.Item(items[i]);
        KEL_TreeItem_Update(item);
        ASSERT_TRUE(KEL_TreeItem_IsFailed(item)) << items[i];
        const std::string reason = KEL_TreeItem_GetFailReason(item);
        const std::string file = folder / files[i];
        const bool linked = std::filesystem::is_symlink(file);
        const std::string said =
            linked ? file + " is a link to " + (folder / (std::string("gone/") + files[i])) + ", which is not there"
                   : file + " is not there";
        EXPECT_NE(reason.find("Failed to Open storage for Reading\n" + said), std::string::npos)
            << items[i] << ": " << reason;
    }
}

// The same for a file that a storage reads below its name: a raw file, a page of a set of texts, a stream of a folder
// storage. Before, they failed with "Failure during Reading from storage" or a system error of the mapping, and a pipe
// made the read wait for ever.
TEST(UpdateReadsStorage, AFolderOrAPipeInPlaceOfAFileInAStorageFailsWithWhatStandsThere) {
    struct Case {
        const char* item;
        const char* file;     ///< made a folder or a pipe; named in the reason
        const char* asFolder; ///< also in the reason
        const char* asPipe;
    };
    const Case cases[] = {
        {"Raw", "raw.bin", ": it is a folder, not a file", ": it is a pipe or a socket, not a file"},
        {"Pages", "pages/b.txt", ": it is a folder, not a file", ": it is a pipe or a socket, not a file"},
        {"Folder/A", "f/A.keldata", "Is a directory", "Illegal seek"},
    };
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "pipes" : "folders");
        TempFolder folder;
        folder.Write("pages/a.txt", "first");
        std::filesystem::create_directories(folder / "f");
        for (const Case& c : cases) {
            const std::string path = folder / c.file;
            ASSERT_EQ(pipe ? ::mkfifo(path.c_str(), 0600) : ::mkdir(path.c_str(), 0700), 0) << path;
        }
        auto name = [&](const char* file) { return "StorageName = \"" + (folder / file) + "\""; };
        ScriptModel script(folder);
        script.Load("unit<UInt32> Three: nrofrows = 3;\nattribute<Int32> Raw (Three): " + name("raw.bin") +
                    ", StorageType = \"str\";\n"
                    "unit<UInt32> Two: nrofrows = 2;\nattribute<String> FileName (Two): ['a.txt', 'b.txt'];\n"
                    "attribute<String> Pages (Two): " +
                    name("pages") +
                    ", StorageType = \"strfiles\";\n"
                    "container Folder: " +
                    name("f") + ", StorageType = \"FSS\" { attribute<Int32> A (Three); }\n");
        for (const Case& c : cases) {
            const KEL_TreeItem* item = script.Item(c.item);
            KEL_TreeItem_Update(item);
            ASSERT_TRUE(KEL_TreeItem_IsFailed(item)) << c.item;
            const std::string reason = KEL_TreeItem_GetFailReason(item);
            EXPECT_NE(reason.find(folder / c.file), std::string::npos) << c.item << ": " << reason;
            EXPECT_NE(reason.find(pipe ? c.asPipe : c.asFolder), std::string::npos) << c.item << ": " << reason;
            EXPECT_TRUE(script.Values(c.item).empty()) << c.item;
        }
    }
}

// A pipe where a script's settings file would be is read as no settings file, as a folder is, instead of holding the
// load for ever.
TEST(UpdateReadsStorage, APipeInPlaceOfTheSettingsFileIsNoSettingsFile) {
    TempFolder folder;
    folder.Write("cfg/piped.kel", "container Root { parameter<Int32> P: [7]; }\n");
    std::filesystem::create_directories(folder / "cfg/piped");
    ASSERT_EQ(::mkfifo((folder / "cfg/piped/config.ini").c_str(), 0600), 0);
    ScriptModel script(folder);
    script.LoadFile(folder / "cfg/piped.kel");
    EXPECT_EQ(script.Values("P"), std::vector<double>{7});
}

// Values that stand in the script are not written to the storage around them, nor to one of their own, unlike the
// calculated attributes beside them; the update warns, naming the item and the file, and leaves the item sound. The
// update of an item that names a storage of its own fails for the same reason, as it was asked to write there.
TEST(UpdateReadsStorage, ValuesWrittenInTheScriptAreNotStoredAndTheUpdateSaysSo) {
    TempFolder folder;
    auto name = [&](const char* file) { return "StorageName = \"" + (folder / file) + "\""; };
    ScriptModel script(folder);
    script.Load("unit<UInt32> R: nrofrows = 2;\n"
                "container Table: " +
                name("t.dbf") +
                " { attribute<Int32> Inline (R): [5, 6]; attribute<Int32> Calc (R): Expr = \"Int32(id(R))\"; }\n"
                "container Folder: " +
                name("f") +
                ", StorageType = \"FSS\" { attribute<Int32> Inline (R): [5, 6]; "
                "attribute<Int32> Calc (R): Expr = \"Int32(id(R))\"; }\n"
                "attribute<Int32> Own (R): [7, 8], StorageName = \"%projDir%/own.dbf\";\n"
                "container Kept: " +
                name("kept.dbf") + ", StorageReadOnly = \"True\" { attribute<Int32> Inline (R): [1, 2]; }\n");
    const std::pair<const char*, const char*> unstored[] = {{"Table/Inline", "t.dbf"}, {"Folder/Inline", "f"}};
    for (const auto& [item, file] : unstored) {
        LoggedComplaints warnings({}, 2);
        EXPECT_EQ(script.Update(item), "") << item;
        const std::string said =
            std::string("/") + item + ": values written in the script are not stored in " + (folder / file) + "\n";
        EXPECT_NE(warnings.Text().find(said), std::string::npos) << warnings.Text();
    }
    // An item that names a storage of its own asked for a write that does not take place: its update fails, naming
    // the file as the storage name gives it.
    const std::string refused = script.Update("Own");
    EXPECT_NE(refused.find("values written in the script are not stored in " + (folder / "own.dbf")), std::string::npos)
        << refused;
    script.TakeErrors();
    for (const char* item : {"Table/Calc", "Folder/Calc", "Kept/Inline"}) {
        LoggedComplaints warnings({}, 2);
        EXPECT_EQ(script.Update(item), "") << item;
        EXPECT_EQ(warnings.Text(), "") << item;
    }
    EXPECT_EQ(script.Values("Table/Inline"), (std::vector<double>{5, 6}));
    script.Close();
    DbfImpl table;
    ASSERT_TRUE(table.Open(folder.Str("t.dbf"), nullptr));
    EXPECT_EQ(table.ColumnCount(), 1u);
    EXPECT_EQ(table.ColumnNameToIndex("INLINE"), -1);
    EXPECT_TRUE(folder.Exists("f/Calc.keldata"));
    EXPECT_FALSE(folder.Exists("f/Inline.keldata"));
    EXPECT_FALSE(folder.Exists("own.dbf"));
}

// A table holder whose only attribute has its values in the script has no table domain once its file exists, and
// fails so; the reason says why: the values are not stored in the file (the warning of the values that stand in the
// script), the table gets no domain from them, and the holder fails with every item in it.
TEST(UpdateReadsStorage, ATableWhoseOnlyAttributeHasItsValuesInTheScriptSaysWhyItHasNoDomain) {
    TempFolder folder;
    const std::vector<Int32> codes = {1, 2};
    for (const char* file : {"t.dbf", "u.dbf"})
        DbfImpl::WriteData(folder.Str(file), nullptr, codes.data(), 2, "code");
    auto name = [&](const char* file) { return "StorageName = \"" + (folder / file) + "\""; };
    ScriptModel script(folder);
    script.Load("unit<UInt32> R: nrofrows = 2;\n"
                "container T: " +
                name("t.dbf") +
                " { attribute<Int32> I (R): [5, 6]; }\n"
                "container U: " +
                name("u.dbf") + " { attribute<Int32> I (R): [5, 6]; attribute<Int32> J (R): [7, 8]; }\n");
    for (const auto& [item, holder, file] : {std::tuple{"T/I", "T", "t.dbf"}, std::tuple{"U/J", "U", "u.dbf"}}) {
        const std::string reason = script.Update(item);
        EXPECT_NE(reason.find("Dbf storage expected an unabiguous domain"), std::string::npos) << reason;
        for (const char* sub : {"I", "J"}) {
            if (std::string(holder) == "T" && std::string(sub) == "J")
                continue;
            const std::string said = std::string("/") + holder + "/" + sub +
                                     ": values written in the script are not stored in " + (folder / file);
            EXPECT_NE(reason.find(said), std::string::npos) << reason;
        }
        const std::string fails = std::string("No attribute of /") + holder + " is stored in " + (folder / file) +
                                  ", so the table has no domain: /" + holder + " fails";
        EXPECT_NE(reason.find(fails), std::string::npos) << reason;
        EXPECT_TRUE(KEL_TreeItem_IsFailed(script.Item(item))) << item;
    }
}

// A database is only read: a calculated attribute below it is calculated and usable, and not written there; the
// update warns, naming the item and the database, where before it said nothing. Where the script marks it read-only
// as well, the warning says so. An attribute that is read says nothing. Drivers take the password under either key,
// and neither shows.
TEST(UpdateReadsStorage, ACalculatedAttributeBelowADatabaseIsNotStoredAndTheUpdateSaysSo) {
    for (const std::string key : {"PWD", "Password"}) {
        SCOPED_TRACE(key);
        TempFolder folder;
        ExecuteSql(folder / "z.db", {"CREATE TABLE Zones (Code INTEGER)", "INSERT INTO Zones VALUES (4), (5)"});
        const std::string connection = SqliteConnection(folder / "z.db") + ";" + key + "=secret";
        ScriptModel script(folder);
        script.Load(
            "container Db: StorageName = \"!" + connection +
            "\", StorageType = \"odbc\" {\n"
            "  unit<UInt32> Zones { attribute<Int32> Code; attribute<Int32> Twice: Expr = \"Code * Int32(2)\"; }\n"
            "  attribute<Int32> Beside (Zones): Expr = \"Zones/Code + Int32(1)\";\n"
            "  container Kept: StorageReadOnly = \"True\" { attribute<Int32> Three (Zones): Expr = "
            "\"Zones/Code * Int32(3)\"; }\n"
            "}\n");
        const std::pair<const char*, const char*> calculated[] = {{"Db/Zones/Twice", "which is only read"},
                                                                  {"Db/Beside", "which is only read"},
                                                                  {"Db/Kept/Three", "as StorageReadOnly is set"}};
        for (const auto& [item, why] : calculated) {
            LoggedComplaints warnings({}, 2);
            EXPECT_EQ(script.Update(item), "") << item;
            const std::string said = std::string("/") + item + ": calculated values are not stored in " +
                                     SqliteConnection(folder / "z.db") + ";" + key + "=***, " + why;
            EXPECT_NE(warnings.Text().find(said), std::string::npos) << warnings.Text();
            EXPECT_EQ(warnings.Text().find("secret"), std::string::npos) << warnings.Text();
        }
        EXPECT_EQ(script.Values("Db/Zones/Twice"), (std::vector<double>{8, 10}));
        {
            LoggedComplaints warnings({}, 2);
            EXPECT_EQ(script.Update("Db/Zones/Code"), "");
            EXPECT_EQ(warnings.Text(), "");
        }
        // The calculation cache keeps the database's change time in its bookkeeping, but not the password.
        script.Close();
        int bookkeeping = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
            if (entry.path().filename() == "CacheInfo.keldata") {
                ++bookkeeping;
                EXPECT_EQ(ReadAll(entry.path()).find("secret"), std::string::npos) << entry.path();
            }
        EXPECT_EQ(bookkeeping, 1);
    }
}

// Configurations in several folders that name their database relatively, by the same text, each read the
// database of their own folder. While one of them stayed open, one opened after another was closed read the
// database of the closed one's folder (or failed, as that file had gone) where its holder took the place of the
// closed one's holder in memory: the connection that they share by its text was still set for that folder.
TEST(UpdateReadsStorage, ARelativeDatabaseIsThatOfTheConfigurationsOwnFolder) {
    const std::string script =
        "container Db: StorageName = \"!Driver=SQLite3;Database=z.db\", StorageType = \"odbc\" {\n"
        "  unit<UInt32> Zones { attribute<Int32> Code; }\n"
        "}\n";
    TempFolder kept, first, second;
    const std::pair<TempFolder*, const char*> databases[] = {{&kept, "INSERT INTO Zones VALUES (4)"},
                                                             {&first, "INSERT INTO Zones VALUES (1), (2)"},
                                                             {&second, "INSERT INTO Zones VALUES (7), (8), (9)"}};
    for (const auto& [folder, rows] : databases) {
        folder->Write("cfg/main/config.ini", "");
        ExecuteSql(*folder / "cfg/main/z.db", {"CREATE TABLE Zones (Code INTEGER)", rows});
    }
    const std::vector<double> keptCodes{4}, firstCodes{1, 2}, secondCodes{7, 8, 9};
    ScriptModel open(kept);
    open.Load(script);
    EXPECT_EQ(open.Values("Db/Zones/Code"), keptCodes) << open.TakeErrors();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (const auto& [folder, codes] : {std::pair{&first, firstCodes}, std::pair{&second, secondCodes}}) {
            ScriptModel model(*folder);
            model.Load(script);
            EXPECT_EQ(model.Values("Db/Zones/Code"), codes) << model.TakeErrors();
        }
    }
    // All open at once, read in turn.
    ScriptModel one(first), other(second);
    one.Load(script);
    other.Load(script);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(one.Values("Db/Zones/Code"), firstCodes) << one.TakeErrors();
        EXPECT_EQ(other.Values("Db/Zones/Code"), secondCodes) << other.TakeErrors();
        EXPECT_EQ(open.Values("Db/Zones/Code"), keptCodes) << open.TakeErrors();
    }
}

// A storage that the script marks read-only, at its holder, at an item between or at the item itself, is only read:
// a calculated attribute below it is calculated and usable, and not written there. Its update said done without a
// word, as if the file now held the result; it warns, naming the item, the storage and why. An attribute beside it
// that is not marked is written, and says nothing.
TEST(UpdateReadsStorage, ACalculatedAttributeBelowAStorageMarkedReadOnlyIsNotStoredAndTheUpdateSaysSo) {
    TempFolder folder;
    const auto name = [&](const char* file) { return "StorageName = \"" + (folder / file) + "\""; };
    ScriptModel script(folder);
    script.Load("unit<UInt32> D: nrofrows = 2;\n"
                "attribute<Float64> A (D): [1.5, 2.5];\n"
                "container Out: " +
                name("out.dbf") +
                ", StorageReadOnly = \"True\" { attribute<Float64> B (D): Expr = \"A * 2.0\"; }\n"
                "container Mixed: " +
                name("mixed.dbf") +
                " {\n"
                "  container Kept: StorageReadOnly = \"True\" { attribute<Float64> C (D): Expr = \"A * 3.0\"; }\n"
                "  attribute<Float64> Written (D): Expr = \"A * 4.0\";\n"
                "}\n"
                "attribute<Float64> Own (D): Expr = \"A * 5.0\", " +
                name("own.dbf") + ", StorageReadOnly = \"True\";\n");
    const struct {
        const char* item;
        const char* file;
        std::vector<double> values;
    } cases[] = {
        {"Out/B", "out.dbf", {3, 5}}, {"Mixed/Kept/C", "mixed.dbf", {4.5, 7.5}}, {"Own", "own.dbf", {7.5, 12.5}}};
    for (const auto& c : cases) {
        LoggedComplaints warnings({}, 2);
        EXPECT_EQ(script.Update(c.item), "") << c.item;
        const std::string said = std::string("/") + c.item + ": calculated values are not stored in " +
                                 (folder / c.file) + ", as StorageReadOnly is set";
        EXPECT_NE(warnings.Text().find(said), std::string::npos) << warnings.Text();
        EXPECT_EQ(script.Values(c.item), c.values) << c.item;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "out.dbf"));
    EXPECT_FALSE(std::filesystem::exists(folder / "own.dbf"));
    {
        LoggedComplaints warnings({}, 2);
        EXPECT_EQ(script.Update("Mixed/Written"), "");
        EXPECT_EQ(warnings.Text(), "");
    }
    EXPECT_EQ(script.CloseAndTakeErrors(), "");
    // The table holds the attribute that was to be written, and only that one.
    ScriptModel again(folder);
    again.Load("unit<UInt32> D: nrofrows = 2;\n"
               "container Mixed: " +
               name("mixed.dbf") +
               ", StorageReadOnly = \"True\" { attribute<Float64> Written (D); attribute<Float64> C (D); }\n");
    EXPECT_EQ(again.Values("Mixed/Written"), (std::vector<double>{6, 10}));
    EXPECT_NE(again.Failure("Mixed/C"), "");
}

// An item with a storage of its own is written there also below a holder that is marked read-only, or below a
// container so marked: the marks that keep an item from being written lie between it and its holder, and an item
// that is its own holder has none. Its update said done without a word and wrote no file, while the values stood
// only in memory and the warning of a read-only storage said nothing either.
TEST(UpdateReadsStorage, AStorageOfItsOwnBelowAReadOnlyMarkIsWritten) {
    TempFolder folder;
    const auto name = [&](const char* file) { return "StorageName = \"" + (folder / file) + "\""; };
    ScriptModel script(folder);
    script.Load("unit<UInt32> D: nrofrows = 2;\n"
                "attribute<Float64> A (D): [1.5, 2.5];\n"
                "container Kept: " +
                name("kept.fss") +
                ", StorageReadOnly = \"True\" {\n"
                "  attribute<Float64> Own (D): Expr = \"A * 2.0\", " +
                name("own.dbf") +
                ";\n"
                "  container Marked: StorageReadOnly = \"True\" {\n"
                "    attribute<Float64> Deeper (D): Expr = \"A * 3.0\", " +
                name("deeper.dbf") +
                ";\n"
                "  }\n"
                "}\n");
    const struct {
        const char* item;
        const char* file;
        std::vector<double> values;
    } cases[] = {{"Kept/Own", "own.dbf", {3, 5}}, {"Kept/Marked/Deeper", "deeper.dbf", {4.5, 7.5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        {
            LoggedComplaints warnings({}, 2);
            EXPECT_EQ(script.Update(c.item), "");
            EXPECT_EQ(warnings.Text(), "");
        }
        EXPECT_TRUE(std::filesystem::exists(folder / c.file)) << "the update wrote no file";
        EXPECT_EQ(script.Values(c.item), c.values);
    }
    EXPECT_EQ(script.CloseAndTakeErrors(), "");
    // The files hold the values, as a configuration that reads them finds.
    ScriptModel again(folder);
    again.Load("unit<UInt32> D: nrofrows = 2;\n"
               "attribute<Float64> Own (D): " +
               name("own.dbf") + ", StorageReadOnly = \"True\";\n" +
               "attribute<Float64> Deeper (D): " + name("deeper.dbf") + ", StorageReadOnly = \"True\";\n");
    EXPECT_EQ(again.Values("Own"), (std::vector<double>{3, 5}));
    EXPECT_EQ(again.Values("Deeper"), (std::vector<double>{4.5, 7.5}));
}

TEST(UpdateReadsStorage, AHolderUnitKeepsItsOwnRangeAfterItsUpdateAndAnInvalidation) {
    // The files hold 2 x 2 cells and 3 records; each holder gives a range of its own. An update commits the unit,
    // and the kinds keep no ranges: an invalidation after it must not make the file's size the unit's.
    TempFolder folder;
    const std::vector<UInt8> pixels = {1, 2, 3, 4};
    BmpImp::Write(folder.Str("g.bmp"), nullptr, pixels.data(), 2, 2, {}, 256, false);
    TifImp::WriteCells(folder.Str("g.tif"), nullptr, pixels.data(), 2, 2, 0);
    const std::vector<Int32> codes = {7, 8, 9};
    DbfImpl::WriteData(folder.Str("t.dbf"), nullptr, codes.data(), 3, "code");
    const auto name = [&](const char* file) { return "StorageName = \"" + (folder / file) + "\""; };
    ScriptModel model(folder);
    model.Load("unit<SPoint> Bmp: " + name("g.bmp") +
               ", Range = \"[{0, 0}, {3, 3})\" { attribute<UInt8> GridData; }\n"
               "unit<SPoint> Tif: " +
               name("g.tif") +
               ", Range = \"[{0, 0}, {3, 3})\" { attribute<UInt8> GridData; }\n"
               "unit<UInt32> Table: nrofrows = 2, " +
               name("t.dbf") + " { attribute<Int32> code; }\n");
    constexpr double U = -9999;
    struct Case {
        const char* unit;
        const char* data;
        std::uint32_t count;
        std::vector<double> values; ///< empty where the file does not fit and the data fail
        const char* failure;
    };
    const Case cases[] = {
        {"Bmp", "Bmp/GridData", 9, {}, "nr rows and colums are conflicting with configuration"},
        {"Tif", "Tif/GridData", 9, {1, 2, U, 3, 4, U, U, U, U}, ""},
        {"Table", "Table/code", 2, {}, "ValidateCount(3) failed because current count is 2"},
    };
    for (const Case& c : cases)
        for (int round = 0; round != 2; ++round) {
            SCOPED_TRACE(std::string(c.unit) + " round " + std::to_string(round));
            EXPECT_EQ(model.Update(c.unit), "");
            KEL_TreeItem_Invalidate(model.Item(c.unit));
            EXPECT_EQ(model.Count(c.unit), c.count);
            if (c.values.empty())
                EXPECT_THAT(model.Failure(c.data), testing::HasSubstr(c.failure));
            else
                EXPECT_EQ(model.Values(c.data), c.values) << model.TakeErrors();
        }
}

} // namespace

// A storage name that holds the data folder of the model's settings follows a change of that setting in the
// session: the item reads the file that the new folder holds, as a session that opens the changed script does.
TEST(UpdateReadsStorage, AStorageNameFollowsTheDataFolderThatTheModelSets) {
    TempFolder folder;
    folder.Write("a/notes.txt", "alpha");
    folder.Write("b/notes.txt", "beta");
    folder.Write("b/src/data/notes.txt", "gamma");
    folder.Write("c/src/data/notes.txt", "delta");
    ScriptModel model(folder);
    const std::string setting = "container ConfigSettings { parameter<String> dataDir: Expr = \"'" + folder / "a" +
                                "'\"; parameter<String> SourceDataProjDir: Expr = \"'" + folder / "b/src" + "'\"; }\n";
    model.Load(setting + "parameter<String> Notes: StorageName = \"%dataDir%/notes.txt\", StorageType = \"str\";\n"
                         "parameter<UInt32> Length: Expr = \"strlen(Notes)\";\n");
    EXPECT_THAT(model.Texts("Notes"), testing::ElementsAre("alpha"));
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("ConfigSettings/dataDir")),
                         ("'" + folder / "b" + "'").c_str());
    EXPECT_THAT(model.Texts("Notes"), testing::ElementsAre("beta"));
    EXPECT_THAT(model.Values("Length"), testing::ElementsAre(4));
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("ConfigSettings/dataDir")),
                         ("'" + folder / "a" + "'").c_str());
    EXPECT_THAT(model.Texts("Notes"), testing::ElementsAre("alpha"));
    EXPECT_THAT(model.Values("Length"), testing::ElementsAre(5));
    // A data folder below the model's source folder follows that one too.
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("ConfigSettings/dataDir")), "'%sourceDataProjDir%/data'");
    EXPECT_THAT(model.Texts("Notes"), testing::ElementsAre("gamma"));
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("ConfigSettings/SourceDataProjDir")),
                         ("'" + folder / "c/src" + "'").c_str());
    EXPECT_THAT(model.Texts("Notes"), testing::ElementsAre("delta"));
    EXPECT_THAT(model.Values("Length"), testing::ElementsAre(5));
    EXPECT_EQ(model.TakeErrors(), "");
}

// The same where the setting goes or comes in the session: without it the data folder is the one below the model's
// source folder, as a fresh load of the script without it gives, both for a storage name and for a text that expand
// makes. Both kept the folder of the setting that had gone.
TEST(UpdateReadsStorage, AStorageNameFollowsADataFolderSettingThatGoesOrComes) {
    TempFolder folder;
    folder.Write("a/notes.txt", "alpha");
    folder.Write("src/data/notes.txt", "beta");
    ScriptModel model(folder);
    model.Load("container ConfigSettings { parameter<String> dataDir: Expr = \"'" + folder / "a" +
               "'\"; parameter<String> SourceDataProjDir: Expr = \"'" + folder / "src" +
               "'\"; }\n"
               "parameter<String> Notes: StorageName = \"%dataDir%/notes.txt\", StorageType = \"str\";\n"
               "parameter<String> File: Expr = \"expand(., '%dataDir%/x')\";\n");
    EXPECT_THAT(model.Texts("Notes"), testing::ElementsAre("alpha"));
    EXPECT_THAT(model.Texts("File"), testing::ElementsAre(folder / "a/x"));
    auto* settings = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "ConfigSettings", nullptr));
    KEL_TreeItem_SetAutoDelete(const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(settings, "dataDir", nullptr)));
    ASSERT_EQ(KEL_TreeItem_GetItem(settings, "dataDir", nullptr), nullptr);
    EXPECT_THAT(model.Texts("Notes"), testing::ElementsAre("beta"));
    EXPECT_THAT(model.Texts("File"), testing::ElementsAre(folder / "src/data/x"));
    // Given back, the setting holds again.
    KEL_TreeItem* again =
        KEL_TreeItem_Copy(settings, KEL_TreeItem_GetItem(settings, "SourceDataProjDir", nullptr), "dataDir");
    ASSERT_NE(again, nullptr) << model.TakeErrors();
    KEL_TreeItem_SetExpr(again, ("'" + folder / "a" + "'").c_str());
    EXPECT_THAT(model.Texts("Notes"), testing::ElementsAre("alpha"));
    EXPECT_THAT(model.Texts("File"), testing::ElementsAre(folder / "a/x"));
    EXPECT_EQ(model.TakeErrors(), "");
}

// A result whose values lay in a file of the calculation cache, made again after its table lost rows, keeps the
// fewer values that are too few for a file in memory: its update failed with "FileMapHandle(...).CreateFile: No
// such file or directory", as the new values were to be written through the file that had gone with the former
// ones, and that failure stood until the table changed again.
TEST(UpdateReadsStorage, AResultMadeAgainTooSmallForItsFormerCacheFileKeepsItsValuesInMemory) {
    TempFolder data, project;
    auto table = [&](int rows) {
        std::vector<std::string> records;
        for (int i = 0; i != rows; ++i)
            records.push_back(fmt::sprintf("%10.2f", i * 0.5));
        data.Write("t.dbf", ForeignDbaseTable({{"V", 'N', 10, 2}}, records));
    };
    auto expected = [](int rows) {
        std::vector<double> values;
        for (int i = 0; i != rows; ++i)
            values.push_back(i * 1.0);
        return values;
    };
    table(800);
    ScriptModel script(project);
    script.Load("unit<UInt32> T: StorageName = \"" + (data / "t.dbf") +
                "\", StorageReadOnly = \"True\" {\n attribute<Float64> V;\n}\n"
                "attribute<Float64> X (T): Expr = \"T/V * 2.0\";\n"
                "parameter<Float64> Total: Expr = \"sum(X)\";\n");
    EXPECT_EQ(script.Values("Total"), std::vector<double>{799 * 800 / 2});
    EXPECT_EQ(script.Values("X"), expected(800));
    for (int rows : {300, 900, 200}) {
        SCOPED_TRACE(rows);
        table(rows);
        EXPECT_EQ(script.Update("X"), "");
        EXPECT_EQ(script.Values("X"), expected(rows)) << script.Failure("X");
        EXPECT_EQ(script.Values("Total"), std::vector<double>{double((rows - 1) * rows / 2)});
    }
}
