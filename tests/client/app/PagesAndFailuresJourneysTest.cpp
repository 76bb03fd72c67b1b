// What the detail pages, tables and error boxes tell a user about the state of an item: a page follows the item
// as it is calculated, and a failure shows where the user looks.
#include "MapJourneySupport.h"

#include "client/pages/DetailPanel.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/layers/GraphicLayer.h"
#include "viewer/map/Legend.h"
#include "viewer/themes/Theme.h"

#include <QTest>
#include <QTextBrowser>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace kel::test {
namespace {

// clang-format off
const char* const PagesModel = R"kel(container pfModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Region: nrofrows = 5;
  attribute<Float64> Pop (Region): Expr = "Float64(id(Region)) * 10.0 + 5.0";
  unit<UInt32> Corners: nrofrows = 4 {
    attribute<World> At: [{0, 0}, {0, 400}, {400, 400}, {0, 0}];
    attribute<Plots> Plot: Expr = "value(id(Corners) * 0, Plots)";
    attribute<UInt32> Rank: Expr = "id(Corners)";
  }
  unit<UInt32> Plots: nrofrows = 1 {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Plot, Corners/Rank)";
  }
  unit<SPoint> Land: Range = "[{0, 0}, {4, 4})";
  attribute<Plots> Cover (Land): Expr = "poly2grid(Plots/Shape, Land, 2)";
  unit<UInt32> Towns: nrofrows = 2 {
    attribute<World> At: [{200, 200}, {800, 800}];
    attribute<Float64> Size: [3, 7];
  }
}
)kel";
// clang-format on

class PagesAndFailuresJourneysTest : public MapJourneyTest {
protected:
    void Start(const char* model = PagesModel) {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("pfModel.kel", model))) << Failures();
        m_Window->resize(1400, 900);
        m_Window->SetDetailPagesVisible(true);
    }
    QString Page() const { return m_Window->Details()->Browser()->toPlainText(); }
    /// The share of the pixels of a legend entry's caption line that are of the failed colour, as the user sees
    /// them in the map's window.
    static double FailedShareOfCaption(KelControl* map, const LayerControl& entry) {
        const QRect caption = entry.CaptionRect();
        const QColor failed = QColor::fromRgb(ToArgb(LayerControl::c_FailedColor));
        int n = 0;
        for (int y = caption.top(); y <= caption.bottom(); ++y)
            for (int x = caption.left(); x <= caption.right(); ++x)
                n += Pixel(map, QPoint(x, y)) == failed;
        return caption.isEmpty() ? 0.0 : double(n) / (caption.width() * caption.height());
    }
    /// The sample with its desktops and the lines added to its model after the first line that holds `after`.
    QString SampleWith(const std::string& after, const std::string& lines) {
        const QString sample = CopySample(true);
        const std::filesystem::path file = sample.toStdString();
        std::string text;
        {
            std::ifstream in(file);
            std::stringstream all;
            all << in.rdbuf();
            text = all.str();
        }
        const std::size_t at = text.find('\n', text.find(after));
        text.insert(at + 1, lines);
        std::ofstream(file) << text;
        return sample;
    }
    /// Opens the sample on its start-up desktop with the trace log on; its land-use map, brought to the front.
    KelControl* OpenSample(const QString& sample) {
        JourneyTestBase::Start(TracedSettings());
        EXPECT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {sample})) << Failures();
        m_Window->resize(1400, 900);
        DrawAll();
        KelControl* map = FrameOfStyle(ViewStyle::Map);
        if (map)
            BringForward(map);
        return map;
    }
    /// The legend entry of the map whose layer shows the attribute of that name; null for none.
    static const LayerControl* EntryOf(KelControl* map, const QString& caption) {
        LayerControlSet& legend = LegendOf(map);
        for (SizeT i = 0; i < legend.NrEntries(); ++i)
            if (const auto* entry = dynamic_cast<const LayerControl*>(legend.GetEntry(i));
                entry && entry->GetLayer()->GetCaption().startsWith(caption))
                return entry;
        return nullptr;
    }
    /// The text after "Status" on the page, up to " at".
    QString Status() const {
        const QString page = Page();
        const qsizetype at = page.indexOf(QStringLiteral("Status"));
        if (at < 0)
            return {};
        const QString rest = page.mid(at + 6).trimmed();
        return rest.left(rest.indexOf(QStringLiteral(" at")));
    }
};

// The General page of an attribute that nothing has calculated yet says so; once its table has shown its values,
// the page says so too, without the user choosing another item and this one again.
TEST_F(PagesAndFailuresJourneysTest, TheGeneralPageIsWrittenAgainWhenTheItemIsCalculated) {
    Start();
    ClickItem("Pop");
    ClickDetailTab(PageKind::General);
    ASSERT_EQ(Status(), "Invalidated") << Page().toStdString();
    KelControl* table = OpenTableOf("Pop");
    ASSERT_TRUE(table && table->View()) << Failures();
    DrawAll();
    ASSERT_EQ(std::string(Column(table, ColumnOf(table, "Pop")).GetOrgText(1).c_str()), "15");
    EXPECT_NE(Status(), "Invalidated") << Page().toStdString();
    EXPECT_TRUE(Status() == "Calculated" || Status() == "Validated") << Page().toStdString();
    // The domain, counted by its rows in the configuration, shows its range and count.
    ClickItem("Region");
    ClickDetailTab(PageKind::General);
    EXPECT_FALSE(Page().contains("Not Calculated")) << Page().toStdString();
    EXPECT_TRUE(Page().contains("From 0 to 5")) << Page().toStdString();
    EXPECT_NE(Status(), "Invalidated") << Page().toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// An attribute dropped on a map that cannot show it: the box says that the item is incompatible and why, and the
// map keeps the layers it had.
TEST_F(PagesAndFailuresJourneysTest, ADropThatAMapRefusesTellsWhy) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 1u);
    m_Messages.clear();
    DropItem(map, "Pop");
    ASSERT_EQ(m_Messages.size(), 1) << Failures();
    EXPECT_TRUE(m_Messages[0].startsWith("Item is incompatible with this view.\n")) << Failures();
    EXPECT_TRUE(m_Messages[0].contains("/Region is not mappable")) << Failures();
    EXPECT_EQ(PortOf(map).GetLayerSet().NrEntries(), 1u);
    EXPECT_FALSE(KEL_TreeItem_IsFailed(Item("Pop"))) << "a refused drop fails nothing";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    m_Complaints.Take(); // the refusal is logged as well
}

// An attribute of the towns, whose domain has its points but no map item, dropped on the map of those points: the
// map refuses it with the reason that the towns are not mappable, instead of drawing it on points that the model
// never named as its geometry.
TEST_F(PagesAndFailuresJourneysTest, AnAttributeWhoseDomainHasNoMapItemIsRefusedAsNotMappable) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    m_Messages.clear();
    DropItem(map, "Towns/Size");
    ASSERT_EQ(m_Messages.size(), 1) << Failures();
    EXPECT_TRUE(m_Messages[0].startsWith("Item is incompatible with this view.\n")) << Failures();
    EXPECT_TRUE(m_Messages[0].contains("the DomainUnit /Towns is not mappable (DialogType property is not \"map\")"))
        << Failures();
    EXPECT_EQ(PortOf(map).GetLayerSet().NrEntries(), 1u) << "nothing drawn on the points";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    m_Complaints.Take(); // the refusal is logged as well
}

// A map asked for an attribute whose domain is marked as a map but names no geometry: the map window opens, and the
// user is told that and why it shows nothing, instead of being left with an empty map.
TEST_F(PagesAndFailuresJourneysTest, AMapOpenedForAnItemItCannotShowTellsWhy) {
    // clang-format off
    Start(R"kel(container pfModel {
  unit<UInt32> Zones: nrofrows = 3, DialogType = "map" {
    attribute<Float64> Load: [1, 2, 3];
  }
}
)kel");
    // clang-format on
    KelControl* map = OpenMap("Zones/Load");
    ASSERT_TRUE(map && map->View()) << Failures();
    EXPECT_EQ(PortOf(map).GetLayerSet().NrEntries(), 0u);
    ASSERT_EQ(m_Errors.size(), 1) << "an empty map without a word";
    EXPECT_TRUE(m_Errors[0].contains("Cannot Display this as Layer because the DomainUnit /Zones is mappable"))
        << Failures();
    EXPECT_TRUE(m_Errors[0].contains("does not refer to an existing DataItem")) << Failures();
    // The default view (Enter) of the item is that map too, and tells the same.
    m_Errors.clear();
    OpenDefaultView("Zones/Load");
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("does not refer to an existing DataItem")) << Failures();
    EXPECT_TRUE(m_Messages.isEmpty()) << Failures();
    m_Complaints.Take(); // the refusal is logged as well
}

// "Table View" of a container whose attribute's domain fails: the user is told why, once, and is not left with an
// empty table window that names no domain. A table of the container's neighbour still opens as before.
TEST_F(PagesAndFailuresJourneysTest, ATableOpenedForAnItemItCannotShowTellsWhyAndLeavesNoWindow) {
    // clang-format off
    Start(R"kel(container pfModel {
  unit<UInt32> Region: nrofrows = 3;
  unit<UInt32> Broken: Expr = "nosuchoperator(Region)";
  container Box { attribute<Float64> A (Broken): Expr = "const(1.0, Broken)"; }
  container Good { attribute<Float64> B (Region): [1, 2, 3]; }
}
)kel");
    // clang-format on
    auto tableView = [this](const char* path) {
        ClickItem(path);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get(), Qt::Key_D,
                        Qt::ControlModifier);
        DrawAll();
    };
    for (int time = 0; time != 2; ++time) {
        SCOPED_TRACE(time);
        m_Errors.clear();
        m_Messages.clear();
        tableView("Box");
        const QStringList told = m_Errors + m_Messages;
        ASSERT_EQ(told.size(), 1) << Failures();
        EXPECT_TRUE(told[0].contains("nosuchoperator")) << Failures();
        EXPECT_TRUE(Windows().empty()) << "an empty table window stays";
    }
    m_Errors.clear();
    m_Messages.clear();
    tableView("Good");
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    EXPECT_NE(ColumnOf(FrameOf(Windows()[0]), "B"), SizeT(-1));
    EXPECT_TRUE(Failures().empty()) << Failures();
    m_Complaints.Take(); // the failure is logged as well
}

// A map of a grid whose values cannot be calculated: the user is told why, once, and the layer stays in the map
// with a legend entry that shows the failure and gives the reason in its menu.
TEST_F(PagesAndFailuresJourneysTest, AGridLayerWhoseValuesFailStaysInTheLegendAsFailed) {
    Start();
    KelControl* map = OpenMap("Cover");
    ASSERT_TRUE(map && map->View()) << Failures();
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("Odd(subPixelFactor)")) << Failures();
    EXPECT_TRUE(m_Messages.isEmpty()) << "told once: " << Failures();
    m_Errors.clear();
    ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 1u);
    EXPECT_TRUE(PortOf(map).GetLayerSet().GetLayer(0)->FailReason().contains("Odd(subPixelFactor)"));
    LayerControlSet& legend = LegendOf(map);
    ASSERT_EQ(legend.NrEntries(), 1u);
    const auto* entry = dynamic_cast<const LayerControl*>(legend.GetEntry(0));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetBkColor(), LayerControl::c_FailedColor) << "the entry shows the failure";
    // The entry is only its caption line, of the active layer: that line shows the failure.
    EXPECT_TRUE(entry->GetLayer()->IsActive());
    EXPECT_GT(FailedShareOfCaption(map, *entry), 0.5);
    const QStringList menu = MenuEntriesAt(map, PortOf(map).GetAbsDeviceRect().center());
    EXPECT_TRUE(menu.filter("See FailReason").size() > 0) << menu.join('|').toStdString();
    const QStringList entryMenu = MenuEntriesAt(map, entry->CaptionRect().center());
    EXPECT_TRUE(entryMenu.filter("See FailReason Level").size() > 0) << entryMenu.join('|').toStdString();
    EXPECT_TRUE(entryMenu.filter("Odd(subPixelFactor)").size() > 0) << entryMenu.join('|').toStdString();
    DrawAll();
    EXPECT_TRUE(m_Errors.isEmpty()) << "told once: " << Failures();
    const std::string complaints = m_Complaints.Take();
    EXPECT_NE(complaints.find("Odd(subPixelFactor)"), std::string::npos) << complaints;
}

// A table of an attribute whose calculation fails while the table draws it: the column stays, its cells are red and
// its menu gives the reason; drawing opens no box. Asked for again once the attribute has failed, the table is told
// the failure at once, in the error box, and gets no column of it.
TEST_F(PagesAndFailuresJourneysTest, ATableOfAnAttributeThatFailsShowsTheFailureInItsColumn) {
    Start();
    KelControl* table = OpenTableOf("Cover");
    ASSERT_TRUE(table && table->View()) << Failures();
    DrawAll();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    DataItemColumn* cover = ColumnNamed(table, "Cover");
    ASSERT_TRUE(cover) << "the failed attribute keeps its column";
    for (UInt32 row : {0u, 3u})
        EXPECT_EQ(Pixel(table, cover->CellRect(row).center()), QColor(255, 0, 0)) << "row " << row;
    const QStringList menu = MenuEntriesAt(table, cover->CellRect(1).center());
    EXPECT_TRUE(menu.filter("See FailReason Level").size() > 0) << menu.join('|').toStdString();
    EXPECT_TRUE(menu.filter("Odd(subPixelFactor)").size() > 0) << menu.join('|').toStdString();

    KelControl* again = OpenTableOf("Cover");
    ASSERT_TRUE(again && again->View()) << Failures();
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("Odd(subPixelFactor)")) << Failures();
    m_Errors.clear();
    EXPECT_EQ(ColumnOf(again, "Cover"), SizeT(-1));
    DrawAll();
    EXPECT_TRUE(m_Errors.isEmpty()) << "told once: " << Failures();
    const std::string complaints = m_Complaints.Take();
    EXPECT_NE(complaints.find("Odd(subPixelFactor)"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("Exception while drawing"), std::string::npos) << complaints;
}

// The sample's land-use map, and a grid of the regions whose calculation fails dropped on it: the user is told
// why, and the new layer's legend entry, above that of the land use, shows the failure in its caption line and
// gives the reason in its menu, while the land use draws on.
TEST_F(PagesAndFailuresJourneysTest, AFailingGridAddedToAMapWithLayersShowsTheFailureInItsLegendEntry) {
    KelControl* map = OpenSample(SampleWith("container Results {",
                                            "        attribute<Source/Regions> RegionGrid (Source/Land): Expr = "
                                            "\"poly2grid(Source/Regions/Geometry, Source/Land, 2)\";\n"));
    ASSERT_TRUE(map && map->View()) << Failures();
    ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 1u);
    ASSERT_TRUE(m_Errors.isEmpty()) << Failures();
    DropItem(map, "Results/RegionGrid");
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("Odd(subPixelFactor)")) << Failures();
    m_Errors.clear();
    ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 2u);
    const LayerControl* failed = EntryOf(map, "RegionGrid");
    const LayerControl* land = EntryOf(map, "Land GridData");
    ASSERT_TRUE(failed && land);
    EXPECT_TRUE(failed->GetLayer()->IsActive());
    EXPECT_GT(FailedShareOfCaption(map, *failed), 0.5) << "the active entry's caption line shows the failure";
    EXPECT_EQ(FailedShareOfCaption(map, *land), 0.0);
    const QStringList menu = MenuEntriesAt(map, failed->CaptionRect().center());
    EXPECT_TRUE(menu.filter("See FailReason Level").size() > 0) << menu.join('|').toStdString();
    EXPECT_TRUE(menu.filter("Odd(subPixelFactor)").size() > 0) << menu.join('|').toStdString();
    // Another layer made active, the failed one keeps its colour, and the healthy one's menu tells no failure.
    const QStringList landMenu = MenuEntriesAt(map, land->CaptionRect().center());
    EXPECT_TRUE(landMenu.filter("See FailReason").isEmpty()) << landMenu.join('|').toStdString();
    QTest::mouseClick(map, Qt::LeftButton, {}, land->CaptionRect().center());
    DrawAll();
    EXPECT_FALSE(failed->GetLayer()->IsActive());
    EXPECT_GT(FailedShareOfCaption(map, *failed), 0.5);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    const std::string complaints = m_Complaints.Take();
    EXPECT_NE(complaints.find("Odd(subPixelFactor)"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("Exception while drawing"), std::string::npos) << complaints;
}

// A second land-use grid added to the sample's map, the desktop saved, and the grid's file damaged: the desktop
// opens again with that layer in its place, failed with the reason in its legend entry, and saving the desktop
// again keeps the layer's lines, so that with the file mended the layer is back as it was.
TEST_F(PagesAndFailuresJourneysTest, AStoredGridLayerWhoseFileIsDamagedComesBackFailed) {
    const QString sample =
        SampleWith("container Source {", "        unit<SPoint> Land2: StorageName = \"%projDir%/data/land2.asc\", "
                                         "DialogData = \"World\" {\n"
                                         "            attribute<Classes/LandUse> GridData;\n        }\n");
    const std::filesystem::path data = std::filesystem::path(sample.toStdString()).parent_path().parent_path() / "data";
    std::filesystem::copy_file(data / "landuse.asc", data / "land2.asc");
    std::string grid;
    {
        std::ifstream in(data / "land2.asc");
        std::stringstream all;
        all << in.rdbuf();
        grid = all.str();
    }
    KelControl* map = OpenSample(sample);
    ASSERT_TRUE(map && map->View()) << Failures();
    DropItem(map, "Source/Land2/GridData");
    ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 2u) << Failures();
    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    // The lines of the stored layer of the second grid, from its name to the end of its block.
    auto storedLayer = [this] {
        // Lines read from a desktop are written back with storage of their own switched off; that is no change.
        const std::string text =
            std::regex_replace(FileText("Desktop_0.kel"), std::regex("\n\t*DisableStorage = \"True\","), "");
        const std::size_t attr = text.find("['/Source/Land2/GridData']");
        const std::size_t start = text.rfind("container GridLayer", attr);
        if (attr == std::string::npos || start == std::string::npos)
            return std::string();
        const std::size_t close = text.find("\n\t\t\t\t}", attr);
        return text.substr(start, close == std::string::npos ? std::string::npos : close - start);
    };
    const std::string stored = storedLayer();
    ASSERT_FALSE(stored.empty()) << FileText("Desktop_0.kel");

    std::string damaged = grid;
    damaged.replace(damaged.find("ncols 300"), 9, "ncols abc");
    std::ofstream(data / "land2.asc") << damaged;
    ChooseMenu({"&File", "&Reopen current configuration"});
    map = FrameOfStyle(ViewStyle::Map);
    ASSERT_TRUE(map && map->View()) << Failures();
    BringForward(map);
    ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 2u) << "the layer is not left out";
    const LayerControl* failed = EntryOf(map, "Land2 GridData");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->GetLayer()->FailReason().contains("a header value is no number"))
        << failed->GetLayer()->FailReason().toStdString();
    EXPECT_GT(FailedShareOfCaption(map, *failed), 0.5);
    const QStringList menu = MenuEntriesAt(map, failed->CaptionRect().center());
    EXPECT_TRUE(menu.filter("See FailReason Level").size() > 0) << menu.join('|').toStdString();
    EXPECT_TRUE(menu.filter("a header value is no number").size() > 0) << menu.join('|').toStdString();
    EXPECT_TRUE(menu.filter("Zoom &1 Grid to 1 Pixel").isEmpty()) << "a grid of unknown cells has none to zoom to";
    // The map still fits itself to its layers: the failed one has no extent of its own.
    ClickTool(map, "sbZoomAllLayers");
    DrawAll();
    const WorldRect land = EntryOf(map, "Land GridData")->GetLayer()->GetWorldExtent();
    const WorldRect roi = PortOf(map).GetROI();
    EXPECT_TRUE(roi.first.first <= land.first.first && roi.first.second <= land.first.second &&
                roi.second.first >= land.second.first && roi.second.second >= land.second.second);

    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    EXPECT_EQ(storedLayer(), stored) << FileText("Desktop_0.kel");
    // The land use, hidden by the second grid when that was added, shown again after the save: it draws beside the
    // failed layer.
    const LayerControl* landEntry = EntryOf(map, "Land GridData");
    QTest::mouseDClick(map, Qt::LeftButton, {}, landEntry->CaptionRect().center());
    DrawAll();
    // The shown layer is a change of the desktop, after which the failed layer is tried again and the legend made
    // anew: its entries are looked up again.
    landEntry = EntryOf(map, "Land GridData");
    ASSERT_TRUE(landEntry);
    ASSERT_TRUE(landEntry->GetLayer()->IsVisible());
    EXPECT_NE(Pixel(map, PortOf(map).GetAbsDeviceRect().center()), QColor(Qt::white));
    EXPECT_TRUE(landEntry->GetLayer()->FailReason().isEmpty());
    std::ofstream(data / "land2.asc") << grid;
    ChooseMenu({"&File", "&Reopen current configuration"});
    map = FrameOfStyle(ViewStyle::Map);
    ASSERT_TRUE(map && map->View()) << Failures();
    ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 2u);
    const LayerControl* back = EntryOf(map, "Land2 GridData");
    ASSERT_TRUE(back);
    DrawAll();
    EXPECT_TRUE(back->GetLayer()->FailReason().isEmpty()) << back->GetLayer()->FailReason().toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    const std::string complaints = m_Complaints.Take();
    EXPECT_NE(complaints.find("a header value is no number"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("Exception"), std::string::npos) << complaints;
}

// The sample's start-up desktop with the layer of its map naming what the model cannot show there: an item that is
// gone, a container, an attribute without a map. The map opens without the layer and the user is told which stored
// layer was left out and why; saving the desktop keeps the stored layer's reference, so that the layer comes back
// once the model has the item again.
TEST_F(PagesAndFailuresJourneysTest, AStoredLayerThatCannotComeBackIsReportedAndKept) {
    const struct {
        const char* names;
        const char* says;
    } cases[] = {
        {"/Source/Land/Gone", "the configuration has no data item /Source/Land/Gone"},
        {"/Classes", "the configuration has no data item /Classes"},
        {"/Source/Regions/NAME", "/Source/Regions/NAME: Cannot Display this as Layer because"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        const QString sample = CopySample(true);
        const std::filesystem::path desktop =
            std::filesystem::path(sample.toStdString()).parent_path() / "sample/DesktopRoot/Desktops/Desktop_0.kel";
        std::string text;
        {
            std::ifstream in(desktop);
            std::stringstream all;
            all << in.rdbuf();
            text = all.str();
        }
        const std::string shown = "['/Source/Land/GridData']";
        ASSERT_NE(text.find(shown), std::string::npos);
        text.replace(text.find(shown), shown.size(), std::string("['") + c.names + "']");
        std::ofstream(desktop) << text;

        KelControl* map = OpenSample(sample);
        ASSERT_TRUE(map && map->View()) << Failures();
        EXPECT_EQ(PortOf(map).GetLayerSet().NrEntries(), 0u);
        ASSERT_EQ(m_Errors.size(), 1) << Failures();
        EXPECT_TRUE(m_Errors.front().contains(
            "The stored layer /DesktopRoot/Desktops/Desktop_0/View_0/ViewPort/Contents/GridLayer0 is left out"))
            << Failures();
        EXPECT_TRUE(m_Errors.front().contains(c.says)) << Failures();

        ChooseMenu({"&File", "Save Desktop to &File"});
        DrawAll();
        EXPECT_NE(FileText("Desktop_0.kel").find(std::string("['") + c.names + "']"), std::string::npos)
            << FileText("Desktop_0.kel");
        const std::string complaints = m_Complaints.Take();
        EXPECT_EQ(complaints.find("Exception"), std::string::npos) << complaints;
        m_Errors.clear();
        m_Window.reset();
        std::filesystem::remove_all(std::filesystem::path(m_Folder / "sample"));
    }
}

// The sample's start-up desktop with the classes of its land-use layer named where the model has none, or where it
// has values of another unit than the land use. The layer comes back with classes of its own, which would look like
// the stored ones: the user is told that the stored classification was left out, and saving the desktop writes the
// stored name again, so that the stored classes come back once the model has them.
TEST_F(PagesAndFailuresJourneysTest, AStoredClassificationThatCannotComeBackIsReportedAndKept) {
    const std::string stored =
        "/DesktopRoot/Desktops/Desktop_0/ViewData/Source/Land/GridData/PaletteDomain/ClassBreaks";
    const struct {
        const char* names;
        const char* says;
    } cases[] = {
        {"/Source/Land/GoneBreaks", "the configuration has no data item /Source/Land/GoneBreaks"},
        {"/Results/PerRegion/AreaHa",
         "/Results/PerRegion/AreaHa does not classify the values of /Source/Land/GridData"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        const std::string gone = c.names;
        const QString sample = CopySample(true);
        const std::filesystem::path desktop =
            std::filesystem::path(sample.toStdString()).parent_path() / "sample/DesktopRoot/Desktops/Desktop_0.kel";
        auto edit = [&](const std::string& from, const std::string& to) {
            std::string text = FileText("Desktop_0.kel");
            ASSERT_NE(text.find(from), std::string::npos) << text;
            text.replace(text.find(from), from.size(), to);
            std::ofstream(desktop) << text;
        };
        edit("['" + stored + "']", "['" + gone + "']");
        auto breaksOf = [this](KelControl* map) -> std::string {
            const GraphicLayer* layer = PortOf(map).GetLayerSet().GetLayer(0);
            const Theme* theme = layer ? layer->GetActiveTheme() : nullptr;
            const AbstrDataItem* breaks = theme ? theme->GetClassificationItems().breaks : nullptr;
            return breaks ? breaks->GetFullName().GetStr() : "";
        };

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round ? "opened again after the save" : "opened as edited");
            KelControl* map = OpenSample(sample);
            ASSERT_TRUE(map && map->View()) << Failures();
            ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 1u) << Failures();
            EXPECT_NE(breaksOf(map), stored);
            ASSERT_EQ(m_Errors.size(), 1) << Failures();
            EXPECT_TRUE(std::regex_search(
                m_Errors.front().toStdString(),
                std::regex(
                    std::string("The stored classification /DesktopRoot/Desktops/Desktop_0/View_0/ViewPort/Contents/"
                                "GridLayer0(/\\w+)?/ClassBreaks is left out: ") +
                    c.says)))
                << Failures();

            ChooseMenu({"&File", "Save Desktop to &File"});
            DrawAll();
            const std::string saved = FileText("Desktop_0.kel");
            // The stored name, and no reference to the classes that the layer made for itself in its place.
            EXPECT_NE(saved.find("DialogData = \"" + gone + "\""), std::string::npos) << saved;
            EXPECT_EQ(saved.find("DialogData = \"" + breaksOf(map) + "\""), std::string::npos) << saved;
            const std::string complaints = m_Complaints.Take();
            EXPECT_EQ(complaints.find("Exception"), std::string::npos) << complaints;
            m_Errors.clear();
            m_Window.reset();
        }

        // The name finds the classes again: the layer shows them, and nothing is reported.
        std::string text = FileText("Desktop_0.kel");
        // In the map's lines only: the table names items of the model too.
        for (std::size_t at; (at = text.find(gone)) < text.find("container View_1");)
            text.replace(at, gone.size(), stored);
        std::ofstream(desktop) << text;
        KelControl* map = OpenSample(sample);
        ASSERT_TRUE(map && map->View()) << Failures();
        EXPECT_TRUE(m_Errors.empty()) << Failures();
        EXPECT_EQ(breaksOf(map), stored);
        EXPECT_EQ(PassesUntilIdle(), 0);
        const std::string complaints = m_Complaints.Take();
        EXPECT_EQ(complaints.find("Exception"), std::string::npos) << complaints;
        m_Window.reset();
        std::filesystem::remove_all(std::filesystem::path(m_Folder / "sample"));
    }
}

// The land-use layer of the sample's start-up desktop stored with labels of an item that the model no longer has.
// The layer comes back with its classes, the user is told that the stored labels were left out, and saving keeps
// them.
TEST_F(PagesAndFailuresJourneysTest, AStoredThemeOfALayerThatCannotComeBackIsReportedAndKept) {
    const QString sample = CopySample(true);
    const std::filesystem::path desktop =
        std::filesystem::path(sample.toStdString()).parent_path() / "sample/DesktopRoot/Desktops/Desktop_0.kel";
    std::string text = FileText("Desktop_0.kel");
    const std::string layer = "DialogType = \"GridLayer\"\n\t\t\t\t{";
    ASSERT_NE(text.find(layer), std::string::npos) << text;
    text.insert(text.find(layer) + layer.size(),
                "\ncontainer LabelText { container ThemeAttr: DialogData = \"/Source/Land/GoneLabels\"; }");
    std::ofstream(desktop) << text;

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "opened again after the save" : "opened as edited");
        KelControl* map = OpenSample(sample);
        ASSERT_TRUE(map && map->View()) << Failures();
        ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 1u) << Failures();
        const GraphicLayer* grid = PortOf(map).GetLayerSet().GetLayer(0);
        ASSERT_TRUE(grid && grid->GetActiveTheme());
        EXPECT_EQ(
            grid->GetActiveTheme()->GetClassificationItems().breaks->GetFullName().GetStr(),
            std::string("/DesktopRoot/Desktops/Desktop_0/ViewData/Source/Land/GridData/PaletteDomain/ClassBreaks"));
        ASSERT_EQ(m_Errors.size(), 1) << Failures();
        EXPECT_EQ(m_Errors.front().toStdString(),
                  "The stored theme /DesktopRoot/Desktops/Desktop_0/View_0/ViewPort/Contents/GridLayer0/LabelText/"
                  "ThemeAttr is left out: the configuration has no data item /Source/Land/GoneLabels");

        ChooseMenu({"&File", "Save Desktop to &File"});
        DrawAll();
        const std::string saved = FileText("Desktop_0.kel");
        EXPECT_NE(saved.find("DialogData = \"/Source/Land/GoneLabels\""), std::string::npos) << saved;
        EXPECT_EQ(PassesUntilIdle(), 0);
        const std::string complaints = m_Complaints.Take();
        EXPECT_EQ(complaints.find("Exception"), std::string::npos) << complaints;
        m_Errors.clear();
        m_Window.reset();
    }
}

// The sample's start-up desktop with one stored line of its table of regions changed so that it names what the table
// cannot show: a column's item that is gone, a column's item of another domain, a colour of a column that is gone.
// The table opens with its other columns, and the user is told which stored column or theme was left out and why.
// Saving the desktop keeps the stored line where it was, and the table's other columns after it: the desktop opens
// again so, and once the model has the item again the column comes back in its place.
TEST_F(PagesAndFailuresJourneysTest, AStoredTableColumnThatCannotComeBackIsReportedAndKept) {
    const struct {
        const char* replaced;
        const char* by;
        const char* leftOut;
        const char* says;
        SizeT columns;
        const char* kept; // as the saved desktop holds it
    } cases[] = {
        {"['/Results/PerRegion/BuiltUpHa']", "['/Results/PerRegion/Gone']", "column .*/DataItemColumn3",
         "the configuration has no data item /Results/PerRegion/Gone", 6, "['/Results/PerRegion/Gone']"},
        {"['/Results/PerRegion/BuiltUpHa']", "['/Source/Land/GridData']", "column .*/DataItemColumn3",
         "/Source/Land/GridData: Cannot show this attribute in the table", 6, "['/Source/Land/GridData']"},
        {"['/Results/PerRegion/BuiltUpHa'];",
         "['/Results/PerRegion/BuiltUpHa']; parameter<String> BrushColor: ['/Gone'];",
         "theme .*/DataItemColumn3/BrushColor", "the configuration has no data item /Gone", 7, "['/Gone']"},
    };
    const char* const order[] = {"RegionName", "AreaHa", "BuiltUpHa", "BuiltUpShare", "Inhabitants", "Urbanity"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.by);
        const QString sample = CopySample(true);
        const std::filesystem::path desktop =
            std::filesystem::path(sample.toStdString()).parent_path() / "sample/DesktopRoot/Desktops/Desktop_0.kel";
        // The stored lines of the fourth column are changed, and nothing before them.
        auto edit = [&](const std::string& from, const std::string& to) {
            std::string text = FileText("Desktop_0.kel");
            const std::size_t at = text.find(from, text.find("DataItemColumn3"));
            ASSERT_NE(at, std::string::npos) << text;
            text.replace(at, from.size(), to);
            std::ofstream(desktop) << text;
        };
        edit(c.replaced, c.by);

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round ? "opened again after the save" : "opened as edited");
            OpenSample(sample);
            KelControl* table = FrameOfStyle(ViewStyle::ContainerTable);
            ASSERT_TRUE(table && table->View()) << Failures();
            ASSERT_EQ(TableOf(table).NrEntries(), c.columns) << Failures();
            ASSERT_EQ(m_Errors.size(), 1) << Failures();
            EXPECT_TRUE(std::regex_search(m_Errors.front().toStdString(),
                                          std::regex(std::string("The stored ") + c.leftOut + " is left out: ")))
                << Failures();
            EXPECT_TRUE(m_Errors.front().contains(c.says)) << Failures();
            // The other columns keep their order.
            SizeT expected = 0;
            for (SizeT j = 1; j < TableOf(table).NrEntries(); ++j, ++expected) {
                if (c.columns == 6 && expected == 2)
                    ++expected;
                EXPECT_STREQ(Column(table, j).GetActiveAttr()->GetName(), order[expected]);
            }

            ChooseMenu({"&File", "Save Desktop to &File"});
            DrawAll();
            const std::string saved = FileText("Desktop_0.kel");
            for (int k = 0; k <= 6; ++k)
                EXPECT_NE(saved.find("DataItemColumn" + std::to_string(k)), std::string::npos) << saved;
            EXPECT_EQ(saved.find("DataItemColumn7"), std::string::npos) << saved;
            EXPECT_LT(saved.find(c.kept, saved.find("DataItemColumn3")), saved.find("DataItemColumn4")) << saved;
            const std::string complaints = m_Complaints.Take();
            EXPECT_EQ(complaints.find("Exception"), std::string::npos) << complaints;
            m_Errors.clear();
            m_Window.reset();
        }

        // The model shows the item again: the column is back in its place, and nothing is reported.
        edit(c.kept, c.columns == 6 ? "['/Results/PerRegion/BuiltUpHa']" : "['']");
        OpenSample(sample);
        KelControl* table = FrameOfStyle(ViewStyle::ContainerTable);
        ASSERT_TRUE(table && table->View()) << Failures();
        EXPECT_TRUE(m_Errors.empty()) << Failures();
        ASSERT_EQ(TableOf(table).NrEntries(), 7u) << Failures();
        for (SizeT j = 1; j < 7; ++j)
            EXPECT_STREQ(Column(table, j).GetActiveAttr()->GetName(), order[j - 1]);
        EXPECT_EQ(PassesUntilIdle(), 0);
        const std::string complaints = m_Complaints.Take();
        EXPECT_EQ(complaints.find("Exception"), std::string::npos) << complaints;
        m_Window.reset();
        std::filesystem::remove_all(std::filesystem::path(m_Folder / "sample"));
    }
}

// The sample's table of regions stored in the order of an item that the model no longer has. The rows come in their
// own order and the user is told that the stored order was left out; saving the desktop keeps it, so that the rows
// are in that order again once the model has the item.
TEST_F(PagesAndFailuresJourneysTest, AStoredSortOrderThatCannotComeBackIsReportedAndKept) {
    const QString sample = CopySample(true);
    const std::filesystem::path desktop =
        std::filesystem::path(sample.toStdString()).parent_path() / "sample/DesktopRoot/Desktops/Desktop_0.kel";
    auto edit = [&](const std::string& from, const std::string& to) {
        std::string text = FileText("Desktop_0.kel");
        ASSERT_NE(text.find(from), std::string::npos) << text;
        text.replace(text.find(from), from.size(), to);
        std::ofstream(desktop) << text;
    };
    const std::string domain = "DialogData = \"/Source/Regions\";";
    edit(domain, domain + "\ncontainer Index: DialogData = \"/Results/PerRegion/Gone\";");

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "opened again after the save" : "opened as edited");
        OpenSample(sample);
        KelControl* table = FrameOfStyle(ViewStyle::ContainerTable);
        ASSERT_TRUE(table && table->View()) << Failures();
        EXPECT_EQ(TableOf(table).NrEntries(), 7u);
        EXPECT_EQ(TableOf(table).GetSortAttr(), nullptr);
        ASSERT_EQ(m_Errors.size(), 1) << Failures();
        EXPECT_EQ(m_Errors.front().toStdString(),
                  "The stored sort order /DesktopRoot/Desktops/Desktop_0/View_1/Contents/Index is left out: the "
                  "configuration has no data item /Results/PerRegion/Gone");

        ChooseMenu({"&File", "Save Desktop to &File"});
        DrawAll();
        const std::string saved = FileText("Desktop_0.kel");
        EXPECT_NE(saved.find("DialogData = \"/Results/PerRegion/Gone\""), std::string::npos) << saved;
        const std::string complaints = m_Complaints.Take();
        EXPECT_EQ(complaints.find("Exception"), std::string::npos) << complaints;
        m_Errors.clear();
        m_Window.reset();
    }

    // The order's item is there again: the rows are in its order, and nothing is reported.
    edit("/Results/PerRegion/Gone", "/Results/PerRegion/Inhabitants");
    OpenSample(sample);
    KelControl* table = FrameOfStyle(ViewStyle::ContainerTable);
    ASSERT_TRUE(table && table->View()) << Failures();
    EXPECT_TRUE(m_Errors.empty()) << Failures();
    ASSERT_NE(TableOf(table).GetSortAttr(), nullptr);
    EXPECT_STREQ(TableOf(table).GetSortAttr()->GetName(), "Inhabitants");
    EXPECT_EQ(PassesUntilIdle(), 0);
    const std::string complaints = m_Complaints.Take();
    EXPECT_EQ(complaints.find("Exception"), std::string::npos) << complaints;
}

// A map of the sample's towns with the roads between them as links, stored in the start-up desktop; then the second
// end of the links is named where the model has nothing. The towns come back without links, the user is told which
// stored link end was left out, and saving keeps it, so that the links come back once the model gives them again.
TEST_F(PagesAndFailuresJourneysTest, AStoredLinkEndThatCannotComeBackIsReportedAndKept) {
    const QString sample = CopySample(true);
    auto towns = [this]() -> FeatureLayer* {
        for (PrimaryDataViewer* viewer : Windows())
            if (KelControl* frame = FrameOf(viewer); frame && frame->View() && frame->Style() == int(ViewStyle::Map))
                if (auto* layer = dynamic_cast<FeatureLayer*>(PortOf(frame).GetLayerSet().GetLayer(0)))
                    return layer;
        return nullptr;
    };
    OpenSample(sample);
    KelControl* map = OpenMap("/Source/Towns/Location");
    ASSERT_TRUE(map) << Failures();
    DropItem(map, "/Travel/From");
    DropItem(map, "/Travel/To");
    ASSERT_TRUE(towns() && towns()->GetLinkEnd(1)) << Failures();
    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    m_Window.reset();
    const std::filesystem::path desktop =
        std::filesystem::path(sample.toStdString()).parent_path() / "sample/DesktopRoot/Desktops/Desktop_0.kel";
    auto edit = [&](const std::string& from, const std::string& to) {
        std::string text = FileText("Desktop_0.kel");
        ASSERT_NE(text.find(from), std::string::npos) << text;
        text.replace(text.find(from), from.size(), to);
        std::ofstream(desktop) << text;
    };
    edit("['/Travel/To']", "['/Travel/Gone']");

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "opened again after the save" : "opened as edited");
        OpenSample(sample);
        ASSERT_TRUE(towns()) << Failures();
        EXPECT_STREQ(towns()->GetLinkEnd(0)->GetName(), "From");
        EXPECT_EQ(towns()->GetLinkEnd(1), nullptr);
        ASSERT_EQ(m_Errors.size(), 1) << Failures();
        EXPECT_TRUE(std::regex_search(m_Errors.front().toStdString(),
                                      std::regex("^The stored link end /DesktopRoot/Desktops/Desktop_0/View_\\d+/"
                                                 ".*/NetworkF2 is left out: the configuration has no data item "
                                                 "/Travel/Gone$")))
            << Failures();

        ChooseMenu({"&File", "Save Desktop to &File"});
        DrawAll();
        const std::string saved = FileText("Desktop_0.kel");
        EXPECT_NE(saved.find("['/Travel/Gone']"), std::string::npos) << saved;
        EXPECT_NE(saved.find("['/Travel/From']"), std::string::npos) << saved;
        const std::string complaints = m_Complaints.Take();
        EXPECT_EQ(complaints.find("Exception"), std::string::npos) << complaints;
        m_Errors.clear();
        m_Window.reset();
    }

    // The model gives the links again.
    edit("['/Travel/Gone']", "['/Travel/To']");
    OpenSample(sample);
    ASSERT_TRUE(towns()) << Failures();
    EXPECT_TRUE(m_Errors.empty()) << Failures();
    ASSERT_NE(towns()->GetLinkEnd(1), nullptr);
    EXPECT_STREQ(towns()->GetLinkEnd(1)->GetName(), "To");
    EXPECT_EQ(PassesUntilIdle(), 0);
    const std::string complaints = m_Complaints.Take();
    EXPECT_EQ(complaints.find("Exception"), std::string::npos) << complaints;
}

// A grid of values of a unit of 256 elements, each with its colour: more colours than a bitmap of bytes holds. The
// layer is made and its drawing refuses with the drawer's reason, which the layer keeps; nothing else fails.
TEST_F(PagesAndFailuresJourneysTest, APaletteTooLargeForTheGridDrawerIsRefusedByTheDrawer) {
    Start(R"kel(container pfModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt16> K: nrofrows = 256 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", Expr = "UInt32(id(K)) * 256";
  }
  unit<SPoint> Land: Range = "[{0, 0}, {16, 16})";
  attribute<K> G (Land): Expr = "value(UInt32(pointrow(id(Land))) * 16 + UInt32(pointcol(id(Land))), K)";
}
)kel");
    KelControl* map = OpenMap("G");
    ASSERT_TRUE(map && map->View()) << Failures();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 1u);
    DrawAll();
    const QString reason = PortOf(map).GetLayerSet().GetLayer(0)->FailReason();
    EXPECT_TRUE(reason.contains("GridDraw Error: Palette too large to represent in an indirect bitmap"))
        << reason.toStdString();
    const std::string complaints = m_Complaints.Take();
    EXPECT_NE(complaints.find("Palette too large to represent in an indirect bitmap"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("SetCount"), std::string::npos) << complaints;
}

// Classes of a unit of two bits or of truth values keep no class as their largest code, and the grid shows the
// class of that code: a depth below every break takes the fourth band's colour, a height below every break the
// second half's; values in a class show that class.
TEST_F(PagesAndFailuresJourneysTest, ValuesInNoClassOfPackedClassesShowTheClassOfTheirLargestCode) {
    Start(R"kel(container pfModel {
  unit<UInt2> Bands {
    attribute<Float64> Breaks: [10, 20, 30, 40];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200), rgb(200, 200, 0)];
  }
  unit<Bool> Halves {
    attribute<Float64> Breaks: [10, 20];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 200, 0)];
  }
  unit<SPoint> Land: Range = "[{0, 0}, {2, 2})";
  attribute<Float64> Depth (Land): [5, 15, 25, 45], cdf = "/Bands/Breaks";
  attribute<Float64> Height (Land): [5, 15, 25, 45], cdf = "/Halves/Breaks";
}
)kel");
    struct Case {
        const char* item;
        QColor noClass, first, second;
    };
    const Case cases[] = {
        {"Depth", QColor(200, 200, 0), QColor(200, 0, 0), QColor(0, 200, 0)},
        {"Height", QColor(0, 200, 0), QColor(200, 0, 0), QColor(0, 200, 0)},
    };
    for (const Case& c : cases) {
        KelControl* map = OpenMap(c.item);
        ASSERT_TRUE(map && map->View()) << Failures();
        EXPECT_EQ(CellColour(map, 0, 0), c.noClass) << c.item << ": below every break";
        EXPECT_EQ(CellColour(map, 0, 1), c.first) << c.item;
        EXPECT_EQ(CellColour(map, 1, 0), c.second) << c.item;
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A table of parameters, whose domain is the default unit of Void: a click on a value gives the focus to nothing,
// and no focus item is made for that unit.
TEST_F(PagesAndFailuresJourneysTest, TheDefaultUnitOfVoidGetsNoFocusItem) {
    Start(R"kel(container pfModel {
  container Settings {
    parameter<Float64> Rate: [0.25];
    parameter<UInt32> Steps: [12];
  }
}
)kel");
    KelControl* table = OpenTableOf("Settings");
    ASSERT_TRUE(table && table->View()) << Failures();
    const SizeT column = ColumnOf(table, "Rate");
    ASSERT_NE(column, SizeT(-1));
    QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, column).CellRect(0).center());
    DrawAll();
    EXPECT_EQ(Item("DesktopRoot/Desktops/DefaultDesktop/ViewData/Void/FocusElemIndex"), nullptr);
    EXPECT_EQ(Item("DesktopRoot/Desktops/DefaultDesktop/ViewData/Void"), nullptr);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A column of values of a unit with labels shows each value with its label, as the unit displays it; an undefined
// value shows as such.
TEST_F(PagesAndFailuresJourneysTest, ATableShowsLabelledValuesWithTheirLabels) {
    Start(R"kel(container pfModel {
  unit<UInt8> Urbanity: nrofrows = 3 {
    attribute<String> Label: ['rural', 'mixed', 'urban'];
  }
  unit<UInt32> Region: nrofrows = 3 {
    attribute<Urbanity> Kind: [1, null, 2];
  }
}
)kel");
    KelControl* table = OpenTableOf("Region");
    ASSERT_TRUE(table && table->View()) << Failures();
    DataItemColumn* kind = ColumnNamed(table, "Kind");
    ASSERT_TRUE(kind);
    EXPECT_EQ(std::string(kind->GetCellText(0).c_str()), "1 (mixed)");
    EXPECT_EQ(std::string(kind->GetCellText(1).c_str()), "null");
    EXPECT_EQ(std::string(kind->GetCellText(2).c_str()), "2 (urban)");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
