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

namespace kel::test {

// Points of two grids that put their cells at the same places in the world, one read from a file whose cells are
// placed on a grid that is itself placed on the world, the other placed on the world at once: the two measure
// alike, so element-wise operators combine them as a declared values unit takes them; a grid placed elsewhere is
// still refused.
TEST(ResultUnitsScript, PointsOfGridsThatEndAtTheSamePlacesCombine) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    // Three rows and four columns of cells of 10, the lower-left corner at (100, 200): on Half, whose cells are
    // two world units wide, the file's cells lie 20 world units apart.
    folder.Write("cfg/main/g.asc", "ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 10\n"
                                   "NODATA_value -9999\n1 2 3 4\n5 6 7 8\n9 10 11 12\n");
    ScriptModel model(folder);
    model.Load("unit<DPoint> World: Range = \"[{0, 0}, {10000, 10000})\";\n"
               "unit<DPoint> Half: Expr = \"gridset(World, point(2.0, 2.0, World), point(0.0, 0.0, World), "
               "DPoint)\";\n"
               "unit<SPoint> FromFile: StorageName = \"g.asc\", DialogData = \"Half\" "
               "{ attribute<Int32> GridData; }\n"
               "parameter<String> Placement: Expr = \"String(GetProjectionFactor(FromFile)) + "
               "String(GetProjectionOffset(FromFile))\";\n"
               "unit<SPoint> Same: Expr = \"gridset(World, point(-20.0, 20.0, World), point(460.0, 200.0, World), "
               "SPoint)\";\n"
               "unit<SPoint> Shifted: Expr = \"gridset(World, point(-20.0, 20.0, World), point(461.0, 200.0, "
               "World), SPoint)\";\n"
               "unit<UInt32> D: nrofrows = 2;\n"
               "attribute<FromFile> F (D): [{1, 2}, {0, 3}];\n"
               "attribute<Same> S (D): [{1, 0}, {2, 1}];\n"
               "attribute<Shifted> X (D): [{1, 0}, {2, 1}];\n"
               "attribute<Same> Declared (D): Expr = \"F\";\n"
               "attribute<SPoint> Sum (D): Expr = \"add(F, S)\";\n"
               "attribute<SPoint> Difference (D): Expr = \"sub(S, F)\";\n"
               "attribute<SPoint> Chosen (D): Expr = \"iif(eq(F, S), S, F)\";\n"
               "parameter<String> SumPlacement: Expr = \"PropValue(ValuesUnit(Sum), 'Projection')\";\n"
               "attribute<SPoint> Elsewhere (D): Expr = \"add(F, X)\";\n");
    // The file's grid ends on the world with the placement that Same states at once.
    ASSERT_EQ(model.Texts("Placement"), std::vector<std::string>{"{-20, 20}{460, 200}"}) << model.Failure("Placement");
    EXPECT_EQ(model.Texts("Declared"), (std::vector<std::string>{"{1, 2}", "{0, 3}"})) << model.Failure("Declared");
    EXPECT_EQ(model.Texts("Sum"), (std::vector<std::string>{"{2, 2}", "{2, 4}"})) << model.Failure("Sum");
    EXPECT_EQ(model.Texts("Difference"), (std::vector<std::string>{"{0, -2}", "{2, -2}"}))
        << model.Failure("Difference");
    EXPECT_EQ(model.Texts("Chosen"), (std::vector<std::string>{"{1, 2}", "{0, 3}"})) << model.Failure("Chosen");
    // The first argument's unit is kept, with its own placement on Half.
    EXPECT_EQ(model.Texts("SumPlacement"), std::vector<std::string>{"{-10, 10}*Half+{230, 100}"})
        << model.Failure("SumPlacement");
    EXPECT_NE(model.Failure("Elsewhere")
                  .find("Arguments must have compatible units, but arg1 has Projection {-10, 10}*Half+{230, 100} "
                        "and arg2 has Projection {-20, 20}*World+{461, 200}"),
              std::string::npos)
        << model.Failure("Elsewhere");
}

} // namespace kel::test
