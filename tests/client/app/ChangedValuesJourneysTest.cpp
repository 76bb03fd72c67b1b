// Every window that shows an item while the model changes under it: a map with its legend, a table, a histogram
// and the value information of one item, after its source file was rewritten, after a rule it depends on failed and
// was mended, and with a second map of it closed half-way through its calculation.
#include "MapJourneySupport.h"

#include <set>
#include <string>

namespace kel::test {
namespace {

// clang-format off
/// A grid read from a file, a factor and a result of both, classified in three colours.
const char* const ChangedModel = R"kel(container cvModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)";
  unit<UInt8> Steps: nrofrows = 3 {
    attribute<Float64> Breaks: DialogType = "Classification", [0, 10, 20];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];
  }
  unit<SPoint> Land: StorageName = "%projDir%/data/land.asc", DialogData = "World" {
    attribute<Float64> GridData;
  }
  container Results {
    parameter<Float64> Factor: Expr = "2.0";
    attribute<Float64> Scaled (Land): Expr = "Land/GridData * Factor", cdf = "Steps/Breaks";
  }
}
)kel";
/// A chain of rules over a grid large enough that its calculation takes several idle passes.
const char* const LongChain = R"kel(container cvChain {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)";
  unit<SPoint> G: Range = "[{0, 0}, {1500, 1500})", DialogData = "World";
  attribute<Float64> A (G): Expr = "Float64(pointrow(id(G))) + Float64(pointcol(id(G)))";
  attribute<Float64> B (G): Expr = "sqrt(A * A + 1.0)";
  attribute<Float64> C (G): Expr = "sqrt(B * B + A)";
}
)kel";
/// Two instances of a template, one with the template's factor and one with a factor of its own.
const char* const Instances = R"kel(container cvScaling {
  unit<UInt32> Plot: nrofrows = 2;
  attribute<Float64> Measured (Plot): [4, 8];
  container Scale: IsTemplate = "True" {
    attribute<Float64> Input (Plot);
    parameter<Float64> Factor: Expr = "10.0";
    attribute<Float64> Result (Plot): Expr = "Input * Factor";
  }
  container Tenfold: Expr = "Scale(Measured)";
  container Halved: Expr = "Scale(Measured, 0.5)";
}
)kel";
// clang-format on

// clang-format off
/// Four soils, a grid of them shifted by a parameter, and a zone over part of the grid.
const char* const ShiftedSoils = R"kel(container cvShift {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)";
  parameter<UInt32> Shift: Expr = "0";
  unit<UInt8> Soil: nrofrows = 4 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200), rgb(200, 200, 0)];
  }
  unit<SPoint> Land: StorageName = "%projDir%/data/soil.asc", DialogData = "World" {
    attribute<Soil> GridData;
  }
  attribute<Soil> Shifted (Land): Expr = "value((UInt32(Land/GridData) + Shift) % 4, Soil)";
  unit<UInt32> Zones: nrofrows = 2, DialogType = "map", DialogData = "Geometry" {
    attribute<World> Geometry (polygon): [{5: {20, 220} {20, 380} {180, 380} {180, 220} {20, 220}}, {5: {220, 220} {220, 380} {380, 380} {380, 220} {220, 220}}];
    attribute<Float64> Value: Expr = "Float64(id(Zones)) + Float64(Shift)";
  }
}
)kel";
// clang-format on

/// A grid of 8 by 8 cells of 10 m, every cell the value.
std::string UniformGrid(int value) {
    std::string text = "ncols 8\nnrows 8\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
    for (int r = 0; r != 8; ++r)
        for (int c = 0; c != 8; ++c)
            text += std::to_string(value) + (c == 7 ? "\n" : " ");
    return text;
}

class ChangedValuesJourneysTest : public MapJourneyTest {
protected:
    // The journey that makes an item fail expects its failure on the message path; exceptions and failed checks in
    // the trace log still count.
    ChangedValuesJourneysTest() : MapJourneyTest(c_WordsOnly) {}

    /// The model open on a grid of 1 everywhere, with a map and a table of Scaled and a histogram of it in its
    /// classes; all of them show 2, in the first class.
    void StartWithViews() {
        JourneyTestBase::Start(TracedSettings(1));
        Write("cfg/cvModel/config.ini", "[directories]\nLocalDataProjDir=" + (m_Folder / "project") + "\n");
        Write("data/land.asc", UniformGrid(1));
        ASSERT_TRUE(Open(Write("cfg/cvModel.kel", ChangedModel))) << Failures();
        m_Window->resize(1400, 900);
        DrawAll();
        m_Map = OpenMap("Results/Scaled");
        ASSERT_TRUE(m_Map && m_Map->View()) << Failures();
        m_Table = OpenTableOf("Results/Scaled");
        ASSERT_TRUE(m_Table && m_Table->View()) << Failures();
        ClickItem("Results/Scaled");
        m_Histogram = OpenHistogram("/Steps/Breaks").histogram;
        ASSERT_TRUE(m_Histogram) << Failures();
        ShowsEverywhere("2", 0);
    }
    /// The map, its legend, the table, the histogram and the value information show every cell as `value`, of
    /// class `shownClass`, as the library calculates it now.
    void ShowsEverywhere(const char* value, int shownClass) {
        const QColor colours[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
        const QString count = QString::number(64);
        BringForward(m_Map);
        const auto* entry = static_cast<const LayerControl*>(LegendOf(m_Map).GetEntry(0));
        ASSERT_TRUE(entry && entry->GetPalette());
        EXPECT_TRUE(entry->GetLayer()->FailReason().isEmpty()) << entry->GetLayer()->FailReason().toStdString();
        EXPECT_EQ(CellColour(m_Map, 4, 4), colours[shownClass]) << "the map";
        const PaletteControl& legend = *entry->GetPalette();
        const SizeT counts = legend.NrEntries() - 1;
        for (SizeT c = 0; c != 3; ++c)
            EXPECT_EQ(QString::fromUtf8(legend.GetColumn(counts)->GetCellText(c).c_str()),
                      int(c) == shownClass ? count : QStringLiteral("0"))
                << "the legend's count of class " << c;
        BringForward(m_Table);
        const DataItemColumn* column = ColumnNamed(m_Table, "Scaled");
        ASSERT_TRUE(column);
        EXPECT_STREQ(column->GetCellText(TableOf(m_Table).GetRecordIndex(0)).c_str(), value) << "the table";
        DrawAll();
        EXPECT_TRUE(m_Histogram->Chart()->Failure().isEmpty()) << m_Histogram->Chart()->Failure().toStdString();
        const std::vector<HistogramBar>& bars = m_Histogram->Chart()->Bars();
        ASSERT_EQ(bars.size(), 3u);
        for (int c = 0; c != 3; ++c)
            EXPECT_EQ(bars[c].count, c == shownClass ? 64 : 0) << "the histogram's class " << c;
        ClickItem("Results/Scaled");
        ClickDetailTab(PageKind::ValueInfo);
        DrawAll();
        const QString page = m_Window->Details()->Browser()->toPlainText();
        EXPECT_TRUE(page.contains(QStringLiteral("Maximum  : %1\n").arg(value))) << page.toStdString();
        EXPECT_EQ(ValuesOf("Results/Scaled", 2), QStringList({value, value})) << "as calculated now";
    }
    KelControl* m_Map = nullptr;
    KelControl* m_Table = nullptr;
    HistogramControl* m_Histogram = nullptr;
};

// The grid file rewritten while the model is open and the result updated from the Edit menu: every open window of
// the result shows the values of the file as it is now, and so does a table opened afterwards without an update.
TEST_F(ChangedValuesJourneysTest, EveryWindowShowsTheValuesOfASourceFileRewrittenDuringTheSession) {
    StartWithViews();
    Write("data/land.asc", UniformGrid(6));
    ClickItem("Results/Scaled");
    ChooseMenu({"&Edit", "&Update Treeitem"});
    DrawAll();
    ShowsEverywhere("12", 1);

    Write("data/land.asc", UniformGrid(8));
    KelControl* later = OpenTableOf("Results/Scaled");
    ASSERT_TRUE(later && later->View()) << Failures();
    EXPECT_STREQ(ColumnNamed(later, "Scaled")->GetCellText(TableOf(later).GetRecordIndex(0)).c_str(), "16");
    ShowsEverywhere("16", 1);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A rule that the result depends on made to fail in the rule editor: the map, its legend, the table, the histogram
// and the value information all say that it failed and show none of the values from before. With the rule mended
// they show the values of the new rule.
TEST_F(ChangedValuesJourneysTest, EveryWindowShowsTheFailureOfARuleItDependsOnUntilItIsMended) {
    StartWithViews();
    ApplyRule("Results/Factor", "NoSuchFactor");
    DrawAll();
    m_Errors.clear();
    const char* const reason = "Unknown identifier 'NoSuchFactor'";
    BringForward(m_Map);
    const auto* entry = static_cast<const LayerControl*>(LegendOf(m_Map).GetEntry(0));
    ASSERT_TRUE(entry && entry->GetPalette());
    EXPECT_TRUE(entry->GetLayer()->FailReason().contains(reason)) << entry->GetLayer()->FailReason().toStdString();
    EXPECT_EQ(CellColour(m_Map, 4, 4), QColor(Qt::white)) << "the values from before";
    const PaletteControl& legend = *entry->GetPalette();
    for (SizeT c = 0; c != 3; ++c)
        EXPECT_STREQ(legend.GetColumn(legend.NrEntries() - 1)->GetCellText(c).c_str(), "") << "a count from before";
    BringForward(m_Table);
    const DataItemColumn* column = ColumnNamed(m_Table, "Scaled");
    ASSERT_TRUE(column);
    EXPECT_TRUE(column->FailReason().contains(reason)) << column->FailReason().toStdString();
    EXPECT_STREQ(column->GetCellText(TableOf(m_Table).GetRecordIndex(0)).c_str(), "") << "the value from before";
    DrawAll();
    EXPECT_TRUE(m_Histogram->Chart()->Failure().contains(reason)) << m_Histogram->Chart()->Failure().toStdString();
    EXPECT_TRUE(m_Histogram->Chart()->Bars().empty()) << "the counts from before";
    ClickItem("Results/Scaled");
    ClickDetailTab(PageKind::ValueInfo);
    DrawAll();
    const QString page = m_Window->Details()->Browser()->toPlainText();
    EXPECT_TRUE(page.contains(reason)) << page.toStdString();
    EXPECT_FALSE(page.contains("Maximum")) << page.toStdString();
    // The views that could not draw the item log why.
    const std::string failed = m_Complaints.Take();
    EXPECT_NE(failed.find(reason), std::string::npos) << failed;

    ApplyRule("Results/Factor", "25.0");
    DrawAll();
    ShowsEverywhere("25", 2);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Two maps of one result, and the first closed after the first idle pass of the calculation that a changed rule
// started: the other map draws the values of the new rule, the program ends idle and nothing is logged.
TEST_F(ChangedValuesJourneysTest, AMapOfAResultShowsItsNewValuesWhenTheOtherIsClosedWhileTheyAreCalculated) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/cvChain.kel", LongChain));
    m_Window->resize(1400, 900);
    KelControl* first = OpenMap("C");
    KelControl* second = OpenMap("C");
    ASSERT_TRUE(first && second) << Failures();
    auto colours = [](KelControl* map) {
        const QImage& image = static_cast<DataView*>(map->View())->GetImage();
        std::set<QRgb> seen;
        for (int row = 100; row < 1500; row += 200)
            for (int col = 100; col < 1500; col += 200)
                seen.insert(image.pixel(AtCell(map, row, col)));
        return seen.size();
    };
    BringForward(second);
    ASSERT_GT(colours(second), 2u) << "the values rise across the grid";

    KelSession::Call([&] { KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(Item("A")), "const(7.0, G)"); });
    ASSERT_FALSE(m_Window->State().RunIdlePass()) << "the calculation took one pass";
    for (PrimaryDataViewer* viewer : Windows())
        if (viewer->Frame() == first)
            viewer->SubWindow()->close();
    DrawAll();
    ASSERT_EQ(Windows().size(), 1u);
    BringForward(second);
    EXPECT_EQ(colours(second), 1u) << "one value everywhere";
    EXPECT_EQ(ValuesOf("C", 2), QStringList({"7.54983444", "7.54983444"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The value of a cell clicked with the identify tool stands in the line under each layer's caption in the legend,
// also under that of a grid below the active layer. With the rule that the grid depends on changed in the rule
// editor, the line tells the cell's new value, as the legend drawn anew tells it; before, the grid's line kept the
// old value, drawn as it was when the cell was clicked.
TEST_F(ChangedValuesJourneysTest, TheLegendLineOfAClickedCellTellsItsNewValue) {
    Write("data/soil.asc", QuadrantSoilGrid);
    ASSERT_TRUE(OpenMapWorkbench("cfg/cvShift.kel", ShiftedSoils, 1)) << Failures();
    KelControl* map = OpenMap("Shifted");
    ASSERT_TRUE(map && map->View()) << Failures();
    DropItem(map, "Zones/Value");
    LayerControlSet& legend = LegendOf(map);
    ASSERT_EQ(legend.NrEntries(), 2u);
    ClickTool(map, "sbInfo");
    // A cell of the first soil outside the zone.
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(350, 50)));
    DrawAll();
    LayerControl* grid = nullptr;
    for (SizeT i = 0; i != legend.NrEntries(); ++i)
        if (auto* entry = dynamic_cast<LayerControl*>(legend.GetEntry(i));
            entry && entry->GetLayer()->GetCaption() == "Shifted")
            grid = entry;
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->InfoText(), "0");
    auto infoLine = [&] {
        const QImage& image = static_cast<DataView*>(map->View())->GetImage();
        const QRect line = grid->InfoRect();
        return image.copy(QRect(line.topLeft() * image.devicePixelRatio(), line.size() * image.devicePixelRatio()));
    };
    const QImage before = infoLine();

    // The rule editor and the map side by side, both in view.
    ExprEditor* editor = EditRule("Shift");
    ASSERT_TRUE(editor) << Failures();
    ChooseMenu({"&Window", "&Tile Horizontal"});
    DrawAll();
    ApplyRule(editor, "1");
    DrawAll();
    EXPECT_EQ(grid->InfoText(), "1");
    const QImage shown = infoLine();
    static_cast<DataView*>(map->View())->InvalidateAll();
    DrawAll();
    const QImage drawnAnew = infoLine();
    EXPECT_NE(drawnAnew, before) << "the new value is written otherwise";
    EXPECT_EQ(shown, drawnAnew) << "the line still tells the value from before";
    EXPECT_EQ(ValuesOf("Shifted", 1), QStringList({"1"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The rule of a template's item changed in the rule editor while a table of each instance is open and the
// statistics of one of them show: both tables, the statistics and the values read anew give the new rule's results.
// The instance whose statistics showed failed with a recursion that was none, and its table went empty.
TEST_F(ChangedValuesJourneysTest, TheWindowsOfTwoInstancesFollowANewRuleOfTheirTemplate) {
    JourneyTestBase::Start(TracedSettings(1));
    ASSERT_TRUE(Open(Write("cfg/cvScaling.kel", Instances))) << Failures();
    m_Window->SetDetailPagesVisible(true);
    KelControl* tenfold = OpenTableOf("Tenfold/Result");
    KelControl* halved = OpenTableOf("Halved/Result");
    ASSERT_TRUE(tenfold && halved) << Failures();
    ClickItem("Halved/Result");
    ClickDetailTab(PageKind::ValueInfo);
    auto shown = [&](KelControl* table) {
        BringForward(table);
        const DataItemColumn* column = ColumnNamed(table, "Result");
        return column ? CellTexts(*column, 2) : QStringList({"<no column>"});
    };
    ASSERT_EQ(shown(tenfold), QStringList({"40", "80"}));
    ASSERT_EQ(shown(halved), QStringList({"2", "4"}));

    ApplyRule("Scale/Result", "Input * Factor + 1.0");
    DrawAll();
    EXPECT_EQ(shown(tenfold), QStringList({"41", "81"}));
    EXPECT_EQ(shown(halved), QStringList({"3", "5"}));
    ClickItem("Halved/Result");
    ClickDetailTab(PageKind::ValueInfo);
    const QString statistics = m_Window->Details()->Browser()->toPlainText();
    EXPECT_TRUE(statistics.contains("Maximum  : 5\n")) << statistics.toStdString();
    EXPECT_EQ(ValuesOf("Halved/Result", 2), QStringList({"3", "5"}));
    EXPECT_EQ(ValuesOf("Tenfold/Result", 2), QStringList({"41", "81"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
