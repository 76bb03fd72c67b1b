/*
 * Runs the "lookup" operator on an index attribute and a values attribute and compares the result
 * with values worked out in the test. Each index element names an element of the values' domain;
 * the operator has to find the tile that holds it and the place within that tile. An index that is
 * undefined, outside the range or in no tile gives the undefined value of the result type, or 0
 * for packed types, which have none. Further tests change tiles, threads and reused memory, none
 * of which may change the values, and check which arguments are refused and in what order the
 * operators are listed.
 */
#include "LookupTestSupport.h"
#include "support/MultiThreading.h"

#include "core/platform/Memory.h"
#include "operators/lookup/IndexPositions.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace kel;
using kel::test::TextOf;

namespace {

class LookupOperatorTest : public test::LookupTest {};

// Stands for the undefined value in the UInt32 indices below; it is also larger than the upper
// bound of every UInt32 range used here.
constexpr UInt32 undef32 = 0xFFFFFFFF;

// Looks for a fragment of an error message, so that the tests don't depend on its full wording.
bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

TEST_F(LookupOperatorTest, GathersThroughTheRangeOfTheValuesDomainForEveryKindOfValue) {
    const AbstrUnit* d = Domain("lkD", 6);
    // An index value is not a position: with this range, 102 names position 102 - 100 = 2.
    const Unit<UInt32>* p = RangeUnit<UInt32>("lkP", {100, 104});
    // in range, the lower bound, the upper bound (outside), undefined, below the range, the last element
    const AbstrDataItem* rel = Attr<UInt32>("lkRel", d, {102, 100, 104, undef32, 99, 103}, p);

    // The first -9999 is the stored value at position 2, passed on as it is; the three in the
    // middle come from indices that name nothing.
    EXPECT_EQ(Values<Float64>(CallData("lookup", {rel, Attr<Float64>("lkF", p, {0.5, 1.5, -9999, 3.5})})),
              (std::vector<Float64>{-9999, 0.5, -9999, -9999, -9999, 3.5}));
    EXPECT_EQ(Values<Int8>(CallData("lookup", {rel, Attr<Int8>("lkI8", p, {1, 2, 3, 4})})),
              (std::vector<Int8>{3, 1, -128, -128, -128, 4}));
    // Bool has no undefined value, so a missing element reads as 0. All stored values are 1, which
    // means that each 0 in the result comes from a missing element.
    EXPECT_EQ(Values<Bool>(CallData("lookup", {rel, Attr<Bool>("lkB", p, {1, 1, 1, 1})})),
              (std::vector<Bool>{1, 1, 0, 0, 0, 1}));
    EXPECT_EQ(Values<SPoint>(CallData("lookup", {rel, Attr<SPoint>("lkSP", p, {{1, 2}, {3, 4}, {5, 6}, {7, 8}})})),
              (std::vector<SPoint>{{5, 6}, {1, 2}, {-9999, -9999}, {-9999, -9999}, {-9999, -9999}, {7, 8}}));
    // The empty string and the undefined string must stay apart in the result: 101 gives "", while
    // 102, which holds the undefined string, and 104, which is outside, both give "<null>".
    const AbstrDataItem* towns =
        Attr<SharedStr>("lkS", p, {SharedStr("Cork"), SharedStr(""), SharedStr::Undefined(), SharedStr("Derry")});
    EXPECT_EQ(Texts(CallData("lookup", {Attr<UInt32>("lkRel2", d, {0 + 100, 101, 102, 104, 103, 100}, p), towns})),
              (std::vector<std::string>{"Cork", "", "<null>", "<null>", "Derry", "Cork"}));
}

TEST_F(LookupOperatorTest, PackedResultsWriteWholeWordsAndKeepTheirTail) {
    // 70 elements span three words of a UInt2 result; every value is 3 except where nothing is found.
    const SizeT n = 70;
    const AbstrUnit* d = Domain("lkPackD", n);
    const Unit<UInt32>* p = RangeUnit<UInt32>("lkPackP", {0, 2});
    std::vector<UInt32> rel(n);
    std::vector<UInt2> expected(n);
    for (SizeT i = 0; i < n; ++i) {
        rel[i] = i % 3 == 0 ? undef32 : i % 2;
        // No stored value is 0, so a 0 can only mean that nothing was found. Near the end, i = 67
        // gives 3, 68 gives 1 and 69, a multiple of 3, gives 0.
        expected[i] = i % 3 == 0 ? 0 : (i % 2 ? 3 : 1);
    }
    const AbstrDataItem* result =
        CallData("lookup", {Attr<UInt32>("lkPackRel", d, rel, p), Attr<UInt2>("lkPackV", p, {1, 3})});
    EXPECT_EQ(Values<UInt2>(result), expected);
}

TEST_F(LookupOperatorTest, PackedAndPointIndicesNameTheirElements) {
    const AbstrUnit* d = Domain("lkPtD", 6);
    // No range is set here: the two possible values of a Bool are the elements, 0 naming -7 and 1
    // naming 70.
    const Unit<Bool>* b = BitUnit<Bool>("lkBits");
    EXPECT_EQ(Values<Int32>(CallData(
                  "lookup", {Attr<Bool>("lkBRel", d, {1, 0, 1, 1, 0, 0}, b), Attr<Int32>("lkBV", b, {-7, 70})})),
              (std::vector<Int32>{70, -7, 70, 70, -7, -7}));

    // A grid that covers the undefined point: that point still names no cell.
    const Unit<SPoint>* g = RangeUnit<SPoint>("lkGrid", {{-10000, -10000}, {-9998, -9997}});
    const AbstrDataItem* cells = Attr<SPoint>(
        "lkCellRel", d,
        {{-10000, -10000}, {-9999, -9998}, {-9999, -9999}, {-9998, -10000}, {-10000, -9997}, {-9999, -10000}}, g);
    const AbstrDataItem* values = Attr<UInt16>("lkCellV", g, {10, 11, 12, 13, 14, 15});
    // The grid has 2 rows of 3 cells, so {-9999, -9998} is cell 1 * 3 + 2 = 5 and gives 15.
    // {-9999, -9999} would be cell 4, yet it counts as undefined, and 14 never appears. The next
    // two points lie on the upper bound of a row or a column, which is outside.
    EXPECT_EQ(Values<UInt16>(CallData("lookup", {cells, values})),
              (std::vector<UInt16>{10, 15, 0xFFFF, 0xFFFF, 0xFFFF, 13}));
}

TEST_F(LookupOperatorTest, FindsTheTileOfEveryIndexWhateverTheTilesOfEitherSide) {
    // Stays in force until the end of the test, so all the cases below run with threads.
    test::MultiThreading threads(true);
    const SizeT n = 3000, m = 1000;
    std::vector<UInt32> rel(n);
    std::vector<Float32> values(m);
    for (SizeT i = 0; i < m; ++i)
        values[i] = Float32(i) / 4;
    std::vector<Float32> expected(n);
    for (SizeT i = 0; i < n; ++i) {
        // Jumps about between the tiles: i = 1 gives 219, whose value is 54.75, and i = 5 gives
        // 1095, past the last element, so -9999 is expected.
        rel[i] = (i * 7919) % 1100; // beyond the end for some
        expected[i] = rel[i] < m ? values[rel[i]] : -9999;
    }
    struct Case {
        const char* name;
        std::vector<Range<UInt32>> tiles; // none: cut into tiles of 128
    };
    // The layouts differ in how a tile can be found: equal sizes, uneven ones with a tile of a
    // single element, equal sizes with a short last tile, tiles listed in descending order, and
    // one tile for everything.
    const std::vector<Case> cases = {
        {"lkTEqual", {}},
        {"lkTUneven", {{0, 10}, {10, 400}, {400, 401}, {401, 1000}}},
        {"lkTHundreds", {{0, 300}, {300, 600}, {600, 900}, {900, 1000}}},
        {"lkTDescending", {{500, 1000}, {0, 500}}},
        {"lkTSingle", {{0, 1000}}},
    };
    // Index tiles of one block and less, and an untiled index of several blocks and a short last one.
    const AbstrUnit* tiledIndex = Domain("lkTD", n, 512);
    const AbstrUnit* wholeIndex = Domain("lkWD", n);
    for (const Case& c : cases) {
        const AbstrUnit* p = c.tiles.empty() ? Domain(c.name, m, 128) : RangeUnit<UInt32>(c.name, {0, m}, c.tiles);
        // Attr takes its values in storage order, tile after tile, which need not be the order of
        // the elements. With lkTDescending the first tile starts at element 500, so tiled[0] is
        // values[500].
        std::vector<Float32> tiled(m);
        // the values in the order of the tiles' elements
        SizeT next = 0;
        for (tile_id t = 0; t < p->GetNrTiles(); ++t) {
            const Range<UInt32> r = static_cast<const Unit<UInt32>*>(p)->GetRange(t);
            for (UInt32 v = r.first; v < r.second; ++v)
                tiled[next++] = values[v];
        }
        const std::string valName = std::string(c.name) + "V";
        const AbstrDataItem* valuesItem = Attr<Float32>(valName.c_str(), p, tiled);
        // The same values are read through both index layouts, and the expected result is the same
        // for both.
        for (const AbstrUnit* d : {tiledIndex, wholeIndex}) {
            const std::string relName = std::string(c.name) + (d == wholeIndex ? "WholeRel" : "Rel");
            const AbstrDataItem* result = CallData("lookup", {Attr<UInt32>(relName.c_str(), d, rel, p), valuesItem});
            EXPECT_EQ(Values<Float32>(result), expected) << relName;
        }
    }
}

// Values read at random from many tiles are copied into one buffer first, which goes back to the kept large buffers
// when the lookup ends; values read in their order, too few index elements and tiles with a gap are read in place.
// Either way every value is the one of its element, also beyond the end and in the gap.
TEST_F(LookupOperatorTest, ValuesReadAtRandomFromManyTilesAreJoinedFirstAndGiveTheSameValues) {
    // Must stay large enough for the joined copy to be a large buffer, because the check at the
    // end counts only those.
    const SizeT m = 700000; // 2.8 MB of Float32, in tiles of 64 Ki elements unless the case says otherwise
    const SizeT many = 800000, few = 1000;
    struct Case {
        const char* name;
        std::vector<Range<UInt32>> tiles;
        bool inOrder;
        SizeT n;
        bool joined;
    };
    // Only the last field says whether a joined copy is expected. The two joined cases have many
    // indices in random order and tiles without a gap; each other case fails just one of these
    // conditions.
    const std::vector<Case> cases = {
        {"lkJoinEqual", {}, false, many, true},
        {"lkJoinUneven", {{0, 100000}, {100000, 350000}, {350000, 700000}}, false, many, true},
        {"lkJoinGap", {{0, 300000}, {300000, 600000}, {650000, 700000}}, false, many, false},
        {"lkJoinInOrder", {}, true, many, false},
        {"lkJoinFew", {}, false, few, false},
    };
    for (const Case& c : cases) {
        test::ForSerialAndThreaded(c.name, [&](bool threads) {
            // The body runs once without and once with threads, and the suffix gives each run
            // items of its own.
            const std::string name = std::string(c.name) + (threads ? "T" : "S");
            const auto* p = static_cast<const Unit<UInt32>*>(
                c.tiles.empty() ? Domain(name.c_str(), m, 65536)
                                : RangeUnit<UInt32>(name.c_str(), {0, UInt32(m)}, c.tiles));
            std::vector<Float32> stored;
            // Elements in the gap from 600000 to 650000 belong to no tile and keep this undefined
            // value, while stored gets no entry for them at all.
            std::vector<Float32> byElement(m, -9999);
            for (tile_id t = 0; t < p->GetNrTiles(); ++t) {
                const Range<UInt32> r = p->GetRange(t);
                for (UInt32 v = r.first; v < r.second; ++v)
                    stored.push_back(byElement[v] = Float32(v) / 8);
            }
            std::vector<UInt32> rel(c.n);
            std::vector<Float32> expected(c.n);
            for (SizeT i = 0; i < c.n; ++i) {
                // Every 13th index is undefined. The ordered case counts up and starts again at 0
                // after m elements; the random one multiplies in 64 bits so that the product
                // doesn't wrap, and its modulus reaches 5000 past the end to include indices that
                // name nothing.
                rel[i] = i % 13 == 0 ? undef32
                         : c.inOrder ? UInt32(i % m)
                                     : UInt32((UInt64(i) * 2654435761u) % (m + 5000));
                expected[i] = rel[i] < m ? byElement[rel[i]] : -9999;
            }
            const AbstrDataItem* values = Attr<Float32>((name + "V").c_str(), p, stored);
            const AbstrDataItem* index =
                Attr<UInt32>((name + "Rel").c_str(), Domain((name + "D").c_str(), c.n), rel, p);
            const std::size_t keep = GetMaxKeptLargeBufferBytes();
            // A limit of 0 drops the large buffers kept from earlier work, and the next line
            // restores the old limit. Without this the count after the lookup would include
            // buffers that this lookup never used.
            SetMaxKeptLargeBufferBytes(0);
            SetMaxKeptLargeBufferBytes(keep);
            const AbstrDataItem* result = CallData("lookup", {index, values});
            EXPECT_EQ(Values<Float32>(result), expected);
            // A joined copy of 700000 Float32 values leaves 2800000 bytes among the kept buffers;
            // a lookup that reads in place leaves none.
            EXPECT_EQ(GetKeptLargeBufferBytes(), c.joined ? m * sizeof(Float32) : 0);
        });
    }
}

TEST_F(LookupOperatorTest, OverlappingTilesGiveTheLastAndGridTilesTheirOwnCells) {
    const AbstrUnit* d = Domain("lkOvD", 3);
    // Elements 4 and 5 lie in both tiles and are stored twice, so the ten elements need twelve
    // values.
    const Unit<UInt32>* p = RangeUnit<UInt32>("lkOvP", {0, 10}, {{0, 6}, {4, 10}});
    std::vector<Int16> v(12);
    // An element e holds e in the first tile and 100 + e in the second. Element 5 is therefore
    // stored as 5 and as 105, and the result shows that the later tile wins.
    for (SizeT i = 0; i < 12; ++i)
        v[i] = Int16(i < 6 ? i : 100 + (i - 6) + 4);
    EXPECT_EQ(Values<Int16>(CallData("lookup", {Attr<UInt32>("lkOvRel", d, {1, 5, 9}, p), Attr<Int16>("lkOvV", p, v)})),
              (std::vector<Int16>{1, 105, 109}));

    // A 2 x 4 grid in two tiles of 2 x 2; cell (r, c) holds 10 r + c.
    const Unit<WPoint>* g = RangeUnit<WPoint>("lkWG", {{0, 0}, {2, 4}}, {{{0, 0}, {2, 2}}, {{0, 2}, {2, 4}}});
    const AbstrDataItem* cells = Attr<WPoint>("lkWGRel", d, {{1, 3}, {0, 1}, {2, 0}}, g);
    // The values are listed tile by tile, each tile row by row: the first has columns 0 and 1 of
    // both rows, the second columns 2 and 3. Cell (1, 3) is thus the last value, 13.
    const AbstrDataItem* gv = Attr<UInt8>("lkWGV", g, {0, 1, 10, 11, 2, 3, 12, 13});
    EXPECT_EQ(Values<UInt8>(CallData("lookup", {cells, gv})), (std::vector<UInt8>{13, 1, 255}));
}

TEST_F(LookupOperatorTest, AValuesDomainWithoutTilesGivesUndefinedValues) {
    const AbstrUnit* d = Domain("lkSmD", 4);
    // The indices 1 to 4 lie inside the range, but with no tile to hold them there is nothing to
    // read, so the range alone must not decide whether an element exists.
    const Unit<UInt32>* none = UnitWithoutTiles<UInt32>("lkNone", {0, 100});
    EXPECT_EQ(none->GetNrTiles(), 0u);
    EXPECT_EQ(Values<Float64>(CallData(
                  "lookup", {Attr<UInt32>("lkNoneRel", d, {1, 2, 3, 4}, none), Attr<Float64>("lkNoneV", none, {})})),
              (std::vector<Float64>(4, -9999)));
}

TEST_F(LookupOperatorTest, TakesTheDefaultUnitAsIndexAndRefusesWhatDoesNotFit) {
    const AbstrUnit* d = Domain("lkErrD", 2);
    const AbstrUnit* p = Domain("lkErrP", 2);
    const AbstrUnit* q = Domain("lkErrQ", 2);
    const AbstrDataItem* v = Attr<Float32>("lkErrV", p, {1.5f, 2.5f});
    // An index attribute made without a values unit has the default unit and is accepted for any
    // domain of the same type, here p.
    EXPECT_EQ(Values<Float32>(CallData("lookup", {Attr<UInt32>("lkErrDefault", d, {1, 0}), v})),
              (std::vector<Float32>{2.5f, 1.5f}));
    // p and q both have two elements, but they are different units, and equal size is not enough.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("lookup", {Attr<UInt32>("lkErrToQ", d, {0, 1}, q), v});
                         }),
                         "Domain unification"));
    // Int32 is not among the index types, so the call already fails in the search for an operator.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("lookup", {Attr<Int32>("lkErrSigned", d, {0, 1}), v});
                         }),
                         "Cannot find operator"));
    // A UInt8 index over a UInt16 domain.
    const AbstrUnit* small = RangeUnit<UInt16>("lkErrU16", {0, 2});
    EXPECT_TRUE(
        Contains(TextOf([&] {
                     Call("lookup", {Attr<UInt8>("lkErrU8", d, {0, 1}), Attr<Float32>("lkErrV16", small, {1, 2})});
                 }),
                 "Domain"));
}

TEST_F(LookupOperatorTest, PolygonsGiveArcsAndResultsDoNotDependOnThreads) {
    const AbstrUnit* d = Domain("lkPolyD", 2);
    const AbstrUnit* p = Domain("lkPolyP", 2);
    const AbstrDataItem* rel = Attr<UInt32>("lkPolyRel", d, {1, 0}, p);
    // This item gets no data: only the composition of the result is asked for, so the call below
    // must not calculate anything.
    const AbstrDataItem* poly = CreateDataItem(m_Root.get(), TokenID("lkPolyV"), p, DefaultUnit<DPoint>(), VC_Polygon);
    EXPECT_EQ(static_cast<AbstrDataItem*>(Call("lookup", {rel, poly}, false))->GetValueComposition(), VC_Sequence);

    const SizeT n = 200000;
    // 200000 elements in tiles of 30000 make seven tiles, the last with 20000. The unit is both
    // the domain and the target of the index, so index and values have the same tiles.
    const AbstrUnit* big = Domain("lkMtD", n, 30000);
    std::vector<UInt32> r(n);
    std::vector<Int64> v(n);
    for (SizeT i = 0; i < n; ++i) {
        // The modulus keeps each index inside the domain while neighbouring elements read from
        // distant tiles.
        r[i] = (i * 48271u) % n;
        v[i] = Int64(i) * 3 - 7;
    }
    const AbstrDataItem* rel2 = Attr<UInt32>("lkMtRel", big, r, big);
    const AbstrDataItem* values = Attr<Int64>("lkMtV", big, v);
    std::vector<Int64> serial, parallel;
    {
        // Each setting lives in its own block, so the first has ended before the second starts.
        test::MultiThreading off(false);
        serial = Values<Int64>(CallData("lookup", {rel2, values}));
    }
    {
        test::MultiThreading on(true);
        parallel = Values<Int64>(CallData("lookup", {rel2, values}));
    }
    EXPECT_EQ(serial, parallel);
    // Equal results could still be wrong in the same way, so one element is checked against the
    // input: r[5] is 41355 and its value 41355 * 3 - 7 = 124058.
    EXPECT_EQ(serial[5], v[r[5]]);
}

TEST_F(LookupOperatorTest, TheGroupListsTheConversionsInFrontOfTheLookupsByValueTypeThenIndexType) {
    // Follows the links of the group from its first member, which gives the order in which the
    // group holds its operators.
    std::vector<const Operator*> listed;
    for (const Operator* o = AbstrOperGroup::FindName(TokenID("lookup"))->GetFirstMember(); o;
         o = o->GetNextGroupMember())
        listed.push_back(o);
    // The conversions take a unit first, the lookups an index attribute.
    const auto isData = [](const Operator* o) { return o->GetArgClass(0)->IsDataObjType(); };
    const auto firstLookup = std::find_if(listed.begin(), listed.end(), isData);
    // There must be at least one conversion in front; the next check then makes sure that none
    // follows after the first lookup.
    ASSERT_NE(firstLookup, listed.begin());
    EXPECT_TRUE(std::all_of(firstLookup, listed.end(), isData));

    std::vector<std::string> expected;
    // The nested loops spell out the expected order: all index types for UInt8 values, then all
    // for UInt16, and so on. A change to the order or number of value types in the operators must
    // be repeated in this list.
    ForEachType(type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4, Float32,
                          Float64, SharedStr, SPoint, IPoint, WPoint, UPoint, DPoint, FPoint, FPolygon, DPolygon>{},
                [&]<typename V>(type_tag<V>) {
                    const std::string values(DataArray<V>::GetStaticClass()->GetName());
                    ForEachType(IndexTypes{}, [&]<typename I>(type_tag<I>) {
                        expected.push_back(values + "(" + DataArray<I>::GetStaticClass()->GetName() + ", " + values +
                                           ")");
                    });
                });
    std::vector<std::string> lookups;
    for (auto o = firstLookup; o != listed.end(); ++o)
        lookups.push_back(std::string((*o)->GetResultClass()->GetName()) + "(" + (*o)->GetArgClass(0)->GetName() +
                          ", " + (*o)->GetArgClass(1)->GetName() + ")");
    // Compares names of the form result(index, values), so a missing, extra or misplaced operator
    // shows up by its types. It also fails if the group has no lookups, which the check with
    // all_of would let through.
    EXPECT_EQ(lookups, expected);
}

// A lookup writes every value of its result, so the result's storage is not cleared first and may be a buffer given
// back lately: whatever such a buffer held, every value read back is the one looked up, also where nothing is
// found, on the heap's small buffers, on a large one and on tiles made at their first lock.
TEST_F(LookupOperatorTest, ResultsInBuffersThatHeldOtherValuesHoldOnlyWhatIsLookedUp) {
    struct Case {
        const char* name;
        SizeT n;
        SizeT tileSize;
    };
    // The stored values are all defined, so each -9999 in the result comes from an index that
    // names nothing.
    const Unit<UInt32>* p = RangeUnit<UInt32>("lkStaleP", {100, 104});
    const AbstrDataItem* values = Attr<Float64>("lkStaleV", p, {0.5, 1.5, 2.5, 3.5});
    for (const Case& c :
         {Case{"lkStaleSmall", 100, 0}, Case{"lkStaleLarge", 600000, 0}, Case{"lkStaleTiles", 1200000, 600000}}) {
        SCOPED_TRACE(c.name);
        std::vector<UInt32> rel(c.n);
        std::vector<Float64> expected(c.n);
        for (SizeT i = 0; i < c.n; ++i) {
            // Both ways of finding nothing occur: undefined, and 104, the excluded upper bound.
            // The test for 7 comes first, so i = 77 is undefined. Otherwise i = 5 gives 101 and
            // the value 1.5.
            rel[i] = i % 7 == 0 ? undef32 : i % 11 == 0 ? 104 : 100 + i % 4;
            expected[i] = i % 7 == 0 || i % 11 == 0 ? -9999 : 0.5 + i % 4;
        }
        const AbstrDataItem* index =
            Attr<UInt32>((std::string(c.name) + "Rel").c_str(), Domain(c.name, c.n, c.tileSize), rel, p);
        // Buffers of the size of a result tile, one for each tile, full of another value, given back just before.
        const SizeT tileCount = c.tileSize ? c.tileSize : c.n;
        const std::size_t bytes = std::size_t(tileCount) * sizeof(Float64);
        const bool large = bytes >= c_LargeBufferSize;
        // One buffer for an untiled result and two for lkStaleTiles, where 1200000 elements make
        // two tiles of 4800000 bytes each.
        std::vector<void*> stale(c.n / tileCount);
        // All buffers are taken before the first is given back; freeing each at once could hand
        // out the same memory again and leave only one filled buffer.
        for (void*& buffer : stale) {
            buffer = large ? AllocateLargeBufferForOverwrite(bytes) : AllocateSmallBuffer(bytes);
            // 42 is not among the expected values, so an element that the lookup fails to write
            // shows up in the comparison.
            std::fill_n(static_cast<Float64*>(buffer), tileCount, 42.0);
        }
        for (void* buffer : stale) {
            if (large)
                FreeLargeBuffer(buffer, bytes);
            else
                FreeSmallBuffer(buffer, bytes);
        }
        // Read after the buffers are given back and before the lookup, so that the difference
        // below is what the lookup took.
        const std::size_t kept = GetKeptLargeBufferBytes();
        const AbstrDataItem* result = CallData("lookup", {index, values});
        if (large) { // the result took them
            // For lkStaleTiles the kept bytes must drop by 2 * 4800000. This proves that the
            // result really lies in the buffers filled with 42, without which the comparison of
            // the values would show little.
            EXPECT_EQ(GetKeptLargeBufferBytes(), kept - stale.size() * bytes);
        }
        EXPECT_EQ(Values<Float64>(result), expected);
    }
}

} // namespace
