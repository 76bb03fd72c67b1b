// The map's mouse tools when their drag is cut short or the layer refuses what they ask, driven as a user does: a
// move with no button held ends a drag without its action, and a tool whose action fails ends with its failure,
// so that its rubber band neither follows the mouse afterwards nor acts again.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/map/ViewPort.h"
#include "viewer/scene/DataView.h"
#include "viewer/themes/Selection.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const RoadsModel = R"kel(container taModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Ends: nrofrows = 4 {
    attribute<World> At: [{100, 100}, {100, 900}, {700, 100}, {700, 900}];
    attribute<Roads> Road: [0, 0, 1, 1];
    attribute<UInt32> Rank: [0, 1, 0, 1];
  }
  unit<UInt32> Towns: nrofrows = 3 {
    attribute<World> At: [{200, 200}, {500, 500}, {800, 800}];
  }
  unit<UInt32> Roads: nrofrows = 2 {
    attribute<World> Line (arc): Expr = "points2sequence(Ends/At, Ends/Road, Ends/Rank)";
  }
}
)kel";
// clang-format on

class ToolsAndInterfaceJourneysTest : public MapJourneyTest {};

// When the release of a drag goes elsewhere, the next move comes with no button held: the zoom, zoom out, pan
// and rectangle tools end there without acting, and the map stays as it was. The polygon tool follows such moves
// between its clicks and goes on.
TEST_F(ToolsAndInterfaceJourneysTest, AMoveWithNoButtonEndsADragWithoutItsAction) {
    Start(TracedSettings());
    ASSERT_TRUE(Open(Write("taModel.kel", RoadsModel))) << Failures();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View());
    ViewPort& port = PortOf(map);
    auto& towns = LayerOf(map);
    ASSERT_TRUE(port.GetAbsDeviceRect().contains(At(map, DPoint(300, 700))));
    ASSERT_TRUE(port.GetAbsDeviceRect().contains(At(map, DPoint(700, 300))));
    const WorldRect start = port.GetROI();
    const QPoint from = At(map, DPoint(300, 700)), to = At(map, DPoint(600, 400)), away = At(map, DPoint(700, 300));
    for (const char* tool : {"sbZoomIn2", "sbZoomOut2", "sbPan", "sbSelectRect", "sbSelectCircle"}) {
        SCOPED_TRACE(tool);
        ClickTool(map, tool);
        DrawAll();
        QTest::mousePress(map, Qt::LeftButton, {}, from);
        DragTo(map, to);
        // The pan has moved the map with the drag so far; the others wait for the release.
        const WorldRect dragged = port.GetROI();
        HoverTo(map, away);
        DrawAll();
        EXPECT_EQ(map->View()->GetController(), nullptr) << "the drag ended";
        // A release that comes late finds no tool.
        QTest::mouseRelease(map, Qt::LeftButton, {}, away);
        DrawAll();
        EXPECT_EQ(port.GetROI(), dragged) << "the map neither zoomed nor followed the mouse";
        EXPECT_FALSE(towns.GetSelectionAttr(false)) << "nothing was selected";
    }
    // Back to where the pan started, so that the polygon's corners are in view.
    port.SetROI(start);
    ClickTool(map, "sbSelectPolygon");
    DrawAll();
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(400, 400)));
    HoverTo(map, At(map, DPoint(400, 500)));
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(400, 600)));
    HoverTo(map, At(map, DPoint(500, 600)));
    EXPECT_NE(map->View()->GetController(), nullptr) << "the polygon goes on";
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(600, 500)));
    QTest::mouseDClick(map, Qt::LeftButton, {}, At(map, DPoint(600, 500)));
    DrawAll();
    ASSERT_TRUE(towns.GetSelectionAttr(false));
    EXPECT_EQ(ReadSelection(towns.GetSelectionAttr(false), 3), std::vector<bool>({false, true, false}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Selecting by a figure is refused on arcs. The refusal shows once per drag, and the tool ends with it: a move
// of the mouse afterwards draws no rubber band, and the next drag is a fresh tool that fails alone.
TEST_F(ToolsAndInterfaceJourneysTest, AFigureToolEndsWhenItsLayerRefusesIt) {
    Start(TracedSettings());
    ASSERT_TRUE(Open(Write("taModel.kel", RoadsModel))) << Failures();
    KelControl* map = OpenMap("Roads/Line");
    ASSERT_TRUE(map && map->View());
    for (const char* tool : {"sbSelectRect", "sbSelectCircle"}) {
        SCOPED_TRACE(tool);
        ClickTool(map, tool);
        DrawAll();
        // The drag runs from the top left; the mouse rests below and right of its press afterwards.
        const QPoint from = At(map, DPoint(200, 800)), to = At(map, DPoint(500, 500));
        const QPoint rest = At(map, DPoint(800, 300));
        HoverTo(map, rest);
        DrawAll();
        const QImage clean = map->grab().toImage();
        for (int drag = 1; drag <= 2; ++drag) {
            m_Errors.clear();
            Drag(map, from, to);
            DrawAll();
            ASSERT_EQ(m_Errors.size(), 1) << drag << ": " << Failures();
            EXPECT_TRUE(m_Errors.front().contains("on ArcLayer Not Yet Implemented (NYI)")) << Failures();
            EXPECT_EQ(map->View()->GetController(), nullptr) << drag << ": the tool ended with its failure";
            HoverTo(map, to);
            HoverTo(map, rest);
            DrawAll();
            EXPECT_EQ(map->grab().toImage(), clean) << drag << ": no rubber band follows the mouse";
        }
    }
    m_Errors.clear();
    const std::string complaints = m_Complaints.Take();
    EXPECT_NE(complaints.find("Not Yet Implemented (NYI)"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("check failure"), std::string::npos) << complaints;
}

} // namespace
} // namespace kel::test
