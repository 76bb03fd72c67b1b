// The binary element operators as rules call them: chosen by the group, over tiled domains, with parameters on
// either side and with or without threads.
#include "operators/OperatorTestSupport.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>

using namespace kel;
using kel::test::MultiThreading;
using kel::test::TextOf;

namespace {

// Adds readers for packed results to the common operator fixture: element by element as numbers,
// or as raw storage words, where bits behind the last element show too.
class BinaryOperatorsTest : public kel::test::OperatorTest {
protected:
    // Reads the Bool elements as the numbers 0 and 1, so that a failed comparison of vectors is
    // easy to read. Spare bits behind the last element do not show here; Words is for those.
    std::vector<UInt8> Bits(const AbstrDataItem* item) {
        std::vector<UInt8> bits;
        for (Bool b : Values<Bool>(item))
            bits.push_back(UInt8(b));
        return bits;
    }
    /// The storage words of a one-tile packed result.
    template <typename T>
    std::vector<UInt32> Words(const AbstrDataItem* item) {
        // The lock must outlive the view, since the words are copied out while it is held. The
        // returned vector owns its copy and stays valid afterwards.
        DataReadLock lock(item, true);
        auto view = debug_valcast<T>(item->GetRefObj())->GetDataRead();
        return std::vector<UInt32>(view.data_begin(), view.data_end());
    }
    // Counts by following the chain of members, so operators that join the group from any source
    // are included. The name must be that of an existing group.
    static std::size_t GroupSize(const char* name) {
        std::size_t n = 0;
        for (const Operator* oper = AbstrOperGroup::FindName(TokenID(name))->GetFirstMember(); oper;
             oper = oper->GetNextGroupMember())
            ++n;
        return n;
    }
};

// Refusals carry more text than their reason, so the tests look for a fragment and do not compare
// the whole message.
bool Contains(const std::string& text, const char* fragment) {
    return text.find(fragment) != std::string::npos;
}

} // namespace

// The counts are exact: an operator added to or dropped from one of these groups changes its
// number here, also when it is registered by another family.
TEST_F(BinaryOperatorsTest, GroupsHoldTheirFamilies) {
    const std::pair<const char*, std::size_t> sizes[] = {
        {"mul", 76},    {"div", 76},   {"mod", 16}, {"sub", 16}, {"dist", 6}, {"sqrdist", 6},
        {"bitand", 11}, {"bitor", 11}, {"and", 11}, {"or", 11},  {"pow", 10},
    };
    for (const auto& [name, size] : sizes)
        EXPECT_EQ(GroupSize(name), size) << name;
    // The families are tried in the order of their type lists; the text members join from elsewhere.
    std::vector<const Class*> classes;
    // Text members are left out by their first argument class, so their place among the others is
    // not tested.
    for (const Operator* oper = AbstrOperGroup::FindName(TokenID("eq"))->GetFirstMember(); oper;
         oper = oper->GetNextGroupMember())
        if (oper->GetArgClass(0) != DataArray<SharedStr>::GetStaticClass())
            classes.push_back(oper->GetArgClass(0));
    // The order matters as well as the content: unsigned integers, signed integers, the packed
    // types, floating-point numbers, then points.
    const std::vector<const Class*> expected{
        DataArray<UInt8>::GetStaticClass(),   DataArray<UInt16>::GetStaticClass(), DataArray<UInt32>::GetStaticClass(),
        DataArray<UInt64>::GetStaticClass(),  DataArray<Int8>::GetStaticClass(),   DataArray<Int16>::GetStaticClass(),
        DataArray<Int32>::GetStaticClass(),   DataArray<Int64>::GetStaticClass(),  DataArray<Bool>::GetStaticClass(),
        DataArray<UInt2>::GetStaticClass(),   DataArray<UInt4>::GetStaticClass(),  DataArray<Float32>::GetStaticClass(),
        DataArray<Float64>::GetStaticClass(), DataArray<SPoint>::GetStaticClass(), DataArray<IPoint>::GetStaticClass(),
        DataArray<WPoint>::GetStaticClass(),  DataArray<UPoint>::GetStaticClass(), DataArray<DPoint>::GetStaticClass(),
        DataArray<FPoint>::GetStaticClass()};
    EXPECT_EQ(classes, expected);
}

// Each family has its own rule for the values unit of a result: a derived metric, the unit of an
// argument, or the default unit of the result type. The units below are made distinct from the
// defaults so that the rules can be told apart.
TEST_F(BinaryOperatorsTest, ResultTypesAndUnitsFollowTheFamily) {
    const AbstrUnit* domain = Domain("boTypes", 2);
    const AbstrUnit* metres = MetricUnit<Float64>("boMetres", "m");
    const AbstrUnit* seconds = MetricUnit<Float64>("boSeconds", "s");
    AbstrDataItem* way = Attr<Float64>("boWay", domain, {7.5, 9}, metres);
    AbstrDataItem* time = Attr<Float64>("boTime", domain, {2, 4}, seconds);
    // "mod" gets the quotient's unit; comparisons ignore metrics.
    AbstrDataItem* rest = CallData("mod", {way, time});
    // 7.5 mod 2 leaves 1.5 and 9 mod 4 leaves 1.
    EXPECT_EQ(Values<Float64>(rest), (std::vector<Float64>{1.5, 1}));
    // Metres per second has two base units, m and s.
    EXPECT_EQ(rest->GetAbstrValuesUnit()->GetMetric()->GetBaseUnits().size(), 2u);
    AbstrDataItem* equal = CallData("eq", {way, time});
    EXPECT_EQ(equal->GetAbstrValuesUnit(), DefaultUnit<Bool>());
    EXPECT_EQ(Bits(equal), (std::vector<UInt8>{0, 0}));
    // Metres against seconds is no reason for a refusal: the bare numbers 7.5 and 2, then 9 and 4,
    // are compared.
    EXPECT_EQ(Bits(CallData("ge", {way, time})), (std::vector<UInt8>{1, 1}));

    const AbstrUnit* codes = Unit<Int32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("boCodes"));
    AbstrDataItem* a = Attr<Int32>("boCodeA", domain, {6, 0}, codes);
    AbstrDataItem* b = Attr<Int32>("boCodeB", domain, {3, 0});
    // Only the first operand has the named unit here, and the result takes it over. The logical
    // operator on the same operands gives a Bool, which cannot have an Int32 unit.
    EXPECT_EQ(CallData("bitand", {a, b})->GetAbstrValuesUnit(), codes);
    EXPECT_EQ(CallData("and", {a, b})->GetAbstrValuesUnit(), DefaultUnit<Bool>());
    const AbstrUnit* flags = Unit<Bool>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("boFlags"));
    AbstrDataItem* f = Attr<Bool>("boFlagA", domain, {1, 0}, flags);
    // Logic on Bool operands has a result of the operand type, so the named unit is kept. For
    // UInt2 below the type changes to Bool and the default unit is used.
    EXPECT_EQ(CallData("or", {f, Attr<Bool>("boFlagB", domain, {0, 0})})->GetAbstrValuesUnit(), flags);
    EXPECT_EQ(CallData("and", {Attr<UInt2>("boTwoA", domain, {2, 1}), Attr<UInt2>("boTwoB", domain, {1, 0})})
                  ->GetAbstrValuesUnit(),
              DefaultUnit<Bool>());

    const AbstrUnit* grid = Unit<SPoint>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("boGrid"));
    AbstrDataItem* p = Attr<SPoint>("boP", domain, {SPoint(0, 0), SPoint(3, 4)}, grid);
    AbstrDataItem* q = Attr<SPoint>("boQ", domain, {SPoint(200, 0), SPoint(0, 0)}, grid);
    AbstrDataItem* dist = CallData("dist", {p, q});
    // A distance between points is a plain number and does not take the unit of the grid.
    EXPECT_EQ(dist->GetAbstrValuesUnit(), DefaultUnit<Float32>());
    EXPECT_EQ(Values<Float32>(dist), (std::vector<Float32>{200, 5}));
    // The first squared distance, 200 * 200 = 40000, does not fit Int16 and becomes undefined; the
    // second is 9 + 16 = 25. The distances above are Float32 and have room for both.
    EXPECT_EQ(Values<Int16>(CallData("sqrdist", {p, q})), (std::vector<Int16>{-9999, 25}));
    EXPECT_EQ(Values<Float64>(CallData("dist", {Attr<UPoint>("boU", domain, {UPoint(0, 0), UPoint(1, 0)}),
                                                Attr<UPoint>("boV", domain, {UPoint(1, 0), UPoint(0, 0)})})),
              (std::vector<Float64>{1, 1}));
}

// An operator is found only for the exact argument types. A rule that mixes Float32 with Float64
// is refused and not silently computed in the wider type.
TEST_F(BinaryOperatorsTest, OperatorsTakeNoImplicitPromotion) {
    const AbstrUnit* domain = Domain("boPromote", 2);
    AbstrDataItem* a = Attr<Float32>("boF32", domain, {1, 2});
    AbstrDataItem* s = Attr<SPoint>("boSPoint", domain, {SPoint(1, 2), SPoint(3, 4)});
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("mul", {a, Param<Float64>("boTwo", 2)});
                         }),
                         "Cannot find operator for these arguments"));
    // Points can be tested for equality but have no order, so this group has no member for them.
    EXPECT_TRUE(Contains(TextOf([&] { Call("gt", {s, s}); }), "Cannot find operator for these arguments"));
    EXPECT_TRUE(Contains(TextOf([&] { Call("bitand", {a, a}); }), "Cannot find operator for these arguments"));
    EXPECT_TRUE(Contains(TextOf([&] { Call("pow", {a, a}); }), "Cannot find operator for these arguments"));
}

// The operators test for undefined operands before they call the element function, which knows
// nothing of undefined input. The four elements cover both operands undefined, only the right,
// only the left, and neither.
TEST_F(BinaryOperatorsTest, UndefinedOperandsGiveUndefinedOrFalse) {
    const AbstrUnit* domain = Domain("boUndef", 4);
    AbstrDataItem* a = Attr<Int32>("boUA", domain, {-9999, 5, -9999, 5});
    AbstrDataItem* b = Attr<Int32>("boUB", domain, {-9999, -9999, 0, 6});
    for (const char* group : {"eq", "ne", "gt", "ge", "lt", "le", "and", "or"})
        EXPECT_EQ(Bits(CallData(group, {a, b}))[1], 0) << group; // 5 with an undefined operand
    // Undefined gives false even for "not equal", so "ne" is not the opposite of "eq" here: both
    // are 0 in the first three elements.
    EXPECT_EQ(Bits(CallData("ne", {a, b})), (std::vector<UInt8>{0, 0, 0, 1}));
    EXPECT_EQ(Bits(CallData("ge", {a, b})), (std::vector<UInt8>{0, 0, 0, 0}));
    // The third element shows that the test comes first: the code -9999 is not zero, so the
    // function alone would answer true.
    EXPECT_EQ(Bits(CallData("or", {a, b})), (std::vector<UInt8>{0, 0, 0, 1}));
    // The last element is the only defined one: 5 mod 6 is 5, and 5 | 6 is 7 for the next group.
    EXPECT_EQ(Values<Int32>(CallData("mod", {a, b})), (std::vector<Int32>{-9999, -9999, -9999, 5}));
    EXPECT_EQ(Values<Int32>(CallData("bitor", {a, b})), (std::vector<Int32>{-9999, -9999, -9999, 7}));
    // An undefined parameter makes the whole result undefined or false; NaN is a defined value.
    EXPECT_EQ(Bits(CallData("ne", {Param<Int32>("boUndefP", -9999), b})), (std::vector<UInt8>(4, 0)));
    AbstrDataItem* x = Attr<Float64>("boNaN", domain, {std::nan(""), 1, -9999, 2});
    AbstrDataItem* one = Param<Float64>("boOne", 1);
    // NaN passes the undefined test and reaches the comparison, where less-or-equal is true for
    // it. The third element is -9999 and gives false, the fourth fails as 2 is above 1.
    EXPECT_EQ(Bits(CallData("le", {x, one})), (std::vector<UInt8>{1, 1, 0, 0}));
    EXPECT_EQ(Bits(CallData("ge", {one, x})), (std::vector<UInt8>{1, 1, 0, 0}));
    EXPECT_EQ(Bits(CallData("gt", {one, x})), (std::vector<UInt8>{0, 0, 0, 0}));
    // A point is undefined only as a whole.
    AbstrDataItem* p = Attr<IPoint>("boIP", domain,
                                    {IPoint(-9999, 3), IPoint(-9999, -9999), IPoint(7, 9), IPoint(-2147483647 - 1, 9)});
    // The divisors cover a plain division, an undefined dividend, one zero coordinate, and the
    // lowest Int32 divided by -1.
    AbstrDataItem* d = Attr<IPoint>("boID", domain, {IPoint(1, 1), IPoint(1, 1), IPoint(2, 0), IPoint(-1, 2)});
    // (-9999, 3) counts as a defined point and is divided as usual. The lowest Int32 by -1 has no
    // quotient in Int32 and stays as it is, while its other coordinate gives 9 / 2 = 4.
    EXPECT_EQ(Values<IPoint>(CallData("div", {p, d})),
              (std::vector<IPoint>{IPoint(-9999, 3), IPoint(-9999, -9999), IPoint(-9999, -9999),
                                   IPoint(-2147483647 - 1, 4)}));
    EXPECT_EQ(Values<IPoint>(CallData("mod", {p, d})),
              (std::vector<IPoint>{IPoint(0, 0), IPoint(-9999, -9999), IPoint(-9999, -9999), IPoint(0, 1)}));
    // An undefined point has an undefined distance even to itself, and in the next check it is not
    // equal to itself.
    EXPECT_EQ(Values<Float64>(CallData("dist", {p, p})), (std::vector<Float64>{0, -9999, 0, 0}));
    EXPECT_EQ(Bits(CallData("eq", {p, p})), (std::vector<UInt8>{1, 0, 1, 1}));
}

TEST_F(BinaryOperatorsTest, NumberLoopsTestEveryElementInEveryLaneAndTheTail) {
    // Thirteen elements fill the vectors of either width and leave a tail. The undefined value -9999 is no NaN, so
    // every operand is tested; NaNs of any payload, infinities and -0 are defined values and go through (a division
    // by zero is undefined).
    const Float64 quiet = std::numeric_limits<Float64>::quiet_NaN();
    // Made from its bits, as no arithmetic gives this pattern: the exponent bits are all set, the
    // quiet bit is clear and the lowest bit keeps it from being an infinity.
    const Float64 payload = std::bit_cast<Float64>(std::uint64_t(0xFFF0'0000'0000'0001)); // a signalling one
    const Float64 inf = std::numeric_limits<Float64>::infinity();
    // Read the two lists as pairs. The undefined value stands on the left, on the right and on
    // both sides, and in the last element, so the tail must test for it too. With vectors of four
    // the tail is one element, with vectors of eight it is five.
    const std::vector<Float64> a{-9999, 1.5, quiet, -0.0, inf, 3, -9999, 7, payload, 2, -2, 1e300, -9999};
    const std::vector<Float64> b{2, -9999, 4, 8, -inf, -9999, -9999, 0.5, 1, quiet, 0, 1e300, 5};
    const AbstrUnit* domain = Domain("boLanes", SizeT(a.size()));
    // All NaNs count as the same, since arithmetic may change their payload. Other values are
    // compared by their bits, so -0 in place of 0 is a difference.
    auto same = [](Float64 x, Float64 y) {
        return std::isnan(x) ? std::isnan(y) : std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
    };
    struct Case {
        const char* group;
        Float64 (*f)(Float64, Float64);
    };
    const Case cases[] = {{"add", [](Float64 x, Float64 y) { return x + y; }},
                          {"sub", [](Float64 x, Float64 y) { return x - y; }},
                          {"mul", [](Float64 x, Float64 y) { return x * y; }},
                          {"div", [](Float64 x, Float64 y) { return y == 0 ? -9999.0 : x / y; }}};
    // The reference result, one pair at a time: the undefined test comes first, and only defined
    // operands reach the function of the case.
    auto expect = [&](const Case& c, Float64 x, Float64 y) { return x == -9999 || y == -9999 ? -9999.0 : c.f(x, y); };
    AbstrDataItem* wa = Attr<Float64>("boLanesA", domain, a);
    AbstrDataItem* wb = Attr<Float64>("boLanesB", domain, b);
    // The Float32 copies run the same pairs through the loops of the other width. 1e300 is beyond
    // Float32 and becomes infinity there.
    AbstrDataItem* fa = Attr<Float32>("boLanesFA", domain, std::vector<Float32>(a.begin(), a.end()));
    AbstrDataItem* fb = Attr<Float32>("boLanesFB", domain, std::vector<Float32>(b.begin(), b.end()));
    AbstrDataItem* three = Param<Float64>("boLanes3", 3);
    AbstrDataItem* nan = Param<Float64>("boLanesNaN", quiet);
    AbstrDataItem* undefined = Param<Float64>("boLanesU", -9999);
    for (const Case& c : cases) {
        const std::vector<Float64> both = Values<Float64>(CallData(c.group, {wa, wb}));
        const std::vector<Float64> left = Values<Float64>(CallData(c.group, {three, wb}));
        const std::vector<Float64> right = Values<Float64>(CallData(c.group, {wa, three}));
        // A NaN parameter is a defined value, so it must not make the result undefined as the
        // -9999 parameter does further down.
        const std::vector<Float64> withNaN = Values<Float64>(CallData(c.group, {wa, nan}));
        const std::vector<Float32> floats = Values<Float32>(CallData(c.group, {fa, fb}));
        // Stops the test here on a wrong size, as the loop below indexes the result by the operand
        // count.
        ASSERT_EQ(both.size(), a.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_TRUE(same(both[i], expect(c, a[i], b[i]))) << c.group << " " << i << " " << both[i];
            EXPECT_TRUE(same(left[i], expect(c, 3, b[i]))) << c.group << " " << i << " " << left[i];
            EXPECT_TRUE(same(right[i], expect(c, a[i], 3))) << c.group << " " << i << " " << right[i];
            EXPECT_TRUE(same(withNaN[i], a[i] == -9999 ? -9999.0 : quiet)) << c.group << " " << i;
            const Float32 x = Float32(a[i]), y = Float32(b[i]);
            // Computing in Float64 and rounding once to Float32 gives the same value as Float32
            // arithmetic for these four operations, so the comparison can be exact.
            const Float64 f = x == -9999 || y == -9999 ? -9999.0 : Float64(Float32(c.f(x, y)));
            EXPECT_TRUE(same(Float64(floats[i]), f)) << c.group << " " << i << " " << floats[i];
        }
        // An undefined one value makes the whole result undefined, on either side.
        EXPECT_EQ(Values<Float64>(CallData(c.group, {undefined, wb})), std::vector<Float64>(a.size(), -9999));
        EXPECT_EQ(Values<Float64>(CallData(c.group, {wa, undefined})), std::vector<Float64>(a.size(), -9999));
    }
}

// With 33 elements a Bool result needs a second 32-bit word for a single bit, and a UInt2 result a
// third word for two bits. The rest of the last word must be zero.
TEST_F(BinaryOperatorsTest, PackedOperandsCombineWordsAndClearTheSpareBits) {
    const SizeT n = 33;
    const AbstrUnit* domain = Domain("boPacked", n);
    std::vector<Bool> a(n), b(n);
    std::vector<UInt2> u(n);
    for (SizeT i = 0; i < n; ++i) {
        // The remainders by 3 and 2 run through all four pairs of bits: elements 0 to 3 have (1,
        // 1), (0, 0), (0, 1) and (1, 0).
        a[i] = Bool(UInt8(i % 3 == 0));
        b[i] = Bool(UInt8(i % 2 == 0));
        u[i] = UInt2(UInt8(i % 4));
    }
    AbstrDataItem* ba = Attr<Bool>("boBA", domain, a);
    AbstrDataItem* bb = Attr<Bool>("boBB", domain, b);
    AbstrDataItem* ua = Attr<UInt2>("boUA2", domain, u);
    struct Case {
        const char* group;
        UInt8 (*rule)(UInt8, UInt8);
    };
    // The rules work on one pair of 0 or 1 values and are the reference for operators that may
    // handle a whole word at a time.
    const Case boolCases[] = {
        {"eq", [](UInt8 x, UInt8 y) { return UInt8(x == y); }},
        {"ne", [](UInt8 x, UInt8 y) { return UInt8(x != y); }},
        {"and", [](UInt8 x, UInt8 y) { return UInt8(x & y); }},
        {"or", [](UInt8 x, UInt8 y) { return UInt8(x | y); }},
        {"bitand", [](UInt8 x, UInt8 y) { return UInt8(x & y); }},
        {"bitor", [](UInt8 x, UInt8 y) { return UInt8(x | y); }},
        {"gt", [](UInt8 x, UInt8 y) { return UInt8(x > y); }},
        {"le", [](UInt8 x, UInt8 y) { return UInt8(x <= y); }},
    };
    for (const Case& c : boolCases) {
        std::vector<UInt8> expected, expectedOne;
        for (SizeT i = 0; i < n; ++i) {
            expected.push_back(c.rule(UInt8(a[i]), UInt8(b[i])));
            // The parameter is the left operand, so the rule gets its 1 first. For "gt" and "le"
            // the sides matter.
            expectedOne.push_back(c.rule(1, UInt8(b[i])));
        }
        AbstrDataItem* r = CallData(c.group, {ba, bb});
        EXPECT_EQ(Bits(r), expected) << c.group;
        // Bit 0 of the second word is element 32 and the other 31 bits are spare. For "eq" they
        // would come out as ones if a word were simply combined, because zero equals zero.
        EXPECT_EQ(Words<Bool>(r).at(1) >> 1, 0u) << c.group << ": spare bits";
        EXPECT_EQ(Bits(CallData(c.group, {Param<Bool>("boTrue", Bool(1)), bb})), expectedOne) << c.group;
    }
    // UInt2: bitor with a one value 2 spreads it over the word; eq compares element by element.
    AbstrDataItem* ored = CallData("bitor", {ua, Param<UInt2>("boTwo2", UInt2(2))});
    std::vector<UInt2> expected;
    // Setting the high bit turns the values 0, 1, 2, 3 into 2, 3, 2, 3.
    for (SizeT i = 0; i < n; ++i)
        expected.push_back(UInt2(UInt8(UInt8(u[i]) | 2)));
    EXPECT_EQ(Values<UInt2>(ored), expected);
    // Sixteen elements fill a word, so the third one holds only element 32 in its two lowest bits.
    EXPECT_EQ(Words<UInt2>(ored).at(2) >> 2, 0u);
    // The operands take two bits per element and the result one, so the words of operand and
    // result do not line up here.
    const std::vector<UInt8> eqTwo = Bits(CallData("eq", {ua, Param<UInt2>("boTwoEq", UInt2(2))}));
    for (SizeT i = 0; i < n; ++i)
        EXPECT_EQ(eqTwo[i], UInt8(i % 4 == 2)) << i;
    EXPECT_EQ(Bits(CallData("and", {ua, Param<UInt2>("boOne2", UInt2(1))}))[2], 1); // 2 and 1 is true
    // An empty domain gives an empty, committed result.
    AbstrDataItem* none = Attr<Bool>("boNoBits", Domain("boEmptyBits", 0), {});
    // There is no word to compute, yet the result must not be failed and must be readable.
    AbstrDataItem* empty = CallData("ne", {none, Param<Bool>("boFalse", Bool(0))});
    EXPECT_FALSE(empty->WasFailed());
    EXPECT_TRUE(Bits(empty).empty());
}

// The same values go through different tilings and thread modes and must give identical results,
// floating-point ones included. The last part compares with a plain loop, because agreement alone
// does not show that the values are right.
TEST_F(BinaryOperatorsTest, ResultsDoNotDependOnTheThreadsOrTheTiling) {
    // One tile of more than a block, which threads compute in blocks, and the same values in many small tiles.
    const SizeT n = 200'003;
    std::mt19937 random(7);
    // The range includes zero, so some divisors are zero and give undefined elements.
    std::uniform_int_distribution<Int32> values(-50, 50);
    std::vector<Int32> a(n), b(n);
    std::vector<Float32> x(n), y(n);
    for (SizeT i = 0; i < n; ++i) {
        a[i] = values(random);
        b[i] = values(random);
        // Divided by 7 and 3 most values are no whole numbers, so a difference in rounding between
        // the paths would show.
        x[i] = Float32(a[i]) / 7.0f;
        y[i] = Float32(b[i]) / 3.0f;
    }
    // Undefined values in different elements of the operands, so that each side is tested alone.
    a[10] = b[20] = -9999;
    x[30] = -9999;
    const AbstrUnit* whole = Domain("boWhole", n);
    const AbstrUnit* tiled = Domain("boTiledN", n, 4096);
    // Makes sure that the domain is really split; without many tiles the comparison would say
    // little.
    ASSERT_GT(tiled->GetNrTiles(), 20u);
    AbstrDataItem* wa = Attr<Int32>("boWA", whole, a);
    AbstrDataItem* wb = Attr<Int32>("boWB", whole, b);
    AbstrDataItem* wx = Attr<Float32>("boWX", whole, x);
    AbstrDataItem* wy = Attr<Float32>("boWY", whole, y);
    AbstrDataItem* ta = Attr<Int32>("boTA", tiled, a);
    AbstrDataItem* tb = Attr<Int32>("boTB", tiled, b);
    AbstrDataItem* tx = Attr<Float32>("boTX", tiled, x);
    AbstrDataItem* ty = Attr<Float32>("boTY", tiled, y);
    AbstrDataItem* seven = Param<Int32>("boSeven", 7);
    for (bool threads : {false, true}) {
        // The mode is set for one round of the loop by an object that lives as long as the round.
        MultiThreading mode(threads);
        for (const char* group : {"div", "mod", "bitand"}) {
            const std::vector<Int32> expected = Values<Int32>(CallData(group, {ta, tb}));
            EXPECT_EQ(Values<Int32>(CallData(group, {wa, wb})), expected) << group << " threads " << threads;
            // A single value on the left is taken apart from the attributes, as it has no tiles to
            // pair with those of the domain.
            EXPECT_EQ(Values<Int32>(CallData(group, {seven, wb})), Values<Int32>(CallData(group, {seven, tb})))
                << group << " threads " << threads;
        }
        for (const char* group : {"mul", "mod", "sub"}) {
            const std::vector<Float32> expected = Values<Float32>(CallData(group, {tx, ty}));
            EXPECT_EQ(Values<Float32>(CallData(group, {wx, wy})), expected) << group << " threads " << threads;
        }
        // Bool results are packed, so here neighbouring elements share storage words.
        for (const char* group : {"lt", "ne", "or"}) {
            const std::vector<UInt8> expected = Bits(CallData(group, {ta, tb}));
            EXPECT_EQ(Bits(CallData(group, {wa, wb})), expected) << group << " threads " << threads;
            EXPECT_EQ(Bits(CallData(group, {wa, seven})), Bits(CallData(group, {ta, seven})))
                << group << " threads " << threads;
        }
    }
    MultiThreading mode(true);
    const std::vector<Int32> quotients = Values<Int32>(CallData("div", {wa, wb}));
    const std::vector<UInt8> less = Bits(CallData("lt", {wa, wb}));
    for (SizeT i = 0; i < n; ++i) {
        const bool undefined = a[i] == -9999 || b[i] == -9999;
        // Integer division in C++ cuts towards zero, as the operator does. The undefined and zero
        // cases are decided first, so the loop itself never divides by zero. A first mismatch ends
        // the test and does not report thousands.
        ASSERT_EQ(quotients[i], (undefined || b[i] == 0) ? -9999 : a[i] / b[i]) << i;
        ASSERT_EQ(less[i], UInt8(!undefined && a[i] < b[i])) << i;
    }
}

// 1000 bits are 31 whole words and 8 bits more, so the last word has 24 spare bits.
TEST_F(BinaryOperatorsTest, LongBoolResultsPackEveryBitAndClearTheSpareOnes) {
    // Long enough for the blocks of whole words, with a tail that is no whole word; undefined operands give false.
    constexpr SizeT n = 1000;
    std::vector<Float32> a(n), b(n);
    std::mt19937 random(11);
    for (SizeT i = 0; i < n; ++i) {
        // With only seven different values equal pairs are frequent, and these must give false
        // under a strict comparison.
        a[i] = Float32(random() % 7);
        b[i] = Float32(random() % 7);
    }
    a[3] = a[700] = -9999;
    const AbstrUnit* domain = Domain("boLongD", n);
    AbstrDataItem* left = Attr<Float32>("boLongA", domain, a);
    AbstrDataItem* right = Attr<Float32>("boLongB", domain, b);
    const std::vector<UInt8> greater = Bits(CallData("gt", {left, right}));
    // A parameter on the right takes the place of the second attribute. A value of exactly 3 is
    // not above it and gives 0.
    const std::vector<UInt8> aboveThree = Bits(CallData("gt", {left, Param<Float32>("boLongThree", 3)}));
    ASSERT_EQ(greater.size(), n);
    for (SizeT i = 0; i < n; ++i) {
        const bool defined = a[i] != -9999;
        EXPECT_EQ(greater[i], UInt8(defined && a[i] > b[i])) << i;
        EXPECT_EQ(aboveThree[i], UInt8(defined && a[i] > 3)) << i;
    }
    const std::vector<UInt32> words = Words<Bool>(CallData("gt", {left, right}));
    // Rounded up to whole words: (1000 + 31) / 32 is 32.
    ASSERT_EQ(words.size(), (n + 31) / 32);
    // 1000 % 32 is 8, so the shift drops the used bits and leaves the spare ones. This needs a
    // count that is no multiple of 32, as a shift by 0 would keep the used bits.
    EXPECT_EQ(words.back() >> (n % 32), 0u);
}

// A result made while another result is made is endogenous and known to this thread alone, and is taken with plain
// stores; one made elsewhere is listed with its units and taken as any other. Both must end up alike: held, marked
// as a cache item, with the caller's interest and the right values.
TEST_F(BinaryOperatorsTest, FreshResultsAreHeldAsCacheItemsWhereverTheyAreMade) {
    const AbstrUnit* domain = Domain("boFresh", 3);
    AbstrDataItem* a = Attr<Float64>("boFreshA", domain, {1, 2, 3});
    AbstrDataItem* b = Attr<Float64>("boFreshB", domain, {0.5, 0.25, 4});
    for (bool endogenous : {false, true}) {
        SCOPED_TRACE(endogenous ? "endogenous" : "listed");
        // Optional, so that one body serves both rounds: the lock is held during the call in the
        // second round and does not exist in the first.
        std::optional<MakeEndoLock> making;
        if (endogenous)
            making.emplace();
        AbstrDataItem* sum = CallData("add", {a, b});
        // Releases the lock before the checks, which must see the state that the result keeps
        // afterwards. Without a lock this does nothing.
        making.reset();
        ASSERT_NE(sum, nullptr);
        EXPECT_EQ(sum->IsEndogenous(), endogenous);
        EXPECT_TRUE(sum->IsCacheItem());
        EXPECT_TRUE(sum->IsAutoDeleteDisabled());
        EXPECT_TRUE(sum->IsPassor());
        // Exactly one interest, the caller's: more would mean that making the result left one
        // behind, none that the caller got nothing to hold on to.
        EXPECT_EQ(sum->GetInterestCount(), 1u);
        EXPECT_EQ(Values<Float64>(sum), (std::vector<Float64>{1.5, 2.25, 7}));
    }
}

// A result whose values unit is an argument's holds that unit once, as the item takes it: the frame borrows the
// argument's while it makes the item. A unit that the group makes (a product of metrics) is held by its result.
TEST_F(BinaryOperatorsTest, ResultsHoldTheValuesUnitOfTheirArgumentsOnce) {
    // The units are compared by their reference counts, so each case needs a result that is still
    // alive when the count is read again.
    const AbstrUnit* domain = Domain("boHeld", 2);
    const AbstrUnit* metres = MetricUnit<Float64>("boHeldMetres", "m");
    const AbstrUnit* plain = DefaultUnit<Float64>();
    // Two operands in metres let "add" and "sub" pass on a unit that is counted. Those in the
    // default unit, below, cover the one that is not.
    AbstrDataItem* a = Attr<Float64>("boHeldA", domain, {3, 4}, metres);
    AbstrDataItem* b = Attr<Float64>("boHeldB", domain, {1, 2}, metres);
    AbstrDataItem* p = Attr<Float64>("boHeldP", domain, {6, 8});
    AbstrDataItem* q = Attr<Float64>("boHeldQ", domain, {2, 4});
    struct Case {
        const char* group;
        AbstrDataItem* left;
        AbstrDataItem* right;
        const AbstrUnit* unit;
        std::vector<Float64> values;
    };
    const Case cases[] = {
        {"add", a, b, metres, {4, 6}}, {"sub", a, b, metres, {2, 2}}, {"mul", p, q, plain, {12, 32}},
        {"div", p, q, plain, {3, 2}},  {"add", p, q, plain, {8, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        // Counted anew for each case, since the operands hold metres too and results of earlier
        // cases may still do so. Only the difference that this call makes is tested.
        const unsigned before = c.unit->GetRefCount();
        AbstrDataItem* result = CallData(c.group, {c.left, c.right});
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->GetAbstrValuesUnit(), c.unit);
        // A default unit lives as long as the process: data objects take no count of it.
        EXPECT_EQ(c.unit->GetRefCount(), before + (c.unit->IsLifelong() ? 0 : 1));
        // Reading the values comes after the count, so that the count shows what making the result
        // did and not what reading it may add.
        EXPECT_EQ(Values<Float64>(result), c.values);
    }
    AbstrDataItem* area = CallData("mul", {a, b});
    ASSERT_NE(area, nullptr);
    EXPECT_NE(area->GetAbstrValuesUnit(), metres);
    // Metres times metres is one base unit, m, to the second power, where metres and seconds would
    // be two.
    EXPECT_EQ(area->GetAbstrValuesUnit()->GetMetric()->GetBaseUnits().size(), 1u);
    // The new unit belongs to the result alone: a count above 1 would mean that a reference from
    // making it was left over.
    EXPECT_EQ(area->GetAbstrValuesUnit()->GetRefCount(), 1u);
    EXPECT_EQ(Values<Float64>(area), (std::vector<Float64>{3, 8}));
}
