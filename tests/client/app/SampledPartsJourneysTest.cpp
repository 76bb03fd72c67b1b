// Parts of the program that a user meets in the window, driven as a user does: a layer's sub-layer menu.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/layers/GridLayer.h"
#include "viewer/layers/WorldCoords.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/scene/ContextParams.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

namespace kel::test {
namespace {
// clang-format off
const std::string PointsModel = std::string(R"kel(container spModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
)kel") + SoilGridUnits + R"kel(  unit<UInt32> Sites: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{200, 200}, {500, 500}, {800, 800}];
    attribute<UInt8> Size: [1, 2, 3];
  }
}
)kel";

// clang-format on

class SampledPartsJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        Write("data/soil.asc", ShiftedSoilGrid);
        ASSERT_TRUE(OpenMapWorkbench("cfg/spModel.kel", PointsModel)) << Failures();
    }
    static void MoveMouse(QWidget* w, QPoint to, Qt::MouseButtons buttons = Qt::NoButton) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(w->mapToGlobal(to)), Qt::NoButton, buttons, {});
        QApplication::sendEvent(w, &move);
    }
};

// Export View with export settings whose dots cannot be square: a zero count of sub-dots or a zero dot size in
// either direction gives the message of non-square sub-dots, and nothing is written; unequal positive settings
// say the same, and a negative count is refused as such.
TEST_F(SampledPartsJourneysTest, ExportViewRefusesSettingsOfNonSquareSubDots) {
    Start();
    KelControl* map = OpenMap("Sites/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    const QString nonSquare = "NrSubDotsPerDot and DotSize imply non-square SubDots which isn't supported";
    struct Case {
        const char* what;
        IPoint subDots;
        DPoint dotSize;
        QString says;
    };
    const Case cases[] = {
        {"no sub-dots down", {0, 2}, {0.001, 0.001}, nonSquare},
        {"no sub-dots at all", {0, 0}, {0.001, 0.001}, nonSquare},
        {"dots of no width", {2, 2}, {0.001, 0}, nonSquare},
        {"dots of no size", {2, 2}, {0, 0}, nonSquare},
        {"unequal counts", {2, 3}, {0.001, 0.001}, nonSquare},
        {"negative counts", {-2, -2}, {0.001, 0.001}, "NrSubDotsPerDot and DotSize must be positive"},
    };
    const QString base = QString::fromStdString(m_Folder / "tiles/site");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TreeItem* context = PortOf(map).GetContext();
        TreeItem* settings = context->GetSubTreeItemByID(TokenID("ExportSettings"));
        if (!settings)
            settings = context->CreateItem(TokenID("ExportSettings"));
        WriteParam<IPoint>(settings, "NrSubDotsPerDot", c.subDots);
        WriteParam<DPoint>(settings, "DotSize", c.dotSize);
        WriteParam<SharedStr>(settings, "FullFileNameBase", SharedStr(base.toStdString()));
        m_Errors.clear();
        // A box that offers tiles would be a fault: it is cancelled and its text kept.
        QString offered;
        bool boxed = false;
        AnswerNextDialog([&](QWidget* box) {
            boxed = true;
            if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
                offered = label->text();
            for (QPushButton* button : box->findChildren<QPushButton*>())
                if (button->text() == "Cancel")
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        ClickTool(map, "sbExport");
        DrawAll();
        if (!boxed && !m_Pending.empty() && m_Pending.back())
            delete m_Pending.back().data();
        EXPECT_EQ(offered, "") << "no tiles are offered";
        ASSERT_EQ(m_Errors.size(), 1) << Failures();
        EXPECT_TRUE(m_Errors.front().contains(c.says)) << Failures();
        EXPECT_FALSE(QDir(QString::fromStdString(m_Folder / "tiles")).exists()) << "nothing is written";
        m_Complaints.Take();
    }
}

// Ctrl+N in a map asks as the tool button does: the box shows the numbers of tiles and pixels, and once cancelled
// nothing is written.
TEST_F(SampledPartsJourneysTest, CtrlNShowsTheTilesAndPixelsBeforeItExports) {
    Start();
    KelControl* map = OpenMap("Sites/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    TreeItem* context = PortOf(map).GetContext();
    TreeItem* settings = context->GetSubTreeItemByID(TokenID("ExportSettings"));
    if (!settings)
        settings = context->CreateItem(TokenID("ExportSettings"));
    WriteParam<SharedStr>(settings, "FullFileNameBase", SharedStr(m_Folder / "tiles/site"));
    QString offered;
    AnswerNextDialog([&](QWidget* box) {
        if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
            offered = label->text();
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text() == "Cancel")
                QTest::mouseClick(button, Qt::LeftButton);
    });
    map->setFocus();
    QTest::keyClick(map, Qt::Key_N, Qt::ControlModifier);
    DrawAll();
    EXPECT_TRUE(offered.startsWith("Export ")) << offered.toStdString();
    EXPECT_TRUE(offered.contains(" tiles of ")) << offered.toStdString();
    EXPECT_FALSE(QDir(QString::fromStdString(m_Folder / "tiles")).exists()) << "nothing is written";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Paste and place with the mouse leaving the map: the carried cells go with it and show nowhere, the grid's own
// cells show again; when the mouse comes back they follow it again, and a click places them where it is.
TEST_F(SampledPartsJourneysTest, PastedCellsWaitOutsideTheWindowUntilTheMouseComesBack) {
    Start();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    const std::vector<QColor> soil{QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200), QColor(200, 200, 0)};
    ASSERT_EQ(CellColour(map, 2, 1), soil[3]);
    // The first cell of the top row, red, goes to the clipboard.
    ClickTool(map, "sbSelectRect");
    QTest::mousePress(map, Qt::LeftButton, {}, AtCell(map, 0, 0) - QPoint(10, 10));
    MoveMouse(map, AtCell(map, 0, 0), Qt::LeftButton);
    QTest::mouseRelease(map, Qt::LeftButton, {}, AtCell(map, 0, 0));
    DrawAll();
    ClickTool(map, "sbCopySel");
    DrawAll();

    ClickTool(map, "sbPasteSel");
    MoveMouse(map, AtCell(map, 2, 1));
    DrawAll();
    ASSERT_EQ(CellColour(map, 2, 1), soil[0]) << "carried over the cell";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(map, &leave);
    DrawAll();
    SavePicture(map, "paste-outside");
    EXPECT_EQ(CellColour(map, 2, 1), soil[3]) << "the cell's own colour while the mouse is outside";
    for (int row = 0; row != 4; ++row)
        for (int col = 0; col != 4; ++col)
            EXPECT_NE(CellColour(map, row, col), QColor(255, 255, 255)) << row << ", " << col;
    EXPECT_EQ(map->cursor().shape(), Qt::OpenHandCursor) << "the tool goes on";

    MoveMouse(map, AtCell(map, 1, 2));
    DrawAll();
    EXPECT_EQ(CellColour(map, 1, 2), soil[0]) << "carried again";
    QTest::mouseClick(map, Qt::LeftButton, {}, AtCell(map, 1, 2));
    DrawAll();
    EXPECT_EQ(CellColour(map, 1, 2), soil[0]) << "placed";
    EXPECT_EQ(CellColour(map, 2, 1), soil[3]);
    EXPECT_NE(map->cursor().shape(), Qt::OpenHandCursor) << "the tool ended";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Paste and place with the mouse beside the grid: the cell under the mouse counts on past the grid's edge, so that
// the carried cells hang over it on any side, those that land on the grid show there, and a click writes only
// those. Cells carried wholly beside the grid write nothing. Left of and above the grid the carried cells used to
// vanish, and a click there wrote nothing, though part of them lay on the grid.
TEST_F(SampledPartsJourneysTest, PastedCellsHangOverTheGridsEdgesAndOnlyThoseOnItAreWritten) {
    Start();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    // One notch out leaves room around the grid on every side.
    TurnWheel(map, AtGridPlace(map, 2, 2), -120);
    const std::vector<QColor> soil{QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200), QColor(200, 200, 0)};
    const std::vector<int> before = Soils();
    ASSERT_EQ(before, (std::vector<int>{0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1, 3, 0, 1, 2}));
    // The block of the first two rows and columns, clay and sand above sand and peat, goes to the clipboard.
    ClickTool(map, "sbSelectRect");
    Drag(map, AtGridPlace(map, 0.2, 0.2), AtGridPlace(map, 1.8, 1.8));
    DrawAll();
    ClickTool(map, "sbCopySel");
    DrawAll();

    const struct Place {
        const char* where;
        int row, col;                          ///< the cell under the mouse, from the grid's first cell
        std::vector<std::pair<int, int>> hits; ///< grid cells written, and the value each gets
    } places[] = {
        {"before the first row and column", -1, -1, {{0, 2}}},
        {"on the last cell", 3, 3, {{15, 0}}},
        {"before the first row", -1, 2, {{2, 1}, {3, 2}}},
        {"wholly beside the grid", -4, -4, {}},
    };
    std::vector<int> expected = before;
    for (const Place& place : places) {
        SCOPED_TRACE(place.where);
        const QPoint at = AtCell(map, place.row, place.col);
        ASSERT_TRUE(PortOf(map).GetAbsDeviceRect().contains(at));
        ClickTool(map, "sbPasteSel");
        MoveMouse(map, at);
        DrawAll();
        for (const auto& [cell, value] : place.hits)
            EXPECT_EQ(CellColour(map, cell / 4, cell % 4), soil[value]) << "carried over cell " << cell;
        EXPECT_EQ(Soils(), expected) << "nothing written while carried";
        QTest::mouseClick(map, Qt::LeftButton, {}, at);
        DrawAll();
        for (const auto& [cell, value] : place.hits)
            expected[cell] = value;
        EXPECT_EQ(Soils(), expected);
        EXPECT_NE(map->cursor().shape(), Qt::OpenHandCursor) << "the tool ended";
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
