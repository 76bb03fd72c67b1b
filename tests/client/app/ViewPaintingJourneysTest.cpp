// What views draw as the user shows, hides and edits what they hold, driven through the main window as a user does:
// the legend's double click on a group of background layers and its layers, and the frames of the palette
// editor's fields.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/table/TextControl.h"

#include <QApplication>
#include <QPalette>
#include <QRegularExpression>

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
/// Towns in the middle of the world, and a "Background" group of sites and wells that every map of the world shows
/// beneath its layers.
const char* const PaintingModel = R"kel(container vpModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})", DialogData = "Sites/Size;Wells/Depth";
  unit<UInt32> Towns: nrofrows = 1 {
    attribute<World> At: [{500, 500}];
  }
  unit<UInt32> Sites: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{300, 700}, {700, 300}];
    attribute<UInt8> Size: [1, 2];
  }
  unit<UInt32> Wells: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{250, 250}, {750, 750}];
    attribute<Float32> Depth: [1.5, 7];
  }
}
)kel";
// clang-format on

class ViewPaintingJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("vpModel.kel", PaintingModel))) << Failures();
        m_Window->resize(1400, 900);
    }
    /// The pixels around a world point that are not the white of the map's background.
    static int InkAt(KelControl* map, DPoint world) {
        return PixelsAround(map, world, 4, 4, [](const QColor& p) { return p != QColor(Qt::white); });
    }
    void DoubleClick(KelControl* map, QPoint at) {
        QTest::mouseDClick(map, Qt::LeftButton, {}, at);
        DrawAll();
    }
};

// The background group and its layers shown and hidden from the legend. Hiding a layer, then the group, and
// showing the group again brings the group back with all its layers, where before the hidden layer stayed hidden;
// a shown layer of a shown group is hidden alone. The map draws what shows, and the layers and the group keep
// their state in their settings.
TEST_F(ViewPaintingJourneysTest, ShowingAGroupFromTheLegendShowsItsHiddenLayers) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    LayerSet& layers = PortOf(map).GetLayerSet();
    ASSERT_EQ(layers.NrEntries(), 2u) << "the background group beneath the towns";
    LayerSet* group = layers.GetGroup(0);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->NrEntries(), 2u);
    GraphicLayer* sites = nullptr;
    GraphicLayer* wells = nullptr;
    for (SizeT i = 0; i != 2; ++i)
        (group->GetLayer(i)->GetCaption() == "Depth" ? wells : sites) = group->GetLayer(i);
    ASSERT_TRUE(sites && wells);

    LayerControlSet& legend = LegendOf(map);
    LayerControlGroup* groupEntry = nullptr;
    for (SizeT i = 0; i < legend.NrEntries(); ++i)
        if (auto* g = dynamic_cast<LayerControlGroup*>(legend.GetEntry(i)))
            groupEntry = g;
    ASSERT_TRUE(groupEntry);
    auto entryOf = [&](const GraphicLayer* layer) -> LayerControl* {
        LayerControlSet& inner = groupEntry->GetLegend();
        for (SizeT i = 0; i < inner.NrEntries(); ++i)
            if (auto* c = dynamic_cast<LayerControl*>(inner.GetEntry(i)); c && c->GetLayer() == layer)
                return c;
        return nullptr;
    };
    ASSERT_TRUE(entryOf(sites) && entryOf(wells));
    auto header = [&] { return groupEntry->GetEntry(0)->GetAbsDeviceRect().topLeft() + QPoint(20, 6); };
    auto caption = [&](const GraphicLayer* layer) { return entryOf(layer)->CaptionRect().topLeft() + QPoint(20, 6); };
    const DPoint site(300, 700), well(250, 250);
    auto stored = [](const GraphicObject* o) { return ReadParam<Bool>(o->GetContext(), "Visible"); };

    ASSERT_GT(InkAt(map, site), 0) << "a site is drawn";
    ASSERT_GT(InkAt(map, well), 0) << "a well is drawn";

    DoubleClick(map, caption(wells));
    ASSERT_FALSE(wells->IsVisible());
    EXPECT_EQ(InkAt(map, well), 0) << "the hidden wells are not drawn";
    DoubleClick(map, header());
    ASSERT_FALSE(group->IsVisible());
    EXPECT_EQ(InkAt(map, site), 0) << "nothing of the hidden group is drawn";

    DoubleClick(map, header());
    SavePicture(map, "group-shown");
    EXPECT_TRUE(group->IsVisible());
    EXPECT_TRUE(sites->IsVisible());
    EXPECT_TRUE(wells->IsVisible()) << "the group comes back with its hidden layer";
    EXPECT_GT(InkAt(map, site), 0);
    EXPECT_GT(InkAt(map, well), 0);
    EXPECT_EQ(stored(wells), std::optional<Bool>(Bool(true)));
    EXPECT_EQ(stored(group), std::optional<Bool>(Bool(true)));

    // A shown layer of a shown group is only hidden itself.
    DoubleClick(map, caption(sites));
    EXPECT_FALSE(sites->IsVisible());
    EXPECT_TRUE(group->IsVisible());
    EXPECT_EQ(InkAt(map, site), 0);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The palette editor's class count is a field in a frame of two pixels on every side: raised, light at the top and
// left and in shadow at the bottom and right, the outer ring darker than the inner one; while the user edits the
// count the frame is sunken, the two colours of each ring exchanged. Before, the bottom and right rings lay a pixel
// inside the field, where its text covered the inner one and the outer pixels stayed unframed.
TEST_F(ViewPaintingJourneysTest, TheFieldsOfThePaletteEditorHaveTwoPixelFramesOnEverySide) {
    Start();
    KelControl* map = OpenMap("Sites/Size");
    ASSERT_TRUE(map && map->View()) << Failures();
    LayerControlSet& legend = LegendOf(map);
    const LayerControl* sizes = nullptr;
    for (SizeT i = 0; i < legend.NrEntries() && !sizes; ++i)
        sizes = dynamic_cast<const LayerControl*>(legend.GetEntry(i));
    ASSERT_TRUE(sizes);
    KelControl* frame = EditPaletteOf(map, *sizes);
    ASSERT_TRUE(frame && frame != map) << Failures();
    EditPaletteView* editor = PaletteEditorOf(frame);
    ASSERT_TRUE(editor);
    NumericEditControl& count = *editor->GetControl().GetClassCountField();
    const QRect r = count.GetAbsDeviceRect();
    ASSERT_GT(r.width(), 10);
    ASSERT_GT(r.height(), 10);
    const QPalette& palette = QApplication::palette();
    const QColor outerLight = palette.color(QPalette::Midlight), outerShadow = palette.color(QPalette::Shadow);
    const QColor innerLight = palette.color(QPalette::Light), innerShadow = palette.color(QPalette::Dark);
    ASSERT_NE(outerShadow.name(), innerShadow.name());
    ASSERT_NE(outerLight.name(), innerLight.name());
    struct Ring {
        int inset;
        QColor topLeft, bottomRight;
    };
    auto expectFrame = [&](const char* look, const Ring(&rings)[2]) {
        SCOPED_TRACE(look);
        const int midX = r.center().x(), midY = r.center().y();
        for (const Ring& ring : rings) {
            SCOPED_TRACE(ring.inset);
            EXPECT_EQ(Pixel(frame, QPoint(midX, r.top() + ring.inset)).name(), ring.topLeft.name()) << "top";
            EXPECT_EQ(Pixel(frame, QPoint(r.left() + ring.inset, midY)).name(), ring.topLeft.name()) << "left";
            EXPECT_EQ(Pixel(frame, QPoint(midX, r.bottom() - ring.inset)).name(), ring.bottomRight.name()) << "bottom";
            EXPECT_EQ(Pixel(frame, QPoint(r.right() - ring.inset, midY)).name(), ring.bottomRight.name()) << "right";
        }
    };
    SavePicture(frame, "palette-editor");
    expectFrame("raised", {{0, outerLight, outerShadow}, {1, innerLight, innerShadow}});

    QTest::mouseDClick(frame, Qt::LeftButton, {}, r.center());
    DrawAll();
    ASSERT_TRUE(count.IsActive()) << Failures();
    SavePicture(frame, "palette-editor-editing");
    expectFrame("sunken while editing", {{0, outerShadow, outerLight}, {1, innerShadow, innerLight}});
    QTest::keyClick(frame, Qt::Key_Escape);
    DrawAll();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A point layer whose data fail while the map draws them keeps the reason in its context menu, under an entry that
// names the kind of layer, as its stored settings do, where the entry named the layer's class in the code instead.
TEST_F(ViewPaintingJourneysTest, TheMenuOfAFailedPointLayerNamesItsKind) {
    JourneyTestBase::Start(TracedSettings());
    // The grid's file is not there: reading its cells fails when the map draws, and with them the places of the
    // posts.
    ASSERT_TRUE(Open(Write("cfg/vpFailing.kel", R"kel(container vpFailing {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Land: Range = "[{0, 0}, {20, 30})";
  attribute<UInt8> Broken (Land): StorageName = "%projDir%/missing.asc";
  unit<UInt32> Posts: nrofrows = 2 {
    attribute<Land> Cell: Expr = "point(Int16(id(Posts)), Int16(id(Posts)), Land)";
    attribute<World> At: Expr = "point(Float64(lookup(Cell, Broken)) * 100.0, 500.0, World)";
  }
}
)kel"))) << Failures();
    m_Window->resize(1400, 900);
    KelControl* map = OpenMap("Posts/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    const GraphicLayer* layer = PortOf(map).GetLayerSet().GetLayer(0);
    ASSERT_TRUE(layer);
    ASSERT_FALSE(layer->FailReason().isEmpty()) << "the layer failed";
    const QStringList menu = MenuEntriesAt(map, PortOf(map).GetAbsDeviceRect().center());
    const QString entry = "See FailReason Level 5 of GraphicPointLayer";
    ASSERT_TRUE(menu.contains(entry)) << menu.join(", ").toStdString();
    // The lines of the reason are its submenu.
    const QStringList lines = menu.filter(QRegularExpression("^" + QRegularExpression::escape(entry) + "/"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.join('\n').contains("missing.asc")) << lines.join('\n').toStdString();
    // The user was told, and the trace log holds the failure.
    EXPECT_TRUE(m_Errors.join('\n').contains("missing.asc")) << Failures();
    EXPECT_NE(m_Complaints.Take().find("missing.asc"), std::string::npos);
}

} // namespace
} // namespace kel::test
