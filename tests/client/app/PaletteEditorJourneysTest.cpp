// The palette editor and the palette tables of legends as the user works with them in the main window: the
// colours that a new palette takes, the classes that the editor's commands make, and what the window shows of them.
#include "MapJourneySupport.h"

#include "client/app/ClientSettings.h"
#include "client/views/KelControl.h"

#include "storage/api/BmpColors.h"
#include "tree/api/DataValues.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "tree/units/AbstrUnit.h"
#include "viewer/layers/GraphicLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/table/PaletteControl.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/Theme.h"

#include <QTest>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace kel::test {
namespace {

// clang-format off
const char* const PaletteModel = R"kel(container peModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Field: Range = "[{0, 0}, {1, 10})", DialogData = "World";
  attribute<UInt8> Kind (Field): [0, 1, 2, 3, 4, 0, 1, 2, 3, 4];
  attribute<Float32> Depth (Field): [1, 2, 2, 2, 3, 5, 8, null, 13, 13];
  attribute<Float32> Rain (Field): [0, 0.5, 1, 2, 3, null, 4, 5, 6, 7], cdf = "RainClass/Breaks";
  unit<UInt8> RainClass: nrofrows = 3 {
    attribute<Float32> Breaks: DialogType = "Classification", [0, 1, 3];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];
    attribute<String> Label: DialogType = "Labels", ['dry', 'wet', 'soaked'];
  }
}
)kel";
// Classes of a unit that a rule makes, with breaks that a rule calculates.
const char* const RuleClassesModel = R"kel(container peRules {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Field: Range = "[{0, 0}, {1, 10})", DialogData = "World";
  unit<UInt8> Grades: Expr = "range(UInt8, UInt8(0), UInt8(3))" {
    attribute<Float32> Breaks: DialogType = "Classification", Expr = "Float32(id(Grades)) * Float32(3)";
  }
  attribute<Float32> Depth (Field): [1, 2, 2, 2, 3, 5, 8, null, 13, 13], cdf = "Grades/Breaks";
  container Steps: IsTemplate = "True" {
    parameter<Float32> Step;
    unit<UInt8> Grades: nrofrows = 3 {
      attribute<Float32> Breaks: DialogType = "Classification", Expr = "Float32(id(Grades)) * Step";
    }
  }
  container ByFour: Expr = "Steps(Float32(4))";
}
)kel";
/// Shares in tenths: equal intervals in steps of 0.1 have breaks at the values themselves.
const char* const TenthsModel = R"kel(container peTenths {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Field: Range = "[{0, 0}, {1, 4})", DialogData = "World";
  attribute<Float64> Share (Field): [0, 0.6, 0.7, 1];
}
)kel";
// clang-format on

class PaletteEditorJourneysTest : public MapJourneyTest {
protected:
    /// The model opened with the trace log written, so that its exceptions reach the journey's end.
    void Start(const char* model = PaletteModel) {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("peModel.kel", model))) << Failures();
    }
    /// Entry i of the colour table that the bitmap storage keeps, as the screen shows it.
    static QColor StorageColor(UInt32 i) { return QColor::fromRgb(ToArgb(STO_Bmp_GetDefaultColor(i) & 0x00FFFFFF)); }
    /// The colour of the field's cell in column c of the map.
    static QColor CellColor(KelControl* map, int c) { return Pixel(map, At(map, DPoint(0.5, c + 0.5))); }
    /// The texts of the palette table's column of the item, row by row as the user reads them.
    static QStringList Texts(PaletteControl& palette, const AbstrDataItem* item) {
        QStringList texts;
        for (SizeT c = 0; c != palette.NrEntries(); ++c)
            if (DataItemColumn* column = palette.GetColumn(c); column->GetActiveAttr() == item)
                for (UInt32 row = 0; row != palette.NrRows(); ++row)
                    texts << QString::fromUtf8(column->GetCellText(palette.GetRecordIndex(row)).c_str());
        return texts;
    }
    /// Chooses the path in the menu of the palette editor's table, opened on the first cell of its column.
    void ChooseOnColumn(KelControl* frame, EditPaletteView* editor, SizeT column, const QStringList& path) {
        ChooseInNextPopup(path);
        RightClick(frame, editor->GetControl().GetPalette()->GetColumn(column)->CellRect(0).center());
        DrawAll();
    }
};

TEST_F(PaletteEditorJourneysTest, NewPalettesTakeTheColoursOfTheStoragesTable) {
    Start();
    // The bytes of Kind have no palette: each value takes the entry of its number in the table of default
    // colours that the bitmap storage keeps, entry 0 being white.
    KelControl* kind = OpenMap("Kind");
    ASSERT_TRUE(kind && kind->View());
    for (int c : {0, 1, 3, 9}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(CellColor(kind, c).name(), StorageColor(c % 5).name());
    }

    // Unique values of Rain in its palette editor: one class per value, and the palette over the class unit
    // takes the default colours of the class numbers, on the map as in the editor's palette column.
    KelControl* rain = OpenMap("Rain");
    ASSERT_TRUE(rain && rain->View());
    EXPECT_EQ(CellColor(rain, 3).name(), QColor(0, 255, 0).name()) << "2 is wet";
    EditPaletteView* editor = EditPalette(rain);
    ASSERT_TRUE(editor);
    KelControl* frame = ActiveFrame();
    ChooseOnColumn(frame, editor, 1, {"Classify Rain", "Unique Values"});
    const AbstrDataItem* colors = AsDataItem(Item("RainClass/BrushColor"));
    ASSERT_EQ(colors->GetAbstrDomainUnit()->GetCount(), 9u) << Failures();
    {
        PreparedDataReadLock lock(colors, true);
        for (UInt32 j = 0; j != 9; ++j)
            EXPECT_EQ(colors->GetRefObj()->GetValueAsUInt32(j), STO_Bmp_GetDefaultColor(j) & 0x00FFFFFF) << j;
    }
    // Rain holds 0, 0.5, 1, 2, 3, an undefined value, 4, 5, 6, 7: the value 2 of column 3 is class 3.
    EXPECT_EQ(CellColor(rain, 3).name(), StorageColor(3).name());
    EXPECT_EQ(CellColor(rain, 9).name(), StorageColor(8).name());
    PaletteControl& palette = *editor->GetControl().GetPalette();
    EXPECT_EQ(Pixel(frame, palette.GetColumn(0)->CellRect(3).center()).name(), StorageColor(3).name());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The first map opens maximised; the palette editor that its legend asks for opens in a normal window over it, as
// large as the editor's table asks, at most 600 by 400 pixels.
TEST_F(PaletteEditorJourneysTest, AnEditorThatALegendAsksForOpensInANormalWindowOfItsOwnSize) {
    Start();
    KelControl* rain = OpenMap("Rain");
    ASSERT_TRUE(rain && rain->View());
    ASSERT_TRUE(Windows().front()->SubWindow()->isMaximized());
    EditPaletteView* editor = EditPalette(rain);
    ASSERT_TRUE(editor);
    PrimaryDataViewer* window = Windows().back();
    EXPECT_FALSE(window->SubWindow()->isMaximized());
    const QSize table = editor->GetControl().GetCurrFullSize();
    EXPECT_EQ(window->width(), std::min(table.width(), 600));
    EXPECT_GE(window->height(), std::min(table.height(), 400));
    EXPECT_LE(window->height(), 400);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(PaletteEditorJourneysTest, ADerivedClassificationHasAClassPerDefinedValueUpToEight) {
    Start();
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    // Depth holds nine defined values, six of them distinct: its map makes eight classes of equal counts, the
    // last breaks repeating, and so does the classification that the palette editor makes for it.
    KelControl* map = OpenMap("Depth");
    ASSERT_TRUE(map && map->View());
    LayerControlSet& legend = LegendOf(map);
    ASSERT_TRUE(static_cast<LayerControl*>(legend.GetEntry(0))->GetPalette());
    EXPECT_EQ(static_cast<LayerControl*>(legend.GetEntry(0))->GetPalette()->NrRows(), 8u);

    ClickItem("Depth");
    ChooseMenu({"&Insert", "C&lassification and Palette"});
    DrawAll();
    EditPaletteView* editor = PaletteEditorOf(ActiveFrame());
    ASSERT_TRUE(editor) << Failures();
    PaletteControl& palette = *editor->GetControl().GetPalette();
    ASSERT_TRUE(palette.GetClassification());
    EXPECT_EQ(Texts(palette, palette.GetClassification()).join(' '), "1 2 3 5 8 13 13 13");
    EXPECT_EQ(Texts(palette, palette.GetCountItem()).join(' '), "1 3 1 1 1 0 0 2");
    EXPECT_EQ(editor->GetControl().GetClassCountField()->GetValue(), 8);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
}

// Insert > Classification and Palette on a unit of Float64 numbers without a range of its own: the editor makes 8
// classes over the unit's range, which is every finite number. Their breaks are finite and equally spaced from the
// lowest number to the highest; the span of that range is larger than the largest number, and breaks taken as
// multiples of a step over it were NaN and infinity, shown as "-NAN" and "INF".
TEST_F(PaletteEditorJourneysTest, TheClassesOfAUnitOfTheWholeFloatRangeHaveFiniteBreaks) {
    Start(R"kel(container peWide {
  unit<Float64> Meter;
  unit<UInt32> Plot: nrofrows = 3;
  attribute<Meter> Size (Plot): [1, 2, 3];
}
)kel");
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    ClickItem("Meter");
    ChooseMenu({"&Insert", "C&lassification and Palette"});
    DrawAll();
    EditPaletteView* editor = PaletteEditorOf(ActiveFrame());
    ASSERT_TRUE(editor) << Failures();
    PaletteControl& palette = *editor->GetControl().GetPalette();
    const AbstrDataItem* breaks = palette.GetClassification();
    ASSERT_TRUE(breaks) << Failures();
    const QStringList texts = Texts(palette, breaks);
    ASSERT_EQ(texts.size(), 8) << texts.join(' ').toStdString();
    EXPECT_FALSE(texts.join(' ').contains("INF", Qt::CaseInsensitive)) << texts.join(' ').toStdString();
    EXPECT_FALSE(texts.join(' ').contains("NAN", Qt::CaseInsensitive)) << texts.join(' ').toStdString();
    std::vector<double> values(8);
    KelSession::Call([&] {
        KEL_NumericAttr_GetValuesAsFloat64Array(reinterpret_cast<const KEL_DataItem*>(breaks), 0, 8, values.data());
    });
    const double max = std::numeric_limits<double>::max();
    EXPECT_EQ(values.front(), -max);
    EXPECT_EQ(values.back(), max);
    for (std::size_t i = 1; i != values.size(); ++i) {
        ASSERT_TRUE(std::isfinite(values[i - 1]) && values[i - 1] < values[i]) << i << ": " << values[i];
        // Each class spans a seventh of the range; halved, so that the difference itself stays finite.
        EXPECT_NEAR(values[i] / 2 - values[i - 1] / 2, max / 7, max * 1e-12) << i;
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
}

TEST_F(PaletteEditorJourneysTest, ClassesOfAUnitThatARuleMakesShowInTheLegendAndTheEditor) {
    Start(RuleClassesModel);
    // The breaks 0, 3 and 6 lie over a unit that a rule makes; the map, its legend and the palette editor read
    // them without a failed check in the trace log (the journey's end looks).
    KelControl* map = OpenMap("Depth");
    ASSERT_TRUE(map && map->View());
    LayerControlSet& legend = LegendOf(map);
    PaletteControl* shown = static_cast<LayerControl*>(legend.GetEntry(0))->GetPalette();
    ASSERT_TRUE(shown) << Failures();
    EXPECT_EQ(shown->NrRows(), 3u);
    EXPECT_NE(CellColor(map, 0).name(), CellColor(map, 9).name()) << "1 and 13 lie in other classes";
    EXPECT_EQ(CellColor(map, 0).name(), CellColor(map, 3).name()) << "1 and 2 lie in the first class";
    EditPaletteView* editor = EditPalette(map);
    ASSERT_TRUE(editor);
    PaletteControl& palette = *editor->GetControl().GetPalette();
    EXPECT_EQ(Texts(palette, palette.GetClassification()).join(' '), "0 3 6");
    EXPECT_EQ(Texts(palette, palette.GetCountItem()).join(' '), "4 2 3");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(PaletteEditorJourneysTest, NumberedClassesOfAnInstanceKeepTheirLabelsInTheViewData) {
    Start(RuleClassesModel);
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    // The classes of ByFour are made by the instance of a template and have no labels: the editor numbers them
    // in labels that it keeps with the desktop's view data, not among the instance's items, and the next editor
    // of the same classes shows the same labels.
    const AbstrDataItem* labels[2] = {};
    for (const AbstrDataItem*& made : labels) {
        ClickItem("ByFour/Grades/Breaks");
        ChooseMenu({"&Edit", "C&lassification and Palette"});
        DrawAll();
        EditPaletteView* editor = PaletteEditorOf(ActiveFrame());
        ASSERT_TRUE(editor) << Failures();
        PaletteControl& palette = *editor->GetControl().GetPalette();
        EXPECT_EQ(Texts(palette, palette.GetClassification()).join(' '), "0 4 8");
        made = palette.GetLabelAttr();
        ASSERT_TRUE(made);
        EXPECT_EQ(Texts(palette, made).join(' '), "0 1 2");
    }
    EXPECT_EQ(labels[0], labels[1]);
    EXPECT_FALSE(Item("ByFour/Grades/LabelText")) << "no item of the view among the instance's items";
    EXPECT_NE(std::string(labels[0]->GetFullName().GetStr()).find("/ViewData/"), std::string::npos)
        << labels[0]->GetFullName().GetStr();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
}

TEST_F(PaletteEditorJourneysTest, APaletteEditorTakenUpAgainWithItsDesktopCountsItsClasses) {
    Start();
    JourneyTestBase::NewDesktop("Work");
    QApplication::setActiveWindow(m_Window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_Window.get()));
    // Equal intervals of Rain's values 0 to 7 in three classes: 0, 3.5 and 7, holding five, three and one value.
    KelControl* map = OpenMap("Rain");
    ASSERT_TRUE(map && map->View());
    EditPaletteView* editor = EditPalette(map);
    ASSERT_TRUE(editor);
    ChooseOnColumn(ActiveFrame(), editor, 1, {"Classify Rain", "Equal Interval"});
    for (int round = 0; round != 2; ++round) {
        SCOPED_TRACE(round == 0 ? "as made" : "taken up again");
        ASSERT_EQ(Windows().size(), 2u) << Failures();
        EditPaletteView* shown = nullptr;
        for (PrimaryDataViewer* viewer : Windows())
            shown = shown ? shown : PaletteEditorOf(FrameOf(viewer));
        ASSERT_TRUE(shown);
        DrawAll();
        PaletteControl& palette = *shown->GetControl().GetPalette();
        EXPECT_EQ(Texts(palette, palette.GetClassification()).join(' '), "0 3.5 7");
        EXPECT_EQ(Texts(palette, palette.GetCountItem()).join(' '), "5 3 1");
        OpenDesktop("<Default Desktop>");
        OpenDesktop("Work");
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Equal intervals of the shares 0 to 1 in eleven classes: breaks 0, 0.1, ... 1, each the one before plus the step.
// The shares 0.6 and 0.7 fall in the classes that their labels begin with; breaks taken as multiples of the step
// lay a trifle above them (6 x 0.1 is just over 0.6), so the two were counted one class too low.
TEST_F(PaletteEditorJourneysTest, EqualIntervalsPutAValueAtABreakInTheClassThatBeginsThere) {
    Start(TenthsModel);
    KelControl* map = OpenMap("Share");
    ASSERT_TRUE(map && map->View());
    EditPaletteView* editor = EditPalette(map);
    ASSERT_TRUE(editor);
    KelControl* frame = ActiveFrame();
    ASSERT_NO_FATAL_FAILURE(TypeClassCount(frame, editor, 11));
    ChooseOnColumn(frame, editor, 1, {"Classify Share", "Equal Interval"});
    PaletteControl& palette = *editor->GetControl().GetPalette();
    ASSERT_EQ(palette.NrRows(), 11u) << Failures();
    EXPECT_EQ(Texts(palette, palette.GetClassification()).join(' '), "0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1");
    const QStringList labels = Texts(palette, palette.GetLabelAttr());
    ASSERT_EQ(labels.size(), 11);
    EXPECT_EQ(labels[6], "0.6 ... 0.7");
    EXPECT_EQ(Texts(palette, palette.GetCountItem()).join(' '), "1 0 0 0 0 0 1 1 0 0 1");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A palette editor stored with its desktop whose classification names an item that the model no longer has. The
// editor opens without it and the user is told; the next save keeps the stored name.
TEST_F(PaletteEditorJourneysTest, AStoredEditorsClassificationThatIsGoneIsReportedAndKept) {
    Start();
    JourneyTestBase::NewDesktop("Work");
    QApplication::setActiveWindow(m_Window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_Window.get()));
    KelControl* map = OpenMap("Rain");
    ASSERT_TRUE(map && map->View());
    ASSERT_TRUE(EditPalette(map));
    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    m_Window.reset();
    // The editor's classification, stored last, named where the model has nothing.
    std::filesystem::path file;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Folder.Path()))
        if (entry.path().filename() == "Desktop_0.kel")
            file = entry.path();
    std::string text = FileText("Desktop_0.kel");
    const std::string breaks = "\"/RainClass/Breaks\"";
    ASSERT_NE(text.rfind(breaks), std::string::npos) << text;
    text.replace(text.rfind(breaks), breaks.size(), "\"/RainClass/Gone\"");
    std::ofstream(file) << text;

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "opened again after the save" : "opened as edited");
        Start();
        OpenDesktop("Work");
        ASSERT_EQ(Windows().size(), 2u) << Failures();
        ASSERT_EQ(m_Errors.size(), 1) << Failures();
        EXPECT_EQ(m_Errors.front().toStdString(),
                  "The stored classification /DesktopRoot/Desktops/Desktop_0/EditPaletteView0/PaletteControl/"
                  "ClassBreaks is left out: the configuration has no data item /RainClass/Gone");
        ChooseMenu({"&File", "Save Desktop to &File"});
        DrawAll();
        EXPECT_NE(FileText("Desktop_0.kel").find("\"/RainClass/Gone\""), std::string::npos)
            << FileText("Desktop_0.kel");
        EXPECT_EQ(PassesUntilIdle(), 0);
        const std::string complaints = m_Complaints.Take();
        EXPECT_EQ(complaints.find("Exception"), std::string::npos) << complaints;
        m_Errors.clear();
        m_Window.reset();
    }
}

TEST_F(PaletteEditorJourneysTest, ClassesOfBreaksThatTheScriptWritesSplitAndMergeInPlace) {
    Start();
    // "wet" (1 to 3) of the breaks that the script writes out is split in two: both halves stand where it stood,
    // the second from 2, and dry keeps its values 0 and 0.5 on the map. Merged, they give wet back.
    const auto [map, editor, frame] = OpenMapAndPaletteEditor("Rain");
    ASSERT_TRUE(map && map->View());
    ASSERT_TRUE(editor);
    PaletteControl& palette = *editor->GetControl().GetPalette();
    QTest::mouseClick(frame, Qt::LeftButton, {}, palette.GetColumn(1)->CellRect(1).center());
    DrawAll();
    ChooseOnColumn(frame, editor, 1, {"Classes", "Split"});
    EXPECT_EQ(Texts(palette, palette.GetClassification()).join(' '), "0 1 2 3");
    EXPECT_EQ(Texts(palette, palette.GetLabelAttr()).join('|'), "dry|wet|wet|soaked");
    EXPECT_EQ(Texts(palette, palette.GetCountItem()).join(' '), "2 1 1 5");
    EXPECT_EQ(editor->GetControl().GetClassCountField()->GetValue(), 4);
    EXPECT_EQ(CellColor(map, 0).name(), QColor(255, 0, 0).name()) << "0 is dry";
    EXPECT_EQ(CellColor(map, 9).name(), QColor(0, 0, 255).name()) << "7 is soaked";

    // The two halves merged again: wet as it was.
    QTest::mouseClick(frame, Qt::LeftButton, {}, palette.GetColumn(1)->CellRect(1).center());
    QTest::keyClick(frame, Qt::Key_Down, Qt::ShiftModifier);
    DrawAll();
    ChooseOnColumn(frame, editor, 1, {"Classes", "Merge"});
    EXPECT_EQ(Texts(palette, palette.GetClassification()).join(' '), "0 1 3");
    EXPECT_EQ(Texts(palette, palette.GetLabelAttr()).join('|'), "dry|wet|soaked");
    EXPECT_EQ(Texts(palette, palette.GetCountItem()).join(' '), "2 2 5");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A label typed into the palette of a map's legend takes the main keyboard's minus and plus signs as the text
// they are; only the keypad's minus and plus zoom the map, also while a label is edited.
TEST_F(PaletteEditorJourneysTest, ALabelTypedInTheLegendTakesMinusAndPlusWhileTheKeypadZooms) {
    Start();
    KelControl* map = OpenMap("Rain");
    ASSERT_TRUE(map && map->View());
    LegendPaletteControl* palette = static_cast<LayerControl*>(LegendOf(map).GetEntry(0))->GetPalette();
    ASSERT_TRUE(palette && palette->GetLabelAttr());
    DataItemColumn* labels = nullptr;
    for (SizeT c = 0; c != palette->NrEntries(); ++c)
        if (palette->GetColumn(c)->GetActiveAttr() == palette->GetLabelAttr())
            labels = palette->GetColumn(c);
    ASSERT_TRUE(labels);
    ViewPort& port = PortOf(map);
    const WorldRect before = port.GetROI();
    const double height = before.second.first - before.first.first;

    QTest::mouseDClick(map, Qt::LeftButton, {}, labels->CellRect(0).center());
    DrawAll();
    ASSERT_EQ(EditedText(map), "dry");
    QTest::keyClick(map, Qt::Key_End);
    QTest::keyClicks(map, "-1+2");
    EXPECT_EQ(EditedText(map), "dry-1+2");
    QTest::keyClick(map, Qt::Key_Minus, Qt::KeypadModifier);
    DrawAll();
    EXPECT_NEAR(port.GetROI().second.first - port.GetROI().first.first, 2 * height, 1e-9) << "zoomed out";
    QTest::keyClick(map, Qt::Key_Return);
    DrawAll();
    EXPECT_EQ(std::string(labels->GetCellText(palette->GetRecordIndex(0)).c_str()), "dry-1+2");
    QTest::keyClick(map, Qt::Key_Plus, Qt::KeypadModifier);
    DrawAll();
    EXPECT_NEAR(port.GetROI().second.first - port.GetROI().first.first, height, 1e-9) << "zoomed in again";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Classes that a larger "#Classes" adds take the default colours of their numbers, on the map as in the editor,
// and the classes that were there keep theirs: the new ones were black, drawn on the map as if that were their
// colour, or had none at all, in the palette that the script writes out as in the one that the editor made.
TEST_F(PaletteEditorJourneysTest, ClassesThatALargerCountAddsTakeDefaultColours) {
    Start();
    const struct {
        const char* path;
        int classes;
        int before; ///< the classes that were there
        int cell;   ///< a cell of the field whose value lies in the last class
    } cases[] = {{"Depth", 9, 8, 9}, {"Rain", 6, 3, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto [map, editor, frame] = OpenMapAndPaletteEditor(c.path);
        ASSERT_TRUE(map && map->View());
        ASSERT_TRUE(editor);
        PaletteControl& palette = *editor->GetControl().GetPalette();
        const AbstrDataItem* colors = palette.GetPaletteAttr();
        ASSERT_TRUE(colors);
        auto colourOf = [&](int i) {
            PreparedDataReadLock lock(colors, true);
            return colors->GetRefObj()->GetValueAsUInt32(i);
        };
        std::vector<UInt32> kept;
        for (int i = 0; i != c.before; ++i)
            kept.push_back(colourOf(i));
        ASSERT_NO_FATAL_FAILURE(TypeClassCount(frame, editor, c.classes));
        ChooseOnColumn(frame, editor, 1, {QString("Classify ") + c.path, "Equal Interval"});
        ASSERT_EQ(int(palette.NrRows()), c.classes) << Failures();
        for (int i = 0; i != c.before; ++i)
            EXPECT_EQ(colourOf(i), kept[i]) << i;
        for (int i = c.before; i != c.classes; ++i)
            EXPECT_EQ(colourOf(i), STO_Bmp_GetDefaultColor(i)) << i;
        EXPECT_EQ(CellColor(map, c.cell).name(), StorageColor(c.classes - 1).name());
        const QImage& image = static_cast<DataView*>(frame->View())->GetImage();
        const QPoint first = palette.GetColumn(0)->CellRect(c.before).center();
        EXPECT_EQ(image.pixelColor(first * image.devicePixelRatio()).name(), StorageColor(c.before).name());
        ChooseMenu({"&Window", "C&lose All"});
        DrawAll();
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// clang-format off
const char* const GradesModel = R"kel(container peModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Field: Range = "[{0, 0}, {1, 10})", DialogData = "World";
  attribute<Float32> Depth (Field): [1, 2, 2, 2, 3, 5, 8, null, 13, 13], cdf = "Grades/Breaks";
  unit<UInt8> Grades: nrofrows = 3 {
    attribute<Float32> Breaks: DialogType = "Classification", [0, 3, 9];
    attribute<String> Label: DialogType = "Labels", ['low', 'mid', 'high'];
  }
}
)kel";
// clang-format on

// A map and its palette editor stored with their desktop, the editor's class table copied or not, whose class unit
// the script renamed since. The items that the desktop keeps for the editor, its palette and counts, still name the
// old unit. The map comes back with the classes of the renamed unit, its stored classes reported; the editor opens
// with each of its columns left out and told once, and no exception reaches the log. Saved, the desktop keeps the
// stored names, and opens the same again.
class RenamedClassUnitJourneysTest : public PaletteEditorJourneysTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RenamedClassUnitJourneysTest, AStoredEditorWhoseClassUnitWasRenamedOpensWithItsColumnsLeftOut) {
    const bool copied = GetParam();
    const std::string unit = copied ? "/GradesCopy0" : "/Grades";
    Start(GradesModel);
    JourneyTestBase::NewDesktop("Work");
    QApplication::setActiveWindow(m_Window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_Window.get()));
    const auto [map, editor, frame] = OpenMapAndPaletteEditor("Depth");
    ASSERT_TRUE(editor) << Failures();
    if (copied) {
        ChooseInNextPopup({"Copy Table Grades"});
        RightClick(frame, editor->GetControl().GetPalette()->GetColumn(0)->CellRect(0).center());
        DrawAll();
        ASSERT_TRUE(Item("GradesCopy0")) << Failures();
    }
    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    ASSERT_TRUE(m_Errors.isEmpty()) << Failures();
    m_Window.reset();
    m_Complaints.Take();

    std::string renamed = GradesModel;
    for (std::size_t at; (at = renamed.find("Grades")) != std::string::npos;)
        renamed.replace(at, 6, "Levels");
    const std::string editorColumns =
        "The stored column /DesktopRoot/Desktops/Desktop_0/EditPaletteView0/DataItemColumn";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "opened again after the save" : "opened as renamed");
        Start(renamed.c_str());
        OpenDesktop("Work");
        ASSERT_EQ(Windows().size(), 2u) << Failures();
        for (const QString& e : m_Errors) {
            EXPECT_TRUE(e.startsWith("The stored ") && e.contains(" is left out: ")) << e.toStdString();
            EXPECT_FALSE(e.contains("# Context")) << e.toStdString();
        }
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m_Errors.filter(QString::fromStdString(editorColumns + std::to_string(c) + " ")).size(), 1)
                << c << ": " << Failures();
        EXPECT_EQ(m_Errors
                      .filter("/View_0/ViewPort/Contents/GridLayer0/BrushColor/ClassBreaks is left out: "
                              "the configuration has no data item " +
                              QString::fromStdString(unit) + "/Breaks")
                      .size(),
                  1)
            << Failures();
        // The map shows the renamed unit's classes: its layer does not fail on what the desktop kept for the old one.
        KelControl* shown = qobject_cast<KelControl*>(Windows().front()->Frame());
        ASSERT_TRUE(shown && shown->View());
        const GraphicLayer* layer = PortOf(shown).GetLayerSet().GetLayer(0);
        ASSERT_TRUE(layer);
        EXPECT_TRUE(layer->FailReason().isEmpty()) << layer->FailReason().toStdString();
        const AbstrDataItem* breaks =
            layer->GetActiveTheme() ? layer->GetActiveTheme()->GetClassificationItems().breaks : nullptr;
        EXPECT_EQ(breaks, Item("Levels/Breaks"));
        EXPECT_NE(CellColor(shown, 0).name(), CellColor(shown, 9).name()) << "1 and 13 are in other classes";

        ChooseMenu({"&File", "Save Desktop to &File"});
        DrawAll();
        const std::string saved = FileText("Desktop_0.kel");
        EXPECT_NE(saved.find("DialogData = \"" + unit + "/Label\""), std::string::npos) << saved;
        EXPECT_NE(saved.find("DialogData = \"" + unit + "/Breaks\""), std::string::npos) << saved;
        EXPECT_EQ(PassesUntilIdle(), 0);
        const std::string complaints = m_Complaints.Take();
        EXPECT_EQ(complaints.find("Exception"), std::string::npos) << complaints;
        m_Errors.clear();
        m_Window.reset();
    }
}

// A table stored with its desktop whose column shows its values in colours that the desktop keeps over a unit that
// the script renamed since. The column comes back without the colours, and the user is told; saved, the desktop
// keeps the stored colours' name, so that they come back once the model has the unit again.
TEST_F(PaletteEditorJourneysTest, AStoredColumnsColoursOverAUnitThatIsGoneAreLeftOutAndKept) {
    Start(GradesModel);
    JourneyTestBase::NewDesktop("Work");
    QApplication::setActiveWindow(m_Window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_Window.get()));
    ASSERT_TRUE(OpenTableOf("Depth")) << Failures();
    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    ASSERT_TRUE(m_Errors.isEmpty()) << Failures();
    m_Window.reset();
    std::filesystem::path file;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Folder.Path()))
        if (entry.path().filename() == "Desktop_0.kel")
            file = entry.path();
    ASSERT_FALSE(file.empty());
    // Colours of the column's cells that the desktop keeps, over the class unit.
    std::string text = FileText("Desktop_0.kel");
    const std::string column = "container DataItemColumn1\n\t\t\t{";
    ASSERT_NE(text.find(column), std::string::npos) << text;
    const std::string tint = "/DesktopRoot/Desktops/Desktop_0/ViewData/Grades/Tint";
    text.insert(text.find(column) + column.size(),
                "\n\t\t\tcontainer LabelColor { container ThemeAttr: DialogData = \"" + tint + "\"; }");
    const std::string viewData = "\n\tcontainer ViewData\n\t{";
    ASSERT_NE(text.find(viewData), std::string::npos) << text;
    text.insert(text.find(viewData) + viewData.size(),
                "\n\t\tcontainer Grades { attribute<UInt32> Tint (/Grades): [255, 65280, 16711680]; }");
    std::ofstream(file) << text;

    std::string renamed = GradesModel;
    for (std::size_t at; (at = renamed.find("Grades")) != std::string::npos;)
        renamed.replace(at, 6, "Levels");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "opened again after the save" : "opened as renamed");
        Start(renamed.c_str());
        OpenDesktop("Work");
        ASSERT_EQ(Windows().size(), 1u) << Failures();
        KelControl* table = qobject_cast<KelControl*>(Windows().front()->Frame());
        ASSERT_TRUE(table && table->View()) << Failures();
        const DataItemColumn* depth = ColumnNamed(table, "Depth");
        ASSERT_TRUE(depth) << Failures();
        EXPECT_FALSE(depth->Themes()[AspectNr::LabelColor]);
        ASSERT_EQ(m_Errors.size(), 1) << Failures();
        EXPECT_TRUE(m_Errors.front().startsWith("The stored theme /DesktopRoot/Desktops/Desktop_0/View_0/"
                                                "Contents/DataItemColumn1/LabelColor is left out: "))
            << Failures();
        EXPECT_TRUE(m_Errors.front().contains("Cannot find Domain unit /Grades")) << Failures();
        ChooseMenu({"&File", "Save Desktop to &File"});
        DrawAll();
        EXPECT_NE(FileText("Desktop_0.kel").find("DialogData = \"" + tint + "\""), std::string::npos)
            << FileText("Desktop_0.kel");
        EXPECT_EQ(PassesUntilIdle(), 0);
        const std::string complaints = m_Complaints.Take();
        EXPECT_EQ(complaints.find("Exception"), std::string::npos) << complaints;
        m_Errors.clear();
        m_Window.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(CopiedOrNot, RenamedClassUnitJourneysTest, ::testing::Bool());

} // namespace
} // namespace kel::test
