// The view port between a grid domain and the raster of its storage: positions relative to the raster's first
// cell, a mirrored axis, and offsets that a rounding error leaves just below a whole cell.
#include "formats/FormatTestSupport.h"

#include "storage/frame/GridStorage.h"
#include "tree/data/DataItemClass.h"
#include "tree/items/TreeItem.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitProjection.h"

#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

template <typename T>
Unit<T>* MakeUnit(TreeItem* root, const char* name) {
    return static_cast<Unit<T>*>(Unit<T>::GetStaticClass()->CreateUnit(root, TokenID(name)));
}

void Project(AbstrUnit* unit, const AbstrUnit* base, DPoint offset, DPoint factor) {
    SharedPtr<UnitProjection> projection(new UnitProjection(base, offset, factor));
    unit->SetProjection(projection.get());
}

// A raster of rows 5 to 15 running south from 105 and a grid of 3 x 2 cells running north from 90: the grid's first
// row lies on the raster's last, and a position counts from the raster's first row whichever way the rows run.
TEST(ViewPort, AMirroredGridCountsFromTheRastersFirstCell) {
    SharedPtr<TreeItem> root = TreeItem::CreateConfigRoot(TokenID("vpRoot"));
    {
        Unit<DPoint>* world = MakeUnit<DPoint>(root.get(), "World");
        Unit<SPoint>* raster = MakeUnit<SPoint>(root.get(), "Raster");
        raster->SetRangeAsIPoint(5, 0, 15, 10);
        Project(raster, world, DPoint(105, 0), DPoint(-1, 1));
        Unit<SPoint>* grid = MakeUnit<SPoint>(root.get(), "Grid");
        grid->SetRangeAsIPoint(0, 0, 3, 2);
        Project(grid, world, DPoint(90, 0), DPoint(1, 1));
        AbstrDataItem* cells = CreateDataItem(raster, TokenID("GridData"), grid, MakeUnit<UInt8>(root.get(), "V"));

        ViewPortInfoEx viewPort(raster, cells, unsigned(-1), false);
        EXPECT_EQ(viewPort.m_Factor, DPoint(-1, 1));
        EXPECT_EQ(viewPort.RasterRow(0), 9);
        EXPECT_EQ(viewPort.RasterRow(2), 7);
        EXPECT_EQ(viewPort.RasterCol(1), 1);
    }
    root->EnableAutoDelete();
}

TEST(ViewPort, AnOffsetJustBelowAWholeCellTakesThatCell) {
    Window window(2, 2, 2.9999999, -0.0000001);
    EXPECT_EQ(window.RasterRow(0), 3);
    EXPECT_EQ(window.RasterRow(1), 4);
    EXPECT_EQ(window.RasterCol(0), 0);
}

} // namespace
