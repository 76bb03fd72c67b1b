// A theme's references to its items: replacing and copying them, the largest value that its getter reads, and the
// refusal of values that no theme can show; exclusive layers shown from the legend.
#include "ViewerTestSupport.h"
#include "support/ErrorText.h"

#include "core/objects/Class.h"
#include "core/objects/PropDef.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"
#include "viewer/themes/ThemeItems.h"

#include <QMouseEvent>

#include <cmath>

namespace kel::test {
namespace {

// Drives themes through their references to tree items, and then grid layers through the legend of
// a real map view. Themes are made from an attribute, from a value palette or from references
// stored below a context item; then an item is swapped, copied or rewritten, and the getter, the
// maximum and the colours must follow. The attributes live in the tree and a theme points to them,
// so a change of data reaches a theme without a call on it. The legend test sends mouse events
// straight to the host widget and reads the layers' visibility after each double click.
class ThemeRefsTest : public ViewerTest {
protected:
    /// A stored reference, as a view keeps it below a theme's context item.
    static void StoreRef(TreeItem* stored, const char* name, const TreeItem* item) {
        TreeItem* sub = stored->CreateItem(TokenID(name));
        // The reference is stored as text, the item's full name in the DialogData property, so
        // whoever loads it must look the item up by that name.
        TreeItem::GetStaticClass()
            ->FindPropDef(TokenID("DialogData"))
            ->SetValueAsCharArray(sub, item->GetFullName().GetStr());
    }
};

TEST_F(ThemeRefsTest, AClassPerValueIsNumberedOnlyBelowAThousandValues) {
    AbstrUnit* domain = Domain("trKindsDomain", 2);
    // The pair 999 and 1000 pins the limit from both sides: 999 values still get labels, 1000 get
    // none, while the breaks keep growing with the values.
    const struct {
        SizeT values;
        std::size_t labels;
    } cases[] = {{2, 2}, {999, 999}, {1000, 0}, {5000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        const std::string name = "trKinds" + std::to_string(c.values);
        AbstrUnit* kinds = Domain(name.c_str(), c.values);
        // Two entities hold just the lowest and the highest value, so a class for each value in
        // between can come only from the values unit, not from the data.
        AbstrDataItem* attr = Attr<UInt32>((name + "Of").c_str(), domain, {0, UInt32(c.values - 1)}, kinds);
        const std::shared_ptr<Theme> theme = Theme::CreateValuePalette(AspectNr::BrushColor, attr);
        const Classification& classes = theme->GetClassification();
        EXPECT_EQ(classes.breaks.size(), std::size_t(c.values)) << "a class per value";
        // Must stop the test on a mismatch, because back() on an empty list of labels is
        // undefined.
        ASSERT_EQ(classes.labels.size(), c.labels);
        if (c.labels) {
            // Values count from 0, so the last label of 999 values is "998".
            EXPECT_EQ(classes.labels.back(), QString::number(c.values - 1));
        }
    }
}

TEST_F(ThemeRefsTest, TheLargestValueFollowsEveryChangeOfAReference) {
    AbstrUnit* domain = Domain("trDomain", 3);
    AbstrDataItem* sizes = Attr<Float64>("trSizes", domain, {3, 7, 5});
    AbstrDataItem* negative = Attr<Float64>("trNegative", domain, {-3, -1, -2});
    AbstrDataItem* undefined = Attr<Float64>("trUndefined", domain, {std::nan(""), 10, 4});
    Theme theme(AspectNr::SymbolWorldSize, sizes);
    EXPECT_EQ(theme.GetMaxValue(), 7);

    theme.SetThemeAttr(negative);
    EXPECT_EQ(theme.GetValueGetter().GetValuesItem(), negative) << "a new getter over the new attribute";
    EXPECT_EQ(theme.GetMaxValue(), 0) << "the maximum starts at 0";

    // At this point the theme refers to the negative values and no longer to the sizes, so
    // replacing the sizes finds nothing to change.
    theme.ReplaceRef(sizes, undefined);
    EXPECT_EQ(theme.GetThemeAttr(), negative) << "only references to the replaced item change";
    theme.ReplaceRef(negative, undefined);
    EXPECT_EQ(theme.GetThemeAttr(), undefined);
    EXPECT_EQ(theme.GetValueGetter().GetValuesItem(), undefined);
    EXPECT_EQ(theme.GetMaxValue(), 10) << "an undefined value is passed over";

    {
        // The lock lives in its own block so that it is released before the maximum is read again.
        // The theme still refers to the same item, whose values become 20, 21 and 22; a maximum
        // kept from the earlier read would still be 10.
        DataWriteLock lock(undefined, DwlType::NewPrimaryData);
        for (SizeT i = 0; i < 3; ++i)
            lock->SetValueAsFloat64(i, Float64(20 + i));
        lock.Commit();
    }
    EXPECT_EQ(theme.GetMaxValue(), 22) << "changed data give a new maximum";

    EXPECT_EQ(Theme(AspectNr::SymbolWorldSize, nullptr).GetMaxValue(), 0) << "no item to read";

    // Colours that the attribute held stop being direct when it is replaced by one of numbers.
    AbstrDataItem* colors = Attr<UInt32>("trColors", domain, {0xFF, 0xFF00, 0xFF0000});
    std::shared_ptr<Theme> colored = Theme::CreateThemeForAttribute(AspectNr::BrushColor, colors);
    ASSERT_TRUE(colored->IsDirectColor());
    // Whether colours are direct depends on the attribute, so it has to be worked out again here:
    // kept as it was, the sizes 3, 7 and 5 would be drawn as colour codes.
    colored->ReplaceRef(colors, sizes);
    EXPECT_FALSE(colored->IsDirectColor());
}

TEST_F(ThemeRefsTest, AThemeWithOnlyAPaletteReadsThePaletteDirectly) {
    AbstrUnit* classes = Domain("trPaletteClasses", 3);
    AbstrDataItem* palette = Attr<Float64>("trPaletteSizes", classes, {-4, -8, -1});
    TreeItem* stored = m_Context->CreateItem(TokenID("trPaletteOnly"));
    // Just the palette is stored, without a ThemeAttr beside it, so the loaded theme has no
    // attribute to classify and its getter falls back on the palette's own three elements.
    StoreRef(stored, "PaletteAttr", palette);
    std::shared_ptr<Theme> theme = Theme::CreateFromContext(stored, AspectNr::SymbolWorldSize);
    ASSERT_EQ(theme->GetPaletteAttr(), palette);
    const AbstrValueGetter& getter = theme->GetValueGetter();
    EXPECT_TRUE(getter.IsDirect());
    EXPECT_EQ(getter.GetValuesItem(), palette);
    EXPECT_EQ(getter.GetCount(), 3u);
    EXPECT_EQ(theme->GetMaxValue(), 0) << "all values negative";
}

TEST_F(ThemeRefsTest, CopiedReferencesAreTheItemsOfTheClassesUnderTheNewUnit) {
    AbstrUnit* domain = Domain("trCopyDomain", 4);
    AbstrDataItem* values = Attr<Float64>("trCopyValues", domain, {1, 2, 3, 4});
    std::shared_ptr<Theme> theme = Theme::CreateThemeForAttribute(AspectNr::BrushColor, values, 2);
    TreeItem* place = m_Context->CreateItem(TokenID("trCopyPlace"));
    // The classification made from the values exists in the theme alone until it is written out as
    // items below the given place. The theme must refer to those items first, or there would be no
    // references to copy.
    theme->SetClassificationItems(CreateClassificationItems(place, values->GetAbstrValuesUnit(),
                                                            theme->GetClassification(), AspectNr::BrushColor));
    const ClassificationItems old = theme->GetClassificationItems();
    ASSERT_TRUE(old.breaks && old.palette && old.labels);
    const AbstrUnit* oldUnit = old.breaks->GetAbstrDomainUnit();
    // The new unit has the same value type and count as the old one, so class i of the old items
    // has an element i to be copied to.
    AbstrUnit* newUnit = oldUnit->GetUnitClass()->CreateUnit(place, TokenID("trCopyClasses"));
    newUnit->SetCount(oldUnit->GetCount());
    // Taken before any copying, to compare with what the copied breaks and palette give.
    const std::vector<StoredColor> colors = theme->GetEntityColors();

    std::shared_ptr<Theme> copy = theme->Clone();
    // A reference moves when its item has the old unit as domain. Breaks, palette and labels do;
    // the theme attribute, on the four entities of its own domain, does not.
    copy->CopyRefsTo(newUnit, oldUnit);
    const ClassificationItems made = copy->GetClassificationItems();
    for (const auto& [was, now] : {std::pair{old.breaks, made.breaks}, std::pair{old.palette, made.palette},
                                   std::pair{old.labels, made.labels}}) {
        ASSERT_NE(now, was);
        EXPECT_EQ(now->GetAbstrDomainUnit(), newUnit);
        EXPECT_EQ(now->GetID(), was->GetID()) << "named like the item it copies";
    }
    EXPECT_EQ(copy->GetThemeAttr(), values) << "the attribute lies on another domain";
    EXPECT_EQ(copy->GetEntityColors(), colors) << "the copies hold the same classes";
    EXPECT_EQ(theme->GetClassificationItems().breaks, old.breaks) << "the theme copied from keeps its items";

    // Copying again finds the copies that are there.
    std::shared_ptr<Theme> again = theme->Clone();
    // The copies are named like their originals, so a second clone comes upon them below the new
    // unit and shares them instead of making another set.
    again->CopyRefsTo(newUnit, oldUnit);
    EXPECT_EQ(again->GetClassificationItems().breaks, made.breaks);
    EXPECT_EQ(again->GetClassificationItems().palette, made.palette);
}

TEST_F(ThemeRefsTest, ValuesThatAreNoNumbersMakeNoTheme) {
    AbstrUnit* domain = Domain("trTextDomain", 2);
    AbstrDataItem* names = Attr<SharedStr>("trNames", domain, {SharedStr("a"), SharedStr("b")});
    // The last argument chooses how a refusal is told: with false the caller gets a null theme,
    // and without it an error is thrown, whose text TextOf catches below.
    EXPECT_EQ(Theme::CreateThemeForAttribute(AspectNr::BrushColor, names, 8, ClassifyMethod::EqualIntervals, false),
              nullptr);
    const std::string error = TextOf([&] { Theme::CreateThemeForAttribute(AspectNr::BrushColor, names); });
    EXPECT_NE(error.find("Cannot create Theme with Aspect BrushColor because\nits values are no numbers"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("trNames"), std::string::npos) << "names the attribute: " << error;
}

// Sends what Qt sends for a real double click, where the second press arrives as
// MouseButtonDblClick. The events go to the widget directly, so their effects are there when the
// call returns.
void DoubleClick(HostWidget* host, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        // On a release Qt names the left button as the cause of the event but no longer among the
        // buttons held down.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(p), QPointF(host->mapToGlobal(p)), Qt::LeftButton, held, mods);
        host->event(&e);
    }
}

TEST_F(ThemeRefsTest, ShiftKeepsTheOtherExclusiveLayersShownFromTheLegend) {
    AbstrUnit* cells = GridUnit("trExclusiveCells", 4, 4);
    std::vector<UInt8> ones(16, 1), twos(16, 2);
    AbstrDataItem* first = Attr<UInt8>("trExclusiveFirst", cells, ones);
    AbstrDataItem* second = Attr<UInt8>("trExclusiveSecond", cells, twos);
    KEL_DataView* view = MapView();
    HostWidget* host = Host(view);
    ASSERT_TRUE(VWR_DataView_AddItem(view, first));
    ASSERT_TRUE(VWR_DataView_AddItem(view, second));
    auto& map = static_cast<GraphDataView*>(view)->GetMapControl();
    LayerSet& layers = map.GetViewPort().GetLayerSet();
    GraphicLayer* firstLayer = layers.GetLayer(0);
    GraphicLayer* secondLayer = layers.GetLayer(1);
    ASSERT_TRUE(firstLayer && secondLayer);
    EXPECT_FALSE(firstLayer->IsVisible()) << "an added grid hides the grid beneath it";
    EXPECT_TRUE(secondLayer->IsVisible());

    // Finds the entry by the layer it controls, not by position, as the legend may order its
    // entries differently from the layer set and hold entries of other types. A reference must be
    // returned even on failure, hence the first entry after the failure is noted.
    auto entryOf = [&](GraphicLayer* layer) -> LayerControl& {
        LayerControlSet& legend = map.GetLegend();
        for (SizeT i = 0; i < legend.NrEntries(); ++i)
            if (auto* entry = dynamic_cast<LayerControl*>(legend.GetEntry(i)); entry && entry->GetLayer() == layer)
                return *entry;
        ADD_FAILURE() << "no legend entry";
        return static_cast<LayerControl&>(*legend.GetEntry(0));
    };
    // Draws first so that the legend is laid out for the present state before its rectangle is
    // read. The point lies 4 pixels below the entry's top edge, in the middle of its width.
    auto header = [&](GraphicLayer* layer) {
        DrawAll(view);
        const QRect r = entryOf(layer).GetAbsDeviceRect();
        return QPoint(r.left() + r.width() / 2, r.top() + 4);
    };

    DoubleClick(host, header(firstLayer));
    EXPECT_TRUE(firstLayer->IsVisible());
    EXPECT_FALSE(secondLayer->IsVisible()) << "one exclusive layer at a time";

    DoubleClick(host, header(secondLayer), Qt::ShiftModifier);
    EXPECT_TRUE(firstLayer->IsVisible()) << "Shift keeps the shown one";
    EXPECT_TRUE(secondLayer->IsVisible());
    DrawAll(view);
    EXPECT_TRUE(firstLayer->IsVisible()) << "and drawing hides nothing";

    // Both layers are shown by now. Without Shift, a double click on a hidden layer made it the
    // one shown; on a shown layer it just hides that layer and leaves the other alone.
    DoubleClick(host, header(secondLayer));
    EXPECT_FALSE(secondLayer->IsVisible()) << "a double click hides a shown layer";
    EXPECT_TRUE(firstLayer->IsVisible());
}

} // namespace
} // namespace kel::test
