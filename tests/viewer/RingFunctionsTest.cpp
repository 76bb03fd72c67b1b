// The ring functions over the shapes whose answers are known.
#include "spatial/geometry/RingFunctions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kel {
namespace {

// Holds the ring functions to results that can be worked out by hand: signed area, centroid,
// bounding box, even-odd containment and the point for a label. Answers that may be missing come
// back as optionals, and Got unwraps them so that a missing point fails a test instead of being
// dereferenced. The rings may be open or repeat their first point at the end.
std::span<const DPoint> S(const std::vector<DPoint>& v) {
    return v;
}

/// The point of an answer that must have one; a missing one fails the test and gives a point that matches nothing.
DPoint Got(const std::optional<DPoint>& p) {
    if (!p) {
        ADD_FAILURE() << "no point";
        return {NAN, NAN};
    }
    return *p;
}

TEST(RingFunctionsTest, AreaAndCentroid) {
    const std::vector<DPoint> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_DOUBLE_EQ(ring::RingArea(S(square)), 1);
    // The same corners walked the other way round flip the sign, so the area also tells a ring's
    // direction.
    const std::vector<DPoint> reversed{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    EXPECT_DOUBLE_EQ(ring::RingArea(S(reversed)), -1);
    const std::vector<DPoint> closed{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    EXPECT_DOUBLE_EQ(ring::RingArea(S(closed)), 1);
    EXPECT_EQ(Got(ring::Centroid(S(closed))), DPoint(0.5, 0.5));
    const std::vector<DPoint> collinear{{0, 0}, {1, 1}, {2, 2}};
    EXPECT_DOUBLE_EQ(ring::RingArea(S(collinear)), 0);
    EXPECT_FALSE(ring::Centroid(S(collinear)));
    const std::vector<DPoint> two{{0, 0}, {1, 1}};
    EXPECT_FALSE(ring::Centroid(S(two)));
    const std::vector<DPoint> triangle{{0, 0}, {4, 0}, {0, 4}};
    EXPECT_NEAR(Got(ring::Centroid(S(triangle))).first, 4.0 / 3, 1e-12);
    auto box = ring::RingBox(S(triangle));
    EXPECT_EQ(box.lower, DPoint(0, 0));
    EXPECT_EQ(box.upper, DPoint(4, 4));
    EXPECT_TRUE(ring::RingBox(std::span<const DPoint>()).IsEmpty());
}

TEST(RingFunctionsTest, InsideTestIsEvenOdd) {
    const std::vector<DPoint> u{{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    EXPECT_TRUE(ring::IsInsideRing(0.5, 2.0, S(u)));
    // Seen from (1.5, 2) towards higher x, the ring is crossed at x = 2 and x = 3: an even number,
    // so outside.
    EXPECT_FALSE(ring::IsInsideRing(1.5, 2.0, S(u))) << "the notch";
    EXPECT_FALSE(ring::IsInsideRing(4.0, 1.0, S(u)));
    const std::vector<DPoint> two{{0, 0}, {1, 1}, {0, 0}};
    EXPECT_FALSE(ring::IsInsideRing(0.5, 0.5, S(two))) << "a ring without surface";
}

TEST(RingFunctionsTest, LabelPointIsCentroidOrMid) {
    const std::vector<DPoint> u{{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    EXPECT_DOUBLE_EQ(ring::RingArea(S(u)), 7);
    const DPoint c = Got(ring::Centroid(S(u)));
    // The full 3 by 3 square less the 1 by 2 notch: (9 * 1.5 - 2 * 2) / 7 = 1.357.
    EXPECT_NEAR(c.second, 1.3571428571428572, 1e-12);
    EXPECT_EQ(Got(ring::CentroidOrMid(S(u))), DPoint(1.5, 0.5)) << "the centroid lies in the notch";

    EXPECT_EQ(Got(ring::MidPoint(S(std::vector<DPoint>{{0, 0}, {2, 0}, {2, 2}, {0, 2}}))), DPoint(1, 1));
    const DPoint l = Got(ring::MidPoint(S(std::vector<DPoint>{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}})));
    // The mid point lies on the vertical line that halves the area. Here 0.875 * 4 = 3.5 is half
    // of 7, and the line runs inside from y = 0 to 4, so its middle is 2.
    EXPECT_NEAR(l.first, 0.875, 1e-12);
    EXPECT_NEAR(l.second, 2, 1e-12);
    const DPoint t = Got(ring::MidPoint(S(std::vector<DPoint>{{0, 0}, {4, 0}, {0, 4}})));
    EXPECT_NEAR(t.first, 4 - 2 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(t.second, std::sqrt(2.0), 1e-9);
    const std::vector<DPoint> line{{0, 0}, {1, 1}, {2, 2}};
    EXPECT_FALSE(ring::CentroidOrMid(S(line)));
}

} // namespace
} // namespace kel
