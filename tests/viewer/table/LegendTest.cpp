// The legend of a map: its entries, their palettes with counts and symbols, driven with real Qt events.
#include "TableTestSupport.h"

#include "viewer/layers/GraphicLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"

#include <QApplication>
#include <QPalette>

#include <cstring>
#include <numeric>

namespace kel::test {
namespace {

// The helpers build numbered values and lead from a view to its legend and entries. The tests add
// items to a map, draw it, send mouse events at positions taken from the entries' rectangles, and
// then look at the pixels, the entries or the order of the layers.
class LegendTest : public TableTest {
protected:
    /// Values 1 .. n on a domain of n elements.
    AbstrDataItem* Theme(const char* name, SizeT n, const AbstrUnit* valuesUnit = nullptr) {
        std::vector<Float64> values;
        for (SizeT i = 1; i <= n; ++i)
            values.push_back(Float64(i));
        // The domain is made here and named after the item. Tests that need a geometry for the
        // same elements get it back through GetAbstrDomainUnit.
        return Attr<Float64>(name, Domain((std::string(name) + "Domain").c_str(), n), values, valuesUnit);
    }
    static LayerControlSet& LegendOf(KEL_DataView* map) {
        // The cast is unchecked, so the view must be one made by MapView.
        return static_cast<GraphDataView*>(map)->GetMapControl().GetLegend();
    }
    static LayerControl& EntryOf(KEL_DataView* map, SizeT i = 0) {
        // Entry 0 is the top one and shows the layer added last. The cast is unchecked: an entry
        // that stands for a group must be fetched from the legend itself, as the group test does.
        return static_cast<LayerControl&>(*LegendOf(map).GetEntry(i));
    }
};

TEST_F(LegendTest, APointLayerShowsItsMarkersAndCounts) {
    AbstrDataItem* theme = Theme("vwrLgdPoints", 12);
    std::vector<DPoint> pts;
    // The rows go round from 90 to 93 while the columns rise by 2, so no two points coincide.
    for (SizeT i = 0; i < 12; ++i)
        pts.push_back({90.0 + double(i % 4), 2.0 * double(i)});
    AbstrDataItem* points = Mapped(Points("vwrLgdPointGeometry", theme->GetAbstrDomainUnit(), pts));
    KEL_DataView* map = MapView({1200, 500});
    ASSERT_TRUE(VWR_DataView_AddItem(map, points));
    // The theme is added after the points and so stands above them: it is entry 0, the bare points
    // are entry 1.
    ASSERT_TRUE(VWR_DataView_AddItem(map, theme));
    DrawAll(map);
    SavePicture(map, "legend-points");
    ASSERT_EQ(LegendOf(map).NrEntries(), 2u);

    // The points alone have no palette; under their caption their info line names the unit of their coordinates.
    LayerControl& plain = EntryOf(map, 1);
    EXPECT_FALSE(plain.GetPalette());
    EXPECT_TRUE(plain.HasInfoLine());
    EXPECT_EQ(plain.NrHeaderLines(), 2);
    EXPECT_EQ(plain.InfoText(), QString::fromUtf8(points->GetAbstrValuesUnit()->GetDisplayName().c_str()));
    // Two lines of equal height with a separator above, between and below them.
    EXPECT_EQ(plain.GetSize().height(), 2 * plain.CaptionRect().height() + 3 * plain.GetSeparator());

    LayerControl& entry = EntryOf(map);
    const PaletteControl* palette = entry.GetPalette();
    ASSERT_TRUE(palette);

    // The class's marker in the class's colour, as the map draws its points, on white.
    ASSERT_GE(palette->NrEntries(), 1u);
    const DataItemColumn& symbols = *palette->GetColumn(0);
    EXPECT_TRUE(symbols.ShowsSymbols());
    // The centre and a corner of one class box are compared, to tell the marker from the ground it
    // stands on.
    const QRect box = entry.ClassBox(7);
    const QColor lastClass = Pixel(map, box.center().x(), box.center().y());
    EXPECT_NE(lastClass, QColor(Qt::white));
    EXPECT_EQ(Pixel(map, box.left(), box.top()), QColor(Qt::white)) << "a round marker leaves the corners";
    // At size 10 around the origin the circle has radius 5. The point (4.9, 4.9) lies about 6.9
    // from the centre: outside the circle, though a square of that size would hold it.
    const QPainterPath marker = SymbolMarker(c_DefaultPointSymbol, 10);
    EXPECT_TRUE(marker.contains(QPointF(0, 0)));
    EXPECT_FALSE(marker.contains(QPointF(4.9, 4.9))) << "the default symbol is the circle";

    EXPECT_EQ(entry.NrHeaderLines(), 2);
    // The palette starts below the two header lines and their three separators.
    EXPECT_EQ(palette->GetAbsDeviceRect().top() - entry.GetAbsDeviceRect().top(),
              2 * entry.HeaderHeight() + 3 * entry.GetSeparator());

    // The count column counts the theme's values per class.
    ASSERT_TRUE(palette->GetCountItem());
    const std::vector<UInt32> counts = Values<UInt32>(palette->GetCountItem());
    // The sum equals the number of values, so each is counted in one class and none falls outside
    // the classes.
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0u), 12u);
    // The counts stand in the last column.
    EXPECT_EQ(palette->GetColumn(palette->NrEntries() - 1)->GetActiveAttr(), palette->GetCountItem());

    // The pane is white beside the columns, also where the rows stand.
    const QRect pane = entry.GetAbsDeviceRect();
    const QRect rows = palette->GetAbsDeviceRect();
    const int right = palette->GetColumn(palette->NrEntries() - 1)->GetAbsDeviceRect().right();
    // Room is required to the right of the last column, or the pixel halfway to the pane's edge
    // would not lie beside the columns.
    ASSERT_LT(right + 4, pane.right());
    EXPECT_EQ(Pixel(map, (right + pane.right()) / 2, rows.center().y()), QColor(Qt::white));
}

TEST_F(LegendTest, ABackgroundLayerShowsNoCounts) {
    // The values get a unit with a name, which the info line is expected to show further down.
    AbstrDataItem* theme = Theme("vwrLgdBackground", 6,
                                 Unit<Float64>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrLgdMetres")));
    std::vector<DPolygon> squares;
    for (SizeT i = 0; i < 6; ++i)
        squares.push_back(Square(90, 2 * double(i), 1.5));
    Mapped(Polygons("vwrLgdBackgroundGeometry", theme->GetAbstrDomainUnit(), squares));
    KEL_DataView* map = MapView({1000, 400});
    ASSERT_TRUE(VWR_DataView_AddItem(map, theme));
    DrawAll(map);
    ASSERT_TRUE(EntryOf(map).GetPalette());
    // The counts must be there at first, so that their absence at the end can be put down to the
    // topographic flag.
    EXPECT_TRUE(EntryOf(map).GetPalette()->GetCountItem());
    EXPECT_FALSE(EntryOf(map).GetPalette()->GetColumn(0)->ShowsSymbols()) << "polygons show colour boxes";
    EXPECT_EQ(EntryOf(map).InfoText(), "vwrLgdMetres");
    EXPECT_EQ(EntryOf(map).NrHeaderLines(), 2);

    EntryOf(map).GetLayer()->SetTopographic(true);
    // The flag is set on the layer, and this call brings the legend in step with it. The entry and
    // its palette are looked up anew afterwards instead of being kept from before.
    LegendOf(map).SyncWithLayers();
    DrawAll(map);
    ASSERT_TRUE(EntryOf(map).GetPalette());
    EXPECT_FALSE(EntryOf(map).GetPalette()->GetCountItem());
}

TEST_F(LegendTest, ADoubleClickShowsOneExclusiveLayerAtATime) {
    AbstrUnit* domain = Domain("vwrLgdExclusiveDomain", 3);
    AbstrDataItem* points = Points("vwrLgdExclusivePoints", domain, {{90, 0}, {91, 2}, {92, 4}});
    AbstrDataItem* squares =
        Polygons("vwrLgdExclusiveSquares", domain, {Square(90, 0, 1), Square(90, 2, 1), Square(90, 4, 1)});
    KEL_DataView* map = MapView({1000, 400});
    // The squares are added first and lie at the bottom, as entry 1; the points are entry 0.
    ASSERT_TRUE(VWR_DataView_AddItem(map, squares));
    ASSERT_TRUE(VWR_DataView_AddItem(map, points));
    DrawAll(map);
    ASSERT_EQ(LegendOf(map).NrEntries(), 2u);
    GraphicLayer* top = EntryOf(map, 0).GetLayer();
    GraphicLayer* bottom = EntryOf(map, 1).GetLayer();
    top->Set(GraphicFlag::Exclusive);
    bottom->Set(GraphicFlag::Exclusive);
    // With both layers exclusive, the test starts from a state in which just one of them is shown.
    bottom->SetIsVisible(false);
    // Qt reports a double click as press, release, double click, release. Click sends the first
    // two, so the entry also handles an ordinary click before the double one.
    auto doubleClick = [&](SizeT entry, Qt::KeyboardModifiers mods) {
        // The position is worked out on each call from the entry's current rectangle; the offset
        // puts it on the caption.
        const QPoint p = EntryOf(map, entry).GetAbsDeviceRect().topLeft() + QPoint(20, 5);
        Click(map, p, mods);
        Mouse(map, QEvent::MouseButtonDblClick, p, mods);
        Mouse(map, QEvent::MouseButtonRelease, p, mods);
        DrawAll(map);
    };
    // Entry 1 is hidden at this point, so the double click shows it and must hide the other one.
    doubleClick(1, Qt::NoModifier);
    EXPECT_TRUE(bottom->IsVisible());
    EXPECT_FALSE(top->IsVisible()) << "the other exclusive layer goes";
    doubleClick(0, Qt::NoModifier);
    EXPECT_TRUE(top->IsVisible());
    EXPECT_FALSE(bottom->IsVisible());
    doubleClick(0, Qt::NoModifier);
    EXPECT_FALSE(top->IsVisible()) << "a shown layer is hidden";
}

TEST_F(LegendTest, TheActiveLayersCaptionIsShownInTheSelectionColours) {
    AbstrUnit* domain = Domain("vwrLgdActiveDomain", 2);
    AbstrDataItem* points = Points("vwrLgdActivePoints", domain, {{90, 0}, {91, 2}});
    AbstrDataItem* squares = Polygons("vwrLgdActiveSquares", domain, {Square(90, 0, 1), Square(90, 2, 1)});
    KEL_DataView* map = MapView({1000, 400});
    ASSERT_TRUE(VWR_DataView_AddItem(map, squares));
    ASSERT_TRUE(VWR_DataView_AddItem(map, points));
    DrawAll(map);
    ASSERT_EQ(LegendOf(map).NrEntries(), 2u);
    // The colour is read from the application's palette, so the test holds under whatever style it
    // runs.
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    // A point of each caption row beyond its text.
    auto captionBackground = [&](SizeT entry) {
        const QRect r = EntryOf(map, entry).GetAbsDeviceRect();
        return Pixel(map, r.right() - 3, r.top() + 3);
    };
    // Both entries get their turn: entry 1 becomes active first, then entry 0 takes over, which
    // shows that entry 1 loses the highlight again. With two entries, 1 - clicked is the other
    // one.
    for (SizeT clicked : {SizeT(1), SizeT(0)}) {
        Click(map, EntryOf(map, clicked).GetAbsDeviceRect().topLeft() + QPoint(20, 5));
        DrawAll(map);
        ASSERT_TRUE(EntryOf(map, clicked).GetLayer()->IsActive());
        EXPECT_EQ(captionBackground(clicked), highlight) << "entry " << clicked;
        EXPECT_NE(captionBackground(1 - clicked), highlight) << "entry " << 1 - clicked << " is no longer active";
    }
}

TEST_F(LegendTest, EveryEntryOffersHidingAndFontSizes) {
    AbstrDataItem* theme = Theme("vwrLgdMenu", 4);
    Mapped(Polygons("vwrLgdMenuGeometry", theme->GetAbstrDomainUnit(),
                    {Square(90, 0, 1), Square(90, 2, 1), Square(90, 4, 1), Square(90, 6, 1)}));
    KEL_DataView* map = MapView({1000, 400});
    ASSERT_TRUE(VWR_DataView_AddItem(map, theme));
    DrawAll(map);
    LayerControl& entry = EntryOf(map);
    // Taken once and used for both menus on the entry: a larger font makes the caption higher, but
    // the point stays just below its top edge.
    const QPoint caption = entry.GetAbsDeviceRect().topLeft() + QPoint(20, 5);
    ASSERT_TRUE(ChooseFromMenu(map, caption, "Large"));
    EXPECT_TRUE(Offered("LayerControl Font"));
    // Large is index 2 of the text sizes, the same index that gives the row height from
    // c_TextSizeRowHeights.
    EXPECT_EQ(entry.GetFontSize(), 2u);
    EXPECT_EQ(entry.HeaderHeight(), c_TextSizeRowHeights[2]);
    // The layout is brought up to date before the columns of the palette are measured.
    DrawAll(map);
    ASSERT_TRUE(entry.GetPalette());
    for (SizeT i = 0; i < entry.GetPalette()->NrEntries(); ++i)
        EXPECT_EQ(entry.GetPalette()->GetColumn(i)->OuterHeight(), c_TextSizeRowHeights[2]) << "the palette's rows too";
    ASSERT_TRUE(ChooseFromMenu(map, caption, "Hide LayerControl for vwrLgdMenu"));
    EXPECT_FALSE(entry.IsVisible());
    EXPECT_TRUE(entry.GetLayer()->IsVisible()) << "only the entry hides";
    // The hidden entry can no longer be clicked, so the menu that brings it back is opened on the
    // legend itself.
    ASSERT_TRUE(
        ChooseFromMenu(map, LegendOf(map).GetAbsDeviceRect().topLeft() + QPoint(20, 5), "&Show Hidden LayerControls"));
    EXPECT_TRUE(entry.IsVisible());
}

TEST_F(LegendTest, DraggingAnEntryMovesItsLayerAboveOrBelowTheTargetOrOnTop) {
    AbstrUnit* domain = Domain("vwrLgdDragDomain", 2);
    KEL_DataView* map = MapView({1000, 500});
    // The items are added in the order A, B, C, each above the one before.
    for (const char* name : {"vwrLgdDragA", "vwrLgdDragB", "vwrLgdDragC"})
        ASSERT_TRUE(VWR_DataView_AddItem(map, Points(name, domain, {{90, 0}, {91, 2}})));
    DrawAll(map);
    LayerSet& layers = static_cast<GraphDataView*>(map)->GetViewPort().GetLayerSet();
    // Gives the layers from bottom to top as one letter each, by cutting the common prefix from
    // the caption: vwrLgdDragA becomes A. A caption shorter than the prefix would make substr
    // throw.
    auto order = [&] {
        std::string names;
        for (SizeT i = 0; i < layers.NrEntries(); ++i)
            names += layers.GetLayer(i)->GetCaption().toStdString().substr(std::strlen("vwrLgdDrag"));
        return names;
    };
    ASSERT_EQ(order(), "ABC");
    // The target is worked out by the caller before the press. A move of one pixel comes first, so
    // that the drag begins on the entry itself before the pointer jumps to the target. The draw at
    // the end settles the layout for the next drag.
    auto drag = [&](SizeT from, QPoint to) {
        const QPoint start = EntryOf(map, from).GetAbsDeviceRect().center();
        Mouse(map, QEvent::MouseButtonPress, start);
        Mouse(map, QEvent::MouseMove, start + QPoint(0, 1));
        Mouse(map, QEvent::MouseMove, to);
        Mouse(map, QEvent::MouseButtonRelease, to);
        DrawAll(map);
    };
    // Looked up on each call, because an entry index stands for another layer once the order has
    // changed.
    auto centre = [&](SizeT entry) { return EntryOf(map, entry).GetAbsDeviceRect().center(); };
    // The legend lists C, B, A. A onto C, which lies above: A goes above C, last in the layer set.
    drag(2, centre(0));
    EXPECT_EQ(order(), "BCA");
    // Onto itself: nothing.
    drag(1, centre(1));
    // The legend now lists A, C, B, so entry 1 is C.
    EXPECT_EQ(order(), "BCA");
    // The top entry (A) onto the bottom one (B), below it: A goes below B.
    drag(0, centre(2));
    EXPECT_EQ(order(), "ABC");
    // Dropped beside every entry: drawn on top.
    const QRect last = EntryOf(map, 2).GetAbsDeviceRect();
    // The legend lists C, B, A again, so entry 2 is both the lowest entry and layer A. A point 40
    // pixels below it lies on no entry.
    drag(2, QPoint(last.center().x(), last.bottom() + 40));
    EXPECT_EQ(order(), "BCA");
}

TEST_F(LegendTest, AGroupEntrySetsTheFontOfItsLayersAndTheyMayLeaveIt) {
    // The world unit names two background layers: they form a group beneath the polygons.
    Points("vwrLgdBackA", Domain("vwrLgdBackADomain", 1), {{99, 9}});
    Points("vwrLgdBackB", Domain("vwrLgdBackBDomain", 1), {{98, 8}});
    // The property names the two items by the names they were created with, separated by a
    // semicolon. It is set before the map is made and the polygons are added.
    TreeItem::GetStaticClass()
        ->FindPropDef(TokenID("DialogData"))
        ->SetValueAsCharArray(m_World, "vwrLgdBackA;vwrLgdBackB");
    AbstrDataItem* polygons = Polygons("vwrLgdGroupPolygons", Domain("vwrLgdGroupDomain", 1), {Square(91, 1, 3)});
    KEL_DataView* map = MapView({1000, 500});
    ASSERT_TRUE(VWR_DataView_AddItem(map, polygons));
    DrawAll(map);
    LayerSet& layers = static_cast<GraphDataView*>(map)->GetViewPort().GetLayerSet();
    // From the bottom up these are the group and the polygons. The legend lists them the other way
    // round, so the group is its entry 1.
    ASSERT_EQ(layers.NrEntries(), 2u);
    LayerSet* group = layers.GetGroup(0);
    ASSERT_TRUE(group);
    ASSERT_EQ(LegendOf(map).NrEntries(), 2u);
    // A checked cast, as an entry can stand for a single layer or for a group; for a single layer
    // it gives null and the next line stops the test.
    auto* groupEntry = dynamic_cast<LayerControlGroup*>(LegendOf(map).GetEntry(1));
    ASSERT_TRUE(groupEntry);
    // The entries within the group may start out folded away. They are opened just when hidden, so
    // the test holds for both starting states.
    if (!groupEntry->GetLegend().IsVisible()) {
        ASSERT_TRUE(
            ChooseFromMenu(map, groupEntry->GetAbsDeviceRect().topLeft() + QPoint(20, 5), "Show &LayerControls"));
    }
    DrawAll(map);

    // The group's font size goes to the entries of its layers.
    ASSERT_TRUE(ChooseFromMenu(map, groupEntry->GetAbsDeviceRect().topLeft() + QPoint(20, 5), "Large"));
    EXPECT_TRUE(Offered("LayerControlGroup Font"));
    EXPECT_EQ(groupEntry->GetFontSize(), 2u);
    // The group has a legend of its own, whose first entry stands for one of its layers.
    auto& nested = static_cast<LayerControl&>(*groupEntry->GetLegend().GetEntry(0));
    EXPECT_EQ(nested.GetFontSize(), 2u);
    // Entry 0 of the group entry is its caption, not to be confused with entry 0 of its nested
    // legend, which is a layer.
    EXPECT_EQ(groupEntry->GetEntry(0)->GetSize().height(), c_TextSizeRowHeights[2]) << "the group's caption";

    // A layer of the group dropped beside every entry leaves the group for the top of the map.
    GraphicLayer* moved = nested.GetLayer();
    const QPoint start = nested.GetAbsDeviceRect().center();
    // The group is the lowest entry of the legend, so 60 pixels below its bottom edge is beside
    // all entries.
    const QRect legend = LegendOf(map).GetEntry(1)->GetAbsDeviceRect();
    const QPoint beside(start.x(), legend.bottom() + 60);
    Mouse(map, QEvent::MouseButtonPress, start);
    Mouse(map, QEvent::MouseMove, start + QPoint(0, 1));
    Mouse(map, QEvent::MouseMove, beside);
    Mouse(map, QEvent::MouseButtonRelease, beside);
    DrawAll(map);
    // One entry more at the top level and one fewer in the group: the layer has moved and was not
    // copied. The last index is the top of the map.
    ASSERT_EQ(layers.NrEntries(), 3u);
    EXPECT_EQ(layers.GetLayer(2), moved);
    EXPECT_EQ(group->NrEntries(), 1u);
}

TEST_F(LegendTest, ASymbolParameterGivesEveryClassItsMarker) {
    AbstrDataItem* theme = Theme("vwrLgdCoded", 4);
    Mapped(Points("vwrLgdCodedGeometry", theme->GetAbstrDomainUnit(), {{90, 0}, {91, 2}, {92, 4}, {93, 6}}));
    KEL_DataView* map = MapView({1000, 400});
    ASSERT_TRUE(VWR_DataView_AddItem(map, theme));
    DrawAll(map);
    // Code 36 is a triangle with its point up.
    constexpr UInt16 c_Triangle = 36;
    // The void unit has a single element, so this one code holds for all points of the layer.
    AbstrDataItem* code = Attr<Int32>("vwrLgdCode", Unit<Void>::GetStaticClass()->CreateDefault(), {c_Triangle});
    GraphicLayer* layer = EntryOf(map).GetLayer();
    // The class is written with its namespace because in this fixture the bare name Theme means
    // the helper that makes values.
    layer->SetTheme(std::make_shared<kel::Theme>(AspectNr::SymbolIndex, code), false);
    LegendOf(map).SyncWithLayers();
    DrawAll(map);
    const QRect box = EntryOf(map).ClassBox(3);
    // An empty box would have no meaningful centre, and the pixels read below would prove nothing.
    ASSERT_FALSE(box.isEmpty());
    // Near the lower left corner of the marker: inside the triangle, outside the circle of the points' default.
    const QPoint corner = box.center() + QPoint(-4, 5);
    // Device rows grow downwards, so the offset of +5 is below the centre, where the triangle is
    // wide.
    EXPECT_NE(Pixel(map, corner.x(), corner.y()), QColor(Qt::white)) << "the triangle's base";
    // Above the centre and to the left, where the triangle has already narrowed towards its point.
    EXPECT_EQ(Pixel(map, box.center().x() - 5, box.center().y() - 4), QColor(Qt::white)) << "beside its point";
    // The same two places on the bare marker path, whose y axis also points down: the upper left
    // corner is outside, the middle near the base is inside.
    EXPECT_FALSE(SymbolMarker(c_Triangle, 10).contains(QPointF(-4.5, -4.5)));
    EXPECT_TRUE(SymbolMarker(c_Triangle, 10).contains(QPointF(0, 4)));
}

} // namespace
} // namespace kel::test
