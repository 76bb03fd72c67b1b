// poly2grid from a script over a tiled grid: every tile rounds the polygons' vertices to the same sub-pixels, so
// the cells are those of the untiled grid, also where an edge runs from a vertex outside the tile into it.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"
#include "viewer/api/ViewerApi.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace kel::test
