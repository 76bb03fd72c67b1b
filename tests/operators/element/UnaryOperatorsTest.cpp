// The element operators of one argument: negation, logic, the mathematical functions, the tests of definedness,
// sign and zero, and rounding, called through their groups.
#include "operators/OperatorTestSupport.h"
#include "operators/element/UnaryAttrOper.h"

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace kel::test {
namespace {

// NaN is not the undefined value of a float type, which is -9999. The tests below keep the two
// apart: IsNull gives 1 for -9999 and 0 for NaN.
constexpr Float64 nan = std::numeric_limits<Float64>::quiet_NaN();
constexpr Float64 inf = std::numeric_limits<Float64>::infinity();

/// A square-root unit of R for units of T, as the unit operators of the group make them, without metrics; only
/// there while the group has no unit operator of its own for T.
template <typename T, typename R>
class SqrtUnitStandIn final : public UnaryOperator {
public:
    // The base class receives the group, then the result class and then the argument class, so R
    // comes before T here although the template names T first.
    SqrtUnitStandIn() : UnaryOperator(cog_sqrt(), Unit<R>::GetStaticClass(), Unit<T>::GetStaticClass()) {}
    // A result that is already there is left as it is; otherwise a temporary unit of R is made.
    // The arguments are not looked at, so a metric on the argument's unit is not carried over.
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType&, bool) const override {
        if (!result.GetOld())
            result.SetNew(Unit<R>::GetStaticClass()->CreateTmpUnit(nullptr));
        return true;
    }
};

// Static storage keeps the operator alive until the program ends, so later tests can still find
// it. There is one per pair of T and R, and calling this again for the same pair constructs
// nothing.
template <typename T, typename R>
void EnsureSqrtUnit() {
    // The lookup is by the classes of the arguments, and sqrt takes one, hence an array of one.
    const Class* unitClass[1] = {Unit<T>::GetStaticClass()};
    if (!cog_sqrt().FindOperByArgs(unitClass))
        static const SqrtUnitStandIn<T, R> standIn;
}

class UnaryOperatorsTest : public OperatorTest {
protected:
    /// A name of its own for every item of the test program.
    const char* Name() {
        // The counter is shared by all tests of this fixture, so a name does not come back in a
        // later test either. The returned pointer is good only as long as m_Names, thus for the
        // running test.
        static int counter = 0;
        return m_Names.emplace_back("un" + std::to_string(++counter)).c_str();
    }
    /// The values of group(x) for an attribute x of the values, which may be tiled.
    template <typename R, typename S>
    std::vector<R> Apply(const char* group, const std::vector<S>& values, SizeT tileSize = 0) {
        // R has to be named by the caller, while S follows from the vector, which is why the calls
        // spell out the vector's type. The domain gets exactly as many rows as there are values.
        const AbstrUnit* domain = Domain(Name(), SizeT(values.size()), tileSize);
        return Values<R>(CallData(group, {Attr<S>(Name(), domain, values)}));
    }
    // The text of the error that calling the group on a single S gives. Callers look for a
    // fragment of it, so they check that the call fails for want of an operator and not for
    // another reason.
    template <typename S>
    std::string NoOperatorFor(const char* group) {
        const AbstrUnit* domain = Domain(Name(), 1);
        return TextOf([&] { Call(group, {Attr<S>(Name(), domain, {S()})}); });
    }
    // Turns flags into numbers, so that expected results can be written as lists of 0 and 1.
    static std::vector<UInt8> Bits(const std::vector<Bool>& values) {
        return std::vector<UInt8>(values.begin(), values.end());
    }

    // A deque leaves its elements in place when it grows at the end. In a vector the strings would
    // move, and the pointers handed out by Name earlier could dangle.
    std::deque<std::string> m_Names;
};

/// The number of doubles between a and b, for values of one sign.
Int64 UlpDistance(Float64 a, Float64 b) {
    // Neighbouring doubles of one sign have bit patterns that differ by one as integers, so the
    // difference counts the steps between them. Two equal values, such as -9999 expected and -9999
    // found, are at distance 0.
    const Int64 d = std::bit_cast<Int64>(a) - std::bit_cast<Int64>(b);
    return d < 0 ? -d : d;
}

bool Contains(const std::string& text, const char* fragment) {
    return text.find(fragment) != std::string::npos;
}

TEST_F(UnaryOperatorsTest, NegWrapsInTheWidthAndUnsignedGivesTheSignedTypeOfThatWidth) {
    // Negation is modulo 256: 200 gives 256 - 200 = 56 and 129 gives 127. The undefined 255
    // becomes -128, the undefined value of Int8, and 128 wraps to that same value.
    EXPECT_EQ(Apply<Int8>("neg", std::vector<UInt8>{128, 200, 129, 255, 0}),
              (std::vector<Int8>{-128, 56, 127, -128, 0}));
    // The defined value 9999 also ends as -9999, which reads as undefined in Int64.
    EXPECT_EQ(Apply<Int64>("neg", std::vector<UInt64>{9999, ~UInt64(0)}), (std::vector<Int64>{-9999, -9999}));
    // The lowest Int32 has no positive counterpart and wraps to itself. It is written as a
    // subtraction because the literal 2147483648 does not fit an int.
    EXPECT_EQ(Apply<Int32>("neg", std::vector<Int32>{-2147483647 - 1, -9999, 5}),
              (std::vector<Int32>{-2147483647 - 1, -9999, -5}));
    const std::vector<Float64> negated = Apply<Float64>("neg", std::vector<Float64>{0.0, -9999, inf, 1.5});
    // Since -0.0 == 0.0, comparing values would not show whether the zero was negated; only the
    // sign bit does. The vector comparison therefore starts at the second value.
    EXPECT_TRUE(std::signbit(negated[0]));
    EXPECT_EQ(std::vector<Float64>(negated.begin() + 1, negated.end()), (std::vector<Float64>{-9999, -inf, -1.5}));
}

TEST_F(UnaryOperatorsTest, NegKeepsTheArgumentsUnitOrItsMetricOnTheSignedType) {
    const AbstrUnit* domain = Domain(Name(), 1);
    const AbstrUnit* metres32 = MetricUnit<Int32>(Name(), "m");
    AbstrDataItem* length = Attr<Int32>(Name(), domain, {1}, metres32);
    // Counted after the attribute was made, so what the attribute itself holds is already included
    // and only the result's share is added.
    const unsigned held = metres32->GetRefCount();
    EXPECT_EQ(CallData("neg", {length})->GetAbstrValuesUnit(), metres32);
    EXPECT_EQ(metres32->GetRefCount(), held + 1); // the result holds the argument's unit once
    const AbstrUnit* metresU = MetricUnit<UInt32>(Name(), "m");
    // A unit of UInt32 cannot serve values of Int32, so here another unit is made, and the metrics
    // are compared by value rather than by address.
    const AbstrUnit* made = CallData("neg", {Attr<UInt32>(Name(), domain, {1}, metresU)})->GetAbstrValuesUnit();
    EXPECT_EQ(made->GetUnitClass(), Unit<Int32>::GetStaticClass());
    ASSERT_TRUE(made->GetMetric());
    EXPECT_TRUE(*made->GetMetric() == *metresU->GetMetric());
    EXPECT_EQ(CallData("neg", {Attr<UInt16>(Name(), domain, {1})})->GetAbstrValuesUnit(), DefaultUnit<Int16>());
    EXPECT_TRUE(Contains(NoOperatorFor<Bool>("neg"), "Cannot find operator"));
}

TEST_F(UnaryOperatorsTest, NotIsTrueForZeroAndFalseForUndefinedAndNaN) {
    // An undefined argument gives false, not an undefined result, so not(x) being false does not
    // tell that x is a defined nonzero value.
    EXPECT_EQ(Bits(Apply<Bool>("not", std::vector<Int32>{0, 5, -3, -9999})), (std::vector<UInt8>{1, 0, 0, 0}));
    EXPECT_EQ(Bits(Apply<Bool>("not", std::vector<Float64>{0.0, -0.0, 0.5, nan, -9999})),
              (std::vector<UInt8>{1, 1, 0, 0, 0}));
    EXPECT_EQ(Bits(Apply<Bool>("not", std::vector<UInt2>{0, 1, 2, 3})), (std::vector<UInt8>{1, 0, 0, 0}));
    EXPECT_EQ(Bits(Apply<Bool>("not", std::vector<UInt8>{0, 255, 1})), (std::vector<UInt8>{1, 0, 0}));
    // 33 is one more than the bits of a 32-bit word, so code that handles flags a word at a time
    // must also get the remainder right. The pattern repeats every 3, which divides neither 8 nor
    // 32, so a result shifted by a byte or a word would show.
    std::vector<Bool> alternating(33);
    for (SizeT i = 0; i < 33; ++i)
        alternating[i] = Bool(UInt8(i % 3 == 0));
    const std::vector<Bool> negated = Apply<Bool>("not", alternating);
    for (SizeT i = 0; i < 33; ++i)
        EXPECT_EQ(UInt8(negated[i]), UInt8(i % 3 != 0)) << i;

    const AbstrUnit* domain = Domain(Name(), 1);
    const AbstrUnit* flags = MetricUnit<Bool>(Name(), "flag");
    EXPECT_EQ(CallData("not", {Attr<Bool>(Name(), domain, {Bool(1)}, flags)})->GetAbstrValuesUnit(), flags);
    EXPECT_EQ(CallData("not", {Attr<UInt8>(Name(), domain, {1}, MetricUnit<UInt8>(Name(), "m"))})->GetAbstrValuesUnit(),
              DefaultUnit<Bool>());
}

TEST_F(UnaryOperatorsTest, ComplementInvertsTheBitsAndKeepsUndefinedValues) {
    // 255 is undefined and stays 255 instead of becoming 0, while the defined 0 inverts to that
    // same 255.
    EXPECT_EQ(Apply<UInt8>("complement", std::vector<UInt8>{0, 255, 1}), (std::vector<UInt8>{255, 255, 254}));
    // Inverting 9998 gives -9998 - 1 = -9999, so a defined argument can come out as the undefined
    // value.
    EXPECT_EQ(Apply<Int16>("complement", std::vector<Int16>{-9999, 9998, 0}), (std::vector<Int16>{-9999, -9999, -1}));
    // The types of four and two bits set no value apart as undefined: their highest values, 15 and
    // 3, are inverted to 0 like any other.
    EXPECT_EQ(Apply<UInt4>("complement", std::vector<UInt4>{5, 0, 15}), (std::vector<UInt4>{10, 15, 0}));
    EXPECT_EQ(Apply<UInt2>("complement", std::vector<UInt2>{1, 3}), (std::vector<UInt2>{2, 0}));
    EXPECT_EQ(Bits(Apply<Bool>("complement", std::vector<Bool>{Bool(1), Bool(0)})), (std::vector<UInt8>{0, 1}));
    EXPECT_TRUE(Contains(NoOperatorFor<Float64>("complement"), "Cannot find operator"));
}

TEST_F(UnaryOperatorsTest, ExpAndLogGiveUndefinedOutsideTheirDomainAndForUndefined) {
    // The first two arguments are neighbouring Float32 values on either side of the overflow
    // limit: the first still gives a finite result, the second gives undefined instead of
    // infinity. Underflow is no error: -200 gives 0.
    const std::vector<Float32> exp32 =
        Apply<Float32>("exp", std::vector<Float32>{88.72283172607422f, 88.72283935546875f, -9999, -200, 0, NAN});
    EXPECT_TRUE(std::isfinite(exp32[0]) && exp32[0] > 3.4e38f);
    EXPECT_EQ(std::vector<Float32>(exp32.begin() + 1, exp32.end()), (std::vector<Float32>{-9999, -9999, 0, 1, -9999}));
    // The limit for Float64 is exclusive: 709.782712893384 itself is already undefined, and the
    // double just below it is still finite.
    const std::vector<Float64> exp64 =
        Apply<Float64>("exp", std::vector<Float64>{709.782712893384, std::nextafter(709.782712893384, 0.0), 1});
    EXPECT_EQ(exp64[0], -9999);
    EXPECT_TRUE(std::isfinite(exp64[1]) && exp64[1] > 1.79e308);
    EXPECT_EQ(exp64[2], std::exp(1.0));
    // Zero gives undefined rather than minus infinity, and NaN becomes undefined too, but positive
    // infinity passes through.
    EXPECT_EQ(Apply<Float64>("log", std::vector<Float64>{0, -1, -9999, 1, inf, nan, std::exp(2.0)}),
              (std::vector<Float64>{-9999, -9999, -9999, 0, inf, -9999, std::log(std::exp(2.0))}));
    EXPECT_EQ(Apply<Float32>("log", std::vector<Float32>{0, 1, 2}),
              (std::vector<Float32>{-9999, 0, Float32(std::log(2.0))}));
}

TEST_F(UnaryOperatorsTest, LogIsWithinOneUlpOverTheWholeRangeOfDoubles) {
    // The hard spots: subnormal numbers, the neighbours of 1, where the logarithm is almost zero
    // and a small absolute error is a large relative one, and both sides of the square root of 2,
    // where implementations often split the range.
    std::vector<Float64> x{std::numeric_limits<Float64>::denorm_min(),
                           1e-310,
                           std::numeric_limits<Float64>::min(),
                           std::nextafter(1.0, 0.0),
                           std::nextafter(1.0, 2.0),
                           std::numbers::sqrt2,
                           std::nextafter(std::numbers::sqrt2, 2.0),
                           0.99999,
                           1.00001,
                           2,
                           1000,
                           std::numeric_limits<Float64>::max()};
    // Adds 300 values, with exponents from -1070 to 1023. The mask also gives 0 to 255 for a
    // negative e, so the factor stays from 1 up to 2: -1070 & 255 is 210, hence 1 + 210/256.
    for (int e = -1070; e < 1024; e += 7)
        x.push_back(std::ldexp(1.0 + (e & 255) / 256.0, e));
    const std::vector<Float64> logs = Apply<Float64>("log", x, 100);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_LE(UlpDistance(logs[i], std::log(x[i])), 1) << x[i];
}

TEST_F(UnaryOperatorsTest, TrigonometryPassesUndefinedOnAndResultsHaveTheDefaultUnit) {
    const std::vector<Float64> x{0.5, -9999, 2};
    EXPECT_EQ(Apply<Float64>("sin", x), (std::vector<Float64>{std::sin(0.5), -9999, std::sin(2.0)}));
    EXPECT_EQ(Apply<Float64>("cos", x), (std::vector<Float64>{std::cos(0.5), -9999, std::cos(2.0)}));
    EXPECT_EQ(Apply<Float64>("tan", x), (std::vector<Float64>{std::tan(0.5), -9999, std::tan(2.0)}));
    // The expected value is computed in Float64 and rounded once to Float32, and the comparison is
    // exact.
    EXPECT_EQ(Apply<Float32>("atan", std::vector<Float32>{0.5f, -9999}),
              (std::vector<Float32>{Float32(std::atan(Float64(0.5f))), -9999}));
    const AbstrUnit* domain = Domain(Name(), 1);
    // The argument has a metric on purpose: these functions must not hand it on, unlike neg and
    // Round.
    const AbstrUnit* metres = MetricUnit<Float64>(Name(), "m");
    for (const char* group : {"exp", "log", "sin", "cos", "tan", "atan"})
        EXPECT_EQ(CallData(group, {Attr<Float64>(Name(), domain, {1}, metres)})->GetAbstrValuesUnit(),
                  DefaultUnit<Float64>())
            << group;
    EXPECT_TRUE(Contains(NoOperatorFor<Int32>("sin"), "Cannot find operator"));
}

TEST_F(UnaryOperatorsTest, SqrtGivesUndefinedForNegativesOfEverySignedTypeAndFloat32ForSmallTypes) {
    // These come before the first sqrt call, so that the group has a unit operator for each
    // argument type used below. The second type is the one the results have: Float32 for the 8-bit
    // integers and Float64 for the wider ones.
    EnsureSqrtUnit<UInt8, Float32>();
    EnsureSqrtUnit<Int8, Float32>();
    EnsureSqrtUnit<UInt32, Float64>();
    EnsureSqrtUnit<Int32, Float64>();
    EnsureSqrtUnit<Int64, Float64>();
    EnsureSqrtUnit<Float64, Float64>();
    EnsureSqrtUnit<Float32, Float32>();
    // 255 is the undefined UInt8, so 254 is the highest value with a root.
    EXPECT_EQ(Apply<Float32>("sqrt", std::vector<UInt8>{255, 254, 4}),
              (std::vector<Float32>{-9999, std::sqrt(254.0f), 2}));
    EXPECT_EQ(Apply<Float32>("sqrt", std::vector<Int8>{-1, -128, 9}), (std::vector<Float32>{-9999, -9999, 3}));
    EXPECT_EQ(Apply<Float64>("sqrt", std::vector<Int32>{-4, -9999, 16}), (std::vector<Float64>{-9999, -9999, 4}));
    EXPECT_EQ(Apply<Float64>("sqrt", std::vector<Int64>{-4, -9999, 16}), (std::vector<Float64>{-9999, -9999, 4}));
    // The highest defined UInt32. Read as signed it would be -2 and give undefined, and in Float32
    // its root, about 65535.99998, would round to 65536 and fail the upper bound.
    const std::vector<Float64> big = Apply<Float64>("sqrt", std::vector<UInt32>{4294967294u});
    EXPECT_TRUE(big[0] < 65536 && big[0] > 65535.99);
    const std::vector<Float64> reals = Apply<Float64>("sqrt", std::vector<Float64>{-0.5, 0, 2.25, nan});
    EXPECT_EQ(std::vector<Float64>(reals.begin(), reals.begin() + 3), (std::vector<Float64>{-9999, 0, 1.5}));
    // NaN stays NaN here, whereas log turns it into undefined. It needs a check of its own because
    // NaN equals nothing, itself included.
    EXPECT_TRUE(std::isnan(reals[3]));
    EXPECT_EQ(Apply<Float32>("sqrt", std::vector<Float32>{0, -9999}), (std::vector<Float32>{0, -9999}));
}

TEST_F(UnaryOperatorsTest, IsNullAndIsDefinedTestTheUndefinedValueOfEachType) {
    // Only exactly -9999 is undefined: the next double below it is defined, and so are NaN and
    // infinity.
    EXPECT_EQ(Bits(Apply<Bool>("IsNull", std::vector<Float64>{1.5, -9999, nan, std::nextafter(-9999.0, -inf), inf})),
              (std::vector<UInt8>{0, 1, 0, 0, 0}));
    EXPECT_EQ(Bits(Apply<Bool>("IsDefined", std::vector<Float32>{1.5, -9999, NAN})), (std::vector<UInt8>{1, 0, 1}));
    // The second and third value have just the upper or just the lower 32 bits set, so a test that
    // looked at half of the value would fail.
    EXPECT_EQ(Bits(Apply<Bool>("IsNull", std::vector<UInt64>{~UInt64(0), 0xFFFFFFFF00000000, 4294967295u})),
              (std::vector<UInt8>{1, 0, 0}));
    // 4294957297 is 2^32 - 9999: its lower 32 bits are those of -9999, yet it is defined.
    EXPECT_EQ(Bits(Apply<Bool>("IsNull", std::vector<Int64>{-9999, 4294957297})), (std::vector<UInt8>{1, 0}));
    EXPECT_EQ(Bits(Apply<Bool>("IsNull", std::vector<Int8>{-128, -127})), (std::vector<UInt8>{1, 0}));
    // A point is undefined only when both coordinates are; one undefined coordinate leaves it
    // defined.
    EXPECT_EQ(Bits(Apply<Bool>("IsNull", std::vector<SPoint>{{-9999, -9999}, {-9999, 5}, {5, -9999}})),
              (std::vector<UInt8>{1, 0, 0}));
    EXPECT_EQ(Bits(Apply<Bool>("IsNull", std::vector<WPoint>{{0xFFFF, 0xFFFF}, {0xFFFF, 0}})),
              (std::vector<UInt8>{1, 0}));
    EXPECT_EQ(Bits(Apply<Bool>("IsDefined", std::vector<DPoint>{{nan, -9999}, {-9999, -9999}})),
              (std::vector<UInt8>{1, 0}));
    EXPECT_EQ(
        Bits(Apply<Bool>("IsNull", std::vector<SharedStr>{SharedStr::Undefined(), SharedStr(""), SharedStr("x")})),
        (std::vector<UInt8>{1, 0, 0}));
    EXPECT_TRUE(Contains(NoOperatorFor<Bool>("IsNull"), "Cannot find operator"));
}

TEST_F(UnaryOperatorsTest, IsNullOfPointSequencesLooksOnlyAtTheirRanges) {
    const AbstrUnit* domain = Domain(Name(), 3);
    AbstrDataItem* shapes = CreateDataItem(m_Root.get(), TokenID(Name()), domain, DefaultUnit<FPoint>(), VC_Polygon);
    {
        // The block ends the write lock before the operators read the shapes, and the commit has
        // to come before that end.
        DataWriteLock lock(shapes, DwlType::NewPrimaryData);
        auto& tile = debug_valcast<FPolygon>(lock.operator->())->GetDataWrite();
        // Undefined and empty are different states of a sequence: the first row is null, the
        // cleared second row is defined although it has no points.
        tile[0] = Undefined();
        tile[1].clear();
        tile[2].push_back(FPoint(1, 2));
        lock.Commit();
    }
    EXPECT_EQ(Bits(Values<Bool>(CallData("IsNull", {shapes}))), (std::vector<UInt8>{1, 0, 0}));
    EXPECT_EQ(Bits(Values<Bool>(CallData("IsDefined", {shapes}))), (std::vector<UInt8>{0, 1, 1}));
}

TEST_F(UnaryOperatorsTest, SignAndZeroTestsAreFalseForUndefinedAndNaN) {
    // Both zeros count as zero and as neither sign. Undefined fails all three tests, so -9999 is
    // not negative, while the next double below it is.
    const std::vector<Float64> reals{1.5, -1.5, 0.0, -0.0, -9999, nan, inf, -inf, std::nextafter(-9999.0, -inf)};
    EXPECT_EQ(Bits(Apply<Bool>("isPositive", reals)), (std::vector<UInt8>{1, 0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(Bits(Apply<Bool>("isNegative", reals)), (std::vector<UInt8>{0, 1, 0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(Bits(Apply<Bool>("isZero", reals)), (std::vector<UInt8>{0, 0, 1, 1, 0, 0, 0, 0, 0}));
    const std::vector<UInt8> bytes{0, 1, 254, 255};
    EXPECT_EQ(Bits(Apply<Bool>("isPositive", bytes)), (std::vector<UInt8>{0, 1, 1, 0}));
    EXPECT_EQ(Bits(Apply<Bool>("isNegative", bytes)), (std::vector<UInt8>{0, 0, 0, 0}));
    EXPECT_EQ(Bits(Apply<Bool>("isZero", bytes)), (std::vector<UInt8>{1, 0, 0, 0}));
    // The second value has its top bit set and would be negative if it were compared as signed.
    EXPECT_EQ(Bits(Apply<Bool>("isPositive", std::vector<UInt64>{~UInt64(0), 0xFFFFFFFF00000000})),
              (std::vector<UInt8>{0, 1}));
    EXPECT_EQ(Bits(Apply<Bool>("isNegative", std::vector<Int8>{-128, -127})), (std::vector<UInt8>{0, 1}));
    EXPECT_EQ(Bits(Apply<Bool>("isNegative", std::vector<Int64>{-9999, -9998, -5, 1})),
              (std::vector<UInt8>{0, 1, 1, 0}));
    EXPECT_EQ(Bits(Apply<Bool>("isPositive", std::vector<Int64>{-9999, 1})), (std::vector<UInt8>{0, 1}));
    EXPECT_EQ(Bits(Apply<Bool>("isZero", std::vector<UInt2>{0, 1, 2, 3})), (std::vector<UInt8>{1, 0, 0, 0}));
    EXPECT_EQ(Bits(Apply<Bool>("isZero", std::vector<Bool>{Bool(1), Bool(0)})), (std::vector<UInt8>{0, 1}));
    EXPECT_TRUE(Contains(NoOperatorFor<Bool>("isPositive"), "Cannot find operator"));
    EXPECT_TRUE(Contains(NoOperatorFor<SPoint>("isZero"), "Cannot find operator"));
}

TEST_F(UnaryOperatorsTest, RoundingIsExactAndWhatDoesNotFitInt32IsUndefined) {
    // The trap for rounding by adding a half: this value plus 0.5 is rounded to exactly 1.0 in
    // Float64, so the floor of that sum would be 1 instead of 0.
    const Float64 belowHalf = std::nextafter(0.5, 0.0);
    const std::vector<Float64> x{2.5, -2.5,  -0.5, 1.49,         belowHalf,    7, -7, 2.1, -2.9, nan,
                                 3e9, -9999, inf,  2147483647.4, -2147483648.6};
    struct Case {
        const char* group;
        std::vector<Int32> expected;
    };
    // Round sends halves upwards: 2.5 to 3, but -2.5 to -2. Whether a value fits is judged after
    // rounding: 2147483647.4 fits except with RoundUp, which needs 2147483648, and -2147483648.6
    // fits only with RoundUp and RoundToZero.
    const Case cases[] = {
        {"Round", {3, -2, 0, 1, 0, 7, -7, 2, -3, -9999, -9999, -9999, -9999, 2147483647, -9999}},
        {"RoundUp", {3, -2, 0, 2, 1, 7, -7, 3, -2, -9999, -9999, -9999, -9999, -9999, -2147483647 - 1}},
        {"RoundDown", {2, -3, -1, 1, 0, 7, -7, 2, -3, -9999, -9999, -9999, -9999, 2147483647, -9999}},
        {"RoundToZero", {2, -2, 0, 1, 0, 7, -7, 2, -2, -9999, -9999, -9999, -9999, 2147483647, -2147483647 - 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Apply<Int32>(c.group, x), c.expected) << c.group;
        // Float32 has no value just below a half: the first nine without it.
        std::vector<Float32> x32(x.begin(), x.begin() + 9);
        std::vector<Int32> expected32(c.expected.begin(), c.expected.begin() + 9);
        // The value and its expected result go together, or the two lists would no longer line up.
        // As Float32 it would be 0.5, which Round takes to 1.
        x32.erase(x32.begin() + 4);
        expected32.erase(expected32.begin() + 4);
        EXPECT_EQ(Apply<Int32>(c.group, x32), expected32) << c.group;
    }
    // Coordinates are rounded one by one, so a NaN makes only its own coordinate undefined: {nan,
    // 1.5} gives {-9999, 2}.
    EXPECT_EQ(Apply<IPoint>("Round", std::vector<DPoint>{{2.5, -2.5}, {nan, 1.5}, {-9999, -9999}}),
              (std::vector<IPoint>{{3, -2}, {-9999, 2}, {-9999, -9999}}));
    EXPECT_EQ(Apply<IPoint>("RoundDown", std::vector<DPoint>{{2.5, -2.5}}), (std::vector<IPoint>{{2, -3}}));
    for (const char* group : {"Round", "RoundUp", "RoundDown", "RoundToZero"}) {
        EXPECT_EQ(Apply<IPoint>(group, std::vector<SPoint>{{-7, 12}}), (std::vector<IPoint>{{-7, 12}})) << group;
        EXPECT_TRUE(Contains(NoOperatorFor<FPoint>(group), "Cannot find operator")) << group;
        EXPECT_TRUE(Contains(NoOperatorFor<Int32>(group), "Cannot find operator")) << group;
    }
    const AbstrUnit* domain = Domain(Name(), 1);
    const AbstrUnit* metres = MetricUnit<Float64>(Name(), "m");
    const AbstrUnit* rounded = CallData("Round", {Attr<Float64>(Name(), domain, {1}, metres)})->GetAbstrValuesUnit();
    EXPECT_EQ(rounded->GetUnitClass(), Unit<Int32>::GetStaticClass());
    ASSERT_TRUE(rounded->GetMetric());
    EXPECT_TRUE(*rounded->GetMetric() == *metres->GetMetric());
}

TEST_F(UnaryOperatorsTest, TiledDomainsGiveTheSameResultWithAndWithoutThreads) {
    std::vector<Float64> x(1000);
    std::vector<Float64> expected(1000);
    // Every seventh value is undefined, and the others run from -19.9 to 79.9. The zero at i = 200
    // and the negatives expect undefined as well, and only positive values expect a logarithm.
    for (SizeT i = 0; i < 1000; ++i) {
        x[i] = i % 7 == 0 ? -9999 : Float64(i) / 10 - 20;
        expected[i] = x[i] > 0 ? std::log(x[i]) : -9999;
    }
    for (bool threads : {false, true}) {
        // The mode object lives for one round of the loop, so both Apply calls of that round run
        // under it.
        MultiThreading mode(threads);
        // 1000 is no multiple of 64: 15 full tiles cover 960 rows and the last one has 40.
        const std::vector<Float64> logs = Apply<Float64>("log", x, 64);
        // Stops the test on a wrong size, as the loop below would otherwise read past the end.
        ASSERT_EQ(logs.size(), expected.size());
        for (SizeT i = 0; i < 1000; ++i)
            ASSERT_LE(UlpDistance(logs[i], expected[i]), 1) << x[i];
        const std::vector<Bool> nulls = Apply<Bool>("IsNull", x, 100);
        for (SizeT i = 0; i < 1000; ++i)
            ASSERT_EQ(UInt8(nulls[i]), UInt8(i % 7 == 0)) << i;
    }
    // A domain without rows gives an empty result, not an error.
    EXPECT_TRUE(Apply<Float64>("sin", std::vector<Float64>{}).empty());
}

} // namespace
} // namespace kel::test
