// nth_element, rth_element and nth_element_weighted: ranks among the defined values, NaN after every number, the
// position tests that give no result, the weighted descent, and the arguments they refuse.
#include "operators/lookup/LookupTestSupport.h"
#include "spatial/api/SpatialLoad.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace kel::test {

namespace {

class NthElementTest : public LookupTest {
protected:
    void SetUp() override {
        KEL_Spa_Load();
        LookupTest::SetUp();
    }

    template <typename T>
    T Total(const char* group, std::initializer_list<const TreeItem*> args) {
        const std::vector<T> result = Values<T>(CallData(group, args));
        EXPECT_EQ(result.size(), 1u) << group;
        return result.empty() ? T() : result[0];
    }
    /// A Float32 parameter with a name of its own.
    AbstrDataItem* Fraction(Float32 q) { return Param<Float32>(NextName("nthQ").c_str(), q); }
    std::string NextName(const char* stem) { return stem + std::to_string(++m_Names); }

    int m_Names = 0;
};

TEST_F(NthElementTest, RanksCountAmongTheDefinedValuesWithNaNLast) {
    const Float64 nan = std::numeric_limits<Float64>::quiet_NaN();
    const AbstrUnit* domain = Domain("nthD", 6);
    AbstrDataItem* values = Attr<Float64>("nthV", domain, {nan, 4, -9999, 1, 3, 2});
    for (const auto& [rank, expected] : {std::pair<UInt32, Float64>{0, 1}, {3, 4}, {5, -9999}, {-9999u, -9999}}) {
        const std::string name = NextName("nthR");
        EXPECT_EQ(Total<Float64>("nth_element", {values, Param<UInt32>(name.c_str(), rank)}), expected) << rank;
    }
    EXPECT_TRUE(std::isnan(Total<Float64>("nth_element", {values, Param<UInt32>("nthR4", 4)})));
    EXPECT_EQ(Values<Float64>(values)[1], 4.0); // the argument keeps its order
    // rth_element too orders NaN last: 1, 2, 3, 4, NaN.
    EXPECT_EQ(Total<Float64>("rth_element", {values, Fraction(0.5f)}), 3.0);
    EXPECT_TRUE(std::isnan(Total<Float64>("rth_element", {values, Fraction(1.0f)})));

    // Per partition with a rank per partition; an empty partition gives no result.
    const AbstrUnit* parts = RangeUnit<UInt32>("nthP", {0, 3});
    AbstrDataItem* rel = Attr<UInt32>("nthRel", domain, {0, 0, 0, 1, 1, 1}, parts);
    AbstrDataItem* ranks = Attr<UInt32>("nthRanks", parts, {1, 0, 0});
    const std::vector<Float64> each = Values<Float64>(CallData("nth_element", {values, ranks, rel}));
    ASSERT_EQ(each.size(), 3u);
    EXPECT_TRUE(std::isnan(each[0]));
    EXPECT_EQ(each[1], 1.0);
    EXPECT_EQ(each[2], -9999.0);
}

TEST_F(NthElementTest, FractionsInterpolateAndPositionsOutsideTheValuesGiveNoResult) {
    const AbstrUnit* three = Domain("rthD", 3);
    AbstrDataItem* bytes = Attr<UInt8>("rthV", three, {210, 10, 110});
    struct Case {
        Float32 fraction;
        UInt8 expected;
    };
    // Float32(0.7) stays below 0.7; 1.2 puts the position at 2.4, past the last value, which has no neighbour to
    // interpolate with; -0.25 is below 0; 2^31 puts the position at 2^32, whose low 32 bits would be rank 0; the
    // undefined fraction is no position.
    for (const Case& c : {Case{0.25f, 60},
                          {0.7f, 149},
                          {1.0f, 210},
                          {1.2f, 210},
                          {-0.25f, 255},
                          {1.5f, 255},
                          {2147483648.0f, 255},
                          {-9999.0f, 255},
                          {std::numeric_limits<Float32>::quiet_NaN(), 255}})
        EXPECT_EQ(Total<UInt8>("rth_element", {bytes, Fraction(c.fraction)}), c.expected) << c.fraction;
    AbstrDataItem* ints = Attr<Int32>("rthI", three, {10, 20, 30});
    // Below 0 there is no place among the values, also where the first two would extrapolate to a value of the type.
    EXPECT_EQ(Total<Int32>("rth_element", {ints, Fraction(-0.25f)}), -9999);
    EXPECT_EQ(Total<Int32>("rth_element", {Attr<Int32>("rthOne", Domain("rthOneD", 1), {7}), Fraction(0.9f)}), 7);
    // A value that a double cannot hold comes out as it is, also past the last value.
    constexpr UInt64 wide = (UInt64(1) << 60) + 1;
    AbstrDataItem* wides = Attr<UInt64>("rthWide", Domain("rthWideD", 2), {3, wide});
    EXPECT_EQ(Total<UInt64>("rth_element", {wides, Fraction(1.0f)}), wide);
    EXPECT_EQ(Total<UInt64>("rth_element", {wides, Fraction(1.5f)}), wide);
    // Floats are rounded: between the extremes of Float32 the interpolation runs without overflow, and a NaN
    // neighbour, ordered last, makes the interpolation NaN.
    const Float32 most = std::numeric_limits<Float32>::max();
    AbstrDataItem* extremes = Attr<Float32>("rthFar", Domain("rthFarD", 2), {-most, most});
    EXPECT_EQ(Total<Float32>("rth_element", {extremes, Fraction(0.75f)}), most / 2);
    EXPECT_EQ(Total<Float32>("rth_element", {extremes, Fraction(-0.25f)}), -9999.0f);
    AbstrDataItem* withNaN =
        Attr<Float32>("rthNaN", Domain("rthNaND", 2), {1, std::numeric_limits<Float32>::quiet_NaN()});
    EXPECT_TRUE(std::isnan(Total<Float32>("rth_element", {withNaN, Fraction(0.5f)})));

    // The undefined fraction over 429,500 values: the low 32 bits of its position would be rank 406,795.
    constexpr SizeT many = 429500;
    std::vector<UInt32> counting(many);
    for (SizeT i = 0; i < many; ++i)
        counting[i] = UInt32(i);
    const AbstrUnit* manyD = Domain("rthManyD", many);
    AbstrDataItem* large = Attr<UInt32>("rthMany", manyD, counting);
    EXPECT_EQ(Total<UInt32>("rth_element", {large, Fraction(-9999.0f)}), std::numeric_limits<UInt32>::max());
    EXPECT_EQ(Total<UInt32>("rth_element", {large, Fraction(0.5f)}), 214749u);
    AbstrDataItem* rel = Attr<Bool>("rthManyRel", manyD, std::vector<Bool>(many, Bool(1)));
    EXPECT_EQ(Values<UInt32>(CallData("rth_element", {large, Fraction(-9999.0f), rel})),
              (std::vector<UInt32>{std::numeric_limits<UInt32>::max(), std::numeric_limits<UInt32>::max()}));
}

TEST_F(NthElementTest, WeightedSelectionDescendsThroughSplitsWhateverTheThreshold) {
    const AbstrUnit* three = Domain("wnD", 3);
    AbstrDataItem* bytes = Attr<UInt8>("wnV", three, {210, 10, 110});
    // The split around 110 leaves 10 (weight 1) below and 210 (weight 2) above; the weight -9999 of 110 counts as
    // that number, so from a threshold of 1 on the descent goes on above the pivot.
    AbstrDataItem* weights = Attr<Float32>("wnW", three, {2, 1, -9999});
    const Float32 nan = std::numeric_limits<Float32>::quiet_NaN();
    struct Case {
        Float32 threshold;
        UInt8 expected;
    };
    for (const Case& c :
         {Case{0.5f, 10}, {1.0f, 210}, {2.9f, 210}, {3.0f, 210}, {-1.0f, 10}, {-9999.0f, 10}, {nan, 110}}) {
        const std::string name = NextName("wnT");
        EXPECT_EQ(Total<UInt8>("nth_element_weighted", {bytes, Param<Float32>(name.c_str(), c.threshold), weights}),
                  c.expected)
            << c.threshold;
    }
    // Float32 weights add in Float32: 2^24 + 1 rounds to 2^24, which does not exceed the threshold 2^24.
    AbstrDataItem* heavy = Attr<Float32>("wnHeavy", three, {1, 16777216, 1});
    EXPECT_EQ(Total<UInt8>("nth_element_weighted", {bytes, Param<Float32>("wnT24", 16777216.0f), heavy}), 210);
    AbstrDataItem* heavy64 = Attr<Float64>("wnHeavy64", three, {1, 16777216, 1});
    EXPECT_EQ(Total<UInt8>("nth_element_weighted", {bytes, Param<Float64>("wnT24d", 16777216.0), heavy64}), 110);
    // A single value is the result whatever its weight and the threshold; no values give no result.
    const AbstrUnit* one = Domain("wnOneD", 1);
    EXPECT_EQ(Total<Float64>("nth_element_weighted", {Attr<Float64>("wnOne", one, {4.5}), Param<Float64>("wnT64", 10),
                                                      Attr<Float64>("wnOneW", one, {0})}),
              4.5);
    const AbstrUnit* none = Domain("wnNoneD", 0);
    EXPECT_EQ(Total<UInt8>("nth_element_weighted", {Attr<UInt8>("wnNone", none, {}), Param<Float32>("wnTNone", 0),
                                                    Attr<Float32>("wnNoneW", none, {})}),
              255);
}

TEST_F(NthElementTest, WeightedSelectionOfManyValuesMatchesARunningSum) {
    // Enough values for the split to work (the ninther chooses the pivots), with repeated values and weights of 0.
    constexpr SizeT n = 5000;
    std::vector<Int32> values(n);
    std::vector<Float64> weights(n);
    for (SizeT i = 0; i < n; ++i) {
        values[i] = Int32((i * 7919) % 613) - 300;
        weights[i] = Float64((i * 31) % 5);
    }
    std::vector<std::pair<Int32, Float64>> sorted;
    for (SizeT i = 0; i < n; ++i)
        sorted.emplace_back(values[i], weights[i]);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Float64 total = 0;
    for (const auto& pair : sorted)
        total += pair.second;
    const AbstrUnit* domain = Domain("wnManyD", n);
    AbstrDataItem* v = Attr<Int32>("wnManyV", domain, values);
    AbstrDataItem* w = Attr<Float64>("wnManyW", domain, weights);
    for (const Float64 part : {0.0, 0.001, 0.25, 0.5, 0.5001, 0.75, 0.999}) {
        const Float64 threshold = std::floor(total * part);
        Float64 running = 0;
        Int32 expected = -9999;
        for (const auto& [value, weight] : sorted) {
            running += weight;
            if (running > threshold) {
                expected = value;
                break;
            }
        }
        const std::string name = NextName("wnManyT");
        EXPECT_EQ(Total<Int32>("nth_element_weighted", {v, Param<Float64>(name.c_str(), threshold), w}), expected)
            << threshold;
    }
    // A negative weight counts as it is: the split around 2 leaves 1 (weight 5) below, which exceeds 2.5.
    const AbstrUnit* three = Domain("wnNegD", 3);
    AbstrDataItem* small = Attr<Int32>("wnNegV", three, {3, 1, 2});
    AbstrDataItem* negative = Attr<Float64>("wnNegW", three, {8, 5, -10});
    EXPECT_EQ(Total<Int32>("nth_element_weighted", {small, Param<Float64>("wnNegT", 2.5), negative}), 1);
}

TEST_F(NthElementTest, PackedValuesHaveNoUndefinedValue) {
    const AbstrUnit* domain = Domain("nthBD", 4);
    AbstrDataItem* bits =
        Attr<UInt2>("nthB", domain, {UInt2(2), UInt2(0), UInt2(1), UInt2(2)}, BitUnit<UInt2>("nthBU"));
    EXPECT_EQ(Total<UInt2>("nth_element", {bits, Param<UInt32>("nthB1", 1)}), UInt2(1));
    EXPECT_EQ(Total<UInt2>("nth_element", {bits, Param<UInt32>("nthB9", 9)}), UInt2(3));
    EXPECT_EQ(Total<UInt2>("rth_element", {bits, Fraction(0.5f)}), UInt2(1)); // 1.5 truncated
    AbstrDataItem* flags = Attr<Bool>("nthF", domain, {Bool(0), Bool(0), Bool(0), Bool(1)});
    EXPECT_EQ(Total<Bool>("rth_element", {flags, Fraction(0.9f)}), Bool(1)); // 0.7 is not zero
    EXPECT_EQ(Total<Bool>("nth_element", {flags, Param<UInt32>("nthF9", 9)}), Bool(1));
}

TEST_F(NthElementTest, GroupsHoldAnOperatorPerArgumentType) {
    for (const auto& [name, operators] : {std::pair<const char*, std::size_t>{"nth_element", 117},
                                          {"rth_element", 117},
                                          {"nth_element_weighted", 234}}) {
        const AbstrOperGroup* group = AbstrOperGroup::FindName(TokenID(name));
        ASSERT_TRUE(group) << name;
        std::size_t n = 0;
        for (const Operator* o = group->GetFirstMember(); o; o = o->GetNextGroupMember())
            ++n;
        EXPECT_EQ(n, operators) << name;
    }
}

TEST_F(NthElementTest, RefusedArguments) {
    const AbstrUnit* tiled = Domain("nthTD", 6, 4);
    AbstrDataItem* values = Attr<Int32>("nthTV", tiled, {6, 5, 4, 3, 2, 1});
    EXPECT_NE(TextOf([&] {
                  Call("nth_element", {values, Param<UInt32>("nthT0", 0)});
              }).find("Operation does not support tiled data"),
              std::string::npos);
    // The whole-domain forms read element 0 of the rank, which an empty attribute does not have.
    AbstrDataItem* plain = Attr<Int32>("nthPV", Domain("nthPD", 2), {6, 5});
    AbstrDataItem* noRank = Attr<UInt32>("nthNoRank", Domain("nthEmpty", 0), {});
    EXPECT_NE(TextOf([&] { Call("nth_element", {plain, noRank}); }).find("out of array-range"), std::string::npos);
    // Domains are unified also when only the result is asked for.
    AbstrDataItem* other = Attr<Float32>("nthOW", Domain("nthOD", 3), {1, 1, 1});
    EXPECT_NE(TextOf([&] {
                  Call("nth_element_weighted", {plain, Param<Float32>("nthOT", 0), other}, false);
              }).find("Domain"),
              std::string::npos);
}

} // namespace

} // namespace kel::test
