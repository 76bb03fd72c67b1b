// Clicks on maps of arcs and polygons whose domain has two tiles, driven through the main window as a user does:
// of overlapping polygons or equally near arcs the click finds the one in the first tile, and within a tile the one
// with the highest index; a lane whose value has no class is not drawn; a path of one point draws no line but has
// its label at the point.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/layers/FeatureLayer.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const TiledShapesModel = R"kel(container tsModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> PlotRows: nrofrows = 4 {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Plot, Corners/Rank)";
  }
  unit<UInt32> Plots: Expr = "TiledUnit(convert(2, PlotRows))" {
    attribute<World> Shape (polygon): Expr = "lookup(convert(id(Plots), PlotRows), PlotRows/Shape)";
  }
  unit<UInt32> Corners: nrofrows = 16 {
    attribute<World> At: [
      {100, 100}, {100, 600}, {600, 600}, {600, 100},
      {200, 200}, {200, 700}, {700, 700}, {700, 200},
      {300, 300}, {300, 800}, {800, 800}, {800, 300},
      {400, 400}, {400, 900}, {900, 900}, {900, 400}];
    attribute<PlotRows> Plot: Expr = "value(id(Corners) / 4, PlotRows)";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt32> TrackRows: nrofrows = 4 {
    attribute<World> Line (arc): Expr = "points2sequence(Ends/At, Ends/Track, Ends/Rank)";
  }
  unit<UInt32> Tracks: Expr = "TiledUnit(convert(2, TrackRows))" {
    attribute<World> Line (arc): Expr = "lookup(convert(id(Tracks), TrackRows), TrackRows/Line)";
  }
  unit<UInt32> Ends: nrofrows = 8 {
    attribute<World> At: [{100, 100}, {100, 900}, {500, 100}, {500, 900}, {500, 100}, {500, 900}, {900, 100}, {900, 900}];
    attribute<TrackRows> Track: Expr = "value(id(Ends) / 2, TrackRows)";
    attribute<UInt32> Rank: Expr = "id(Ends) % 2";
  }
  unit<UInt32> Lanes: nrofrows = 3, DialogType = "map", DialogData = "Line" {
    attribute<World> Line (arc): Expr = "points2sequence(LaneEnds/At, LaneEnds/Lane, LaneEnds/Rank)";
    attribute<Float32> Speed: [30, null, 80], cdf = "/SpeedClasses/Breaks";
    attribute<Float32> Slow: [30, -5, 80], cdf = "/SpeedClasses/Breaks";
    attribute<Float32> Banded: [30, null, 80], cdf = "/SpeedBands/Breaks";
    attribute<Float32> SlowBanded: [30, -5, 80], cdf = "/SpeedBands/Breaks";
  }
  unit<UInt32> LaneEnds: nrofrows = 6 {
    attribute<World> At: [{100, 100}, {100, 900}, {500, 100}, {500, 900}, {900, 100}, {900, 900}];
    attribute<Lanes> Lane: Expr = "value(id(LaneEnds) / 2, Lanes)";
    attribute<UInt32> Rank: Expr = "id(LaneEnds) % 2";
  }
  unit<UInt8> SpeedClasses: nrofrows = 2 {
    attribute<Float32> Breaks: [0, 50];
    attribute<UInt32> PenColor: DialogType = "PenColor", [rgb(0, 160, 0), rgb(0, 0, 200)];
  }
  unit<UInt8> SpeedBands: nrofrows = 4 {
    attribute<Float32> Breaks: [0, 50, 100, 150];
    attribute<UInt32> PenColor: DialogType = "PenColor", [rgb(0, 160, 0), rgb(0, 0, 200), rgb(200, 0, 0), rgb(200, 0, 200)];
  }
  unit<UInt32> Paths: nrofrows = 2, DialogType = "map", DialogData = "Line" {
    attribute<World> Line (arc): Expr = "points2sequence(Bends/At, Bends/Path, Bends/Rank)";
    attribute<String> Name: DialogType = "LabelText", ["HH", "HH"];
  }
  unit<UInt32> Bends: nrofrows = 3 {
    attribute<World> At: [{100, 100}, {100, 500}, {600, 300}];
    attribute<Paths> Path: [0, 0, 1];
    attribute<UInt32> Rank: [0, 1, 0];
  }
}
)kel";
// clang-format on

class ArcsAndLabelsJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(DataSettings());
        ASSERT_TRUE(Open(Write("cfg/tsModel.kel", TiledShapesModel))) << Failures();
    }
    /// The focus after a click of the information tool at a world point.
    std::optional<UInt32> FocusAfterClick(KelControl* map, DPoint world) {
        QTest::mouseClick(map, Qt::LeftButton, {}, At(map, world));
        DrawAll();
        return LayerOf(map).GetFocusElement();
    }
};

TEST_F(ArcsAndLabelsJourneysTest, AClickFindsThePolygonOfTheFirstTileThatHoldsIt) {
    Start();
    // Plots 0 and 1 form the first tile, 2 and 3 the second; all four overlap around (500, 500).
    KelControl* map = OpenMap("Plots/Shape");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbInfo");
    const struct {
        DPoint at;
        std::optional<UInt32> plot;
    } clicks[] = {
        {{500, 500}, 1}, // all four: the first tile's highest
        {{150, 150}, 0}, // plot 0 alone
        {{750, 750}, 3}, // plots 2 and 3: the second tile's highest
        {{850, 850}, 3}, // plot 3 alone
    };
    for (const auto& click : clicks)
        EXPECT_EQ(FocusAfterClick(map, click.at), click.plot) << click.at.first << ", " << click.at.second;
    SavePicture(map, "tiled-plots-focus");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(ArcsAndLabelsJourneysTest, AClickBetweenEquallyNearArcsFindsTheOneOfTheFirstTile) {
    Start();
    // Tracks 1 (first tile) and 2 (second tile) run along the same line; 0 and 3 lie far away from it.
    KelControl* map = OpenMap("Tracks/Line");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbInfo");
    EXPECT_EQ(FocusAfterClick(map, DPoint(520, 500)), std::optional<UInt32>(1));
    EXPECT_EQ(FocusAfterClick(map, DPoint(880, 300)), std::optional<UInt32>(3));
    // A click far from every track still finds the nearest one.
    EXPECT_EQ(FocusAfterClick(map, DPoint(20, 500)), std::optional<UInt32>(0));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(ArcsAndLabelsJourneysTest, APathOfOnePointDrawsNoLineButIsLabelledAtItsPoint) {
    Start();
    KelControl* map = OpenMap("Paths/Line");
    ASSERT_TRUE(map && map->View()) << Failures();
    // The names dropped on the map label the paths.
    DropItem(map, "Paths/Name");
    SavePicture(map, "labelled-paths");
    const QColor pen = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultLineColor));
    auto penAround = [&](DPoint world) {
        return PixelsAround(map, world, 30, 30, [&](const QColor& p) { return p == pen; });
    };
    // The path of two points: its line and, in its middle, its label.
    EXPECT_GT(penAround(DPoint(100, 150)), 0);
    EXPECT_GT(InkAround(map, DPoint(100, 300)), 0);
    // The path of one point: no line, but its label at the point.
    EXPECT_EQ(penAround(DPoint(600, 300)), 0);
    EXPECT_GT(InkAround(map, DPoint(600, 300)), 0);
    EXPECT_EQ(InkAround(map, DPoint(350, 300)), 0) << "no label between the two";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(ArcsAndLabelsJourneysTest, ALaneWhoseSpeedHasNoClassIsNotDrawn) {
    Start();
    // The pen colours come from the classes of the speeds; the middle lane has no speed, so no class.
    KelControl* map = OpenMap("Lanes/Speed");
    ASSERT_TRUE(map && map->View()) << Failures();
    SavePicture(map, "lanes-by-speed");
    auto notWhite = [&](DPoint world) {
        return PixelsAround(map, world, 0, 10, [](const QColor& p) { return p != QColor(Qt::white); });
    };
    auto ofColour = [&](DPoint world, const QColor& colour) {
        return PixelsAround(map, world, 0, 10, [&](const QColor& p) { return p == colour; });
    };
    EXPECT_EQ(ofColour(DPoint(100, 500), QColor(0, 160, 0)), 1);
    EXPECT_EQ(ofColour(DPoint(900, 500), QColor(0, 0, 200)), 1);
    EXPECT_EQ(notWhite(DPoint(500, 500)), 0) << "the lane without a class takes the null pen";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A lane of no class is not drawn whether its speed is undefined or below every break, and whether the lanes are
// more or fewer than the classes. With as many classes as lanes or more, such a lane was drawn in the grey of no
// class, while the same lane under fewer classes was not drawn.
TEST_F(ArcsAndLabelsJourneysTest, ALaneOfNoClassIsNotDrawnWhateverTheNumberOfClasses) {
    Start();
    auto notWhite = [&](KelControl* map, DPoint world) {
        return PixelsAround(map, world, 0, 10, [](const QColor& p) { return p != QColor(Qt::white); });
    };
    auto ofColour = [&](KelControl* map, DPoint world, const QColor& colour) {
        return PixelsAround(map, world, 0, 10, [&](const QColor& p) { return p == colour; });
    };
    for (const char* path : {"Lanes/Slow", "Lanes/Banded", "Lanes/SlowBanded"}) {
        SCOPED_TRACE(path);
        KelControl* map = OpenMap(path);
        ASSERT_TRUE(map && map->View()) << Failures();
        EXPECT_EQ(ofColour(map, DPoint(100, 500), QColor(0, 160, 0)), 1);
        EXPECT_EQ(ofColour(map, DPoint(900, 500), QColor(0, 0, 200)), 1);
        EXPECT_EQ(notWhite(map, DPoint(500, 500)), 0) << "the lane of no class";
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
