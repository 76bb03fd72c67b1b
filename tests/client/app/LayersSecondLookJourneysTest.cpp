// Maps of polygons, arcs, points and grids driven through the main window as a user does: which feature a click
// finds, the focus of the information tool beside the selection, the cells of a grid made from overlapping
// polygons, and the extent of points of which one has no position.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"
#include "viewer/themes/Selection.h"

#include <QTest>

namespace kel::test {
namespace {

// Two fields overlap in the square (300, 300) to (500, 500); a third lies apart. Two roads run across the north.
// clang-format off
const char* const LayersModel = R"kel(container slModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Corners: nrofrows = 12 {
    attribute<World> At: [{100, 100}, {100, 500}, {500, 500}, {500, 100}, {300, 300}, {300, 700}, {700, 700}, {700, 300}, {800, 800}, {800, 900}, {900, 900}, {900, 800}];
    attribute<Fields> Field: Expr = "value(id(Corners) / 4, Fields)";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt32> Fields: nrofrows = 3 {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Field, Corners/Rank)";
  }
  unit<UInt32> Ends: nrofrows = 4 {
    attribute<World> At: [{850, 100}, {850, 900}, {950, 100}, {950, 900}];
    attribute<Roads> Road: Expr = "value(id(Ends) / 2, Roads)";
    attribute<UInt32> Rank: Expr = "id(Ends) % 2";
  }
  unit<UInt32> Roads: nrofrows = 2 {
    attribute<World> Line (arc): Expr = "points2sequence(Ends/At, Ends/Road, Ends/Rank)";
  }
  unit<UInt32> Wells: nrofrows = 3 {
    attribute<World> At: [{200, 200}, null, {600, 700}];
  }
  unit<SPoint> Cells: Expr = "range(gridset(World, point(100.0, 100.0, World), point(0.0, 0.0, World), SPoint), point(Int16(0), Int16(0), SPoint), point(Int16(10), Int16(10), SPoint))";
  parameter<UInt32> One: [1];
  attribute<Fields> FieldOf (Cells): Expr = "poly2grid(Fields/Shape, Cells, One)";
  unit<UInt2> Bands {
    attribute<UInt8> Breaks: [0, 1, 2, 3];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(250, 250, 200), rgb(0, 120, 0), rgb(0, 0, 160), rgb(160, 0, 0)];
  }
  attribute<UInt8> Band (Cells): Expr = "UInt8(FieldOf)", cdf = "/Bands/Breaks";
}
)kel";
// clang-format on

class LayersSecondLookJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("cfg/slModel.kel", LayersModel))) << Failures();
    }
    /// The frame's point of a world point that the map shows.
    static QPoint Shown(KelControl* map, DPoint world) {
        const QPoint at = At(map, world);
        EXPECT_TRUE(PortOf(map).GetAbsDeviceRect().contains(at))
            << world.first << ", " << world.second << " is not in sight";
        return at;
    }
    void ClickAt(KelControl* map, DPoint world) {
        QTest::mouseClick(map, Qt::LeftButton, {}, Shown(map, world));
        DrawAll();
    }
    static std::vector<bool> Selected(KelControl* map, SizeT n) {
        return ReadSelection(LayerOf(map).GetSelectionAttr(false), n);
    }
};

TEST_F(LayersSecondLookJourneysTest, AClickInTwoOverlappingFieldsSelectsTheLaterOne) {
    Start();
    KelControl* map = OpenMap("Fields/Shape");
    ASSERT_TRUE(map && map->View()) << Failures();
    SavePicture(map, "fields");
    ClickTool(map, "sbSelectObject");
    ClickAt(map, DPoint(400, 400));
    EXPECT_EQ(Selected(map, 3), (std::vector<bool>{false, true, false}));
    ClickAt(map, DPoint(200, 200));
    EXPECT_EQ(Selected(map, 3), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayersSecondLookJourneysTest, AClickFarFromTheRoadsSelectsTheNearest) {
    Start();
    KelControl* map = OpenMap("Roads/Line");
    ASSERT_TRUE(map && map->View()) << Failures();
    SavePicture(map, "roads");
    ClickTool(map, "sbSelectObject");
    // Each click lies a hundred metres and more from either road.
    ClickAt(map, DPoint(1080, 500));
    EXPECT_EQ(Selected(map, 2), (std::vector<bool>{false, true}));
    ClickAt(map, DPoint(720, 500));
    EXPECT_EQ(Selected(map, 2), (std::vector<bool>{true, false}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayersSecondLookJourneysTest, TheInformationToolMovesTheFocusAndLeavesTheSelection) {
    Start();
    KelControl* map = OpenMap("Fields/Shape");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbSelectObject");
    ClickAt(map, DPoint(850, 850));
    ClickTool(map, "sbInfo");
    ClickAt(map, DPoint(200, 200));
    EXPECT_EQ(LayerOf(map).GetFocusElement(), std::optional<UInt32>(0));
    EXPECT_EQ(Selected(map, 3), (std::vector<bool>{false, false, true}));
    // A click outside every field clears the focus.
    ClickAt(map, DPoint(150, 850));
    EXPECT_EQ(LayerOf(map).GetFocusElement(), std::nullopt);
    EXPECT_EQ(Selected(map, 3), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayersSecondLookJourneysTest, CellsInTwoOverlappingFieldsTakeTheLaterOne) {
    Start();
    KelControl* map = OpenMap("FieldOf");
    ASSERT_TRUE(map && map->View()) << Failures();
    SavePicture(map, "cells");
    // A cell whose centre lies in both fields shows the second field's colour, not the first's.
    const QColor first = Pixel(map, Shown(map, DPoint(250, 250))), second = Pixel(map, Shown(map, DPoint(650, 650)));
    EXPECT_NE(first, second);
    EXPECT_EQ(Pixel(map, Shown(map, DPoint(450, 450))), second);
    ClickTool(map, "sbInfo");
    ClickAt(map, DPoint(450, 450));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A well without a position lies at no place: the map of the wells shows the others across the window, where it
// was zoomed out to take in the undefined coordinates, ten kilometres away, too.
TEST_F(LayersSecondLookJourneysTest, AWellWithoutAPositionLeavesTheMapZoomedToTheOthers) {
    Start();
    KelControl* map = OpenMap("Wells/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    SavePicture(map, "wells");
    const WorldRect full = PortOf(map).CalcFullWorldRect();
    // The wells lie from (200, 200) to (600, 700); the map adds a small margin and room for their symbols.
    EXPECT_TRUE(full.first.first > 0 && full.first.first <= 200) << full.first.first;
    EXPECT_TRUE(full.first.second > 0 && full.first.second <= 200) << full.first.second;
    EXPECT_TRUE(full.second.first >= 600 && full.second.first < 1000) << full.second.first;
    EXPECT_TRUE(full.second.second >= 700 && full.second.second < 1000) << full.second.second;
    // Both wells are drawn in sight, far apart, in the default green; a click between them selects the nearer.
    const QColor green(0, 128, 0);
    EXPECT_EQ(Pixel(map, Shown(map, DPoint(200, 200))), green);
    EXPECT_EQ(Pixel(map, Shown(map, DPoint(600, 700))), green);
    EXPECT_GT((Shown(map, DPoint(600, 700)) - Shown(map, DPoint(200, 200))).manhattanLength(), 300);
    ClickTool(map, "sbSelectObject");
    ClickAt(map, DPoint(550, 600));
    EXPECT_EQ(Selected(map, 3), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Classes of a unit of two bits have no room for a colour of no data: where the cells are large enough to show
// borders, the borders between them take the first class's colour, as cells without a class do, not the colour of
// no data that the borders of a grid of byte classes take.
TEST_F(LayersSecondLookJourneysTest, BordersBetweenCellsOfTwoBitClassesShowTheFirstClass) {
    Start();
    KelControl* map = OpenMap("Band");
    ASSERT_TRUE(map && map->View()) << Failures();
    SavePicture(map, "bands");
    ASSERT_GT(Shown(map, DPoint(450, 500)).x() - Shown(map, DPoint(450, 400)).x(), 25) << "cells show no borders";
    const QColor first = Pixel(map, Shown(map, DPoint(250, 250))), second = Pixel(map, Shown(map, DPoint(450, 450)));
    EXPECT_EQ(first, QColor(250, 250, 200));
    EXPECT_EQ(second, QColor(0, 120, 0));
    // Across the cells of the second class from 350 m to 650 m, the borders at 400, 500 and 600 m are all there is
    // besides the colour of the cells.
    int borders = 0, others = 0;
    for (int x = Shown(map, DPoint(450, 350)).x(); x <= Shown(map, DPoint(450, 650)).x(); ++x) {
        const QColor p = Pixel(map, QPoint(x, At(map, DPoint(450, 450)).y()));
        borders += p == first;
        others += p != first && p != second;
    }
    EXPECT_EQ(borders, 3);
    EXPECT_EQ(others, 0);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
