// A shapefile written by one run of a script and read by the next: the attribute that holds its shapes, whatever
// its name, stays the one item of the file, and a calculated attribute beside the shapes that the file gives does
// not replace them.
#include "support/ScriptModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel::test;

namespace {

const char* const c_Units = "unit<DPoint> World: Range = \"[{0, 0}, {1000, 1000})\";\n"
                            "unit<UInt32> V: nrofrows = 8;\n"
                            "attribute<World> XY (V): [ {0, 0}, {0, 10}, {10, 10}, {0, 0}, {20, 20}, {20, 30}, "
                            "{30, 30}, {20, 20} ];\n"
                            "attribute<UInt32> Nr (V): [ 0, 0, 0, 0, 1, 1, 1, 1 ];\n"
                            "attribute<UInt32> Ord (V): [ 0, 1, 2, 3, 0, 1, 2, 3 ];\n";

// Holders of points and of arcs whose attributes are not named PointData or PolyData: a later run found the file
// and added such an attribute beside them, which then read the file that the declared one wrote.
TEST(ShapefileRuns, AShapeAttributeOfAnyNameIsTheFilesOnEveryRun) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    auto model = [&](const std::string& scale) {
        auto rule = [&](const std::string& expr) { return scale.empty() ? ";" : ": Expr = \"" + expr + "\";"; };
        return std::string(c_Units) + "unit<UInt32> S: StorageName = \"" + (folder / "s.shp") + "\"" +
               (scale.empty() ? "" : ", nrofrows = 3") + " {\n    attribute<World> geometry" +
               rule("point(Float64(id(S)) * " + scale + ", Float64(id(S)) + 5.0, World)") +
               "\n}\nunit<UInt32> Q: StorageName = \"" + (folder / "q.shp") + "\"" +
               (scale.empty() ? "" : ", nrofrows = 2") + " {\n    attribute<World> Lines (arc)" +
               rule("points2sequence(XY, value(Nr, Q), Ord)") + "\n}\n";
    };
    const std::vector<std::string> lines{"{4: {0, 0} {0, 10} {10, 10} {0, 0}}",
                                         "{4: {20, 20} {20, 30} {30, 30} {20, 20}}"};
    // The first run writes the files, the second finds them and writes them again; the third reads them.
    for (const char* scale : {"10.0", "10.0", ""}) {
        ScriptModel script(folder);
        script.Load(model(scale));
        EXPECT_EQ(script.Update("S"), "") << "scale " << scale;
        EXPECT_EQ(script.Update("Q"), "") << "scale " << scale;
        EXPECT_EQ(script.Children("S"), std::vector<std::string>{"geometry"}) << "scale " << scale;
        EXPECT_EQ(script.Children("Q"), std::vector<std::string>{"Lines"}) << "scale " << scale;
        EXPECT_EQ(script.Texts("S/geometry"), (std::vector<std::string>{"{0, 5}", "{10, 6}", "{20, 7}"}))
            << "scale " << scale;
        EXPECT_EQ(script.Texts("Q/Lines"), lines) << "scale " << scale;
    }
    // Points in a container inside the holder were written on the first run, and a later run added PointData
    // beside them; they are refused on every run.
    for (int run = 0; run != 2; ++run) {
        ScriptModel script(folder);
        script.Load(std::string(c_Units) + "unit<UInt32> N: StorageName = \"" + (folder / "n.shp") +
                    "\", nrofrows = 2 {\n    container Sub { attribute<World> PointData (N): Expr = \"point(" +
                    "Float64(id(N)), 1.0, World)\"; }\n}\n");
        const std::string refused = script.Update("N/Sub/PointData");
        EXPECT_NE(refused.find((folder / "n.shp") + " holds the shapes of /N or of an attribute right below it only; " +
                               "/N/Sub/PointData is not stored in it"),
                  std::string::npos)
            << "run " << run << ": " << refused;
        EXPECT_FALSE(folder.Exists("n.shp")) << "run " << run;
        EXPECT_EQ(script.Children("N"), std::vector<std::string>{"Sub"}) << "run " << run;
    }
    // A changed rule is written over the file, and read back from it by the next run.
    for (const char* scale : {"20.0", ""}) {
        ScriptModel script(folder);
        script.Load(model(scale));
        EXPECT_EQ(script.Update("S"), "") << "scale " << scale;
        EXPECT_EQ(script.Children("S"), std::vector<std::string>{"geometry"}) << "scale " << scale;
        EXPECT_EQ(script.Texts("S/geometry"), (std::vector<std::string>{"{0, 5}", "{20, 6}", "{40, 7}"}))
            << "scale " << scale;
    }
}

// The centres of the polygons of a file, calculated below its holder, were written over the file as points: the
// polygons were lost while the update said done, and every later run failed on a file of points.
TEST(ShapefileRuns, ACalculatedAttributeBesideTheFilesShapesDoesNotReplaceThem) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    {
        ScriptModel script(folder);
        script.Load(std::string(c_Units) + "attribute<World> Shapes (polygon, One): Expr = \"points2sequence(XY, " +
                    "value(Nr, One), Ord)\", StorageName = \"" + (folder / "p.shp") +
                    "\";\nunit<UInt32> One: nrofrows = 2;\n");
        ASSERT_EQ(script.Update("Shapes"), "");
    }
    const std::string polygons = folder.Read("p.shp"), index = folder.Read("p.shx");
    for (int run = 0; run != 2; ++run) {
        ScriptModel script(folder);
        script.Load(std::string(c_Units) + "unit<UInt32> P: StorageName = \"" + (folder / "p.shp") +
                    "\" {\n    attribute<World> Mid: Expr = \"centroid(PolyData)\";\n"
                    "    attribute<Int32> Code: Expr = \"Int32(id(P))\";\n}\n");
        const std::string refused = script.Update("P/Mid");
        EXPECT_NE(refused.find((folder / "p.shp") + " holds the shapes of /P/PolyData only; /P/Mid is "
                                                    "not stored in it"),
                  std::string::npos)
            << refused;
        // An attribute that is no shape has no place in the file either.
        const std::string code = script.Update("P/Code");
        EXPECT_NE(code.find("WriteDataItem not implemented for data with ValuesUnitType: Int32"), std::string::npos)
            << code;
        EXPECT_EQ(script.Texts("P/PolyData"), (std::vector<std::string>{"{4: {0, 0} {0, 10} {10, 10} {0, 0}}",
                                                                        "{4: {20, 20} {20, 30} {30, 30} {20, 20}}"}))
            << "run " << run;
        EXPECT_EQ(script.Children("P"), (std::vector<std::string>{"Mid", "Code", "ShapeRange", "PolyData"}))
            << "run " << run;
    }
    EXPECT_EQ(folder.Read("p.shp"), polygons);
    EXPECT_EQ(folder.Read("p.shx"), index);
}

} // namespace

namespace {

// A point that the model leaves undefined is written as a null shape, which other programs take for a feature
// without a place rather than for a point at -9999, and the next run reads it as undefined again.
TEST(ShapefileRuns, AnUndefinedPointIsANullShape) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    const std::string holder = "unit<UInt32> S: StorageName = \"" + (folder / "s.shp") + "\"";
    {
        ScriptModel script(folder);
        script.Load(std::string(c_Units) + holder +
                    ", nrofrows = 3 {\n attribute<World> geometry: Expr = \"id(S) == 1 ? point(Float64(id(S)) / 0.0, "
                    "Float64(id(S)) / 0.0, World) : point(Float64(id(S)), 5.0, World)\";\n}\n");
        ASSERT_EQ(script.Update("S/geometry"), "");
    }
    const std::string written = folder.Read("s.shp");
    ASSERT_EQ(written.size(), 100u + 2 * 28 + 12);
    // record 2: its number, a length of 2 words and shape type 0
    EXPECT_EQ(written.substr(128, 12), std::string("\0\0\0\2\0\0\0\2\0\0\0\0", 12));
    ScriptModel script(folder);
    script.Load(std::string(c_Units) + holder + " {\n attribute<World> geometry;\n}\n");
    EXPECT_EQ(script.Texts("S/geometry"), (std::vector<std::string>{"{0, 5}", "{null, null}", "{2, 5}"}))
        << script.TakeErrors();
}

} // namespace

namespace {

// Points and polygons stored where no file can be made (below a plain file) fail their update with the file named
// in the words of the shapefile storage, then the system's reason; shapes that a shapefile cannot hold keep their
// own reason, since the file itself could have been written.
TEST(ShapefileRuns, AFileThatCannotBeWrittenFailsTheUpdateNamingIt) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    folder.Write("plain");
    const std::string points = folder / "plain/p.shp", polygons = folder / "plain/q.shp";
    ScriptModel script(folder);
    script.Load(std::string(c_Units) + "unit<UInt32> One: nrofrows = 2;\n" +
                "attribute<World> Points (One): Expr = \"point(Float64(id(One)), 1.0, World)\", StorageName = \"" +
                points + "\";\n" +
                "attribute<World> Shapes (polygon, One): Expr = \"points2sequence(XY, value(Nr, One), Ord)\", " +
                "StorageName = \"" + polygons + "\";\n" + "attribute<UInt32> LoneNr (V): [0, 0, 0, 0, 0, 0, 0, 1];\n" +
                "attribute<UInt32> LoneOrd (V): [0, 1, 2, 3, 4, 5, 6, 0];\n" +
                "attribute<World> Open (arc, One): Expr = \"points2sequence(XY, value(LoneNr, One), LoneOrd)\", " +
                "StorageName = \"" + (folder / "plain/o.shp") + "\";\n");
    for (const auto& [item, file] : {std::pair{"Points", points}, std::pair{"Shapes", polygons}}) {
        const std::string failure = script.Update(item);
        EXPECT_NE(failure.find("ShpStorage error: Cannot write to " + file + "\n"), std::string::npos)
            << item << ": " << failure;
        EXPECT_NE(failure.find("Not a directory"), std::string::npos) << item << ": " << failure;
    }
    const std::string refused = script.Update("Open");
    EXPECT_NE(refused.find("element 1 is an arc of one point"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("Cannot write to"), std::string::npos) << refused;
}

} // namespace
