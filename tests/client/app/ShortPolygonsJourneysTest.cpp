// Polygons of fewer than three points beside ordinary ones, as a map of their names shows them.
#include "MapJourneySupport.h"

#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
/// Two squares, a plot of one point, one of two points and one of none.
const char* const ShortPlotsModel = R"kel(container spModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Corners: nrofrows = 11 {
    attribute<World> At: [{100, 100}, {100, 400}, {400, 400}, {400, 100}, {600, 600}, {600, 900}, {900, 900}, {900, 600}, {500, 500}, {500, 100}, {520, 300}];
    attribute<Plots> Plot: [0, 0, 0, 0, 1, 1, 1, 1, 2, 3, 3];
    attribute<UInt32> Rank: [0, 1, 2, 3, 0, 1, 2, 3, 0, 0, 1];
  }
  unit<UInt32> Plots: nrofrows = 5, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Plot, Corners/Rank)";
    attribute<String> Name: ['a', 'b', 'c', 'd', 'e'];
  }
}
)kel";
// clang-format on

class ShortPolygonsJourneysTest : public MapJourneyTest {};

// The squares are filled, outlined and labelled; the plot of one point, the one of two points and the one of none
// leave the map white where they lie, without a fill, an outline or a label, and the map draws without complaint.
TEST_F(ShortPolygonsJourneysTest, PolygonsOfFewerThanThreePointsLeaveNoMark) {
    ASSERT_TRUE(OpenMapWorkbench("spModel.kel", ShortPlotsModel)) << Failures();
    KelControl* map = OpenMap("Plots/Name");
    ASSERT_TRUE(map && map->View()) << Failures();
    DrawAll();
    SavePicture(map, "short-plots");
    EXPECT_GT(InkAround(map, DPoint(250, 250)), 0) << "label a";
    EXPECT_GT(InkAround(map, DPoint(750, 750)), 0) << "label b";
    const QColor white(255, 255, 255);
    const auto marked = [&](const QColor& p) { return p != white; };
    EXPECT_EQ(PixelsAround(map, DPoint(500, 500), 4, 4, marked), 0) << "the plot of one point";
    EXPECT_EQ(PixelsAround(map, DPoint(510, 200), 4, 4, marked), 0) << "the middle of the plot of two points";
    EXPECT_EQ(PixelsAround(map, DPoint(500, 100), 4, 4, marked), 0) << "an end of the plot of two points";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
