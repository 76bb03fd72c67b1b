// The values unit that a binary operator gives its result, as a script sees it through the unit's Metric: the
// metric of either argument when the other has none or a unitless one, the quotient's unit for a remainder, the
// first argument's unit for bit operations, and none for comparisons and distances.
#include "support/ScriptModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {

namespace {

constexpr const char* c_Arguments = "unit<UInt32> D: nrofrows = 2;\n"
                                    "unit<Float64> Metres: Expr = \"BaseUnit('m', Float64)\";\n"
                                    "unit<Float64> Seconds: Expr = \"BaseUnit('s', Float64)\";\n"
                                    "unit<UInt32> Flags: Expr = \"BaseUnit('flag', UInt32)\";\n"
                                    "unit<DPoint> Places: Expr = \"BaseUnit('m', DPoint)\";\n"
                                    "attribute<Metres> M (D): [1, 2];\n"
                                    "attribute<Seconds> S (D): [2, 4];\n"
                                    "attribute<Float64> P (D): [5, 6];\n"
                                    "attribute<Flags> F (D): [3, 5];\n"
                                    "attribute<UInt32> G (D): [1, 4];\n"
                                    "attribute<Places> Pt (D): [{0, 0}, {3, 4}];\n";

struct ResultUnitCase {
    const char* rule;
    const char* metric;
};

} // namespace

TEST(ResultUnitsScript, BinaryOperatorsGiveTheUnitOfTheirFamily) {
    const ResultUnitCase cases[] = {
        {"add(M, P)", "m"},
        {"add(P, M)", "m"},
        // A ratio of metres is unitless: it takes the other argument's metric, in either position.
        {"add(div(M, M), S)", "s"},
        {"sub(S, div(M, M))", "s"},
        {"div(M, S)", "m per s"},
        {"mod(M, S)", "m per s"},
        {"bitand(F, G)", "flag"},
        {"bitand(G, F)", ""},
        {"eq(M, P)", ""},
        {"dist(Pt, Pt)", ""},
        {"sqrdist(Pt, Pt)", ""},
    };
    std::string script = c_Arguments;
    for (std::size_t i = 0; i != std::size(cases); ++i)
        script += "parameter<String> Metric" + std::to_string(i) + ": Expr = \"PropValue(ValuesUnit(" + cases[i].rule +
                  "), 'Metric')\";\n";
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(script);
    for (std::size_t i = 0; i != std::size(cases); ++i) {
        const std::string path = "Metric" + std::to_string(i);
        EXPECT_EQ(model.Texts(path.c_str()), std::vector<std::string>{cases[i].metric})
            << cases[i].rule << ": " << model.Failure(path.c_str());
    }
}

TEST(ResultUnitsScript, ArgumentsWithOtherMetricsDoNotAdd) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(std::string(c_Arguments) + "attribute<Float64> Sum (D): Expr = \"add(M, S)\";\n");
    EXPECT_NE(
        model.Failure("Sum").find("Arguments must have compatible units, but arg1 has Metric m and arg2 has Metric s"),
        std::string::npos)
        << model.Failure("Sum");
}

} // namespace kel::test
