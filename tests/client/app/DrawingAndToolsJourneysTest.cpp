// Maps, tables, the palette editor and the detail pages as a user meets them in the main window: the colours that
// grids take from their palettes, regions and colours; points, roads and their labels; the selection tools, the
// selection and focus that maps and tables share, the district and the overview; the table's keys, tools, order and
// copy; the palette editor's methods and menu; and the history of the detail pages.
#include "MapJourneySupport.h"

#include "client/pages/DetailPanel.h"
#include "client/views/KelControl.h"

#include "storage/api/BmpColors.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Overview.h"
#include "viewer/map/ViewPort.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/table/PaletteControl.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/Selection.h"

#include <QClipboard>
#include <QMouseEvent>
#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const DrawingModel = R"kel(container dtModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<DPoint> Ground: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})", DialogData = "Posts/At";
  unit<UInt32> Posts: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<Ground> At: [{0, 0}, {1000, 1000}];
  }
  unit<UInt32> Wells: nrofrows = 3 {
    attribute<Ground> At: [{200, 200}, {500, 500}, {800, 800}];
  }
  unit<UInt8> Ten: nrofrows = 10 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [
      rgb(250, 0, 0), rgb(0, 250, 0), rgb(0, 0, 250), rgb(250, 250, 0), rgb(0, 250, 250),
      rgb(250, 0, 250), rgb(120, 0, 0), rgb(0, 120, 0), rgb(0, 0, 120), rgb(120, 120, 0)];
  }
  unit<SPoint> Cells: StorageName = "%projDir%/data/ten.asc" {
    attribute<Ten> GridData;
  }
  unit<UInt8> Regions: nrofrows = 3, DialogType = "map", DialogData = "/Zones/GridData" {
    attribute<Ten> Kind: [3, 0, 9];
  }
  unit<SPoint> Zones: StorageName = "%projDir%/data/zones.asc" {
    attribute<Regions> GridData;
  }
  unit<UInt32> Towns: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{200, 200}, {500, 500}, {800, 800}];
    attribute<UInt32> Tint: DialogType = "SymbolColor", [rgb(0, 0, 255), null, rgb(255, 0, 0)];
  }
  unit<UInt32> SameTowns: Expr = "Towns", DialogType = "map", DialogData = "At" {
    attribute<World> At: Expr = "/Towns/At";
  }
  unit<UInt32> Roads: nrofrows = 1, DialogType = "map", DialogData = "Line" {
    attribute<World> Line (arc): Expr = "points2sequence(RoadBends/At, RoadBends/Road, RoadBends/Rank)";
    attribute<String> Name: DialogType = "LabelText", ["RR"];
  }
  unit<UInt32> RoadBends: nrofrows = 3 {
    attribute<World> At: [{200, 200}, {200, 400}, {600, 400}];
    attribute<Roads> Road: [0, 0, 0];
    attribute<UInt32> Rank: [0, 1, 2];
  }
  unit<UInt32> Vague: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{200, 200}, null, {800, 800}];
  }
  unit<UInt32> Wild: nrofrows = 2, DialogType = "map", DialogData = "Line" {
    attribute<World> Line (arc): Expr = "points2sequence(WildBends/At, WildBends/Road, WildBends/Rank)";
  }
  unit<UInt32> WildBends: nrofrows = 6 {
    attribute<World> At: [{200, 200}, {1e300, 400}, {600, 400}, {300, 300}, null, {700, 700}];
    attribute<Wild> Road: [0, 0, 0, 1, 1, 1];
    attribute<UInt32> Rank: [0, 1, 2, 0, 1, 2];
  }
  unit<UInt32> Plots: nrofrows = 4 {
    attribute<UInt32> A: [10, 20, 30, 40];
    attribute<Float32> B: [1.5, 2.5, 3.5, 4.5];
  }
  unit<UInt32> Lots: nrofrows = 30 {
    attribute<UInt32> A: Expr = "id(Lots) * 2";
    attribute<UInt32> B: Expr = "id(Lots) * 3";
  }
  unit<UInt32> NoPlots: nrofrows = 0 {
    attribute<UInt32> A: [];
  }
  unit<SPoint> Field: Range = "[{0, 0}, {1, 6})", DialogData = "World";
  attribute<Float32> Spread (Field): [0, 5, 30, 150, 700, 1000];
  attribute<Float64> Huge (Field): Expr = "Float64(Spread) * 1e306";
  attribute<Float64> Deep (Field): Expr = "Float64(Spread) * -1e306";
  unit<Float64> Below: Expr = "range(Float64, Float64(-1) * 1e306 * 1e306, Float64(5))";
  attribute<Float64> Ends (Field): Expr = "Float64(Spread - Float32(5)) * 1e306 * 1e306 + (Huge - Huge)";
  attribute<Float32> Unknown (Field): [null, null, null, null, null, null], cdf = "UnknownClasses/Breaks";
  unit<UInt8> UnknownClasses: nrofrows = 2 {
    attribute<Float32> Breaks: DialogType = "Classification", [0, 10];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 0, 255)];
    attribute<String> Label: DialogType = "Labels", ['low', 'high'];
  }
  attribute<UInt32> Paint (Field): DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 0, 255), rgb(10, 200, 30), null, rgb(0, 0, 0), rgb(255, 255, 255)];
  unit<SPoint> Row255: Range = "[{0, 0}, {1, 255})", DialogData = "World";
  attribute<Float32> Up255 (Row255): Expr = "Float32(pointcol(id(Row255)))";
  unit<SPoint> Row256: Range = "[{0, 0}, {1, 256})", DialogData = "World";
  attribute<Float32> Up256 (Row256): Expr = "Float32(pointcol(id(Row256)))";
}
)kel";
// clang-format on

/// A grid of two rows by four columns of 100 m: the values 3, 10 (beyond the palette), no data and 0 above.
const char* const TenGrid =
    "ncols 4\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 100\nNODATA_value 255\n3 10 255 0\n1 2 3 4\n";

/// The regions of the cells: 0, 1 and 2, none, and 3, which is no region.
const char* const ZoneGrid =
    "ncols 4\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 100\nNODATA_value 255\n0 1 2 255\n2 1 0 3\n";

class DrawingAndToolsJourneysTest : public MapJourneyTest {
protected:
    void Start(std::uint32_t moreFlags = 0) {
        Write("data/ten.asc", TenGrid);
        Write("data/zones.asc", ZoneGrid);
        ASSERT_TRUE(OpenMapWorkbench("cfg/dtModel.kel", DrawingModel, moreFlags)) << Failures();
    }
    static FeatureLayer& ActiveLayerOf(KelControl* map) {
        return static_cast<FeatureLayer&>(*PortOf(map).GetLayerSet().GetActiveLayer());
    }
    static std::vector<bool> SelectedTowns(KelControl* map) {
        const AbstrDataItem* selection = ActiveLayerOf(map).GetSelectionAttr(false);
        return selection ? ReadSelection(selection, 3) : std::vector<bool>();
    }
};

// The cells of a byte grid over a palette of ten classes show the colour of their value; a value beyond the
// palette and the value of no data show the grey of the storages' colour 255.
TEST_F(DrawingAndToolsJourneysTest, AByteGridShowsItsPaletteAndGreyBeyondIt) {
    Start();
    KelControl* map = OpenMap("Cells/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    SavePicture(map, "ten-grid");
    const QColor grey = QColor::fromRgb(ToArgb(STO_Bmp_GetDefaultColor(255) & 0x00FFFFFF));
    EXPECT_EQ(CellColour(map, 0, 0).name(), QColor(250, 250, 0).name()) << "3";
    EXPECT_EQ(CellColour(map, 0, 1).name(), grey.name()) << "10, beyond the palette";
    EXPECT_EQ(CellColour(map, 0, 2).name(), grey.name()) << "no data";
    EXPECT_EQ(CellColour(map, 0, 3).name(), QColor(250, 0, 0).name()) << "0";
    EXPECT_EQ(CellColour(map, 1, 3).name(), QColor(0, 250, 250).name()) << "4";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// An attribute of regions maps on the grid of their cells: each cell shows the colour of its region's value, a cell
// of no region and one of a region that does not exist the grey of the storages' colour 255.
TEST_F(DrawingAndToolsJourneysTest, RegionsShowTheirColoursOnTheGridOfTheirCells) {
    Start();
    KelControl* map = OpenMap("Regions/Kind");
    ASSERT_TRUE(map && map->View()) << Failures();
    SavePicture(map, "region-kinds");
    const QColor grey = QColor::fromRgb(ToArgb(STO_Bmp_GetDefaultColor(255) & 0x00FFFFFF));
    const QColor three(250, 250, 0), zero(250, 0, 0), nine(120, 120, 0);
    const std::vector<QColor> expected{three, zero, nine, grey, nine, zero, three, grey};
    for (int cell = 0; cell != 8; ++cell)
        EXPECT_EQ(CellColour(map, cell / 4, cell % 4).name(), expected[cell].name()) << cell;
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A grid of colours shows each cell in its colour as the model writes it, red as red and blue as blue.
TEST_F(DrawingAndToolsJourneysTest, AGridOfColoursShowsTheColoursThemselves) {
    Start();
    KelControl* map = OpenMap("Paint");
    ASSERT_TRUE(map && map->View()) << Failures();
    SavePicture(map, "painted-field");
    const QColor expected[] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(10, 200, 30)};
    for (int c = 0; c != 3; ++c)
        EXPECT_EQ(CellColour(map, 0, c).name(), expected[c].name()) << c;
    EXPECT_EQ(CellColour(map, 0, 4).name(), QColor(0, 0, 0).name());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A bent road is drawn in the default dark red and labelled halfway along its length: 300 m along it, 100 m into
// its second part, not at its middle bend.
TEST_F(DrawingAndToolsJourneysTest, ABentRoadIsLabelledHalfwayAlongItsLength) {
    Start();
    KelControl* map = OpenMap("Roads/Line");
    ASSERT_TRUE(map && map->View()) << Failures();
    DropItem(map, "Roads/Name");
    SavePicture(map, "bent-road");
    const QColor pen = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultLineColor));
    EXPECT_EQ(pen, QColor(128, 0, 0));
    EXPECT_GT(PixelsAround(map, DPoint(200, 300), 2, 2, [&](QColor p) { return p == pen; }), 0);
    EXPECT_GT(PixelsAround(map, DPoint(450, 400), 2, 2, [&](QColor p) { return p == pen; }), 0);
    EXPECT_GT(InkAround(map, DPoint(300, 400)), 0) << "halfway along the road";
    EXPECT_EQ(InkAround(map, DPoint(200, 300)), 0) << "not halfway along its first part";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A point of no place is not drawn anywhere: the map shows the other two points alone.
TEST_F(DrawingAndToolsJourneysTest, APointOfNoPlaceIsNotDrawn) {
    Start();
    KelControl* map = OpenMap("Vague/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    SavePicture(map, "vague-points");
    const QColor symbol = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultSymbolColor));
    const QRect area = PortOf(map).GetAbsDeviceRect();
    int all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            all += Pixel(map, QPoint(x, y)) == symbol;
    const int near = PixelsAround(map, DPoint(200, 200), 8, 8, [&](QColor p) { return p == symbol; }) +
                     PixelsAround(map, DPoint(800, 800), 8, 8, [&](QColor p) { return p == symbol; });
    EXPECT_GT(near, 0);
    EXPECT_EQ(all, near) << "symbol pixels elsewhere";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Roads with a bend far beyond the world or at no place are drawn without trouble and the program goes idle.
TEST_F(DrawingAndToolsJourneysTest, RoadsWithBendsFarAwayOrNowhereAreDrawnAndTheMapGoesIdle) {
    Start();
    ClickItem("Wild/Line");
    const std::size_t before = Windows().size();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get(), Qt::Key_M,
                    Qt::ControlModifier);
    QDeadlineTimer deadline(20000);
    while (!m_Window->State().RunIdlePass() && !deadline.hasExpired())
        QCoreApplication::processEvents();
    ASSERT_FALSE(deadline.hasExpired()) << "still drawing";
    ASSERT_EQ(Windows().size(), before + 1) << Failures();
    KelControl* map = ActiveFrame();
    ASSERT_TRUE(map && map->View());
    SavePicture(map, "wild-roads");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A town whose symbol colour is none shows no symbol; the others show theirs.
TEST_F(DrawingAndToolsJourneysTest, ASymbolColourOfNoneLeavesThePointOut) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    SavePicture(map, "tinted-towns");
    auto coloured = [&](DPoint at) {
        return PixelsAround(map, at, 4, 4, [](QColor p) { return p.hslSaturation() > 100; });
    };
    EXPECT_GT(coloured(DPoint(200, 200)), 0);
    EXPECT_EQ(coloured(DPoint(500, 500)), 0) << "a colour of none";
    EXPECT_GT(coloured(DPoint(800, 800)), 0);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A rectangle dragged from the lower right to the upper left selects what the opposite drag selects; a circle
// dragged over no distance selects around its press point with no radius, which holds no town here.
TEST_F(DrawingAndToolsJourneysTest, SelectionFiguresDoNotDependOnTheWayTheyAreDragged) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbSelectRect");
    Drag(map, At(map, DPoint(650, 650)), At(map, DPoint(350, 350)));
    DrawAll();
    EXPECT_EQ(SelectedTowns(map), std::vector<bool>({false, true, false}));
    // The tool stays chosen for the next drag.
    Drag(map, At(map, DPoint(190, 190)), At(map, DPoint(600, 600)));
    DrawAll();
    EXPECT_EQ(SelectedTowns(map), std::vector<bool>({true, true, false}));
    Drag(map, At(map, DPoint(600, 600)), At(map, DPoint(190, 190)));
    DrawAll();
    EXPECT_EQ(SelectedTowns(map), std::vector<bool>({true, true, false}));

    ClickTool(map, "sbSelectCircle");
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(300, 300)));
    DrawAll();
    EXPECT_EQ(SelectedTowns(map), std::vector<bool>({false, false, false}));
    EXPECT_EQ(map->View()->GetController(), nullptr) << "the figure ended with the release";
    Drag(map, At(map, DPoint(800, 800)), At(map, DPoint(820, 800)));
    DrawAll();
    EXPECT_EQ(SelectedTowns(map), std::vector<bool>({false, false, true}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The object tool selects the town under a click once, on the release; with the button held it selects the town
// under the mouse at every move.
TEST_F(DrawingAndToolsJourneysTest, TheObjectToolSelectsAtTheReleaseAndAtEveryMove) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbSelectObject");
    QTest::mousePress(map, Qt::LeftButton, {}, At(map, DPoint(200, 200)));
    DrawAll();
    EXPECT_EQ(SelectedTowns(map), std::vector<bool>()) << "nothing at the press";
    DragTo(map, At(map, DPoint(500, 500)));
    DrawAll();
    EXPECT_EQ(SelectedTowns(map), std::vector<bool>({false, true, false})) << "the town under the move";
    QTest::mouseRelease(map, Qt::LeftButton, {}, At(map, DPoint(800, 800)));
    DrawAll();
    EXPECT_EQ(SelectedTowns(map), std::vector<bool>({false, false, true})) << "the town under the release";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Two maps of one desktop over the same towns share one selection: what one map selects the other shows as
// selected, and both layers read the one "Selected" attribute.
TEST_F(DrawingAndToolsJourneysTest, TwoMapsOfTheSameTownsShareTheirSelection) {
    Start();
    for (const char* other : {"Towns/At", "SameTowns/At"}) {
        SCOPED_TRACE(other);
        KelControl* first = OpenMap("Towns/At");
        ASSERT_TRUE(first && first->View()) << Failures();
        KelControl* second = OpenMap(other);
        ASSERT_TRUE(second && second->View() && second != first) << Failures();
        BringForward(first);
        ClickTool(first, "sbSelectRect");
        Drag(first, At(first, DPoint(190, 190)), At(first, DPoint(300, 300)));
        DrawAll();
        ASSERT_EQ(SelectedTowns(first), std::vector<bool>({true, false, false}));
        const AbstrDataItem* shared = ActiveLayerOf(first).GetSelectionAttr(false);
        EXPECT_EQ(ActiveLayerOf(second).GetSelectionAttr(false), shared);
        // The one selection of the desktop's views: ViewData/<the towns>/Selected, of the truth values SelValues
        // beside ViewData.
        EXPECT_EQ(std::string(shared->GetName()), "Selected");
        const TreeItem* viewData = shared->GetParent()->GetParent();
        EXPECT_EQ(std::string(viewData->GetName()), "ViewData");
        EXPECT_EQ(std::string(shared->GetAbstrValuesUnit()->GetName()), "SelValues");
        EXPECT_EQ(shared->GetAbstrValuesUnit()->GetParent(), viewData->GetParent());
        BringForward(second);
        EXPECT_EQ(SelectedTowns(second), std::vector<bool>({true, false, false}));
        // The information tool's focus goes to the other map's layer too.
        ClickTool(second, "sbInfo");
        QTest::mouseClick(second, Qt::LeftButton, {}, At(second, DPoint(500, 500)));
        DrawAll();
        EXPECT_EQ(ActiveLayerOf(second).GetFocusElement(), std::optional<UInt32>(1));
        EXPECT_EQ(ActiveLayerOf(first).GetFocusElement(), std::optional<UInt32>(1));
        ClickTool(second, "sbSelectNone");
        DrawAll();
        ChooseMenu({"&Window", "C&lose All"});
        DrawAll();
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The table's keys: Left in the first column of the first row does nothing, on a later row it goes to the last
// column of the row above; Shift+Down extends the rows and Up without Shift collapses them to their begin; Escape
// leaves no cursor and no selection, and the caption keeps the count.
TEST_F(DrawingAndToolsJourneysTest, TheTablesKeysMoveExtendAndClearTheCursor) {
    Start();
    KelControl* frame = OpenTableOf("Plots");
    ASSERT_TRUE(frame && frame->View()) << Failures();
    TableControl& table = TableOf(frame);
    ASSERT_EQ(table.NrRows(), 4u);
    const SizeT a = ColumnOf(frame, "A"), b = ColumnOf(frame, "B");
    ASSERT_NE(a, SizeT(-1));
    ASSERT_NE(b, SizeT(-1));
    ASSERT_LT(a, b);
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(frame, k, modifiers);
        DrawAll();
    };
    QTest::mouseClick(frame, Qt::LeftButton, {}, Column(frame, a).CellRect(0).center());
    DrawAll();
    ASSERT_EQ(table.RowRange(), CaretRange(0, 0, 0));
    ASSERT_EQ(table.ColRange().caret, UInt32(a));
    key(Qt::Key_Left);
    EXPECT_EQ(table.RowRange(), CaretRange(0, 0, 0)) << "nothing before the first cell";
    EXPECT_EQ(table.ColRange().caret, UInt32(a));

    QTest::mouseClick(frame, Qt::LeftButton, {}, Column(frame, a).CellRect(2).center());
    DrawAll();
    key(Qt::Key_Left);
    EXPECT_EQ(table.RowRange(), CaretRange(1, 1, 1)) << "the row above";
    EXPECT_EQ(table.ColRange(), CaretRange(UInt32(b), UInt32(b), UInt32(b))) << "its last column";

    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(table.RowRange(), CaretRange(1, 3, 3));
    key(Qt::Key_Up);
    EXPECT_EQ(table.RowRange(), CaretRange(1, 1, 1)) << "collapsed to its begin";

    key(Qt::Key_Escape);
    EXPECT_TRUE(table.RowRange().IsNone());
    EXPECT_TRUE(table.ColRange().IsNone());
    EXPECT_EQ(frame->ViewCaption(), "Plots: 4 recs");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Ctrl+N copies a table of no rows as its header line alone; the header names a column with the metric of its
// values, the rows give the plain values.
TEST_F(DrawingAndToolsJourneysTest, CtrlNCopiesTheHeaderLineAndThePlainValues) {
    Start();
    KelControl* frame = OpenTableOf("NoPlots");
    ASSERT_TRUE(frame && frame->View()) << Failures();
    ASSERT_EQ(TableOf(frame).NrRows(), 0u);
    QApplication::clipboard()->clear();
    frame->setFocus();
    QTest::keyClick(frame, Qt::Key_N, Qt::ControlModifier);
    DrawAll();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_FALSE(copied.isEmpty());
    EXPECT_EQ(copied.count('\n'), 1) << copied.toStdString();
    EXPECT_EQ(copied.trimmed(), "id;A") << copied.toStdString();

    // A column of a unit with a metric has it in its caption; the values follow as they are, without it.
    KelControl* towns = OpenTableOf("Towns");
    ASSERT_TRUE(towns && towns->View()) << Failures();
    towns->setFocus();
    QTest::keyClick(towns, Qt::Key_N, Qt::ControlModifier);
    DrawAll();
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    ASSERT_GE(lines.size(), 4) << lines.join('|').toStdString();
    EXPECT_EQ(lines[0], "id;At [m];Tint");
    EXPECT_EQ(lines[1], "0;{200, 200};16711680");
    EXPECT_EQ(lines[2], "1;{500, 500};null");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Logarithmic intervals of values from 0 to 1000 in ten classes follow the 1-2-5 series from the smallest value,
// with labels from break to break and the last one open.
TEST_F(DrawingAndToolsJourneysTest, LogarithmicIntervalsFollowTheSeriesInThePaletteEditor) {
    Start();
    const MapAndPaletteEditor opened = OpenMapAndPaletteEditor("Spread");
    ASSERT_TRUE(opened.editor) << Failures();
    ASSERT_NO_FATAL_FAILURE(TypeClassCount(opened.frame, opened.editor, 10));
    PaletteControl& palette = *opened.editor->GetControl().GetPalette();
    const QStringList entries = MenuEntriesAt(opened.frame, palette.GetColumn(1)->CellRect(0).center(), false);
    ASSERT_TRUE(entries.contains("Classify Spread/Logarithminc Intervals")) << entries.join('|').toStdString();
    ChooseInNextPopup({"Classify Spread", "Logarithminc Intervals"});
    RightClick(opened.frame, palette.GetColumn(1)->CellRect(0).center());
    DrawAll();
    ASSERT_EQ(palette.NrRows(), 10u) << Failures();
    QStringList breaks, labels;
    for (UInt32 row = 0; row != palette.NrRows(); ++row) {
        for (SizeT c = 0; c != palette.NrEntries(); ++c) {
            DataItemColumn* column = palette.GetColumn(c);
            if (column->GetActiveAttr() == palette.GetClassification())
                breaks << QString::fromUtf8(column->GetCellText(palette.GetRecordIndex(row)).c_str());
            if (column->GetActiveAttr() == palette.GetLabelAttr())
                labels << QString::fromUtf8(column->GetCellText(palette.GetRecordIndex(row)).c_str());
        }
    }
    EXPECT_EQ(breaks.join(' '), "0 1 3 10 20 50 100 200 500 1000");
    ASSERT_EQ(labels.size(), 10);
    EXPECT_EQ(labels.front(), "0 ... 1");
    EXPECT_EQ(labels[5], "50 ... 100");
    EXPECT_EQ(labels.back(), ">= 1000");
    SavePicture(opened.frame, "log-classes");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The focus is shared by the map and the table of the towns: the information tool's click on a town moves the
// table's cursor to its row, and a click on a row of the table gives the map's layer that town as its focus.
TEST_F(DrawingAndToolsJourneysTest, TheFocusGoesFromTheMapToTheTableAndBack) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    KelControl* table = OpenTableOf("Towns");
    ASSERT_TRUE(table && table->View()) << Failures();
    const SizeT at = ColumnOf(table, "At");
    ASSERT_NE(at, SizeT(-1));
    BringForward(map);
    ClickTool(map, "sbInfo");
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(500, 500)));
    DrawAll();
    ASSERT_EQ(ActiveLayerOf(map).GetFocusElement(), std::optional<UInt32>(1));
    BringForward(table);
    EXPECT_EQ(TableOf(table).RowRange(), CaretRange(1, 1, 1)) << "the table's cursor is on the town";
    QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, at).CellRect(2).center());
    DrawAll();
    ASSERT_EQ(TableOf(table).RowRange().caret, 2u);
    EXPECT_EQ(ActiveLayerOf(map).GetFocusElement(), std::optional<UInt32>(2));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Sorting on the id column means the natural order, and descending its reverse: the last plot shows first and no
// sort index is made.
TEST_F(DrawingAndToolsJourneysTest, SortingOnTheIdColumnShowsTheNaturalOrderOrItsReverse) {
    Start();
    KelControl* frame = OpenTableOf("Plots");
    ASSERT_TRUE(frame && frame->View()) << Failures();
    const SizeT a = ColumnOf(frame, "A");
    ASSERT_NE(a, SizeT(-1));
    ChooseInNextPopup({"Sort on A", "Descending"});
    RightClick(frame, HeaderRect(frame, a).center());
    DrawAll();
    auto shown = [&] {
        QStringList texts;
        for (UInt32 row = 0; row != 4; ++row)
            texts << QString::fromUtf8(Column(frame, a).GetCellText(TableOf(frame).GetRecordIndex(row)).c_str());
        return texts.join(' ');
    };
    EXPECT_EQ(shown(), "40 30 20 10") << Failures();
    ChooseInNextPopup({"Sort on id", "Ascending"});
    RightClick(frame, HeaderRect(frame, 0).center());
    DrawAll();
    EXPECT_EQ(shown(), "10 20 30 40") << "the natural order";
    ChooseInNextPopup({"Sort on id", "Descending"});
    RightClick(frame, HeaderRect(frame, 0).center());
    DrawAll();
    EXPECT_EQ(shown(), "40 30 20 10") << "the reverse of the natural order";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Equal counts over more classes than the values have distinct values make a class per distinct value; a class
// count of 3.9 asks for three; the label column alone offers "ReLabel", every column "Copy Table" with the classes'
// name.
TEST_F(DrawingAndToolsJourneysTest, ThePaletteEditorsMenuAndItsCountsOfClasses) {
    Start();
    const MapAndPaletteEditor opened = OpenMapAndPaletteEditor("Spread");
    ASSERT_TRUE(opened.editor) << Failures();
    PaletteControl& palette = *opened.editor->GetControl().GetPalette();
    ASSERT_NO_FATAL_FAILURE(TypeClassCount(opened.frame, opened.editor, 9));
    ChooseInNextPopup({"Classify Spread", "Equal Counts"});
    RightClick(opened.frame, palette.GetColumn(1)->CellRect(0).center());
    DrawAll();
    EXPECT_EQ(palette.NrRows(), 6u) << "six distinct values; " << Failures();

    NumericEditControl& field = *opened.editor->GetControl().GetClassCountField();
    opened.frame->setFocus();
    QTest::mouseDClick(opened.frame, Qt::LeftButton, {}, field.GetAbsDeviceRect().center());
    QWidget* typed = QApplication::focusWidget() ? QApplication::focusWidget() : opened.frame;
    QTest::keyClick(typed, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(typed, "3.9");
    QTest::keyClick(typed, Qt::Key_Return);
    DrawAll();
    ChooseInNextPopup({"Classify Spread", "Equal Interval"});
    RightClick(opened.frame, palette.GetColumn(1)->CellRect(0).center());
    DrawAll();
    EXPECT_EQ(palette.NrRows(), 3u) << Failures();

    const std::string classes = palette.GetDomain()->GetDisplayName().c_str();
    for (SizeT c = 0; c != palette.NrEntries(); ++c) {
        DataItemColumn* column = palette.GetColumn(c);
        SCOPED_TRACE(column->GetActiveAttr() ? column->GetActiveAttr()->GetName() : "none");
        const QStringList entries = MenuEntriesAt(opened.frame, column->CellRect(0).center(), false);
        EXPECT_EQ(entries.contains("ReLabel"), column->GetActiveAttr() == palette.GetLabelAttr())
            << entries.join('|').toStdString();
        EXPECT_TRUE(entries.contains(QString::fromStdString("Copy Table " + classes)))
            << entries.join('|').toStdString();
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A selected town is drawn in the colour of the selection and the focus town in the highlight colour; showing the
// selected towns alone leaves the others out and gives the selected ones their own colour again.
TEST_F(DrawingAndToolsJourneysTest, SelectedAndFocusTownsTakeTheirMarksUnlessTheSelectionShowsAlone) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    // The symbol colours of the towns come from their attribute of the symbol colour's dialog type.
    ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 1u);
    auto ofColour = [&](DPoint at, const QColor& colour) {
        return PixelsAround(map, at, 5, 5, [&](QColor p) { return p == colour; });
    };
    auto marked = [&](DPoint at) {
        return PixelsAround(map, at, 5, 5, [&](QColor p) { return p != QColor(Qt::white); });
    };
    const QColor blue(0, 0, 255), red(255, 0, 0);
    ASSERT_GT(ofColour(DPoint(200, 200), blue), 0);
    ClickTool(map, "sbSelectRect");
    Drag(map, At(map, DPoint(190, 190)), At(map, DPoint(300, 300)));
    DrawAll();
    ASSERT_EQ(SelectedTowns(map), std::vector<bool>({true, false, false}));
    EXPECT_EQ(ofColour(DPoint(200, 200), blue), 0) << "drawn as selected";
    EXPECT_GT(marked(DPoint(200, 200)), 0);

    ClickTool(map, "sbToggleShowSelOnly");
    DrawAll();
    SavePicture(map, "selected-towns-alone");
    EXPECT_GT(ofColour(DPoint(200, 200), blue), 0) << "its own colour while the selection shows alone";
    EXPECT_EQ(marked(DPoint(800, 800)), 0) << "not selected";
    ClickTool(map, "sbToggleShowSelOnly");
    DrawAll();
    ASSERT_GT(ofColour(DPoint(800, 800), red), 0);

    ClickTool(map, "sbInfo");
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(800, 800)));
    DrawAll();
    SavePicture(map, "focus-town");
    EXPECT_EQ(ofColour(DPoint(800, 800), red), 0);
    EXPECT_GT(ofColour(DPoint(800, 800), QApplication::palette().color(QPalette::Highlight)), 0);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Unique values fit a class unit of bytes up to 255 distinct values: at 255 the entry makes a class per value, from
// 256 on it is grey.
TEST_F(DrawingAndToolsJourneysTest, UniqueValuesTakeUpTo255ClassesOfBytes) {
    Start();
    for (const char* path : {"Up256", "Up255"}) {
        SCOPED_TRACE(path);
        const MapAndPaletteEditor opened = OpenMapAndPaletteEditor(path);
        ASSERT_TRUE(opened.editor) << Failures();
        PaletteControl& palette = *opened.editor->GetControl().GetPalette();
        ASSERT_EQ(palette.GetDomain()->GetValueType()->GetValueClassID(), ValueClassID::VT_UInt8);
        const QString title = QString("Classify ") + path;
        std::optional<bool> enabled;
        WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                 [&](QWidget* popup) {
                     if (QAction* classify = FindAction(static_cast<QMenu*>(popup)->actions(), title))
                         if (QAction* unique = FindAction(classify->menu()->actions(), "Unique Values"))
                             enabled = unique->isEnabled();
                     popup->close();
                 });
        RightClick(opened.frame, palette.GetColumn(1)->CellRect(0).center());
        DrawAll();
        ASSERT_TRUE(enabled.has_value());
        EXPECT_EQ(*enabled, std::string(path) == "Up255");
        if (*enabled) {
            ChooseInNextPopup({title, "Unique Values"});
            RightClick(opened.frame, palette.GetColumn(1)->CellRect(0).center());
            DrawAll();
            EXPECT_EQ(palette.NrRows(), 255u) << Failures();
        }
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The detail pages' history: back after three items shown goes to the second, whose item becomes the current one
// again; a fourth item shown then drops the third, so that back from it goes to the second once more. Another tab
// shows its page of the same item once.
TEST_F(DrawingAndToolsJourneysTest, BackAfterThreePagesShowsTheSecondAndANewPageDropsTheThird) {
    Start();
    m_Window->SetDetailPagesVisible(true);
    DetailPanel& details = *m_Window->Details();
    auto click = [&](QAction* action) {
        QWidget* button = details.findChild<QToolBar*>()->widgetForAction(action);
        ASSERT_TRUE(button && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        DrawAll();
    };
    for (const char* path : {"Plots/A", "Plots/B", "Towns/At"}) {
        ClickItem(path);
        DrawAll();
    }
    const int shown = details.PageHistory().Count();
    ASSERT_EQ(details.CurrentItem(), Item("Towns/At"));
    ASSERT_NO_FATAL_FAILURE(click(details.BackAction()));
    EXPECT_EQ(details.CurrentItem(), Item("Plots/B"));
    EXPECT_EQ(m_Window->State().CurrentItem(), Item("Plots/B"));
    EXPECT_TRUE(details.Browser()->toPlainText().contains("B")) << details.Browser()->toPlainText().toStdString();
    EXPECT_TRUE(details.ForwardAction()->isEnabled());

    ClickItem("Towns/Tint");
    DrawAll();
    EXPECT_EQ(details.PageHistory().Count(), shown) << "the third page made way for the fourth";
    EXPECT_FALSE(details.ForwardAction()->isEnabled());
    ASSERT_NO_FATAL_FAILURE(click(details.BackAction()));
    EXPECT_EQ(details.CurrentItem(), Item("Plots/B"));

    // Back at the second page: another tab's page of the same item takes the place of the fourth.
    ClickDetailTab(PageKind::Properties);
    EXPECT_EQ(details.PageHistory().Count(), shown);
    EXPECT_FALSE(details.ForwardAction()->isEnabled());
    EXPECT_EQ(details.CurrentItem(), Item("Plots/B"));
    const QString properties = details.Browser()->toPlainText();
    ClickDetailTab(PageKind::Properties);
    EXPECT_EQ(details.PageHistory().Count(), shown) << "the same tab again shows nothing new";
    EXPECT_EQ(details.Browser()->toPlainText(), properties);
    ASSERT_NO_FATAL_FAILURE(click(details.BackAction()));
    EXPECT_EQ(details.CurrentItem(), Item("Plots/B"));
    EXPECT_NE(details.Browser()->toPlainText(), properties) << "the general page of the second item";
    ASSERT_NO_FATAL_FAILURE(click(details.BackAction()));
    EXPECT_EQ(details.CurrentItem(), Item("Plots/A"));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The overview of a zoomed map keeps its centre while the map is panned by less than twice its extent from it; a
// farther pan moves the centre along to within twice the extent of the map's centre. Its region stays eight times
// the map's extent.
TEST_F(DrawingAndToolsJourneysTest, TheOverviewKeepsItsCentreUntilTheMapIsPannedFarFromIt) {
    Start();
    KelControl* map = OpenMap("Wells/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    MapControl& control = static_cast<GraphDataView*>(map->View())->GetMapControl();
    // The layout tool goes from the map alone to the map with its legend, and on to the one with the overview.
    for (int click = 0; click != 3 && !control.GetOverview().IsVisible(); ++click) {
        ClickTool(map, "sbShowToggle");
        DrawAll();
    }
    ASSERT_TRUE(control.GetOverview().IsVisible());
    ViewPort& overview = control.GetOverview();
    ClickTool(map, "sbZoomIn2");
    for (int click = 0; click != 5; ++click) {
        QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(500, 500)));
        DrawAll();
    }
    auto centre = [](const WorldRect& r) {
        return DPoint(0.5 * (r.first.first + r.second.first), 0.5 * (r.first.second + r.second.second));
    };
    auto extent = [](const WorldRect& r) { return r.second.second - r.first.second; };
    const WorldRect shown = VisibleWorldRect(PortOf(map));
    const DPoint start = centre(overview.GetROI());
    ASSERT_NEAR(extent(overview.GetROI()), 8 * extent(shown), 1e-6 * extent(shown));
    ClickTool(map, "sbPan");
    const QRect area = PortOf(map).GetAbsDeviceRect();
    const QPoint middle = area.center();
    Drag(map, middle, middle - QPoint(area.width() / 3, 0));
    DrawAll();
    EXPECT_NEAR(centre(overview.GetROI()).second, start.second, 1e-6 * extent(shown)) << "a short pan";
    EXPECT_NEAR(centre(overview.GetROI()).first, start.first, 1e-6 * extent(shown));
    for (int drag = 0; drag != 3; ++drag) {
        Drag(map, QPoint(area.right() - 10, middle.y()), QPoint(area.left() + 10, middle.y()));
        DrawAll();
    }
    const WorldRect now = VisibleWorldRect(PortOf(map));
    const double s = extent(now);
    ASSERT_GT(centre(now).second - start.second, 2 * s) << "panned far from the overview's centre";
    EXPECT_NEAR(centre(overview.GetROI()).second, centre(now).second - 2 * s, 1e-6 * s);
    EXPECT_NEAR(extent(overview.GetROI()), 8 * s, 1e-6 * s);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The table's selection tools: the marked rows become the selection, with Ctrl they leave it and the other
// selected rows stay; the first-selected tool puts the cursor on the first selected row, and with the selection
// shown alone the caption counts the rows shown of all.
TEST_F(DrawingAndToolsJourneysTest, MarkedRowsJoinOrLeaveTheSelection) {
    Start();
    KelControl* frame = OpenTableOf("Plots");
    ASSERT_TRUE(frame && frame->View()) << Failures();
    TableControl& table = TableOf(frame);
    const SizeT a = ColumnOf(frame, "A");
    auto selected = [&] {
        const AbstrDataItem* selection = table.GetSelectionAttr(false);
        return selection ? ReadSelection(selection, 4) : std::vector<bool>();
    };
    auto clickTool = [&](const char* name, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* button = nullptr;
        for (QToolBar* bar : m_Window->findChildren<QToolBar*>())
            if (bar->parentWidget() == m_Window.get() && bar->widgetForAction(frame->Button(name)))
                button = bar->widgetForAction(frame->Button(name));
        ASSERT_TRUE(button && button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton, modifiers);
        DrawAll();
    };
    QTest::mouseClick(frame, Qt::LeftButton, {}, Column(frame, a).CellRect(1).center());
    QTest::keyClick(frame, Qt::Key_Down, Qt::ShiftModifier);
    DrawAll();
    ASSERT_NO_FATAL_FAILURE(clickTool("sbSelectRows"));
    EXPECT_EQ(selected(), std::vector<bool>({false, true, true, false}));
    QTest::mouseClick(frame, Qt::LeftButton, {}, Column(frame, a).CellRect(2).center());
    DrawAll();
    ASSERT_NO_FATAL_FAILURE(clickTool("sbSelectRows", Qt::ControlModifier));
    EXPECT_EQ(selected(), std::vector<bool>({false, true, false, false})) << "Ctrl takes the row out";
    QTest::mouseClick(frame, Qt::LeftButton, {}, Column(frame, a).CellRect(3).center());
    DrawAll();
    ASSERT_NO_FATAL_FAILURE(clickTool("sbSelectRows"));
    EXPECT_EQ(selected(), std::vector<bool>({false, false, false, true})) << "the marked rows alone";
    QTest::mouseClick(frame, Qt::LeftButton, {}, Column(frame, a).CellRect(1).center());
    DrawAll();
    ASSERT_NO_FATAL_FAILURE(clickTool("sbSelectRows", Qt::ShiftModifier));
    EXPECT_EQ(selected(), std::vector<bool>({false, true, false, true})) << "Shift adds the row";

    QTest::mouseClick(frame, Qt::LeftButton, {}, Column(frame, a).CellRect(0).center());
    DrawAll();
    ASSERT_NO_FATAL_FAILURE(clickTool("sbZoomSelectedObj2"));
    EXPECT_EQ(table.RowRange(), CaretRange(1, 1, 1)) << "the first selected row";
    ASSERT_NO_FATAL_FAILURE(clickTool("sbToggleShowSelOnly2"));
    EXPECT_EQ(frame->ViewCaption(), "Plots: 2/4 recs");
    ASSERT_EQ(table.NrRows(), 2u);
    EXPECT_EQ(table.GetRecordIndex(0), 1u);
    EXPECT_EQ(table.GetRecordIndex(1), 3u);
    // Selecting all and none while the selected rows show alone shows them all, and then none.
    ASSERT_NO_FATAL_FAILURE(clickTool("sbSelectAll2"));
    EXPECT_EQ(table.NrRows(), 4u);
    EXPECT_EQ(frame->ViewCaption(), "Plots: 4 recs");
    ASSERT_NO_FATAL_FAILURE(clickTool("sbSelectNone2"));
    EXPECT_EQ(table.NrRows(), 0u);
    EXPECT_EQ(frame->ViewCaption(), "Plots: 0/4 recs");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A row whose element has the focus and that showing the selected rows alone leaves out takes the cursor with it;
// a click on a row shown then gives that row's element the focus, also in the map of the same elements.
TEST_F(DrawingAndToolsJourneysTest, TheCursorGoesWithAFocusRowThatTheSelectionLeavesOut) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    KelControl* frame = OpenTableOf("Towns");
    ASSERT_TRUE(frame && frame->View()) << Failures();
    TableControl& table = TableOf(frame);
    const SizeT at = ColumnOf(frame, "At");
    QTest::mouseClick(frame, Qt::LeftButton, {}, Column(frame, at).CellRect(1).center());
    DrawAll();
    ClickTool(frame, "sbSelectRows");
    DrawAll();
    QTest::mouseClick(frame, Qt::LeftButton, {}, Column(frame, at).CellRect(0).center());
    DrawAll();
    ASSERT_EQ(table.RowRange(), CaretRange(0, 0, 0));
    ASSERT_EQ(ActiveLayerOf(map).GetFocusElement(), std::optional<UInt32>(0));
    ClickTool(frame, "sbToggleShowSelOnly2");
    DrawAll();
    ASSERT_EQ(table.NrRows(), 1u);
    EXPECT_TRUE(table.RowRange().IsNone()) << "the focus row is not shown";
    EXPECT_TRUE(table.ColRange().IsNone());
    QTest::mouseClick(frame, Qt::LeftButton, {}, Column(frame, at).CellRect(0).center());
    DrawAll();
    EXPECT_EQ(table.RowRange(), CaretRange(0, 0, 0));
    EXPECT_EQ(ActiveLayerOf(map).GetFocusElement(), std::optional<UInt32>(1));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The palette editor of an attribute without a defined value offers no classification, but still the commands on
// its classes.
TEST_F(DrawingAndToolsJourneysTest, AnAttributeWithoutValuesOffersNoClassification) {
    Start();
    const MapAndPaletteEditor opened = OpenMapAndPaletteEditor("Unknown");
    ASSERT_TRUE(opened.editor) << Failures();
    PaletteControl& palette = *opened.editor->GetControl().GetPalette();
    const QStringList entries = MenuEntriesAt(opened.frame, palette.GetColumn(1)->CellRect(0).center(), false);
    EXPECT_FALSE(entries.join('|').contains("Classify")) << entries.join('|').toStdString();
    EXPECT_TRUE(entries.contains("Copy Table UnknownClasses")) << entries.join('|').toStdString();
    EXPECT_TRUE(entries.contains("Classes/Split")) << entries.join('|').toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Tab and Shift+Tab go right and left through the cells without extending; Page Down moves ten rows, and with Shift
// extends over them; Shift+Home then runs the rows from the first to the anchor, and End without Shift goes to the
// last cell.
TEST_F(DrawingAndToolsJourneysTest, TabPagesAndHomeAndEndMoveTheTablesCursor) {
    Start();
    KelControl* frame = OpenTableOf("Lots");
    ASSERT_TRUE(frame && frame->View()) << Failures();
    TableControl& table = TableOf(frame);
    const UInt32 a = UInt32(ColumnOf(frame, "A")), b = UInt32(ColumnOf(frame, "B"));
    ASSERT_EQ(b, a + 1);
    const UInt32 last = UInt32(table.NrEntries() - 1);
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(frame, k, modifiers);
        DrawAll();
    };
    QTest::mouseClick(frame, Qt::LeftButton, {}, Column(frame, a).CellRect(2).center());
    DrawAll();
    key(Qt::Key_Tab);
    EXPECT_EQ(table.ColRange(), CaretRange(b, b, b));
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(table.ColRange(), CaretRange(a, a, a));
    EXPECT_EQ(table.RowRange(), CaretRange(2, 2, 2));
    key(Qt::Key_PageDown);
    EXPECT_EQ(table.RowRange(), CaretRange(12, 12, 12));
    key(Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(table.RowRange(), CaretRange(12, 22, 22));
    key(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(table.RowRange(), CaretRange(0, 0, 12)) << "from the first row to the anchor";
    key(Qt::Key_End);
    EXPECT_EQ(table.RowRange(), CaretRange(29, 29, 29));
    EXPECT_EQ(table.ColRange(), CaretRange(last, last, last));
    key(Qt::Key_PageDown);
    EXPECT_EQ(table.RowRange(), CaretRange(29, 29, 29)) << "no row beyond the last";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A district is the cells of one value that touch each other: "Select District" in the grid's menu selects the
// district under the click, and the district tool does the same at a click; Shift and Ctrl both add a district.
TEST_F(DrawingAndToolsJourneysTest, ADistrictIsSelectedFromTheMenuAndWithItsTool) {
    Start();
    KelControl* map = OpenMap("Zones/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    GridLayer& grid = GridOf(map);
    auto selected = [&] {
        const AbstrDataItem* selection = grid.GetSelectionAttr(false);
        return selection ? ReadSelection(selection, 8) : std::vector<bool>(8, false);
    };
    // Region 1 lies in the second column of both rows.
    ChooseInNextPopup({"Select District"});
    RightClick(map, AtCell(map, 0, 1));
    DrawAll();
    EXPECT_EQ(selected(), std::vector<bool>({false, true, false, false, false, true, false, false}));
    ClickTool(map, "sbSelectDistrict");
    QTest::mouseClick(map, Qt::LeftButton, {}, AtCell(map, 0, 2));
    DrawAll();
    EXPECT_EQ(selected(), std::vector<bool>({false, false, true, false, false, false, false, false}))
        << "region 2 of the first row alone: the other lies apart from it";
    QTest::mouseClick(map, Qt::LeftButton, Qt::ShiftModifier, AtCell(map, 1, 2));
    DrawAll();
    EXPECT_EQ(selected(), std::vector<bool>({false, false, true, false, false, false, true, false}));
    QTest::mouseClick(map, Qt::LeftButton, Qt::ControlModifier, AtCell(map, 0, 0));
    DrawAll();
    EXPECT_EQ(selected(), std::vector<bool>({true, false, true, false, false, false, true, false}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The classes that a new map layer gets for values down to minus infinity, up to plus infinity or no number at all
// have breaks that are numbers, as have those that the palette editor then makes by the methods it offers.
TEST_F(DrawingAndToolsJourneysTest, ClassesOfInfiniteValuesHaveBreaksThatAreNumbers) {
    Start(1); // the Insert menu is for administrators
    ASSERT_EQ(ValuesOf("Ends", 6).join("|"), "-INF|0|INF|INF|-NAN|-NAN");
    for (const char* path : {"Deep", "Huge", "Ends"}) {
        SCOPED_TRACE(path);
        const MapAndPaletteEditor opened = OpenMapAndPaletteEditor(path);
        ASSERT_TRUE(opened.editor) << Failures();
        PaletteControl& palette = *opened.editor->GetControl().GetPalette();
        auto texts = [&] {
            QStringList breaks;
            for (UInt32 row = 0; row != palette.NrRows(); ++row)
                for (SizeT c = 0; c != palette.NrEntries(); ++c) {
                    DataItemColumn* column = palette.GetColumn(c);
                    if (column->GetActiveAttr() == palette.GetClassification() ||
                        column->GetActiveAttr() == palette.GetLabelAttr())
                        breaks << QString::fromUtf8(column->GetCellText(palette.GetRecordIndex(row)).c_str());
                }
            return breaks.join('|');
        };
        EXPECT_GT(palette.NrRows(), 1u);
        EXPECT_FALSE(texts().contains("NAN", Qt::CaseInsensitive)) << texts().toStdString();
        ASSERT_NO_FATAL_FAILURE(TypeClassCount(opened.frame, opened.editor, 5));
        const QString title = QString("Classify ") + path;
        QStringList offered;
        WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                 [&](QWidget* popup) {
                     if (QAction* classify = FindAction(static_cast<QMenu*>(popup)->actions(), title))
                         for (QAction* method : classify->menu()->actions())
                             if (method->isEnabled())
                                 offered << method->text();
                     popup->close();
                 });
        RightClick(opened.frame, palette.GetColumn(1)->CellRect(0).center());
        DrawAll();
        ASSERT_FALSE(offered.isEmpty());
        for (const QString& method : offered) {
            SCOPED_TRACE(method.toStdString());
            ChooseInNextPopup({title, method});
            RightClick(opened.frame, palette.GetColumn(1)->CellRect(0).center());
            DrawAll();
            EXPECT_GT(palette.NrRows(), 0u);
            EXPECT_FALSE(texts().contains("NAN", Qt::CaseInsensitive)) << texts().toStdString();
        }
        ChooseMenu({"&Window", "C&lose All"});
        DrawAll();
    }
    // The classes of a unit's range, from minus infinity to 5.
    ClickItem("Below");
    ChooseMenu({"&Insert", "Classi&fication and Palette"});
    DrawAll();
    EditPaletteView* editor = PaletteEditorOf(ActiveFrame());
    ASSERT_TRUE(editor) << Failures();
    const PaletteControl& palette = *editor->GetControl().GetPalette();
    ASSERT_TRUE(palette.GetClassification());
    QStringList breaks;
    PreparedDataReadLock lock(palette.GetClassification(), true);
    for (SizeT i = 0; i != palette.GetClassification()->GetAbstrDomainUnit()->GetCount(); ++i)
        breaks << QString::number(palette.GetClassification()->GetRefObj()->GetValueAsFloat64(i));
    EXPECT_FALSE(breaks.join('|').contains("nan", Qt::CaseInsensitive)) << breaks.join('|').toStdString();
    EXPECT_EQ(breaks.size(), 8);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Values that reach infinity have no largest power of ten: logarithmic intervals are grey for them, as for values
// below zero; the series of powers went on for ever, and the program with it. Equal intervals stay offered for
// values down to minus infinity, which become a class of their own.
TEST_F(DrawingAndToolsJourneysTest, ClassMethodsThatInfiniteValuesDefeatAreGrey) {
    Start();
    const struct {
        const char* path;
        const char* offered;
    } cases[] = {
        {"Huge", "Unique Values|Equal Counts|Equal Interval"},
        {"Deep", "Unique Values|Equal Counts|Equal Interval"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(ValuesOf(c.path, 6).back(), std::string(c.path) == "Huge" ? "INF" : "-INF");
        const MapAndPaletteEditor opened = OpenMapAndPaletteEditor(c.path);
        ASSERT_TRUE(opened.editor) << Failures();
        PaletteControl& palette = *opened.editor->GetControl().GetPalette();
        ASSERT_NO_FATAL_FAILURE(TypeClassCount(opened.frame, opened.editor, 5));
        QStringList enabled;
        const QString title = QString("Classify ") + c.path;
        WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                 [&](QWidget* popup) {
                     if (QAction* classify = FindAction(static_cast<QMenu*>(popup)->actions(), title))
                         for (QAction* method : classify->menu()->actions())
                             if (method->isEnabled())
                                 enabled << method->text();
                     popup->close();
                 });
        RightClick(opened.frame, palette.GetColumn(1)->CellRect(0).center());
        DrawAll();
        EXPECT_EQ(enabled.join('|'), c.offered);
        ChooseMenu({"&Window", "C&lose All"});
        DrawAll();
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
