// Grids of packed values (Bool, UInt2, UInt4) from a script, drawn in a map: with the colours of the classes the
// map makes for them, and with the palette that their values unit holds.
#include "GridMapFixture.h"

#include "viewer/layers/GridLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/Theme.h"

#include <cmath>

namespace kel::test {
namespace {

// A grid of 2 rows by 4 columns; the values follow the column, so that every column shows one value.
const char* const c_Script = R"kel(
unit<SPoint> Cells: Range = "[{0, 0}, {2, 4})";
unit<UInt2> Level {
    attribute<UInt32> BrushColor: [ rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(0, 0, 0) ];
}
unit<UInt4> Step {
    // rgb(16 k, 255, 255 - 16 k) for value k
    attribute<UInt32> BrushColor: [
        rgb(0, 255, 255), rgb(16, 255, 239), rgb(32, 255, 223), rgb(48, 255, 207),
        rgb(64, 255, 191), rgb(80, 255, 175), rgb(96, 255, 159), rgb(112, 255, 143),
        rgb(128, 255, 127), rgb(144, 255, 111), rgb(160, 255, 95), rgb(176, 255, 79),
        rgb(192, 255, 63), rgb(208, 255, 47), rgb(224, 255, 31), rgb(240, 255, 15) ];
}
unit<Bool> Land {
    attribute<UInt32> BrushColor: [ rgb(250, 240, 200), rgb(160, 40, 30) ];
}
attribute<Bool> Built (Cells): Expr = "UInt32(pointcol(id(Cells))) >= 2";
attribute<Land> BuiltLand (Cells): Expr = "value(UInt32(pointcol(id(Cells))) >= 2, Land)";
attribute<UInt2> Quarter (Cells): Expr = "UInt2(pointcol(id(Cells)))";
attribute<Level> LevelOf (Cells): Expr = "value(UInt2(pointcol(id(Cells))), Level)";
attribute<UInt4> Nibble (Cells): Expr = "UInt4(UInt32(pointcol(id(Cells))) * 4 + UInt32(pointrow(id(Cells))))";
attribute<Step> StepOf (Cells): Expr = "value(UInt4(UInt32(pointcol(id(Cells))) * 4 + 1), Step)";
)kel";

/// The colour theme of the map's one layer, a grid layer.
const Theme& BrushThemeOf(KEL_DataView* view) {
    const GraphicLayer* layer = static_cast<GraphDataView*>(view)->GetViewPort().GetLayerSet().GetLayer(0);
    EXPECT_NE(layer, nullptr);
    EXPECT_NE(dynamic_cast<const GridLayer*>(layer), nullptr) << "a grid is shown as a grid layer";
    const Theme* theme = layer->GetActiveTheme();
    EXPECT_NE(theme, nullptr);
    return *theme;
}

class PackedGridTest : public GridMapFixture {
protected:
    PackedGridTest() : GridMapFixture(c_Script, "packed") {}
};

// Without a palette of their own the values get classes and a ramp of colours; each cell shows its class's colour.
TEST_F(PackedGridTest, PackedValuesWithoutAPaletteDrawInTheColoursOfTheirClasses) {
    struct Case {
        const char* path;
        std::vector<double> values; ///< per cell, row by row
    };
    const Case cases[] = {
        {"Built", {0, 0, 1, 1, 0, 0, 1, 1}},
        {"Quarter", {0, 1, 2, 3, 0, 1, 2, 3}},
        {"Nibble", {0, 4, 8, 12, 1, 5, 9, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(m_Script.Values(c.path), c.values);
        KEL_DataView* view = Map(c.path);
        const Classification& classes = BrushThemeOf(view).GetClassification();
        ASSERT_GE(classes.size(), 2u);
        const ClassBreakIndex<Float64> index{std::span<const Float64>(classes.breaks)};
        const std::vector<QRgb> shown = Colours(view);
        for (std::size_t k = 0; k != shown.size(); ++k)
            EXPECT_EQ(shown[k], ToArgb(classes.ColorOf(index.FindClass(c.values[k])))) << "cell " << k;
        EXPECT_NE(shown[0], shown[3]) << "the least and the greatest value have other colours";
        // Entry 0 of the default colours is white, as the background: the greatest value shows that cells are drawn.
        EXPECT_NE(shown[3], 0xFFFFFFFFu) << "the cells are drawn";
    }
    EXPECT_EQ(m_Script.TakeErrors(), "");
}

// A values unit that holds a palette colours each value with its own entry.
TEST_F(PackedGridTest, PackedValuesOfAUnitWithAPaletteShowItsColours) {
    KEL_DataView* land = Map("BuiltLand");
    const QRgb open = qRgb(250, 240, 200), built = qRgb(160, 40, 30);
    EXPECT_EQ(Colours(land), (std::vector<QRgb>{open, open, built, built, open, open, built, built}));
    // The same colours per cell, as features of these values would show them.
    std::vector<QRgb> perCell;
    for (StoredColor c : BrushThemeOf(land).GetEntityColors())
        perCell.push_back(ToArgb(c));
    EXPECT_EQ(perCell, (std::vector<QRgb>{open, open, built, built, open, open, built, built}));
    KEL_DataView* level = Map("LevelOf");
    EXPECT_EQ(Colours(level), (std::vector<QRgb>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF000000u, 0xFFFF0000u,
                                                 0xFF00FF00u, 0xFF0000FFu, 0xFF000000u}));
    KEL_DataView* step = Map("StepOf");
    std::vector<QRgb> expected;
    for (int r = 0; r != 2; ++r)
        for (int c = 0; c != 4; ++c) {
            const UInt32 v = UInt32(c * 4 + 1);
            expected.push_back(qRgb(int(v * 16), 255, int(255 - v * 16)));
        }
    EXPECT_EQ(Colours(step), expected);
    EXPECT_EQ(m_Script.TakeErrors(), "");
}

class PackedTilesTest : public ViewerTest {};

// Tiles of 3 x 5 cells hold 15 packed values each, so a tile's values end inside a block: every tile is read from
// its own first value.
TEST_F(PackedTilesTest, ATiledGridOfPackedValuesDrawsEveryTileFromItsOwnCells) {
    auto* unit = static_cast<Unit<SPoint>*>(GridUnit("pkTiledCells", 6, 10));
    std::vector<Range<SPoint>> tiles;
    for (Int16 r = 0; r < 6; r += 3)
        for (Int16 c = 0; c < 10; c += 5)
            tiles.emplace_back(SPoint(r, c), SPoint(Int16(r + 3), Int16(c + 5)));
    unit->SetTiles(std::make_unique<TileRangeList<SPoint>>(tiles));
    auto valueOf = [](int r, int c) { return (r * 3 + c) % 16; };
    AbstrDataItem* grid =
        CreateDataItem(m_Root.get(), TokenID("pkTiled"), unit, Unit<UInt4>::GetStaticClass()->CreateDefault());
    {
        DataWriteLock lock(grid, DwlType::NewPrimaryData, nullptr, false);
        for (tile_id t = 0; t < tile_id(tiles.size()); ++t) {
            lock.LockTile(t);
            auto cells = debug_valcast<UInt4>(lock.operator->())->GetDataWrite(t);
            SizeT i = 0;
            for (int r = tiles[t].first.first; r < tiles[t].second.first; ++r)
                for (int c = tiles[t].first.second; c < tiles[t].second.second; ++c)
                    cells[i++] = UInt4(UInt8(valueOf(r, c)));
        }
        lock.Commit();
    }
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    DrawAll(view);
    SavePicture(view, "packed-tiled");
    const Classification& classes = BrushThemeOf(view).GetClassification();
    const ClassBreakIndex<Float64> index{std::span<const Float64>(classes.breaks)};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 10; ++c) {
            const DPoint d =
                static_cast<GraphDataView*>(view)->GetViewPort().WorldToDevice().Apply(DPoint(100 - r - 0.5, c + 0.5));
            EXPECT_EQ(view->GetImage().pixel(int(std::floor(d.second)), int(std::floor(d.first))),
                      ToArgb(classes.ColorOf(index.FindClass(valueOf(r, c)))))
                << r << "," << c;
        }
}

} // namespace
} // namespace kel::test
