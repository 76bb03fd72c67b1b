// cov, corr, modus and modus_weighted case by case: the truncated and range-checked results of integer types,
// exact pair sums, ties, undefined values and weights, partitions of several kinds, and tiles.
#include "../lookup/LookupTestSupport.h"

#include <limits>

namespace kel::test {

namespace {

constexpr Int32 nullI = -9999;

class PairAndModusCasesTest : public LookupTest {
protected:
    template <typename T>
    T TotalOf(const char* group, std::initializer_list<const TreeItem*> args) {
        const std::vector<T> result = Values<T>(CallData(group, args));
        EXPECT_EQ(result.size(), 1u) << group;
        return result.empty() ? T() : result[0];
    }
    /// A fresh name for the items of one case.
    std::string Name(const char* what) { return std::string("pmCase") + what + std::to_string(++m_Made); }

    int m_Made = 0;
};

TEST_F(PairAndModusCasesTest, PairMeasuresKeepTheTypeOfTheirArgumentsAndTruncate) {
    struct Case {
        std::vector<Int32> x, y;
        Int32 covU16, corrU16, covI16, corrI16; // -1 in covU16: not for UInt16
    };
    // -4/3 is negative for an unsigned result; pairs on a falling line have the coefficient -1 exactly.
    for (const Case& c :
         {Case{{1, 2, 3}, {6, 4, 2}, 65535, 65535, -1, -1}, Case{{1, 2, 3}, {1, 2, 3}, 0, 1, 0, 1},
          Case{{1, 2, 3}, {-1, -2, -3}, -1, -1, 0, -1}, Case{{5}, {7}, 0, 65535, 0, nullI}, // one pair: no variance
          Case{{4, 4, 4}, {1, 2, 9}, 0, 65535, 0, nullI},                                   // a constant side
          Case{{0, 10, 2}, {0, 3, 1}, 5, 0, 5, 0},                                          // 5.33 truncates
          Case{{}, {}, 65535, 65535, nullI, nullI}}) {
        SCOPED_TRACE(::testing::PrintToString(c.x) + ::testing::PrintToString(c.y));
        const AbstrUnit* domain = Domain(Name("D").c_str(), SizeT(c.x.size()));
        if (c.covU16 >= 0) {
            std::vector<UInt16> x(c.x.begin(), c.x.end()), y(c.y.begin(), c.y.end());
            AbstrDataItem* ux = Attr<UInt16>(Name("X").c_str(), domain, x);
            AbstrDataItem* uy = Attr<UInt16>(Name("Y").c_str(), domain, y);
            EXPECT_EQ(TotalOf<UInt16>("cov", {ux, uy}), UInt16(c.covU16));
            EXPECT_EQ(TotalOf<UInt16>("corr", {ux, uy}), UInt16(c.corrU16));
        }
        std::vector<Int16> x(c.x.begin(), c.x.end()), y(c.y.begin(), c.y.end());
        AbstrDataItem* sx = Attr<Int16>(Name("SX").c_str(), domain, x);
        AbstrDataItem* sy = Attr<Int16>(Name("SY").c_str(), domain, y);
        EXPECT_EQ(TotalOf<Int16>("cov", {sx, sy}), Int16(c.covI16));
        EXPECT_EQ(TotalOf<Int16>("corr", {sx, sy}), Int16(c.corrI16));
        // Per partition, all pairs in the one partition of a unit of one element: the same.
        AbstrDataItem* rel = Attr<UInt8>(Name("R").c_str(), domain, std::vector<UInt8>(c.x.size(), 0),
                                         RangeUnit<UInt8>(Name("P").c_str(), {0, 1}));
        EXPECT_EQ(Values<Int16>(CallData("cov", {sx, sy, rel})), std::vector<Int16>{Int16(c.covI16)});
        EXPECT_EQ(Values<Int16>(CallData("corr", {sx, sy, rel})), std::vector<Int16>{Int16(c.corrI16)});
    }
}

TEST_F(PairAndModusCasesTest, PairSumsTakeWholeValuesAndSkipPairsWithAnUndefinedSide) {
    const AbstrUnit* two = Domain("pmWideD", 2);
    // Full products and sums: 16-bit products, 32-bit sums and values beyond 2^32 do not wrap.
    AbstrDataItem* shorts = Attr<UInt16>("pmWide16", two, {65534, 65532});
    EXPECT_EQ(TotalOf<UInt16>("cov", {shorts, shorts}), 1);
    AbstrDataItem* ints = Attr<UInt32>("pmWide32", two, {0, 100000});
    EXPECT_EQ(TotalOf<UInt32>("cov", {ints, ints}), 2500000000u);
    const AbstrUnit* wideParts = RangeUnit<UInt8>("pmWideP", {0, 1});
    AbstrDataItem* rel = Attr<UInt8>("pmWideRel", two, {0, 0}, wideParts);
    AbstrDataItem* longs = Attr<UInt64>("pmWide64", two, {0, UInt64(1) << 32});
    AbstrDataItem* steps = Attr<UInt64>("pmWideS64", two, {0, 2});
    EXPECT_EQ(Values<UInt64>(CallData("cov", {longs, steps, rel})), std::vector<UInt64>{UInt64(1) << 31});
    AbstrDataItem* negatives = Attr<Int64>("pmWideI64", two, {-1, -5});
    EXPECT_EQ(Values<Int64>(CallData("cov", {negatives, negatives, rel})), std::vector<Int64>{4});
    EXPECT_EQ(Values<Int64>(CallData("corr", {negatives, negatives, rel})), std::vector<Int64>{1});
    // Int8 -128 and Int16 -9999 are undefined and drop their pair, whichever side; -9998 is a value.
    const AbstrUnit* four = Domain("pmSkipD", 4);
    AbstrDataItem* x8 = Attr<Int8>("pmSkipX8", four, {-7, -128, 3, 1});
    AbstrDataItem* y8 = Attr<Int8>("pmSkipY8", four, {-7, 50, -128, 1});
    EXPECT_EQ(TotalOf<Int8>("cov", {x8, y8}), 16); // (-7, -7) and (1, 1)
    AbstrDataItem* x16 = Attr<Int16>("pmSkipX16", four, {-9998, -9999, 2, 0});
    AbstrDataItem* y16 = Attr<Int16>("pmSkipY16", four, {0, 7, -9999, 2});
    EXPECT_EQ(TotalOf<Int16>("cov", {x16, y16}), 4999); // (-9998, 0) and (0, 2)
    // Float values: -9999 is undefined, a value just below it is not; Float32 beyond its range is undefined.
    AbstrDataItem* f = Attr<Float64>("pmSkipF", four, {-9999.0, -9999.0 - 1e-7, 1, 3});
    AbstrDataItem* g = Attr<Float64>("pmSkipG", four, {5, 0, 1, 3});
    EXPECT_NEAR(TotalOf<Float64>("cov", {f, g}), 10.0 / 3 - (-9995.0000001 / 3) * (4.0 / 3), 1e-6);
    AbstrDataItem* huge = Attr<Float32>("pmHuge", two, {1e20f, -1e20f});
    EXPECT_EQ(TotalOf<Float32>("cov", {huge, huge}), -9999.0f);
    EXPECT_EQ(TotalOf<Float32>("corr", {huge, huge}), 1.0f);
}

TEST_F(PairAndModusCasesTest, PairsPerPartitionOfEveryKind) {
    const AbstrUnit* domain = Domain("pmPartD", 8);
    AbstrDataItem* x = Attr<Float64>("pmPartX", domain, {1, 2, 3, 10, 20, 5, 7, 9});
    AbstrDataItem* y = Attr<Float64>("pmPartY", domain, {2, 4, 6, 10, 30, 1, 7, 9});
    // SPoint cells from (2, 5) up to (4, 8): (3, 6) is element 4; (2, 8) lies outside, (-9999, -9999) is undefined.
    AbstrDataItem* cells = Attr<SPoint>("pmPartS", domain,
                                        {SPoint(3, 6), SPoint(3, 6), SPoint(3, 6), SPoint(2, 5), SPoint(2, 5),
                                         SPoint(2, 8), SPoint(-9999, -9999), SPoint(3, 7)},
                                        RangeUnit<SPoint>("pmPartSU", {SPoint(2, 5), SPoint(4, 8)}));
    const std::vector<Float64> cov = Values<Float64>(CallData("cov", {x, y, cells}));
    const std::vector<Float64> corr = Values<Float64>(CallData("corr", {x, y, cells}));
    ASSERT_EQ(cov.size(), 6u);
    EXPECT_NEAR(cov[4], 4.0 / 3, 1e-12);
    EXPECT_DOUBLE_EQ(cov[0], 50.0);
    EXPECT_EQ(cov[5], 0.0); // one pair
    EXPECT_EQ(corr[5], -9999.0);
    EXPECT_NEAR(corr[4], 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(corr[0], 1.0);
    for (const std::size_t k : {1, 2, 3}) {
        EXPECT_EQ(cov[k], -9999.0) << k;
        EXPECT_EQ(corr[k], -9999.0) << k;
    }
    // Bool partitions have two elements, UInt4 sixteen, whatever their units' ranges.
    AbstrDataItem* flags =
        Attr<Bool>("pmPartB", domain, {Bool(1), Bool(1), Bool(1), Bool(0), Bool(0), Bool(0), Bool(0), Bool(0)});
    EXPECT_EQ(Values<Float64>(CallData("cov", {x, y, flags})).size(), 2u);
    EXPECT_NEAR(Values<Float64>(CallData("cov", {x, y, flags}))[1], 4.0 / 3, 1e-12);
    AbstrDataItem* nibbles =
        Attr<UInt4>("pmPartN", domain, std::vector<UInt4>(8, UInt4(15)), BitUnit<UInt4>("pmPartNU"));
    const std::vector<Float64> byNibble = Values<Float64>(CallData("corr", {x, y, nibbles}));
    ASSERT_EQ(byNibble.size(), 16u);
    EXPECT_EQ(byNibble[0], -9999.0);
    EXPECT_GT(byNibble[15], 0.5);
    // Integer results per partition: an unsigned negative is undefined, a partition without pairs too.
    AbstrDataItem* ux = Attr<UInt8>("pmPartUX", domain, {1, 2, 3, 4, 5, 6, 7, 8});
    AbstrDataItem* uy = Attr<UInt8>("pmPartUY", domain, {6, 4, 2, 4, 8, 9, 9, 9});
    AbstrDataItem* rel =
        Attr<UInt8>("pmPartUR", domain, {10, 10, 10, 11, 11, 9, 13, 255}, RangeUnit<UInt8>("pmPartURU", {10, 13}));
    EXPECT_EQ(Values<UInt8>(CallData("cov", {ux, uy, rel})), (std::vector<UInt8>{255, 1, 255}));
    EXPECT_EQ(Values<UInt8>(CallData("corr", {ux, uy, rel})), (std::vector<UInt8>{255, 1, 255}));
}

TEST_F(PairAndModusCasesTest, ModusCountsEveryDefinedValueAndTiesGoToTheLowest) {
    struct Case {
        std::vector<Int32> values;
        Int32 asInt8, asInt16;
    };
    // -128 is the undefined Int8, -9999 the undefined Int16: never counted, however often they occur.
    for (const Case& c : {Case{{3, 5, 3, 5, 7}, 3, 3}, Case{{-2, 1, 1, -2}, -2, -2},
                          Case{{-128, -128, -128, 4}, 4, -128}, Case{{}, -128, nullI}, Case{{-128}, -128, -128}}) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        std::vector<Int8> bytes(c.values.begin(), c.values.end());
        std::vector<Int16> shorts(c.values.begin(), c.values.end());
        for (const SizeT tileSize : {SizeT(0), SizeT(2)}) {
            const AbstrUnit* domain = Domain(Name("D").c_str(), SizeT(c.values.size()), tileSize);
            EXPECT_EQ(TotalOf<Int8>("modus", {Attr<Int8>(Name("B").c_str(), domain, bytes)}), Int8(c.asInt8));
            EXPECT_EQ(TotalOf<Int16>("modus", {Attr<Int16>(Name("S").c_str(), domain, shorts)}), Int16(c.asInt16));
        }
    }
    AbstrDataItem* shorts = Attr<Int16>("pmUndefS", Domain("pmUndefD", 3), {-9999, -9999, 2});
    EXPECT_EQ(TotalOf<Int16>("modus", {shorts}), 2);
    // Values outside the range of their unit count as well, also far apart.
    const AbstrUnit* domain = Domain("pmOutD", 5);
    AbstrDataItem* kinds = Attr<Int16>("pmOutV", domain, {50, 50, -3, 50, 1000}, RangeUnit<Int16>("pmOutK", {-10, 10}));
    EXPECT_EQ(TotalOf<Int16>("modus", {kinds}), 50);
    AbstrDataItem* full = Attr<UInt32>("pmOutU", domain, {4000000000u, 0, 4000000000u, 4294967295u, 4294967295u});
    EXPECT_EQ(TotalOf<UInt32>("modus", {full}), 4000000000u);
    // So they do where the range is no wider than the domain, or empty: the answer must not depend on whether the
    // range would fit a table of counters.
    const AbstrUnit* four = Domain("pmNarrowD", 4);
    EXPECT_EQ(
        TotalOf<UInt8>("modus", {Attr<UInt8>("pmNarrowV", four, {7, 7, 7, 2}, RangeUnit<UInt8>("pmNarrowK", {0, 4}))}),
        7);
    EXPECT_EQ(
        TotalOf<UInt8>("modus", {Attr<UInt8>("pmEmptyV", four, {1, 3, 2, 3}, RangeUnit<UInt8>("pmEmptyK", {3, 3}))}),
        3);
    // Packed values: 0 is a value; no values give 0.
    AbstrDataItem* flags = Attr<Bool>("pmOutB", domain, {Bool(0), Bool(1), Bool(0), Bool(1), Bool(0)});
    EXPECT_EQ(TotalOf<Bool>("modus", {flags}), Bool(0));
    AbstrDataItem* none = Attr<Bool>("pmOutNone", Domain("pmOutE", 0), {});
    EXPECT_EQ(TotalOf<Bool>("modus", {none}), Bool(0));
}

TEST_F(PairAndModusCasesTest, ModusPerPartitionSkipsWhatLiesOutsideTheRangeOfThePartitions) {
    // Partitions [10, 12): 12 and the undefined value count nowhere; 11 is element 1.
    const AbstrUnit* domain = Domain("pmPerD", 9);
    AbstrDataItem* values = Attr<Int16>("pmPerV", domain, {7, 7, 2, 2, 2, 7, 5, 5, -9999});
    AbstrDataItem* rel = Attr<UInt32>("pmPerR", domain, {10, 10, 10, 11, 11, 11, 12, 4294967295u, 11},
                                      RangeUnit<UInt32>("pmPerP", {10, 12}));
    EXPECT_EQ(Values<Int16>(CallData("modus", {values, rel})), (std::vector<Int16>{7, 2}));
    // A partition that no value reaches, and one with only undefined values, are undefined.
    AbstrDataItem* spread =
        Attr<UInt32>("pmPerR2", domain, {0, 0, 0, 0, 0, 0, 0, 0, 2}, RangeUnit<UInt32>("pmPerP2", {0, 3}));
    EXPECT_EQ(Values<Int16>(CallData("modus", {values, spread})), (std::vector<Int16>{2, -9999, -9999}));
    // Only UInt32 partitions.
    AbstrDataItem* bytes = Attr<UInt8>("pmPerR8", domain, std::vector<UInt8>(9, 0));
    EXPECT_NE(TextOf([&] { Call("modus", {values, bytes}); }).find("Cannot find operator"), std::string::npos);
}

TEST_F(PairAndModusCasesTest, WeightedModusAddsWeightsWithoutWrappingAndNeedsAPositiveSum) {
    const AbstrUnit* three = Domain("pmWD", 3);
    AbstrDataItem* values = Attr<Int32>("pmWV", three, {1, 2, 2});
    AbstrDataItem* bytes = Attr<UInt8>("pmWB", three, {10, 4, 4});
    EXPECT_EQ(TotalOf<Int32>("modus_weighted", {values, bytes}), 1); // 10 against 8
    AbstrDataItem* skipped = Attr<UInt8>("pmWS", three, {255, 3, 255});
    EXPECT_EQ(TotalOf<Int32>("modus_weighted", {values, skipped}), 2);
    // UInt32 weights whose sum passes 2^32 do not wrap.
    AbstrDataItem* heavy = Attr<UInt32>("pmWH", three, {4000000000u, 300000000u, 4000000000u});
    EXPECT_EQ(TotalOf<Int32>("modus_weighted", {values, heavy}), 2);
    // Signed, floating and undefined weights: a sum of 0 or below never wins, a NaN sum neither.
    AbstrDataItem* negative = Attr<Int16>("pmWN", three, {-5, -2, -1});
    EXPECT_EQ(TotalOf<Int32>("modus_weighted", {values, negative}), nullI);
    AbstrDataItem* undefinedWeights = Attr<Int16>("pmWU", three, {-9999, -9999, -9999});
    EXPECT_EQ(TotalOf<Int32>("modus_weighted", {values, undefinedWeights}), nullI);
    AbstrDataItem* zeros = Attr<Float32>("pmWZ", three, {0.5f, -0.25f, -0.25f});
    EXPECT_EQ(TotalOf<Int32>("modus_weighted", {values, zeros}), 1);
    AbstrDataItem* nan = Attr<Float64>("pmWNaN", three, {1, std::numeric_limits<Float64>::quiet_NaN(), 5});
    EXPECT_EQ(TotalOf<Int32>("modus_weighted", {values, nan}), 1);
    // The same weights over a tiled domain, and per partition.
    const AbstrUnit* tiled = Domain("pmWT", 3, 2);
    EXPECT_EQ(TotalOf<Int32>("modus_weighted", {Attr<Int32>("pmWTV", tiled, {1, 2, 2}),
                                                Attr<UInt32>("pmWTW", tiled, {4000000000u, 300000000u, 4000000000u})}),
              2);
    AbstrDataItem* rel = Attr<UInt32>("pmWR", three, {0, 0, 1}, RangeUnit<UInt32>("pmWP", {0, 2}));
    EXPECT_EQ(Values<Int32>(CallData("modus_weighted", {values, negative, rel})), (std::vector<Int32>{nullI, nullI}));
    EXPECT_EQ(Values<Int32>(CallData("modus_weighted", {values, heavy, rel})), (std::vector<Int32>{1, 2}));
}

} // namespace

} // namespace kel::test
