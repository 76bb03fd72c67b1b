// Maps of polygons, labels and grids driven through the main window as a user does, checking what each draws:
// the fill of a new polygon layer and where a label sits on a polygon whose centroid lies outside it.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/ViewPort.h"
#include "viewer/themes/Palette.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const PartsModel = R"kel(container lpModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Corners: nrofrows = 8 {
    attribute<World> At: [{100, 100}, {100, 400}, {400, 400}, {400, 100}, {500, 500}, {500, 900}, {900, 900}, {900, 500}];
    attribute<Fields> Field: Expr = "value(id(Corners) / 4, Fields)";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt32> Fields: nrofrows = 2 {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Field, Corners/Rank)";
  }
  unit<UInt32> UCorners: nrofrows = 8 {
    attribute<World> At: [{100, 100}, {900, 100}, {900, 400}, {400, 400}, {400, 650}, {900, 650}, {900, 900}, {100, 900}];
    attribute<Bays> Bay: Expr = "value(id(UCorners) * 0, Bays)";
    attribute<UInt32> Rank: Expr = "id(UCorners)";
  }
  unit<UInt32> Bays: nrofrows = 1, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(UCorners/At, UCorners/Bay, UCorners/Rank)";
    attribute<String> Name: ['bay'];
  }
}
)kel";
// clang-format on

class LayerPartsJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(DataSettings());
        ASSERT_TRUE(Open(Write("lpModel.kel", PartsModel))) << Failures();
    }
};

TEST_F(LayerPartsJourneysTest, ANewMapOfPolygonsWithoutAFillThemeFillsThemInTheDefaultGreen) {
    Start();
    KelControl* map = OpenMap("Fields/Shape");
    ASSERT_TRUE(map && map->View());
    SavePicture(map, "fields-default-fill");
    const QColor green = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultFillColor));
    EXPECT_EQ(Pixel(map, At(map, DPoint(250, 250))), green);
    EXPECT_EQ(Pixel(map, At(map, DPoint(700, 700))), green);
    EXPECT_NE(Pixel(map, At(map, DPoint(450, 450))), green) << "between the fields";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(LayerPartsJourneysTest, APolygonWhoseCentroidLiesInItsBayIsLabelledInsideOnTheLineThatHalvesIt) {
    Start();
    // The centroid (463.6, 494.2) lies in the bay between the arms. Half the area, 257,500 m2, lies below the
    // line at 431.8 m, whose inside length of 550 m runs from 100 to 400 and from 650 to 900: halfway along it
    // lies 375.
    KelControl* map = OpenMap("Bays/Name");
    ASSERT_TRUE(map && map->View());
    SavePicture(map, "bay-label");
    EXPECT_GT(InkAround(map, DPoint(431.8, 375)), 5) << "on the halving line";
    EXPECT_EQ(InkAround(map, DPoint(463.6, 494.2)), 0) << "not at the centroid";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
