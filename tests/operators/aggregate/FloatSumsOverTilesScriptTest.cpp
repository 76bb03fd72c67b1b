// sum, mean, var and sd of floats as a script asks for them: the values add up in the same order whatever the
// tiles of their domain, on one thread and on several, so that the result is the same to the last bit. Values
// that nearly cancel show any other order at once.
#include "support/MultiThreading.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace kel::test {
namespace {

/// Over domain `d`: values of ten billion and minus ten billion with small fractions beside them, a partition of
/// three classes and the float aggregations, each item named after its rule with `tag` appended.
std::string Sums(const std::string& tag, const std::string& d) {
    const std::string x = "X" + tag;
    auto item = [&](const std::string& type, const std::string& name, const std::string& domain,
                    const std::string& rule) {
        return "attribute<" + type + "> " + name + tag + " (" + domain + "): Expr = \"" + rule + "\";\n";
    };
    auto whole = [&](const std::string& name, const std::string& rule) {
        return "parameter<Float64> " + name + tag + ": Expr = \"" + rule + "\";\n";
    };
    const std::string id = "Float64(UInt32(id(" + d + ")))";
    return item("Float64", "X", d,
                "iif(UInt32(id(" + d + ")) % 3 == 0, 1e10, iif(UInt32(id(" + d + ")) % 3 == 1, -1e10, " + id +
                    " * 0.37 + 0.011))") +
           item("P", "Part", d, "convert(UInt8(UInt32(id(" + d + ")) % 7 % 3), P)") +
           item("Float64", "Sum", "P", "sum(" + x + ", Part" + tag + ")") +
           item("Float64", "Mean", "P", "mean(" + x + ", Part" + tag + ")") +
           item("Float64", "Var", "P", "var(" + x + ", Part" + tag + ")") + whole("SumAll", "sum(" + x + ")") +
           whole("MeanAll", "mean(" + x + ")") + whole("SdAll", "sd(" + x + ")");
}

/// The bits of each value, so that a difference in the last bit shows.
std::vector<std::uint64_t> Bits(const std::vector<double>& values) {
    std::vector<std::uint64_t> bits;
    for (double v : values)
        bits.push_back(std::bit_cast<std::uint64_t>(v));
    return bits;
}

struct Tiling {
    const char* tag;
    const char* unit;
};

void ExpectTheSameOverEveryTiling(std::uint32_t n, const std::vector<Tiling>& tilings) {
    ForSerialAndThreaded("", [&](bool) {
        TempFolder folder;
        ScriptModel model(folder);
        std::string script =
            "unit<UInt32> D: nrofrows = " + std::to_string(n) + ";\nunit<UInt8> P: nrofrows = 3;\n" + Sums("", "D");
        for (const Tiling& tiling : tilings)
            script += "unit<UInt32> " + std::string(tiling.tag) + ": Expr = \"" + tiling.unit + "\";\n" +
                      Sums(tiling.tag, tiling.tag);
        model.Load(script);
        for (const char* name : {"Sum", "Mean", "Var", "SumAll", "MeanAll", "SdAll"}) {
            const std::vector<std::uint64_t> untiled = Bits(model.Values(name));
            ASSERT_FALSE(untiled.empty()) << name << model.TakeErrors();
            for (const Tiling& tiling : tilings)
                EXPECT_EQ(Bits(model.Values((name + std::string(tiling.tag)).c_str())), untiled)
                    << name << " over " << tiling.unit;
        }
        EXPECT_EQ(model.TakeErrors(), "");
    });
}

TEST(FloatSumsOverTilesScript, SmallDomainsAddUpAsOneTileWhateverTheirTiles) {
    ExpectTheSameOverEveryTiling(40, {{"One", "TiledUnit(convert(1, D))"},
                                      {"Three", "TiledUnit(convert(3, D))"},
                                      {"Seven", "TiledUnit(convert(7, D))"}});
}

TEST(FloatSumsOverTilesScript, LargeDomainsAddUpInTheSameRunsWhateverTheirTiles) {
    // Several runs of merged values, the last one partial: tiles that divide the runs, that cross their
    // boundaries, and one tile larger than a run.
    ExpectTheSameOverEveryTiling(700001, {{"Small", "TiledUnit(convert(4096, D))"},
                                          {"Odd", "TiledUnit(convert(100003, D))"},
                                          {"Large", "TiledUnit(convert(300000, D))"}});
}

TEST(FloatSumsOverTilesScript, ManyPartitionsAddUpTheSameOnOneThreadAsOnSeveral) {
    // More partitions than a state per run can pay for: one pass in element order, with threads as without.
    std::vector<std::uint64_t> sums[2];
    std::vector<std::uint64_t> deviations[2];
    for (bool threads : {false, true}) {
        const MultiThreading mode(threads);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> D: nrofrows = 700001;\nunit<UInt32> P: nrofrows = 300000;\n"
                   "attribute<Float64> X (D): Expr = \"iif(UInt32(id(D)) % 3 == 0, 1e10, iif(UInt32(id(D)) % 3 == 1, "
                   "-1e10, Float64(UInt32(id(D))) * 0.37 + 0.011))\";\n"
                   "attribute<P> Part (D): Expr = \"convert(UInt32(id(D)) * 7 % 300000, P)\";\n"
                   "attribute<Float64> Sum (P): Expr = \"sum(X, Part)\";\n"
                   "attribute<Float64> Sd (P): Expr = \"sd(X, Part)\";\n");
        sums[threads] = Bits(model.Values("Sum"));
        deviations[threads] = Bits(model.Values("Sd"));
        ASSERT_EQ(sums[threads].size(), 300000u) << model.TakeErrors();
        ASSERT_EQ(deviations[threads].size(), 300000u) << model.TakeErrors();
    }
    EXPECT_EQ(sums[true], sums[false]);
    EXPECT_EQ(deviations[true], deviations[false]);
}
} // namespace
} // namespace kel::test
