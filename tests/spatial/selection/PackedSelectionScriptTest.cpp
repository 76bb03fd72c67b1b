// The order statistics of packed values (Bool, UInt2, UInt4), run from a script, over more values than fill whole
// words and a count that ends inside a word: every rank and fraction gives the value that a sorted copy holds
// there, of the whole domain and per partition, on one thread and on several.
#include "operators/aggregate/AggregatePieces.h"
#include "support/MultiThreading.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kel::test {
namespace {

// Both tests build a script as text, with names put together from a type, an operator and a rank
// or fraction index. They then run it through ForSerialAndThreaded and compare its results with
// values worked out here in plain C++. One table drives both sides, so the script rule and the C++
// function describe the same data. The first test selects from the whole domain, the second per
// partition. The count is odd, so 1001, 2002 or 4004 bits for the three types end inside a byte,
// and so inside any larger word.
constexpr int c_Count = 1001;

// The rule is script text and value is its C++ counterpart for element i. They must agree for each
// i, since the expected results come from value alone.
struct Packed {
    const char* type;
    const char* rule;
    int (*value)(int);
};

const Packed c_Packed[] = {
    {"Bool", "id(D) % 3 == 0", [](int i) { return int(i % 3 == 0); }},
    {"UInt2", "UInt2(id(D) * 5 % 4)", [](int i) { return i * 5 % 4; }},
    {"UInt4", "UInt4(id(D) * 7 % 16)", [](int i) { return i * 7 % 16; }},
};

// Of the ids 0 to 1000, 334 are divisible by 3, so the sorted Bool values hold 667 zeros and rank
// 667 is the first true one. Rank 1000 is the last element, and rank 1001 lies one past the end
// and has no result.
const int c_Ranks[] = {0, 1, 333, 500, 667, 1000, 1001};
const float c_Fractions[] = {0.0f, 0.25f, 0.5f, 0.999f, 1.0f};

TEST(PackedSelectionScript, RanksAndFractionsOfPackedValuesMatchASortedCopy) {
    std::string model = "unit<UInt32> D: nrofrows = " + std::to_string(c_Count) + ";\n";
    for (const Packed& p : c_Packed) {
        const std::string t = p.type;
        model += "attribute<" + t + "> " + t + "Values (D): Expr = \"" + p.rule + "\";\n";
        for (int r : c_Ranks)
            model += "parameter<" + t + "> " + t + "Nth" + std::to_string(r) + ": Expr = \"nth_element(" + t +
                     "Values, " + std::to_string(r) + ")\";\n";
        // The names carry the index, as a fraction would put a dot in them. std::to_string writes
        // six decimals, which is enough for each of these fractions to read back as the same
        // Float32.
        for (std::size_t f = 0; f != std::size(c_Fractions); ++f)
            model += "parameter<" + t + "> " + t + "Rth" + std::to_string(f) + ": Expr = \"rth_element(" + t +
                     "Values, Float32(" + std::to_string(c_Fractions[f]) + "))\";\n";
    }
    // Each run gets its own folder and model, so no result of one run serves another. The folder
    // is declared first and therefore outlives the script that works in it.
    ForSerialAndThreaded([&](bool) {
        TempFolder folder;
        ScriptModel::LoadSpatialOperators();
        ScriptModel script(folder);
        script.Load(model);
        for (const Packed& p : c_Packed) {
            const std::string t = p.type;
            std::vector<int> sorted;
            for (int i = 0; i != c_Count; ++i)
                sorted.push_back(p.value(i));
            std::sort(sorted.begin(), sorted.end());
            const double highest = t == "Bool" ? 1 : t == "UInt2" ? 3 : 15; // no result
            for (int r : c_Ranks) {
                const std::string name = t + "Nth" + std::to_string(r);
                EXPECT_EQ(script.Values(name.c_str()), std::vector<double>{r < c_Count ? double(sorted[r]) : highest})
                    << name << script.Failure(name.c_str());
            }
            for (std::size_t f = 0; f != std::size(c_Fractions); ++f) {
                const std::string name = t + "Rth" + std::to_string(f);
                // The position runs from 0 to 1000. Between two ranks the value is interpolated
                // and cut to a whole number: halfway between 2 and 3 gives 2.5, so 2. Fraction 1
                // lands on the last element, which has no upper neighbour.
                const double position = double(c_Count - 1) * double(c_Fractions[f]);
                const int lower = int(position);
                const double above = position - lower;
                const double low = sorted[lower];
                const double high = lower + 1 < c_Count ? sorted[lower + 1] : low;
                const double expected = above == 0 ? low : std::trunc(low + above * (high - low));
                EXPECT_EQ(script.Values(name.c_str()),
                          std::vector<double>{t == "Bool" ? double(expected != 0) : expected})
                    << name << script.Failure(name.c_str());
            }
        }
        EXPECT_EQ(script.TakeErrors(), "");
    });
}

// Per partition over values enough for several pieces of the gathering pass, in partitions of many sizes, so that
// neighbouring partitions share words of packed values, also across the blocks that are selected at once: some
// partitions get no value and some ids lie outside the partitions. Ranks and fractions are parameters and
// attributes over the partitions.
TEST(PackedSelectionScript, RanksAndFractionsPerPartitionMatchASortedCopyOfEachPartition) {
    constexpr UInt32 n = c_ValuesOfSeveralPieces;
    struct Partitions {
        UInt32 count;
        UInt32 (*id)(UInt32); // of element i, as the rule below gives it
        const char* rule;
    };
    // In the first rule the remainder x is 0 to 1029 and x * 5 / 4 skips ids: 3 gives 3 but 4
    // gives 5, so partition 4 stays empty, and x from 800 up gives ids of 1000 and more. The
    // second rule yields even ids alone, leaving odd partitions empty, and a remainder of 70000
    // falls just outside.
    const Partitions partitions[] = {
        {1000, [](UInt32 i) { return i / 5 % 1453 * (i / 7 % 1409) % 1030 * 5 / 4; },
         "id(D) / 5 % 1453 * (id(D) / 7 % 1409) % 1030 * 5 / 4"},
        {70000, [](UInt32 i) { return i * 13 % 70001 / 2 * 2; }, "id(D) * 13 % 70001 / 2 * 2"},
    };
    // Rank 400 has no result in a partition of 400 values or fewer, so large and small partitions
    // take different paths.
    const int ranks[] = {0, 1, 3, 400};
    const float fractions[] = {0.0f, 0.3f, 0.5f, 1.0f};
    std::string model = "unit<UInt32> D: nrofrows = " + std::to_string(n) + ";\n";
    for (std::size_t u = 0; u != std::size(partitions); ++u) {
        const std::string unit = "P" + std::to_string(u);
        model += "unit<UInt32> " + unit + ": nrofrows = " + std::to_string(partitions[u].count) + ";\n";
        model += "attribute<" + unit + "> Rel" + unit + " (D): Expr = \"value(" + partitions[u].rule + ", " + unit +
                 ")\";\n";
        // Ranks 0 to 6 and fractions 0, 0.25, 0.5, 0.75 and 1 vary by partition id. The NthAttr
        // and RthAttr checks below repeat these formulas and must change with them.
        model += "attribute<UInt32> Rank" + unit + " (" + unit + "): Expr = \"id(" + unit + ") % 7\";\n";
        model += "attribute<Float32> Fraction" + unit + " (" + unit + "): Expr = \"Float32(id(" + unit +
                 ") % 5) / Float32(4)\";\n";
    }
    for (const Packed& p : c_Packed) {
        const std::string t = p.type;
        model += "attribute<" + t + "> " + t + "Values (D): Expr = \"" + p.rule + "\";\n";
        for (std::size_t u = 0; u != std::size(partitions); ++u) {
            const std::string unit = "P" + std::to_string(u);
            const std::string head = "attribute<" + t + "> " + t + unit;
            const std::string tail = " (" + unit + "): Expr = \"";
            for (int r : ranks)
                model += head + "Nth" + std::to_string(r) + tail + "nth_element(" + t + "Values, " + std::to_string(r) +
                         ", Rel" + unit + ")\";\n";
            model += head + "NthAttr" + tail + "nth_element(" + t + "Values, Rank" + unit + ", Rel" + unit + ")\";\n";
            for (std::size_t f = 0; f != std::size(fractions); ++f)
                model += head + "Rth" + std::to_string(f) + tail + "rth_element(" + t + "Values, Float32(" +
                         std::to_string(fractions[f]) + "), Rel" + unit + ")\";\n";
            model +=
                head + "RthAttr" + tail + "rth_element(" + t + "Values, Fraction" + unit + ", Rel" + unit + ")\";\n";
        }
    }
    ForSerialAndThreaded([&](bool) {
        TempFolder folder;
        ScriptModel::LoadSpatialOperators();
        ScriptModel script(folder);
        script.Load(model);
        for (const Packed& p : c_Packed) {
            const std::string t = p.type;
            const double highest = t == "Bool" ? 1 : t == "UInt2" ? 3 : 15; // no result
            for (std::size_t u = 0; u != std::size(partitions); ++u) {
                const UInt32 count = partitions[u].count;
                std::vector<std::vector<int>> sorted(count);
                // Elements whose id is not below the count join no group, so they must not
                // influence any result.
                for (UInt32 i = 0; i != n; ++i)
                    if (const UInt32 id = partitions[u].id(i); id < count)
                        sorted[id].push_back(p.value(int(i)));
                std::size_t empty = 0;
                for (std::vector<int>& group : sorted) {
                    std::sort(group.begin(), group.end());
                    empty += group.empty();
                }
                // Guards the test data: without an empty partition the no-result case would go
                // untested. A failure leaves just this lambda call.
                ASSERT_GT(empty, 0u);
                const auto byRank = [&](const std::vector<int>& group, std::size_t r) {
                    return r < group.size() ? double(group[r]) : highest;
                };
                // The empty check must come first, because size() - 1 is unsigned and would wrap.
                // For the group 0, 1, 3, 3 and fraction 0.5 the position is 1.5, so the value is 1
                // + 0.5 * 2 = 2.
                const auto byFraction = [&](const std::vector<int>& group, float fraction) {
                    if (group.empty())
                        return highest;
                    const double position = double(group.size() - 1) * double(fraction);
                    const std::size_t lower = std::size_t(position);
                    const double above = position - double(lower);
                    const double low = group[lower];
                    const double high = lower + 1 < group.size() ? group[lower + 1] : low;
                    const double value = above == 0 ? low : std::trunc(low + above * (high - low));
                    return t == "Bool" ? double(value != 0) : value;
                };
                // Must match the head used when the model was built, as in UInt2P0Nth3.
                const std::string prefix = t + "P" + std::to_string(u);
                // Compares a whole attribute at once, with one expected value per partition. The
                // callback also gets the partition id k, which the checks with a rank or fraction
                // per partition need.
                const auto expect = [&](const std::string& name, auto&& result) {
                    std::vector<double> expected(count);
                    for (UInt32 k = 0; k != count; ++k)
                        expected[k] = result(sorted[k], k);
                    EXPECT_EQ(script.Values(name.c_str()), expected) << name << script.Failure(name.c_str());
                };
                for (int r : ranks)
                    expect(prefix + "Nth" + std::to_string(r),
                           [&](const std::vector<int>& g, UInt32) { return byRank(g, std::size_t(r)); });
                expect(prefix + "NthAttr", [&](const std::vector<int>& g, UInt32 k) { return byRank(g, k % 7); });
                for (std::size_t f = 0; f != std::size(fractions); ++f)
                    expect(prefix + "Rth" + std::to_string(f),
                           [&](const std::vector<int>& g, UInt32) { return byFraction(g, fractions[f]); });
                expect(prefix + "RthAttr",
                       [&](const std::vector<int>& g, UInt32 k) { return byFraction(g, float(k % 5) / 4.0f); });
            }
        }
        EXPECT_EQ(script.TakeErrors(), "");
    });
}

} // namespace
} // namespace kel::test
