// The label point of polygons whose answers follow from the steps by hand.
#include "viewer/layers/PolygonLabelPoint.h"

#include <gtest/gtest.h>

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
