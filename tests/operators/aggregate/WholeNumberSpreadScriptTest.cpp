// var, sd and cov of whole numbers as a script asks for them: the result is the same whether the values come in one
// tile or in several, on one thread or on several, per partition and over the whole domain, for 64-bit values whose
// squares pass what a long double holds exactly.
#include "support/MultiThreading.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kel::test {
namespace {

/// The values, their partition and the spreads over domain `d`; `tag` names the items.
std::string Spreads(const std::string& tag, const std::string& d, const std::string& type) {
    const std::string values = "X" + tag, part = "Part" + tag;
    return "attribute<" + type + "> " + values + " (" + d + "): Expr = \"" + type + "(Int64(UInt64(id(" + d +
           ")) * UInt64(3266489917) / UInt64(4096) % UInt64(2147483648)) - Int64(1073741824))\";\n" //
           "attribute<P> " +
           part + " (" + d + "): Expr = \"convert(UInt16(UInt64(id(" + d +
           ")) * UInt64(2246822519) / UInt64(8192) % UInt64(1000)), P)\";\n" //
           "attribute<" +
           type + "> Var" + tag + " (P): Expr = \"var(" + values + ", " + part +
           ")\";\n" //
           "attribute<" +
           type + "> Sd" + tag + " (P): Expr = \"sd(" + values + ", " + part +
           ")\";\n" //
           "parameter<" +
           type + "> VarAll" + tag + ": Expr = \"var(" + values + ")\";\n";
}

TEST(WholeNumberSpreadScript, VarianceOfLargeWholeNumbersDoesNotDependOnTheTiles) {
    TempFolder folder;
    ScriptModel model(folder);
    // Around 70 values of up to 2^30 per partition: their squared differences add up past 2^64, where a long
    // double rounds, and the tiles of 35000 and of 1000 elements are merged in runs.
    model.Load("unit<UInt32> D: nrofrows = 70000;\n"
               "unit<UInt32> Half: Expr = \"TiledUnit(convert(35000, D))\";\n"
               "unit<UInt32> Thousands: Expr = \"TiledUnit(convert(1000, D))\";\n"
               "unit<UInt16> P: nrofrows = 1000;\n" +
               Spreads("", "D", "Int64") + Spreads("H", "Half", "Int64") + Spreads("T", "Thousands", "Int64") +
               Spreads("U", "D", "UInt64") + Spreads("UH", "Half", "UInt64"));
    const std::vector<std::string> whole = model.Texts("Var");
    ASSERT_EQ(whole.size(), 1000u) << model.TakeErrors();
    EXPECT_EQ(model.Texts("VarH"), whole);
    EXPECT_EQ(model.Texts("VarT"), whole);
    EXPECT_EQ(model.Texts("SdH"), model.Texts("Sd"));
    EXPECT_EQ(model.Texts("VarAllT"), model.Texts("VarAll"));
    EXPECT_EQ(model.Texts("VarUH"), model.Texts("VarU"));

    // Partition 131 against its exact variance, n * sum of squares - sum^2 over n^2, rounded to a double and
    // truncated: the values read back as doubles are exact below 2^53.
    const std::vector<double> x = model.Values("X");
    const std::vector<double> part = model.Values("Part");
    ASSERT_EQ(x.size(), 70000u);
    __int128 n = 0, sum = 0, squares = 0;
    for (std::size_t i = 0; i != x.size(); ++i) {
        if (part[i] != 131)
            continue;
        const auto v = static_cast<__int128>(x[i]);
        ++n;
        sum += v;
        squares += v * v;
    }
    ASSERT_GT(n, 1);
    const auto exact = static_cast<long double>(n * squares - sum * sum) / static_cast<long double>(n * n);
    EXPECT_EQ(model.Values("Var")[131], std::trunc(static_cast<double>(exact)));
}

TEST(WholeNumberSpreadScript, SixtyFourBitExtremesGiveTheNearestDeviation) {
    TempFolder folder;
    ScriptModel model(folder);
    // Differences of nearly 2^64 and squares of nearly 2^128: each deviation is the exact one rounded to a double
    // and truncated (the square roots of the exact variances, worked out by hand to 40 digits).
    model.Load("unit<UInt32> D: nrofrows = 6;\n"
               "attribute<UInt64> U (D): [18446744073709551614, 12800537431247021426, 18446744073709551614, "
               "18446744073709551614, 1, 0];\n"
               "attribute<Int64> I (D): [-4611686018427387904, 4611686018427387904, -4611686018427387904, "
               "4611686018427387904, null, -4611686018427387904];\n"
               "unit<UInt8> P: nrofrows = 2;\n"
               "attribute<P> Part (D): [0, 1, 0, 1, 0, 1];\n"
               "parameter<UInt64> SdU: Expr = \"sd(U)\";\n"
               "parameter<Int64> SdI: Expr = \"sd(I)\";\n"
               "parameter<Int64> VarI: Expr = \"var(I)\";\n"
               "attribute<UInt64> SdUPart (P): Expr = \"sd(U, Part)\";\n"
               "attribute<Int64> SdIPart (P): Expr = \"sd(I, Part)\";\n");
    // The undefined UInt64 (the highest value) takes no part: 18446744073709551614 is a value.
    EXPECT_EQ(model.Texts("SdU"), std::vector<std::string>{"8274862648963001344"}) << model.TakeErrors();
    EXPECT_EQ(model.Texts("SdI"), std::vector<std::string>{"4518511039629792256"});
    // A variance of about 2^124 is no Int64.
    EXPECT_EQ(model.Texts("VarI"), std::vector<std::string>{"null"});
    EXPECT_EQ(model.Texts("SdUPart"), (std::vector<std::string>{"8695878550221854720", "7717338163001559040"}));
    EXPECT_EQ(model.Texts("SdIPart"), (std::vector<std::string>{"0", "4347939275110927360"}));
}

/// The covariances per partition of a model of 1.2 million pairs over 50000 partitions, calculated on one thread or
/// on several.
std::vector<std::string> Covariances(bool threads) {
    const MultiThreading mode(threads);
    TempFolder folder;
    ScriptModel model(folder);
    const std::string pairs = "(Int64(UInt64(id(D)) * UInt64(%s) / UInt64(4096) % UInt64(2147483648)) - "
                              "Int64(1073741824)) * Int64(3)";
    auto side = [&](const char* factor) {
        std::string text = pairs;
        text.replace(text.find("%s"), 2, factor);
        return text;
    };
    model.Load("unit<UInt32> D: nrofrows = 1200000;\n"
               "attribute<Int64> X (D): Expr = \"" +
               side("3266489917") +
               "\";\n"
               "attribute<Int64> Y (D): Expr = \"" +
               side("2654435761") +
               "\";\n"
               "unit<UInt32> P: nrofrows = 50000;\n"
               "attribute<P> Part (D): Expr = \"convert(UInt32(UInt64(id(D)) * UInt64(2246822519) / UInt64(8192) % "
               "UInt64(50000)), P)\";\n"
               "attribute<Int64> Cov (P): Expr = \"cov(X, Y, Part)\";\n");
    std::vector<std::string> texts = model.Texts("Cov");
    EXPECT_EQ(texts.size(), 50000u) << model.TakeErrors();
    return texts;
}

TEST(WholeNumberSpreadScript, CovarianceOfLargeWholeNumbersDoesNotDependOnTheThreads) {
    // A large tile is gathered in runs; with threads the runs of so many partitions merge in a few groups, without
    // them in one pass. Products of differences of up to 2^32 add up past 2^64.
    EXPECT_EQ(Covariances(true), Covariances(false));
}

} // namespace
} // namespace kel::test
