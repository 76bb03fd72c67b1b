/*
 * Checks the values that the aggregation groups calculate, for a whole domain and per partition,
 * against small tables worked out by hand and, where the values span several pieces, against plain
 * loops. A typical test builds a domain, a value attribute and a partition attribute, runs a group
 * through CallData and reads the item back with Values, Total or Texts. Element k of a result per
 * partition belongs to the k-th element of the partition attribute's values unit, and the expected
 * vectors follow that order. The last two tests repeat their checks serially and with threads; the
 * final one keeps the serial results to compare the threaded ones with.
 */
#include "../lookup/LookupTestSupport.h"
#include "AggregatePieces.h"

#include <cmath>
#include <limits>

namespace kel::test {

namespace {

// The undefined Int32 value. Int16 and the float types use the same number as their undefined
// value, UInt8 uses 255 and Int8 -128.
constexpr Int32 nullI = -9999;

// Adds overloads for groups of more than one argument. Declaring Total here hides the inherited
// one, so the using-declaration is needed to keep the form for a single attribute callable.
class AggregateTest : public LookupTest {
protected:
    using LookupTest::Total;
    template <typename T>
    T Total(const char* group, const AbstrDataItem* x, const AbstrDataItem* y) {
        // A whole-domain result has one element. The size is checked with EXPECT, as ASSERT cannot
        // be used in a function that returns a value; an empty result therefore reports a failure
        // and gives T() instead of reading past the end.
        const std::vector<T> result = Values<T>(CallData(group, {x, y}));
        EXPECT_EQ(result.size(), 1u) << group;
        return result.empty() ? T() : result[0];
    }
    template <typename T>
    T Total(const char* group, const AbstrDataItem* x, const AbstrDataItem* y, const AbstrDataItem* z) {
        const std::vector<T> result = Values<T>(CallData(group, {x, y, z}));
        EXPECT_EQ(result.size(), 1u) << group;
        return result.empty() ? T() : result[0];
    }
    template <typename T>
    std::vector<T> PerPartition(const char* group, const AbstrDataItem* values, const AbstrDataItem* partition) {
        // The size of the result is that of the partition unit's range, so partitions without
        // values are in it too.
        return Values<T>(CallData(group, {values, partition}));
    }
};

// Partition 10 gets 5, undefined and -3, partition 11 nothing, partition 12 gets 7 and 6. The
// elements with partition 9, 13 or 255 count in the totals but in no partition, which is why the
// totals are not the sums of the parts: 39 against 2 + 0 + 13.
TEST_F(AggregateTest, ReductionsSkipUndefinedValuesAndPartitionsOutsideTheRange) {
    // A partition unit of range [10, 13): 9 and 13 lie outside, 255 is undefined.
    const AbstrUnit* parts = RangeUnit<UInt8>("aggParts", {10, 13});
    const AbstrUnit* domain = Domain("aggD", 8);
    AbstrDataItem* values = Attr<Int32>("aggV", domain, {5, 7, nullI, -3, 9, 11, 4, 6});
    AbstrDataItem* rel = Attr<UInt8>("aggRel", domain, {10, 12, 10, 10, 9, 13, 255, 12}, parts);
    struct Case {
        const char* group;
        Int32 total;
        std::vector<Int32> each;
    };
    // Without values, min keeps its start value, the highest Int32, and max the lowest one,
    // whereas first, last and mean become undefined.
    const Int32 high = std::numeric_limits<Int32>::max();
    // Integer means truncate: 39 / 7 gives 5 and 13 / 2 gives 6.
    for (const Case& c :
         {Case{"count", 7, {2, 0, 2}}, Case{"min", -3, {-3, high, 6}},
          Case{"max", 11, {5, std::numeric_limits<Int32>::min(), 7}}, Case{"first", 5, {5, nullI, 7}},
          Case{"last", 6, {-3, nullI, 6}}, Case{"sum", 39, {2, 0, 13}}, Case{"mean", 5, {1, nullI, 6}}}) {
        // The result of count is UInt32 whatever the values are, so it is read as that type and
        // converted for the comparison with the Int32 table.
        if (std::string(c.group) == "count") {
            EXPECT_EQ(Total<UInt32>(c.group, values), UInt32(c.total));
            const std::vector<UInt32> each = PerPartition<UInt32>(c.group, values, rel);
            EXPECT_EQ(std::vector<Int32>(each.begin(), each.end()), c.each) << c.group;
            continue;
        }
        EXPECT_EQ(Total<Int32>(c.group, values), c.total) << c.group;
        EXPECT_EQ(PerPartition<Int32>(c.group, values, rel), c.each) << c.group;
    }
}

// Ten elements in tiles of three, so the last tile holds one element, and that one is undefined.
// For last, the 9 found in the third tile must survive the tile after it; for first, the undefined
// element at the start must not count.
TEST_F(AggregateTest, TiledValuesCountInTileOrder) {
    const AbstrUnit* domain = Domain("aggTiled", 10, 3);
    AbstrDataItem* values = Attr<Float64>("aggTV", domain, {-9999, 2, 3, -9999, 5, 6, 7, 8, 9, -9999});
    AbstrDataItem* rel = Attr<Bool>(
        "aggTRel", domain, {Bool(0), Bool(1), Bool(0), Bool(1), Bool(1), Bool(0), Bool(1), Bool(0), Bool(1), Bool(0)});
    EXPECT_EQ(Total<UInt32>("count", values), 7u);
    EXPECT_EQ(Total<Float64>("first", values), 2.0);
    EXPECT_EQ(Total<Float64>("last", values), 9.0);
    // Partition 0 holds 3, 6 and 8, partition 1 holds 2, 5, 7 and 9, each spread over several
    // tiles.
    EXPECT_EQ(PerPartition<Float64>("first", values, rel), (std::vector<Float64>{3, 2}));
    EXPECT_EQ(PerPartition<Float64>("last", values, rel), (std::vector<Float64>{8, 9}));
    EXPECT_EQ(PerPartition<Float64>("sum", values, rel), (std::vector<Float64>{17, 23}));
}

// The grid has 2 rows and 3 columns, so a point is numbered row * 3 + column: (0, 1) gives 1 and
// (1, 2) gives 5. The values are powers of two, which makes a sum tell exactly which elements went
// into it: 17 is 1 + 16.
TEST_F(AggregateTest, GridPartitionsNumberRowByRowAndSkipTheUndefinedPoint) {
    const AbstrUnit* grid = RangeUnit<SPoint>("aggGrid", {SPoint(0, 0), SPoint(2, 3)});
    const AbstrUnit* domain = Domain("aggGD", 5);
    AbstrDataItem* values = Attr<UInt16>("aggGV", domain, {1, 2, 4, 8, 16});
    // The third point is undefined; the fourth has a defined column but a row outside the grid.
    // Neither the 4 nor the 8 may turn up in a sum.
    AbstrDataItem* rel = Attr<SPoint>(
        "aggGRel", domain, {SPoint(1, 2), SPoint(0, 1), SPoint(-9999, -9999), SPoint(-9999, 0), SPoint(1, 2)}, grid);
    EXPECT_EQ(PerPartition<UInt32>("count", values, rel), (std::vector<UInt32>{0, 1, 0, 0, 0, 2}));
    EXPECT_EQ(PerPartition<UInt16>("sum", values, rel), (std::vector<UInt16>{0, 2, 0, 0, 0, 17}));
}

TEST_F(AggregateTest, PartitionsAreAddressedByTheResultsOwnElements) {
    // A grid of 2 rows and 40000 columns: a width above 32767 must not turn negative.
    const AbstrUnit* wide = RangeUnit<SPoint>("aggWide", {SPoint(0, -20000), SPoint(2, 20000)});
    const AbstrUnit* domain = Domain("aggWD", 4);
    AbstrDataItem* values = Attr<Int32>("aggWV", domain, {1, 2, 4, 8});
    // With 40000 columns starting at -20000, the points are numbered 79999, 0, 40000 and 79999, so
    // the last element of the result gets 1 + 8.
    AbstrDataItem* cells = Attr<SPoint>(
        "aggWRel", domain, {SPoint(1, 19999), SPoint(0, -20000), SPoint(1, -20000), SPoint(1, 19999)}, wide);
    const std::vector<Int32> sums = PerPartition<Int32>("sum", values, cells);
    // The fixed indexes below need the full size, so the test stops here if it differs.
    ASSERT_EQ(sums.size(), 80000u);
    EXPECT_EQ(sums[0], 2);
    EXPECT_EQ(sums[40000], 4);
    EXPECT_EQ(sums[79999], 9);
    Int32 all = 0;
    for (const Int32 x : sums)
        all += x;
    // The values add up to 15, so together with the three elements above this shows that the other
    // partitions hold nothing in sum.
    EXPECT_EQ(all, 15);

    // A partition unit whose one tile covers less than its range, and partition data that another item with a
    // larger values unit holds: what lies beyond the result's elements is left out, and nothing is written there.
    // Elements 4 to 9 of the small unit lie in no tile: they have no value for any reader, so no partition is summed
    // there and the data hold the undefined value.
    const AbstrUnit* small = RangeUnit<UInt32>("aggSmallTile", {0, 10}, {{0, 4}});
    // Partition 1 gets 1 + 8 and partition 3 gets 4. The 2 goes to partition 9, which lies in the
    // range but in no tile, and is left out.
    AbstrDataItem* inTile = Attr<UInt32>("aggSTRel", domain, {1, 9, 3, 1}, small);
    const std::vector<Int32> perTile = PerPartition<Int32>("sum", values, inTile);
    ASSERT_EQ(perTile.size(), 10u); // the data of a unit of one tile span its whole range
    // Elements 0 and 2 lie in the tile but have no values, so their sum is 0, unlike the undefined
    // elements from 4 on.
    for (SizeT k = 0; k < SizeT(perTile.size()); ++k)
        EXPECT_EQ(perTile[k], k >= 4 ? nullI : k == 1 ? 9 : k == 3 ? 4 : 0) << k;
    const AbstrUnit* three = RangeUnit<UInt32>("aggThreeP", {0, 3});
    AbstrDataItem* source =
        Attr<UInt32>("aggRefSource", domain, {2, 900, 0, 7}, RangeUnit<UInt32>("aggBig", {0, 1000}));
    // This item declares the unit [0, 3), and so sizes the result, but its data come from
    // `source`, whose unit runs to 1000. The 900 and the 7 would be indexes far beyond the three
    // elements if the data were trusted to fit the declared unit.
    AbstrDataItem* referring = CreateDataItem(m_Root.get(), TokenID("aggRefRel"), domain, three);
    referring->SetReferredItem(source);
    EXPECT_EQ(Values<Int32>(CallData("sum", {values, referring})), (std::vector<Int32>{4, 0, 1}));
    EXPECT_EQ(Values<UInt32>(CallData("count", {values, referring})), (std::vector<UInt32>{1, 0, 1}));
}

// Runs the packed types in both roles, as values and as partitions. Partition 1 has no elements,
// which shows the start values: any gives 0 there and all gives 1.
TEST_F(AggregateTest, PackedPartitionsAndValues) {
    const AbstrUnit* domain = Domain("aggPD", 6);
    AbstrDataItem* flags = Attr<Bool>("aggPF", domain, {Bool(1), Bool(0), Bool(1), Bool(1), Bool(1), Bool(0)});
    AbstrDataItem* codes = Attr<UInt2>("aggPC", domain, {UInt2(0), UInt2(0), UInt2(2), UInt2(2), UInt2(3), UInt2(3)},
                                       BitUnit<UInt2>("aggPCUnit"));
    EXPECT_EQ(PerPartition<Bool>("any", flags, codes), (std::vector<Bool>{Bool(1), Bool(0), Bool(1), Bool(1)}));
    EXPECT_EQ(PerPartition<Bool>("all", flags, codes), (std::vector<Bool>{Bool(0), Bool(1), Bool(1), Bool(0)}));
    EXPECT_EQ(Total<Bool>("any", flags), Bool(1));
    EXPECT_EQ(Total<Bool>("all", flags), Bool(0));
    // A packed 0 is a value: first of partition 0 is 0; an empty partition gives 0 as well.
    AbstrDataItem* parts = Attr<UInt8>("aggPP", domain, {0, 0, 2, 1, 2, 1}, RangeUnit<UInt8>("aggPPU", {0, 4}));
    // Partition 1 holds the codes 2 and 3, partition 2 likewise, and partition 3 is empty.
    EXPECT_EQ(PerPartition<UInt2>("first", codes, parts), (std::vector<UInt2>{UInt2(0), UInt2(2), UInt2(2), UInt2(0)}));
    EXPECT_EQ(PerPartition<UInt2>("last", codes, parts), (std::vector<UInt2>{UInt2(0), UInt2(3), UInt2(3), UInt2(0)}));
}

// The results for no values at all, and how NaN, which differs from the undefined value, passes
// through the groups.
TEST_F(AggregateTest, StartValuesAndNaN) {
    const AbstrUnit* none = Domain("aggNone", 0);
    EXPECT_EQ(Total<UInt8>("max", Attr<UInt8>("aggE8", none, {})), 0);
    EXPECT_EQ(Total<Int32>("min", Attr<Int32>("aggE32", none, {})), std::numeric_limits<Int32>::max());
    AbstrDataItem* emptyF = Attr<Float32>("aggEF", none, {});
    // The start value is the lowest finite number; numeric_limits::min() of a float type would be
    // the smallest positive one.
    EXPECT_EQ(Total<Float32>("max", emptyF), -std::numeric_limits<Float32>::max());
    EXPECT_EQ(Total<Float32>("sum", emptyF), 0.0f);
    EXPECT_EQ(Total<Float32>("mean", emptyF), -9999.0f);
    EXPECT_EQ(Total<Bool>("any", Attr<Bool>("aggEB", none, {})), Bool(0));
    EXPECT_EQ(Total<Bool>("all", Attr<Bool>("aggEB2", none, {})), Bool(1));

    const Float64 nan = std::numeric_limits<Float64>::quiet_NaN();
    AbstrDataItem* withNaN = Attr<Float64>("aggNaN", Domain("aggND", 4), {nan, 2, -0.0, 0.0});
    EXPECT_EQ(Total<Float64>("min", withNaN), -0.0);
    // -0.0 and 0.0 compare equal, so the line above accepts either and only the sign bit tells
    // them apart.
    EXPECT_TRUE(std::signbit(Total<Float64>("min", withNaN))); // of -0.0 and 0.0 the first stays
    // NaN does not win for min or max, although count and first treat it as a value and a Float64
    // mean becomes NaN through it.
    EXPECT_EQ(Total<Float64>("max", withNaN), 2.0);
    EXPECT_EQ(Total<UInt32>("count", withNaN), 4u);
    EXPECT_TRUE(std::isnan(Total<Float64>("first", withNaN)));
    EXPECT_TRUE(std::isnan(Total<Float64>("mean", withNaN)));
    // A Float32 mean, variance or deviation turns NaN into undefined.
    AbstrDataItem* singles =
        Attr<Float32>("aggNaN32", Domain("aggND32", 2), {std::numeric_limits<Float32>::quiet_NaN(), 1});
    for (const char* group : {"mean", "var", "sd"})
        EXPECT_EQ(Total<Float32>(group, singles), -9999.0f) << group;
}

// Each line has a sum or square that outgrows the value type, or an intermediate result that looks
// like the undefined value. The group sum does wrap, as 200 + 100 - 256 = 44 shows; mean, var and
// sd must calculate in something wider.
TEST_F(AggregateTest, SumsThatMustNotWrap) {
    const AbstrUnit* two = Domain("aggTwo", 2);
    EXPECT_EQ(Total<UInt8>("sum", Attr<UInt8>("aggS8", two, {200, 100})), 44); // wraps like add
    EXPECT_EQ(Total<UInt64>("sum", Attr<UInt64>("aggS64", two, {(UInt64(1) << 32) + 5, 0})), (UInt64(1) << 32) + 5);
    // The sum is 6000000000, beyond 32 bits.
    EXPECT_EQ(Total<UInt32>("mean", Attr<UInt32>("aggM32", two, {3000000000u, 3000000000u})), 3000000000u);
    // The sum is -9999, the undefined code of Int16, yet it is an ordinary intermediate value;
    // half of it, -4999.5, truncates towards zero. The Float64 line below has the same sum.
    EXPECT_EQ(Total<Int16>("mean", Attr<Int16>("aggM16", two, {-5000, -4999})), -4999);
    EXPECT_EQ(Total<Float64>("mean", Attr<Float64>("aggMF", two, {-9999.5, 0.5})), -4999.5);
    // The squares add up to 2500000000, more than an Int32 holds, while the deviation itself fits.
    EXPECT_EQ(Total<Int32>("sd", Attr<Int32>("aggSd", two, {0, 50000})), 25000);
    // 4097 squared is 16785409, above 2^24, from where Float32 no longer holds every integer.
    // Squares summed in Float32 would spoil a variance of 1.
    EXPECT_EQ(Total<Float32>("var", Attr<Float32>("aggV32", two, {4097, 4099})), 1.0f);
    const AbstrUnit* three = Domain("aggThree", 3);
    EXPECT_EQ(Total<Int16>("var", Attr<Int16>("aggV16", three, {30000, 30000, 30000})), 0);
    // The squares are near 1e18, beyond the 2^53 up to which Float64 is exact, so subtracting the
    // squared mean from the mean of the squares would lose the 2/3.
    EXPECT_NEAR(Total<Float64>("var", Attr<Float64>("aggVF", three, {1e9 + 1, 1e9 + 2, 1e9 + 3})), 2.0 / 3, 1e-9);
    EXPECT_EQ(Total<Int32>("mean", Attr<Int32>("aggMI", three, {1, 2, 2})), 1); // integers truncate
    // A variance that the type cannot hold is undefined.
    EXPECT_EQ(Total<Int16>("var", Attr<Int16>("aggVBig", two, {-30000, 30000})), -9999);
    // 64-bit values: sums beyond 64 bits, squares beyond 2^64.
    const Int64 big = Int64(1) << 62;
    // The sum is 2^63 + 2, just too large for a signed 64-bit sum; in the UInt64 case below it is
    // 2^64 + 2.
    EXPECT_EQ(Total<Int64>("mean", Attr<Int64>("aggM64", two, {big, big + 2})), big + 1);
    const UInt64 high = UInt64(1) << 63;
    EXPECT_EQ(Total<UInt64>("mean", Attr<UInt64>("aggMU64", two, {high + 2, high})), high + 1);
    // Two values 2^40 apart lie 2^39 from their mean, and that distance is the deviation.
    EXPECT_EQ(Total<Int64>("sd", Attr<Int64>("aggSd64", two, {big, big + (Int64(1) << 40)})), Int64(1) << 39);
    // The square of 2^32 is 2^64, one more than a UInt64 holds, but the variance 2^62 does fit.
    EXPECT_EQ(Total<UInt64>("var", Attr<UInt64>("aggV64", two, {0, UInt64(1) << 32})), UInt64(1) << 62);
}

// min, max and mean work on each coordinate by itself, so min gives (1, 3), a point that is not
// among the values. first returns a whole point, and the undefined point is skipped by all of
// them.
TEST_F(AggregateTest, PointsAggregatePerCoordinate) {
    const AbstrUnit* domain = Domain("aggPtD", 3);
    AbstrDataItem* points = Attr<IPoint>("aggPt", domain, {IPoint(1, 9), IPoint(-9999, -9999), IPoint(5, 3)});
    EXPECT_EQ(Total<IPoint>("min", points), IPoint(1, 3));
    EXPECT_EQ(Total<IPoint>("max", points), IPoint(5, 9));
    EXPECT_EQ(Total<IPoint>("first", points), IPoint(1, 9));
    EXPECT_EQ(Total<IPoint>("mean", points), IPoint(3, 6));
    EXPECT_EQ(Total<UInt32>("count", points), 2u);
}

// Checks the units of results, which callers can read apart from the values.
TEST_F(AggregateTest, CountHasTheDefaultUInt32UnitAndCorrTheDefaultUnitOfItsType) {
    // A domain of UInt8 elements: the whole-domain count still declares and writes UInt32.
    AbstrDataItem* values = Attr<Int8>("aggC8", RangeUnit<UInt8>("aggCD", {0, 2}), {1, 2});
    const AbstrDataItem* count = CallData("count", {values});
    EXPECT_EQ(count->GetAbstrValuesUnit(), DefaultUnit<UInt32>());
    EXPECT_EQ(Values<UInt32>(count), std::vector<UInt32>{2});
    // corr is a ratio: the metric of its arguments does not carry over, that of cov is the product's.
    const AbstrUnit* metres = MetricUnit<Float64>("aggCorrM", "m");
    const AbstrUnit* two = Domain("aggCorrD", 2);
    AbstrDataItem* x = Attr<Float64>("aggCorrX", two, {1, 2}, metres);
    AbstrDataItem* y = Attr<Float64>("aggCorrY", two, {3, 5}, metres);
    // Compares with the default unit object itself, so a result that took over the unit in metres
    // would fail, with a partition as well as without.
    EXPECT_EQ(CallData("corr", {x, y})->GetAbstrValuesUnit(), DefaultUnit<Float64>());
    const AbstrUnit* byPart = RangeUnit<UInt8>("aggCorrP", {0, 1});
    AbstrDataItem* rel = Attr<UInt8>("aggCorrRel", two, {0, 0}, byPart);
    EXPECT_EQ(CallData("corr", {x, y, rel})->GetAbstrValuesUnit(), DefaultUnit<Float64>());
    const std::string product = CallData("cov", {x, y})->GetAbstrValuesUnit()->GetMetricStr().c_str();
    EXPECT_NE(product.find('m'), std::string::npos) << product;
}

// Counts the operators per group, so that a type dropped from or added to a registration shows up.
// Where a group has eight partition types and a whole-domain form, the number is 9 per value type:
// 9 for any with Bool alone, 144 for count with 16 types.
TEST_F(AggregateTest, GroupsHoldAnOperatorPerArgumentType) {
    struct Case {
        const char* group;
        std::size_t operators;
    };
    for (const Case& c : {Case{"any", 9},
                          {"all", 9},
                          {"count", 144},
                          {"min", 153},
                          {"max", 153},
                          {"first", 180},
                          {"last", 180},
                          {"modus", 81},
                          {"modus_weighted", 648},
                          {"cov", 88},
                          {"corr", 88},
                          {"sum", 144},
                          {"mean", 144},
                          {"var", 144},
                          {"sd", 144},
                          {"asList", 9},
                          {"asItemList", 9},
                          {"asExprList", 97}}) {
        const AbstrOperGroup* group = AbstrOperGroup::FindName(TokenID(c.group));
        // The group is dereferenced below, so a name that is not found has to stop the test.
        ASSERT_TRUE(group) << c.group;
        std::size_t n = 0;
        for (const Operator* o = group->GetFirstMember(); o; o = o->GetNextGroupMember())
            ++n;
        EXPECT_EQ(n, c.operators) << c.group;
    }
}

// Covers the two refusals: a partition attribute on another domain, and tiled data where an
// operator needs them whole.
TEST_F(AggregateTest, UnsuitablePartitionsFail) {
    const AbstrUnit* domain = Domain("aggUD", 4);
    AbstrDataItem* values = Attr<Float32>("aggUV", domain, {1, 2, 3, 4});
    AbstrDataItem* otherRel = Attr<UInt32>("aggURel", Domain("aggUOther", 3), {0, 1, 2});
    EXPECT_NE(TextOf([&] { Call("max", {values, otherRel}); }).find("Domain"), std::string::npos);
    // Here it is the partition unit, the domain of the result, that has two tiles; the values lie
    // in one tile.
    const AbstrUnit* tiledParts = RangeUnit<UInt32>("aggUTiled", {0, 4}, {{0, 2}, {2, 4}});
    AbstrDataItem* rel = Attr<UInt32>("aggUTRel", domain, {0, 1, 2, 3}, tiledParts);
    EXPECT_NE(TextOf([&] {
                  Call("sum", {values, rel});
              }).find("Operation does not support tiled data"),
              std::string::npos);
    // Pairs per partition take no tiled values.
    const AbstrUnit* tiled = Domain("aggUTD", 4, 2);
    AbstrDataItem* x = Attr<Float32>("aggUTX", tiled, {1, 2, 3, 4});
    AbstrDataItem* part = Attr<UInt8>("aggUTP", tiled, {0, 0, 1, 1}, RangeUnit<UInt8>("aggUTPU", {0, 2}));
    for (const char* group : {"cov", "corr"})
        EXPECT_NE(TextOf([&] {
                      Call(group, {x, x, part});
                  }).find("Operation does not support tiled data"),
                  std::string::npos)
            << group;
    // The covariance of x with itself is its variance: around the mean 2.5 the squares add up to
    // 5, and 5 / 4 = 1.25.
    EXPECT_EQ(Total<Float32>("cov", x, x), 1.25f); // the whole-domain form takes tiles
}

// Both ways of counting, densely over a small span of values and by sorting for a wide one, must
// follow one rule: undefined values do not count, and on a tie the lowest value wins.
TEST_F(AggregateTest, ModusIsTheLowestOfTheMostFrequentValues) {
    const AbstrUnit* domain = Domain("aggMoD", 9);
    const AbstrUnit* parts = RangeUnit<UInt32>("aggMoP", {5, 8});
    // 127 in the default Int8 unit counts like any other defined value; -128 is the undefined Int8.
    AbstrDataItem* values = Attr<Int8>("aggMoV", domain, {127, 3, 127, 3, -128, -128, -128, 9, 2});
    AbstrDataItem* rel = Attr<UInt32>("aggMoRel", domain, {5, 5, 5, 5, 5, 5, 5, 7, 4}, parts);
    // 127 and 3 occur twice each, so 3 wins; -128 occurs three times but is undefined.
    EXPECT_EQ(Total<Int8>("modus", values), 3);
    // Partition 6 is empty and gives the undefined value. The last element has partition 4,
    // outside [5, 8), so its 2 counts nowhere.
    EXPECT_EQ(PerPartition<Int8>("modus", values, rel), (std::vector<Int8>{3, -128, 9}));
    // Values outside the range of their values unit count too, densely or not.
    const AbstrUnit* four = Domain("aggMoOutD", 4);
    // 50 lies outside [0, 10), so counters laid out by the range of the unit would have no place
    // for it.
    AbstrDataItem* outside = Attr<Int8>("aggMoOut", four, {50, 3, 50, 1}, RangeUnit<Int8>("aggMoOutU", {0, 10}));
    EXPECT_EQ(Total<Int8>("modus", outside), 50);
    AbstrDataItem* outsideWide =
        Attr<Int32>("aggMoOutW", four, {50, 2000000000, 50, 1}, RangeUnit<Int32>("aggMoOutWU", {0, 10}));
    EXPECT_EQ(Total<Int32>("modus", outsideWide), 50);
    // A wide span of values takes the sorting path; its answer is the same rule.
    AbstrDataItem* wide = Attr<Int32>("aggMoW", domain, {-2000000000, 7, 2000000000, 7, nullI, 2000000000, 1, 1, 1});
    AbstrDataItem* wideRel = Attr<UInt32>("aggMoWRel", domain, {5, 5, 5, 5, 5, 5, 7, 7, 6}, parts);
    // 1 occurs three times in the whole domain. In partition 5 the values 7 and 2000000000 tie at
    // two, and 7 is the lower one.
    EXPECT_EQ(Total<Int32>("modus", wide), 1);
    EXPECT_EQ(PerPartition<Int32>("modus", wide, wideRel), (std::vector<Int32>{7, 1, 1}));
    AbstrDataItem* bits = Attr<UInt4>(
        "aggMoB", domain, {UInt4(9), UInt4(0), UInt4(0), UInt4(9), UInt4(9), UInt4(0), UInt4(5), UInt4(5), UInt4(1)},
        BitUnit<UInt4>("aggMoBU"));
    // 9 and 0 both occur three times. The 0 is a packed value, so it counts and wins the tie.
    EXPECT_EQ(Total<UInt4>("modus", bits), UInt4(0));
    EXPECT_EQ(PerPartition<UInt4>("modus", bits, wideRel), (std::vector<UInt4>{UInt4(0), UInt4(1), UInt4(5)}));
}

// A pair counts when both its values are defined; the fourth and fifth elements each miss one and
// drop out entirely, also from the separate means and variances.
TEST_F(AggregateTest, CovAndCorrArePopulationMeasuresOverCompletePairs) {
    const AbstrUnit* domain = Domain("aggCvD", 6);
    AbstrDataItem* x = Attr<Float64>("aggCvX", domain, {1, 2, 3, -9999, 4, 5});
    AbstrDataItem* y = Attr<Float64>("aggCvY", domain, {2, 4, 7, 1, -9999, 10});
    // Complete pairs: (1,2), (2,4), (3,7), (5,10).
    const Float64 mx = 11.0 / 4, my = 23.0 / 4;
    // Divides by the number of pairs, 4, and not by 4 - 1: 81 / 4 - 2.75 * 5.75 = 4.4375.
    const Float64 cov = (2 + 8 + 21 + 50) / 4.0 - mx * my;
    const Float64 vx = (1 + 4 + 9 + 25) / 4.0 - mx * mx;
    const Float64 vy = (4 + 16 + 49 + 100) / 4.0 - my * my;
    EXPECT_DOUBLE_EQ(Total<Float64>("cov", x, y), cov);
    EXPECT_DOUBLE_EQ(Total<Float64>("corr", x, y), cov / std::sqrt(vx * vy));
    AbstrDataItem* rel = Attr<UInt8>("aggCvRel", domain, {0, 0, 1, 1, 1, 0}, RangeUnit<UInt8>("aggCvP", {0, 3}));
    const std::vector<Float64> each = Values<Float64>(CallData("corr", {x, y, rel}));
    ASSERT_EQ(each.size(), 3u);
    EXPECT_NEAR(each[0], 1.0, 1e-12); // (1,2), (2,4), (5,10) lie on a line
    // Only (3, 7) is complete in partition 1, so the ratio would divide by a variance of 0; the
    // result is undefined instead.
    EXPECT_EQ(each[1], -9999.0);      // one pair has no variance
    EXPECT_EQ(each[2], -9999.0);      // no pairs
    // The sums of bright UInt8 pairs do not wrap.
    const AbstrUnit* many = Domain("aggCvMany", 70000);
    // Half the values are 250 and half 240, so each lies 5 from the mean 245 and the variance is
    // 25. The products add up to about 4.2e9, far beyond the value type.
    std::vector<UInt8> bright(70000, 250);
    for (SizeT i = 0; i < 70000; i += 2)
        bright[i] = 240;
    AbstrDataItem* bx = Attr<UInt8>("aggCvBX", many, bright);
    EXPECT_EQ(Total<UInt8>("cov", bx, bx), 25);
    // A covariance that equals the undefined code is a value like any other.
    const AbstrUnit* two = Domain("aggCvTwo", 2);
    AbstrDataItem* cx = Attr<Float64>("aggCvCX", two, {0, 2});
    // The means are 1 and -9999, so the covariance is -39996 / 2 + 9999 = -9999. If corr took that
    // for undefined it would fail to give -1.
    AbstrDataItem* cy = Attr<Float64>("aggCvCY", two, {0, -19998});
    EXPECT_EQ(Total<Float64>("cov", cx, cy), -9999.0);
    EXPECT_EQ(Total<Float64>("corr", cx, cy), -1.0);
    // Domains that differ fail.
    AbstrDataItem* shorter = Attr<Float64>("aggCvShort", Domain("aggCvSD", 3), {1, 2, 3});
    EXPECT_NE(TextOf([&] { Call("cov", {x, shorter}); }).find("Domain"), std::string::npos);
}

// Checks weighted sums for both ways of counting with one table of expected results, in which
// nullI means that no value has a positive sum.
TEST_F(AggregateTest, WeightedModusNeedsAPositiveSumWhateverTheCountingMethod) {
    // The same values twice: as UInt8, counted densely, and as Int32 with a far value of weight 0 (whose partition
    // lies outside the range), which makes the span too wide to count densely.
    const AbstrUnit* domain = Domain("aggWmD", 8);
    const AbstrUnit* parts = RangeUnit<UInt32>("aggWmP", {0, 3});
    // The fifth element is undefined in both attributes, so its weight, 50 in two of the cases,
    // must not count. The last element lies in partition 7, outside [0, 3), and matters for the
    // totals only.
    AbstrDataItem* bytes = Attr<UInt8>("aggWmV", domain, {4, 4, 6, 6, 255, 9, 9, 9});
    AbstrDataItem* ints = Attr<Int32>("aggWmI", domain, {4, 4, 6, 6, nullI, 9, 9, 2000000000});
    AbstrDataItem* rel = Attr<UInt32>("aggWmRel", domain, {0, 0, 0, 0, 0, 1, 2, 7}, parts);
    struct Case {
        std::vector<Int32> weights;
        Int32 total;
        std::vector<Int32> each;
    };
    int nr = 0;
    // 4 and 6 tie and the lowest wins; an undefined weight counts nothing; a sum of 0 or less never wins, and
    // 32-bit weights add without wrapping.
    for (const Case& c : {Case{{1, 2, 2, 1, 50, 0, -3, 0}, 4, {4, nullI, nullI}},
                          Case{{1, nullI, 2, 1, 50, 5, nullI, 0}, 9, {6, 9, nullI}},
                          Case{{2000000000, 2000000000, 1, 1, 1, 1, 1, 0}, 4, {4, 9, 9}},
                          Case{{-1, -1, 0, 0, 1, 0, nullI, 0}, nullI, {nullI, nullI, nullI}}}) {
        const std::string name = "aggWmW" + std::to_string(++nr);
        // Each case makes its own attribute under a numbered name.
        AbstrDataItem* weights = Attr<Int32>(name.c_str(), domain, c.weights);
        SCOPED_TRACE(name);
        EXPECT_EQ(Total<Int32>("modus_weighted", ints, weights), c.total);
        EXPECT_EQ(Values<Int32>(CallData("modus_weighted", {ints, weights, rel})), c.each);
        // The table is written in Int32; UInt8 marks undefined with 255, so nullI has to be
        // translated and not just cast.
        auto asByte = [](Int32 v) { return v == nullI ? UInt8(255) : UInt8(v); };
        EXPECT_EQ(Total<UInt8>("modus_weighted", bytes, weights), asByte(c.total));
        std::vector<UInt8> each;
        each.reserve(c.each.size());
        for (const Int32 v : c.each)
            each.push_back(asByte(v));
        EXPECT_EQ(Values<UInt8>(CallData("modus_weighted", {bytes, weights, rel})), each);
    }
    // A partition unit without elements gives an empty result.
    AbstrDataItem* none =
        Attr<UInt32>("aggWmNone", domain, {0, 0, 0, 0, 0, 0, 0, 0}, RangeUnit<UInt32>("aggWmE", {0, 0}));
    EXPECT_TRUE(Values<Int32>(CallData("modus", {ints, none})).empty());
    EXPECT_TRUE(Values<UInt8>(CallData("modus_weighted", {bytes, ints, none})).empty());
}

// Plain byte order would put "Zebra" before "pear" because capitals come first. The expected
// results, min "pear" and max "Zebra" in partition 0, hold only when the case of the letters is
// ignored.
TEST_F(AggregateTest, TextSelectionsIgnoreTheCaseOfAToZAndUndefinedTexts) {
    const AbstrUnit* domain = Domain("aggStrD", 6);
    const SharedStr none = SharedStr::Undefined();
    AbstrDataItem* texts = Attr<SharedStr>(
        "aggStrV", domain,
        {SharedStr("pear"), none, SharedStr("Apple"), SharedStr("apple"), SharedStr("Zebra"), SharedStr("kiwi")});
    // Partition 2 has no texts, which shows what an empty partition gives; "<null>" below is how
    // Texts writes an undefined text.
    AbstrDataItem* rel = Attr<UInt8>("aggStrRel", domain, {0, 0, 1, 1, 0, 1}, RangeUnit<UInt8>("aggStrP", {0, 3}));
    struct Case {
        const char* group;
        std::string total;
        std::vector<std::string> each;
    };
    // Of "Apple" and "apple" the earliest wins; min of no texts is four bytes 255, max the empty text.
    for (const Case& c :
         {Case{"min", "Apple", {"pear", "Apple", "\xFF\xFF\xFF\xFF"}}, Case{"max", "Zebra", {"Zebra", "kiwi", ""}},
          Case{"first", "pear", {"pear", "Apple", "<null>"}}, Case{"last", "kiwi", {"Zebra", "kiwi", "<null>"}}}) {
        EXPECT_EQ(Texts(CallData(c.group, {texts})), std::vector<std::string>{c.total}) << c.group;
        EXPECT_EQ(Texts(CallData(c.group, {texts, rel})), c.each) << c.group;
    }
}

// A separator is written before a text once the list so far is not empty. That differs from a
// separator between all defined texts: the leading "" adds nothing, but the "" after "b" adds its
// separator.
TEST_F(AggregateTest, ListsJoinDefinedTextsWithASeparatorAfterTheFirstText) {
    const AbstrUnit* domain = Domain("aggLsD", 6);
    AbstrDataItem* texts = Attr<SharedStr>(
        "aggLsV", domain,
        {SharedStr(""), SharedStr("a"), SharedStr::Undefined(), SharedStr("b"), SharedStr(""), SharedStr("c")});
    AbstrDataItem* rel = Attr<UInt8>("aggLsRel", domain, {0, 0, 0, 1, 1, 0}, RangeUnit<UInt8>("aggLsP", {0, 3}));
    // asList takes the separator as its second argument, before the partition; asItemList has none
    // and joins with a comma.
    AbstrDataItem* separator = TextParam("aggLsSep", " + ");
    // The leading empty text leaves no trace; the empty text after "b" gets its separator.
    EXPECT_EQ(Texts(CallData("asList", {texts, separator})), std::vector<std::string>{"a + b +  + c"});
    // Partition 0 joins "", "a" and "c" and skips the undefined text between them, partition 1
    // joins "b" and "", and partition 2 is empty.
    EXPECT_EQ(Texts(CallData("asList", {texts, separator, rel})), (std::vector<std::string>{"a + c", "b + ", ""}));
    EXPECT_EQ(Texts(CallData("asItemList", {texts})), std::vector<std::string>{"a,b,,c"});
    EXPECT_EQ(Texts(CallData("asItemList", {texts, rel})), (std::vector<std::string>{"a,c", "b,", ""}));
    const AbstrDataItem* list = CallData("asItemList", {texts});
    EXPECT_EQ(list->GetAbstrValuesUnit(), DefaultUnit<SharedStr>());
}

// Defined values are joined with semicolons in a form that can be read back: a quote within a text
// is doubled, a backslash is doubled and a line break becomes a backslash and an n.
TEST_F(AggregateTest, ExprListsQuoteTextsAndWriteNumbersWithFixedDigits) {
    const AbstrUnit* domain = Domain("aggExD", 4);
    AbstrDataItem* texts = Attr<SharedStr>(
        "aggExS", domain, {SharedStr(""), SharedStr("it's"), SharedStr::Undefined(), SharedStr("a\\b\nc")});
    // The leading empty text does show up here, because its two quotes make the list non-empty.
    EXPECT_EQ(Texts(CallData("asExprList", {texts})), std::vector<std::string>{"'';'it''s';'a\\\\b\\nc'"});
    AbstrDataItem* floats = Attr<Float64>("aggExF", domain, {1.0 / 3, -9999, 1e20, -2.5});
    // Float64 values get at most 9 significant digits and Float32 values, below, at most 6,
    // without trailing zeros.
    EXPECT_EQ(Texts(CallData("asExprList", {floats})), std::vector<std::string>{"0.333333333;1E+20;-2.5"});
    AbstrDataItem* singles = Attr<Float32>("aggExF32", domain, {1.0f / 3, 1234567.0f, -9999, 0});
    EXPECT_EQ(Texts(CallData("asExprList", {singles})), std::vector<std::string>{"0.333333;1.23457E+06;0"});
    AbstrDataItem* rel = Attr<Bool>("aggExRel", domain, {Bool(1), Bool(1), Bool(0), Bool(1)});
    // The first value needs all 19 digits, which a detour through Float64 would round. Partition 0
    // holds just the undefined value and gives an empty text.
    AbstrDataItem* big = Attr<Int64>("aggExI64", domain, {-9223372036854775807LL, 5, -9999, 7});
    EXPECT_EQ(Texts(CallData("asExprList", {big, rel})), (std::vector<std::string>{"", "-9223372036854775807;5;7"}));
    // For Int64 values there is a form per partition but none for the whole domain.
    EXPECT_NE(TextOf([&] { Call("asExprList", {big}); }).find("Cannot find operator"), std::string::npos);
}

// Compares with sums collected in a plain loop. Every partition has values, about seven, so the
// divisions by counts below are by at least 7.
TEST_F(AggregateTest, ManyPartitionsMergeInGroupsOfPiecesWithThreads) {
    // So many partitions that a partial state per piece would take more memory than the values: with threads the
    // pieces are merged in groups, on one thread the values go in one pass. Integer sums agree exactly, float
    // results up to their last bits.
    constexpr SizeT n = c_ValuesOfSeveralPieces;
    constexpr UInt32 parts = 100000;
    std::vector<Float64> values(n);
    std::vector<Int32> ints(n);
    std::vector<UInt32> rel(n);
    std::vector<Float64> sums(parts), squares(parts), counts(parts);
    std::vector<Int32> intSums(parts);
    for (SizeT i = 0; i < n; ++i) {
        values[i] = 1e6 + 0.1 * Float64(i % 7) + 1e-9 * Float64(i);
        ints[i] = Int32(i % 1000) - 500;
        // 7919 shares no factor with 100000, so each run of 100000 elements visits every partition
        // once, in scattered order. The product goes up to about 5.5e9 and has to be taken in 64
        // bits.
        rel[i] = UInt32((UInt64(i) * 7919) % parts);
        counts[rel[i]] += 1;
        // The expected sums leave out the 1e6 that all values share. That does not change a
        // variance and keeps the digits that squares near 1e12 would lose; the check of the sums
        // adds it back.
        sums[rel[i]] += values[i] - 1e6;
        squares[rel[i]] += (values[i] - 1e6) * (values[i] - 1e6);
        intSums[rel[i]] += ints[i];
    }
    const AbstrUnit* domain = Domain("aggGrD", n);
    const AbstrUnit* partUnit = RangeUnit<UInt32>("aggGrP", {0, parts});
    AbstrDataItem* v = Attr<Float64>("aggGrV", domain, values);
    AbstrDataItem* w = Attr<Int32>("aggGrW", domain, ints);
    AbstrDataItem* r = Attr<UInt32>("aggGrR", domain, rel, partUnit);
    ForSerialAndThreaded([&](bool) {
        const std::vector<Float64> vars = PerPartition<Float64>("var", v, r);
        const std::vector<Float64> floatSums = PerPartition<Float64>("sum", v, r);
        ASSERT_EQ(vars.size(), std::size_t(parts));
        ASSERT_EQ(floatSums.size(), std::size_t(parts));
        for (UInt32 k = 0; k < parts; ++k) {
            const Float64 mean = sums[k] / counts[k];
            ASSERT_NEAR(vars[k], squares[k] / counts[k] - mean * mean, 1e-6) << k;
            ASSERT_NEAR(floatSums[k], 1e6 * counts[k] + sums[k], 1e-3) << k;
        }
        // A partition holds at most eight values between -500 and 499, so the sums fit and must
        // match exactly.
        EXPECT_EQ(PerPartition<Int32>("sum", w, r), intSums);
    });
}

// The order of merging matters for first, last, the sign of a zero and the rounding of float sums,
// so these show whether partial results are joined in element order. Integer results are checked
// against a plain loop, and float results between the serial and the threaded run.
TEST_F(AggregateTest, ThreadedPassesMergeInElementOrderWhateverTheThreads) {
    // Enough values for several pieces, in one large tile and in many tiles; every sixth value undefined, a few
    // partitions, values far from zero for the variance, and 0.0 before -0.0 in another piece for min.
    constexpr SizeT n = c_ValuesOfSeveralPieces;
    std::vector<Float64> floats(n);
    std::vector<Int32> ints(n);
    std::vector<UInt8> parts(n);
    std::vector<Int32> smalls(n);
    for (SizeT i = 0; i < n; ++i) {
        floats[i] = i % 6 == 5 ? -9999.0 : 1e9 + Float64(i % 3);
        // The largest value is 2000 * 1000003 = 2000006000, which still fits in an Int32, while
        // the sums soon do not.
        ints[i] = i % 6 == 5 ? nullI : Int32(i % 2001) * 1000003;
        parts[i] = UInt8(i % 5 == 4 ? 7 : i % 4); // 7 lies outside the range [0, 4)
        smalls[i] = i % 7 == 6 ? nullI : Int32(i % 11) * 37;
    }
    std::vector<Float64> fractions(n);
    for (SizeT i = 0; i < n; ++i)
        fractions[i] = 0.1 * Float64(i % 97) + 1e-7 * Float64(i); // sums of these round differently per order
    std::vector<Float64> signs(n, 1.0);
    // The 0.0 lies in the first piece and the -0.0 in a later one. They compare equal, so min has
    // to keep the 0.0, and a merge in another order could return the -0.0.
    signs[1] = 0.0;
    signs[n - 2] = -0.0;
    // What the values give, counted here in one plain pass.
    std::array<Int64, 4> sum{}, count{};
    std::array<Int32, 4> least, greatest, earliest, latest;
    // The undefined value can serve as "nothing seen yet", because the loop skips undefined values
    // before it looks at these arrays.
    earliest.fill(nullI);
    latest.fill(nullI);
    least.fill(std::numeric_limits<Int32>::max());
    greatest.fill(std::numeric_limits<Int32>::min());
    Int64 total = 0, defined = 0;
    // The number of 1e9 + r per partition (the last row: all), for the variances.
    std::array<std::array<Float64, 3>, 5> offsets{};
    for (SizeT i = 0; i < n; ++i) {
        if (floats[i] != -9999.0) {
            offsets[4][i % 3] += 1;
            if (parts[i] < 4)
                offsets[parts[i]][i % 3] += 1;
        }
        if (ints[i] == nullI)
            continue;
        total += ints[i];
        ++defined;
        if (parts[i] < 4) {
            sum[parts[i]] += ints[i];
            ++count[parts[i]];
            least[parts[i]] = std::min(least[parts[i]], ints[i]);
            if (earliest[parts[i]] == nullI)
                earliest[parts[i]] = ints[i];
            latest[parts[i]] = ints[i];
            greatest[parts[i]] = std::max(greatest[parts[i]], ints[i]);
        }
    }
    // Works out the variance from how often the offsets 0, 1 and 2 occur. The shared 1e9 does not
    // affect it, so the expected value is free of the rounding that the operators have to cope
    // with.
    auto varianceOf = [&](std::size_t k) {
        const auto& c = offsets[k];
        const Float64 m = c[0] + c[1] + c[2];
        const Float64 mean = (c[1] + 2 * c[2]) / m;
        return (c[1] + 4 * c[2]) / m - mean * mean;
    };
    const AbstrUnit* partUnit = RangeUnit<UInt8>("aggMtParts", {0, 4});
    // The modus of the small values per partition of 100: each 11 * 37 steps one value of i % 11 more often.
    const AbstrUnit* manyParts = RangeUnit<UInt32>("aggMtMany", {0, 100});
    std::vector<UInt32> manyRel(n);
    std::vector<std::array<UInt32, 11>> tally(100);
    for (SizeT i = 0; i < n; ++i) {
        manyRel[i] = UInt32((i / 7) % 100);
        // Dividing by 37 turns a value back into its number 0 to 10, the index of its counter.
        if (smalls[i] != nullI)
            ++tally[manyRel[i]][std::size_t(smalls[i] / 37)];
    }
    std::vector<Int32> modes(100);
    // max_element returns the first of equal counts, and thus the lowest value, the rule by which
    // modus settles a tie.
    for (std::size_t k = 0; k < 100; ++k)
        modes[k] = Int32(std::max_element(tally[k].begin(), tally[k].end()) - tally[k].begin()) * 37;
    struct Layout {
        const char* name;
        SizeT tileSize;
    };
    // A tile size of 0 gives one large tile. With 40000 the domain has 18 tiles, the last one
    // partial, and the results must not depend on that.
    for (const Layout& layout : {Layout{"aggMtOne", 0}, Layout{"aggMtTiles", 40000}}) {
        const std::string name = layout.name;
        const AbstrUnit* domain = Domain(name.c_str(), n, layout.tileSize);
        AbstrDataItem* f = Attr<Float64>((name + "F").c_str(), domain, floats);
        AbstrDataItem* v = Attr<Int32>((name + "I").c_str(), domain, ints);
        AbstrDataItem* z = Attr<Float64>((name + "Z").c_str(), domain, signs);
        AbstrDataItem* fr = Attr<Float64>((name + "Fr").c_str(), domain, fractions);
        AbstrDataItem* rel = Attr<UInt8>((name + "R").c_str(), domain, parts, partUnit);
        AbstrDataItem* small = Attr<Int32>((name + "S").c_str(), domain, smalls);
        AbstrDataItem* many = Attr<UInt32>((name + "M").c_str(), domain, manyRel, manyParts);
        // Pair sums of integers are exact: threaded results equal the serial ones.
        std::vector<Int32> serialCov;
        // These two live outside the lambda, as the serial run fills them and the threaded run
        // compares with them. The serial run has to come first, or the comparison would be with
        // empty vectors.
        std::vector<Float64> serialFloats;
        ForSerialAndThreaded(name, [&](bool threads) {
            EXPECT_EQ(Total<UInt32>("count", v), UInt32(defined));
            // The group sum wraps in Int32, so the 64-bit total is cut to its low 32 bits; mean,
            // on the next line, must divide the total that did not wrap.
            EXPECT_EQ(Total<Int32>("sum", v), Int32(UInt32(UInt64(total))));
            EXPECT_EQ(Total<Int32>("mean", v), Int32(total / defined));
            EXPECT_EQ(Total<Int32>("min", v), 0);
            EXPECT_EQ(Total<Int32>("max", v), 2000 * 1000003);
            EXPECT_NEAR(Total<Float64>("var", f), varianceOf(4), 1e-6);
            // `defined` was counted on the ints but holds for the floats too, since both are
            // undefined at the same elements.
            EXPECT_NEAR(Total<Float64>("mean", f), 1e9 + (offsets[4][1] + 2 * offsets[4][2]) / Float64(defined), 1e-5);
            const Float64 zero = Total<Float64>("min", z);
            EXPECT_TRUE(zero == 0.0 && !std::signbit(zero));
            const std::vector<Int32> sums = PerPartition<Int32>("sum", v, rel);
            const std::vector<Int32> mins = PerPartition<Int32>("min", v, rel);
            const std::vector<Int32> maxs = PerPartition<Int32>("max", v, rel);
            const std::vector<UInt32> counts = PerPartition<UInt32>("count", v, rel);
            const std::vector<Int32> means = PerPartition<Int32>("mean", v, rel);
            const std::vector<Int32> firsts = PerPartition<Int32>("first", v, rel);
            const std::vector<Int32> lasts = PerPartition<Int32>("last", v, rel);
            // Undefined values lie six apart, so when the last element is undefined the one before
            // it is not.
            EXPECT_EQ(Total<Int32>("last", v), ints[n - 1] == nullI ? ints[n - 2] : ints[n - 1]);
            ASSERT_EQ(sums.size(), 4u);
            for (std::size_t k = 0; k < 4; ++k) {
                EXPECT_EQ(sums[k], Int32(UInt32(UInt64(sum[k])))) << k;
                EXPECT_EQ(counts[k], UInt32(count[k])) << k;
                EXPECT_EQ(means[k], Int32(sum[k] / count[k])) << k;
                EXPECT_EQ(mins[k], least[k]) << k;
                EXPECT_EQ(maxs[k], greatest[k]) << k;
                EXPECT_EQ(firsts[k], earliest[k]) << k;
                EXPECT_EQ(lasts[k], latest[k]) << k;
            }
            std::vector<Int32> cov = {Total<Int32>("cov", v, small), Total<Int32>("corr", v, small),
                                      Total<Int32>("corr", small, small)};
            // With tiles this call would fail, so in that layout the comparison covers the three
            // whole-domain results alone.
            if (!layout.tileSize) // per partition, cov takes no tiled arguments
                for (Int32 c : Values<Int32>(CallData("cov", {v, small, rel})))
                    cov.push_back(c);
            // The correlation of an attribute with itself, which has to come out as a whole 1 and
            // not just below it, as an Int32 would then hold 0.
            EXPECT_EQ(cov[2], 1);
            EXPECT_EQ(Values<Int32>(CallData("modus", {small, many})), modes);
            if (threads)
                EXPECT_EQ(cov, serialCov);
            else
                serialCov = cov;
            const std::vector<Float64> vars = PerPartition<Float64>("var", f, rel);
            ASSERT_EQ(vars.size(), 4u);
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_NEAR(vars[k], varianceOf(k), 1e-6) << k;
            // Float results, too, are the same with threads and without, to the last bit.
            std::vector<Float64> floatResults = {Total<Float64>("sum", fr), Total<Float64>("mean", fr),
                                                 Total<Float64>("var", fr)};
            for (Float64 x : PerPartition<Float64>("sum", fr, rel))
                floatResults.push_back(x);
            // Compares with == on purpose: equality to the last bit requires that the serial run
            // adds up the same pieces in the same order as the threaded one.
            if (threads)
                EXPECT_EQ(floatResults, serialFloats);
            else
                serialFloats = floatResults;
        });
    }
}

} // namespace

} // namespace kel::test
