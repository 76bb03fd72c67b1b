// Maps of a soil grid driven as a user does: the tool a new map starts with, and the room that a zoom to the grid
// leaves for the focus outline of its edge cells.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"
#include "formats/tif/TifImp.h"
#include "tree/api/Tree.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"

#include "viewer/layers/GridLayer.h"
#include "viewer/layers/WorldCoords.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ItemSchemaView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/table/PaletteControl.h"
#include "viewer/themes/Theme.h"

#include <QAction>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const SoilModel = R"kel(container gmModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt8> Soil: nrofrows = 4 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200), rgb(200, 200, 0)];
    attribute<String> Label: ['clay', 'sand', 'peat', 'loam'];
  }
  unit<SPoint> Land: StorageName = "%projDir%/data/soil.asc", DialogData = "World" {
    attribute<Soil> GridData;
  }
  unit<UInt32> Sites: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{200, 200}, {500, 500}, {800, 800}];
  }
}
)kel";

/// The soils' colours are calculated from a shade of red that the user may change.
const char* const ShadedSoilModel = R"kel(container gmShades {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  parameter<UInt32> Red: Expr = "200";
  unit<UInt8> Soil: nrofrows = 4 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", Expr = "rgb(UInt8(Red), UInt8(0), UInt8(UInt32(id(.)) * 60))";
    attribute<String> Label: ['clay', 'sand', 'peat', 'loam'];
  }
  unit<SPoint> Land: StorageName = "%projDir%/data/soil.asc", DialogData = "World" {
    attribute<Soil> GridData;
  }
}
)kel";
// clang-format on

class GridLayerAndMapJourneysTest : public MapJourneyTest {
protected:
    /// With `admin`, in administrator mode, which offers the process schemes.
    void Start(bool admin = false) {
        Write("data/soil.asc", QuadrantSoilGrid);
        ASSERT_TRUE(OpenMapWorkbench("cfg/gmModel.kel", SoilModel, admin ? 1 : 0)) << Failures();
    }
    /// The legend entry of the map's one layer, a grid of soils that can be painted, with its palette; null, with the
    /// failure told, when the legend shows anything else.
    LayerControl* PaintableGridEntry(KelControl* map) {
        LayerControlSet& legend = LegendOf(map);
        EXPECT_EQ(legend.NrEntries(), 1u);
        auto* entry = legend.NrEntries() == 1 ? dynamic_cast<LayerControl*>(legend.GetEntry(0)) : nullptr;
        EXPECT_TRUE(entry && entry->GetPalette());
        if (!entry || !entry->GetPalette())
            return nullptr;
        EXPECT_TRUE(static_cast<GridLayer&>(*entry->GetLayer()).IsEditable());
        return entry;
    }
    /// The journey of a soil grid in a file of the given extension that another program rewrites.
    void FollowARewrittenGrid(const std::string& extension);
};

// A new map has no tool: its zoom buttons are up, the pointer over it is the arrow and a drag leaves the map as
// it was. Once the user picks the zoom-in tool, the same drag zooms in.
TEST_F(GridLayerAndMapJourneysTest, ANewMapStartsWithoutAToolUntilTheUserPicksOne) {
    Start();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    for (const char* tool : {"sbZoomIn2", "sbZoomOut2", "sbPan", "sbInfo", "sbSelectRect"}) {
        ASSERT_TRUE(map->Button(tool)) << tool;
        EXPECT_FALSE(map->Button(tool)->isChecked()) << tool;
    }
    const QRect area = PortOf(map).GetAbsDeviceRect();
    HoverTo(map, area.center());
    EXPECT_EQ(map->cursor().shape(), Qt::ArrowCursor);

    const WorldRect before = PortOf(map).GetROI();
    const QPoint from = area.center() - QPoint(60, 60), to = area.center() + QPoint(60, 60);
    Drag(map, from, to);
    DrawAll();
    EXPECT_EQ(PortOf(map).GetROI(), before) << "a drag without a tool";

    ClickTool(map, "sbZoomIn2");
    EXPECT_TRUE(map->Button("sbZoomIn2")->isChecked());
    Drag(map, from, to);
    DrawAll();
    const WorldRect after = PortOf(map).GetROI();
    EXPECT_LT(after.second.first - after.first.first, before.second.first - before.first.first) << "zoomed in";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The grid fills the map but for the margin of the focus outline, twelve pixels, along the axis that it fills; the
// identify tool on a corner cell then shows the hatched outline on the cell's outer sides too.
TEST_F(GridLayerAndMapJourneysTest, AMapOfAGridLeavesRoomForTheFocusOutlineOfItsEdgeCells) {
    Start();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    // Fitted to the window as it is now.
    ClickTool(map, "sbZoomAllLayers");
    DrawAll();
    const QRect area = PortOf(map).GetAbsDeviceRect();
    ASSERT_GT(area.width(), area.height()) << "the grid is square: it fills the map's height";
    const int margin = GridLayer::c_FocusMargin;
    const QPoint topLeft = AtGridPlace(map, 0, 0), bottomRight = AtGridPlace(map, 4, 4);
    EXPECT_NEAR(topLeft.y() - area.top(), margin, 1);
    EXPECT_NEAR(area.bottom() + 1 - bottomRight.y(), margin, 1);
    const QColor white(Qt::white);
    EXPECT_EQ(Pixel(map, QPoint(area.center().x(), area.top() + margin / 2)), white) << "above the grid";
    EXPECT_EQ(Pixel(map, QPoint(area.center().x(), area.bottom() - margin / 2)), white) << "below the grid";

    ClickTool(map, "sbInfo");
    QTest::mouseClick(map, Qt::LeftButton, {}, AtGridPlace(map, 0.5, 0.5));
    DrawAll();
    SavePicture(map, "focus-of-the-corner-cell");
    auto redIn = [&](const QRect& band) {
        int red = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                red += Pixel(map, QPoint(x, y)) == QColor(Qt::red);
        return red;
    };
    const QPoint cellEnd = AtGridPlace(map, 1, 1);
    const QRect above(QPoint(topLeft.x(), area.top()), QPoint(cellEnd.x() - 1, topLeft.y() - 1));
    const QRect left(QPoint(topLeft.x() - margin, topLeft.y()), QPoint(topLeft.x() - 1, cellEnd.y() - 1));
    EXPECT_GT(redIn(above), 0) << "the hatch above the cell";
    EXPECT_GT(redIn(left), 0) << "the hatch left of the cell";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The hatch of the focus outline is drawn as red lines over the map: between its lines the map shows as it is,
// white beside the grid and clay over the neighbouring cell, and not a dark band.
TEST_F(GridLayerAndMapJourneysTest, TheHatchOfTheFocusOutlineLeavesTheMapBetweenItsLines) {
    Start();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbZoomAllLayers");
    DrawAll();
    ClickTool(map, "sbInfo");
    QTest::mouseClick(map, Qt::LeftButton, {}, AtGridPlace(map, 0.5, 0.5));
    DrawAll();
    ASSERT_EQ(GridLayer::c_FocusMargin, 12);
    const QPoint topLeft = AtGridPlace(map, 0, 0), cellEnd = AtGridPlace(map, 1, 1);
    // Inside the outer frame of two pixels: left of the cell over white, right of it over the clay of the next cell.
    const QRect beside(QPoint(topLeft.x() - 10, topLeft.y() + 2), QPoint(topLeft.x() - 1, cellEnd.y() - 3));
    const QRect over(QPoint(cellEnd.x(), topLeft.y() + 2), QPoint(cellEnd.x() + 9, cellEnd.y() - 3));
    auto count = [&](const QRect& band, const QColor& colour) {
        int n = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                n += Pixel(map, QPoint(x, y)) == colour;
        return n;
    };
    const int area = beside.width() * beside.height();
    const int red = count(beside, QColor(Qt::red)), white = count(beside, QColor(Qt::white));
    EXPECT_GT(red, 0) << "the hatch's lines";
    EXPECT_EQ(red + white, area) << "beside the grid only the lines and the white between them";
    EXPECT_GT(white, area / 2) << "the lines are thin";
    const int clay = count(over, QColor(200, 0, 0));
    EXPECT_GT(clay, over.width() * over.height() / 2) << "the clay of the next cell between the lines";
    EXPECT_LT(clay, over.width() * over.height()) << "and the lines over it";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A map of the zones' kinds through the grid of zones: each cell shows the kind of its zone, and a cell that lies in
// no zone shows the colour of no data, as a cell without a value does in a grid of values, and not the map's
// background, where it would pass for a cell that was not drawn.
TEST_F(GridLayerAndMapJourneysTest, ACellOfNoZoneShowsTheColourOfNoDataInAMapThroughTheZoneGrid) {
    // clang-format off
    const char* const zones = R"kel(container gmZones {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Field: Range = "[{0, 0}, {2, 4})", DialogData = "World";
  unit<UInt8> Zone: nrofrows = 3, DialogType = "map", DialogData = "ZoneGrid" {
    attribute<Kind> K: [2, 0, 1];
  }
  attribute<Zone> ZoneGrid (Field): [0, 0, 1, 1, 2, 2, 255, 1];
  attribute<UInt8> Values (Field): [0, 0, 1, 1, 2, 2, 255, 1];
  unit<UInt8> Kind: nrofrows = 3 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];
  }
}
)kel";
    // clang-format on
    ASSERT_TRUE(OpenMapWorkbench("cfg/gmZones.kel", zones)) << Failures();
    KelControl* map = OpenMap("Zone/K");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbZoomAllLayers");
    DrawAll();
    const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), noData(128, 128, 128);
    const std::vector<QColor> expected = {blue, blue, red, red, green, green, noData, red};
    for (int cell = 0; cell < 8; ++cell)
        EXPECT_EQ(CellColour(map, cell / 4, cell % 4), expected[std::size_t(cell)]) << "cell " << cell;
    // The grid of the same values, without zones: its cell without a value has that colour too.
    KelControl* values = OpenMap("Values");
    ASSERT_TRUE(values && values->View()) << Failures();
    ClickTool(values, "sbZoomAllLayers");
    DrawAll();
    EXPECT_EQ(CellColour(values, 1, 2), noData);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A grid of grades of four bits and one of steps of two bits, each with a colour per value: zoomed in to more than
// 25 pixels a cell, the first pixel row and column of every cell show the colour of value 0, as every other border of
// values packed below a byte, and not the grey of no data, which such values have no room for.
TEST_F(GridLayerAndMapJourneysTest, TheCellBordersOfValuesPackedBelowAByteShowTheColourOfTheFirstValue) {
    // clang-format off
    const char* const packed = R"kel(container gmPacked {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Field: Range = "[{0, 0}, {1, 4})", DialogData = "World";
  unit<UInt4> Grade {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 0), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0];
  }
  unit<UInt2> Step {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 0)];
  }
  attribute<Grade> Grades (Field): Expr = "value(UInt4(pointcol(id(Field))), Grade)";
  attribute<Step> Steps (Field): Expr = "value(UInt2(pointcol(id(Field))), Step)";
}
)kel";
    // clang-format on
    ASSERT_TRUE(OpenMapWorkbench("cfg/gmPacked.kel", packed)) << Failures();
    const QColor first(255, 0, 0);
    const std::vector<QColor> inside = {first, QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 0)};
    for (const char* path : {"Grades", "Steps"}) {
        SCOPED_TRACE(path);
        KelControl* map = OpenMap(path);
        ASSERT_TRUE(map && map->View()) << Failures();
        ClickTool(map, "sbZoomAllLayers");
        DrawAll();
        const QPoint corner = AtGridPlace(map, 0, 0), end = AtGridPlace(map, 1, 4);
        ASSERT_GT(std::abs(end.x() - corner.x()), 4 * 25) << "cells of more than 25 pixels";
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(CellColour(map, 0, c), inside[std::size_t(c)]) << "cell " << c;
            // The first pixel column of the cell, and its first pixel row at the top of the map.
            const QPoint middle = AtCell(map, 0, c);
            // The first pixel whose centre lies in the cell.
            const AbstrUnit* cells = GridOf(map).GetSourceAttr()->GetAbstrDomainUnit();
            const double edge =
                PortOf(map).WorldToDevice().Apply(ToWorldTransformation(cells).Apply(DPoint(0.5, c))).second;
            const int left = int(std::ceil(edge - 0.5));
            EXPECT_EQ(Pixel(map, QPoint(left, middle.y())), first) << "the column border of cell " << c;
            int top = std::min(AtGridPlace(map, 0, c + 0.5).y(), AtGridPlace(map, 1, c + 0.5).y()) - 2;
            while (top < middle.y() && Pixel(map, QPoint(middle.x(), top)) == QColor(Qt::white))
                ++top;
            EXPECT_EQ(Pixel(map, QPoint(middle.x(), top)), first) << "the row border of cell " << c;
        }
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A grid of yes or no over the background grid of soils, both of cells of more than 25 pixels: the first class of
// the upper grid, the colour of its cell borders, is white, which leaves what lies below, so the map shows the
// borders of the soils in the colour of no data and no white lines across them.
TEST_F(GridLayerAndMapJourneysTest, WhiteCellBordersOfAGridOnTopLeaveTheBordersBelowThem) {
    // clang-format off
    const char* const layered = R"kel(container gmLayered {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})", DialogData = "Land/GridData";
  unit<UInt8> Soil: nrofrows = 4 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 0, 200), rgb(200, 200, 0), rgb(0, 200, 200)];
  }
  unit<Bool> Wetness {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 255, 255), rgb(0, 200, 0)];
  }
  unit<SPoint> Land: StorageName = "%projDir%/data/soil.asc", DialogData = "World" {
    attribute<Soil> GridData;
    attribute<Wetness> Wet: Expr = "value(pointcol(id(Land)) >= Int16(2), Wetness)";
  }
}
)kel";
    // clang-format on
    Write("data/soil.asc", QuadrantSoilGrid);
    ASSERT_TRUE(OpenMapWorkbench("cfg/gmLayered.kel", layered)) << Failures();
    KelControl* map = OpenMap("Land/Wet");
    ASSERT_TRUE(map && map->View()) << Failures();
    ASSERT_EQ(Order(PortOf(map).GetLayerSet()), QStringList({"Land GridData", "Wet"}));
    ClickTool(map, "sbZoomAllLayers");
    DrawAll();
    const QColor noData(128, 128, 128);
    // The first row: soils 0, 0, 1 and 1, the last two wet.
    const QColor inside[] = {QColor(200, 0, 0), QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 200, 0)};
    const QPoint corner = AtGridPlace(map, 0, 0), end = AtGridPlace(map, 1, 4);
    ASSERT_GT(std::abs(end.x() - corner.x()), 4 * 25) << "cells of more than 25 pixels";
    const AbstrUnit* cells = GridOf(map).GetSourceAttr()->GetAbstrDomainUnit();
    for (int c = 1; c < 4; ++c) {
        SCOPED_TRACE(c);
        const QPoint middle = AtCell(map, 0, c);
        EXPECT_EQ(Pixel(map, middle), inside[c]);
        // The first pixel whose centre lies in the cell: the column border.
        const double edge =
            PortOf(map).WorldToDevice().Apply(ToWorldTransformation(cells).Apply(DPoint(0.5, c))).second;
        EXPECT_EQ(Pixel(map, QPoint(int(std::ceil(edge - 0.5)), middle.y())), noData) << "the column border";
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A map of the zones' yes-or-no values through the grid of zones: the values have no room for the colour of no
// data, but the cells do, and a cell that lies in no zone shows that colour and not the colour of "no".
TEST_F(GridLayerAndMapJourneysTest, ACellOfNoZoneShowsNoDataAlsoWhereTheZonesHoldYesOrNo) {
    // clang-format off
    const char* const zones = R"kel(container gmFlags {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Field: Range = "[{0, 0}, {2, 4})", DialogData = "World";
  unit<UInt8> Zone: nrofrows = 3, DialogType = "map", DialogData = "ZoneGrid" {
    attribute<Bool> Wet: [True, False, True];
  }
  attribute<Zone> ZoneGrid (Field): [0, 0, 1, 1, 2, 2, 255, 1];
}
)kel";
    // clang-format on
    ASSERT_TRUE(OpenMapWorkbench("cfg/gmFlags.kel", zones)) << Failures();
    KelControl* map = OpenMap("Zone/Wet");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbZoomAllLayers");
    DrawAll();
    const QColor yes = CellColour(map, 0, 0), no = CellColour(map, 0, 2), noData(128, 128, 128);
    EXPECT_NE(yes, no);
    EXPECT_NE(no, noData);
    const std::vector<QColor> expected = {yes, yes, no, no, yes, yes, noData, no};
    for (int cell = 0; cell < 8; ++cell)
        EXPECT_EQ(CellColour(map, cell / 4, cell % 4), expected[std::size_t(cell)]) << "cell " << cell;
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// "Zoom 1 Grid to 1 Pixel" from the layer's menu gives each cell one pixel about the centre of the region that was
// shown, also when the user asks again: the map does not creep by a part of a pixel each time.
TEST_F(GridLayerAndMapJourneysTest, ZoomingTheGridToOnePixelACellKeepsTheCentreOfTheMap) {
    Start();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    ViewPort& port = PortOf(map);
    // A centre that lies between pixels of the window.
    port.SetROI({{190.25, 170.75}, {410.25, 390.75}});
    DrawAll();
    const WorldRect before = port.GetROI();
    const DPoint centre(0.5 * (before.first.first + before.second.first),
                        0.5 * (before.first.second + before.second.second));
    for (int time = 1; time <= 3; ++time) {
        SCOPED_TRACE(time);
        ChooseInNextPopup({"Land GridData", "Zoom &1 Grid to 1 Pixel"});
        RightClick(map, AtCell(map, 1, 1));
        DrawAll();
        const WorldRect roi = port.GetROI();
        EXPECT_NEAR(0.5 * (roi.first.first + roi.second.first), centre.first, 1e-9);
        EXPECT_NEAR(0.5 * (roi.first.second + roi.second.second), centre.second, 1e-9);
        const QRect area = port.GetAbsDeviceRect();
        EXPECT_NEAR(roi.second.first - roi.first.first, 100.0 * area.height(), 1e-6) << "a cell of 100 m a pixel";
        EXPECT_NEAR(roi.second.second - roi.first.second, 100.0 * area.width(), 1e-6);
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// An export at two sub-dots a screen pixel draws the focus outline at its own scale, as it keeps room for it: the
// hatched margin beside the focus cell is twice as wide as on the screen, 24 pixels.
TEST_F(GridLayerAndMapJourneysTest, AnExportDrawsTheFocusOutlineAtTheExportsScale) {
    Start();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbZoomAllLayers");
    DrawAll();
    ClickTool(map, "sbInfo");
    QTest::mouseClick(map, Qt::LeftButton, {}, AtGridPlace(map, 0.5, 0.5));
    DrawAll();
    ASSERT_EQ(GridOf(map).GetFocusElement(), std::optional<UInt32>(0)) << "the first cell has the focus";

    // Two sub-dots a dot of a screen pixel's size, a dot 4 m: a cell of 100 m is 50 sub-dots, the grid lies 50
    // sub-dots in from every side of the one tile.
    ViewPort& port = PortOf(map);
    port.SetROI({{-100, -100}, {500, 500}});
    TreeItem* settings = port.GetContext()->CreateItem(TokenID("ExportSettings"));
    WriteParam<UInt32>(settings, "NrSubDotsPerDot", 2);
    WriteParam<DPoint>(settings, "DotSize", DPoint(0.0002, 0.0002));
    WriteParam<DPoint>(settings, "DotWorldSize", DPoint(4, 4));
    const std::string base = m_Folder / "tiles/soil";
    WriteParam<SharedStr>(settings, "FullFileNameBase", SharedStr(base.c_str()));
    AnswerNextDialog([](QWidget* box) {
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text().remove('&') == "OK")
                QTest::mouseClick(button, Qt::LeftButton);
    });
    ClickTool(map, "sbExport");
    DrawAll();
    const QImage tile(QString::fromStdString(base + "_0_0.bmp"));
    ASSERT_FALSE(tile.isNull()) << Failures();

    // The clay cells of the first two rows and columns give the grid's top left corner and the cell's size.
    const QColor clay(200, 0, 0), white(Qt::white);
    int left = tile.width(), top = tile.height(), right = -1;
    for (int y = 0; y < tile.height() / 2; ++y)
        for (int x = 0; x < tile.width() / 2; ++x)
            if (tile.pixelColor(x, y) == clay) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
            }
    ASSERT_LT(left, right) << "the clay shows";
    const int cell = (right + 1 - left) / 2;
    EXPECT_NEAR(cell, 50, 2);
    // The outline left of the focus cell: the first pixel beside the grid that is not white, in the cell's rows.
    int outline = left;
    for (int y = top; y < top + cell; ++y)
        for (int x = 0; x < left; ++x)
            if (tile.pixelColor(x, y) != white) {
                outline = std::min(outline, x);
                break;
            }
    SavePicture(map, "focus-on-the-screen");
    tile.save(QString::fromStdString(m_Folder / "focus-exported.png"));
    EXPECT_NEAR(left - outline, 2 * GridLayer::c_FocusMargin, 1) << "the outline's width beside the cell";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The soils are read from a file and have byte values, so the user can paint them: their legend counts no cells,
// whether or not a paint value is chosen, since painting changes the counts under it.
TEST_F(GridLayerAndMapJourneysTest, TheLegendOfAGridThatCanBePaintedHasNoCountColumn) {
    Start();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    LayerControl* entry = PaintableGridEntry(map);
    ASSERT_TRUE(entry);
    ASSERT_FALSE(static_cast<GridLayer&>(*entry->GetLayer()).GetPaintValue()) << "no paint value chosen yet";
    EXPECT_FALSE(entry->GetPalette()->GetCountItem());
    EXPECT_GE(entry->GetPalette()->NrEntries(), 2u) << "the colours and the labels show";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A click on a soil in the legend chooses it to paint with, as a click on its row in a table of the soils does: a
// click on a cell with the selection tool then paints the cell with it.
TEST_F(GridLayerAndMapJourneysTest, ASoilClickedInTheLegendIsTheValueThatTheGridIsPaintedWith) {
    Start();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    LayerControl* entry = PaintableGridEntry(map);
    ASSERT_TRUE(entry);
    auto& grid = static_cast<GridLayer&>(*entry->GetLayer());
    const PaletteControl& palette = *entry->GetPalette();
    QTest::mouseClick(map, Qt::LeftButton, {}, palette.GetColumn(palette.NrEntries() - 1)->CellRect(2).center());
    DrawAll();
    ASSERT_EQ(grid.GetPaintValue(), std::optional<UInt8>(2)) << "peat";

    ClickTool(map, "sbSelectObject");
    QTest::mouseClick(map, Qt::LeftButton, {}, AtCell(map, 0, 0));
    DrawAll();
    EXPECT_EQ(Soils()[0], 2) << "the clay cell painted with peat";
    EXPECT_EQ(CellColour(map, 0, 0), QColor(0, 0, 200));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The sites dropped on a map of the soils, then hidden by a double click on their legend entry: the map fitted to
// all layers still has room for them, as it had while they showed.
TEST_F(GridLayerAndMapJourneysTest, AHiddenLayerKeepsItsRoomWhenTheMapIsFittedToAllLayers) {
    Start();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    DropItem(map, "Sites/At");
    ClickTool(map, "sbZoomAllLayers");
    DrawAll();
    const WorldRect shown = PortOf(map).GetROI();
    ASSERT_GT(shown.second.first, 800) << "the northern site in view";
    ASSERT_GT(shown.second.second, 800) << "the eastern site in view";

    LayerControl* sites = nullptr;
    LayerControlSet& legend = LegendOf(map);
    for (SizeT i = 0; i < legend.NrEntries(); ++i)
        if (auto* c = dynamic_cast<LayerControl*>(legend.GetEntry(i));
            c && c->GetLayer()->GetKind() == LayerKind::Point)
            sites = c;
    ASSERT_TRUE(sites) << Failures();
    QTest::mouseDClick(map, Qt::LeftButton, {}, sites->CaptionRect().topLeft() + QPoint(20, 6));
    DrawAll();
    ASSERT_FALSE(sites->GetLayer()->IsVisible());
    ClickTool(map, "sbZoomAllLayers");
    DrawAll();
    EXPECT_EQ(PortOf(map).GetROI(), shown);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A schema of sub-items does not zoom by itself when an item is added: only its first view, which has no region
// yet, shows all nodes of the item it opened with. The tool bar's zoom to all layers shows every node.
TEST_F(GridLayerAndMapJourneysTest, ASchemaOfSubItemsZoomsOnlyWhenAskedToShowAll) {
    Start(true);
    ClickItem("Soil");
    ChooseMenu({"&View", "Pr&ocess Schemes", "Sub&items"});
    KelControl* frame = ActiveFrame();
    ASSERT_TRUE(frame && frame->View()) << Failures();
    ASSERT_EQ(frame->Style(), int(ViewStyle::SubItemSchema));
    const auto& schema = static_cast<const ItemSchemaView&>(*frame->View());
    ASSERT_EQ(schema.GetNetwork().names, (std::vector<std::string>{"Soil", "BrushColor", "Label"}));
    const ViewPort& port = PortOf(frame);
    DrawAll();
    ASSERT_TRUE(port.HasROI());
    const WorldRect opened = port.GetROI();
    EXPECT_TRUE(port.GetAbsDeviceRect().contains(At(frame, DPoint(0, 0)))) << "the first view shows the root";
    DrawAll();
    EXPECT_EQ(port.GetROI(), opened) << "drawn again without a zoom of its own";
    MapJourneyTest::DropItem(frame, "Land");
    ASSERT_EQ(schema.GetNetwork().names.size(), 5u) << Failures();
    EXPECT_EQ(port.GetROI(), opened) << "a later item is not zoomed to";

    ClickTool(frame, "sbZoomAllLayers");
    DrawAll();
    SavePicture(frame, "subitems-of-the-soils");
    const QRect area = port.GetAbsDeviceRect();
    QStringList outside;
    const SchemaNetwork& net = schema.GetNetwork();
    for (std::size_t node = 0; node != net.items.size(); ++node) {
        const IPoint p = net.locations[node];
        if (!area.contains(At(frame, DPoint(p.first, p.second))))
            outside << QString::fromStdString(net.names[node]);
    }
    EXPECT_EQ(outside, QStringList());
    EXPECT_NE(Pixel(frame, At(frame, DPoint(0, 0))), QColor(Qt::white)) << "the node of the soils";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The soils take the colours of their unit's palette, which a rule calculates: when the user changes what it is
// calculated from, the open map and its legend show the new colours, as a map opened anew does.
TEST_F(GridLayerAndMapJourneysTest, AMapFollowsTheCalculatedPaletteOfItsValuesUnit) {
    Write("data/soil.asc", QuadrantSoilGrid);
    ASSERT_TRUE(OpenMapWorkbench("cfg/gmShades.kel", ShadedSoilModel, 0)) << Failures();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    DrawAll();
    ASSERT_EQ(CellColour(map, 0, 0), QColor(200, 0, 0)) << "clay";
    ASSERT_EQ(CellColour(map, 3, 0), QColor(200, 0, 120)) << "peat";

    auto* red = const_cast<KEL_TreeItem*>(reinterpret_cast<const KEL_TreeItem*>(Item("Red")));
    KelSession::Call([&] { KEL_TreeItem_SetExpr(red, "0"); });
    DrawAll();
    DrawAll();
    SavePicture(map, "soils-in-a-new-shade");
    EXPECT_EQ(CellColour(map, 0, 0), QColor(0, 0, 0)) << "clay";
    EXPECT_EQ(CellColour(map, 3, 0), QColor(0, 0, 120)) << "peat";
    // The legend shows the palette of the layer's classes, which holds the new colours too.
    const AbstrDataItem* shown = GridOf(map).GetActiveTheme()->GetPaletteAttr();
    ASSERT_TRUE(shown);
    PreparedDataReadLock lock(shown, true);
    EXPECT_EQ(shown->GetRefObj()->GetValueAsUInt32(2), UInt32(120) << 16) << "peat in the legend";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The same map stored with its desktop and opened again with the configuration: the colours that the stored
// view keeps follow the palette once what it is calculated from changes.
TEST_F(GridLayerAndMapJourneysTest, AReopenedMapFollowsTheCalculatedPaletteOfItsValuesUnit) {
    Write("data/soil.asc", QuadrantSoilGrid);
    ASSERT_TRUE(OpenMapWorkbench("cfg/gmShades.kel", ShadedSoilModel, 0)) << Failures();
    NewDesktop("Soils");
    DrawAll();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    DrawAll();
    ASSERT_EQ(CellColour(map, 3, 0), QColor(200, 0, 120)) << "peat";
    SaveDesktopAndReopen();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    map = FrameOf(Windows().front());
    ASSERT_TRUE(map && map->View());
    DrawAll();
    ASSERT_EQ(CellColour(map, 3, 0), QColor(200, 0, 120)) << "peat as stored";

    auto* red = const_cast<KEL_TreeItem*>(reinterpret_cast<const KEL_TreeItem*>(Item("Red")));
    KelSession::Call([&] { KEL_TreeItem_SetExpr(red, "0"); });
    DrawAll();
    DrawAll();
    EXPECT_EQ(CellColour(map, 3, 0), QColor(0, 0, 120)) << "peat";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A map of heights with the classes that the map made itself: when the rule changes so that the heights are ten
// times as large, the classes are made again from the new values, so that each cell keeps its colour and the legend's
// breaks tell the new range; without that every cell fell in the last class under breaks of the old range. Classes that
// the user changed stay as they are when the values change again.
TEST_F(GridLayerAndMapJourneysTest, TheClassesThatAMapMadeFollowTheValuesWhenTheirRuleChanges) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/gmHeights.kel",
                                 "container gmHeights {\n  unit<SPoint> Land: Range = \"[{0, 0}, {10, 10})\";\n"
                                 "  attribute<Float32> H (Land): Expr = \"Float32(pointrow(id(Land))) * Float32(10) + "
                                 "Float32(pointcol(id(Land)))\";\n}\n",
                                 0))
        << Failures();
    KelControl* map = OpenMap("H");
    ASSERT_TRUE(map && map->View()) << Failures();
    DrawAll();
    auto classes = [&] { return GridOf(map).GetActiveTheme()->GetClassification(); };
    auto colours = [&] {
        std::vector<QRgb> column;
        for (int row = 0; row != 10; ++row)
            column.push_back(CellColour(map, row, 9).rgb());
        return column;
    };
    const Classification before = classes();
    ASSERT_EQ(before.size(), 8u);
    const std::vector<QRgb> shown = colours();
    ASSERT_NE(shown.front(), shown.back()) << "the lowest and the highest cells are in other classes";
    auto setRule = [&](const char* rule) {
        auto* h = const_cast<KEL_TreeItem*>(reinterpret_cast<const KEL_TreeItem*>(Item("H")));
        KelSession::Call([&] { KEL_TreeItem_SetExpr(h, rule); });
        DrawAll();
        DrawAll();
    };
    setRule("(Float32(pointrow(id(Land))) * Float32(10) + Float32(pointcol(id(Land)))) * Float32(10)");
    const Classification after = classes();
    ASSERT_EQ(after.size(), before.size());
    for (SizeT i = 0; i != after.size(); ++i)
        EXPECT_DOUBLE_EQ(after.breaks[i], before.breaks[i] * 10) << i;
    EXPECT_EQ(colours(), shown) << "each cell keeps its class";

    // A break that the user set, as the palette editor sets it, is kept when the values change.
    const AbstrDataItem* breaks = GridOf(map).GetActiveTheme()->GetClassificationItems().breaks;
    ASSERT_TRUE(breaks);
    {
        DataWriteLock lock(const_cast<AbstrDataItem*>(breaks), DwlType::UpdatePrimaryData);
        lock->SetValueAsFloat64(7, 500);
        lock.Commit();
    }
    DrawAll();
    setRule("Float32(pointrow(id(Land))) * Float32(10) + Float32(pointcol(id(Land)))");
    EXPECT_DOUBLE_EQ(classes().breaks[7], 500);
    EXPECT_DOUBLE_EQ(classes().breaks[1], after.breaks[1]);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The same map kept with its desktop, its rule made ten times as large in the script before the configuration is
// opened again: the map takes up the classes that it made itself as made from the values as they are now, so that
// each cell keeps its colour; with the stored breaks of the old range every cell fell in the last class.
TEST_F(GridLayerAndMapJourneysTest, AReopenedMapMakesTheClassesThatItMadeAgainFromTheValuesOfTheScript) {
    auto model = [](const char* factor) {
        return std::string("container gmTens {\n  unit<SPoint> Land: Range = \"[{0, 0}, {10, 10})\";\n"
                           "  attribute<Float32> H (Land): Expr = \"(Float32(pointrow(id(Land))) * Float32(10) + "
                           "Float32(pointcol(id(Land)))) * Float32(") +
               factor + ")\";\n}\n";
    };
    ASSERT_TRUE(OpenMapWorkbench("cfg/gmTens.kel", model("1"), 0)) << Failures();
    NewDesktop("Tens");
    DrawAll();
    KelControl* map = OpenMap("H");
    ASSERT_TRUE(map && map->View()) << Failures();
    DrawAll();
    auto colours = [&] {
        std::vector<QRgb> column;
        for (int row = 0; row != 10; ++row)
            column.push_back(CellColour(map, row, 9).rgb());
        return column;
    };
    const Classification before = GridOf(map).GetActiveTheme()->GetClassification();
    ASSERT_EQ(before.size(), 8u);
    const std::vector<QRgb> shown = colours();
    ASSERT_NE(shown.front(), shown.back()) << "the lowest and the highest cells are in other classes";
    ChooseMenu({"&File", "Save Desktop to &File"});
    Write("cfg/gmTens.kel", model("10"));
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    map = FrameOf(Windows().front());
    ASSERT_TRUE(map && map->View());
    DrawAll();
    const Classification after = GridOf(map).GetActiveTheme()->GetClassification();
    ASSERT_EQ(after.size(), before.size());
    for (SizeT i = 0; i != after.size(); ++i)
        EXPECT_DOUBLE_EQ(after.breaks[i], before.breaks[i] * 10) << i;
    EXPECT_EQ(colours(), shown) << "each cell keeps its class";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// An open map of a grid read from a file, the file rewritten by another program with new values of the same size:
// once the user updates the grid, the open map draws the new values, as the grid holds them and as a map opened anew
// draws them; so does an open map of a rule over the grid.
void GridLayerAndMapJourneysTest::FollowARewrittenGrid(const std::string& extension) {
    const std::string file = "data/soil" + extension;
    auto writeGrid = [&](const std::vector<int>& soils) {
        if (extension == ".asc") {
            std::string text = "ncols 4\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 100\nNODATA_value 255\n";
            for (std::size_t i = 0; i != soils.size(); ++i)
                text += std::to_string(soils[i]) + (i % 4 == 3 ? "\n" : " ");
            Write(file.c_str(), text);
            return;
        }
        // The same place as the text grid: cells of 100 m, the middle of the first at (50, 350).
        Write("data/soil.tfw", "100\n0\n0\n-100\n50\n350\n");
        const std::vector<UInt8> cells(soils.begin(), soils.end());
        TifImp::WriteCells(SharedStr((m_Folder / file).c_str()), nullptr, cells.data(), 4, 4, 0);
    };
    const std::vector<int> quadrants{0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};
    const std::vector<int> shifted{0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1, 3, 0, 1, 2};
    writeGrid(quadrants);
    std::string model = SoilModel;
    model.replace(model.find("soil.asc"), 8, "soil" + extension);
    model.insert(model.rfind('}'), "  attribute<Soil> Turned (Land): Expr = \"Land/GridData\";\n");
    ASSERT_TRUE(OpenMapWorkbench("cfg/gmModel.kel", model, 1)) << Failures();
    const std::array<QColor, 4> soil{QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200), QColor(200, 200, 0)};
    auto shown = [&](KelControl* map) {
        std::vector<int> soils;
        for (int row = 0; row != 4; ++row)
            for (int col = 0; col != 4; ++col)
                soils.push_back(int(std::find(soil.begin(), soil.end(), CellColour(map, row, col)) - soil.begin()));
        return soils;
    };
    auto rewriteAndUpdate = [&](const std::vector<int>& soils, const char* path, const char* command) {
        writeGrid(soils);
        ClickItem(path);
        ChooseMenu({"&Edit", command});
        DrawAll();
        // The user closes the window of the update, which leaves the map in front again.
        KelControl* update = ActiveFrame();
        ASSERT_TRUE(update &&
                    (update->Style() == int(ViewStyle::UpdateTree) || update->Style() == int(ViewStyle::UpdateItem)));
        m_Window->MdiArea()->closeActiveSubWindow();
        DrawAll();
        DrawAll();
    };
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    DrawAll();
    ASSERT_EQ(shown(map), quadrants);
    rewriteAndUpdate(shifted, "Land", "Update Sub&tree");
    ASSERT_EQ(Soils(), shifted) << "the grid holds the values of the file";
    EXPECT_EQ(shown(map), shifted) << "the open map of the grid";
    // The program's own update leaves the map in front all along.
    writeGrid(quadrants);
    KelSession::Call([&] { KEL_TreeItem_Update(Item("Land/GridData")); });
    DrawAll();
    DrawAll();
    ASSERT_EQ(Soils(), quadrants);
    EXPECT_EQ(shown(map), quadrants) << "the open map of the grid, updated while in front";
    writeGrid(shifted);
    KelSession::Call([&] { KEL_TreeItem_Update(Item("Land/GridData")); });
    DrawAll();
    ASSERT_EQ(Soils(), shifted);

    m_Window->MdiArea()->closeActiveSubWindow();
    DrawAll();
    map = OpenMap("Turned");
    ASSERT_TRUE(map && map->View()) << Failures();
    DrawAll();
    ASSERT_EQ(shown(map), shifted);
    rewriteAndUpdate(quadrants, "Turned", "&Update Treeitem");
    ASSERT_EQ(Soils(), quadrants);
    EXPECT_EQ(shown(map), quadrants) << "the open map of the rule over the grid";

    rewriteAndUpdate(shifted, "Land", "Update Sub&tree");
    m_Window->MdiArea()->closeActiveSubWindow();
    DrawAll();
    map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    DrawAll();
    EXPECT_EQ(shown(map), shifted) << "a map opened anew";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(GridLayerAndMapJourneysTest, AnOpenMapDrawsTheValuesOfItsRewrittenAsciiGridAfterAnUpdate) {
    FollowARewrittenGrid(".asc");
}

TEST_F(GridLayerAndMapJourneysTest, AnOpenMapDrawsTheValuesOfItsRewrittenTiffAfterAnUpdate) {
    FollowARewrittenGrid(".tif");
}

// A click with the information tool takes the cell that the clicked pixel shows, also where the edge between two
// cells runs through the pixel: at every pixel of a row across the grid the focus goes to a cell of the soil drawn
// there, and a pixel drawn outside the grid takes no cell.
TEST_F(GridLayerAndMapJourneysTest, TheInformationToolTakesTheCellThatTheClickedPixelShows) {
    Write("data/soil.asc", ShiftedSoilGrid);
    ASSERT_TRUE(OpenMapWorkbench("cfg/gmModel.kel", SoilModel)) << Failures();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    ViewPort& port = PortOf(map);
    // Ten metres a pixel, the cells' edges a part of a pixel off the pixels' edges.
    const QRect area = port.GetAbsDeviceRect();
    port.SetROI({{-43.3, -43.3}, {-43.3 + 10.0 * area.height(), -43.3 + 10.0 * area.width()}});
    DrawAll();
    ClickTool(map, "sbInfo");
    const std::vector<int> soils = Soils();
    const QColor colours[] = {QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200), QColor(200, 200, 0)};
    const int y = AtCell(map, 1, 0).y();
    const int first = AtCell(map, 1, 0).x() - 8, last = AtCell(map, 1, 3).x() + 8;
    // The pixels as drawn before any cell has the focus, whose outline covers its neighbours.
    std::vector<QColor> row;
    for (int x = first; x <= last; ++x)
        row.push_back(Pixel(map, QPoint(x, y)));
    int checked = 0;
    for (int x = first; x <= last; ++x) {
        SCOPED_TRACE(x);
        const QColor drawn = row[std::size_t(x - first)];
        QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(x, y));
        DrawAll();
        const std::optional<UInt32> focus = GridOf(map).GetFocusElement();
        const auto soil = std::find(std::begin(colours), std::end(colours), drawn);
        if (soil == std::end(colours)) {
            EXPECT_FALSE(focus.has_value()) << "a pixel beside the grid";
            continue;
        }
        ASSERT_TRUE(focus.has_value());
        ASSERT_LT(*focus, soils.size());
        EXPECT_EQ(soils[*focus], soil - std::begin(colours)) << "cell " << *focus;
        ++checked;
    }
    EXPECT_GE(checked, 40);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// clang-format off
const char* const MarkedCornerModel = R"kel(container gmMarked {
  unit<UInt8> Mark: nrofrows = 2 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(0, 0, 200), rgb(200, 0, 0)];
  }
  unit<SPoint> Cells: StorageName = "%projDir%/data/marked.asc" {
    attribute<Mark> GridData;
  }
}
)kel";
// clang-format on

// A grid whose file gives it no place is drawn as the file shows it, as any other program shows that file: its
// first line at the top. One marked cell, the first of the file's first line, shows in the map's top-left corner.
TEST_F(GridLayerAndMapJourneysTest, AGridWithoutAPlaceShowsTheFirstLineOfItsFileAtTheTop) {
    Write("data/marked.asc", "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n"
                             "1 0 0 0\n0 0 0 0\n0 0 0 0\n");
    ASSERT_TRUE(OpenMapWorkbench("cfg/gmMarked.kel", MarkedCornerModel)) << Failures();
    KelControl* map = OpenMap("Cells/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbZoomAllLayers");
    DrawAll();
    SavePicture(map, "marked-corner");
    const GraphicLayer& layer = GridOf(map);
    const WorldRect extent = layer.GetWorldExtent();
    const DPoint a = PortOf(map).WorldToDevice().Apply(extent.first);
    const DPoint b = PortOf(map).WorldToDevice().Apply(extent.second);
    const double top = std::min(a.first, b.first), bottom = std::max(a.first, b.first);
    const double left = std::min(a.second, b.second), right = std::max(a.second, b.second);
    const double cellHeight = (bottom - top) / 3, cellWidth = (right - left) / 4;
    auto shown = [&](int screenRow, int screenCol) {
        return Pixel(map, QPoint(int(left + (screenCol + 0.5) * cellWidth), int(top + (screenRow + 0.5) * cellHeight)));
    };
    const QColor red(200, 0, 0), blue(0, 0, 200);
    EXPECT_EQ(shown(0, 0), red) << "the file's first cell in the top-left corner";
    EXPECT_EQ(shown(2, 0), blue) << "the file's last line at the bottom";
    EXPECT_EQ(shown(0, 3), blue);
    EXPECT_EQ(shown(2, 3), blue);
    // The cell under the top-left corner is the grid's first cell, row 0 and column 0.
    const QPoint first = AtCell(map, 0, 0);
    EXPECT_NEAR(first.x(), left + 0.5 * cellWidth, 1.5);
    EXPECT_NEAR(first.y(), top + 0.5 * cellHeight, 1.5);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// clang-format off
const char* const PlacedOnWholeMetresModel = R"kel(container gmMetres {
  unit<UInt8> Mark: nrofrows = 2 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(0, 0, 200), rgb(200, 0, 0)];
  }
  unit<IPoint> Metres: Range = "[{0, 0}, {100, 100})";
  unit<SPoint> Cells: Expr = "range(gridset(Metres, point(Int32(-1), Int32(1), Metres), point(Int32(3), Int32(0), Metres), SPoint), point(Int16(0), Int16(0)), point(Int16(3), Int16(4)))" {
    attribute<Mark> GridData: Expr = "value(UInt8(id(Cells) == point(Int16(0), Int16(0), Cells)), Mark)";
  }
}
)kel";
// clang-format on

// A grid that a projection places on whole-number coordinates whose rows run north, as metres of a map do, is drawn
// north up like any placed grid: its row 0, the northernmost, at the top.
TEST_F(GridLayerAndMapJourneysTest, AGridPlacedOnWholeNumbersWithRowsRunningNorthIsDrawnNorthUp) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/gmMetres.kel", PlacedOnWholeMetresModel)) << Failures();
    KelControl* map = OpenMap("Cells/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbZoomAllLayers");
    DrawAll();
    SavePicture(map, "placed-on-metres");
    const QPoint first = AtCell(map, 0, 0), last = AtCell(map, 2, 3);
    EXPECT_LT(first.y(), last.y()) << "row 0 lies north, at the top";
    EXPECT_EQ(Pixel(map, first), QColor(200, 0, 0));
    EXPECT_EQ(Pixel(map, last), QColor(0, 0, 200));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A grid of bytes without a palette of its own shows each value in a colour of the default palette, and its legend
// gives those colours as its classes, one for each value; a value drawn in the map is the colour of its class. Over
// a unit of three values the three classes show at once; over all 255 values of a byte (255 itself is the
// undefined value) the long list starts closed, and the entry's menu opens it.
TEST_F(GridLayerAndMapJourneysTest, AGridOfBytesWithoutAPaletteShowsItsValuesAsLegendClasses) {
    Write("data/bytes.asc", "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n"
                            "2 0 0 0\n0 1 0 0\n0 0 0 0\n");
    const struct {
        const char* kinds; // the values unit's declaration, if the values have one
        const char* values;
        UInt32 classes;
    } cases[] = {{"", "UInt8", 255}, {"  unit<UInt8> Kind: nrofrows = 3;\n", "Kind", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        ASSERT_TRUE(OpenMapWorkbench("cfg/gmBytes.kel",
                                     std::string("container gmBytes {\n") + c.kinds +
                                         "  unit<SPoint> Cells: StorageName = \"%projDir%/data/bytes.asc\" {\n"
                                         "    attribute<" +
                                         c.values + "> GridData;\n  }\n}\n"))
            << Failures();
        KelControl* map = OpenMap("Cells/GridData");
        ASSERT_TRUE(map && map->View()) << Failures();
        DrawAll();
        SavePicture(map, (std::string("bytes-without-palette-") + c.values).c_str());
        LayerControlSet& legend = LegendOf(map);
        ASSERT_EQ(legend.NrEntries(), 1u);
        auto* entry = dynamic_cast<LayerControl*>(legend.GetEntry(0));
        ASSERT_TRUE(entry);
        ASSERT_TRUE(entry->GetPalette()) << "the legend has no classes";
        const PaletteControl& palette = *entry->GetPalette();
        const AbstrDataItem* colours = palette.GetPaletteAttr();
        ASSERT_TRUE(colours);
        EXPECT_EQ(colours->GetAbstrDomainUnit()->GetCount(), c.classes) << "a class for each value";
        {
            PreparedDataReadLock lock(colours, true);
            for (int value = 0; value != 3; ++value) {
                SCOPED_TRACE(value);
                const QPoint cell = value == 2 ? AtCell(map, 0, 0) : value == 1 ? AtCell(map, 1, 1) : AtCell(map, 2, 3);
                const UInt32 colour = UInt32(colours->GetRefObj()->GetValueAsFloat64(SizeT(value)));
                EXPECT_EQ(Pixel(map, cell), QColor::fromRgb(ToArgb(colour)));
            }
        }
        if (c.classes >= 33) { // a long list
            EXPECT_FALSE(palette.IsVisible());
            ChooseInNextPopup({"Show &Palette"});
            RightClick(map, entry->CaptionRect().topLeft() + QPoint(20, 5));
            DrawAll();
        }
        SavePicture(map, (std::string("bytes-palette-shown-") + c.values).c_str());
        EXPECT_TRUE(palette.IsVisible());
        EXPECT_EQ(palette.NrRows(), c.classes);
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    }
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

// A grid placed by a projection, of whole or of fractional coordinates, its rows running one way or the other, with
// points at the centres of two of its cells drawn over it: each point is drawn in the cell that holds it, and the
// grid's first row shows where its coordinates put it.
TEST_F(GridLayerAndMapJourneysTest, PointsOverAPlacedGridAreDrawnInTheCellsThatHoldThem) {
    struct Case {
        const char* world;
        const char* number;
        int rowFactor, rowOffset;
        bool firstRowOnTop;
    };
    int opened = 0;
    for (const Case c : {Case{"IPoint", "Int32", 2, 0, true}, Case{"IPoint", "Int32", -2, 6, true},
                         Case{"DPoint", "Float64", 2, 0, false}, Case{"DPoint", "Float64", -2, 6, true}}) {
        SCOPED_TRACE(std::string(c.world) + " " + std::to_string(c.rowFactor));
        const auto centre = [&](int row, int col) {
            return DPoint(c.rowOffset + c.rowFactor * (row + 0.5), 2 * (col + 0.5));
        };
        const DPoint first = centre(0, 0), last = centre(2, 3);
        const std::string n = c.number;
        const std::string model =
            std::string(
                "container gmOver {\n"
                "  unit<UInt8> Mark: nrofrows = 2 {\n"
                "    attribute<UInt32> BrushColor: DialogType = \"BrushColor\", [rgb(0, 0, 200), rgb(200, 0, 0)];\n"
                "  }\n"
                "  unit<") +
            c.world +
            "> W: Range = \"[{-100, -100}, {100, 100})\";\n"
            "  unit<SPoint> Cells: Expr = \"range(gridset(W, point(" +
            n + "(" + std::to_string(c.rowFactor) + "), " + n + "(2), W), point(" + n + "(" +
            std::to_string(c.rowOffset) + "), " + n +
            "(0), W), SPoint), point(Int16(0), Int16(0)), point(Int16(3), Int16(4)))\" {\n"
            "    attribute<Mark> GridData: Expr = \"value(UInt8(id(Cells) == point(Int16(0), Int16(0), Cells)), "
            "Mark)\";\n"
            "  }\n"
            "  unit<UInt32> Pts: nrofrows = 2 {\n"
            "    attribute<W> Geometry: [{" +
            std::to_string(int(first.first)) + ", " + std::to_string(int(first.second)) + "}, {" +
            std::to_string(int(last.first)) + ", " + std::to_string(int(last.second)) +
            "}];\n"
            "  }\n"
            "}\n";
        const std::string file = "cfg/gmOver" + std::to_string(++opened) + ".kel";
        ASSERT_TRUE(opened == 1 ? OpenMapWorkbench(file.c_str(), model) : Open(Write(file.c_str(), model)))
            << Failures();
        KelControl* map = OpenMap("Cells/GridData");
        ASSERT_TRUE(map && map->View()) << Failures();
        DropItem(map, "Pts/Geometry");
        ClickTool(map, "sbZoomAllLayers");
        DrawAll();
        SavePicture(map, (std::string("over-") + c.world + std::to_string(c.rowFactor)).c_str());
        const QColor red(200, 0, 0), blue(0, 0, 200);
        const QPoint a = AtCell(map, 0, 0), b = AtCell(map, 2, 3);
        EXPECT_EQ(c.firstRowOnTop, a.y() < b.y());
        const int cellWidth = std::abs(AtCell(map, 0, 1).x() - a.x());
        ASSERT_GT(cellWidth, 20);
        // In the corner of each point's cell, beyond its symbol, the cell's own colour.
        EXPECT_EQ(Pixel(map, a + QPoint(-cellWidth * 9 / 20, -cellWidth * 9 / 20)), red);
        EXPECT_EQ(Pixel(map, b + QPoint(-cellWidth * 9 / 20, -cellWidth * 9 / 20)), blue);
        // At each point the symbol: neither of the grid's colours.
        for (const QPoint p : {At(map, first), At(map, last)}) {
            const QColor shown = Pixel(map, p);
            EXPECT_TRUE(shown != red && shown != blue) << p.x() << "," << p.y();
            EXPECT_LE((p - (p == At(map, first) ? a : b)).manhattanLength(), 2);
        }
        // The information tool takes the cell under the point.
        ClickTool(map, "sbInfo");
        QTest::mouseClick(map, Qt::LeftButton, {}, a + QPoint(-cellWidth * 9 / 20, -cellWidth * 9 / 20));
        DrawAll();
        EXPECT_EQ(GridOf(map).GetFocusElement(), std::optional<UInt32>(0));
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    }
}

/// A model of a grid of 3 x 4 cells of 2 whole-number units, its rows running down, whose first cell alone is marked
/// red, in a container of the given name with what else is given.
std::string WholeNumberCellsModel(const char* container, const char* more = "") {
    return std::string("container ") + container + " {\n" +
           "  unit<UInt8> Mark: nrofrows = 2 {\n"
           "    attribute<UInt32> BrushColor: DialogType = \"BrushColor\", [rgb(0, 0, 200), rgb(200, 0, 0)];\n"
           "  }\n"
           "  unit<IPoint> W: Range = \"[{-100, -100}, {100, 100})\";\n"
           "  unit<SPoint> Cells: Expr = \"range(gridset(W, point(Int32(2), Int32(2), W), point(Int32(0), "
           "Int32(0), W), SPoint), point(Int16(0), Int16(0)), point(Int16(3), Int16(4)))\" {\n"
           "    attribute<Mark> GridData: Expr = \"value(UInt8(id(Cells) == point(Int16(0), Int16(0), "
           "Cells)), Mark)\";\n"
           "  }\n" +
           more + "}\n";
}

// A grid of whole-number cells whose rows run down, dropped on a map of points that lie in two of its cells: the map,
// whose region stays as it was, turns to draw the grid's first row at the top, and the points with it.
TEST_F(GridLayerAndMapJourneysTest, AGridDroppedOnAMapOfPointsTurnsTheMapWithItsPoints) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/gmDrop.kel",
                                 WholeNumberCellsModel("gmDrop", "  unit<UInt32> Pts: nrofrows = 2 {\n"
                                                                 "    attribute<W> Geometry: [{1, 1}, {5, 7}];\n"
                                                                 "  }\n")))
        << Failures();
    KelControl* map = OpenMap("Pts/Geometry");
    ASSERT_TRUE(map && map->View()) << Failures();
    DrawAll();
    DropItem(map, "Cells/GridData");
    DrawAll();
    SavePicture(map, "dropped-grid");
    ASSERT_TRUE(dynamic_cast<GridLayer*>(PortOf(map).GetLayerSet().GetLayer(0)) ||
                dynamic_cast<GridLayer*>(PortOf(map).GetLayerSet().GetLayer(1)));
    ASSERT_TRUE(PortOf(map).RowsRunDown());
    EXPECT_GT(PortOf(map).WorldToDevice().m_Factor.first, 0) << "the rows run down the map";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// An exported map of a grid of whole-number cells whose rows run down shows the grid as the map does: its first
// row at the top of the image.
TEST_F(GridLayerAndMapJourneysTest, AnExportedMapOfAGridWhoseRowsRunDownShowsItsFirstRowAtTheTop) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/gmTiles.kel", WholeNumberCellsModel("gmTiles"))) << Failures();
    KelControl* map = OpenMap("Cells/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    ViewPort& port = PortOf(map);
    port.SetROI({{0, 0}, {6, 8}});
    DrawAll();
    TreeItem* settings = port.GetContext()->CreateItem(TokenID("ExportSettings"));
    WriteParam<UInt32>(settings, "NrSubDotsPerDot", 1);
    WriteParam<DPoint>(settings, "DotSize", DPoint(0.0002, 0.0002));
    WriteParam<DPoint>(settings, "DotWorldSize", DPoint(0.05, 0.05));
    const std::string base = m_Folder / "tiles/cells";
    WriteParam<SharedStr>(settings, "FullFileNameBase", SharedStr(base.c_str()));
    AnswerNextDialog([](QWidget* box) {
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text().remove('&') == "OK")
                QTest::mouseClick(button, Qt::LeftButton);
    });
    ClickTool(map, "sbExport");
    DrawAll();
    const QImage tile(QString::fromStdString(base + "_0_0.bmp"));
    ASSERT_FALSE(tile.isNull()) << Failures();
    tile.save(QString::fromStdString(m_Folder / "cells-exported.png"));
    // The bounds of the grid's cells and of its red first cell in the image.
    const QColor red(200, 0, 0), blue(0, 0, 200);
    QRect grid, first;
    for (int y = 0; y < tile.height(); ++y)
        for (int x = 0; x < tile.width(); ++x) {
            const QColor shown = tile.pixelColor(x, y);
            if (shown == red)
                first |= QRect(x, y, 1, 1);
            if (shown == red || shown == blue)
                grid |= QRect(x, y, 1, 1);
        }
    ASSERT_FALSE(first.isEmpty()) << "the first cell shows";
    EXPECT_EQ(first.topLeft(), grid.topLeft()) << "the first cell at the top left";
    EXPECT_NEAR(first.height() * 3, grid.height(), 6);
    EXPECT_NEAR(first.width() * 4, grid.width(), 8);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
