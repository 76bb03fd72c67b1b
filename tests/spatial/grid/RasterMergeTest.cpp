// raster_merge: rasters placed by their cell coordinates, chosen per cell by the index grid.
#include "spatial/grid/GridTestSupport.h"
#include "support/ErrorText.h"

using namespace kel;
using kel::test::ErrorOf;

namespace {

// Runs raster_merge on small grids and compares the results with values worked out by hand. The
// index comes first, the unit of the result second and the rasters after them, so raster n is
// argument n + 2. One test follows which value each cell gets, the other which arguments are
// refused.
class RasterMergeTest : public kel::test::GridTest {};

// What an Int32 cell keeps when its index is undefined, names a raster that was not passed, or
// names one that does not cover the cell.
constexpr Int32 U = -9999;

} // namespace

TEST_F(RasterMergeTest, EachCellTakesTheRasterThatItsIndexNamesWhereThatRasterCoversIt) {
    // The result grid in tiles of 2 by 2; raster 0 lies on it, raster 1 covers rows 1 .. 3 and columns 2 .. 5 in
    // tiles of its own.
    Unit<SPoint>* g = Grid("rmGrid", SPoint(0, 0), SPoint(3, 4), 2, 2);
    Unit<SPoint>* other = Grid("rmOther", SPoint(1, 2), SPoint(4, 6), 1, 3);
    // The 1 at (0, 2), (0, 3) and (1, 0) points outside raster 1, the 2 at (1, 3) names no raster,
    // and 255 at (2, 0) is undefined: these five cells stay undefined.
    const AbstrDataItem* index = GridAttr<UInt8>("rmIndex", g, {0, 0, 1, 1, 1, 0, 1, 2, 255, 0, 1, 1});
    const AbstrDataItem* r0 = GridAttr<Int32>("rmR0", g, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    std::vector<Int32> otherValues(12);
    for (Int32 i = 0; i < 12; ++i)
        otherValues[i] = 100 + i;
    const AbstrDataItem* r1 = GridAttr<Int32>("rmR1", other, otherValues);
    const AbstrDataItem* merged = CallData("raster_merge", {index, DefaultUnit<Int32>(), r0, r1});
    // Raster 1 covers (1, 2) = 100, (1, 3) = 101, (2, 2) = 104, (2, 3) = 105.
    EXPECT_EQ(GridValues<Int32>(merged), (std::vector<Int32>{1, 2, U, U, U, 6, 100, U, U, 10, 104, 105}));

    // Without rasters everything keeps its initial value; 0 for the bit types.
    EXPECT_EQ(GridValues<Int32>(CallData("raster_merge", {index, DefaultUnit<Int32>()})), std::vector<Int32>(12, U));
    const AbstrDataItem* flags = GridAttr<Bool>("rmFlags", g, std::vector<Bool>(12, Bool(1)));
    const auto bits = GridValues<Bool>(CallData("raster_merge", {index, DefaultUnit<Bool>(), flags}));
    // Only the cells with index 0 are set: positions 0, 1, 5 and 9.
    EXPECT_EQ(bits, (std::vector<Bool>{Bool(1), Bool(1), Bool(0), Bool(0), Bool(0), Bool(1), Bool(0), Bool(0), Bool(0),
                                       Bool(1), Bool(0), Bool(0)}));
}

TEST_F(RasterMergeTest, ArgumentsAreCheckedByPosition) {
    Unit<SPoint>* g = Grid("rmCheckGrid", SPoint(0, 0), SPoint(1, 2));
    const AbstrDataItem* index = GridAttr<UInt16>("rmCheckIndex", g, {0, 0});
    const AbstrDataItem* r0 = GridAttr<Float32>("rmCheckR0", g, {1, 2});
    // As many elements as the grid, but on a plain domain, so it is no raster. Arguments count
    // from 0, which makes it arg 3.
    const AbstrDataItem* line = Attr<Float32>("rmCheckLine", Domain("rmCheckDomain", 2), {1, 2});
    EXPECT_NE(ErrorOf([&] {
                  Call("raster_merge", {index, DefaultUnit<Float32>(), r0, line});
              }).find("Raster data expected at arg 3"),
              std::string::npos);
    EXPECT_NE(ErrorOf([&] {
                  Call("raster_merge", {index, DefaultUnit<Float32>(), DefaultUnit<Float32>()});
              }).find("DataItem expected at arg 2"),
              std::string::npos);
    const AbstrDataItem* flatIndex = Attr<UInt8>("rmCheckFlat", Domain("rmCheckFlatDomain", 2), {0, 0});
    EXPECT_NE(ErrorOf([&] {
                  Call("raster_merge", {flatIndex, DefaultUnit<Float32>()});
              }).find("Raster domain expected"),
              std::string::npos);
    // The same index and raster pass without the extra argument, so the refusals above come from
    // what was added or replaced.
    EXPECT_EQ(GridValues<Float32>(CallData("raster_merge", {index, DefaultUnit<Float32>(), r0})),
              (std::vector<Float32>{1, 2}));
}
