// Work broken off while it runs: a drawing pass of a large grid that gives way between its strips, and a user who
// pans, zooms or changes the rule meanwhile. What the map shows once it is idle is the model as it is then, each
// tile in its place, never a strip of the old values or of the old position.
#include "MapJourneySupport.h"

#include "client/wizards/ExprEditor.h"
#include "viewer/map/ScaleBar.h"

#include <QToolBar>

namespace kel::test {
namespace {

// clang-format off
/// A grid of 2000 by 2000 cells in tiles of 700 (the last ones 600) whose values are twice their column, in four
/// classes of 1000.
const char* const TiledBands = R"kel(container bwModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)";
  unit<SPoint> Whole: Range = "[{0, 0}, {2000, 2000})";
  unit<SPoint> G: Expr = "TiledUnit(point(Int16(700), Int16(700), Whole))", DialogData = "World";
  unit<UInt8> Bands: nrofrows = 4 {
    attribute<Float64> Breaks: DialogType = "Classification", [0, 1000, 2000, 3000];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 160, 0), rgb(0, 0, 255), rgb(230, 200, 0)];
  }
  attribute<Float64> S (G): Expr = "Float64(pointcol(id(G))) * 2.0", cdf = "Bands/Breaks";
}
)kel";
// clang-format on

const QColor c_BandColours[] = {QColor(255, 0, 0), QColor(0, 160, 0), QColor(0, 0, 255), QColor(230, 200, 0)};

class BrokenOffWorkJourneysTest : public MapJourneyTest {
protected:
    /// One idle pass of the program, as the event loop runs it between two inputs of the user.
    void OnePass() {
        m_Window->State().RunIdlePass();
        QCoreApplication::processEvents();
    }
    /// A notch of the mouse wheel over a point of the map, without waiting for the drawing.
    static void Notch(QWidget* w, QPoint at, int delta) {
        QWheelEvent wheel(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &wheel);
    }
    /// Retypes the editor's rule and clicks Apply on the main tool bar, without waiting for what follows.
    void TypeAndApply(ExprEditor* editor, const QString& rule) {
        editor->Memo()->setFocus();
        editor->Memo()->selectAll();
        QTest::keyClicks(editor->Memo(), rule);
        QWidget* apply = nullptr;
        for (QToolBar* bar : m_Window->findChildren<QToolBar*>())
            if (bar->parentWidget() == m_Window.get() && bar->widgetForAction(editor->ApplyAction()))
                apply = bar->widgetForAction(editor->ApplyAction());
        ASSERT_TRUE(apply && apply->isEnabled());
        QTest::mouseClick(apply, Qt::LeftButton);
    }
    /// The pixels of the map's port, the scale bar left out, whose colour is not that of the band of the cell
    /// under them (white beyond the grid); pixels whose cells are near a band's edge are left out too. `bandOf`
    /// gives a cell's band from its row and column.
    template <typename F>
    static int WrongPixels(KelControl* map, F bandOf, QString* first) {
        const ViewPort& port = PortOf(map);
        const QRect area = port.GetAbsDeviceRect();
        const QRect scaleBar = port.GetScaleBar().GetAbsDeviceRect();
        const double margin = 2.0 / std::abs(port.Scale()) + 2.0;
        int wrong = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                if (scaleBar.contains(x, y))
                    continue;
                const DPoint w = port.DeviceToWorld(QPointF(x + 0.5, y + 0.5));
                QColor want = Qt::white;
                if (w.first >= -margin && w.first < 2000 + margin && w.second >= -margin && w.second < 2000 + margin) {
                    if (w.first < margin || w.first > 2000 - margin || w.second < margin || w.second > 2000 - margin)
                        continue;
                    const int band = bandOf(w.first, w.second);
                    if (band != bandOf(w.first - margin, w.second - margin) ||
                        band != bandOf(w.first + margin, w.second + margin))
                        continue;
                    want = c_BandColours[band];
                }
                const QColor seen = Pixel(map, QPoint(x, y));
                if (seen != want && !wrong++ && first)
                    *first = QStringLiteral("(%1, %2): %3 instead of %4").arg(x).arg(y).arg(seen.name(), want.name());
            }
        return wrong;
    }
    static int BandOfColumn(double, double col) { return std::clamp(int(col * 2.0 / 1000.0), 0, 3); }
    static int BandOfSum(double row, double col) { return std::clamp(int((row + col) / 1000.0), 0, 3); }
};

// The rule changed and the map panned and zoomed while the new values are being drawn: every strip shows the new
// values in their new place, the tiles at the grid's edges, narrower than the others, included.
TEST_F(BrokenOffWorkJourneysTest, AGridPannedWhileItsNewValuesAreDrawnShowsThemInTheirPlace) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/bwModel.kel", TiledBands, 1));
    ExprEditor* editor = EditRule("S");
    ASSERT_TRUE(editor) << Failures();
    KelControl* map = OpenMap("S");
    ASSERT_TRUE(map && map->View()) << Failures();
    QString first;
    ASSERT_EQ(WrongPixels(map, BandOfColumn, &first), 0) << first.toStdString();
    ClickTool(map, "sbPan");
    DrawAll();

    KelSession::SetWaitingMessagesQuestion([] { return true; });
    TypeAndApply(editor, "Float64(pointrow(id(G))) + Float64(pointcol(id(G)))");
    const QPoint centre = PortOf(map).GetAbsDeviceRect().center();
    // Pans and zooms, in and out, around the corner of the tiles of the last row and column, each after a strip
    // or two of the drawing.
    for (const QPoint by : {QPoint(150, 80), QPoint(-40, -120), QPoint(-300, 10)}) {
        OnePass();
        OnePass();
        Drag(map, centre, centre + by);
        OnePass();
        Notch(map, At(map, DPoint(1400, 1400)), 120);
        OnePass();
    }
    Notch(map, At(map, DPoint(1400, 1400)), -120);
    OnePass();
    EXPECT_FALSE(static_cast<DataView*>(map->View())->GetRegionStack().empty()) << "the drawing gave way";
    KelSession::SetWaitingMessagesQuestion({});
    DrawAll();
    BringForward(map);
    SavePicture(map, "panned-while-drawn");
    EXPECT_EQ(WrongPixels(map, BandOfSum, &first), 0) << first.toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
