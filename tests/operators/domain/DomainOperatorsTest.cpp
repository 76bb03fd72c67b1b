/*
 * Builds small units and attributes, calls the domain operators on them by name and compares the
 * units, counts and values that come back, or the text with which a call is refused. CallUnit is
 * for operators that make a unit, and Sub then takes from that unit the attribute that holds its
 * elements or values. ParamValue is for operators that give one value for a unit. The argument
 * names within a test differ, also between the rounds of a loop. The larger tests run serially and
 * with threads, and the results of both must agree.
 */
#include "operators/OperatorTestSupport.h"
#include "operators/domain/ValueOrder.h"

#include "tree/items/properties/TreeItemProps.h"
#include "tree/units/UnitProjection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace kel;
using kel::test::TextOf;

namespace {

class DomainOperatorsTest : public kel::test::OperatorTest {
protected:
    // The cast is unchecked, so the group must be one whose result is a unit, such as combine,
    // unique or subset. An operator that results in data goes through CallData instead.
    AbstrUnit* CallUnit(const char* group, std::initializer_list<const TreeItem*> args) {
        return static_cast<AbstrUnit*>(Call(group, args));
    }
    // Takes an attribute that the operator made under its result, such as nr_1 or Values. This
    // cast is unchecked too: the name must be that of a data item, not of a unit or container.
    const AbstrDataItem* Sub(const TreeItem* parent, const char* name) {
        return static_cast<const AbstrDataItem*>(parent->GetConstItem(TokenID(name)));
    }
    template <typename T>
    T ParamValue(const char* group, const AbstrUnit* unit) {
        // T must be the value type of the result, which for NrOfRows is UInt32 whatever the unit's
        // own type. at(0) throws on a result without values, so that an empty result fails the
        // test instead of being read past its end.
        return Values<T>(CallData(group, {unit})).at(0);
    }
};

// The tests look for a fragment of a refusal, so the names and the context around it may change
// without breaking them. An empty text contains none of the fragments, and so does not pass for a
// refusal.
bool Contains(const std::string& text, const char* fragment) {
    return text.find(fragment) != std::string::npos;
}

} // namespace

// The result numbers the pairs row by row: with four elements in the last unit, pair 5 has 5 / 4 =
// 1 and 5 % 4 = 1, so nr_1 is 10 + 1 = 11 and nr_2 is 1.
TEST_F(DomainOperatorsTest, CombineVariesTheLastUnitFastestAndHoldsElementValues) {
    const AbstrUnit* three = RangeUnit<UInt32>("doThree", Range<UInt32>(10, 13));
    const AbstrUnit* four = Domain("doFour", 4);
    AbstrUnit* pairs = CallUnit("combine", {three, four});
    EXPECT_EQ(pairs->GetCount(), 12u);
    // The first unit starts at 10: its elements are 10, 11 and 12, not their ordinals.
    EXPECT_EQ(Values<UInt32>(Sub(pairs, "nr_1")),
              (std::vector<UInt32>{10, 10, 10, 10, 11, 11, 11, 11, 12, 12, 12, 12}));
    EXPECT_EQ(Values<UInt32>(Sub(pairs, "nr_2")), (std::vector<UInt32>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
    // The values unit is the argument itself, compared by pointer, and not a unit with an equal
    // range. This makes nr_1 a relation into that unit.
    EXPECT_EQ(Sub(pairs, "nr_1")->GetAbstrValuesUnit(), three);

    // The upper bound is excluded in both coordinates, so this grid has one row and two columns:
    // (1, 1) and (1, 2). With the two values of Bool that makes four pairs.
    const AbstrUnit* grid = RangeUnit<SPoint>("doGrid", Range<SPoint>(SPoint(1, 1), SPoint(2, 3)));
    AbstrUnit* withGrid = CallUnit("combine", {grid, DefaultUnit<Bool>()});
    EXPECT_EQ(Values<SPoint>(Sub(withGrid, "nr_1")),
              (std::vector<SPoint>{SPoint(1, 1), SPoint(1, 1), SPoint(1, 2), SPoint(1, 2)}));
    EXPECT_EQ(Values<Bool>(Sub(withGrid, "nr_2")), (std::vector<Bool>{0, 1, 0, 1}));

    // A product of no factors is 1, so combining nothing gives one element and not zero.
    EXPECT_EQ(CallUnit("combine", {})->GetCount(), 1u);
    // One empty unit empties the whole product, 3 * 0 = 0, but nr_1 is still made, with no values
    // in it.
    AbstrUnit* empty = CallUnit("combine", {three, Domain("doNone", 0)});
    EXPECT_EQ(empty->GetCount(), 0u);
    EXPECT_TRUE(Values<UInt32>(Sub(empty, "nr_1")).empty());

    // 65536 * 65536 is 4294967296, one more than the largest UInt32. In 32 bits the product would
    // wrap to 0 and look like an empty domain.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("combine", {Domain("doHuge1", 65536), Domain("doHuge2", 65536)});
                         }),
                         "exceeds Max(UInt32)"));
    // An attribute is a TreeItem as a unit is, so this call compiles; the operator itself has to
    // refuse it when it runs.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("combine", {three, Attr<UInt32>("doData", three, {1, 2, 3})});
                         }),
                         "cannot be casted to type"));
}

// The results are computed in the value type of the unit, so rounding and wrapping are part of
// what is expected here. Counts are the difference of the bounds, 25 - 10 = 15, and for points the
// product of both differences, 3 * 4 = 12.
TEST_F(DomainOperatorsTest, UnitPropertiesFollowTheValueTypeArithmetic) {
    EXPECT_EQ(ParamValue<UInt32>("NrOfRows", RangeUnit<UInt32>("doTen", Range<UInt32>(10, 25))), 15u);
    EXPECT_EQ(ParamValue<UInt32>("NrOfRows", RangeUnit<SPoint>("doCells", Range<SPoint>(SPoint(0, 0), SPoint(3, 4)))),
              12u);
    // The half is cut toward zero: -3 and 0 have the middle -1.5, which becomes -1 and not -2.
    // Below, 200 + 255 = 455 does not fit in a UInt8, yet its half, 227, must come out.
    EXPECT_EQ(ParamValue<Int32>("BoundCenter", RangeUnit<Int32>("doNeg", Range<Int32>(-3, 0))), -1);
    EXPECT_EQ(ParamValue<UInt8>("BoundCenter", RangeUnit<UInt8>("doByte", Range<UInt8>(200, 255))), 227);
    // The middle of large bounds is exact instead of wrapping below the lower bound.
    EXPECT_EQ(ParamValue<UInt32>("BoundCenter", RangeUnit<UInt32>("doWide", Range<UInt32>(0xF0000000u, 0xFFFFFFF0u))),
              0xF7FFFFF8u);
    // The sum of these bounds passes the largest Int64, and there is no wider type in common use
    // to add them in. Their middle is exactly 2 below the upper bound.
    EXPECT_EQ(ParamValue<Int64>("BoundCenter",
                                RangeUnit<Int64>("doWide64", Range<Int64>(std::numeric_limits<Int64>::max() - 4,
                                                                          std::numeric_limits<Int64>::max()))),
              std::numeric_limits<Int64>::max() - 2);
    // Each coordinate is halved by itself: 30000 + 32000 = 62000 is more than a signed 16-bit
    // number holds but gives 31000, and -5 + 0 gives -2, again cut toward zero.
    EXPECT_EQ(ParamValue<SPoint>("BoundCenter",
                                 RangeUnit<SPoint>("doSCenter", Range<SPoint>(SPoint(30000, -5), SPoint(32000, 0)))),
              SPoint(31000, -2));
    // The width of this range, 200, does not fit in an Int8 and wraps: 200 - 256 = -56. That is
    // the expected result, not a refusal or a wider type.
    EXPECT_EQ(ParamValue<Int8>("BoundRange", RangeUnit<Int8>("doInt8", Range<Int8>(-100, 100))), -56);
    EXPECT_EQ(ParamValue<Float64>("BoundRange", RangeUnit<Float64>("doReal", Range<Float64>(0.5, 2.0))), 1.5);
    const AbstrUnit* bounded = RangeUnit<UInt16>("doBounded", Range<UInt16>(7, 9));
    AbstrDataItem* lower = CallData("LowerBound", {bounded});
    EXPECT_EQ(lower->GetAbstrValuesUnit(), bounded);
    EXPECT_EQ(Values<UInt16>(lower), (std::vector<UInt16>{7}));
    // The upper bound is the excluded one: the elements are 7 and 8, and the result is 9.
    EXPECT_EQ(ParamValue<UInt16>("UpperBound", bounded), 9);
    EXPECT_EQ(CallData("NrOfRows", {bounded})->GetAbstrValuesUnit(), DefaultUnit<UInt32>());
    // The elements of a Float32 unit cannot be counted, so the call is refused when an operator is
    // looked up for it, before anything is calculated.
    EXPECT_TRUE(Contains(TextOf([&] { Call("NrOfRows", {RangeUnit<Float32>("doFloat", Range<Float32>(0, 1))}); }),
                         "Cannot find operator"));

    EXPECT_EQ(ParamValue<Float64>("GetMetricFactor", DefaultUnit<Float64>()), 1.0);
    // A unit without a projection acts as its own base under the identity: factor 1, offset 0, and
    // GetProjectionBase gives the argument itself.
    const AbstrUnit* plain = RangeUnit<DPoint>("doPlain", Range<DPoint>(DPoint(0, 0), DPoint(1, 1)));
    EXPECT_EQ(ParamValue<DPoint>("GetProjectionFactor", plain), DPoint(1, 1));
    EXPECT_EQ(ParamValue<DPoint>("GetProjectionOffset", plain), DPoint(0, 0));
    EXPECT_EQ(Call("GetProjectionBase", {plain}), plain);
    auto* middle =
        static_cast<Unit<DPoint>*>(Unit<DPoint>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("doMiddle")));
    // After the base come the offset and then the factor: a coordinate x of middle stands for 2x +
    // 10 in plain, and y for 3y + 20.
    SharedPtr<UnitProjection> onPlain(new UnitProjection(plain, DPoint(10, 20), DPoint(2, 3)));
    middle->SetProjection(onPlain.get());
    auto* top = static_cast<Unit<SPoint>*>(Unit<SPoint>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("doTop")));
    SharedPtr<UnitProjection> onMiddle(new UnitProjection(middle, DPoint(1, 1), DPoint(100, 100)));
    top->SetProjection(onMiddle.get());
    // The chain is folded into one step. A first coordinate x of top is 100x + 1 in middle and so
    // 2(100x + 1) + 10 = 200x + 12 in plain; the second is 3(100y + 1) + 20 = 300y + 23. Adding
    // the offsets unscaled would give 11 and 21.
    EXPECT_EQ(ParamValue<DPoint>("GetProjectionFactor", top), DPoint(200, 300));
    EXPECT_EQ(ParamValue<DPoint>("GetProjectionOffset", top), DPoint(12, 23));
    // The base is the end of the chain, plain, and not middle, on which top is directly projected.
    EXPECT_EQ(Call("GetProjectionBase", {top}), plain);
}

// Undefined values are left out: 0xFFFFFFFF for UInt32, -9999 for the signed and floating types.
// Which of several equal values stays shows where equal values still differ, as with zeros of
// either sign and texts in upper and lower case.
TEST_F(DomainOperatorsTest, UniqueListsDefinedValuesAscendingTheFirstMetOfEqualOnesStaying) {
    // The third argument divides the domain into tiles, so equal values must also be found across
    // tiles and not just within one.
    const AbstrUnit* seven = Domain("doSeven", 7, 3);
    AbstrUnit* ints = CallUnit("unique", {Attr<UInt32>("doU32", seven, {3, 1, 3, 2, 255, 1, 0xFFFFFFFF})});
    EXPECT_EQ(ints->GetUnitClass(), Unit<UInt32>::GetStaticClass());
    EXPECT_EQ(Values<UInt32>(Sub(ints, "Values")), (std::vector<UInt32>{1, 2, 3, 255}));
    // Far apart values take the sorting path instead of the bitmap.
    EXPECT_EQ(
        Values<Int64>(Sub(
            CallUnit("unique", {Attr<Int64>("doI64", seven, {1LL << 60, -5, -9999, 1LL << 60, 7, -(1LL << 62), 7})}),
            "Values")),
        (std::vector<Int64>{-(1LL << 62), -5, 7, 1LL << 60}));
    const Float64 nan = std::nan("");
    const AbstrUnit* six = Domain("doSix", 6);
    // Six values become three: the zeros compare equal and are one, -9999 is left out, and the two
    // NaN are one value at the end, although NaN does not equal itself under ==.
    AbstrUnit* reals = CallUnit("unique", {Attr<Float64>("doReals", six, {nan, -0.0, 2.5, 0.0, -9999, nan})});
    const std::vector<Float64> distinct = Values<Float64>(Sub(reals, "Values"));
    // This is an ASSERT because the lines below index the vector, which a shorter result would
    // make them read past its end.
    ASSERT_EQ(distinct.size(), 3u);
    // This holds for either zero, since -0.0 == 0.0. The sign bit on the next line tells which of
    // them was kept.
    EXPECT_EQ(distinct[0], 0.0);
    EXPECT_TRUE(std::signbit(distinct[0])); // -0 was met first
    EXPECT_EQ(distinct[1], 2.5);
    EXPECT_TRUE(std::isnan(distinct[2]));
    // Of float points that are equal with 0 and -0 as coordinates, too, the first met stays.
    for (const bool minusFirst : {false, true}) {
        // The two rounds differ in which zero comes first. A choice made by sign or by bit
        // pattern, instead of by the order of the elements, would fail one of them.
        const Float32 first = minusFirst ? -0.0f : 0.0f;
        AbstrUnit* zeros = CallUnit("unique", {Attr<FPoint>(minusFirst ? "doZeroPtsB" : "doZeroPtsA",
                                                            Domain(minusFirst ? "doZeroB" : "doZeroA", 3),
                                                            {FPoint(first, 1), FPoint(-first, 1), FPoint(2, 3)})});
        const std::vector<FPoint> kept = Values<FPoint>(Sub(zeros, "Values"));
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(std::signbit(kept[0].first), minusFirst);
        EXPECT_EQ(kept[1], FPoint(2, 3));
    }

    const AbstrUnit* four = Domain("doFourTexts", 4);
    AbstrUnit* texts = CallUnit(
        "unique", {Attr<SharedStr>("doTexts", four, {SharedStr("b"), SharedStr("A"), SharedStr("a"), SharedStr("B")})});
    const std::vector<SharedStr> words = Values<SharedStr>(Sub(texts, "Values"));
    // Texts are equal regardless of case: b and B are one, and so are A and a. Each keeps the
    // spelling met first, which is lower case for one and upper case for the other.
    ASSERT_EQ(words.size(), 2u);
    EXPECT_STREQ(words[0].c_str(), "A");
    EXPECT_STREQ(words[1].c_str(), "b");

    // A point with both coordinates at -9999 is undefined and left out; one with a single such
    // coordinate is a value and stays. The first coordinate decides the order, then the second.
    const AbstrUnit* points = Domain("doPointDomain", 5);
    EXPECT_EQ(Values<SPoint>(Sub(CallUnit("unique", {Attr<SPoint>("doPts", points,
                                                                  {SPoint(2, 1), SPoint(1, 5), SPoint(-9999, -9999),
                                                                   SPoint(1, 2), SPoint(-9999, 3)})}),
                                 "Values")),
              (std::vector<SPoint>{SPoint(-9999, 3), SPoint(1, 2), SPoint(1, 5), SPoint(2, 1)}));
    // All 16 values of a UInt4 are defined, so 15, the highest, stays in the list, unlike the
    // highest UInt32 above.
    EXPECT_EQ(Values<UInt4>(Sub(CallUnit("unique", {Attr<UInt4>("doNibbles", points, {15, 3, 15, 0, 3})}), "Values")),
              (std::vector<UInt4>{0, 3, 15}));
    // The result counts with the type that counts the argument's domain.
    const AbstrUnit* byBool = DefaultUnit<Bool>();
    // The UInt32 here is the type of the data and plays no part: the Bool domain decides, and
    // gives UInt8.
    EXPECT_EQ(CallUnit("unique", {Attr<UInt32>("doOverBool", byBool, {4, 4})})->GetUnitClass(),
              Unit<UInt8>::GetStaticClass());
    AbstrUnit* none = CallUnit("unique", {Attr<Int32>("doAllUndefined", Domain("doTwo", 2), {-9999, -9999})});
    EXPECT_EQ(none->GetCount(), 0u);
}

// Unlike unique, sort keeps every element, duplicates and undefined values included. The undefined
// ones go where their number puts them: 0xFFFFFFFF last among UInt32, -9999 first among these
// Int32 values.
TEST_F(DomainOperatorsTest, SortOrdersEveryTypeAscendingWithNaNLast) {
    const AbstrUnit* four = Domain("doSortFour", 4);
    EXPECT_EQ(Values<UInt32>(CallData("sort", {Attr<UInt32>("doS1", four, {5, 0xFFFFFFFF, 0, 7})})),
              (std::vector<UInt32>{0, 5, 7, 0xFFFFFFFF}));
    EXPECT_EQ(Values<Int32>(CallData("sort", {Attr<Int32>("doS2", four, {3, -9999, 0, -5})})),
              (std::vector<Int32>{-9999, -5, 0, 3}));
    EXPECT_EQ(Values<Int8>(CallData("sort", {Attr<Int8>("doS3", four, {5, -128, -3, 127})})),
              (std::vector<Int8>{-128, -3, 5, 127}));
    EXPECT_EQ(Values<Int16>(CallData("sort", {Attr<Int16>("doS4", four, {300, -300, 0, -1})})),
              (std::vector<Int16>{-300, -1, 0, 300}));
    EXPECT_EQ(Values<Bool>(CallData("sort", {Attr<Bool>("doS5", four, {1, 0, 1, 0})})),
              (std::vector<Bool>{0, 0, 1, 1}));
    EXPECT_EQ(Values<SPoint>(CallData(
                  "sort", {Attr<SPoint>("doS6", four, {SPoint(2, 1), SPoint(1, 5), SPoint(1, 2), SPoint(-1, 9)})})),
              (std::vector<SPoint>{SPoint(-1, 9), SPoint(1, 2), SPoint(1, 5), SPoint(2, 1)}));
    const Float64 nan = std::nan("");
    const std::vector<Float64> reals =
        Values<Float64>(CallData("sort", {Attr<Float64>("doS7", four, {nan, 2.0, -nan, -1e300})}));
    EXPECT_EQ(reals[0], -1e300);
    EXPECT_EQ(reals[1], 2.0);
    // Both NaN come last, also the one with its sign bit set, which an order by bit pattern could
    // put before -1e300.
    EXPECT_TRUE(std::isnan(reals[2]) && std::isnan(reals[3]));
    const std::vector<DPoint> points = Values<DPoint>(
        CallData("sort", {Attr<DPoint>("doS8", four, {DPoint(1, nan), DPoint(nan, 0), DPoint(1, 0), DPoint(0, 5)})}));
    EXPECT_EQ(points[0], DPoint(0, 5));
    EXPECT_EQ(points[1], DPoint(1, 0));
    // NaN counts as the largest value of a coordinate: (1, NaN) follows (1, 0) but precedes the
    // point whose first coordinate is NaN. An EXPECT_EQ with a NaN in it would fail, so the
    // coordinates are looked at one by one.
    EXPECT_TRUE(points[2].first == 1 && std::isnan(points[2].second));
    EXPECT_TRUE(std::isnan(points[3].first));
    // Many values take the radix path; it must agree with a plain sort.
    std::vector<Float32> many(5000);
    // 5003 is prime and does not divide 7919, so the 5000 remainders are all different.
    // Subtracting 2500.5 gives values of both signs: element 0 is -2500.5 and element 1 is 2916 -
    // 2500.5 = 415.5.
    for (SizeT i = 0; i != many.size(); ++i)
        many[i] = Float32((i * 7919) % 5003) - 2500.5f;
    std::vector<Float32> expected = many;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Values<Float32>(CallData("sort", {Attr<Float32>("doS9", Domain("doMany", 5000), many)})), expected);
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("sort", {Attr<UInt32>("doS10", Domain("doTiledSort", 4, 2), {4, 3, 2, 1})});
                         }),
                         "does not support tiled data"));
}

TEST_F(DomainOperatorsTest, ThreadsSortAsOnePassDoes) {
    // Enough values for several parts of a sort in parallel; duplicates, values whose high bytes are all the same
    // (passes left out), signs, both zeros, NaN and undefined values, and an element count that no part divides.
    constexpr SizeT n = 400003;
    std::vector<Float64> reals(n);
    std::vector<Int64> wide(n);
    std::vector<UInt32> narrow(n);
    std::vector<IPoint> points(n);
    for (SizeT i = 0; i != n; ++i) {
        // The product wraps modulo 2 to the power 64, and as the multiplier is odd, different i
        // give different products. The input is scattered but the same in each run.
        const UInt64 scattered = UInt64(i) * 0x9E3779B97F4A7C15ull;
        // The order of these cases matters: an i that is a multiple of both 101 and 103 is a NaN.
        // The number of NaN thus depends on 101 alone, and nrNaN below relies on that.
        reals[i] = i % 101 == 0   ? std::nan("")
                   : i % 103 == 0 ? -0.0
                   : i % 107 == 0 ? -9999.0
                                  : Float64(Int64(scattered >> 20) - (Int64(1) << 43)) / 977.0;
        // The cast to Int64 comes before the shift, so the shifted values, one in seven, are small
        // numbers of both signs among values that use all 64 bits.
        wide[i] = Int64(scattered) >> (i % 7 == 0 ? 40 : 0);
        // Values below 3000 leave the two high bytes zero in all elements, and 400003 elements
        // over at most 3000 values repeat many times.
        narrow[i] = UInt32(scattered >> 50) % 3000;
        // The first coordinate has 500 possible values, so about 800 points share each of them and
        // the second coordinate has to decide their order.
        points[i] = IPoint(Int32((scattered >> 40) % 500) - 250, Int32(scattered >> 32));
    }
    const AbstrUnit* domain = Domain("doThreadSort", n);
    // Comparing the vectors with == would fail on each NaN and would take -0.0 for 0.0. Copying
    // the bytes into integers compares the exact representation.
    const auto bits = [](const std::vector<Float64>& v) {
        std::vector<UInt64> b(v.size());
        std::memcpy(b.data(), v.data(), v.size() * sizeof(Float64));
        return b;
    };
    std::vector<Int64> wideSorted = wide;
    std::sort(wideSorted.begin(), wideSorted.end());
    std::vector<UInt32> narrowSorted = narrow;
    std::sort(narrowSorted.begin(), narrowSorted.end());
    std::vector<Float64> serialReals;
    std::vector<IPoint> serialPoints;
    // The serial round must come first: it fills serialReals and serialPoints, with which the
    // threaded round compares its own results. The integers are compared with std::sort in both
    // rounds, since equal integers cannot be told apart.
    for (bool threads : {false, true}) {
        SCOPED_TRACE(threads ? "threaded" : "serial");
        const kel::test::MultiThreading mode(threads);
        const std::string tag = threads ? "T" : "S";
        EXPECT_EQ(Values<Int64>(CallData("sort", {Attr<Int64>(("doWide" + tag).c_str(), domain, wide)})), wideSorted);
        EXPECT_EQ(Values<UInt32>(CallData("sort", {Attr<UInt32>(("doNarrow" + tag).c_str(), domain, narrow)})),
                  narrowSorted);
        const std::vector<Float64> sortedReals =
            Values<Float64>(CallData("sort", {Attr<Float64>(("doReals" + tag).c_str(), domain, reals)}));
        const std::vector<IPoint> sortedPoints =
            Values<IPoint>(CallData("sort", {Attr<IPoint>(("doPoints" + tag).c_str(), domain, points)}));
        if (!threads) {
            serialReals = sortedReals;
            serialPoints = sortedPoints;
            continue;
        }
        EXPECT_EQ(bits(sortedReals), bits(serialReals)); // NaN and -0 bit for bit
        EXPECT_EQ(sortedPoints, serialPoints);
    }
    // The multiples of 101 below n, 0 included: 400002 / 101 + 1 = 3961. The next line checks that
    // the NaN begin exactly at index 400003 - 3961 = 396042.
    const SizeT nrNaN = (n - 1) / 101 + 1;
    EXPECT_TRUE(std::isnan(serialReals[n - nrNaN]) && !std::isnan(serialReals[n - nrNaN - 1]));
    EXPECT_TRUE(std::is_sorted(serialPoints.begin(), serialPoints.end(), order::Less<IPoint>()));
}

// The result lists values of the condition's domain and not positions in it: the condition holds
// at positions 1, 2 and 5 of a range from 10, which gives 11, 12 and 15.
TEST_F(DomainOperatorsTest, SubsetNamesTheElementsWhereTheConditionHolds) {
    Unit<UInt32>* from10 = RangeUnit<UInt32>("doFrom10", Range<UInt32>(10, 16));
    AbstrUnit* picked = CallUnit("subset", {Attr<Bool>("doCond", from10, {0, 1, 1, 0, 0, 1})});
    EXPECT_EQ(picked->GetCount(), 3u);
    EXPECT_EQ(Values<UInt32>(Sub(picked, "nr_OrgEntity")), (std::vector<UInt32>{11, 12, 15}));
    EXPECT_EQ(Sub(picked, "nr_OrgEntity")->GetAbstrValuesUnit(), from10);

    // Cells are numbered row by row with three in a row, so position 3 is row 3 / 3 = 1 and column
    // 3 % 3 = 0. The subset itself is counted by a UInt32 unit, although its domain is one of
    // points.
    const AbstrUnit* grid = RangeUnit<SPoint>("doSubGrid", Range<SPoint>(SPoint(0, 0), SPoint(2, 3)));
    AbstrUnit* cell = CallUnit("subset", {Attr<Bool>("doGridCond", grid, {0, 0, 0, 1, 0, 0})});
    EXPECT_EQ(cell->GetUnitClass(), Unit<UInt32>::GetStaticClass());
    EXPECT_EQ(Values<SPoint>(Sub(cell, "nr_OrgEntity")), (std::vector<SPoint>{SPoint(1, 0)}));
    EXPECT_EQ(CallUnit("subset", {Attr<Bool>("doNever", from10, {0, 0, 0, 0, 0, 0})})->GetCount(), 0u);

    // Over many tiles and blocks, in parallel or not, the positions come out in order: scattered bits of every
    // byte pattern, in stretches dense and sparse.
    const SizeT n = 3000000;
    std::vector<Bool> every(n);
    std::vector<UInt32> expected;
    for (SizeT i = 0; i != n; ++i) {
        const UInt32 scattered = (i * 2654435761u) >> 7;
        // Of every four stretches of 5000 elements the first is sparse, with about one in 16 true,
        // and the other three are dense, with about two in three.
        every[i] = Bool((i / 5000) % 4 == 0 ? scattered % 16 == 0 : scattered % 3 != 1);
        if (every[i])
            expected.push_back(i);
    }
    const AbstrUnit* untiled = Domain("doLarge", n);
    const AbstrUnit* tiled = Domain("doLargeTiled", n, 700000);
    for (bool threads : {false, true}) {
        kel::test::MultiThreading mode(threads);
        AbstrUnit* one = CallUnit("subset", {Attr<Bool>(threads ? "doLargeCondT" : "doLargeCond", untiled, every)});
        EXPECT_EQ(one->GetNrTiles(), 1u);
        EXPECT_EQ(Values<UInt32>(Sub(one, "nr_OrgEntity")), expected);
        AbstrUnit* split = CallUnit("subset", {Attr<Bool>(threads ? "doTiledCondT" : "doTiledCond", tiled, every)});
        // The result of a tiled condition is itself in several tiles, and that of an untiled one
        // in a single tile. Read as a whole, both must give the same list.
        EXPECT_GT(split->GetNrTiles(), 1u);
        EXPECT_EQ(Values<UInt32>(Sub(split, "nr_OrgEntity")), expected);
    }
    // Dense bytes are written as vectors of numbers, which must start at the domain's first value.
    std::vector<UInt32> shifted(expected);
    for (UInt32& v : shifted)
        v += 7;
    // Position p of this domain is the element p + 7, so each expected value moves up by 7 while
    // the condition stays the same.
    AbstrUnit* from7 = CallUnit(
        "subset", {Attr<Bool>("doShiftedCond", RangeUnit<UInt32>("doLargeFrom7", Range<UInt32>(7, 7 + n)), every)});
    EXPECT_EQ(Values<UInt32>(Sub(from7, "nr_OrgEntity")), shifted);
    EXPECT_TRUE(Contains(
        TextOf([&] {
            Call("subset", {Attr<Bool>("doIntCond", RangeUnit<UInt64>("doWideInts", Range<UInt64>(0, 2)), {1, 0})});
        }),
        "Visit"));
}

// The parts follow each other in argument order. The second Bool part starts at element 3, which
// lies inside a byte where truths are stored as bits, so it cannot be placed by copying whole
// bytes.
TEST_F(DomainOperatorsTest, UnionsJoinValuesFirstArgumentFirst) {
    const AbstrUnit* three = Domain("doU3", 3);
    const AbstrUnit* five = Domain("doU5", 5);
    AbstrUnit* joined =
        CallUnit("union", {Attr<Bool>("doB3", three, {1, 1, 0}), Attr<Bool>("doB5", five, {1, 0, 1, 1, 1})});
    EXPECT_EQ(joined->GetCount(), 8u);
    EXPECT_EQ(Values<Bool>(Sub(joined, "UnionData")), (std::vector<Bool>{1, 1, 0, 1, 0, 1, 1, 1}));
    AbstrUnit* texts =
        CallUnit("union", {Attr<SharedStr>("doT3", three, {SharedStr("a"), SharedStr(""), SharedStr("c")}),
                           Attr<SharedStr>("doT1", Domain("doU1", 1), {SharedStr("d")})});
    const std::vector<SharedStr> words = Values<SharedStr>(Sub(texts, "UnionData"));
    ASSERT_EQ(words.size(), 4u);
    EXPECT_STREQ(words[2].c_str(), "c");
    EXPECT_STREQ(words[3].c_str(), "d");

    // The values unit is the first that is not a default unit.
    const AbstrUnit* metres = MetricUnit<Float64>("doMetres", "m");
    AbstrDataItem* plain = Attr<Float64>("doPlainReals", three, {1, 2, 255});
    AbstrDataItem* measured = Attr<Float64>("doMeasured", five, {3, 4, 5, 6, 7}, metres);
    AbstrUnit* mixed = CallUnit("union", {plain, measured});
    EXPECT_EQ(Sub(mixed, "UnionData")->GetAbstrValuesUnit(), metres);
    EXPECT_EQ(Values<Float64>(Sub(mixed, "UnionData")), (std::vector<Float64>{1, 2, 255, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(Contains(TextOf([&] {
                             // A default unit gives way to a measured one, but two measured units
                             // must agree: m and s do not.
                             Call("union", {measured, Attr<Float64>("doSeconds", three, {1, 2, 3},
                                                                    MetricUnit<Float64>("doSecondsUnit", "s"))});
                         }),
                         "incompatible Metrics"));
    EXPECT_TRUE(Contains(TextOf([&] {
                             // The value types must be the same; Float32 data are not converted to
                             // join Float64 data.
                             Call("union", {plain, Attr<Float32>("doSingles", three, {1, 2, 3})});
                         }),
                         "incompatible ValueTypes"));

    AbstrUnit* both = CallUnit("union_unit", {three, five});
    EXPECT_EQ(both->GetCount(), 8u);
    // union_data takes the joined domain first and then the data. Their order alone decides the
    // places: here the five measured values come before the three plain ones.
    EXPECT_EQ(Values<Float64>(CallData("union_data", {both, measured, plain})),
              (std::vector<Float64>{3, 4, 5, 6, 7, 1, 2, 255}));
    // The data have 5 + 3 = 8 values and this domain has 3 elements; the counts must match.
    EXPECT_TRUE(Contains(TextOf([&] { Call("union_data", {three, measured, plain}); }), "ValidateCount"));
    EXPECT_TRUE(Contains(TextOf([&] {
                             // Here the default unit does not give way, as it does for the data of
                             // a union: units without and with a metric cannot be joined.
                             Call("union_unit", {DefaultUnit<UInt32>(), MetricUnit<UInt32>("doCounted", "m")});
                         }),
                         "incompatible Metrics"));
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("union", {Attr<UInt8>("doTiledPart", Domain("doTiledUnion", 4, 2), {1, 2, 3, 4})});
                         }),
                         "does not support tiled data"));
    // Counts that together pass what a domain can count are refused before anything is copied.
    EXPECT_TRUE(Contains(TextOf([&] {
                             // Twice 0x80000000 is 4294967296, one past the largest UInt32,
                             // although each unit can be counted by itself.
                             Call("union_unit", {Domain("doHalf1", 0x80000000u), Domain("doHalf2", 0x80000000u)});
                         }),
                         "more than a domain can count"));
}

TEST_F(DomainOperatorsTest, PropValueReadsAPropertyAlongTheSourceItems) {
    AbstrDataItem* described = Attr<UInt32>("doDescribed", Domain("doPropDomain", 1), {1});
    descrPropDefPtr->SetValueAsCharArray(described, "the description");
    const std::vector<SharedStr> text =
        Values<SharedStr>(CallData("PropValue", {described, TextParam("doProp", "descr")}));
    ASSERT_EQ(text.size(), 1u);
    EXPECT_STREQ(text[0].c_str(), "the description");
    // An unknown property name is a failure that repeats the name, and not an empty text, which
    // could pass for a property without a value.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("PropValue", {described, TextParam("doNoProp", "NoSuchProperty")});
                         }),
                         "PropValue: Property NoSuchProperty is not defined"));
}
