// The selection tools and the overview driven through the main window as a user does: which cells a circle and
// a polygon of too few corners leave selected, where a copied block of cells says it came from, and what the
// overview shows of the main map.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "tree/data/DataLocks.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/layers/WorldCoords.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Overview.h"
#include "viewer/map/ViewPort.h"
#include "viewer/themes/Selection.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include <cstring>
#include <vector>

namespace kel::test {
namespace {

// clang-format off
const char* const StateModel = R"kel(container vsModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})", DialogData = "Sites/At";
  unit<UInt32> Towns: nrofrows = 3 {
    attribute<World> At: [{200, 200}, {500, 500}, {800, 800}];
  }
  unit<UInt32> Sites: nrofrows = 2 {
    attribute<World> At: [{0, 0}, {1000, 1000}];
  }
  unit<SPoint> Land: Range = "[{2, 3}, {6, 7})", DialogData = "World";
  attribute<UInt8> Soil (Land): [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15];
}
)kel";
// clang-format on

class ViewStateJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(DataSettings());
        ASSERT_TRUE(Open(Write("vsModel.kel", StateModel))) << Failures();
    }
    template <typename Layer>
    static std::vector<bool> Selected(const Layer& layer, SizeT n) {
        const AbstrDataItem* selection = layer.GetSelectionAttr(false);
        return selection ? ReadSelection(selection, n) : std::vector<bool>(n, false);
    }
};

// The circle tool takes the cells whose centres lie strictly inside the circle, and a click, a circle without
// size, leaves the selection as it was.
TEST_F(ViewStateJourneysTest, TheCircleToolTakesCellsStrictlyInsideAndAClickKeepsTheSelection) {
    Start();
    KelControl* map = OpenMap("Soil");
    ASSERT_TRUE(map && map->View());
    GridLayer& grid = GridOf(map);
    ClickTool(map, "sbSelectCircle");
    // From the centre of the cell in the second row and column to just short of the next cell's centre: the
    // cell itself only.
    Drag(map, AtGridPlace(map, 3.5, 4.5), AtGridPlace(map, 3.5, 5.3));
    DrawAll();
    std::vector<bool> one(16, false);
    one[5] = true;
    ASSERT_EQ(Selected(grid, 16), one);
    QTest::mouseClick(map, Qt::LeftButton, {}, AtGridPlace(map, 4.2, 5.7));
    DrawAll();
    EXPECT_EQ(Selected(grid, 16), one) << "a click with the circle tool keeps the selection";
    // A circle that passes exactly through the centres of the four cells beside its own leaves them out. The
    // mouse cannot land on a centre exactly, so the world circle is handed to the layer as the tool hands it.
    const Transformation<double> toWorld = ToWorldTransformation(grid.GetSourceAttr()->GetAbstrDomainUnit());
    const DPoint centre = toWorld.Apply(DPoint(4.5, 5.5));
    ASSERT_TRUE(grid.SelectCircle(centre, std::abs(toWorld.m_Factor.second), 0));
    std::vector<bool> inside(16, false);
    inside[2 * 4 + 2] = true;
    EXPECT_EQ(Selected(grid, 16), inside) << "the cells on the circle stay out";
    SavePicture(map, "circle-cells");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A polygon of two corners holds nothing: without Shift or Ctrl it replaces the selection by none.
TEST_F(ViewStateJourneysTest, APolygonOfTwoCornersEmptiesTheSelection) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View());
    // The sites lie beneath the towns, which are the active layer.
    const auto& towns = static_cast<const FeatureLayer&>(*PortOf(map).GetLayerSet().GetActiveLayer());
    ClickTool(map, "sbSelectRect");
    Drag(map, At(map, DPoint(400, 400)), At(map, DPoint(600, 600)));
    DrawAll();
    ASSERT_EQ(Selected(towns, 3), (std::vector<bool>{false, true, false}));
    ClickTool(map, "sbSelectPolygon");
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(300, 300)));
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(700, 700)));
    QTest::mouseDClick(map, Qt::LeftButton, {}, At(map, DPoint(700, 700)));
    QTest::mouseRelease(map, Qt::LeftButton, {}, At(map, DPoint(700, 700)));
    DrawAll();
    EXPECT_EQ(Selected(towns, 3), std::vector<bool>(3, false));
    EXPECT_EQ(map->View()->GetController(), nullptr) << "the tool ended at the double click";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The keys held when a drag ends decide what it does: Shift pressed during the drag adds to the selection, Ctrl
// pressed during it removes from it.
TEST_F(ViewStateJourneysTest, TheKeysHeldAtTheReleaseDecideWhatARectangleDoes) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View());
    const auto& towns = static_cast<const FeatureLayer&>(*PortOf(map).GetLayerSet().GetActiveLayer());
    ClickTool(map, "sbSelectRect");
    auto around = [&](DPoint town, Qt::KeyboardModifiers atRelease) {
        const QPoint from = At(map, DPoint(town.first - 50, town.second - 50));
        const QPoint to = At(map, DPoint(town.first + 50, town.second + 50));
        QTest::mousePress(map, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), map->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         atRelease);
        QApplication::sendEvent(map, &move);
        QTest::mouseRelease(map, Qt::LeftButton, atRelease, to);
        DrawAll();
    };
    around(DPoint(200, 200), {});
    ASSERT_EQ(Selected(towns, 3), (std::vector<bool>{true, false, false}));
    around(DPoint(800, 800), Qt::ShiftModifier);
    EXPECT_EQ(Selected(towns, 3), (std::vector<bool>{true, false, true}));
    around(DPoint(200, 200), Qt::ControlModifier);
    EXPECT_EQ(Selected(towns, 3), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Copied cells carry the rows and columns of the grid's domain, whose first cell here is row 2, column 3, and a
// paste in place puts them back there.
TEST_F(ViewStateJourneysTest, CopiedCellsCarryTheCellCoordinatesOfTheirDomain) {
    Start();
    KelControl* map = OpenMap("Soil");
    ASSERT_TRUE(map && map->View());
    ClickTool(map, "sbSelectRect");
    Drag(map, AtGridPlace(map, 3.2, 4.2), AtGridPlace(map, 3.8, 5.8));
    DrawAll();
    ClickTool(map, "sbCopySel");
    DrawAll();
    const QMimeData* clipboard = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(clipboard && clipboard->hasFormat(GridLayer::c_CellsMimeType));
    const QByteArray block = clipboard->data(GridLayer::c_CellsMimeType);
    ASSERT_EQ(block.size(), 20 + 2);
    std::int32_t header[5];
    std::memcpy(header, block.constData(), sizeof header);
    EXPECT_EQ(std::vector<std::int32_t>(header, header + 5), (std::vector<std::int32_t>{22, 3, 4, 4, 6}));
    EXPECT_EQ(block[20], char(5));
    EXPECT_EQ(block[21], char(6));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Beside the main map's visible area the overview outlines the region that the main map was asked to show, one
// pixel wider on every side; in a window wider than that region the two differ.
TEST_F(ViewStateJourneysTest, TheOverviewOutlinesTheMainMapsRegionInsideItsVisibleArea) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View());
    MapControl& control = static_cast<GraphDataView*>(map->View())->GetMapControl();
    ASSERT_TRUE(control.GetOverview().IsVisible()) << "the sites are a background layer";
    ASSERT_TRUE(control.GetOverviewRect());
    DrawAll();
    SavePicture(map, "overview-region");
    const QRectF visible = control.GetOverviewRect()->DeviceRect();
    const WorldRect roi = PortOf(map).GetROI();
    const Transformation<double>& t = control.GetOverview().WorldToDevice();
    const DPoint a = t.Apply(roi.first), b = t.Apply(roi.second);
    const int left = int(std::min(a.second, b.second)) - 1, right = int(std::max(a.second, b.second));
    const int top = int(std::min(a.first, b.first)) - 1, bottom = int(std::max(a.first, b.first));
    // The main map's window is taller than the region: the region's outline lies inside, above and below.
    ASSERT_GT(top, int(std::ceil(visible.top())) + 1) << "the region lies inside the visible area";
    ASSERT_LT(bottom, int(std::floor(visible.bottom())) - 1);
    const int middle = (left + right) / 2;
    const QColor outline = QColor::fromRgba(GraphicRect::c_Outline);
    EXPECT_EQ(Pixel(map, QPoint(middle, top)), outline);
    EXPECT_EQ(Pixel(map, QPoint(middle, bottom)), outline);
    EXPECT_NE(Pixel(map, QPoint(middle, top - 2)), outline) << "between the two outlines";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
