// cov and corr of values far from zero, as a script asks for them: the spread of the pairs decides the result, not
// the digits that their common offset leaves to it.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace kel::test {
namespace {

TEST(PairMomentsScript, ValuesFarFromZeroKeepTheirCovarianceAndCorrelation) {
    TempFolder folder;
    ScriptModel model(folder);
    // Around a billion the squares have 18 digits, of which a Float64 keeps 16: the mean of the products minus the
    // product of the means leaves nothing of a spread of a few units. The same pairs near zero give the answers.
    model.Load("unit<UInt32> D: nrofrows = 4;\n"
               "unit<UInt8> P: nrofrows = 2;\n"
               "attribute<P> Part (D): [0, 0, 1, 1];\n"
               "attribute<Float64> Far (D): [1000000001, 1000000002, 1000000003, 1000000005];\n"
               "attribute<Float64> Near (D): [1, 2, 3, 5];\n"
               "attribute<Float64> Y (D): [2, 4, 6, 10];\n"
               "attribute<UInt32> FarU (D): Expr = \"UInt32(Far)\";\n"
               "parameter<Float64> CovFar: Expr = \"cov(Far, Far)\";\n"
               "parameter<Float64> CovNear: Expr = \"cov(Near, Near)\";\n"
               "parameter<Float64> CorrFar: Expr = \"corr(Far, Y)\";\n"
               "parameter<UInt32> CovFarU: Expr = \"cov(FarU, FarU)\";\n"
               "attribute<Float64> CovFarPart (P): Expr = \"cov(Far, Far, Part)\";\n"
               "attribute<Float64> CorrFarPart (P): Expr = \"corr(Far, Y, Part)\";\n"
               "attribute<Float32> FarF (D): [16000001, 16000002, 16000003, 16000005];\n"
               "parameter<Float32> CovFarF: Expr = \"cov(FarF, FarF)\";\n");
    EXPECT_EQ(model.Values("CovNear"), std::vector<double>{2.1875});
    EXPECT_EQ(model.Values("CovFar"), std::vector<double>{2.1875});
    const std::vector<double> corr = model.Values("CorrFar");
    ASSERT_EQ(corr.size(), 1u) << model.TakeErrors();
    EXPECT_NEAR(corr[0], 1.0, 1e-12);
    // The whole-number sums are exact; 2.1875 truncates.
    EXPECT_EQ(model.Values("CovFarU"), std::vector<double>{2});
    EXPECT_EQ(model.Values("CovFarPart"), (std::vector<double>{0.25, 1}));
    const std::vector<double> corrPart = model.Values("CorrFarPart");
    ASSERT_EQ(corrPart.size(), 2u) << model.TakeErrors();
    EXPECT_NEAR(corrPart[0], 1.0, 1e-12);
    EXPECT_NEAR(corrPart[1], 1.0, 1e-12);
    // Float32 holds these whole numbers exactly, below 2^24.
    EXPECT_EQ(model.Values("CovFarF"), std::vector<double>{2.1875});
}

TEST(PairMomentsScript, WholeNumberMomentsAreNotTruncatedBelowTheirExactValue) {
    TempFolder folder;
    ScriptModel model(folder);
    // The covariance of the first three pairs is -6 and that of all five 11 for the bytes, exactly; the means of
    // the products and of the values in Float64 give -5.9999999999999964 and 10.999999999999998, which truncated
    // to -5 and 10. Y is 3 X - 46: their correlation is 1, which came out 0.9999999999999996 and truncated to 0.
    model.Load("unit<UInt32> D: nrofrows = 6;\n"
               "unit<UInt8> P: nrofrows = 2;\n"
               "attribute<P> Part (D): [0, 0, 0, 1, 1, null];\n"
               "attribute<Int32> A (D): [17, 13, 11, 1, 7, 4];\n"
               "attribute<Int32> B (D): [1, 20, 3, 2, 14, 4];\n"
               "attribute<UInt8> Bx (D): [1, 7, 17, 14, 1];\n"
               "attribute<UInt8> By (D): [10, 10, 13, 3, 0];\n"
               "attribute<Int32> X (D): [-93, -7, 19, -19, -3, 8];\n"
               "attribute<Int32> Y (D): [-325, -67, 11, -103, -55, -22];\n"
               "attribute<P> All (D): [1, 1, 1, 1, 1, 1];\n"
               "attribute<Int32> CovPart (P): Expr = \"cov(A, B, Part)\";\n"
               "parameter<UInt8> CovBytes: Expr = \"cov(Bx, By)\";\n"
               "parameter<Int32> Corr: Expr = \"corr(X, Y)\";\n"
               "attribute<Int16> CorrPart (P): Expr = \"corr(Int16(X), Int16(Y), All)\";\n"
               "parameter<Int32> Anti: Expr = \"corr(X, Int32(0) - Y)\";\n");
    EXPECT_EQ(model.Values("CovPart"), (std::vector<double>{-6, 18}));
    EXPECT_EQ(model.Values("CovBytes"), std::vector<double>{11});
    EXPECT_EQ(model.Values("Corr"), std::vector<double>{1});
    EXPECT_EQ(model.Values("CorrPart"), (std::vector<double>{-9999, 1}));
    EXPECT_EQ(model.Values("Anti"), std::vector<double>{-1});
    EXPECT_EQ(model.TakeErrors(), "");
}

TEST(PairMomentsScript, AWholeNumberCorrelationIsOneOnlyForPairsOnALine) {
    TempFolder folder;
    ScriptModel model(folder);
    // The first three pairs lie a hair off a line: their correlation is 1 - 5.3e-19, which a root in floating point
    // takes for 1, and truncates to 0. The last three lie on y = 2 x + 1 exactly.
    model.Load("unit<UInt32> D: nrofrows = 6;\n"
               "unit<UInt8> P: nrofrows = 2;\n"
               "attribute<P> Part (D): [0, 0, 0, 1, 1, 1];\n"
               "attribute<UInt32> X (D): [15, 2535825111, 0, 3, 2000000000, 7];\n"
               "attribute<UInt32> Y (D): [20, 846216487, 16, 7, 4000000001, 15];\n"
               "unit<UInt32> Three: nrofrows = 3;\n"
               "attribute<UInt32> X3 (Three): [15, 2535825111, 0];\n"
               "attribute<UInt32> Y3 (Three): [20, 846216487, 16];\n"
               "parameter<UInt32> Corr: Expr = \"corr(X3, Y3)\";\n"
               "parameter<UInt32> Self: Expr = \"corr(X3, X3)\";\n"
               "attribute<Int64> CorrPart (P): Expr = \"corr(Int64(X), Int64(Y), Part)\";\n"
               "attribute<Int64> AntiPart (P): Expr = \"corr(Int64(X), Int64(0) - Int64(Y), Part)\";\n"
               "attribute<UInt32> CorrPartU (P): Expr = \"corr(X, Y, Part)\";\n");
    EXPECT_EQ(model.Values("Corr"), std::vector<double>{0});
    EXPECT_EQ(model.Values("Self"), std::vector<double>{1});
    EXPECT_EQ(model.Values("CorrPart"), (std::vector<double>{0, 1}));
    EXPECT_EQ(model.Values("AntiPart"), (std::vector<double>{0, -1}));
    EXPECT_EQ(model.Values("CorrPartU"), (std::vector<double>{0, 1}));
    EXPECT_EQ(model.TakeErrors(), "");
}

} // namespace
} // namespace kel::test
