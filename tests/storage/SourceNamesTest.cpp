// Tables, layers and columns of a source whose names no item can take (a blank in them, a digit first) are passed
// over with a warning that names them; the rest of the source reads as ever, and a query reads them under another
// name.
#include "support/LoggedComplaints.h"
#include "support/ScriptModel.h"

#include "storage/OgrSources.h"

#include "formats/FormatTestSupport.h"

#include <gdal.h>
#include <ogr_api.h>

#include <string>
#include <vector>

using namespace kel::test;

namespace {

/// A GeoPackage of the layers roads (points; fields "a col", Code and "2nd"), "my layer" and plain (no geometry).
void WriteOddlyNamedLayers(const std::string& path) {
    GDALDatasetH source = CreateOgrSource(path, "GPKG");
    ASSERT_NE(source, nullptr);
    AddOgrLayer(source, "roads", wkbPoint, {{"a col", OFTInteger}, {"Code", OFTInteger}, {"2nd", OFTInteger}},
                {{"POINT (1 2)", {"1", "7", "0"}}, {"POINT (1 2)", {"2", "8", "0"}}});
    AddOgrLayer(source, "my layer", wkbPoint, {{"v", OFTInteger}}, {{"POINT (1 2)", {"9"}}});
    AddOgrLayer(source, "plain", wkbNone, {{"v", OFTInteger}}, {{"", {"3"}}, {"", {"4"}}});
    GDALClose(source);
}

void ExpectComplaints(const std::string& complaints, std::initializer_list<const char*> texts) {
    for (const char* text : texts)
        EXPECT_NE(complaints.find(text), std::string::npos) << text << "\n" << complaints;
}

TEST(SourceNames, ALayerOrFieldThatNoItemCanBeNamedAfterLeavesTheOthersReadable) {
    TempFolder folder;
    WriteOddlyNamedLayers(folder / "names.gpkg");
    LoggedComplaints warnings({"is not read"}), errors({"TreeItem Create"});
    ScriptModel script(folder);
    script.Load("container G: StorageName = \"" + (folder / "names.gpkg") +
                "\", StorageType = \"gdal.vect\", SyncMode = \"AllTables\" {\n"
                " unit<UInt32> Mine: SqlString = \"SELECT v FROM \\\"my layer\\\"\";\n"
                " unit<UInt32> Renamed: SqlString = \"SELECT \\\"a col\\\" AS a_col FROM roads\";\n}\n");
    EXPECT_EQ(script.Children("G"), (std::vector<std::string>{"Mine", "Renamed", "roads", "plain"}));
    EXPECT_EQ(script.Children("G/roads"), (std::vector<std::string>{"Geometry", "Code"}));
    EXPECT_EQ(script.Values("G/roads/Code"), (std::vector<double>{7, 8})) << script.Failure("G/roads/Code");
    EXPECT_EQ(script.Values("G/plain/v"), (std::vector<double>{3, 4})) << script.Failure("G/plain/v");
    EXPECT_EQ(script.Values("G/Mine/v"), std::vector<double>{9}) << script.Failure("G/Mine/v");
    EXPECT_EQ(script.Values("G/Renamed/a_col"), (std::vector<double>{1, 2})) << script.Failure("G/Renamed/a_col");
    ExpectComplaints(warnings.Text(), {"/G: layer 'my layer' is not read: ", "/G/roads: column 'a col' is not read: ",
                                       "/G/roads: column '2nd' is not read: "});
    EXPECT_EQ(errors.Text(), "") << "only the warning tells of a name that no item can take";
}

// A table or a column whose name no item can take is passed over with a warning, and the others are read; names
// that the database must have quoted (a blank, a reserved word) are read in a query as the driver quotes them.
TEST(SourceNames, ATableOrColumnThatNoItemCanBeNamedAfterLeavesTheOthersReadable) {
    TempFolder folder;
    ExecuteSql(folder / "names.db",
               {"CREATE TABLE \"my table\" (\"a col\" INTEGER)", "INSERT INTO \"my table\" VALUES (1), (2)",
                "CREATE TABLE \"select\" (\"from\" INTEGER, \"b c\" TEXT, \"1x\" INTEGER)",
                "INSERT INTO \"select\" VALUES (4, 'q', 1)", "CREATE TABLE \"1st\" (v INTEGER)"});
    LoggedComplaints warnings({"is not read"}), errors({"TreeItem Create"});
    ScriptModel script(folder);
    script.Load("container Db: StorageName = \"!" + SqliteConnection(folder / "names.db") +
                "\", StorageType = \"odbc\", SyncMode = \"AllTables\" {\n"
                " unit<UInt32> Mine: SqlString = \"SELECT \\\"a col\\\" AS a_col FROM \\\"my table\\\"\";\n}\n");
    EXPECT_EQ(script.Children("Db"), (std::vector<std::string>{"Mine", "select"}));
    EXPECT_EQ(script.Children("Db/select"), std::vector<std::string>{"from"});
    EXPECT_EQ(script.Values("Db/select/from"), std::vector<double>{4}) << script.Failure("Db/select/from");
    EXPECT_EQ(script.Values("Db/Mine/a_col"), (std::vector<double>{1, 2})) << script.Failure("Db/Mine/a_col");
    ExpectComplaints(warnings.Text(), {"/Db: table 'my table' is not read: ", "/Db/select: column 'b c' is not read: ",
                                       "/Db/select: column '1x' is not read: ", "/Db: table '1st' is not read: "});
    EXPECT_EQ(errors.Text(), "") << "only the warning tells of a name that no item can take";
}

// Under the default mode only the declared tables are read: one that no item could be named after, and that the
// script does not ask for, is no concern of the model's and gets no line in the event log at all.
TEST(SourceNames, AnUndeclaredTableThatNoItemCanBeNamedAfterIsPassedOverSilently) {
    TempFolder folder;
    ExecuteSql(folder / "names.db", {"CREATE TABLE \"1st\" (v INTEGER)", "CREATE TABLE \"my table\" (v INTEGER)",
                                     "CREATE TABLE t (v INTEGER)", "INSERT INTO t VALUES (5), (6)"});
    LoggedComplaints complaints({"is not read", "TreeItem Create", "Illegal"});
    ScriptModel script(folder);
    script.Load("container Db: StorageName = \"!" + SqliteConnection(folder / "names.db") +
                "\", StorageType = \"odbc\" {\n unit<UInt32> t { attribute<Int32> v; }\n}\n");
    EXPECT_EQ(script.Values("Db/t/v"), (std::vector<double>{5, 6})) << script.Failure("Db/t/v");
    EXPECT_EQ(script.Children("Db"), std::vector<std::string>{"t"});
    EXPECT_EQ(complaints.Text(), "");
}

} // namespace
