// The order statistics over a domain whose range holds no tile, run from a script: the range of the base over
// which the domain's one tile lies is empty, so the values have no array to read whole. They have no values, as
// those of an empty domain have none, and give no result, as the other aggregations do, on one thread and on
// several; they used to fail with "Operation does not support tiled data".
#include "support/MultiThreading.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace kel::test {
namespace {

TEST(EmptyTileScript, OrderStatisticsOfADomainWithoutTileGiveNoResult) {
    const char* const model = "unit<UInt32> D0: nrofrows = 4;\n"
                              "unit<UInt32> U0: nrofrows = 4;\n"
                              "unit<UInt32> U: Expr = \"range(U0, 1, 1)\";\n"
                              "unit<UInt32> D: Expr = \"range(U, 0, 3)\";\n"
                              "unit<UInt32> P: nrofrows = 2;\n"
                              "attribute<Int32> V0 (D0): [5, 3, 8, 1];\n"
                              "attribute<Float32> W0 (D0): [1, 1, 1, 1];\n"
                              "attribute<Int32> V (D): Expr = \"lookup(convert(id(D), D0), V0)\";\n"
                              "attribute<Float32> W (D): Expr = \"lookup(convert(id(D), D0), W0)\";\n"
                              "attribute<P> Rel (D): Expr = \"lookup(convert(id(D), D0), value(id(D0) % 2, P))\";\n"
                              "attribute<UInt32> Rank (P): [0, 1];\n"
                              "parameter<Int32> Nth: Expr = \"nth_element(V, 0)\";\n"
                              "parameter<Int32> Rth: Expr = \"rth_element(V, Float32(0.5))\";\n"
                              "parameter<Int32> Weighted: Expr = \"nth_element_weighted(V, Float32(0), W)\";\n"
                              "attribute<Int32> NthPer (P): Expr = \"nth_element(V, Rank, Rel)\";\n"
                              "attribute<Int32> RthPer (P): Expr = \"rth_element(V, Float32(0.5), Rel)\";\n"
                              "attribute<Int32> WeightedPer (P): Expr = \"nth_element_weighted(V, Float32(0), W, "
                              "Rel)\";\n"
                              "parameter<Int32> Highest: Expr = \"max(V)\";\n"
                              "attribute<UInt32> Counted (P): Expr = \"count(V, Rel)\";\n";
    ForSerialAndThreaded("", [&](bool) {
        TempFolder folder;
        ScriptModel::LoadSpatialOperators();
        ScriptModel script(folder);
        script.Load(model);
        const std::vector<double> none = {-9999};
        EXPECT_EQ(script.Values("Nth"), none) << script.Failure("Nth");
        EXPECT_EQ(script.Values("Rth"), none) << script.Failure("Rth");
        EXPECT_EQ(script.Values("Weighted"), none) << script.Failure("Weighted");
        EXPECT_EQ(script.Values("NthPer"), (std::vector<double>{-9999, -9999})) << script.Failure("NthPer");
        EXPECT_EQ(script.Values("RthPer"), (std::vector<double>{-9999, -9999})) << script.Failure("RthPer");
        EXPECT_EQ(script.Values("WeightedPer"), (std::vector<double>{-9999, -9999})) << script.Failure("WeightedPer");
        // What the frame's tile loops give for the same values.
        EXPECT_EQ(script.Values("Highest"), std::vector<double>{-2147483648.0});
        EXPECT_EQ(script.Values("Counted"), (std::vector<double>{0, 0}));
        EXPECT_EQ(script.TakeErrors(), "");
    });
}

} // namespace
} // namespace kel::test
