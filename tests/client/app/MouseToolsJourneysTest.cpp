// The map's mouse tools and its overview, driven as a user does: zooming by click and by rectangle, zooming out,
// panning, the selection figures, and the overview's region following the main map.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/map/GraphDataView.h"
#include "viewer/map/Overview.h"
#include "viewer/map/ViewPort.h"
#include "viewer/themes/Selection.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>

#include <cmath>

namespace kel::test {
namespace {

// clang-format off
const std::string ToolsModel = std::string(R"kel(container mtModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})", DialogData = "Sites/Size;Wells/Depth";
)kel") + SitesAndWells + "}\n";
// clang-format on

class MouseToolsJourneysTest : public MapJourneyTest {
protected:
    KelControl* Start() {
        JourneyTestBase::Start(TracedSettings());
        EXPECT_TRUE(Open(Write("mtModel.kel", ToolsModel))) << Failures();
        KelControl* map = OpenMap("Towns/At");
        EXPECT_TRUE(map && map->View());
        return map;
    }
    static MapControl& ControlOf(KelControl* frame) {
        return static_cast<GraphDataView*>(frame->View())->GetMapControl();
    }
    static DPoint Extent(const WorldRect& r) {
        return {r.second.first - r.first.first, r.second.second - r.first.second};
    }
    static DPoint Centre(const WorldRect& r) {
        return {0.5 * (r.first.first + r.second.first), 0.5 * (r.first.second + r.second.second)};
    }
    static void ExpectNear(const WorldRect& a, const WorldRect& b, double tolerance) {
        EXPECT_NEAR(a.first.first, b.first.first, tolerance);
        EXPECT_NEAR(a.first.second, b.first.second, tolerance);
        EXPECT_NEAR(a.second.first, b.second.first, tolerance);
        EXPECT_NEAR(a.second.second, b.second.second, tolerance);
    }
};

// The zoom tool takes a release less than 5 pixels from its press in both directions as a click, which halves the
// region around the release point; from 5 pixels on it zooms to the dragged rectangle, whichever way it was
// dragged. The zoom out tool doubles the region around a click, and a drag leaves the map alone.
TEST_F(MouseToolsJourneysTest, ZoomToolsTellClicksFromDrags) {
    KelControl* map = Start();
    ViewPort& port = PortOf(map);
    ClickTool(map, "sbZoomIn2");
    DrawAll();
    const QPoint press = At(map, DPoint(500, 500));
    {
        const WorldRect before = port.GetROI();
        const QPoint release = press + QPoint(4, 4);
        const DPoint clicked = port.DeviceToWorld(release);
        Drag(map, press, release);
        DrawAll();
        const WorldRect after = port.GetROI();
        EXPECT_NEAR(Extent(after).first, Extent(before).first / 2, 1e-6);
        EXPECT_NEAR(Extent(after).second, Extent(before).second / 2, 1e-6);
        EXPECT_NEAR(Centre(after).first, clicked.first, 1e-6);
        EXPECT_NEAR(Centre(after).second, clicked.second, 1e-6);
        EXPECT_EQ(map->View()->GetController(), nullptr);
    }
    // Two drags over the same pixels, the one from top left, the other from bottom right, and either of 5 pixels
    // in one direction only.
    const WorldRect start = port.GetROI();
    WorldRect zoomed[2];
    for (int way = 0; way != 2; ++way) {
        port.SetROI(start);
        DrawAll();
        const QPoint a = At(map, Centre(start)), b = a + QPoint(5, 40);
        const DPoint wa = port.DeviceToWorld(a), wb = port.DeviceToWorld(b);
        const double pixel = 1 / std::abs(port.WorldToDevice().m_Factor.second);
        Drag(map, way ? b : a, way ? a : b);
        DrawAll();
        zoomed[way] = port.GetROI();
        EXPECT_NEAR(Centre(zoomed[way]).first, 0.5 * (wa.first + wb.first), pixel) << way;
        EXPECT_NEAR(Centre(zoomed[way]).second, 0.5 * (wa.second + wb.second), pixel) << way;
        EXPECT_LT(Extent(zoomed[way]).first, Extent(start).first / 4) << way;
    }
    ExpectNear(zoomed[0], zoomed[1], 1e-6);

    ClickTool(map, "sbZoomOut2");
    port.SetROI(start);
    DrawAll();
    Drag(map, press, press + QPoint(0, 5));
    DrawAll();
    ExpectNear(port.GetROI(), start, 1e-9);
    EXPECT_EQ(map->View()->GetController(), nullptr) << "the drag ended the tool";
    const DPoint clicked = port.DeviceToWorld(press + QPoint(3, 0));
    Drag(map, press, press + QPoint(3, 0));
    DrawAll();
    EXPECT_NEAR(Extent(port.GetROI()).first, 2 * Extent(start).first, 1e-6);
    EXPECT_NEAR(Centre(port.GetROI()).second, clicked.second, 1e-6);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A dialog that opens during a drag takes the mouse, and the release goes to it: the drag's tool has lost the mouse
// and ends without zooming. The next click, where the dialog closed and without a move in between, zooms once
// around itself, not to the rectangle from the lost drag's press.
TEST_F(MouseToolsJourneysTest, AZoomDragCutShortByADialogDoesNotZoomAtTheNextClick) {
    KelControl* map = Start();
    ViewPort& port = PortOf(map);
    ClickTool(map, "sbZoomIn2");
    DrawAll();
    const WorldRect before = port.GetROI();
    QTest::mousePress(map, Qt::LeftButton, {}, At(map, DPoint(200, 200)));
    DragTo(map, At(map, DPoint(300, 300)));
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    QMessageBox(QMessageBox::Information, "Tarkel", "A message", QMessageBox::Ok, m_Window.get()).exec();
    const QPoint click = At(map, DPoint(600, 600));
    const DPoint clicked = port.DeviceToWorld(click);
    QTest::mousePress(map, Qt::LeftButton, {}, click);
    QTest::mouseRelease(map, Qt::LeftButton, {}, click);
    DrawAll();
    const WorldRect after = port.GetROI();
    EXPECT_NEAR(Extent(after).first, Extent(before).first / 2, 1e-6);
    EXPECT_NEAR(Extent(after).second, Extent(before).second / 2, 1e-6);
    EXPECT_NEAR(Centre(after).first, clicked.first, 1e-6);
    EXPECT_NEAR(Centre(after).second, clicked.second, 1e-6);
    EXPECT_EQ(map->View()->GetController(), nullptr);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A pan drag moves the map with the mouse at every step, its own scrolling does not end it, and a drag that comes
// back to its press point leaves the map where it was.
TEST_F(MouseToolsJourneysTest, APanDragThatReturnsLeavesTheMapWhereItWas) {
    KelControl* map = Start();
    ViewPort& port = PortOf(map);
    ClickTool(map, "sbPan");
    DrawAll();
    const WorldRect before = port.GetROI();
    const Transformation<double> t = port.WorldToDevice();
    const QPoint from = At(map, DPoint(500, 500));
    QTest::mousePress(map, Qt::LeftButton, {}, from);
    DragTo(map, from + QPoint(30, 20));
    DrawAll();
    EXPECT_NEAR(port.GetROI().first.second - before.first.second, -30 / t.m_Factor.second, 1e-6);
    EXPECT_NEAR(port.GetROI().first.first - before.first.first, -20 / t.m_Factor.first, 1e-6);
    EXPECT_NE(map->View()->GetController(), nullptr) << "the pan goes on while the map scrolls";
    DragTo(map, from + QPoint(-10, 5));
    DrawAll();
    QTest::mouseRelease(map, Qt::LeftButton, {}, from);
    DrawAll();
    ExpectNear(port.GetROI(), before, 1e-6);
    EXPECT_EQ(map->View()->GetController(), nullptr);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The polygon tool: a right click on the way removes its lines and selects nothing; clicks and a double click at
// the last vertex select what lies inside.
TEST_F(MouseToolsJourneysTest, APolygonSelectsAtItsDoubleClickAndARightClickCancelsIt) {
    KelControl* map = Start();
    ASSERT_TRUE(PortOf(map).GetLayerSet().GetActiveLayer());
    auto& towns = static_cast<FeatureLayer&>(*PortOf(map).GetLayerSet().GetActiveLayer());
    ClickTool(map, "sbSelectPolygon");
    DrawAll();
    const QImage clean = map->grab().toImage();
    const QPoint a = At(map, DPoint(100, 100)), b = At(map, DPoint(100, 900)), c = At(map, DPoint(900, 500));
    QTest::mouseClick(map, Qt::LeftButton, {}, a);
    QTest::mouseClick(map, Qt::LeftButton, {}, b);
    HoverTo(map, c);
    DrawAll();
    EXPECT_NE(map->grab().toImage(), clean) << "the rubber band shows";
    // The release of the right button opens the map's menu, as it does without a tool.
    ChooseInNextPopup({});
    RightClick(map, c);
    DrawAll();
    EXPECT_EQ(map->View()->GetController(), nullptr);
    EXPECT_EQ(map->grab().toImage(), clean) << "the rubber band is gone";
    EXPECT_FALSE(towns.GetSelectionAttr(false)) << "nothing was selected";

    QTest::mouseClick(map, Qt::LeftButton, {}, a);
    QTest::mouseClick(map, Qt::LeftButton, {}, b);
    QTest::mouseClick(map, Qt::LeftButton, {}, c);
    QTest::mouseDClick(map, Qt::LeftButton, {}, c);
    DrawAll();
    EXPECT_EQ(map->View()->GetController(), nullptr);
    ASSERT_TRUE(towns.GetSelectionAttr(false));
    // Towns at (200, 200), (500, 500) and (800, 800): the triangle holds the first two.
    EXPECT_EQ(ReadSelection(towns.GetSelectionAttr(false), 3), std::vector<bool>({true, true, false}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The overview keeps its region at eight times the main map's extent around it once the map is zoomed in, and
// never wider than the overview's layers and the main map's area reach.
TEST_F(MouseToolsJourneysTest, TheOverviewFollowsTheZoomedMap) {
    KelControl* map = Start();
    MapControl& control = ControlOf(map);
    ASSERT_TRUE(control.GetOverview().IsVisible());
    ASSERT_TRUE(control.GetOverviewRect());
    ViewPort& overview = control.GetOverview();
    const WorldRect layers = overview.GetLayerSet().GetWorldExtent();
    ClickTool(map, "sbZoomIn2");
    for (int click = 0; click != 6; ++click) {
        QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(300, 300)));
        DrawAll();
    }
    const WorldRect shown = VisibleWorldRect(PortOf(map));
    const WorldRect region = overview.GetROI();
    EXPECT_NEAR(Extent(region).first, 8 * Extent(shown).first, 1e-6 * Extent(region).first);
    EXPECT_NEAR(Extent(region).second, 8 * Extent(shown).second, 1e-6 * Extent(region).second);
    EXPECT_GE(region.first.first, std::min(layers.first.first, shown.first.first) - 1e-6);
    // The main map's area is drawn in the overview, outlined and tinted.
    const QRectF area = control.GetOverviewRect()->DeviceRect();
    ASSERT_GT(area.width(), 3);
    EXPECT_TRUE(overview.GetAbsDeviceRect().contains(area.toRect()));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
