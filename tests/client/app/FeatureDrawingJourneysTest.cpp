// Maps of points and polygons driven through the main window as a user does: what the select tool leaves
// selected, and what the map draws for it.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "tree/data/DataLocks.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/layers/WorldCoords.h"
#include "viewer/themes/Selection.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
/// Two fields: a red one with a square hole, joined to its outer ring by a bridge, and a blue one.
const std::string FieldsModel = std::string(R"kel(container fdModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Fields: nrofrows = 2, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Field, Corners/Rank)";
    attribute<UInt32> Colour: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 0, 200)];
  }
  unit<UInt32> Corners: nrofrows = 15 {
    attribute<World> At: [
      {100, 100}, {100, 500}, {500, 500}, {500, 100}, {100, 100},
      {200, 200}, {200, 300}, {300, 300}, {300, 200}, {200, 200}, {100, 100},
      {600, 600}, {600, 900}, {900, 900}, {900, 600}];
    attribute<Fields> Field: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1];
    attribute<UInt32> Rank: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1, 2, 3];
  }
)kel") + SoilGridUnits + "}\n";
// clang-format on

class FeatureDrawingJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        Write("data/soil.asc", ShiftedSoilGrid);
        ASSERT_TRUE(OpenMapWorkbench("cfg/fdModel.kel", FieldsModel)) << Failures();
    }
    /// A click of the left button at a world point, with the keys held, and the layer's selection after it.
    std::vector<bool> ClickAt(KelControl* map, DPoint world, Qt::KeyboardModifiers keys = {}) {
        QTest::mouseClick(map, Qt::LeftButton, keys, At(map, world));
        DrawAll();
        const FeatureLayer& layer = LayerOf(map);
        return ReadSelection(layer.GetSelectionAttr(false), layer.GetEntityDomain()->GetCount());
    }
};

// The select tool on a polygon selects it and the map fills it in the selection colour; a click beside every
// polygon, or in the hole of one, finds no polygon and leaves the selection as it was, with or without Ctrl or
// Shift; a click on the other polygon selects that one alone.
TEST_F(FeatureDrawingJourneysTest, AClickWhereNoPolygonIsKeepsTheSelection) {
    Start();
    KelControl* map = OpenMap("Fields");
    ASSERT_TRUE(map && map->View()) << Failures();
    const DPoint onRed(400, 400), onBlue(750, 750);
    const QColor red(200, 0, 0), blue(0, 0, 200);
    ASSERT_EQ(Pixel(map, At(map, onRed)), red);
    ClickTool(map, "sbSelectObject");
    EXPECT_EQ(ClickAt(map, onRed), (std::vector<bool>{true, false}));
    const QColor selected = QColor::fromRgb(ToArgb(SelectionColorOf(LayerOf(map).GetSelectionAttr(false))));
    ASSERT_NE(selected, red);
    EXPECT_EQ(Pixel(map, At(map, onRed)), selected);

    struct Case {
        const char* what;
        DPoint at;
        Qt::KeyboardModifiers keys;
    };
    const Case cases[] = {
        {"beside both fields", DPoint(950, 100), {}},
        {"in the hole", DPoint(250, 250), {}},
        {"beside both, with Ctrl", DPoint(950, 100), Qt::ControlModifier},
        {"beside both, with Shift", DPoint(950, 100), Qt::ShiftModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ClickAt(map, c.at, c.keys), (std::vector<bool>{true, false}));
        EXPECT_EQ(Pixel(map, At(map, onRed)), selected);
        EXPECT_EQ(Pixel(map, At(map, DPoint(250, 250))), QColor(Qt::white)) << "the hole stays empty";
    }
    SavePicture(map, "selection-kept");

    EXPECT_EQ(ClickAt(map, onBlue), (std::vector<bool>{false, true}));
    EXPECT_EQ(Pixel(map, At(map, onRed)), red);
    EXPECT_EQ(Pixel(map, At(map, onBlue)), selected);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The layer is made active from its legend entry; a click of the select tool in the map right of both fields
// lands on the layers all the same, which are not activated by clicks, so the layer stays active and the next
// click on a field selects it.
TEST_F(FeatureDrawingJourneysTest, AClickBesideTheFieldsKeepsTheActiveLayer) {
    Start();
    KelControl* map = OpenMap("Fields");
    ASSERT_TRUE(map && map->View()) << Failures();
    auto& entry = dynamic_cast<LayerControl&>(*LegendOf(map).GetEntry(0));
    QTest::mouseClick(map, Qt::LeftButton, {}, entry.CaptionRect().center());
    DrawAll();
    ASSERT_TRUE(LayerOf(map).IsActive());
    ClickTool(map, "sbSelectObject");
    const QRect port = PortOf(map).GetAbsDeviceRect();
    const QPoint beside(port.right() - 3, port.center().y()); // right of both fields
    QTest::mouseClick(map, Qt::LeftButton, {}, beside);
    DrawAll();
    EXPECT_TRUE(LayerOf(map).IsActive()) << "the click beside the fields took the activation";
    EXPECT_TRUE(entry.IsActive());
    EXPECT_EQ(ClickAt(map, DPoint(400, 400)), (std::vector<bool>{true, false}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Cells carried by the paste tool go with a pan of the map: an arrow key scrolls the map, which ends the tool
// without pasting; the carried cells are gone, the grid keeps its own cells and the pointer is no longer the hand.
TEST_F(FeatureDrawingJourneysTest, APanEndsThePasteToolWithoutPasting) {
    Start();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    const std::vector<QColor> soil{QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200), QColor(200, 200, 0)};
    const std::vector<int> before = Soils();
    ASSERT_EQ(before, (std::vector<int>{0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1, 3, 0, 1, 2}));
    // The first cell, red, goes to the clipboard.
    ClickTool(map, "sbSelectRect");
    QTest::mousePress(map, Qt::LeftButton, {}, AtCell(map, 0, 0) - QPoint(10, 10));
    QTest::mouseMove(map, AtCell(map, 0, 0));
    QTest::mouseRelease(map, Qt::LeftButton, {}, AtCell(map, 0, 0));
    DrawAll();
    ClickTool(map, "sbCopySel");
    DrawAll();

    ClickTool(map, "sbPasteSel");
    QTest::mouseMove(map, AtCell(map, 2, 1));
    DrawAll();
    ASSERT_EQ(CellColour(map, 2, 1), soil[0]) << "carried over the cell";
    ASSERT_EQ(map->cursor().shape(), Qt::OpenHandCursor);
    QTest::keyClick(map, Qt::Key_Left);
    DrawAll();
    SavePicture(map, "paste-panned");
    EXPECT_NE(map->cursor().shape(), Qt::OpenHandCursor) << "the tool ended";
    EXPECT_EQ(CellColour(map, 2, 1), soil[3]) << "the cell's own colour, also after the pan";
    QTest::mouseClick(map, Qt::LeftButton, {}, AtCell(map, 2, 1));
    DrawAll();
    EXPECT_EQ(Soils(), before) << "nothing pasted";
    EXPECT_EQ(CellColour(map, 2, 1), soil[3]);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
