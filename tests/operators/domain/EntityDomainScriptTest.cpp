// An entity domain of each value type, from a script: the values of a data block over it, its `id`, a `subset`
// and a `unique` of it with an `rlookup` back into it, an `invert` into it and a sum per partition over it, written
// to a dBase table and read back. The unsigned types of 8, 16 and 32 bits serve all of these, also over a range
// that does not start at 0; a UInt64 domain counts and holds a data block but numbers no index; the signed
// integers have a range and no elements at all.
#include "support/MultiThreading.h"
#include "support/ScriptModel.h"

#include "tree/api/Tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using namespace kel::test;
using testing::HasSubstr;

namespace {

/// The values that an item of a script is to have after its update.
struct Expected {
    const char* path;
    std::vector<double> values;
};

/// Updates each item of the list and compares its values.
void ExpectValues(ScriptModel& script, std::initializer_list<Expected> expected) {
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.path);
        EXPECT_EQ(script.Update(e.path), "");
        EXPECT_EQ(script.Values(e.path), e.values) << script.TakeErrors();
    }
}

constexpr double c_Undefined = -9999;

/// The model over the domain D, declared as `domain`, whose element 0 has the value `first`; subset and unique
/// make units of `counted`, the type that counts D's elements. Zone puts the elements 0, 1 and 2 in partitions 1,
/// 0 and 1 and element 3 in partition 2.
std::string Model(const std::string& type, const std::string& counted, const std::string& domain, int first) {
    const auto value = [first](int element) { return std::to_string(first + element); };
    return "unit<" + type + "> D: " + domain +
           ";\n"
           "attribute<UInt32> V (D): [10, 20, 30, 40];\n"
           "attribute<D> Ident (D): Expr = \"id(D)\";\n"
           "attribute<Bool> Big (D): Expr = \"V > 15\";\n"
           "unit<" +
           counted +
           "> S: Expr = \"subset(Big)\";\n"
           "attribute<UInt32> Keys (D): [5, 7, 5, 9];\n"
           "unit<" +
           counted +
           "> U: Expr = \"unique(Keys)\";\n"
           "attribute<D> Back (U): Expr = \"rlookup(U/Values, Keys)\";\n"
           "attribute<D> Zone (D): [" +
           value(1) + ", " + value(0) + ", " + value(1) + ", " + value(2) +
           "];\n"
           "attribute<D> Inv (D): Expr = \"invert(Zone)\";\n"
           "attribute<UInt32> SumZone (D): Expr = \"sum(V, Zone)\";\n"
           "attribute<UInt32> Short (D): [7, 8];\n"
           "attribute<UInt32> Long (D): [1, 2, 3, 4, 5];\n"
           "attribute<UInt32> Spread (D): Expr = \"const(7, D)\";\n"
           "container Out: StorageName = \"%projDir%/out.dbf\" {\n"
           "  attribute<UInt32> V (D): Expr = \"../V\";\n"
           "  attribute<Float64> Ident (D): Expr = \"Float64(../Ident)\";\n"
           "  attribute<Float64> Inv (D): Expr = \"Float64(../Inv)\";\n"
           "  attribute<UInt32> SumZone (D): Expr = \"../SumZone\";\n"
           "}\n";
}

std::vector<double> Plus(double first, std::vector<double> offsets) {
    for (double& value : offsets)
        value = value == c_Undefined ? value : first + value;
    return offsets;
}

struct IndexCase {
    const char* type;
    const char* counted;
    const char* domain;
    double first; // the value of element 0
};

const IndexCase c_IndexCases[] = {
    {"UInt8", "UInt8", "nrofrows = 4", 0},
    {"UInt16", "UInt16", "nrofrows = 4", 0},
    {"UInt32", "UInt32", "nrofrows = 4", 0},
    {"UInt8", "UInt8", "Expr = \"range(UInt8, UInt8(5), UInt8(9))\"", 5},
    {"UInt16", "UInt16", "Expr = \"range(UInt16, UInt16(5), UInt16(9))\"", 5},
    {"UInt32", "UInt32", "Expr = \"range(UInt32, 1000, 1004)\"", 1000},
};

TEST(EntityDomainScript, AnIndexDomainOfEachUnsignedTypeServesBlocksIdsSubsetsLookupsAndPartitions) {
    for (const IndexCase& c : c_IndexCases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.domain);
        TempFolder folder;
        std::string table;
        {
            ScriptModel model(folder);
            model.Load(Model(c.type, c.counted, c.domain, int(c.first)));
            EXPECT_EQ(model.Values("V"), (std::vector<double>{10, 20, 30, 40})) << model.TakeErrors();
            EXPECT_EQ(model.Values("Ident"), Plus(c.first, {0, 1, 2, 3})) << model.TakeErrors();
            // A calculated unit counts once it is updated, as a client has it.
            EXPECT_EQ(model.Update("S"), "");
            EXPECT_EQ(model.Update("U"), "");
            EXPECT_EQ(model.Values("S/nr_OrgEntity"), Plus(c.first, {1, 2, 3})) << model.TakeErrors();
            EXPECT_EQ(model.Values("U/Values"), (std::vector<double>{5, 7, 9})) << model.TakeErrors();
            EXPECT_EQ(model.Values("Back"), Plus(c.first, {0, 1, 3})) << model.TakeErrors();
            // The last element of each partition stands for it; nothing points to element 3.
            EXPECT_EQ(model.Values("Inv"), Plus(c.first, {1, 2, 3, c_Undefined})) << model.TakeErrors();
            EXPECT_EQ(model.Values("SumZone"), (std::vector<double>{20, 40, 40, 0})) << model.TakeErrors();
            // A short block leaves the last elements undefined; a long one fails at the first value past the end.
            EXPECT_EQ(model.Values("Short"), (std::vector<double>{7, 8, c_Undefined, c_Undefined}))
                << model.TakeErrors();
            EXPECT_EQ(model.Values("Spread"), (std::vector<double>{7, 7, 7, 7})) << model.TakeErrors();
            const std::string tooLong = model.Failure("Long");
            // The domain is named as written, also where a rule gives it.
            EXPECT_THAT(tooLong, HasSubstr("DoArrayAssignment: Index 4 out of range of domain D at"));
            // The values are written into a result of no name: the reason does not start with that empty name.
            EXPECT_THAT(tooLong, ::testing::StartsWith("DataBlock Error: DoArrayAssignment")) << tooLong;
            EXPECT_THAT(tooLong, HasSubstr(" at\n[1, 2, 3, 4, 5]\n              ^\n"));
            for (const char* path : {"Out/V", "Out/Ident", "Out/Inv", "Out/SumZone"})
                EXPECT_EQ(model.Update(path), "") << path;
            table = folder / "out.dbf";
        }
        TempFolder readFolder;
        ScriptModel read(readFolder);
        read.Load("unit<UInt32> T: StorageName = \"" + table + "\";\n");
        EXPECT_EQ(read.Values("T/V"), (std::vector<double>{10, 20, 30, 40})) << read.TakeErrors();
        EXPECT_EQ(read.Values("T/Ident"), Plus(c.first, {0, 1, 2, 3})) << read.TakeErrors();
        EXPECT_EQ(read.Values("T/Inv"), Plus(c.first, {1, 2, 3, c_Undefined})) << read.TakeErrors();
        EXPECT_EQ(read.Values("T/SumZone"), (std::vector<double>{20, 40, 40, 0})) << read.TakeErrors();
    }
}

TEST(EntityDomainScript, AUnitOfBitsIsADomainOfAllItsValuesThatATableKeeps) {
    for (const auto& [type, count] : {std::pair{"Bool", 2}, {"UInt2", 4}, {"UInt4", 16}}) {
        SCOPED_TRACE(type);
        std::string block;
        std::vector<double> values, ids;
        for (int i = 0; i != count; ++i) {
            block += (i ? ", " : "") + std::to_string(10 * (i + 1));
            values.push_back(10 * (i + 1));
            ids.push_back(i);
        }
        const std::string domain = std::string("unit<") + type + "> D;\n";
        TempFolder folder;
        const std::string table = folder / "bits.dbf";
        {
            ScriptModel model(folder);
            model.Load(domain + "attribute<UInt32> V (D): [" + block +
                       "];\n"
                       "attribute<D> Ident (D): Expr = \"id(D)\";\n"
                       "unit<UInt8> S: Expr = \"subset(V > 15)\";\n"
                       "container Out: StorageName = \"" +
                       table +
                       "\" {\n"
                       "  attribute<UInt32> V (D): Expr = \"../V\";\n"
                       "  attribute<UInt32> Ident (D): Expr = \"UInt32(../Ident)\";\n"
                       "  attribute<UInt32> SumZone (D): Expr = \"sum(../V, ../Ident)\";\n"
                       "}\n");
            EXPECT_EQ(model.Count("D"), std::uint32_t(count));
            EXPECT_EQ(model.Values("Ident"), ids) << model.TakeErrors();
            EXPECT_EQ(model.Update("S"), "");
            EXPECT_EQ(model.Values("S/nr_OrgEntity"), std::vector<double>(ids.begin() + 1, ids.end()));
            for (const char* path : {"Out/V", "Out/Ident", "Out/SumZone"})
                EXPECT_EQ(model.Update(path), "") << path;
        }
        // Read back over the same kind of domain.
        TempFolder readFolder;
        ScriptModel read(readFolder);
        read.Load(domain + "container T: StorageName = \"" + table +
                  "\" {\n"
                  "  attribute<UInt32> V (D);\n"
                  "  attribute<UInt32> Ident (D);\n"
                  "  attribute<UInt32> SumZone (D);\n"
                  "}\n");
        EXPECT_EQ(read.Values("T/V"), values) << read.TakeErrors();
        EXPECT_EQ(read.Values("T/Ident"), ids) << read.TakeErrors();
        EXPECT_EQ(read.Values("T/SumZone"), values) << read.TakeErrors();
    }
}

TEST(EntityDomainScript, ABlockOverADomainPartlyOutsideItsTilesHoldsNullsThere) {
    TempFolder folder;
    ScriptModel model(folder);
    // The range reaches past the end of U, whose one tile it keeps: elements 2 and 3 lie in no tile.
    model.Load("unit<UInt32> U: nrofrows = 100;\n"
               "unit<UInt32> D: Expr = \"range(U, 98, 102)\";\n"
               "attribute<UInt32> Nulls (D): [1, 2, null, null];\n"
               "attribute<UInt32> Values (D): [1, 2, 3, 4];\n");
    EXPECT_EQ(model.Update("D"), "");
    EXPECT_EQ(model.Count("D"), 4u);
    EXPECT_EQ(model.Values("Nulls"), (std::vector<double>{1, 2, c_Undefined, c_Undefined})) << model.TakeErrors();
    EXPECT_THAT(model.Failure("Values"), HasSubstr("DoArrayAssignment: Index 2 is not part of any tile. Untiled "
                                                   "area's cannot be assigned, this index should have a null value "
                                                   "at\n[1, 2, 3, 4]\n        ^\n"));
}

TEST(EntityDomainScript, ATableKeepsNullsForTheElementsOutsideEveryTile) {
    // The range reaches two elements past U, whose one tile, or two tiles, it keeps: those two lie in no tile, have
    // no value, and are stored as such rather than as zeros.
    for (const char* units :
         {"unit<UInt32> U: nrofrows = 100;\n", "unit<UInt32> U0: nrofrows = 100;\n"
                                               "unit<UInt32> U: Expr = \"TiledUnit(convert(50, U0))\";\n"}) {
        SCOPED_TRACE(units);
        std::vector<double> expected;
        for (int v = 48; v != 100; ++v)
            expected.push_back(v);
        expected.insert(expected.end(), {c_Undefined, c_Undefined});
        TempFolder folder;
        const std::string table = folder / "outside.dbf";
        {
            ScriptModel model(folder);
            model.Load(std::string(units) +
                       "unit<UInt32> D: Expr = \"range(U, 48, 102)\";\n"
                       "container Out: StorageName = \"" +
                       table +
                       "\" {\n"
                       "  attribute<UInt32> Ident (D): Expr = \"UInt32(id(D))\";\n"
                       "}\n");
            EXPECT_EQ(model.Values("Out/Ident"), expected) << model.TakeErrors();
            EXPECT_EQ(model.Update("Out/Ident"), "");
        }
        TempFolder readFolder;
        ScriptModel read(readFolder);
        read.Load("unit<UInt32> T: StorageName = \"" + table + "\";\n");
        EXPECT_EQ(read.Values("T/Ident"), expected) << read.TakeErrors();
    }
}

TEST(EntityDomainScript, ElementsOutsideEveryTileAreUndefinedToEveryOperatorWhateverTheTiling) {
    // D's range reaches past U's elements 50 to 100; what lies in no tile has no value. One tile over part of the
    // range (an untiled U) and three tiles over it (a tiled U) give the same values to the readers and the
    // aggregations, per partition too, to the predicates, a cast, an element-wise operator, a lookup, a subset and
    // unique; also where the range starts before the first tile, so that a tile's data do not start at the
    // range's first element.
    const std::string rules = "attribute<UInt32> B (D): Expr = \"id(D)\";\n"
                              "attribute<UInt32> Next (D): Expr = \"B + 1\";\n"
                              "attribute<Float64> AsFloat (D): Expr = \"Float64(B)\";\n"
                              "attribute<Bool> Known (D): Expr = \"IsDefined(B)\";\n"
                              "attribute<Bool> Unknown (D): Expr = \"IsNull(B)\";\n"
                              "unit<UInt32> P: nrofrows = 2;\n"
                              "attribute<P> Odd (D): Expr = \"value(B % 2, P)\";\n"
                              "attribute<Bool> OddFlag (D): Expr = \"B % 2 == 1\";\n"
                              "unit<UInt32> Q: nrofrows = 4;\n"
                              "attribute<D> At (Q): [10, 60, 120, 149];\n"
                              "attribute<UInt32> Looked (Q): Expr = \"B[At]\";\n"
                              "attribute<UInt32> Totals (Q): Expr = \"union_data(Q, sum(B), count(B), "
                              "sum(Next), UInt32(sum(AsFloat)))\";\n"
                              "attribute<UInt32> Extremes (Q): Expr = \"union_data(Q, min(B), max(B), "
                              "UInt32(mean(AsFloat)), max(Next))\";\n"
                              "attribute<UInt32> Ends (Q): Expr = \"union_data(Q, first(B), last(B), modus(B), "
                              "last(Next))\";\n"
                              "attribute<UInt32> Flags (Q): Expr = \"union_data(Q, sum(UInt32(Known)), "
                              "sum(UInt32(Unknown)), count(AsFloat), count(Next))\";\n"
                              "attribute<UInt32> SumPer (P): Expr = \"sum(B, Odd)\";\n"
                              "attribute<UInt32> CountPer (P): Expr = \"count(B, Odd)\";\n"
                              "attribute<UInt32> MaxPer (P): Expr = \"max(B, Odd)\";\n"
                              "attribute<UInt32> Members (P): Expr = \"pcount(Odd)\";\n"
                              "attribute<UInt32> FlagMembers (Bool): Expr = \"pcount(OddFlag)\";\n"
                              "attribute<UInt32> PerElement (D): Expr = \"sum(B, id(D))\";\n"
                              "unit<UInt32> Picked: Expr = \"subset(B >= 0)\";\n"
                              "unit<UInt32> Distinct: Expr = \"unique(Next)\";\n";
    // A result per element of D itself has the elements of its one tile only; a D of several tiles takes none.
    const std::string untiled = "unit<UInt32> U0: nrofrows = 100;\n"
                                "unit<UInt32> U: Expr = \"range(U0, 50, 100)\";\n";
    const std::string tiled = "unit<UInt32> U0: nrofrows = 100;\n"
                              "unit<UInt32> T: Expr = \"TiledUnit(convert(20, U0))\";\n"
                              "unit<UInt32> U: Expr = \"range(T, 50, 100)\";\n";
    struct Layout {
        std::string units;
        int lower; // D's first element
        bool oneTile;
    };
    const Layout layouts[] = {{untiled, 50, true}, {tiled, 50, false}, {untiled, 0, true}, {tiled, 0, false}};
    for (const Layout& layout : layouts) {
        // Only U's elements 50 to 99 have a value.
        std::vector<double> ids;
        for (int e = layout.lower; e != 150; ++e)
            ids.push_back(e >= 50 && e < 100 ? e : c_Undefined);
        const std::initializer_list<Expected> expected = {
            {"B", ids},
            {layout.oneTile ? "PerElement" : "B", ids},
            {"Looked", {c_Undefined, 60, c_Undefined, c_Undefined}},
            {"Totals", {3725, 50, 3775, 3725}},
            {"Extremes", {50, 99, 74, 100}},
            {"Ends", {50, 99, 50, 100}},
            {"Flags", {50, 0, 50, 50}},
            {"SumPer", {1850, 1875}},
            {"CountPer", {25, 25}},
            {"MaxPer", {98, 99}},
            {"Members", {25, 25}},
            {"FlagMembers", {25, 25}},
        };
        const std::string model =
            layout.units + "unit<UInt32> D: Expr = \"range(U, " + std::to_string(layout.lower) + ", 150)\";\n" + rules;
        ForSerialAndThreaded(model.substr(0, model.find("attribute")), [&](bool) {
            TempFolder folder;
            ScriptModel script(folder);
            script.Load(model);
            ExpectValues(script, expected);
            // What reads the data whole finds no value past the tile either.
            EXPECT_EQ(script.Count("Picked"), 50u) << script.TakeErrors();
            EXPECT_EQ(script.Count("Distinct"), 50u) << script.TakeErrors();
        });
    }
}

TEST(EntityDomainScript, OrderingsAndSubsetsOfADomainPartlyOutsideItsTileTakeTheTilesElementsOnly) {
    // D's one tile is [2, 6) of its range [0, 10), where V is 4, 1, 3 and 0. The data past the tile held no value
    // and yet were sorted with the tile's: sort gave undefined values in place of 3 and 4, and index named
    // elements that no tile holds. subset numbered its elements from the range's first instead of the tile's.
    const double u = c_Undefined;
    const std::string model = "unit<UInt32> U0: nrofrows = 10;\n"
                              "unit<UInt32> U: Expr = \"range(U0, 2, 6)\";\n"
                              "unit<UInt32> D: Expr = \"range(U, 0, 10)\";\n"
                              "attribute<Float64> V (D): Expr = \"Float64((id(D) * 7) % 5)\";\n"
                              "attribute<Int32> W (D): Expr = \"Int32(V) - Int32(2)\";\n"
                              "attribute<Float64> Sorted (D): Expr = \"sort(V)\";\n"
                              "attribute<Int32> SortedW (D): Expr = \"sort(W)\";\n"
                              "attribute<D> Order (D): Expr = \"index(V)\";\n"
                              "attribute<UInt32> Positions (D): Expr = \"direct_index(W)\";\n"
                              "unit<UInt32> Big: Expr = \"subset(V > 1.0)\";\n"
                              "attribute<D> BigAt (Big): Expr = \"Big/nr_OrgEntity\";\n";
    const std::initializer_list<Expected> expected = {
        {"V", {u, u, 4, 1, 3, 0, u, u, u, u}},         {"Sorted", {u, u, 0, 1, 3, 4, u, u, u, u}},
        {"SortedW", {u, u, -2, -1, 1, 2, u, u, u, u}}, {"Order", {u, u, 5, 3, 4, 2, u, u, u, u}},
        {"Positions", {u, u, 3, 1, 2, 0, u, u, u, u}}, {"BigAt", {2, 4}},
    };
    ForSerialAndThreaded(model.substr(0, model.find("attribute")), [&](bool) {
        TempFolder folder;
        ScriptModel script(folder);
        script.Load(model);
        ExpectValues(script, expected);
    });
}

TEST(EntityDomainScript, AJoinOfDataOverADomainPartlyOutsideItsTileKeepsEachValueAtItsOwnElement) {
    // D's one tile is [2, 6) of its range [0, 10). union_data and union join the arguments' elements, the whole
    // range of each: the values of D's tile belong at its elements 2 to 5, the others have none. They were copied
    // from the joined part's first element on, so that each value stood at another element, and the texts and
    // truths that the data hold past the tile were taken as values.
    const double u = c_Undefined;
    const std::string model = "unit<UInt32> U0: nrofrows = 10;\n"
                              "unit<UInt32> U: Expr = \"range(U0, 2, 6)\";\n"
                              "unit<UInt32> D: Expr = \"range(U, 0, 10)\";\n"
                              "attribute<Float64> V (D): Expr = \"Float64((id(D) * 7) % 5)\";\n"
                              "attribute<String> S (D): Expr = \"'t' + String(V)\";\n"
                              "attribute<Bool> Big (D): Expr = \"V > 1.0\";\n"
                              "unit<UInt32> J: Expr = \"union_unit(D, D)\";\n"
                              "attribute<Float64> Joined (J): Expr = \"union_data(J, V, V + 10.0)\";\n"
                              "attribute<Bool> JoinedKnown (J): Expr = \"IsDefined(union_data(J, S, S))\";\n"
                              "attribute<String> JoinedTexts (J): Expr = \"union_data(J, S, S)\";\n"
                              "attribute<UInt32> JoinedBig (J): Expr = \"UInt32(union_data(J, Big, Big))\";\n"
                              "unit<UInt32> W: Expr = \"union(V, V)\";\n"
                              "attribute<Float64> Whole (W): Expr = \"W/UnionData\";\n";
    const std::vector<double> inTile = {u, u, 4, 1, 3, 0, u, u, u, u};
    auto twice = [](std::vector<double> first, std::vector<double> second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    const std::vector<double> known = {0, 0, 1, 1, 1, 1, 0, 0, 0, 0}, big = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0};
    const std::initializer_list<Expected> expected = {
        {"Joined", twice(inTile, {u, u, 14, 11, 13, 10, u, u, u, u})},
        {"JoinedKnown", twice(known, known)},
        {"JoinedBig", twice(big, big)},
        {"Whole", twice(inTile, inTile)},
    };
    TempFolder folder;
    ScriptModel script(folder);
    script.Load(model);
    ExpectValues(script, expected);
    const std::vector<std::string> texts = script.Texts("JoinedTexts");
    ASSERT_EQ(texts.size(), 20u);
    EXPECT_EQ(texts[2], "t4");
    EXPECT_EQ(texts[15], "t0");
}

TEST(EntityDomainScript, AJoinOfUnitsRefusesAUnitWithoutACountOnThatUnit) {
    // A range whose bounds are both undefined has no count. It was added as the largest count, so that the join
    // failed for having more elements than a domain can count, and named a total that no unit has.
    TempFolder folder;
    ScriptModel script(folder);
    script.Load("unit<UInt32> A: nrofrows = 3;\n"
                "unit<UInt32> NoCount: Range = \"[null, null)\";\n"
                "unit<UInt32> Joined: Expr = \"union_unit(A, NoCount)\";\n"
                "unit<UInt32> Alone: Expr = \"union_unit(NoCount)\";\n");
    for (const char* join : {"Joined", "Alone"}) {
        const std::string failure = script.Failure(join);
        EXPECT_THAT(failure, HasSubstr("/NoCount: Unit<UInt32>\nCardinality is undefined")) << join;
        EXPECT_THAT(failure, testing::Not(HasSubstr("elements together"))) << join;
    }
}

TEST(EntityDomainScript, DataInTheCacheAndInMemoryOverADomainPartlyOutsideItsTileHoldAsManyElements) {
    // D's range is [1000, 2800), its one tile [2000, 2400). Over the range, the UInt32 items pass the 4000 bytes
    // from which data go to the cache, the UInt8 and UInt16 ones stay in memory. The cache held the tile's 400
    // elements and memory the range's 1800, so that a cast, a lookup or an element-wise operator of an argument in
    // the cache into a result in memory read the argument past its end: an access violation once the read left the
    // argument's mapped pages.
    const std::string model = "unit<UInt32> D0: nrofrows = 5000;\n"
                              "unit<UInt32> U0: nrofrows = 5000;\n"
                              "unit<UInt32> U: Expr = \"range(U0, 2000, 2400)\";\n"
                              "unit<UInt32> D: Expr = \"range(U, 1000, 2800)\";\n"
                              "attribute<UInt16> Base (D0): Expr = \"UInt16(id(D0))\";\n"
                              "attribute<UInt32> Ident (D): Expr = \"id(D)\";\n"
                              "attribute<UInt8> Small (D): Expr = \"UInt8(Ident % 200)\";\n"
                              "attribute<UInt16> Looked (D): Expr = \"Base[convert(Ident, D0)]\";\n"
                              "attribute<Bool> Odd (D): Expr = \"Ident % 2 == 1\";\n"
                              "attribute<UInt16> Shifted (D): Expr = \"UInt16(Ident) + UInt16(1)\";\n"
                              "attribute<UInt32> Back (D): Expr = \"UInt32(Small) + Ident\";\n"
                              "unit<UInt32> Q: nrofrows = 4;\n"
                              "attribute<UInt32> Totals (Q): Expr = \"union_data(Q, count(Small), UInt32(max(Looked)), "
                              "sum(UInt32(Odd)), max(Back))\";\n";
    ForSerialAndThreaded("", [&](bool) {
        TempFolder folder;
        ScriptModel script(folder);
        script.Load(model);
        std::vector<double> small(1800, c_Undefined), looked(1800, c_Undefined), shifted(1800, c_Undefined);
        for (int e = 1000; e != 1400; ++e) {
            small[e] = (1000 + e) % 200;
            looked[e] = 1000 + e;
            shifted[e] = 1001 + e;
        }
        ExpectValues(
            script,
            {{"Small", small}, {"Looked", looked}, {"Shifted", shifted}, {"Totals", {400, 2399, 200, 2399 + 199}}});
    });
}

TEST(EntityDomainScript, TextsOfADomainPartlyOutsideItsTileAreThoseOfTheTile) {
    // D's one tile is [2, 5) of its range [0, 6). The texts that the data hold past the tile are empty, not
    // undefined, and were taken for values: the last and least text was empty, unique found an empty text and the
    // list ended in separators.
    const std::string model = "unit<UInt32> U0: nrofrows = 6;\n"
                              "unit<UInt32> U: Expr = \"range(U0, 2, 5)\";\n"
                              "unit<UInt32> D: Expr = \"range(U, 0, 6)\";\n"
                              "attribute<String> V (D): [null, null, 'b', null, 'A', null];\n"
                              "parameter<String> First: Expr = \"first(V)\";\n"
                              "parameter<String> Last: Expr = \"last(V)\";\n"
                              "parameter<String> Least: Expr = \"min(V)\";\n"
                              "parameter<String> Most: Expr = \"max(V)\";\n"
                              "parameter<String> Separator: [';'];\n"
                              "parameter<String> List: Expr = \"asList(V, Separator)\";\n"
                              "unit<UInt32> Distinct: Expr = \"unique(V)\";\n"
                              "attribute<String> Texts (Distinct): Expr = \"Distinct/Values\";\n";
    const std::pair<const char*, std::vector<std::string>> expected[] = {
        {"First", {"b"}}, {"Last", {"A"}}, {"Least", {"A"}}, {"Most", {"b"}}, {"List", {"b;A"}}, {"Texts", {"A", "b"}},
    };
    ForSerialAndThreaded(model.substr(0, model.find("attribute")), [&](bool) {
        TempFolder folder;
        ScriptModel script(folder);
        script.Load(model);
        for (const auto& [path, texts] : expected) {
            SCOPED_TRACE(path);
            EXPECT_EQ(script.Texts(path), texts) << script.TakeErrors();
        }
    });
}

TEST(EntityDomainScript, BreaksAndKeysOverADomainPartlyOutsideItsTileAreTheTilesOnly) {
    // C's one tile is [2, 6) of its range [0, 10), with the breaks 3, 4.5, 6 and 7.5 and the keys k2 to k5. The
    // data past the tile hold no break and no key, yet were searched with the tile's: a value below every break
    // found a class past the tile, and the empty text the key of an element that no tile holds.
    const double u = c_Undefined;
    const std::string model =
        "unit<UInt32> U0: nrofrows = 10;\n"
        "unit<UInt32> U: Expr = \"range(U0, 2, 6)\";\n"
        "unit<UInt32> C: Expr = \"range(U, 0, 10)\";\n"
        "attribute<Float64> Breaks (C): Expr = \"Float64(id(C)) * 1.5\";\n"
        "attribute<String> Keys (C): [null, null, 'k2', 'k3', 'k4', 'k5', null, null, null, null];\n"
        "unit<UInt32> D: nrofrows = 6;\n"
        "attribute<Float64> V (D): [0, 3, 5, 7.5, 100, -1];\n"
        "attribute<String> T (D): ['', 'k2', 'k5', 'k7', 'K3', ''];\n"
        "attribute<UInt32> Classes (D): Expr = \"UInt32(classify(V, Breaks))\";\n"
        "attribute<UInt32> Found (D): Expr = \"UInt32(rlookup(T, Keys))\";\n"
        "attribute<UInt32> Equal (D): Expr = \"UInt32(rlookup(V, Breaks))\";\n";
    const std::initializer_list<Expected> expected = {
        {"Classes", {u, 2, 3, 5, 5, u}},
        {"Found", {u, 2, 5, u, 3, u}},
        {"Equal", {u, 2, u, 5, u, u}},
    };
    TempFolder folder;
    ScriptModel script(folder);
    script.Load(model);
    ExpectValues(script, expected);
}

TEST(EntityDomainScript, AShapefileKeepsNullShapesForTheElementsOutsideEveryTile) {
    // As above, over a shapefile of points and one of arcs: the two elements past U's tile have no point and no
    // arc, and read back as such, not as the point (0, 0) nor as a file two records short.
    ScriptModel::LoadSpatialOperators();
    struct Case {
        const char* shapes;
        const char* rule;
        std::vector<std::string> first; // D's first two elements
        const char* outside;            // the two past U's tile
    };
    const Case cases[] = {
        {"attribute<World> geometry (D)", "point(Float64(id(D)), 1.0, World)", {"{48, 1}", "{49, 1}"}, "{null, null}"},
        {"attribute<World> geometry (D, arc)",
         "points2sequence(XY, value(Nr, D), Ord)",
         {"{2: {0, 0} {0, 10}}", "{2: {10, 10} {20, 20}}"},
         "{0:}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shapes);
        TempFolder folder;
        const std::string file = folder / "outside.shp";
        std::vector<std::string> written;
        {
            ScriptModel model(folder);
            model.Load("unit<DPoint> World: Range = \"[{0, 0}, {1000, 1000})\";\n"
                       "unit<UInt32> U: nrofrows = 100;\n"
                       "unit<UInt32> D: Expr = \"range(U, 48, 102)\";\n"
                       "unit<UInt32> V: nrofrows = 4;\n"
                       "attribute<World> XY (V): [ {0, 0}, {0, 10}, {10, 10}, {20, 20} ];\n"
                       "attribute<UInt32> Nr (V): [ 48, 48, 49, 49 ];\n"
                       "attribute<UInt32> Ord (V): [ 0, 1, 0, 1 ];\n"
                       "container Out: StorageName = \"" +
                       file + "\" {\n  " + c.shapes + ": Expr = \"" + c.rule + "\";\n}\n");
            written = model.Texts("Out/geometry");
            ASSERT_EQ(written.size(), 54u) << model.TakeErrors();
            EXPECT_EQ(std::vector<std::string>(written.begin(), written.begin() + 2), c.first);
            EXPECT_EQ(std::vector<std::string>(written.end() - 2, written.end()),
                      (std::vector<std::string>{c.outside, c.outside}));
            EXPECT_EQ(model.Update("Out/geometry"), "");
        }
        TempFolder readFolder;
        ScriptModel read(readFolder);
        read.Load("unit<DPoint> World: Range = \"[{0, 0}, {1000, 1000})\";\n"
                  "unit<UInt32> T: StorageName = \"" +
                  file + "\" {\n  " + std::string(c.shapes).replace(std::string(c.shapes).find("(D"), 2, "(T") +
                  ";\n}\n");
        EXPECT_EQ(read.Texts("T/geometry"), written) << read.TakeErrors();
    }
}

struct UnindexedCase {
    const char* type;
    const char* counted;
    std::vector<double> block; // what the data block gives; empty when it fails
    const char* blockError;
};

// An entity declared with a signed type has the range that nrofrows gives it and no elements: only the
// unsigned integers, the integer points, the bits and Void number their elements, and a data block over it says so.
const UnindexedCase c_UnindexedCases[] = {
    {"UInt64", "UInt64", {10, 20, 30, 40}, ""},
    {"Int8",
     "UInt8",
     {},
     "DoArrayAssignment: the domain D is a unit of Int8, whose values number no elements: a domain is a unit of "
     "unsigned integers"},
    {"Int16",
     "UInt16",
     {},
     "DoArrayAssignment: the domain D is a unit of Int16, whose values number no elements: a domain is a unit of "
     "unsigned integers"},
    {"Int32",
     "UInt32",
     {},
     "DoArrayAssignment: the domain D is a unit of Int32, whose values number no elements: a domain is a unit of "
     "unsigned integers"},
    {"Int64",
     "UInt64",
     {},
     "DoArrayAssignment: the domain D is a unit of Int64, whose values number no elements: a domain is a unit of "
     "unsigned integers"},
};

TEST(EntityDomainScript, ADomainOfAnotherIntegerTypeNumbersNoIndexAndSaysSo) {
    for (const UnindexedCase& c : c_UnindexedCases) {
        SCOPED_TRACE(c.type);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(Model(c.type, c.counted, "nrofrows = 4", 0));
        EXPECT_EQ(model.Count("D"), c.block.size());
        EXPECT_EQ(model.Values("V"), c.block);
        if (c.block.empty()) {
            EXPECT_THAT(model.Failure("V"), HasSubstr(c.blockError));
        }
        EXPECT_THAT(model.Failure("Ident"), HasSubstr("id Error: Cannot find operator for these arguments"));
        EXPECT_THAT(model.Failure("SumZone"), HasSubstr(c.block.empty() ? c.blockError : "sum Error: Cannot find"));
        if (c.block.empty()) {
            // A constant spread over such a domain says why it has no values, also to a client that updates it.
            const std::string why =
                std::string("const Error: the domain D is a unit of ") + c.type + ", whose values number no elements";
            EXPECT_THAT(model.Failure("Spread"), HasSubstr(why));
            EXPECT_THAT(model.Update("Spread"), HasSubstr(why));
            continue;
        }
        EXPECT_EQ(model.Values("Spread"), (std::vector<double>(4, 7))) << model.TakeErrors();
        EXPECT_THAT(model.Failure("Inv"), HasSubstr("invert Error: Cannot find operator for these arguments"));
        EXPECT_THAT(model.Update("S"), HasSubstr("Illegal Abstract"));
    }
}

/// The program beside the libraries.
std::string Kelcalc() {
    Dl_info tree{};
    dladdr(reinterpret_cast<void*>(&KEL_TreeItem_GetItem), &tree);
    std::string library = tree.dli_fname ? tree.dli_fname : "";
    return library.substr(0, library.rfind('/')) + "/kelcalc";
}

TEST(EntityDomainScript, TheProgramReportsAWrittenItemWhoseRuleNamesAFailingItemAsFailed) {
    TempFolder folder;
    folder.Write("cfg/main.kel", "container Root {\n" + Model("UInt64", "UInt64", "nrofrows = 4", 0) + "}\n");
    std::string out;
    int status = -1;
    if (FILE* pipe = ::popen((Kelcalc() + " " + (folder / "cfg/main.kel") + " Out 2>/dev/null").c_str(), "r")) {
        char buffer[1 << 16];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) != 0;)
            out.append(buffer, n);
        status = ::pclose(pipe);
    }
    EXPECT_THAT(out, HasSubstr("/Out/V: done\n"));
    // Ident has no result: the items that read it are not written, and the program says so.
    for (const char* item : {"/Out/Ident: failed: ", "/Out/Inv: failed: ", "/Out/SumZone: failed: "})
        EXPECT_THAT(out, HasSubstr(item));
    EXPECT_THAT(out, HasSubstr("id Error: Cannot find operator for these arguments"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << out;
}

} // namespace

TEST(EntityDomainScript, TheCountOfAUnitWithoutOneFailsOnThatUnit) {
    // A range whose bounds are both undefined has no count: NrOfRows and # fail on it, as the union does, and
    // give no value that a rule could take for a count.
    TempFolder folder;
    ScriptModel script(folder);
    script.Load("unit<UInt32> NoCount: Range = \"[null, null)\";\n"
                "unit<UInt32> Referred: Expr = \"NoCount\";\n"
                "parameter<UInt32> ByName: Expr = \"NrOfRows(NoCount)\";\n"
                "parameter<UInt32> ByHash: Expr = \"#Referred + 1\";\n"
                "unit<UInt32> Three: nrofrows = 3;\n"
                "parameter<UInt32> Counted: Expr = \"#Three\";\n");
    for (const char* count : {"ByName", "ByHash"}) {
        for (int update = 0; update < 2; ++update)
            EXPECT_THAT(script.Update(count), HasSubstr("Cardinality is undefined")) << count;
        EXPECT_THAT(script.Failure(count), HasSubstr("Cardinality is undefined")) << count;
    }
    EXPECT_EQ(script.Values("Counted"), (std::vector<double>{3}));
}

namespace {

// A subset of a domain whose value type it does not take fails naming that domain, as the visit of any unit
// processor does that is not made for the unit's type: the message named no unit at all.
TEST(EntityDomainScript, ASubsetOfADomainOfAnotherTypeNamesTheDomain) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt64> Wide: nrofrows = 4;\n"
               "attribute<Bool> Keep (Wide): [true, false, true, true];\n"
               "unit<UInt64> Kept: Expr = \"subset(Keep)\";\n");
    const std::string failure = model.Update("Kept");
    EXPECT_THAT(failure, HasSubstr("Unit<UInt64>::Visit called on\nmain.kel(2,1): /Wide: Unit<UInt64>\n")) << failure;
}

} // namespace
