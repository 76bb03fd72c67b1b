#include "operators/LoadedConfigTest.h"
#include "operators/OperatorTestSupport.h"

#include <cmath>

using namespace kel;

namespace {

class InterpolateLinearTest : public kel::test::OperatorTest {};

} // namespace

TEST_F(InterpolateLinearTest, ReadsThePolylineThroughTheSortedSamples) {
    const AbstrUnit* queries = Domain("ilQueries", 5);
    AbstrDataItem* q = Attr<Int32>("ilQ", queries, {5, 10, 15, 20, 25});
    const AbstrUnit* two = Domain("ilTwo", 2);
    EXPECT_EQ(Values<Int32>(CallData("interpolate_linear",
                                     {q, Attr<Int32>("ilX", two, {20, 10}), Attr<Int32>("ilY", two, {200, 100})})),
              (std::vector<Int32>{100, 100, 150, 200, 200}));
    // Repeated x: the first of them at the x itself, the last just above it.
    const AbstrUnit* four = Domain("ilFour", 4);
    AbstrDataItem* q3 = Attr<Int32>("ilQ3", Domain("ilThree", 3), {10, 15, 20});
    EXPECT_EQ(Values<Int32>(CallData("interpolate_linear", {q3, Attr<Int32>("ilX2", four, {0, 10, 10, 20}),
                                                            Attr<Int32>("ilY2", four, {0, 1, 5, 9})})),
              (std::vector<Int32>{1, 7, 9}));
    // Integers truncate toward zero, also below zero.
    AbstrDataItem* one = Attr<Int32>("ilOneQ", Domain("ilOneDomain", 1), {1});
    EXPECT_EQ(Values<Int32>(CallData("interpolate_linear",
                                     {one, Attr<Int32>("ilX3", two, {0, 2}), Attr<Int32>("ilY3", two, {-3, -2})})),
              (std::vector<Int32>{-2}));
    // Large values do not wrap: the products are computed in 128 bits.
    AbstrDataItem* mid = Attr<Int64>("ilBigQ", Domain("ilBigDomain", 1), {Int64(1) << 61});
    EXPECT_EQ(Values<Int32>(CallData("interpolate_linear", {mid, Attr<Int64>("ilBigX", two, {0, Int64(1) << 62}),
                                                            Attr<Int32>("ilBigY", two, {-2000000000, 2000000000})})),
              (std::vector<Int32>{0}));
    // Negative y over unsigned x.
    EXPECT_EQ(Values<Int32>(CallData("interpolate_linear",
                                     {Attr<UInt32>("ilUQ", Domain("ilUDomain", 1), {5}),
                                      Attr<UInt32>("ilUX", two, {0, 10}), Attr<Int32>("ilUYs", two, {-10, -20})})),
              (std::vector<Int32>{-15}));
}

TEST_F(InterpolateLinearTest, UndefinedAndNaNValuesAreHandledApart) {
    const AbstrUnit* three = Domain("ilUndefThree", 3);
    const Float64 nan = std::nan("");
    AbstrDataItem* x = Attr<Float64>("ilUndefX", three, {0, nan, 10});
    AbstrDataItem* y = Attr<Float64>("ilUndefY", three, {-9999, 5, 20});
    const std::vector<Float64> r = Values<Float64>(CallData(
        "interpolate_linear", {Attr<Float64>("ilUndefQ", Domain("ilQ5", 5), {-9999, 0.5, 10, 15, nan}), x, y}));
    EXPECT_EQ(r[0], -9999); // an undefined query
    EXPECT_EQ(r[1], -9999); // weight on the undefined y at 0; the sample at NaN is left out
    EXPECT_EQ(r[2], 20);    // at 10 the undefined y has no weight
    EXPECT_EQ(r[3], 20);
    EXPECT_EQ(r[4], -9999); // a NaN query takes the first y, which is undefined
    const AbstrUnit* none = Domain("ilNone", 0);
    EXPECT_EQ(Values<Float32>(
                  CallData("interpolate_linear", {Attr<Float64>("ilNoQ", three, {1, 2, 3}),
                                                  Attr<Float64>("ilNoX", none, {}), Attr<Float32>("ilNoY", none, {})})),
              (std::vector<Float32>{-9999, -9999, -9999}));
}

namespace {

class InterpolateLinearScriptTest : public kel::test::LoadedConfigTest {};

} // namespace

// A sample whose x is undefined is no point of the line, whether its code sorts first (-9999) or last (the largest
// unsigned value): queries beyond the defined samples take the nearest defined end, and inner queries do not lean on
// it.
TEST_F(InterpolateLinearScriptTest, SamplesWithoutXAreLeftOut) {
    Load("container ilScript {\n"
         "  unit<UInt32> S: nrofrows = 4;\n"
         "  unit<UInt32> Q: nrofrows = 5;\n"
         "  attribute<Float64> X (S): [null, 1, 2, 3];\n"
         "  attribute<Float64> Y (S): [30, 10, 11, 50];\n"
         "  attribute<Float64> QX (Q): [0, 1.5, 3, 4, null];\n"
         "  attribute<Float64> Floats (Q): Expr = \"interpolate_linear(QX, X, Y)\";\n"
         "  attribute<UInt32> UX (S): [1, 3, null, 5];\n"
         "  attribute<Int32> UY (S): [10, 30, 1000, 50];\n"
         "  attribute<UInt32> UQ (Q): [0, 2, 4, 4000000000, null];\n"
         "  attribute<Int32> Whole (Q): Expr = \"interpolate_linear(UQ, UX, UY)\";\n"
         "  attribute<Float64> NoX (S): [null, null, null, null];\n"
         "  attribute<Float64> None (Q): Expr = \"interpolate_linear(QX, NoX, Y)\";\n"
         "}\n");
    EXPECT_EQ(CalculatedValues("Floats"), (std::vector<double>{10, 10.5, 50, 50, -9999}));
    EXPECT_EQ(CalculatedValues("Whole"), (std::vector<double>{10, 20, 40, 50, -9999}));
    EXPECT_EQ(CalculatedValues("None"), (std::vector<double>{-9999, -9999, -9999, -9999, -9999}));
}
