// Views driven through the main window as a user does: what the selection tools of a map select and show while
// they run, what a pan and a drawing that gives way leave on the screen, what Ctrl+C puts on the clipboard, and
// the pointer of each map tool.
#include "MapJourneySupport.h"

#include "client/app/KelSession.h"
#include "client/views/KelControl.h"

#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/themes/Selection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <optional>
#include <vector>

namespace kel::test {
namespace {

// clang-format off
const char* const TownsModel = R"kel(container vfModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Towns: nrofrows = 3 {
    attribute<World> At: [{200, 200}, {500, 500}, {800, 800}];
  }
  unit<SPoint> Field: Range = "[{0, 0}, {400, 400})", DialogData = "World";
  attribute<Float32> Slope (Field): Expr = "Float32(pointrow(id(Field))) * Float32(pointcol(id(Field)))";
  unit<UInt32> Parcels: nrofrows = 400 {
    attribute<UInt32> Number: Expr = "id(Parcels) * 7";
    attribute<Float64> Share: Expr = "Float64(id(Parcels)) / 400.0";
  }
}
)kel";
// clang-format on

class ViewFrameworkJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(DataSettings());
        ASSERT_TRUE(Open(Write("vfModel.kel", TownsModel))) << Failures();
    }
    /// Whether a pixel within two pixels of the point shows the colour.
    static bool ShowsNear(const QImage& image, QPoint at, const QColor& colour) {
        for (int y = at.y() - 2; y <= at.y() + 2; ++y)
            for (int x = at.x() - 2; x <= at.x() + 2; ++x)
                if (image.valid(x, y) && image.pixelColor(x, y) == colour)
                    return true;
        return false;
    }
    static std::vector<bool> SelectedTowns(KelControl* map) {
        const AbstrDataItem* selection = LayerOf(map).GetSelectionAttr(false);
        return selection ? ReadSelection(selection, 3) : std::vector<bool>(3, false);
    }

    /// Draws a polygon with the select-polygon tool around the middle town, the last corner a double click; the
    /// first side is clicked corner by corner or dragged from its first corner to its second.
    void SelectByPolygon(bool dragFirstSide) {
        Start();
        // Three corners around the middle town, in world coordinates (row, column); the other towns lie outside.
        const DPoint a(300, 400), b(300, 650), c(700, 500);
        KelControl* map = OpenMap("Towns/At");
        ASSERT_TRUE(map && map->View());
        ClickTool(map, "sbSelectPolygon");
        if (dragFirstSide) {
            QTest::mousePress(map, Qt::LeftButton, {}, At(map, a));
            DragTo(map, (At(map, a) + At(map, b)) / 2);
            DragTo(map, At(map, b));
            QTest::mouseRelease(map, Qt::LeftButton, {}, At(map, b));
        } else {
            QTest::mouseClick(map, Qt::LeftButton, {}, At(map, a));
            QTest::mouseClick(map, Qt::LeftButton, {}, At(map, b));
        }
        DrawAll();
        EXPECT_EQ(SelectedTowns(map), std::vector<bool>(3, false)) << "nothing is selected before the double click";
        // With the mouse at the last corner, the window shows the sides in blue and the closing side in red.
        QMouseEvent move(QEvent::MouseMove, QPointF(At(map, c)), map->mapToGlobal(QPointF(At(map, c))), Qt::NoButton,
                         Qt::NoButton, {});
        QApplication::sendEvent(map, &move);
        const QImage shown = map->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor blue(0, 0, 255), red(255, 0, 0);
        EXPECT_TRUE(ShowsNear(shown, (At(map, a) + At(map, b)) / 2, blue)) << "the first side";
        EXPECT_TRUE(ShowsNear(shown, (At(map, b) + At(map, c)) / 2, blue)) << "the side to the mouse";
        EXPECT_TRUE(ShowsNear(shown, (At(map, c) + At(map, a)) / 2, red)) << "the closing side";
        // A double click: a click, and the second press that comes as the double click.
        QTest::mouseClick(map, Qt::LeftButton, {}, At(map, c));
        QTest::mouseDClick(map, Qt::LeftButton, {}, At(map, c));
        QTest::mouseRelease(map, Qt::LeftButton, {}, At(map, c));
        DrawAll();
        SavePicture(map, dragFirstSide ? "polygon-dragged" : "polygon-clicked");
        EXPECT_EQ(SelectedTowns(map), (std::vector<bool>{false, true, false}));
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    }
};

TEST_F(ViewFrameworkJourneysTest, APolygonClickedCornerByCornerSelectsTheTownInside) {
    SelectByPolygon(false);
}

// Pressed at one corner and released at the next, a drag gives the polygon both corners.
TEST_F(ViewFrameworkJourneysTest, APolygonWhoseFirstSideIsDraggedSelectsTheTownInside) {
    SelectByPolygon(true);
}

// A pan that returns to where it started leaves the map as it was: the scale bar, which stays in its corner while
// the map moves under it, is drawn once, where it belongs, and nowhere along the way.
TEST_F(ViewFrameworkJourneysTest, APanThereAndBackLeavesTheMapAsItWas) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View());
    const QImage before = static_cast<DataView*>(map->View())->GetImage().copy();
    ClickTool(map, "sbPan");
    const QPoint from = PortOf(map).GetAbsDeviceRect().center();
    const QPoint step(15, 8);
    QTest::mousePress(map, Qt::LeftButton, {}, from);
    // Out down and to the right and back, the map drawn between the moves as the idle passes do.
    for (int i : {1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 0}) {
        DragTo(map, from + step * i);
        DrawAll();
    }
    QTest::mouseRelease(map, Qt::LeftButton, {}, from);
    DrawAll();
    const QImage& after = static_cast<DataView*>(map->View())->GetImage();
    SavePicture(map, "pan-there-and-back");
    ASSERT_EQ(after.size(), before.size());
    // The bar itself may move by a pixel as the region comes back by sums of fractions; beside it, nothing differs.
    const GraphicObject* bar = PortOf(map).GetEntry(1);
    ASSERT_TRUE(bar && bar->IsVisible());
    const QRect own = bar->GetAbsDeviceRect().adjusted(-1, -1, 1, 1);
    int differ = 0;
    for (int y = 0; y != after.height(); ++y)
        for (int x = 0; x != after.width(); ++x)
            differ += !own.contains(x, y) && after.pixel(x, y) != before.pixel(x, y);
    EXPECT_EQ(differ, 0) << "pixels beside the scale bar that differ from the map before the pan";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Zooms and pans that come while the map is still drawing: each pass is cut short as the user's input waits,
// and what the window ends up showing is the map drawn at once.
TEST_F(ViewFrameworkJourneysTest, AMapZoomedAndPannedWhileItDrawsEndsAsDrawnAtOnce) {
    Start();
    KelControl* map = OpenMap("Slope");
    ASSERT_TRUE(map && map->View());
    auto& view = *static_cast<DataView*>(map->View());
    const QPoint centre = PortOf(map).GetAbsDeviceRect().center();
    KelSession::SetWaitingMessagesQuestion([] { return true; });
    auto aPassThatGivesWay = [this] { m_Window->State().RunIdlePass(); };
    ClickTool(map, "sbZoomIn2");
    QTest::mouseClick(map, Qt::LeftButton, {}, centre + QPoint(20, 10));
    aPassThatGivesWay();
    ClickTool(map, "sbPan");
    QTest::mousePress(map, Qt::LeftButton, {}, centre);
    for (int i = 1; i != 6; ++i) {
        DragTo(map, centre + QPoint(13, -7) * i);
        aPassThatGivesWay();
    }
    QTest::mouseRelease(map, Qt::LeftButton, {}, centre + QPoint(13, -7) * 5);
    aPassThatGivesWay();
    EXPECT_FALSE(view.GetRegionStack().empty()) << "the drawing gave way";
    KelSession::SetWaitingMessagesQuestion({});
    DrawAll();
    SavePicture(map, "zoomed-and-panned-while-drawing");
    QImage atOnce(view.GetImage().size(), view.GetImage().format());
    atOnce.setDevicePixelRatio(view.GetImage().devicePixelRatio());
    atOnce.fill(Qt::white);
    view.DrawToImage(atOnce, QPoint(0, 0));
    EXPECT_TRUE(view.GetImage() == atOnce) << "the map differs from the same map drawn at once";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Ctrl+C in a view puts the view's drawing on the clipboard, whichever kind of view has the focus.
TEST_F(ViewFrameworkJourneysTest, CtrlCCopiesTheDrawingOfAMapAndOfATable) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ClickItem("Towns");
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get(), Qt::Key_D,
                    Qt::ControlModifier);
    DrawAll();
    ASSERT_EQ(Windows().size(), 2u) << Failures();
    KelControl* table = FrameOf(Windows().back());
    ASSERT_TRUE(map && table && table->View() && table != map) << Failures();
    TableControl& rows = TableOf(table);
    ASSERT_GT(rows.NrEntries(), 0u);
    for (KelControl* frame : {map, table}) {
        SCOPED_TRACE(frame == map ? "map" : "table");
        // A click in the view gives it the focus, as the user starts.
        const QPoint inside =
            frame == map ? PortOf(map).GetAbsDeviceRect().center() : rows.GetColumn(0)->CellRect(1).center();
        QTest::mouseClick(frame, Qt::LeftButton, {}, inside);
        DrawAll();
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
        const QImage copied = QGuiApplication::clipboard()->image();
        const QImage& shown = static_cast<DataView*>(frame->View())->GetImage();
        ASSERT_FALSE(copied.isNull()) << "nothing on the clipboard";
        EXPECT_EQ(copied.size(), shown.size());
        EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The circle tool selects what lies within the distance of the release from the press, in the world: a town a
// fraction of a pixel beyond the whole pixels of that distance is inside.
TEST_F(ViewFrameworkJourneysTest, TheCircleToolSelectsWithinTheWorldDistanceOfTheRelease) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View());
    const ViewPort& port = PortOf(map);
    const DPoint town(500, 500);
    const double scale = std::abs(port.Scale());
    // The release lies (21, 21) pixels from the press: 29.7 pixels. The press lies beside the town, at a distance
    // between 29.1 and 29.65 pixels from it.
    const QPoint span(21, 21);
    const double radius = std::hypot(21.0, 21.0);
    std::optional<QPoint> press;
    for (int dy = -12; dy != 13 && !press; ++dy)
        for (int dx = 15; dx != 30 && !press; ++dx) {
            const QPoint p = At(map, town) + QPoint(dx, dy);
            const DPoint w = port.DeviceToWorld(p);
            const double pixels = std::hypot(w.first - town.first, w.second - town.second) * scale;
            if (pixels > 29.1 && pixels < 29.65)
                press = p;
        }
    ASSERT_TRUE(press) << "no press point at the distance wanted";
    const DPoint centre = port.DeviceToWorld(*press), end = port.DeviceToWorld(*press + span);
    ASSERT_NEAR(std::hypot(end.first - centre.first, end.second - centre.second) * scale, radius, 1e-6);
    ClickTool(map, "sbSelectCircle");
    QTest::mousePress(map, Qt::LeftButton, {}, *press);
    DragTo(map, *press + span / 2);
    DragTo(map, *press + span);
    QTest::mouseRelease(map, Qt::LeftButton, {}, *press + span);
    DrawAll();
    EXPECT_EQ(SelectedTowns(map), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Over the map, the pointer shows the chosen tool: a magnifier for each zoom, a hand to pan, a question mark to
// identify and a cross to select.
TEST_F(ViewFrameworkJourneysTest, ThePointerOverTheMapShowsTheChosenTool) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View());
    const QPoint inside = PortOf(map).GetAbsDeviceRect().center();
    const struct {
        const char* tool;
        Qt::CursorShape shape;
    } cases[] = {
        {"sbZoomIn2", Qt::BitmapCursor},     {"sbZoomOut2", Qt::BitmapCursor},     {"sbPan", Qt::OpenHandCursor},
        {"sbInfo", Qt::WhatsThisCursor},     {"sbSelectObject", Qt::CrossCursor},  {"sbSelectRect", Qt::CrossCursor},
        {"sbSelectCircle", Qt::CrossCursor}, {"sbSelectPolygon", Qt::CrossCursor},
    };
    QImage zoomIn;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        ClickTool(map, c.tool);
        QMouseEvent move(QEvent::MouseMove, QPointF(inside), map->mapToGlobal(QPointF(inside)), Qt::NoButton,
                         Qt::NoButton, {});
        QApplication::sendEvent(map, &move);
        EXPECT_EQ(map->cursor().shape(), c.shape);
        if (c.shape != Qt::BitmapCursor)
            continue;
        const QImage magnifier = map->cursor().pixmap().toImage();
        EXPECT_FALSE(magnifier.isNull()) << "a magnifier of our own";
        if (zoomIn.isNull())
            zoomIn = magnifier;
        else
            EXPECT_NE(magnifier, zoomIn) << "zooming out shows its own magnifier";
    }
    // Beside the map, over the legend, the arrow.
    const QPoint legend =
        static_cast<GraphDataView*>(map->View())->GetMapControl().GetLegendPane().GetAbsDeviceRect().center();
    QMouseEvent move(QEvent::MouseMove, QPointF(legend), map->mapToGlobal(QPointF(legend)), Qt::NoButton, Qt::NoButton,
                     {});
    QApplication::sendEvent(map, &move);
    EXPECT_EQ(map->cursor().shape(), Qt::ArrowCursor) << "over the legend";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A long table scrolled by the wheel, by pages and back shows what the same table drawn at once shows.
TEST_F(ViewFrameworkJourneysTest, ATableScrolledByWheelAndKeysEndsAsDrawnAtOnce) {
    Start();
    KelControl* table = OpenTableOf("Parcels");
    ASSERT_TRUE(table && table->View());
    auto& view = *static_cast<DataView*>(table->View());
    TableControl& rows = TableOf(table);
    QTest::mouseClick(table, Qt::LeftButton, {}, rows.GetColumn(1)->CellRect(1).center());
    DrawAll();
    const QPoint inside = rows.GetColumn(1)->CellRect(2).center();
    auto wheel = [&](int notches) {
        QWheelEvent turn(QPointF(inside), QPointF(table->mapToGlobal(inside)), QPoint(), QPoint(0, notches * 120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(table, &turn);
        DrawAll();
    };
    auto key = [&](Qt::Key k) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : table, k);
        DrawAll();
    };
    for (int i = 0; i != 3; ++i)
        key(Qt::Key_PageDown);
    wheel(-5);
    key(Qt::Key_PageUp);
    wheel(3);
    key(Qt::Key_End);
    key(Qt::Key_PageUp);
    SavePicture(table, "table-scrolled");
    QImage atOnce(view.GetImage().size(), view.GetImage().format());
    atOnce.setDevicePixelRatio(view.GetImage().devicePixelRatio());
    atOnce.fill(Qt::white);
    view.DrawToImage(atOnce, QPoint(0, 0));
    EXPECT_TRUE(view.GetImage() == atOnce) << "the table differs from the same table drawn at once";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
