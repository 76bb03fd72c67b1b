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
// over a grid of one row.
const char* const c_Model = R"kel(
unit<WPoint> G: Range = "[{0, 0}, {1, 65535})";
attribute<UInt8> V (G): Expr = "UInt8(pointcol(id(G)) / UInt16(1000))";
unit<UInt32> D: Expr = "district(V)";
)kel";

TEST(WidestGridsScript, DistrictsReachTheLastColumn) {
    // The grid's rectangle ended at the undefined column: district saw another grid than the one it was given and
    // numbered a few districts over other cells.
    std::vector<double> whole;
    for (int c = 0; c != c_Cols; ++c)
        whole.push_back(c / 1000);
    ScriptModel::LoadSpatialOperators();
    ForSerialAndThreaded([&](bool) {
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Model);
        EXPECT_EQ(model.Count("D"), 66u) << model.TakeErrors();
        EXPECT_EQ(model.Values("D/Districts"), whole);
        EXPECT_EQ(model.TakeErrors(), "");
    });
}

} // namespace
} // namespace kel::test
