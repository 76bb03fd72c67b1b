// The map control, its layer sets and the layers' shared behaviour, driven through the main window as a user
// does: the legend's detail button over a group of background layers, the overview that a stored map keeps, the
// layer menu of bare points and the statistics that it shows, the overview rectangle dragged, which points the
// selection tools take at the edges of their figures, and the removal of the background group's layers.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "core/actors/SuspendTrigger.h"
#include "tree/data/DataLocks.h"
#include "tree/items/notify/StateChange.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/Overview.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/themes/Selection.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <vector>

namespace kel::test {
namespace {

// clang-format off
const std::string ControlModel = std::string(R"kel(container mcModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})", DialogData = "Sites/Size;Wells/Depth";
)kel") + SitesAndWells + R"kel(  unit<WPoint> Plane: Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Posts: nrofrows = 5 {
    attribute<Plane> At: [{100, 100}, {65535, 65535}, {300, 300}, {300, 300}, {500, 200}];
  }
}
)kel";
// clang-format on

class MapControlJourneysTest : public MapJourneyTest {
protected:
    /// The model opened with the trace log written, so that its exceptions reach the journey's end.
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("mcModel.kel", ControlModel))) << Failures();
    }
    static MapControl& ControlOf(KelControl* frame) {
        return static_cast<GraphDataView*>(frame->View())->GetMapControl();
    }
    template <typename Layer>
    static std::vector<bool> Selected(const Layer& layer, SizeT n) {
        const AbstrDataItem* selection = layer.GetSelectionAttr(false);
        return selection ? ReadSelection(selection, n) : std::vector<bool>(n, false);
    }
};

// The legend's detail button cycles through the active layer only, none and all layers; "all" opens the palettes
// of the layers in the open "Background" group too, and each layer keeps its state in its settings.
TEST_F(MapControlJourneysTest, TheLegendDetailButtonReachesTheLayersOfTheBackgroundGroup) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View());
    const LayerSet& layers = PortOf(map).GetLayerSet();
    ASSERT_EQ(layers.NrEntries(), 2u) << "the background group beneath the towns";
    const LayerSet* group = layers.GetGroup(0);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetCaption(), QStringLiteral("Background"));
    ASSERT_EQ(group->NrEntries(), 2u);
    ASSERT_TRUE(group->DetailsVisible()) << "a short group starts open";
    for (SizeT i = 0; i != 2; ++i)
        ASSERT_FALSE(group->GetLayer(i)->DetailsVisible()) << "background layers start closed";
    LayerControlSet& legend = ControlOf(map).GetLegend();
    const int closedHeight = legend.PreferredExtent(Qt::Vertical);
    // Active layer only, none, all.
    for (int click = 0; click != 3; ++click) {
        ClickTool(map, "sbPaletteToggle");
        DrawAll();
    }
    for (SizeT i = 0; i != 2; ++i) {
        const GraphicLayer* layer = group->GetLayer(i);
        EXPECT_TRUE(layer->DetailsVisible()) << i;
        EXPECT_EQ(ReadParam<Bool>(layer->GetContext(), "DetailsVisible"), std::optional<Bool>(Bool(true))) << i;
    }
    EXPECT_GT(legend.PreferredExtent(Qt::Vertical), closedHeight) << "the group's palettes show in the legend";
    // Active layer only: the towns are the active layer, the background palettes close again.
    ClickTool(map, "sbPaletteToggle");
    DrawAll();
    for (SizeT i = 0; i != 2; ++i)
        EXPECT_FALSE(group->GetLayer(i)->DetailsVisible()) << i;
    EXPECT_EQ(legend.PreferredExtent(Qt::Vertical), closedHeight);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A map comes back from its desktop with the overview as the user left it: shown, with the background layers and
// the main map's area drawn in it, or hidden by the layout of the map and its legend. The legend is not stored
// and shows again.
TEST_F(MapControlJourneysTest, AStoredMapKeepsItsOverviewAsItWas) {
    Start();
    NewDesktop("Work");
    QApplication::setActiveWindow(m_Window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_Window.get()));
    for (const bool shown : {true, false}) {
        KelControl* map = OpenMap("Towns/At");
        ASSERT_TRUE(map && map->View());
        ASSERT_TRUE(ControlOf(map).GetOverview().IsVisible()) << "the background layers show the overview";
        if (!shown) {
            // Map only, map and legend.
            ClickTool(map, "sbShowToggle");
            ClickTool(map, "sbShowToggle");
            DrawAll();
            ASSERT_FALSE(ControlOf(map).GetOverview().IsVisible());
        }
    }
    OpenDesktop("<Default Desktop>");
    ASSERT_TRUE(Windows().empty());
    OpenDesktop("Work");
    ASSERT_EQ(Windows().size(), 2u) << Failures();
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "overview shown" : "overview hidden");
        KelControl* map = FrameOf(Windows()[shown ? 0 : 1]);
        ASSERT_TRUE(map && map->View());
        DrawAll();
        MapControl& control = ControlOf(map);
        EXPECT_TRUE(control.GetLegendPane().IsVisible());
        EXPECT_EQ(PortOf(map).GetLayerSet().NrEntries(), 2u);
        EXPECT_EQ(control.GetOverview().IsVisible(), shown);
        EXPECT_EQ(control.GetOverview().GetAbsDeviceRect().height() > 0, shown);
        if (!shown)
            continue;
        EXPECT_EQ(control.GetOverview().GetLayerSet().NrEntries(), 3u) << "two background layers and the area";
        ASSERT_TRUE(control.GetOverviewRect());
        const QRectF area = control.GetOverviewRect()->DeviceRect();
        ASSERT_GT(area.width(), 2);
        // The outline is blue, where the tint of the stored region may lie over it.
        const QColor edge = Pixel(map, QPoint(int(area.left()), int(area.center().y())));
        EXPECT_TRUE(edge.blue() > 200 && edge.green() < 40 && edge.red() < 80)
            << "the main map's area is outlined in the overview: " << edge.name().toStdString();
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The overview of a map is made anew each time the map is opened from its desktop, and keeps no class items of its
// own: the desktop holds one set of class items per background layer, that of the main map's layer, however often
// it is opened and saved. Each opening added a copy for the overview's layer, which every save wrote to the
// desktop's file.
TEST_F(MapControlJourneysTest, OpeningAStoredMapAgainAddsNoClassItemsForItsOverview) {
    Start();
    NewDesktop("Work");
    QApplication::setActiveWindow(m_Window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_Window.get()));
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View());
    ASSERT_TRUE(ControlOf(map).GetOverview().IsVisible());
    // The class items of the sites' sizes that the desktop's view data holds.
    auto classItems = [&] {
        QStringList names;
        const KEL_TreeItem* sizes = Item("DesktopRoot/Desktops/Desktop_0/ViewData/Sites/Size");
        for (const KEL_TreeItem* sub = sizes ? KEL_TreeItem_GetFirstSubItem(sizes) : nullptr; sub;
             sub = KEL_TreeItem_GetNextItem(sub))
            names << QString::fromUtf8(KEL_TreeItem_GetName(sub));
        return names;
    };
    const QStringList made = classItems();
    ASSERT_EQ(made.size(), 1) << made.join(',').toStdString();
    for (int again = 0; again != 2; ++again) {
        SCOPED_TRACE(again);
        SaveDesktopAndReopen();
        ASSERT_EQ(Windows().size(), 1u) << Failures();
        ASSERT_TRUE(ControlOf(FrameOf(Windows().front())).GetOverview().IsVisible());
        EXPECT_EQ(classItems(), made);
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The layer menu of points without a theme: their geometry stands for the feature theme, so the menu shows the
// statistics of the geometry and offers it and its parent under "Activate Feature" to make current.
TEST_F(MapControlJourneysTest, TheMenuOfBarePointsOffersTheirGeometryAsTheFeatureTheme) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View());
    LayerControlSet& legend = ControlOf(map).GetLegend();
    const GraphicObject* towns = legend.GetEntry(0);
    ASSERT_TRUE(dynamic_cast<const LayerControl*>(towns));
    const QPoint entry = towns->GetAbsDeviceRect().topLeft() + QPoint(10, 5);
    ChooseInNextPopup({"Show Statistics on At"});
    RightClick(map, entry);
    DrawAll();
    ASSERT_EQ(m_Messages.size(), 1) << Failures();
    EXPECT_TRUE(m_Messages.front().startsWith("Statistics for /Towns/At")) << m_Messages.front().toStdString();
    ChooseInNextPopup({"Activate Feature", "/Towns"});
    RightClick(map, entry);
    DrawAll();
    EXPECT_EQ(m_Window->State().CurrentItem(), Item("Towns"));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// "Show Statistics" of a layer asks for the whole report, calculated to its end: also for values that nothing
// calculated yet while the messages of the views wait, as they do while the layer's menu is open, the message
// shows the numbers and not that the statistics did not complete. Preparing values that nothing else holds raises
// no failed internal check.
TEST_F(MapControlJourneysTest, ShowStatisticsCalculatesTheValuesToTheEndWhileTheViewsWait) {
    JourneyTestBase::Start(TracedSettings());
    ASSERT_TRUE(
        Open(Write("mcStatistics.kel", "container mcStatistics {\n"
                                       "  unit<UInt32> Region: nrofrows = 5000;\n"
                                       "  attribute<Float64> Pop (Region): Expr = \"Float64(id(Region)) * 2.0\";\n"
                                       "}\n")))
        << Failures();
    DrawAll();
    m_Messages.clear();
    ++SuspendTrigger::s_SuspendLevel;
    SuspendTrigger::MarkProgress();
    NotifyStateChange(static_cast<const TreeItem*>(Item("Pop")), NC_ShowStatistics);
    --SuspendTrigger::s_SuspendLevel;
    SuspendTrigger::Resume();
    DrawAll();
    ASSERT_EQ(m_Messages.size(), 1) << Failures();
    const std::string text = m_Messages.front().toStdString();
    EXPECT_EQ(text.find("did not complete"), std::string::npos) << text;
    EXPECT_NE(text.find("\nMaximum  : 9998\nMinimum  : 0\nSum      : 24995000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nNr Nulls : 0\nNr Values: 5000"), std::string::npos) << text;
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Dragging the main map's area in the overview moves the main map once, by the whole drag, at the release.
TEST_F(MapControlJourneysTest, DraggingTheOverviewRectanglePansTheMapOnceAtTheRelease) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View());
    MapControl& control = ControlOf(map);
    ASSERT_TRUE(control.GetOverview().IsVisible());
    ASSERT_TRUE(control.GetOverviewRect());
    ClickTool(map, "sbZoomIn2");
    ViewPort& port = PortOf(map);
    // A click with the zoom tool halves the extent around the point.
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(500, 500)));
    DrawAll();
    ClickTool(map, "sbZoomIn2"); // no tool
    const QRectF rect = control.GetOverviewRect()->DeviceRect();
    ASSERT_GT(rect.width(), 8);
    const QPoint from = rect.center().toPoint();
    const QPoint to = from + QPoint(6, 4);
    const WorldRect before = port.GetROI();
    const Transformation<double> t = control.GetOverview().WorldToDevice();
    QTest::mousePress(map, Qt::LeftButton, {}, from);
    for (const QPoint step : {from + QPoint(2, 1), from + QPoint(4, 3), to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(step), map->mapToGlobal(QPointF(step)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(map, &move);
        DrawAll();
        EXPECT_EQ(port.GetROI(), before) << "the map waits for the release";
    }
    QTest::mouseRelease(map, Qt::LeftButton, {}, to);
    DrawAll();
    const WorldRect after = port.GetROI();
    EXPECT_NEAR(after.first.first - before.first.first, 4 / t.m_Factor.first, 1e-6);
    EXPECT_NEAR(after.first.second - before.first.second, 6 / t.m_Factor.second, 1e-6);
    EXPECT_EQ(map->View()->GetController(), nullptr);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Points of whole-number coordinates at the edges of the selection figures: the rectangle holds its lower edges
// and not its upper ones, the circle's square likewise, a polygon selects none of them, the undefined point
// counts as lying at (-9999, -9999), and of two points at one place a click takes the later one.
TEST_F(MapControlJourneysTest, PointsAtTheEdgesOfTheSelectionFigures) {
    Start();
    KelControl* map = OpenMap("Posts/At");
    ASSERT_TRUE(map && map->View());
    FeatureLayer& posts = LayerOf(map);
    const struct {
        const char* figure;
        std::function<bool()> select;
        std::vector<bool> selected;
    } cases[] = {
        {"rectangle from a point to another",
         [&] {
             return posts.SelectRect({{100, 100}, {300, 300}}, 0);
         },
         {true, false, false, false, false}},
        {"rectangle around the undefined point",
         [&] {
             return posts.SelectRect({{-10000, -10000}, {-9998, -9998}}, 0);
         },
         {false, true, false, false, false}},
        {"circle with a point at its centre plus the radius",
         [&] { return posts.SelectCircle(DPoint(500, 100), 100, 0); },
         {false, false, false, false, false}},
        {"circle with a point at its centre minus the radius",
         [&] { return posts.SelectCircle(DPoint(500, 300), 100, 0); },
         {false, false, false, false, true}},
        {"polygon around every point, adding to the selection",
         [&] {
             return posts.SelectPolygon({{0, 0}, {0, 900}, {900, 900}, {900, 0}}, UInt32(EventID::ShiftKey));
         },
         {false, false, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.figure);
        c.select();
        EXPECT_EQ(Selected(posts, 5), c.selected);
    }
    // Of the two posts at one place, the click takes the one of the higher index.
    ClickTool(map, "sbSelectObject");
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(300, 300)));
    DrawAll();
    EXPECT_EQ(Selected(posts, 5), (std::vector<bool>{false, false, false, true, false}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Removing the active layer of the "Background" group activates the group's last layer; removing its last one
// removes the empty group as well and activates the topmost entry of the map.
TEST_F(MapControlJourneysTest, RemovingTheLastLayerOfTheBackgroundGroupRemovesTheGroup) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View());
    LayerSet& layers = PortOf(map).GetLayerSet();
    LayerSet* group = layers.GetGroup(0);
    ASSERT_TRUE(group && group->NrEntries() == 2u);
    GraphicLayer* towns = layers.GetLayer(1);
    ASSERT_TRUE(towns);
    ASSERT_TRUE(dynamic_cast<LayerControlGroup*>(ControlOf(map).GetLegend().GetEntry(1)));
    // The legend makes its entries anew when the layers change: each look-up starts from the legend.
    auto entryOf = [&](const GraphicLayer* layer) -> GraphicObject* {
        LayerControlSet& legend = ControlOf(map).GetLegend();
        for (SizeT g = 0; g != legend.NrEntries(); ++g)
            if (auto* groupEntry = dynamic_cast<LayerControlGroup*>(legend.GetEntry(g))) {
                LayerControlSet& inner = groupEntry->GetLegend();
                for (SizeT i = 0; i != inner.NrEntries(); ++i)
                    if (auto* control = dynamic_cast<LayerControl*>(inner.GetEntry(i));
                        control && control->GetLayer() == layer)
                        return control;
            }
        return nullptr;
    };
    GraphicLayer* first = group->GetLayer(0);
    GraphicLayer* second = group->GetLayer(1);
    GraphicObject* firstEntry = entryOf(first);
    ASSERT_TRUE(firstEntry);
    QTest::mouseClick(map, Qt::LeftButton, {}, firstEntry->GetAbsDeviceRect().topLeft() + QPoint(10, 5));
    DrawAll();
    ASSERT_EQ(layers.GetActiveLayer(), first) << "a click on its legend entry activates a background layer";
    const QString firstCaption = first->GetCaption();
    ChooseInNextPopup({"&Remove " + firstCaption});
    RightClick(map, firstEntry->GetAbsDeviceRect().topLeft() + QPoint(10, 5));
    DrawAll();
    ASSERT_EQ(layers.GetGroup(0), group);
    ASSERT_EQ(group->NrEntries(), 1u);
    EXPECT_EQ(layers.GetActiveLayer(), second) << "the group's last layer takes over";
    GraphicObject* secondEntry = entryOf(second);
    ASSERT_TRUE(secondEntry);
    ChooseInNextPopup({"&Remove " + second->GetCaption()});
    RightClick(map, secondEntry->GetAbsDeviceRect().topLeft() + QPoint(10, 5));
    DrawAll();
    ASSERT_EQ(layers.NrEntries(), 1u) << "the empty group went too";
    EXPECT_EQ(layers.GetActiveLayer(), towns);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A legend taller than its pane scrolls with a bar along the pane's right edge. The layout of the map alone hides
// the pane, and its bars with it: none stays over the map, where a click would scroll a legend that is not shown.
// The layout with the legend brings the pane back with its bar, inside the pane.
TEST_F(MapControlJourneysTest, TheLegendsScrollBarsGoWithItsPane) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View());
    ASSERT_TRUE(map->parentWidget());
    map->parentWidget()->showNormal();
    map->parentWidget()->resize(600, 140);
    // The map alone, then the map and its legend, without the overview.
    ClickTool(map, "sbShowToggle");
    ClickTool(map, "sbShowToggle");
    DrawAll();
    MapControl& control = ControlOf(map);
    ScrollPort& pane = control.GetLegendPane();
    ASSERT_TRUE(pane.IsVisible() && !control.GetOverview().IsVisible());
    ASSERT_TRUE(pane.ShowsScrollBar(Qt::Vertical))
        << "the legend is taller than its pane: " << control.GetLegend().PreferredExtent(Qt::Vertical) << " in "
        << pane.GetSize().height();
    // The bars that the user sees, in the frame's coordinates.
    auto shownBars = [&] {
        QList<QRect> bars;
        for (const QScrollBar* bar : map->findChildren<QScrollBar*>())
            if (bar->isVisible() && !bar->size().isEmpty())
                bars << QRect(bar->mapTo(map, QPoint(0, 0)), bar->size());
        return bars;
    };
    auto barsLieInThePane = [&] {
        const QList<QRect> bars = shownBars();
        EXPECT_FALSE(bars.isEmpty());
        for (const QRect& bar : bars)
            EXPECT_TRUE(pane.GetAbsDeviceRect().contains(bar)) << "a bar of the pane lies in the pane";
    };
    barsLieInThePane();
    // The map with the overview and the legend, then the map alone.
    ClickTool(map, "sbShowToggle");
    ClickTool(map, "sbShowToggle");
    DrawAll();
    ASSERT_FALSE(pane.IsVisible());
    EXPECT_EQ(PortOf(map).GetAbsDeviceRect().width(), control.GetSize().width()) << "the map takes the width";
    for (const QRect& bar : shownBars())
        ADD_FAILURE() << "a bar of the hidden legend shows at " << bar.x() << "," << bar.y() << " " << bar.width()
                      << "x" << bar.height() << " over the map " << PortOf(map).GetAbsDeviceRect().width() << " wide";
    ClickTool(map, "sbShowToggle"); // the map and its legend again
    DrawAll();
    ASSERT_TRUE(pane.IsVisible() && pane.ShowsScrollBar(Qt::Vertical));
    barsLieInThePane();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
