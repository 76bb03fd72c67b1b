// Maps of attributes whose kind of values a classification cannot order (Bool, String, points), and of packed
// values on a tiled domain, as the user opens them: what is drawn, identified or told.
#include "MapJourneySupport.h"

#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/Selection.h"
#include "viewer/themes/Theme.h"

#include <QTest>

#include <memory>

namespace kel::test {
namespace {

// clang-format off
const char* const KindsModel = R"kel(container tkModel {
  unit<DPoint> World: Range = "[{0, 0}, {10, 10})";
  unit<UInt8> Two: nrofrows = 2 {
    attribute<UInt32> SymbolColor: DialogType = "SymbolColor", [rgb(200, 0, 0), rgb(0, 0, 200)];
  }
  unit<UInt32> Posts: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{5, 2}, {5, 5}, {5, 8}];
    attribute<Bool> Wet: [false, true, true], cdf = "WetBreaks";
    attribute<String> Name: ["a", "b", "c"], cdf = "NameBreaks";
    attribute<World> Spot: [{5, 2}, {5, 5}, {5, 8}], cdf = "SpotBreaks";
    attribute<Bool> WetBreaks (Two): [false, true];
    attribute<String> NameBreaks (Two): ["a", "b"];
    attribute<World> SpotBreaks (Two): [{0, 0}, {5, 5}];
  }
  unit<SPoint> Whole: Range = "[{0, 0}, {4, 8})";
  unit<SPoint> Cells: Expr = "TiledUnit(point(Int16(2), Int16(4), Whole))", DialogData = "World";
  attribute<UInt4> Column (Cells): Expr = "UInt4(pointcol(id(Cells)))", cdf = "ColumnBreaks";
  attribute<UInt4> ColumnBreaks (Two): [0, 4];
  unit<UInt32> Wells: nrofrows = 6;
  unit<UInt32> TiledWells: Expr = "TiledUnit(convert(2, Wells))", DialogType = "map", DialogData = "At" {
    attribute<World> At: [{2, 2}, {2, 8}, {5, 2}, {5, 8}, {8, 2}, {8, 8}];
    attribute<Float64> Depth: [1, 7, 3, 12, 0, 9];
    attribute<UInt4> Band: Expr = "UInt4(Depth)", cdf = "BandBreaks";
    attribute<Bool> Deep: Expr = "Depth > 5.0";
    attribute<UInt4> BandBreaks (Two): [0, 8];
  }
}
)kel";
// clang-format on

class ThemeKindsJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("cfg/tkModel.kel", KindsModel))) << Failures();
    }
};

// A classification orders numbers: a map of truth values with a cdf tells that it cannot classify them and
// draws no class colours, while texts and points, whose layers show them as they are, ignore their cdf.
TEST_F(ThemeKindsJourneysTest, AClassificationOfTruthValuesIsRefusedWhileTextsAndPointsShowAsTheyAre) {
    Start();
    const QColor red(200, 0, 0), blue(0, 0, 200);
    auto isClassColour = [&](const QColor& p) { return p == red || p == blue; };

    KelControl* wet = OpenMap("Posts/Wet");
    ASSERT_TRUE(wet && wet->View());
    SavePicture(wet, "bool-classified");
    ASSERT_EQ(m_Errors.size(), 1) << "one box; the log said: " << m_Complaints.Text();
    EXPECT_TRUE(m_Errors[0].contains("Illegal Abstract") && m_Errors[0].contains("Visit")) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("Unit<Bool>")) << Failures();
    for (double y : {2.0, 5.0, 8.0})
        EXPECT_EQ(PixelsAround(wet, DPoint(5, y), 6, 6, isClassColour), 0) << "no class colour at post " << y;
    const std::string complaints = m_Complaints.Take();
    EXPECT_NE(complaints.find("Visit"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("check failure"), std::string::npos) << complaints;

    // The box went with its failure: the texts and points of the same entities show without one.
    m_Errors.clear();
    KelControl* names = OpenMap("Posts/Name");
    ASSERT_TRUE(names && names->View());
    SavePicture(names, "string-with-cdf");
    for (double y : {2.0, 5.0, 8.0})
        EXPECT_GT(InkAround(names, DPoint(5, y)), 10) << "the text of post " << y;
    KelControl* spots = OpenMap("Posts/Spot");
    ASSERT_TRUE(spots && spots->View());
    SavePicture(spots, "points-with-cdf");
    for (double y : {2.0, 5.0, 8.0})
        EXPECT_GT(PixelsAround(spots, DPoint(5, y), 3, 3, [](const QColor& p) { return p != Qt::white; }), 20)
            << "the symbol of post " << y;
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Packed values that rules make over a tiled domain: four-bit numbers classified by a cdf and truth values of a
// comparison. Their features in every tile show the colours of their classes, and the information and selection
// tools take features of each tile.
TEST_F(ThemeKindsJourneysTest, PackedValuesOfATiledDomainAreDrawnIdentifiedAndSelectedInEveryTile) {
    Start();
    // Two wells in each tile: depths 1, 7 | 3, 12 | 0, 9.
    const DPoint wells[] = {{2, 2}, {2, 8}, {5, 2}, {5, 8}, {8, 2}, {8, 8}};
    const QColor red(200, 0, 0), blue(0, 0, 200);
    const QColor selected = QColor::fromRgb(ToArgb(GetSelectionColor()));
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);

    // Truth values of a comparison: each well takes the colour of its value in the legend.
    KelControl* deep = OpenMap("TiledWells/Deep");
    ASSERT_TRUE(deep && deep->View()) << Failures();
    SavePicture(deep, "tiled-truth-values");
    auto* entry = static_cast<LayerControl*>(LegendOf(deep).GetEntry(0));
    ASSERT_TRUE(entry->GetPalette());
    const QColor no = Pixel(deep, entry->ClassBox(0).center()), yes = Pixel(deep, entry->ClassBox(1).center());
    ASSERT_NE(no, yes);
    const QColor deepOf[] = {no, yes, no, yes, no, yes};
    for (int e = 0; e < 6; ++e)
        EXPECT_EQ(Pixel(deep, At(deep, wells[e])), deepOf[e]) << "well " << e;

    KelControl* bands = OpenMap("TiledWells/Band");
    ASSERT_TRUE(bands && bands->View()) << Failures();
    SavePicture(bands, "tiled-bands");
    // Below 8 the first class, from 8 on the second.
    const QColor classOf[] = {red, red, red, blue, red, blue};
    for (int e = 0; e < 6; ++e)
        EXPECT_EQ(Pixel(bands, At(bands, wells[e])), classOf[e]) << "well " << e;

    // The information tool focuses a well of the middle tile, which the legend names by its value.
    ClickTool(bands, "sbInfo");
    QTest::mouseClick(bands, Qt::LeftButton, {}, At(bands, wells[3]));
    DrawAll();
    EXPECT_EQ(LayerOf(bands).GetFocusElement(), std::optional<UInt32>(3));
    EXPECT_EQ(Pixel(bands, At(bands, wells[3])), highlight);
    EXPECT_EQ(static_cast<LayerControl*>(LegendOf(bands).GetEntry(0))->InfoText(), "12");

    // A click in the first tile and a Shift+click in the last select a well of each.
    ClickTool(bands, "sbSelectObject");
    QTest::mouseClick(bands, Qt::LeftButton, {}, At(bands, wells[1]));
    QTest::mouseClick(bands, Qt::LeftButton, Qt::ShiftModifier, At(bands, wells[4]));
    DrawAll();
    SavePicture(bands, "tiled-bands-selected");
    EXPECT_EQ(ReadSelection(LayerOf(bands).GetSelectionAttr(false), 6),
              (std::vector<bool>{false, true, false, false, true, false}));
    EXPECT_EQ(Pixel(bands, At(bands, wells[1])), selected);
    EXPECT_EQ(Pixel(bands, At(bands, wells[4])), selected);
    EXPECT_EQ(Pixel(bands, At(bands, wells[5])), blue) << "the well left out keeps its class";

    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

/// A layer of the posts whose state the tool bar cannot learn while `fails` holds: its item fails whenever the
/// show-selected-only buttons ask for it. It shares the flag, as the window may ask it after the journey ended.
class FailingStateLayer final : public FeatureLayer {
public:
    FailingStateLayer(GraphicObject* owner, const AbstrDataItem* features, std::shared_ptr<const bool> fails)
        : FeatureLayer(owner, LayerKind::Point, features), m_Fails(std::move(fails)) {}
    CommandState GetCommandState(ToolButtonID id) const override {
        if (*m_Fails && (id == ToolButtonID::ShowSelectedOnlyOn || id == ToolButtonID::ShowSelectedOnlyOff))
            GetFeatureAttr()->throwItemError("the selection of these posts cannot be read");
        return FeatureLayer::GetCommandState(id);
    }

private:
    std::shared_ptr<const bool> m_Fails;
};

// The tool bar asks the active view for the state of its buttons at every idle pass. A failure to answer is shown
// in the error box once while it lasts, not at every pass, and again when it comes back after it went.
TEST_F(ThemeKindsJourneysTest, AButtonStateThatCannotBeWorkedOutIsToldOnceWhileItLasts) {
    Start();
    KelControl* map = OpenMap("Posts/Name");
    ASSERT_TRUE(map && map->View());
    ASSERT_TRUE(m_Errors.isEmpty()) << Failures();
    const auto state = std::make_shared<bool>(true);
    bool& fails = *state;
    LayerSet& layers = PortOf(map).GetLayerSet();
    const auto* features = static_cast<const AbstrDataItem*>(Item("Posts/At"));
    auto layer = std::make_unique<FailingStateLayer>(&layers, features, state);
    FailingStateLayer* failing = layer.get();
    layers.InsertEntry(std::unique_ptr<ScalableObject>(std::move(layer)));
    layers.SetActiveLayer(failing);
    auto idlePasses = [&] {
        for (int i = 0; i < 5; ++i) {
            m_Window->State().RunIdlePass();
            QCoreApplication::processEvents();
        }
        DrawAll();
    };
    idlePasses();
    ASSERT_EQ(m_Errors.size(), 1) << "one box for the failure; the log said: " << m_Complaints.Text();
    EXPECT_TRUE(m_Errors[0].contains("the selection of these posts cannot be read")) << Failures();
    idlePasses();
    EXPECT_EQ(m_Errors.size(), 1) << "the same failure is not told again while it lasts";

    // Once it went, the buttons show their states again; when it comes back it is told again.
    fails = false;
    idlePasses();
    EXPECT_EQ(m_Errors.size(), 1);
    fails = true;
    idlePasses();
    EXPECT_EQ(m_Errors.size(), 2) << Failures();
    fails = false;
    idlePasses();
    const std::string complaints = m_Complaints.Take();
    EXPECT_NE(complaints.find("cannot be read"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("check failure"), std::string::npos) << complaints;
}

// Four-bit numbers of a grid of four tiles of two rows by four columns, classified by their column: the cells of
// every tile show their class, a selection of cells is refused, and the information tool reads the value of a cell
// in any tile.
TEST_F(ThemeKindsJourneysTest, PackedCellsOfATiledGridAreDrawnAndIdentifiedInEveryTile) {
    Start();
    KelControl* map = OpenMap("Column");
    ASSERT_TRUE(map && map->View()) << Failures();
    SavePicture(map, "tiled-grid");
    auto* entry = static_cast<LayerControl*>(LegendOf(map).GetEntry(0));
    ASSERT_TRUE(entry->GetPalette());
    const QColor west = Pixel(map, entry->ClassBox(0).center()), east = Pixel(map, entry->ClassBox(1).center());
    ASSERT_NE(west, east);
    auto cell = [&](int row, int col) { return At(map, DPoint(row + 0.5, col + 0.5)); };
    for (int row : {0, 3})
        for (int col : {1, 2, 5, 6})
            EXPECT_EQ(Pixel(map, cell(row, col)), col < 4 ? west : east) << "cell " << row << ", " << col;

    // Cells are selected in the grid as one array, which a grid of several tiles is not: the rectangle tool tells
    // so in an error box, and the cells and tools stay as they were.
    ClickTool(map, "sbSelectRect");
    Drag(map, cell(1, 1), cell(2, 6));
    DrawAll();
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors.front().contains("Operation does not support tiled data")) << Failures();
    m_Errors.clear();
    const std::string refused = m_Complaints.Take();
    EXPECT_NE(refused.find("Operation does not support tiled data"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("check failure"), std::string::npos) << refused;
    EXPECT_EQ(Pixel(map, cell(2, 6)), east);
    EXPECT_EQ(map->View()->GetController(), nullptr) << "the figure ended with the release";

    ClickTool(map, "sbInfo");
    QTest::mouseClick(map, Qt::LeftButton, {}, cell(2, 6));
    DrawAll();
    EXPECT_EQ(entry->InfoText(), "6") << "the column of the cell in the last tile";

    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
