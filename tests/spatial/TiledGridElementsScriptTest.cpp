// Operators that name elements of a grid domain, or take elements of one, over a grid in tiles: its data follow each
// other tile by tile, so the element of a value must be found in its own tile. Each result over the tiled grid is
// compared, cell by cell, with the same model over the grid without tiles.
#include "core/platform/Settings.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace kel::test {
namespace {

// A grid of 3 by 4 cells from {1, 2}, in tiles of 2 by 3 that do not divide it; each cell's code is 10 * row + col.
const char* const c_Grids =
    "unit<SPoint> Grid: Range = \"[{1, 2}, {4, 6})\";\n"
    "unit<SPoint> Tiled: Expr = \"TiledUnit(convert(point(Int16(2), Int16(3), SPoint), Grid))\";\n"
    "attribute<UInt32> Code (Grid): Expr = \"UInt32(Int32(pointrow(id(Grid))) * Int32(10) + "
    "Int32(pointcol(id(Grid))))\";\n"
    "attribute<UInt32> TCode (Tiled): Expr = \"Code[value(id(Tiled), Grid)]\";\n"
    "attribute<UInt32> Back (Grid): Expr = \"TCode[value(id(Grid), Tiled)]\";\n"
    "unit<UInt32> Q: nrofrows = 6;\n";

/// The same grid in other tiles: 3 by 2 tiles of 1 by 2 cells, or 3 by 4 tiles of one cell.
std::string GridsInTiles(int rows, int cols) {
    // The copy is edited, so c_Grids keeps its tiles of 2 by 3 for the runs that use it as it
    // stands.
    std::string grids = c_Grids;
    // This text must match the one in c_Grids character for character. If it does not, find gives
    // npos and replace throws std::out_of_range, so a changed script stops the test instead of
    // running it unnoticed with the default tiles.
    const std::string tiles = "point(Int16(2), Int16(3), SPoint)";
    // With rows 1 and cols 2 the tile size becomes point(Int16(1), Int16(2), SPoint). The rest of
    // the script keeps its text, so the codes, TCode and Back are defined alike in each tiling.
    grids.replace(grids.find(tiles), tiles.size(),
                  "point(Int16(" + std::to_string(rows) + "), Int16(" + std::to_string(cols) + "), SPoint)");
    return grids;
}

// One script body and the names of two items in it whose values must agree. The values are
// compared by position, so both items need a domain with the same order. A result over Tiled is
// therefore first read back onto Grid, as in OT[value(id(Grid), Tiled)].
struct Case {
    // Becomes the start of the test's name, so it may hold just letters, digits and underscores,
    // and must differ from the names of the other cases.
    const char* name;
    // Appended to the grid declarations, so it can use Grid, Tiled, Code, TCode and Q, and must
    // not declare those names again.
    const char* body;
    const char* tiled;   // the result over the tiled model, as codes
    // This may also be an input: LookupOverTheGrid compares with Want, because looking up the cell
    // of a code and then the code of that cell must give back the code that was asked for.
    const char* untiled; // the same over the grid
};

/// A case, with tiles calculated in parallel or one after the other, in one of three tilings.
class TiledGridElements : public ::testing::TestWithParam<std::tuple<Case, bool, int>> {
protected:
    // The bool of the parameter sets or clears bit 0x100 and leaves the other bits as they were:
    // flags 0x103 become 0x003 for false and stay 0x103 for true.
    void SetUp() override {
        // Read before anything is changed, because TearDown restores from this value.
        m_Flags = GetRegStatusFlags();
        const std::uint32_t flags = std::get<1>(GetParam()) ? m_Flags | 0x100 : m_Flags & ~0x100u;
        // The loaded bit is taken out of the value passed on, here as in TearDown, so neither call
        // hands that bit back as if it were a setting.
        KEL_Appl_SetRegStatusFlags(flags & ~c_StatusFlagsLoaded);
    }
    // GoogleTest also calls this after a failed ASSERT in the test body, so a failing case does
    // not leave its choice of parallel or serial to the tests that run after it.
    void TearDown() override { KEL_Appl_SetRegStatusFlags(m_Flags & ~c_StatusFlagsLoaded); }

private:
    // The flags as they were before the test, valid from SetUp until TearDown.
    std::uint32_t m_Flags = 0;
};

// The order of the checks matters. The round trip through the tiles comes first, then the untiled
// result as the reference, and the tiled result last, so that a failure points at the operator and
// not at the grids or the script.
TEST_P(TiledGridElements, AgreeWithTheGridWithoutTiles) {
    const Case& c = std::get<0>(GetParam());
    // Declared before the model, so it is destroyed after the model that was made with it.
    TempFolder folder;
    // Done before the script is read, since the bodies use spatial operators such as
    // point_in_polygon.
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    const int tiling = std::get<2>(GetParam());
    // Tiling 0 keeps the tiles of 2 by 3, 1 gives tiles of 1 by 2, and 2 gives tiles of one cell,
    // where a cell is found by its tile alone. The grids come first in the text because the body
    // refers to them.
    model.Load((tiling == 0 ? std::string(c_Grids) : tiling == 1 ? GridsInTiles(1, 2) : GridsInTiles(1, 1)) + c.body);
    // The tiled grid itself holds every cell: a refusal below is the operator's.
    ASSERT_EQ(model.Texts("Back"), model.Texts("Code")) << model.Failure("Back");
    const std::vector<std::string> untiled = model.Texts(c.untiled);
    // Without this check an error in the body that empties both results would pass below as a
    // refusal by the tiled operator.
    ASSERT_FALSE(untiled.empty()) << model.Failure(c.untiled);
    // An operator may refuse data in tiles, but what it gives must be the untiled model's values.
    const std::vector<std::string> tiled = model.Texts(c.tiled);
    // An empty result counts as a refusal if a failure text comes with it. Values that vanish
    // without a message fail the test.
    if (tiled.empty())
        EXPECT_NE(model.Failure(c.tiled), "") << "no values and no failure";
    else
        EXPECT_EQ(tiled, untiled);
}

// A cell has another position in each model: with tiles of 2 by 3, the cell with code 15 is the
// fourth of Grid and the seventh of Tiled. Results that name cells are therefore turned into codes
// before they are compared. Inputs with repeated or absent codes are deliberate edge cases: Want
// [12, 25, 32, 34, 12, 12] must give pcount 3 for cell 12, in SumPerCellOfTheGrid cell 12 gets 1 +
// 16 = 17, and code 99 in RLookupKeysOverTheGrid belongs to no cell.
const Case c_Cases[] = {
    {"PCountOverTheGridPerClass",
     "unit<UInt8> K: nrofrows = 4;\n"
     "attribute<K> PT (Tiled): Expr = \"value(TCode % UInt32(4), K)\";\n"
     "attribute<K> PG (Grid): Expr = \"value(Code % UInt32(4), K)\";\n"
     "attribute<UInt32> CT (K): Expr = \"pcount(PT)\";\n"
     "attribute<UInt32> CG (K): Expr = \"pcount(PG)\";\n",
     "CT", "CG"},
    {"PointsOfTheGridInPolygons",
     "unit<UInt32> P: nrofrows = 3;\n"
     "attribute<FPoint> Bands (P, polygon): [{5: {0, 0} {0, 10} {2, 10} {2, 0} {0, 0}}, "
     "{5: {2, 0} {2, 3.2} {4, 3.2} {4, 0} {2, 0}}, {5: {2, 4} {2, 10} {4, 10} {4, 4} {2, 4}}];\n"
     "attribute<FPoint> AtG (Grid): Expr = \"point(Float32(pointrow(id(Grid))) + Float32(0.5), "
     "Float32(pointcol(id(Grid))) + Float32(0.5), FPoint)\";\n"
     "attribute<FPoint> AtT (Tiled): Expr = \"AtG[value(id(Tiled), Grid)]\";\n"
     "attribute<P> PT (Tiled): Expr = \"point_in_polygon(AtT, Bands)\";\n"
     "attribute<P> PG (Grid): Expr = \"point_in_polygon(AtG, Bands)\";\n"
     "attribute<P> A (Grid): Expr = \"PT[value(id(Grid), Tiled)]\";\n",
     "A", "PG"},
    {"InvertTheGridOntoItself",
     "attribute<Grid> MG (Grid): Expr = \"point(Int16(4) - pointrow(id(Grid)), Int16(7) - pointcol(id(Grid)), "
     "Grid)\";\n"
     "attribute<Tiled> MT (Tiled): Expr = \"value(MG[value(id(Tiled), Grid)], Tiled)\";\n"
     "attribute<Tiled> IT (Tiled): Expr = \"invert(MT)\";\n"
     "attribute<Grid> IG (Grid): Expr = \"invert(MG)\";\n"
     "attribute<UInt32> LT (Tiled): Expr = \"TCode[IT]\";\n"
     "attribute<UInt32> A (Grid): Expr = \"LT[value(id(Grid), Tiled)]\";\n"
     "attribute<UInt32> B (Grid): Expr = \"Code[IG]\";\n",
     "A", "B"},
    {"OrdinalOfTheGrid",
     "attribute<UInt32> OT (Tiled): Expr = \"ordinal(id(Tiled))\";\n"
     "attribute<UInt32> A (Grid): Expr = \"OT[value(id(Grid), Tiled)]\";\n"
     "attribute<UInt32> B (Grid): Expr = \"ordinal(id(Grid))\";\n",
     "A", "B"},
    {"RegCountOfRegionsInTheGrid",
     "attribute<String> Names (Grid): Expr = \"'c' + String(Code)\";\n"
     "attribute<String> TNames (Tiled): Expr = \"Names[value(id(Tiled), Grid)]\";\n"
     "attribute<String> NoPartition (Grid): Expr = \"const('', Grid)\";\n"
     "attribute<String> TNoPartition (Tiled): Expr = \"const('', Tiled)\";\n"
     "attribute<UInt32> Want (Q): [12, 25, 32, 34, 13, 15];\n"
     "attribute<Tiled> RT (Q): Expr = \"value(rlookup(Want, Code), Tiled)\";\n"
     "attribute<Grid> RG (Q): Expr = \"rlookup(Want, Code)\";\n"
     "container None;\n"
     "container XT: Expr = \"reg_count(RT, TNames, None, TNoPartition)\";\n"
     "container XG: Expr = \"reg_count(RG, Names, None, NoPartition)\";\n"
     "parameter<UInt32> A: Expr = \"XT/c15 * 1000 + XT/c22 * 100 + XT/c34 * 10 + XT/c35\";\n"
     "parameter<UInt32> B: Expr = \"XG/c15 * 1000 + XG/c22 * 100 + XG/c34 * 10 + XG/c35\";\n",
     "A", "B"},
    {"SubIndexOfTheGrid",
     "attribute<Tiled> IT (Tiled): Expr = \"subindex(id(Tiled), TCode / UInt32(20), UInt32(100) - TCode)\";\n"
     "attribute<Grid> IG (Grid): Expr = \"subindex(id(Grid), Code / UInt32(20), UInt32(100) - Code)\";\n"
     "attribute<UInt32> A (Grid): Expr = \"Code[value(IT[value(id(Grid), Tiled)], Grid)]\";\n"
     "attribute<UInt32> B (Grid): Expr = \"Code[IG]\";\n",
     "A", "B"},
    {"SumOverTheGridPerClass",
     "unit<UInt8> K: nrofrows = 3;\n"
     "attribute<K> PG (Grid): Expr = \"value(Code % UInt32(3), K)\";\n"
     "attribute<K> PT (Tiled): Expr = \"value(TCode % UInt32(3), K)\";\n"
     "attribute<UInt32> ST (K): Expr = \"sum(TCode * TCode, PT)\";\n"
     "attribute<UInt32> SG (K): Expr = \"sum(Code * Code, PG)\";\n",
     "ST", "SG"},
    {"ClassifyTheGrid",
     "unit<UInt8> K: nrofrows = 3;\n"
     "attribute<UInt32> Breaks (K): [0, 20, 30];\n"
     "attribute<K> CT (Tiled): Expr = \"classify(TCode, Breaks)\";\n"
     "attribute<K> CG (Grid): Expr = \"classify(Code, Breaks)\";\n"
     "attribute<K> A (Grid): Expr = \"CT[value(id(Grid), Tiled)]\";\n",
     "A", "CG"},
    {"RLookupKeysOverTheGrid",
     "attribute<UInt32> Want (Q): [12, 25, 32, 34, 99, 22];\n"
     "attribute<Tiled> RT (Q): Expr = \"value(rlookup(Want, Code), Tiled)\";\n"
     "attribute<Grid> RG (Q): Expr = \"rlookup(Want, Code)\";\n"
     "attribute<UInt32> A (Q): Expr = \"Code[value(RT, Grid)]\";\n"
     "attribute<UInt32> B (Q): Expr = \"Code[RG]\";\n",
     "A", "B"},
    {"RLookupValuesOverTheGrid",
     "attribute<Grid> RT (Tiled): Expr = \"rlookup(TCode, Code)\";\n"
     "attribute<UInt32> A (Grid): Expr = \"Code[RT[value(id(Grid), Tiled)]]\";\n",
     "A", "Code"},
    {"PCountOverTheGrid",
     "attribute<UInt32> Want (Q): [12, 25, 32, 34, 12, 12];\n"
     "attribute<Tiled> PT (Q): Expr = \"value(rlookup(Want, Code), Tiled)\";\n"
     "attribute<Grid> PG (Q): Expr = \"rlookup(Want, Code)\";\n"
     "attribute<UInt32> CT (Tiled): Expr = \"pcount(PT)\";\n"
     "attribute<UInt32> CG (Grid): Expr = \"pcount(PG)\";\n"
     "attribute<UInt32> A (Grid): Expr = \"CT[value(id(Grid), Tiled)]\";\n",
     "A", "CG"},
    {"SumPerCellOfTheGrid",
     "attribute<UInt32> Want (Q): [12, 25, 32, 34, 12, 35];\n"
     "attribute<Int32> V (Q): [1, 2, 4, 8, 16, 32];\n"
     "attribute<Tiled> PT (Q): Expr = \"value(rlookup(Want, Code), Tiled)\";\n"
     "attribute<Grid> PG (Q): Expr = \"rlookup(Want, Code)\";\n"
     "attribute<Int32> ST (Tiled): Expr = \"sum(V, PT)\";\n"
     "attribute<Int32> SG (Grid): Expr = \"sum(V, PG)\";\n"
     "attribute<Int32> A (Grid): Expr = \"ST[value(id(Grid), Tiled)]\";\n",
     "A", "SG"},
    {"InvertIntoTheGrid",
     "attribute<UInt32> Want (Q): [12, 25, 32, 34, 13, 35];\n"
     "attribute<Tiled> PT (Q): Expr = \"value(rlookup(Want, Code), Tiled)\";\n"
     "attribute<Grid> PG (Q): Expr = \"rlookup(Want, Code)\";\n"
     "attribute<Q> IT (Tiled): Expr = \"invert(PT)\";\n"
     "attribute<Q> IG (Grid): Expr = \"invert(PG)\";\n"
     "attribute<Q> A (Grid): Expr = \"IT[value(id(Grid), Tiled)]\";\n",
     "A", "IG"},
    {"InvertOutOfTheGrid",
     "unit<UInt32> C: nrofrows = 60;\n"
     "attribute<C> TC (Tiled): Expr = \"value(TCode, C)\";\n"
     "attribute<C> GC (Grid): Expr = \"value(Code, C)\";\n"
     "attribute<Tiled> IT (C): Expr = \"invert(TC)\";\n"
     "attribute<Grid> IG (C): Expr = \"invert(GC)\";\n"
     "attribute<UInt32> A (C): Expr = \"Code[value(IT, Grid)]\";\n"
     "attribute<UInt32> B (C): Expr = \"Code[IG]\";\n",
     "A", "B"},
    {"LookupOverTheGrid",
     "attribute<UInt32> Want (Q): [12, 25, 32, 34, 13, 35];\n"
     "attribute<Tiled> PT (Q): Expr = \"value(rlookup(Want, Code), Tiled)\";\n"
     "attribute<UInt32> A (Q): Expr = \"TCode[PT]\";\n",
     "A", "Want"},
    {"IdAndOrdinalOfTheGrid",
     "attribute<UInt32> A (Grid): Expr = \"Code[value(id(Tiled), Grid)[value(id(Grid), Tiled)]]\";\n", "A", "Code"},
    {"PointInPolygonsOverTheGrid",
     "attribute<FPoint> Squares (Grid, polygon): [{5: {1, 2} {1, 3} {2, 3} {2, 2} {1, 2}}, {5: {1, 3} {1, 4} {2, 4} "
     "{2, 3} {1, 3}}, {5: {1, 4} {1, 5} {2, 5} {2, 4} {1, 4}}, {5: {1, 5} {1, 6} {2, 6} {2, 5} {1, 5}}, {5: {2, 2} {2, "
     "3} {3, 3} {3, 2} {2, 2}}, {5: {2, 3} {2, 4} {3, 4} {3, 3} {2, 3}}, {5: {2, 4} {2, 5} {3, 5} {3, 4} {2, 4}}, {5: "
     "{2, 5} {2, 6} {3, 6} {3, 5} {2, 5}}, {5: {3, 2} {3, 3} {4, 3} {4, 2} {3, 2}}, {5: {3, 3} {3, 4} {4, 4} {4, 3} "
     "{3, 3}}, {5: {3, 4} {3, 5} {4, 5} {4, 4} {3, 4}}, {5: {3, 5} {3, 6} {4, 6} {4, 5} {3, 5}}];\n"
     "attribute<FPoint> TSquares (Tiled, polygon): Expr = \"Squares[value(id(Tiled), Grid)]\";\n"
     "attribute<FPoint> At (Q): [{1.5, 2.5}, {3.5, 5.5}, {2.5, 3.5}, {1.5, 5.5}, {9, 9}, {3.5, 2.5}];\n"
     "attribute<Tiled> PT (Q): Expr = \"point_in_polygon(At, TSquares)\";\n"
     "attribute<Grid> PG (Q): Expr = \"point_in_polygon(At, Squares)\";\n"
     "attribute<UInt32> A (Q): Expr = \"Code[value(PT, Grid)]\";\n"
     "attribute<UInt32> B (Q): Expr = \"Code[PG]\";\n",
     "A", "B"},
    {"RegCountOverTheGrid",
     "unit<UInt8> R: nrofrows = 2;\n"
     "attribute<String> Names (R): [\'a\', \'b\'];\n"
     "attribute<String> PNames (R): [\'P\', \'P\'];\n"
     "attribute<R> Reg (Q): [0, 1, 0, 0, 1, 0];\n"
     "attribute<UInt32> Want (Q): [12, 25, 32, 34, 13, 12];\n"
     "container PartsT { attribute<Tiled> P (Q): Expr = \"value(rlookup(Want, Code), Tiled)\"; }\n"
     "container PartsG { attribute<Grid> P (Q): Expr = \"rlookup(Want, Code)\"; }\n"
     "container XT: Expr = \"reg_count(Reg, Names, PartsT, PNames)\";\n"
     "container XG: Expr = \"reg_count(Reg, Names, PartsG, PNames)\";\n"
     "attribute<UInt32> A (Grid): Expr = \"XT/a[value(id(Grid), Tiled)]\";\n",
     "A", "XG/a"},
    {"IndexOfTheGrid",
     "attribute<Tiled> IT (Tiled): Expr = \"index(UInt32(100) - TCode)\";\n"
     "attribute<Grid> IG (Grid): Expr = \"index(UInt32(100) - Code)\";\n"
     "attribute<UInt32> A (Grid): Expr = \"Code[value(IT[value(id(Grid), Tiled)], Grid)]\";\n"
     "attribute<UInt32> B (Grid): Expr = \"Code[IG]\";\n",
     "A", "B"},
};

// connect keeps, in nr_OrgEntity, the arc that each arc and tail of the result comes from. The result takes the arcs
// in the order of their data, tile after tile, so the origin is the cell of the arc's own tile.
TEST(TiledGridElementsScript, ConnectNamesTheArcOfEachPiece) {
    // The folder is again declared first, so that it outlives the model.
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    // Each arc runs from {row, col} to half a cell further in both directions, so its start point
    // tells its cell: the arc from {2, 3} has code 23. Of the points in At, {2.2, 3.1} is the one
    // whose nearest place lies inside an arc, at {2.15, 3.15}. The others are nearest to an end
    // point, which cuts nothing.
    model.Load(std::string(c_Grids) +
               "attribute<FPoint> Arcs (Grid, arc): [{2: {1, 2} {1.5, 2.5}}, {2: {1, 3} {1.5, 3.5}}, {2: {1, 4} {1.5, "
               "4.5}}, {2: {1, 5} {1.5, 5.5}}, {2: {2, 2} {2.5, 2.5}}, {2: {2, 3} {2.5, 3.5}}, {2: {2, 4} {2.5, 4.5}}, "
               "{2: {2, 5} {2.5, 5.5}}, {2: {3, 2} {3.5, 2.5}}, {2: {3, 3} {3.5, 3.5}}, {2: {3, 4} {3.5, 4.5}}, {2: "
               "{3, 5} {3.5, 5.5}}];\n"
               "attribute<FPoint> TArcs (Tiled, arc): Expr = \"Arcs[value(id(Tiled), Grid)]\";\n"
               "attribute<FPoint> At (Q): [{0, 0}, {9, 9}, {2.2, 3.1}, {0, 9}, {9, 0}, {2, 0}];\n"
               "unit<UInt32> CT: Expr = \"connect(TArcs, At)\";\n"
               "unit<UInt32> CG: Expr = \"connect(Arcs, At)\";\n"
               "attribute<UInt32> A (CT): Expr = \"Code[value(CT/nr_OrgEntity, Grid)]\";\n"
               "attribute<UInt32> B (CG): Expr = \"Code[CG/nr_OrgEntity]\";\n"
               "attribute<FPoint> Own (CT, arc): Expr = \"TArcs[CT/nr_OrgEntity]\";\n");
    const std::vector<std::string> tiled = model.Texts("A");
    // 19 is the 12 arcs, the one tail, and 6 more, as many as there are points in At. This is an
    // ASSERT because the lines below take the first 12 values and the last one.
    ASSERT_EQ(tiled.size(), 19u) << model.Failure("A");
    // Tiles of 2 by 3 from {1, 2}: the first holds rows 1 and 2, columns 2 to 4; the second column 5 of those rows.
    const std::vector<std::string> arcs{"12", "13", "14", "22", "23", "24", "15", "25", "32", "33", "34", "35"};
    // In the order of the untiled grid, 15 would come fourth. An origin counted in that order
    // instead of tile by tile fails here.
    EXPECT_EQ(std::vector<std::string>(tiled.begin(), tiled.begin() + 12), arcs);
    // Own looks up the source arc through nr_OrgEntity, while UnionData holds the geometry that
    // connect made. Comparing the two tests the origin against the shape itself and not just
    // against an expected list.
    const std::vector<std::string> own = model.Texts("Own"), pieces = model.Texts("CT/UnionData");
    // The loop below indexes both lists with the same k, so their sizes must agree. It compares
    // the text up to the first closing brace, which takes in the start point and leaves out the
    // end point that a cut moves.
    ASSERT_EQ(own.size(), pieces.size());
    // A piece starts where its arc starts; the arc that the tail is cut from ends sooner.
    for (std::size_t k = 0; k < 12; ++k)
        EXPECT_EQ(own[k].substr(0, own[k].find('}')), pieces[k].substr(0, pieces[k].find('}'))) << k;
    // The one tail is cut from the same arc in both models.
    EXPECT_EQ(tiled.back(), model.Texts("B").back());
    // The comparison above would also hold if both models were wrong in the same way, so the code
    // is fixed here too: the cut at {2.15, 3.15} lies on the arc that starts at {2, 3}.
    EXPECT_EQ(tiled.back(), "23");
}

// Builds the last part of the test name from all three parameters, so that no two combinations
// share a name, which GoogleTest requires. OrdinalOfTheGrid in parallel over tiles of one cell
// becomes OrdinalOfTheGridInParallelInCells.
std::string CaseName(const ::testing::TestParamInfo<std::tuple<Case, bool, int>>& info) {
    // Indexed by the tiling number, so it needs an entry for each value listed in the
    // instantiation below. The default tiling adds nothing to the name.
    static const char* const tilings[] = {"", "InRows", "InCells"};
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "InParallel" : "") +
           tilings[std::get<2>(info.param)];
}

// Each case runs six times: serial and parallel, in each of the three tilings. A further tiling
// needs a value here, a suffix in CaseName and a branch where the test loads its script.
INSTANTIATE_TEST_SUITE_P(Script, TiledGridElements,
                         ::testing::Combine(::testing::ValuesIn(c_Cases), ::testing::Bool(),
                                            ::testing::Values(0, 1, 2)),
                         CaseName);

} // namespace
} // namespace kel::test
