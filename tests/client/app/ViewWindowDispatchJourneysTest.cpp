// How a view window takes the mouse and the focus, driven as a user does: the rubber bands of the map's rectangle
// tools, which run from the press as their top left corner; the world coordinates that every event reaching the map
// shows on the tool bar, while a move with only the right button held reaches nothing; and the text cursor of a
// table's cell edit, which shows only while the table has the keyboard focus.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/map/ViewPort.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/themes/Selection.h"

#include <QMouseEvent>
#include <QRegularExpression>
#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const std::string DispatchModel = std::string(R"kel(container vdModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Roads: nrofrows = 3 {
    attribute<UInt32> Lanes: [2, 4, 6];
  }
)kel") + SitesAndWells + "}\n";
// clang-format on

class ViewWindowDispatchJourneysTest : public MapJourneyTest {
protected:
    void Open() {
        JourneyTestBase::Start(TracedSettings());
        EXPECT_TRUE(JourneyTestBase::Open(Write("vdModel.kel", DispatchModel))) << Failures();
    }
    KelControl* Start() {
        Open();
        KelControl* map = OpenMap("Towns/At");
        EXPECT_TRUE(map && map->View());
        return map;
    }
    /// The window as it shows, overlays and all.
    static QImage Shown(KelControl* map) { return map->grab().toImage(); }
    /// The towns that the map's layer has selected.
    static std::vector<bool> SelectedTowns(KelControl* map) {
        const AbstrDataItem* selection = LayerOf(map).GetSelectionAttr(false);
        return selection ? ReadSelection(selection, 3) : std::vector<bool>(3, false);
    }
    /// The world point that the coordinates on the tool bar name, row first; none when they name none.
    static std::optional<DPoint> ShownCoordinates(KelControl* map) {
        const QRegularExpressionMatch m =
            QRegularExpression("^\\[ X=(-?[0-9.]+); Y=(-?[0-9.]+)\\]$").match(map->CoordText());
        if (!m.hasMatch())
            return std::nullopt;
        return DPoint(m.captured(2).toDouble(), m.captured(1).toDouble());
    }
    static void ExpectCoordinatesOf(KelControl* map, QPoint at, const char* what) {
        const DPoint world = PortOf(map).PixelToWorld(at);
        const std::optional<DPoint> shown = ShownCoordinates(map);
        ASSERT_TRUE(shown) << what << ": " << map->CoordText().toStdString();
        EXPECT_NEAR(shown->first, world.first, 0.01) << what;
        EXPECT_NEAR(shown->second, world.second, 0.01) << what;
    }
    /// A move of the mouse with the given buttons held.
    static void MoveHolding(KelControl* map, QPoint to, Qt::MouseButtons held) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), map->mapToGlobal(QPointF(to)), Qt::NoButton, held, {});
        QApplication::sendEvent(map, &move);
    }
};

// The selection rectangle runs from the press as its top left corner: dragged down and to the right it shows the
// band, dragged up and to the left it shows nothing. Either way the release selects what the two points span.
TEST_F(ViewWindowDispatchJourneysTest, TheSelectionBandShowsOnlyWhenDraggedDownAndToTheRight) {
    KelControl* map = Start();
    ClickTool(map, "sbSelectRect");
    DrawAll();
    const QImage clean = Shown(map);
    // Around the middle town, at (500, 500); those at (200, 200) and (800, 800) stay outside.
    const QPoint topLeft = At(map, DPoint(650, 350)), bottomRight = At(map, DPoint(350, 650));
    ASSERT_LT(topLeft.x(), bottomRight.x());
    ASSERT_LT(topLeft.y(), bottomRight.y());
    const QPoint middle = (topLeft + bottomRight) / 2;

    QTest::mousePress(map, Qt::LeftButton, {}, topLeft);
    DragTo(map, bottomRight);
    const QImage down = Shown(map);
    EXPECT_NE(down.pixelColor(middle), clean.pixelColor(middle)) << "the band shows";
    QTest::mouseRelease(map, Qt::LeftButton, {}, bottomRight);
    DrawAll();
    EXPECT_EQ(SelectedTowns(map), (std::vector<bool>{false, true, false}));
    const QImage selected = Shown(map);

    // Ctrl deselects; the drag from the bottom right corner shows no band on the way.
    QTest::mousePress(map, Qt::LeftButton, Qt::ControlModifier, bottomRight);
    for (int step = 1; step <= 4; ++step) {
        const QPoint p = bottomRight + (topLeft - bottomRight) * step / 4;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), map->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::ControlModifier);
        QApplication::sendEvent(map, &move);
    }
    ASSERT_NE(map->View()->GetController(), nullptr) << "the tool follows the drag";
    const QImage up = Shown(map);
    QTest::mouseRelease(map, Qt::LeftButton, Qt::ControlModifier, topLeft);
    DrawAll();
    EXPECT_EQ(SelectedTowns(map), (std::vector<bool>(3, false))) << "the same rectangle, deselected";
    EXPECT_EQ(up, selected) << "nothing but the map showed while dragging up and to the left";
    EXPECT_EQ(map->View()->GetController(), nullptr);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The zoom rectangle: dragged down and to the right it leaves the band as it is and inverts what will come into
// view around it; dragged up and to the left the band has no area of its own, so all that will come into view is
// inverted, the band included. Both zoom to the same world rectangle.
TEST_F(ViewWindowDispatchJourneysTest, AZoomBandDraggedUpAndLeftInvertsAllThatWillComeIntoView) {
    KelControl* map = Start();
    ViewPort& port = PortOf(map);
    ClickTool(map, "sbZoomIn2");
    ASSERT_EQ(port.GetTool(), ToolButtonID::ZoomIn2);
    const WorldRect start = port.GetROI();
    const QPoint a = At(map, DPoint(600, 300)), b = At(map, DPoint(500, 700));
    const QPoint middle = (a + b) / 2;
    // What comes into view grows from the band to the map's proportions, above and below it or on its left and
    // right; a point halfway into that margin.
    const QRect area = port.GetAbsDeviceRect();
    const double bandWidth = b.x() - a.x(), bandHeight = b.y() - a.y();
    QPoint beside;
    double margin;
    if (area.width() * bandHeight > area.height() * bandWidth) {
        margin = (bandHeight * area.width() / area.height() - bandWidth) / 2;
        beside = QPoint(int(a.x() - margin / 2), middle.y());
    } else {
        margin = (bandWidth * area.height() / area.width() - bandHeight) / 2;
        beside = QPoint(middle.x(), int(a.y() - margin / 2));
    }
    ASSERT_GE(margin, 6) << "a margin to look at";
    WorldRect zoomed[2];
    for (int way = 0; way != 2; ++way) {
        port.SetROI(start);
        DrawAll();
        const QImage clean = Shown(map);
        const QPoint from = way ? b : a, to = way ? a : b;
        QTest::mousePress(map, Qt::LeftButton, {}, from);
        DragTo(map, to);
        const QImage dragging = Shown(map);
        EXPECT_NE(dragging.pixelColor(beside), clean.pixelColor(beside)) << way << ": what comes into view beside";
        if (way == 0)
            EXPECT_EQ(dragging.pixelColor(middle), clean.pixelColor(middle)) << "the band itself is left as it is";
        else
            EXPECT_NE(dragging.pixelColor(middle), clean.pixelColor(middle)) << "the band is inverted as well";
        QTest::mouseRelease(map, Qt::LeftButton, {}, to);
        DrawAll();
        zoomed[way] = port.GetROI();
        EXPECT_EQ(map->View()->GetController(), nullptr) << way;
    }
    EXPECT_NEAR(zoomed[0].first.first, zoomed[1].first.first, 1e-6);
    EXPECT_NEAR(zoomed[0].first.second, zoomed[1].first.second, 1e-6);
    EXPECT_NEAR(zoomed[0].second.first, zoomed[1].second.first, 1e-6);
    EXPECT_NEAR(zoomed[0].second.second, zoomed[1].second.second, 1e-6);
    EXPECT_LT(zoomed[0].second.first - zoomed[0].first.first, start.second.first - start.first.first);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Without a tool, every event that reaches the map shows the world point under the mouse on the tool bar: a move,
// a press, the drag that follows it, the release and a right click. A move with only the right button held
// reaches nothing: the coordinates and the needle stay where they were.
TEST_F(ViewWindowDispatchJourneysTest, EveryEventOnTheMapShowsItsWorldPointButRightButtonMovesShowNothing) {
    KelControl* map = Start();
    ViewPort& port = PortOf(map);
    // The pan tool switched on and off again leaves the map without a tool.
    ClickTool(map, "sbPan");
    DrawAll();
    ClickTool(map, "sbPan");
    DrawAll();
    ASSERT_EQ(port.GetTool(), ToolButtonID::NoTool);
    const QPoint p = At(map, DPoint(300, 300)), q = At(map, DPoint(700, 600)), r = At(map, DPoint(500, 800));

    HoverTo(map, p);
    ExpectCoordinatesOf(map, p, "a move");
    QTest::mousePress(map, Qt::LeftButton, {}, q);
    ExpectCoordinatesOf(map, q, "a press");
    DragTo(map, r);
    ExpectCoordinatesOf(map, r, "a drag");
    QTest::mouseRelease(map, Qt::LeftButton, {}, p);
    ExpectCoordinatesOf(map, p, "a release");
    DrawAll();
    ChooseInNextPopup({});
    RightClick(map, q);
    DrawAll();
    ExpectCoordinatesOf(map, q, "a right click");

    // The needle follows the mouse; with the right button held, neither it nor the coordinates move.
    ClickTool(map, "sbNeedleToggle");
    DrawAll();
    HoverTo(map, p);
    DrawAll();
    const QImage needleAtP = Shown(map);
    ExpectCoordinatesOf(map, p, "a move with the needle");
    MoveHolding(map, r, Qt::RightButton);
    MoveHolding(map, q, Qt::MiddleButton);
    DrawAll();
    ExpectCoordinatesOf(map, p, "moves with the right or middle button held");
    EXPECT_EQ(Shown(map), needleAtP) << "the needle stays";
    HoverTo(map, r);
    DrawAll();
    EXPECT_NE(Shown(map), needleAtP) << "the needle follows a move without buttons";
    ClickTool(map, "sbNeedleToggle");
    DrawAll();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The world point under the mouse is written as the model writes its numbers, with nine significant digits, so that
// coordinates in degrees keep the digits that a fixed count of decimals would cut off.
TEST_F(ViewWindowDispatchJourneysTest, TheWorldPointShowsWithNineSignificantDigits) {
    JourneyTestBase::Start(TracedSettings());
    const std::string model = R"kel(container vdDegrees {
  unit<DPoint> World: Expr = "BaseUnit('deg', DPoint)", Range = "[{52, 4}, {52.02, 4.02})";
  unit<UInt32> Towns: nrofrows = 3 {
    attribute<World> At: [{52.002, 4.002}, {52.01, 4.01}, {52.018, 4.018}];
  }
}
)kel";
    ASSERT_TRUE(JourneyTestBase::Open(Write("vdDegrees.kel", model))) << Failures();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View());
    DrawAll();
    auto expected = [&](QPoint at) {
        const DPoint world = PortOf(map).PixelToWorld(at);
        return QStringLiteral("[ X=%1; Y=%2]")
            .arg(QString::asprintf("%.9G", world.second), QString::asprintf("%.9G", world.first));
    };
    const QRect port = PortOf(map).GetAbsDeviceRect();
    for (const QPoint at : {port.center(), port.topLeft() + QPoint(port.width() / 3, port.height() / 5)}) {
        HoverTo(map, at);
        EXPECT_EQ(map->CoordText(), expected(at));
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The needle shown and the mouse moved over the map, then out of its window: the cross-hair goes with the mouse,
// and the map shows as it did before the needle came.
TEST_F(ViewWindowDispatchJourneysTest, TheNeedleGoesWhenTheMouseLeavesTheMap) {
    KelControl* map = Start();
    ASSERT_EQ(PortOf(map).GetTool(), ToolButtonID::NoTool);
    HoverTo(map, At(map, DPoint(500, 500)));
    DrawAll();
    const QImage without = Shown(map);
    ClickTool(map, "sbNeedleToggle");
    DrawAll();
    HoverTo(map, At(map, DPoint(300, 300)));
    DrawAll();
    ASSERT_NE(Shown(map), without) << "the needle shows";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(map, &leave);
    DrawAll();
    EXPECT_EQ(Shown(map), without) << "the needle went with the mouse";
    ClickTool(map, "sbNeedleToggle");
    DrawAll();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A cell being edited shows its text cursor while the table has the keyboard focus. A click into the tree takes the
// focus and the cursor with it, the edit itself goes on, and a click back on the cell brings the cursor again; the
// typed value is stored.
TEST_F(ViewWindowDispatchJourneysTest, TheTextCursorOfACellEditShowsOnlyWhileTheTableHasTheFocus) {
    Open();
    KelControl* table = OpenTableOf("Roads");
    ASSERT_TRUE(table && table->View()) << Failures();
    DataItemColumn& lanes = *TableOf(table).GetColumn(1);
    const QRect cell = lanes.CellRect(1);
    // The pixels of the cell that the window shows otherwise than the view drew them: the text cursor.
    auto cursorPixels = [&] {
        const QImage shown = Shown(table);
        const QImage& drawn = static_cast<DataView*>(table->View())->GetImage();
        int n = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                n += shown.pixelColor(x, y) != drawn.pixelColor(x, y);
        return n;
    };
    QTest::mouseDClick(table, Qt::LeftButton, {}, cell.center());
    DrawAll();
    ASSERT_TRUE(table->View()->GetTextEditState().IsEditing());
    EXPECT_EQ(EditedText(table), "4");
    ASSERT_TRUE(table->hasFocus());
    EXPECT_GT(cursorPixels(), 0) << "the cursor shows in the cell";

    ClickItem("Roads");
    DrawAll();
    EXPECT_FALSE(table->hasFocus());
    EXPECT_TRUE(table->View()->GetTextEditState().IsEditing()) << "the edit goes on";
    EXPECT_EQ(cursorPixels(), 0) << "without the focus, no cursor";

    QTest::mouseClick(table, Qt::LeftButton, {}, cell.center());
    DrawAll();
    ASSERT_TRUE(table->hasFocus());
    ASSERT_TRUE(table->View()->GetTextEditState().IsEditing());
    EXPECT_GT(cursorPixels(), 0) << "the cursor is back";
    QTest::keyClick(table, Qt::Key_End);
    QTest::keyClick(table, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(table, "5");
    QTest::keyClick(table, Qt::Key_Return);
    DrawAll();
    EXPECT_FALSE(table->View()->GetTextEditState().IsEditing());
    EXPECT_EQ(ValuesOf("Roads/Lanes", 3), (QStringList{"2", "5", "6"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
