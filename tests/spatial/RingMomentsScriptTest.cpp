// centroid and area of Float64 rings far larger or smaller than usual, from a script: a centroid that Float64 holds
// comes out where the moments of the ring pass its range, and an area beyond that range is infinite, not NaN.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace kel::test {
namespace {

/// The rectangle from (x0, y0) to (x1, y1), counter-clockwise.
std::string Rectangle(double x0, double y0, double x1, double y1) {
    const auto text = [](double v) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g", v);
        return std::string(buffer);
    };
    const std::string a = text(x0), b = text(y0), c = text(x1), d = text(y1);
    return "{4: {" + a + ", " + b + "} {" + c + ", " + b + "} {" + c + ", " + d + "} {" + a + ", " + d + "}}";
}

TEST(RingMomentsScript, RingsFarBeyondTheUsualSizesKeepTheirCentroid) {
    const double inf = std::numeric_limits<double>::infinity();
    const double p1000 = std::ldexp(1, 1000), p1023 = std::ldexp(1, 1023);
    struct Case {
        double x0, y0, x1, y1, centreX, centreY, area;
    };
    const std::vector<Case> cases = {
        // Moments of about 2^1200: the area fits.
        {0, 0, std::ldexp(1, 400), std::ldexp(1, 400), std::ldexp(1, 399), std::ldexp(1, 399), std::ldexp(1, 800)},
        // Far from zero, and an area beyond the range.
        {p1000, -p1000, p1000 + std::ldexp(1, 960), -p1000 + std::ldexp(1, 960), p1000 + std::ldexp(1, 959),
         -p1000 + std::ldexp(1, 959), inf},
        // Differences that pass the range themselves.
        {-p1023, -p1023, p1023, p1023, 0, 0, inf},
        // An area below the range of Float64.
        {0, 0, std::ldexp(1, -700), std::ldexp(1, -700), std::ldexp(1, -701), std::ldexp(1, -701), 0},
        {1, 2, 5, 6, 3, 4, 16},
    };
    std::string rings;
    for (const Case& c : cases)
        rings += (rings.empty() ? "" : ", ") + Rectangle(c.x0, c.y0, c.x1, c.y1);
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    model.Load("unit<DPoint> World;\n"
               "unit<UInt32> D: nrofrows = " +
               std::to_string(cases.size()) +
               ";\n"
               "attribute<World> Shape (D, polygon): [" +
               rings +
               "];\n"
               "attribute<World> C (D): Expr = \"centroid(Shape)\";\n" // the first coordinate is the row

               "attribute<Float64> X (D): Expr = \"pointrow(C)\";\n"
               "attribute<Float64> Y (D): Expr = \"pointcol(C)\";\n"
               "attribute<Float64> A (D): Expr = \"area(Shape, Float64)\";\n");
    const std::vector<double> x = model.Values("X"), y = model.Values("Y"), area = model.Values("A");
    ASSERT_EQ(x.size(), cases.size()) << model.TakeErrors();
    ASSERT_EQ(y.size(), cases.size());
    ASSERT_EQ(area.size(), cases.size());
    for (std::size_t i = 0; i != cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(x[i], cases[i].centreX);
        EXPECT_EQ(y[i], cases[i].centreY);
        EXPECT_EQ(area[i], cases[i].area);
    }
}

} // namespace
} // namespace kel::test
