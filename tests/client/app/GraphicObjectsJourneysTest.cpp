// The objects of a view kept with its desktop, driven through the main window as a user does: layers moved between
// the groups of the legend come back once, where they were put, when the desktop opens again, and a layer of bytes
// keeps the classes that the view made for it.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const ObjectsModel = R"kel(container goModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})", DialogData = "Sites/Kind;Wells/Depth";
  unit<UInt32> Towns: nrofrows = 3 {
    attribute<World> At: [{200, 200}, {500, 500}, {800, 800}];
  }
  unit<UInt32> Sites: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{300, 700}, {700, 300}, {500, 800}];
    attribute<Float32> Size: [1, 2, 3];
    attribute<UInt8> Kind: [1, 2, 3];
  }
  unit<UInt32> Wells: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{100, 900}, {900, 100}];
    attribute<Float32> Depth: [1.5, 7];
  }
}
)kel";
// clang-format on

class GraphicObjectsJourneysTest : public MapJourneyTest {
protected:
    void Start() { ASSERT_TRUE(OpenMapWorkbench("cfg/goModel.kel", ObjectsModel)) << Failures(); }
    KelControl* Map() { return FrameOfStyle(ViewStyle::Map); }
};

// The wells dragged out of the background group onto the map, the desktop stored and opened again, in the same
// session and in a new one: the wells come back once, on top of the towns, and the group keeps only the sites.
TEST_F(GraphicObjectsJourneysTest, ALayerMovedOutOfItsGroupComesBackOnceWhereItWasPut) {
    Start();
    NewDesktop("Maps");
    DrawAll();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    ASSERT_EQ(Order(PortOf(map).GetLayerSet()).join(';'), "Background(Kind,Depth);At");
    DragTheWellsOutOfTheirGroup(map);
    const QString moved = "Background(Kind);At;Depth";
    ASSERT_EQ(Order(PortOf(map).GetLayerSet()).join(';'), moved);
    ChooseMenu({"&File", "Save Desktop to &File"});

    OpenDesktop("Maps");
    map = Map();
    ASSERT_TRUE(map && map->View()) << Failures();
    EXPECT_EQ(Order(PortOf(map).GetLayerSet()).join(';'), moved) << "in the same session";

    Start();
    OpenDesktop("Maps");
    map = Map();
    ASSERT_TRUE(map && map->View()) << Failures();
    EXPECT_EQ(Order(PortOf(map).GetLayerSet()).join(';'), moved) << "in a new session";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A map of the towns over the background of the sites' kinds, bytes that get a class and a colour per value and no
// labels, in a desktop that is stored and opened in a new session: the view's classes were written whole, so the
// configuration loads, and the sites show in the colours they had.
TEST_F(GraphicObjectsJourneysTest, TheClassesOfALayerOfBytesAreStoredWholeWithItsDesktop) {
    Start();
    NewDesktop("Kinds");
    DrawAll();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    const DPoint site(300, 700);
    auto colours = [&](KelControl* frame) {
        QSet<QRgb> seen;
        PixelsAround(frame, site, 8, 8, [&](QColor p) {
            seen.insert(p.rgb());
            return true;
        });
        return seen;
    };
    const QSet<QRgb> before = colours(map);
    const QString order = Order(PortOf(map).GetLayerSet()).join(';');
    ASSERT_GT(before.size(), 1) << "the site shows over the white";
    // Time for the idle passes to let go of what nothing looks at any more.
    for (int i = 0; i != 5; ++i)
        DrawAll();
    ChooseMenu({"&File", "Save Desktop to &File"});

    Start();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    OpenDesktop("Kinds");
    map = Map();
    ASSERT_TRUE(map && map->View()) << Failures();
    ASSERT_EQ(Order(PortOf(map).GetLayerSet()).join(';'), order);
    EXPECT_EQ(colours(map), before);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
