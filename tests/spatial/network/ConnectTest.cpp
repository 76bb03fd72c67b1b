// connect, connect_info and spatialIndex, on a few arcs and points that show the cuts, ties and numbering.
#include "operators/OperatorTestSupport.h"
#include "spatial/api/SpatialLoad.h"
#include "spatial/geometry/BoxQuadTree.h"
#include "spatial/network/NearestSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

using namespace kel;
using kel::test::TextOf;

namespace {

// Checks the network operators on cases small enough to work out by hand, then checks the searches
// beneath them against plain loops that measure everything. The operator tests build arcs, points
// and units under the root of the fixture, call an operator by name and read its result or its sub
// items. The BoxQuadTree tests need no fixture: they build the tree over spans of one point each
// and query it directly. Where several answers are equally near, a test compares distances or
// works out the order of the tree, since an index alone would be ambiguous.
constexpr UInt32 c_None = 0xFFFFFFFF;
const DPoint c_Undefined(-9999, -9999);

class ConnectTest : public kel::test::OperatorTest {
protected:
    void SetUp() override {
        KEL_Spa_Load();
        OperatorTest::SetUp();
    }

    // The upper bound is excluded, so 5 to 8 has the three values 5, 6 and 7. Tests use a lower
    // bound above 0 to tell values of a domain from positions.
    template <typename D>
    Unit<D>* Ranged(const char* name, D lower, D upper) {
        auto* unit = static_cast<Unit<D>*>(Unit<D>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name)));
        unit->SetRange(Range<D>(lower, upper));
        return unit;
    }
    // The cast is unchecked: the name must be that of a data item in the result.
    static const AbstrDataItem* Sub(const TreeItem* item, const char* name) {
        return static_cast<const AbstrDataItem*>(item->GetConstItem(TokenID(name)));
    }
};

TEST_F(ConnectTest, PointSetsGiveTheNearestDestinationAsAValueOfItsDomain) {
    const AbstrUnit* dstDomain = Ranged<UInt32>("cpDst", 5, 8);
    AbstrDataItem* dst = Attr<DPoint>("cpD", dstDomain, {DPoint(0, 0), DPoint(10, 0), DPoint(0, 10)});
    AbstrDataItem* src = Attr<DPoint>("cpS", Domain("cpSrc", 5),
                                      {DPoint(1, 1), DPoint(9, 1), c_Undefined, DPoint(1, 9), DPoint(1000, -1000)});
    // The answer is the domain value, 5 plus the position. An undefined source gives the undefined
    // UInt32. The last source lies far outside the destinations and is still joined: its squared
    // distance to (10, 0) is 1980100, against 2000000 to (0, 0).
    EXPECT_EQ(Values<UInt32>(CallData("connect", {dst, src})), (std::vector<UInt32>{5, 6, c_None, 7, 6}));

    // Two destinations on one spot are refused, although their numbers differ.
    AbstrDataItem* twice = Attr<DPoint>("cpTwice", Domain("cpTwiceD", 2), {DPoint(1, 2), DPoint(1, 2)});
    EXPECT_NE(TextOf([&] {
                  CallData("connect", {twice, src});
              }).find("Multiple destinations with the same location"),
              std::string::npos);
    // Destination points need a UInt32 domain. Arcs do not: the test that cuts a network numbers
    // them in UInt8.
    AbstrDataItem* bytes = Attr<DPoint>("cpBytes", Ranged<UInt8>("cpU8", 0, 2), {DPoint(0, 0), DPoint(1, 1)});
    EXPECT_NE(TextOf([&] {
                  CallData("connect", {bytes, src});
              }).find("DataItem with DomainUnit of type UInt32"),
              std::string::npos);
}

TEST_F(ConnectTest, FloatPointsSearchInSinglePrecision) {
    AbstrDataItem* dst = Attr<FPoint>("cfD", Domain("cfDst", 2), {FPoint(0.1f, 0.1f), FPoint(100.3f, 0.7f)});
    AbstrDataItem* src = Attr<FPoint>("cfS", Domain("cfSrc", 3), {FPoint(0.1f, 0.1f), FPoint(60, 0), FPoint(40, 0)});
    // The first source coincides with destination 0. The halfway point is near x = 50.2, so 60
    // goes to destination 1 and 40 to destination 0.
    EXPECT_EQ(Values<UInt32>(CallData("connect", {dst, src})), (std::vector<UInt32>{0, 1, 0}));
}

TEST_F(ConnectTest, ConnectInfoReportsTheNearestLocation) {
    AbstrDataItem* arcs = Arcs("ciArcs", Domain("ciArcD", 2),
                               {{DPoint(0, 0), DPoint(10, 0), DPoint(10, 10)}, {DPoint(20, 0), DPoint(20, 10)}});
    AbstrDataItem* pts =
        Attr<DPoint>("ciPts", Domain("ciPtD", 4), {DPoint(5, 1), DPoint(12, 5), DPoint(-3, 0), c_Undefined});
    // The holder owns the link to the result, so it stays in scope while info and its sub items
    // are read.
    TreeItemDualRef holder;
    CallInto(holder, "connect_info", {arcs, pts}, true);
    const TreeItem* info = holder.GetOld();
    const double undefinedDist = -9999;
    EXPECT_EQ(Values<Float64>(Sub(info, "dist")), (std::vector<Float64>{1, 2, 3, undefinedDist}));
    EXPECT_EQ(Values<UInt32>(Sub(info, "ArcID")), (std::vector<UInt32>{0, 0, 0, c_None}));
    // Segments are numbered within their arc. Point (12, 5) is 2 away from the second segment of
    // arc 0 and 8 away from arc 1, which gives arc 0 and segment 1.
    EXPECT_EQ(Values<UInt32>(Sub(info, "SegmID")), (std::vector<UInt32>{0, 1, 0, c_None}));
    EXPECT_EQ(Values<DPoint>(Sub(info, "CutPoint")),
              (std::vector<DPoint>{DPoint(5, 0), DPoint(10, 5), DPoint(0, 0), c_Undefined}));
    // Point (-3, 0) is nearest to the first vertex of the arc, an end and not a place inside it,
    // so both flags are 0. An undefined point also gives 0, which is why the flags alone do not
    // tell the two apart.
    EXPECT_EQ(Values<Bool>(Sub(info, "InArc")), (std::vector<Bool>{Bool(1), Bool(1), Bool(0), Bool(0)}));
    EXPECT_EQ(Values<Bool>(Sub(info, "InSegm")), (std::vector<Bool>{Bool(1), Bool(1), Bool(0), Bool(0)}));
}

TEST_F(ConnectTest, ConnectCutsTheNetworkAsItGoes) {
    // Arcs numbered 10 and 11 in a UInt8 domain; arc 11 has no points.
    AbstrDataItem* arcs = Arcs("caArcs", Ranged<UInt8>("caArcD", 10, 12), {{DPoint(0, 0), DPoint(10, 0)}, {}});
    AbstrDataItem* pts = Attr<DPoint>("caPts", Domain("caPtD", 3), {DPoint(5, 1), c_Undefined, DPoint(7, 2)});
    TreeItem* net = Call("connect", {arcs, pts});
    // Two arcs, a connection for each of the two defined points, and a tail for each of the two
    // cuts. The undefined point takes no place.
    EXPECT_EQ(static_cast<AbstrUnit*>(net)->GetCount(), 6u);
    const auto* unionData = Sub(net, "UnionData");
    // The lock must outlive seqs, which refers to the data and does not copy it.
    DataReadLock lock(unionData, true);
    const auto& seqs = debug_valcast<seq_vector<DPoint>>(unionData->GetRefObj())->GetDataRead(c_AllTiles);
    std::vector<std::vector<DPoint>> got;
    for (SizeT i = 0; i != seqs.size(); ++i)
        got.emplace_back(seqs[i].begin(), seqs[i].begin() + seqs[i].size());
    // The second point snaps to the tail that the first one made, and cuts it in turn.
    const std::vector<std::vector<DPoint>> want = {{DPoint(0, 0), DPoint(5, 0)}, {},
                                                   {DPoint(5, 1), DPoint(5, 0)}, {DPoint(7, 2), DPoint(7, 0)},
                                                   {DPoint(5, 0), DPoint(7, 0)}, {DPoint(7, 0), DPoint(10, 0)}};
    // The cut at (5, 0) shortens arc 0 and appends the tail from (5, 0) to (10, 0). The cut at (7,
    // 0) then shortens that tail and appends another. Tails therefore come after the connections,
    // in order of cutting.
    EXPECT_EQ(got, want);
    // A tail keeps the number of the arc it was cut from, even when it was cut from another tail.
    // Connections stem from no arc and get 255, the undefined UInt8.
    EXPECT_EQ(Values<UInt8>(Sub(net, "nr_OrgEntity")), (std::vector<UInt8>{10, 11, 255, 255, 10, 10}));
}

TEST_F(ConnectTest, SpatialIndexCodesPerTileEvenForOneValueBounds) {
    const AbstrUnit* boxes = Domain("siBoxes", 3);
    AbstrDataItem* lower = Attr<DPoint>("siLo", boxes, {DPoint(0, 0), DPoint(4, 4), DPoint(0, 0)});
    AbstrDataItem* upper = Attr<DPoint>("siHi", boxes, {DPoint(1, 1), DPoint(3, 3), DPoint(4, 4)});
    AbstrDataItem* depth = Param<UInt2>("siDepth", UInt2(3));
    // Corners in any order; a box on the low side of a mid line stays in the cell it straddles.
    EXPECT_EQ(Values<UInt8>(CallData("spatialIndex", {lower, upper, depth})), (std::vector<UInt8>{1, 20, 0}));

    // One point as both bounds: it equals the extent and lies in the (high, high) quadrant at every level.
    AbstrDataItem* point = Param<DPoint>("siPoint", DPoint(2, 2));
    AbstrDataItem* depths = Attr<UInt2>("siDepths", boxes, {UInt2(1), UInt2(3), UInt2(0)});
    // The depth limits the descent: one level gives 4, three levels give 4, 20 and 84, and no
    // level gives 0. The three results follow the domain of the depths, as the bounds are single
    // values.
    EXPECT_EQ(Values<UInt8>(CallData("spatialIndex", {point, point, depths})), (std::vector<UInt8>{4, 84, 0}));
    // A single value may stand for both bounds, but not for one of them beside an attribute.
    EXPECT_NE(TextOf([&] {
                  CallData("spatialIndex", {point, upper, depth});
              }).find("required to have the same domain"),
              std::string::npos);
}

TEST_F(ConnectTest, SearchesAgreeWithMeasuringEverything) {
    // Random walks as arcs and random points, some outside the arcs' extent; every search is checked against the
    // distance to every segment and every destination.
    std::uint64_t state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The shift leaves 53 bits, as many as a double holds exactly, so the result is at least 0
        // and below 1. The multiplication above wraps around, which is defined for unsigned
        // numbers.
        return double(state >> 11) / double(1ull << 53);
    };
    std::vector<std::vector<DPoint>> arcs(300);
    for (auto& arc : arcs) {
        DPoint p(next() * 1000, next() * 1000);
        // An arc gets 1 to 6 points; those with a single point have no segment and must be found
        // too.
        for (int k = 0, n = 1 + int(next() * 6); k != n; ++k) {
            arc.push_back(p);
            p = DPoint(p.first + next() * 40 - 20, p.second + next() * 40 - 20);
        }
    }
    std::vector<DPoint> pts(2000), sites(700);
    for (auto& p : pts)
        p = DPoint(next() * 1400 - 200, next() * 1400 - 200);
    for (auto& p : sites)
        p = DPoint(next() * 1000, next() * 1000);
    auto segmentDistance = [](DPoint p, DPoint a, DPoint b) {
        const double ux = b.first - a.first, uy = b.second - a.second;
        const double uu = ux * ux + uy * uy;
        // The place of the foot along the segment, from 0 at a to 1 at b. For p (12, 5), a (10, 0)
        // and b (10, 10) it is 50 / 100 = 0.5, so the distance is 2. With a equal to b there is no
        // direction to divide by, and 0 measures to the point itself.
        double t = uu > 0 ? ((p.first - a.first) * ux + (p.second - a.second) * uy) / uu : 0;
        t = std::clamp(t, 0.0, 1.0);
        return std::hypot(p.first - a.first - t * ux, p.second - a.second - t * uy);
    };

    const AbstrUnit* ptDomain = Domain("rsPtD", SizeT(pts.size()));
    AbstrDataItem* arcItem = Arcs("rsArcs", Domain("rsArcD", SizeT(arcs.size())), arcs);
    AbstrDataItem* ptItem = Attr<DPoint>("rsPts", ptDomain, pts);
    TreeItemDualRef holder;
    CallInto(holder, "connect_info", {arcItem, ptItem}, true);
    const auto dist = Values<Float64>(Sub(holder.GetOld(), "dist"));
    const auto arcId = Values<UInt32>(Sub(holder.GetOld(), "ArcID"));
    for (std::size_t i = 0; i != pts.size(); ++i) {
        double best = std::numeric_limits<double>::max();
        // The last vertex is paired with itself, which adds nothing for longer arcs but measures
        // an arc of one point.
        for (const auto& arc : arcs)
            for (std::size_t k = 0; k != arc.size(); ++k)
                best = std::min(best, segmentDistance(pts[i], arc[k], arc[std::min(k + 1, arc.size() - 1)]));
        ASSERT_NEAR(dist[i], best, 1e-9) << i;
        // Several arcs may be equally near, so the reported arc is checked by its own distance and
        // not by its number.
        const auto& arc = arcs[arcId[i]];
        double own = std::numeric_limits<double>::max();
        for (std::size_t k = 0; k != arc.size(); ++k)
            own = std::min(own, segmentDistance(pts[i], arc[k], arc[std::min(k + 1, arc.size() - 1)]));
        ASSERT_NEAR(own, best, 1e-9) << i;
    }

    AbstrDataItem* siteItem = Attr<DPoint>("rsSites", Domain("rsSiteD", SizeT(sites.size())), sites);
    const auto nearest = Values<UInt32>(CallData("connect", {siteItem, ptItem}));
    for (std::size_t i = 0; i != pts.size(); ++i) {
        double best = std::numeric_limits<double>::max();
        for (const DPoint& s : sites)
            best = std::min(best, std::hypot(pts[i].first - s.first, pts[i].second - s.second));
        // The site domain starts at 0, so its values serve as positions in sites.
        const DPoint& got = sites[nearest[i]];
        ASSERT_DOUBLE_EQ(std::hypot(pts[i].first - got.first, pts[i].second - got.second), best) << i;
    }
}

TEST(BoxQuadTreeTest, EqualPointsStopSplittingAndTheNearestSearchFindsEveryOne) {
    // Twenty equal points and twenty others: no split separates the equal ones.
    std::vector<DPoint> points(40);
    // Points 0 to 19 all lie at (1, 1), the others at (20, 20) up to (39, 39).
    for (std::size_t i = 0; i != points.size(); ++i) {
        const double x = i < 20 ? 1.0 : double(i);
        points[i] = DPoint(x, x);
    }
    // The spans look into points, which must therefore not grow or move while the tree is in use.
    std::vector<std::span<const DPoint>> items;
    for (std::size_t i = 0; i != points.size(); ++i)
        items.push_back(std::span<const DPoint>(points).subspan(i, 1));
    const BoxQuadTree<double> tree(items);
    auto pointOf = [&](std::uint32_t i) { return points[i]; };
    EXPECT_EQ(network::FindNearestPoint<double>(DPoint(30.2, 30.4), tree, pointOf), 30u);
    // Any of the twenty equal points is a right answer, so only the group is checked.
    EXPECT_LT(network::FindNearestPoint<double>(DPoint(0.9, 1.2), tree, pointOf), 20u);
    // A query far outside the root box must still find a point; the distance falls with rising x
    // up to x = 4250, so the last point is nearest.
    EXPECT_EQ(network::FindNearestPoint<double>(DPoint(-500, 9000), tree, pointOf), 39u);
}

TEST(BoxQuadTreeTest, OfEquallyNearPointsTheNearestSearchTakesTheOneTheTreeOffersLast) {
    // Destinations on a grid of whole numbers and queries between them, most of them equally near two or four: the
    // answer is the one of those that a search of everything offers last, however the search bounds itself.
    std::vector<DPoint> points;
    for (int y = 0; y != 30; ++y)
        for (int x = 0; x != 30; ++x)
            points.emplace_back(x * 1.0, y * 1.0);
    std::vector<std::span<const DPoint>> items;
    for (std::size_t i = 0; i != points.size(); ++i)
        items.push_back(std::span<const DPoint>(points).subspan(i, 1));
    const BoxQuadTree<double> tree(items);
    std::vector<std::size_t> offered(points.size());
    // A search with the root box leaves nothing out, so the rank of an item is its place in the
    // order in which the tree offers items. The rank is checked against the number of points
    // before it is used to settle ties.
    BoxQuadTree<double>::BoxSearch all(tree, tree.RootBox());
    std::size_t rank = 0;
    for (std::uint32_t item; (item = all.Next()) != BoxQuadTree<double>::c_None;)
        offered[item] = rank++;
    ASSERT_EQ(rank, points.size());

    auto pointOf = [&](std::uint32_t i) { return points[i]; };
    // Queries run from -1 to 30.5 in steps of a half, past the grid of 0 to 29 on all sides.
    for (int y = -2; y != 62; ++y)
        for (int x = -2; x != 62; ++x) {
            const DPoint q(x * 0.5, y * 0.5);
            double best = std::numeric_limits<double>::max();
            std::uint32_t expected = 0;
            for (std::uint32_t i = 0; i != points.size(); ++i) {
                const double dx = q.first - points[i].first, dy = q.second - points[i].second;
                const double d = dx * dx + dy * dy;
                // Halves and their squares are exact in a double, so equal distances compare
                // equal. For (0.5, 0.5) four points share 0.5, and the one with the highest rank
                // is expected.
                if (d < best || (d == best && offered[i] > offered[expected]))
                    std::tie(best, expected) = std::tuple(d, i);
            }
            ASSERT_EQ(network::FindNearestPoint<double>(q, tree, pointOf), expected) << q.first << ", " << q.second;
        }
}

TEST(BoxQuadTreeTest, TheStepsOfASearchSquareAreThoseOfNextafter) {
    auto check = [](auto x) {
        using T = decltype(x);
        constexpr T high = std::numeric_limits<T>::max();
        // Stepping up from the largest finite value stays there, and from infinity it comes back
        // to that value, as nextafter moves towards its second argument. Equality does not tell
        // 0.0 from -0.0, so the sign of a zero is not checked.
        EXPECT_EQ(network::detail::StepUp(x), std::nextafter(x, high)) << x;
        EXPECT_EQ(network::detail::StepDown(x), std::nextafter(x, -high)) << x;
    };
    for (const double x : {0.0, -0.0, 1.0, -1.0, 1e-310, -1e-310, 12345.678, -9999.0, 1.7e308, -1.7e308,
                           std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        check(x);
        // The float run meets other edges: 1e-310 is a subnormal double but rounds to zero as a
        // float.
        check(float(x));
    }
}

} // namespace
