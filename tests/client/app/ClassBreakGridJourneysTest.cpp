// Grids classified by class breaks as a map draws them: equal breaks, breaks out of order, values below every
// break, undefined values and not-a-number, in whole numbers of every width and in floating point.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"
#include "tree/api/DataValues.h"
#include "viewer/scene/DataView.h"
#include "viewer/themes/Palette.h"

#include <limits>

namespace kel::test {
namespace {

// clang-format off
const char* const BreaksModel = R"kel(container cbModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)";
  unit<UInt8> EqualF64: nrofrows = 4 {
    attribute<Float64> Breaks: DialogType = "Classification", [0, 10, 10, 20];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 0)];
  }
  unit<UInt8> EqualF32: nrofrows = 4 {
    attribute<Float32> Breaks: DialogType = "Classification", [0, 10, 10, 20];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 0)];
  }
  unit<UInt8> EqualI64: nrofrows = 4 {
    attribute<Int64> Breaks: DialogType = "Classification", [0, 10, 10, 20];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 0)];
  }
  unit<UInt8> EqualI8: nrofrows = 4 {
    attribute<Int8> Breaks: DialogType = "Classification", [0, 10, 10, 20];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 0)];
  }
  unit<UInt8> EqualU16: nrofrows = 4 {
    attribute<UInt16> Breaks: DialogType = "Classification", [0, 10, 10, 20];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 0)];
  }
  unit<UInt8> EqualU64: nrofrows = 4 {
    attribute<UInt64> Breaks: DialogType = "Classification", [0, 10, 10, 20];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 0)];
  }
  unit<UInt8> Unordered: nrofrows = 3 {
    attribute<Float64> Breaks: DialogType = "Classification", [30, 10, 20];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];
  }
  unit<SPoint> Cells: Range = "[{0, 0}, {1, 7})", DialogData = "World";
  attribute<Float64> F64 (Cells): [10, 15, 20, 1000, -1, -9999, 5], cdf = "EqualF64/Breaks";
  attribute<Float32> F32 (Cells): [10, 15, 20, 1000, -1, -9999, 5], cdf = "EqualF32/Breaks";
  attribute<Int64> I64 (Cells): [10, 15, 20, 1000, -1, null, 5], cdf = "EqualI64/Breaks";
  attribute<Int8> I8 (Cells): [10, 15, 20, 100, -1, null, 5], cdf = "EqualI8/Breaks";
  attribute<UInt16> U16 (Cells): [10, 15, 20, 1000, 9, null, 5], cdf = "EqualU16/Breaks";
  attribute<UInt64> U64 (Cells): [10, 15, 20, 1000, 9, null, 5], cdf = "EqualU64/Breaks";
  attribute<Float64> NaNs (Cells): [0, 1, 2, 30, 4, -9999, 6], cdf = "EqualF64/Breaks";
  unit<UInt32> Corners: nrofrows = 12 {
    attribute<World> At: [{100, 100}, {100, 300}, {300, 300}, {300, 100}, {100, 400}, {100, 600}, {300, 600}, {300, 400}, {100, 700}, {100, 900}, {300, 900}, {300, 700}];
    attribute<Plots> Plot: Expr = "value(id(Corners) / 4, Plots)";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt32> Plots: nrofrows = 3, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Plot, Corners/Rank)";
    attribute<Float64> Later: [25, 15, 5], cdf = "EqualF64/Breaks";
  }
  attribute<Float64> Later (Cells): [0, 10, 15, 20, 25, 30, 35], cdf = "EqualF64/Breaks";
  attribute<Float64> Plain (Cells): [25, 10, 40, 5, 30, 20, 9.5], cdf = "Unordered/Breaks";
}
)kel";
// clang-format on

class ClassBreakGridJourneysTest : public MapJourneyTest {};

// Breaks 0, 10, 10, 20 carry red, green, blue and yellow. A value takes the last class whose break
// does not exceed it: 5 is red, 15 passes both breaks of 10 and ends in blue, 20 and 1000 are
// yellow, and -1 lies below the first break and gets no class. Green is therefore expected nowhere
// among the items with equal breaks.
TEST_F(ClassBreakGridJourneysTest, EveryValueTypeFallsInTheClassOfTheGreatestBreakNotAboveIt) {
    ASSERT_TRUE(OpenMapWorkbench("cbModel.kel", BreaksModel)) << Failures();
    // The script gives these two cells the values 1 and 2, which would both be red. They are
    // overwritten before the map of NaNs is opened, so its first drawing already has to classify
    // them.
    KelSession::Call([&] {
        auto* nans = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(Item("NaNs")));
        // Cells is one row of seven columns, so elements 1 and 2 are also columns 1 and 2 in the
        // checks below.
        for (const uint32_t e : {1u, 2u})
            KEL_NumericAttr_SetValueAsFloat64(nans, e, std::numeric_limits<double>::quiet_NaN());
    });
    const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), yellow(255, 255, 0);
    // fromRgb ignores the alpha of the palette's colour, which leaves an opaque colour to compare
    // with a drawn pixel.
    const QColor none = QColor::fromRgb(ToArgb(GetDefaultColor(c_NoClassColorIndex)));
    // U16 and U64 hold 9 where the signed and floating-point items hold -1, because an unsigned
    // value cannot lie below a break of 0; that cell is red instead of having no class. Plain
    // shows that the value of a break decides and not its position: with breaks 30, 10, 20 the
    // value 25 takes blue (20), 40 takes red (30) and 9.5 lies below all three.
    const struct {
        const char* item;
        // Needs seven entries, in column order: the loop below indexes 0 to 6 without a bounds
        // check.
        std::vector<QColor> cells;
    } cases[] = {
        {"F64", {blue, blue, yellow, yellow, none, none, red}},
        {"F32", {blue, blue, yellow, yellow, none, none, red}},
        {"I64", {blue, blue, yellow, yellow, none, none, red}},
        {"I8", {blue, blue, yellow, yellow, none, none, red}},
        {"U16", {blue, blue, yellow, yellow, red, none, red}},
        {"U64", {blue, blue, yellow, yellow, red, none, red}},
        // Not a number lies above every break; cells 1 and 2 are not a number, cell 5 is undefined.
        {"NaNs", {red, yellow, yellow, yellow, red, none, red}},
        {"Plain", {blue, green, red, none, red, blue, none}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        KelControl* map = OpenMap(c.item);
        // A map that did not open ends the whole test, as the pixel checks need its frame; the
        // items after it are then not tried.
        ASSERT_TRUE(map && map->View()) << Failures();
        DrawAll();
        for (int col = 0; col != 7; ++col)
            EXPECT_EQ(CellColour(map, 0, col), c.cells[col]) << "cell " << col;
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A grid without undefined values drawn, then a cell made undefined: the map shows that cell in no class.
TEST_F(ClassBreakGridJourneysTest, ACellMadeUndefinedAfterTheMapWasDrawnHasNoClass) {
    ASSERT_TRUE(OpenMapWorkbench("cbModel.kel", BreaksModel)) << Failures();
    const QColor none = QColor::fromRgb(ToArgb(GetDefaultColor(c_NoClassColorIndex)));
    KelControl* map = OpenMap("Later");
    ASSERT_TRUE(map && map->View()) << Failures();
    DrawAll();
    // Cell 3 holds 20, which equals the highest break and so is yellow. This is asserted first
    // because finding no class later proves a change only if the cell had a class before.
    ASSERT_EQ(CellColour(map, 0, 3), QColor(255, 255, 0));
    // The write goes to the model while the map stays open. -9999 stands for undefined in Float64
    // items, as in the script's own values for F64.
    KelSession::Call([&] {
        auto* later = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(Item("Later")));
        KEL_NumericAttr_SetValueAsFloat64(later, 3, -9999.0);
    });
    DrawAll();
    EXPECT_EQ(CellColour(map, 0, 3), none);
    // Cell 0 holds 0, exactly the lowest break, and must stay red: losing one value may not cost
    // its neighbours their classes.
    EXPECT_EQ(CellColour(map, 0, 0), QColor(255, 0, 0));
    // The first map was set up while the grid had no undefined value; this second one starts from
    // the changed data, so both ways to the same picture are checked.
    KelControl* again = OpenMap("Later");
    ASSERT_TRUE(again && again->View()) << Failures();
    DrawAll();
    EXPECT_EQ(CellColour(again, 0, 3), none) << "a map opened afterwards";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The same for features: a plot made undefined after its map was drawn has no class.
TEST_F(ClassBreakGridJourneysTest, APlotMadeUndefinedAfterTheMapWasDrawnHasNoClass) {
    ASSERT_TRUE(OpenMapWorkbench("cbModel.kel", BreaksModel)) << Failures();
    const QColor none = QColor::fromRgb(ToArgb(GetDefaultColor(c_NoClassColorIndex)));
    KelControl* map = OpenMap("Plots/Later");
    ASSERT_TRUE(map && map->View()) << Failures();
    DrawAll();
    // The corners make three squares that span 100 to 300 in the first coordinate and 100 to 300,
    // 400 to 600 and 700 to 900 in the second. With the first fixed at 200, an x of 200 or 500
    // hits the middle of plot 0 or plot 1.
    auto plot = [&](KelControl* m, double x) {
        // The image is fetched anew in each call, so a probe after a redraw reads the new drawing.
        // The cast is unchecked and needs a map whose view is a DataView.
        const QImage& image = static_cast<DataView*>(m->View())->GetImage();
        // The position is scaled to the image's device pixels: at a ratio of 2, position (50, 80)
        // is pixel (100, 160).
        return image.pixelColor(At(m, DPoint(200, x)) * image.devicePixelRatio());
    };
    // Plot 0 holds 25, above the break of 20, and plot 1 holds 15, which passes both breaks of 10
    // and takes the later class, blue.
    ASSERT_EQ(plot(map, 200), QColor(255, 255, 0));
    ASSERT_EQ(plot(map, 500), QColor(0, 0, 255));
    KelSession::Call([&] {
        auto* later = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(Item("Plots/Later")));
        KEL_NumericAttr_SetValueAsFloat64(later, 1, -9999.0);
    });
    DrawAll();
    EXPECT_EQ(plot(map, 500), none);
    // Plot 0 was not written to and keeps its class.
    EXPECT_EQ(plot(map, 200), QColor(255, 255, 0));
    KelControl* again = OpenMap("Plots/Later");
    ASSERT_TRUE(again && again->View()) << Failures();
    DrawAll();
    EXPECT_EQ(plot(again, 500), none) << "a map opened afterwards";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
