// Grid operators over a WPoint grid whose range ends at the largest column, 65535: the end of the range is a number
// of columns there, not the undefined coordinate that the same value stands for as a cell.
#include "support/MultiThreading.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

constexpr int c_Cols = 65535;

// Cells hold their column divided by 1000: the districts are the 66 bands of 1000 columns (the last one shorter),
// over a grid of one row. The potential adds each cell's column modulo 3 to that of its left and right neighbours.
const char* const c_Model = R"kel(
unit<WPoint> G: Range = "[{0, 0}, {1, 65535})";
attribute<UInt8> V (G): Expr = "UInt8(pointcol(id(G)) / UInt16(1000))";
unit<UInt32> D: Expr = "district(V)";
attribute<Float32> M (G): Expr = "Float32(pointcol(id(G)) % UInt16(3))";
unit<SPoint> K: Range = "[{0, -1}, {1, 2})";
attribute<Float32> W (K): [1, 1, 1];
attribute<Float32> P (G): Expr = "potentialSlow(M, W)";
)kel";

TEST(WidestGridsScript, DistrictsAndPotentialsReachTheLastColumn) {
    // The grid's rectangle ended at the undefined column: district saw another grid than the one it was given and
    // numbered a few districts over other cells, and the potential left the last cells at 0.
    std::vector<double> whole, sums;
    for (int c = 0; c != c_Cols; ++c) {
        whole.push_back(c / 1000);
        sums.push_back((c > 0 ? (c - 1) % 3 : 0) + c % 3 + (c + 1 < c_Cols ? (c + 1) % 3 : 0));
    }
    ScriptModel::LoadSpatialOperators();
    ForSerialAndThreaded([&](bool) {
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Model);
        EXPECT_EQ(model.Count("D"), 66u) << model.TakeErrors();
        EXPECT_EQ(model.Values("D/Districts"), whole);
        EXPECT_EQ(model.Values("P"), sums);
        EXPECT_EQ(model.TakeErrors(), "");
    });
}

} // namespace
} // namespace kel::test
