/*
 * Checks the operators that order elements by their values (index, direct_index, subindex) and
 * those that turn a relation round (invert, invertAll). Small cases have results worked out by
 * hand; the large invert cases compute theirs with a plain serial loop and compare tiled, threaded
 * and reused-buffer runs against it. In the ordering tests equal values keep the order of their
 * elements, and in the inverting tests the last element that names a value wins. Refused domains
 * and types are recognised by a fragment of the error text.
 */
#include "LookupTestSupport.h"

#include "core/platform/Memory.h"

#include <algorithm>
#include <cstring>

using namespace kel;
using kel::test::TextOf;

namespace {

class IndexOperatorsTest : public test::LookupTest {};

// Serves both as an undefined input that names nothing and as the expected output where no element
// is found.
constexpr UInt32 undef32 = 0xFFFFFFFF;

// Matching only a fragment leaves the tests independent of the rest of the message.
bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

TEST_F(IndexOperatorsTest, IndexNamesElementsAndDirectIndexPositions) {
    const Unit<UInt32>* d = RangeUnit<UInt32>("ixD", {10, 14});
    const AbstrDataItem* v = Attr<Int32>("ixV", d, {5, 3, 5, 1});
    const AbstrDataItem* index = CallData("index", {v});
    // Sorted by value, the positions are 3 (1), 1 (3), then 0 and 2 (both 5, in their own order).
    // index adds the lower bound 10, so position 3 becomes 13.
    EXPECT_EQ(Values<UInt32>(index), (std::vector<UInt32>{13, 11, 10, 12}));
    EXPECT_EQ(index->GetAbstrValuesUnit(), d);
    const AbstrDataItem* direct = CallData("direct_index", {v});
    EXPECT_EQ(Values<UInt32>(direct), (std::vector<UInt32>{3, 1, 0, 2}));
    // For a UInt32 domain the values unit stays d, although the positions count from 0 and not
    // from 10.
    EXPECT_EQ(direct->GetAbstrValuesUnit(), d);

    const Unit<UInt8>* bytes = RangeUnit<UInt8>("ixBytes", {0, 4});
    const AbstrDataItem* bv = Attr<Float64>("ixBV", bytes, {5, 3, 5, -9999});
    // The lowest value, -9999, is at element 3, which therefore comes first.
    EXPECT_EQ(Values<UInt8>(CallData("index", {bv})), (std::vector<UInt8>{3, 1, 0, 2}));
    const AbstrDataItem* bdirect = CallData("direct_index", {bv});
    // A UInt8 domain does not lend its unit to direct_index: the positions come in the default
    // UInt32 unit.
    EXPECT_EQ(bdirect->GetAbstrValuesUnit(), DefaultUnit<UInt32>());

    const Unit<SPoint>* grid = RangeUnit<SPoint>("ixGrid", {{0, 0}, {2, 3}});
    const AbstrDataItem* gv = Attr<Int32>("ixGV", grid, {9, 8, 7, 6, 5, 4});
    // Values fall row by row, so the order is the grid reversed: 4 lies at position 5, which is
    // cell {1, 2}.
    EXPECT_EQ(Values<SPoint>(CallData("index", {gv})),
              (std::vector<SPoint>{{1, 2}, {1, 1}, {1, 0}, {0, 2}, {0, 1}, {0, 0}}));
    EXPECT_EQ(Values<UInt32>(CallData("direct_index", {gv})), (std::vector<UInt32>{5, 4, 3, 2, 1, 0}));

    const Unit<Bool>* b = BitUnit<Bool>("ixBool");
    EXPECT_EQ(Values<Bool>(CallData("index", {Attr<UInt8>("ixBoolV", b, {7, 3})})), (std::vector<Bool>{1, 0}));
    // On a tie element 0 stays before element 1.
    EXPECT_EQ(Values<Bool>(CallData("index", {Attr<UInt8>("ixBoolW", b, {3, 3})})), (std::vector<Bool>{0, 1}));

    const AbstrDataItem* packed = Attr<UInt2>("ixPacked", Domain("ixPD", 5), {3, 1, 0, 1, 2});
    EXPECT_EQ(Values<UInt32>(CallData("index", {packed})), (std::vector<UInt32>{2, 1, 3, 4, 0}));
    EXPECT_TRUE(Values<UInt32>(CallData("index", {Attr<Float32>("ixEmpty", Domain("ixED", 0), {})})).empty());
}

// Each kind of domain names its elements in its own terms, and each kind of value orders by its own rules.
TEST_F(IndexOperatorsTest, EveryDomainKindAndValueKindOrders) {
    const AbstrUnit* three = Domain("ixThree", 3);
    const AbstrDataItem* texts = Attr<SharedStr>("ixTexts", three, {SharedStr("b"), SharedStr("A"), SharedStr("a")});
    EXPECT_EQ(Values<UInt32>(CallData("index", {texts})), (std::vector<UInt32>{1, 2, 0}));
    const AbstrDataItem* bytes = Attr<UInt8>("ixBytesLast", three, {255, 4, 2});
    // 255 counts as the largest value and goes last, unlike -9999 in a Float64 attribute, which
    // goes first.
    EXPECT_EQ(Values<UInt32>(CallData("index", {bytes})), (std::vector<UInt32>{2, 1, 0}));

    const Unit<UInt16>* shorts = RangeUnit<UInt16>("ixShorts", {100, 104});
    const AbstrDataItem* flags = Attr<Bool>("ixFlags", shorts, {1, 0, 1, 0});
    // Both zeros come before both ones, and each pair keeps its order: 101, 103, then 100, 102.
    EXPECT_EQ(Values<UInt16>(CallData("index", {flags})), (std::vector<UInt16>{101, 103, 100, 102}));
    EXPECT_EQ(Values<UInt32>(CallData("direct_index", {flags})), (std::vector<UInt32>{1, 3, 0, 2}));

    const Unit<UInt4>* nibbles = BitUnit<UInt4>("ixNibbles");
    // 7 and 16 share no factor, so i * 7 % 16 takes each value from 0 to 15 once. The element at
    // place i of the order must then hold exactly the value i, which the loop below checks without
    // a written-out permutation.
    std::vector<Float64> sixteen;
    for (int i = 0; i != 16; ++i)
        sixteen.push_back(double((i * 7) % 16));
    const AbstrDataItem* nv = Attr<Float64>("ixNibbleV", nibbles, sixteen);
    const std::vector<UInt4> order = Values<UInt4>(CallData("index", {nv}));
    ASSERT_EQ(order.size(), 16u);
    for (int i = 0; i != 16; ++i)
        EXPECT_EQ(sixteen[std::size_t(UInt32(order[std::size_t(i)]))], double(i)) << i;

    const Unit<WPoint>* wgrid = RangeUnit<WPoint>("ixWGrid", {{1, 1}, {3, 3}});
    const AbstrDataItem* wv = Attr<UInt2>("ixWV", wgrid, {3, 0, 2, 0});
    // The cells hold {1, 1} = 3, {1, 2} = 0, {2, 1} = 2 and {2, 2} = 0. The two zeros come first,
    // in row order.
    EXPECT_EQ(Values<WPoint>(CallData("index", {wv})), (std::vector<WPoint>{{1, 2}, {2, 2}, {2, 1}, {1, 1}}));

    const Unit<UInt64>* wide = RangeUnit<UInt64>("ixWide", {0, 3});
    const AbstrDataItem* widev = Attr<Float64>("ixWideV", wide, {3, 1, 2});
    // index would have to name UInt64 elements and refuses the domain; direct_index only gives
    // UInt32 positions, so it still works on the same data.
    EXPECT_TRUE(Contains(TextOf([&] { Call("index", {widev}); }), "Illegal Abstract"));
    EXPECT_EQ(Values<UInt32>(CallData("direct_index", {widev})), (std::vector<UInt32>{1, 2, 0}));
}

TEST_F(IndexOperatorsTest, IndexRefusesTiledDataAndDomainsThatCannotBeIndexed) {
    const AbstrUnit* tiled = Domain("ixTiled", 10, 4);
    const AbstrDataItem* tv = Attr<UInt32>("ixTV", tiled, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0});
    EXPECT_TRUE(Contains(TextOf([&] { Call("index", {tv}); }), "Operation does not support tiled data"));
    const AbstrDataItem* fv = Attr<UInt8>("ixFV", RangeUnit<IPoint>("ixIPointDomain", {{0, 0}, {1, 3}}), {2, 1, 0});
    EXPECT_TRUE(Contains(TextOf([&] { Call("index", {fv}); }), "Illegal Abstract"));
    // The IPoint domain that index refuses is no obstacle to direct_index, which never writes an
    // IPoint.
    EXPECT_EQ(Values<UInt32>(CallData("direct_index", {fv})), (std::vector<UInt32>{2, 1, 0}));
}

TEST_F(IndexOperatorsTest, SubIndexSortsRunsOfAdjacentKeysByTheValuesOfTheirElements) {
    // Keys belong to places in the index, but values are read at the element the index names.
    // Places 0 and 1 share key 5 and name elements 2 and 0, whose values in sxV are 2 and 1, so
    // they swap. Element 1 is alone under key 3 and stays last.
    const Unit<UInt32>* d = RangeUnit<UInt32>("sxD", {0, 3});
    const AbstrDataItem* index = Attr<UInt32>("sxIndex", d, {2, 0, 1}, d);
    const AbstrDataItem* keys = Attr<UInt32>("sxKeys", d, {5, 5, 3});
    EXPECT_EQ(Values<UInt32>(CallData("subindex", {index, keys, Attr<Int32>("sxV", d, {1, 3, 2})})),
              (std::vector<UInt32>{0, 2, 1}));
    EXPECT_EQ(Values<UInt32>(CallData("subindex", {index, keys, Attr<Int32>("sxW", d, {3, 3, 1})})),
              (std::vector<UInt32>{2, 0, 1}));
    // Undefined keys equal each other and form one run, so all three elements are sorted together:
    // -9999, 0, 0.5.
    EXPECT_EQ(Values<UInt32>(CallData("subindex", {index, Attr<UInt32>("sxAll", d, {undef32, undef32, undef32}),
                                                   Attr<Float32>("sxF", d, {0.5f, -9999, 0})})),
              (std::vector<UInt32>{1, 2, 0}));

    // Over a UInt16 range from 10: an undefined and an outside element go last in their run and become undefined.
    const Unit<UInt16>* s = RangeUnit<UInt16>("sxS", {10, 15});
    const AbstrDataItem* sIndex = Attr<UInt16>("sxSIndex", s, {25, 14, 0xFFFF, 12, 11}, s);
    const AbstrDataItem* sKeys = Attr<UInt32>("sxSKeys", s, {1, 1, 1, 1, 2});
    const AbstrDataItem* texts =
        Attr<SharedStr>("sxSV", s, {SharedStr("e"), SharedStr("D"), SharedStr("c"), SharedStr("b"), SharedStr("a")});
    // In the run of key 1, element 14 reads "a" and 12 reads "c", so 14 leads. Element 11 has key
    // 2 and stays behind the undefined ones, because nothing moves across runs.
    EXPECT_EQ(Values<UInt16>(CallData("subindex", {sIndex, sKeys, texts})),
              (std::vector<UInt16>{14, 12, 0xFFFF, 0xFFFF, 11}));

    const Unit<SPoint>* g = RangeUnit<SPoint>("sxG", {{0, 0}, {1, 3}});
    const AbstrDataItem* gIndex = Attr<SPoint>("sxGIndex", g, {{0, 0}, {0, 2}, {5, 5}}, g);
    // {0, 2} reads 0 and goes before {0, 0}, which reads 1; {5, 5} lies outside the grid.
    EXPECT_EQ(Values<SPoint>(CallData(
                  "subindex", {gIndex, Attr<UInt32>("sxGKeys", g, {4, 4, 4}), Attr<Bool>("sxGV", g, {1, 1, 0})})),
              (std::vector<SPoint>{{0, 2}, {0, 0}, {-9999, -9999}}));

    // The keys have three elements like the index, but over another domain; an equal count is not
    // enough.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("subindex", {index, Attr<UInt32>("sxOther", Domain("sxOD", 3), {1, 1, 1}),
                                               Attr<Int32>("sxOV", d, {1, 2, 3})});
                         }),
                         "Domain"));
}

TEST_F(IndexOperatorsTest, InvertWithThreadsKeepsTheLastOfManyTilesAndOfOneLargeTile) {
    // Enough targets for several bands: elements in tiles, or in one tile longer than the stretch that the workers
    // share at a time, many of which name a value named a few hundred thousand elements before, some none. The
    // values lie in one tile, or in tiles of unequal size that the elements of a block reach at random.
    constexpr UInt32 n = 2500000, values = 1200000;
    // Elements 300007 apart name the same value unless one of them is made undefined or out of
    // range: 1 and 300008 both name 7919. At most 300007 of the 1200000 values can be named, so
    // many must come out undefined.
    std::vector<UInt32> rel(n);
    for (UInt32 i = 0; i < n; ++i)
        rel[i] = i % 97 == 0 ? undef32 : i % 89 == 0 ? values + 5 : UInt32((UInt64(i % 300007) * 7919) % values);
    std::vector<UInt32> expected(values, undef32), next(n, undef32);
    for (UInt32 i = 0; i < n; ++i)
        if (rel[i] < values) {
            // The earlier holder has to be saved in next before the following line overwrites it.
            // Afterwards expected holds the last element per value, and next links each element to
            // the one before it.
            next[i] = expected[rel[i]];
            expected[rel[i]] = i;
        }
    ASSERT_NE(std::count(expected.begin(), expected.end(), undef32), 0);
    const Unit<UInt32>* valueUnits[] = {
        RangeUnit<UInt32>("ivManyP", {0, values}),
        RangeUnit<UInt32>("ivManyPT", {0, values}, {{0, 500000}, {500000, 1100000}, {1100000, values}})};
    for (const Unit<UInt32>* p : valueUnits)
        for (const auto& [name, tileSize] :
             {std::pair("ivManyTiles", SizeT(100000)), std::pair("ivOneTile", SizeT(0))}) {
            // The tile count of the values unit goes into the name, because both units run through
            // the same two tile layouts and the items need names of their own.
            const std::string prefix = name + std::to_string(p->GetNrTiles());
            const AbstrUnit* d = Domain((prefix + "D").c_str(), n, tileSize);
            const AbstrDataItem* r = Attr<UInt32>((prefix + "Rel").c_str(), d, rel, p);
            for (bool threads : {false, true}) {
                // The mode lives until the end of the loop body, so it covers both operators and
                // the reading of their results.
                const test::MultiThreading mode(threads);
                EXPECT_EQ(Values<UInt32>(CallData("invert", {r})), expected) << prefix << " threads " << threads;
                AbstrDataItem* all = CallData("invertAll", {r});
                EXPECT_EQ(Values<UInt32>(all), expected) << prefix << " threads " << threads;
                EXPECT_EQ(Values<UInt32>(static_cast<const AbstrDataItem*>(all->GetItem(TokenID("Next")))), next)
                    << prefix << " threads " << threads;
            }
        }
}

TEST_F(IndexOperatorsTest, InvertAndInvertAllOverwriteStaleStorageWhole) {
    // Large buffers given back lately, holding no undefined value, are taken again for the result and Next, which
    // are written whole: every value that no element names, and the first element of each chain, still come out
    // undefined.
    constexpr UInt32 n = 900000, values = 1000000;
    // The product must be 64 bits wide: 899999 * 7919 exceeds the UInt32 range. Taking it modulo
    // values / 2 leaves the whole upper half of the values without any element, so a large stretch
    // of the result depends on undefined being written.
    std::vector<UInt32> rel(n);
    for (UInt32 i = 0; i < n; ++i)
        rel[i] = i % 7 == 0 ? undef32 : i % 11 == 0 ? values + i : UInt32((UInt64(i) * 7919) % (values / 2));
    std::vector<UInt32> expected(values, undef32), next(n, undef32);
    for (UInt32 i = 0; i < n; ++i)
        if (rel[i] < values) {
            next[i] = expected[rel[i]];
            expected[rel[i]] = i;
        }
    const AbstrDataItem* r =
        Attr<UInt32>("ivStaleRel", Domain("ivStaleD", n), rel, RangeUnit<UInt32>("ivStaleP", {0, values}));
    const std::size_t resultBytes = values * sizeof(UInt32), nextBytes = n * sizeof(UInt32);
    const test::MultiThreading mode(false); // a result that workers fill in bands is not declared written whole
    const std::size_t limit = GetMaxKeptLargeBufferBytes();
    // The checks for zero kept bytes below hold only if nothing from earlier work is still kept.
    // The limit therefore goes to zero first, and then up to just the room for the two stale
    // buffers.
    SetMaxKeptLargeBufferBytes(0);
    SetMaxKeptLargeBufferBytes(resultBytes + nextBytes);
    // Four bytes of 0x5A make a UInt32 that is neither undefined nor an element of the domain, so
    // any place the operator fails to write shows up in the comparison.
    auto leaveStale = [](std::size_t bytes) {
        void* stale = AllocateLargeBuffer(bytes);
        std::memset(stale, 0x5A, bytes);
        FreeLargeBuffer(stale, bytes);
    };
    leaveStale(resultBytes);
    EXPECT_EQ(Values<UInt32>(CallData("invert", {r})), expected);
    EXPECT_EQ(GetKeptLargeBufferBytes(), 0u); // the result took the stale buffer
    // The sizes match what invertAll needs: 4000000 bytes for the result and 3600000 for Next.
    // Zero kept bytes after the call means that both were taken.
    leaveStale(resultBytes);
    leaveStale(nextBytes);
    AbstrDataItem* all = CallData("invertAll", {r});
    EXPECT_EQ(GetKeptLargeBufferBytes(), 0u);
    EXPECT_EQ(Values<UInt32>(all), expected);
    EXPECT_EQ(Values<UInt32>(static_cast<const AbstrDataItem*>(all->GetItem(TokenID("Next")))), next);
    // The limit outlives the test. No ASSERT stands between saving and restoring it, so a failed
    // comparison does not skip this line.
    SetMaxKeptLargeBufferBytes(limit);
}

TEST_F(IndexOperatorsTest, InvertKeepsTheLastAndInvertAllChainsTheOthers) {
    const Unit<UInt32>* d = RangeUnit<UInt32>("ivD", {0, 7});
    const Unit<UInt32>* p = RangeUnit<UInt32>("ivP", {0, 3});
    const AbstrDataItem* rel = Attr<UInt32>("ivRel", d, {2, 0, 2, undef32, 2, 0, 9}, p);
    // Value 0 is named by 1 and 5, value 2 by 0, 2 and 4, value 1 by none. The undefined element 3
    // and element 6, whose 9 lies outside, are passed over.
    EXPECT_EQ(Values<UInt32>(CallData("invert", {rel})), (std::vector<UInt32>{5, undef32, 4}));
    AbstrDataItem* all = CallData("invertAll", {rel});
    EXPECT_EQ(Values<UInt32>(all), (std::vector<UInt32>{5, undef32, 4}));
    const auto* next = static_cast<const AbstrDataItem*>(all->GetItem(TokenID("Next")));
    ASSERT_NE(next, nullptr);
    // Starting at the result for value 2, the chain runs 4, 2, 0 and ends in undefined; for value
    // 0 it runs 5, 1. Elements 3 and 6 belong to no chain and are undefined too.
    EXPECT_EQ(Values<UInt32>(next), (std::vector<UInt32>{undef32, undef32, 0, undef32, 2, 1, undef32}));

    const Unit<UInt32>* five = RangeUnit<UInt32>("ivFive", {0, 5});
    AbstrDataItem* bools = CallData("invertAll", {Attr<Bool>("ivBools", five, {1, 0, 1, 1, 0})});
    // A Bool relation gives two results, one chain for each bit: 4, 1 for zero and 3, 2, 0 for
    // one.
    EXPECT_EQ(Values<UInt32>(bools), (std::vector<UInt32>{4, 3}));
    EXPECT_EQ(Values<UInt32>(static_cast<const AbstrDataItem*>(bools->GetItem(TokenID("Next")))),
              (std::vector<UInt32>{undef32, undef32, 0, 2, 1}));

    // Grid tiles on both sides: an SPoint domain in two tiles points into a WPoint unit in two tiles.
    const Unit<SPoint>* cells =
        RangeUnit<SPoint>("ivCells", {{10, 20}, {12, 23}}, {{{10, 20}, {11, 23}}, {{11, 20}, {12, 23}}});
    const Unit<WPoint>* targets =
        RangeUnit<WPoint>("ivTargets", {{0, 0}, {1, 4}}, {{{0, 0}, {1, 2}}, {{0, 2}, {1, 4}}});
    const AbstrDataItem* to =
        Attr<WPoint>("ivTo", cells, {{0, 3}, {0, 0}, {7, 7}, {0, 3}, {0xFFFF, 0xFFFF}, {0, 1}}, targets);
    // Targets {0, 0} and {0, 1} lie in the first tile, {0, 2} and {0, 3} in the second. Both {10,
    // 20} and {11, 20} name {0, 3}, and the one in the later domain tile wins; nothing names {0,
    // 2}.
    EXPECT_EQ(Values<SPoint>(CallData("invert", {to})),
              (std::vector<SPoint>{{10, 21}, {11, 22}, {-9999, -9999}, {11, 20}}));

    // invert has to write elements of the domain, and it refuses a packed UInt2 domain even though
    // the relation itself is UInt32.
    const AbstrDataItem* overBits = Attr<UInt32>("ivOverBits", BitUnit<UInt2>("ivU2"), {0, 1, 2, 0}, p);
    EXPECT_TRUE(Contains(TextOf([&] { Call("invert", {overBits}); }), "Illegal Abstract"));
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("invert", {Attr<Int32>("ivSigned", d, {0, 1, 2, 3, 4, 5, 6})});
                         }),
                         "Cannot find operator"));
}

TEST_F(IndexOperatorsTest, InvertOverAResultWithoutTilesLeavesNextUndefined) {
    const Unit<UInt32>* d = RangeUnit<UInt32>("ivND", {0, 3});
    const Unit<UInt32>* none = UnitWithoutTiles<UInt32>("ivNone", {0, 3});
    AbstrDataItem* all = CallData("invertAll", {Attr<UInt32>("ivNRel", d, {0, 1, 2}, none)});
    EXPECT_TRUE(Values<UInt32>(all).empty());
    // Next follows the domain of the relation and not the empty result, so it still has three
    // elements, each undefined because no tile holds the value it names.
    EXPECT_EQ(Values<UInt32>(static_cast<const AbstrDataItem*>(all->GetItem(TokenID("Next")))),
              (std::vector<UInt32>(3, undef32)));
}

} // namespace
