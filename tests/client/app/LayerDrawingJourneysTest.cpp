// Layers and their legend driven through the main window as a user does: where an entry of a group of the legend
// puts its layer when it is dropped beside the entries, a layer shown again with its symbols, and a large layer
// drawn in slices of the idle time, and which of the points on one spot a click selects.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/themes/Selection.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const std::string DrawingModel = std::string(R"kel(container ldModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})", DialogData = "Sites/Size;Wells/Depth";
)kel") + SitesAndWells + R"kel(  unit<UInt32> Posts: nrofrows = 4;
  unit<UInt32> TiledPosts: Expr = "TiledUnit(convert(2, Posts))", DialogType = "map", DialogData = "At" {
    attribute<World> At: [{100, 100}, {100, 100}, {100, 100}, {800, 800}];
  }
  unit<UInt32> Many: nrofrows = 250000, DialogType = "map", DialogData = "At" {
    attribute<World> At: Expr = "point(Float64(id(Many) / 500) * 2.0, Float64(id(Many) % 500) * 2.0, World)";
  }
}
)kel";
// clang-format on

class LayerDrawingJourneysTest : public MapJourneyTest {
protected:
    void Start() { ASSERT_TRUE(OpenMapWorkbench("ldModel.kel", DrawingModel)) << Failures(); }
};

// The wells' entry in the legend of the background group, taken by its caption and let go over the map, beside
// every entry: the wells leave the group and go last in the map's layers, drawn on top of the towns, and the legend
// lists them first.
TEST_F(LayerDrawingJourneysTest, AnEntryOfTheBackgroundGroupDroppedOnTheMapGoesOnTopOfEverything) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    LayerSet& layers = PortOf(map).GetLayerSet();
    ASSERT_EQ(Order(layers).join(';'), "Background(Size,Depth);At");
    ASSERT_NO_FATAL_FAILURE(DragTheWellsOutOfTheirGroup(map));
    LayerControlSet& legend = LegendOf(map);
    EXPECT_EQ(Order(layers).join(';'), "Background(Size);At;Depth");
    ASSERT_GE(legend.NrEntries(), 1u);
    auto* first = dynamic_cast<LayerControl*>(legend.GetEntry(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetLayer()->GetCaption(), "Depth") << "the legend lists the wells first";
    // The wells are stored with the map's layers now, after the towns.
    const TreeItem* contents = PortOf(map).GetContext()->GetSubTreeItemByID(TokenID(ViewPort::c_ContentsName));
    ASSERT_TRUE(contents);
    QStringList stored;
    for (const TreeItem* sub = contents->GetFirstSubItem(); sub; sub = sub->GetNextItem())
        stored << QString::fromUtf8(sub->GetName());
    EXPECT_EQ(stored.size(), 3) << stored.join(',').toStdString();
    EXPECT_EQ(stored.last(), QString::fromUtf8(first->GetLayer()->GetContext()->GetName()));
}

// The towns' symbols switched off through "Select SubLayer(s)", the towns hidden by a double click on their entry,
// and their symbols switched on again: the towns show again, with their symbols.
TEST_F(LayerDrawingJourneysTest, SwitchingOnTheSymbolsOfAHiddenLayerShowsTheLayer) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    auto* towns = dynamic_cast<LayerControl*>(LegendOf(map).GetEntry(0));
    ASSERT_TRUE(towns);
    GraphicLayer& layer = *towns->GetLayer();
    const DPoint middleTown(500, 500);
    const QColor symbol = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultSymbolColor));
    auto symbolPixels = [&] { return PixelsAround(map, middleTown, 4, 4, [&](QColor p) { return p == symbol; }); };
    ASSERT_GT(symbolPixels(), 0);
    auto switchSymbols = [&] {
        ChooseInNextPopup({"Select SubLayer(s)", "Symbol", "Visible"});
        RightClick(map, towns->CaptionRect().center());
        DrawAll();
    };
    switchSymbols();
    ASSERT_TRUE(layer.IsGroupHidden(AspectGroup::Symbol));
    EXPECT_EQ(symbolPixels(), 0);
    QTest::mouseDClick(map, Qt::LeftButton, {}, towns->CaptionRect().center());
    DrawAll();
    ASSERT_FALSE(layer.IsVisible());
    switchSymbols();
    EXPECT_FALSE(layer.IsGroupHidden(AspectGroup::Symbol));
    EXPECT_EQ(ReadParam<Bool>(layer.GetContext(), "Symbol"), std::optional<Bool>(Bool(false)));
    EXPECT_TRUE(layer.IsVisible());
    EXPECT_GT(symbolPixels(), 0) << "the towns show again";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A map of a quarter million points, calculated before: the window gives the drawing slices of its idle time and
// takes input in between, instead of drawing all points in one go, and in the end every point shows.
TEST_F(LayerDrawingJourneysTest, AMapOfManyPointsIsDrawnInSlicesOfTheIdleTime) {
    Start();
    ASSERT_EQ(ValuesOf("Many/At", 1), QStringList{"{0, 0}"});
    ClickItem("Many/At");
    const std::size_t before = Windows().size();
    QTest::keyClick(m_Window->TreeView(), Qt::Key_M, Qt::ControlModifier);
    ASSERT_EQ(Windows().size(), before + 1) << Failures();
    EXPECT_GE(PassesUntilIdle(), 2) << "the drawing gave way to the event loop";
    KelControl* map = ActiveFrame();
    ASSERT_TRUE(map && map->View());
    const QColor symbol = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultSymbolColor));
    for (const DPoint at : {DPoint(0, 0), DPoint(500, 500), DPoint(998, 998), DPoint(998, 0)})
        EXPECT_GT(PixelsAround(map, at, 1, 1, [&](QColor p) { return p == symbol; }), 0)
            << at.first << ", " << at.second;
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Three posts stand on one spot, two in the first tile of their domain and one in the second: a click on the spot
// selects the last of the first tile, and every click finds a post, however far from it.
TEST_F(LayerDrawingJourneysTest, OfPostsOnOneSpotAClickSelectsTheLastOfTheFirstTile) {
    Start();
    KelControl* map = OpenMap("TiledPosts/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    ASSERT_EQ(static_cast<const AbstrUnit*>(Item("TiledPosts"))->GetNrTiles(), 2u);
    // The posts lie on top of the background group of their world.
    const LayerSet& layers = PortOf(map).GetLayerSet();
    auto* posts = dynamic_cast<FeatureLayer*>(layers.GetLayer(layers.NrEntries() - 1));
    ASSERT_TRUE(posts);
    ClickTool(map, "sbSelectObject");
    auto clickAt = [&](DPoint world) {
        QTest::mouseClick(map, Qt::LeftButton, {}, At(map, world));
        DrawAll();
        return ReadSelection(posts->GetSelectionAttr(false), 4);
    };
    EXPECT_EQ(clickAt(DPoint(100, 100)), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(clickAt(DPoint(700, 750)), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(clickAt(DPoint(300, 300)), (std::vector<bool>{false, true, false, false})) << "nearer to the spot";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
