// The extent that a new map of polygons or arcs zooms to, driven through the main window as a user does: corners
// and vertices without a position are left out of it, as they are for points.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/map/ViewPort.h"

namespace kel::test {
namespace {

// A field of two squares side by side whose fourth corner has no position, and a road across the north with a
// vertex without a position halfway.
// clang-format off
const char* const ExtentModel = R"kel(container feModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Corners: nrofrows = 5 {
    attribute<World> At: [{200, 200}, {200, 600}, {400, 600}, null, {200, 200}];
    attribute<Fields> Field: Expr = "value(id(Corners) * 0, Fields)";
    attribute<UInt32> Rank: Expr = "id(Corners)";
  }
  unit<UInt32> Fields: nrofrows = 1 {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Field, Corners/Rank)";
  }
  unit<UInt32> Bends: nrofrows = 3 {
    attribute<World> At: [{700, 300}, null, {700, 800}];
    attribute<Roads> Road: Expr = "value(id(Bends) * 0, Roads)";
    attribute<UInt32> Rank: Expr = "id(Bends)";
  }
  unit<UInt32> Roads: nrofrows = 1 {
    attribute<World> Line (arc): Expr = "points2sequence(Bends/At, Bends/Road, Bends/Rank)";
  }
}
)kel";
// clang-format on

class FeatureExtentJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("cfg/feModel.kel", ExtentModel))) << Failures();
    }
};

// One undefined corner zoomed the map out to the undefined coordinates, ten kilometres away, and left the field a
// speck in a corner; the map now takes in the defined points only, with a small margin.
TEST_F(FeatureExtentJourneysTest, PointsWithoutAPositionAreLeftOutOfTheExtentOfPolygonsAndArcs) {
    Start();
    struct Case {
        const char* item;
        DRect defined;
    };
    for (const Case& c :
         {Case{"Fields/Shape", {{200, 200}, {400, 600}}}, Case{"Roads/Line", {{700, 300}, {700, 800}}}}) {
        SCOPED_TRACE(c.item);
        KelControl* map = OpenMap(c.item);
        ASSERT_TRUE(map && map->View()) << Failures();
        SavePicture(map, c.item[0] == 'F' ? "field" : "road");
        const WorldRect full = PortOf(map).CalcFullWorldRect();
        EXPECT_TRUE(full.first.first > 0 && full.first.first <= c.defined.first.first) << full.first.first;
        EXPECT_TRUE(full.first.second > 0 && full.first.second <= c.defined.first.second) << full.first.second;
        EXPECT_TRUE(full.second.first >= c.defined.second.first && full.second.first < 1000) << full.second.first;
        EXPECT_TRUE(full.second.second >= c.defined.second.second && full.second.second < 1000) << full.second.second;
        // The defined corners are in sight and take more than half the width of the map.
        const QRect port = PortOf(map).GetAbsDeviceRect();
        const QPoint a = At(map, c.defined.first), b = At(map, c.defined.second);
        EXPECT_TRUE(port.contains(a) && port.contains(b));
        EXPECT_GT(std::abs(b.x() - a.x()), port.width() / 2);
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
