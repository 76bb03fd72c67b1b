// count, min, max, first, last, any and all by value type: which values are undefined, where min and max start,
// how partition values of every partition type address the result, and that tiles and threads change nothing.
#include "../lookup/LookupTestSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kel::test {

namespace {

// Names the largest finite value of T, which is where min starts: with no values, min of Int32 is
// 2147483647 and min of Float32 is the largest finite float, not infinity.
template <typename T>
constexpr T high = std::numeric_limits<T>::max();
// lowest() rather than min(), because for floating types min() is the smallest positive normal
// number. For integers the two are the same.
template <typename T>
constexpr T low = std::numeric_limits<T>::lowest();

/// What the five whole-domain aggregations give for some values of type T.
template <typename T>
struct Expected {
    // May be empty, which makes a domain of zero elements and shows the start values.
    std::vector<T> values;
    // The number of defined values, not of elements. A NaN counts as defined, so {nan, nan} has
    // count 2.
    UInt32 count;
    // Without a defined value, min and max hold the opposite limits of T, while first and last
    // hold the undefined code of T.
    T min, max, first, last;
};

class CountMinMaxFirstLastTest : public LookupTest {
protected:
    /// Checks the five aggregations of each case, over one tile and over tiles of two elements.
    template <typename T>
    void CheckTotals(const char* name, std::initializer_list<Expected<T>> cases) {
        // Runs on over both cases and tile sizes, so no two attributes of one call share a name:
        // the first case of "cmUI8" makes cmUI81 and cmUI82, the second cmUI83 and cmUI84.
        int nr = 0;
        for (const Expected<T>& c : cases) {
            // Size 0 stands for one tile. With size 2 even the short lists are split: three values
            // make a tile of two and a tile of one, so results of separate tiles have to be
            // combined.
            for (const SizeT tileSize : {SizeT(0), SizeT(2)}) {
                const std::string id = std::string(name) + std::to_string(++nr);
                // ExpectSame reports failures from its own lines, so this trace is what tells
                // which case and tile size failed.
                SCOPED_TRACE(id);
                AbstrDataItem* v = Attr<T>(id.c_str(), Domain((id + "D").c_str(), c.values.size(), tileSize), c.values);
                // The result of count is UInt32 whatever T is; the four others give a T.
                EXPECT_EQ(Total<UInt32>("count", v), c.count);
                ExpectSame(Total<T>("min", v), c.min, "min");
                ExpectSame(Total<T>("max", v), c.max, "max");
                ExpectSame(Total<T>("first", v), c.first, "first");
                ExpectSame(Total<T>("last", v), c.last, "last");
            }
        }
    }
    /// The packed values of a result as numbers.
    template <typename B>
    static std::vector<UInt32> Numbers(const AbstrDataItem* item) {
        // Widening to UInt32 gives Bool and UInt2 results the same type as counts, so that the
        // tile and thread test can keep them all in one list and compare them at once.
        std::vector<UInt32> numbers;
        for (const B b : Values<B>(item))
            numbers.push_back(UInt8(b));
        return numbers;
    }
    /// Equal, with a NaN equal to a NaN and 0.0 unequal to -0.0.
    template <typename T>
    static void ExpectSame(T actual, T expected, const char* group) {
        // Chosen at compile time, since std::isnan and std::signbit apply to floating types and
        // the members first and second to a point.
        if constexpr (std::is_floating_point_v<T>) {
            // A NaN is unequal to itself, so the comparison at the end would fail on a correct
            // result. If just the actual value is NaN, that comparison does fail, as it should.
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(actual)) << group;
                return;
            }
            // 0.0 == -0.0 holds, so the sign needs a check of its own. The signed-zero cases of
            // the Float32 test rest on it.
            EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << group;
        } else if constexpr (std::is_same_v<T, DPoint>) {
            // Each coordinate goes through the floating-point branch, so a NaN in one of them can
            // be expected. The return below skips the comparison of whole points, which a NaN
            // would fail.
            ExpectSame(actual.first, expected.first, group);
            ExpectSame(actual.second, expected.second, group);
            return;
        }
        // Integers, the other point types and floats that are not expected to be NaN are compared
        // here.
        EXPECT_EQ(actual, expected) << group;
    }
};

// Each case lists the values, then count, min, max, first and last. In {255, 254, 3} the 255 is
// skipped, which leaves count 2, min 3, max 254, first 254 and last 3.
TEST_F(CountMinMaxFirstLastTest, IntegersAreUndefinedOnlyAtTheirOwnCodeAndMinAndMaxStartAtTheLimits) {
    // A list of undefined values gives the same as an empty one. For UInt8 the start value of min,
    // 255, is also the undefined code, so that result alone does not tell the two apart.
    CheckTotals<UInt8>(
        "cmUI8", {{{255, 254, 3}, 2, 3, 254, 254, 3}, {{255, 255}, 0, 255, 0, 255, 255}, {{}, 0, 255, 0, 255, 255}});
    CheckTotals<UInt16>("cmUI16", {{{}, 0, high<UInt16>, 0, 0xFFFF, 0xFFFF}, {{7, 0xFFFF}, 1, 7, 7, 7, 7}});
    // The 0 in the middle is an ordinary value: it is counted and is both the min and the first.
    CheckTotals<UInt32>("cmUI32", {{{0xFFFFFFFF, 0, 9}, 2, 0, 9, 0, 9}});
    // Only all 64 bits set is undefined; either half alone is a value, compared as a whole 64-bit number.
    const UInt64 lowHalf = 0xFFFFFFFFull, highHalf = 0xFFFFFFFF00000000ull;
    // 1 << 63 guards the unsigned comparison: read as signed it would be negative and come out as
    // min instead of max. In the first case the undefined values stand at both ends, so first and
    // last must step over them.
    CheckTotals<UInt64>("cmUI64",
                        {{{~UInt64(0), highHalf, lowHalf, ~UInt64(0)}, 2, lowHalf, highHalf, highHalf, lowHalf},
                         {{UInt64(1) << 63, 1}, 2, 1, UInt64(1) << 63, UInt64(1) << 63, 1}});
    // Int8 is undefined at -128, the wider signed types at -9999 only; with no values max of Int8 is -128.
    CheckTotals<Int8>("cmI8", {{{-128, -127, 127}, 2, -127, 127, -127, 127}, {{-128}, 0, 127, -128, -128, -128}});
    // Over tiles of two values, the first and the last tile hold only undefined values.
    CheckTotals<Int16>("cmI16", {{{-32768, -9999, 5}, 2, -32768, 5, -32768, 5},
                                 {{-9999}, 0, 32767, -32768, -9999, -9999},
                                 {{-9999, -9999, 3, 4, -9999, -9999}, 2, 3, 4, 3, 4}});
    // The undefined value lies between two defined ones and below both. Were it not skipped, min
    // would be -9999 instead of 5.
    CheckTotals<Int32>("cmI32", {{{5, -9999, 7}, 2, 5, 7, 5, 7}, {{}, 0, high<Int32>, low<Int32>, -9999, -9999}});
    // 4294957297 has the low 32 bits of -9999.
    CheckTotals<Int64>("cmI64", {{{-9999, 4294957297LL, -1}, 2, -1, 4294957297LL, 4294957297LL, -1},
                                 {{}, 0, high<Int64>, low<Int64>, -9999, -9999}});
}

// The expected results follow from strict comparisons against finite start values: a value that is
// not smaller, or not larger, than the current one does not replace it. Comparisons with NaN are
// false, so NaN replaces nothing.
TEST_F(CountMinMaxFirstLastTest, FloatsAreUndefinedOnlyAtMinus9999AndNaNNeverWinsMinOrMax) {
    const Float32 nan = std::numeric_limits<Float32>::quiet_NaN();
    const Float32 inf = std::numeric_limits<Float32>::infinity();
    // The float next to -9999 in the direction of zero. It has to count as defined, which rules
    // out a test for undefined with a tolerance.
    const Float32 near = std::nextafter(-9999.0f, 0.0f);
    // NaN is defined, so count is 3 here. Further down, {0.0f, -0.0f} gives 0.0 for both min and
    // max and the reverse order gives -0.0: the two are equal, so the one met first stays.
    CheckTotals<Float32>("cmF32", {{{-9999, 2, nan, 1}, 3, 1, 2, 2, 1},
                                   {{nan, nan}, 2, high<Float32>, low<Float32>, nan, nan},
                                   // Infinities lose against the start values, which are finite.
                                   {{inf}, 1, high<Float32>, inf, inf, inf},
                                   {{-inf, 1}, 2, -inf, 1, -inf, 1},
                                   {{near}, 1, near, near, near, near},
                                   {{0.0f, -0.0f}, 2, 0.0f, 0.0f, 0.0f, -0.0f},
                                   {{-0.0f, 0.0f}, 2, -0.0f, -0.0f, -0.0f, 0.0f}});
    // A separate NaN of the wider type, used as a value and as the expected last.
    const Float64 nan64 = std::numeric_limits<Float64>::quiet_NaN();
    // The last value is undefined and the one before it is NaN, so last must give the NaN. For the
    // lone negative infinity max stays at the lowest finite value, because minus infinity is not
    // larger than it.
    CheckTotals<Float64>("cmF64", {{{1.5, nan64, -9999}, 2, 1.5, 1.5, 1.5, nan64},
                                   {{-std::numeric_limits<Float64>::infinity()},
                                    1,
                                    -std::numeric_limits<Float64>::infinity(),
                                    low<Float64>,
                                    -std::numeric_limits<Float64>::infinity(),
                                    -std::numeric_limits<Float64>::infinity()},
                                   {{}, 0, 1.7976931348623157e308, -1.7976931348623157e308, -9999, -9999}});
}

// A point with one coordinate at the undefined code is a value like any other, and that coordinate
// takes part in min and max. So min can be a point that occurs nowhere in the input, such as
// (-9999, 2) below.
TEST_F(CountMinMaxFirstLastTest, PointsAreUndefinedOnlyWithBothCoordinatesUndefined) {
    // min and max per coordinate, first and last whole.
    CheckTotals<SPoint>(
        "cmSP", {{{SPoint(1, 9), SPoint(-9999, -9999), SPoint(5, 2), SPoint(-9999, 3)},
                  3,
                  SPoint(-9999, 2),
                  SPoint(5, 9),
                  SPoint(1, 9),
                  SPoint(-9999, 3)},
                 {{}, 0, SPoint(32767, 32767), SPoint(-32768, -32768), SPoint(-9999, -9999), SPoint(-9999, -9999)}});
    // (65535, 0) is defined although its first coordinate is the undefined code. It gives max its
    // 65535 and min its 0, while the 3 and the 4 come from the last point.
    CheckTotals<WPoint>("cmWP",
                        {{{WPoint(65535, 65535), WPoint(65535, 0), WPoint(3, 4)},
                          2,
                          WPoint(3, 0),
                          WPoint(65535, 4),
                          WPoint(65535, 0),
                          WPoint(3, 4)},
                         {{}, 0, WPoint(65535, 65535), WPoint(0, 0), WPoint(65535, 65535), WPoint(65535, 65535)}});
    // 4294967294 is the largest coordinate below the undefined code and would be -2 if compared as
    // signed. The min (0, 0) takes its coordinates from two different points.
    CheckTotals<UPoint>("cmUP", {{{UPoint(4294967294u, 0), UPoint(0, 7), UPoint(0xFFFFFFFF, 0xFFFFFFFF)},
                                  2,
                                  UPoint(0, 0),
                                  UPoint(4294967294u, 7),
                                  UPoint(4294967294u, 0),
                                  UPoint(0, 7)}});
    // (-1, -1) has all bits set, which is the undefined code of the unsigned points but a plain
    // value here.
    CheckTotals<IPoint>("cmIP", {{{IPoint(-1, -1), IPoint(0, 0), IPoint(3, -9999)},
                                  3,
                                  IPoint(-1, -9999),
                                  IPoint(3, 0),
                                  IPoint(-1, -1),
                                  IPoint(3, -9999)}});
    CheckTotals<FPoint>("cmFP", {{{FPoint(1.5f, 4), FPoint(-9999, -9999), FPoint(0.5f, -9999)},
                                  2,
                                  FPoint(0.5f, -9999),
                                  FPoint(1.5f, 4),
                                  FPoint(1.5f, 4),
                                  FPoint(0.5f, -9999)},
                                 {{},
                                  0,
                                  FPoint(high<Float32>, high<Float32>),
                                  FPoint(low<Float32>, low<Float32>),
                                  FPoint(-9999, -9999),
                                  FPoint(-9999, -9999)}});
    const Float64 nan = std::numeric_limits<Float64>::quiet_NaN();
    // A NaN in one coordinate does not keep the other out: (nan, 2) supplies the 2 of max, and
    // (-9999, nan) the -9999 of min. The last result has to carry its NaN along unchanged.
    CheckTotals<DPoint>("cmDP", {{{DPoint(1, 1), DPoint(nan, 2), DPoint(-9999, -9999), DPoint(-9999, nan)},
                                  3,
                                  DPoint(-9999, 1),
                                  DPoint(1, 2),
                                  DPoint(1, 1),
                                  DPoint(-9999, nan)}});
}

// The result has one element per value of the partition unit's range, lower bound included and
// upper bound excluded. A partition value addresses the element at its distance from the lower
// bound; undefined values and values outside the range take no part.
TEST_F(CountMinMaxFirstLastTest, PartitionValuesOfEveryTypeAddressTheResultByTheirUnitsRange) {
    // One value per element, 1 << i, so that a sum of the counted elements tells which ones were counted where.
    struct Expectation {
        const char* name;
        // One entry per partition, so its length also checks the size of the result.
        std::vector<UInt32> counts;
        std::vector<UInt32> firsts; // the first value per partition, 0 for none
    };
    // Runs count and first over the same arguments. The counts show how many elements reached a
    // partition, the firsts which element got there first.
    const auto check = [&](const Expectation& e, AbstrDataItem* values, AbstrDataItem* rel) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(Values<UInt32>(CallData("count", {values, rel})), e.counts);
        std::vector<UInt32> firsts = Values<UInt32>(CallData("first", {values, rel}));
        // A partition without elements holds the undefined code of UInt32, which becomes 0 here so
        // that the expected lists stay readable. No input value is 0, so this hides nothing.
        for (UInt32& f : firsts)
            f = f == 0xFFFFFFFF ? 0 : f;
        EXPECT_EQ(firsts, e.firsts);
    };
    const AbstrUnit* five = Domain("cmPD5", 5);
    // All values differ, so a first of 4 can only come from element 2.
    AbstrDataItem* bits5 = Attr<UInt32>("cmPV5", five, {1, 2, 4, 8, 16});
    // UInt8 [3, 10): 3 to element 0, 9 to element 6; 2, 10 and 255 take no part.
    check({"UInt8", {1, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0, 2}}, bits5,
          Attr<UInt8>("cmPUI8", five, {3, 9, 2, 10, 255}, RangeUnit<UInt8>("cmPUI8U", {3, 10})));
    // 109, the last value inside [100, 110), goes to element 9 twice, and the first of them holds
    // value 2. 110 is the excluded upper bound.
    check({"UInt16", {1, 0, 0, 0, 0, 0, 0, 0, 0, 2}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 2}}, bits5,
          Attr<UInt16>("cmPUI16", five, {100, 109, 0xFFFF, 110, 109}, RangeUnit<UInt16>("cmPUI16U", {100, 110})));
    // 15 - 10 addresses element 5, first reached by value 4. The 9 lies just below the range,
    // where an unsigned subtraction of the lower bound wraps around to a huge number.
    check({"UInt32", {0, 0, 0, 0, 0, 2, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 4, 0, 0, 0, 0}}, bits5,
          Attr<UInt32>("cmPUI32", five, {0xFFFFFFFF, 25, 15, 15, 9}, RangeUnit<UInt32>("cmPUI32U", {10, 20})));
    // SPoint (-5, -5) to (5, 5), ten columns: (-1, 0) is element 45; (-9999, 0) is defined and outside.
    std::vector<UInt32> grid(100, 0), gridFirst(100, 0);
    // The first coordinate selects the row: (-1 + 5) * 10 + (0 + 5) is 45. The corner (-5, -5) is
    // element 0 and carries value 8; (4, 4) is element 99 and carries 16.
    grid[45] = 1, gridFirst[45] = 1, grid[0] = 1, gridFirst[0] = 8, grid[99] = 1, gridFirst[99] = 16;
    check({"SPoint", grid, gridFirst}, bits5,
          Attr<SPoint>("cmPSP", five,
                       {SPoint(-1, 0), SPoint(-9999, 0), SPoint(-9999, -9999), SPoint(-5, -5), SPoint(4, 4)},
                       RangeUnit<SPoint>("cmPSPU", {SPoint(-5, -5), SPoint(5, 5)})));
    // A rectangle around the undefined point: (-9999, -9999) takes no part, (-9999, -9998) is element 1 * 3 + 2.
    check({"SPoint around the undefined point", {0, 0, 0, 0, 0, 1, 0, 0, 1}, {0, 0, 0, 0, 0, 2, 0, 0, 4}}, bits5,
          Attr<SPoint>("cmPSPN", five,
                       {SPoint(-9999, -9999), SPoint(-9999, -9998), SPoint(-9998, -9998), SPoint(-9997, -9998),
                        SPoint(-9998, -9997)},
                       RangeUnit<SPoint>("cmPSPNU", {SPoint(-10000, -10000), SPoint(-9997, -9997)})));
    // Both coordinates need their own range check. (0, 3) would come to 0 * 3 + 3, the valid
    // element of (1, 0), and must still be left out, so element 3 stays at 0. (1, 2) is element 5.
    check({"WPoint", {0, 1, 0, 0, 0, 1}, {0, 2, 0, 0, 0, 16}}, bits5,
          Attr<WPoint>("cmPWP", five, {WPoint(65535, 65535), WPoint(0, 1), WPoint(2, 0), WPoint(0, 3), WPoint(1, 2)},
                       RangeUnit<WPoint>("cmPWPU", {WPoint(0, 0), WPoint(2, 3)})));
    // Packed partitions across the words of their tile: 32, 16 and 8 values to a word.
    constexpr SizeT n = 40;
    // 40 elements leave the last word partly filled for Bool and UInt2, and fill five words
    // exactly for UInt4.
    const AbstrUnit* forty = Domain("cmPD40", n);
    std::vector<UInt32> ones(n, 1);
    // The ends get values of their own: a first of 7 proves that element 0 was used, and a 9 would
    // show that the last element was wrongly taken as a first.
    ones[0] = 7, ones[n - 1] = 9;
    AbstrDataItem* values40 = Attr<UInt32>("cmPV40", forty, ones);
    std::vector<Bool> flags(n, Bool(0));
    // Elements 31 and 32 lie on both sides of a word border, and the last one ends the partly
    // filled word. These three make up partition 1.
    flags[31] = flags[32] = flags[n - 1] = Bool(1);
    check({"Bool", {37, 3}, {7, 1}}, values40, Attr<Bool>("cmPB", forty, flags));
    std::vector<UInt2> pairs(n, UInt2(1));
    // Elements 15 and 16 are the last of one word and the first of the next. With element 0 in
    // partition 0, the other 37 elements stay in partition 1.
    pairs[15] = UInt2(3), pairs[16] = UInt2(2), pairs[0] = UInt2(0);
    check({"UInt2", {1, 37, 1, 1}, {7, 1, 1, 1}}, values40,
          Attr<UInt2>("cmPU2", forty, pairs, BitUnit<UInt2>("cmPU2U")));
    std::vector<UInt4> nibbles(n, UInt4(0));
    // Again both sides of a word border and the last element. Elements 7 and 39 share partition
    // 15, so its count is 2 and the sixteen counts add up to 40.
    nibbles[7] = UInt4(15), nibbles[8] = UInt4(2), nibbles[n - 1] = UInt4(15);
    std::vector<UInt32> byNibble(16, 0), firstNibble(16, 0);
    byNibble[0] = 37, firstNibble[0] = 7, byNibble[15] = 2, firstNibble[15] = 1, byNibble[2] = 1, firstNibble[2] = 1;
    check({"UInt4", byNibble, firstNibble}, values40, Attr<UInt4>("cmPU4", forty, nibbles, BitUnit<UInt4>("cmPU4U")));
}

// With partition values 0, 2, 0, the first and third value of each list go to partition 0 and the
// second to partition 2. A partition that gets just an undefined value must look the same as one
// that gets none.
TEST_F(CountMinMaxFirstLastTest, APartitionWithoutValuesKeepsTheStartValue) {
    const AbstrUnit* domain = Domain("cmED", 3);
    // Partition 1 gets no element, partition 2 only an undefined value.
    AbstrDataItem* rel = Attr<UInt8>("cmERel", domain, {0, 2, 0}, RangeUnit<UInt8>("cmEP", {0, 3}));
    int nr = 0;
    // T follows from the vector passed in and is also the type read back, so this fits groups
    // whose result has the type of their values. The counter gives each attribute a new name.
    const auto perPartition = [&]<typename T>(const char* group, const std::vector<T>& values) {
        const std::string name = "cmE" + std::to_string(++nr);
        return Values<T>(CallData(group, {Attr<T>(name.c_str(), domain, values), rel}));
    };
    // Partition 0 has min(4, 3) = 3; the other two keep the Int16 maximum.
    EXPECT_EQ(perPartition("min", std::vector<Int16>{4, -9999, 3}), (std::vector<Int16>{3, 32767, 32767}));
    // For an unsigned type max starts at 0, so a 0 in the result may also mean that there were no
    // values.
    EXPECT_EQ(perPartition("max", std::vector<UInt16>{4, 0xFFFF, 3}), (std::vector<UInt16>{4, 0, 0}));
    EXPECT_EQ(perPartition("max", std::vector<Int8>{4, -128, 3}), (std::vector<Int8>{4, -128, -128}));
    EXPECT_EQ(perPartition("max", std::vector<Float32>{4, -9999, 3}),
              (std::vector<Float32>{4, low<Float32>, low<Float32>}));
    // Per coordinate, (1, 2) and (3, 0) give (3, 2), which is neither of them.
    EXPECT_EQ(perPartition("max", std::vector<SPoint>{SPoint(1, 2), SPoint(-9999, -9999), SPoint(3, 0)}),
              (std::vector<SPoint>{SPoint(3, 2), SPoint(-32768, -32768), SPoint(-32768, -32768)}));
    EXPECT_EQ(perPartition("min", std::vector<WPoint>{WPoint(1, 2), WPoint(65535, 65535), WPoint(3, 0)}),
              (std::vector<WPoint>{WPoint(1, 0), WPoint(65535, 65535), WPoint(65535, 65535)}));
    // Unlike min and max, first and last start at the undefined code.
    EXPECT_EQ(perPartition("first", std::vector<Int32>{4, -9999, 3}), (std::vector<Int32>{4, -9999, -9999}));
    EXPECT_EQ(perPartition("last", std::vector<UInt64>{4, ~UInt64(0), 3}),
              (std::vector<UInt64>{3, ~UInt64(0), ~UInt64(0)}));
    // count gives UInt32 for Float64 values, so it cannot go through perPartition, which reads
    // back the type of the values.
    AbstrDataItem* floats = Attr<Float64>("cmECount", domain, {4, -9999, 3});
    EXPECT_EQ(Values<UInt32>(CallData("count", {floats, rel})), (std::vector<UInt32>{2, 0, 0}));
    // Packed values have no undefined value: a partition without values holds 0.
    EXPECT_EQ(perPartition("first", std::vector<Bool>{Bool(1), Bool(1), Bool(0)}),
              (std::vector<Bool>{Bool(1), Bool(0), Bool(1)}));
    // The 0 of partition 0 is the real value of element 2, that of partition 1 the start value;
    // the result alone does not tell them apart.
    EXPECT_EQ(perPartition("last", std::vector<UInt4>{UInt4(9), UInt4(5), UInt4(0)}),
              (std::vector<UInt4>{UInt4(0), UInt4(0), UInt4(5)}));
}

// Here there is not even an empty tile to visit, so the results must be set up apart from any pass
// over tiles.
TEST_F(CountMinMaxFirstLastTest, ADomainWithoutTilesGivesTheStartValues) {
    const AbstrUnit* none = UnitWithoutTiles<UInt32>("cmNoTiles", {0, 4});
    // An assertion that ends the test, because with a tile present the checks below would no
    // longer cover this situation.
    ASSERT_EQ(none->GetNrTiles(), 0u);
    AbstrDataItem* values = Attr<Int16>("cmNTV", none, {});
    AbstrDataItem* flags = Attr<Bool>("cmNTB", none, {});
    // The two partitions come from the range [0, 2) alone, so per-partition results still have two
    // elements.
    AbstrDataItem* rel = Attr<UInt8>("cmNTRel", none, {}, RangeUnit<UInt8>("cmNTP", {0, 2}));
    EXPECT_EQ(Total<UInt32>("count", values), 0u);
    EXPECT_EQ(Total<Int16>("min", values), 32767);
    EXPECT_EQ(Total<Int16>("max", values), -32768);
    EXPECT_EQ(Total<Int16>("first", values), -9999);
    EXPECT_EQ(Total<Bool>("last", flags), Bool(0));
    // any starts at false and all at true, the neutral values of "or" and "and".
    EXPECT_EQ(Total<Bool>("any", flags), Bool(0));
    EXPECT_EQ(Total<Bool>("all", flags), Bool(1));
    EXPECT_EQ(Values<UInt32>(CallData("count", {values, rel})), (std::vector<UInt32>{0, 0}));
    EXPECT_EQ(Values<Int16>(CallData("min", {values, rel})), (std::vector<Int16>{32767, 32767}));
    EXPECT_EQ(Values<Int16>(CallData("last", {values, rel})), (std::vector<Int16>{-9999, -9999}));
    EXPECT_EQ(Values<Bool>(CallData("all", {flags, rel})), (std::vector<Bool>{Bool(1), Bool(1)}));
}

TEST_F(CountMinMaxFirstLastTest, AnyAndAllPerPartition) {
    struct Case {
        std::vector<Bool> flags;
        std::vector<UInt8> rel;
        // Lower bound included, upper bound excluded: {2, 5} makes three partitions, for 2, 3 and
        // 4.
        Range<UInt8> range;
        // One flag per partition. In the first case partition 4 gets T and F, so any is true and
        // all is false, while partition 3 gets nothing and shows the start values.
        std::vector<Bool> any, all;
    };
    const Bool F(0), T(1);
    int nr = 0;
    // A partition without elements: any false, all true; 9 and 255 lie outside [2, 5).
    for (const Case& c : {Case{{F, T, F}, {2, 4, 4}, {2, 5}, {F, F, T}, {F, T, F}},
                          Case{{T, F, T, F}, {9, 255, 3, 3}, {2, 5}, {F, T, F}, {T, F, T}},
                          Case{{F, F}, {0, 0}, {0, 1}, {F}, {F}}, Case{{T, T}, {0, 0}, {0, 1}, {T}, {T}}}) {
        const std::string name = "cmAA" + std::to_string(++nr);
        const AbstrUnit* domain = Domain((name + "D").c_str(), c.flags.size());
        AbstrDataItem* flags = Attr<Bool>((name + "F").c_str(), domain, c.flags);
        AbstrDataItem* rel =
            Attr<UInt8>((name + "R").c_str(), domain, c.rel, RangeUnit<UInt8>((name + "U").c_str(), c.range));
        EXPECT_EQ(Values<Bool>(CallData("any", {flags, rel})), c.any) << name;
        EXPECT_EQ(Values<Bool>(CallData("all", {flags, rel})), c.all) << name;
    }
    // Packed flags as partition values, without a range unit: false selects element 0 and true
    // element 1. Partition 0 gets T and partition 1 gets F and F, so any and all agree.
    const AbstrUnit* three = Domain("cmAAB", 3);
    AbstrDataItem* byBool = Attr<Bool>("cmAABR", three, {F, T, T});
    AbstrDataItem* flags = Attr<Bool>("cmAABF", three, {T, F, F});
    EXPECT_EQ(Values<Bool>(CallData("any", {flags, byBool})), (std::vector<Bool>{T, F}));
    EXPECT_EQ(Values<Bool>(CallData("all", {flags, byBool})), (std::vector<Bool>{T, F}));
}

TEST_F(CountMinMaxFirstLastTest, TilesAndThreadsGiveTheResultsOfOneTile) {
    // More values than one piece of a pass holds, in one tile and in tiles that end inside a word: all is decided
    // only by the last value, any only by the one before it, and the first defined float lies beyond the first
    // piece.
    constexpr SizeT n = 300007;
    // With tiles of 40001 this lies in the seventh tile, so first has to pass six tiles without a
    // defined value.
    constexpr SizeT firstDefined = 270000;
    std::vector<Bool> flags(n, Bool(1)), late(n, Bool(0));
    std::vector<UInt2> codes(n);
    std::vector<UInt16> rel(n);
    std::vector<Float32> floats(n, -9999.0f);
    for (SizeT i = 0; i < n; ++i) {
        // Repeats 0, 3, 2, 1. The first code is 0 and the last, at 300006, is 2, so mixing up
        // first and last shows.
        codes[i] = UInt2(UInt8(i * 7 % 4));
        // Each fifth element has an undefined partition and takes no part. The last element,
        // 300006, has 300006 % 13 = 5, so its false flag decides all for partition 5.
        rel[i] = UInt16(i % 5 == 0 ? 0xFFFF : i % 13);
        if (i >= firstDefined)
            floats[i] = Float32(i % 1000);
    }
    flags[n - 1] = Bool(0);
    late[n - 2] = Bool(1);
    const AbstrUnit* parts = RangeUnit<UInt16>("cmTTP", {0, 13});
    // Declared outside the loop so that the results of the first pass, over one tile, are what
    // each later pass is compared with, across tile sizes as well as thread modes.
    std::vector<std::vector<UInt32>> reference;
    for (const SizeT tileSize : {SizeT(0), SizeT(40001)}) {
        const std::string name = "cmTT" + std::to_string(tileSize);
        const AbstrUnit* domain = Domain(name.c_str(), n, tileSize);
        AbstrDataItem* f = Attr<Bool>((name + "F").c_str(), domain, flags);
        AbstrDataItem* l = Attr<Bool>((name + "L").c_str(), domain, late);
        AbstrDataItem* c = Attr<UInt2>((name + "C").c_str(), domain, codes, BitUnit<UInt2>((name + "CU").c_str()));
        AbstrDataItem* r = Attr<UInt16>((name + "R").c_str(), domain, rel, parts);
        AbstrDataItem* v = Attr<Float32>((name + "V").c_str(), domain, floats);
        // The flag passed in is ignored: the expected results are the same for both modes.
        ForSerialAndThreaded(name, [&](bool) {
            EXPECT_EQ(Total<Bool>("all", f), Bool(0));
            EXPECT_EQ(Total<Bool>("any", f), Bool(1));
            EXPECT_EQ(Total<Bool>("any", l), Bool(1));
            EXPECT_EQ(Total<Bool>("all", l), Bool(0));
            // 270000 % 1000 is 0, a defined value that must not be taken for a missing one. The
            // last is 300006 % 1000 = 6, and 30007 values are counted.
            EXPECT_EQ(Total<Float32>("first", v), Float32(firstDefined % 1000));
            EXPECT_EQ(Total<Float32>("last", v), Float32((n - 1) % 1000));
            EXPECT_EQ(Total<UInt32>("count", v), UInt32(n - firstDefined));
            EXPECT_EQ(Total<Float32>("max", v), 999.0f);
            // Packed values have no undefined value: first and last are the first and the last element.
            EXPECT_EQ(Total<Bool>("first", f), Bool(1));
            EXPECT_EQ(Total<Bool>("last", f), Bool(0));
            EXPECT_EQ(Total<UInt2>("first", c), codes[0]);
            EXPECT_EQ(Total<UInt2>("last", c), codes[n - 1]);
            std::vector<std::vector<UInt32>> results;
            // any and all apply to flags, so the UInt2 codes below go through first and last
            // alone. The order of the entries must be the same in each pass, since the lists are
            // compared by position.
            for (const char* group : {"any", "all", "first", "last"}) {
                results.push_back(Numbers<Bool>(CallData(group, {f, r})));
                results.push_back(Numbers<Bool>(CallData(group, {l, r})));
            }
            for (const char* group : {"first", "last"}) {
                // Once over the whole domain and once per partition.
                results.push_back(Numbers<UInt2>(CallData(group, {c})));
                results.push_back(Numbers<UInt2>(CallData(group, {c, r})));
            }
            results.push_back(Values<UInt32>(CallData("count", {v, r})));
            if (reference.empty())
                reference = results;
            else
                EXPECT_EQ(results, reference);
        });
    }
}

} // namespace

} // namespace kel::test
