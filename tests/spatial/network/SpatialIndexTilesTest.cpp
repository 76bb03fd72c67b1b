// spatialIndex from a script over a domain cut into tiles: the quad tree lies over the extent of all boxes, so a
// box gets the code that it gets over the same boxes in one tile, whichever tile it is in.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

// The points (0, 0) to (3, 3) on the diagonal, as boxes of one point, in tiles of two points (Tiled) and in one
// tile (Whole). Over the extent (0, 0)-(3, 3) with two levels they lie in the cells 5, 8, 17 and 20; tile by tile,
// each tile being its own extent, the two tiles would give 5, 20 and 5, 20.
const std::string c_Model =
    "unit<UInt32> Base: nrofrows = 4;\n"
    "unit<UInt32> Tiled: Expr = \"TiledUnit(convert(2, Base))\";\n"
    "attribute<DPoint> TiledPt (Tiled): Expr = \"point(Float64(id(Tiled)), "
    "Float64(id(Tiled)), DPoint)\";\n"
    "attribute<UInt32> TiledCode (Tiled): Expr = \"spatialIndex(TiledPt, TiledPt, UInt4(2))\";\n"
    "attribute<UInt8> TiledShort (Tiled): Expr = \"spatialIndex(TiledPt, TiledPt, UInt2(2))\";\n"
    "unit<UInt32> Whole: nrofrows = 4;\n"
    "attribute<DPoint> WholePt (Whole): [{0, 0}, {1, 1}, {2, 2}, {3, 3}];\n"
    "attribute<UInt32> WholeCode (Whole): Expr = \"spatialIndex(WholePt, WholePt, UInt4(2))\";\n"
    // Boxes that one bound gives as parameter: the other tile's bounds widen the extent too.
    "attribute<DPoint> TiledHigh (Tiled): Expr = \"point(Float64(id(Tiled)) + 0.5, "
    "Float64(id(Tiled)) + 0.5, DPoint)\";\n"
    "attribute<UInt32> BoxCode (Tiled): Expr = \"spatialIndex(TiledHigh, TiledPt, UInt4(3))\";\n"
    "attribute<DPoint> WholeHigh (Whole): [{0.5, 0.5}, {1.5, 1.5}, {2.5, 2.5}, {3.5, 3.5}];\n"
    "attribute<UInt32> WholeBox (Whole): Expr = \"spatialIndex(WholeHigh, WholePt, UInt4(3))\";\n";

TEST(SpatialIndexTiles, ABoxHasOneCodeWhicheverTileItIsIn) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    model.Load(c_Model);
    EXPECT_EQ(model.Values("WholeCode"), (std::vector<double>{5, 8, 17, 20}));
    EXPECT_EQ(model.Values("TiledCode"), model.Values("WholeCode"));
    EXPECT_EQ(model.Values("TiledShort"), model.Values("WholeCode"));
    EXPECT_EQ(model.Values("BoxCode"), model.Values("WholeBox"));
    EXPECT_EQ(model.Failure("TiledCode"), "");
}

} // namespace
} // namespace kel::test
