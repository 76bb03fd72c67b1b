// point_in_polygon and connect from a script, with points and polygons in units that a projection ties together:
// each point is looked up where it lies in the other's coordinates, as a map draws the two, and not by the bare
// numbers of its own unit; units that no projection ties together are refused instead of compared number for
// number.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

// Local coordinates times 2 plus 100 give World: Local (-47, -47) lies at World (6, 6), Local (5, 5) at (110, 110).
// Other is a unit of its own.
const char* const c_Model =
    "unit<DPoint> World;\n"
    "unit<DPoint> Local: Expr = \"gridset(World, point(2.0, 2.0, World), point(100.0, 100.0, World), DPoint)\";\n"
    "unit<FPoint> LocalF: Expr = \"gridset(World, point(2.0, 2.0, World), point(100.0, 100.0, World), FPoint)\";\n"
    "unit<FPoint> WorldF: Expr = \"gridset(World, point(1.0, 1.0, World), point(0.0, 0.0, World), FPoint)\";\n"
    "unit<DPoint> Other;\n"
    "unit<UInt32> Corners: nrofrows = 5 {\n"
    "  attribute<World> At: [{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}];\n"
    "  attribute<Local> InLocal: [{-50, -50}, {-50, -45}, {-45, -45}, {-45, -50}, {-50, -50}];\n"
    "  attribute<UInt32> Shape: [0, 0, 0, 0, 0];\n"
    "  attribute<UInt32> Rank: [0, 1, 2, 3, 4];\n"
    "}\n"
    "unit<UInt32> Field: nrofrows = 1 {\n"
    "  attribute<World> Geometry (polygon): Expr = \"points2sequence(Corners/At, value(Corners/Shape, Field), "
    "Corners/Rank)\";\n"
    "  attribute<Local> LocalGeometry (polygon): Expr = \"points2sequence(Corners/InLocal, value(Corners/Shape, "
    "Field), Corners/Rank)\";\n"
    "}\n"
    "unit<UInt32> Wells: nrofrows = 4 {\n"
    "  attribute<Local> At: [{5, 5}, {-47, -47}, null, {-44, -47}];\n"
    "  attribute<World> AtWorld: [{110, 110}, {6, 6}, null, {12, 6}];\n"
    "  attribute<Other> AtOther: [{110, 110}, {6, 6}, null, {12, 6}];\n"
    "  attribute<LocalF> AtF: Expr = \"FPoint(At)\";\n"
    "  attribute<FPoint> AtPlain: Expr = \"FPoint(At)\";\n"
    "  attribute<Field> PlainInLocal: Expr = \"point_in_polygon(AtPlain, convert(Field/LocalGeometry, LocalF))\";\n"
    "  attribute<Field> LocalInWorld: Expr = \"point_in_polygon(At, Field/Geometry)\";\n"
    "  attribute<Field> WorldInLocal: Expr = \"point_in_polygon(AtWorld, Field/LocalGeometry)\";\n"
    "  attribute<Field> LocalInLocal: Expr = \"point_in_polygon(At, Field/LocalGeometry)\";\n"
    "  attribute<Field> FloatInWorld: Expr = \"point_in_polygon(AtF, convert(Field/Geometry, WorldF))\";\n"
    "  attribute<Field> OtherInWorld: Expr = \"point_in_polygon(AtOther, Field/Geometry)\";\n"
    "  attribute<Field> LocalInOther: Expr = \"point_in_polygon(At, convert(Field/Geometry, Other))\";\n"
    "}\n";

TEST(ProjectedUnitsScript, PointsAreLookedUpInPolygonsWhereTheirProjectionPutsThem) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    model.Load(c_Model);
    // The second well lies in the field and the fourth does not (World (12, 6)); the first lies far beyond it,
    // although its own numbers (5, 5) fall inside the field's.
    const std::vector<double> inside = {-9999, 0, -9999, -9999};
    for (const char* path : {"Wells/LocalInWorld", "Wells/WorldInLocal", "Wells/LocalInLocal", "Wells/FloatInWorld"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(model.Values(path), inside) << model.Failure(path);
    }
    // Units without any projection hold their coordinates as the same numbers, and so does the default unit of a
    // type, which names no coordinates: its numbers are taken as they stand.
    EXPECT_EQ(model.Values("Wells/OtherInWorld"), inside);
    EXPECT_EQ(model.Values("Wells/PlainInLocal"), inside) << model.Failure("Wells/PlainInLocal");
    // A projected unit against one that no projection reaches is refused.
    const std::string refused = model.Failure("Wells/LocalInOther");
    EXPECT_THAT(refused, testing::HasSubstr("incompatible with ProjectionBase")) << refused;
}

TEST(ProjectedUnitsScript, TheNearestDestinationIsFoundWhereTheProjectionsPutTheSources) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    // Local (1, 1) lies at World (102, 102), next to the second destination; Local (-49, -49) at World (2, 2).
    model.Load("unit<DPoint> World;\n"
               "unit<DPoint> Local: Expr = \"gridset(World, point(2.0, 2.0, World), point(100.0, 100.0, World), "
               "DPoint)\";\n"
               "unit<DPoint> Other;\n"
               "unit<UInt32> Dst: nrofrows = 2 {\n"
               "  attribute<World> At: [{0, 0}, {100, 100}];\n"
               "  attribute<Other> AtOther: [{0, 0}, {100, 100}];\n"
               "}\n"
               "unit<UInt32> Src: nrofrows = 3 {\n"
               "  attribute<Local> At: [{1, 1}, {-49, -49}, null];\n"
               "  attribute<World> AtWorld: [{1, 1}, {98, 97}, null];\n"
               "  attribute<Dst> Nearest: Expr = \"connect(Dst/At, At)\";\n"
               "  attribute<Dst> NearestInWorld: Expr = \"connect(Dst/At, AtWorld)\";\n"
               "  attribute<Dst> NearestInOther: Expr = \"connect(Dst/AtOther, At)\";\n"
               "}\n");
    EXPECT_EQ(model.Values("Src/Nearest"), (std::vector<double>{1, 0, -9999})) << model.Failure("Src/Nearest");
    EXPECT_EQ(model.Values("Src/NearestInWorld"), (std::vector<double>{0, 1, -9999}));
    const std::string refused = model.Failure("Src/NearestInOther");
    EXPECT_THAT(refused, testing::HasSubstr("incompatible with ProjectionBase")) << refused;
}

TEST(ProjectedUnitsScript, PointsJoinArcsWhereTheProjectionsPutThem) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    // Local (-45, -25) lies at World (10, 50): 10 above the middle of the arc from (0, 0) to (0, 100).
    model.Load(
        "unit<DPoint> World;\n"
        "unit<DPoint> Local: Expr = \"gridset(World, point(2.0, 2.0, World), point(100.0, 100.0, World), "
        "DPoint)\";\n"
        "unit<UInt32> Ends: nrofrows = 2 {\n"
        "  attribute<World> At: [{0, 0}, {0, 100}];\n"
        "  attribute<UInt32> Arc: [0, 0];\n"
        "  attribute<UInt32> Rank: [0, 1];\n"
        "}\n"
        "unit<UInt32> Roads: nrofrows = 1 {\n"
        "  attribute<World> Line (arc): Expr = \"points2sequence(Ends/At, value(Ends/Arc, Roads), Ends/Rank)\";\n"
        "}\n"
        "unit<UInt32> Houses: nrofrows = 1 {\n"
        "  attribute<Local> At: [{-45, -25}];\n"
        "}\n"
        "container Info: Expr = \"connect_info(Roads/Line, Houses/At)\";\n"
        "unit<UInt32> Network: Expr = \"connect(Roads/Line, Houses/At)\";\n");
    EXPECT_EQ(model.Values("Info/dist"), std::vector<double>{10}) << model.Failure("Info/dist");
    // The cut point in the houses' own coordinates: World (0, 50).
    EXPECT_EQ(model.Texts("Info/CutPoint"), std::vector<std::string>{"{-50, -25}"});
    // The two halves of the road and, between them, the connection from the house at World (10, 50).
    EXPECT_EQ(model.Texts("Network/UnionData"),
              (std::vector<std::string>{"{2: {0, 0} {0, 50}}", "{2: {10, 50} {0, 50}}", "{2: {0, 50} {0, 100}}"}))
        << model.Failure("Network/UnionData");
}

} // namespace
} // namespace kel::test
