// trace_back, service_area and connected_parts: the forests of trace-back links and the parts of a network.
#include "operators/OperatorTestSupport.h"
#include "spatial/api/SpatialLoad.h"

using namespace kel;

namespace {

// The undefined UInt32: in a trace-back attribute it marks a node that no link leads to, such as a
// start, and as a link end it stands for no node.
constexpr UInt32 c_None = 0xFFFFFFFF;

class NetworkForestTest : public kel::test::OperatorTest {
protected:
    void SetUp() override {
        KEL_Spa_Load();
        OperatorTest::SetUp();
    }
};

TEST_F(NetworkForestTest, TraceBackTotalsTheValuesBelowEachLink) {
    const AbstrUnit* nodes = Domain("tbNodes", 3);
    const AbstrUnit* links = Domain("tbLinks", 2);
    // Path 0 -a- 1 -b- 2 from start 0; with the ends of the links swapped the totals are the same.
    for (bool swapped : {false, true}) {
        const std::string tag = swapped ? "S" : "N";
        const std::vector<UInt32> a = {0, 1}, b = {1, 2};
        AbstrDataItem* f1 = Attr<UInt32>(("tbF" + tag).c_str(), links, swapped ? b : a, nodes);
        AbstrDataItem* f2 = Attr<UInt32>(("tbS" + tag).c_str(), links, swapped ? a : b, nodes);
        AbstrDataItem* back = Attr<UInt32>(("tbB" + tag).c_str(), nodes, {c_None, 0, 1}, links);
        AbstrDataItem* value = Attr<Int32>(("tbV" + tag).c_str(), nodes, {7, 3, 2});
        // The result has one total per link: link 1 carries node 2's value 2, link 0 carries nodes
        // 1 and 2, so 3 + 2 = 5. The root's 7 lies below no link and is in neither total.
        EXPECT_EQ(Values<Int32>(CallData("trace_back", {f1, f2, back, value})), (std::vector<Int32>{5, 2}));
        // An undefined node value adds nothing.
        AbstrDataItem* undefined = Attr<Int32>(("tbU" + tag).c_str(), nodes, {7, 3, UNDEFINED_VALUE<Int32>()});
        // Link 1 has only the undefined value below it and totals 0, not undefined; link 0 keeps
        // the 3 of node 1.
        EXPECT_EQ(Values<Int32>(CallData("trace_back", {f1, f2, back, undefined})), (std::vector<Int32>{3, 0}));
    }
    // UInt8 totals wrap.
    AbstrDataItem* f1 = Attr<UInt32>("tbWF", links, {0, 1}, nodes);
    AbstrDataItem* f2 = Attr<UInt32>("tbWS", links, {1, 2}, nodes);
    AbstrDataItem* back = Attr<UInt32>("tbWB", nodes, {c_None, 0, 1}, links);
    AbstrDataItem* bytes = Attr<UInt8>("tbWV", nodes, {0, 200, 100});
    // Link 0 carries 200 + 100 = 300, which leaves 300 - 256 = 44 in eight bits.
    EXPECT_EQ(Values<UInt8>(CallData("trace_back", {f1, f2, back, bytes})), (std::vector<UInt8>{44, 100}));
}

TEST_F(NetworkForestTest, ServiceAreasAreTheRootsAndRingsBelongNowhere) {
    // Starts 0 and 3; 1, 2 reached from 0, 4 from 3; 5 and 6 point at each other; 7 was never reached.
    const AbstrUnit* nodes = Domain("saNodes", 8);
    const AbstrUnit* links = Domain("saLinks", 5);
    AbstrDataItem* f1 = Attr<UInt32>("saF", links, {0, 1, 3, 5, 6}, nodes);
    AbstrDataItem* f2 = Attr<UInt32>("saS", links, {1, 2, 4, 6, 5}, nodes);
    // Node 5 is reached over link 4 from node 6, and node 6 over link 3 from node 5, so following
    // the links back never meets a root and both get the undefined value. Node 7 has no link, just
    // like the starts, so it is its own root.
    AbstrDataItem* back = Attr<UInt32>("saB", nodes, {c_None, 0, 1, c_None, 2, 4, 3, c_None}, links);
    EXPECT_EQ(Values<UInt32>(CallData("service_area", {f1, f2, back})),
              (std::vector<UInt32>{0, 0, 0, 3, 3, c_None, c_None, 7}));
}

TEST_F(NetworkForestTest, ConnectedPartsAreNumberedByTheirLowestNode) {
    const AbstrUnit* nodes = Domain("cpNodes", 5);
    const AbstrUnit* links = Domain("cpLinks", 4);
    // 0-1 and 4-3 joined (a self-loop and an undefined end change nothing), 2 alone.
    AbstrDataItem* f1 = Attr<UInt32>("cpF", links, {1, 4, 2, c_None}, nodes);
    AbstrDataItem* f2 = Attr<UInt32>("cpS", links, {0, 3, 2, 2}, nodes);
    TreeItem* parts = Call("connected_parts", {f1, f2});
    EXPECT_EQ(static_cast<AbstrUnit*>(parts)->GetCount(), 3u);
    const auto* partNr = static_cast<const AbstrDataItem*>(parts->GetConstItem(TokenID("PartNr")));
    // The parts are {0, 1}, {2} and {3, 4}; their lowest nodes 0, 2 and 3 give them the numbers 0,
    // 1 and 2.
    EXPECT_EQ(Values<UInt32>(partNr), (std::vector<UInt32>{0, 0, 1, 2, 2}));
    // Arguments over different link domains of the same size are refused.
    AbstrDataItem* other = Attr<UInt32>("cpO", Domain("cpOtherLinks", 4), {0, 0, 0, 0}, nodes);
    EXPECT_NE(kel::test::TextOf([&] {
                  Call("connected_parts", {f1, other});
              }).find("checked_domain"),
              std::string::npos);
}

TEST_F(NetworkForestTest, PathsOfAMillionNodesNeedNoRecursion) {
    const UInt32 n = 1000000;
    const AbstrUnit* nodes = Domain("lpNodes", n);
    const AbstrUnit* links = Domain("lpLinks", n - 1);
    std::vector<UInt32> from(n - 1), to(n - 1), back(n), ones(n, 1);
    for (UInt32 i = 0; i + 1 < n; ++i) {
        from[i] = i;
        to[i] = i + 1;
        // Link i ends at node i + 1, so it is that node's trace-back link; node 0 is left over as
        // the root.
        back[i + 1] = i;
    }
    back[0] = c_None;
    AbstrDataItem* f1 = Attr<UInt32>("lpF", links, from, nodes);
    AbstrDataItem* f2 = Attr<UInt32>("lpS", links, to, nodes);
    AbstrDataItem* tb = Attr<UInt32>("lpB", nodes, back, links);
    // With a one at every node a total counts the nodes below its link: n - 1 for the first link,
    // 1 for the last.
    const auto totals = Values<UInt32>(CallData("trace_back", {f1, f2, tb, Attr<UInt32>("lpV", nodes, ones)}));
    EXPECT_EQ(totals.front(), n - 1);
    EXPECT_EQ(totals.back(), 1u);
    const auto roots = Values<UInt32>(CallData("service_area", {f1, f2, tb}));
    // The last node lies n - 1 links from its root, a depth at which one nested call per link
    // could exhaust the stack.
    EXPECT_EQ(roots.back(), 0u);
    TreeItem* parts = Call("connected_parts", {f1, f2});
    EXPECT_EQ(static_cast<AbstrUnit*>(parts)->GetCount(), 1u);
}

} // namespace
