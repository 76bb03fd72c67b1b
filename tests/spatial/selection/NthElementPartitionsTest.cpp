// The order statistics per partition: how each kind of partition unit numbers its partitions (an offset range, a
// rectangle of points row by row, every value of a packed type), what takes part in none, and the interpolation of
// signed values.
#include "operators/aggregate/AggregatePieces.h"
#include "operators/lookup/LookupTestSupport.h"
#include "spatial/api/SpatialLoad.h"

#include <algorithm>
#include <string>

namespace kel::test {

namespace {

class NthElementPartitionsTest : public LookupTest {
protected:
    void SetUp() override {
        KEL_Spa_Load();
        LookupTest::SetUp();
    }
    std::string Name() { return "nthp" + std::to_string(++m_Names); }
    AbstrDataItem* Rank(UInt32 rank) { return Param<UInt32>(Name().c_str(), rank); }
    AbstrDataItem* Fraction(Float32 fraction) { return Param<Float32>(Name().c_str(), fraction); }

    int m_Names = 0;
};

constexpr Float32 none = -9999.0f;

} // namespace

TEST_F(NthElementPartitionsTest, EachKindOfPartitionUnitNumbersItsPartitions) {
    const AbstrUnit* five = Domain(Name().c_str(), 5);
    AbstrDataItem* values = Attr<Float32>(Name().c_str(), five, {4, 2, 8, 7, 1});
    // Partition values 5 to 7 are the partitions 0 to 2; 8 and the undefined 255 belong to none.
    const AbstrUnit* offset = RangeUnit<UInt8>(Name().c_str(), {5, 8});
    AbstrDataItem* byOffset = Attr<UInt8>(Name().c_str(), five, {5, 8, 7, 5, 255}, offset);
    EXPECT_EQ(Values<Float32>(CallData("nth_element", {values, Rank(0), byOffset})),
              (std::vector<Float32>{4, none, 8}));
    EXPECT_EQ(Values<Float32>(CallData("nth_element", {values, Rank(1), byOffset})),
              (std::vector<Float32>{7, none, none}));

    // A rectangle of points from (0, 0) to (2, 3) has six partitions, row by row: (1, 2) is partition 5; (2, 0)
    // lies outside, and (-9999, -9999) is undefined although the bounds would not exclude it in a wider rectangle.
    const AbstrUnit* grid = RangeUnit<SPoint>(Name().c_str(), {SPoint(0, 0), SPoint(2, 3)});
    AbstrDataItem* byCell = Attr<SPoint>(
        Name().c_str(), five, {SPoint(1, 2), SPoint(2, 0), SPoint(0, 1), SPoint(1, 2), SPoint(-9999, -9999)}, grid);
    EXPECT_EQ(Values<Float32>(CallData("nth_element", {values, Rank(0), byCell})),
              (std::vector<Float32>{none, 8, none, none, none, 4}));
    const AbstrUnit* wide = RangeUnit<SPoint>(Name().c_str(), {SPoint(-9999, -9999), SPoint(-9998, -9998)});
    AbstrDataItem* onlyUndefined =
        Attr<SPoint>(Name().c_str(), Domain(Name().c_str(), 1), {SPoint(-9999, -9999)}, wide);
    EXPECT_EQ(Values<Float32>(
                  CallData("nth_element", {Attr<Float32>(Name().c_str(), onlyUndefined->GetAbstrDomainUnit(), {3}),
                                           Rank(0), onlyUndefined})),
              (std::vector<Float32>{none}));
    // A point with one coordinate at -9999 is defined.
    const AbstrUnit* low = RangeUnit<SPoint>(Name().c_str(), {SPoint(-9999, 0), SPoint(-9998, 2)});
    AbstrDataItem* halfUndefined =
        Attr<SPoint>(Name().c_str(), five,
                     {SPoint(-9999, 1), SPoint(-9999, 0), SPoint(-9999, 5), SPoint(0, 0), SPoint(-9999, 1)}, low);
    EXPECT_EQ(Values<Float32>(CallData("nth_element", {values, Rank(1), halfUndefined})),
              (std::vector<Float32>{none, 4}));
    // Rows wider than the coordinate type's positive half: (0, -20000) to (2, 20000) has 40000 columns, so (1, 0)
    // is partition 60000.
    const AbstrUnit* broad = RangeUnit<SPoint>(Name().c_str(), {SPoint(0, -20000), SPoint(2, 20000)});
    AbstrDataItem* byBroad =
        Attr<SPoint>(Name().c_str(), Domain(Name().c_str(), 2), {SPoint(1, 0), SPoint(0, -20000)}, broad);
    const std::vector<Float32> broadResult = Values<Float32>(CallData(
        "nth_element", {Attr<Float32>(Name().c_str(), byBroad->GetAbstrDomainUnit(), {6, 9}), Rank(0), byBroad}));
    ASSERT_EQ(broadResult.size(), 80000u);
    EXPECT_EQ(broadResult[0], 9);
    EXPECT_EQ(broadResult[60000], 6);
    EXPECT_EQ(std::count(broadResult.begin(), broadResult.end(), none), 79998);

    // Unsigned points: (65535, 65535) is undefined.
    const AbstrUnit* wgrid = RangeUnit<WPoint>(Name().c_str(), {WPoint(0, 0), WPoint(2, 2)});
    AbstrDataItem* byWCell = Attr<WPoint>(
        Name().c_str(), five, {WPoint(0, 1), WPoint(0, 0), WPoint(65535, 65535), WPoint(0, 1), WPoint(1, 1)}, wgrid);
    EXPECT_EQ(Values<Float32>(CallData("rth_element", {values, Fraction(1), byWCell})),
              (std::vector<Float32>{2, 7, none, 1}));

    // A packed partition has a partition for every value of its type, whether it occurs or not.
    AbstrDataItem* byNibble = Attr<UInt4>(Name().c_str(), five, {UInt4(3), UInt4(3), UInt4(15), UInt4(0), UInt4(3)},
                                          BitUnit<UInt4>(Name().c_str()));
    std::vector<Float32> nibbles(16, none);
    nibbles[0] = 7;
    nibbles[3] = 1;
    nibbles[15] = 8;
    EXPECT_EQ(Values<Float32>(CallData("nth_element", {values, Rank(0), byNibble})), nibbles);
    AbstrDataItem* byBool =
        Attr<Bool>(Name().c_str(), five, {Bool(0), Bool(1), Bool(0), Bool(1), Bool(1)}, BitUnit<Bool>(Name().c_str()));
    // Bool partitions 0 and 1 hold {4, 8} and {2, 7, 1}; r = 1 gives their largest values.
    EXPECT_EQ(Values<Float32>(CallData("rth_element", {values, Fraction(1), byBool})), (std::vector<Float32>{8, 7}));

    // An empty range has no partitions: the result has no elements.
    AbstrDataItem* byEmpty =
        Attr<UInt8>(Name().c_str(), five, {5, 5, 5, 5, 5}, RangeUnit<UInt8>(Name().c_str(), {5, 5}));
    EXPECT_TRUE(Values<Float32>(CallData("nth_element", {values, Rank(0), byEmpty})).empty());
    // A wholly undefined range has no count of partitions: the calculation fails.
    AbstrDataItem* byUndefined =
        Attr<UInt8>(Name().c_str(), five, {1, 1, 1, 1, 1}, RangeUnit<UInt8>(Name().c_str(), {255, 255}));
    EXPECT_NE(TextOf([&] {
                  Call("nth_element", {values, Rank(0), byUndefined});
              }).find("Cannot derive cardinality"),
              std::string::npos);
}

TEST_F(NthElementPartitionsTest, QuantitiesPerPartitionAndWeightsPerElement) {
    const AbstrUnit* six = Domain(Name().c_str(), 6);
    const AbstrUnit* parts = RangeUnit<UInt8>(Name().c_str(), {0, 3});
    AbstrDataItem* values = Attr<Int32>(Name().c_str(), six, {1, 5, 9, 5, 30, 10});
    AbstrDataItem* part = Attr<UInt8>(Name().c_str(), six, {0, 0, 0, 0, 1, 1}, parts);
    // Partition 0 holds 1, 5, 5, 9 with weights 1 each; partition 1 holds 10 (weight 0) and 30 (weight 2), so a
    // threshold of 2 or more designates none of its values.
    AbstrDataItem* weights = Attr<Float64>(Name().c_str(), six, {1, 1, 1, 1, 2, 0});
    struct Case {
        Float64 threshold;
        Int32 first;
        Int32 second;
    };
    for (const Case& c :
         {Case{0, 1, 30}, {0.5, 1, 30}, {1, 5, 30}, {1.5, 5, 30}, {2.5, 5, -9999}, {3, 9, -9999}, {3.5, 9, -9999}}) {
        const std::vector<Int32> got = Values<Int32>(
            CallData("nth_element_weighted", {values, Param<Float64>(Name().c_str(), c.threshold), weights, part}));
        EXPECT_EQ(got, (std::vector<Int32>{c.first, c.second, -9999})) << c.threshold;
    }
    // A threshold, rank or fraction per partition: partition k takes element k.
    AbstrDataItem* thresholds = Attr<Float64>(Name().c_str(), parts, {2, 1.5, 0});
    EXPECT_EQ(Values<Int32>(CallData("nth_element_weighted", {values, thresholds, weights, part})),
              (std::vector<Int32>{5, 30, -9999}));
    AbstrDataItem* ranks = Attr<UInt32>(Name().c_str(), parts, {3, 0, 0});
    EXPECT_EQ(Values<Int32>(CallData("nth_element", {values, ranks, part})), (std::vector<Int32>{9, 10, -9999}));
    AbstrDataItem* fractions = Attr<Float32>(Name().c_str(), parts, {0.5f, 0.25f, 0.5f});
    EXPECT_EQ(Values<Int32>(CallData("rth_element", {values, fractions, part})), (std::vector<Int32>{5, 15, -9999}));
    // A quantity over another unit than the partition unit is refused.
    EXPECT_NE(TextOf([&] {
                  Call("nth_element", {values, Attr<UInt32>(Name().c_str(), six, {0, 0, 0, 0, 0, 0}), part}, false);
              }).find("Domain"),
              std::string::npos);
}

TEST_F(NthElementPartitionsTest, SignedValuesInterpolateTowardZero) {
    struct Case {
        std::vector<Int32> values;
        Float32 fraction;
        Int32 expected;
    };
    // Between -5 and -4 the half is -4.5, truncated toward zero; the midpoint of -2e9 and 2e9 is formed exactly;
    // the Float32 fraction 0.7 lies below 0.7, so the eleventh-value position stays below 7.
    for (const Case& c : {Case{{-5, -4}, 0.5f, -4},
                          {{-2000000000, 2000000000}, 0.5f, 0},
                          {{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 0.7f, 69},
                          {{5, 5, 7}, 0.75f, 6},
                          {{100, -5, 3}, 0.5f, 3},
                          {{10, 20, 30}, -0.25f, -9999},
                          {{10, 20, 30}, -0.5f, -9999}}) {
        const AbstrUnit* domain = Domain(Name().c_str(), SizeT(c.values.size()));
        AbstrDataItem* values = Attr<Int32>(Name().c_str(), domain, c.values);
        EXPECT_EQ(Values<Int32>(CallData("rth_element", {values, Fraction(c.fraction)})),
                  (std::vector<Int32>{c.expected}))
            << c.values.front() << " at " << c.fraction;
    }
    // A fraction below 0 gives no result, also where the first two values would extrapolate to a value of the type
    // (-0.5 and -32768.5 truncate to 0 and -32768); the packed types give their highest.
    AbstrDataItem* fromZero = Attr<UInt8>(Name().c_str(), Domain(Name().c_str(), 3), {0, 1, 5});
    EXPECT_EQ(Values<UInt8>(CallData("rth_element", {fromZero, Fraction(-0.25f)})), (std::vector<UInt8>{255}));
    AbstrDataItem* pairs = Attr<UInt2>(Name().c_str(), Domain(Name().c_str(), 3), {UInt2(0), UInt2(1), UInt2(3)});
    EXPECT_EQ(Values<UInt2>(CallData("rth_element", {pairs, Fraction(-0.25f)})), (std::vector<UInt2>{UInt2(3)}));
    AbstrDataItem* lowest = Attr<Int16>(Name().c_str(), Domain(Name().c_str(), 3), {-32768, -32767, 0});
    EXPECT_EQ(Values<Int16>(CallData("rth_element", {lowest, Fraction(-0.25f)})), (std::vector<Int16>{-9999}));
    AbstrDataItem* below = Attr<UInt8>(Name().c_str(), Domain(Name().c_str(), 3), {0, 2, 5});
    EXPECT_EQ(Values<UInt8>(CallData("rth_element", {below, Fraction(-0.25f)})), (std::vector<UInt8>{255}));
    // The undefined fraction is below 0: no result, also over one value, in every partition.
    AbstrDataItem* single = Attr<Int32>(Name().c_str(), Domain(Name().c_str(), 1), {42});
    EXPECT_EQ(Values<Int32>(CallData("rth_element", {single, Fraction(-9999.0f)})), (std::vector<Int32>{-9999}));
    const AbstrUnit* three = Domain(Name().c_str(), 3);
    AbstrDataItem* spread = Attr<Int32>(Name().c_str(), three, {4, 6, 8});
    AbstrDataItem* alone = Attr<UInt8>(Name().c_str(), three, {0, 1, 1}, RangeUnit<UInt8>(Name().c_str(), {0, 2}));
    EXPECT_EQ(Values<Int32>(CallData("rth_element", {spread, Fraction(-9999.0f), alone})),
              (std::vector<Int32>{-9999, -9999}));
    // Int16 neighbours around -9999 interpolate onto it, which then reads as no result.
    AbstrDataItem* shorts = Attr<Int16>(Name().c_str(), Domain(Name().c_str(), 2), {-10000, -9998});
    EXPECT_EQ(Values<Int16>(CallData("rth_element", {shorts, Fraction(0.5f)})), (std::vector<Int16>{-9999}));
    AbstrDataItem* bytes = Attr<Int8>(Name().c_str(), Domain(Name().c_str(), 3), {100, -5, 3});
    EXPECT_EQ(Values<Int8>(CallData("nth_element", {bytes, Rank(0)})), (std::vector<Int8>{-5}));
}

TEST_F(NthElementPartitionsTest, ThreadsGatherAndSelectAsOnePassDoes) {
    // Enough values for several pieces of the gathering pass, in 300 partitions with one outside the range;
    // weights and a weighted threshold that depend on the element order of each partition, and packed results.
    constexpr SizeT n = c_ValuesOfSeveralPieces;
    constexpr UInt32 nrParts = 300;
    std::vector<Int32> values(n);
    std::vector<Float64> weights(n);
    std::vector<UInt16> parts(n);
    std::vector<Bool> flags(n);
    for (SizeT i = 0; i < n; ++i) {
        values[i] = i % 13 == 12 ? -9999 : Int32((i * 7919) % 100003) - 50000;
        weights[i] = Float64(i % 5);
        parts[i] = UInt16(i % 301 == 300 ? 999 : (i / 3) % nrParts);
        flags[i] = Bool(UInt8((i * 31) % 7 < 3));
    }
    // The answers, from the groups gathered here in element order.
    std::vector<std::vector<std::pair<Int32, Float64>>> groups(nrParts);
    std::vector<std::vector<UInt8>> flagGroups(nrParts);
    for (SizeT i = 0; i < n; ++i) {
        if (parts[i] >= nrParts)
            continue;
        flagGroups[parts[i]].push_back(UInt8(flags[i]));
        if (values[i] != -9999)
            groups[parts[i]].emplace_back(values[i], weights[i]);
    }
    std::vector<Int32> medians(nrParts), weighted(nrParts);
    std::vector<Bool> thirds(nrParts);
    for (UInt32 k = 0; k < nrParts; ++k) {
        auto group = groups[k];
        std::stable_sort(group.begin(), group.end(), [](auto& a, auto& b) { return a.first < b.first; });
        medians[k] = group[group.size() / 3].first;
        Float64 running = 0, total = 0;
        for (const auto& g : group)
            total += g.second;
        weighted[k] = -9999;
        for (const auto& [v, w] : group)
            if ((running += w) > total / 2) {
                weighted[k] = v;
                break;
            }
        std::vector<UInt8> f = flagGroups[k];
        std::nth_element(f.begin(), f.begin() + 1, f.end());
        thirds[k] = Bool(f[1]);
    }
    const AbstrUnit* domain = Domain(Name().c_str(), n);
    const AbstrUnit* partUnit = RangeUnit<UInt16>(Name().c_str(), {0, UInt16(nrParts)});
    AbstrDataItem* v = Attr<Int32>(Name().c_str(), domain, values);
    AbstrDataItem* w = Attr<Float64>(Name().c_str(), domain, weights);
    AbstrDataItem* p = Attr<UInt16>(Name().c_str(), domain, parts, partUnit);
    AbstrDataItem* b = Attr<Bool>(Name().c_str(), domain, flags);
    std::vector<Float64> halves(nrParts);
    for (UInt32 k = 0; k < nrParts; ++k) {
        Float64 total = 0;
        for (const auto& g : groups[k])
            total += g.second;
        halves[k] = total / 2;
    }
    AbstrDataItem* thresholds = Attr<Float64>(Name().c_str(), partUnit, halves);
    ForSerialAndThreaded([&](bool) {
        std::vector<UInt32> ranks(nrParts);
        for (UInt32 k = 0; k < nrParts; ++k)
            ranks[k] = UInt32(groups[k].size() / 3);
        EXPECT_EQ(Values<Int32>(CallData("nth_element", {v, Attr<UInt32>(Name().c_str(), partUnit, ranks), p})),
                  medians);
        EXPECT_EQ(Values<Int32>(CallData("nth_element_weighted", {v, thresholds, w, p})), weighted);
        EXPECT_EQ(Values<Bool>(CallData("nth_element", {b, Rank(1), p})), thirds);
    });
}

} // namespace kel::test
