// The order statistics of a whole domain of packed values (Bool, UInt2, UInt4), run from a script, over more
// values than fill whole words and a count that ends inside a word: every rank and fraction gives the value that a
// sorted copy holds there, on one thread and on several.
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

constexpr int c_Count = 1001;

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
        for (std::size_t f = 0; f != std::size(c_Fractions); ++f)
            model += "parameter<" + t + "> " + t + "Rth" + std::to_string(f) + ": Expr = \"rth_element(" + t +
                     "Values, Float32(" + std::to_string(c_Fractions[f]) + "))\";\n";
    }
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

} // namespace
} // namespace kel::test
