// How the cells of a grid land on what the layers below drew: coloured cells cover it, white cells let it show.
#include "viewer/layers/GridFill.h"

#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kel::test {
namespace {

TEST(GridFillTest, ColouredCellsCoverWhatLiesBelowAndWhiteCellsLeaveIt) {
    const UInt32 below = 0xFF008000, red = 0xFFFF0000, yellow = 0xFFE8D07A, white = 0xFFFFFFFF;
    // One grid row of three cells, each shown by one pixel, and a fourth pixel beyond the tile.
    QImage image(4, 1, QImage::Format_RGB32);
    image.fill(below);
    const std::array<UInt8, 3> cells{0, 1, 2};
    const std::vector<Int32> rowMap{0}, colMap{0, 1, 2, 3};
    const std::array<UInt32, 3> colors{red, yellow, white};
    FillGridRect<UInt8>(image, image.rect(), rowMap, colMap, GridTileCells<UInt8>{cells.data(), {0, 1}, {0, 3}},
                        [&](UInt8 v) { return colors[v]; });
    EXPECT_EQ(image.pixel(0, 0), red);
    EXPECT_EQ(image.pixel(1, 0), yellow) << "not mixed with the colour below";
    EXPECT_EQ(image.pixel(2, 0), below) << "a white cell";
    EXPECT_EQ(image.pixel(3, 0), below) << "beyond the tile";
}

} // namespace
} // namespace kel::test
