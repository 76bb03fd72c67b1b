// The grid operators over a grid whose one tile covers only part of its range: the cells outside the tile have no
// values, and the cells of the tile get what they get over a grid of that tile's range alone.
#include "support/MultiThreading.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kel::test {
namespace {

constexpr double u = -9999;

// G's range is 4 by 5 cells; its one tile holds rows 1 and 2 of columns 2 to 4:
//   V 1 2 3   classes 1 1 2   cost 1 everywhere
//     4 5 6           1 2 2
const char* const c_Model =
    "unit<SPoint> G0: Range = \"[{0, 0}, {4, 5})\";\n"
    "unit<UInt32> T: nrofrows = 1;\n"
    "attribute<G0> Lo (T): Expr = \"const(point(Int16(1), Int16(2), G0), T)\";\n"
    "attribute<G0> Hi (T): Expr = \"const(point(Int16(3), Int16(5), G0), T)\";\n"
    "unit<SPoint> G: Expr = \"TiledUnit(Lo, Hi)\";\n"
    "attribute<Float32> V (G): [null, null, null, null, null, null, null, 1, 2, 3, null, null, 4, 5, 6, null, null, "
    "null, null, null];\n"
    "unit<SPoint> K: Range = \"[{-1, -1}, {2, 2})\";\n"
    "attribute<Float32> W (K): [1, 1, 1, 1, 1, 1, 1, 1, 1];\n"
    "attribute<Float32> Pot (G): Expr = \"potentialSlow(V, W)\";\n"
    "attribute<UInt8> Cl (G): [null, null, null, null, null, null, null, 1, 1, 2, null, null, 1, 2, 2, null, null, "
    "null, null, null];\n"
    "unit<UInt32> Dis: Expr = \"district(Cl)\";\n"
    "unit<UInt32> Dist: Range = \"[0, 1000)\";\n"
    "attribute<UInt32> D2 (G): Expr = \"dist2(point(Int16(0), Int16(0), G), Dist)\";\n"
    "attribute<Float64> Cost (G): [null, null, null, null, null, null, null, 1, 1, 1, null, null, 1, 1, 1, null, "
    "null, null, null, null];\n"
    "unit<UInt32> Seeds: nrofrows = 1;\n"
    "attribute<G> SeedAt (Seeds): Expr = \"const(point(Int16(1), Int16(2), G), Seeds)\";\n"
    "attribute<Float64> SeedCost (Seeds): [0];\n"
    "attribute<Float64> GD (G): Expr = \"griddist(Cost, SeedAt, SeedCost)\";\n"
    "unit<UInt32> Escape: Range = \"[0, 50)\";\n"
    "attribute<Escape> Mb (G): Expr = \"Mandelbrot(G, Escape, point(-2.0, -1.5, DPoint), point(0.5, 0.5, DPoint))\";\n";

/// The 20 cells of G from the six of its tile, row by row.
std::vector<double> InTile(const std::vector<double>& tile) {
    std::vector<double> cells(20, u);
    for (int r = 0; r != 2; ++r)
        for (int c = 0; c != 3; ++c)
            cells[(1 + r) * 5 + 2 + c] = tile[r * 3 + c];
    return cells;
}

TEST(GridPartlyOutsideItsTileScript, GridOperatorsGiveTheTilesCellsWhatAGridOfTheTileAloneGets) {
    // The data of such a grid reach past its tile: potential and district refused them, and dist2 and griddist
    // laid the whole range's cells over the tile's, and so did Mandelbrot, so that the tile's cells got the values of
    // other cells.
    const double r2 = std::sqrt(2.0);
    struct Expected {
        const char* path;
        std::vector<double> values;
    };
    const Expected expected[] = {
        {"Pot", InTile({12, 21, 16, 12, 21, 16})},      {"Dis/Districts", InTile({0, 0, 1, 0, 1, 1})},
        {"D2", InTile({5, 10, 17, 8, 13, 20})},         {"GD", InTile({0, 1, 2, 1, r2, 1 + r2})},
        {"GD/TraceBack", InTile({0, 2, 2, 8, 10, 10})}, {"Mb", InTile({1, 1, 1, 3, 50, 1})},
    };
    ScriptModel::LoadSpatialOperators();
    ForSerialAndThreaded([&](bool) {
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Model);
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.path);
            EXPECT_EQ(model.Update(e.path), "");
            EXPECT_EQ(model.Values(e.path), e.values) << model.TakeErrors();
        }
        EXPECT_EQ(model.Count("Dis"), 2u);
    });
}

} // namespace
} // namespace kel::test
