// An exported tile looks like the screen at a finer resolution: symbols, pens and labels grow by the number of
// device dots per screen pixel.
#include "ViewerTestSupport.h"

#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ContextParams.h"

namespace kel::test {
namespace {

ViewPort& PortOf(KEL_DataView* view) {
    return static_cast<GraphDataView*>(view)->GetViewPort();
}

bool Command(KEL_DataView* view, ToolButtonID id) {
    intptr_t result = 0;
    return VWR_DataView_DispatchMessage(view, nullptr, KEL_VWR_MSG_COMMAND, uintptr_t(id), 0, &result);
}

/// The longest run of pixels that are not white along a row or a column through a point.
int RunThrough(const QImage& image, QPoint at, bool across) {
    auto ink = [&](int k) {
        const QPoint p = across ? QPoint(k, at.y()) : QPoint(at.x(), k);
        return image.rect().contains(p) && image.pixelColor(p) != QColor(Qt::white);
    };
    const int start = across ? at.x() : at.y();
    int lo = start, hi = start;
    if (!ink(start))
        return 0;
    while (ink(lo - 1))
        --lo;
    while (ink(hi + 1))
        ++hi;
    return hi - lo + 1;
}

/// The box of the pixels that are not white within `reach` of a point.
QRect InkAround(const QImage& image, QPoint c, int reach) {
    QRect box;
    for (int y = c.y() - reach; y <= c.y() + reach; ++y)
        for (int x = c.x() - reach; x <= c.x() + reach; ++x)
            if (image.rect().contains(x, y) && image.pixelColor(x, y) != QColor(Qt::white))
                box |= QRect(x, y, 1, 1);
    return box;
}

class ExportScaleTest : public ViewerTest {
protected:
    /// Export settings of two dots per screen pixel (254 dots per inch, of screen pixels of 0.2 mm), one sub-dot
    /// per dot, and a dot of 0.1 world units; answers the base of the tile files.
    QString TwoDotsPerPixel(KEL_DataView* view, const char* name) {
        TreeItem* settings = PortOf(view).GetContext()->CreateItem(TokenID("ExportSettings"));
        const QString base = OutputPath(QStringLiteral("export-scale/") + QString::fromUtf8(name));
        WriteParam<UInt32>(settings, "NrSubDotsPerDot", 1);
        WriteParam<Float64>(settings, "DPI", 254);
        WriteParam<DPoint>(settings, "DotWorldSize", DPoint(0.1, 0.1));
        WriteParam<SharedStr>(settings, "FullFileNameBase", SharedStr(base.toStdString()));
        return base;
    }
};

TEST_F(ExportScaleTest, SymbolsPensAndLabelsGrowByTheDotsPerScreenPixel) {
    const AbstrUnit* single = Unit<Void>::GetStaticClass()->CreateDefault();
    AbstrUnit* pointDomain = Domain("vwrExportScalePointDomain", 1);
    AbstrDataItem* points = Points("vwrExportScalePoints", pointDomain, {{55, 45}});
    AbstrUnit* arcDomain = Domain("vwrExportScaleArcDomain", 1);
    AbstrDataItem* arcs =
        Attr<DPolygon>("vwrExportScaleArcs", arcDomain, {DPolygon{{45, 41}, {45, 59}}}, m_World, VC_Sequence);
    KEL_DataView* view = MapView({400, 360});
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    ASSERT_TRUE(VWR_DataView_AddItem(view, arcs));
    ViewPort& port = PortOf(view);
    GraphicLayer& pointLayer = *port.GetLayerSet().GetLayer(0);
    GraphicLayer& arcLayer = *port.GetLayerSet().GetLayer(1);
    ASSERT_EQ(arcLayer.GetKind(), LayerKind::Arc);
    // Symbols of 16 points (12 pixels) and pens of 3 pixels, neither growing with the zoom.
    pointLayer.SetTheme(
        std::make_shared<Theme>(AspectNr::SymbolSize, Attr<Float64>("vwrExportScaleSymbolSize", single, {16})));
    pointLayer.SetTheme(
        std::make_shared<Theme>(AspectNr::SymbolWorldSize, Attr<Float64>("vwrExportScaleSymbolWorld", single, {0})));
    arcLayer.SetTheme(std::make_shared<Theme>(AspectNr::PenWidth, Attr<Float64>("vwrExportScalePen", single, {3})));
    arcLayer.SetTheme(
        std::make_shared<Theme>(AspectNr::PenWorldWidth, Attr<Float64>("vwrExportScalePenWorld", single, {0})));
    port.SetROI({{40, 40}, {60, 60}});
    DrawAll(view);
    auto onScreen = [&](DPoint w) {
        const DPoint d = port.WorldToDevice().Apply(w);
        return QPoint(int(d.second), int(d.first));
    };
    const QImage& screen = view->GetImage();
    const int symbol = RunThrough(screen, onScreen({55, 45}), true);
    const int pen = RunThrough(screen, onScreen({45, 50}), false);
    EXPECT_NEAR(symbol, 12, 1);
    EXPECT_EQ(pen, 3);

    // 20 world units of 0.1 per dot: one tile of 200 x 200 dots.
    const QString base = TwoDotsPerPixel(view, "features");
    ASSERT_TRUE(Command(view, ToolButtonID::Export));
    const QImage tile(base + "_0_0.bmp");
    ASSERT_NEAR(tile.width(), 200, 1);
    ASSERT_NEAR(tile.height(), 200, 1);
    // Ten dots per world unit around the centre of the region.
    auto inTile = [&](DPoint w) {
        return QPoint(int(tile.width() / 2 + (w.second - 50) * 10), int(tile.height() / 2 - (w.first - 50) * 10));
    };
    EXPECT_NEAR(RunThrough(tile, inTile({55, 45}), true), 2 * symbol, 2);
    EXPECT_NEAR(RunThrough(tile, inTile({45, 50}), false), 2 * pen, 1);
    tile.save(OutputPath("export-scale/features.png"));
}

TEST_F(ExportScaleTest, LabelsOfAnExportAreTwiceAsTallAtTwoDotsPerPixel) {
    const AbstrUnit* single = Unit<Void>::GetStaticClass()->CreateDefault();
    AbstrUnit* domain = Domain("vwrExportScaleLabelDomain", 1);
    Mapped(Points("vwrExportScaleLabelPoints", domain, {{50, 50}}));
    AbstrDataItem* texts = Attr<SharedStr>("vwrExportScaleTexts", domain, {SharedStr("HHHH")});
    KEL_DataView* view = MapView({400, 360});
    ASSERT_TRUE(VWR_DataView_AddItem(view, texts));
    ViewPort& port = PortOf(view);
    GraphicLayer& layer = *port.GetLayerSet().GetLayer(0);
    layer.SetTheme(
        std::make_shared<Theme>(AspectNr::LabelWorldSize, Attr<Float64>("vwrExportScaleLabelWorld", single, {0})));
    layer.SetTheme(
        std::make_shared<Theme>(AspectNr::LabelSize, Attr<Float64>("vwrExportScaleLabelSize", single, {16})));
    port.SetROI({{40, 40}, {60, 60}});
    DrawAll(view);
    const DPoint d = port.WorldToDevice().Apply(DPoint(50, 50));
    const QRect onScreen = InkAround(view->GetImage(), QPoint(int(d.second), int(d.first)), 60);
    ASSERT_FALSE(onScreen.isEmpty());

    const QString base = TwoDotsPerPixel(view, "labels");
    ASSERT_TRUE(Command(view, ToolButtonID::Export));
    const QImage tile(base + "_0_0.bmp");
    ASSERT_NEAR(tile.width(), 200, 1);
    const QRect exported = InkAround(tile, QPoint(100, 100), 99);
    EXPECT_NEAR(exported.width(), 2 * onScreen.width(), 4);
    EXPECT_NEAR(exported.height(), 2 * onScreen.height(), 3);
}

} // namespace
} // namespace kel::test
