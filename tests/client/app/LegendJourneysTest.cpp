// The legend of a map as the user sees it in the main window: the raised frame of each entry and the black strips
// between entries and their lines, the font sizes of an entry's menu, and a legend and map that look after each
// change through their menus as they do when drawn anew.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/layers/GraphicLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"

#include <QMenu>
#include <QPalette>
#include <QRegularExpression>
#include <QTest>

#include <functional>

namespace kel::test {
namespace {

// clang-format off
const char* const LegendModel = R"kel(container lgModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Sites: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{100, 100}, {500, 500}, {900, 900}];
    attribute<Float32> Depth: [1.5, 4, 7];
  }
  unit<UInt32> Wells: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{100, 900}, {900, 100}];
    attribute<Float32> Depth: [2, 9];
  }
  unit<UInt32> Posts: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{300, 300}, {700, 200}];
  }
}
)kel";
// clang-format on

class LegendJourneysTest : public MapJourneyTest {
protected:
    /// The model's sites on a map, the wells added on top; the map's frame.
    KelControl* SitesAndWells() {
        EXPECT_TRUE(OpenMapWorkbench("lgModel.kel", LegendModel)) << Failures();
        KelControl* map = OpenMap("Sites/Depth");
        if (!map || !map->View())
            return nullptr;
        EXPECT_TRUE(map->AddItem(Item("Wells/Depth")));
        DrawAll();
        EXPECT_EQ(LegendOf(map).NrEntries(), 2u);
        return map;
    }
    static LayerControl& EntryOf(KelControl* map, SizeT i) {
        return static_cast<LayerControl&>(*LegendOf(map).GetEntry(i));
    }
    /// A point on the caption of the entry, where a click or the context menu reaches it.
    static QPoint CaptionOf(KelControl* map, SizeT i) {
        return EntryOf(map, i).CaptionRect().topLeft() + QPoint(20, 5);
    }
    void Choose(KelControl* map, QPoint at, const QStringList& path) {
        ChooseInNextPopup(path);
        RightClick(map, at);
        DrawAll();
    }
    static bool IsBlack(KelControl* map, QPoint p) { return Pixel(map, p) == QColor(Qt::black); }
};

// Each entry of the legend lies in a raised frame of two pixels, and black strips of two pixels lie above each
// entry and below the last, and inside an entry above its caption, between its caption and its info line and
// below that line.
TEST_F(LegendJourneysTest, EachEntryHasARaisedFrameAndBlackStripsSeparateTheEntriesAndTheirLines) {
    KelControl* map = SitesAndWells();
    ASSERT_TRUE(map);
    SavePicture(map, "legend-frames");
    const QPalette& palette = QApplication::palette();
    // As the window's image holds them, eight bits a channel.
    const QRgb outerLight = palette.color(QPalette::Midlight).rgb(),
               outerShadow = palette.color(QPalette::Shadow).rgb();
    const QRgb innerLight = palette.color(QPalette::Light).rgb(), innerShadow = palette.color(QPalette::Dark).rgb();
    const LayerControlSet& legend = LegendOf(map);
    const QRect area = legend.GetAbsDeviceRect();
    const int across = area.center().x();
    EXPECT_TRUE(IsBlack(map, {across, area.top()}) && IsBlack(map, {across, area.top() + 1})) << "above the first";
    for (SizeT i = 0; i != legend.NrEntries(); ++i) {
        const LayerControl& entry = EntryOf(map, i);
        const QRect client = entry.GetAbsDeviceRect();
        const QRect frame = entry.GetBorderAbsRect();
        ASSERT_EQ(frame, client.adjusted(-2, -2, 2, 2)) << i;
        EXPECT_TRUE(IsBlack(map, {across, frame.top() - 2}) && IsBlack(map, {across, frame.top() - 1})) << i;
        // The outer ring light at the top and left and in shadow at the bottom and right, the inner ring a step
        // nearer to the face.
        EXPECT_EQ(Pixel(map, {frame.left() + 9, frame.top()}).rgb(), outerLight) << i;
        EXPECT_EQ(Pixel(map, {frame.left(), frame.top() + 9}).rgb(), outerLight) << i;
        EXPECT_EQ(Pixel(map, {frame.right(), frame.top() + 9}).rgb(), outerShadow) << i;
        EXPECT_EQ(Pixel(map, {frame.left() + 9, frame.bottom()}).rgb(), outerShadow) << i;
        EXPECT_EQ(Pixel(map, {frame.left() + 9, frame.top() + 1}).rgb(), innerLight) << i;
        EXPECT_EQ(Pixel(map, {frame.right() - 1, frame.top() + 9}).rgb(), innerShadow) << i;
        EXPECT_EQ(Pixel(map, {frame.left() + 9, frame.bottom() - 1}).rgb(), innerShadow) << i;
        // Inside, the lines of a new entry are 20 pixels high, each with its strips.
        const QRect caption = entry.CaptionRect(), info = entry.InfoRect();
        ASSERT_FALSE(info.isEmpty()) << i;
        EXPECT_EQ(caption.top(), client.top() + 2) << i;
        EXPECT_EQ(caption.height(), 20) << i;
        EXPECT_EQ(info.height(), 20) << i;
        EXPECT_EQ(info.top(), caption.bottom() + 3) << i;
        for (int y : {caption.top() - 2, caption.top() - 1, caption.bottom() + 1, caption.bottom() + 2,
                      info.bottom() + 1, info.bottom() + 2})
            EXPECT_TRUE(IsBlack(map, {client.center().x(), y})) << i << " at " << y - client.top();
        EXPECT_FALSE(IsBlack(map, {client.right() - 3, caption.center().y()})) << i << " the caption's own face";
        // The frame is part of the entry: a right click on it opens the entry's menu.
        EXPECT_TRUE(MenuEntriesAt(map, {frame.left() + 9, frame.top()}).contains("LayerControl Font/Small*")) << i;
        if (i + 1 == legend.NrEntries()) {
            EXPECT_TRUE(IsBlack(map, {across, frame.bottom() + 1}) && IsBlack(map, {across, frame.bottom() + 2}));
        }
    }
}

// "LayerControl Font" offers "Small", "Medium" and "Large" with the current one checked. A new entry has the
// first size and lines of 20 pixels, so "Small" changes nothing; "Large" makes its lines 24 pixels high, "Medium"
// 20 and "Small" then 16. An entry keeps its size when the map gets another layer.
TEST_F(LegendJourneysTest, TheFontMenuSizesTheLinesOfAnEntryWhichKeepsItsSizeWhenALayerIsAdded) {
    KelControl* map = SitesAndWells();
    ASSERT_TRUE(map);
    const QStringList first = MenuEntriesAt(map, CaptionOf(map, 0));
    for (const char* entry : {"LayerControl Font/Small*", "LayerControl Font/Medium", "LayerControl Font/Large"})
        EXPECT_TRUE(first.contains(entry)) << entry << " in " << first.join('|').toStdString();
    struct Step {
        const char* size;
        UInt32 index;
        int height;
    };
    for (const Step& step : {Step{"Small", 0, 20}, Step{"Large", 2, 24}, Step{"Medium", 1, 20}, Step{"Small", 0, 16},
                             Step{"Large", 2, 24}}) {
        Choose(map, CaptionOf(map, 0), {"LayerControl Font", step.size});
        const LayerControl& entry = EntryOf(map, 0);
        EXPECT_EQ(entry.GetFontSize(), step.index) << step.size;
        EXPECT_EQ(entry.CaptionRect().height(), step.height) << step.size;
        EXPECT_EQ(entry.InfoRect().height(), step.height) << step.size;
        // Drawn so: the strip under the caption moved with it.
        EXPECT_TRUE(IsBlack(map, {entry.CaptionRect().center().x(), entry.CaptionRect().bottom() + 1})) << step.size;
        const QStringList menu = MenuEntriesAt(map, CaptionOf(map, 0));
        EXPECT_TRUE(menu.contains(QStringLiteral("LayerControl Font/%1*").arg(step.size))) << step.size;
        EXPECT_EQ(menu.filter(QRegularExpression("^LayerControl Font/.*\\*$")).size(), 1) << step.size;
    }
    EXPECT_EQ(EntryOf(map, 1).CaptionRect().height(), 20) << "the other entry keeps its lines";

    const GraphicLayer* wells = EntryOf(map, 0).GetLayer();
    EXPECT_TRUE(map->AddItem(Item("Posts/At")));
    DrawAll();
    ASSERT_EQ(LegendOf(map).NrEntries(), 3u);
    ASSERT_EQ(EntryOf(map, 1).GetLayer(), wells);
    EXPECT_EQ(EntryOf(map, 1).GetFontSize(), 2u);
    EXPECT_EQ(EntryOf(map, 1).CaptionRect().height(), 24);
    EXPECT_EQ(EntryOf(map, 0).CaptionRect().height(), 20) << "the new entry has the first lines";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// After each change that the user makes through the legend's menus (a font size, the palette shown or hidden, an
// entry hidden and shown again, a layer sent back or brought to the front, a layer added or removed) the window
// shows what a full repaint draws: whatever moved was drawn again, frames and strips included.
TEST_F(LegendJourneysTest, AfterEachChangeTheLegendAndMapLookAsAFullRepaintDrawsThem) {
    KelControl* map = SitesAndWells();
    ASSERT_TRUE(map);
    auto* view = static_cast<DataView*>(map->View());
    auto caption = [&](SizeT i) { return EntryOf(map, i).GetLayer()->GetCaption(true); };
    auto expectAsRepainted = [&](const char* change) {
        DrawAll();
        const QImage incremental = view->GetImage().copy();
        view->InvalidateAll();
        DrawAll();
        const QImage& full = view->GetImage();
        ASSERT_EQ(incremental.size(), full.size()) << change;
        int differ = 0;
        for (int y = 0; y != full.height(); ++y)
            for (int x = 0; x != full.width(); ++x)
                differ += incremental.pixel(x, y) != full.pixel(x, y);
        if (differ) {
            incremental.save(QString::fromStdString(m_Folder / change) + "-incremental.png");
            SavePicture(map, (std::string(change) + "-full").c_str());
        }
        EXPECT_EQ(differ, 0) << change;
    };
    expectAsRepainted("opened");
    Choose(map, CaptionOf(map, 1), {"LayerControl Font", "Large"});
    expectAsRepainted("large");
    Choose(map, CaptionOf(map, 1), {"Show &Palette"});
    expectAsRepainted("palette");
    Choose(map, CaptionOf(map, 0), {"Hide LayerControl for " + caption(0)});
    ASSERT_FALSE(EntryOf(map, 0).IsVisible());
    expectAsRepainted("hidden");
    Choose(map, EntryOf(map, 1).GetBorderAbsRect().bottomLeft() + QPoint(20, 20), {"&Show Hidden LayerControls"});
    ASSERT_TRUE(EntryOf(map, 0).IsVisible());
    expectAsRepainted("shown");
    const GraphicLayer* wells = EntryOf(map, 0).GetLayer();
    Choose(map, CaptionOf(map, 0), {caption(0) + " Position", "Send " + caption(0) + " to Back"});
    ASSERT_EQ(EntryOf(map, 1).GetLayer(), wells) << "the legend lists the layer drawn first last";
    expectAsRepainted("back");
    Choose(map, CaptionOf(map, 1), {caption(1) + " Position", "Bring " + caption(1) + " to Front"});
    ASSERT_EQ(EntryOf(map, 0).GetLayer(), wells);
    expectAsRepainted("front");
    EXPECT_TRUE(map->AddItem(Item("Posts/At")));
    ASSERT_EQ(LegendOf(map).NrEntries(), 3u);
    expectAsRepainted("added");
    Choose(map, CaptionOf(map, 1), {"&Remove " + caption(1)});
    ASSERT_EQ(LegendOf(map).NrEntries(), 2u);
    expectAsRepainted("removed");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Points shown by their geometry alone still have their info line under the caption: the unit of their
// coordinates while no point has the focus, and the label of the point that the information tool found, or its
// number where the points have no labels.
TEST_F(LegendJourneysTest, TheInfoLineOfPointsAloneNamesTheirUnitAndThenThePointInFocus) {
    // clang-format off
    const char* const labelled = R"kel(container lgPoints {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Huts: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{100, 100}, {500, 500}, {900, 900}];
    attribute<String> Label: ['North hut', 'Middle hut', 'South hut'];
  }
  unit<UInt32> Posts: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{200, 200}, {700, 700}];
  }
}
)kel";
    // clang-format on
    ASSERT_TRUE(OpenMapWorkbench("lgPoints.kel", labelled)) << Failures();
    KelControl* map = OpenMap("Huts/At");
    ASSERT_TRUE(map && map->View());
    DrawAll();
    LayerControl& entry = EntryOf(map, 0);
    ASSERT_EQ(entry.NrHeaderLines(), 2) << "a caption and an info line";
    EXPECT_EQ(entry.InfoText(), QStringLiteral("World"));
    int dark = 0;
    const QRect line = entry.InfoRect();
    for (int y = line.top(); y <= line.bottom(); ++y)
        for (int x = line.left(); x <= line.right(); ++x)
            dark += Pixel(map, QPoint(x, y)).lightness() < 100;
    EXPECT_GT(dark, 5) << "the line is written";
    ClickTool(map, "sbInfo");
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(500, 500)));
    DrawAll();
    EXPECT_EQ(entry.InfoText(), QStringLiteral("Middle hut"));
    // Points without labels are known by their numbers.
    KelControl* posts = OpenMap("Posts/At");
    ASSERT_TRUE(posts && posts->View());
    ClickTool(posts, "sbInfo");
    QTest::mouseClick(posts, Qt::LeftButton, {}, At(posts, DPoint(700, 700)));
    DrawAll();
    EXPECT_EQ(EntryOf(posts, 0).InfoText(), QStringLiteral("1"));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
