// nth_element_weighted run from a script, its values, weights and thresholds written as a client writes them: the
// descent of three-way splits gives a value also for thresholds outside the total weight, and weights count as
// they are stored, -9999 too, summed in the precision of the weights.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace kel::test {
namespace {

const char* const c_Model = "unit<UInt32> D: nrofrows = 3;\n"
                            "unit<UInt8> P: nrofrows = 2;\n"
                            "attribute<P> Rel (D): [0, 0, 0];\n"
                            "attribute<Float64> V (D): [1, 2, 3];\n"
                            "attribute<Float64> W (D): [1, 1, 1];\n"
                            "parameter<Float64> T: [0];\n"
                            "parameter<Float64> Pick: Expr = \"nth_element_weighted(V, T, W)\";\n"
                            "attribute<Float64> PerPart (P): Expr = \"nth_element_weighted(V, T, W, Rel)\";\n"
                            "attribute<Float32> V32 (D): [1, 2, 3];\n"
                            "attribute<Float32> W32 (D): [1, 1, 1];\n"
                            "parameter<Float32> T32: [0];\n"
                            "parameter<Float32> Pick32: Expr = \"nth_element_weighted(V32, T32, W32)\";\n"
                            "attribute<Int32> Ints (D): [3, 1, 2];\n"
                            "parameter<Int32> PickInt: Expr = \"nth_element_weighted(Ints, T, W)\";\n";

void Write(ScriptModel& model, const char* path, double value) {
    KEL_NumericParam_SetValueAsFloat64(const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item(path))),
                                       value);
}

TEST(WeightedSelectionScript, ThresholdsInsideAndOutsideTheTotalWeightAndStoredWeights) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    model.Load(c_Model);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> weights;
        double threshold;
        double expected;
    };
    // Values 1, 2, 3 in this order: each split takes 2 as its pivot.
    const Case cases[] = {
        {{1, 1, 1}, 0, 1}, {{1, 1, 1}, 0.5, 1}, {{1, 1, 1}, 1, 2},  {{1, 1, 1}, 2, 3},     {{1, 1, 1}, 2.5, 3},
        {{1, 1, 1}, 3, 3}, {{1, 1, 1}, 5, 3},   {{1, 1, 1}, -1, 1}, {{1, 1, 1}, nan, 2},   {{-9999, 1, 1}, 0.5, 3},
        {{0, 1, 1}, 0, 2}, {{1, 0, 1}, 1, 3},   {{1, 1, 0}, 2, 3},  {{1, 1, 1}, -9999, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("weights " + std::to_string(c.weights[0]) + " " + std::to_string(c.weights[1]) + " " +
                     std::to_string(c.weights[2]) + ", threshold " + std::to_string(c.threshold));
        model.Fill("W", c.weights);
        model.Fill("W32", c.weights);
        Write(model, "T", c.threshold);
        Write(model, "T32", c.threshold);
        EXPECT_EQ(model.Values("Pick"), std::vector<double>{c.expected});
        // A NaN written as a number into a Float32 is stored as undefined, which is a threshold of -9999.
        if (!std::isnan(c.threshold)) {
            EXPECT_EQ(model.Values("Pick32"), std::vector<double>{c.expected});
        }
        // One partition holds them all, the other none.
        EXPECT_EQ(model.Values("PerPart"), (std::vector<double>{c.expected, -9999}));
        EXPECT_EQ(model.TakeErrors(), "");
    }
    // Integer values stored as 3, 1, 2: the same descent over their positions.
    model.Fill("W", {1, 1, 1});
    for (const auto& [threshold, expected] : {std::pair{0.0, 1.0}, {1.0, 2.0}, {7.0, 3.0}, {-2.0, 1.0}}) {
        Write(model, "T", threshold);
        EXPECT_EQ(model.Values("PickInt"), std::vector<double>{expected}) << threshold;
    }
}

// Float32 weights are summed in Float32: 2^24 + 1 rounds to 2^24, which the threshold 2^24 does not exceed, so
// the descent goes on above the pivot; in Float64 the pivot's value is the result.
TEST(WeightedSelectionScript, SumsRunInThePrecisionOfTheWeights) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    model.Load(c_Model);
    model.Fill("W", {1, 16777216, 1});
    model.Fill("W32", {1, 16777216, 1});
    Write(model, "T", 16777216);
    Write(model, "T32", 16777216);
    EXPECT_EQ(model.Values("Pick"), std::vector<double>{2});
    EXPECT_EQ(model.Values("Pick32"), std::vector<double>{3});
}

// An argument over another domain is refused naming that argument's unit first, in the order in which the
// arguments are checked: the partition against the values, a quantity per partition against the partitions, the
// weights against the values.
TEST(WeightedSelectionScript, ArgumentsOverOtherDomainsAreNamedFirst) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 3;\n"
               "unit<UInt32> E: nrofrows = 3;\n"
               "unit<UInt8> P: nrofrows = 2;\n"
               "unit<UInt8> Q: nrofrows = 2;\n"
               "attribute<Float64> V (D): [1, 2, 3];\n"
               "attribute<Float64> W (D): [1, 1, 1];\n"
               "attribute<Float64> WE (E): [1, 1, 1];\n"
               "attribute<P> Rel (D): [0, 0, 1];\n"
               "attribute<P> RelE (E): [0, 0, 1];\n"
               "attribute<UInt32> RankQ (Q): [0, 1];\n"
               "attribute<Float64> TQ (Q): [0, 1];\n"
               "attribute<Float64> OverE (P): Expr = \"nth_element(V, 0, RelE)\";\n"
               "attribute<Float64> RankOverQ (P): Expr = \"nth_element(V, RankQ, Rel)\";\n"
               "attribute<Float64> BothWrong (P): Expr = \"nth_element(V, RankQ, RelE)\";\n"
               "parameter<Float64> WeightsOverE: Expr = \"nth_element_weighted(V, 0.5, WE)\";\n"
               "attribute<Float64> PartWeightsOverE (P): Expr = \"nth_element_weighted(V, 0.5, WE, Rel)\";\n"
               "attribute<Float64> ThresholdOverQ (P): Expr = \"nth_element_weighted(V, TQ, W, Rel)\";\n");
    const std::pair<const char*, const char*> cases[] = {
        {"OverE", "Domain unification of /E (: UInt32) with /D (: UInt32)"},
        {"RankOverQ", "Domain unification of /Q (: UInt8) with /P (: UInt8)"},
        {"BothWrong", "Domain unification of /E (: UInt32) with /D (: UInt32)"},
        {"WeightsOverE", "Domain unification of /E (: UInt32) with /D (: UInt32)"},
        {"PartWeightsOverE", "Domain unification of /E (: UInt32) with /D (: UInt32)"},
        {"ThresholdOverQ", "Domain unification of /Q (: UInt8) with /P (: UInt8)"},
    };
    for (const auto& [path, message] : cases) {
        const std::string failure = model.Failure(path);
        EXPECT_NE(failure.find(message), std::string::npos) << path << ": " << failure;
    }
}

} // namespace
} // namespace kel::test
