// Which items a map takes as the user adds them: the world unit of its first layer decides, by the very unit, and
// the background layers that this unit names come with that first layer.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/map/GraphDataView.h"
#include "viewer/map/Overview.h"

namespace kel::test {
namespace {
// clang-format off
// Two world units alike in all but their name: coordinates of the one are not those of the other. The world unit
// names the sites twice, the added item itself and an item that does not exist.
const char* const UnitsModel = R"kel(container wuModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})",
    DialogData = "Sites/At;Towns/At;Sites/At;NoSuchItem";
  unit<DPoint> Other: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Sites: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{200, 200}, {800, 800}];
  }
  unit<UInt32> Towns: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{300, 300}, {700, 700}];
    attribute<Float64> Size: [3, 7];
  }
  unit<UInt32> Wells: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<Other> At: [{400, 400}, {600, 600}];
  }
}
)kel";
// clang-format on

class MapWorldUnitsJourneysTest : public MapJourneyTest {};

// The first layer brings the background layers that its world unit names: the sites twice make a group
// "Background" beneath the towns, and the overview shows; the towns themselves and a name of nothing are passed over
// without a word. A drop of wells in another world unit, however alike, is refused and the map keeps its layers.
TEST_F(MapWorldUnitsJourneysTest, TheFirstLayerBringsItsBackgroundAndAnotherWorldUnitIsRefused) {
    JourneyTestBase::Start(TracedSettings());
    ASSERT_TRUE(Open(Write("wuModel.kel", UnitsModel))) << Failures();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    const LayerSet& layers = PortOf(map).GetLayerSet();
    ASSERT_EQ(layers.NrEntries(), 2u) << Order(layers).join('|').toStdString();
    const LayerSet* group = layers.GetGroup(0);
    ASSERT_TRUE(group) << "the background comes first, beneath the towns";
    EXPECT_EQ(group->GetCaption(), "Background");
    EXPECT_EQ(group->NrEntries(), 2u);
    ASSERT_TRUE(layers.GetLayer(1));
    EXPECT_EQ(layers.GetLayer(1)->GetCaption(), "At");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();

    auto* view = static_cast<GraphDataView*>(map->View());
    // The overview shows the background too, with the map's region on top.
    EXPECT_TRUE(view->GetMapControl().GetOverview().IsVisible());
    EXPECT_TRUE(view->GetMapControl().GetOverviewRect());
    EXPECT_FALSE(view->CanContain(AsDataItem(Item("Wells/At"))));
    EXPECT_TRUE(view->CanContain(AsDataItem(Item("Towns/Size"))));
    m_Messages.clear();
    DropItem(map, "Wells/At");
    ASSERT_EQ(m_Messages.size(), 1) << Failures();
    EXPECT_TRUE(m_Messages[0].startsWith("Item is incompatible with this view.\n")) << Failures();
    EXPECT_EQ(layers.NrEntries(), 2u);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    m_Complaints.Take(); // the refusal is logged as well
}

} // namespace
} // namespace kel::test
