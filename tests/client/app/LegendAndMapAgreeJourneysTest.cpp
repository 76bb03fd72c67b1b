// What a legend and a palette editor show of the classes of a map, compared with the pixels that the map draws
// for them, after the user changed the classes' colours in the editor.
#include "MapJourneySupport.h"

#include "viewer/map/Legend.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/table/PaletteControl.h"
#include "viewer/themes/Palette.h"

namespace kel::test {
namespace {

// clang-format off
/// The heights 5, 15, 25 and 35 over the four quadrants of the soil grid, classified by four classes of ten.
const std::string HeightsModel = std::string(R"kel(container lmModel {
  unit<UInt8> Band: nrofrows = 4 {
    attribute<Float64> Breaks: DialogType = "Classification", [0, 10, 20, 30];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200), rgb(200, 200, 0)];
  }
  attribute<Float64> Height (Land): Expr = "Float64(Land/GridData) * 10.0 + 5.0", cdf = "Band/Breaks";
)kel") + SoilGridUnits + "}\n";
// clang-format on

class LegendAndMapAgreeJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        Write("data/soil.asc", QuadrantSoilGrid);
        ASSERT_TRUE(OpenMapWorkbench("cfg/lmModel.kel", HeightsModel)) << Failures();
    }
};

// A class made transparent in the palette editor ("Set to transparant") is no longer drawn on the map, and its
// swatch in the legend and in the editor shows what the map shows there; the other classes keep their colours in
// all three. The swatches of a colour without value showed the grey of cells without a class, which the map draws
// nowhere for them.
TEST_F(LegendAndMapAgreeJourneysTest, AClassMadeTransparentShowsInItsSwatchesAsOnTheMap) {
    Start();
    const auto [map, editor, frame] = OpenMapAndPaletteEditor("Height");
    ASSERT_TRUE(map && editor) << Failures();
    PaletteControl& palette = *editor->GetControl().GetPalette();
    ASSERT_EQ(palette.NrRows(), 4u);
    const QPoint secondSwatch = palette.GetColumn(0)->CellRect(1).center();
    QTest::mouseClick(frame, Qt::LeftButton, {}, secondSwatch);
    ChooseInNextPopup({"Change Color", "Set to transparant"});
    RightClick(frame, secondSwatch);
    DrawAll();
    EXPECT_EQ(ValuesOf("Band/BrushColor", 4), QStringList({"200", "null", "13107200", "51400"}));
    // The cursor leaves the colour cell, so that the swatch is seen without the highlight of the cursor.
    QTest::mouseClick(frame, Qt::LeftButton, {}, palette.GetColumn(1)->CellRect(3).center());
    DrawAll();

    BringForward(map);
    const auto* entry = static_cast<const LayerControl*>(LegendOf(map).GetEntry(0));
    ASSERT_TRUE(entry);
    // The classes lie in the four quadrants of the grid, the first at its top left.
    const QColor onMap[] = {CellColour(map, 0, 0), CellColour(map, 0, 3), CellColour(map, 3, 0), CellColour(map, 3, 3)};
    EXPECT_EQ(onMap[0], QColor(200, 0, 0));
    EXPECT_NE(onMap[1], QColor(0, 200, 0));
    EXPECT_NE(onMap[1], QColor::fromRgb(ToArgb(GetDefaultColor(c_NoClassColorIndex))))
        << "the map does not draw the transparent class as cells without a class";
    EXPECT_EQ(onMap[2], QColor(0, 0, 200));
    EXPECT_EQ(onMap[3], QColor(200, 200, 0));
    for (SizeT band = 0; band != 4; ++band) {
        SCOPED_TRACE(band);
        EXPECT_EQ(Pixel(map, entry->ClassBox(band).center()), onMap[band]) << "the legend's swatch";
    }
    BringForward(frame);
    for (UInt32 band = 0; band != 4; ++band) {
        SCOPED_TRACE(band);
        EXPECT_EQ(Pixel(frame, palette.GetColumn(0)->CellRect(band).center()), onMap[band]) << "the editor's swatch";
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
