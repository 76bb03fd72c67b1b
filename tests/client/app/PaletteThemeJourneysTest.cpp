// Maps whose features take their pens, symbols and labels from the palettes of a class unit, as the user opens
// them: the outlines, lines and symbols drawn in the palettes' colours and sizes, shared by the layers that use
// them and drawn anew when the palette editor changes them.
#include "MapJourneySupport.h"

#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/themes/Palette.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QTest>

namespace kel::test {
namespace {

// clang-format off
/// Three square plots (the third of no class in `Lots`), the roads along them and two posts, each with a height
/// that the class unit `Kind` classifies; `Kind` gives the pens, fills, symbols and labels of its classes, `Soil`
/// only pen colours and fills.
const char* const PaletteModel = R"kel(container ptModel {
  unit<DPoint> World: Range = "[{0, 0}, {100, 100})";
  unit<UInt8> Kind: nrofrows = 2 {
    attribute<Float64> Breaks: DialogType = "Classification", [0, 10];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(250, 230, 200), rgb(200, 230, 250)];
    attribute<UInt32> PenColor: DialogType = "PenColor", [rgb(200, 0, 0), rgb(0, 0, 200)];
    attribute<Float32> PenWidth: DialogType = "PenWidth", [3, 7];
    attribute<UInt32> SymbolColor: DialogType = "SymbolColor", [rgb(0, 160, 0), rgb(160, 0, 160)];
    attribute<Float32> SymbolSize: DialogType = "SymbolSize", [8, 20];
    attribute<String> Label: DialogType = "Labels", ['x', 'xxxxxxx'];
  }
  unit<UInt8> Soil: nrofrows = 2 {
    attribute<Float64> Breaks: DialogType = "Classification", [0, 10];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(250, 230, 200), rgb(200, 230, 250)];
    attribute<UInt32> PenColor: DialogType = "PenColor", [rgb(200, 0, 0), rgb(0, 0, 200)];
  }
  unit<UInt32> Corners: nrofrows = 15 {
    attribute<World> At: [{10, 10}, {10, 30}, {30, 30}, {30, 10}, {10, 10}, {60, 60}, {60, 90}, {90, 90}, {90, 60}, {60, 60}, {10, 60}, {10, 80}, {30, 80}, {30, 60}, {10, 60}];
    attribute<UInt32> Rank: Expr = "id(Corners) % 5";
  }
  unit<UInt32> Plots: nrofrows = 3, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, value(id(Corners) / 5, Plots), Corners/Rank)";
    attribute<Float64> Height: [5, 15, 15], cdf = "/Kind/Breaks";
  }
  unit<UInt32> Lots: nrofrows = 3, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, value(id(Corners) / 5, Lots), Corners/Rank)";
    attribute<Float64> Height: [5, 15, -1], cdf = "/Soil/Breaks";
  }
  unit<UInt32> Roads: nrofrows = 3, DialogType = "map", DialogData = "Line" {
    attribute<World> Line (arc): Expr = "points2sequence(Corners/At, value(id(Corners) / 5, Roads), Corners/Rank)";
    attribute<Float64> Height: [5, 15, 15], cdf = "/Kind/Breaks";
  }
  unit<UInt32> Posts: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{20, 20}, {75, 75}];
    attribute<Float64> Height: [5, 15], cdf = "/Kind/Breaks";
  }
}
)kel";
// clang-format on

class PaletteThemeJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("cfg/ptModel.kel", PaletteModel))) << Failures();
    }
    /// Element i of a colour palette of the model, as it shows on the screen.
    QColor PaletteColor(const char* path, quint32 i) {
        const QStringList values = ValuesOf(path, i + 1);
        bool ok = false;
        const UInt32 stored = values.value(int(i)).toUInt(&ok);
        EXPECT_TRUE(ok) << path << ": " << values.join(' ').toStdString();
        return QColor::fromRgb(ToArgb(stored));
    }
    /// Element i of a number palette of the model.
    double PaletteNumber(const char* path, quint32 i) {
        const QStringList values = ValuesOf(path, i + 1);
        bool ok = false;
        const double v = values.value(int(i)).toDouble(&ok);
        EXPECT_TRUE(ok) << path << ": " << values.join(' ').toStdString();
        return v;
    }
    /// How many pixels of the colour lie in a row through a world point, from `across` pixels left of it to as
    /// many right of it: the thickness of a vertical line there.
    static int RunAcross(KelControl* frame, DPoint world, const QColor& colour, int across = 12) {
        return PixelsAround(frame, world, across, 0, [&](const QColor& p) { return p == colour; });
    }
    /// The same down a column: the thickness of a horizontal line.
    static int RunDown(KelControl* frame, DPoint world, const QColor& colour, int down = 12) {
        return PixelsAround(frame, world, 0, down, [&](const QColor& p) { return p == colour; });
    }
};

// Pens of polygons and arcs and symbols of points from the palettes of the class unit that classifies them: each
// feature is outlined, drawn or marked in the colour and width or size of its class. A geometry without any palette
// keeps the defaults.
TEST_F(PaletteThemeJourneysTest, FeaturesTakeTheirPensAndSymbolsFromTheirClassUnitsPalettes) {
    Start();
    const QColor pen0 = PaletteColor("Kind/PenColor", 0), pen1 = PaletteColor("Kind/PenColor", 1);
    const double widthStep = PaletteNumber("Kind/PenWidth", 1) - PaletteNumber("Kind/PenWidth", 0);
    ASSERT_GT(widthStep, 2);

    // The plots' outlines: the left sides at x = 10 and 60, the bottom sides at y = 10 and 60.
    KelControl* plots = OpenMap("Plots/Height");
    ASSERT_TRUE(plots && plots->View()) << Failures();
    SavePicture(plots, "plots-pens");
    const int plot0 = RunAcross(plots, {20, 10}, pen0), plot1 = RunAcross(plots, {75, 60}, pen1);
    EXPECT_GT(plot0, 2) << "plot 0 outlined in its class's pen colour";
    EXPECT_EQ(plot1 - plot0, int(widthStep)) << "the pens are as much wider as their palette says";
    EXPECT_EQ(RunDown(plots, {10, 20}, pen0), plot0) << "every side in the same pen";

    // The roads along the same corners.
    KelControl* roads = OpenMap("Roads/Height");
    ASSERT_TRUE(roads && roads->View()) << Failures();
    SavePicture(roads, "roads-pens");
    const int road0 = RunAcross(roads, {20, 10}, pen0), road1 = RunAcross(roads, {75, 60}, pen1);
    EXPECT_GT(road0, 2) << "road 0 drawn in its class's pen colour";
    EXPECT_EQ(road1 - road0, int(widthStep));

    // The posts: symbols in the class's colour, the larger size palette giving the larger symbol.
    KelControl* posts = OpenMap("Posts/Height");
    ASSERT_TRUE(posts && posts->View()) << Failures();
    SavePicture(posts, "posts-symbols");
    const QColor symbol0 = PaletteColor("Kind/SymbolColor", 0), symbol1 = PaletteColor("Kind/SymbolColor", 1);
    const int post0 = RunAcross(posts, {20, 20}, symbol0, 40), post1 = RunAcross(posts, {75, 75}, symbol1, 40);
    const double sizeStep = PaletteNumber("Kind/SymbolSize", 1) - PaletteNumber("Kind/SymbolSize", 0);
    EXPECT_GT(post0, 2);
    EXPECT_NEAR(post1 - post0, sizeStep * FeatureLayer::c_PointsPerPixel, 2)
        << "the symbols are as much larger as their size palette says";

    // The geometry alone has no palette for any aspect: the default outline and line colours, one pen for all.
    const QColor outline = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultOutlineColor));
    const QColor line = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultLineColor));
    KelControl* shapes = OpenMap("Plots/Shape");
    ASSERT_TRUE(shapes && shapes->View()) << Failures();
    SavePicture(shapes, "plots-default");
    const int shape0 = RunAcross(shapes, {20, 10}, outline), shape1 = RunAcross(shapes, {75, 60}, outline);
    EXPECT_GT(shape0, 0) << "the default outline colour";
    EXPECT_EQ(shape0, shape1) << "one pen for all";
    EXPECT_EQ(RunAcross(shapes, {20, 10}, pen0), 0);
    KelControl* lines = OpenMap("Roads/Line");
    ASSERT_TRUE(lines && lines->View()) << Failures();
    SavePicture(lines, "roads-default");
    EXPECT_GT(RunAcross(lines, {20, 10}, line), 0) << "the default line colour";
    EXPECT_EQ(RunAcross(lines, {20, 10}, line), RunAcross(lines, {75, 60}, line));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// One pen per class, shared by its features: a polygon whose value lies in no class has no pen and is not
// outlined, while its fill shows the no-class colour; the others keep their classes' pen colours.
TEST_F(PaletteThemeJourneysTest, APolygonOfNoClassIsFilledButNotOutlined) {
    Start();
    KelControl* lots = OpenMap("Lots/Height");
    ASSERT_TRUE(lots && lots->View()) << Failures();
    SavePicture(lots, "lots-no-class");
    const QColor pen0 = PaletteColor("Soil/PenColor", 0), pen1 = PaletteColor("Soil/PenColor", 1);
    ASSERT_GT(RunAcross(lots, {20, 10}, pen0), 2) << "pens wider than the rounding of a side";
    EXPECT_GT(RunAcross(lots, {75, 60}, pen1), 0);
    // The third lot, from (10, 60) to (30, 80): filled with the no-class colour.
    const QColor noClass = QColor::fromRgb(ToArgb(GetDefaultColor(c_NoClassColorIndex)));
    EXPECT_EQ(Pixel(lots, At(lots, {20, 70})), noClass) << "filled";
    // A pen in any colour would widen it by the pen's width, as wide as the outlines of the others.
    const int across = At(lots, {20, 80}).x() - At(lots, {20, 60}).x();
    const int grey = PixelsAround(lots, {20, 70}, across, 0, [&](const QColor& p) { return p == noClass; });
    EXPECT_NEAR(grey, across, 1) << "no outline around it";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The palette editor of the roads' pen colours writes the palette that the plots' outlines use too: both maps
// draw the new colour, each road and plot of the other class keeps its own.
TEST_F(PaletteThemeJourneysTest, APenColourChangedInThePaletteEditorShowsOnEveryLayerThatSharesIt) {
    Start();
    KelControl* plots = OpenMap("Plots/Height");
    ASSERT_TRUE(plots && plots->View()) << Failures();
    KelControl* roads = OpenMap("Roads/Height");
    ASSERT_TRUE(roads && roads->View()) << Failures();
    const QColor pen0 = PaletteColor("Kind/PenColor", 0), pen1 = PaletteColor("Kind/PenColor", 1);
    ASSERT_GT(RunAcross(roads, {20, 10}, pen0), 2) << Failures();

    EditPaletteView* editor = EditPalette(roads);
    ASSERT_TRUE(editor) << Failures();
    KelControl* editorFrame = ActiveFrame();
    const QRect colourCell = editor->GetControl().GetPalette()->GetColumn(0)->CellRect(0);
    const QColor chosen(17, 170, 204);
    ChangeColourOfCell(editorFrame, colourCell.center(), chosen);
    EXPECT_EQ(PaletteColor("Kind/PenColor", 0), chosen) << "the model's palette holds the new colour";

    BringForward(roads);
    SavePicture(roads, "roads-new-pen");
    EXPECT_GT(RunAcross(roads, {20, 10}, chosen), 2) << "road 0 in the new colour";
    EXPECT_EQ(RunAcross(roads, {20, 10}, pen0), 0);
    EXPECT_GT(RunAcross(roads, {75, 60}, pen1), 2) << "road 1 keeps its colour";
    BringForward(plots);
    SavePicture(plots, "plots-new-pen");
    const int plot0 = RunAcross(plots, {20, 10}, chosen);
    EXPECT_GT(plot0, 2) << "plot 0 outlined in the new colour";
    EXPECT_EQ(RunAcross(plots, {20, 10}, pen0), 0);
    EXPECT_EQ(RunAcross(plots, {75, 60}, pen1) - plot0,
              int(PaletteNumber("Kind/PenWidth", 1) - PaletteNumber("Kind/PenWidth", 0)));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Labels switched on for the plots show the texts that the class unit gives its classes, not the heights.
TEST_F(PaletteThemeJourneysTest, LabelsOfClassesShowTheTextsOfTheirClassUnit) {
    Start();
    KelControl* plots = OpenMap("Plots/Height");
    ASSERT_TRUE(plots && plots->View()) << Failures();
    LayerControlSet& legend = LegendOf(plots);
    ASSERT_EQ(legend.NrEntries(), 1u);
    ChooseInNextPopup({"Select SubLayer(s)", "Label", "Visible"});
    RightClick(plots, legend.GetEntry(0)->GetAbsDeviceRect().topLeft() + QPoint(10, 5));
    DrawAll();
    SavePicture(plots, "plots-labels");
    // "x" at the middle of plot 0, "xxxxxxx" at that of plot 1: the heights "5" and "15" would be of one and two
    // figures.
    const int short0 = InkAround(plots, {20, 20}), long1 = InkAround(plots, {75, 75});
    EXPECT_GT(short0, 3) << "plot 0 labelled";
    EXPECT_GT(long1, 3 * short0) << "plot 1's label is seven times as long";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
