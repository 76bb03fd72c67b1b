// Where a map puts the label of a polygon, and how it fills polygons, measured in the pixels the user sees.
#include "MapJourneySupport.h"

#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"

#include <QTest>

#include <algorithm>
#include <climits>
#include <cstdlib>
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

/// Three posts on a diagonal, named in capitals that have no descenders, so that the ink of a name ends at its
/// baseline.
const std::string PostsModel =
    "container lfModel {\n"
    "  unit<DPoint> World: Expr = \"BaseUnit('m', DPoint)\", Range = \"[{0, 0}, {100, 100})\";\n"
    "  unit<UInt32> Posts: nrofrows = 3, DialogType = \"map\", DialogData = \"At\" {\n"
    "    attribute<World> At: [{10, 10}, {50, 50}, {90, 90}];\n"
    "    attribute<String> Name: ['H', 'HEH', 'E'];\n"
    "  }\n"
    "}\n";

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

// The name of a post stands on the post: centred across it, with its baseline through the post's row, so that the
// letters rise from that row and none of their ink lies below it.
TEST_F(LabelsAndFillsJourneysTest, ThePostsNameStandsOnThePostWithItsBaselineThroughIt) {
    Start(PostsModel);
    KelControl* map = OpenMap("Posts/Name");
    ASSERT_TRUE(map && map->View()) << Failures();
    DrawAll();
    SavePicture(map, "post-labels");
    // The middle post, far from the others and their names.
    const QPoint at = At(map, DPoint(50, 50));
    const QImage& image = static_cast<DataView*>(map->View())->GetImage();
    int top = INT_MAX, bottom = INT_MIN, left = INT_MAX, right = INT_MIN;
    for (int y = at.y() - 30; y <= at.y() + 30; ++y)
        for (int x = at.x() - 60; x <= at.x() + 60; ++x) {
            if (!image.valid(QPoint(x, y) * image.devicePixelRatio()))
                continue;
            const QColor p = Pixel(map, QPoint(x, y));
            if (p.lightness() < 160 && (p.hslSaturation() < 50 || p.value() < 80)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    ASSERT_LE(top, bottom) << "no name at the post";
    EXPECT_LE(bottom, at.y() + 1) << "the baseline runs through the post";
    EXPECT_LE(top, at.y() - 6) << "the letters rise above the post";
    EXPECT_LE(std::abs((left + right) / 2 - at.x()), 2) << "centred across the post";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
