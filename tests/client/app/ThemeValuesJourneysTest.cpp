// The pens that the themes of a map give its lines, in the running window: how a wide road ends and turns as its
// pen style says, and how a road's world width follows the zoom while the map keeps the pens it worked out.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"
#include "viewer/themes/Palette.h"

namespace kel::test {
namespace {

// clang-format off
const char* const PenModel = R"kel(container tvModel {
  unit<DPoint> World: Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Roads: nrofrows = 5 {
    attribute<World> Line (arc): Expr = "points2sequence(Ends/At, Ends/Road, Ends/Rank)";
    attribute<Float32> Width: DialogType = "PenWidth", [24, 24, 24, 24, 24];
    attribute<Int32> Style: DialogType = "PenStyle", [0, 256, 512, 8192, 0];
  }
  unit<UInt32> Ends: nrofrows = 12 {
    attribute<World> At: [{100, 200}, {100, 500}, {250, 200}, {250, 500}, {400, 200}, {400, 500},
                          {550, 200}, {550, 500}, {800, 500}, {550, 600}, {550, 900}, {800, 900}];
    attribute<Roads> Road: [0, 0, 1, 1, 2, 2, 3, 3, 3, 4, 4, 4];
    attribute<UInt32> Rank: [0, 1, 0, 1, 0, 1, 0, 1, 2, 0, 1, 2];
  }
  unit<UInt32> Tracks: nrofrows = 2 {
    attribute<World> Line (arc): Expr = "points2sequence(TrackEnds/At, TrackEnds/Track, TrackEnds/Rank)";
    attribute<Float32> WorldWidth: DialogType = "PenWorldWidth", [10, 20];
  }
  unit<UInt32> TrackEnds: nrofrows = 4 {
    attribute<World> At: [{300, 200}, {300, 800}, {700, 200}, {700, 800}];
    attribute<Tracks> Track: [0, 0, 1, 1];
    attribute<UInt32> Rank: [0, 1, 0, 1];
  }
}
)kel";

/// Kinds of wells classified by a class unit that a rule leaves without classes, on an untiled and a tiled domain.
const char* const EmptyClassesModel = R"kel(container ecModel {
  unit<DPoint> World: Range = "[{0, 0}, {10, 10})";
  unit<UInt8> NoKinds: nrofrows = 0 {
    attribute<UInt8> Breaks: Expr = "const(UInt8(0), NoKinds)";
    attribute<UInt32> SymbolColor: DialogType = "SymbolColor", Expr = "const(rgb(0, 0, 200), NoKinds)";
    attribute<String> LabelText: DialogType = "LabelText", Expr = "const('x', NoKinds)";
  }
  unit<UInt32> Wells: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{5, 2}, {5, 5}, {5, 8}];
    attribute<UInt8> Kind: [1, 7, 0], cdf = "/NoKinds/Breaks";
  }
  unit<UInt32> TiledWells: Expr = "TiledUnit(convert(2, Wells))", DialogType = "map", DialogData = "At" {
    attribute<World> At: [{5, 2}, {5, 5}, {5, 8}];
    attribute<UInt8> Kind: [1, 7, 0], cdf = "/NoKinds/Breaks";
  }
}
)kel";
// clang-format on

class ThemeValuesJourneysTest : public MapJourneyTest {
protected:
    void Start(const char* name = "cfg/tvModel.kel", const char* model = PenModel) {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write(name, model))) << Failures();
    }
    /// The pixels of the colour in the column through a world point, within `reach` rows of it.
    static int RunOf(KelControl* frame, DPoint world, const QColor& color, int reach = 40) {
        return PixelsAround(frame, world, 0, reach, [&](const QColor& p) { return p == color; });
    }
    static bool Inked(KelControl* frame, QPoint at) { return Pixel(frame, at) == c_Road; }
    /// Arcs without a colour theme are dark red.
    static inline const QColor c_Road{128, 0, 0};
};

// Wide roads end round and turn round unless their pen style asks for square or flat ends or mitred corners.
TEST_F(ThemeValuesJourneysTest, AWideRoadEndsAndTurnsAsItsPenStyleSays) {
    Start();
    KelControl* map = OpenMap("Roads/Line");
    ASSERT_TRUE(map && map->View()) << Failures();
    SavePicture(map, "road-ends");
    const int width = RunOf(map, DPoint(100, 350), c_Road);
    ASSERT_GE(width, 24) << Failures();
    ASSERT_LE(width, 25);
    // A point along the road, inside the reach of any end but flat, and one at the corner of a square end.
    const int along = width / 2 - 2, corner = width / 2 - 2;
    auto end = [&](double row) { return At(map, DPoint(row, 500)); };
    const QPoint round = end(100), square = end(250), flat = end(400);
    EXPECT_TRUE(Inked(map, round + QPoint(along, 0))) << "a round end reaches past the end point";
    EXPECT_FALSE(Inked(map, round + QPoint(corner, -corner))) << "but not into the corners";
    EXPECT_FALSE(Inked(map, round + QPoint(corner, corner)));
    EXPECT_TRUE(Inked(map, square + QPoint(corner, -corner))) << "a square end fills them";
    EXPECT_TRUE(Inked(map, square + QPoint(corner, corner)));
    EXPECT_TRUE(Inked(map, flat + QPoint(-3, 0)));
    EXPECT_FALSE(Inked(map, flat + QPoint(4, 0))) << "a flat end stops at the end point";

    // Both bent roads turn from east to the north; the mitred one fills the outer corner of the turn.
    const QPoint mitred = end(550), rounded = At(map, DPoint(550, 900));
    const int down = At(map, DPoint(800, 500)).y() > mitred.y() ? 1 : -1;
    const QPoint outer(corner, -down * corner);
    EXPECT_TRUE(Inked(map, mitred + outer)) << "a mitre fills the outer corner";
    EXPECT_FALSE(Inked(map, rounded + outer)) << "a round join leaves it";
    EXPECT_TRUE(Inked(map, rounded + QPoint(along, 0))) << "but reaches past the corner point";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A track of a world width grows with the zoom: the map works out its pens again at the new scale, and a redraw
// at the same scale draws them as they were.
TEST_F(ThemeValuesJourneysTest, ATracksWorldWidthFollowsTheZoom) {
    Start();
    KelControl* map = OpenMap("Tracks/Line");
    ASSERT_TRUE(map && map->View()) << Failures();
    ViewPort& port = PortOf(map);
    // The pen is one pixel plus the world width at the view's pixels per world unit.
    auto expected = [&](double worldWidth) {
        return int(1 + worldWidth * std::abs(port.WorldToDevice().m_Factor.second));
    };
    const int narrow = RunOf(map, DPoint(300, 500), c_Road), wide = RunOf(map, DPoint(700, 500), c_Road);
    EXPECT_NEAR(narrow, expected(10), 1) << Failures();
    EXPECT_NEAR(wide, expected(20), 1);
    ASSERT_GT(wide, narrow + 3);

    // The map drawn anew at the same scale: the same pens.
    static_cast<DataView*>(map->View())->InvalidateRect(port.GetAbsDeviceRect());
    DrawAll();
    EXPECT_EQ(RunOf(map, DPoint(300, 500), c_Road), narrow);
    EXPECT_EQ(RunOf(map, DPoint(700, 500), c_Road), wide);

    // One notch of the wheel at the middle of the map doubles the scale.
    const double before = std::abs(port.WorldToDevice().m_Factor.second);
    TurnWheel(map, port.GetAbsDeviceRect().center(), 120);
    ASSERT_NEAR(std::abs(port.WorldToDevice().m_Factor.second), 2 * before, before * 1e-6);
    SavePicture(map, "tracks-zoomed");
    EXPECT_NEAR(RunOf(map, DPoint(300, 500), c_Road, 80), expected(10), 1);
    EXPECT_NEAR(RunOf(map, DPoint(700, 500), c_Road, 80), expected(20), 1);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A classification whose class unit has no elements leaves every well without a class: drawn in the colour of
// no data and without a label, where reading the labels of the classes failed beyond their end.
TEST_F(ThemeValuesJourneysTest, AClassificationWithoutClassesLeavesEveryEntityWithoutOne) {
    Start("cfg/ecModel.kel", EmptyClassesModel);
    const QColor noData = QColor::fromRgb(ToArgb(GetDefaultColor(c_NoClassColorIndex)));
    for (const char* path : {"Wells/Kind", "TiledWells/Kind"}) {
        SCOPED_TRACE(path);
        KelControl* map = OpenMap(path);
        ASSERT_TRUE(map && map->View()) << Failures();
        LayerControlSet& legend = LegendOf(map);
        ASSERT_EQ(legend.NrEntries(), 1u);
        ChooseInNextPopup({"Select SubLayer(s)", "Label", "Visible"});
        RightClick(map, legend.GetEntry(0)->GetAbsDeviceRect().topLeft() + QPoint(10, 5));
        DrawAll();
        SavePicture(map, "no-classes");
        ASSERT_FALSE(LayerOf(map).IsGroupHidden(AspectGroup::Label));
        for (double column : {2.0, 5.0, 8.0}) {
            EXPECT_EQ(Pixel(map, At(map, DPoint(5, column))), noData) << column;
            EXPECT_EQ(PixelsAround(map, DPoint(5, column), 20, 8, [](const QColor& p) { return p == Qt::black; }), 0)
                << "no label at " << column;
        }
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    }
}

} // namespace
} // namespace kel::test
