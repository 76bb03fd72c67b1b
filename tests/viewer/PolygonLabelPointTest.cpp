// The label point of polygons whose answers follow from the steps by hand.
#include "viewer/layers/PolygonLabelPoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kel {
namespace {

template <typename T>
std::span<const Point<T>> S(const std::vector<Point<T>>& v) {
    return v;
}

// A convex polygon gets its centroid; a U whose centroid falls in its notch gets the middle of the inside length of
// the line that halves its area, in its right arm, also in the float instance.
TEST(PolygonLabelPointTest, CentroidInsideElseTheMiddleOfTheAreaHalvingLine) {
    const std::vector<DPoint> rectangle{{0, 0}, {10, 0}, {10, 4}, {0, 4}};
    EXPECT_EQ(GetPolygonLabelPoint(S(rectangle)), DPoint(5, 2));
    // Rows 10 to 50; the notch from row 20 down, columns 60 to 80.
    const std::vector<DPoint> u{{10, 50}, {10, 90}, {50, 90}, {50, 80}, {20, 80}, {20, 60}, {50, 60}, {50, 50}};
    const DPoint c = PolygonCentroid(S(u));
    EXPECT_FALSE(IsInsidePolygon(S(u), c)) << c.first << ", " << c.second;
    const DPoint at = GetPolygonLabelPoint(S(u));
    EXPECT_NEAR(at.first, 25.5, 0.05);
    EXPECT_NEAR(at.second, 86.3, 0.05);
    EXPECT_TRUE(IsInsidePolygon(S(u), at));
    const std::vector<FPoint> uf{{10, 50}, {10, 90}, {50, 90}, {50, 80}, {20, 80}, {20, 60}, {50, 60}, {50, 50}};
    const FPoint atf = GetPolygonLabelPoint(S(uf));
    EXPECT_NEAR(atf.first, 25.5, 0.05);
    EXPECT_NEAR(atf.second, 86.3, 0.05);

    // The rectangle's half-area line lies in a slab whose inside length does not change (4 at both ends): at
    // Rem / (2 L) = 40 / 8 into it, row 5, with the inside length 4; its middle is column 2.
    const auto [line, length] = FindAreaHalvingLine(S(rectangle), 20);
    EXPECT_DOUBLE_EQ(line, 5);
    EXPECT_DOUBLE_EQ(length, 4);
    EXPECT_EQ(PolygonMedianPoint(S(rectangle), 0.5, 0.5), DPoint(5, 2));
}

// A square with a square hole in its middle, joined by a bridge: its centroid lies in the hole, and the steps of
// the median point give, by the way its rings run and where the bridge meets the hole, a point on a corner of the
// hole or of the square, on an edge, outside, or none. The label stands on the polygon's area all the same: on the
// line that halves the area, in the middle of the band beside the hole.
TEST(PolygonLabelPointTest, APolygonWithAHoleGetsItsLabelOnItsAreaHoweverItsRingsRun) {
    const std::vector<DPoint> outer{{100, 100}, {100, 900}, {900, 900}, {900, 100}};
    const std::vector<DPoint> hole{{300, 300}, {300, 700}, {700, 700}, {700, 300}};
    int mended = 0;
    for (const bool outerBack : {false, true})
        for (const bool holeBack : {false, true})
            for (std::size_t bridge = 0; bridge < 4; ++bridge) {
                std::vector<DPoint> o = outer, h = hole;
                if (outerBack)
                    std::reverse(o.begin(), o.end());
                if (holeBack)
                    std::reverse(h.begin(), h.end());
                std::rotate(h.begin(), h.begin() + std::ptrdiff_t(bridge), h.end());
                // The square, the bridge to the hole, the hole, and the bridge back.
                std::vector<DPoint> p;
                for (const auto* ring : {&o, &h})
                    for (std::size_t k = 0; k <= ring->size(); ++k)
                        p.push_back((*ring)[k % ring->size()]);
                p.push_back(o.front());
                const SCOPED_TRACE(testing::Message() << outerBack << holeBack << bridge);
                EXPECT_FALSE(IsInsidePolygon(S(p), PolygonCentroid(S(p))));
                const DPoint at = GetPolygonLabelPoint(S(p));
                EXPECT_TRUE(IsInsidePolygon(S(p), at)) << at.first << ", " << at.second;
                EXPECT_FALSE(detail::IsOnEdge(S(p), at)) << at.first << ", " << at.second;
                const bool inHole = at.first >= 300 && at.first <= 700 && at.second >= 300 && at.second <= 700;
                EXPECT_FALSE(inHole) << at.first << ", " << at.second;
                const DPoint median = PolygonMedianPoint(S(p), 0.5, 0.5);
                if (median != at) {
                    ++mended;
                    EXPECT_EQ(at, DPoint(500, 200)) << "the middle of the band left of the hole";
                }
            }
    EXPECT_GT(mended, 0);
    // The square's corner first, the hole from its corner (700, 300): the steps give that corner of the hole.
    const std::vector<DPoint> seen{{900, 100}, {900, 900}, {100, 900}, {100, 100}, {900, 100}, {700, 300},
                                   {300, 300}, {300, 700}, {700, 700}, {700, 300}, {900, 100}};
    EXPECT_EQ(PolygonMedianPoint(S(seen), 0.5, 0.5), DPoint(700, 300));
    EXPECT_EQ(GetPolygonLabelPoint(S(seen)), DPoint(500, 200));
    std::vector<FPoint> seenf;
    for (const DPoint& v : seen)
        seenf.emplace_back(float(v.first), float(v.second));
    EXPECT_EQ(GetPolygonLabelPoint(S(seenf)), FPoint(500, 200));
}

TEST(PolygonLabelPointTest, DegeneratePolygonsHaveNoCentroid) {
    const std::vector<DPoint> two{{0, 0}, {1, 1}};
    EXPECT_EQ(PolygonCentroid(S(two)), DPoint(-9999, -9999));
    const std::vector<DPoint> line{{0, 0}, {1, 1}, {2, 2}};
    EXPECT_EQ(PolygonCentroid(S(line)), DPoint(-9999, -9999));
    EXPECT_EQ(PolygonArea(S(line)), 0);
    // No area: the line lies at the smallest first coordinate.
    EXPECT_EQ(FindAreaHalvingLine(S(line), 0).first, 0);
}

} // namespace
} // namespace kel
