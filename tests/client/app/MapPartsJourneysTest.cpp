// Maps driven through the main window as a user does, checking what each kind of layer draws: labels while only
// the selection is shown.
#include "MapJourneySupport.h"

#include "client/tree/ItemTreeModel.h"
#include "client/tree/ItemTreeView.h"
#include "client/views/KelControl.h"
#include "client/views/PrimaryDataViewer.h"

#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/Selection.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const MapModel = R"kel(container mpModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Towns: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{200, 200}, {500, 500}, {800, 800}];
    attribute<String> Name: ['west', 'middle', 'east'];
  }
  unit<UInt32> Corners: nrofrows = 12 {
    attribute<World> At: [{100, 100}, {100, 300}, {300, 300}, {300, 100}, {100, 400}, {100, 600}, {300, 600}, {300, 400}, {100, 700}, {100, 900}, {300, 900}, {300, 700}];
    attribute<Plots> Plot: Expr = "value(id(Corners) / 4, Plots)";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt32> Plots: nrofrows = 3, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Plot, Corners/Rank)";
    attribute<Kind> K: [3, 10, 9];
    attribute<String> Name: ['west', 'middle', 'east'];
  }
  unit<UInt8> Kind: nrofrows = 10 {
    attribute<UInt32> BrushColor: [rgb(10, 0, 0), rgb(20, 0, 0), rgb(30, 0, 0), rgb(200, 100, 0), rgb(50, 0, 0), rgb(60, 0, 0), rgb(70, 0, 0), rgb(80, 0, 0), rgb(90, 0, 0), rgb(0, 0, 200)];
  }
  unit<SPoint> Land: Range = "[{0, 0}, {1, 4})", DialogData = "World";
  attribute<Kind> LandKind (Land): [3, 10, 255, 9];
}
)kel";
// clang-format on

class MapPartsJourneysTest : public MapJourneyTest {
protected:
    // A fatal assertion in a helper ends only the helper, not the test that called it, so each
    // test still asserts on the map it opens before using it.
    void Start() {
        JourneyTestBase::Start(DataSettings());
        ASSERT_TRUE(Open(Write("mpModel.kel", MapModel))) << Failures();
    }
};

TEST_F(MapPartsJourneysTest, ShowingOnlyTheSelectionLabelsOnlyTheSelectedTownsAndPlots) {
    Start();
    // A town and a plot on its own map each, labelled by name; the middle one is selected by a click, then the
    // map shows the selection alone.
    const struct {
        const char *map, *labels;
        // Points inside each feature, in world coordinates. For the plots they are the centres of
        // the squares: corners 4 to 7 have id / 4 = 1, run from (100, 400) to (300, 600), and so
        // give (200, 500) for the middle one.
        DPoint west, middle, east;
    } cases[] = {
        {"Towns/At", "Towns/Name", {200, 200}, {500, 500}, {800, 800}},
        {"Plots/Shape", "Plots/Name", {200, 200}, {200, 500}, {200, 800}},
    };
    // Each case opens a map of its own, so one click on the toggle below is enough to turn the
    // selection-only display on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        KelControl* map = OpenMap(c.map);
        ASSERT_TRUE(map && map->View());
        DropItem(map, c.labels);
        // Without ink here first, the zero expected around the same point later would prove
        // nothing.
        ASSERT_GT(InkAround(map, c.west), 5) << "labelled before";
        // The tool has to be chosen before the click on the map, so that the click selects.
        ClickTool(map, "sbSelectObject");
        // The labels layer lies on top; the feature layer below it keeps the selection.
        QTest::mouseClick(map, Qt::LeftButton, {}, At(map, c.middle));
        DrawAll();
        ClickTool(map, "sbToggleShowSelOnly");
        DrawAll();
        // Saved ahead of the expectations; the first letter of the path tells the two cases apart,
        // 'T' standing for "Towns/At".
        SavePicture(map, c.map[0] == 'T' ? "selected-towns" : "selected-plots");
        EXPECT_EQ(InkAround(map, c.west), 0) << "an unselected feature keeps no label";
        EXPECT_EQ(InkAround(map, c.east), 0) << "an unselected feature keeps no label";
        EXPECT_GT(InkAround(map, c.middle), 5) << "the selected feature keeps its label";
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(MapPartsJourneysTest, PlotsShowTheirPaletteAndTheNoClassColourForValuesBeyondIt) {
    Start();
    KelControl* map = OpenMap("Plots/K");
    ASSERT_TRUE(map && map->View());
    SavePicture(map, "plot-kind");
    const QImage& image = static_cast<DataView*>(map->View())->GetImage();
    // At gives a position in the widget's logical pixels, while the image is indexed in device
    // pixels: at a ratio of 2, (50, 40) is read at (100, 80). The plots' centres share the first
    // coordinate 200 and differ only in the second.
    auto plot = [&](double x) { return image.pixelColor(At(map, DPoint(200, x)) * image.devicePixelRatio()); };
    EXPECT_EQ(plot(200), QColor(200, 100, 0)) << "value 3 takes palette entry 3";
    // Kind has 10 rows, so its valid indices are 0 to 9 and 10 is the first value outside. The
    // neighbouring entries all have other colours, so a lookup that is off by one would show.
    EXPECT_EQ(plot(500), QColor::fromRgb(ToArgb(GetDefaultColor(c_NoClassColorIndex))))
        << "value 10 lies beyond the palette";
    EXPECT_EQ(plot(800), QColor(0, 0, 200)) << "value 9 takes the last entry";
    // A value outside the palette is drawn in the fallback colour and must not raise an error.
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(MapPartsJourneysTest, AGridShowsItsPaletteAndTheNoClassColourForValuesBeyondIt) {
    Start();
    KelControl* map = OpenMap("LandKind");
    ASSERT_TRUE(map && map->View());
    SavePicture(map, "land-kind");
    const QImage& image = static_cast<DataView*>(map->View())->GetImage();
    // Land has one row and four columns, the row coming first in a point; adding a half aims at
    // the middle of a cell, so column 2 is read at (0.5, 2.5).
    auto cell = [&](int col) { return image.pixelColor(At(map, DPoint(0.5, col + 0.5)) * image.devicePixelRatio()); };
    const QColor noClass = QColor::fromRgb(ToArgb(GetDefaultColor(c_NoClassColorIndex)));
    EXPECT_EQ(cell(0), QColor(200, 100, 0)) << "value 3 takes palette entry 3";
    EXPECT_EQ(cell(1), noClass) << "value 10 lies beyond the palette";
    // The cell holds 255, the highest UInt8. It shares its colour with the defined but too large
    // 10, so the picture does not tell the two apart.
    EXPECT_EQ(cell(2), noClass) << "the undefined value";
    EXPECT_EQ(cell(3), QColor(0, 0, 200)) << "value 9 takes the last entry";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
