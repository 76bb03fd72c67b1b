// Maps of every kind of feature layer, driven through the main window as a user does: each point type, arcs with
// their labels, polygons with focus and selection, and the scale bar while zooming in.
#include "MapJourneySupport.h"

#include "client/pages/DetailPanel.h"
#include "client/pages/PageTabs.h"
#include "client/tree/ItemTreeModel.h"
#include "client/tree/ItemTreeView.h"
#include "client/views/KelControl.h"
#include "client/views/PrimaryDataViewer.h"
#include "client/views/ViewWorkspace.h"

#include "tree/units/AbstrUnit.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ScaleBar.h"
#include "viewer/map/ViewPort.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/Selection.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPalette>
#include <QTest>
#include <QToolBar>

namespace kel::test {
namespace {

// clang-format off
const char* const LayerModel = R"kel(container ljModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> SWorld: Range = "[{0, 0}, {1000, 1000})";
  unit<WPoint> WWorld: Range = "[{0, 0}, {1000, 1000})";
  unit<IPoint> IWorld: Range = "[{0, 0}, {1000, 1000})";
  unit<UPoint> UWorld: Range = "[{0, 0}, {1000, 1000})";
  unit<FPoint> FWorld: Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Towns: nrofrows = 3 {
    attribute<SWorld> S: Expr = "point(Int16(id(Towns)) * Int16(300) + Int16(200), Int16(500), SWorld)";
    attribute<WWorld> W: Expr = "point(UInt16(id(Towns)) * UInt16(300) + UInt16(200), UInt16(500), WWorld)";
    attribute<IWorld> I: Expr = "point(Int32(id(Towns)) * Int32(300) + Int32(200), Int32(500), IWorld)";
    attribute<UWorld> U: Expr = "point(id(Towns) * 300 + 200, 500, UWorld)";
    attribute<FWorld> F: Expr = "point(Float32(id(Towns)) * Float32(300) + Float32(200), Float32(500), FWorld)";
    attribute<World> D: Expr = "point(Float64(id(Towns)) * 300.0 + 200.0, 500.0, World)";
  }
  unit<UInt32> Corners: nrofrows = 8 {
    attribute<World> At: [{100, 100}, {100, 400}, {400, 400}, {400, 100}, {500, 500}, {500, 900}, {900, 900}, {900, 500}];
    attribute<Fields> Field: Expr = "value(id(Corners) / 4, Fields)";
    attribute<Roads> Road: Expr = "value(id(Corners) / 4, Roads)";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt32> Fields: nrofrows = 2 {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Field, Corners/Rank)";
  }
  unit<UInt32> RingCorners: nrofrows = 11 {
    attribute<World> At: [{100, 100}, {100, 900}, {900, 900}, {900, 100}, {100, 100}, {400, 400}, {400, 600}, {600, 600}, {600, 400}, {400, 400}, {100, 100}];
    attribute<Parks> Park: Expr = "value(id(RingCorners) * 0, Parks)";
    attribute<UInt32> Rank: Expr = "id(RingCorners)";
  }
  unit<UInt32> Parks: nrofrows = 1 {
    attribute<World> Shape (polygon): Expr = "points2sequence(RingCorners/At, RingCorners/Park, RingCorners/Rank)";
  }
  unit<UInt32> OverlapCorners: nrofrows = 8 {
    attribute<World> At: [{100, 100}, {100, 500}, {500, 500}, {500, 100}, {300, 300}, {300, 700}, {700, 700}, {700, 300}];
    attribute<Overlaps> Part: Expr = "value(id(OverlapCorners) / 4, Overlaps)";
    attribute<UInt32> Rank: Expr = "id(OverlapCorners) % 4";
  }
  unit<UInt32> Overlaps: nrofrows = 2, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(OverlapCorners/At, OverlapCorners/Part, OverlapCorners/Rank)";
    attribute<Float64> Value: [1, 2];
  }
  unit<UInt32> SliverCorners: nrofrows = 12 {
    attribute<World> At: [{300, 100}, {300, 400}, {700, 400}, {700, 100}, {100, 500}, {100, 500.1}, {900, 500.1}, {900, 500}, {300, 600}, {300, 900}, {700, 900}, {700, 600}];
    attribute<Slivers> Part: Expr = "value(id(SliverCorners) / 4, Slivers)";
    attribute<UInt32> Rank: Expr = "id(SliverCorners) % 4";
  }
  unit<UInt32> Slivers: nrofrows = 3, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(SliverCorners/At, SliverCorners/Part, SliverCorners/Rank)";
    attribute<String> Name: ['wide', 'thin', 'wide'];
  }
  container A {
    unit<UInt32> Zones: nrofrows = 2 {
      attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, value(id(Corners) / 4, Zones), Corners/Rank)";
    }
  }
  container B {
    unit<UInt32> Zones: nrofrows = 2 {
      attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, value(id(Corners) / 4, Zones), Corners/Rank)";
    }
  }
  unit<UInt32> Parcels: nrofrows = 2, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, value(id(Corners) / 4, Parcels), Corners/Rank)";
    attribute<Farms> Farm: [1, 0];
  }
  unit<UInt32> Farms: nrofrows = 2, DialogType = "map", DialogData = "Parcels/Farm" {
    attribute<Float64> Yield: [10, 20];
    attribute<String> Name: ['east', 'west'];
  }
  unit<UInt32> Estates: nrofrows = 2, DialogType = "map", DialogData = "Parcel" {
    attribute<Parcels> Parcel: [1, 0];
    attribute<Float64> Yield: [10, 20];
    attribute<String> Name: ['east', 'west'];
  }
  unit<UInt32> Manors: nrofrows = 2, DialogType = "map", DialogData = "Parcel" {
    attribute<Parcels> Parcel: [1, 0];
    attribute<Float64> Yield: [10, 20];
    attribute<Float64> Edge: DialogType = "PenWidth", [1, 12];
    attribute<Float64> LabelHeight: DialogType = "LabelSize", [6, 24];
    attribute<String> Name: ['east', 'west'];
  }
  unit<UInt8> HClass: nrofrows = 3 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 0, 255), rgb(255, 255, 0)];
    attribute<String> Label: ['low', 'middle', 'high'];
  }
  unit<UInt32> PlotCorners: nrofrows = 12 {
    attribute<World> At: [{100, 100}, {100, 300}, {300, 300}, {300, 100}, {100, 400}, {100, 600}, {300, 600}, {300, 400}, {100, 700}, {100, 900}, {300, 900}, {300, 700}];
    attribute<Plots> Plot: Expr = "value(id(PlotCorners) / 4, Plots)";
    attribute<UInt32> Rank: Expr = "id(PlotCorners) % 4";
  }
  unit<UInt32> Plots: nrofrows = 3, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(PlotCorners/At, PlotCorners/Plot, PlotCorners/Rank)";
    attribute<Float64> H: [25, 5, 15], cdf = "HB";
    attribute<Float64> HB (HClass): [0, 10, 20];
    attribute<Float64> HFromRoot: Expr = "H", cdf = "/Plots/HB";
    attribute<Int64> HInt64: Expr = "Int64(H)", cdf = "HBInt64";
    attribute<Int64> HBInt64 (HClass): [0, 10, 20];
    attribute<UInt64> HUInt64: Expr = "UInt64(H)", cdf = "HBUInt64";
    attribute<UInt64> HBUInt64 (HClass): [0, 10, 20];
    attribute<Float32> HFloat32: Expr = "Float32(H)", cdf = "HBFloat32";
    attribute<Float32> HBFloat32 (HClass): [0, 10, 20];
    attribute<Bool> Tall: Expr = "H > 10.0";
  }
  container C {
    unit<UInt32> Zones: Expr = "A/Zones" {
      attribute<World> Shape (polygon): Expr = "A/Zones/Shape";
    }
  }
  unit<UInt32> Roads: nrofrows = 2, DialogType = "map", DialogData = "Line" {
    attribute<World> Line (arc): Expr = "points2sequence(Corners/At, Corners/Road, Corners/Rank)";
    attribute<String> Name: ['north', 'south'];
  }
}
)kel";
// clang-format on

class LayerJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(DataSettings());
        ASSERT_TRUE(Open(Write("ljModel.kel", LayerModel))) << Failures();
    }
    /// The pixels of the default outline colour close to a world point.
    static int OutlineNear(KelControl* frame, DPoint world) {
        const QColor outline = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultOutlineColor));
        return PixelsAround(frame, world, 2, 2, [&](const QColor& p) { return p == outline; });
    }
};

TEST_F(LayerJourneysTest, MapsOfEveryPointTypeShowTheirTownsAndSelectTheNearest) {
    Start();
    const QColor green(0, 128, 0);
    const QColor selected = QColor::fromRgb(ToArgb(GetSelectionColor()));
    for (const char* path : {"Towns/S", "Towns/W", "Towns/I", "Towns/U", "Towns/F", "Towns/D"}) {
        SCOPED_TRACE(path);
        KelControl* map = OpenMap(path);
        ASSERT_TRUE(map && map->View());
        SavePicture(map, (std::string("points-") + path[6]).c_str());
        // The northern town is never selected; the middle one is, from the first map on, as they share the
        // selection of their domain.
        EXPECT_EQ(Pixel(map, At(map, DPoint(800, 500))), green);
        // A click between the towns selects the nearest.
        ClickTool(map, "sbSelectObject");
        QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(560, 530)));
        DrawAll();
        FeatureLayer& layer = LayerOf(map);
        EXPECT_EQ(ReadSelection(layer.GetSelectionAttr(false), 3), (std::vector<bool>{false, true, false}));
        EXPECT_EQ(Pixel(map, At(map, DPoint(500, 500))), selected);
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerJourneysTest, ARoadMapLabelsEachRoadHalfwayAlongIt) {
    Start();
    KelControl* map = OpenMap("Roads/Line");
    ASSERT_TRUE(map && map->View());
    // The names dragged from the tree onto the map label the roads.
    DropItem(map, "Roads/Name");
    SavePicture(map, "roads");
    // The north road runs (100, 100), (100, 400), (400, 400), (400, 100), three legs of 300 m: halfway, 450 m
    // along it, lies in the middle of the second leg at (250, 400).
    // Grey text, not the dark red of the roads.
    EXPECT_GT(InkAround(map, DPoint(250, 400)), 5);
    EXPECT_EQ(InkAround(map, DPoint(100, 400)), 0) << "not at the middle vertex";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The information tool on a map of bare shapes, which has no theme besides its geometry, explains the clicked field
// on the Value Info page, as it does for a map of values.
TEST_F(LayerJourneysTest, TheInformationToolExplainsTheClickedShapeOfAMapWithoutValues) {
    Start();
    KelControl* map = OpenMap("Fields/Shape");
    ASSERT_TRUE(map && map->View());
    m_Window->SetDetailPagesVisible(true);
    ClickTool(map, "sbInfo");
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(700, 700)));
    DrawAll();
    RunIdle();
    ASSERT_EQ(LayerOf(map).GetFocusElement(), std::optional<UInt32>(1));
    EXPECT_EQ(m_Window->Details()->ActivePage(), PageKind::ValueInfo) << "no view action came from the map";
    const QString page = m_Window->Details()->Browser()->toPlainText();
    EXPECT_TRUE(page.contains("/Fields/Shape")) << page.toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerJourneysTest, AFieldMapShowsItsFocusAndSelectionAndTheScaleBarReadsFiftyMetres) {
    Start();
    KelControl* map = OpenMap("Fields/Shape");
    ASSERT_TRUE(map && map->View());
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    const QColor selected = QColor::fromRgb(ToArgb(GetSelectionColor()));
    // The information tool makes the clicked field the focus, filled in the highlight colour.
    ClickTool(map, "sbInfo");
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(250, 250)));
    DrawAll();
    EXPECT_EQ(LayerOf(map).GetFocusElement(), std::optional<UInt32>(0));
    EXPECT_EQ(Pixel(map, At(map, DPoint(250, 250))), highlight);
    // The selection tool fills the other one in the selection colour.
    ClickTool(map, "sbSelectObject");
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(700, 700)));
    DrawAll();
    EXPECT_EQ(Pixel(map, At(map, DPoint(700, 700))), selected);
    SavePicture(map, "fields");

    // Zoom in with the wheel until the ticks of the scale bar are 50 m apart; every label fits its box.
    ViewPort& port = PortOf(map);
    const UnitMetric* metric = port.GetWorldCrdUnit()->GetMetric();
    ASSERT_TRUE(metric);
    ScaleBarTicks ticks;
    for (int notch = 0; notch < 30; ++notch) {
        ticks = ComputeScaleBarTicks(std::abs(port.Scale()), metric);
        if (ticks.tickValue == 50 && ticks.unitName == "m")
            break;
        QWheelEvent wheel(QPointF(At(map, DPoint(250, 250))), QPointF(map->mapToGlobal(At(map, DPoint(250, 250)))),
                          QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(map, &wheel);
        DrawAll();
    }
    ASSERT_EQ(ticks.tickValue, 50);
    ASSERT_EQ(ticks.unitName, QStringLiteral("m"));
    SavePicture(map, "fields-50m");
    const QRect bar = port.GetScaleBar().GetAbsDeviceRect();
    int ink = 0;
    for (int y = bar.top(); y <= bar.bottom(); ++y)
        for (int x = bar.left(); x <= bar.right(); ++x)
            ink += Pixel(map, QPoint(x, y)) == QColor(Qt::black);
    EXPECT_GT(ink, 20) << "the bar shows";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerJourneysTest, APolygonWithAHoleIsOutlinedAsTwoRingsWithoutTheBridge) {
    Start();
    // One park: the outer ring, a bridge from its corner (100, 100) to the hole's corner (400, 400), the hole and
    // the bridge back.
    KelControl* map = OpenMap("Parks/Shape");
    ASSERT_TRUE(map && map->View());
    SavePicture(map, "park-with-hole");
    EXPECT_GT(OutlineNear(map, DPoint(100, 500)), 0) << "the outer ring";
    EXPECT_GT(OutlineNear(map, DPoint(400, 500)), 0) << "the hole";
    EXPECT_GT(OutlineNear(map, DPoint(500, 600)), 0) << "the hole's last side";
    EXPECT_EQ(OutlineNear(map, DPoint(250, 250)), 0) << "the bridge";
    EXPECT_EQ(OutlineNear(map, DPoint(325, 325)), 0) << "the bridge";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerJourneysTest, OutlinesAreDrawnOverTheFillsOfAllPolygons) {
    Start();
    // The second square covers a corner of the first: the first one's outline shows across the second's fill.
    KelControl* map = OpenMap("Overlaps/Value");
    ASSERT_TRUE(map && map->View());
    SavePicture(map, "overlaps");
    const Classification& classes = LayerOf(map).GetActiveTheme()->GetClassification();
    EXPECT_EQ(Pixel(map, At(map, DPoint(450, 450))), QColor::fromRgb(ToArgb(classes.ColorOf(1))))
        << "the second is filled over the first";
    EXPECT_GT(OutlineNear(map, DPoint(400, 500)), 0) << "the first one's side inside the second";
    EXPECT_GT(OutlineNear(map, DPoint(500, 400)), 0);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerJourneysTest, APolygonUnderAPixelAcrossIsOutlinedButNotLabelled) {
    Start();
    KelControl* map = OpenMap("Slivers/Name");
    ASSERT_TRUE(map && map->View());
    SavePicture(map, "slivers");
    // Grey text, not the blue of the outlines.
    EXPECT_GT(InkAround(map, DPoint(500, 250)), 5) << "a square's label";
    EXPECT_EQ(InkAround(map, DPoint(500, 500)), 0) << "the sliver, a tenth of a metre across, has none";
    const QColor outline = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultOutlineColor));
    EXPECT_EQ(Pixel(map, At(map, DPoint(500, 500))), outline) << "but it is outlined";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerJourneysTest, TheFocusFieldShowsOnlyWhileItsLayerIsTheActiveOne) {
    Start();
    KelControl* map = OpenMap("Fields/Shape");
    ASSERT_TRUE(map && map->View());
    DropItem(map, "Towns/D"); // the towns on top, the active layer now
    LayerSet& layers = PortOf(map).GetLayerSet();
    ASSERT_EQ(layers.NrEntries(), 2u);
    GraphicLayer* fields = layers.GetLayer(0);
    GraphicLayer* towns = layers.GetLayer(1);
    // A click on a layer's caption in the legend makes it the active layer.
    auto clickLegendEntry = [&](GraphicLayer* layer) {
        LayerControlSet& legend = LegendOf(map);
        for (SizeT i = 0; i < legend.NrEntries(); ++i)
            if (auto* entry = dynamic_cast<LayerControl*>(legend.GetEntry(i)); entry && entry->GetLayer() == layer) {
                QTest::mouseClick(map, Qt::LeftButton, {}, entry->GetAbsDeviceRect().topLeft() + QPoint(20, 6));
                DrawAll();
                return;
            }
        ADD_FAILURE() << "no legend entry for the layer";
    };
    clickLegendEntry(fields);
    ASSERT_TRUE(fields->IsActive());
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    ClickTool(map, "sbInfo");
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(250, 250)));
    DrawAll();
    ASSERT_EQ(fields->GetFocusElement(), std::optional<UInt32>(0));
    EXPECT_EQ(Pixel(map, At(map, DPoint(250, 250))), highlight);
    clickLegendEntry(towns);
    ASSERT_TRUE(towns->IsActive());
    SavePicture(map, "focus-of-inactive-layer");
    EXPECT_NE(Pixel(map, At(map, DPoint(250, 250))), highlight) << "the field keeps its focus but does not show it";
    clickLegendEntry(fields);
    EXPECT_EQ(Pixel(map, At(map, DPoint(250, 250))), highlight);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerJourneysTest, MapsOfTwoDomainsOfOneNameKeepTheirOwnSelectionAndFocus) {
    Start();
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    const QColor selected = QColor::fromRgb(ToArgb(GetSelectionColor()));
    KelControl* a = OpenMap("A/Zones/Shape");
    ASSERT_TRUE(a && a->View());
    ClickTool(a, "sbSelectObject");
    QTest::mouseClick(a, Qt::LeftButton, {}, At(a, DPoint(250, 250)));
    DrawAll();
    ClickTool(a, "sbInfo");
    QTest::mouseClick(a, Qt::LeftButton, {}, At(a, DPoint(700, 700)));
    DrawAll();
    EXPECT_EQ(Pixel(a, At(a, DPoint(250, 250))), selected);
    EXPECT_EQ(Pixel(a, At(a, DPoint(700, 700))), highlight);

    // B's zones have the same name but are other entities: none of A's marks shows on them.
    KelControl* b = OpenMap("B/Zones/Shape");
    ASSERT_TRUE(b && b->View());
    SavePicture(b, "zones-of-b");
    EXPECT_NE(Pixel(b, At(b, DPoint(250, 250))), selected);
    EXPECT_NE(Pixel(b, At(b, DPoint(700, 700))), highlight);
    EXPECT_EQ(LayerOf(b).GetFocusElement(), std::nullopt);
    // A selection in B leaves A's as it was.
    ClickTool(b, "sbSelectObject");
    QTest::mouseClick(b, Qt::LeftButton, {}, At(b, DPoint(700, 700)));
    DrawAll();
    EXPECT_EQ(ReadSelection(LayerOf(b).GetSelectionAttr(false), 2), (std::vector<bool>{false, true}));
    EXPECT_EQ(ReadSelection(LayerOf(a).GetSelectionAttr(false), 2), (std::vector<bool>{true, false}));
    EXPECT_EQ(Pixel(a, At(a, DPoint(250, 250))), selected);
    // Each is kept at the place of its domain in the desktop's view data.
    auto endsWith = [](const AbstrDataItem* item, const std::string& tail) {
        const std::string name = item ? item->GetFullName().GetStr() : "";
        return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_TRUE(endsWith(LayerOf(a).GetSelectionAttr(false), "/ViewData/A/Zones/Selected"));
    EXPECT_TRUE(endsWith(LayerOf(b).GetSelectionAttr(false), "/ViewData/B/Zones/Selected"));
    // Zones that stem from A's share A's selection and focus.
    KelControl* c = OpenMap("C/Zones/Shape");
    ASSERT_TRUE(c && c->View());
    EXPECT_EQ(LayerOf(c).GetSelectionAttr(false), LayerOf(a).GetSelectionAttr(false));
    EXPECT_EQ(Pixel(c, At(c, DPoint(250, 250))), selected);
    EXPECT_EQ(Pixel(c, At(c, DPoint(700, 700))), highlight);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerJourneysTest, AMapTakesTheClassificationThatItsAttributesCdfNames) {
    Start();
    // Heights 25, 5 and 15 fall in the classes "high", "low" and "middle" of the breaks 0, 10 and 20, whose class
    // unit has red, blue and yellow.
    const QColor red(255, 0, 0), blue(0, 0, 255), yellow(255, 255, 0);
    for (const char* path : {"Plots/H", "Plots/HFromRoot", "Plots/HInt64", "Plots/HUInt64", "Plots/HFloat32"}) {
        SCOPED_TRACE(path);
        KelControl* map = OpenMap(path);
        ASSERT_TRUE(map && map->View());
        SavePicture(map, (std::string("plots-") + (path + 6)).c_str());
        EXPECT_EQ(Pixel(map, At(map, DPoint(200, 200))), yellow);
        EXPECT_EQ(Pixel(map, At(map, DPoint(200, 500))), red);
        EXPECT_EQ(Pixel(map, At(map, DPoint(200, 800))), blue);
        // The legend shows the class unit's labels.
        const Theme* theme = LayerOf(map).GetActiveTheme();
        ASSERT_TRUE(theme);
        EXPECT_EQ(theme->GetClassification().labels, (std::vector<QString>{"low", "middle", "high"}));
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerJourneysTest, ATruthValueMapGivesFalseAndTrueADefaultColourEach) {
    Start();
    KelControl* map = OpenMap("Plots/Tall");
    ASSERT_TRUE(map && map->View());
    SavePicture(map, "plots-tall");
    // No classes of ranges: a colour for each of the two values, in the order of the default colours, labelled
    // with the numbers of the values.
    const Theme* theme = LayerOf(map).GetActiveTheme();
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->GetClassification().labels, (std::vector<QString>{"0", "1"}));
    const std::vector<StoredColor> defaults = CreateDefaultPalette(2, false);
    EXPECT_EQ(Pixel(map, At(map, DPoint(200, 200))), QColor::fromRgb(ToArgb(defaults[1]))) << "25 is tall";
    EXPECT_EQ(Pixel(map, At(map, DPoint(200, 500))), QColor::fromRgb(ToArgb(defaults[0]))) << "5 is not";
    EXPECT_EQ(Pixel(map, At(map, DPoint(200, 800))), QColor::fromRgb(ToArgb(defaults[1])));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerJourneysTest, FeaturesReachedThroughTheKeysOfAnotherEntityAreDrawnSelectedAndLabelledByTheirEntity) {
    Start();
    // Parcel 0 (the square at 100 to 400) belongs to entity 1, parcel 1 (500 to 900) to entity 0: the parcels name
    // their farm, each estate names its parcel.
    for (const char* entities : {"Farms", "Estates"}) {
        SCOPED_TRACE(entities);
        const std::string yield = std::string(entities) + "/Yield";
        KelControl* map = OpenMap(yield.c_str());
        ASSERT_TRUE(map && map->View()) << Failures();
        auto& layer = static_cast<FeatureLayer&>(LayerOf(map));
        ASSERT_TRUE(layer.HasEntityKeys());
        EXPECT_EQ(layer.GetEntityDomain(), static_cast<const AbstrUnit*>(static_cast<const TreeItem*>(Item(entities))));
        const Theme* theme = layer.GetActiveTheme();
        ASSERT_TRUE(theme);
        const Classification& classes = theme->GetClassification();
        ASSERT_EQ(classes.breaks, (std::vector<Float64>{10, 20}));
        const QColor low = QColor::fromRgb(ToArgb(classes.ColorOf(0)));
        const QColor high = QColor::fromRgb(ToArgb(classes.ColorOf(1)));
        ASSERT_NE(low, high);
        EXPECT_EQ(Pixel(map, At(map, DPoint(200, 200))), high) << "parcel 0 shows the yield of entity 1";
        EXPECT_EQ(Pixel(map, At(map, DPoint(600, 600))), low);
        // A click on a parcel selects its entity; both of its features would show it.
        ClickTool(map, "sbSelectObject");
        QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(200, 200)));
        DrawAll();
        EXPECT_EQ(ReadSelection(layer.GetSelectionAttr(false), 2), (std::vector<bool>{false, true}));
        const QColor selected = QColor::fromRgb(ToArgb(GetSelectionColor()));
        EXPECT_EQ(Pixel(map, At(map, DPoint(200, 200))), selected);
        EXPECT_EQ(Pixel(map, At(map, DPoint(600, 600))), low);
        // The information tool focuses the entity.
        ClickTool(map, "sbInfo");
        QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(600, 600)));
        DrawAll();
        EXPECT_EQ(layer.GetFocusElement(), std::optional<UInt32>(0));
        // The entities' names label their parcels: black text on the focused parcel.
        auto blackAround = [&](DPoint world) {
            const QPoint c = At(map, world);
            int n = 0;
            for (int y = c.y() - 6; y <= c.y() + 6; ++y)
                for (int x = c.x() - 20; x <= c.x() + 20; ++x)
                    n += Pixel(map, QPoint(x, y)).lightness() < 40;
            return n;
        };
        EXPECT_EQ(blackAround(DPoint(700, 700)), 0);
        DropItem(map, (std::string(entities) + "/Name").c_str());
        ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 1u) << "the names label the layer that is there";
        SavePicture(map, (std::string("parcels-of-") + entities).c_str());
        EXPECT_GT(blackAround(DPoint(700, 700)), 5);
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerJourneysTest, FeaturesReachedThroughTheKeysOfAnotherEntityTakeTheirEntitysPenWidthAndLabelSize) {
    Start();
    // Parcel 0 (100 to 400) belongs to manor 1, whose edge is 12 pixels wide; parcel 1 (500 to 900) to manor 0, of
    // a one-pixel edge.
    KelControl* map = OpenMap("Manors/Yield");
    ASSERT_TRUE(map && map->View()) << Failures();
    auto& layer = static_cast<FeatureLayer&>(LayerOf(map));
    ASSERT_TRUE(layer.HasEntityKeys());
    ASSERT_TRUE(layer.GetEnabledTheme(AspectNr::PenWidth));
    SavePicture(map, "pens-of-manors");
    // The outline pixels on a row from outside up to the right edge of a parcel: the outer half of its pen, as the
    // fill inside may have the outline's colour. The rings do not come back to their first corner, so their left
    // edges are not outlined.
    auto edgeWidth = [&](DPoint onEdge) {
        const QColor outline = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultOutlineColor));
        const QPoint c = At(map, onEdge);
        int n = 0;
        for (int x = c.x(); x <= c.x() + 15; ++x)
            n += Pixel(map, QPoint(x, c.y())) == outline;
        return n;
    };
    EXPECT_GE(edgeWidth(DPoint(250, 400)), 5) << "parcel 0 has the wide edge of manor 1";
    EXPECT_LE(edgeWidth(DPoint(700, 900)), 2) << "parcel 1 has the thin edge of manor 0";
    // So do the sizes of their labels: the large name on parcel 0 covers more than the small one on parcel 1.
    DropItem(map, "Manors/Name");
    ASSERT_TRUE(layer.GetEnabledTheme(AspectNr::LabelSize));
    SavePicture(map, "labels-of-manors");
    EXPECT_GT(InkAround(map, DPoint(250, 250)), 3 * InkAround(map, DPoint(700, 700)));
    EXPECT_GT(InkAround(map, DPoint(250, 250)), 20);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerJourneysTest, AClickedLegendEntryTakesTheKeysAndTheMapKeepsThoseThatTheLegendDoesNotUse) {
    Start();
    KelControl* map = OpenMap("Plots/H");
    ASSERT_TRUE(map && map->View());
    for (const char* path : {"Plots/HFromRoot", "Plots/HInt64", "Plots/HUInt64", "Plots/HFloat32", "Plots/Tall"})
        DropItem(map, path);
    auto* view = static_cast<GraphDataView*>(map->View());
    ScrollPort& pane = view->GetMapControl().GetLegendPane();
    LayerControlSet& legend = view->GetMapControl().GetLegend();
    auto overflows = [&] { return legend.PreferredExtent(Qt::Vertical) > pane.GetSize().height(); };
    if (!overflows() && map->parentWidget()) {
        map->parentWidget()->resize(map->parentWidget()->width(), 180);
        DrawAll();
    }
    ASSERT_TRUE(overflows()) << "the legend is taller than its pane " << legend.GetSize().height() << " "
                             << pane.GetSize().height() << " " << legend.PreferredExtent(Qt::Vertical) << " "
                             << legend.NrEntries() << " " << map->height();
    ASSERT_GE(legend.NrEntries(), 2u);
    auto entryOf = [&](SizeT i) { return static_cast<LayerControl*>(legend.GetEntry(i)); };
    auto holds = [](const GraphicObject* outer, const GraphicObject* o) {
        for (; o; o = o->GetOwner())
            if (o == outer)
                return true;
        return false;
    };
    QTest::mouseClick(map, Qt::LeftButton, {}, entryOf(1)->GetAbsDeviceRect().topLeft() + QPoint(20, 6));
    DrawAll();
    EXPECT_TRUE(holds(entryOf(1), view->CurrentActiveObject())) << "the clicked entry is the active object";
    EXPECT_TRUE(entryOf(1)->GetLayer()->IsActive());
    // Ctrl+End belongs to the legend's pane, which scrolls to the legend's end; the arrows still move the map.
    const auto roi = PortOf(map).GetROI();
    QTest::keyClick(map, Qt::Key_End, Qt::ControlModifier);
    DrawAll();
    EXPECT_GT(pane.GetOffset().y(), 0);
    EXPECT_EQ(PortOf(map).GetROI(), roi);
    QTest::keyClick(map, Qt::Key_Down);
    DrawAll();
    EXPECT_NE(PortOf(map).GetROI(), roi) << "the map pans";
    QTest::keyClick(map, Qt::Key_Home, Qt::ControlModifier);
    DrawAll();
    EXPECT_EQ(pane.GetOffset().y(), 0);
    // Another entry takes over; the first one is no longer active.
    QTest::mouseClick(map, Qt::LeftButton, {}, entryOf(0)->GetAbsDeviceRect().topLeft() + QPoint(20, 6));
    DrawAll();
    EXPECT_TRUE(holds(entryOf(0), view->CurrentActiveObject()));
    EXPECT_FALSE(entryOf(1)->IsActive());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
