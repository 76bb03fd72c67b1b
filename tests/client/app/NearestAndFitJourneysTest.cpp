// The map as a user points at it: a click with the information tool finds the nearest point of the whole layer,
// however far away, and a map fits its region of interest with one scale, centred, north up.
#include "MapJourneySupport.h"

#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/ViewPort.h"
#include "viewer/themes/Selection.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const NearestModel = R"kel(container nfModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Posts: nrofrows = 4 {
    attribute<World> At: [{100, 100}, {300, 300}, {300, 300}, {900, 900}];
  }
  unit<UInt32> Sized: nrofrows = 2 {
    attribute<World> At: [{300, 300}, {700, 700}];
    parameter<Float64> SmallestScale: Expr = "0.5", DialogType = "MinPixSize";
  }
  parameter<Float64> Shift: Expr = "0.0";
  unit<UInt32> Corners: nrofrows = 4 {
    attribute<World> Base: [{100, 100}, {100, 400}, {400, 400}, {400, 100}];
    attribute<World> At: Expr = "point(pointrow(Base) + Shift, pointcol(Base) + Shift, World)";
    attribute<Plots> Plot: Expr = "value(id(Corners) * 0, Plots)";
    attribute<UInt32> Rank: Expr = "id(Corners)";
  }
  unit<UInt32> Plots: nrofrows = 1 {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Plot, Corners/Rank)";
  }
  unit<UInt32> Fields: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{300, 300}, {700, 700}];
    attribute<Float64> Yield: [1, 2], cdf = "NoSuchBreaks";
  }
  unit<WPoint> Cells: Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Marks: nrofrows = 3 {
    attribute<Cells> At: [{500, 500}, {65535, 65535}, {10, 10}];
  }
}
)kel";
// clang-format on

class NearestAndFitJourneysTest : public MapJourneyTest {
protected:
    /// Flag 1 of the settings lets the user edit properties.
    void Start(std::uint32_t moreFlags = 0) {
        JourneyTestBase::Start(TracedSettings(moreFlags));
        ASSERT_TRUE(Open(Write("nfModel.kel", NearestModel))) << Failures();
        m_Window->resize(1400, 900);
        m_Window->SetDetailPagesVisible(false);
    }
    /// The focus after a click of the information tool at a world point.
    std::optional<UInt32> FocusAfterClickAt(KelControl* map, DPoint world) {
        QTest::mouseClick(map, Qt::LeftButton, {}, At(map, world));
        DrawAll();
        return LayerOf(map).GetFocusElement();
    }
};

// Clicks near a point, far from every point, and on two points at one place: the nearest point wins whatever its
// distance, and of equally near points the one with the highest index.
TEST_F(NearestAndFitJourneysTest, TheInformationToolFindsTheNearestPointOfTheWholeLayer) {
    Start();
    KelControl* map = OpenMap("Posts/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    PortOf(map).SetROI({{0, 0}, {1000, 1000}}); // every click below within the map's area
    DrawAll();
    ClickTool(map, "sbInfo");
    const struct {
        DPoint click;
        UInt32 focus;
    } cases[] = {
        {{110, 95}, 0},  // next to the first post
        {{310, 305}, 2}, // two posts at one place: the later one
        {{40, 600}, 2},  // far from all: still the nearest, the later of the two
        {{980, 990}, 3}, // the last
        {{120, 110}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FocusAfterClickAt(map, c.click), std::optional<UInt32>(c.focus))
            << c.click.first << ", " << c.click.second;
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Points of 16-bit unsigned coordinates: the undefined point is not passed over but counts as lying at
// (-9999, -9999), so that a click there finds it, and a click near the origin finds the point at (10, 10).
TEST_F(NearestAndFitJourneysTest, AnUndefinedUnsignedPointLiesAtTheUndefinedNumber) {
    Start();
    KelControl* map = OpenMap("Marks/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    PortOf(map).SetROI({{-12000, -12000}, {1000, 1000}});
    DrawAll();
    ClickTool(map, "sbInfo");
    EXPECT_EQ(FocusAfterClickAt(map, {-9000, -9500}), std::optional<UInt32>(1));
    EXPECT_EQ(FocusAfterClickAt(map, {20, 20}), std::optional<UInt32>(2));
    EXPECT_EQ(FocusAfterClickAt(map, {600, 600}), std::optional<UInt32>(0));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A region of interest of 10 rows by 20 columns in the map's area: one scale for both axes, the smaller of the two
// that fit, the centre of the region on the centre of the area, and rows growing upwards.
TEST_F(NearestAndFitJourneysTest, TheRegionOfInterestIsFittedWithOneScaleCentredNorthUp) {
    Start();
    KelControl* map = OpenMap("Posts/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    ViewPort& port = PortOf(map);
    const struct {
        WorldRect roi;
    } cases[] = {{{{0, 0}, {10, 20}}}, {{{100, 100}, {600, 150}}}, {{{-50, 20}, {950, 1020}}}};
    for (const auto& c : cases) {
        port.SetROI(c.roi);
        DrawAll();
        const QRect area = port.GetAbsDeviceRect();
        const Transformation<double>& t = port.WorldToDevice();
        const double rows = c.roi.second.first - c.roi.first.first, cols = c.roi.second.second - c.roi.first.second;
        const double scale = std::min(area.width() / cols, area.height() / rows);
        EXPECT_DOUBLE_EQ(t.m_Factor.second, scale);
        EXPECT_DOUBLE_EQ(t.m_Factor.first, -scale) << "north up";
        const DPoint mid =
            t.Apply({0.5 * (c.roi.first.first + c.roi.second.first), 0.5 * (c.roi.first.second + c.roi.second.second)});
        EXPECT_NEAR(mid.first, area.top() + 0.5 * area.height(), 1e-6);
        EXPECT_NEAR(mid.second, area.left() + 0.5 * area.width(), 1e-6);
        // The whole region is in view, and back from the device it is the same region.
        const DPoint lo = port.DeviceToWorld(QPointF(area.left(), area.bottom() + 1));
        const DPoint hi = port.DeviceToWorld(QPointF(area.right() + 1, area.top()));
        EXPECT_LE(lo.first, c.roi.first.first + 1e-9);
        EXPECT_LE(lo.second, c.roi.first.second + 1e-9);
        EXPECT_GE(hi.first, c.roi.second.first - 1e-9);
        EXPECT_GE(hi.second, c.roi.second.second - 1e-9);
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A layer with a "MinPixSize" of 0.5 shows while a world unit is at most two pixels wide: zoomed in beyond that the
// points go, zoomed out again they come back.
TEST_F(NearestAndFitJourneysTest, ALayerWithAMinPixSizeShowsOnlyAtTheScalesItAllows) {
    Start();
    KelControl* map = OpenMap("Sized/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    ViewPort& port = PortOf(map);
    auto inkAtPost = [&] {
        return PixelsAround(map, {300, 300}, 3, 3, [](const QColor& p) { return p != QColor(Qt::white); });
    };
    const struct {
        WorldRect roi;
        bool shown;
    } cases[] = {{{{0, 0}, {1000, 1000}}, true},
                 {{{290, 290}, {310, 310}}, false},
                 {{{0, 0}, {600, 600}}, true},
                 {{{250, 250}, {350, 350}}, false}};
    for (const auto& c : cases) {
        port.SetROI(c.roi);
        DrawAll();
        const double pixelsPerUnit = std::abs(port.WorldToDevice().m_Factor.second);
        ASSERT_EQ(pixelsPerUnit <= 2, c.shown) << "the case is on the wrong side of the limit";
        EXPECT_EQ(inkAtPost() > 0, c.shown) << c.roi.second.first - c.roi.first.first << " wide";
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The object tool: a plain click selects the point alone, Shift adds it, Control takes it away; a click that finds
// nothing to change leaves the selection as it was, and a click far from every point selects the nearest.
TEST_F(NearestAndFitJourneysTest, TheObjectToolSelectsAloneAddsWithShiftAndDeselectsWithControl) {
    Start();
    KelControl* map = OpenMap("Posts/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    PortOf(map).SetROI({{0, 0}, {1000, 1000}});
    DrawAll();
    ClickTool(map, "sbSelectObject");
    const struct {
        DPoint click;
        Qt::KeyboardModifiers keys;
        std::vector<bool> selected;
    } steps[] = {
        {{100, 100}, {}, {true, false, false, false}},
        {{900, 900}, Qt::ShiftModifier, {true, false, false, true}},
        {{900, 900}, {}, {false, false, false, true}},
        {{900, 900}, Qt::ShiftModifier, {false, false, false, true}},
        {{900, 900}, Qt::ControlModifier, {false, false, false, false}},
        {{100, 100}, Qt::ControlModifier, {false, false, false, false}},
        {{100, 100}, Qt::ShiftModifier, {true, false, false, false}},
        {{40, 600}, {}, {false, false, true, false}},
    };
    int step = 0;
    for (const auto& s : steps) {
        QTest::mouseClick(map, Qt::LeftButton, s.keys, At(map, s.click));
        DrawAll();
        const AbstrDataItem* selection = LayerOf(map).GetSelectionAttr(false);
        ASSERT_TRUE(selection) << "step " << step;
        EXPECT_EQ(ReadSelection(selection, 4), s.selected) << "step " << step;
        ++step;
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A polygon moved by a new rule of the parameter that places its corners: the information tool finds it where it
// is now and no longer where it was, in the map that showed it before the change.
TEST_F(NearestAndFitJourneysTest, APolygonIsFoundWhereItsNewCornersPutIt) {
    Start(1);
    KelControl* map = OpenMap("Plots/Shape");
    ASSERT_TRUE(map && map->View()) << Failures();
    PortOf(map).SetROI({{0, 0}, {1000, 1000}});
    DrawAll();
    ClickTool(map, "sbInfo");
    EXPECT_EQ(FocusAfterClickAt(map, {250, 250}), std::optional<UInt32>(0));
    EditProperty("Shift", "Expr", "500.0");
    ASSERT_EQ(ValuesOf("Shift", 1), QStringList({"500"})) << Failures();
    BringForward(map);
    DrawAll();
    EXPECT_EQ(FocusAfterClickAt(map, {750, 750}), std::optional<UInt32>(0)) << "found where it is now";
    EXPECT_EQ(FocusAfterClickAt(map, {250, 250}), std::nullopt) << "not where it was";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A map of an attribute whose "cdf" names nothing: the user is told which attribute, of which values, and the name
// that the property holds between quotes, and no layer is drawn without its classes.
TEST_F(NearestAndFitJourneysTest, AMapOfAnAttributeWhoseCdfNamesNothingTellsTheName) {
    Start();
    KelControl* map = OpenMap("Fields/Yield");
    ASSERT_TRUE(map && map->View()) << Failures();
    EXPECT_EQ(PortOf(map).GetLayerSet().NrEntries(), 0u);
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("ThematicAttr /Fields/Yield has ValuesUnit Float64 of type Float64 but its cdf "
                                     "property value 'NoSuchBreaks' does not refer to an existing DataItem"))
        << Failures();
    m_Complaints.Take(); // the refusal is logged as well
}

} // namespace
} // namespace kel::test
