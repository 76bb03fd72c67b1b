// point_in_polygon over the value types of the polygon domain, and the box tree behind it.
#include "core/errors/KelException.h"
#include "spatial/geometry/BoxQuadTree.h"
#include "spatial/geometry/PolygonTestSupport.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

using namespace kel;

namespace {

// Locates points in polygons with point_in_polygon and checks which element of the polygon domain
// each point gets, or the undefined value of that domain's type for a miss. Most tests compare
// with values worked out by hand. The others use BoxQuadTree directly, once to see which items it
// offers for a position and once to replay the search point by point as a reference for the tiled,
// multi-threaded operator. What the tests depend on is the order of the points: within a tile, the
// polygon found for one point is tried first for the next.
class PointInPolygonTest : public kel::test::PolygonTest {
protected:
    // The upper bound is exclusive: the range 10 to 16 has the six elements 10 to 15, one per
    // square in the tests below.
    template <typename D>
    Unit<D>* RangedUnit(const char* name, D lower, D upper) {
        auto* unit = static_cast<Unit<D>*>(Unit<D>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name)));
        unit->SetRange(Range<D>(lower, upper));
        return unit;
    }
};

// The corners run counterclockwise from the lower left one, and the first is not repeated; the
// ring closes by itself.
DPolygon Square(double x0, double y0, double size) {
    return {DPoint(x0, y0), DPoint(x0 + size, y0), DPoint(x0 + size, y0 + size), DPoint(x0, y0 + size)};
}

} // namespace

TEST_F(PointInPolygonTest, EdgesOfTheUnitSquare) {
    const AbstrUnit* shapes = Domain("pipSquareShapes", 1);
    AbstrDataItem* square = Polygons("pipSquare", shapes, {Square(0, 0, 1)});
    // The sixth point has both coordinates at -9999 and is undefined; the seventh has just one and
    // is an ordinary point far to the left. Both end as a miss.
    const std::vector<DPoint> at = {DPoint(0.5, 0.5), DPoint(0, 0.5),       DPoint(0.5, 0),     DPoint(1, 0.5),
                                    DPoint(0.5, 1),   DPoint(-9999, -9999), DPoint(-9999, 0.5), DPoint(2, 2)};
    // Three tiles, so that the search runs per tile over one tree.
    const AbstrUnit* points = Domain("pipSquarePoints", SizeT(at.size()), 3);
    AbstrDataItem* result = CallData("point_in_polygon", {Attr<DPoint>("pipSquareAt", points, at), square});
    EXPECT_EQ(result->GetAbstrValuesUnit(), shapes);
    const UInt32 miss = 0xFFFFFFFF;
    // The left edge is inside, the lower and right ones outside, the upper one beyond the tree's exclusive bound.
    EXPECT_EQ(Values<UInt32>(result), (std::vector<UInt32>{0, 0, miss, miss, miss, miss, miss, miss}));
}

TEST_F(PointInPolygonTest, ValuesFollowTheTypeAndRangeOfThePolygonDomain) {
    const std::vector<DPolygon> squares = {Square(0, 0, 1), Square(2, 0, 1), Square(4, 0, 1),
                                           Square(6, 0, 1), Square(8, 0, 1), Square(10, 0, 1)};
    // In order these lie in squares 0, 1, 3 and 4, in the gap between x = 9 and x = 10, and in
    // square 5. Square 2 gets no point.
    const std::vector<DPoint> at = {DPoint(0.5, 0.5), DPoint(2.5, 0.5), DPoint(6.5, 0.5),
                                    DPoint(8.5, 0.5), DPoint(9.5, 0.5), DPoint(10.5, 0.5)};
    const AbstrUnit* points = Domain("pipTypePoints", SizeT(at.size()));
    AbstrDataItem* pts = Attr<DPoint>("pipTypeAt", points, at);

    // Polygon numbers are counted from the lower bound of the unit: square 3 gives 10 + 3 = 13.
    // The miss is 255, the undefined UInt8.
    AbstrDataItem* bytes = Polygons("pipTypeBytes", RangedUnit<UInt8>("pipTypeU8", 10, 16), squares);
    EXPECT_EQ(Values<UInt8>(CallData("point_in_polygon", {pts, bytes})), (std::vector<UInt8>{10, 11, 13, 14, 255, 15}));

    // The grid has two rows of three cells and the second coordinate runs fastest: square 4 lies
    // in row 2 + 4 / 3 = 3 and column 5 + 4 % 3 = 6.
    AbstrDataItem* grid = Polygons("pipTypeGrid", RangedUnit<SPoint>("pipTypeSP", SPoint(2, 5), SPoint(4, 8)), squares);
    EXPECT_EQ(Values<SPoint>(CallData("point_in_polygon", {pts, grid})),
              (std::vector<SPoint>{SPoint(2, 5), SPoint(2, 6), SPoint(3, 5), SPoint(3, 6), SPoint(-9999, -9999),
                                   SPoint(3, 7)}));

    // Bool has no value to spare for undefined, so a miss reads as 1. The last four points lie in
    // neither square and cannot be told from hits in polygon 1.
    AbstrDataItem* flags = Polygons("pipTypeBool", DefaultUnit<Bool>(), {Square(0, 0, 1), Square(2, 0, 1)});
    const auto bits = Values<Bool>(CallData("point_in_polygon", {pts, flags}));
    EXPECT_EQ(bits, (std::vector<Bool>{Bool(0), Bool(1), Bool(1), Bool(1), Bool(1), Bool(1)}));

    // A Float32 domain cannot number polygons. The call may throw or return a failed item; both
    // count as the expected failure, and the text is left open.
    AbstrDataItem* floats = Polygons("pipTypeFloat", RangedUnit<Float32>("pipTypeF32", 0, 6), squares);
    std::string failure;
    try {
        AbstrDataItem* r = CallData("point_in_polygon", {pts, floats});
        failure = r->WasFailed() ? r->GetFailReason().c_str() : "no failure";
    } catch (const KelException& error) {
        failure = error.GetAsText().c_str();
    }
    EXPECT_NE(failure, "no failure");
}

TEST_F(PointInPolygonTest, OverlapsPreferThePreviousPointsPolygon) {
    const AbstrUnit* shapes = Domain("pipOverShapes", 3);
    // Polygon 0 covers 1 and 2, which are equal.
    AbstrDataItem* polygons = Polygons("pipOverPolygons", shapes, {Square(0, 0, 10), Square(2, 2, 2), Square(2, 2, 2)});
    const AbstrUnit* points = Domain("pipOverPoints", 4);
    // Point 0 has no predecessor and gets 2 from the tree; point 1 lies in 2 as well and keeps it.
    // Point 2 lies outside 2, so a new search gives 0, and point 3 keeps 0 although 1 and 2
    // contain it too.
    AbstrDataItem* pts =
        Attr<DPoint>("pipOverAt", points, {DPoint(3, 3), DPoint(3.5, 3.5), DPoint(1, 1), DPoint(3, 3.5)});
    // Equal boxes share the root, whose list yields the later item first; then the previous polygon is kept.
    EXPECT_EQ(Values<UInt32>(CallData("point_in_polygon", {pts, polygons})), (std::vector<UInt32>{2, 2, 0, 0}));
}

TEST_F(PointInPolygonTest, ItemsThatNoSplitSeparatesStopTheTreeAtItsDepthLimit) {
    // Five boxes without extent at one spot: however often the tree splits, they stay together, so
    // that without a limit the splitting would not end.
    std::vector<DPolygon> polygons(5, DPolygon{DPoint(1, 1)});
    // An empty ring has no box. Its number 5 must be absent from what the tree finds, without
    // shifting the 6 of the square after it.
    polygons.push_back({});
    polygons.push_back(Square(0, 0, 2));
    sequence_array<DPoint> array(SizeT(polygons.size()));
    for (SizeT i = 0; i < SizeT(polygons.size()); ++i)
        array[i].assign(polygons[i].data(), polygons[i].data() + polygons[i].size());
    const BoxQuadTree<double> tree(array);
    std::vector<std::uint32_t> found;
    // Returning false refuses the candidate and lets the search go on, so this collects every item
    // whose box holds (1, 1).
    tree.FindAt(1, 1, [&](std::uint32_t i) {
        found.push_back(i);
        return false;
    });
    // The order of the visits is not what is tested here.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 6}));
}

TEST_F(PointInPolygonTest, LargeOverlappingRingsGiveWhatOnePassInOrderGives) {
    kel::test::MultiThreading threads(true);
    // The fixed seed makes each run use the same rings and points.
    std::mt19937 generator(21);
    std::uniform_real_distribution<double> at(0, 100), radius(5, 30);
    // Rings of 60 corners, so that their edges are indexed by slab; they overlap a lot.
    std::vector<DPolygon> rings;
    for (int k = 0; k < 40; ++k) {
        const DPoint c(at(generator), at(generator));
        const double r = radius(generator);
        DPolygon ring;
        for (int i = 0; i < 60; ++i) {
            // The radius alternates between 0.6 and 1 times r, which makes a star with 30 spikes:
            // many points fall inside a ring's box but outside the ring.
            const double a = 2 * 3.141592653589793 * i / 60, f = i % 2 ? 1.0 : 0.6;
            ring.push_back(DPoint(c.first + f * r * std::cos(a), c.second + f * r * std::sin(a)));
        }
        rings.push_back(ring);
    }
    const AbstrUnit* shapes = Domain("pipLargeShapes", SizeT(rings.size()));
    AbstrDataItem* polygons = Polygons("pipLargePolygons", shapes, rings);
    const SizeT n = 50000;
    std::vector<DPoint> pts(n);
    for (DPoint& p : pts)
        p = DPoint(at(generator), at(generator));
    for (SizeT i = 0; i + 1 < n; i += 7)
        pts[i + 1] = pts[i]; // runs of equal points, where the previous polygon decides
    pts[5] = DPoint(-9999, -9999);
    // 50000 points make a tile of 30000 and one of 20000, which different threads may handle.
    const SizeT tile = 30000;
    const AbstrUnit* domain = Domain("pipLargePoints", n, tile);
    const auto found =
        Values<UInt32>(CallData("point_in_polygon", {Attr<DPoint>("pipLargeAt", domain, pts), polygons}));

    // From here the same search is done in one thread, in the order of the points, to give the
    // expected values.
    sequence_array<DPoint> array(SizeT(rings.size()));
    for (SizeT i = 0; i < SizeT(rings.size()); ++i)
        array[i].assign(rings[i].data(), rings[i].data() + rings[i].size());
    const BoxQuadTree<double> tree(array);
    auto inside = [&](std::uint32_t k, const DPoint& p) {
        return ring::IsInsideRing(p.first, p.second, std::span<const DPoint>(rings[k].data(), rings[k].size()));
    };
    std::uint32_t last = BoxQuadTree<double>::c_None;
    const auto& root = tree.RootBox();
    for (SizeT i = 0; i < n; ++i) {
        // A tile starts without a previous polygon, since it cannot wait for the result of the
        // tile before it. Without this reset, point 30000 could keep the polygon of point 29999.
        if (i % tile == 0)
            last = BoxQuadTree<double>::c_None;
        const DPoint& p = pts[i];
        std::uint32_t expected = BoxQuadTree<double>::c_None;
        // An undefined point, or one outside the root box, is not searched. The box includes its
        // lower bounds and excludes its upper ones.
        const bool searched = !(p.first == -9999 && p.second == -9999) && root.lower.first <= p.first &&
                              p.first < root.upper.first && root.lower.second <= p.second &&
                              p.second < root.upper.second;
        // A point that is not searched leaves the previous polygon as it was, whereas a search
        // without a hit clears it.
        if (searched) {
            if (last != BoxQuadTree<double>::c_None && inside(last, p))
                expected = last;
            else
                expected = tree.FindAt(p.first, p.second, [&](std::uint32_t k) { return inside(k, p); });
            last = expected;
        }
        // c_None has to equal the undefined UInt32, as misses are compared directly with the
        // operator's values.
        ASSERT_EQ(found[i], expected) << i;
    }
}
