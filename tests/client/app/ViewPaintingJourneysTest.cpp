// How a map shows and hides what it holds, and what it draws then, driven through the main window as a user does:
// the legend's double click on a group of background layers and on a layer inside it.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ContextParams.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
/// Towns in the middle of the world, and a "Background" group of sites and wells that every map of the world shows
/// beneath its layers.
const char* const PaintingModel = R"kel(container vpModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})", DialogData = "Sites/Size;Wells/Depth";
  unit<UInt32> Towns: nrofrows = 1 {
    attribute<World> At: [{500, 500}];
  }
  unit<UInt32> Sites: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{300, 700}, {700, 300}];
    attribute<UInt8> Size: [1, 2];
  }
  unit<UInt32> Wells: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{250, 250}, {750, 750}];
    attribute<Float32> Depth: [1.5, 7];
  }
}
)kel";
// clang-format on

class ViewPaintingJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("vpModel.kel", PaintingModel))) << Failures();
        m_Window->resize(1400, 900);
    }
    /// The pixels around a world point that are not the white of the map's background.
    static int InkAt(KelControl* map, DPoint world) {
        return PixelsAround(map, world, 4, 4, [](const QColor& p) { return p != QColor(Qt::white); });
    }
    void DoubleClick(KelControl* map, QPoint at) {
        QTest::mouseDClick(map, Qt::LeftButton, {}, at);
        DrawAll();
    }
};

// The background group and its layers shown and hidden from the legend. Hiding a layer, then the group, and
// showing the group again brings the group back with all its layers, where before the hidden layer stayed hidden;
// a shown layer of a shown group is hidden alone. The map draws what shows, and the layers and the group keep
// their state in their settings.
TEST_F(ViewPaintingJourneysTest, ShowingAGroupFromTheLegendShowsItsHiddenLayers) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    LayerSet& layers = PortOf(map).GetLayerSet();
    ASSERT_EQ(layers.NrEntries(), 2u) << "the background group beneath the towns";
    LayerSet* group = layers.GetGroup(0);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->NrEntries(), 2u);
    GraphicLayer* sites = nullptr;
    GraphicLayer* wells = nullptr;
    for (SizeT i = 0; i != 2; ++i)
        (group->GetLayer(i)->GetCaption() == "Depth" ? wells : sites) = group->GetLayer(i);
    ASSERT_TRUE(sites && wells);

    LayerControlSet& legend = static_cast<GraphDataView*>(map->View())->GetMapControl().GetLegend();
    LayerControlGroup* groupEntry = nullptr;
    for (SizeT i = 0; i < legend.NrEntries(); ++i)
        if (auto* g = dynamic_cast<LayerControlGroup*>(legend.GetEntry(i)))
            groupEntry = g;
    ASSERT_TRUE(groupEntry);
    auto entryOf = [&](const GraphicLayer* layer) -> LayerControl* {
        LayerControlSet& inner = groupEntry->GetLegend();
        for (SizeT i = 0; i < inner.NrEntries(); ++i)
            if (auto* c = dynamic_cast<LayerControl*>(inner.GetEntry(i)); c && c->GetLayer() == layer)
                return c;
        return nullptr;
    };
    ASSERT_TRUE(entryOf(sites) && entryOf(wells));
    auto header = [&] { return groupEntry->GetEntry(0)->GetAbsDeviceRect().topLeft() + QPoint(20, 6); };
    auto caption = [&](const GraphicLayer* layer) { return entryOf(layer)->CaptionRect().topLeft() + QPoint(20, 6); };
    const DPoint site(300, 700), well(250, 250);
    auto stored = [](const GraphicObject* o) { return ReadParam<Bool>(o->GetContext(), "Visible"); };

    ASSERT_GT(InkAt(map, site), 0) << "a site is drawn";
    ASSERT_GT(InkAt(map, well), 0) << "a well is drawn";

    DoubleClick(map, caption(wells));
    ASSERT_FALSE(wells->IsVisible());
    EXPECT_EQ(InkAt(map, well), 0) << "the hidden wells are not drawn";
    DoubleClick(map, header());
    ASSERT_FALSE(group->IsVisible());
    EXPECT_EQ(InkAt(map, site), 0) << "nothing of the hidden group is drawn";

    DoubleClick(map, header());
    SavePicture(map, "group-shown");
    EXPECT_TRUE(group->IsVisible());
    EXPECT_TRUE(sites->IsVisible());
    EXPECT_TRUE(wells->IsVisible()) << "the group comes back with its hidden layer";
    EXPECT_GT(InkAt(map, site), 0);
    EXPECT_GT(InkAt(map, well), 0);
    EXPECT_EQ(stored(wells), std::optional<Bool>(Bool(true)));
    EXPECT_EQ(stored(group), std::optional<Bool>(Bool(true)));

    // A shown layer of a shown group is only hidden itself.
    DoubleClick(map, caption(sites));
    EXPECT_FALSE(sites->IsVisible());
    EXPECT_TRUE(group->IsVisible());
    EXPECT_EQ(InkAt(map, site), 0);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
