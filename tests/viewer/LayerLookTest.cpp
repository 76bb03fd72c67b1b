// What a layer shows beside its data: the legend's info line, the state of the show-selected-only buttons, and
// the fill of polygons with and without their brush group.
#include "ViewerTestSupport.h"

#include "core/objects/Class.h"
#include "core/objects/PropDef.h"
#include "tree/units/UnitMetric.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ScrollPort.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/Selection.h"
#include "viewer/themes/ThemeItems.h"

#include <algorithm>

namespace kel::test {
namespace {

ViewPort& PortOf(KEL_DataView* view) {
    return static_cast<GraphDataView*>(view)->GetViewPort();
}

GraphicLayer& LayerOf(KEL_DataView* view, SizeT i = 0) {
    return *PortOf(view).GetLayerSet().GetLayer(i);
}

QPoint DeviceOf(KEL_DataView* view, DPoint world) {
    const DPoint d = PortOf(view).WorldToDevice().Apply(world);
    return QPoint(int(std::floor(d.second)), int(std::floor(d.first)));
}

CommandState StateOf(KEL_DataView* view, ToolButtonID id) {
    intptr_t state = 0;
    EXPECT_TRUE(VWR_DataView_DispatchMessage(view, nullptr, KEL_VWR_MSG_COMMAND_STATE, uintptr_t(id), 0, &state));
    return CommandState(state);
}

bool Command(KEL_DataView* view, ToolButtonID id) {
    intptr_t result = 0;
    return VWR_DataView_DispatchMessage(view, nullptr, KEL_VWR_MSG_COMMAND, uintptr_t(id), 0, &result);
}

/// The command of the entry `caption` below the entry `group` of the layer's menu.
std::function<void()> SubLayerCommand(GraphicLayer& layer, const QString& group, const QString& caption) {
    MenuData menu;
    layer.FillMenu(menu);
    auto at = std::find_if(menu.items.begin(), menu.items.end(), [&](const MenuItem& m) { return m.caption == group; });
    at = at == menu.items.end()
             ? at
             : std::find_if(at + 1, menu.items.end(), [&](const MenuItem& m) { return m.caption == caption; });
    return at == menu.items.end() ? nullptr : at->command;
}

class LayerLookTest : public ViewerTest {};

TEST_F(LayerLookTest, TheInfoLineNamesADefaultUnitByItsValueTypeUntilAFocusElementIsSet) {
    AbstrUnit* domain = Domain("vwrInfoDomain", 2);
    Mapped(Polygons("vwrInfoValuesGeometry", domain, {Square(91, 1, 3), Square(91, 6, 3)}));
    AbstrDataItem* values = Attr<Float64>("vwrInfoValues", domain, {1.5, 7});
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, values));
    DrawAll(view);
    auto& entry =
        static_cast<LayerControl&>(*static_cast<GraphDataView*>(view)->GetMapControl().GetLegend().GetEntry(0));
    ASSERT_TRUE(LayerOf(view).GetActiveTheme()->IsClassified());
    EXPECT_EQ(entry.NrHeaderLines(), 2);
    EXPECT_EQ(entry.InfoText(), QStringLiteral("Float64")) << "the values unit has no name";
    // The line is drawn: ink to the right of its left margin, below the caption.
    const QRect line(entry.InfoRect().left() + LayerControl::c_Margin, entry.InfoRect().top(), 60,
                     entry.InfoRect().height());
    int ink = 0;
    for (int y = line.top(); y <= line.bottom(); ++y)
        for (int x = line.left(); x <= line.right(); ++x)
            ink += qGray(view->GetImage().pixel(x, y)) < 128;
    EXPECT_GT(ink, 20);

    // A focus element shows its value; a topographic layer shows none.
    GraphicLayer& layer = LayerOf(view);
    ASSERT_TRUE(layer.SetFocusAt(DPoint(92, 7), 0));
    EXPECT_EQ(entry.InfoText(), QStringLiteral("7"));
    layer.SetTopographic(true);
    EXPECT_EQ(entry.InfoText(), QStringLiteral("Float64"));
}

TEST_F(LayerLookTest, TheCaptionIsTheDisplayNameOfTheValuesWithTheMetricOfTheirUnit) {
    AbstrUnit* domain = Domain("vwrCaptionDomain", 1);
    Mapped(Polygons("vwrCaptionValuesGeometry", domain, {Square(91, 1, 3)}));
    AbstrUnit* metres = Unit<Float64>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrCaptionMetres"));
    SharedPtr<UnitMetric> metric = new UnitMetric(); // shared with the unit
    metric->SetBaseUnit(SharedStr("m"), 1);
    metres->SetMetric(metric.get());
    AbstrDataItem* values = Attr<Float64>("vwrCaptionValues", domain, {1}, metres);
    TreeItem::GetStaticClass()->FindPropDef(TokenID("Label"))->SetValueAsCharArray(values, "Height");
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, values));
    EXPECT_EQ(LayerOf(view).GetCaption(), QStringLiteral("Height"));
    EXPECT_EQ(LayerOf(view).GetCaption(true), QStringLiteral("Height [m]"));
}

TEST_F(LayerLookTest, BothShowSelectedOnlyCommandsReportTheOneStateOfTheActiveLayersMode) {
    AbstrUnit* domain = Domain("vwrSelOnlyDomain", 2);
    Mapped(Polygons("vwrSelOnlyGeometry", domain, {Square(91, 1, 3), Square(91, 6, 3)}));
    // Values on the polygons, so that the legend entry has an info line beside the active layer's caption.
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, Attr<Float64>("vwrSelOnlyValues", domain, {1.5, 7})));
    auto both = [&](CommandState expected) {
        EXPECT_EQ(StateOf(view, ToolButtonID::ShowSelectedOnlyOn), expected);
        EXPECT_EQ(StateOf(view, ToolButtonID::ShowSelectedOnlyOff), expected);
    };
    {
        SCOPED_TRACE("nothing was selected yet: there is nothing to show alone");
        both(CommandState::Disabled);
    }
    ASSERT_TRUE(LayerOf(view).SelectPoint(DPoint(92, 2), 0, 0));
    {
        SCOPED_TRACE("a selection can be shown alone");
        both(CommandState::Up);
    }
    // The legend entry's background tells the mode too: the selection colour while it is on.
    auto background = [&] {
        DrawAll(view);
        // The info line shows the entry's own background beside its text; the active layer's caption shows the
        // highlight.
        const auto& entry =
            static_cast<LayerControl&>(*static_cast<GraphDataView*>(view)->GetMapControl().GetLegend().GetEntry(0));
        const QRect r = entry.InfoRect() & VisibleArea(entry);
        return Pixel(view, r.right() - 1, r.bottom() - 1);
    };
    const QColor face = background();
    ASSERT_TRUE(Command(view, ToolButtonID::ShowSelectedOnlyOn));
    {
        SCOPED_TRACE("on");
        both(CommandState::Down);
        EXPECT_EQ(background(), QColor::fromRgb(ToArgb(CreateDefaultPalette(2, false)[1])));
    }
    ASSERT_TRUE(Command(view, ToolButtonID::ShowSelectedOnlyOff));
    {
        SCOPED_TRACE("off again");
        both(CommandState::Up);
        EXPECT_EQ(background(), face);
    }
}

TEST_F(LayerLookTest, PlainPolygonsShowTheirOutlinesAndFillOnlyWhileTheirBrushGroupShows) {
    AbstrUnit* domain = Domain("vwrBrushDomain", 2);
    AbstrDataItem* plain = Mapped(Polygons("vwrBrushGeometry", domain, {Square(91, 1, 3), Square(91, 6, 3)}));
    AbstrUnit* otherDomain = Domain("vwrBrushValuesDomain", 1);
    Mapped(Polygons("vwrBrushValuesGeometry", otherDomain, {Square(95, 1, 3)}));
    AbstrDataItem* values = Attr<Float64>("vwrBrushValues", otherDomain, {4});
    KEL_DataView* view = MapView({500, 400});
    ASSERT_TRUE(VWR_DataView_AddItem(view, plain));
    ASSERT_TRUE(VWR_DataView_AddItem(view, values));
    PortOf(view).SetROI({{90, 0}, {100, 10}});
    GraphicLayer& outlines = LayerOf(view, 0);
    GraphicLayer& classes = LayerOf(view, 1);
    auto inside = [&](DPoint world) {
        DrawAll(view);
        const QPoint d = DeviceOf(view, world);
        return Pixel(view, d.x(), d.y());
    };
    auto edge = [&](DPoint world) {
        DrawAll(view);
        const QPoint d = DeviceOf(view, world);
        return Pixel(view, d.x() + 1, d.y());
    };
    const QColor green = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultFillColor));
    const QColor blue = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultOutlineColor));
    // A layer without a fill theme starts with its brush group hidden: outlines only.
    EXPECT_TRUE(outlines.IsGroupHidden(AspectGroup::Brush));
    EXPECT_EQ(inside({92.5, 2.5}), QColor(Qt::white));
    EXPECT_EQ(edge({92.5, 1}), blue) << "the outline";
    SavePicture(view, "plain-polygons");
    // A selected polygon and the focus one are filled all the same.
    ASSERT_TRUE(outlines.SelectPoint(DPoint(92.5, 2.5), 0, 0));
    const QColor selected = QColor::fromRgb(ToArgb(GetSelectionColor()));
    EXPECT_EQ(inside({92.5, 2.5}), selected);
    EXPECT_EQ(inside({92.5, 7.5}), QColor(Qt::white));
    // Shown from the menu, the group fills every polygon, in green without a colour theme; a hidden layer shows
    // with it.
    outlines.SetIsVisible(false);
    const std::function<void()> brush = SubLayerCommand(outlines, "Brush", "Visible");
    ASSERT_TRUE(brush);
    brush();
    EXPECT_FALSE(outlines.IsGroupHidden(AspectGroup::Brush));
    EXPECT_TRUE(outlines.IsVisible());
    EXPECT_EQ(inside({92.5, 7.5}), green);
    EXPECT_EQ(inside({92.5, 2.5}), selected);

    // A layer of values fills by its classes until the user hides its brush group.
    EXPECT_FALSE(classes.IsGroupHidden(AspectGroup::Brush));
    const QColor classColor = inside({96.5, 2.5});
    EXPECT_NE(classColor, QColor(Qt::white));
    EXPECT_NE(classColor, green);
    SavePicture(view, "polygons-brush-shown");
    const std::function<void()> hide = SubLayerCommand(classes, "Brush", "Visible");
    ASSERT_TRUE(hide);
    hide();
    EXPECT_TRUE(classes.IsGroupHidden(AspectGroup::Brush));
    EXPECT_EQ(inside({96.5, 2.5}), QColor(Qt::white));
    EXPECT_EQ(edge({96.5, 1}), blue);
    SavePicture(view, "polygons-brush-hidden");
}

TEST_F(LayerLookTest, AColourOfNoneLeavesAFillOrASymbolOut) {
    constexpr StoredColor red = MakeStoredColor(255, 0, 0), blue = MakeStoredColor(0, 0, 255);
    // A blue ground beneath, which shows where nothing is drawn over it.
    AbstrUnit* ground = Domain("vwrNoneGround", 1);
    Mapped(Polygons("vwrNoneGroundColoursGeometry", ground, {Square(89, -1, 12)}));
    AbstrDataItem* groundFill = Attr<UInt32>("vwrNoneGroundColours", ground, {blue});
    SetDialogType(groundFill, "BrushColor"); // the model marks its values as fill colours
    AbstrUnit* regions = Domain("vwrNoneRegions", 2);
    Mapped(Polygons("vwrNoneColoursGeometry", regions, {Square(91, 1, 3), Square(91, 6, 3)}));
    AbstrDataItem* fills = Attr<UInt32>("vwrNoneColours", regions, {c_TransparentColor, red});
    SetDialogType(fills, "BrushColor");
    AbstrUnit* towns = Domain("vwrNoneTowns", 2);
    AbstrDataItem* points = Mapped(Points("vwrNoneTownPoints", towns, {{96, 2.5}, {96, 7.5}}));
    KEL_DataView* view = MapView({500, 400});
    ASSERT_TRUE(VWR_DataView_AddItem(view, groundFill));
    ASSERT_TRUE(VWR_DataView_AddItem(view, fills));
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    GraphicLayer& symbols = LayerOf(view, 2);
    symbols.SetTheme(std::make_shared<Theme>(AspectNr::SymbolColor,
                                             Attr<UInt32>("vwrNoneSymbolColours", towns, {c_TransparentColor, red})));
    PortOf(view).SetROI({{90, 0}, {100, 10}});
    DrawAll(view);
    SavePicture(view, "colour-of-none");
    auto at = [&](DPoint world) {
        const QPoint d = DeviceOf(view, world);
        return Pixel(view, d.x(), d.y());
    };
    EXPECT_EQ(at({92.5, 2.5}), QColor(Qt::blue)) << "no fill";
    EXPECT_EQ(at({92.5, 7.5}), QColor(Qt::red));
    EXPECT_EQ(at({96, 2.5}), QColor(Qt::blue)) << "no symbol";
    EXPECT_EQ(at({96, 7.5}), QColor(Qt::red));
    // Selected, they show in the selection colour all the same.
    ASSERT_TRUE(LayerOf(view, 1).SelectPoint(DPoint(92.5, 2.5), 0, 0));
    DrawAll(view);
    EXPECT_EQ(at({92.5, 2.5}), QColor::fromRgb(ToArgb(GetSelectionColor())));
}

TEST_F(LayerLookTest, AGridPaintsWithTheFocusElementOfItsValuesUnit) {
    AbstrUnit* cells = GridUnit("vwrPaintGridUnit", 4, 4, 100, 0, 1);
    AbstrUnit* classes = Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrPaintClasses"));
    AbstrDataItem* grid = Attr<UInt8>("vwrPaintGrid", cells, std::vector<UInt8>(16, 1), classes);
    AbstrDataItem* plain = Attr<UInt8>("vwrPaintPlainGrid", cells, std::vector<UInt8>(16, 1));
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    auto& layer = static_cast<GridLayer&>(LayerOf(view));
    EXPECT_FALSE(layer.GetPaintValue()) << "no focus element yet";
    EXPECT_TRUE(layer.IsEditable());
    EXPECT_FALSE(layer.Paints());
    // The focus element of the class unit, as a table of that unit in the same desktop sets it.
    ASSERT_TRUE(WriteFocus(GetFocusItem(m_Context, classes, true), 7));
    EXPECT_EQ(layer.GetPaintValue(), std::optional<UInt8>(7));
    ASSERT_TRUE(layer.Paints());
    ASSERT_TRUE(layer.SelectRect(WorldRect{{98.2, 0.2}, {98.8, 0.8}}, 0));
    {
        DataReadLock lock(grid, true);
        const auto data = debug_valcast<UInt8>(grid->GetRefObj())->GetDataRead();
        EXPECT_EQ(int(data[4]), 7) << "cell (1, 0) was painted";
        EXPECT_EQ(int(data[0]), 1);
    }
    // A grid of a default values unit has no focus element to paint with.
    KEL_DataView* other = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(other, plain));
    auto& plainLayer = static_cast<GridLayer&>(LayerOf(other));
    plainLayer.SetPaintValue(UInt8(3));
    EXPECT_FALSE(plainLayer.GetPaintValue());
}

} // namespace
} // namespace kel::test
