// dBase tables and shapefiles read through a script at their edges: tables without records, as GDAL writes them,
// and files whose counts do not fit, which fail the item with the file and the record named.
#include "support/ScriptModel.h"

#include "formats/FormatTestSupport.h"
#include "formats/ShapeFileBytes.h"

#include "formats/shp/ShpImp.h"

#include <gdal.h>
#include <ogr_api.h>

#include <cfloat>
#include <cstring>

using namespace kel;
using namespace kel::test;

namespace {

/// A layer of no features with a number column POP and a text column NAME, written by GDAL's shapefile driver: a
/// table alone for a .dbf name, else a shapefile of the geometry kind with its table.
void WriteEmptyLayer(const std::string& path, OGRwkbGeometryType kind) {
    GDALAllRegister();
    GDALDatasetH source =
        GDALCreate(GDALGetDriverByName("ESRI Shapefile"), path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(source, nullptr) << path;
    OGRLayerH layer = GDALDatasetCreateLayer(source, "empty", nullptr, kind, nullptr);
    ASSERT_NE(layer, nullptr) << path;
    for (auto [name, type] : {std::pair{"POP", OFTReal}, std::pair{"NAME", OFTString}}) {
        OGRFieldDefnH field = OGR_Fld_Create(name, type);
        EXPECT_EQ(OGR_L_CreateField(layer, field, true), OGRERR_NONE);
        OGR_Fld_Destroy(field);
    }
    GDALClose(source);
}

/// The number of features that GDAL reads from a vector file.
GIntBig GdalFeatureCount(const std::string& path) {
    GDALDatasetH source = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    EXPECT_NE(source, nullptr) << path;
    if (!source)
        return -1;
    const GIntBig count = OGR_L_GetFeatureCount(GDALDatasetGetLayer(source, 0), true);
    GDALClose(source);
    return count;
}

// A table of no records is a table: its unit counts 0, every column is empty and sums to 0; so is the table of a
// shapefile of no shapes, whose shapes are none. Written back, an empty set of shapes is a file that GDAL reads.
TEST(EmptyTables, ATableWithoutRecordsHasEmptyColumns) {
    TempFolder folder;
    WriteEmptyLayer(folder / "empty.dbf", wkbNone);
    WriteEmptyLayer(folder / "shapes.shp", wkbPolygon);
    ASSERT_EQ(ReadAll(folder / "empty.dbf").size(), 32u + 2 * 32 + 2) << "GDAL wrote another table";
    ScriptModel script(folder);
    script.Load("unit<UInt32> T: StorageName = \"" + (folder / "empty.dbf") +
                "\";\nparameter<Float64> S: Expr = \"sum(Float64(T/POP))\";\n"
                "parameter<UInt32> Named: Expr = \"sum(UInt32(strlen(T/NAME)))\";\n"
                "unit<UInt32> Shapes: StorageName = \"" +
                (folder / "shapes.shp") +
                "\" { attribute<DPoint> PolyData (polygon); }\n"
                "unit<UInt32> ShapeTable: StorageName = \"" +
                (folder / "shapes.dbf") +
                "\";\nparameter<Float64> ShapeSum: Expr = \"sum(Float64(ShapeTable/POP))\";\n"
                "attribute<DPoint> Copy (polygon, Shapes): Expr = \"Shapes/PolyData\", StorageName = \"" +
                (folder / "copy.shp") + "\";\n");
    EXPECT_EQ(script.Count("T"), 0u);
    EXPECT_EQ(script.Values("S"), (std::vector<double>{0}));
    EXPECT_EQ(script.Values("Named"), (std::vector<double>{0}));
    EXPECT_EQ(script.Failure("T/NAME"), "");
    EXPECT_EQ(script.Count("Shapes"), 0u);
    EXPECT_EQ(script.Values("ShapeSum"), (std::vector<double>{0}));
    EXPECT_EQ(script.Failure("Shapes/PolyData"), "");
    EXPECT_TRUE(script.Texts("Shapes/PolyData").empty());
    ASSERT_EQ(script.Update("Copy"), "");
    script.Close();
    const std::string copy = ReadAll(folder / "copy.shp");
    ASSERT_EQ(copy.size(), 100u);
    double box[4];
    std::memcpy(box, copy.data() + 36, sizeof box);
    EXPECT_EQ(box[0], DBL_MAX);
    EXPECT_EQ(box[2], -DBL_MAX);
    EXPECT_EQ(GdalFeatureCount(folder / "copy.shp"), 0);
}

// An empty file read as a text is the empty text, of no length.
TEST(EmptyTables, AnEmptyTextFileIsTheEmptyText) {
    TempFolder folder;
    folder.Write("empty.txt", "");
    ScriptModel script(folder);
    script.Load("parameter<String> Notes: StorageName = \"" + (folder / "empty.txt") +
                "\", StorageType = \"str\";\nparameter<UInt32> Length: Expr = \"strlen(Notes)\";\n");
    EXPECT_EQ(script.Texts("Notes"), (std::vector<std::string>{""}));
    EXPECT_EQ(script.Values("Length"), (std::vector<double>{0}));
}

// A count that does not fit its record's content length, or a record out of turn, fails the attribute with the
// file and the record named; so does a dBase header one byte short.
TEST(DamagedTables, CountsThatDoNotFitFailTheItemWithTheFileNamed) {
    using namespace shapefile;
    TempFolder folder;
    const std::string ring = Parts(5, {0}, {0, 0, 0, 1, 1, 1, 0, 0});
    struct Case {
        const char* file;
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"numbered.shp", Main(5, {ring}, {0}), "record 1 is numbered 0"},
        {"skipped.shp", Main(5, {ring, ring}, {1, 3}), "record 2 is numbered 3"},
        {"noparts.shp", Main(5, {ring, Parts(5, {}, {0, 0, 1, 1})}), "record 2 has 2 points but no parts"},
        {"fewer.shp", Main(5, {Parts(5, {0}, {0, 0, 0, 1, 1, 1, 0, 0}, 3)}),
         "record 1 gives 1 parts and 3 points, which do not fill its 112 bytes"},
        {"highbits.shp", Main(5, {Parts(std::int32_t(0xFF000005), {0}, {0, 0, 1, 1, 0, 0})}),
         "record 1 has shape type -16777211"},
    };
    std::string model;
    for (const Case& c : cases) {
        folder.Write(c.file, c.bytes);
        model += "unit<UInt32> " + std::string(c.file, std::strchr(c.file, '.')) + ": StorageName = \"" +
                 (folder / c.file) + "\" { attribute<DPoint> PolyData (polygon); }\n";
    }
    // One byte short of its description and terminator, the header would shift every record by a byte.
    std::string table(32 + 32 + 1, '\0');
    table[0] = 3;
    table[4] = 1;  // one record
    table[8] = 64; // one short of 65
    table[10] = 4; // the deletion flag and a field of 3
    std::memcpy(&table[32], "POP", 3);
    table[43] = 'N';
    table[48] = 3;
    table[64] = '\r';
    folder.Write("short.dbf", table + "  12");
    model += "unit<UInt32> Short: StorageName = \"" + (folder / "short.dbf") +
             "\" { attribute<Int32> POP; }\nparameter<Int32> ShortSum: Expr = \"sum(Short/POP)\";\n";
    ScriptModel script(folder);
    script.Load(model);
    for (const Case& c : cases) {
        const std::string name(c.file, std::strchr(c.file, '.'));
        const std::string error = script.Failure((name + "/PolyData").c_str());
        EXPECT_NE(error.find((folder / c.file) + ": " + c.error), std::string::npos) << c.file << ": " << error;
    }
    const std::string error = script.Failure("ShortSum");
    EXPECT_NE(error.find((folder / "short.dbf") + ": the header of 64 bytes"), std::string::npos) << error;
    EXPECT_NE(error.find("((m_HeaderSize - 1) % DBF_HEADER_BLOCK_SIZE) == 0"), std::string::npos) << error;
}

// The index header counts the shapes: a main file of more records gives only the counted ones, one of fewer fails
// the shapes, naming the file.
TEST(DamagedTables, TheIndexHeaderCountsTheShapes) {
    using namespace shapefile;
    TempFolder folder;
    const std::string ring = Parts(5, {0}, {0, 0, 0, 1, 1, 1, 0, 0});
    for (const char* name : {"more", "fewer"})
        folder.Write(std::string(name) + ".shp", Main(5, {ring, ring, ring}));
    folder.Write("more.shx", Index(5, 2, 2));
    folder.Write("fewer.shx", Index(5, 4, 4));
    ScriptModel script(folder);
    script.Load("unit<UInt32> More: StorageName = \"" + (folder / "more.shp") +
                "\" { attribute<DPoint> PolyData (polygon); }\nunit<UInt32> Fewer: StorageName = \"" +
                (folder / "fewer.shp") + "\" { attribute<DPoint> PolyData (polygon); }\n");
    EXPECT_EQ(script.Count("More"), 2u);
    EXPECT_EQ(script.Texts("More/PolyData"), (std::vector<std::string>(2, "{4: {0, 0} {1, 0} {1, 1} {0, 0}}")));
    EXPECT_EQ(script.Count("Fewer"), 4u);
    const std::string error = script.Failure("Fewer/PolyData");
    EXPECT_NE(error.find((folder / "fewer.shp") + ": holds 3 shapes, fewer than the 4"), std::string::npos) << error;
}

// Each record of a file of shapes is read by its own shape type, an arc in a file of polygons too; a file of points
// holds points and null shapes only, and a header without a shape type is refused.
TEST(DamagedTables, RecordsAreReadByTheirOwnTypeAndPointFilesHoldPointsOnly) {
    using namespace shapefile;
    TempFolder folder;
    folder.Write("mixed.shp", Main(5, {Parts(5, {0}, {0, 0, 0, 1, 1, 1, 0, 0}), Parts(3, {0}, {5, 6, 7, 8})}));
    folder.Write("nullpoint.shp", Main(1, {OnePoint(1, 2), std::string(4, '\0')}));
    folder.Write("notype.shp", Main(0, {std::string(4, '\0')}));
    ScriptModel script(folder);
    script.Load("unit<UInt32> Mixed: StorageName = \"" + (folder / "mixed.shp") +
                "\" { attribute<DPoint> PolyData (polygon); }\n"
                "unit<UInt32> NullPoint: StorageName = \"" +
                (folder / "nullpoint.shp") +
                "\" { attribute<DPoint> PointData; }\n"
                "unit<UInt32> NoType: StorageName = \"" +
                (folder / "notype.shp") + "\" { attribute<DPoint> PolyData (polygon); }\n");
    EXPECT_EQ(script.Texts("Mixed/PolyData"),
              (std::vector<std::string>{"{4: {0, 0} {1, 0} {1, 1} {0, 0}}", "{2: {6, 5} {8, 7}}"}));
    // A null shape in a file of points, as other programs write a feature without a place, is an undefined point.
    EXPECT_EQ(script.Texts("NullPoint/PointData"), (std::vector<std::string>{"{2, 1}", "{null, null}"}))
        << script.TakeErrors();
    const std::string noType = script.Failure("NoType/PolyData");
    EXPECT_NE(noType.find("ShapeType 0 in ShapeFile '" + (folder / "notype.shp") + "' is not supported"),
              std::string::npos)
        << noType;
}

} // namespace
