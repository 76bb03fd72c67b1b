// The palette editor driven through the exported functions with real Qt events.
#include "TableTestSupport.h"

#include "tree/items/notify/StateChange.h"
#include "viewer/layers/GraphicLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/scene/ScrollPort.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/themes/Palette.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

namespace kel::test {
namespace {

/// The host's side of a window request: a widget that passes its events to the view.
struct WindowHost {
    // Notify is registered as a bare function pointer without an object of its own, so what it
    // needs is static. SetUp points hosts at the fixture's list before it registers Notify, which
    // uses the pointer without a null check.
    static inline std::vector<std::unique_ptr<HostWidget>>* hosts = nullptr;
    // Keeps the caption of the last request that was granted; a refused one returns before this is
    // written.
    static inline std::string caption;
    // While set, Notify leaves the request's window as it came, which is how the host declines.
    // SetUp clears it, so a test that sets it does not affect the next one.
    static inline bool refuse = false;
    // The create call returns the classification item, not the view, so this is how the tests get
    // at the view. They set it to null before opening, or an earlier view could be taken for the
    // new one.
    static inline KEL_DataView* lastView = nullptr;
    static void Notify(ClientHandle, const TreeItem* item, NotificationCode code) {
        // The code has to be checked before the cast below: only for a window request does the
        // item pointer stand for a KEL_ViewRequest.
        if (code != NC_RequestWindow || refuse)
            return;
        auto* request = reinterpret_cast<KEL_ViewRequest*>(const_cast<TreeItem*>(item));
        caption = request->caption;
        lastView = request->view;
        // The list owns the host widget and the request gets a bare pointer to it, so the list
        // must outlive the use of the window.
        hosts->push_back(std::make_unique<HostWidget>(request->view, QSize(500, 360)));
        request->window = hosts->back().get();
    }
};

// Makes WindowHost the window provider for the length of each test and adds helpers that drive an
// editor through clicks, keys and menus. The helpers that return an editor return null if none
// opened, so a test asserts the result before it goes on.
class PaletteEditorTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        WindowHost::hosts = &m_Hosts;
        WindowHost::refuse = false;
        // Comes after the two assignments, because from here on a window request can reach Notify.
        RegisterStateChangeNotification(&WindowHost::Notify, 0);
    }
    void TearDown() override {
        // Released before the base class tears down, so that nothing done there can still reach
        // Notify. The arguments are those of the registration.
        ReleaseStateChangeNotification(&WindowHost::Notify, 0);
        TableTest::TearDown();
    }
    /// Opens an editor; the view is destroyed with the test.
    EditPaletteView* Open(const TreeItem* classItem, const TreeItem* themeItem) {
        WindowHost::lastView = nullptr;
        // A null classItem asks for a classification made for the theme. The return value is the
        // item being edited, which the check below compares with what the palette of the new view
        // holds.
        const KEL_DataItem* edited = VWR_EditPaletteView_Create(m_Root.get(), classItem, themeItem);
        EXPECT_TRUE(edited);
        // The view is taken only if the call returned an item; after a failed call the result is
        // null, even if a window had been requested on the way.
        auto* made = static_cast<EditPaletteView*>(edited ? WindowHost::lastView : nullptr);
        if (made) {
            EXPECT_EQ(made->GetControl().GetPalette()->GetClassification(), edited);
        }
        if (made) {
            m_Views.push_back(made);
            // The host gets its resize event directly, with the size that Notify gave it, so that
            // the view is laid out before it is drawn and before cell positions are asked for.
            QResizeEvent resize(QSize(500, 360), QSize());
            Host(made)->event(&resize);
            DrawAll(made);
        }
        return made;
    }
    /// A theme attribute with values 1 .. 20 and 100.
    AbstrDataItem* Theme() {
        // Element i holds i + 1 for i from 0 to 19, and element 20 holds 100. The one far value
        // makes the results of the methods easy to tell apart, and several tests rely on element
        // 20 being the maximum.
        std::vector<Float64> values;
        for (int i = 1; i <= 20; ++i)
            values.push_back(i);
        values.push_back(100);
        return Attr<Float64>("vwrPalTheme", Domain("vwrPalThemeDomain", values.size()), values);
    }
    // Dereferences without a check: the view must be one that opened and has a palette.
    static PaletteControl& PaletteOf(EditPaletteView* view) { return *view->GetControl().GetPalette(); }
    // The centre of a cell as a point to click. Column numbers depend on what the editor shows:
    // without a colour or symbol column the labels are column 0 and the breaks column 1; with one,
    // each moves up by one.
    static QPoint Cell(EditPaletteView* view, SizeT column, UInt32 row) {
        return PaletteOf(view).GetColumn(column)->CellRect(row).center();
    }
    // Fills in the field the way a user would. The double click starts editing, Shift+Home selects
    // what stands before the cursor so that typing replaces it, and Return commits. Callers then
    // choose a method from the menu to apply the number.
    void SetClassCount(EditPaletteView* view, const char* text) {
        const QPoint field = view->GetControl().GetClassCountField()->GetAbsDeviceRect().center();
        DoubleClick(view, field);
        Key(view, Qt::Key_Home, Qt::ShiftModifier);
        Type(view, text);
        Key(view, Qt::Key_Return);
    }
    /// A map of the theme's values on squares in a row, in a new context under the root.
    KEL_DataView* ClassifiedMap(AbstrDataItem* theme) {
        // Square i starts at (90, 2i) and has sides of 1.5, which leaves a gap of 0.5 to the next.
        // The square of element 20 therefore starts at (90, 40) and has its centre at (90.75,
        // 40.75), the point that the legend test looks up in the picture.
        std::vector<DPolygon> squares;
        for (SizeT i = 0; i < theme->GetAbstrDomainUnit()->GetCount(); ++i)
            squares.push_back(Square(90, 2 * double(i), 1.5));
        // The geometry gets the theme's own domain, so that each value belongs to one square and
        // the theme can be added to the map below.
        Mapped(Polygons("vwrPalGeometry", theme->GetAbstrDomainUnit(), squares));
        KEL_DataView* map = MapView();
        EXPECT_TRUE(VWR_DataView_AddItem(map, theme));
        DrawAll(map);
        return map;
    }
    static LayerControl& LegendEntryOf(KEL_DataView* map) {
        // The first legend entry belongs to the one layer that ClassifiedMap makes. The casts are
        // unchecked, so the view must be a map that has a layer.
        return static_cast<LayerControl&>(*static_cast<GraphDataView*>(map)->GetMapControl().GetLegend().GetEntry(0));
    }
    /// The editor that "&Edit Palette" of the map's first legend entry opens; destroyed with the test.
    EditPaletteView* EditFromLegend(KEL_DataView* map) {
        // Cleared so that a menu choice that opens no window gives null instead of the editor
        // opened before.
        WindowHost::lastView = nullptr;
        EXPECT_TRUE(ChooseFromMenu(map, VisibleArea(*LegendEntryOf(map).GetEntry(0)).center(), "&Edit Palette"));
        auto* editor = static_cast<EditPaletteView*>(WindowHost::lastView);
        if (editor) {
            m_Views.push_back(editor);
            DrawAll(editor);
        }
        return editor;
    }
    // The labels in the order of the class elements, copied out, so that they stay valid when a
    // later command rewrites the attribute.
    static std::vector<std::string> Labels(EditPaletteView* view) {
        std::vector<std::string> labels;
        for (const SharedStr& s : Values<SharedStr>(PaletteOf(view).GetLabelAttr()))
            labels.push_back(s.c_str());
        return labels;
    }
};

// With no classification given, the editor has to make one: unit, breaks, labels and counts. The
// theme has 21 values, so the class count is min(21, 8) = 8.
TEST_F(PaletteEditorTest, AnAttributeGetsADefaultClassificationWithLabelsBreaksAndCounts) {
    AbstrDataItem* theme = Theme();
    EditPaletteView* view = Open(nullptr, theme);
    ASSERT_TRUE(view);
    EXPECT_EQ(WindowHost::caption, "PaletteEditor for vwrPalTheme");
    EXPECT_TRUE(m_Root->GetSubTreeItemByID(TokenID("EditPaletteView0")));
    PaletteControl& palette = PaletteOf(view);
    ASSERT_TRUE(palette.GetClassification());
    EXPECT_EQ(palette.GetClassUnit()->GetCount(), 8u) << "min(defined values, 8)";
    ASSERT_EQ(palette.NrEntries(), 3u) << "labels, breaks and counts";
    // There is no colour column here, so the order is labels, breaks, counts, and column 1 holds
    // the breaks.
    EXPECT_EQ(palette.GetColumn(1)->GetActiveAttr(), palette.GetClassification());
    ASSERT_TRUE(palette.GetCountItem());
    const std::vector<UInt32> counts = Values<UInt32>(palette.GetCountItem());
    // The counts must add up to the 21 elements of the theme. A value left out below the first
    // break, or counted in two classes, would change the sum.
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0u), 21u) << "every value in one class";
    EXPECT_EQ(view->GetControl().GetClassCountField()->GetValue(), 8);
    EXPECT_EQ(palette.GetColumn(0)->OuterHeight(), c_TextSizeRowHeights[0]) << "rows of the small text size";

    // A second editor under the same container gets the next name.
    ASSERT_TRUE(Open(nullptr, theme));
    EXPECT_TRUE(m_Root->GetSubTreeItemByID(TokenID("EditPaletteView1")));
}

// The theme's values unit is the class unit itself, so each value already is a class number and
// needs no breaks to be placed. The values {0, 1, 1, 2, 2, 2} give the counts 1, 2 and 3.
TEST_F(PaletteEditorTest, ThemeValuesThatAreClassNumbersAreCountedWithoutBreaks) {
    AbstrUnit* classes = Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrPalNumberClasses"));
    static_cast<Unit<UInt8>*>(classes)->SetCount(3);
    AbstrDataItem* theme =
        Attr<UInt8>("vwrPalClassNumbers", Domain("vwrPalClassNumbersDomain", 6), {0, 1, 1, 2, 2, 2}, classes);
    // Breaks of other values than the theme's: they do not classify it.
    AbstrDataItem* breaks = Attr<Float64>("vwrPalOtherBreaks", classes, {0, 10, 20});
    EditPaletteView* view = Open(breaks, theme);
    ASSERT_TRUE(view);
    PaletteControl& palette = PaletteOf(view);
    ASSERT_EQ(palette.NrEntries(), 2u) << "labels and counts; no breaks";
    ASSERT_TRUE(palette.GetCountItem());
    EXPECT_EQ(palette.GetColumn(1)->GetActiveAttr(), palette.GetCountItem());
    // Searching backwards from position 0 can match only at the start of the text, so a result of
    // 0 means that the rule begins with "pcount(".
    EXPECT_EQ(std::string(palette.GetCountItem()->GetCalcRuleText().c_str()).rfind("pcount(", 0), 0u);
    EXPECT_EQ(Values<UInt32>(palette.GetCountItem()), (std::vector<UInt32>{1, 2, 3}));
}

TEST_F(PaletteEditorTest, ThemeValuesThatAreGridCellsAreCountedPerCell) {
    // A theme whose values are the cells of a small grid: the cells are the classes, and "pcount" counts them.
    const AbstrUnit* cells = GridUnit("vwrPalCells", 2, 2);
    AbstrDataItem* theme =
        Attr<SPoint>("vwrPalCellValues", Domain("vwrPalCellValuesDomain", 6),
                     {SPoint(0, 0), SPoint(0, 1), SPoint(0, 1), SPoint(1, 1), SPoint(1, 1), SPoint(1, 1)}, cells);
    AbstrDataItem* breaks = Attr<Float64>("vwrPalCellBreaks", cells, {0, 10, 20, 30});
    EditPaletteView* view = Open(breaks, theme);
    ASSERT_TRUE(view);
    PaletteControl& palette = PaletteOf(view);
    ASSERT_TRUE(palette.GetCountItem()) << "a grid of 4 cells numbers its classes";
    EXPECT_EQ(palette.GetColumn(palette.NrEntries() - 1)->GetActiveAttr(), palette.GetCountItem());
    // The counts follow the cells row by row: (0,0), (0,1), (1,0), (1,1). The theme has one, two,
    // no and three values there, so a cell without values still gets its place, with a zero.
    EXPECT_EQ(Values<UInt32>(palette.GetCountItem()), (std::vector<UInt32>{1, 2, 0, 3}));
    EXPECT_FALSE(palette.GetCountItem()->IsFailed());

    // Classes of 32-bit points or of 64-bit numbers are no partitions that can be counted: no count column that
    // could only fail.
    AbstrUnit* wide = Unit<UInt64>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrPalWideClasses"));
    // The range from 0 up to 3 has the elements 0, 1 and 2, matching the three breaks and the
    // three theme values. Only the width of the value type differs from the cases that are
    // counted.
    static_cast<Unit<UInt64>*>(wide)->SetRange(Range<UInt64>(0, 3));
    AbstrDataItem* wideTheme = Attr<UInt64>("vwrPalWideValues", Domain("vwrPalWideValuesDomain", 3), {0, 1, 2}, wide);
    EditPaletteView* wideView = Open(Attr<Float64>("vwrPalWideBreaks", wide, {0, 10, 20}), wideTheme);
    ASSERT_TRUE(wideView);
    EXPECT_FALSE(PaletteOf(wideView).GetCountItem());
}

TEST_F(PaletteEditorTest, TheClassCountFieldTakesOnlyNumbers) {
    EditPaletteView* view = Open(nullptr, Theme());
    NumericEditControl& field = *view->GetControl().GetClassCountField();
    // The count runs on, so the check compares with the value before typing instead of with zero.
    const UInt32 beeps = BeepCount();
    // Of the five characters the 1, the e and the last 1 are accepted, which leaves "1e1", and
    // that reads as 10. The field then shows the number and not the text typed.
    SetClassCount(view, "1e,x1");
    EXPECT_EQ(BeepCount(), beeps + 2) << "the comma and the x are refused";
    EXPECT_EQ(field.GetValue(), 10);
    EXPECT_EQ(std::string(field.GetText()), "10");
    // Text set directly does not go through the keys. A fraction is shown as given, and a text
    // that is no number becomes "null".
    field.SetOrgText(0, SharedStr("3.9"));
    EXPECT_EQ(std::string(field.GetText()), "3.9");
    field.SetOrgText(0, SharedStr("many"));
    EXPECT_EQ(std::string(field.GetText()), "null");
}

TEST_F(PaletteEditorTest, EachMethodRewritesBreaksCountAndLabels) {
    EditPaletteView* view = Open(nullptr, Theme());
    PaletteControl& palette = PaletteOf(view);
    SetClassCount(view, "5");
    ASSERT_TRUE(ChooseFromMenu(view, Cell(view, 0, 0), "Equal Interval"));
    EXPECT_TRUE(Offered("Classify vwrPalTheme"));
    // With n classes the breaks run from the minimum to the maximum in n - 1 steps. Here the step
    // is (100 - 1) / 4 = 24.75, so the last class starts at the maximum itself and its label is
    // open at the top.
    EXPECT_EQ(Values<Float64>(palette.GetClassification()), (std::vector<Float64>{1, 25.75, 50.5, 75.25, 100}));
    EXPECT_EQ(Labels(view)[0], "1 ... 25.75");
    EXPECT_EQ(Labels(view)[4], ">= 100");
    EXPECT_EQ(palette.NrRows(), 5u);

    ASSERT_TRUE(ChooseFromMenu(view, Cell(view, 0, 0), "Equal Counts"));
    EXPECT_EQ(palette.GetClassUnit()->GetCount(), 5u);
    // The vector holds the break values of the equal-counts classes, not numbers of elements. The
    // checks ask that they start at the minimum and do not descend.
    const std::vector<Float64> counts = Values<Float64>(palette.GetClassification());
    EXPECT_EQ(counts.front(), 1);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));

    SetClassCount(view, "4");
    ASSERT_TRUE(ChooseFromMenu(view, Cell(view, 0, 0), "Logarithminc Intervals"));
    EXPECT_EQ(Values<Float64>(palette.GetClassification()).front(), 1);
    // The unit's count is compared with the number of breaks and not with the 4 asked for: what
    // matters here is that unit and attribute agree in length.
    EXPECT_EQ(palette.GetClassUnit()->GetCount(), Values<Float64>(palette.GetClassification()).size());

    // Colour attributes of the class unit get the default colours; one that went away is passed over.
    auto colorItem = [&](const char* name) {
        // The palette gives out its class unit as const, while an item can be created only below a
        // non-const parent, hence the cast.
        AbstrDataItem* item = CreateDataItem(const_cast<AbstrUnit*>(palette.GetClassUnit()), TokenID(name),
                                             palette.GetClassUnit(), Unit<UInt32>::GetStaticClass()->CreateDefault());
        // The "DialogType" property is what marks an attribute as colours for the editor; its
        // values unit alone would not say so.
        TreeItem::GetStaticClass()->FindPropDef(TokenID("DialogType"))->SetValueAsCharArray(item, "BrushColor");
        return item;
    };
    AbstrDataItem* colors = colorItem("vwrPalFilled");
    // Nothing else holds this item, so it is gone at once, but its place in the unit's list of
    // data items stays as a null pointer.
    colorItem("vwrPalGone")->EnableAutoDelete();
    // Makes sure that the null entry is really there. Without it the next command would not show
    // that the editor skips such entries when it hands out default colours.
    bool gap = false;
    for (SizeT i = 0; i < palette.GetClassUnit()->GetNrDataItemsOut(); ++i)
        gap = gap || !palette.GetClassUnit()->GetDataItemOut(i);
    EXPECT_TRUE(gap) << "the released item left an empty place";
    // This method takes its count from the data: the 21 values are all different, so there are 21
    // classes although the field says 4. The field must then follow the result.
    ASSERT_TRUE(ChooseFromMenu(view, Cell(view, 0, 0), "Unique Values"));
    EXPECT_EQ(palette.GetClassUnit()->GetCount(), 21u);
    EXPECT_EQ(Values<UInt32>(colors)[3], GetDefaultColor(3));
    EXPECT_EQ(Labels(view)[20], "100") << "the labels are the values";
    EXPECT_EQ(view->GetControl().GetClassCountField()->GetValue(), 21);
    DrawAll(view);
    SavePicture(view, "palette-editor");
}

// Two equal-interval classes have just the minimum and the maximum as breaks, so the result shows
// directly which values were read. A minimum and maximum kept from the first run would give {1,
// 100} again.
TEST_F(PaletteEditorTest, NewValuesOfTheThemeAttributeAreCountedAnew) {
    AbstrDataItem* theme = Theme();
    EditPaletteView* view = Open(nullptr, theme);
    SetClassCount(view, "2");
    ASSERT_TRUE(ChooseFromMenu(view, Cell(view, 0, 0), "Equal Interval"));
    EXPECT_EQ(Values<Float64>(PaletteOf(view).GetClassification()), (std::vector<Float64>{1, 100}));
    {
        // An update keeps the values that are not written: one element changes, and the minimum
        // stays 1. The block ends the lock before the menu command reads the theme.
        DataWriteLock lock(theme, DwlType::UpdatePrimaryData);
        lock->SetValueAsFloat64(20, 1000);
        lock.Commit();
    }
    ASSERT_TRUE(ChooseFromMenu(view, Cell(view, 0, 0), "Equal Interval"));
    EXPECT_EQ(Values<Float64>(PaletteOf(view).GetClassification()), (std::vector<Float64>{1, 1000}));
}

TEST_F(PaletteEditorTest, AClassCountBelowOneIsRefusedBeforeAnythingChanges) {
    EditPaletteView* view = Open(nullptr, Theme());
    PaletteControl& palette = PaletteOf(view);
    const std::vector<Float64> before = Values<Float64>(palette.GetClassification());
    // Each text is tried with the three methods that use the field. The count of 8 and the breaks
    // must stay as they were, so the refusal has to come before the unit is resized.
    for (const char* asked : {"0", "-3", "null"}) {
        SetClassCount(view, asked);
        ReportedErrors errors;
        for (const char* method : {"Equal Counts", "Equal Interval", "Logarithminc Intervals"})
            ChooseFromMenu(view, Cell(view, 0, 0), method);
        EXPECT_EQ(palette.GetClassUnit()->GetCount(), 8u) << asked;
        EXPECT_EQ(Values<Float64>(palette.GetClassification()), before) << asked;
        // The refusal must not mark the classification as failed either, or the editor could not
        // go on with it.
        EXPECT_FALSE(palette.GetClassification()->IsFailed());
    }
    // More classes than the UInt8 class unit holds.
    SetClassCount(view, "300");
    {
        ReportedErrors errors;
        ASSERT_TRUE(ChooseFromMenu(view, Cell(view, 0, 0), "Equal Interval"));
        EXPECT_EQ(palette.GetClassUnit()->GetCount(), 8u);
    }
}

TEST_F(PaletteEditorTest, SplitAndMergeChangeTheClassesAtTheSelectedRows) {
    AbstrUnit* classes = Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrPalClasses"));
    static_cast<Unit<UInt8>*>(classes)->SetCount(3);
    AbstrDataItem* theme = Theme();
    // The breaks take the theme's values unit, which is what lets them classify the theme. The
    // editor then shows them as a column.
    AbstrDataItem* breaks = Attr<Float64>("vwrPalBreaks", classes, {0, 10, 20}, theme->GetAbstrValuesUnit());
    AbstrDataItem* colors =
        CreateDataItem(classes, TokenID("vwrPalColors"), classes, Unit<UInt32>::GetStaticClass()->CreateDefault());
    {
        // The attribute has no data yet, so the lock asks for new data and each of the three
        // elements is written. The low byte of a colour is red: 0x0000FF is checked as Qt::red
        // below.
        DataWriteLock lock(colors, DwlType::NewPrimaryData);
        for (UInt32 i = 0; i < 3; ++i)
            lock->SetValueAsUInt32(i, std::vector<UInt32>{0x0000FF, 0x00FF00, 0xFF0000}[i]);
        lock.Commit();
    }
    TreeItem::GetStaticClass()->FindPropDef(TokenID("DialogType"))->SetValueAsCharArray(colors, "BrushColor");
    EditPaletteView* view = Open(breaks, theme);
    PaletteControl& palette = PaletteOf(view);
    ASSERT_EQ(palette.NrEntries(), 4u) << "colours, labels, breaks, counts";
    EXPECT_EQ(palette.GetColumn(0)->Themes()[AspectNr::LabelColor], colors);
    DrawAll(view);
    SavePicture(view, "palette-editor-colours");
    EXPECT_EQ(Pixel(view, Cell(view, 0, 0).x(), Cell(view, 0, 0).y()), QColor(Qt::red));

    // Colours: picked, made transparent, and ramped between two rows.
    Click(view, Cell(view, 0, 1));
    // The chooser stands in for the dialog, and returning true accepts the colour. It is set for
    // the whole class and not for one view, so it is taken off again after use; the test with the
    // real dialog depends on that.
    DataItemColumn::SetColorChooser([](UInt32& c) {
        c = 0x123456;
        return true;
    });
    ASSERT_TRUE(ChooseFromMenu(view, Cell(view, 0, 1), "Select from Palette"));
    DataItemColumn::SetColorChooser(nullptr);
    EXPECT_EQ(Values<UInt32>(colors)[1], 0x123456u);
    ASSERT_TRUE(ChooseFromMenu(view, Cell(view, 0, 1), "Set to transparant"));
    EXPECT_EQ(Values<UInt32>(colors)[1], 0xFFFFFFFFu);
    // The click selects row 0, and each Shift+Down adds a row, so rows 0 to 2 are selected for the
    // ramp.
    Click(view, Cell(view, 0, 0));
    Key(view, Qt::Key_Down, Qt::ShiftModifier);
    Key(view, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_TRUE(ChooseFromMenu(view, Cell(view, 0, 1), "Ramp Colors"));
    // The end rows keep their colours and the middle one is interpolated per channel: halfway
    // between 0xFF and 0 is 127, or 0x7F, for red and for blue, which gives 0x7F007F.
    EXPECT_EQ(Values<UInt32>(colors), (std::vector<UInt32>{0x0000FF, 0x7F007F, 0xFF0000}));
    {
        // Row 1 becomes green again, so that the split and the merge that follow can be checked by
        // three clearly different colours.
        DataWriteLock lock(colors, DwlType::UpdatePrimaryData);
        lock->SetValueAsUInt32(1, 0x00FF00);
        lock.Commit();
    }

    // Row 1 runs from 10 to 20, so the split puts a break at 15 behind it. The colours must grow
    // along with the unit, or they would be shorter than their domain.
    Click(view, Cell(view, 2, 1));
    ASSERT_TRUE(ChooseFromMenu(view, Cell(view, 2, 1), "Split"));
    EXPECT_EQ(classes->GetCount(), 4u);
    EXPECT_EQ(Values<Float64>(breaks), (std::vector<Float64>{0, 10, 15, 20})) << "split in the middle of row 1";
    EXPECT_EQ(Values<UInt32>(colors)[1], 0x00FF00u) << "the attributes of the class unit split along";
    EXPECT_EQ(view->GetControl().GetClassCountField()->GetValue(), 4);

    Click(view, Cell(view, 2, 1));
    // Selects rows 1 and 2, with the breaks 10 and 15. The merge keeps the lower break and takes
    // out the other, so {0, 10, 15, 20} goes back to {0, 10, 20}, and the last class keeps its
    // blue.
    Key(view, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_TRUE(ChooseFromMenu(view, Cell(view, 2, 1), "Merge"));
    EXPECT_EQ(Values<Float64>(breaks), (std::vector<Float64>{0, 10, 20}));
    EXPECT_EQ(Values<UInt32>(colors).size(), 3u);
    EXPECT_EQ(Values<UInt32>(colors)[2], 0xFF0000u);

    // Not in a table shown in reverse order: a row is no element there.
    ReportedErrors errors;
    // Without an attribute the order is only turned round. IsSorted stays false, as the next check
    // shows, so a guard on IsSorted alone would let the split through and take the wrong class.
    PaletteOf(view).SortOnAttr(nullptr, true);
    ASSERT_FALSE(PaletteOf(view).IsSorted());
    Click(view, Cell(view, 2, 0));
    // Emptied so that the text checked below can come only from the split.
    ReportedErrors::last.clear();
    ChooseFromMenu(view, Cell(view, 2, 0), "Split");
    EXPECT_EQ(classes->GetCount(), 3u);
    EXPECT_NE(ReportedErrors::last.find("sorted"), std::string::npos) << ReportedErrors::last;
}

TEST_F(PaletteEditorTest, ViewsGoOnDrawingWhileTheColourDialogIsOpen) {
    AbstrUnit* classes = Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrPalDialogClasses"));
    static_cast<Unit<UInt8>*>(classes)->SetCount(3);
    AbstrDataItem* theme = Theme();
    AbstrDataItem* breaks = Attr<Float64>("vwrPalDialogBreaks", classes, {0, 10, 20}, theme->GetAbstrValuesUnit());
    AbstrDataItem* colors = CreateDataItem(classes, TokenID("vwrPalDialogColors"), classes,
                                           Unit<UInt32>::GetStaticClass()->CreateDefault());
    {
        DataWriteLock lock(colors, DwlType::NewPrimaryData);
        for (UInt32 i = 0; i < 3; ++i)
            lock->SetValueAsUInt32(i, 0x00FF00);
        lock.Commit();
    }
    TreeItem::GetStaticClass()->FindPropDef(TokenID("DialogType"))->SetValueAsCharArray(colors, "BrushColor");
    EditPaletteView* view = Open(breaks, theme);
    ASSERT_TRUE(view);
    // The cell of the last break, which changes from 20 to 99 while the dialog is open. Only this
    // part of the picture is compared, so that changes elsewhere do not count.
    const QRect cell = PaletteOf(view).GetColumn(2)->CellRect(2);
    const QImage before = view->GetImage().copy(cell);
    Click(view, Cell(view, 0, 1));
    // While the dialog is open its loop runs: a break changes, and after two ticks of the viewer's timer the
    // editor shows it; then the dialog is cancelled.
    QImage during;
    // The two timers capture locals by reference and have to fire before the test returns. They
    // run from the loop that is active while ChooseFromMenu is still busy; if no loop ran, the
    // picture would stay null and the assertion below would stop the test.
    QTimer::singleShot(0, [&] {
        DataWriteLock lock(breaks, DwlType::UpdatePrimaryData);
        lock->SetValueAsFloat64(2, 99);
        lock.Commit();
    });
    QTimer::singleShot(700, [&] {
        during = view->GetImage().copy(cell);
        // Closing the dialog counts as cancelling. It also ends the loop, without which
        // ChooseFromMenu would not return.
        if (QWidget* dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    ASSERT_TRUE(ChooseFromMenu(view, Cell(view, 0, 1), "Select from Palette"));
    EXPECT_EQ(Values<UInt32>(colors)[1], 0x00FF00u) << "cancelled";
    ASSERT_FALSE(during.isNull()) << "the dialog ran its own loop";
    EXPECT_TRUE(during != before) << "drawn anew during the dialog";
}

TEST_F(PaletteEditorTest, TheLegendFormKeepsItsClassesInOrder) {
    AbstrUnit* classes = Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrPalLegendClasses"));
    static_cast<Unit<UInt8>*>(classes)->SetCount(2);
    AbstrDataItem* breaks = Attr<Float64>("vwrPalLegendBreaks", classes, {0, 10});
    AbstrDataItem* colors = Attr<UInt32>("vwrPalLegendColors", classes, {0x0000FF, 0x00FF00});
    AbstrDataItem* labels = Attr<SharedStr>("vwrPalLegendLabels", classes, {SharedStr("low"), SharedStr("high")});
    KEL_DataView* view = TableView({300, 200});
    // This form gets its items directly and has no theme, so there is nothing to count and no
    // count column.
    auto legend = std::make_unique<PaletteControl>(
        nullptr, LegendSource{.classification = breaks, .palette = colors, .labels = labels});
    // Taken before the pointer is moved. The move passes on ownership but leaves the object where
    // it is, so the reference stays valid while the view owns the control.
    PaletteControl& palette = *legend;
    static_cast<TableDataView*>(view)->GetViewControl().SetTableControl(std::move(legend));
    DrawAll(view);
    EXPECT_TRUE(palette.IsUnsortable());
    ASSERT_EQ(palette.NrEntries(), 3u) << "colours, labels, breaks; no counts";
    EXPECT_EQ(palette.GetColumn(0)->Themes()[AspectNr::LabelColor], colors);
    EXPECT_EQ(palette.GetColumn(1)->GetActiveAttr(), labels);
    // The empty caption chooses nothing; the menu is opened to record the captions it offers,
    // which the next two lines ask for.
    ChooseFromMenu(view, palette.GetColumn(1)->CellRect(0).center(), "");
    EXPECT_FALSE(Offered("Sort on vwrPalLegendLabels"));
    EXPECT_TRUE(Offered("&Copy vwrPalLegendLabels"));
    const QPoint cell = palette.GetColumn(0)->CellRect(1).center();
    EXPECT_EQ(Pixel(view, cell.x() + 5, cell.y() + 5), QColor(Qt::green));
}

TEST_F(PaletteEditorTest, TheEditorKeepsItsClassesInOrderAlsoWhereAnOrderWasStored) {
    AbstrUnit* classes = Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrPalOrderClasses"));
    static_cast<Unit<UInt8>*>(classes)->SetCount(3);
    AbstrDataItem* theme = Theme();
    AbstrDataItem* breaks = Attr<Float64>("vwrPalOrderBreaks", classes, {0, 10, 20}, theme->GetAbstrValuesUnit());
    EditPaletteView* view = Open(breaks, theme);
    ASSERT_TRUE(view);
    EXPECT_TRUE(PaletteOf(view).IsUnsortable());
    ChooseFromMenu(view, Cell(view, 2, 0), "");
    EXPECT_TRUE(Offered("&Copy Count")) << "the column menu";
    for (const QString& caption : s_Offered)
        EXPECT_FALSE(caption.startsWith(QStringLiteral("Sort on "))) << caption.toStdString();

    // Editors could be sorted once; one stored so, in reverse order by an index, comes back in class order, and
    // a split takes the class of the row chosen.
    VWR_DataView_StoreDesktopData(view);
    // Searches depth-first for the first item that has a "Domain" sub-item, which is where the
    // table keeps its state. It is a std::function because the lambda has to call itself by name.
    std::function<TreeItem*(TreeItem*)> tableContext = [&](TreeItem* item) -> TreeItem* {
        if (item->GetSubTreeItemByID(TokenID("Domain")))
            return item;
        for (TreeItem* sub = item->GetFirstSubItem(); sub; sub = sub->GetNextItem())
            if (TreeItem* found = tableContext(sub))
                return found;
        return nullptr;
    };
    TreeItem* stored = tableContext(view->GetContext());
    ASSERT_TRUE(stored);
    // The index {2, 1, 0} together with the flag below describes a table stored both sorted and
    // flipped. The restored editor must ignore the two, so that row 0 is class 0 again.
    AbstrDataItem* reversed = Attr<UInt32>("vwrPalOrderIndex", classes, {2, 1, 0});
    SetDialogDataRef(stored->CreateItem("Index"), reversed);
    WriteParam<Bool>(stored, "FlipOrder", Bool(true));
    auto* editor =
        static_cast<EditPaletteView*>(OpenView(view->GetContext(), KEL_VWR_STYLE_PALETTE, {500, 360}, false));
    DrawAll(editor);
    EXPECT_FALSE(PaletteOf(editor).IsSorted());
    EXPECT_FALSE(PaletteOf(editor).IsFlipped());
    EXPECT_EQ(PaletteOf(editor).GetRecordIndex(0), 0u);
    Click(editor, Cell(editor, 2, 0));
    ReportedErrors errors;
    ASSERT_TRUE(ChooseFromMenu(editor, Cell(editor, 2, 0), "Split"));
    // Row 0 is the class from 0 to 10, so the new break is 5. Had the stored index been used, row
    // 0 would have been another class and the break would lie elsewhere.
    EXPECT_EQ(Values<Float64>(breaks), (std::vector<Float64>{0, 5, 10, 20})) << ReportedErrors::last;
}

TEST_F(PaletteEditorTest, SymbolsShowInThePaletteColumn) {
    AbstrUnit* classes = Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrPalSymbolClasses"));
    static_cast<Unit<UInt8>*>(classes)->SetCount(2);
    AbstrDataItem* theme = Theme();
    AbstrDataItem* breaks = Attr<Float64>("vwrPalSymbolBreaks", classes, {0, 10}, theme->GetAbstrValuesUnit());
    AbstrDataItem* symbols =
        CreateDataItem(classes, TokenID("vwrPalSymbols"), classes, Unit<Int32>::GetStaticClass()->CreateDefault());
    {
        DataWriteLock lock(symbols, DwlType::NewPrimaryData);
        lock->SetValueAsInt32(0, 35);
        lock->SetValueAsInt32(1, -9999);
        lock.Commit();
    }
    // The property makes the Int32 attribute a symbol attribute, and the editor then shows it in
    // column 0, where colours would otherwise stand.
    TreeItem::GetStaticClass()->FindPropDef(TokenID("DialogType"))->SetValueAsCharArray(symbols, "SymbolIndex");
    EditPaletteView* view = Open(breaks, theme);
    PaletteControl& palette = PaletteOf(view);
    ASSERT_EQ(palette.GetColumn(0)->Themes()[AspectNr::SymbolIndex], symbols);
    EXPECT_FALSE(palette.GetColumn(0)->HasElemBorder());
    Key(view, Qt::Key_Escape); // no cursor, so that no cell shows the focus
    DrawAll(view);
    SavePicture(view, "palette-editor-symbols");
    const QRect circle = palette.GetColumn(0)->CellRect(0);
    EXPECT_EQ(Pixel(view, circle.center().x(), circle.center().y()), QColor(Qt::black)) << "35: a filled circle";
    // One pixel inside the corner lies outside the circle, and it is white only if no border is
    // drawn round the cell either.
    EXPECT_EQ(Pixel(view, circle.left() + 1, circle.top() + 1), QColor(Qt::white));
    const QRect none = palette.GetColumn(0)->CellRect(1);
    EXPECT_EQ(Pixel(view, none.center().x(), none.center().y()), QColor(Qt::white)) << "undefined: no symbol";

    // A stored editor shows the symbols again.
    VWR_DataView_StoreDesktopData(view);
    auto* restored =
        static_cast<EditPaletteView*>(OpenView(view->GetContext(), KEL_VWR_STYLE_PALETTE, {500, 360}, false));
    // The restored view is a new one with a cursor of its own, so the focus has to be taken away
    // here too before pixels are compared.
    Key(restored, Qt::Key_Escape);
    DrawAll(restored);
    ASSERT_GE(PaletteOf(restored).NrEntries(), 1u);
    EXPECT_EQ(PaletteOf(restored).GetColumn(0)->Themes()[AspectNr::SymbolIndex], symbols);
    const QPoint again = PaletteOf(restored).GetColumn(0)->CellRect(0).center();
    EXPECT_EQ(Pixel(restored, again.x(), again.y()), QColor(Qt::black));
}

TEST_F(PaletteEditorTest, ReLabelAndRenameAndStoreAndRestore) {
    AbstrUnit* classes = Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrPalClasses2"));
    static_cast<Unit<UInt8>*>(classes)->SetCount(3);
    AbstrDataItem* theme = Theme();
    AbstrDataItem* breaks = Attr<Float64>("vwrPalBreaks2", classes, {0, 10, 20}, theme->GetAbstrValuesUnit());
    EditPaletteView* view = Open(breaks, theme);
    ASSERT_TRUE(ChooseFromMenu(view, Cell(view, 0, 0), "ReLabel"));
    // A label runs from its own break to the next one, and the highest class has no upper end. The
    // labels thus depend on the breaks alone and not on the theme's values.
    EXPECT_EQ(Labels(view), (std::vector<std::string>{"0 ... 10", "10 ... 20", ">= 20"}));
    ChooseFromMenu(view, Cell(view, 1, 0), "ReLabel");
    EXPECT_FALSE(s_Found) << "only over the label column";
    // Breaks out of order: each label runs to the next larger break, through the calculated index of the breaks.
    {
        // The breaks become {30, 10, 20}. The next larger break of 10 is 20 and that of 20 is 30,
        // while 30 has none and gets the open label. The labels stay in element order.
        DataWriteLock lock(breaks, DwlType::UpdatePrimaryData);
        lock->SetValueAsFloat64(0, 30);
        lock.Commit();
    }
    ASSERT_TRUE(ChooseFromMenu(view, Cell(view, 0, 0), "ReLabel"));
    EXPECT_EQ(Labels(view), (std::vector<std::string>{">= 30", "10 ... 20", "20 ... 30"}));
    {
        DataWriteLock lock(breaks, DwlType::UpdatePrimaryData);
        lock->SetValueAsFloat64(0, 0);
        lock.Commit();
    }
    ASSERT_TRUE(ChooseFromMenu(view, Cell(view, 0, 0), "ReLabel"));
    EXPECT_EQ(Labels(view), (std::vector<std::string>{"0 ... 10", "10 ... 20", ">= 20"}));

    // The button names the class unit; editing it renames the item it names and shows the new name.
    EditPaletteButton& button = *view->GetControl().GetButton();
    EXPECT_EQ(std::string(button.GetText()), "vwrPalClasses2");
    AbstrUnit* plain = Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrPalPlain"));
    // The button is given a unit that nothing else uses, so the renames below leave the class unit
    // and the items on it alone.
    button.SetItem(plain);
    DoubleClick(view, button.GetAbsDeviceRect().center());
    EXPECT_EQ(view->GetTextEditState().GetTextUtf8(), SharedStr("vwrPalPlain")) << "from the name";
    Key(view, Qt::Key_Home, Qt::ShiftModifier);
    Type(view, "vwrPalKinds");
    Key(view, Qt::Key_Return);
    EXPECT_EQ(std::string(plain->GetName()), "vwrPalKinds");
    EXPECT_EQ(std::string(button.GetText()), "vwrPalKinds");
    // A change of letters only is a rename too: the item shows the name as typed.
    DoubleClick(view, button.GetAbsDeviceRect().center());
    Key(view, Qt::Key_Home, Qt::ShiftModifier);
    // Differs from the present name in capitals only. A comparison that ignores case would call
    // the two equal and skip the rename.
    Type(view, "VwrPalKINDS");
    Key(view, Qt::Key_Return);
    EXPECT_EQ(std::string(plain->GetName()), "VwrPalKINDS");
    EXPECT_EQ(std::string(button.GetText()), "VwrPalKINDS");
    // Back to the class unit before the view is stored and copied; further down the button must
    // follow from this unit to its copy.
    button.SetItem(classes);

    VWR_DataView_StoreDesktopData(view);
    KEL_DataView* restored = OpenView(view->GetContext(), KEL_VWR_STYLE_PALETTE, {500, 360}, false);
    DrawAll(restored);
    auto* editor = static_cast<EditPaletteView*>(restored);
    // The restored editor must refer to the same items as the first, not to copies of them, so the
    // pointers are compared.
    EXPECT_EQ(PaletteOf(editor).GetClassification(), breaks);
    EXPECT_EQ(PaletteOf(editor).GetThemeAttr(), theme);
    EXPECT_EQ(PaletteOf(editor).NrEntries(), PaletteOf(view).NrEntries());
    EXPECT_EQ(editor->GetControl().GetClassCountField()->GetValue(), 3);

    // Copy Table makes an editable copy of the class unit and of its items (trailing digits go from the name).
    ASSERT_TRUE(ChooseFromMenu(view, Cell(view, 0, 0), "Copy Table vwrPalClasses2"));
    const AbstrUnit* copy = PaletteOf(view).GetClassUnit();
    // "vwrPalClasses2" loses its trailing digit and gets "Copy" and a number, which gives
    // "vwrPalClassesCopy0".
    EXPECT_EQ(std::string(copy->GetName()), "vwrPalClassesCopy0");
    EXPECT_EQ(std::string(button.GetText()), "vwrPalClassesCopy0");
    ASSERT_NE(PaletteOf(view).GetClassification(), breaks);
    EXPECT_EQ(PaletteOf(view).GetClassification()->GetAbstrDomainUnit(), copy);
    EXPECT_EQ(Values<Float64>(PaletteOf(view).GetClassification()), (std::vector<Float64>{0, 10, 20}));
    EXPECT_EQ(Labels(view), (std::vector<std::string>{"0 ... 10", "10 ... 20", ">= 20"}));
    ASSERT_TRUE(PaletteOf(view).GetCountItem());
    // With the breaks 0, 10 and 20 the values 1 to 9 fall in the first class, 10 to 19 in the
    // second, and 20 and 100 in the last: 9 + 10 + 2 = 21. The copy thus counts the same theme.
    EXPECT_EQ(Values<UInt32>(PaletteOf(view).GetCountItem()), (std::vector<UInt32>{9, 10, 2}));
}

TEST_F(PaletteEditorTest, AClassUnitOfACalculatedCountKeepsItsCount) {
    AbstrDataItem* theme = Theme();
    AbstrUnit* source = Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrPalCountSource"));
    static_cast<Unit<UInt8>*>(source)->SetCount(3);
    AbstrUnit* classes = Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrPalCalculatedClasses"));
    // The class unit gets the source's name as its rule, so its count of 3 is derived and not its
    // own to change.
    classes->SetExpr(SharedStr(source->GetFullName().GetStr()));
    ASSERT_EQ(classes->GetCount(), 3u);
    AbstrDataItem* breaks = Attr<Float64>("vwrPalCalculatedBreaks", classes, {0, 10, 20}, theme->GetAbstrValuesUnit());
    EditPaletteView* view = Open(breaks, theme);
    ASSERT_TRUE(view);
    Click(view, Cell(view, 1, 1));
    EXPECT_FALSE(ChooseFromMenu(view, Cell(view, 1, 1), "Split"));
    EXPECT_FALSE(Offered("Split")) << "no Classes menu for a count that may not change";
    EXPECT_TRUE(Offered("Copy Table vwrPalCalculatedClasses")) << "but a copy may be edited";
    // The classification methods that set the count refuse it, and change nothing.
    ReportedErrors errors;
    SetClassCount(view, "5");
    // Equal intervals would need five classes. The command must refuse before it writes any
    // breaks, or they would no longer match the unit of three.
    ChooseFromMenu(view, Cell(view, 0, 0), "Equal Interval");
    EXPECT_EQ(classes->GetCount(), 3u);
    EXPECT_EQ(Values<Float64>(breaks), (std::vector<Float64>{0, 10, 20}));
    EXPECT_NE(ReportedErrors::last.find("Cannot change a derived cardinality"), std::string::npos)
        << ReportedErrors::last;
}

TEST_F(PaletteEditorTest, AClassUnitWithARuleIsRefusedAlsoWhereTheConfigurationGivesItsRange) {
    // The rule gives the count back at the next update, whatever range the configuration gave: a split count
    // would leave the breaks one longer than their unit.
    AbstrDataItem* theme = Theme();
    AbstrUnit* classes = Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrPalRangedClasses"));
    classes->SetExpr(SharedStr("range(UInt8, UInt8(0), UInt8(3))"));
    ASSERT_EQ(classes->GetCount(), 3u);
    classes->MarkConfiguredRange();
    AbstrDataItem* breaks = Attr<Float64>("vwrPalRangedBreaks", classes, {0, 10, 20}, theme->GetAbstrValuesUnit());
    EditPaletteView* view = Open(breaks, theme);
    ASSERT_TRUE(view);
    Click(view, Cell(view, 1, 1));
    EXPECT_FALSE(ChooseFromMenu(view, Cell(view, 1, 1), "Split"));
    try {
        // Called directly because the menu does not offer the command: the method has to refuse by
        // itself, and with an exception. Returning normally is reported as a failure.
        PaletteOf(view).SplitSelectedRows();
        ADD_FAILURE() << "split";
    } catch (const KelException& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot change a derived cardinality"), std::string::npos) << e.what();
    }
    // Drawing brings the views up to date, after which the unit and its breaks must still have
    // three elements each.
    DrawAll(view);
    EXPECT_EQ(classes->GetCount(), 3u);
    EXPECT_EQ(Values<Float64>(breaks), (std::vector<Float64>{0, 10, 20}));
}

TEST_F(PaletteEditorTest, TheLegendsOfEveryMapOfTheLayerFollowTheClassCount) {
    // Two maps of one layer share its classes: the second is the first one stored and opened again.
    KEL_DataView* first = ClassifiedMap(Theme());
    VWR_DataView_StoreDesktopData(first);
    KEL_DataView* second = OpenView(m_Context, KEL_VWR_STYLE_MAP, {400, 360}, false);
    DrawAll(second);
    const std::vector<KEL_DataView*> maps{first, second};
    const auto entryOf = &LegendEntryOf;
    const AbstrDataItem* breaks = entryOf(first).GetPalette()->GetClassification();
    ASSERT_TRUE(breaks);
    // The two maps must hold the same breaks item. If each had its own classes, an edit made
    // through the first could not show in the second.
    ASSERT_EQ(entryOf(second).GetPalette()->GetClassification(), breaks);
    ASSERT_EQ(entryOf(first).GetPalette()->NrRows(), 8u);
    // The place of the eighth box and the entry's height are noted while there are eight classes.
    // With three classes that place must be empty and the entry lower.
    const QRect lastBox = entryOf(first).ClassBox(7);
    const int eightRows = entryOf(first).GetSize().height();
    // The box must not be white now, or finding white there later would prove nothing.
    ASSERT_NE(Pixel(first, lastBox.center().x(), lastBox.center().y()), QColor(Qt::white));

    // What each legend shows: a box per class in the colour that the map gives the class's values.
    auto expectClasses = [&](SizeT n, const char* step) {
        SCOPED_TRACE(step);
        for (KEL_DataView* map : maps) {
            DrawAll(map);
            LayerControl& entry = entryOf(map);
            ASSERT_EQ(entry.GetPalette()->NrRows(), n);
            // The index one past the last class must give an empty box, so no box of a former
            // class is left over.
            EXPECT_TRUE(entry.ClassBox(n).isEmpty());
            const Classification& classes = entry.GetLayer()->GetActiveTheme()->GetClassification();
            ASSERT_EQ(classes.size(), n);
            const QPoint box = entry.ClassBox(0).center();
            // A long legend can reach below its pane, and the box of class 0 with it. Its pixel is
            // looked at only if it lies above the bottom of the pane.
            if (box.y() <
                static_cast<GraphDataView*>(map)->GetMapControl().GetLegendPane().GetAbsDeviceRect().bottom()) {
                EXPECT_EQ(Pixel(map, box.x(), box.y()), QColor::fromRgb(ToArgb(classes.ColorOf(0))));
            }
            // The square of the largest value, 100, lies in the last class that starts at or below it.
            UInt32 cls = 0;
            // Takes the last class whose break is not above 100, which relies on ascending breaks.
            // After the equal intervals these are {1, 50.5, 100}, so it ends at class 2; after the
            // merge they are {1, 50.5}, and it ends at class 1.
            for (UInt32 c = 0; c < n; ++c)
                if (classes.breaks[c] <= 100)
                    cls = c;
            const DPoint world(90.75, 2 * 20 + 0.75);
            // Points hold the vertical coordinate first, so the second part is the x of the pixel
            // and the first its y. Rounding down gives the pixel that contains the point.
            const DPoint d = static_cast<GraphDataView*>(map)->GetViewPort().WorldToDevice().Apply(world);
            EXPECT_EQ(Pixel(map, int(std::floor(d.second)), int(std::floor(d.first))),
                      QColor::fromRgb(ToArgb(classes.ColorOf(cls))))
                << "the map draws the new classes too";
        }
    };

    // The editor opened from the legend entry.
    EditPaletteView* editor = EditFromLegend(first);
    ASSERT_TRUE(editor);
    ASSERT_EQ(PaletteOf(editor).GetClassification(), breaks);

    SetClassCount(editor, "3");
    ASSERT_TRUE(ChooseFromMenu(editor, Cell(editor, 0, 0), "Equal Interval"));
    expectClasses(3, "three classes by equal intervals");
    SavePicture(first, "legend-of-three-classes");
    EXPECT_LT(entryOf(first).GetSize().height(), eightRows);
    EXPECT_EQ(Pixel(first, lastBox.center().x(), lastBox.center().y()), QColor(Qt::white))
        << "the legend below the entry is drawn anew";

    Click(editor, Cell(editor, 1, 1));
    ASSERT_TRUE(ChooseFromMenu(editor, Cell(editor, 1, 1), "Split"));
    expectClasses(4, "split");

    // Selects rows 1 to 3 of the four classes. Merging three classes into one leaves 4 - 2 = 2.
    Click(editor, Cell(editor, 1, 0));
    Key(editor, Qt::Key_Down, Qt::ShiftModifier);
    Key(editor, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_TRUE(ChooseFromMenu(editor, Cell(editor, 1, 0), "Merge"));
    expectClasses(2, "merge");

    ASSERT_TRUE(ChooseFromMenu(editor, Cell(editor, 0, 0), "Unique Values"));
    expectClasses(21, "unique values");
    for (KEL_DataView* map : maps)
        EXPECT_TRUE(static_cast<GraphDataView*>(map)->GetMapControl().GetLegendPane().ShowsScrollBar(Qt::Vertical))
            << "the pane makes room for the longer legend";

    // The rows are as high as the lines of the entry's font size.
    for (const auto& [caption, size] : {std::pair{"Large", 2}, std::pair{"Medium", 1}, std::pair{"Small", 0}}) {
        ASSERT_TRUE(ChooseFromMenu(first, VisibleArea(*entryOf(first).GetEntry(0)).center(), caption));
        DrawAll(first);
        EXPECT_EQ(entryOf(first).ClassBox(0).height(), LayerControl::c_LineHeights[size]) << caption;
        EXPECT_EQ(entryOf(first).GetPalette()->GetColumn(1)->CellRect(0).height(), LayerControl::c_LineHeights[size]);
    }
}

TEST_F(PaletteEditorTest, ACopyOfThePaletteMadeFromALegendIsTheMapsFromThenOn) {
    AbstrDataItem* theme = Theme();
    KEL_DataView* map = ClassifiedMap(theme);
    const AbstrDataItem* breaks = LegendEntryOf(map).GetPalette()->GetClassification();
    ASSERT_TRUE(breaks);
    EditPaletteView* editor = EditFromLegend(map);
    ASSERT_TRUE(editor);
    // A string of its own, taken before the copy is made, because the palette switches to another
    // class unit then.
    const std::string name = PaletteOf(editor).GetClassUnit()->GetName();
    ASSERT_TRUE(ChooseFromMenu(editor, Cell(editor, 0, 0), QString::fromStdString("Copy Table " + name)));
    const AbstrDataItem* copy = PaletteOf(editor).GetClassification();
    ASSERT_NE(copy, breaks);
    DrawAll(map);
    // The layer must take the copied breaks and colours together; items on two different class
    // units could not be used as one classification.
    const ClassificationItems items = LegendEntryOf(map).GetLayer()->GetActiveTheme()->GetClassificationItems();
    EXPECT_EQ(items.breaks, copy) << "the layer is classified by the copy";
    EXPECT_EQ(items.palette->GetAbstrDomainUnit(), copy->GetAbstrDomainUnit()) << "with the copied palette";
    EXPECT_EQ(LegendEntryOf(map).GetPalette()->GetClassification(), copy);
    EXPECT_EQ(LegendEntryOf(map).GetLayer()->GetActiveTheme()->GetThemeAttr(), theme);
    // What the editor does to the copy, the map shows.
    SetClassCount(editor, "3");
    ASSERT_TRUE(ChooseFromMenu(editor, Cell(editor, 0, 0), "Equal Interval"));
    DrawAll(map);
    EXPECT_EQ(LegendEntryOf(map).GetPalette()->NrRows(), 3u);
    // Three classes are set on the copy while the first unit keeps its eight, so the two share no
    // count.
    EXPECT_EQ(breaks->GetAbstrDomainUnit()->GetCount(), 8u) << "the copied classes stay as they were";
}

TEST_F(PaletteEditorTest, RefusedItemsAndWindows) {
    ReportedErrors errors;
    TreeItem* container = m_Root->CreateItem(TokenID("vwrPalContainer"));
    EXPECT_EQ(VWR_EditPaletteView_Create(m_Root.get(), nullptr, container), nullptr);
    EXPECT_NE(ReportedErrors::last.find("ThemeItem is not a DataItem"), std::string::npos) << ReportedErrors::last;
    // Theme makes "vwrPalTheme" here, and the lines below look it up by that name. The theme is
    // valid this time, so the message must be about the class item.
    EXPECT_EQ(VWR_EditPaletteView_Create(m_Root.get(), container, Theme()), nullptr);
    EXPECT_NE(ReportedErrors::last.find("ClassItem is not a DataItem"), std::string::npos) << ReportedErrors::last;
    WindowHost::refuse = true;
    // The count is noted before the refused window and used twice: the refusal must leave it as it
    // is, and the failing theme further down must raise it.
    const int before = ReportedErrors::count;
    EXPECT_EQ(VWR_EditPaletteView_Create(m_Root.get(), nullptr, m_Root->GetSubTreeItemByID(TokenID("vwrPalTheme"))),
              nullptr);
    EXPECT_EQ(ReportedErrors::count, before) << "a refused window is no error";
    EXPECT_FALSE(m_Root->GetSubTreeItemByID(TokenID("EditPaletteView0"))) << "a refused editor leaves no context item";
    // Neither a refused window nor a theme that fails leaves an editor's item in the container: a desktop saved
    // afterwards would keep a view that never opened.
    WindowHost::refuse = false;
    AbstrDataItem* broken = Attr<Float64>("vwrPalBroken", Domain("vwrPalBrokenDomain", 2), {1, 2});
    // Fails the theme before the call, so that the editor meets the failure while it is being made
    // and has to take back what it added to the container.
    broken->Fail("broken on purpose", PS_PrimaryData);
    EXPECT_EQ(VWR_EditPaletteView_Create(m_Root.get(), nullptr, broken), nullptr);
    EXPECT_GT(ReportedErrors::count, before);
    for (const TreeItem* sub = m_Root->GetFirstSubItem(); sub; sub = sub->GetNextItem())
        EXPECT_NE(std::string(sub->GetName()).rfind("EditPaletteView", 0), 0u) << sub->GetName();
    // Nor does an item of a template, which would fail for good once the editor asked for its values.
    TreeItem* templ = m_Root->CreateItem(TokenID("vwrPalTemplate"));
    templ->SetIsTemplate();
    AbstrDataItem* pattern = CreateDataItem(templ, TokenID("vwrPalPattern"), Domain("vwrPalPatternDomain", 2),
                                            Unit<Float64>::GetStaticClass()->CreateDefault());
    pattern->SetExpr(SharedStr("const(1.0, vwrPalPatternDomain)"));
    EXPECT_EQ(VWR_EditPaletteView_Create(m_Root.get(), nullptr, pattern), nullptr);
    EXPECT_NE(ReportedErrors::last.find("Cannot show an item of a template"), std::string::npos)
        << ReportedErrors::last;
    // The item itself must stay without failure, so the refusal has to come before its rule is
    // evaluated.
    EXPECT_FALSE(pattern->IsFailed()) << pattern->GetFailReason().c_str();
    for (const TreeItem* sub = m_Root->GetFirstSubItem(); sub; sub = sub->GetNextItem())
        EXPECT_NE(std::string(sub->GetName()).rfind("EditPaletteView", 0), 0u) << sub->GetName();
    // The next editor that opens takes the first name again.
    ASSERT_TRUE(Open(nullptr, m_Root->GetSubTreeItemByID(TokenID("vwrPalTheme"))));
    EXPECT_TRUE(m_Root->GetSubTreeItemByID(TokenID("EditPaletteView0")));
    EXPECT_FALSE(m_Root->GetSubTreeItemByID(TokenID("EditPaletteView1")));
}

/// The full names of the items below the item, each before its sub-items.
std::vector<std::string> ItemNames(const TreeItem* item) {
    // Visits the tree depth-first, and an item without sub-items gives an empty list. Two lists
    // are equal only if names, places and order all agree, so comparing them finds an added, lost
    // or moved item.
    std::vector<std::string> names;
    for (const TreeItem* sub = item->GetFirstSubItem(); sub; sub = sub->GetNextItem()) {
        names.push_back(sub->GetFullName().GetStr());
        for (std::string& name : ItemNames(sub))
            names.push_back(std::move(name));
    }
    return names;
}

// A theme whose classification cannot be made fails the call half-way, after the classes' unit and labels were
// made below the container and the theme's domain: they go again, and a desktop saved afterwards has none of them.
// An editor without a window leaves none either.
TEST_F(PaletteEditorTest, AThemeThatCannotBeClassifiedLeavesNoItemsBehind) {
    ReportedErrors errors;
    AbstrDataItem* texts = Attr<SharedStr>("vwrPalTexts", Domain("vwrPalTextsDomain", 3),
                                           {SharedStr("a"), SharedStr("b"), SharedStr("c")});
    TreeItem* container = m_Root->CreateItem(TokenID("vwrPalPlace"));
    // Taken after the test's own items are made, so that any difference later comes from the
    // create call. The list starts at the root because the call also makes items below the theme's
    // domain and not just in the container.
    const std::vector<std::string> before = ItemNames(m_Root.get());
    EXPECT_EQ(VWR_EditPaletteView_Create(container, nullptr, texts), nullptr);
    EXPECT_NE(ReportedErrors::last.find("illegal numeric operation"), std::string::npos) << ReportedErrors::last;
    EXPECT_EQ(ItemNames(m_Root.get()), before);
    // Nor does an editor that the host gives no window: the classification and labels made for it go again.
    WindowHost::refuse = true;
    // Theme adds items to the root itself, so the full list can no longer be compared with the
    // earlier one. The check counts only the items whose full name lies below the container.
    EXPECT_EQ(VWR_EditPaletteView_Create(container, nullptr, Theme()), nullptr);
    WindowHost::refuse = false;
    const std::vector<std::string> withTheme = ItemNames(m_Root.get());
    EXPECT_EQ(std::count_if(withTheme.begin(), withTheme.end(),
                            [](const std::string& name) { return name.find("/vwrPalPlace/") != std::string::npos; }),
              0);
    // The theme of numbers opens an editor in the same place afterwards.
    const std::size_t hosts = m_Hosts.size();
    EXPECT_NE(VWR_EditPaletteView_Create(container, nullptr, Theme()), nullptr) << ReportedErrors::last;
    ASSERT_EQ(m_Hosts.size(), hosts + 1);
    // This editor was not opened through Open, so the view is handed to the list here to be
    // destroyed with the test.
    m_Views.push_back(WindowHost::lastView);
}

// A parameter that the tree gave back while the caller still holds it, as the container, the classes and the theme:
// the number labels of its one class go into the view data below it, where nothing but the editor holds them. They
// went at the end of their making, before the editor's label column took them.
TEST_F(PaletteEditorTest, NumberLabelsMadeWhereTheTreeHoldsNothingLiveWithTheEditor) {
    ReportedErrors errors;
    KEL_DataItem* given = KEL_CreateParam(m_Root.get(), "vwrPalGiven",
                                          KEL_GetDefaultUnit(KEL_Float64Unit_GetStaticClass()), KEL_VC_SINGLE);
    ASSERT_NE(given, nullptr) << ReportedErrors::last;
    // The reference is taken before the item is set to delete itself. From then on this reference
    // keeps it alive, whatever the tree does.
    KEL_TreeItem_AddRef(given);
    KEL_TreeItem_SetAutoDelete(given);
    WindowHost::lastView = nullptr;
    // The result is not checked, since the test does not require that an editor opens. It asks
    // that no structured exception is reported and that an editor, if there is one, still has its
    // labels.
    VWR_EditPaletteView_Create(given, given, given);
    EXPECT_EQ(ReportedErrors::last.find("Structured Exception"), std::string::npos) << ReportedErrors::last;
    if (auto* editor = static_cast<EditPaletteView*>(WindowHost::lastView)) {
        m_Views.push_back(editor);
        EXPECT_TRUE(PaletteOf(editor).GetLabelAttr());
    }
    // Gives back the reference taken above. The test must not use the item after this, though the
    // editor's view lives on until the test is torn down.
    KEL_TreeItem_Release(given);
}

} // namespace
} // namespace kel::test
