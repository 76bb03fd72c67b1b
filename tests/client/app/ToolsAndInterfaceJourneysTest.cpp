// The map's mouse tools when the layer refuses what they ask, driven as a user does: a tool whose action fails
// ends with its failure, so that its rubber band neither follows the mouse afterwards nor acts again.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/map/ViewPort.h"
#include "viewer/scene/DataView.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const RoadsModel = R"kel(container taModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Ends: nrofrows = 4 {
    attribute<World> At: [{100, 100}, {100, 900}, {700, 100}, {700, 900}];
    attribute<Roads> Road: [0, 0, 1, 1];
    attribute<UInt32> Rank: [0, 1, 0, 1];
  }
  unit<UInt32> Roads: nrofrows = 2 {
    attribute<World> Line (arc): Expr = "points2sequence(Ends/At, Ends/Road, Ends/Rank)";
  }
}
)kel";
// clang-format on

class ToolsAndInterfaceJourneysTest : public MapJourneyTest {};

// Selecting by a figure is refused on arcs. The refusal shows once per drag, and the tool ends with it: a move
// of the mouse afterwards draws no rubber band, and the next drag is a fresh tool that fails alone.
TEST_F(ToolsAndInterfaceJourneysTest, AFigureToolEndsWhenItsLayerRefusesIt) {
    Start(TracedSettings());
    ASSERT_TRUE(Open(Write("taModel.kel", RoadsModel))) << Failures();
    KelControl* map = OpenMap("Roads/Line");
    ASSERT_TRUE(map && map->View());
    for (const char* tool : {"sbSelectRect", "sbSelectCircle"}) {
        SCOPED_TRACE(tool);
        ClickTool(map, tool);
        DrawAll();
        // The drag runs from the top left; the mouse rests below and right of its press afterwards.
        const QPoint from = At(map, DPoint(200, 800)), to = At(map, DPoint(500, 500));
        const QPoint rest = At(map, DPoint(800, 300));
        HoverTo(map, rest);
        DrawAll();
        const QImage clean = map->grab().toImage();
        for (int drag = 1; drag <= 2; ++drag) {
            m_Errors.clear();
            Drag(map, from, to);
            DrawAll();
            ASSERT_EQ(m_Errors.size(), 1) << drag << ": " << Failures();
            EXPECT_TRUE(m_Errors.front().contains("on ArcLayer Not Yet Implemented (NYI)")) << Failures();
            EXPECT_EQ(map->View()->GetController(), nullptr) << drag << ": the tool ended with its failure";
            HoverTo(map, to);
            HoverTo(map, rest);
            DrawAll();
            EXPECT_EQ(map->grab().toImage(), clean) << drag << ": no rubber band follows the mouse";
        }
    }
    m_Errors.clear();
    const std::string complaints = m_Complaints.Take();
    EXPECT_NE(complaints.find("Not Yet Implemented (NYI)"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("check failure"), std::string::npos) << complaints;
}

} // namespace
} // namespace kel::test
