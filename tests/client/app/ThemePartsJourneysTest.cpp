// Maps whose themes the user makes, keeps and takes up again through the main window: what each class of values
// draws, and what a desktop keeps of it.
#include "MapJourneySupport.h"

#include "client/app/ClientSettings.h"
#include "client/views/KelControl.h"

#include "tree/data/AbstrDataItem.h"
#include "tree/units/AbstrUnit.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/layers/GraphicLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/table/PaletteControl.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/Selection.h"
#include "viewer/themes/Theme.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <iostream>

namespace kel::test {
namespace {

// clang-format off
const char* const ThemeModel = R"kel(container tpModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Corners: nrofrows = 12 {
    attribute<World> At: [{100, 100}, {100, 300}, {300, 300}, {300, 100}, {100, 400}, {100, 600}, {300, 600}, {300, 400}, {100, 700}, {100, 900}, {300, 900}, {300, 700}];
    attribute<Plots> Plot: Expr = "value(id(Corners) / 4, Plots)";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt32> Plots: nrofrows = 3, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Plot, Corners/Rank)";
    attribute<Kind> K: [3, 10, 9];
  }
  unit<UInt8> Kind: nrofrows = 10 {
    attribute<UInt32> BrushColor: [rgb(10, 0, 0), rgb(20, 0, 0), rgb(30, 0, 0), rgb(200, 100, 0), rgb(50, 0, 0), rgb(60, 0, 0), rgb(70, 0, 0), rgb(80, 0, 0), rgb(90, 0, 0), rgb(0, 0, 200)];
  }
  unit<SPoint> Land: Range = "[{0, 0}, {1, 4})", DialogData = "World";
  attribute<Kind> LandKind (Land): [3, 10, 255, 9];
  unit<SPoint> Field: Range = "[{0, 0}, {1, 10})", DialogData = "World";
  attribute<Float32> Depth (Field): [1, 2, 2, 2, 3, 5, 8, null, 13, 13];
  unit<SPoint> Whole: Range = "[{0, 0}, {4, 8})";
  unit<SPoint> Tiled: Expr = "TiledUnit(point(Int16(2), Int16(4), Whole))", DialogData = "World";
  attribute<Float32> Col (Tiled): Expr = "Float32(pointcol(id(Tiled)))";
  unit<UInt8> Tens: Range = "[10, 20)" {
    attribute<UInt32> BrushColor: [rgb(10, 0, 0), rgb(20, 0, 0), rgb(30, 0, 0), rgb(40, 0, 0), rgb(50, 0, 0), rgb(60, 0, 0), rgb(70, 0, 0), rgb(80, 0, 0), rgb(90, 0, 0), rgb(0, 0, 200)];
  }
  attribute<Tens> Tenth (Row): [10, 19, 20, 9, 255, 15];
  attribute<UInt64> Giant (Row): [1, 9223372036854775808, 18446744073709551614, null, 9223372036854775807, 2];
  unit<SPoint> Row: Range = "[{0, 0}, {1, 6})", DialogData = "World";
  attribute<Int64> Big (Row): [-5000000000, 0, 5000000000, null, 7, 7];
  attribute<UInt64> Huge (Row): [1, 2, 3, null, 10000000000, 3];
  attribute<Float32> Light (Row): [0.5, 1.5, null, 2.5, 3.5, 3.5];
  attribute<Bool> Wet (Row): [true, false, true, false, true, true];
  attribute<Int32> Small (Row): [-3, 0, 4, null, 4, 1];
  attribute<UInt16> Count (Row): [0, 100, 200, null, 300, 300];
  attribute<Float32> Rain (Row): [0, 0.5, 1, 2, 3, null], cdf = "RainClass/Breaks";
  attribute<Float32> Snow (Row): [0, 0.5, 1, 2, 3, null], cdf = "/RainClass/Breaks";
  unit<UInt32> LotCorners: nrofrows = 8 {
    attribute<World> At: [{100, 100}, {100, 400}, {400, 400}, {400, 100}, {500, 500}, {500, 900}, {900, 900}, {900, 500}];
    attribute<UInt32> Rank: Expr = "id(LotCorners) % 4";
  }
  unit<UInt32> Lots: nrofrows = 2, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(LotCorners/At, value(id(LotCorners) / 4, Lots), LotCorners/Rank)";
    attribute<LotCode> Code: [20, 10];
    attribute<Heirs> Heir: [2, 1];
  }
  unit<Int32> LotCode: DialogType = "map", DialogData = "Lots/Code";
  unit<UInt32> Owners: nrofrows = 2, DialogType = "map", DialogData = "Code" {
    attribute<LotCode> Code: [10, 20];
    attribute<Float64> Worth: [1, 2];
    attribute<String> Name: ['first', 'second'];
  }
  unit<UInt32> Heirs: Range = "[1, 3)", DialogType = "map", DialogData = "Lots/Heir" {
    attribute<Float64> Worth: [1, 2];
    attribute<String> Name: ['first', 'second'];
  }
  unit<UInt32> Tenants: Range = "[1, 3)", DialogType = "map", DialogData = "Lot" {
    attribute<Lots> Lot: [1, 0];
    attribute<Float64> Worth: [1, 2];
    attribute<String> Name: ['first', 'second'];
  }
  unit<UInt8> RainClass: nrofrows = 3 {
    attribute<Float32> Breaks: DialogType = "Classification", [0, 1, 3];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];
    attribute<String> Label: DialogType = "Labels", ['dry', 'wet', 'soaked'];
  }
}
)kel";
// clang-format on

class ThemePartsJourneysTest : public MapJourneyTest {
protected:
    /// The model opened with the trace log written, so that its exceptions reach the journey's end.
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("tpModel.kel", ThemeModel))) << Failures();
    }
    /// File > New Desktop..., "<EMPTY DESKTOP>", named as given; back in the main window.
    void NewDesktop(const char* name) {
        JourneyTestBase::NewDesktop(name);
        EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), QString("Desktop: ") + name);
        // The user is back in the main window once the dialogs closed.
        QApplication::setActiveWindow(m_Window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_Window.get()));
    }
    /// The texts of the palette editor's column of the item, row by row as the user reads them.
    static QStringList ColumnTexts(PaletteControl& palette, const AbstrDataItem* item) {
        QStringList texts;
        for (SizeT c = 0; c != palette.NrEntries(); ++c)
            if (DataItemColumn* column = palette.GetColumn(c); column->GetActiveAttr() == item)
                for (UInt32 row = 0; row != palette.NrRows(); ++row)
                    texts << QString::fromUtf8(column->GetCellText(palette.GetRecordIndex(row)).c_str());
        return texts;
    }
    static QString NoClassColor() { return QColor::fromRgb(ToArgb(GetDefaultColor(c_NoClassColorIndex))).name(); }
    static QString ColorAt(KelControl* map, DPoint world) { return Pixel(map, At(map, world)).name(); }
};

TEST_F(ThemePartsJourneysTest, ADesktopTakenUpAgainKeepsOneClassPerValueOfAPalette) {
    Start();
    NewDesktop("Work");
    // A map of the plots and one of the land, both in the colours that their values unit gives per value: a value
    // beyond the unit's range has no class, now and after the desktop was left and taken up again.
    const struct {
        const char* map;
        DPoint three, ten, nine;
    } cases[] = {
        {"Plots/K", {200, 200}, {200, 500}, {200, 800}},
        {"LandKind", {0.5, 0.5}, {0.5, 1.5}, {0.5, 3.5}},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(OpenMap(c.map)) << c.map;
    for (int round = 0; round != 2; ++round) {
        SCOPED_TRACE(round == 0 ? "as made" : "taken up again");
        ASSERT_EQ(Windows().size(), 2u) << Failures();
        for (std::size_t i = 0; i != 2; ++i) {
            SCOPED_TRACE(cases[i].map);
            KelControl* map = FrameOf(Windows()[i]);
            ASSERT_TRUE(map && map->View());
            BringForward(map);
            EXPECT_EQ(ColorAt(map, cases[i].three), QColor(200, 100, 0).name()) << "value 3 takes entry 3";
            EXPECT_EQ(ColorAt(map, cases[i].ten), NoClassColor()) << "value 10 lies beyond the unit";
            EXPECT_EQ(ColorAt(map, cases[i].nine), QColor(0, 0, 200).name()) << "value 9 takes the last entry";
        }
        OpenDesktop("<Default Desktop>");
        EXPECT_TRUE(Windows().empty());
        OpenDesktop("Work");
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(ThemePartsJourneysTest, ThePaletteEditorsClassBreaksAndCountsAreThoseOfTheValues) {
    Start();
    // Depth holds 1, 2, 2, 2, 3, 5, 8, an undefined value, 13, 13: nine defined values, six distinct ones.
    const auto [map, editor, frame] = OpenMapAndPaletteEditor("Depth");
    ASSERT_TRUE(map && map->View());
    ASSERT_TRUE(editor);
    PaletteControl& palette = *editor->GetControl().GetPalette();
    LayerControlSet& legend = LegendOf(map);
    // Counted by hand: equal counts take 1 first, then the first value that reaches the next equal share of the
    // values left (2 of 9, then 1 of 5, then 2 of 4); equal intervals step by (13 - 1) / 3; asking for more
    // classes than there are distinct values makes one class per value.
    const struct {
        const char* method;
        int classes;
        QStringList breaks, counts;
    } cases[] = {
        {"Equal Counts", 4, {"1", "3", "5", "13"}, {"4", "1", "2", "2"}},
        {"Equal Interval", 4, {"1", "5", "9", "13"}, {"5", "2", "0", "2"}},
        {"Unique Values", 4, {"1", "2", "3", "5", "8", "13"}, {"1", "3", "1", "1", "1", "2"}},
        {"Equal Counts", 8, {"1", "2", "3", "5", "8", "13"}, {"1", "3", "1", "1", "1", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.classes));
        ASSERT_NO_FATAL_FAILURE(TypeClassCount(frame, editor, c.classes));
        ChooseInNextPopup({"Classify Depth", c.method});
        RightClick(frame, palette.GetColumn(0)->CellRect(0).center());
        DrawAll();
        EXPECT_EQ(ColumnTexts(palette, palette.GetClassification()).join(' ').toStdString(),
                  c.breaks.join(' ').toStdString());
        EXPECT_EQ(ColumnTexts(palette, palette.GetCountItem()).join(' ').toStdString(),
                  c.counts.join(' ').toStdString());
        EXPECT_EQ(int(static_cast<LayerControl*>(legend.GetEntry(0))->GetPalette()->NrRows()), int(c.breaks.size()))
            << "the legend shows the classes";
        EXPECT_EQ(ColorAt(map, {0.5, 7.5}), NoClassColor()) << "the undefined cell has no class";
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(ThemePartsJourneysTest, LotsReachedFromTheirEntitiesAreDrawnSelectedAndLabelledByThem) {
    Start();
    // Lot 0 (100 to 400) belongs to the second entity, lot 1 (500 to 900) to the first: through shared codes,
    // through the lot that each entity names (heirs count from 1), and through the entity that each lot names
    // (tenants count from 1 too).
    for (const char* entities : {"Owners", "Heirs", "Tenants"}) {
        SCOPED_TRACE(entities);
        KelControl* map = OpenMap((std::string(entities) + "/Worth").c_str());
        ASSERT_TRUE(map && map->View()) << Failures();
        auto& layer = static_cast<FeatureLayer&>(LayerOf(map));
        ASSERT_TRUE(layer.HasEntityKeys());
        LayerControlSet& legend = LegendOf(map);
        auto* entry = static_cast<LayerControl*>(legend.GetEntry(0));
        ASSERT_TRUE(entry->GetPalette());
        const QString low = Pixel(map, entry->ClassBox(0).center()).name();
        const QString high = Pixel(map, entry->ClassBox(1).center()).name();
        ASSERT_NE(low, high);
        EXPECT_EQ(ColorAt(map, {200, 200}), high) << "lot 0 shows the second entity";
        EXPECT_EQ(ColorAt(map, {700, 700}), low) << "lot 1 shows the first entity";
        ClickTool(map, "sbSelectObject");
        QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(200, 200)));
        DrawAll();
        EXPECT_EQ(ReadSelection(layer.GetSelectionAttr(false), 2), (std::vector<bool>{false, true}))
            << "the click on lot 0 selects the second entity";
        ClickTool(map, "sbInfo");
        QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(700, 700)));
        DrawAll();
        EXPECT_EQ(layer.GetFocusElement(), std::optional<UInt32>(0)) << "lot 1 is the first entity's";
        const QString fill = ColorAt(map, {700, 700});
        EXPECT_EQ(PixelsAround(map, {700, 700}, 20, 6, [&](const QColor& p) { return p.name() != fill; }), 0);
        DropItem(map, (std::string(entities) + "/Name").c_str());
        SavePicture(map, entities);
        EXPECT_GT(PixelsAround(map, {700, 700}, 20, 6, [&](const QColor& p) { return p.name() != fill; }), 5)
            << "the focused lot is labelled";
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(ThemePartsJourneysTest, EachValueTypeDrawsItsCellsInTheColoursOfTheirClassesInTheLegend) {
    Start();
    // The default classes of whole numbers of 64 and 16 bits, of Float32 and of truth values, and the classes that a
    // "cdf" names, relative or as a full path. Where there are fewer distinct values than classes the last break
    // repeats, and a value equal to repeated breaks takes the last of their classes. Counted by hand from the
    // values in the model; -1 is no class. Values are counted as Float64: 2^63 - 1 counts as 2^63, and a break at
    // the top of UInt64 is the largest Float64 that it holds.
    const struct {
        const char* path;
        QString breaks;
        int classes[6];
    } cases[] = {
        {"Big", "-5000000000 0 7 5000000000 5000000000", {0, 1, 4, -1, 2, 2}},
        {"Huge", "1 2 3 10000000000 10000000000", {0, 1, 2, -1, 4, 2}},
        {"Giant", "1 2 9223372036854775808 18446744073709549568 18446744073709549568", {0, 2, 4, -1, 1, 1}},
        {"Light", "0.5 1.5 2.5 3.5 3.5", {0, 1, -1, 2, 4, 4}},
        {"Small", "-3 0 1 4 4", {0, 1, 4, -1, 4, 2}},
        {"Count", "0 100 200 300 300", {0, 1, 2, -1, 4, 4}},
        {"Wet", "False True", {1, 0, 1, 0, 1, 1}},
        {"Rain", "0 1 3", {0, 0, 1, 1, 2, -1}},
        {"Snow", "0 1 3", {0, 0, 1, 1, 2, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        KelControl* map = OpenMap(c.path);
        ASSERT_TRUE(map && map->View()) << Failures();
        SavePicture(map, c.path);
        LayerControlSet& legend = LegendOf(map);
        auto* entry = static_cast<LayerControl*>(legend.GetEntry(0));
        PaletteControl* palette = entry->GetPalette();
        ASSERT_TRUE(palette);
        EXPECT_EQ(ColumnTexts(*palette, palette->GetClassification()).join(' ').toStdString(), c.breaks.toStdString());
        for (int cell = 0; cell != 6; ++cell) {
            const int k = c.classes[cell];
            EXPECT_EQ(ColorAt(map, {0.5, cell + 0.5}),
                      k < 0 ? NoClassColor() : Pixel(map, entry->ClassBox(SizeT(k)).center()).name())
                << "cell " << cell << " of class " << k;
        }
    }
    // The classes that the model gives keep their own colours.
    KelControl* rain = FrameOf(Windows()[7]);
    BringForward(rain);
    EXPECT_EQ(ColorAt(rain, {0.5, 0.5}), QColor(255, 0, 0).name());
    EXPECT_EQ(ColorAt(rain, {0.5, 4.5}), QColor(0, 0, 255).name());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(ThemePartsJourneysTest, AnEditedBreakOrColourRecoloursTheCellsAndPlotsOfItsClass) {
    Start();
    // Depth by equal counts (1, 3, 5, 13): the cells of value 2 start in the first class. Typing 2 as the second
    // break puts them in the second class, in its colour.
    const auto [depth, editor, frame] = OpenMapAndPaletteEditor("Depth");
    ASSERT_TRUE(depth && depth->View());
    ASSERT_TRUE(editor);
    PaletteControl& palette = *editor->GetControl().GetPalette();
    ASSERT_NO_FATAL_FAILURE(TypeClassCount(frame, editor, 4));
    ChooseInNextPopup({"Classify Depth", "Equal Counts"});
    RightClick(frame, palette.GetColumn(0)->CellRect(0).center());
    DrawAll();
    ASSERT_EQ(ColumnTexts(palette, palette.GetClassification()).join(' '), "1 3 5 13");
    auto* entry = static_cast<LayerControl*>(LegendOf(depth).GetEntry(0));
    auto classColor = [&](SizeT k) { return Pixel(depth, entry->ClassBox(k).center()).name(); };
    EXPECT_EQ(ColorAt(depth, {0.5, 2.5}), classColor(0));
    DataItemColumn* breaks = nullptr;
    for (SizeT c = 0; c != palette.NrEntries(); ++c)
        if (palette.GetColumn(c)->GetActiveAttr() == palette.GetClassification())
            breaks = palette.GetColumn(c);
    ASSERT_TRUE(breaks);
    QTest::mouseClick(frame, Qt::LeftButton, {}, breaks->CellRect(1).center());
    QTest::keyClicks(frame, "2");
    QTest::keyClick(frame, Qt::Key_Return);
    DrawAll();
    ASSERT_EQ(ColumnTexts(palette, palette.GetClassification()).join(' '), "1 2 5 13") << Failures();
    for (int cell : {1, 2, 3})
        EXPECT_EQ(ColorAt(depth, {0.5, cell + 0.5}), classColor(1)) << "cell " << cell << " holds 2";
    EXPECT_EQ(ColorAt(depth, {0.5, 0.5}), classColor(0));
    EXPECT_EQ(ColorAt(depth, {0.5, 4.5}), classColor(1)) << "3 stays in the second class";
    // A first break of 2 leaves the cell of value 1 below every break, without class; the cells of value 2 stay in
    // the second class, the last of the two that begin at 2.
    QTest::mouseClick(frame, Qt::LeftButton, {}, breaks->CellRect(0).center());
    QTest::keyClicks(frame, "2");
    QTest::keyClick(frame, Qt::Key_Return);
    DrawAll();
    ASSERT_EQ(ColumnTexts(palette, palette.GetClassification()).join(' '), "2 2 5 13") << Failures();
    EXPECT_EQ(ColorAt(depth, {0.5, 0.5}), NoClassColor());
    EXPECT_EQ(ColorAt(depth, {0.5, 1.5}), classColor(1));

    // The plots and the land in the colours of their values unit: a new colour for value 3 shows on the map.
    const struct {
        const char *path, *name;
        DPoint three, ten;
    } kinds[] = {{"Plots/K", "K", {200, 200}, {200, 500}}, {"LandKind", "LandKind", {0.5, 0.5}, {0.5, 1.5}}};
    for (const auto& kind : kinds)
        ASSERT_TRUE(OpenMap(kind.path)) << kind.path;
    for (std::size_t i = 0; i != 2; ++i) {
        const auto& [path, name, three, ten] = kinds[i];
        SCOPED_TRACE(path);
        KelControl* map = FrameOf(Windows()[2 + i]);
        ASSERT_TRUE(map && map->View());
        ASSERT_EQ(ColorAt(map, three), QColor(200, 100, 0).name());
        EditPaletteView* kindEditor = EditPalette(map);
        ASSERT_TRUE(kindEditor);
        KelControl* kindFrame = ActiveFrame();
        PaletteControl& kindPalette = *kindEditor->GetControl().GetPalette();
        const QRect colourCell = kindPalette.GetColumn(0)->CellRect(3);
        QTest::mouseClick(kindFrame, Qt::LeftButton, {}, colourCell.center());
        const QColor chosen(17, 170, 204);
        ChangeColourOfCell(kindFrame, colourCell.center(), chosen);
        const QImage& editorImage = static_cast<DataView*>(kindFrame->View())->GetImage();
        EXPECT_EQ(editorImage.pixelColor(colourCell.center() * editorImage.devicePixelRatio()).name(), chosen.name());
        EXPECT_EQ(ColorAt(map, three), chosen.name()) << "value 3 in its new colour";

        // The ten classes of the values unit, classified anew by equal intervals from 3 to 10 in whole numbers
        // (3 3 4 5 6 6 7 8 9 10): value 10 is in the last class, no longer beyond the classes, and value 3 in the
        // second, the last of the two that begin at 3.
        ChooseInNextPopup({QString("Classify ") + name, "Equal Interval"});
        RightClick(kindFrame, colourCell.center());
        DrawAll();
        const QStringList breaks = ColumnTexts(kindPalette, kindPalette.GetClassification());
        ASSERT_EQ(breaks.join(' '), "3 3 4 5 6 6 7 8 9 10");
        auto* entry = static_cast<LayerControl*>(LegendOf(map).GetEntry(0));
        EXPECT_EQ(ColorAt(map, three), Pixel(map, entry->ClassBox(1).center()).name());
        EXPECT_EQ(ColorAt(map, ten), Pixel(map, entry->ClassBox(9).center()).name()) << "10 is in the last class";
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(ThemePartsJourneysTest, AGridOfTilesTakesItsClassesInEveryTileAndAfterThePaletteEditorChangedThem) {
    Start();
    // Col is the column number of a grid of four tiles of 2 by 4 cells: its default classes are one per column.
    KelControl* map = OpenMap("Col");
    ASSERT_TRUE(map && map->View()) << Failures();
    auto* entry = static_cast<LayerControl*>(LegendOf(map).GetEntry(0));
    ASSERT_TRUE(entry->GetPalette());
    const Theme* theme = static_cast<GraphicLayer*>(PortOf(map).GetLayerSet().GetLayer(0))->GetActiveTheme();
    ASSERT_TRUE(theme && theme->GetThemeAttr());
    ASSERT_EQ(theme->GetThemeAttr()->GetAbstrDomainUnit()->GetNrTiles(), 4u);
    auto expectClasses = [&](const std::vector<int>& classOfColumn) {
        for (int row = 0; row != 4; ++row)
            for (int col = 0; col != 8; ++col)
                EXPECT_EQ(ColorAt(map, {row + 0.5, col + 0.5}),
                          Pixel(map, entry->ClassBox(SizeT(classOfColumn[std::size_t(col)])).center()).name())
                    << "cell " << row << ", " << col;
    };
    ASSERT_EQ(ColumnTexts(*entry->GetPalette(), entry->GetPalette()->GetClassification()).join(' '), "0 1 2 3 4 5 6 7");
    expectClasses({0, 1, 2, 3, 4, 5, 6, 7});
    // Four classes of equal intervals from 0 to 7: 0, 2.33, 4.67 and 7.
    EditPaletteView* editor = EditPalette(map);
    ASSERT_TRUE(editor);
    KelControl* frame = ActiveFrame();
    PaletteControl& palette = *editor->GetControl().GetPalette();
    ASSERT_NO_FATAL_FAILURE(TypeClassCount(frame, editor, 4));
    ChooseInNextPopup({"Classify Col", "Equal Interval"});
    RightClick(frame, palette.GetColumn(0)->CellRect(0).center());
    DrawAll();
    ASSERT_EQ(int(palette.NrRows()), 4);
    SavePicture(map, "tiled-col");
    expectClasses({0, 0, 0, 1, 1, 2, 2, 3});
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(ThemePartsJourneysTest, ValuesOfAUnitThatCountsFromTenTakeItsPaletteFromItsFirstValue) {
    Start();
    // Tens holds the values 10 to 19, each with its own colour: 10 the first, 19 the last; 20 and 9 lie beyond
    // the unit and 255 is undefined.
    KelControl* map = OpenMap("Tenth");
    ASSERT_TRUE(map && map->View()) << Failures();
    const QString expected[] = {QColor(10, 0, 0).name(), QColor(0, 0, 200).name(), NoClassColor(),
                                NoClassColor(),          NoClassColor(),           QColor(60, 0, 0).name()};
    for (int cell = 0; cell != 6; ++cell)
        EXPECT_EQ(ColorAt(map, {0.5, cell + 0.5}), expected[cell]) << "cell " << cell;
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(ThemePartsJourneysTest, ADesktopTakenUpAgainKeepsTheClassesThatThePaletteEditorMadeAndThoseOfACdf) {
    Start();
    NewDesktop("Work");
    // Depth in four classes of equal intervals (1, 5, 9, 13) and Rain in the classes that its cdf names.
    const auto [depth, editor, frame] = OpenMapAndPaletteEditor("Depth");
    ASSERT_TRUE(depth && depth->View());
    ASSERT_TRUE(editor);
    ASSERT_NO_FATAL_FAILURE(TypeClassCount(frame, editor, 4));
    ChooseInNextPopup({"Classify Depth", "Equal Interval"});
    RightClick(frame, editor->GetControl().GetPalette()->GetColumn(0)->CellRect(0).center());
    DrawAll();
    ASSERT_TRUE(OpenMap("Rain"));
    auto shown = [this](const char* caption) {
        for (PrimaryDataViewer* viewer : Windows())
            if (KelControl* map = FrameOf(viewer); map && map->View() && map->Style() == int(ViewStyle::Map)) {
                auto* entry = static_cast<LayerControl*>(LegendOf(map).GetEntry(0));
                PaletteControl* palette = entry->GetPalette();
                if (!palette || !palette->GetThemeAttr() || palette->GetThemeAttr()->GetName() != std::string(caption))
                    continue;
                QStringList cells;
                for (int i = 0; i != (caption[0] == 'D' ? 10 : 6); ++i)
                    cells << ColorAt(map, {0.5, i + 0.5});
                return ColumnTexts(*palette, palette->GetClassification()).join(' ') + " / " + cells.join(' ');
            }
        return QString("no map of ") + caption;
    };
    const QString depthBefore = shown("Depth"), rainBefore = shown("Rain");
    EXPECT_TRUE(depthBefore.startsWith("1 5 9 13 / ")) << depthBefore.toStdString();
    EXPECT_TRUE(rainBefore.startsWith("0 1 3 / #ff0000 #ff0000 #00ff00")) << rainBefore.toStdString();
    OpenDesktop("<Default Desktop>");
    EXPECT_TRUE(Windows().empty());
    OpenDesktop("Work");
    EXPECT_EQ(shown("Depth").toStdString(), depthBefore.toStdString());
    EXPECT_EQ(shown("Rain").toStdString(), rainBefore.toStdString());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
