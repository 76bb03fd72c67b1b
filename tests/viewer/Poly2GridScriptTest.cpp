// poly2grid from a script over a tiled grid: every tile rounds the polygons' vertices to the same sub-pixels, so
// the cells are those of the untiled grid, also where an edge runs from a vertex outside the tile into it or
// passes exactly through a cell's centre.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"
#include "viewer/api/ViewerApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kel::test {
namespace {

/// A triangle whose first vertex lies halfway between sub-pixels, at row 1.5, over a grid of 4 x 4 cells with
/// tiles of rows by 4 cells (none: untiled).
std::string Model(int tileRows, int subPixels) {
    const std::string grid = tileRows ? "unit<SPoint> G: Expr = \"TiledUnit(point(Int16(" + std::to_string(tileRows) +
                                            "), Int16(4), GB))\";\n"
                                      : "unit<SPoint> G: Range = \"[{0, 0}, {4, 4})\";\n";
    return "unit<SPoint> GB: Range = \"[{0, 0}, {4, 4})\";\n" + grid +
           "unit<UInt32> Poly: nrofrows = 1;\n"
           "unit<UInt32> Pts: nrofrows = 4 {\n"
           "  attribute<DPoint> At: [{1.5, 0}, {4, 4}, {4, 0}, {1.5, 0}];\n"
           "  attribute<Poly> Shape: [0, 0, 0, 0];\n"
           "  attribute<UInt32> Rank: [0, 1, 2, 3];\n"
           "}\n"
           "attribute<DPoint> Geometry (polygon, Poly): Expr = \"points2sequence(Pts/At, Pts/Shape, Pts/Rank)\";\n"
           "attribute<Poly> Cells (G): Expr = \"poly2grid(Geometry, G, " +
           std::to_string(subPixels) + ")\";\n";
}

std::vector<double> Cells(int tileRows, int subPixels) {
    TempFolder folder;
    KEL_Vwr_Load();
    ScriptModel model(folder);
    model.Load(Model(tileRows, subPixels));
    return model.Values("Cells");
}

TEST(Poly2GridScript, ATiledGridGetsTheCellsOfTheUntiledGrid) {
    constexpr double U = -9999;
    // With one sub-pixel per cell the vertex rounds to row 2: the edge to (4, 4) leaves cell (2, 1) outside. The
    // tile of rows 2 and 3 rounded it, at -0.5 of its own rows, to row 1 and took the cell in.
    const std::vector<double> coarse{U, U, U, U, U, U, U, U, 0, U, U, U, 0, 0, 0, U};
    EXPECT_EQ(Cells(0, 1), coarse);
    for (int tileRows : {1, 2, 3})
        EXPECT_EQ(Cells(tileRows, 1), coarse) << "tiles of " << tileRows << " rows";
    // Finer sub-pixels place the edge where it is: the centre of cell (2, 1) lies inside it.
    const std::vector<double> fine{U, U, U, U, U, U, U, U, 0, 0, U, U, 0, 0, 0, U};
    EXPECT_EQ(Cells(0, 25), fine);
    for (int tileRows : {1, 2, 3})
        EXPECT_EQ(Cells(tileRows, 25), fine) << "tiles of " << tileRows << " rows";
}

/// A right triangle whose long edge passes exactly through the centre (30.5, 24.5) of cell (30, 24), over the one
/// row 30 of a grid of 40 columns, in tiles of the given number of columns (none: untiled).
std::vector<double> RowThroughEdge(int tileCols) {
    TempFolder folder;
    KEL_Vwr_Load();
    ScriptModel model(folder);
    const std::string grid = tileCols ? "unit<SPoint> G: Expr = \"TiledUnit(point(Int16(1), Int16(" +
                                            std::to_string(tileCols) + "), GB))\";\n"
                                      : "unit<SPoint> G: Range = \"[{30, 0}, {31, 40})\";\n";
    model.Load("unit<SPoint> GB: Range = \"[{30, 0}, {31, 40})\";\n" + grid +
               "unit<UInt32> Poly: nrofrows = 1;\n"
               "attribute<DPoint> Shape (Poly, polygon): [{3: {36, 17} {25, 32} {25, 17}}];\n"
               "attribute<Poly> Cells (G): Expr = \"poly2grid(Shape, G, 1)\";\n");
    return model.Values("Cells");
}

TEST(Poly2GridScript, ACentreOnAnEdgeFallsOnTheSameSideInEveryTile) {
    constexpr double U = -9999;
    // The row's inside runs from the edge at column 17 up to the long edge at 24.5; a centre on that edge, the
    // right end of the run, is outside. Tiles that start at other columns once reckoned the crossing a rounding
    // error to the right of it and took cell 24 in.
    std::vector<double> row(40, U);
    std::fill(row.begin() + 17, row.begin() + 24, 0);
    EXPECT_EQ(RowThroughEdge(0), row);
    for (int tileCols : {1, 2, 3, 5, 7, 9})
        EXPECT_EQ(RowThroughEdge(tileCols), row) << "tiles of " << tileCols << " columns";
}

} // namespace
} // namespace kel::test
