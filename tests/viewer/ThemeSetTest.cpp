// The themes of a layer: which one represents it, and how a view stores and reloads them per aspect.
#include "ViewerTestSupport.h"
#include "support/ErrorText.h"

#include "core/objects/Class.h"
#include "core/objects/PropDef.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ContextParams.h"

namespace kel::test {
namespace {

// Covers which theme a layer gives as its active one, and the round trip of themes through the
// view's context item. The first part sets themes on bare layers and moves the active aspect
// about. The second stores a map's themes, reads the stored references as text and opens further
// views on the same context to see what they load. Storing has to come before the references are
// read, and a reference is edited before the view that should see the edit is opened. Loading is
// also tried on layers without a usable theme, where a grid and a feature layer differ.
class ThemeSetTest : public ViewerTest {
protected:
    static ViewPort& PortOf(KEL_DataView* view) { return static_cast<GraphDataView*>(view)->GetViewPort(); }
    static GraphicLayer& LayerOf(KEL_DataView* view) { return *PortOf(view).GetLayerSet().GetLayer(0); }
    static std::string RefOf(const TreeItem* stored, const char* name) {
        const TreeItem* sub = stored ? stored->GetConstSubTreeItemByID(TokenID(name)) : nullptr;
        if (!sub)
            return "<none>";
        return sub->ReadPropertyText(TokenID("DialogData")).c_str();
    }
    // Changes a reference that was stored before; it makes no item, so the name must already exist
    // below the entry.
    static void SetRef(TreeItem* stored, const char* name, const char* text) {
        TreeItem* sub = stored->GetSubTreeItemByID(TokenID(name));
        TreeItem::GetStaticClass()->FindPropDef(TokenID("DialogData"))->SetValueAsCharArray(sub, text);
    }
    // An attribute on the Void unit has one element, which makes its value hold for whatever
    // entity is asked.
    AbstrDataItem* Parameter(const char* name, Float64 value) {
        return Attr<Float64>(name, Unit<Void>::GetStaticClass()->CreateDefault(), {value});
    }
};

TEST_F(ThemeSetTest, TheActiveThemeIsTheOneThatBestRepresentsTheEntities) {
    AbstrUnit* domain = GridUnit("tsCells", 1, 3);
    AbstrDataItem* grid = Attr<UInt8>("tsGridValues", domain, {1, 2, 3});
    AbstrDataItem* values = Attr<Float64>("tsValues", domain, {1, 2, 3});
    AbstrDataItem* sizes = Attr<Float64>("tsSizes", domain, {4, 5, 6});
    LayerSet set(nullptr);
    GridLayer layer(&set, grid);
    EXPECT_EQ(layer.GetActiveTheme(), nullptr) << "no themes";
    // One value for all represents the layer only when nothing carries entities.
    layer.SetTheme(std::make_shared<Theme>(AspectNr::BrushColor, Parameter("tsBrush", 0xFF)), false);
    layer.SetActiveAspect(AspectNr::BrushColor);
    EXPECT_EQ(layer.GetActiveTheme()->GetAspect(), AspectNr::BrushColor);
    // The active aspect's slot is empty: of the themes that carry entities the first with a palette, else the last.
    layer.SetActiveAspect(AspectNr::LabelText);
    layer.SetTheme(std::make_shared<Theme>(AspectNr::SymbolColor, values), false);
    layer.SetTheme(std::make_shared<Theme>(AspectNr::SymbolSize, sizes), false);
    // Neither theme has a palette yet, as both were built straight from an attribute. So the last
    // one that carries entities wins, and the brush parameter is passed over.
    EXPECT_EQ(layer.GetActiveTheme()->GetAspect(), AspectNr::SymbolSize);
    layer.SetTheme(Theme::CreateThemeForAttribute(AspectNr::SymbolColor, values), false);
    // CreateThemeForAttribute classifies the values and brings a palette, so the theme now in the
    // SymbolColor slot goes before SymbolSize although it comes earlier.
    EXPECT_EQ(layer.GetActiveTheme()->GetAspect(), AspectNr::SymbolColor);
    layer.SetActiveAspect(AspectNr::SymbolSize);
    // A filled slot of the active aspect wins outright, even over another theme that has a
    // palette.
    EXPECT_EQ(layer.GetActiveTheme()->GetAspect(), AspectNr::SymbolSize);

    // The geometry of a feature layer stands for its feature theme, which comes before the other aspects.
    FeatureLayer points(&set, LayerKind::Point,
                        Points("tsPoints", Domain("tsPointDomain", 3), {{1, 1}, {2, 2}, {3, 3}}));
    points.SetActiveAspect(AspectNr::LabelText);
    points.SetTheme(Theme::CreateThemeForAttribute(AspectNr::SymbolColor, values), false);
    // LabelText has no theme, and the geometry's slot is considered before SymbolColor. Null here
    // means that the feature layer is represented by its geometry, not that the choice failed.
    EXPECT_EQ(points.GetActiveTheme(), nullptr);
    points.SetActiveAspect(AspectNr::SymbolColor);
    EXPECT_EQ(points.GetActiveTheme()->GetAspect(), AspectNr::SymbolColor);
}

TEST_F(ThemeSetTest, ThemesAreStoredPerAspectAndReloadedIntoANewView) {
    AbstrUnit* domain = Domain("tsPolyDomain", 2);
    Mapped(Polygons("tsPolyGeometry", domain, {Square(91, 1, 3), Square(91, 6, 3)}));
    AbstrDataItem* values = Attr<Float64>("tsPolyValues", domain, {1, 2});
    AbstrDataItem* pens = Attr<UInt32>("tsPolyPens", domain, {0xFF, 0xFF00});
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, values));
    GraphicLayer& layer = LayerOf(view);
    // These values are colours themselves, so this theme has an attribute but no class breaks,
    // unlike the brush theme that adding the item made.
    layer.SetTheme(Theme::CreateThemeForAttribute(AspectNr::PenColor, pens), false);
    VWR_DataView_StoreDesktopData(view);
    TreeItem* context = layer.GetContext();
    const TreeItem* brush = context->GetSubTreeItemByID(TokenID("BrushColor"));
    ASSERT_NE(brush, nullptr);
    const ClassificationItems classes = layer.GetTheme(AspectNr::BrushColor)->GetClassificationItems();
    ASSERT_NE(classes.breaks, nullptr);
    EXPECT_EQ(RefOf(brush, "ThemeAttr"), values->GetFullName().GetStr());
    EXPECT_EQ(RefOf(brush, "ClassBreaks"), classes.breaks->GetFullName().GetStr());
    EXPECT_EQ(RefOf(brush, "PaletteAttr"), classes.palette->GetFullName().GetStr());
    TreeItem* pen = context->GetSubTreeItemByID(TokenID("PenColor"));
    EXPECT_EQ(RefOf(pen, "ThemeAttr"), pens->GetFullName().GetStr());
    EXPECT_EQ(RefOf(pen, "ClassBreaks"), "<none>") << "an item the theme never had writes nothing";
    EXPECT_EQ(context->GetSubTreeItemByID(TokenID("SymbolColor")), nullptr) << "no theme, no entry";
    EXPECT_EQ(ReadParam<UInt32>(context, "ActiveTheme"), std::optional<UInt32>(UInt32(AspectNr::BrushColor)));

    // A new view takes the themes back, also those that adding the item does not make.
    KEL_DataView* restored = OpenView(m_Context, KEL_VWR_STYLE_MAP, {400, 360}, false);
    GraphicLayer& again = LayerOf(restored);
    ASSERT_NE(again.GetTheme(AspectNr::PenColor), nullptr);
    EXPECT_EQ(again.GetTheme(AspectNr::PenColor)->GetThemeAttr(), pens);
    EXPECT_TRUE(again.GetTheme(AspectNr::PenColor)->IsDirectColor());
    EXPECT_EQ(again.GetActiveTheme()->GetClassificationItems().breaks, classes.breaks);

    // An empty reference loads as no item.
    SetRef(pen, "ThemeAttr", "");
    KEL_DataView* emptied = OpenView(m_Context, KEL_VWR_STYLE_MAP, {400, 360}, false);
    ASSERT_NE(LayerOf(emptied).GetTheme(AspectNr::PenColor), nullptr);
    EXPECT_EQ(LayerOf(emptied).GetTheme(AspectNr::PenColor)->GetThemeAttr(), nullptr);
    DrawAll(emptied);
    // Points here hold the vertical coordinate first, while QPoint takes x first, hence the swap.
    // World point (92, 1) lies on the side of the first square. That region's stored pen, 0xFF,
    // would be red, so blue shows that the attribute is no longer read.
    const QPoint edge(int(PortOf(emptied).WorldToDevice().Apply(DPoint(92, 1)).second),
                      int(PortOf(emptied).WorldToDevice().Apply(DPoint(92, 1)).first));
    EXPECT_EQ(Pixel(emptied, edge.x(), edge.y()), QColor(0, 0, 255)) << "the outline takes the default colour";
}

TEST_F(ThemeSetTest, LoadingALayerWithoutAnyThemeFails) {
    AbstrDataItem* grid = Attr<UInt8>("tsGrid", GridUnit("tsGridUnit", 2, 2), {1, 2, 3, 4});
    TreeItem* stored = m_Context->CreateItem(TokenID("tsStoredLayer"));
    LayerSet set(nullptr);
    GridLayer bare(&set, grid);
    WriteParam<UInt32>(stored, "ActiveTheme", 0);
    // The grid layer has no theme and the stored item offers none, so loading throws; TextOf turns
    // the error into text.
    EXPECT_NE(TextOf([&] { bare.Sync(stored, ContextSyncMode::Load); }).find("ThemeSet: No Active Theme defined."),
              std::string::npos);
    EXPECT_EQ(bare.GetActiveAspect(), AspectNr::Feature) << "a stored 0 is ignored";
    // A stored theme of the grid's values represents it.
    TreeItem* brush = stored->CreateItem(TokenID("BrushColor"));
    TreeItem* ref = brush->CreateItem(TokenID("ThemeAttr"));
    TreeItem::GetStaticClass()
        ->FindPropDef(TokenID("DialogData"))
        ->SetValueAsCharArray(ref, grid->GetFullName().GetStr());
    // The same layer is loaded a second time: the failed attempt leaves it usable, and the
    // reference added in between is enough to give it a theme.
    bare.Sync(stored, ContextSyncMode::Load);
    ASSERT_NE(bare.GetActiveTheme(), nullptr);
    EXPECT_EQ(bare.GetActiveTheme()->GetThemeAttr(), grid);
    // Feature layers have their geometry.
    FeatureLayer points(&set, LayerKind::Point, Points("tsBarePoints", Domain("tsBareDomain", 1), {{1, 1}}));
    // The stored item is empty, just as for the grid, yet loading passes, because the geometry
    // already represents the layer and the active theme may be null.
    points.Sync(m_Context->CreateItem(TokenID("tsStoredPoints")), ContextSyncMode::Load);
    EXPECT_EQ(points.GetActiveTheme(), nullptr);
}

} // namespace
} // namespace kel::test
