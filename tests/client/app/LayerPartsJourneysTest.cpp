// Maps of polygons, labels and grids driven through the main window as a user does, checking what each draws:
// the outlines of a new polygon layer and where a label sits on a polygon whose centroid lies outside it.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"
#include "client/views/PrimaryDataViewer.h"

#include "tree/data/DataLocks.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/layers/WorldCoords.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/table/TableControl.h"
#include "viewer/table/TableViewControl.h"
#include "viewer/themes/Selection.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/ViewPort.h"
#include "viewer/themes/Palette.h"

#include "support/FileSizeLimit.h"
#include <QTest>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>

namespace kel::test {
namespace {

// clang-format off
const char* const PartsModel = R"kel(container lpModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Corners: nrofrows = 8 {
    attribute<World> At: [{100, 100}, {100, 400}, {400, 400}, {400, 100}, {500, 500}, {500, 900}, {900, 900}, {900, 500}];
    attribute<Fields> Field: Expr = "value(id(Corners) / 4, Fields)";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt32> Fields: nrofrows = 2 {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Field, Corners/Rank)";
  }
  unit<UInt32> UCorners: nrofrows = 8 {
    attribute<World> At: [{100, 100}, {900, 100}, {900, 400}, {400, 400}, {400, 650}, {900, 650}, {900, 900}, {100, 900}];
    attribute<Bays> Bay: Expr = "value(id(UCorners) * 0, Bays)";
    attribute<UInt32> Rank: Expr = "id(UCorners)";
  }
  unit<UInt32> Bays: nrofrows = 1, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(UCorners/At, UCorners/Bay, UCorners/Rank)";
    attribute<String> Name: ['bay'];
  }
  parameter<DPoint> CellSize: [{100, 100}];
  parameter<DPoint> GridCorner: [{0, 0}];
  unit<SPoint> Cells: Expr = "range(gridset(World, CellSize, GridCorner, SPoint), point(Int16(0), Int16(0), SPoint), point(Int16(10), Int16(10), SPoint))";
  parameter<UInt32> One: [1];
  attribute<Fields> FieldOf (Cells): Expr = "poly2grid(Fields/Shape, Cells, One)";
  unit<UInt8> Soil: nrofrows = 4 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200), rgb(200, 200, 0)];
    attribute<String> Label: ['clay', 'sand', 'peat', 'loam'];
  }
  unit<SPoint> Land: StorageName = "%projDir%/data/soil.asc" {
    attribute<Soil> GridData;
    attribute<Soil> Turned: Expr = "value(UInt8(3) - UInt8(GridData), Soil)";
    attribute<Bool> Wet: Expr = "GridData == value(UInt8(2), Soil)";
  }
}
)kel";
// clang-format on

class LayerPartsJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(DataSettings());
        Write("data/soil.asc", QuadrantSoilGrid);
        ASSERT_TRUE(Open(Write("cfg/lpModel.kel", PartsModel))) << Failures();
    }
    /// The values of a grid of UInt8 cells, row by row.
    std::vector<int> CellsOf(const char* path) {
        const AbstrDataItem* attr = AsDataItem(Item(path));
        PreparedDataReadLock lock(attr, true);
        const auto data = debug_valcast<UInt8>(attr->GetRefObj())->GetDataRead();
        return std::vector<int>(data.begin(), data.end());
    }
    /// The rows of cells of an ASCII grid file, without the header and the blanks at their ends.
    static std::vector<std::string> CellRowsOf(const std::string& file) {
        std::ifstream in(file);
        std::vector<std::string> rows;
        for (std::string line; std::getline(in, line);) {
            line.erase(line.find_last_not_of(' ') + 1);
            if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-'))
                rows.push_back(line);
        }
        return rows;
    }
    /// A click on the third row of a table of the soils makes peat the paint value of the soil maps.
    /// Fills the district of clay in the map's corner, four cells, with the chosen peat from the grid's menu.
    void FillTheCornerDistrict(KelControl* map) {
        ChooseInNextPopup({"Fill District with 2 (peat)"});
        RightClick(map, AtGridPlace(map, 0.5, 0.5));
        DrawAll();
    }
    void ChoosePeat() {
        ClickItem("Soil/Label");
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get(), Qt::Key_D,
                        Qt::ControlModifier);
        DrawAll();
        ASSERT_EQ(Windows().size(), 1u) << Failures();
        KelControl* table = qobject_cast<KelControl*>(Windows().back()->Frame());
        ASSERT_TRUE(table && table->View());
        QTest::mouseClick(table, Qt::LeftButton, {}, TableOf(table).GetColumn(1)->CellRect(2).center());
        DrawAll();
        ASSERT_EQ(TableOf(table).RowRange().caret, 2u);
    }
};

// Polygons without a fill theme of their own values are drawn as outlines: inside and between them the map stays
// white, and their edges show in the outline colour.
TEST_F(LayerPartsJourneysTest, ANewMapOfPolygonsWithoutAFillThemeDrawsTheirOutlinesOnly) {
    Start();
    KelControl* map = OpenMap("Fields/Shape");
    ASSERT_TRUE(map && map->View());
    SavePicture(map, "fields-outlines");
    EXPECT_TRUE(LayerOf(map).IsGroupHidden(AspectGroup::Brush));
    EXPECT_EQ(Pixel(map, At(map, DPoint(250, 250))), QColor(Qt::white));
    EXPECT_EQ(Pixel(map, At(map, DPoint(700, 700))), QColor(Qt::white));
    const QColor outline = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultOutlineColor));
    EXPECT_GT(PixelsAround(map, DPoint(100, 250), 2, 2, [&](const QColor& p) { return p == outline; }), 0);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerPartsJourneysTest, APolygonWhoseCentroidLiesInItsBayIsLabelledInsideOnTheLineThatHalvesIt) {
    Start();
    // The centroid (463.6, 494.2) lies in the bay between the arms. Half the area, 257,500 m2, lies below the
    // line at 431.8 m, whose inside length of 550 m runs from 100 to 400 and from 650 to 900: halfway along it
    // lies 375.
    KelControl* map = OpenMap("Bays/Name");
    ASSERT_TRUE(map && map->View());
    SavePicture(map, "bay-label");
    EXPECT_GT(InkAround(map, DPoint(431.8, 375)), 5) << "on the halving line";
    EXPECT_EQ(InkAround(map, DPoint(463.6, 494.2)), 0) << "not at the centroid";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerPartsJourneysTest, CuttingSelectedCellsWithoutAPaintValueLeavesThemUndefined) {
    Start();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View());
    const std::vector<int> before = CellsOf("Land/GridData");
    // A rectangle over the first two cells of the first row selects them; the cut puts them on the clipboard and
    // leaves them without a value.
    ClickTool(map, "sbSelectRect");
    Drag(map, AtGridPlace(map, 0.2, 0.2), AtGridPlace(map, 0.8, 1.8));
    DrawAll();
    ASSERT_EQ(ReadSelection(GridOf(map).GetSelectionAttr(false), 16),
              (std::vector<bool>{true, true, false, false, false, false, false, false, false, false, false, false,
                                 false, false, false, false}));
    ClickTool(map, "sbCutSel");
    DrawAll();
    SavePicture(map, "soil-cut");
    const QMimeData* clipboard = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(clipboard && clipboard->hasFormat(GridLayer::c_CellsMimeType));
    EXPECT_EQ(clipboard->data(GridLayer::c_CellsMimeType).size(), 20 + 2);
    std::vector<int> after = before;
    after[0] = after[1] = 255;
    EXPECT_EQ(CellsOf("Land/GridData"), after);
    EXPECT_NE(Pixel(map, AtGridPlace(map, 0.5, 0.5)), QColor(200, 0, 0)) << "no longer clay";
    EXPECT_EQ(Pixel(map, AtGridPlace(map, 0.5, 2.5)), QColor(0, 200, 0));
    // Pasted back in place, the cut cells take their values again.
    ClickTool(map, "sbPasteSelDirect");
    DrawAll();
    EXPECT_EQ(CellsOf("Land/GridData"), before);
    EXPECT_EQ(Pixel(map, AtGridPlace(map, 0.5, 0.5)), QColor(200, 0, 0));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerPartsJourneysTest, ACalculatedGridIsSelectedNotPaintedWhileAPaintValueIsSet) {
    Start();
    ChoosePeat();

    // The map of the calculated soils selects the cells under a rectangle.
    KelControl* turned = OpenMap("Land/Turned");
    ASSERT_TRUE(turned && turned->View());
    GridLayer& layer = GridOf(turned);
    ASSERT_EQ(layer.GetPaintValue(), std::optional<UInt8>(2)) << "the table's focus soil";
    EXPECT_FALSE(layer.IsEditable()) << "a rule gives its values";
    const std::vector<int> before = CellsOf("Land/Turned");
    ClickTool(turned, "sbSelectRect");
    Drag(turned, AtGridPlace(turned, 0.2, 0.2), AtGridPlace(turned, 0.8, 1.8));
    DrawAll();
    SavePicture(turned, "turned-selected");
    EXPECT_EQ(CellsOf("Land/Turned"), before) << "nothing painted";
    const std::vector<bool> selected = ReadSelection(layer.GetSelectionAttr(false), 16);
    EXPECT_EQ(std::count(selected.begin(), selected.end(), true), 2);
    EXPECT_TRUE(selected[0] && selected[1]);
    // The map of the data beside it would paint: the paint value holds for every grid of soils.
    KelControl* soil = OpenMap("Land/GridData");
    ASSERT_TRUE(soil && soil->View());
    EXPECT_TRUE(GridOf(soil).Paints());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerPartsJourneysTest, TheGridMenuNamesThePaintValueWithItsLabelAndFillsTheDistrictWithIt) {
    Start();
    ChoosePeat();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View());
    // The clay in the corner is one district of four cells; the menu names peat as its unit shows it, and fills
    // the district with it.
    FillTheCornerDistrict(map);
    SavePicture(map, "soil-district-filled");
    EXPECT_EQ(CellsOf("Land/GridData"), (std::vector<int>{2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3}));
    EXPECT_EQ(Pixel(map, AtGridPlace(map, 0.5, 0.5)), QColor(0, 0, 200)) << "peat";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Painted cells are the grid's data: they go to the grid's file at once and are there when the model is opened
// again. A calculated grid beside it is not painted (see above), so nothing else is written.
TEST_F(LayerPartsJourneysTest, CellsPaintedInAGridReadFromAFileAreWrittenToThatFile) {
    Start();
    ChoosePeat();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View());
    FillTheCornerDistrict(map);
    const std::vector<int> painted{2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};
    ASSERT_EQ(CellsOf("Land/GridData"), painted);
    EXPECT_EQ(CellRowsOf(m_Folder / "data/soil.asc"),
              (std::vector<std::string>{"2 2 1 1", "2 2 1 1", "2 2 3 3", "2 2 3 3"}));
    EXPECT_FALSE(KEL_TreeItem_IsFailed(Item("Land/GridData")));

    // File > Reopen reads the configuration and its data again.
    m_Window->ReopenConfiguration();
    DrawAll();
    EXPECT_EQ(CellsOf("Land/GridData"), painted) << "read back from the file";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A grid read from a file that may not be written cannot take painted cells: its map selects cells as that of a
// calculated grid does, rather than offering to paint and then refusing the change in an error box.
TEST_F(LayerPartsJourneysTest, AGridWhoseFileMayNotBeWrittenIsSelectedNotPainted) {
    Start();
    const std::string file = m_Folder / "data/soil.asc";
    const std::vector<std::string> rows = CellRowsOf(file);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    ChoosePeat();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View());
    const std::vector<int> before = CellsOf("Land/GridData");
    EXPECT_FALSE(GridOf(map).Paints());
    ClickTool(map, "sbSelectRect");
    Drag(map, AtGridPlace(map, 0.2, 0.2), AtGridPlace(map, 0.8, 1.8));
    DrawAll();
    EXPECT_EQ(CellsOf("Land/GridData"), before) << "nothing painted";
    const std::vector<bool> selected = ReadSelection(GridOf(map).GetSelectionAttr(false), 16);
    EXPECT_EQ(std::count(selected.begin(), selected.end(), true), 2);
    EXPECT_FALSE(KEL_TreeItem_IsFailed(Item("Land/GridData")));
    EXPECT_EQ(CellRowsOf(file), rows);
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerPartsJourneysTest, CellsCutFromAGridAndPastedBackAreWrittenToItsFileEachTime) {
    Start();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View());
    const std::string file = m_Folder / "data/soil.asc";
    const std::vector<std::string> before = CellRowsOf(file);
    ClickTool(map, "sbSelectRect");
    Drag(map, AtGridPlace(map, 0.2, 0.2), AtGridPlace(map, 0.8, 1.8));
    DrawAll();
    ClickTool(map, "sbCutSel");
    DrawAll();
    std::vector<std::string> cut = before;
    cut[0] = "-9999 -9999 1 1";
    EXPECT_EQ(CellRowsOf(file), cut) << "the cut cells are undefined in the file";
    ClickTool(map, "sbPasteSelDirect");
    DrawAll();
    EXPECT_EQ(CellRowsOf(file), before) << "the pasted cells are back in the file";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerPartsJourneysTest, AMapOfPolygonsTurnedIntoGridCellsShowsTheCellsOfEachPolygon) {
    Start();
    // The fields are calculated, in the world of the grid of 100 m cells: each cell holds the field that covers its
    // centre.
    KelControl* map = OpenMap("FieldOf");
    ASSERT_TRUE(map && map->View());
    SavePicture(map, "fields-as-cells");
    std::vector<UInt32> expected(100, UNDEFINED_VALUE<UInt32>());
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
            expected[r * 10 + c] = 0;
    for (int r = 5; r <= 8; ++r)
        for (int c = 5; c <= 8; ++c)
            expected[r * 10 + c] = 1;
    {
        const AbstrDataItem* cells = AsDataItem(Item("FieldOf"));
        PreparedDataReadLock lock(cells, true);
        const auto data = debug_valcast<UInt32>(cells->GetRefObj())->GetDataRead();
        EXPECT_EQ(std::vector<UInt32>(data.begin(), data.end()), expected);
    }
    const QColor outside = Pixel(map, At(map, DPoint(50, 50)));
    EXPECT_NE(Pixel(map, At(map, DPoint(250, 250))), outside) << "a cell of the first field";
    EXPECT_NE(Pixel(map, At(map, DPoint(750, 750))), outside) << "a cell of the second field";
    EXPECT_EQ(Pixel(map, At(map, DPoint(450, 450))), outside) << "between the fields";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerPartsJourneysTest, ALabelThatComesBackIntoViewWhilePanningIsDrawnWhole) {
    Start();
    KelControl* map = OpenMap("Bays/Name");
    ASSERT_TRUE(map && map->View());
    ClickTool(map, "sbPan");
    const QRect port = PortOf(map).GetAbsDeviceRect();
    // The label's anchor pans to just inside the left edge, its text half beyond it; back by 40 pixels, the part of
    // the text that comes into view is drawn in the uncovered strip, though its anchor lies outside that strip.
    const QPoint label = At(map, DPoint(431.8, 375));
    const QPoint edge(port.left() + 3, label.y());
    Drag(map, label, edge);
    DrawAll();
    Drag(map, edge, edge + QPoint(40, 0));
    DrawAll();
    SavePicture(map, "label-panned-back");
    auto ink = [&] {
        return PixelsAround(map, DPoint(431.8, 375), 20, 6, [](const QColor& p) { return p.lightness() < 160; });
    };
    const int panned = ink();
    EXPECT_GT(panned, 5);
    PortOf(map).InvalidateDraw();
    DrawAll();
    EXPECT_EQ(panned, ink()) << "as drawn at once";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerPartsJourneysTest, TheDistrictToolSelectsTheConnectedCellsOfAGridOfTruthValues) {
    Start();
    KelControl* map = OpenMap("Land/Wet");
    ASSERT_TRUE(map && map->View());
    // The dry cells are the two top rows and the loam below them at the right, all joined by their edges.
    ClickTool(map, "sbSelectDistrict");
    QTest::mouseClick(map, Qt::LeftButton, {}, AtGridPlace(map, 0.5, 0.5));
    DrawAll();
    SavePicture(map, "wet-district");
    const std::vector<bool> selected = ReadSelection(GridOf(map).GetSelectionAttr(false), 16);
    EXPECT_EQ(selected, (std::vector<bool>{true, true, true, true, true, true, true, true, false, false, true, true,
                                           false, false, true, true}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Cells pasted or painted while the disk is full: the file cannot take them, the error box says so, and the grid
// keeps the values that its file holds, drawn as they were and not failed; once the disk has room the same edit
// is written. The grid kept the edited values in memory, failed, while its file held the old ones.
TEST_F(LayerPartsJourneysTest, CellsThatAFullDiskDoesNotTakeAreTakenBack) {
    Start();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View());
    const std::string file = m_Folder / "data/soil.asc";
    const std::vector<int> before = CellsOf("Land/GridData");
    const std::vector<std::string> rows = CellRowsOf(file);
    // The sand cells in the top right go to the clipboard, to be placed on the clay in the corner.
    ClickTool(map, "sbSelectRect");
    Drag(map, AtGridPlace(map, 0.2, 2.2), AtGridPlace(map, 0.8, 3.8));
    DrawAll();
    ClickTool(map, "sbCopySel");
    DrawAll();
    auto pasteOnTheCorner = [&] {
        ClickTool(map, "sbPasteSel");
        QTest::mouseMove(map, AtCell(map, 0, 0));
        QTest::mouseClick(map, Qt::LeftButton, {}, AtCell(map, 0, 0));
    };
    auto fillTheCorner = [&] {
        // Peat, chosen in the table of the soils, becomes the paint value.
        KelControl* soils = OpenTableOf("Soil/Label");
        ASSERT_TRUE(soils && soils->View());
        QTest::mouseClick(soils, Qt::LeftButton, {}, TableOf(soils).GetColumn(1)->CellRect(2).center());
        DrawAll();
        BringForward(map);
        FillTheCornerDistrict(map);
    };
    const struct Edit {
        const char* what;
        std::function<void()> make;
        std::vector<std::string> written;
    } edits[] = {
        {"the copied cells placed on the corner", pasteOnTheCorner, {"1 1 1 1", "0 0 1 1", "2 2 3 3", "2 2 3 3"}},
        {"the corner district filled with peat", fillTheCorner, {"2 2 1 1", "2 2 1 1", "2 2 3 3", "2 2 3 3"}},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        {
            const FileSizeLimit full(20);
            edit.make();
            DrawAll();
        }
        ASSERT_EQ(m_Errors.size(), 1) << Failures();
        EXPECT_TRUE(m_Errors.front().contains("Cannot write")) << Failures();
        m_Errors.clear();
        m_Complaints.Take();
        EXPECT_EQ(CellsOf("Land/GridData"), before);
        EXPECT_EQ(CellRowsOf(file), rows);
        EXPECT_FALSE(KEL_TreeItem_IsFailed(Item("Land/GridData")));
        EXPECT_EQ(CellColour(map, 0, 0), QColor(200, 0, 0)) << "clay, as the file holds";

        edit.make();
        DrawAll();
        EXPECT_EQ(CellRowsOf(file), edit.written);
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
        // The file as it was, read again, for the next edit.
        Write("data/soil.asc", QuadrantSoilGrid);
        m_Window->ReopenConfiguration();
        DrawAll();
        map = OpenMap("Land/GridData");
        ASSERT_TRUE(map && map->View() && CellsOf("Land/GridData") == before) << Failures();
    }
}
} // namespace
} // namespace kel::test
