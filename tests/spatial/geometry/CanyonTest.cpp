// canyon: the steepest polygon on either side of each point's cross-section.
#include "spatial/geometry/PolygonTestSupport.h"

#include <limits>

using namespace kel;

namespace {

// Runs the canyon operator on small scenes and compares the crossing and the steepness found on
// both sides of each point. The helper Canyon builds all the arguments from vectors, calls the
// operator and copies its four result attributes into a Sides, on which the tests then assert.
// Steepness is height over distance, as all points stand at height 0. A side without a crossing
// yields an undefined location and steepness 0.
class CanyonTest : public kel::test::PolygonTest {
protected:
    // Results by point index: the location of the steepest crossing on sides R and L, and its
    // steepness.
    template <typename T = Float64>
    struct Sides {
        std::vector<Point<T>> rLoc, lLoc;
        std::vector<T> rRc, lRc;
    };

    /// canyon of the points (height 0, each with the direction of its index) over the polygons and their heights.
    template <typename T = Float64>
    Sides<T> Canyon(const std::string& name, const std::vector<Point<T>>& at, const std::vector<UInt32>& direction,
                    const std::vector<std::vector<Point<T>>>& polygons, const std::vector<Int16>& heights,
                    Int16 minHeight = 0) {
        using P = Point<T>;
        const AbstrUnit* points = Domain((name + "P").c_str(), SizeT(at.size()));
        // Direction 0 runs from (0, 0) to (1, 0); direction 1 starts and ends at (3, 3) and so has
        // no length. Any other index in a test is out of range on purpose.
        const AbstrUnit* directions = Domain((name + "S").c_str(), 2);
        const AbstrUnit* shapes = Domain((name + "B").c_str(), SizeT(polygons.size()));
        const TreeItem* root =
            Call("canyon", {Attr<P>((name + "Q").c_str(), points, at),
                            Attr<Int16>((name + "H").c_str(), points, std::vector<Int16>(at.size(), 0)),
                            Attr<UInt32>((name + "Dir").c_str(), points, direction, directions),
                            Attr<P>((name + "From").c_str(), directions, {P(0, 0), P(3, 3)}),
                            Attr<P>((name + "To").c_str(), directions, {P(1, 0), P(3, 3)}),
                            Polygons<P>((name + "Poly").c_str(), shapes, polygons),
                            Attr<Int16>((name + "PolyH").c_str(), shapes, heights),
                            Param<Int16>((name + "Min").c_str(), minHeight), Param<T>((name + "Max").c_str(), T(100))});
        auto sub = [&](const char* n) {
            return static_cast<const AbstrDataItem*>(root->GetSubTreeItemByID(TokenID(n)));
        };
        return {Values<P>(sub("RLoc")), Values<P>(sub("LLoc")), Values<T>(sub("RRC")), Values<T>(sub("LRC"))};
    }
};

template <typename T = double>
std::vector<Point<T>> RectOf(T x0, T y0, T x1, T y1) {
    // The ring is left open: the first corner is not repeated at the end.
    return {Point<T>(x0, y0), Point<T>(x1, y0), Point<T>(x1, y1), Point<T>(x0, y1)};
}

// Serves both as an undefined input point and as the expected location where a side has no
// crossing.
const DPoint c_None(-9999, -9999);
// The steepness expected at distance 0, where height over distance has no finite value.
constexpr double c_Max = std::numeric_limits<double>::max();

} // namespace

TEST_F(CanyonTest, EachSideKeepsItsSteepestCrossing) {
    // Direction (1, 0): the cross-section is the line x = 0. Point 1 sees it from further away; point 2 lies
    // inside the first; point 3 has a direction of length 0, point 4 an index beyond the directions, point 5 is
    // undefined.
    const Sides s = Canyon("cy", {DPoint(0, 0), DPoint(0, -40), DPoint(0, 20), DPoint(0, 0), DPoint(0, 0), c_None},
                           {0, 0, 0, 1, 7, 0}, {RectOf(-5.0, 10.0, 5.0, 30.0)}, {20});
    // From (0, -40) the polygon lies on side R too, 50 and 70 away.
    EXPECT_EQ(s.rLoc, (std::vector<DPoint>{DPoint(0, 10), DPoint(0, 10), DPoint(0, 20), c_None, c_None, c_None}));
    // Point 0 is 10 away from the near edge: 20 / 10 = 2, against 20 / 30 for the far edge. Point
    // 1 gets 20 / 50 = 0.4, which beats 20 / 70.
    EXPECT_EQ(s.rRc, (std::vector<Float64>{2, 0.4, c_Max, 0, 0, 0}));
    // Point 2 lies inside the polygon, so it is its own crossing on side L as well as on R.
    EXPECT_EQ(s.lLoc, (std::vector<DPoint>{c_None, c_None, DPoint(0, 20), c_None, c_None, c_None}));
    EXPECT_EQ(s.lRc, (std::vector<Float64>{0, 0, c_Max, 0, 0, 0}));

    // The same polygon below the point moves the crossing from side R to side L.
    const Sides mirrored = Canyon("cyM", {DPoint(0, 0)}, {0}, {RectOf(-5.0, -30.0, 5.0, -10.0)}, {20});
    EXPECT_EQ(mirrored.lLoc, (std::vector<DPoint>{DPoint(0, -10)}));
    EXPECT_EQ(mirrored.lRc, (std::vector<Float64>{2}));
    EXPECT_EQ(mirrored.rLoc, (std::vector<DPoint>{c_None}));
}

TEST_F(CanyonTest, LowPolygonsAndEmptyPolygonSetsCountForNothing) {
    // The point lies inside the polygon, yet height 5 is under the minimum of 10, so the result is
    // 0 and not the largest value.
    const Sides low = Canyon("cyLow", {DPoint(0, 20)}, {0}, {RectOf(-5.0, 10.0, 5.0, 30.0)}, {5}, 10);
    EXPECT_EQ(low.rLoc, (std::vector<DPoint>{c_None}));
    EXPECT_EQ(low.rRc, (std::vector<Float64>{0}));
    // With no polygons at all each point still gets a result.
    const Sides none = Canyon("cyNone", {DPoint(0, 0), DPoint(1, 1)}, {0, 0}, {}, {});
    EXPECT_EQ(none.rLoc, (std::vector<DPoint>{c_None, c_None}));
    EXPECT_EQ(none.lRc, (std::vector<Float64>{0, 0}));
}

TEST_F(CanyonTest, FloatPointsWorkInFloat) {
    const Sides<Float32> s =
        Canyon<Float32>("cyF", {FPoint(0, 0), FPoint(0, 20)}, {0, 0}, {RectOf<Float32>(-5, 10, 5, 30)}, {20});
    EXPECT_EQ(s.rLoc, (std::vector<FPoint>{FPoint(0, 10), FPoint(0, 20)}));
    // The inside point gets the largest Float32, not the largest double.
    EXPECT_EQ(s.rRc, (std::vector<Float32>{2, std::numeric_limits<Float32>::max()}));
    EXPECT_EQ(s.lLoc[0], FPoint(-9999, -9999));
}
