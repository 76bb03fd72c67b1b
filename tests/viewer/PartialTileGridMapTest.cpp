// A map of a grid whose one tile covers only part of its range: the tile's cells show their values at their own
// places, and the cells outside the tile, which have no value, leave what lies below as the pixels outside the
// tiles of a grid of several tiles do.
#include "GridMapFixture.h"

#include <cmath>
#include <set>

namespace kel::test {
namespace {

// A grid of 2 rows by 4 columns whose one tile holds columns 2 and 3; each cell's value is its place, row by row.
const char* const c_Script = R"kel(
unit<SPoint> G0: Range = "[{0, 0}, {2, 4})";
unit<UInt32> T: nrofrows = 1;
attribute<G0> Lo (T): Expr = "const(point(Int16(0), Int16(2), G0), T)";
attribute<G0> Hi (T): Expr = "const(point(Int16(2), Int16(4), G0), T)";
unit<SPoint> Cells: Expr = "TiledUnit(Lo, Hi)";
attribute<UInt8> Quarter (Cells): Expr = "UInt8(pointcol(id(Cells))) + UInt8(pointrow(id(Cells))) * UInt8(4)";
)kel";

class PartialTileGridMap : public GridMapFixture {
protected:
    PartialTileGridMap() : GridMapFixture(c_Script, "partial-tile") {}
};

// The data of the tile were drawn over the range from its first cell on: the first row showed the four values and
// the second none.
TEST_F(PartialTileGridMap, TheCellsOfTheTileShowAtTheirOwnPlaces) {
    const double u = -9999;
    ASSERT_EQ(m_Script.Values("Quarter"), (std::vector<double>{u, u, 2, 3, u, u, 6, 7}));
    const std::vector<QRgb> shown = Colours(Map("Quarter"));
    for (std::size_t k : {0, 1, 4, 5})
        EXPECT_EQ(shown[k], 0xFFFFFFFFu) << "cell " << k << " lies in no tile";
    const std::set<QRgb> distinct = {shown[2], shown[3], shown[6], shown[7], 0xFFFFFFFFu};
    EXPECT_EQ(distinct.size(), 5u) << "each of the four values has a colour of its own";
    EXPECT_EQ(m_Script.TakeErrors(), "");
}

} // namespace
} // namespace kel::test
