// Maps of polygons and arcs driven through the main window as a user does: the extent that a new map zooms to,
// where corners and vertices without a position are left out as they are for points, and a map of labels stored
// with the desktop and opened again.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/map/ViewPort.h"

namespace kel::test {
namespace {

// A field whose fourth corner has no position, and two roads across the north, one with a vertex without a position
// halfway, also in a domain of one road per tile.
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
  unit<UInt32> Bends: nrofrows = 5 {
    attribute<World> At: [{700, 300}, null, {700, 800}, {800, 300}, {800, 800}];
    attribute<Roads> Road: [0, 0, 0, 1, 1];
    attribute<UInt32> Rank: [0, 1, 2, 0, 1];
  }
  unit<UInt32> Roads: nrofrows = 2 {
    attribute<World> Line (arc): Expr = "points2sequence(Bends/At, Bends/Road, Bends/Rank)";
  }
  unit<UInt32> TiledRoads: Expr = "TiledUnit(convert(1, Roads))" {
    attribute<World> Line (arc): Expr = "lookup(convert(id(TiledRoads), Roads), Roads/Line)";
  }
}
)kel";
/// Two plots with a name each and a fill colour of their own, which the map of their names finds as well.
const char* const LabelModel = R"kel(container flModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Corners: nrofrows = 8 {
    attribute<World> At: [{100, 100}, {100, 400}, {400, 400}, {400, 100}, {500, 500}, {500, 900}, {900, 900}, {900, 500}];
    attribute<Plots> Plot: Expr = "value(id(Corners) / 4, Plots)";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt32> Plots: nrofrows = 2, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Plot, Corners/Rank)";
    attribute<String> Name: ['west', 'east'];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 0, 255)];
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
    for (const Case& c : {Case{"Fields/Shape", {{200, 200}, {400, 600}}}, Case{"Roads/Line", {{700, 300}, {800, 800}}},
                          Case{"TiledRoads/Line", {{700, 300}, {800, 800}}}}) {
        SCOPED_TRACE(c.item);
        KelControl* map = OpenMap(c.item);
        ASSERT_TRUE(map && map->View()) << Failures();
        SavePicture(map, QString(c.item).replace('/', '-').toUtf8().constData());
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

// A map of the plots' names shows the names; saved with the desktop and opened again it shows them still, and it
// fills no plot. It came back as a map of their fill colours, which keeps its labels switched off.
TEST_F(FeatureExtentJourneysTest, AMapOfLabelsComesBackWithItsLabelsFromAStoredDesktop) {
    JourneyTestBase::Start(TracedSettings());
    ASSERT_TRUE(Open(Write("cfg/flModel.kel", LabelModel))) << Failures();
    m_Window->resize(1400, 900);
    KelControl* map = OpenMap("Plots/Name");
    ASSERT_TRUE(map && map->View()) << Failures();
    auto shown = [&](KelControl* frame) {
        const DPoint west(250, 250), east(700, 700);
        EXPECT_GT(InkAround(frame, west), 3) << "the name of the west plot";
        EXPECT_GT(InkAround(frame, east), 3) << "the name of the east plot";
        EXPECT_EQ(Pixel(frame, At(frame, DPoint(150, 150))), QColor(Qt::white)) << "the west plot is not filled";
    };
    shown(map);
    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();
    ASSERT_TRUE(m_Window->Root()) << Failures();
    map = FrameOfStyle(ViewStyle::Map);
    ASSERT_TRUE(map && map->View()) << Failures();
    DrawAll();
    SavePicture(map, "names-again");
    shown(map);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
