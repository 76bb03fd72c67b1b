// Maps of attributes whose kind of values a classification cannot order (Bool, String, points), and of packed
// values on a tiled domain, as the user opens them: what is drawn, identified or told.
#include "MapJourneySupport.h"

#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"

#include <QTest>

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

} // namespace
} // namespace kel::test
