// Aggregations per partition whose partition unit is cut into tiles, run from a script: the result is written
// whole, so they are refused before the result gets storage or a tile of an argument is locked.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kel::test {
namespace {

/// The names in the calculation cache of the project that start with `prefix`.
std::vector<std::string> CacheEntries(const TempFolder& folder, const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / "CalcCache", ignored))
        if (entry.path().filename().string().starts_with(prefix))
            names.push_back(entry.path().string());
    return names;
}

TEST(PartitionTiles, AggregationsOverATiledPartitionUnitAreRefusedBeforeAnyTileIsWritten) {
    TempFolder folder;
    ScriptModel model(folder);
    // Large results go to the calculation cache, small ones stay in memory; the tiles of T hold 4096 elements, those
    // of Few 8.
    model.Load("unit<UInt32> D30: nrofrows = 30000;\n"
               "unit<UInt32> T: Expr = \"TiledUnit(convert(4096, D30))\";\n"
               "attribute<Float64> V (D30);\n"
               "attribute<T> TR (D30);\n"
               "attribute<Float64> S (T): Expr = \"sum(V, TR)\";\n"
               "attribute<UInt32> N (T): Expr = \"count(V, TR)\";\n"
               "attribute<Float64> Mean (T): Expr = \"mean(V, TR)\";\n"
               "attribute<Float64> Low (T): Expr = \"min(V, TR)\";\n"
               "attribute<UInt32> Modus (T): Expr = \"modus(id(D30), TR)\";\n"
               "unit<UInt32> D20: nrofrows = 20;\n"
               "unit<UInt32> Few: Expr = \"TiledUnit(convert(8, D20))\";\n"
               "attribute<Few> FewR (D20): Expr = \"convert(id(D20) / 2, Few)\";\n"
               "attribute<Float64> FewS (Few): Expr = \"sum(Float64(id(D20)), FewR)\";\n"
               "attribute<UInt32> FewN (Few): Expr = \"count(id(D20), FewR)\";\n");
    // The values and their partition are written through the exported functions, as a client writes them.
    std::vector<double> elements(30000);
    for (std::size_t i = 0; i != elements.size(); ++i)
        elements[i] = double(i);
    model.Fill("V", elements);
    model.Fill("TR", elements);
    for (const char* path : {"S", "N", "Mean", "Low", "Modus", "FewS", "FewN"}) {
        SCOPED_TRACE(path);
        const std::string reported = model.Calculate(path);
        EXPECT_NE(reported.find("Operation does not support tiled data"), std::string::npos) << reported;
        EXPECT_EQ(reported.find("CreateFile"), std::string::npos) << reported;
        const std::string failure = model.Failure(path);
        EXPECT_NE(failure.find("Operation does not support tiled data"), std::string::npos) << failure;
        // Asked again, the item keeps its reason.
        EXPECT_EQ(model.Failure(path), failure);
        EXPECT_EQ(CacheEntries(folder, std::string(path) + "_"), std::vector<std::string>{});
    }
    // The arguments are let go: they can be read, and written to.
    EXPECT_EQ(model.Values("TR"), elements);
    std::vector<double> halves(elements.size(), 0.5);
    model.Fill("V", halves);
    EXPECT_EQ(model.Values("V"), halves);

    // Without tiles, the same rules calculate.
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("Few")), "D20");
    EXPECT_EQ(model.Values("FewN"), (std::vector<double>{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(model.Values("FewS")[3], 13.0);
}

// Pairs per partition read their values whole: values of several tiles are refused before the result, large
// enough for a file of the calculation cache, is locked for writing, so no file of it is left.
TEST(PartitionTiles, PairsPerPartitionOverTiledValuesAreRefusedBeforeTheResultGetsAFile) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D30: nrofrows = 30000;\n"
               "unit<UInt32> T: Expr = \"TiledUnit(convert(4096, D30))\";\n"
               "unit<UInt32> Part: nrofrows = 30000;\n"
               "attribute<Float64> V (T): Expr = \"Float64(id(T))\";\n"
               "attribute<Part> R (T): Expr = \"convert(id(T), Part)\";\n"
               "attribute<Float64> Cov (Part): Expr = \"cov(V, V, R)\";\n"
               "attribute<Float64> Corr (Part): Expr = \"corr(V, V, R)\";\n"
               "attribute<Float64> Sum (Part): Expr = \"sum(V, R)\";\n"
               "attribute<Float64> Plain (D30): Expr = \"Float64(id(D30))\";\n"
               "attribute<Part> PlainR (D30): Expr = \"convert(id(D30), Part)\";\n"
               "attribute<Float64> PlainCov (Part): Expr = \"cov(Plain, Plain, PlainR)\";\n");
    for (const char* path : {"Cov", "Corr"}) {
        SCOPED_TRACE(path);
        const std::string reported = model.Calculate(path);
        EXPECT_NE(reported.find("Operation does not support tiled data"), std::string::npos) << reported;
        EXPECT_NE(model.Failure(path).find("Operation does not support tiled data"), std::string::npos);
        EXPECT_EQ(CacheEntries(folder, std::string(path) + "_"), std::vector<std::string>{});
    }
    // A single pass over tiled values per partition calculates; so does a pair over untiled values.
    EXPECT_EQ(model.Values("Sum")[7], 7.0);
    EXPECT_EQ(model.Values("PlainCov")[7], 0.0);
}

} // namespace
} // namespace kel::test
