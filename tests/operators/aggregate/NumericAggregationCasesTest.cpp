// sum, mean, var and sd case by case: points per coordinate, the undefined point, the range-checked results of
// integer points, infinities and NaN, the squared values unit of var, and the partition forms.
#include "../lookup/LookupTestSupport.h"

#include <cmath>
#include <limits>

namespace kel::test {

namespace {

constexpr Float64 nullF = -9999.0;

class NumericAggregationCasesTest : public LookupTest {
protected:
    /// The one value of group(values) over a fresh domain of the values.
    template <typename T>
    T TotalOf(const char* group, const std::vector<T>& values) {
        const std::string name = "numCase" + std::to_string(++m_Made);
        const AbstrUnit* domain = Domain((name + "D").c_str(), SizeT(values.size()));
        const std::vector<T> result = Values<T>(CallData(group, {Attr<T>(name.c_str(), domain, values)}));
        EXPECT_EQ(result.size(), 1u) << group;
        return result.empty() ? T() : result[0];
    }
    /// group(values, partition) over a fresh domain; all values in partition 0 of a unit of one element, so that
    /// it must equal the whole-domain form.
    template <typename T>
    T SinglePartitionOf(const char* group, const std::vector<T>& values) {
        const std::string name = "numOne" + std::to_string(++m_Made);
        const AbstrUnit* domain = Domain((name + "D").c_str(), SizeT(values.size()));
        AbstrDataItem* rel = Attr<UInt8>((name + "R").c_str(), domain, std::vector<UInt8>(values.size(), 0),
                                         RangeUnit<UInt8>((name + "P").c_str(), {0, 1}));
        const std::vector<T> result = Values<T>(CallData(group, {Attr<T>(name.c_str(), domain, values), rel}));
        EXPECT_EQ(result.size(), 1u) << group;
        return result.empty() ? T() : result[0];
    }
    /// Both forms, which must agree.
    template <typename T>
    void Expect(const char* group, const std::vector<T>& values, T expected) {
        EXPECT_EQ(TotalOf<T>(group, values), expected) << group;
        EXPECT_EQ(SinglePartitionOf<T>(group, values), expected) << group << " per partition";
    }

    int m_Made = 0;
};

TEST_F(NumericAggregationCasesTest, PointsAggregateCoordinateByCoordinateAndAreUndefinedOnlyWhenBothAre) {
    // Sums wrap per coordinate in the coordinate's width; a point with one undefined coordinate is a value.
    Expect<SPoint>("sum", {SPoint(30000, 1), SPoint(30000, 2)}, SPoint(-5536, 3));
    Expect<WPoint>("sum", {WPoint(40000, 1), WPoint(40000, 1)}, WPoint(14464, 2));
    Expect<IPoint>("sum", {IPoint(2147483647, 0), IPoint(1, 0)}, IPoint(-2147483647 - 1, 0));
    Expect<UPoint>("sum", {UPoint(4294967295u, 1), UPoint(1, 1)}, UPoint(0, 2));
    Expect<SPoint>("sum", {SPoint(-9999, 3), SPoint(1, 1), SPoint(-9999, -9999)}, SPoint(-9998, 4));
    Expect<FPoint>("sum", {FPoint(16777216.0f, 1), FPoint(1, 1), FPoint(1, 1)}, FPoint(16777218.0f, 3));
    // Means truncate toward zero per coordinate and do not wrap.
    Expect<SPoint>("mean", {SPoint(-2, 4), SPoint(-5, 7)}, SPoint(-3, 5));
    Expect<SPoint>("mean", {SPoint(-9999, 3), SPoint(-9999, -9999), SPoint(-1, 5)}, SPoint(-5000, 4));
    Expect<IPoint>("mean", {IPoint(2147483647, 1), IPoint(1, 1)}, IPoint(1073741824, 1));
    Expect<WPoint>("mean", {WPoint(1, 65535), WPoint(2, 65534)}, WPoint(1, 65534));
    Expect<DPoint>("mean", {DPoint(0.25, -1.5), DPoint(0.5, -2.5)}, DPoint(0.375, -2.0));
    Expect<FPoint>("mean", {FPoint(0.25f, -1.5f), FPoint(0.5f, -2.5f)}, FPoint(0.375f, -2.0f));
    // A coordinate that the type cannot hold is undefined on its own; the other stays.
    const Float32 inf = std::numeric_limits<Float32>::infinity();
    Expect<FPoint>("mean", {FPoint(inf, 1), FPoint(1, 2)}, FPoint(-9999.0f, 1.5f));
    Expect<SPoint>("var", {SPoint(200, 1), SPoint(0, 1)}, SPoint(10000, 0));
    Expect<SPoint>("var", {SPoint(0, 0), SPoint(400, 0)}, SPoint(-9999, 0));
    Expect<WPoint>("var", {WPoint(300, 5), WPoint(100, 5)}, WPoint(10000, 0));
    Expect<WPoint>("var", {WPoint(0, 0), WPoint(1000, 0)}, WPoint(65535, 0));
    Expect<IPoint>("var", {IPoint(0, 0), IPoint(50000, 0)}, IPoint(625000000, 0)); // squares do not wrap
    Expect<UPoint>("var", {UPoint(0, 0), UPoint(65536, 0)}, UPoint(1073741824u, 0));
    Expect<SPoint>("var", {SPoint(1, 2), SPoint(3, 2)}, SPoint(1, 0));
    Expect<SPoint>("sd", {SPoint(-32768, 0), SPoint(32767, 0)}, SPoint(-9999, 0)); // 32767.5 does not fit
    Expect<WPoint>("sd", {WPoint(0, 5), WPoint(65535, 5)}, WPoint(32767, 0));
    // No points: the undefined point, for sum (0, 0).
    Expect<SPoint>("sum", {SPoint(-9999, -9999)}, SPoint(0, 0));
    Expect<UPoint>("mean", {}, UPoint(4294967295u, 4294967295u));
    Expect<WPoint>("var", {WPoint(65535, 65535)}, WPoint(65535, 65535));
    Expect<DPoint>("sd", {}, DPoint(nullF, nullF));
}

TEST_F(NumericAggregationCasesTest, IntegerResultsTruncateAndAreUndefinedWhereTheTypeCannotHoldThem) {
    struct Case {
        const char* group;
        std::vector<Int32> values;
        Int32 asUInt8, asInt8, asInt16;
    };
    // The same values as UInt8, Int8 and Int16 (where a type cannot hold one of them, that column is not used:
    // -1 marks it). The range test comes before the truncation.
    for (const Case& c :
         {Case{"mean", {1, 2, 2}, 1, 1, 1}, Case{"mean", {-3, -2}, -1, -2, -2}, Case{"var", {0, 16}, 64, 64, 64},
          Case{"var", {1, 2}, 0, 0, 0}, Case{"var", {-3, 3}, -1, 9, 9},
          Case{"var", {-12, 11}, -1, -128, 132}, // 132.25 does not fit an Int8
          Case{"var", {-300, 300}, -1, -1, -9999}, Case{"sd", {0, 2, 4}, 1, 1, 1}, Case{"sd", {0, 3}, 1, 1, 1},
          Case{"sd", {250, 0, 250, 0}, 125, -1, 125}, Case{"sd", {-100, 100}, -1, 100, 100},
          Case{"sd", {-127, 127}, -1, 127, 127}, Case{"sd", {7}, 0, 0, 0}, Case{"mean", {}, 255, -128, -9999},
          Case{"var", {}, 255, -128, -9999}, Case{"sd", {}, 255, -128, -9999}}) {
        std::vector<UInt8> bytes;
        std::vector<Int8> signedBytes;
        std::vector<Int16> shorts;
        for (const Int32 v : c.values) {
            bytes.push_back(UInt8(v));
            signedBytes.push_back(Int8(v));
            shorts.push_back(Int16(v));
        }
        const std::string trace = std::string(c.group) + " of " + ::testing::PrintToString(c.values);
        SCOPED_TRACE(trace);
        if (c.asUInt8 >= 0)
            Expect<UInt8>(c.group, bytes, UInt8(c.asUInt8));
        if (c.asInt8 != -1)
            Expect<Int8>(c.group, signedBytes, Int8(c.asInt8));
        if (c.asInt16 != -1)
            Expect<Int16>(c.group, shorts, Int16(c.asInt16));
    }
    // 64-bit limits: the largest Float64 below 2^63 fits an Int64.
    Expect<UInt64>("mean", {(UInt64(1) << 32) + 5}, (UInt64(1) << 32) + 5);
    Expect<Int64>("mean", {5, 7}, 6);
    Expect<UInt32>("mean", {0xFFFFFFFEu, 4}, 0x80000001u);
    Expect<UInt32>("mean", {0x80000000u, 0x7FFFFFFFu}, 0x7FFFFFFFu);
    Expect<Int16>("mean", {-10000, 1}, -4999);
    Expect<Int16>("mean", {-9998, -1}, -4999);
}

TEST_F(NumericAggregationCasesTest, FloatsKeepNaNAndInfinityInFloat64AndTurnThemUndefinedInFloat32) {
    const Float64 inf = std::numeric_limits<Float64>::infinity();
    const Float64 nan = std::numeric_limits<Float64>::quiet_NaN();
    for (const char* group : {"sum", "mean", "var", "sd"})
        EXPECT_TRUE(std::isnan(TotalOf<Float64>(group, {1, nan, 2}))) << group;
    EXPECT_EQ(TotalOf<Float64>("sum", {1, inf}), inf);
    EXPECT_EQ(TotalOf<Float64>("mean", {1, inf}), inf);
    for (const char* group : {"var", "sd"}) {
        EXPECT_TRUE(std::isnan(TotalOf<Float64>(group, {1, inf}))) << group; // infinity minus infinity
        EXPECT_TRUE(std::isnan(TotalOf<Float64>(group, {inf, 1}))) << group;
        EXPECT_EQ(TotalOf<Float32>(group, {1, std::numeric_limits<Float32>::infinity()}), -9999.0f) << group;
    }
    // Finite values whose squares pass the range of Float64: the variance is infinite, not NaN, while the
    // deviation, which Float64 holds, comes out.
    Expect<Float64>("var", {1e200, -1e200}, inf);
    Expect<Float64>("var", {1e200, 3e200}, inf);
    Expect<DPoint>("var", {DPoint(1e200, 1), DPoint(-1e200, 3)}, DPoint(inf, 1.0));
    Expect<Float64>("sd", {1e200, -1e200}, 1e200);
    Expect<Float64>("sd", {1e200, 3e200}, 1e200);
    Expect<DPoint>("sd", {DPoint(1e200, 1), DPoint(-1e200, 3)}, DPoint(1e200, 1.0));
    Expect<Float64>("sd", {1, 2, 3, 4}, std::sqrt(1.25));
    Expect<Float32>("var", {1, 3}, 1.0f);
    Expect<Float32>("mean", {1, 2, 4}, Float32(7.0 / 3));
    // Squares in Float64: a variance beyond the squares of Float32 still fits, one beyond its range does not.
    Expect<Float32>("var", {0, 2e19f}, Float32(Float64(2e19f) * Float64(2e19f) / 4));
    Expect<Float32>("var", {-3e38f, 3e38f}, -9999.0f);
    Expect<Float32>("sd", {-3e38f, 3e38f}, 3e38f);
    // Values that round would make a tiny negative variance give 0.
    Expect<Float64>("var", {0.1, 0.1, 0.1}, 0.0);
    Expect<Float64>("sd", {1e9 + 0.1, 1e9 + 0.1, 1e9 + 0.1}, 0.0);
}

TEST_F(NumericAggregationCasesTest, VarHasTheSquaredValuesUnitAndTheOthersTheArgumentsOwn) {
    const AbstrUnit* metres = MetricUnit<Float64>("numMetres", "m");
    const AbstrUnit* domain = Domain("numUnitD", 2);
    AbstrDataItem* lengths = Attr<Float64>("numLengths", domain, {1, 3}, metres);
    AbstrDataItem* rel = Attr<UInt8>("numUnitRel", domain, {0, 0}, RangeUnit<UInt8>("numUnitP", {0, 1}));
    for (const bool partitioned : {false, true}) {
        SCOPED_TRACE(partitioned ? "per partition" : "whole domain");
        auto call = [&](const char* group) {
            return partitioned ? CallData(group, {lengths, rel}) : CallData(group, {lengths});
        };
        for (const char* group : {"sum", "mean", "sd"})
            EXPECT_EQ(call(group)->GetAbstrValuesUnit(), metres) << group;
        const AbstrDataItem* var = call("var");
        const std::string metric = var->GetAbstrValuesUnit()->GetMetricStr().c_str();
        EXPECT_EQ(metric, "m^2");
        EXPECT_EQ(Values<Float64>(var), std::vector<Float64>{1.0});
    }
}

TEST_F(NumericAggregationCasesTest, PartitionsOfEveryKindAddressTheirOwnElements) {
    const AbstrUnit* domain = Domain("numPartD", 6);
    AbstrDataItem* values = Attr<Int32>("numPartV", domain, {1, 2, 4, 8, 16, 32});
    // UInt8 over [10, 20): 9, 20 and 255 lie outside, 10 and 19 are the first and the last element.
    AbstrDataItem* bytes =
        Attr<UInt8>("numPartB", domain, {9, 10, 19, 20, 255, 10}, RangeUnit<UInt8>("numPartBU", {10, 20}));
    std::vector<Int32> expected(10, 0);
    expected[0] = 2 + 32;
    expected[9] = 4;
    EXPECT_EQ(Values<Int32>(CallData("sum", {values, bytes})), expected);
    // A Bool partition has two elements whatever the range of its unit says; UInt4 sixteen.
    AbstrDataItem* flags = Attr<Bool>("numPartF", domain, {Bool(1), Bool(0), Bool(1), Bool(1), Bool(0), Bool(0)},
                                      BitUnit<Bool>("numPartFU"));
    EXPECT_EQ(Values<Int32>(CallData("sum", {values, flags})), (std::vector<Int32>{50, 13}));
    AbstrDataItem* nibbles =
        Attr<UInt4>("numPartN", domain, {UInt4(15), UInt4(0), UInt4(15), UInt4(3), UInt4(3), UInt4(3)},
                    BitUnit<UInt4>("numPartNU"));
    const std::vector<Int32> byNibble = Values<Int32>(CallData("mean", {values, nibbles}));
    ASSERT_EQ(byNibble.size(), 16u);
    EXPECT_EQ(byNibble[0], 2);
    EXPECT_EQ(byNibble[3], 18); // (8 + 16 + 32) / 3
    EXPECT_EQ(byNibble[15], 2); // (1 + 4) / 2
    EXPECT_EQ(byNibble[1], -9999);
    // SPoint cells of the rectangle (2, 5) up to (4, 8): three columns, (3, 6) is element 4; (4, 5) lies outside
    // and (-9999, -9999) is undefined.
    AbstrDataItem* cells =
        Attr<SPoint>("numPartS", domain,
                     {SPoint(3, 6), SPoint(2, 5), SPoint(4, 5), SPoint(-9999, -9999), SPoint(3, 7), SPoint(3, 6)},
                     RangeUnit<SPoint>("numPartSU", {SPoint(2, 5), SPoint(4, 8)}));
    EXPECT_EQ(Values<Int32>(CallData("sum", {values, cells})), (std::vector<Int32>{2, 0, 0, 0, 33, 16}));
    EXPECT_EQ(Values<Int32>(CallData("var", {values, cells})), (std::vector<Int32>{0, -9999, -9999, -9999, 240, 0}));
    // A partition unit without elements gives an empty result.
    AbstrDataItem* none =
        Attr<UInt8>("numPartE", domain, std::vector<UInt8>(6, 0), RangeUnit<UInt8>("numPartEU", {3, 3}));
    for (const char* group : {"sum", "mean", "var", "sd"})
        EXPECT_TRUE(Values<Int32>(CallData(group, {values, none})).empty()) << group;
}

TEST_F(NumericAggregationCasesTest, ArgumentsWithoutAnOperatorFailInTheLookup) {
    const AbstrUnit* domain = Domain("numLookD", 2);
    AbstrDataItem* flags = Attr<Bool>("numLookB", domain, {Bool(1), Bool(0)});
    AbstrDataItem* values = Attr<Int32>("numLookV", domain, {1, 2});
    AbstrDataItem* signedRel = Attr<Int32>("numLookR", domain, {0, 1});
    AbstrDataItem* floatRel = Attr<Float64>("numLookF", domain, {0, 1});
    for (const char* group : {"sum", "mean", "var", "sd"}) {
        for (const auto& args :
             {std::vector<const TreeItem*>{flags}, std::vector<const TreeItem*>{values, signedRel},
              std::vector<const TreeItem*>{values, floatRel}, std::vector<const TreeItem*>{values, values, values}}) {
            const std::string text = TextOf([&] {
                TreeItemDualRef holder;
                ArgSeqType window(m_Stack, args);
                AbstrOperGroup::FindName(TokenID(group))->CreateResultByOperName(holder, window, true);
            });
            EXPECT_NE(text.find("Cannot find operator for these arguments:"), std::string::npos) << group << text;
            EXPECT_NE(text.find("Possible cause: argument type mismatch. Check the types of the used arguments."),
                      std::string::npos)
                << group << text;
        }
    }
}

TEST_F(NumericAggregationCasesTest, PointVariancesMergeToTheSameResultWithThreadsAndTiles) {
    constexpr SizeT n = 600001;
    std::vector<IPoint> points(n);
    for (SizeT i = 0; i < n; ++i)
        points[i] = i % 9 == 4 ? IPoint(-9999, -9999) : IPoint(Int32(i % 1000) * 30, -Int32(i % 7));
    std::vector<IPoint> results;
    for (const SizeT tileSize : {SizeT(0), SizeT(70000)}) {
        const std::string name = "numMergeT" + std::to_string(tileSize);
        AbstrDataItem* values = Attr<IPoint>(name.c_str(), Domain((name + "D").c_str(), n, tileSize), points);
        for (const bool threads : {false, true}) {
            const MultiThreading mode(threads);
            for (const char* group : {"mean", "var", "sd"})
                results.push_back(Values<IPoint>(CallData(group, {values}))[0]);
        }
    }
    for (std::size_t k = 3; k < results.size(); ++k)
        EXPECT_EQ(results[k], results[k % 3]) << k;
    // The sums of i % 1000 * 30 over the defined points lie far beyond what 32-bit sums hold.
    Float64 sum = 0, squares = 0, count = 0;
    for (const IPoint& p : points)
        if (p.first != -9999) {
            sum += p.first;
            squares += Float64(p.first) * p.first;
            ++count;
        }
    const Float64 mean = sum / count;
    EXPECT_EQ(results[0].first, Int32(mean));
    EXPECT_NEAR(results[1].first, squares / count - mean * mean, 1.0);
}

} // namespace

} // namespace kel::test
