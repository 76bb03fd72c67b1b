// The map's selection and information tools on every kind of layer, the fills of polygons, the grid's menu and
// focus, the table's header row and scrolling, and the histogram, driven from the window as a user does.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "storage/api/BmpColors.h"
#include "viewer/api/ViewerApi.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ScrollPort.h"
#include "viewer/table/TableViewControl.h"
#include "viewer/themes/Selection.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const FiguresModel = R"kel(container ffModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Plots: nrofrows = 2, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): [{5: {100, 100} {100, 500} {500, 500} {500, 100} {100, 100}}, {5: {300, 300} {300, 700} {700, 700} {700, 300} {300, 300}}];
  }
  unit<UInt32> Roads: nrofrows = 2, DialogType = "map", DialogData = "Line" {
    attribute<World> Line (arc): [{2: {100, 100} {100, 300}}, {2: {800, 100} {800, 300}}];
  }
  unit<UInt32> Towns: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{200, 200}, {500, 500}, {800, 800}];
  }
  unit<UInt32> Lots: nrofrows = 4, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): [{5: {100, 100} {100, 400} {400, 400} {400, 100} {100, 100}}, {5: {100, 600} {100, 900} {400, 900} {400, 600} {100, 600}}, {5: {600, 100} {600, 400} {900, 400} {900, 100} {600, 100}}, {5: {600, 600} {600, 900} {900, 900} {900, 600} {600, 600}}];
    attribute<UInt32> Fill: DialogType = "BrushColor", [null, rgb(0, 0, 255), rgb(0, 0, 255), rgb(0, 0, 255)];
    attribute<Int32> Hatch: DialogType = "HatchStyle", [-1, 6, -2, 0];
  }
  unit<UInt32> Beds: nrofrows = 2, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): [{5: {100, 100} {100, 400} {400, 400} {400, 100} {100, 100}}, {5: {600, 600} {600, 900} {900, 900} {900, 600} {600, 600}}];
    attribute<UInt32> Fill: DialogType = "BrushColor", [rgb(0, 0, 255), rgb(0, 0, 255)];
    attribute<Int32> Hatch: DialogType = "HatchStyle", [4, 4];
  }
  unit<UInt32> Odd: nrofrows = 2, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): [{5: {100, 100} {100, 400} {400, 400} {400, 100} {100, 100}}, {5: {600, 600} {600, 900} {900, 900} {900, 600} {600, 600}}];
    attribute<UInt32> Fill: DialogType = "BrushColor", [rgb(0, 0, 255), 16777216];
  }
  unit<UInt32> Tracks: nrofrows = 3, DialogType = "map", DialogData = "Line" {
    attribute<World> Line (arc): [{2: {100, 100} {100, 900}}, {1: {500, 500}}, {0: }];
  }
  unit<UInt32> Layers: nrofrows = 2, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): [{5: {100, 100} {100, 500} {500, 500} {500, 100} {100, 100}}, {5: {300, 300} {300, 700} {700, 700} {700, 300} {300, 300}}];
    attribute<UInt32> Fill: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 0, 255)];
  }
  unit<UInt32> Rings: nrofrows = 1, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): [{11: {100, 100} {100, 900} {900, 900} {900, 100} {100, 100} {400, 400} {600, 400} {600, 600} {400, 600} {400, 400} {100, 100}}];
    attribute<UInt32> Fill: DialogType = "BrushColor", [rgb(0, 0, 255)];
  }
  unit<UInt32> Villages: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{200, 200}, {500, 500}, {800, 800}];
    attribute<UInt32> Tint: DialogType = "SymbolColor", [rgb(0, 0, 255), null, rgb(0, 0, 255)];
    attribute<String> Name: DialogType = "LabelText", ['WWW', 'WWW', 'WWW'];
  }
  unit<UInt32> OddTowns: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{200, 200}, {800, 800}];
    attribute<UInt32> Tint: DialogType = "SymbolColor", [rgb(0, 0, 255), 16777216];
  }
  unit<SPoint> Field: Range = "[{0, 0}, {4, 4})", DialogData = "World";
  attribute<Float32> Heat (Field): Expr = "Float32(pointrow(id(Field)))";
  unit<UInt32> Rows: nrofrows = 40 {
    attribute<UInt32> A: Expr = "id(Rows)";
    attribute<UInt32> B: Expr = "id(Rows) * 2";
    attribute<UInt32> C: Expr = "id(Rows) * 3";
  }
  unit<UInt8> Kinds: nrofrows = 4 {
    attribute<String> Label: DialogType = "Labels", ['even', 'odd', 'none', 'nil'];
  }
  unit<UInt16> Many: nrofrows = 2500;
  attribute<Many> Far (Rows): Expr = "value(UInt16(id(Rows) * 60), Many)";
  attribute<Kinds> Kind (Rows): Expr = "value(UInt8(id(Rows) % 2), Kinds)", Descr = "two kinds of row";
  parameter<UInt32> One: [7];
  attribute<Bool> Even (Rows): Expr = "id(Rows) % 2 == 0";
  attribute<String> Named (Rows): Expr = "String(id(Rows))";
  container Each: IsTemplate = "True" {
    attribute<UInt32> V (Rows);
  }
}
)kel";
// clang-format on

class FiguresAndFillsJourneysTest : public MapJourneyTest {
protected:
    FiguresAndFillsJourneysTest() : MapJourneyTest(c_WordsOnly) {}
    void Start() { ASSERT_TRUE(OpenMapWorkbench("cfg/ffModel.kel", FiguresModel)) << Failures(); }
    static GraphicLayer& ActiveOf(KelControl* map) { return *PortOf(map).GetLayerSet().GetActiveLayer(); }
    static std::optional<UInt32> FocusOf(KelControl* map) {
        const GraphicLayer* active = PortOf(map).GetLayerSet().GetActiveLayer();
        EXPECT_TRUE(active) << "no active layer";
        return active ? active->GetFocusElement() : std::nullopt;
    }
    /// A click of the left button at a world point that the map shows.
    static void ClickAt(KelControl* map, DPoint world) {
        const QPoint at = At(map, world);
        EXPECT_TRUE(PortOf(map).GetAbsDeviceRect().contains(at)) << world.first << ", " << world.second;
        QTest::mouseClick(map, Qt::LeftButton, {}, at);
    }
};

// The information tool takes the polygon that holds the click, the later one where two overlap; a click beside
// every polygon finds none. Leaving the tool clears the focus.
TEST_F(FiguresAndFillsJourneysTest, TheInformationToolTakesTheUppermostPolygonAndLetsGoWhenLeft) {
    Start();
    KelControl* map = OpenMap("Plots/Shape");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbInfo");
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(400, 400)));
    DrawAll();
    EXPECT_EQ(FocusOf(map), std::optional<UInt32>(1)) << "the overlap belongs to the later polygon";
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(200, 200)));
    DrawAll();
    EXPECT_EQ(FocusOf(map), std::optional<UInt32>(0));
    ClickAt(map, DPoint(650, 150));
    DrawAll();
    EXPECT_EQ(FocusOf(map), std::nullopt) << "nothing beside the polygons";
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(600, 600)));
    DrawAll();
    EXPECT_EQ(FocusOf(map), std::optional<UInt32>(1));
    ClickTool(map, "sbPan");
    DrawAll();
    EXPECT_EQ(FocusOf(map), std::nullopt) << "the focus goes with the tool";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// However far from every road a click is, the information tool finds the nearest road.
TEST_F(FiguresAndFillsJourneysTest, TheInformationToolFindsTheNearestRoadFromAnywhere) {
    Start();
    KelControl* map = OpenMap("Roads/Line");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbInfo");
    const struct {
        DPoint at;
        UInt32 road;
    } cases[] = {{{790, 290}, 1}, {{110, 110}, 0}, {{440, 200}, 0}, {{460, 200}, 1}, {{100, 200}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.first);
        ClickAt(map, c.at);
        DrawAll();
        EXPECT_EQ(FocusOf(map), std::optional<UInt32>(c.road));
    }
    // Zoomed out twice, the map shows places far from both roads.
    ClickTool(map, "sbZoomOut2");
    for (int i = 0; i != 2; ++i) {
        QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(450, 200)));
        DrawAll();
    }
    ClickTool(map, "sbInfo");
    for (const auto& c : {std::pair{DPoint(1400, 900), 1u}, std::pair{DPoint(-400, -300), 0u}}) {
        ClickAt(map, c.first);
        DrawAll();
        EXPECT_EQ(FocusOf(map), std::optional<UInt32>(c.second)) << c.first.first;
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A track of one point is found by its distance to that point; a track of none is never found.
TEST_F(FiguresAndFillsJourneysTest, ATrackOfOnePointIsFoundByItsDistance) {
    Start();
    KelControl* map = OpenMap("Tracks/Line");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbInfo");
    const struct {
        DPoint at;
        UInt32 track;
    } cases[] = {{{500, 520}, 1}, {{450, 500}, 1}, {{200, 150}, 0}, {{250, 300}, 0}, {{480, 800}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.first);
        ClickAt(map, c.at);
        DrawAll();
        EXPECT_EQ(FocusOf(map), std::optional<UInt32>(c.track));
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Rectangles, circles and polygons select nothing on roads and plots: the window says that they do not yet.
TEST_F(FiguresAndFillsJourneysTest, FiguresOnRoadsAndPlotsAreRefusedAsNotYetThere) {
    Start();
    for (const char* path : {"Roads/Line", "Plots/Shape"}) {
        SCOPED_TRACE(path);
        KelControl* map = OpenMap(path);
        ASSERT_TRUE(map && map->View()) << Failures();
        const QString layer = path == std::string("Roads/Line") ? "ArcLayer" : "PolygonLayer";
        const QPoint a = At(map, DPoint(150, 120)), b = At(map, DPoint(600, 280)), c = At(map, DPoint(150, 280));
        for (const QPoint p : {a, b, c})
            ASSERT_TRUE(PortOf(map).GetAbsDeviceRect().contains(p));
        for (const char* tool : {"sbSelectRect", "sbSelectCircle", "sbSelectPolygon"}) {
            SCOPED_TRACE(tool);
            ClickTool(map, tool);
            m_Errors.clear();
            if (tool == std::string("sbSelectPolygon")) {
                QTest::mouseClick(map, Qt::LeftButton, {}, a);
                QTest::mouseClick(map, Qt::LeftButton, {}, b);
                QTest::mouseClick(map, Qt::LeftButton, {}, c);
                QTest::mouseDClick(map, Qt::LeftButton, {}, c);
            } else {
                Drag(map, a, b);
            }
            DrawAll();
            const QString figure = tool == std::string("sbSelectRect")     ? "SelectRect"
                                   : tool == std::string("sbSelectCircle") ? "SelectCircle"
                                                                           : "SelectPolygon";
            ASSERT_EQ(m_Errors.size(), 1) << Failures();
            EXPECT_TRUE(m_Errors.front().contains(figure + " on " + layer + " Not Yet Implemented (NYI)"))
                << Failures();
            EXPECT_EQ(map->View()->GetController(), nullptr) << "the tool ended";
            EXPECT_FALSE(static_cast<FeatureLayer&>(ActiveOf(map)).GetSelectionAttr(false));
        }
        m_Complaints.Take();
    }
}

// The district tool selects only in grids: on points it says that the active layer is no grid, and a grid of
// fractions has no districts.
TEST_F(FiguresAndFillsJourneysTest, TheDistrictToolRefusesPointsAndFractions) {
    Start();
    const struct {
        const char* path;
        QString says;
    } cases[] = {{"Towns/At", "Active Layer is not a GridLayer"},
                 {"Heat", "Districting operation is not implemented for values of this type"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        KelControl* map = OpenMap(c.path);
        ASSERT_TRUE(map && map->View()) << Failures();
        ClickTool(map, "sbSelectDistrict");
        m_Errors.clear();
        if (c.path == std::string("Heat"))
            QTest::mouseClick(map, Qt::LeftButton, {}, AtCell(map, 1, 1));
        else
            ClickAt(map, DPoint(200, 200));
        DrawAll();
        ASSERT_EQ(m_Errors.size(), 1) << Failures();
        EXPECT_TRUE(m_Errors.front().contains(c.says)) << Failures();
        m_Complaints.Take();
    }
}

// A lot whose colour is none shows the map through it, within its outline; hatches beyond the six fill solid.
TEST_F(FiguresAndFillsJourneysTest, ALotOfNoColourIsOnlyOutlinedAndUnknownHatchesFillSolid) {
    Start();
    KelControl* map = OpenMap("Lots/Shape");
    ASSERT_TRUE(map && map->View()) << Failures();
    DrawAll();
    SavePicture(map, "lots");
    const QColor background = Pixel(map, At(map, DPoint(500, 500)));
    EXPECT_EQ(Pixel(map, At(map, DPoint(250, 250))), background) << "no fill";
    EXPECT_NE(Pixel(map, At(map, DPoint(100, 250))), background) << "an outline";
    auto solidBlue = [&](DPoint centre) {
        return PixelsAround(map, centre, 30, 30, [](const QColor& p) { return p == QColor(0, 0, 255); });
    };
    EXPECT_EQ(solidBlue(DPoint(250, 750)), 61 * 61) << "hatch 6 fills solid";
    EXPECT_EQ(solidBlue(DPoint(750, 250)), 61 * 61) << "hatch -2 fills solid";
    EXPECT_LT(solidBlue(DPoint(750, 750)), 61 * 61 / 2) << "hatch 0 draws lines";
    EXPECT_GT(solidBlue(DPoint(750, 750)), 0) << "hatch 0 draws lines";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A click beside the grid with the object tool clears the grid's focus element, as it does with the information
// tool.
TEST_F(FiguresAndFillsJourneysTest, AClickBesideTheGridClearsItsFocusWithAnyTool) {
    Start();
    KelControl* map = OpenMap("Heat");
    ASSERT_TRUE(map && map->View()) << Failures();
    GridLayer& grid = GridOf(map);
    ClickTool(map, "sbInfo");
    QTest::mouseClick(map, Qt::LeftButton, {}, AtCell(map, 1, 1));
    DrawAll();
    ASSERT_EQ(grid.GetFocusElement(), std::optional<UInt32>(5)) << Failures();
    ClickTool(map, "sbSelectObject");
    QTest::mouseClick(map, Qt::LeftButton, {}, AtGridPlace(map, -0.5, 2));
    DrawAll();
    EXPECT_EQ(grid.GetFocusElement(), std::nullopt);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The headers go with the columns: the third dragged onto the first comes first, the first dragged onto the third
// comes after it, and a header dropped on itself or beside every header stays.
TEST_F(FiguresAndFillsJourneysTest, DraggedHeadersMoveTheirColumnsBeforeOrAfterTheTarget) {
    Start();
    KelControl* table = OpenTableOf("Rows");
    ASSERT_TRUE(table && table->View()) << Failures();
    auto order = [&] {
        QStringList names;
        for (SizeT j = 0; j < TableOf(table).NrEntries(); ++j)
            names << QString::fromUtf8(Column(table, j).GetActiveAttr()->GetName());
        return names.join(',');
    };
    ASSERT_EQ(order(), "id,A,B,C");
    Drag(table, HeaderRect(table, 3).center(), HeaderRect(table, 1).center());
    DrawAll();
    EXPECT_EQ(order(), "id,C,A,B");
    Drag(table, HeaderRect(table, 1).center(), HeaderRect(table, 3).center());
    DrawAll();
    EXPECT_EQ(order(), "id,A,B,C");
    Drag(table, HeaderRect(table, 2).center(), HeaderRect(table, 2).center() + QPoint(8, 0));
    DrawAll();
    EXPECT_EQ(order(), "id,A,B,C");
    Drag(table, HeaderRect(table, 2).center(),
         QPoint(HeaderRect(table, 3).right() + 200, HeaderRect(table, 2).center().y()));
    DrawAll();
    EXPECT_EQ(order(), "id,A,B,C");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Columns reordered by their headers keep their order, and a column sized by its header its width, when the
// desktop is saved and the configuration opened again.
TEST_F(FiguresAndFillsJourneysTest, ReorderedAndSizedColumnsComeBackWithTheDesktop) {
    Start();
    KelControl* table = OpenTableOf("Rows");
    ASSERT_TRUE(table && table->View()) << Failures();
    Drag(table, HeaderRect(table, 3).center(), HeaderRect(table, 1).center());
    DrawAll();
    const QRect header = HeaderRect(table, 2);
    Drag(table, QPoint(header.right() + 1, header.center().y()), QPoint(header.left() + 30, header.center().y()));
    DrawAll();
    const int width = Column(table, 2).CellWidth();
    ASSERT_LT(width, header.width());
    SaveDesktopAndReopen();
    table = FrameOfStyle(ViewStyle::Table);
    if (!table)
        table = FrameOfStyle(ViewStyle::ContainerTable);
    ASSERT_TRUE(table && table->View()) << Failures();
    QStringList names;
    for (SizeT j = 0; j < TableOf(table).NrEntries(); ++j)
        names << QString::fromUtf8(Column(table, j).GetActiveAttr()->GetName());
    EXPECT_EQ(names.join(','), "id,C,A,B");
    EXPECT_EQ(Column(table, 2).CellWidth(), width);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A table made lower keeps the cell of its cursor in sight.
TEST_F(FiguresAndFillsJourneysTest, ALowerTableKeepsItsCursorsCellInSight) {
    Start();
    KelControl* table = OpenTableOf("Rows");
    ASSERT_TRUE(table && table->View()) << Failures();
    QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, 1).CellRect(2).center());
    DrawAll();
    QTest::keyClick(table, Qt::Key_End);
    DrawAll();
    ASSERT_EQ(TableOf(table).RowRange().caret, 39u);
    ScrollPort& rows = static_cast<TableDataView*>(table->View())->GetViewControl().GetTablePort();
    auto inSight = [&] {
        const QRect cell = TableOf(table).GetCursorColumn()->CellRect(39);
        return rows.GetEntriesArea().contains(cell);
    };
    ASSERT_TRUE(inSight());
    auto* viewer = qobject_cast<PrimaryDataViewer*>(table->parentWidget());
    ASSERT_TRUE(viewer && viewer->SubWindow());
    viewer->SubWindow()->resize(viewer->SubWindow()->width(), viewer->SubWindow()->height() / 2);
    DrawAll();
    EXPECT_TRUE(inSight()) << TableOf(table).GetCursorColumn()->CellRect(39).y() << " in "
                           << rows.GetEntriesArea().bottom();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A click into a map takes the keyboard's focus from the tree, so that the map's keys reach it.
TEST_F(FiguresAndFillsJourneysTest, AClickIntoAMapGivesItTheKeyboard) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    QWidget* window = static_cast<DataView*>(map->View())->GetWindow();
    ASSERT_TRUE(window);
    m_Window->TreeView()->setFocus();
    ASSERT_NE(QApplication::focusWidget(), window);
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(300, 300)));
    DrawAll();
    EXPECT_EQ(QApplication::focusWidget(), window);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A notch of the wheel scrolls the rows by 37 pixels, two back by 74; Ctrl+Home goes back to the top.
TEST_F(FiguresAndFillsJourneysTest, TheWheelScrollsTheRowsBy37PixelsANotch) {
    Start();
    KelControl* table = OpenTableOf("Rows");
    ASSERT_TRUE(table && table->View()) << Failures();
    ScrollPort& rows = static_cast<TableDataView*>(table->View())->GetViewControl().GetTablePort();
    ASSERT_TRUE(rows.ShowsScrollBar(Qt::Vertical));
    // Beside the columns: over them the wheel moves the table's cursor.
    const QPoint in(HeaderRect(table, 3).right() + 40, Column(table, 0).CellRect(2).center().y());
    TurnWheel(table, in, -240);
    EXPECT_EQ(rows.GetOffset().y(), 74);
    TurnWheel(table, in, 120);
    EXPECT_EQ(rows.GetOffset().y(), 37);
    // A finer step scrolls its share of a notch, cut towards zero: 60 of 120 is 18 of 37 pixels.
    TurnWheel(table, in, -60);
    EXPECT_EQ(rows.GetOffset().y(), 55);
    TurnWheel(table, in, -60);
    EXPECT_EQ(rows.GetOffset().y(), 73);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
    DrawAll();
    EXPECT_EQ(rows.GetOffset(), QPoint(0, 0));
    QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
    DrawAll();
    EXPECT_EQ(rows.GetOffset().x(), 0) << "the left edge";
    EXPECT_GT(rows.GetOffset().y(), 74) << "the bottom";
    const int bottom = rows.GetOffset().y();
    TurnWheel(table, in, -120);
    EXPECT_EQ(rows.GetOffset().y(), bottom) << "no further than the bottom";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A histogram of a kind of row: its title has the description on a line of its own, the left axis counts the
// rows, and a kind that no row has is labelled with its number.
TEST_F(FiguresAndFillsJourneysTest, AHistogramTitlesItsCountsAndNumbersItsEmptyClasses) {
    Start();
    ClickItem("Kind");
    const HistogramJourney seen = OpenHistogram();
    ASSERT_TRUE(seen.histogram) << Failures();
    EXPECT_EQ(seen.caption, "Histogram parameters");
    EXPECT_EQ(seen.offered.section('|', 0, 0), "<DON'T USE CLASSIFICATION>");
    const HistogramTitles& titles = seen.histogram->Chart()->Titles();
    EXPECT_EQ(titles.title, std::string("/Kind\ntwo kinds of row"));
    EXPECT_EQ(titles.left, std::string("Count[Rows]"));
    EXPECT_EQ(titles.bottom, std::string("Kinds"));
    const std::vector<HistogramBar>& bars = seen.histogram->Chart()->Bars();
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_EQ(bars[0].count, 20);
    EXPECT_EQ(bars[1].count, 20);
    EXPECT_EQ(bars[2].count, 0);
    EXPECT_EQ(bars[3].count, 0);
    const std::vector<std::string> labels = {bars[0].label, bars[1].label, bars[2].label, bars[3].label};
    EXPECT_EQ(labels, std::vector<std::string>({"even", "odd", "2", "3"})) << "empty classes by their number";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();

    // 2500 classes: every one a bar, one row in each 60th.
    ClickItem("Far");
    const HistogramJourney far = OpenHistogram();
    ASSERT_TRUE(far.histogram) << Failures();
    const std::vector<HistogramBar>& many = far.histogram->Chart()->Bars();
    ASSERT_EQ(many.size(), 2500u);
    double total = 0;
    for (const HistogramBar& bar : many)
        total += bar.count;
    EXPECT_EQ(total, 40);
    EXPECT_EQ(many[2340].count, 1);
    EXPECT_EQ(many[2341].count, 0);
    EXPECT_EQ(many[2499].x, 2499u);
}

// A busy viewer shows the wait cursor over its views, whatever tool the map has; once it is idle again the
// tool's pointer comes back at once.
TEST_F(FiguresAndFillsJourneysTest, ABusyViewerShowsTheWaitCursorOverItsViews) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    QWidget* window = static_cast<DataView*>(map->View())->GetWindow();
    ASSERT_TRUE(window);
    ClickTool(map, "sbInfo");
    const QPoint over = At(map, DPoint(300, 300));
    HoverTo(map, over);
    ASSERT_EQ(window->cursor().shape(), Qt::WhatsThisCursor);
    KelSession::Call([] { VWR_SetBusyMode(true); });
    HoverTo(map, over + QPoint(1, 0));
    EXPECT_EQ(window->cursor().shape(), Qt::WaitCursor);
    HoverTo(map, over);
    EXPECT_EQ(window->cursor().shape(), Qt::WaitCursor) << "at every move";
    KelSession::Call([] { VWR_SetBusyMode(false); });
    EXPECT_EQ(window->cursor().shape(), Qt::WhatsThisCursor) << "back at once, without a move";
    HoverTo(map, over + QPoint(1, 0));
    EXPECT_EQ(window->cursor().shape(), Qt::WhatsThisCursor);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A selected bed is filled solid in the storages' second colour, whatever its hatch; the bed that has the focus in
// the highlight colour. Showing the selection alone, the selected bed keeps its hatch and the other is not filled,
// and the focus shows only on a selected bed.
TEST_F(FiguresAndFillsJourneysTest, SelectedAndFocusBedsAreFilledSolidUnlessTheSelectionShowsAlone) {
    Start();
    KelControl* map = OpenMap("Beds/Shape");
    ASSERT_TRUE(map && map->View()) << Failures();
    const QColor selected = QColor::fromRgb(ToArgb(STO_Bmp_GetDefaultColor(1) & 0x00FFFFFF));
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    const QColor blue(0, 0, 255);
    const DPoint first(250, 250), second(750, 750);
    auto of = [&](DPoint at, const QColor& colour) {
        return PixelsAround(map, at, 20, 20, [&](QColor p) { return p == colour; });
    };
    constexpr int all = 41 * 41;
    ASSERT_GT(of(first, blue), 0);
    ASSERT_LT(of(first, blue), all) << "hatched";
    ClickTool(map, "sbSelectObject");
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, first));
    DrawAll();
    ASSERT_EQ(ReadSelection(static_cast<FeatureLayer&>(ActiveOf(map)).GetSelectionAttr(false), 2),
              std::vector<bool>({true, false}));
    EXPECT_EQ(of(first, selected), all) << "solid in the selection's colour";
    ClickTool(map, "sbInfo");
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, second));
    DrawAll();
    EXPECT_EQ(of(second, highlight), all) << "solid in the highlight colour";

    ClickTool(map, "sbToggleShowSelOnly");
    DrawAll();
    SavePicture(map, "beds-selected-alone");
    EXPECT_GT(of(first, blue), 0) << "its own colour and hatch";
    EXPECT_LT(of(first, blue), all) << "its own colour and hatch";
    EXPECT_EQ(of(second, highlight), 0) << "the focus of a bed that is not selected does not show";
    EXPECT_EQ(of(second, blue), 0) << "not filled";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// With the brush group switched off, only the selected bed and the bed of the focus are filled.
TEST_F(FiguresAndFillsJourneysTest, WithoutTheBrushOnlySelectedAndFocusBedsAreFilled) {
    Start();
    KelControl* map = OpenMap("Beds/Shape");
    ASSERT_TRUE(map && map->View()) << Failures();
    auto* beds = dynamic_cast<LayerControl*>(LegendOf(map).GetEntry(0));
    ASSERT_TRUE(beds);
    ChooseInNextPopup({"Select SubLayer(s)", "Brush", "Visible"});
    RightClick(map, beds->CaptionRect().center());
    DrawAll();
    ASSERT_TRUE(beds->GetLayer()->IsGroupHidden(AspectGroup::Brush));
    const QColor blue(0, 0, 255);
    const DPoint first(250, 250), second(750, 750);
    auto of = [&](DPoint at, const QColor& colour) {
        return PixelsAround(map, at, 20, 20, [&](QColor p) { return p == colour; });
    };
    EXPECT_EQ(of(first, blue) + of(second, blue), 0);
    ClickTool(map, "sbSelectObject");
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, first));
    ClickTool(map, "sbInfo");
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, second));
    DrawAll();
    EXPECT_EQ(of(first, QColor::fromRgb(ToArgb(STO_Bmp_GetDefaultColor(1) & 0x00FFFFFF))), 41 * 41);
    EXPECT_EQ(of(second, QApplication::palette().color(QPalette::Highlight)), 41 * 41);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The grid's entries of the map's menu: none on a grid of fractions; the one-pixel zoom of the legend's menu is grey
// while the grid is hidden.
TEST_F(FiguresAndFillsJourneysTest, TheGridMenusOfferWhatTheGridCanDo) {
    Start();
    KelControl* map = OpenMap("Heat");
    ASSERT_TRUE(map && map->View()) << Failures();
    const QStringList entries = MenuEntriesAt(map, AtCell(map, 1, 1));
    EXPECT_FALSE(entries.filter("District").size()) << entries.join('|').toStdString();
    EXPECT_FALSE(entries.filter("Selected Cells").size()) << entries.join('|').toStdString();
    auto* heat = dynamic_cast<LayerControl*>(LegendOf(map).GetEntry(0));
    ASSERT_TRUE(heat);
    auto zoomEntry = [&] {
        QAction* found = nullptr;
        bool opened = false;
        WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                 [&](QWidget* popup) {
                     opened = true;
                     for (QAction* a : static_cast<QMenu*>(popup)->actions())
                         if (QString(a->text()).remove('&') == "Zoom 1 Grid to 1 Pixel")
                             found = a;
                     EXPECT_TRUE(found) << MenuEntryPaths(static_cast<QMenu*>(popup)).join('|').toStdString();
                     const bool enabled = found && found->isEnabled();
                     popup->close();
                     found = enabled ? found : nullptr;
                 });
        RightClick(map, heat->CaptionRect().center());
        DrawAll();
        EXPECT_TRUE(opened);
        return found != nullptr;
    };
    EXPECT_TRUE(zoomEntry()) << "enabled while shown";
    QTest::mouseDClick(map, Qt::LeftButton, {}, heat->CaptionRect().center());
    DrawAll();
    ASSERT_FALSE(heat->GetLayer()->IsVisible());
    EXPECT_FALSE(zoomEntry()) << "grey while hidden";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A header renamed to the name of a sibling is refused with the reason, and the attribute keeps its name.
TEST_F(FiguresAndFillsJourneysTest, AHeaderRenamedToASiblingsNameKeepsItsName) {
    Start();
    KelControl* table = OpenTableOf("Rows");
    ASSERT_TRUE(table && table->View()) << Failures();
    QTest::mouseDClick(table, Qt::LeftButton, {}, HeaderRect(table, 2).center());
    DrawAll();
    ASSERT_TRUE(table->View()->GetTextEditState().IsEditing());
    ASSERT_EQ(EditedText(table), "B");
    QTest::keyClick(table, Qt::Key_End);
    QTest::keyClick(table, Qt::Key_Backspace);
    QTest::keyClicks(table, "A");
    QTest::keyClick(table, Qt::Key_Return);
    DrawAll();
    EXPECT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(Item("Rows/B")) << "the name stays";
    EXPECT_EQ(std::string(HeadersOf(table).GetHeader(2)->GetText()), "B");
    m_Complaints.Take();
}

// A column is never narrower than 6 pixels, however far left its edge is dragged.
TEST_F(FiguresAndFillsJourneysTest, AColumnIsNeverNarrowerThanSixPixels) {
    Start();
    KelControl* table = OpenTableOf("Rows");
    ASSERT_TRUE(table && table->View()) << Failures();
    const QRect header = HeaderRect(table, 2);
    Drag(table, QPoint(header.right() + 1, header.center().y()), QPoint(header.left() - 50, header.center().y()));
    DrawAll();
    EXPECT_EQ(Column(table, 2).CellWidth(), 6);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A histogram is offered for numbers and truth values, and not for a parameter, texts or an item of a template.
TEST_F(FiguresAndFillsJourneysTest, AHistogramIsOfferedForNumbersAndTruthValuesOnly) {
    Start();
    QAction* histogram = nullptr;
    for (QAction* a : m_Window->menuBar()->actions())
        if (a->menu() && QString(a->text()).remove('&') == "View")
            for (QAction* entry : a->menu()->actions())
                if (QString(entry->text()).remove('&') == "Histogram")
                    histogram = entry;
    ASSERT_TRUE(histogram);
    const struct {
        const char* path;
        bool offered;
    } cases[] = {{"One", false}, {"Named", false}, {"Each/V", false}, {"Even", true}, {"Kind", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ClickItem(c.path);
        DrawAll();
        EXPECT_EQ(histogram->isEnabled(), c.offered);
    }
    ClickItem("Even");
    const HistogramJourney seen = OpenHistogram();
    ASSERT_TRUE(seen.histogram) << Failures();
    const std::vector<HistogramBar>& bars = seen.histogram->Chart()->Bars();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].count + bars[1].count, 40);
    EXPECT_EQ(bars[1].count, 20);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A histogram window is not reopened with its desktop; a map of the same desktop is.
TEST_F(FiguresAndFillsJourneysTest, AHistogramIsNotReopenedWithItsDesktop) {
    Start();
    ASSERT_TRUE(OpenMap("Towns/At"));
    ClickItem("Kind");
    ASSERT_TRUE(OpenHistogram().histogram) << Failures();
    ASSERT_EQ(Windows().size(), 2u);
    SaveDesktopAndReopen();
    int maps = 0, histograms = 0;
    for (PrimaryDataViewer* viewer : Windows()) {
        histograms += qobject_cast<HistogramControl*>(viewer->Frame()) != nullptr;
        if (KelControl* frame = FrameOf(viewer); frame && frame->Style() == int(ViewStyle::Map))
            ++maps;
    }
    EXPECT_EQ(maps, 1) << Failures();
    EXPECT_EQ(histograms, 0);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// clang-format off
/// Towns over the soils and the wet land, which the world gives every map of it as a background group.
const char* const BackgroundModel = R"kel(container bgModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {400, 400})", DialogData = "Land/GridData;Land/Wet";
  unit<UInt8> Soil: nrofrows = 4 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 0, 200), rgb(200, 200, 0), rgb(0, 200, 200)];
  }
  unit<SPoint> Land: StorageName = "%projDir%/data/soil.asc", DialogData = "World" {
    attribute<Soil> GridData;
    attribute<Bool> Wet: Expr = "pointcol(id(Land)) >= Int16(2)";
  }
  unit<UInt32> Towns: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{50, 50}, {350, 350}];
  }
}
)kel";
// clang-format on

// The information tool gives the grid of a background group the focus of the clicked cell beside the active towns,
// while the group shows its layer controls; with them hidden it leaves the grid alone. The map's menu over the grid
// has no grid entries while the towns are the active layer.
TEST_F(FiguresAndFillsJourneysTest, TheInformationToolReachesTheGridsOfGroupsThatShowTheirControls) {
    Write("data/soil.asc", QuadrantSoilGrid);
    ASSERT_TRUE(OpenMapWorkbench("cfg/bgModel.kel", BackgroundModel)) << Failures();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    LayerSet& layers = PortOf(map).GetLayerSet();
    LayerSet* group = nullptr;
    for (SizeT i = 0; i != layers.NrEntries(); ++i)
        if (layers.GetGroup(i))
            group = layers.GetGroup(i);
    ASSERT_TRUE(group) << Order(layers).join(',').toStdString();
    ASSERT_EQ(group->NrEntries(), 2u);
    GraphicLayer& soil = *group->GetLayer(0);
    ASSERT_EQ(soil.GetKind(), LayerKind::Grid);
    ASSERT_TRUE(group->DetailsVisible());
    ASSERT_NE(&ActiveOf(map), &soil);

    const QStringList entries = MenuEntriesAt(map, At(map, DPoint(150, 150)));
    EXPECT_TRUE(entries.filter("District").isEmpty()) << entries.join('|').toStdString();

    ClickTool(map, "sbInfo");
    ClickAt(map, DPoint(150, 150));
    DrawAll();
    // Row 2 of the file from the bottom is the second row of the grid from its origin: cell 1 of row 2.
    const std::optional<UInt32> first = soil.GetFocusElement();
    ASSERT_TRUE(first.has_value()) << "the grid took the focus";
    group->SetDetailsVisible(false);
    DrawAll();
    ClickAt(map, DPoint(350, 350));
    DrawAll();
    EXPECT_EQ(soil.GetFocusElement(), first) << "the hidden details leave the grid alone";
    EXPECT_EQ(FocusOf(map), std::optional<UInt32>(1)) << "the active towns follow";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Scrolled to the right, the headers move with the columns; scrolled down, they stay.
TEST_F(FiguresAndFillsJourneysTest, TheHeadersFollowTheColumnsAcrossButNotDown) {
    Start();
    KelControl* table = OpenTableOf("Rows");
    ASSERT_TRUE(table && table->View()) << Failures();
    auto* viewer = qobject_cast<PrimaryDataViewer*>(table->parentWidget());
    ASSERT_TRUE(viewer && viewer->SubWindow());
    viewer->SubWindow()->resize(180, 300);
    DrawAll();
    TableViewControl& control = static_cast<TableDataView*>(table->View())->GetViewControl();
    ScrollPort& rows = control.GetTablePort();
    ASSERT_TRUE(rows.ShowsScrollBar(Qt::Horizontal)) << table->width();
    int bars = 0, headerBars = 0;
    for (const QScrollBar* bar : static_cast<DataView*>(table->View())->GetWindow()->findChildren<QScrollBar*>())
        if (bar->isVisible()) {
            ++bars;
            headerBars += bar->geometry().intersects(control.GetHeaderPort().GetAbsDeviceRect());
        }
    EXPECT_EQ(bars, 2) << "the rows' bars";
    EXPECT_EQ(headerBars, 0) << "the header row has none";
    const int headerLeft = HeaderRect(table, 1).left(), columnLeft = Column(table, 1).GetAbsDeviceRect().left();
    ASSERT_EQ(headerLeft, columnLeft);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Right, Qt::ControlModifier);
    DrawAll();
    ASSERT_GT(rows.GetOffset().x(), 0);
    EXPECT_EQ(HeaderRect(table, 1).left(), columnLeft - rows.GetOffset().x());
    EXPECT_EQ(Column(table, 1).GetAbsDeviceRect().left(), columnLeft - rows.GetOffset().x());
    const int scrolledLeft = HeaderRect(table, 1).left(), headerTop = HeaderRect(table, 1).top();
    QTest::keyClick(table, Qt::Key_Down, Qt::ControlModifier);
    DrawAll();
    ASSERT_GT(rows.GetOffset().y(), 0);
    EXPECT_EQ(HeaderRect(table, 1).topLeft(), QPoint(scrolledLeft, headerTop));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A village whose symbol colour is none shows no symbol, but its label shows as the others' do.
TEST_F(FiguresAndFillsJourneysTest, AVillageOfNoColourKeepsItsLabel) {
    Start();
    KelControl* map = OpenMap("Villages/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    auto* villages = dynamic_cast<LayerControl*>(LegendOf(map).GetEntry(0));
    ASSERT_TRUE(villages);
    const QColor blue(0, 0, 255);
    auto symbols = [&](DPoint at) { return PixelsAround(map, at, 6, 6, [&](QColor p) { return p == blue; }); };
    EXPECT_GT(symbols(DPoint(200, 200)), 0);
    EXPECT_EQ(symbols(DPoint(500, 500)), 0) << "no symbol";
    const int before = InkAround(map, DPoint(500, 500));
    ChooseInNextPopup({"Select SubLayer(s)", "Label", "Visible"});
    RightClick(map, villages->CaptionRect().center());
    DrawAll();
    SavePicture(map, "villages");
    const int first = InkAround(map, DPoint(200, 200)), middle = InkAround(map, DPoint(500, 500));
    EXPECT_GT(first, 0);
    EXPECT_GT(middle, before) << "the label of the village without a symbol";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Showing the selection alone, a village that is selected shows with its label, and once none is selected no
// village shows a symbol or a label. The tool is grey before anything was ever selected.
TEST_F(FiguresAndFillsJourneysTest, ShowingTheSelectionAloneWithoutOneShowsNoVillage) {
    Start();
    KelControl* map = OpenMap("Villages/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    auto* villages = dynamic_cast<LayerControl*>(LegendOf(map).GetEntry(0));
    ASSERT_TRUE(villages);
    ChooseInNextPopup({"Select SubLayer(s)", "Label", "Visible"});
    RightClick(map, villages->CaptionRect().center());
    DrawAll();
    const QColor blue(0, 0, 255);
    auto symbols = [&](DPoint at) { return PixelsAround(map, at, 6, 6, [&](QColor p) { return p == blue; }); };
    ASSERT_GT(symbols(DPoint(200, 200)), 0);
    ASSERT_GT(InkAround(map, DPoint(200, 200)), 0);
    ASSERT_FALSE(static_cast<FeatureLayer&>(ActiveOf(map)).GetSelectionAttr(false));
    ASSERT_FALSE(map->Button("sbToggleShowSelOnly")->isEnabled());
    ClickTool(map, "sbSelectObject");
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(800, 800)));
    DrawAll();
    ClickTool(map, "sbToggleShowSelOnly");
    DrawAll();
    EXPECT_EQ(symbols(DPoint(200, 200)), 0);
    EXPECT_GT(symbols(DPoint(800, 800)), 0) << "selected, in its own colour";
    EXPECT_GT(InkAround(map, DPoint(800, 800)), 0);
    ClickTool(map, "sbSelectNone");
    DrawAll();
    for (const DPoint at : {DPoint(200, 200), DPoint(500, 500), DPoint(800, 800)}) {
        EXPECT_EQ(symbols(at), 0) << at.first;
        EXPECT_EQ(InkAround(map, at), 0) << at.first;
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Where two plots overlap the later one covers the earlier.
TEST_F(FiguresAndFillsJourneysTest, TheLaterOfTwoOverlappingPlotsCoversTheEarlier) {
    Start();
    KelControl* map = OpenMap("Layers/Shape");
    ASSERT_TRUE(map && map->View()) << Failures();
    EXPECT_EQ(Pixel(map, At(map, DPoint(200, 200))), QColor(255, 0, 0));
    EXPECT_EQ(Pixel(map, At(map, DPoint(400, 400))), QColor(0, 0, 255));
    EXPECT_EQ(Pixel(map, At(map, DPoint(600, 600))), QColor(0, 0, 255));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A field with a pond joined to its edge by a bridge: the pond is not filled, and a click in it finds no field.
TEST_F(FiguresAndFillsJourneysTest, APondInAFieldIsLeftEmptyAndFindsNoField) {
    Start();
    KelControl* map = OpenMap("Rings/Shape");
    ASSERT_TRUE(map && map->View()) << Failures();
    const QColor blue(0, 0, 255);
    auto filled = [&](DPoint at) { return PixelsAround(map, at, 10, 10, [&](QColor p) { return p == blue; }); };
    EXPECT_EQ(filled(DPoint(250, 750)), 21 * 21) << "the field";
    EXPECT_EQ(filled(DPoint(500, 500)), 0) << "the pond";
    ClickTool(map, "sbInfo");
    ClickAt(map, DPoint(250, 750));
    DrawAll();
    EXPECT_EQ(FocusOf(map), std::optional<UInt32>(0));
    ClickAt(map, DPoint(500, 500));
    DrawAll();
    EXPECT_EQ(FocusOf(map), std::nullopt) << "the pond is no part of the field";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A fill or symbol colour beyond the 24 bits of red, green and blue fails the layer with the check it failed.
TEST_F(FiguresAndFillsJourneysTest, AColourBeyondTwentyFourBitsFailsTheLayer) {
    Start();
    for (const char* path : {"Odd/Shape", "OddTowns/At"}) {
        SCOPED_TRACE(path);
        KelControl* map = OpenMap(path);
        ASSERT_TRUE(map && map->View()) << Failures();
        const LayerControl* entry = EntryOf(map);
        ASSERT_TRUE(entry);
        EXPECT_TRUE(entry->GetLayer()->FailReason().contains("clr <= MAX_COLOR"))
            << entry->GetLayer()->FailReason().toStdString();
        EXPECT_TRUE(m_Complaints.Take().find("clr <= MAX_COLOR") != std::string::npos);
    }
}

// Zoom to the selection with one selected cell puts that cell in the middle of the map, as large as the least
// extent of the map allows.
TEST_F(FiguresAndFillsJourneysTest, ZoomToTheSelectionOfOneCellShowsThatCell) {
    Start();
    KelControl* map = OpenMap("Heat");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbSelectObject");
    QTest::mouseClick(map, Qt::LeftButton, {}, AtCell(map, 2, 1));
    DrawAll();
    ASSERT_EQ(ReadSelection(GridOf(map).GetSelectionAttr(false), 16)[2 * 4 + 1], true);
    ClickTool(map, "sbZoomSelectedObj");
    DrawAll();
    const QRect port = PortOf(map).GetAbsDeviceRect();
    const QRect cell = QRect(AtGridPlace(map, 2, 1), AtGridPlace(map, 3, 2)).normalized();
    EXPECT_NEAR(cell.center().x(), port.center().x(), 2);
    EXPECT_NEAR(cell.center().y(), port.center().y(), 2);
    const WorldRect roi = PortOf(map).GetROI();
    EXPECT_NEAR(std::min(roi.second.first - roi.first.first, roi.second.second - roi.first.second), 10, 1e-9)
        << "a cell of 1 m in a map of at least 10 m";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A table view 20 pixels high gives the header row all of them, and the rows none.
TEST_F(FiguresAndFillsJourneysTest, ATableTwentyPixelsHighIsAllHeader) {
    Start();
    KelControl* table = OpenTableOf("Rows");
    ASSERT_TRUE(table && table->View()) << Failures();
    auto* viewer = qobject_cast<PrimaryDataViewer*>(table->parentWidget());
    ASSERT_TRUE(viewer && viewer->SubWindow());
    QWidget* sub = viewer->SubWindow();
    for (int i = 0; i != 3 && table->height() != 20; ++i) {
        sub->resize(sub->width(), sub->height() - (table->height() - 20));
        DrawAll();
    }
    ASSERT_EQ(table->height(), 20);
    TableViewControl& control = static_cast<TableDataView*>(table->View())->GetViewControl();
    EXPECT_EQ(control.GetHeaderPort().GetAbsDeviceRect().height(), 20);
    EXPECT_EQ(control.GetTablePort().GetAbsDeviceRect().height(), 0);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
