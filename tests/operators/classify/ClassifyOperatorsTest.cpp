/*
 * Runs classify, rlookup and pcount on small attributes whose results can be worked out by hand,
 * and compares the whole result each time. The helpers of the fixture build units and attributes,
 * CallData runs the operator and Values reads the outcome back. Inputs use -9999 as the undefined
 * signed or floating value; in unsigned results undefined is all bits set, such as 255 for UInt8.
 * Arguments that an operator refuses are checked by the text of the error.
 */
#include "../lookup/LookupTestSupport.h"

#include <limits>

using namespace kel;
using kel::test::TextOf;

namespace {

class ClassifyOperatorsTest : public test::LookupTest {};

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

TEST_F(ClassifyOperatorsTest, ClassifyTakesTheGreatestBreakNotAboveInAnyOrderTheLastOfEqualBreaks) {
    const AbstrUnit* d = Domain("clD", 8);
    const Float64 nan = std::numeric_limits<Float64>::quiet_NaN();
    const AbstrDataItem* v = Attr<Float64>("clV", d, {-1, 0, 9, 10, 15, 1000, -9999, nan});
    const Unit<UInt8>* classes = RangeUnit<UInt8>("clC", {3, 7});
    // Breaks 20, 10, 0, 10 at the classes 3 .. 6: equal breaks give the higher class.
    const AbstrDataItem* breaks = Attr<Float64>("clB", classes, {20, 10, 0, 10});
    // The value 15 lies above the breaks 0 and 10; the greater is 10, held by classes 4 and 6, so
    // it gets 6. The value -1 is below every break and gets 255, as the undefined value does,
    // while a NaN value lands in class 3, that of the greatest break.
    EXPECT_EQ(Values<UInt8>(CallData("classify", {v, breaks})), (std::vector<UInt8>{255, 5, 5, 6, 6, 3, 255, 3}));
    // A NaN break takes no part; an undefined break is a low one.
    const AbstrDataItem* odd = Attr<Float64>("clOdd", classes, {nan, -9999, 5, 50});
    // The values -1 and 0 reach only the break -9999 and get its class 4, yet the value -9999
    // itself stays without a class.
    EXPECT_EQ(Values<UInt8>(CallData("classify", {v, odd})), (std::vector<UInt8>{4, 4, 5, 5, 5, 6, 255, 6}));
    // Packed classes: no class is all bits set.
    const AbstrDataItem* ints = Attr<Int32>("clInts", d, {-5, 0, 1, 2, 3, 7, -9999, 8});
    // In two bits, 3 is both the last class and the mark for no class: 7 and 8 get it from the
    // break 6, but -5 and -9999 because no break applies to them.
    EXPECT_EQ(Values<UInt2>(CallData("classify", {ints, Attr<Int32>("clB2", BitUnit<UInt2>("clU2"), {0, 2, 4, 6})})),
              (std::vector<UInt2>{3, 0, 0, 1, 1, 3, 3, 3}));
    // Without classes there are no breaks, so every value comes out undefined.
    EXPECT_EQ(
        Values<UInt8>(CallData("classify", {ints, Attr<Int32>("clNone", RangeUnit<UInt8>("clEmpty", {0, 0}), {})})),
        (std::vector<UInt8>(8, 255)));
}

TEST_F(ClassifyOperatorsTest, RLookupFindsTheEqualKeyWithTheLowestPosition) {
    const AbstrUnit* d = Domain("rlD", 6);
    const Unit<UInt32>* keysDomain = RangeUnit<UInt32>("rlK", {10, 14});
    const AbstrDataItem* keys = Attr<Int32>("rlKeys", keysDomain, {7, 3, 7, -9999});
    // Results are positions in the key domain, which starts at 10: the value 7 matches positions
    // 10 and 12 and gets 10. An undefined value finds nothing, although an undefined key is
    // present.
    EXPECT_EQ(Values<UInt32>(CallData("rlookup", {Attr<Int32>("rlV", d, {7, 5, 3, -9999, 8, 7}), keys})),
              (std::vector<UInt32>{10, 0xFFFFFFFF, 11, 0xFFFFFFFF, 0xFFFFFFFF, 10}));

    const AbstrDataItem* reals =
        Attr<Float32>("rlReals", keysDomain, {std::numeric_limits<Float32>::quiet_NaN(), -0.0f, 2, 2});
    // Zero matches a key of the other sign, but NaN does not match the NaN key at 10.
    EXPECT_EQ(
        Values<UInt32>(CallData(
            "rlookup",
            {Attr<Float32>("rlRV", d, {0, 2, std::numeric_limits<Float32>::quiet_NaN(), -0.0f, 1, -9999}), reals})),
        (std::vector<UInt32>{11, 12, 0xFFFFFFFF, 11, 0xFFFFFFFF, 0xFFFFFFFF}));

    const AbstrDataItem* texts =
        Attr<SharedStr>("rlTexts", RangeUnit<UInt32>("rlT", {0, 5}),
                        {SharedStr("Elm"), SharedStr::Undefined(), SharedStr("oak"), SharedStr("ELM"), SharedStr("")});
    const AbstrDataItem* names = Attr<SharedStr>(
        "rlNames", d,
        {SharedStr("OAK"), SharedStr("elm"), SharedStr("el"), SharedStr(""), SharedStr::Undefined(), SharedStr("ash")});
    // Texts match without regard to case but only as a whole: "elm" finds "Elm" at 0 before "ELM"
    // at 3, and "el" finds nothing.
    EXPECT_EQ(Values<UInt32>(CallData("rlookup", {names, texts})),
              (std::vector<UInt32>{2, 0, 0xFFFFFFFF, 4, 0xFFFFFFFF, 0xFFFFFFFF}));

    // A grid of keys: the match is its cell, a wide grid numbered with an unsigned width.
    const Unit<SPoint>* grid = RangeUnit<SPoint>("rlGrid", {{10, 20}, {12, 23}});
    const AbstrDataItem* cellKeys = Attr<UInt16>("rlCellKeys", grid, {0, 1, 2, 3, 4, 5});
    // The grid has 2 by 3 cells, numbered with the second coordinate running fastest. Key 5 is at
    // offset 1 * 3 + 2, which is cell (10 + 1, 20 + 2).
    EXPECT_EQ(Values<SPoint>(CallData("rlookup", {Attr<UInt16>("rlCellV", d, {5, 0, 9, 3, 0xFFFF, 4}), cellKeys})),
              (std::vector<SPoint>{{11, 22}, {10, 20}, {-9999, -9999}, {11, 20}, {-9999, -9999}, {11, 21}}));
}

TEST_F(ClassifyOperatorsTest, TiledValuesAndRefusedArguments) {
    test::MultiThreading threads(true);
    const SizeT n = 5000;
    // Tiles of 1024 split the 5000 values into four full tiles and a last one of 904.
    const AbstrUnit* tiled = Domain("rlTiled", n, 1024);
    std::vector<UInt32> v(n);
    std::vector<UInt32> expected(n);
    for (SizeT i = 0; i < n; ++i) {
        v[i] = (i * 37) % 300;
        // The keys are 0, 3, 6 up to 267, so a multiple of 3 is found at a third of its value: i =
        // 3 gives 111, at position 37. The value 270 is a multiple too, but lies past the last
        // key.
        expected[i] = v[i] % 3 == 0 && v[i] < 270 ? v[i] / 3 : 0xFFFFFFFF;
    }
    std::vector<UInt32> k(90);
    for (SizeT i = 0; i < 90; ++i)
        k[i] = 3 * i;
    const AbstrDataItem* keys = Attr<UInt32>("rlTiledKeys", Domain("rlTiledK", 90), k);
    EXPECT_EQ(Values<UInt32>(CallData("rlookup", {Attr<UInt32>("rlTiledV", tiled, v), keys})), expected);

    // Only the values may be tiled, as above; these ten keys lie in tiles of 4 and are refused.
    const AbstrDataItem* tiledKeys = Attr<UInt32>("rlTK", Domain("rlTKD", 10, 4), {1, 2, 3, 4, 5, 6, 7, 8, 9, 0});
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("rlookup", {Attr<UInt32>("rlTKV", Domain("rlTKVD", 2), {1, 2}), tiledKeys});
                         }),
                         "Operation does not support tiled data"));
    // Here the breaks lie over a grid, which classify does not accept as classes, whereas rlookup
    // takes keys over a grid.
    const AbstrDataItem* overGrid = Attr<UInt32>("clGridB", RangeUnit<SPoint>("clGrid", {{0, 0}, {1, 2}}), {1, 2});
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("classify", {Attr<UInt32>("clGridV", Domain("clGridD", 2), {1, 2}), overGrid});
                         }),
                         "Illegal Abstract"));
    // Values and breaks have the same value type, so only the metre and the second can cause the
    // refusal.
    const AbstrDataItem* meters = Attr<Float64>("clMeters", Domain("clMD", 2), {1, 2}, MetricUnit<Float64>("clM", "m"));
    const AbstrDataItem* seconds = Attr<Float64>("clSeconds", Domain("clSD", 1), {0}, MetricUnit<Float64>("clS", "s"));
    EXPECT_TRUE(Contains(TextOf([&] { Call("classify", {meters, seconds}); }), "incompatible Metrics"));
}

TEST_F(ClassifyOperatorsTest, PartialCountsLeaveOutWhatNamesNoPartAndWrapInNarrowCounts) {
    const AbstrUnit* d = Domain("pcD", 9, 4);
    const Unit<UInt32>* parts = RangeUnit<UInt32>("pcP", {100, 104});
    const AbstrDataItem* rel = Attr<UInt32>("pcRel", d, {100, 103, 103, 99, 104, 0xFFFFFFFF, 101, 103, 100}, parts);
    const AbstrDataItem* counts = CallData("pcount", {rel});
    // The range of parts is half open, so 99, 104 and the undefined value count nowhere, and the
    // counts add up to 6 of the 9 elements. Part 102 does not occur and still gets its zero.
    EXPECT_EQ(Values<UInt32>(counts), (std::vector<UInt32>{2, 1, 0, 3}));
    // The counts lie over the very unit that the values refer to, not over an equal copy of it.
    EXPECT_EQ(counts->GetAbstrDomainUnit(), parts);

    // Forty packed values of two bits take 80 bits, so the count has to go past one 64-bit word.
    const AbstrDataItem* bits = Attr<UInt2>("pcBits", Domain("pcBD", 40), std::vector<UInt2>(40, UInt2(2)));
    EXPECT_EQ(Values<UInt32>(CallData("pcount", {bits})), (std::vector<UInt32>{0, 0, 40, 0}));

    // Over a UInt8 domain the counts are UInt8: 255 values of one part read as the undefined count.
    const AbstrDataItem* many =
        Attr<Bool>("pcMany", RangeUnit<UInt8>("pcBytes", {0, 255}), std::vector<Bool>(255, Bool(1)));
    EXPECT_EQ(Values<UInt8>(CallData("pcount", {many})), (std::vector<UInt8>{0, 255}));
    const Unit<SPoint>* grid = RangeUnit<SPoint>("pcGrid", {{0, 0}, {2, 2}});
    const AbstrDataItem* cells =
        Attr<SPoint>("pcCells", Domain("pcCD", 5), {{1, 1}, {1, 1}, {-9999, -9999}, {0, 1}, {2, 0}}, grid);
    // The cells are in the order (0,0), (0,1), (1,0), (1,1). The cell (2,0) is outside the
    // half-open range and is left out, like the undefined point.
    EXPECT_EQ(Values<UInt32>(CallData("pcount", {cells})), (std::vector<UInt32>{0, 1, 0, 2}));

    const Unit<UInt32>* none = UnitWithoutTiles<UInt32>("pcNone", {0, 3});
    // With nothing to count, the result still has a zero for each of the four parts.
    EXPECT_EQ(Values<UInt32>(CallData("pcount", {Attr<UInt32>("pcNoneRel", none, {}, parts)})),
              (std::vector<UInt32>(4, 0)));
}

} // namespace
