// A text whose number ends in an exponent reads as that number whatever letter follows it, as other characters
// after a number are ignored; only an 'e' that has no exponent digits of its own makes the text no number.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace kel::test {
namespace {

TEST(ExponentTextScript, WhatFollowsACompleteExponentIsIgnored) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> N: nrofrows = 8;\n"
               "attribute<String> t (N): ['1e3e', '2.5E2eV', '1e3E+', ' -4e1e2', '5e', '5e+', '6E-1x', '1e400e'];\n"
               "attribute<Float64> f64 (N): Expr = \"Float64(t)\";\n"
               "attribute<Float32> f32 (N): Expr = \"convert(t, Float32)\";\n");
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(model.Values("f64"), (std::vector<double>{1000, 250, 1000, -40, -9999, -9999, 0.6, inf}));
    EXPECT_EQ(model.Values("f32"), (std::vector<double>{1000, 250, 1000, -40, -9999, -9999, double(0.6f), -9999}));
}

} // namespace
} // namespace kel::test
