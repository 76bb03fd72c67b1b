// var and sd of Float64 values so far apart that the squares of their differences pass the range of Float64, as a
// script asks for them over several tiles: a variance or a deviation that Float64 holds comes out, exactly where
// the values allow it, and a NaN still spoils its partition.
#include "support/MultiThreading.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kel::test {
namespace {

TEST(FloatSpreadScript, DifferencesWhoseSquaresPassTheRangeOfFloat64KeepAVarianceThatFits) {
    const double p512 = std::ldexp(1.0, 512);
    const double p996 = std::ldexp(1.0, 996);
    const double near996 = p996 + std::ldexp(1.0, 950);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Element i is in partition i % 4; tiles of three elements cut every partition into pieces.
    const std::vector<double> values = {
        0,    p996,    1, p512, //
        p512, near996, 2, nan,  //
        0,    p996,    3, 0,    //
        p512, near996, 4, 0,
    };
    ForSerialAndThreaded([&](bool) {
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> D0: nrofrows = 16;\n"
                   "unit<UInt32> D: Expr = \"TiledUnit(convert(3, D0))\";\n"
                   "unit<UInt8> P: nrofrows = 4;\n"
                   "attribute<Float64> V0 (D0);\n"
                   "attribute<Float64> V (D): Expr = \"V0[convert(id(D), D0)]\";\n"
                   "attribute<P> Part (D): Expr = \"convert(UInt8(id(D) % 4), P)\";\n"
                   "attribute<Float64> Var (P): Expr = \"var(V, Part)\";\n"
                   "attribute<Float64> Sd (P): Expr = \"sd(V, Part)\";\n"
                   "attribute<Float64> W (D): Expr = \"iif(Part == convert(0, P), V, Float64(-9999))\";\n"
                   "parameter<Float64> VarW: Expr = \"var(W)\";\n"
                   "parameter<Float64> SdW: Expr = \"sd(W)\";\n");
        model.Fill("V0", values);
        // 0, 2^512, 0, 2^512: the squares about the first value add up to 2^1025, the variance is 2^1022.
        // 2^996 and 2^996 + 2^950 twice: the variance 2^1898 is infinite, the deviation 2^949 is not.
        const std::vector<double> var = model.Values("Var");
        ASSERT_EQ(var.size(), 4u) << model.TakeErrors();
        EXPECT_EQ(var[0], std::ldexp(1.0, 1022));
        EXPECT_EQ(var[1], inf);
        EXPECT_EQ(var[2], 1.25);
        EXPECT_TRUE(std::isnan(var[3])) << var[3];
        const std::vector<double> sd = model.Values("Sd");
        ASSERT_EQ(sd.size(), 4u) << model.TakeErrors();
        EXPECT_EQ(sd[0], p512 / 2);
        EXPECT_EQ(sd[1], std::ldexp(1.0, 949));
        EXPECT_EQ(sd[2], std::sqrt(1.25));
        EXPECT_TRUE(std::isnan(sd[3])) << sd[3];
        EXPECT_EQ(model.Values("VarW"), std::vector<double>{std::ldexp(1.0, 1022)});
        EXPECT_EQ(model.Values("SdW"), std::vector<double>{p512 / 2});
    });
}

} // namespace
} // namespace kel::test
