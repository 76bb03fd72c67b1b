// The room that symbols, labels and pens take around features: in the extent that zooming fits, and in the area
// drawn again for one feature.
#include "ViewerTestSupport.h"

#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/DrawRegionStack.h"

#include <QMouseEvent>

namespace kel::test {
namespace {

ViewPort& PortOf(KEL_DataView* view) {
    return static_cast<GraphDataView*>(view)->GetViewPort();
}

FeatureLayer& FeatureLayerOf(KEL_DataView* view, SizeT i = 0) {
    return dynamic_cast<FeatureLayer&>(*PortOf(view).GetLayerSet().GetLayer(i));
}

bool Command(KEL_DataView* view, ToolButtonID id) {
    intptr_t result = 0;
    return VWR_DataView_DispatchMessage(view, nullptr, KEL_VWR_MSG_COMMAND, uintptr_t(id), 0, &result);
}

void Click(HostWidget* host, QPoint p) {
    for (auto [type, button, buttons] : {std::tuple{QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton},
                                         std::tuple{QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton}}) {
        QMouseEvent e(type, QPointF(p), QPointF(host->mapToGlobal(p)), button, buttons, Qt::NoModifier);
        host->event(&e);
    }
}

QPoint DeviceOf(KEL_DataView* view, DPoint world) {
    const DPoint d = PortOf(view).WorldToDevice().Apply(world);
    return QPoint(int(std::floor(d.second)), int(std::floor(d.first)));
}

/// The default symbol colour of points.
const QColor c_PointGreen(0, 128, 0);

/// The pixels of a colour in a rectangle of the view's image.
int CountPixels(KEL_DataView* view, const QRect& area, const QColor& color) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += view->GetImage().pixelColor(x, y) == color;
    return n;
}

/// Rectangles equal but for rounding.
void ExpectNear(const WorldRect& a, const WorldRect& b) {
    EXPECT_DOUBLE_EQ(a.first.first, b.first.first);
    EXPECT_DOUBLE_EQ(a.first.second, b.first.second);
    EXPECT_DOUBLE_EQ(a.second.first, b.second.first);
    EXPECT_DOUBLE_EQ(a.second.second, b.second.second);
}

class LayerExtentTest : public ViewerTest {};

// A layer set without entries answers the place (0, 0) to (100, 100); one with layers their union, also after
// its last layer went and another came.
TEST_F(LayerExtentTest, AnEmptyLayerSetHasTheExtentOfAHundredUnitsSquare) {
    KEL_DataView* view = MapView();
    LayerSet& layers = PortOf(view).GetLayerSet();
    ASSERT_EQ(layers.NrEntries(), 0u);
    ExpectNear(layers.GetWorldExtent(), (WorldRect{{0, 0}, {100, 100}}));
    AbstrUnit* domain = Domain("vwrEmptySetDomain", 1);
    ASSERT_TRUE(VWR_DataView_AddItem(view, Polygons("vwrEmptySetPolygons", domain, {Square(210, 210, 5)})));
    ExpectNear(layers.GetWorldExtent(), FeatureLayerOf(view).GetWorldExtent());
    EXPECT_GT(layers.GetWorldExtent().first.first, 100.0) << "the layer's own extent, not joined with the square";
    layers.RemoveEntry(0);
    ExpectNear(layers.GetWorldExtent(), (WorldRect{{0, 0}, {100, 100}}));
}

TEST_F(LayerExtentTest, BordersFollowTheThemesOfSymbolsLabelsAndPens) {
    AbstrUnit* domain = Domain("vwrBorderDomain", 2);
    AbstrDataItem* points = Points("vwrBorderPoints", domain, {{10, 10}, {50, 80}});
    AbstrDataItem* polygons = Polygons("vwrBorderPolygons", domain, {Square(10, 10, 5), Square(30, 30, 5)});
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    ASSERT_TRUE(VWR_DataView_AddItem(view, polygons));
    FeatureLayer& pointLayer = FeatureLayerOf(view, 0);
    FeatureLayer& polygonLayer = FeatureLayerOf(view, 1);

    // Symbols of the default sizes 12 and world size 2 reach 1.5 times their size up, once down and 0.6 times
    // to either side, plus one; a pen of world width 1 and width 1 a unit and two pixels.
    ExpectNear(pointLayer.GetFeatureWorldBorder(), (WorldRect{{-4, -2.2}, {4, 2.2}}));
    EXPECT_EQ(pointLayer.GetBorderPixelExtents(1), QMargins(8, 19, 8, 13));
    EXPECT_EQ(pointLayer.GetBorderPixelExtents(2), QMargins(15, 37, 15, 25)) << "a finer device";
    ExpectNear(polygonLayer.GetFeatureWorldBorder(), (WorldRect{{-1, -1}, {1, 1}}));
    EXPECT_EQ(polygonLayer.GetBorderPixelExtents(1), QMargins(2, 2, 2, 2));
    ExpectNear(pointLayer.GetWorldExtent(), (WorldRect{{6, 7.8}, {54, 82.2}}));

    // Labels of five characters at the default world size 4 and size 10 need more room across.
    const AbstrUnit* single = Unit<Void>::GetStaticClass()->CreateDefault();
    pointLayer.SetGroupHidden(AspectGroup::Label, false);
    pointLayer.SetTheme(std::make_shared<Theme>(
        AspectNr::LabelText, Attr<SharedStr>("vwrBorderLabels", domain, {SharedStr("ABCDE"), SharedStr("AB")})));
    EXPECT_EQ(pointLayer.GetMaxLabelStrLen(), 5u);
    ExpectNear(pointLayer.GetFeatureWorldBorder(), (WorldRect{{-5, -13}, {5, 13}}));
    EXPECT_EQ(pointLayer.GetBorderPixelExtents(1), QMargins(31, 19, 31, 13));
    // Their largest sizes rule; a world size of 0 takes the labels' world border away.
    pointLayer.SetTheme(
        std::make_shared<Theme>(AspectNr::LabelSize, Attr<Float64>("vwrBorderLabelSizes", domain, {20, 8})));
    pointLayer.SetTheme(
        std::make_shared<Theme>(AspectNr::LabelWorldSize, Attr<Float64>("vwrBorderLabelWorld", single, {0})));
    ExpectNear(pointLayer.GetFeatureWorldBorder(), (WorldRect{{-4, -2.2}, {4, 2.2}}));
    EXPECT_EQ(pointLayer.GetBorderPixelExtents(1), QMargins(61, 21, 61, 21));

    // Wider pens widen the border; a hidden group needs none.
    polygonLayer.SetTheme(
        std::make_shared<Theme>(AspectNr::PenWorldWidth, Attr<Float64>("vwrBorderPenWorld", domain, {0.5, 3})));
    polygonLayer.SetTheme(
        std::make_shared<Theme>(AspectNr::PenWidth, Attr<Float64>("vwrBorderPenWidth", domain, {4, 1})));
    ExpectNear(polygonLayer.GetFeatureWorldBorder(), (WorldRect{{-3, -3}, {3, 3}}));
    EXPECT_EQ(polygonLayer.GetBorderPixelExtents(1), QMargins(5, 5, 5, 5));
    polygonLayer.SetGroupHidden(AspectGroup::Pen, true);
    EXPECT_EQ(polygonLayer.GetFeatureWorldBorder(), GraphicLayer::c_NoBorder);
    EXPECT_EQ(polygonLayer.GetBorderPixelExtents(1), QMargins());
    ExpectNear(polygonLayer.GetWorldExtent(), (WorldRect{{10, 10}, {35, 35}}));
}

TEST_F(LayerExtentTest, ZoomAllKeepsTheSymbolsAtTheEdgesWhole) {
    AbstrUnit* domain = Domain("vwrEdgeDomain", 2);
    AbstrDataItem* points = Points("vwrEdgePoints", domain, {{10, 10}, {50, 80}});
    KEL_DataView* view = MapView({400, 300});
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    ViewPort& port = PortOf(view);
    const QRect area = port.GetAbsDeviceRect();
    // The points alone fill the port: their symbols are cut at its edges.
    port.SetROI({{10, 10}, {50, 80}});
    DrawAll(view);
    const QRect inner = area.adjusted(1, 1, -1, -1);
    const int whole = CountPixels(view, area, c_PointGreen);
    EXPECT_LT(CountPixels(view, inner, c_PointGreen), whole) << "symbols reach the outer pixels";
    // Zoom all leaves room for the symbols, so that each is drawn whole and none touches the edge.
    ASSERT_TRUE(Command(view, ToolButtonID::ZoomAllLayers));
    DrawAll(view);
    SavePicture(view, "zoom-all-edge-symbols");
    const int fitted = CountPixels(view, area, c_PointGreen);
    EXPECT_EQ(CountPixels(view, inner, c_PointGreen), fitted);
    EXPECT_GT(fitted, whole);
    const WorldRect roi = port.GetROI();
    EXPECT_LT(roi.first.first, 10 - 4);
    EXPECT_GT(roi.second.second, 80 + 2.2);
}

TEST_F(LayerExtentTest, AOnePointLayerZoomsAndARegionWithoutSizeIsIgnored) {
    AbstrUnit* domain = Domain("vwrOnePointDomain", 1);
    AbstrDataItem* points = Points("vwrOnePoint", domain, {{40, 60}});
    KEL_DataView* view = MapView({400, 300});
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    DrawAll(view);
    ViewPort& port = PortOf(view);
    // The symbol's border gives the point an extent; the least size of 10 world units centres on it, a little
    // above it, as the symbol reaches higher above the point than below it.
    const WorldRect roi = port.GetROI();
    EXPECT_NEAR(0.5 * (roi.first.first + roi.second.first), 40, 0.5);
    EXPECT_GT(0.5 * (roi.first.first + roi.second.first), 40);
    EXPECT_DOUBLE_EQ(0.5 * (roi.first.second + roi.second.second), 60);
    EXPECT_GE(roi.second.first - roi.first.first, 10);
    const QPoint at = DeviceOf(view, DPoint(40, 60));
    EXPECT_EQ(Pixel(view, at.x(), at.y()), c_PointGreen);
    for (const WorldRect& empty : {WorldRect{{5, 5}, {5, 5}}, WorldRect{{5, 5}, {9, 5}}, WorldRect{{5, 5}, {1, 9}}}) {
        port.SetROI(empty);
        EXPECT_EQ(port.GetROI(), roi);
    }
    // Zoom to the active layer does the same as zoom all.
    port.SetROI({{0, 0}, {100, 100}});
    ASSERT_TRUE(Command(view, ToolButtonID::ZoomActiveLayer));
    EXPECT_EQ(port.GetROI(), roi);
}

TEST_F(LayerExtentTest, AFocusChangeDrawsOnlyTheTwoFeaturesAgain) {
    AbstrUnit* domain = Domain("vwrFocusDomain", 3);
    AbstrDataItem* points = Points("vwrFocusPoints", domain, {{10, 10}, {50, 80}, {30, 45}});
    KEL_DataView* view = MapView({400, 300});
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    DrawAll(view);
    ASSERT_TRUE(Command(view, ToolButtonID::Info));
    const QRect area = PortOf(view).GetAbsDeviceRect();
    auto pendingInPort = [&] { return view->GetRegionStack().AllRegions().intersected(area); };
    ASSERT_TRUE(pendingInPort().isEmpty());

    // The first focus: the area of that point with its symbol, and nothing of the other points.
    const QPoint first = DeviceOf(view, DPoint(30, 45));
    Click(Host(view), first);
    ASSERT_EQ(FeatureLayerOf(view).GetFocusElement(), std::optional<UInt32>(2));
    QRegion pending = pendingInPort();
    EXPECT_TRUE(pending.contains(first));
    EXPECT_TRUE(pending.boundingRect().contains(QRect(first - QPoint(8, 19), first + QPoint(8, 13))));
    EXPECT_LT(pending.boundingRect().width(), area.width() / 4);
    EXPECT_FALSE(pending.contains(DeviceOf(view, DPoint(10, 10))));
    DrawAll(view);

    // Moving it draws the old and the new one again, and they show it.
    const QPoint second = DeviceOf(view, DPoint(10, 10));
    Click(Host(view), second);
    ASSERT_EQ(FeatureLayerOf(view).GetFocusElement(), std::optional<UInt32>(0));
    pending = pendingInPort();
    EXPECT_TRUE(pending.contains(first));
    EXPECT_TRUE(pending.contains(second));
    EXPECT_FALSE(pending.contains(DeviceOf(view, DPoint(50, 80))));
    EXPECT_FALSE(pending.contains(area.center() + QPoint(0, 60)));
    DrawAll(view);
    SavePicture(view, "focus-moved");
    // The focus symbol takes the highlight colour.
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    EXPECT_GT(CountPixels(view, QRect(second - QPoint(10, 10), QSize(21, 21)), highlight), 0);
    EXPECT_EQ(CountPixels(view, QRect(first - QPoint(10, 10), QSize(21, 21)), highlight), 0);
}

TEST_F(LayerExtentTest, AProjectedFocusIsDrawnAgainAndZoomedToWhereItShows) {
    // Local coordinates times two plus (20, 20) give the world: (1, 1) lies at world (22, 22).
    AbstrUnit* local = Unit<DPoint>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrFocusLocal"));
    SharedPtr<UnitProjection> proj = new UnitProjection(m_World, DPoint(20, 20), DPoint(2, 2));
    local->SetProjection(proj.get());
    AbstrUnit* domain = Domain("vwrFocusLocalDomain", 2);
    AbstrDataItem* points = Attr<DPoint>("vwrFocusLocalPoints", domain, {{1, 1}, {30, 35}}, local);
    KEL_DataView* view = MapView({400, 300});
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    ViewPort& port = PortOf(view);
    port.SetROI({{0, 0}, {100, 100}});
    DrawAll(view);
    ASSERT_TRUE(Command(view, ToolButtonID::Info));
    const QPoint at = DeviceOf(view, DPoint(22, 22));
    Click(Host(view), at);
    ASSERT_EQ(FeatureLayerOf(view).GetFocusElement(), std::optional<UInt32>(0));
    const QRegion pending = view->GetRegionStack().AllRegions().intersected(port.GetAbsDeviceRect());
    EXPECT_TRUE(pending.contains(at));
    EXPECT_FALSE(pending.contains(DeviceOf(view, DPoint(1, 1))));
    // Zoom to the selection takes the focus feature of the active layer, with its symbol.
    DrawAll(view);
    ASSERT_TRUE(Command(view, ToolButtonID::ZoomSelected));
    const WorldRect roi = port.GetROI();
    EXPECT_LT(roi.first.first, 22 - 4);
    EXPECT_GT(roi.second.first, 22 + 4);
    EXPECT_NEAR(0.5 * (roi.first.second + roi.second.second), 22, 1e-9);
}

TEST_F(LayerExtentTest, AFocusCellOfAGridIsDrawnAgainWithItsMargin) {
    AbstrUnit* unit = GridUnit("vwrFocusGridUnit", 10, 10, 100, 0, 10);
    AbstrDataItem* grid = Attr<UInt8>("vwrFocusGrid", unit, std::vector<UInt8>(100, 3));
    KEL_DataView* view = MapView({400, 300});
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    DrawAll(view);
    ASSERT_TRUE(Command(view, ToolButtonID::Info));
    // The cell of row 2 and column 3 spans world rows 70 to 80 and columns 30 to 40.
    const QPoint at = DeviceOf(view, DPoint(75, 35));
    Click(Host(view), at);
    const QRegion pending = view->GetRegionStack().AllRegions().intersected(PortOf(view).GetAbsDeviceRect());
    const QPoint low = DeviceOf(view, DPoint(70, 30)), high = DeviceOf(view, DPoint(80, 40));
    const QRect cell = QRect(low, high).normalized();
    EXPECT_TRUE(pending.boundingRect().contains(cell.adjusted(-13, -13, 13, 13)));
    EXPECT_FALSE(pending.boundingRect().contains(cell.adjusted(-16, -16, 16, 16)));
}

TEST_F(LayerExtentTest, ARegionThatAWideLineReachesIntoDrawsIt) {
    const AbstrUnit* single = Unit<Void>::GetStaticClass()->CreateDefault();
    AbstrUnit* domain = Domain("vwrReachDomain", 1);
    AbstrDataItem* arcs = Attr<DPolygon>("vwrReachArcs", domain, {DPolygon{{50, 20}, {50, 80}}}, m_World, VC_Sequence);
    KEL_DataView* view = MapView({400, 300});
    ASSERT_TRUE(VWR_DataView_AddItem(view, arcs));
    GraphicLayer& layer = *PortOf(view).GetLayerSet().GetLayer(0);
    layer.SetTheme(std::make_shared<Theme>(AspectNr::PenWidth, Attr<Float64>("vwrReachPen", single, {9})));
    layer.SetTheme(std::make_shared<Theme>(AspectNr::PenWorldWidth, Attr<Float64>("vwrReachPenWorld", single, {0})));
    PortOf(view).SetROI({{0, 0}, {100, 100}});
    DrawAll(view);
    const QImage whole = view->GetImage().copy();
    // A strip that ends two pixels above the line's middle: the line's box lies outside it, its pen inside.
    const QPoint mid = DeviceOf(view, DPoint(50, 50));
    const QRect strip(mid.x() - 40, mid.y() - 20, 80, 18);
    ASSERT_NE(whole.pixelColor(mid.x(), mid.y() - 3), QColor(Qt::white));
    view->InvalidateRect(strip);
    DrawAll(view);
    EXPECT_EQ(view->GetImage(), whole);
}

} // namespace
} // namespace kel::test
