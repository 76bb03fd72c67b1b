// A palette that the script gives fewer colours than its class unit has classes, as one written before the unit got
// more classes: the classes beyond have no colour and show as the background, and the map says so. They did so
// without a word, in a map that looked whole.
#include "GridMapFixture.h"

#include "support/LoggedComplaints.h"

#include <gmock/gmock.h>

namespace kel::test {
namespace {

using testing::HasSubstr;

// A grid of 2 rows by 4 columns whose columns show the classes 0 to 3 of Kind; Kind's palette colours the first two.
const char* const c_Script = R"kel(
unit<SPoint> Cells: Range = "[{0, 0}, {2, 4})";
unit<UInt8> Kind: nrofrows = 4 {
    attribute<UInt32> BrushColor: [ rgb(255, 0, 0), rgb(0, 255, 0) ];
}
unit<UInt8> Full: nrofrows = 4 {
    attribute<UInt32> BrushColor: [ rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(0, 0, 0) ];
}
unit<UInt8> Edited: nrofrows = 4 {
    attribute<UInt32> BrushColor: [ rgb(255, 0, 0), rgb(0, 255, 0) ];
}
unit<UInt8> Band: nrofrows = 4 {
    attribute<Float64> Breaks: DialogType = "Classification", [0, 1, 2, 3];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [ rgb(255, 0, 0), rgb(0, 255, 0) ];
}
attribute<Kind> KindOf (Cells): Expr = "value(UInt8(pointcol(id(Cells))), Kind)";
attribute<Float64> Height (Cells): Expr = "Float64(pointcol(id(Cells)))", cdf = "/Band/Breaks";
attribute<Full> FullOf (Cells): Expr = "value(UInt8(pointcol(id(Cells))), Full)";
attribute<Edited> EditedOf (Cells): Expr = "value(UInt8(pointcol(id(Cells))), Edited)";
)kel";

class ShortPaletteTest : public GridMapFixture {
protected:
    ShortPaletteTest() : GridMapFixture(c_Script, "short-palette") {}
};

TEST_F(ShortPaletteTest, AMapOfClassesThatThePaletteGivesNoColourSaysSo) {
    // A palette of the values unit, a colour per value, and one of a classification.
    const std::pair<const char*, const char*> cases[] = {{"KindOf", "/Kind"}, {"Height", "/Band"}};
    for (const auto& [path, unit] : cases) {
        SCOPED_TRACE(path);
        LoggedComplaints complaints({"palette"});
        const std::vector<QRgb> shown = Colours(Map(path));
        EXPECT_EQ(shown[0], 0xFFFF0000u);
        EXPECT_EQ(shown[1], 0xFF00FF00u);
        EXPECT_THAT(complaints.Take(),
                    HasSubstr("The palette " + std::string(unit) + "/BrushColor holds 2 colours for the 4 " +
                              "classes of " + unit + ": the classes from 2 on have no colour"));
    }
    EXPECT_EQ(m_Script.TakeErrors(), "");
}

// A palette of a colour for each class, and one whose missing colours a client wrote, colour every class: no word.
TEST_F(ShortPaletteTest, APaletteThatColoursEveryClassIsNotReported) {
    m_Script.Fill("Edited/BrushColor", {255, 65280, 16711680, 0});
    LoggedComplaints complaints({"palette"});
    for (const char* path : {"FullOf", "EditedOf"}) {
        SCOPED_TRACE(path);
        const std::vector<QRgb> shown = Colours(Map(path));
        EXPECT_EQ(shown[2], 0xFF0000FFu);
        EXPECT_EQ(complaints.Take(), "");
    }
    EXPECT_EQ(m_Script.TakeErrors(), "");
}

} // namespace
} // namespace kel::test
