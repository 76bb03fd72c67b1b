// Maps and tables looked at from outside, as a user meets them: the class each value of a map falls in, the cells
// that the grid tools select and copy, the order menu of a map's layers, and the keys and copies of a table.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/layers/GridLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/TableControl.h"
#include "viewer/themes/Selection.h"

#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolBar>

#include <cstring>

namespace kel::test {
namespace {

// clang-format off
/// Eight cells in a row, classified three ways: by breaks 0, 10, 10 and 20 (two equal ones), by breaks 30, 10 and
/// 20 out of order, and floating-point values by breaks 0, 10 and 20: 0 in the first cell and, beyond it, values that
/// are not a number (an infinity less itself).
const std::string ClassesModel = std::string(R"kel(container olModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Row: Range = "[{0, 0}, {1, 8})", DialogData = "World";
  attribute<Int32> Level (Row): [-1, 0, 5, 10, 15, 20, 1000, -9999], cdf = "Four/Breaks";
  attribute<Int32> Other (Row): [25, 10, 5, 40, 30, 20, 19, 11], cdf = "Three/Breaks";
  attribute<Float32> Wild (Row): Expr = "Float32(pointcol(id(Row))) * Float32(1e30) * Float32(1e30) - Float32(pointcol(id(Row))) * Float32(1e30) * Float32(1e30)", cdf = "Floats/Breaks";
  unit<UInt8> Four: nrofrows = 4 {
    attribute<Int32> Breaks: DialogType = "Classification", [0, 10, 10, 20];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200), rgb(200, 200, 0)];
  }
  unit<UInt8> Three: nrofrows = 3 {
    attribute<Int32> Breaks: DialogType = "Classification", [30, 10, 20];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200)];
  }
  unit<UInt8> Floats: nrofrows = 3 {
    attribute<Float32> Breaks: DialogType = "Classification", [0, 10, 20];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200)];
  }
)kel") + SoilGridUnits + R"kel(  unit<UInt32> Sites: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{100, 100}, {500, 500}, {900, 900}];
    attribute<Float32> Depth: [1.5, 4, 7];
    attribute<String> Name: ['north', 'middle', 'south'];
  }
  unit<UInt32> Wells: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{100, 900}, {900, 100}];
    attribute<Float32> Depth: [2, 9];
  }
  unit<UInt32> Posts: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{300, 300}, {700, 200}];
  }
  unit<UInt32> None: nrofrows = 0 {
    attribute<Float32> Depth: [];
  }
}
)kel";
// clang-format on

class OutsideLookJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        Write("data/soil.asc", QuadrantSoilGrid);
        ASSERT_TRUE(OpenMapWorkbench("cfg/olModel.kel", ClassesModel)) << Failures();
    }
    /// The colour of each of the eight cells of a map of a row attribute.
    std::vector<QColor> RowColours(KelControl* map) {
        std::vector<QColor> colours;
        for (int c = 0; c != 8; ++c)
            colours.push_back(CellColour(map, 0, c));
        return colours;
    }
    /// The cells of the map's grid that are selected, by element number.
    static std::vector<int> SelectedCells(KelControl* map) {
        const AbstrDataItem* selection = GridOf(map).GetSelectionAttr(false);
        std::vector<int> cells;
        if (!selection)
            return cells;
        const std::vector<bool> flags = ReadSelection(selection, 16);
        for (int i = 0; i != 16; ++i)
            if (flags[i])
                cells.push_back(i);
        return cells;
    }
    /// The grid cell block on the clipboard; empty when there is none.
    static QByteArray CellBlock() {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        return data && data->hasFormat(GridLayer::c_CellsMimeType) ? data->data(GridLayer::c_CellsMimeType)
                                                                   : QByteArray();
    }
    static std::vector<Int32> HeaderOf(const QByteArray& block) {
        std::vector<Int32> header(5);
        if (block.size() >= 20)
            std::memcpy(header.data(), block.constData(), 20);
        return header;
    }
    /// The entries of the menu that a right click at the point opens, with their path; a grey entry ends in
    /// " (grey)". The menu is closed unchosen.
    QStringList EntriesWithState(KelControl* frame, QPoint at) {
        QStringList entries;
        std::function<void(QMenu*, const QString&)> collect = [&](QMenu* menu, const QString& prefix) {
            for (QAction* a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                entries << prefix + QString(a->text()).remove('&') + (a->isEnabled() ? "" : " (grey)");
                if (a->menu())
                    collect(a->menu(), prefix + QString(a->text()).remove('&') + "/");
            }
        };
        WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                 [&](QWidget* popup) {
                     collect(static_cast<QMenu*>(popup), {});
                     popup->close();
                 });
        RightClick(frame, at);
        DrawAll();
        return entries;
    }
    static LayerControl& EntryAt(KelControl* map, SizeT i) {
        return static_cast<LayerControl&>(*LegendOf(map).GetEntry(i));
    }
    static QPoint CaptionOf(KelControl* map, SizeT i) {
        return EntryAt(map, i).CaptionRect().topLeft() + QPoint(20, 5);
    }
    /// The table's cursor and selection: the row range and the column range, each as begin, caret and end.
    static std::vector<UInt32> Ranges(TableControl& table) {
        const CaretRange& r = table.RowRange();
        const CaretRange& c = table.ColRange();
        return {r.begin, r.caret, r.end, c.begin, c.caret, c.end};
    }
};

// A value goes to the class of the greatest break not above it: of equal breaks the last one takes it, there is
// no upper limit, a value below every break has no class, and the undefined value has none either. Breaks out of
// order are searched in their sorted order; a value that is not a number goes to the class of the highest break.
TEST_F(OutsideLookJourneysTest, EveryCellIsDrawnInTheClassOfTheGreatestBreakNotAboveIt) {
    Start();
    const QColor red(200, 0, 0), green(0, 200, 0), blue(0, 0, 200), yellow(200, 200, 0);
    const std::vector<QColor> palette{red, green, blue, yellow};
    struct Case {
        const char* path;
        std::vector<int> classes; ///< per cell; -1 for none
    };
    const Case cases[] = {
        {"Level", {-1, 0, 0, 2, 2, 3, 3, -1}},
        {"Other", {2, 1, -1, 0, 0, 2, 1, 1}},
        {"Wild", {0, 2, 2, 2, 2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        KelControl* map = OpenMap(c.path);
        ASSERT_TRUE(map && map->View()) << Failures();
        SavePicture(map, c.path);
        const std::vector<QColor> seen = RowColours(map);
        for (int cell = 0; cell != 8; ++cell) {
            const int k = c.classes[cell];
            if (k >= 0)
                EXPECT_EQ(seen[cell], palette[k]) << "cell " << cell;
            else
                EXPECT_EQ(std::count(palette.begin(), palette.end(), seen[cell]), 0) << "cell " << cell;
        }
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The selection tools of a grid: a rectangle covers the cells whose centres it holds, rounding half up, and one
// that covers none leaves everything as it was; a drag without a key replaces the selection, with Shift adds to it and
// with Ctrl takes its cells out. A copy puts the values of the selected cells' rectangle on the clipboard under their
// own rows and columns; without selected cells the clipboard stays as it was. A district clicked beside the grid
// selects nothing.
TEST_F(OutsideLookJourneysTest, GridToolsSelectTheCellsWhoseCentresTheyCoverAndCopyTheirRectangle) {
    Start();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbSelectRect");
    Drag(map, AtGridPlace(map, 0.4, 0.4), AtGridPlace(map, 1.6, 1.6));
    DrawAll();
    EXPECT_EQ(SelectedCells(map), (std::vector<int>{0, 1, 4, 5}));
    // Within one cell no centre is covered: nothing happens, not even to the selection.
    Drag(map, AtGridPlace(map, 0.6, 0.6), AtGridPlace(map, 1.4, 1.4));
    DrawAll();
    EXPECT_EQ(SelectedCells(map), (std::vector<int>{0, 1, 4, 5}));
    Drag(map, AtGridPlace(map, 2.2, 2.2), AtGridPlace(map, 3.8, 3.8));
    DrawAll();
    EXPECT_EQ(SelectedCells(map), (std::vector<int>{10, 11, 14, 15}));
    Drag(map, AtGridPlace(map, 0.2, 0.2), AtGridPlace(map, 0.8, 0.8), Qt::ShiftModifier);
    DrawAll();
    EXPECT_EQ(SelectedCells(map), (std::vector<int>{0, 10, 11, 14, 15}));
    Drag(map, AtGridPlace(map, 2.2, 2.2), AtGridPlace(map, 2.8, 3.8), Qt::ControlModifier);
    Drag(map, AtGridPlace(map, 0.2, 0.2), AtGridPlace(map, 0.8, 0.8), Qt::ControlModifier);
    DrawAll();
    EXPECT_EQ(SelectedCells(map), (std::vector<int>{14, 15}));

    ClickTool(map, "sbCopySel");
    DrawAll();
    QByteArray block = CellBlock();
    ASSERT_EQ(block.size(), 22);
    EXPECT_EQ(HeaderOf(block), (std::vector<Int32>{22, 3, 2, 4, 4}));
    EXPECT_EQ(int(UInt8(block[20])), 3);
    EXPECT_EQ(int(UInt8(block[21])), 3);

    ClickTool(map, "sbSelectNone");
    DrawAll();
    ASSERT_EQ(SelectedCells(map), std::vector<int>{});
    ClickTool(map, "sbCopySel");
    DrawAll();
    EXPECT_EQ(CellBlock(), block) << "nothing selected, nothing copied";

    // The rectangle tool is still the one in use.
    Drag(map, AtGridPlace(map, 0.2, 0.2), AtGridPlace(map, 0.8, 0.8));
    DrawAll();
    ASSERT_EQ(SelectedCells(map), std::vector<int>{0});
    ClickTool(map, "sbSelectDistrict");
    // Right of the grid, away from the scale bar in the map's lower right corner.
    QTest::mouseClick(map, Qt::LeftButton, {}, AtGridPlace(map, 1.5, 6.5));
    DrawAll();
    EXPECT_EQ(SelectedCells(map), std::vector<int>{0}) << "a district beside the grid selects nothing";
    QTest::mouseClick(map, Qt::LeftButton, Qt::ShiftModifier, AtGridPlace(map, 3.5, 3.5));
    DrawAll();
    EXPECT_EQ(SelectedCells(map), (std::vector<int>{0, 10, 11, 14, 15}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The order menu of a map's layers: to front and to back are grey where the entry is already there, and one place
// forward or backward is grey where it would be the same move as to front or to back, so that of three layers the
// one in the middle moves only to the ends. Removing the active layer makes the topmost remaining one active.
TEST_F(OutsideLookJourneysTest, LayersMoveOnePlaceForwardOrBackwardWhereThatIsNotAMoveToTheEnd) {
    Start();
    KelControl* map = OpenMap("Sites/Depth");
    ASSERT_TRUE(map && map->View()) << Failures();
    ASSERT_TRUE(map->AddItem(Item("Wells/Depth")));
    ASSERT_TRUE(map->AddItem(Item("Posts/At")));
    DrawAll();
    LayerSet& layers = PortOf(map).GetLayerSet();
    ASSERT_EQ(Order(layers).join(','), "Depth,Depth,At") << "sites, wells and posts on top";
    const GraphicLayer* sites = layers.GetLayer(0);
    const GraphicLayer* wells = layers.GetLayer(1);
    const GraphicLayer* posts = layers.GetLayer(2);
    auto orderMenu = [&](SizeT legendEntry) {
        const QString caption = EntryAt(map, legendEntry).GetLayer()->GetCaption();
        return EntriesWithState(map, CaptionOf(map, legendEntry)).filter(caption + " Position/");
    };
    // The legend lists the top layer first.
    ASSERT_EQ(EntryAt(map, 0).GetLayer(), posts);
    const QString p = posts->GetCaption(), w = wells->GetCaption(), s = sites->GetCaption();
    EXPECT_EQ(orderMenu(0),
              (QStringList{p + " Position/Bring " + p + " to Front (grey)", p + " Position/Send " + p + " to Back",
                           p + " Position/Bring " + p + " Forward (grey)", p + " Position/Send " + p + " Backward"}));
    EXPECT_EQ(
        orderMenu(1),
        (QStringList{w + " Position/Bring " + w + " to Front", w + " Position/Send " + w + " to Back",
                     w + " Position/Bring " + w + " Forward (grey)", w + " Position/Send " + w + " Backward (grey)"}));
    EXPECT_EQ(orderMenu(2),
              (QStringList{s + " Position/Bring " + s + " to Front", s + " Position/Send " + s + " to Back (grey)",
                           s + " Position/Bring " + s + " Forward", s + " Position/Send " + s + " Backward (grey)"}));
    // The posts one place backward, below the wells; then the sites one place forward from the bottom.
    ChooseInNextPopup({p + " Position", "Send " + p + " &Backward"});
    RightClick(map, CaptionOf(map, 0));
    DrawAll();
    ASSERT_EQ(layers.GetLayer(2), wells);
    ASSERT_EQ(layers.GetLayer(1), posts);
    ChooseInNextPopup({s + " Position", "Bring " + s + " &Forward"});
    RightClick(map, CaptionOf(map, 2));
    DrawAll();
    EXPECT_EQ(layers.GetLayer(0), posts);
    EXPECT_EQ(layers.GetLayer(1), sites);
    EXPECT_EQ(layers.GetLayer(2), wells);

    // The active layer removed: the topmost remaining one becomes active.
    layers.SetActiveLayer(layers.GetLayer(1));
    DrawAll();
    const QString active = layers.GetActiveLayer()->GetCaption();
    ChooseInNextPopup({"Remove " + active});
    RightClick(map, CaptionOf(map, 1));
    DrawAll();
    ASSERT_EQ(layers.NrEntries(), 2u);
    EXPECT_EQ(layers.GetActiveLayer(), layers.GetLayer(1));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The keys of a table: Left on the first column of the first row goes nowhere, on a later row it goes to the last
// column of the row above; Shift+Down extends the rows and Up without Shift collapses them to their begin; Escape
// takes cursor and selection away while the status keeps the counts. A copy of a table without rows is its header.
TEST_F(OutsideLookJourneysTest, TableKeysMoveTheCursorAsTheTableLaysItOut) {
    Start();
    KelControl* frame = OpenTableOf("Sites");
    ASSERT_TRUE(frame && frame->View()) << Failures();
    TableControl& table = TableOf(frame);
    ASSERT_GE(table.NrEntries(), 3u);
    ASSERT_TRUE(Column(frame, 0).IsIdColumn());
    const UInt32 last = UInt32(table.NrEntries() - 1);
    QTest::mouseClick(frame, Qt::LeftButton, {}, Column(frame, 1).CellRect(0).center());
    DrawAll();
    ASSERT_EQ(Ranges(table), (std::vector<UInt32>{0, 0, 0, 1, 1, 1}));
    QTest::keyClick(frame, Qt::Key_Left);
    DrawAll();
    EXPECT_EQ(Ranges(table), (std::vector<UInt32>{0, 0, 0, 1, 1, 1})) << "not onto the id column";
    QTest::mouseClick(frame, Qt::LeftButton, {}, Column(frame, 1).CellRect(1).center());
    QTest::keyClick(frame, Qt::Key_Left);
    DrawAll();
    EXPECT_EQ(Ranges(table), (std::vector<UInt32>{0, 0, 0, last, last, last})) << "to the end of the row above";
    QTest::keyClick(frame, Qt::Key_Down, Qt::ShiftModifier);
    DrawAll();
    EXPECT_EQ(Ranges(table), (std::vector<UInt32>{0, 1, 1, last, last, last}));
    QTest::keyClick(frame, Qt::Key_Up);
    DrawAll();
    EXPECT_EQ(Ranges(table), (std::vector<UInt32>{0, 0, 0, last, last, last}));
    QTest::keyClick(frame, Qt::Key_Escape);
    DrawAll();
    EXPECT_TRUE(table.RowRange().IsNone());
    EXPECT_TRUE(table.ColRange().IsNone());
    EXPECT_EQ(table.GetStatusText(), "Sites: 3 recs");

    KelControl* empty = OpenTableOf("None");
    ASSERT_TRUE(empty && empty->View()) << Failures();
    empty->setFocus();
    QTest::keyClick(empty, Qt::Key_N, Qt::ControlModifier);
    DrawAll();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied.count('\n'), 1) << copied.toStdString();
    EXPECT_TRUE(copied.endsWith('\n')) << copied.toStdString();
    EXPECT_TRUE(copied.contains("Depth")) << copied.toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The tools that a map offers follow the number of tool groups in the config.ini of the configuration that is open:
// with two the selection tools but not cutting and pasting, with one neither; another configuration opened later,
// or one opened again after its config.ini changed, offers what its config.ini says now.
TEST_F(OutsideLookJourneysTest, MapToolsFollowTheToolGroupsOfTheConfigurationThatIsOpen) {
    Write("data/soil.asc", QuadrantSoilGrid);
    Write("cfg/olModel/config.ini", "[Tools]\nNrGroups=2\n");
    Write("cfg/olOther/config.ini", "[Tools]\nNrGroups=1\n");
    ASSERT_TRUE(OpenMapWorkbench("cfg/olModel.kel", ClassesModel)) << Failures();
    auto offered = [this](const char* path) {
        QStringList shown;
        KelControl* map = OpenMap(path);
        if (!map || !map->View())
            return QStringList{"<no map>"};
        for (const char* tool : {"sbSelectRect", "sbSelectAll", "sbCutSel", "sbPasteSel"})
            if (map->Button(tool) && map->Button(tool)->isVisible())
                shown << tool;
        return shown;
    };
    EXPECT_EQ(offered("Land/GridData"), (QStringList{"sbSelectRect", "sbSelectAll"}));
    std::string other = ClassesModel;
    other.replace(other.find("olModel"), 7, "olOther");
    ASSERT_TRUE(Open(Write("cfg/olOther.kel", other))) << Failures();
    EXPECT_EQ(offered("Land/GridData"), QStringList{});
    // Its config.ini changed and the configuration opened again: the map offers every tool.
    Write("cfg/olOther/config.ini", "[Tools]\nNrGroups=3\n");
    m_Window->ReopenConfiguration();
    DrawAll();
    EXPECT_EQ(offered("Land/GridData"), (QStringList{"sbSelectRect", "sbSelectAll", "sbCutSel", "sbPasteSel"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A table sorted on its id column descending shows its elements in reverse order without a sort index of its own;
// the "Select Rows" command with Ctrl held takes the marked rows out of the selection and keeps the others.
TEST_F(OutsideLookJourneysTest, ATableSortedOnItsIdsRunsBackwardsAndCtrlTakesMarkedRowsOutOfTheSelection) {
    Start();
    KelControl* frame = OpenTableOf("Sites");
    ASSERT_TRUE(frame && frame->View()) << Failures();
    TableControl& table = TableOf(frame);
    ASSERT_TRUE(Column(frame, 0).IsIdColumn());
    const QString id = Column(frame, 0).GetCaption(false);
    ChooseInNextPopup({"Sort on " + id, "Descending"});
    RightClick(frame, HeaderRect(frame, 0).center());
    DrawAll();
    EXPECT_FALSE(table.IsSorted());
    EXPECT_TRUE(table.IsFlipped());
    EXPECT_EQ((std::vector<UInt32>{table.GetRecordIndex(0), table.GetRecordIndex(1), table.GetRecordIndex(2)}),
              (std::vector<UInt32>{2, 1, 0}));

    ClickTool(frame, "sbSelectAll2");
    DrawAll();
    // Rows 0 and 1 shown, the elements 2 and 1, marked and taken out with Ctrl.
    QTest::mouseClick(frame, Qt::LeftButton, {}, Column(frame, 1).CellRect(0).center());
    QTest::keyClick(frame, Qt::Key_Down, Qt::ShiftModifier);
    DrawAll();
    ASSERT_EQ(table.RowRange().begin, 0u);
    ASSERT_EQ(table.RowRange().end, 1u);
    const AbstrDataItem* selection = table.GetSelectionAttr(false);
    ASSERT_TRUE(selection);
    QWidget* button = nullptr;
    for (QToolBar* bar : m_Window->findChildren<QToolBar*>())
        if (bar->parentWidget() == m_Window.get() && bar->widgetForAction(frame->Button("sbSelectRows")))
            button = bar->widgetForAction(frame->Button("sbSelectRows"));
    ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
    QTest::keyPress(button, Qt::Key_Control);
    QTest::mouseClick(button, Qt::LeftButton, Qt::ControlModifier);
    QTest::keyRelease(button, Qt::Key_Control);
    DrawAll();
    EXPECT_EQ(ReadSelection(table.GetSelectionAttr(false), 3), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A table's cursor and selection are stored with the desktop and come back with it; with no cursor stored, the
// table comes back without one, and showing only the selected rows says so in its status.
TEST_F(OutsideLookJourneysTest, ATablesCursorComesBackWithItsDesktopAndSoDoesItsAbsence) {
    Start();
    NewDesktop("Tables");
    DrawAll();
    KelControl* frame = OpenTableOf("Sites");
    ASSERT_TRUE(frame && frame->View()) << Failures();
    QTest::mouseClick(frame, Qt::LeftButton, {}, Column(frame, 2).CellRect(1).center());
    DrawAll();
    ASSERT_EQ(Ranges(TableOf(frame)), (std::vector<UInt32>{1, 1, 1, 2, 2, 2}));
    SaveDesktopAndReopen();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    frame = FrameOf(Windows().front());
    ASSERT_TRUE(frame && frame->View());
    EXPECT_EQ(Ranges(TableOf(frame)), (std::vector<UInt32>{1, 1, 1, 2, 2, 2}));

    // The marked row selected alone and only the selected rows shown.
    ClickTool(frame, "sbSelectRows");
    DrawAll();
    ClickTool(frame, "sbToggleShowSelOnly2");
    DrawAll();
    EXPECT_EQ(TableOf(frame).GetStatusText(), "Sites: 1/3 recs");
    EXPECT_EQ(TableOf(frame).GetRowIndex(0), c_NoPos) << "element 0 is not shown";
    QTest::keyClick(frame, Qt::Key_Escape);
    DrawAll();
    EXPECT_EQ(TableOf(frame).GetStatusText(), "Sites: 1/3 recs");
    SaveDesktopAndReopen();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    frame = FrameOf(Windows().front());
    ASSERT_TRUE(frame && frame->View());
    EXPECT_TRUE(TableOf(frame).RowRange().IsNone());
    EXPECT_TRUE(TableOf(frame).ColRange().IsNone());
    EXPECT_EQ(TableOf(frame).GetStatusText(), "Sites: 1/3 recs");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
