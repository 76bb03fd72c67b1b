// Which class, colour and symbol each feature of a map gets in the running window, for the kinds of values and
// class units that a model may classify by: each journey drives the window as a user does and checks what is drawn.
#include "MapJourneySupport.h"

#include "client/app/ClientSettings.h"
#include "client/views/KelControl.h"

#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"
#include "viewer/table/PaletteControl.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/ValueGetter.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const GetterModel = R"kel(container vgModel {
  unit<DPoint> World: Range = "[{0, 0}, {10, 10})";
  unit<Bool> Wet {
    attribute<UInt32> SymbolColor: DialogType = "SymbolColor", [rgb(200, 0, 0), rgb(0, 0, 200)];
  }
  unit<UInt2> Quarter {
    attribute<UInt32> SymbolColor: DialogType = "SymbolColor",
      [rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200), rgb(200, 200, 0)];
  }
  unit<UInt8> Kind: Range = "[10, 13)" {
    attribute<UInt32> SymbolColor: DialogType = "SymbolColor", [rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200)];
  }
  unit<UInt16> Zone: Range = "[1000, 1003)" {
    attribute<UInt32> SymbolColor: DialogType = "SymbolColor", [rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200)];
  }
  unit<UInt32> Posts: nrofrows = 4, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{5, 1}, {5, 4}, {5, 6}, {5, 9}];
    attribute<Kind> KindOf: [10, 12, 13, null];
    attribute<Zone> ZoneOf: [1002, 1000, 999, null];
    attribute<Wet> WetOf: [false, true, true, false];
    attribute<Quarter> QuarterOf: [3, 0, 1, 2];
  }
  unit<UInt32> Wells: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{5, 2}, {5, 5}, {5, 8}];
    attribute<Float64> Depth: [1, 7, -1], cdf = "WetBreaks";
    attribute<Float64> Level: [1, 37, -1], cdf = "QuarterBreaks";
    attribute<Float64> WetBreaks (Wet): [0, 5];
    attribute<Float64> QuarterBreaks (Quarter): [0, 10, 20, 30];
  }
  unit<UInt32> TiledWells: Expr = "TiledUnit(convert(2, Wells))", DialogType = "map", DialogData = "At" {
    attribute<World> At: [{5, 2}, {5, 5}, {5, 8}];
    attribute<Float64> Depth: [1, 7, -1], cdf = "WetBreaks";
    attribute<Float64> Level: [1, 37, -1], cdf = "QuarterBreaks";
    attribute<Float64> WetBreaks (Wet): [0, 5];
    attribute<Float64> QuarterBreaks (Quarter): [0, 10, 20, 30];
  }
}
)kel";
// clang-format on

class ValueGetterJourneysTest : public MapJourneyTest {
protected:
    void Start(const QString& more = {}) {
        JourneyTestBase::Start(TracedSettings() + more);
        ASSERT_TRUE(Open(Write("cfg/vgModel.kel", GetterModel))) << Failures();
    }
    static QColor NoData() { return QColor::fromRgb(ToArgb(GetDefaultColor(c_NoClassColorIndex))); }
};

// Class units of packed values, whose every value is a class: the top class shows its own colour, and so does a
// value below every break, which such a unit keeps in no class as its largest code, the top class.
TEST_F(ValueGetterJourneysTest, TheTopClassOfAPackedClassUnitShowsItsOwnColour) {
    Start();
    struct Case {
        const char* path;
        QColor top;
    };
    // On a tiled domain the classes are read per feature; the well of the top class lies in the first tile, the
    // one below every break in the second.
    const Case cases[] = {{"Wells/Depth", QColor(0, 0, 200)},
                          {"Wells/Level", QColor(200, 200, 0)},
                          {"TiledWells/Depth", QColor(0, 0, 200)},
                          {"TiledWells/Level", QColor(200, 200, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        KelControl* map = OpenMap(c.path);
        ASSERT_TRUE(map && map->View());
        SavePicture(map, "packed-classes");
        const Theme* theme = LayerOf(map).GetEnabledTheme(AspectNr::SymbolColor);
        ASSERT_TRUE(theme);
        const bool lazy = dynamic_cast<const LazyClassifyGetter<1>*>(&theme->GetValueGetter()) ||
                          dynamic_cast<const LazyClassifyGetter<2>*>(&theme->GetValueGetter());
        EXPECT_EQ(lazy, std::string(c.path).starts_with("Tiled")) << "classes read per feature on a tiled domain";
        EXPECT_EQ(Pixel(map, At(map, DPoint(5, 2))), QColor(200, 0, 0)) << "the first class";
        EXPECT_EQ(Pixel(map, At(map, DPoint(5, 5))), c.top) << "the top class";
        EXPECT_EQ(Pixel(map, At(map, DPoint(5, 8))), c.top) << "below every break";
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The colours of a palette per value: each feature takes the colour at its value's place in the unit, counted
// from the unit's lower bound; a value beyond the unit and an undefined one take the colour of no data.
TEST_F(ValueGetterJourneysTest, APalettePerValueColoursEachFeatureAtItsValuesPlaceInTheUnit) {
    Start();
    const QColor red(200, 0, 0), green(0, 200, 0), blue(0, 0, 200), yellow(200, 200, 0);
    struct Case {
        const char* path;
        std::vector<QColor> colours;
    };
    const Case cases[] = {
        {"Posts/KindOf", {red, blue, NoData(), NoData()}},
        {"Posts/ZoneOf", {blue, red, NoData(), NoData()}},
        {"Posts/WetOf", {red, blue, blue, red}},
        {"Posts/QuarterOf", {yellow, red, green, blue}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        KelControl* map = OpenMap(c.path);
        ASSERT_TRUE(map && map->View());
        SavePicture(map, "palette-per-value");
        const double columns[] = {1, 4, 6, 9};
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_EQ(Pixel(map, At(map, DPoint(5, columns[k]))), c.colours[k]) << "post " << k;
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Classes that the palette editor makes anew recolour the features of a tiled domain, whose classes are read at
// each request.
TEST_F(ValueGetterJourneysTest, ClassesMadeInThePaletteEditorRecolourTheFeaturesOfATiledDomain) {
    Start();
    KelControl* map = OpenMap("TiledWells/Level");
    ASSERT_TRUE(map && map->View());
    ASSERT_EQ(Pixel(map, At(map, DPoint(5, 8))), QColor(200, 200, 0)) << "-1 lies below every break: the top class";
    EditPaletteView* editor = EditPalette(map);
    ASSERT_TRUE(editor);
    KelControl* frame = ActiveFrame();
    PaletteControl& palette = *editor->GetControl().GetPalette();
    // Four classes of equal intervals from -1 to 37: -1, 11.67, 24.33 and 37.
    ChooseInNextPopup({"Classify Level", "Equal Interval"});
    RightClick(frame, palette.GetColumn(0)->CellRect(0).center());
    DrawAll();
    ASSERT_EQ(palette.NrRows(), 4u);
    SavePicture(map, "tiled-classes-made");
    auto* entry = static_cast<LayerControl*>(LegendOf(map).GetEntry(0));
    EXPECT_EQ(Pixel(map, At(map, DPoint(5, 8))), Pixel(map, entry->ClassBox(0).center())) << "-1 in the first class";
    EXPECT_EQ(Pixel(map, At(map, DPoint(5, 2))), Pixel(map, entry->ClassBox(0).center())) << "1 in the first class";
    EXPECT_EQ(Pixel(map, At(map, DPoint(5, 5))), Pixel(map, entry->ClassBox(3).center())) << "37 in the last";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
