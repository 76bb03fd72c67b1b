// Journeys through a map and its legend, driven as a user does, checking what they show: the captions of the layers
// of a group that the user hid, and hatched polygons after a pan.
#include "MapJourneySupport.h"

#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
/// Towns on a map whose world brings a "Background" group of the sites and the wells.
const std::string GroupModel = std::string(R"kel(container dlModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})", DialogData = "Sites/Size;Wells/Depth";
)kel") + SitesAndWells + R"kel(  unit<UInt8> Kind: nrofrows = 1 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(0, 120, 0)];
    attribute<Int32> Hatch: DialogType = "HatchStyle", [5];
  }
  unit<UInt32> FieldCorners: nrofrows = 4 {
    attribute<World> At: [{50, 50}, {950, 50}, {950, 950}, {50, 950}];
    attribute<Fields> Field: Expr = "value(id(FieldCorners) * 0, Fields)";
    attribute<UInt32> Rank: Expr = "id(FieldCorners)";
  }
  unit<UInt32> Fields: nrofrows = 1, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(FieldCorners/At, FieldCorners/Field, FieldCorners/Rank)";
    attribute<Kind> Crop: [0];
  }
}
)kel";
// clang-format on

class DrawerAndLegendJourneysTest : public MapJourneyTest {
protected:
    KelControl* Start(const char* path = "Towns/At") {
        EXPECT_TRUE(OpenMapWorkbench("cfg/dlModel.kel", GroupModel)) << Failures();
        return OpenMap(path);
    }
    /// The pixels of the text in a line of the legend: dark ones, or grey ones of the colour of hidden entries.
    static int TextPixels(KelControl* map, const QRect& line, bool dark) {
        int n = 0;
        for (int y = line.top() + 2; y <= line.bottom() - 2; ++y)
            for (int x = line.left() + 2; x <= line.right() - 2; ++x) {
                const QColor p = Pixel(map, QPoint(x, y));
                n += dark ? p.lightness() < 60 : p.hslSaturation() < 30 && p.lightness() > 110 && p.lightness() < 190;
            }
        return n;
    }
};

// The towns lie above the background group of the sites and the wells. A double click on the group's caption hides
// the group, and with it its layers, though they keep their own visibility. With the group's entries shown again
// by "Show &LayerControls" and the towns the active layer again, the captions and info lines of the sites and the
// wells are grey, as the group's caption is; a second double click shows the group and its entries are black
// again.
TEST_F(DrawerAndLegendJourneysTest, TheEntriesOfTheLayersOfAHiddenGroupAreGrey) {
    KelControl* map = Start();
    ASSERT_TRUE(map && map->View()) << Failures();
    LayerControlSet& legend = LegendOf(map);
    LayerControlGroup* group = nullptr;
    LayerControl* towns = nullptr;
    for (SizeT i = 0; i < legend.NrEntries(); ++i) {
        if (auto* g = dynamic_cast<LayerControlGroup*>(legend.GetEntry(i)))
            group = g;
        if (auto* c = dynamic_cast<LayerControl*>(legend.GetEntry(i)))
            towns = c;
    }
    ASSERT_TRUE(group && towns) << Failures();
    ASSERT_EQ(group->GetLegend().NrEntries(), 2u);
    std::vector<LayerControl*> members;
    for (SizeT i = 0; i < 2; ++i)
        members.push_back(dynamic_cast<LayerControl*>(group->GetLegend().GetEntry(i)));
    ASSERT_TRUE(members[0] && members[1]);
    const QRect groupCaption = group->GetEntry(0)->GetAbsDeviceRect();
    auto toggleGroup = [&] {
        QTest::mouseDClick(map, Qt::LeftButton, {}, groupCaption.topLeft() + QPoint(20, 6));
        DrawAll();
        QTest::mouseClick(map, Qt::LeftButton, {}, towns->CaptionRect().topLeft() + QPoint(20, 6));
        DrawAll();
        ASSERT_TRUE(towns->GetLayer()->IsActive());
    };
    for (LayerControl* member : members) {
        SCOPED_TRACE(member->GetLayer()->GetCaption().toStdString());
        ASSERT_GT(TextPixels(map, member->CaptionRect(), true), 5) << "a shown layer's caption is black";
    }

    toggleGroup();
    ASSERT_FALSE(group->GetGroup().IsVisible());
    // Hiding the group folded its entries away; the user brings them back while the group stays hidden.
    ASSERT_FALSE(group->GetLegend().IsVisible());
    ChooseInNextPopup({"Show &LayerControls"});
    RightClick(map, groupCaption.topLeft() + QPoint(20, 6));
    DrawAll();
    ASSERT_TRUE(group->GetLegend().IsVisible()) << Failures();
    ASSERT_FALSE(group->GetGroup().IsVisible());
    SavePicture(map, "hidden-group");
    EXPECT_EQ(TextPixels(map, groupCaption, true), 0) << "the group's caption";
    for (LayerControl* member : members) {
        SCOPED_TRACE(member->GetLayer()->GetCaption().toStdString());
        ASSERT_TRUE(member->GetLayer()->IsVisible()) << "the layer itself is not hidden";
        EXPECT_EQ(TextPixels(map, member->CaptionRect(), true), 0) << "the caption of a layer of a hidden group";
        EXPECT_GT(TextPixels(map, member->CaptionRect(), false), 5);
        if (!member->InfoRect().isEmpty()) {
            EXPECT_EQ(TextPixels(map, member->InfoRect(), true), 0) << "its info line";
        }
    }

    toggleGroup();
    ASSERT_TRUE(group->GetGroup().IsVisible());
    for (LayerControl* member : members) {
        SCOPED_TRACE(member->GetLayer()->GetCaption().toStdString());
        EXPECT_GT(TextPixels(map, member->CaptionRect(), true), 5);
    }
    EXPECT_GT(TextPixels(map, groupCaption, true), 5);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A field hatched crosswise covers most of the map. Panned by the pan tool over a distance that is no multiple of
// the hatch's spacing, the map shows what a full repaint draws: the strip drawn anew continues the hatch of the
// pixels that the pan moved, and the hatch moves with the field.
TEST_F(DrawerAndLegendJourneysTest, AHatchMovesWithThePanAndMeetsTheStripDrawnAnew) {
    KelControl* map = Start("Fields/Crop");
    ASSERT_TRUE(map && map->View()) << Failures();
    auto* view = static_cast<DataView*>(map->View());
    const QRect port = PortOf(map).GetAbsDeviceRect();
    const QPoint middle = port.center();
    // The pixels of the port, less its edge, that differ between the window and a full repaint of it.
    auto unlikeRepaint = [&](const char* step) {
        DrawAll();
        const QImage shown = view->GetImage().copy();
        view->InvalidateAll();
        DrawAll();
        const QImage& full = view->GetImage();
        int differ = 0;
        const qreal ratio = full.devicePixelRatio();
        for (int y = port.top() + 2; y < port.bottom() - 2; ++y)
            for (int x = port.left() + 2; x < port.right() - 2; ++x)
                differ += shown.pixel(QPoint(x, y) * ratio) != full.pixel(QPoint(x, y) * ratio);
        if (differ) {
            shown.save(QString::fromStdString(m_Folder / step) + "-shown.png");
            SavePicture(map, (std::string(step) + "-full").c_str());
        }
        return differ;
    };
    // The hatch: both green and background pixels inside the field.
    int green = 0, other = 0;
    for (int x = middle.x() - 20; x < middle.x() + 20; ++x) {
        const QColor p = Pixel(map, {x, middle.y()});
        (p == QColor(0, 120, 0) ? green : other) += 1;
    }
    ASSERT_GT(green, 3);
    ASSERT_GT(other, 3) << "hatched, not filled";
    ASSERT_EQ(unlikeRepaint("opened"), 0);

    ClickTool(map, "sbPan");
    for (const QPoint by : {QPoint(13, 5), QPoint(-6, 11)}) {
        const QColor before = Pixel(map, middle);
        Drag(map, middle, middle + by);
        DrawAll();
        EXPECT_EQ(Pixel(map, middle + by), before) << "the hatch moved with the field";
        EXPECT_EQ(unlikeRepaint("panned"), 0) << by.x() << ", " << by.y();
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
