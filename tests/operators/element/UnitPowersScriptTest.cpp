// A unit raised to a power in a script: its metric's factor is the factor raised to that power, as the product of
// the unit with itself gives it, also for a factor below zero.
#include "support/ScriptModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {

TEST(UnitPowersScript, APowerOfAUnitScalesItsFactorAsTheProductDoes) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<Float64> M: Expr = \"BaseUnit('m', Float64)\";\n"
               "unit<Float64> Km: Expr = \"1000.0 * M\";\n"
               "unit<Float64> Reversed: Expr = \"-2.0 * M\";\n"
               "unit<Float64> SquareKm: Expr = \"pow(Km, 2.0)\";\n"
               "unit<Float64> SquareReversed: Expr = \"pow(Reversed, 2.0)\";\n"
               "unit<Float64> CubeReversed: Expr = \"pow(Reversed, 3.0)\";\n"
               "unit<Float64> PerKm: Expr = \"pow(Km, -1.0)\";\n"
               "parameter<Float64> SquareKmFactor: Expr = \"GetMetricFactor(SquareKm)\";\n"
               "parameter<Float64> PerKmFactor: Expr = \"GetMetricFactor(PerKm)\";\n"
               "parameter<Float64> SquareReversedFactor: Expr = \"GetMetricFactor(SquareReversed)\";\n"
               "parameter<Float64> CubeReversedFactor: Expr = \"GetMetricFactor(CubeReversed)\";\n"
               "unit<UInt32> D: nrofrows = 2;\n"
               "attribute<Reversed> Length (D): [1, 2];\n"
               "attribute<SquareReversed> Area (D): Expr = \"Length * Length\";\n");
    EXPECT_EQ(model.Values("SquareKmFactor"), std::vector<double>{1e6}) << model.Failure("SquareKmFactor");
    EXPECT_EQ(model.Values("PerKmFactor"), std::vector<double>{0.001}) << model.Failure("PerKmFactor");
    // A factor below zero has whole powers: (-2 m)^2 is 4 m^2, which the product of two such lengths has.
    EXPECT_EQ(model.Values("SquareReversedFactor"), std::vector<double>{4.0}) << model.Failure("SquareReversedFactor");
    EXPECT_EQ(model.Values("CubeReversedFactor"), std::vector<double>{-8.0}) << model.Failure("CubeReversedFactor");
    EXPECT_EQ(model.Values("Area"), (std::vector<double>{1.0, 4.0})) << model.Failure("Area");
}

TEST(UnitPowersScript, AFactorBelowZeroHasNoBrokenPower) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<Float64> M: Expr = \"BaseUnit('m', Float64)\";\n"
               "unit<Float64> Reversed: Expr = \"-4.0 * M * M\";\n"
               "unit<Float64> Root: Expr = \"pow(Reversed, 0.5)\";\n"
               "parameter<Float64> RootFactor: Expr = \"GetMetricFactor(Root)\";\n");
    const std::string failure = model.Failure("RootFactor");
    EXPECT_NE(failure.find("Reversed"), std::string::npos) << failure;
    EXPECT_NE(failure.find("no real power"), std::string::npos) << failure;
}

} // namespace kel::test
