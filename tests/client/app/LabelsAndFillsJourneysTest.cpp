// Where a map puts the label of a polygon, and how it fills polygons, measured in the pixels the user sees.
#include "MapJourneySupport.h"

#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"

#include <QTest>

#include <string>

namespace kel::test {
namespace {

/// A map of one plot: the polygon through the corners, in their order, labelled with the name.
std::string PlotModel(int nrCorners, const char* corners, const char* name) {
    return "container lfModel {\n"
           "  unit<DPoint> World: Expr = \"BaseUnit('m', DPoint)\", Range = \"[{0, 0}, {1000, 1000})\";\n"
           "  unit<UInt32> Corners: nrofrows = " +
           std::to_string(nrCorners) +
           " {\n"
           "    attribute<World> At: [" +
           corners +
           "];\n"
           "    attribute<Plots> Plot: Expr = \"value(id(Corners) * 0, Plots)\";\n"
           "    attribute<UInt32> Rank: Expr = \"id(Corners)\";\n"
           "  }\n"
           "  unit<UInt32> Plots: nrofrows = 1, DialogType = \"map\", DialogData = \"Shape\" {\n"
           "    attribute<World> Shape (polygon): Expr = \"points2sequence(Corners/At, Corners/Plot, Corners/Rank)\";\n"
           "    attribute<String> Name: ['" +
           name +
           "'];\n"
           "  }\n"
           "}\n";
}

/// A U-shaped plot, whose centroid lies outside it.
const std::string ShapesModel =
    PlotModel(8, "{100, 500}, {100, 900}, {500, 900}, {500, 800}, {200, 800}, {200, 600}, {500, 600}, {500, 500}", "u");
/// A square plot with a square hole in its middle, joined to it by a bridge from the plot's first corner to the
/// hole's: its centroid lies in the hole.
const std::string HoleModel = PlotModel(11,
                                        "{900, 100}, {900, 900}, {100, 900}, {100, 100}, {900, 100}, {700, 300}, "
                                        "{300, 300}, {300, 700}, {700, 700}, {700, 300}, {900, 100}",
                                        "h");

class LabelsAndFillsJourneysTest : public MapJourneyTest {
protected:
    void Start(const std::string& model = ShapesModel) {
        ASSERT_TRUE(OpenMapWorkbench("lfModel.kel", model)) << Failures();
    }
};

// A U-shaped plot whose centroid falls in its notch: its label stands on the line that halves its area, halfway
// along the inside of that line, in the right arm, and not on the arm's inner edge.
TEST_F(LabelsAndFillsJourneysTest, TheLabelOfAPolygonWhoseCentroidLiesOutsideStandsInsideItsArm) {
    Start();
    KelControl* map = OpenMap("Plots/Name");
    ASSERT_TRUE(map && map->View()) << Failures();
    DrawAll();
    SavePicture(map, "u-label");
    EXPECT_GT(InkAround(map, DPoint(255, 863)), 3) << "the label on the half-area line";
    EXPECT_EQ(InkAround(map, DPoint(250, 790)), 0) << "nothing at the arm's inner edge";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A plot with a hole in its middle: the label stands on the plot, in the middle of the band beside the hole on the
// line that halves the plot's area, and neither in the hole nor on the hole's corner.
TEST_F(LabelsAndFillsJourneysTest, TheLabelOfAPolygonWithAHoleStandsOnThePolygon) {
    Start(HoleModel);
    KelControl* map = OpenMap("Plots/Name");
    ASSERT_TRUE(map && map->View()) << Failures();
    DrawAll();
    SavePicture(map, "hole-label");
    EXPECT_GT(InkAround(map, DPoint(500, 200)), 3) << "the label beside the hole";
    EXPECT_EQ(InkAround(map, DPoint(700, 300)), 0) << "nothing at the hole's corner";
    EXPECT_EQ(InkAround(map, DPoint(500, 500)), 0) << "nothing in the hole";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
