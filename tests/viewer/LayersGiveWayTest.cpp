// Layers drawn while input waits: the links and symbols of a network and the strips of a grid give way within the
// layer, and the drawing ends as it would have without interruptions.
#include "ViewerTestSupport.h"

#include "viewer/layers/FeatureLayer.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"

#include <cmath>
#include <functional>
#include <string>

namespace kel::test {
namespace {

class LayersGiveWayTest : public ViewerTest {
protected:
    static ViewPort& PortOf(KEL_DataView* view) { return static_cast<GraphDataView*>(view)->GetViewPort(); }
    /// A map of the items drawn in one go and a second one drawn while input always waits: the passes that the
    /// second took. Both must show the same.
    int PassesWhileInputWaits(const std::vector<AbstrDataItem*>& items) {
        KEL_DataView* calm = MapView();
        for (AbstrDataItem* item : items)
            EXPECT_TRUE(VWR_DataView_AddItem(calm, item));
        DrawAll(calm);
        KEL_DataView* busy = MapView();
        for (AbstrDataItem* item : items)
            EXPECT_TRUE(VWR_DataView_AddItem(busy, item));
        int passes = 0;
        {
            WaitingInput waiting;
            passes = DrawAll(busy, 100000);
        }
        EXPECT_TRUE(busy->GetRegionStack().empty());
        EXPECT_EQ(busy->GetImage(), calm->GetImage()) << "as drawn in one go";
        return passes;
    }
};

// 60 nodes on a circle, each joined to every other one in both directions: 3540 links. The drawing asks whether it
// must give way after every 128 links, and after every 64 symbols.
TEST_F(LayersGiveWayTest, TheLinksOfANetworkGiveWayAmongThemselves) {
    constexpr UInt32 nrNodes = 60;
    std::vector<DPoint> at;
    for (UInt32 i = 0; i != nrNodes; ++i) {
        const double angle = 2 * M_PI * i / nrNodes;
        at.emplace_back(50 + 40 * std::sin(angle), 50 + 40 * std::cos(angle));
    }
    AbstrUnit* nodeDomain = Domain("gwNodes", nrNodes);
    std::vector<UInt32> from, to;
    for (UInt32 a = 0; a != nrNodes; ++a)
        for (UInt32 b = 0; b != nrNodes; ++b)
            if (a != b) {
                from.push_back(a);
                to.push_back(b);
            }
    AbstrUnit* linkDomain = Domain("gwLinks", SizeT(from.size()));
    AbstrDataItem* nodes = Points("gwAt", nodeDomain, at);
    const int passes = PassesWhileInputWaits(
        {nodes, Attr<UInt32>("gwF1", linkDomain, from, nodeDomain), Attr<UInt32>("gwF2", linkDomain, to, nodeDomain)});
    EXPECT_GE(passes, 3540 / 128) << "the links gave way";
}

TEST_F(LayersGiveWayTest, ManyPointsGiveWayAmongTheirSymbols) {
    constexpr SizeT n = 4000;
    std::vector<DPoint> at;
    for (SizeT i = 0; i != n; ++i)
        at.emplace_back(10 + double(i / 80) * 1.6, 10 + double(i % 80));
    const int passes = PassesWhileInputWaits({Points("gwManyPoints", Domain("gwManyDomain", n), at)});
    EXPECT_GE(passes, int(n / 64)) << "the symbols gave way";
}

// A grid that fills the map is drawn in strips of 32 image rows; each strip may be the last one of a pass.
TEST_F(LayersGiveWayTest, AGridGivesWayBetweenItsStrips) {
    AbstrUnit* unit = GridUnit("gwGridUnit", 100, 100, 100, 0, 1);
    std::vector<UInt8> cells(10000);
    for (SizeT i = 0; i != cells.size(); ++i)
        cells[i] = UInt8((i / 100 + i % 100) % 7);
    const int passes = PassesWhileInputWaits({Attr<UInt8>("gwGrid", unit, cells)});
    EXPECT_GE(passes, 360 / GridLayer::c_StripHeight) << "the strips gave way";
}

// Parts of the window invalidated again while a drawing pass is half-way, each between two interrupted passes: the
// new parts are drawn first, up to where the pass had come, and the drawing ends as it would have in one go.
TEST_F(LayersGiveWayTest, AreasInvalidatedWhileAPassIsHalfWayEndAsDrawnInOneGo) {
    constexpr SizeT n = 4000;
    std::vector<DPoint> at;
    for (SizeT i = 0; i != n; ++i)
        at.emplace_back(10 + double(i / 80) * 1.6, 10 + double(i % 80));
    AbstrDataItem* points = Points("gwAgainPoints", Domain("gwAgainDomain", n), at);
    KEL_DataView* calm = MapView();
    EXPECT_TRUE(VWR_DataView_AddItem(calm, points));
    DrawAll(calm);
    KEL_DataView* busy = MapView();
    EXPECT_TRUE(VWR_DataView_AddItem(busy, points));
    const QRect areas[] = {{20, 20, 100, 80}, {150, 40, 200, 200}, {0, 0, 60, 360}, {20, 20, 100, 80}};
    int passes = 0;
    {
        WaitingInput waiting;
        for (const QRect& area : areas) {
            for (int i = 0; i != 7; ++i)
                ASSERT_FALSE(VWR_DataView_Update(busy));
            busy->InvalidateRect(area);
            EXPECT_LE(busy->GetRegionStack().size(), 8u);
        }
        passes = DrawAll(busy, 100000);
    }
    EXPECT_GT(passes, 1);
    EXPECT_TRUE(busy->GetRegionStack().empty());
    EXPECT_EQ(busy->GetImage(), calm->GetImage()) << "as drawn in one go";
}

} // namespace
} // namespace kel::test
