// Lengths between double points so far apart that the square of their distance passes the largest double: `dist`
// and `arc_length` give the finite length, as they do for near points, and not infinity.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kel::test {
namespace {

// Three pairs: a 3-4-5 triangle scaled by 1e200, so that the squares pass the double range; the same at 1e-200,
// where they fall below it; and an everyday one.
const char* const c_Model = "unit<UInt32> D: nrofrows = 3;\n"
                            "attribute<DPoint> A (D): [{0, 0}, {0, 0}, {1, 2}];\n"
                            "attribute<DPoint> B (D): [{3e200, 4e200}, {3e-200, 4e-200}, {4, 6}];\n"
                            "attribute<Float64> Dist (D): Expr = \"dist(A, B)\";\n"
                            "attribute<Float64> BackDist (D): Expr = \"dist(B, A)\";\n"
                            "unit<UInt32> L: nrofrows = 2;\n"
                            "attribute<DPoint> Line (L, arc): [{3: {0, 0} {3e200, 4e200} {3e200, 0}}, "
                            "{3: {0, 0} {3, 4} {3, 0}}];\n"
                            "attribute<Float64> Length (L): Expr = \"arc_length(Line, Float64)\";\n";

TEST(FarApartPointsScript, DistancesAndLengthsStayFinite) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    model.Load(c_Model);
    const std::vector<double> dist = model.Values("Dist");
    ASSERT_EQ(dist.size(), 3u);
    EXPECT_DOUBLE_EQ(dist[0], 5e200);
    EXPECT_DOUBLE_EQ(dist[1], 5e-200);
    EXPECT_EQ(dist[2], 5);
    EXPECT_EQ(model.Values("BackDist"), dist);
    const std::vector<double> length = model.Values("Length");
    ASSERT_EQ(length.size(), 2u);
    EXPECT_DOUBLE_EQ(length[0], 9e200);
    EXPECT_EQ(length[1], 9);
}

} // namespace
} // namespace kel::test
