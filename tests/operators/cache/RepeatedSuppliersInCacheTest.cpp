// Results kept by the calculation cache whose rules name the item before them more than once, down a long chain:
// the key of each result holds the expression of that item as often as the rule names it, and the description of
// what made the result is worked out from it once per expression, not once per mention.
#include "support/ScriptModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace kel::test;
using testing::Each;

namespace {

// A chain of 40 results of 1000 values each, large enough for the cache, where each rule names its supplier three
// times, as "potential(P, W) + sqrt(P * P)" does. Calculated, and read again by the next session, at once: the
// description of the last result took three to the power of the chain's length before, and kelcalc hung on it.
TEST(RepeatedSuppliersInTheCache, ALongChainIsCalculatedAndReadAgainAtOnce) {
    constexpr int c_Length = 40;
    std::ostringstream script;
    script << "unit<UInt32> D: nrofrows = 1000;\n"
           << "attribute<Float64> P0 (D): Expr = \"Float64(id(D) % 7)\";\n";
    // (P + P * P) / (1 + P) is P again: the chain keeps the values of its first item.
    for (int i = 1; i <= c_Length; ++i)
        script << "attribute<Float64> P" << i << " (D): Expr = \"(P" << i - 1 << " + P" << i - 1 << " * P" << i - 1
               << ") / (1.0 + P" << i - 1 << ")\";\n";
    const std::string last = (std::ostringstream() << "P" << c_Length).str();
    TempFolder folder;
    {
        ScriptModel model(folder);
        model.Load(script.str());
        const std::vector<double> values = model.Values(last.c_str());
        ASSERT_EQ(values.size(), 1000u) << model.Failure(last.c_str());
        for (std::size_t i = 0; i != values.size(); ++i)
            ASSERT_EQ(values[i], double(i % 7)) << i;
        EXPECT_EQ(model.CloseAndTakeErrors(), "");
    }
    ScriptModel again(folder);
    again.Load(script.str());
    const std::vector<double> values = again.Values(last.c_str());
    ASSERT_EQ(values.size(), 1000u) << again.Failure(last.c_str());
    EXPECT_EQ(values[13], 6.0);
    EXPECT_EQ(again.TakeErrors(), "");
}

} // namespace
