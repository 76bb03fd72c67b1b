// Sources that GDAL wrote, opened from a script with nothing but their storage name and type: vector tables
// get their geometry and fields and a map as their view, and what GDAL says reaches the user as messages.
#include "support/ScriptModel.h"

#include "storage/OgrSources.h"

#include "core/api/Objects.h"

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace kel::test;

namespace {

/// Adds a layer in the WGS 84 system to a source that GDAL writes.
void AddLayer(GDALDatasetH source, const char* name, OGRwkbGeometryType kind, const std::vector<OgrField>& fields,
              const std::vector<OgrFeature>& features) {
    AddOgrLayer(source, name, kind, fields, features, "WGS84");
}

/// The coordinate system of a source's first layer as GDAL reads it back, in well-known text.
std::string SystemAsGdalReadsIt(const std::string& path) {
    GDALDatasetH source = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    std::string text;
    if (OGRSpatialReferenceH system = source ? OGR_L_GetSpatialRef(GDALDatasetGetLayer(source, 0)) : nullptr) {
        char* wkt = nullptr;
        OSRExportToWkt(system, &wkt);
        text = wkt ? wkt : "";
        VSIFree(wkt);
    }
    GDALClose(source);
    return text;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

const KEL_DataItem* Data(ScriptModel& script, const char* path) {
    return KEL_TreeItem_AsAbstrDataItem(script.Item(path));
}

/// The composition and value type of a data item, as "polygon DPoint" and the like.
std::string KindOf(ScriptModel& script, const char* path) {
    const KEL_DataItem* item = Data(script, path);
    if (!item)
        return "no data item";
    const char* compositions[] = {"single", "polygon", "arc", "unknown"};
    const KEL_ValueClass* type = KEL_Unit_GetValueType(KEL_DataItem_GetValuesUnit(item));
    const char* typeName = type == KEL_DPoint_GetValueType()   ? "DPoint"
                           : type == KEL_String_GetValueType() ? "String"
                                                               : "other";
    return std::string(compositions[std::min(KEL_DataItem_GetValueComposition(item), 3u)]) + " " + typeName;
}

/// The messages that reach a client's message callback while it lives.
class Messages {
public:
    Messages() { KEL_RegisterMsgCallback(&Messages::Receive, this); }
    ~Messages() { KEL_ReleaseMsgCallback(&Messages::Receive, this); }
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;

    /// The severity of the first message that holds the text, or -1.
    int SeverityOf(const std::string& text) const {
        for (const auto& [severity, message] : m_Received)
            if (message.find(text) != std::string::npos)
                return severity;
        return -1;
    }
    std::string All() const {
        std::string all;
        for (const auto& [severity, message] : m_Received)
            all += std::to_string(severity) + ": " + message + "\n";
        return all;
    }

private:
    static void Receive(void* self, int severity, const char* text) {
        static_cast<Messages*>(self)->m_Received.emplace_back(severity, text ? text : "");
    }
    std::vector<std::pair<int, std::string>> m_Received;
};

} // namespace

// A shapefile and a GeoPackage of two layers, both written by GDAL, read under "AllTables" without a line about
// their contents: each table gets "Geometry" of its layer's kind, described by its coordinate system, its fields,
// and a map as its view; a table that names its own view keeps it.
TEST(GdalSources, TablesGetTheirGeometryFieldsAndAMap) {
    TempFolder folder;
    GDALDatasetH towns = CreateOgrSource(folder / "towns.shp", "ESRI Shapefile");
    AddLayer(towns, "towns", wkbPoint, {{"NAME", OFTString}, {"POP", OFTInteger}},
             {{"POINT (5.5 52)", {"Alpha", "100"}}, {"POINT (6 53.25)", {"Beta", "250"}}});
    GDALClose(towns);
    GDALDatasetH two = CreateOgrSource(folder / "two.gpkg", "GPKG");
    AddLayer(two, "roads", wkbLineString, {{"lanes", OFTInteger}}, {{"LINESTRING (0 0,1 2)", {"2"}}});
    AddLayer(two, "parks", wkbMultiPolygon, {{"area", OFTReal}},
             {{"MULTIPOLYGON (((0 0,0 1,1 1,0 0)))", {"0.5"}}, {"", {"7.25"}}});
    GDALClose(two);

    ScriptModel script(folder);
    script.Load("unit<UInt32> T: StorageName = \"" + (folder / "towns.shp") +
                "\", StorageType = \"gdal.vect\", SyncMode = \"AllTables\";\n"
                "container G: StorageName = \"" +
                (folder / "two.gpkg") +
                "\", StorageType = \"gdal.vect\", SyncMode = \"AllTables\";\n"
                "container K: StorageName = \"" +
                (folder / "two.gpkg") +
                "\", StorageType = \"gdal.vect\" {\n"
                " unit<UInt32> roads: DialogType = \"Table\", DialogData = \"lanes\";\n"
                " container sub { unit<UInt32> parks; }\n}\n");

    EXPECT_EQ(Sorted(script.Children("T")), (std::vector<std::string>{"Geometry", "NAME", "POP"}));
    EXPECT_EQ(KindOf(script, "T/Geometry"), "single DPoint");
    EXPECT_EQ(script.Texts("T/Geometry"), (std::vector<std::string>{"{52, 5.5}", "{53.25, 6}"}));
    EXPECT_EQ(script.Texts("T/NAME"), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(script.Values("T/POP"), (std::vector<double>{100, 250}));
    // A view kind is a token: its text has the spelling with which the process met the word first (a database's
    // "TABLE" type, say), so it is compared without regard to case as the viewer compares it.
    EXPECT_STRCASEEQ(script.Property("T", "DialogType").c_str(), "Map");
    EXPECT_EQ(script.Property("T", "DialogData"), "Geometry");
    const std::string system = SystemAsGdalReadsIt(folder / "towns.shp");
    EXPECT_NE(system.find("WGS"), std::string::npos) << system;
    EXPECT_EQ(script.Property("T/Geometry", "Descr"), system);

    EXPECT_EQ(Sorted(script.Children("G")), (std::vector<std::string>{"parks", "roads"}));
    EXPECT_EQ(Sorted(script.Children("G/roads")), (std::vector<std::string>{"Geometry", "lanes"}));
    EXPECT_EQ(KindOf(script, "G/roads/Geometry"), "polygon DPoint");
    EXPECT_EQ(KindOf(script, "G/parks/Geometry"), "polygon DPoint");
    EXPECT_EQ(script.Texts("G/roads/Geometry"), (std::vector<std::string>{"{2: {0, 0} {2, 1}}"}));
    EXPECT_EQ(script.Texts("G/parks/Geometry"), (std::vector<std::string>{"{4: {0, 0} {1, 0} {1, 1} {0, 0}}", "{0:}"}));
    EXPECT_EQ(script.Values("G/parks/area"), (std::vector<double>{0.5, 7.25}));
    for (const char* table : {"G/roads", "G/parks"}) {
        EXPECT_STRCASEEQ(script.Property(table, "DialogType").c_str(), "Map") << table;
        EXPECT_EQ(script.Property(table, "DialogData"), "Geometry") << table;
    }
    EXPECT_NE(script.Property("G/parks/Geometry", "Descr").find("WGS"), std::string::npos);

    // Declared tables, also in a sub-container, get the same without "AllTables"; a view of their own stays.
    EXPECT_EQ(script.Children("K"), (std::vector<std::string>{"roads", "sub"}));
    EXPECT_EQ(script.Values("K/roads/lanes"), (std::vector<double>{2}));
    EXPECT_EQ(script.Texts("K/roads/Geometry"), script.Texts("G/roads/Geometry"));
    EXPECT_STRCASEEQ(script.Property("K/roads", "DialogType").c_str(), "Table");
    EXPECT_EQ(script.Property("K/roads", "DialogData"), "lanes");
    EXPECT_STRCASEEQ(script.Property("K/sub/parks", "DialogType").c_str(), "Map");
    EXPECT_EQ(script.Values("K/sub/parks/area"), (std::vector<double>{0.5, 7.25}));
}

// The projection file beside a shapefile gives its geometry's description; one that goes in the session takes the
// system with it at the next update, as a fresh session has none, and the description written in the script comes
// back. The geometry kept the system of the file that had gone.
TEST(GdalSources, AProjectionFileThatGoesTakesTheDescriptionOfItsSystemWithIt) {
    TempFolder folder;
    GDALDatasetH towns = CreateOgrSource(folder / "towns.shp", "ESRI Shapefile");
    AddLayer(towns, "towns", wkbPoint, {{"POP", OFTInteger}}, {{"POINT (5.5 52)", {"100"}}});
    GDALClose(towns);
    const std::string system = SystemAsGdalReadsIt(folder / "towns.shp");
    ASSERT_NE(system.find("WGS"), std::string::npos) << system;
    const std::string projection = folder.Read("towns.prj");
    ScriptModel script(folder);
    script.Load("unit<UInt32> T: StorageName = \"" + (folder / "towns.shp") +
                "\", StorageType = \"gdal.vect\" { attribute<DPoint> Geometry: Descr = \"points of towns\"; }\n"
                "parameter<String> System: Expr = \"PropValue(T/Geometry, 'Descr')\";\n");
    EXPECT_EQ(script.Texts("System"), std::vector<std::string>{system});
    std::filesystem::remove(folder / "towns.prj");
    EXPECT_EQ(script.Update("System"), "");
    EXPECT_EQ(script.Texts("System"), std::vector<std::string>{"points of towns"});
    folder.Write("towns.prj", projection);
    EXPECT_EQ(script.Update("System"), "");
    EXPECT_EQ(script.Texts("System"), std::vector<std::string>{system});
    // A description given in the session stays where no system takes its place.
    KEL_PropDef_SetValueAsCharArray(
        KEL_Class_FindPropDef(KEL_TreeItem_GetDynamicClass(script.Item("T/Geometry")), "Descr"),
        const_cast<KEL_Object*>(reinterpret_cast<const KEL_Object*>(script.Item("T/Geometry"))), "own words");
    std::filesystem::remove(folder / "towns.prj");
    EXPECT_EQ(script.Update("System"), "");
    EXPECT_EQ(script.Texts("System"), std::vector<std::string>{"own words"});
    EXPECT_EQ(script.TakeErrors(), "");
}

// The kind of "Geometry" follows the layer's geometry type; a declared "Geometry" is kept as declared.
TEST(GdalSources, GeometryFollowsTheLayersGeometryType) {
    struct Case {
        OGRwkbGeometryType type;
        const char* wkt;
        const char* kind;
        const char* text;
    };
    const Case cases[] = {
        {wkbPoint, "POINT (1 2)", "single DPoint", "{2, 1}"},
        {wkbLineString, "LINESTRING (1 2,3 4)", "polygon DPoint", "{2: {2, 1} {4, 3}}"},
        {wkbPolygon, "POLYGON ((0 0,0 1,1 0,0 0))", "polygon DPoint", "{4: {0, 0} {1, 0} {0, 1} {0, 0}}"},
        {wkbMultiLineString, "MULTILINESTRING ((1 0,2 0))", "polygon DPoint", "{3: {0, 1} {0, 2} {0, 1}}"},
        {wkbMultiPolygon, "MULTIPOLYGON (((0 0,0 1,1 0,0 0)))", "polygon DPoint", "{4: {0, 0} {1, 0} {0, 1} {0, 0}}"},
        {wkbMultiPoint, "MULTIPOINT (1 2,3 4)", "arc DPoint", "{2: {2, 1} {4, 3}}"},
        {wkbPoint25D, "POINT Z (1 2 3)", "single String", "POINT (1 2 3)"},
        {wkbGeometryCollection, "GEOMETRYCOLLECTION (POINT (1 2))", "single String",
         "GEOMETRYCOLLECTION (POINT (1 2))"},
        {wkbUnknown, "POINT (1 2)", "single String", "POINT (1 2)"},
    };
    TempFolder folder;
    std::string body;
    for (std::size_t i = 0; i != std::size(cases); ++i) {
        // Appended rather than added to a literal: GCC 12 warns of an overlap that cannot happen in the sum.
        const std::string name = std::string("g").append(std::to_string(i)).append(".gpkg");
        GDALDatasetH source = CreateOgrSource(folder / name, "GPKG");
        AddLayer(source, "layer", cases[i].type, {}, {{cases[i].wkt, {}}});
        GDALClose(source);
        body += std::string("unit<UInt32> T").append(std::to_string(i)) + ": StorageName = \"" + (folder / name) +
                "\", StorageType = \"gdal.vect\";\n";
    }
    body += "unit<UInt32> Declared: StorageName = \"" + (folder / "g1.gpkg") +
            "\", StorageType = \"gdal.vect\" { attribute<String> Geometry; }\n";
    ScriptModel script(folder);
    script.Load(body);
    for (std::size_t i = 0; i != std::size(cases); ++i) {
        const std::string table = std::string("T").append(std::to_string(i));
        const std::string geometry = table + "/Geometry";
        SCOPED_TRACE(cases[i].wkt);
        EXPECT_EQ(KindOf(script, geometry.c_str()), cases[i].kind);
        EXPECT_EQ(script.Texts(geometry.c_str()), std::vector<std::string>{cases[i].text});
        // geometries held as text cannot be drawn, so their table is no map
        const bool drawn = std::string(cases[i].kind).ends_with("DPoint");
        EXPECT_STRCASEEQ(script.Property(table.c_str(), "DialogType").c_str(), drawn ? "Map" : "");
    }
    EXPECT_EQ(script.Texts("Declared/Geometry"), std::vector<std::string>{"LINESTRING (1 2,3 4)"});
}

// Points read into integer point types truncate toward zero; a coordinate that the type cannot hold, such as a
// national grid's 463000 in SPoint or a negative one in WPoint, is undefined rather than its low bits.
TEST(GdalSources, PointsKeepNoCoordinateThatTheirTypeCannotHold) {
    TempFolder folder;
    GDALDatasetH source = CreateOgrSource(folder / "p.gpkg", "GPKG");
    AddLayer(source, "p", wkbPoint, {},
             {{"POINT (155000.5 463000.25)", {}},
              {"POINT (-0.7 2.9)", {}},
              {"POINT (40000 5)", {}},
              {"POINT (-5 -3)", {}},
              {"POINT (5000000000 7)", {}}});
    GDALClose(source);
    std::string body;
    for (const char* type : {"DPoint", "IPoint", "SPoint", "WPoint", "UPoint"})
        body += std::string("unit<UInt32> In") + type + ": StorageName = \"" + (folder / "p.gpkg") +
                "\", StorageType = \"gdal.vect\" { attribute<" + type + "> Geometry; }\n";
    ScriptModel script(folder);
    script.Load(body);
    using Texts = std::vector<std::string>;
    EXPECT_EQ(script.Texts("InDPoint/Geometry"),
              (Texts{"{463000.25, 155000.5}", "{2.9, -0.7}", "{5, 40000}", "{-3, -5}", "{7, 5E+09}"}));
    EXPECT_EQ(script.Texts("InIPoint/Geometry"),
              (Texts{"{463000, 155000}", "{2, 0}", "{5, 40000}", "{-3, -5}", "{7, null}"}));
    EXPECT_EQ(script.Texts("InSPoint/Geometry"),
              (Texts{"{null, null}", "{2, 0}", "{5, null}", "{-3, -5}", "{7, null}"}));
    EXPECT_EQ(script.Texts("InWPoint/Geometry"),
              (Texts{"{null, null}", "{2, 0}", "{5, 40000}", "{null, null}", "{7, null}"}));
    EXPECT_EQ(script.Texts("InUPoint/Geometry"),
              (Texts{"{463000, 155000}", "{2, 0}", "{5, 40000}", "{null, null}", "{7, null}"}));
}

// GDAL's warnings and errors come as messages "gdal error(<number>): <text>" at the severity of their class;
// they throw nothing themselves, and a source that cannot be opened fails its items with its own text.
TEST(GdalSources, WhatGdalSaysReachesTheUserAsMessages) {
    TempFolder folder;
    folder.Write("w.csv", "n,s\n12abc,x\n7,y\n");
    folder.Write("w.csvt", "Integer,String\n");
    folder.Write("junk.img", "neither raster nor vector");
    folder.Write("junk.gpkg", "neither raster nor vector");
    GDALDatasetH source = CreateOgrSource(folder / "p.gpkg", "GPKG");
    AddLayer(source, "p", wkbPoint, {{"n", OFTInteger}}, {{"POINT (1 2)", {"3"}}});
    GDALClose(source);
    Messages messages;
    ScriptModel script(folder);
    script.Load("unit<UInt32> W: StorageName = \"" + (folder / "w.csv") +
                "\", StorageType = \"gdal.vect\";\n"
                "container C: StorageName = \"" +
                (folder / "p.gpkg") +
                "\", StorageType = \"gdal.vect\" {\n"
                " unit<UInt32> Bad: SqlString = \"SELECT n FROM nowhere\" { attribute<Int32> n; }\n"
                " unit<UInt32> p;\n}\n"
                "unit<UInt32> M: StorageName = \"" +
                (folder / "missing.shp") +
                "\", StorageType = \"gdal.vect\" { attribute<Int32> n; }\n"
                "unit<UInt32> U: StorageName = \"" +
                (folder / "junk.gpkg") +
                "\", StorageType = \"gdal.vect\" { attribute<Int32> n; }\n"
                "unit<SPoint> J: StorageName = \"" +
                (folder / "junk.img") + "\", StorageType = \"gdal.grid\" { attribute<Float64> GridData; }\n");
    // the value that GDAL cannot read is undefined; its warning is a message, not a failure
    EXPECT_EQ(script.Values("W/n"), (std::vector<double>{-9999, 7}));
    EXPECT_EQ(script.Failure("W/n"), "");
    EXPECT_EQ(messages.SeverityOf("gdal error(1): Invalid value type found in record 1 for field n"), 2)
        << messages.All();
    // the failed query is GDAL's error message; the table that has no layer then gets no columns, and its range
    // fails with our own text, which names the query (it said no more than that the read returned a failure)
    EXPECT_NE(script.Failure("C/Bad/n").find("p.gpkg: the query gives no result set: SELECT n FROM nowhere"),
              std::string::npos)
        << script.Failure("C/Bad/n");
    EXPECT_EQ(messages.SeverityOf("gdal error(1): In ExecuteSQL()"), 3) << messages.All();
    EXPECT_EQ(messages.SeverityOf("no such table: nowhere"), 3) << messages.All();
    EXPECT_EQ(script.Values("C/p/n"), std::vector<double>{3});
    // a source that is not there fails its holder and what lies below; one that GDAL cannot read fails its
    // items with our text, GDAL's reason being a message
    EXPECT_NE(script.Failure("M/n").find("Failed to Open storage for Reading"), std::string::npos);
    EXPECT_NE(script.Failure("M").find("Failed to Open storage for Reading"), std::string::npos);
    const std::string unreadable = script.Failure("U/n");
    EXPECT_NE(unreadable.find("gdal.vect: Failed to open " + (folder / "junk.gpkg") + " for Reading"),
              std::string::npos)
        << unreadable;
    EXPECT_EQ(unreadable.find("Error: gdal.vect"), std::string::npos) << unreadable; // the text stands alone
    EXPECT_EQ(messages.SeverityOf("gdal error(4): `" + (folder / "junk.gpkg") + "' not recognized"), 3)
        << messages.All();
    // a raster that GDAL does not recognise: GDAL's reason as an error message, the item fails with ours
    const std::string junk = script.Failure("J/GridData");
    EXPECT_NE(junk.find("gdal.grid: Failed to open " + (folder / "junk.img") + " for Reading"), std::string::npos)
        << junk;
    EXPECT_EQ(junk.find("not recognized"), std::string::npos) << junk;
    EXPECT_EQ(junk.find("Error: gdal.grid"), std::string::npos) << junk;
    EXPECT_EQ(messages.SeverityOf("gdal error(4): `" + (folder / "junk.img") + "' not recognized"), 3)
        << messages.All();
}

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// In a source of several layers a table is the layer of its name only, also when it is the holder: one of another
// name gets nothing and no range. A field of 64-bit integers is a text, as OGR gives it. Nothing is written to a
// source: an attribute to be stored below a container holder is refused, and the file stays as it was.
TEST(GdalSources, LayersGoByNameFieldsByTypeAndNothingIsWritten) {
    TempFolder folder;
    GDALDatasetH three = CreateOgrSource(folder / "three.gpkg", "GPKG");
    AddLayer(three, "pts", wkbPoint, {{"n", OFTInteger}, {"big", OFTInteger64}, {"r", OFTReal}},
             {{"POINT (1 2)", {"3", "5000000000", "0.5"}}, {"POINT (3 4)", {"-4", "-1", "2"}}});
    AddLayer(three, "lines", wkbLineString, {}, {{"LINESTRING (0 0,1 1)", {}}});
    AddLayer(three, "polys", wkbPolygon, {}, {{"POLYGON ((0 0,0 1,1 1,0 0))", {}}});
    GDALClose(three);
    const std::string before = ReadBytes(folder / "three.gpkg");
    const std::string source = "StorageName = \"" + (folder / "three.gpkg") + "\", StorageType = \"gdal.vect\"";
    ScriptModel script(folder);
    script.Load("unit<UInt32> T: " + source + ";\nunit<UInt32> pts: " + source +
                ";\n"
                "container Out: " +
                source +
                " {\n unit<UInt32> extra: nrofrows = 2 { attribute<Float64> x: Expr = \"const(1.0, extra)\"; }\n}\n");
    EXPECT_EQ(script.Children("T"), std::vector<std::string>{});
    // the table named after no layer fails its range with the layers that the source has
    std::string noLayer = folder / "three.gpkg";
    noLayer.insert(0, "cannot open layer T; ").append(" has the layers pts, lines, polys");
    EXPECT_NE(script.Failure("T").find(noLayer), std::string::npos) << script.Failure("T");
    EXPECT_EQ(Sorted(script.Children("pts")), (std::vector<std::string>{"Geometry", "big", "n", "r"}));
    EXPECT_EQ(script.Values("pts/n"), (std::vector<double>{3, -4}));
    EXPECT_EQ(KindOf(script, "pts/big"), "single String");
    EXPECT_EQ(script.Texts("pts/big"), (std::vector<std::string>{"5000000000", "-1"}));
    EXPECT_EQ(script.Values("pts/r"), (std::vector<double>{0.5, 2}));
    const std::string written = script.Update("Out/extra/x");
    EXPECT_NE(written.find("gdal.vect storages are read only"), std::string::npos) << written;
    script.Close();
    EXPECT_EQ(ReadBytes(folder / "three.gpkg"), before);
}

// OGR keeps one field of a name that a query gives twice, and reads it with the values of one column as the type of
// the other: an attribute of that name is refused, and the other columns of the query are read.
TEST(GdalSources, AQueryThatGivesANameTwiceRefusesThatName) {
    TempFolder folder;
    for (const char* driver : {"GPKG", "ESRI Shapefile"}) {
        const std::string path = folder / (std::string(driver) == "GPKG" ? "q.gpkg" : "pts.shp");
        GDALDatasetH source = CreateOgrSource(path, driver);
        AddLayer(source, "pts", wkbPoint, {{"n", OFTInteger}, {"r", OFTReal}, {"s", OFTString}},
                 {{"POINT (1 2)", {"3", "1.5", "a"}}, {"POINT (3 4)", {"-4", "2.25", "b"}}});
        GDALClose(source);
        const std::string storage = "StorageName = \"" + path + "\", StorageType = \"gdal.vect\"";
        ScriptModel script(folder);
        script.Load("container Src: " + storage +
                    " {\n"
                    " unit<UInt32> Twice: SqlString = \"SELECT r AS n, n, s FROM pts\" { attribute<Float64> n; "
                    "attribute<String> s; }\n"
                    " unit<UInt32> Cased: SqlString = \"SELECT n AS x, r AS X FROM pts\" { attribute<Float64> x; }\n"
                    " unit<UInt32> Apart: SqlString = \"SELECT r AS q, n AS m FROM pts\" { attribute<Float64> q; "
                    "attribute<Int32> m; }\n}\n");
        for (const char* item : {"Src/Twice/n", "Src/Cased/x"}) {
            const std::string failure = script.Failure(item);
            EXPECT_NE(failure.find("the query gives more than one column named"), std::string::npos)
                << driver << " " << item << ": " << failure;
        }
        EXPECT_EQ(script.Texts("Src/Twice/s"), (std::vector<std::string>{"a", "b"})) << driver;
        EXPECT_EQ(script.Values("Src/Apart/q"), (std::vector<double>{1.5, 2.25})) << driver;
        EXPECT_EQ(script.Values("Src/Apart/m"), (std::vector<double>{3, -4})) << driver;
    }
}

// OGR's SQLite dialect types a query's column after the field of its table that has the column's name in the query:
// reals named after an integer field would read as whole numbers, and are refused instead; other names read them.
TEST(GdalSources, RealsThatOgrWouldReadAsWholeNumbersAreRefused) {
    TempFolder folder;
    GDALDatasetH source = CreateOgrSource(folder / "q.gpkg", "GPKG");
    AddLayer(source, "pts", wkbPoint, {{"n", OFTInteger}, {"r", OFTReal}},
             {{"POINT (1 2)", {"3", "1.5"}}, {"POINT (3 4)", {"-4", "2.25"}}});
    GDALClose(source);
    ScriptModel script(folder);
    script.Load(
        "container Src: StorageName = \"" + (folder / "q.gpkg") +
        "\", StorageType = \"gdal.vect\" {\n"
        " unit<UInt32> Named: SqlString = \"SELECT r AS n FROM pts\" { attribute<Float64> n; }\n"
        " unit<UInt32> Texts: SqlString = \"SELECT r AS n FROM pts\" { attribute<String> n; }\n"
        " unit<UInt32> Closed: SqlString = \"SELECT r AS n FROM pts ; \" { attribute<Float64> n; }\n"
        " unit<UInt32> Remark: SqlString = \"SELECT r AS n FROM pts -- the reals\" { attribute<Float64> n; }\n"
        " unit<UInt32> Closing: SqlString = \"SELECT r AS n, '--' AS s FROM pts; -- the reals\" { attribute<Float64> "
        "n; }\n"
        " unit<UInt32> ClosedTwice: SqlString = \"SELECT r AS x, n AS x FROM pts;\" { attribute<Float64> x; "
        "}\n"
        " unit<UInt32> Other: SqlString = \"SELECT r AS x, n AS r FROM pts\" { attribute<Float64> x; "
        "attribute<Float64> r; }\n}\n");
    // a query closed by a semicolon or a comment is looked at as any other
    for (const char* item : {"Src/Named/n", "Src/Texts/n", "Src/Closed/n", "Src/Remark/n", "Src/Closing/n"}) {
        const std::string failure = script.Failure(item);
        EXPECT_NE(failure.find("holds reals, which OGR reads as whole numbers"), std::string::npos)
            << item << ": " << failure;
    }
    EXPECT_NE(script.Failure("Src/ClosedTwice/x").find("the query gives more than one column named"), std::string::npos)
        << script.Failure("Src/ClosedTwice/x");
    EXPECT_EQ(script.Values("Src/Other/x"), (std::vector<double>{1.5, 2.25}));
    EXPECT_EQ(script.Values("Src/Other/r"), (std::vector<double>{3, -4}));
}
