// "iif" and "rgb" through their groups: one values on any side, packed and variable-size values, units, domains
// and tiles; and the constants "const", "true", "false" and "pi".
#include "operators/OperatorTestSupport.h"

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace kel::test {
namespace {

// Finds the fragment anywhere, so a test can name the telling part of an error message and leave
// out what surrounds it.
bool Contains(const std::string& text, const char* fragment) {
    return text.find(fragment) != std::string::npos;
}

// Lets a test write its condition as {1, 0, 0, 1}; a Bool is made from a UInt8, hence the double
// conversion.
std::vector<Bool> Conditions(std::initializer_list<int> bits) {
    std::vector<Bool> result;
    for (int b : bits)
        result.push_back(Bool(UInt8(b)));
    return result;
}

// Fixture that generates the names of its items, so operands can be made inside a call without
// inventing a name for each.
class TernaryOperatorsTest : public OperatorTest {
protected:
    // The counter is static and runs on from test to test: ter1, ter2 and so on. Two calls within
    // one expression may run in either order, which does no harm, as the names need only differ.
    const char* Name() {
        static int counter = 0;
        return m_Names.emplace_back("ter" + std::to_string(++counter)).c_str();
    }
    AbstrDataItem* Condition(const AbstrUnit* domain, std::initializer_list<int> bits) {
        return Attr<Bool>(Name(), domain, Conditions(bits));
    }
    // Keeps the texts behind the pointers that Name gives out. Appending to a deque leaves its
    // elements where they are; a vector would move them as it grows, and earlier pointers would
    // dangle.
    std::deque<std::string> m_Names;
};

TEST_F(TernaryOperatorsTest, IifSelectsPerElementAndTakesOneValuesOnEverySide) {
    const AbstrUnit* domain = Domain(Name(), 4);
    // Elements 0 and 3 take the second argument, 1 and 2 the third. The -9999 of b at 1 and of a
    // at 3 are therefore selected, while the 40 of b at 3 is passed over.
    AbstrDataItem* c = Condition(domain, {1, 0, 0, 1});
    AbstrDataItem* a = Attr<Int32>(Name(), domain, {1, 2, 3, -9999});
    AbstrDataItem* b = Attr<Int32>(Name(), domain, {10, -9999, 30, 40});
    AbstrDataItem* seven = Param<Int32>(Name(), 7);
    AbstrDataItem* eight = Param<Int32>(Name(), 8);
    // Undefined values are copied where they are selected and do not matter where they are not.
    EXPECT_EQ(Values<Int32>(CallData("iif", {c, a, b})), (std::vector<Int32>{1, -9999, 30, -9999}));
    // Both values are single here, so the four elements of the result come from the domain of the
    // condition.
    EXPECT_EQ(Values<Int32>(CallData("iif", {c, seven, eight})), (std::vector<Int32>{7, 8, 8, 7}));
    EXPECT_EQ(Values<Int32>(CallData("iif", {c, a, eight})), (std::vector<Int32>{1, 8, 8, -9999}));
    EXPECT_EQ(Values<Int32>(CallData("iif", {c, seven, b})), (std::vector<Int32>{7, -9999, 30, 7}));
    AbstrDataItem* yes = Param<Bool>(Name(), Bool(1));
    AbstrDataItem* no = Param<Bool>(Name(), Bool(0));
    // A single condition can select a single value and still give an attribute: 7 is chosen for
    // the whole result, and b, which is not selected, supplies the domain of four elements.
    AbstrDataItem* fromTrue = CallData("iif", {yes, seven, b});
    EXPECT_EQ(fromTrue->GetAbstrDomainUnit(), domain);
    EXPECT_EQ(Values<Int32>(fromTrue), (std::vector<Int32>(4, 7)));
    EXPECT_EQ(Values<Int32>(CallData("iif", {no, a, eight})), (std::vector<Int32>(4, 8)));
    EXPECT_EQ(Values<Int32>(CallData("iif", {no, a, b})), (std::vector<Int32>{10, -9999, 30, 40}));
    // With one value on all three sides no argument brings a domain, so the result is a parameter
    // over Void.
    AbstrDataItem* single = CallData("iif", {no, seven, eight});
    EXPECT_EQ(single->GetAbstrDomainUnit(), DefaultUnit<Void>());
    EXPECT_EQ(Values<Int32>(single), (std::vector<Int32>{8}));
}

TEST_F(TernaryOperatorsTest, IifCopiesFloatsAndPackedValuesAsTheyAre) {
    const AbstrUnit* domain = Domain(Name(), 3);
    const Float64 nan = std::numeric_limits<Float64>::quiet_NaN();
    // The condition picks NaN and -0.0 from the first values and -9999 from the second. NaN
    // differs from itself and -0.0 equals 0.0, so plain equality could not show that these were
    // copied unchanged; isnan and signbit do.
    AbstrDataItem* c = Condition(domain, {1, 1, 0});
    const std::vector<Float64> picked = Values<Float64>(CallData(
        "iif", {c, Attr<Float64>(Name(), domain, {nan, -0.0, 1}), Attr<Float64>(Name(), domain, {1, 2, -9999})}));
    EXPECT_TRUE(std::isnan(picked[0]));
    EXPECT_TRUE(std::signbit(picked[1]));
    EXPECT_EQ(picked[2], -9999);
    // For UInt8 the undefined value is 255; it is selected once from each side and comes through
    // from both.
    EXPECT_EQ(Values<UInt8>(CallData(
                  "iif", {c, Attr<UInt8>(Name(), domain, {255, 1, 2}), Attr<UInt8>(Name(), domain, {3, 4, 255})})),
              (std::vector<UInt8>{255, 1, 255}));
    EXPECT_EQ(Values<DPoint>(CallData(
                  "iif", {c, Param<DPoint>(Name(), DPoint(1, 2)), Param<DPoint>(Name(), DPoint(-9999, -9999))})),
              (std::vector<DPoint>{{1, 2}, {1, 2}, {-9999, -9999}}));

    // Packed results over two words: every element lands in its own field.
    const AbstrUnit* wide = Domain(Name(), 33);
    // Thirty-three conditions of one bit are one more than 32 bits hold, and 33 values of four
    // bits take 132 bits, so both the operands and the result run past a word boundary.
    std::vector<Bool> bits(33);
    std::vector<UInt4> low(33), high(33), expected(33);
    // low and high add up to 15, an odd number, so they differ at every element and a wrong pick
    // shows. At 18 the condition holds and low gives 18 % 16 = 2; at 19 it does not and high gives
    // 15 - 3 = 12.
    for (SizeT i = 0; i < 33; ++i) {
        bits[i] = Bool(UInt8(i % 3 == 0));
        low[i] = UInt4(UInt8(i % 16));
        high[i] = UInt4(UInt8(15 - i % 16));
        expected[i] = i % 3 == 0 ? low[i] : high[i];
    }
    AbstrDataItem* wideCondition = Attr<Bool>(Name(), wide, bits);
    EXPECT_EQ(Values<UInt4>(
                  CallData("iif", {wideCondition, Attr<UInt4>(Name(), wide, low), Attr<UInt4>(Name(), wide, high)})),
              expected);
    // Selecting false where the condition holds and true elsewhere gives the negated condition,
    // which is why element i is expected to be i % 3 != 0.
    AbstrDataItem* picks = CallData("iif", {wideCondition, Param<Bool>(Name(), Bool(0)), Param<Bool>(Name(), Bool(1))});
    const std::vector<Bool> picked2 = Values<Bool>(picks);
    for (SizeT i = 0; i < 33; ++i)
        EXPECT_EQ(UInt8(picked2[i]), UInt8(i % 3 != 0)) << i;
}

TEST_F(TernaryOperatorsTest, IifOfTextsCopiesUndefinedAndEmptyTexts) {
    const AbstrUnit* domain = Domain(Name(), 4);
    AbstrDataItem* c = Condition(domain, {1, 0, 1, 0});
    AbstrDataItem* texts =
        Attr<SharedStr>(Name(), domain, {SharedStr::Undefined(), SharedStr("b"), SharedStr(""), SharedStr("d")});
    AbstrDataItem* other = TextParam(Name(), "other");
    // The test helper reads an undefined text as the null text; IsNull below tells them apart.
    EXPECT_EQ(Values<SharedStr>(CallData("iif", {c, texts, other})),
              (std::vector<SharedStr>{SharedStr(), SharedStr("other"), SharedStr(""), SharedStr("other")}));
    // With the sides swapped, the undefined text at 0 and the empty one at 2 are not selected and
    // leave no trace in the result.
    const std::vector<SharedStr> picked = Values<SharedStr>(CallData("iif", {c, other, texts}));
    EXPECT_EQ(picked, (std::vector<SharedStr>{SharedStr("other"), SharedStr("b"), SharedStr("other"), SharedStr("d")}));
    // IsNull works on the stored result, not on what the helper read. It is 1 for the undefined
    // text at 0 and 0 for the empty text at 2, though both were selected from texts.
    const std::vector<Bool> nulls = Values<Bool>(CallData("IsNull", {CallData("iif", {c, texts, other})}));
    EXPECT_EQ(std::vector<UInt8>(nulls.begin(), nulls.end()), (std::vector<UInt8>{1, 0, 0, 0}));
}

TEST_F(TernaryOperatorsTest, IifOfPointSequencesGivesArcs) {
    const AbstrUnit* domain = Domain(Name(), 3);
    // Makes an operand with two points per element: the first coordinate tells the operand (1 or
    // 2), the second the element (i and i + 10). A point from a wrong side or a wrong element can
    // thus be recognised. The write is committed before the item is handed out.
    auto shapes = [&](bool first) {
        AbstrDataItem* item = CreateDataItem(m_Root.get(), TokenID(Name()), domain, DefaultUnit<DPoint>(), VC_Polygon);
        DataWriteLock lock(item, DwlType::NewPrimaryData);
        auto& tile = debug_valcast<DPolygon>(lock.operator->())->GetDataWrite();
        for (SizeT i = 0; i < 3; ++i) {
            tile[i].push_back(DPoint(first ? 1 : 2, i));
            tile[i].push_back(DPoint(first ? 1 : 2, i + 10));
        }
        lock.Commit();
        return item;
    };
    AbstrDataItem* result = CallData("iif", {Condition(domain, {0, 1, 0}), shapes(true), shapes(false)});
    // The operands were made as polygons, but the selected result is declared a plain sequence of
    // points.
    EXPECT_EQ(result->GetValueComposition(), VC_Sequence);
    std::vector<DPolygon> values;
    // The lock is held while the loop copies each sequence into a vector of its own.
    DataReadLock lock(result, true);
    for (const auto& shape : debug_valcast<DPolygon>(result->GetRefObj())->GetDataRead())
        values.push_back(shape.AsSeqVector());
    ASSERT_EQ(values.size(), 3u);
    // Only element 1 has a true condition, so elements 0 and 2 start with the coordinate 2 of the
    // second operand.
    EXPECT_EQ(values[0], (DPolygon{{2, 0}, {2, 10}}));
    EXPECT_EQ(values[1], (DPolygon{{1, 1}, {1, 11}}));
    EXPECT_EQ(values[2], (DPolygon{{2, 2}, {2, 12}}));
}

TEST_F(TernaryOperatorsTest, IifTakesTheUnitThatBringsAMetricAndRefusesTwoDifferentMetrics) {
    const AbstrUnit* domain = Domain(Name(), 1);
    AbstrDataItem* c = Condition(domain, {1});
    const AbstrUnit* metres = MetricUnit<Float64>(Name(), "m");
    const AbstrUnit* seconds = MetricUnit<Float64>(Name(), "s");
    AbstrDataItem* length = Attr<Float64>(Name(), domain, {1}, metres);
    AbstrDataItem* plain = Attr<Float64>(Name(), domain, {2});
    // Taken after length was made, so the hold of that attribute is already in the count. The two
    // results that follow must still be alive when the count is compared.
    const unsigned held = metres->GetRefCount();
    EXPECT_EQ(CallData("iif", {c, length, plain})->GetAbstrValuesUnit(), metres);
    EXPECT_EQ(CallData("iif", {c, plain, length})->GetAbstrValuesUnit(), metres);
    EXPECT_EQ(metres->GetRefCount(), held + 2); // each result holds the argument's unit once
    // The numbers in the message count the condition as arg1, so the two values are arg2 and arg3.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("iif", {c, length, Attr<Float64>(Name(), domain, {3}, seconds)});
                         }),
                         "Arguments must have compatible units, but arg2 has Metric m and arg3 has Metric s"));
    // Float64 and Float32 values do not mix: no member of the group takes them together, so the
    // call fails on the search for an operator and not on units.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("iif", {c, length, Attr<Float32>(Name(), domain, {3})});
                         }),
                         "Cannot find operator"));
    // A domain of one element is not Void: plain is an attribute there and is not spread over the
    // two elements of the other domain.
    AbstrDataItem* elsewhere = Attr<Float64>(Name(), Domain(Name(), 2), {1, 2});
    EXPECT_TRUE(Contains(TextOf([&] { Call("iif", {c, plain, elsewhere}); }), "Domain unification of"));
}

TEST_F(TernaryOperatorsTest, IifOverTilesIsTheSameWithAndWithoutThreads) {
    const SizeT n = 1000;
    // Tiles of 96 split the 1000 elements into ten full tiles and a last one of 40. As 96 is no
    // multiple of 5, the pattern of the condition starts at another phase in the next tile, so a
    // condition taken from a neighbouring tile would give wrong values.
    const AbstrUnit* domain = Domain(Name(), n, 96);
    std::vector<Bool> bits(n);
    std::vector<Float32> a(n), b(n), expected(n);
    for (SizeT i = 0; i < n; ++i) {
        bits[i] = Bool(UInt8(i % 5 < 2));
        a[i] = Float32(i);
        b[i] = -Float32(i);
        expected[i] = i % 5 < 2 ? a[i] : b[i];
    }
    AbstrDataItem* c = Attr<Bool>(Name(), domain, bits);
    AbstrDataItem* x = Attr<Float32>(Name(), domain, a);
    AbstrDataItem* y = Attr<Float32>(Name(), domain, b);
    for (bool threads : {false, true}) {
        MultiThreading mode(threads);
        EXPECT_EQ(Values<Float32>(CallData("iif", {c, x, y})), expected) << threads;
        // Element 999 has 999 % 5 = 4 and takes the single value; it is the last of the short
        // tile, so the value must reach that far.
        EXPECT_EQ(Values<Float32>(CallData("iif", {c, x, Param<Float32>(Name(), 0.5f)}))[n - 1], 0.5f);
    }
    // A domain without elements is no error: the result is made, has not failed and holds nothing.
    const AbstrUnit* empty = Domain(Name(), 0);
    AbstrDataItem* none =
        CallData("iif", {Attr<Bool>(Name(), empty, {}), Attr<Float32>(Name(), empty, {}), Param<Float32>(Name(), 1)});
    EXPECT_FALSE(none->WasFailed());
    EXPECT_TRUE(Values<Float32>(none).empty());
}

TEST_F(TernaryOperatorsTest, RgbTakesTheLowByteOfEachChannelAndUndefinedChannelsGiveUndefined) {
    // All three channels share the type T, so each call tests one member of the group. The
    // parameters give a single colour, read at index 0.
    auto colour = [&]<typename T>(T r, T g, T b) {
        return Values<UInt32>(CallData("rgb", {Param<T>(Name(), r), Param<T>(Name(), g), Param<T>(Name(), b)}))[0];
    };
    // Red is the lowest byte, then green, then blue: 10, 20 and 30 give 0x1E140A.
    const UInt32 expected = 10 + 20 * 256 + 30 * 65536;
    EXPECT_EQ(colour(UInt8(10), UInt8(20), UInt8(30)), expected);
    EXPECT_EQ(colour(UInt16(10), UInt16(20), UInt16(30)), expected);
    EXPECT_EQ(colour(UInt32(10), UInt32(20), UInt32(30)), expected);
    EXPECT_EQ(colour(UInt64(10), UInt64(20), UInt64(30)), expected);
    EXPECT_EQ(colour(Int8(10), Int8(20), Int8(30)), expected);
    EXPECT_EQ(colour(Int16(10), Int16(20), Int16(30)), expected);
    EXPECT_EQ(colour(Int32(10), Int32(20), Int32(30)), expected);
    EXPECT_EQ(colour(Int64(10), Int64(20), Int64(30)), expected);
    // 255 is an ordinary number in UInt32, unlike the UInt8 255 further down, which is undefined.
    EXPECT_EQ(colour(UInt32(255), UInt32(128), UInt32(0)), 255u + 128 * 256);
    // 300 is 256 + 44, so 44 is left in each byte and nothing carries into the next channel.
    EXPECT_EQ(colour(Int16(300), Int16(300), Int16(300)), 44u + 44 * 256 + 44 * 65536);
    // -1 is a defined Int32 whose low byte is 255.
    EXPECT_EQ(colour(Int32(-1), Int32(0), Int32(0)), 255u);
    // One undefined channel is enough, whichever it is: red, green and blue take their turn in
    // these three calls, each with the undefined value of its own type.
    EXPECT_EQ(colour(UInt8(255), UInt8(0), UInt8(0)), 0xFFFFFFFFu);
    EXPECT_EQ(colour(Int8(1), Int8(-128), Int8(0)), 0xFFFFFFFFu);
    EXPECT_EQ(colour(Int64(1), Int64(2), Int64(-9999)), 0xFFFFFFFFu);

    const AbstrUnit* domain = Domain(Name(), 3);
    AbstrDataItem* red = Attr<Int32>(Name(), domain, {1, -9999, 300});
    AbstrDataItem* result = CallData("rgb", {red, Param<Int32>(Name(), 2), Param<Int32>(Name(), 3)});
    EXPECT_EQ(result->GetAbstrValuesUnit(), DefaultUnit<UInt32>());
    // Element 0 combines 1, 2 and 3; element 2 has 300 for red, whose low byte is 44 or 0x2C. The
    // undefined red at 1 leaves its neighbours alone.
    EXPECT_EQ(Values<UInt32>(result), (std::vector<UInt32>{0x030201, 0xFFFFFFFF, 0x03022C}));
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("rgb", {red, red, Attr<Float32>(Name(), domain, {1, 2, 3})});
                         }),
                         "Cannot find operator"));
}

TEST_F(TernaryOperatorsTest, ConstSpreadsTheParameterOverTheTilesOfTheUnit) {
    const AbstrUnit* domain = Domain(Name(), 10, 4);
    // Ten elements in tiles of 4 make tiles of 4, 4 and 2; the checks below rely on a domain with
    // a short last tile.
    ASSERT_EQ(domain->GetNrTiles(), 3u);
    const AbstrUnit* metres = MetricUnit<Float64>(Name(), "m");
    // The two arguments each give one unit: the parameter its values unit, the second argument the
    // domain.
    AbstrDataItem* spread = CallData("const", {Param<Float64>(Name(), 2.5, metres), domain});
    EXPECT_EQ(spread->GetAbstrDomainUnit(), domain);
    EXPECT_EQ(spread->GetAbstrValuesUnit(), metres);
    EXPECT_EQ(Values<Float64>(spread), (std::vector<Float64>(10, 2.5)));
    // An undefined parameter is spread like another value and does not make the result fail.
    EXPECT_EQ(Values<Int32>(CallData("const", {Param<Int32>(Name(), -9999), domain})), (std::vector<Int32>(10, -9999)));
    EXPECT_EQ(Values<UInt4>(CallData("const", {Param<UInt4>(Name(), UInt4(9)), domain})),
              (std::vector<UInt4>(10, UInt4(9))));
    EXPECT_EQ(Values<UInt2>(CallData("const", {Param<UInt2>(Name(), UInt2(3)), domain})),
              (std::vector<UInt2>(10, UInt2(3))));
    EXPECT_EQ(Values<IPoint>(CallData("const", {Param<IPoint>(Name(), IPoint(1, -2)), domain})),
              (std::vector<IPoint>(10, IPoint(1, -2))));
    EXPECT_EQ(Values<SharedStr>(CallData("const", {TextParam(Name(), "abc"), domain})),
              (std::vector<SharedStr>(10, SharedStr("abc"))));

    const AbstrUnit* forty = Domain(Name(), 40);
    // Forty bits do not fit in 32, so the single Bool has to be repeated in every bit position and
    // beyond the first word.
    AbstrDataItem* truths = CallData("const", {Param<Bool>(Name(), Bool(1)), forty});
    EXPECT_EQ(Values<Bool>(truths), (std::vector<Bool>(40, Bool(1))));
    const AbstrUnit* empty = Domain(Name(), 0);
    AbstrDataItem* none = CallData("const", {Param<Float32>(Name(), 1), empty});
    EXPECT_FALSE(none->WasFailed());
    EXPECT_TRUE(Values<Float32>(none).empty());
}

TEST_F(TernaryOperatorsTest, ConstRefusesAnAttributeAndCalculatesIntoTheItemItMadeBefore) {
    const AbstrUnit* domain = Domain(Name(), 3);
    // The attribute is refused even though its domain is the very unit over which the result would
    // be spread.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("const", {Attr<Int32>(Name(), domain, {1, 2, 3}), domain});
                         }),
                         "Should have a void domain"));
    TreeItemDualRef holder;
    AbstrDataItem* seven = Param<Int32>(Name(), 7);
    CallInto(holder, "const", {seven, domain}, false);
    TreeItem* made = holder.GetOld();
    ASSERT_TRUE(made);
    // The second call must fill the item left in holder by the first one. A new item would leave
    // those that already refer to made without the calculated data.
    CallInto(holder, "const", {seven, domain}, true);
    EXPECT_EQ(holder.GetOld(), made);
    EXPECT_EQ(Values<Int32>(static_cast<AbstrDataItem*>(made)), (std::vector<Int32>(3, 7)));
}

TEST_F(TernaryOperatorsTest, TrueFalseAndPiAreParametersOfTheDefaultUnits) {
    struct Case {
        const char* group;
        Float64 value;
        const AbstrUnit* unit;
    };
    // Reading through GetValueAsFloat64 lets one loop check both Bool constants and pi.
    for (const Case& c : {Case{"true", 1, DefaultUnit<Bool>()}, Case{"false", 0, DefaultUnit<Bool>()},
                          Case{"pi", std::numbers::pi, DefaultUnit<Float64>()}}) {
        AbstrDataItem* item = CallData(c.group, {});
        EXPECT_EQ(item->GetAbstrDomainUnit(), DefaultUnit<Void>()) << c.group;
        EXPECT_EQ(item->GetAbstrValuesUnit(), c.unit) << c.group;
        DataReadLock lock(item, true);
        EXPECT_EQ(item->GetRefObj()->GetValueAsFloat64(0), c.value) << c.group;
    }
    // Pins pi to the last bit of its Float64 form, which the comparison with the library constant
    // above then passes on to the operator.
    EXPECT_EQ(std::bit_cast<UInt64>(std::numbers::pi), 0x400921FB54442D18u);
}

} // namespace
} // namespace kel::test
