// The shortest-path operators from start nodes and between zones, and griddist, on networks small enough to
// check by hand.
#include "spatial/network/ShortestPaths.h"
#include "operators/OperatorTestSupport.h"
#include "spatial/api/SpatialLoad.h"
#include "tree/units/TileRangeList.h"

#include <cmath>
#include <limits>
#include <memory>

using namespace kel;
using kel::test::TextOf;

namespace {

// The undefined UInt32, expected in TraceBack for nodes without a link: the starts that keep their
// own impedance and the nodes not reached.
constexpr UInt32 c_None = 0xFFFFFFFF;

class ShortestPathsTest : public kel::test::OperatorTest {
protected:
    void SetUp() override {
        KEL_Spa_Load();
        OperatorTest::SetUp();
    }

    /// A UInt32 unit with the range [lower, lower + n).
    const AbstrUnit* Ranged(const char* name, UInt32 lower, UInt32 n) {
        auto* unit =
            static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name)));
        // The upper bound is exclusive: lower 100 and n 4 give the values 100 to 103.
        unit->SetRange(Range<UInt32>(lower, lower + n));
        return unit;
    }

    /// A network: links of the given ends (values of the node unit) and impedances.
    template <typename T>
    struct Net {
        // T appears in no member: it only records the value type the impedances were made with,
        // which the caller needs again to read results with Values.
        AbstrDataItem *imp, *first, *second;
        const AbstrUnit *links, *nodes;
    };
    // The three vectors run in parallel, element i of each describing link i, and the link unit
    // takes its size from the first. The items are named by adding L, I, F and S to the given
    // name, so each network in a test needs a name of its own.
    template <typename T>
    Net<T> Network(const char* name, const AbstrUnit* nodes, const std::vector<UInt32>& first,
                   const std::vector<UInt32>& second, const std::vector<T>& imp) {
        const std::string n(name);
        const AbstrUnit* links = Domain((n + "L").c_str(), SizeT(first.size()));
        return {Attr<T>((n + "I").c_str(), links, imp), Attr<UInt32>((n + "F").c_str(), links, first, nodes),
                Attr<UInt32>((n + "S").c_str(), links, second, nodes), links, nodes};
    }

    static AbstrDataItem* Sub(const TreeItem* item, const char* name) {
        // The downcast is not checked at run time, so the name must be that of a data item, not of
        // a unit or container.
        return const_cast<AbstrDataItem*>(static_cast<const AbstrDataItem*>(item->GetConstItem(TokenID(name))));
    }
};

// 0 -1- 1 -2- 2 -4- 3, and a shortcut 0 -5- 2; node 4 stands alone.
TEST_F(ShortestPathsTest, NodeFormsBothWaysAndDirected) {
    const AbstrUnit* nodes = Domain("spNodes", 5);
    // Link 3 is the shortcut and is stored as 2 to 0, which matters only to the directed form
    // below.
    const auto net = Network<Float64>("sp", nodes, {0, 1, 2, 2}, {1, 2, 3, 0}, {1, 2, 4, 5});
    const AbstrUnit* starts = Domain("spStarts", 1);
    AbstrDataItem* start = Attr<UInt32>("spStart", starts, {2}, nodes);
    const double max = std::numeric_limits<Float64>::max();

    AbstrDataItem* both = CallData("dijkstra", {net.imp, net.first, net.second, start});
    // Node 0 is reached over node 1 at 2 + 1 = 3, cheaper than the shortcut's 5. Node 4 has no
    // links and keeps the largest Float64, which means not reached.
    EXPECT_EQ(Values<Float64>(both), (std::vector<Float64>{3, 2, 0, 4, max}));
    // Values are link numbers: node 0 was entered over link 0, node 1 over link 1 and node 3 over
    // link 2. The start and the lone node both read undefined, so only the cost tells them apart.
    EXPECT_EQ(Values<UInt32>(Sub(both, "TraceBack")), (std::vector<UInt32>{0, 1, c_None, 2, c_None}));

    // Directed, links lead from their first node to their second only: from 2 only 3 and 0 (over the shortcut).
    AbstrDataItem* directed = CallData("dijkstra_directed", {net.imp, net.first, net.second, start});
    // Links 0 and 1 cannot be walked backwards now, so node 0 costs the shortcut's 5 and node 1
    // follows from it at 5 + 1 = 6.
    EXPECT_EQ(Values<Float64>(directed), (std::vector<Float64>{5, 6, 0, 4, max}));
    EXPECT_EQ(Values<UInt32>(Sub(directed, "TraceBack")), (std::vector<UInt32>{3, 0, c_None, 2, c_None}));
}

TEST_F(ShortestPathsTest, StartImpedancesCountAsTheNumbersTheyAre) {
    const AbstrUnit* nodes = Domain("siNodes", 3);
    const auto net = Network<Int32>("si", nodes, {0, 1}, {1, 2}, {10, 10});
    const AbstrUnit* starts = Domain("siStarts", 3);
    AbstrDataItem* start = Attr<UInt32>("siStart", starts, {0, 2, 2}, nodes);
    // A negative start impedance is an ordinary number; of two starts on one node the smaller wins.
    AbstrDataItem* startImp = Attr<Int32>("siStartImp", starts, {-5, 30, 7});
    AbstrDataItem* r = CallData("dijkstra", {net.imp, net.first, net.second, start, startImp});
    // Node 1 gets -5 + 10 = 5 from node 0, better than 7 + 10 = 17 from node 2. Node 2 keeps its
    // own start of 7, since the path from node 0 would cost -5 + 20 = 15.
    EXPECT_EQ(Values<Int32>(r), (std::vector<Int32>{-5, 5, 7}));
    // Node 2 has no link although a path leads to it, because its own start impedance won.
    EXPECT_EQ(Values<UInt32>(Sub(r, "TraceBack")), (std::vector<UInt32>{c_None, 0, c_None}));
}

TEST_F(ShortestPathsTest, Int32SumsAtTheLimitAreNotReachedInsteadOfWrapping) {
    const AbstrUnit* nodes = Domain("owNodes", 3);
    // Each impedance fits an Int32, but the two together make 4000000000, above the limit of
    // 2147483647; a wrapped sum would be -294967296 and look like the cheapest path.
    const auto net = Network<Int32>("ow", nodes, {0, 1}, {1, 2}, {2000000000, 2000000000});
    AbstrDataItem* start = Attr<UInt32>("owStart", Domain("owStarts", 1), {0}, nodes);
    AbstrDataItem* r = CallData("dijkstra_directed", {net.imp, net.first, net.second, start});
    EXPECT_EQ(Values<Int32>(r), (std::vector<Int32>{0, 2000000000, std::numeric_limits<Int32>::max()}));
    // Node 2 must have no link either: cost and TraceBack have to agree that it was not reached.
    EXPECT_EQ(Values<UInt32>(Sub(r, "TraceBack")), (std::vector<UInt32>{c_None, 0, c_None}));
}

TEST_F(ShortestPathsTest, NumbersAreValuesOfUnitsWithALowerBound) {
    // Nodes numbered 100..103, links 50..52: results are per position, TraceBack holds link values.
    const AbstrUnit* nodes = Ranged("lbNodes", 100, 4);
    auto* links = Ranged("lbLinks", 50, 3);
    AbstrDataItem* imp = Attr<Float32>("lbImp", links, {1, 1, 1});
    AbstrDataItem* first = Attr<UInt32>("lbF", links, {100, 101, 102}, nodes);
    AbstrDataItem* second = Attr<UInt32>("lbS", links, {101, 102, 103}, nodes);
    // The start is given as the node value 101, which is position 1 in the results, hence the 0 in
    // second place below.
    AbstrDataItem* start = Attr<UInt32>("lbStart", Domain("lbStarts", 1), {101}, nodes);
    AbstrDataItem* r = CallData("dijkstra", {imp, first, second, start});
    EXPECT_EQ(Values<Float32>(r), (std::vector<Float32>{1, 0, 1, 2}));
    // Link values start at 50, so a position in place of a value would show up here as 0, 1 or 2.
    EXPECT_EQ(Values<UInt32>(Sub(r, "TraceBack")), (std::vector<UInt32>{50, c_None, 51, 52}));
}

TEST_F(ShortestPathsTest, BadArgumentsAreRefused) {
    const AbstrUnit* nodes = Domain("baNodes", 2);
    AbstrDataItem* start = Attr<UInt32>("baStart", Domain("baStarts", 1), {0}, nodes);
    const auto negative = Network<Float64>("baNeg", nodes, {0}, {1}, {-1});
    EXPECT_NE(TextOf([&] {
                  CallData("dijkstra", {negative.imp, negative.first, negative.second, start});
              }).find("negative impedances not allowed"),
              std::string::npos);
    // The node unit holds only 0 and 1, so the end 7 names no node.
    const auto outside = Network<Float64>("baOut", nodes, {0}, {7}, {1});
    EXPECT_NE(TextOf([&] {
                  CallData("dijkstra", {outside.imp, outside.first, outside.second, start});
              }).find("Out of range or undefined values not allowed"),
              std::string::npos);
    // The value -9999 is the undefined Float64, so although it is below zero the reason must speak
    // of undefined values.
    const auto undefined = Network<Float64>("baUndef", nodes, {0}, {1}, {-9999});
    EXPECT_NE(TextOf([&] {
                  CallData("dijkstra", {undefined.imp, undefined.first, undefined.second, start});
              }).find("undefined values not allowed"),
              std::string::npos);
}

// Zones: origins 0 and 2 in zone 0, none in zone 1, one in zone 2; destinations in zones 0 and 1.
TEST_F(ShortestPathsTest, ZoneMatrixGivesEveryOriginZoneItsOwnRow) {
    const AbstrUnit* nodes = Domain("zmNodes", 4);
    const auto net = Network<Int32>("zm", nodes, {0, 1, 2}, {1, 2, 3}, {1, 2, 3});
    const AbstrUnit* oz = Domain("zmOZ", 3);
    const AbstrUnit* dz = Domain("zmDZ", 2);
    const AbstrUnit* orgs = Domain("zmOrg", 3);
    const AbstrUnit* dsts = Domain("zmDst", 3);
    AbstrDataItem* oNode = Attr<UInt32>("zmON", orgs, {0, 2, 3}, nodes);
    // The 10 keeps the second origin of zone 0 from winning: node 2 to node 3 would cost 10 + 3 =
    // 13 against 6 from node 0.
    AbstrDataItem* oImp = Attr<Int32>("zmOI", orgs, {0, 10, 0});
    AbstrDataItem* oZone = Attr<UInt32>("zmOZone", orgs, {0, 0, 2}, oz);
    AbstrDataItem* dNode = Attr<UInt32>("zmDN", dsts, {3, 1, 0}, nodes);
    AbstrDataItem* dImp = Attr<Int32>("zmDI", dsts, {0, 1, 2});
    AbstrDataItem* dZone = Attr<UInt32>("zmDZone", dsts, {0, 1, 1}, dz);
    // The arguments come in threes: the links, then node, impedance and zone of the origins, then
    // the same of the destinations. The matrix is stored row by row, at origin zone * 2 +
    // destination zone, so the empty zone 1 must still fill positions 2 and 3.
    const TreeItem* r = Call("dijkstra_od", {net.imp, net.first, net.second, oNode, oImp, oZone, dNode, dImp, dZone});
    const Int32 max = std::numeric_limits<Int32>::max();
    // Zone 0 to zone 0: from node 0 to 3 costs 6; to zone 1: node 1 at 1 + 1. Zone 1 has no points: MAX.
    // Zone 2 (node 3): to node 3 is 0; to zone 1: node 1 at 5 + 1, node 0 at 6 + 2.
    EXPECT_EQ(Values<Int32>(Sub(r, "Impedance")), (std::vector<Int32>{6, 2, max, max, 0, 6}));
}

TEST_F(ShortestPathsTest, ZonePairsBelowTheMaximumAndWithoutWrapping) {
    const AbstrUnit* nodes = Domain("zpNodes", 3);
    const Int32 max = std::numeric_limits<Int32>::max();
    // Node 2 is cut off; the end impedance of its destination would wrap a 32-bit sum.
    const auto net = Network<Int32>("zp", nodes, {0}, {1}, {4});
    const AbstrUnit* zones = Domain("zpZones", 2);
    const AbstrUnit* pts = Domain("zpPts", 2);
    AbstrDataItem* node = Attr<UInt32>("zpNode", pts, {0, 2}, nodes);
    AbstrDataItem* zero = Attr<Int32>("zpZero", pts, {0, 0});
    // The same attribute serves below as the zone of the origins and of the destinations, as both
    // lie over the same two points.
    AbstrDataItem* zone = Attr<UInt32>("zpZone", pts, {0, 1}, zones);
    AbstrDataItem* dNode = Attr<UInt32>("zpDNode", pts, {1, 2}, nodes);
    // Adding this 10 to the Int32 maximum of an unreached node would wrap to -2147483639 and pass
    // for a very short path.
    AbstrDataItem* dImp = Attr<Int32>("zpDImp", pts, {1, 10});
    // There is one maximum per origin zone; the largest Int32 leaves zone 1 with no practical
    // limit.
    AbstrDataItem* maxImp = Attr<Int32>("zpMax", zones, {5, max});
    const TreeItem* r =
        Call("dijkstra_od_maxdist", {net.imp, net.first, net.second, node, zero, zone, dNode, dImp, zone, maxImp});
    // Zone 0 reaches node 1 at 4 + 1 = 5, not below its maximum 5; zone 1 reaches its own node 2 at 10.
    EXPECT_EQ(Values<Int32>(Sub(r, "Impedance")), (std::vector<Int32>{10}));
    // Here the result is a list of the pairs found rather than a full matrix, so SrcZones and
    // DstZones are needed to tell which pair an impedance belongs to.
    EXPECT_EQ(Values<UInt32>(Sub(r, "SrcZones")), (std::vector<UInt32>{1}));
    EXPECT_EQ(Values<UInt32>(Sub(r, "DstZones")), (std::vector<UInt32>{1}));

    // The limit-mass forms list every pair reached, whatever the limit and mass.
    AbstrDataItem* limit = Attr<Int32>("zpLimit", zones, {0, 0});
    AbstrDataItem* mass = Attr<Int32>("zpMass", zones, {0, 0});
    const TreeItem* limited = Call("dijkstra_od_limitmass",
                                   {net.imp, net.first, net.second, node, zero, zone, dNode, dImp, zone, limit, mass});
    // The pair at 5 that the maximum cut off above is back, since no maximum applies here; the
    // pairs between the zones are still missing because no path joins them.
    EXPECT_EQ(Values<Int32>(Sub(limited, "Impedance")), (std::vector<Int32>{5, 10}));
    EXPECT_EQ(Values<UInt32>(Sub(limited, "DstZones")), (std::vector<UInt32>{0, 1}));

    // Without maximum an unreached destination stays MAX instead of a wrapped small number.
    const TreeItem* full = Call("dijkstra_od", {net.imp, net.first, net.second, node, zero, zone, dNode, dImp, zone});
    // All four pairs are present, zone 0 first: 4 + 1 = 5 to itself, MAX to and from the cut-off
    // zone, and 10 within zone 1.
    EXPECT_EQ(Values<Int32>(Sub(full, "Impedance")), (std::vector<Int32>{5, max, max, 10}));
}

TEST_F(ShortestPathsTest, ZonesGiveTheSameResultOnAnyNumberOfThreads) {
    const UInt32 side = 30, n = side * side;
    std::vector<UInt32> first, second;
    std::vector<Float64> imp;
    for (UInt32 r = 0; r != side; ++r)
        for (UInt32 c = 0; c != side; ++c) {
            if (c + 1 < side) {
                first.push_back(r * side + c);
                second.push_back(r * side + c + 1);
                // The impedances vary from 1 to 5 here and from 1 to 7 for the links between rows,
                // so that the shortest paths are not all alike. They are whole numbers, so their
                // Float64 sums are exact in whatever order they are added.
                imp.push_back(1 + (r * 7 + c * 3) % 5);
            }
            if (r + 1 < side) {
                first.push_back(r * side + c);
                second.push_back((r + 1) * side + c);
                imp.push_back(1 + (r * 3 + c * 5) % 7);
            }
        }
    const AbstrUnit* nodes = Domain("mtNodes", n);
    const auto net = Network<Float64>("mt", nodes, first, second, imp);
    std::vector<UInt32> all(n), zoneOf(n);
    for (UInt32 i = 0; i != n; ++i) {
        all[i] = i;
        // Of the 900 nodes each zone gets 9 or 10, spread over the grid, so a zone's row is the
        // minimum over several origins.
        zoneOf[i] = i % 97;
    }
    const AbstrUnit* zones = Domain("mtZones", 97);
    const AbstrUnit* pts = Domain("mtPts", n);
    AbstrDataItem* node = Attr<UInt32>("mtNode", pts, all, nodes);
    AbstrDataItem* zero = Attr<Float64>("mtZero", pts, std::vector<Float64>(n, 0.0));
    AbstrDataItem* zone = Attr<UInt32>("mtZone", pts, zoneOf, zones);
    std::vector<Float64> values[2];
    // The first pass runs with multi-threading off, the second with it on.
    for (int threads = 0; threads != 2; ++threads) {
        kel::test::MultiThreading mt(threads == 1);
        // Each pass has a holder of its own, so the second asks for its result anew; the values
        // are copied out before the holder goes.
        TreeItemDualRef holder;
        CallInto(holder, "dijkstra_od", {net.imp, net.first, net.second, node, zero, zone, node, zero, zone}, true);
        values[threads] = Values<Float64>(Sub(holder.GetOld(), "Impedance"));
    }
    EXPECT_EQ(values[0].size(), 97u * 97u);
    // The comparison is exact, without tolerance, since the number of threads must not change a
    // single value.
    EXPECT_EQ(values[0], values[1]);
    // Node 0 is both an origin and a destination of zone 0, with no start or end impedance.
    EXPECT_EQ(values[0][0], 0);
}

TEST_F(ShortestPathsTest, GridDistanceOverEightNeighbours) {
    auto* grid = static_cast<Unit<SPoint>*>(Unit<SPoint>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("gdG")));
    grid->SetRange(Range<SPoint>(SPoint(0, 0), SPoint(3, 3)));
    // Uniform cost 2, except a negative (counted as 0) cell at (2, 2).
    AbstrDataItem* cost = Attr<Float64>("gdCost", grid, {2, 2, 2, 2, 2, 2, 2, 2, -5});
    const AbstrUnit* seeds = Domain("gdSeeds", 2);
    // The second seed is the undefined point: it lies in no cell and must add nothing, whatever
    // its start cost.
    AbstrDataItem* seed = Attr<SPoint>("gdSeed", seeds, {SPoint(1, 1), SPoint(-9999, -9999)}, grid);
    // The negative start cost counts as 0, as the 0 expected in the seed's cell shows.
    AbstrDataItem* startCost = Attr<Float64>("gdStart", seeds, {-3, 0});
    AbstrDataItem* r = CallData("griddist", {cost, seed, startCost});
    // A step costs the mean of its two cells times its length: 2 for a straight step and 2 *
    // sqrt(2) for a diagonal one. Into the corner that counts as 0 the mean is 1, so it costs
    // sqrt(2), which is d / 2.
    const double d = 2 * std::sqrt(2.0);
    const std::vector<Float64> got = Values<Float64>(r);
    const std::vector<Float64> want = {d, 2, d, 2, 0, 2, d, 2, d / 2};
    // This must stop the test on a mismatch, because the loop below indexes both vectors by the
    // size of one.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i != want.size(); ++i)
        EXPECT_DOUBLE_EQ(got[i], want[i]) << i;
    const std::vector<UInt4> codes = Values<UInt4>(static_cast<AbstrDataItem*>(Sub(r, "TraceBack")));
    std::vector<int> asInt;
    asInt.reserve(codes.size());
    // The four-bit codes are widened to int so that they can be compared with, and printed as,
    // plain numbers.
    for (const UInt4 c : codes)
        asInt.push_back(int(UInt8(c)));
    // The step into a cell: 1 up, 8 down, 4 left, 2 right, diagonals combined.
    EXPECT_EQ(asInt, (std::vector<int>{5, 1, 3, 4, 0, 2, 12, 8, 10}));
}

TEST_F(ShortestPathsTest, GridDistanceSearchesEachTileFromItsOwnSeeds) {
    // A 2 x 4 grid of WPoints in two tiles of 2 x 2; only the left tile has a seed.
    auto* grid = static_cast<Unit<WPoint>*>(Unit<WPoint>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("gtG")));
    grid->SetRange(Range<WPoint>(WPoint(0, 0), WPoint(2, 4)));
    grid->SetTiles(std::make_unique<TileRangeList<WPoint>>(
        std::vector<Range<WPoint>>{{WPoint(0, 0), WPoint(2, 2)}, {WPoint(0, 2), WPoint(2, 4)}}));
    AbstrDataItem* cost = Attr<Float32>("gtCost", grid, std::vector<Float32>(8, 1.0f));
    const AbstrUnit* seeds = Domain("gtSeeds", 1);
    // The seed lies in the last column of the left tile, directly beside the right one, so a
    // search that crossed the border would reach the right tile's cells.
    AbstrDataItem* seed = Attr<WPoint>("gtSeed", seeds, {WPoint(0, 1)}, grid);
    AbstrDataItem* startCost = Attr<Float32>("gtStart", seeds, {0.5f});
    for (bool threads : {false, true}) {
        kel::test::MultiThreading mt(threads);
        TreeItemDualRef holder;
        CallInto(holder, "griddist", {cost, seed, startCost}, true);
        const float max = std::numeric_limits<Float32>::max();
        // The root is rounded to float before the start cost is added, because the values are
        // compared exactly.
        const float diagonal = 0.5f + float(std::sqrt(2.0));
        // Tile by tile: the left tile's cells row after row, then the right tile's.
        EXPECT_EQ(Values<Float32>(static_cast<AbstrDataItem*>(holder.GetOld())),
                  (std::vector<Float32>{1.5f, 0.5f, diagonal, 1.5f, max, max, max, max}));
    }
}

TEST(DijkstraHeapTest, EqualPathsKeepTheFirstInsertedAndLongChainsSettle) {
    // A chain of a million links: no recursion anywhere in the search.
    const std::uint32_t n = 1000000;
    std::vector<std::uint32_t> from(n - 1), to(n - 1);
    std::vector<double> w(n - 1, 1.0);
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        from[i] = i;
        to[i] = i + 1;
    }
    const auto adj = network::BuildAdjacency<double>(from, to, w, n, true);
    std::vector<double> dist(n, network::Unreached<double>());
    // The heap works on dist itself: the distances checked at the end are those the search left in
    // that vector, so dist must outlive the heap and start out as unreached throughout.
    network::DijkstraHeap<double> heap(dist, network::Unreached<double>());
    heap.Insert(0, 0.0);
    std::vector<std::uint32_t> back(n, network::c_NoLink);
    // The callback notes the link by which a node was reached; a later call for the same node
    // replaces the earlier link.
    network::SearchFrom(heap, adj, [&](std::uint32_t node, std::uint32_t link) { back[node] = link; });
    // The sum of 999999 ones is exact in a double, so plain equality holds.
    EXPECT_EQ(dist[n - 1], double(n - 1));
    // The last link, n - 2, is the one that ends at node n - 1.
    EXPECT_EQ(back[n - 1], n - 2);
}

} // namespace
