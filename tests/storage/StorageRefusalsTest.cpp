// What each storage kind refuses, as a script meets it: one model of many holders over files made here, and per
// item the words of the failure that it reports.
#include "support/ScriptModel.h"

#include "storage/OgrSources.h"

#include "formats/FormatTestSupport.h"

#include "formats/dbf/DbfImpl.h"
#include "formats/tif/TifImp.h"

#include <gdal.h>
#include <ogr_api.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

/// A GeoPackage of one point layer "p" with an integer field "n" and a text field "name".
void WritePointLayer(const std::string& path) {
    GDALDatasetH source = CreateOgrSource(path, "GPKG");
    ASSERT_NE(source, nullptr);
    AddOgrLayer(source, "p", wkbPoint, {{"n", OFTInteger}, {"name", OFTString}}, {{"POINT (1 2)", {"3", "three"}}});
    GDALClose(source);
}

struct Refusal {
    const char* item;
    std::string text;
    bool write; ///< the item is committed to its storage, else its values are asked for
};

// Each refusal is the item's failure, in the words of its storage.
TEST(StorageRefusals, EachKindRefusesInItsOwnWords) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    folder.Write("g.asc", "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3 4\n5 6 7 8\n9 10 11 12\n");
    const std::vector<UInt8> pixels = {1, 2, 3, 4};
    TifImp::WriteCells(folder.Str("g.tif"), nullptr, pixels.data(), 2, 2, 0);
    folder.Write("t.xdb", "2 0\nid 4 1\n");
    folder.Write("t.txt", "   1\r\n   2\r\n");
    ExecuteSql(folder / "d.db", {"CREATE TABLE Tally (N INTEGER)", "INSERT INTO Tally VALUES (1), (2)"});
    WritePointLayer(folder / "p.gpkg");
    folder.Write("short.bin", std::string(8, '\0'));
    folder.Write("tiles.bin", std::string(80, '\0'));
    const std::vector<Int32> codes = {1, 2};
    DbfImpl::WriteData(folder.Str("t.dbf"), nullptr, codes.data(), 2, "code");
    auto name = [&](const char* file) { return "StorageName = \"" + (folder / file) + "\""; };
    const std::string vect = name("p.gpkg") + ", StorageType = \"gdal.vect\"";
    const std::string odbc = "StorageName = \"!" + SqliteConnection(folder / "d.db") + "\", StorageType = \"odbc\"";
    const std::string longText(256, 'x');
    ScriptModel script(folder);
    script.Load(
        "unit<DPoint> World: Range = \"[{0, 0}, {100, 100})\";\n"
        "unit<UInt32> Few: nrofrows = 2;\nunit<UInt32> Three: nrofrows = 3;\nunit<UInt32> Other: nrofrows = 2;\n"
        // a dBase text field holds at most 255 characters
        "attribute<String> LongSrc (Few): ['y', '" +
        longText + "'];\ncontainer LongDbf: " + name("long.dbf") +
        " { attribute<String> S (Few): Expr = \"LongSrc\"; }\n"
        "unit<SPoint> Coarse: Expr = \"gridset(World, point(2.0, 2.0), point(0.0, 0.0), SPoint)\";\n"
        "unit<SPoint> Oblong: Expr = \"gridset(World, point(10.0, 20.0), point(0.0, 0.0), SPoint)\";\n"
        // ASCII grids
        "unit<SPoint> Scaled: " +
        name("g.asc") +
        ", DialogData = \"World\" { attribute<Float32> GridData (Coarse); }\n"
        "attribute<Float32> NonSquare (Oblong): Expr = \"Float32(pointrow(id(Oblong)))\", " +
        name("ns.asc") +
        ";\n"
        "unit<SPoint> Points: " +
        name("g.asc") +
        " { attribute<SPoint> GridData; }\n"
        "attribute<String> Texts (Cells): Expr = \"String(pointrow(id(Cells)))\", " +
        name("texts.asc") +
        ";\n"
        // TIFF images
        "unit<SPoint> NoWorld: " +
        name("g.tif") +
        ", DialogData = \"World\" { attribute<UInt8> GridData; }\n"
        "container NotAGrid: " +
        name("g.tif") +
        " { attribute<UInt8> GridData (Few); }\n"
        // tables of text and dBase tables
        "container Longer: " +
        name("t.xdb") +
        " { attribute<Int32> id (Three); }\n"
        "unit<UInt32> Narrow: " +
        name("t.xdb") +
        " { attribute<UInt8> id; }\n"
        "container Mixed: " +
        name("t.dbf") +
        " { attribute<Int32> code (Few); attribute<Int32> more (Other); }\n"
        // databases
        "container Db: " +
        odbc +
        " { unit<UInt32> Tally { attribute<String> N; } }\n"
        "container Unsynced: " +
        odbc +
        ", SyncMode = \"None\" { unit<UInt32> Tally { attribute<SPoint> N; } }\n"
        // vector sources
        "unit<UInt32> Typed: " +
        vect +
        " { attribute<Int32> Geometry; attribute<Int32> name; }\n"
        // bitmaps: a value that is no palette index
        "unit<SPoint> Cells: Range = \"[{0, 0}, {2, 2})\";\n"
        "attribute<UInt32> WideSeed (Cells): [0, 7, 300, null];\n"
        "attribute<UInt32> Wide (Cells): Expr = \"WideSeed\", " +
        name("wide.bmp") +
        ";\n"
        "attribute<Int16> NegativeSeed (Cells): [0, -1, 3, 4];\n"
        "attribute<Int16> Negative (Cells): Expr = \"NegativeSeed\", " +
        name("negative.bmp") +
        ";\n"
        "attribute<Float32> HalfSeed (Cells): [0, 1, 2, 2.5];\n"
        "attribute<Float32> Half (Cells): Expr = \"HalfSeed\", " +
        name("half.bmp") +
        ";\n"
        "attribute<UInt16> LastSeed (Cells): [255, 0, 0, 0];\n"
        "attribute<UInt16> Last (Cells): Expr = \"LastSeed\", " +
        name("last.bmp") +
        ";\n"
        // shapefiles, string files and compound documents
        "attribute<Float32> Shapes (Few): Expr = \"Float32(id(Few))\", " +
        name("x.shp") +
        ";\n"
        "attribute<String> Pages (Few): " +
        name("pages") +
        ", StorageType = \"strfiles\";\n"
        "attribute<Float32> Short (Three): " +
        name("short.bin") +
        ", StorageType = \"str\";\n"
        "unit<UInt32> Long: nrofrows = 20;\nunit<UInt32> InTiles: Expr = \"TiledUnit(convert(8, Long))\";\n"
        "attribute<Float32> Raw (InTiles): Expr = \"Float32(id(InTiles))\", " +
        name("raw.bin") +
        ", StorageType = \"str\";\n"
        "attribute<Float32> RawIn (InTiles): " +
        name("tiles.bin") +
        ", StorageType = \"str\";\n"
        "container Doc: " +
        name("d.cfs") + " { attribute<UInt32> a_name_of_more_than_thirty_one_chars (Few): Expr = \"id(Few)\"; }\n");
    const Refusal refusals[] = {
        {"Scaled/GridData", "Reading asciigrid for a scaled grid not implemented", false},
        {"NonSquare",
         "cannot save non-square grids, but grid-domain 'Oblong' has rowSize 10.000000 and colSize 20.000000", true},
        // cells of other values than numbers have no place in an ASCII grid, either way
        {"Points/GridData", "Illegal Abstract Error: Unit<SPoint>::Visit called on", false},
        {"Texts", "Illegal Abstract Error: Unit<String>::Visit called on", true},
        {"NoWorld", "Error reading geographic reference info from " + (folder / "g.tfw"), false},
        {"NotAGrid/GridData", "ViewPortInfo expected a GridDataItem but the domain of this DataItem is", false},
        {"Longer/id", "nr_cells == ado->GetNrFeaturesNow()", false},
        {"Narrow/id", "Column id is configured with a unit type that is incompatible with the xdb type 1", false},
        {"Mixed/more", "storageManager requires all dataItems to have the same domain", false},
        // The attribute that the tree update failed is read again once its table has its count; the read refuses it
        // in the same terms.
        {"Db/Tally/N",
         "inconsistent ValueTypes; table: /Db/Tally, column: N has configured type 'String', but odbc type 'Int32'",
         false},
        {"Unsynced/Tally/N",
         "OdbcStorageManager::ReadDataItem not implemented for odbc data with ValuesUnitType: SPoint", false},
        {"Typed/Geometry", "GdalVectSM::ReadDataItem not implemented for DataItems with ValuesUnitType: Int32", false},
        {"Typed/name", "ODBC: inconsistent value types; table: /Typed, column: name, configured type: Int32", false},
        {"Wide",
         "UInt32 values cannot store this as GridData: 300 at row 1, column 0 is no palette index of a bitmap, which "
         "holds the numbers 0 to 254",
         true},
        {"Negative", "Int16 values cannot store this as GridData: -1 at row 0, column 1", true},
        {"Half", "Float32 values cannot store this as GridData: 2.5 at row 1, column 1", true},
        {"Last", "UInt16 values cannot store this as GridData: 255 at row 0, column 0", true},
        {"Shapes", "WriteDataItem not implemented for data with ValuesUnitType: Float32", true},
        {"Pages", "StrFilesStorageManager requires an attribute<SharedStr> FileName with the same domain", false},
        {"Short", "short.bin holds 8 bytes, fewer than the 12 bytes of the data of /Short", false},
        // Raw values are one block of bytes: a file of the first tile alone would lose the others.
        {"Raw", "Operation does not support tiled data", true},
        {"RawIn", "Operation does not support tiled data", false},
        {"Doc/a_name_of_more_than_thirty_one_chars", "is longer than the allowed 31 chars", true},
        {"LongDbf/S", "Writing column S of record 1 failed because '" + longText + "' exceeds the field length 255",
         true},
    };
    for (const Refusal& r : refusals) {
        const std::string failure = r.write ? script.Update(r.item) : script.Failure(r.item);
        EXPECT_NE(failure.find(r.text), std::string::npos) << r.item << ": " << failure;
    }
    // A refused bitmap or raw file leaves no file behind.
    for (const char* file : {"wide.bmp", "negative.bmp", "half.bmp", "last.bmp", "raw.bin"})
        EXPECT_FALSE(std::filesystem::exists(folder / file)) << file;
}

// A write that the file's format refuses in words of a column, a cell or the kind alone fails the item with the file
// named, as a failed read does: on the item, on what reads it and on the holder's commit. No file is left.
TEST(StorageRefusals, ARefusedWriteNamesItsFile) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    folder.Write("t.xdb", "2 0\nid 4 1\n");
    folder.Write("t.txt", "   1\r\n   2\r\n");
    auto name = [&](const char* file) { return "StorageName = \"" + (folder / file) + "\""; };
    const std::string longText(300, 'x');
    ScriptModel script(folder);
    script.Load("unit<UInt32> Few: nrofrows = 2;\nunit<SPoint> Grid: Range = \"[{0, 0}, {2, 1})\";\n"
                "container Long: " +
                name("long.dbf") + " { attribute<String> S (Few): Expr = \"iif(id(Few) == 1, '" + longText +
                "', 'a')\"; }\n"
                "attribute<String> OverLong (Few): Expr = \"Long/S + 'b'\";\n"
                "attribute<UInt32> Wide (Grid): Expr = \"iif(pointrow(id(Grid)) == Int16(1), 300, 1)\", " +
                name("wide.bmp") +
                ";\n"
                "container Xdb: " +
                name("t.xdb") + " { attribute<Int32> id (Few): Expr = \"Int32(id(Few))\"; }\n");
    const struct {
        const char* item;
        const char* file;
        std::string refusal;
    } cases[] = {
        {"Long/S", "long.dbf",
         "Writing column S of record 1 failed because '" + longText + "' exceeds the field length"},
        {"OverLong", "long.dbf", "exceeds the field length"},
        {"Wide", "wide.bmp", "300 at row 1, column 0 is no palette index of a bitmap"},
        {"Xdb/id", "t.xdb", "XdbWriteColumn::Temporary Disabled Due To Maintenance"},
    };
    for (const auto& c : cases) {
        const std::string failure = script.Update(c.item);
        EXPECT_NE(failure.find("Cannot write data to " + (folder / c.file) + " because\n"), std::string::npos)
            << c.item << ": " << failure;
        EXPECT_NE(failure.find(c.refusal), std::string::npos) << c.item << ": " << failure;
    }
    const std::string holder = script.Update("Long");
    EXPECT_NE(holder.find("Unable to commit data to storage " + (folder / "long.dbf")), std::string::npos) << holder;
    EXPECT_NE(holder.find("Cannot write data to " + (folder / "long.dbf")), std::string::npos) << holder;
    for (const char* file : {"long.dbf", "wide.bmp"})
        EXPECT_FALSE(std::filesystem::exists(folder / file)) << file;
    EXPECT_EQ(folder.Read("t.xdb"), "2 0\nid 4 1\n");
}

} // namespace

// An attribute that is to be written to its table and is first calculated for a read of what uses it: the update
// of the user that follows writes it, so that a refused write fails the attribute and its user with the reason,
// on every update after it, and a write that works puts the values in the file.
TEST(StorageRefusals, AWriteOfASupplierCalculatedForAReadIsMadeByTheUpdateAfterIt) {
    TempFolder folder;
    folder.Write("t.xdb", "3 0\nid 4 1\n");
    folder.Write("t.txt", "   1\r\n   2\r\n   3\r\n");
    const std::string longText(300, 'x');
    ScriptModel script(folder);
    script.Load("unit<UInt32> T: StorageName = \"" + (folder / "t.xdb") +
                "\" { attribute<Float64> A: Expr = \"Float64(id(T)) + 10.0\"; }\n"
                "attribute<Float64> B (T): Expr = \"T/A\";\n"
                "unit<UInt32> Few: nrofrows = 2;\n"
                "container Long: StorageName = \"" +
                (folder / "long.dbf") + "\" { attribute<String> S (Few): Expr = \"iif(id(Few) == 1, '" + longText +
                "', 'a')\"; }\n"
                "attribute<String> LongUser (Few): Expr = \"Long/S + 'b'\";\n"
                "container Out: StorageName = \"" +
                (folder / "out.dbf") +
                "\" { attribute<Int32> V (Few): Expr = \"Int32(id(Few)) * Int32(3)\"; }\n"
                "attribute<Int32> OutUser (Few): Expr = \"Out/V + Int32(1)\";\n");
    const struct {
        const char* user;
        const char* stored;
        const char* file;
        std::string refusal; ///< empty: the write is taken
    } cases[] = {
        {"B", "T/A", "t.xdb", "XdbWriteColumn::Temporary Disabled Due To Maintenance"},
        {"LongUser", "Long/S", "long.dbf", "exceeds the field length"},
        {"OutUser", "Out/V", "out.dbf", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        EXPECT_FALSE(script.Texts(c.user).empty()); // the values are made for the read, before any update
        for (int update = 1; update <= 2; ++update) {
            SCOPED_TRACE(update);
            const KEL_TreeItem* user = script.Item(c.user);
            KEL_TreeItem_Update(user);
            const KEL_TreeItem* stored = script.Item(c.stored);
            if (c.refusal.empty()) {
                EXPECT_FALSE(KEL_TreeItem_IsFailed(user)) << KEL_TreeItem_GetFailReason(user);
                EXPECT_FALSE(KEL_TreeItem_IsFailed(stored)) << KEL_TreeItem_GetFailReason(stored);
                continue;
            }
            for (const KEL_TreeItem* item : {user, stored}) {
                ASSERT_TRUE(KEL_TreeItem_IsFailed(item));
                const std::string reason = KEL_TreeItem_GetFailReason(item);
                EXPECT_NE(reason.find("Cannot write data to " + (folder / c.file) + " because\n"), std::string::npos)
                    << reason;
                EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
            }
        }
    }
    script.TakeErrors();
    script.Close();
    EXPECT_EQ(folder.Read("t.xdb"), "3 0\nid 4 1\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "long.dbf"));
    ASSERT_TRUE(std::filesystem::exists(folder / "out.dbf"));
    ScriptModel reread(folder);
    reread.Load("unit<UInt32> Few: nrofrows = 2;\ncontainer Out: StorageName = \"" + (folder / "out.dbf") +
                "\" { attribute<Int32> V (Few); }\n");
    EXPECT_EQ(reread.Values("Out/V"), (std::vector<double>{0, 3}));
}
