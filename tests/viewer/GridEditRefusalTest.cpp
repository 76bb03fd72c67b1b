// Grid commands refused before anything is locked or written, with the texts that users see.
#include "ViewerTestSupport.h"
#include "support/ErrorText.h"

#include "viewer/layers/GridFill.h"
#include "viewer/layers/GridLayer.h"

namespace kel::test {
namespace {

// No map or view is opened here: the layers are built directly on a set of the fixture and take
// their commands by a plain call, so a refusal comes from the layer itself.
class GridEditRefusalTest : public ViewerTest {
protected:
    /// A grid layer of the attribute, its values shown under "BrushColor".
    std::unique_ptr<GridLayer> Layer(const AbstrDataItem* attr, const AbstrDataItem* indexGrid = nullptr) {
        auto layer = std::make_unique<GridLayer>(&m_Set, attr, indexGrid);
        layer->SetTheme(Theme::CreateThemeForAttribute(AspectNr::BrushColor, attr));
        return layer;
    }
    // Callers search the text for a fragment only, so wording around that fragment may change
    // without breaking them.
    static std::string Refusal(GridLayer& layer, ToolButtonID id) {
        return TextOf([&] { layer.OnCommand(id); });
    }
    // Layers are given the address of this set, so it has to outlive them; they are locals of the
    // test bodies and go before the fixture does.
    LayerSet m_Set{nullptr};
};

TEST_F(GridEditRefusalTest, OnlyUInt8GridsThatAreNotCalculatedAreEdited) {
    AbstrUnit* cells = GridUnit("geCells", 2, 2);
    auto numbers = Layer(Attr<Int32>("geNumbers", cells, {1, 2, 3, 4}));
    // Copying is in this list too: the value type is refused even for a command that writes
    // nothing, unlike the calculated grid below.
    for (ToolButtonID id : {ToolButtonID::CutSelected, ToolButtonID::CopySelected, ToolButtonID::PasteInPlace,
                            ToolButtonID::Paste, ToolButtonID::DeleteSelected})
        EXPECT_NE(Refusal(*numbers, id).find("LayerDAta aren't UInt8 values and therefore cannot be edited"),
                  std::string::npos)
            << int(id);
    // The returned pointer is dropped because the expression below finds the item by its name; the
    // two spellings must stay equal.
    Attr<UInt8>("geRuleSource", cells, {1, 2, 3, 4});
    // UInt8 values get past the type refusal above, which leaves the expression as the reason to
    // refuse.
    AbstrDataItem* calculated =
        CreateDataItem(m_Root.get(), TokenID("geCalculated"), cells, Unit<UInt8>::GetStaticClass()->CreateDefault());
    calculated->SetExpr(SharedStr("add(geRuleSource, geRuleSource)"));
    auto ruled = Layer(calculated);
    for (ToolButtonID id :
         {ToolButtonID::CutSelected, ToolButtonID::PasteInPlace, ToolButtonID::Paste, ToolButtonID::DeleteSelected})
        EXPECT_NE(Refusal(*ruled, id).find("LayerData is not editable"), std::string::npos) << int(id);
    EXPECT_NO_THROW(ruled->OnCommand(ToolButtonID::CopySelected)) << "copying only reads";
}

TEST_F(GridEditRefusalTest, IndirectGridsRefuseCopyPasteAndDistricts) {
    AbstrUnit* regions = Domain("geRegions", 2);
    // UInt8 values without an expression rule out both refusals of the previous test.
    AbstrDataItem* values = Attr<UInt8>("geRegionValues", regions, {5, 6});
    // Cells hold region numbers, not values: 0, 1, 1, 0 show 5, 6, 6, 5, so one value stands for
    // several cells.
    AbstrDataItem* index = Attr<UInt32>("geRegionGrid", GridUnit("geRegionCells", 2, 2), {0, 1, 1, 0}, regions);
    auto layer = Layer(values, index);
    EXPECT_NE(Refusal(*layer, ToolButtonID::CopySelected).find("Cannot copy from Indirect Grid"), std::string::npos);
    EXPECT_NE(Refusal(*layer, ToolButtonID::PasteInPlace).find("Cannot paste to Indirect Grid"), std::string::npos);
    // World row 99.5, column 0.5 is the middle of the grid's first cell, so the point itself is no
    // ground for refusal.
    EXPECT_NE(TextOf([&] {
                  layer->SelectDistrict(DPoint(99.5, 0.5), 0);
              }).find("Cannot make a region selection on an indirect grid"),
              std::string::npos);
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

class GridPaletteTest : public ViewerTest {};

TEST_F(GridPaletteTest, APaletteItemOfMoreThan255ColoursIsRefused) {
    AbstrDataItem* grid = Attr<UInt8>("gpGrid", GridUnit("gpCells", 1, 2), {0, 1});
    // Both sides of the limit: 255 classes pass, 256 is the first count refused. The count is part
    // of each name, as both rounds create their items under the same root.
    for (const UInt32 n : {255u, 256u}) {
        const std::string name = "gpClasses" + std::to_string(n);
        AbstrUnit* classes = Domain(name.c_str(), n);
        std::vector<Float64> breaks(n);
        for (UInt32 i = 0; i < n; ++i)
            breaks[i] = i;
        // The grid holds just 0 and 1 in both rounds, so the number of classes decides, not the
        // number of colours in use.
        auto theme = std::make_shared<Theme>(AspectNr::BrushColor, grid);
        theme->SetClassificationItems({Attr<Float64>((name + "Breaks").c_str(), classes, breaks),
                                       Attr<UInt32>((name + "Colors").c_str(), classes, std::vector<UInt32>(n, 0xFF)),
                                       nullptr});
        // Constructing the colour function is enough to meet the check; nothing is drawn.
        if (n == 255)
            EXPECT_NO_THROW(CellColorFunc<UInt8>{theme.get()});
        else
            EXPECT_NE(TextOf([&] {
                          CellColorFunc<UInt8>{theme.get()};
                      }).find("GridDraw Error: Palette too large to represent in an indirect bitmap"),
                      std::string::npos);
    }
}

} // namespace
} // namespace kel::test
