// What a table keeps in a desktop and what it shows of it: its settings in a sub-item of the view's own item, the
// palette of the selection that its selected rows are drawn in, and the wheel over its rows.
#include "MapJourneySupport.h"

#include "client/app/Startup.h"
#include "storage/api/BmpColors.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "tree/items/TreeItem.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/table/PaletteControl.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/Selection.h"

#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kel::test {
namespace {

// clang-format off
const char* const TableSettingsModel = R"kel(container tsModel {
  unit<UInt32> Plots: nrofrows = 12 {
    attribute<Float64> H: [25, 5, 15, 7, 9, 1, 2, 3, 4, 6, 8, 10];
    attribute<String> Name: ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'];
  }
  unit<UInt8> Kinds: nrofrows = 3 {
    attribute<UInt32> Colors: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];
    attribute<Float64> Breaks: DialogType = "Classification", [0, 5, 10];
    attribute<Float64> Other: DialogType = "Classification", [0, 3, 6];
    attribute<Float64> Ruled: DialogType = "Classification", Expr = "Other * 2.0";
  }
}
)kel";

// A desktop of the sample as an older program stored it: the table's settings in the view's own item.
const char* const EarlierTableDesktop = R"kel(container Desktop_0: Descr = "Older tables", Using = "DesktopTemplates"
{
	container View_0: DialogData = "TfraKelControl.7", DialogType = "TfrmPrimaryDataViewer", Label = "Regions"
	{
		container Domain: DialogData = "/Source/Regions";
		container DataItemColumn0 { parameter<Bool> IsIdColumn: [True]; }
		container DataItemColumn1
		{
			parameter<String> LabelText: ['/Results/PerRegion/RegionName'];
			parameter<SPoint> ElemSize: [{20, 150}];
		}
		container ViewData: DialogData = "2;2;2;1;1;1";
		container WindowPos: DialogData = "0,0,0,550,740";
	}
}
)kel";
// A desktop that keeps the themes of its table's columns as the themes of a layer are kept: a sub-item per aspect
// whose "ThemeAttr" names the attribute.
const char* const LayeredThemesDesktop = R"kel(container Desktop_0: Descr = "Layered themes", Using = "DesktopTemplates"
{
	container View_0: DialogData = "TfraKelControl.7", DialogType = "TfrmPrimaryDataViewer", Label = "Regions"
	{
		container Contents
		{
			container Domain: DialogData = "/Source/Regions";
			container DataItemColumn0 { parameter<Bool> IsIdColumn: [True]; }
			container DataItemColumn1
			{
				container LabelText { container ThemeAttr: DialogData = "/Results/PerRegion/RegionName"; }
				parameter<SPoint> ElemSize: [{20, 150}];
			}
			container DataItemColumn2
			{
				container LabelText { container ThemeAttr: DialogData = "/Results/PerRegion/AreaHa"; }
			}
		}
		container WindowPos: DialogData = "0,0,0,550,740";
	}
}
)kel";
// clang-format on

class TableSettingsJourneysTest : public MapJourneyTest {
protected:
    void TearDown() override {
        for (const auto& [index, color] : m_Colors)
            STO_Bmp_SetDefaultColor(index, color);
        MapJourneyTest::TearDown();
    }
    void StartWithTheModel() {
        Start(TracedSettings());
        ASSERT_TRUE(Open(Write("tsModel.kel", TableSettingsModel))) << Failures();
    }
    /// Sets an entry of the colour table for this journey only.
    void SetTableColor(UInt32 index, UInt32 color) {
        m_Colors.emplace_back(index, STO_Bmp_GetDefaultColor(index));
        STO_Bmp_SetDefaultColor(index, color);
    }
    static TreeItem* ViewItem(KelControl* frame) { return static_cast<DataView*>(frame->View())->GetContext(); }
    static TreeItem* Sub(TreeItem* item, const char* name) {
        return item ? item->GetSubTreeItemByID(TokenID(name)) : nullptr;
    }
    /// A visible sub-item: one that a desktop stored next keeps.
    static bool Keeps(TreeItem* item, const char* name) {
        const TreeItem* sub = Sub(item, name);
        return sub && !sub->IsHidden();
    }
    /// The whole text of the desktops that the program stored.
    std::string StoredDesktops() const {
        namespace fs = std::filesystem;
        std::string all;
        for (const auto& entry : fs::recursive_directory_iterator(m_Folder.Path()))
            if (entry.path().extension() == ".kel" && entry.path().string().find("DesktopRoot") != std::string::npos) {
                std::ifstream in(entry.path());
                std::stringstream text;
                text << in.rdbuf();
                all += text.str();
            }
        return all;
    }
    /// A point of the cell right of its text, where the cell shows its background.
    static QPoint Blank(KelControl* table, SizeT column, UInt32 row) {
        const QRect cell = Column(table, column).CellRect(row);
        return QPoint(cell.right() - 3, cell.center().y());
    }
    void Wheel(KelControl* table, int delta, Qt::KeyboardModifiers modifiers = {}) {
        TurnWheel(table, Column(table, 1).CellRect(0).center(), delta, modifiers);
    }
    static std::vector<UInt32> Colors(const AbstrDataItem* palette) {
        std::vector<UInt32> colors;
        DataReadLock lock(palette, true);
        for (SizeT i = 0; i != palette->GetAbstrDomainUnit()->GetCount(); ++i)
            colors.push_back(palette->GetRefObj()->GetValueAsUInt32(i));
        return colors;
    }

    std::vector<std::pair<UInt32, UInt32>> m_Colors;
};

// A table sorted, with its cursor placed and a column sized, stored with its desktop and taken up again in a new
// session: the settings lie in the sub-item "Contents" of the view's item, in the item tree and in the file, and
// the table comes back with them.
TEST_F(TableSettingsJourneysTest, ATablesSettingsAreStoredUnderContentsAndComeBackWithTheDesktop) {
    StartWithTheModel();
    NewDesktop("Tables");
    DrawAll();
    KelControl* table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View());
    ASSERT_EQ(TableOf(table).NrEntries(), 3u) << "id, H and Name";
    ChooseInNextPopup({"Sort on H", "Descending"});
    RightClick(table, HeaderRect(table, 1).center());
    DrawAll();
    ASSERT_TRUE(TableOf(table).IsSorted());
    const int y = Column(table, 2).CellRect(0).center().y();
    const int nameRight = Column(table, 2).GetAbsDeviceRect().right() + 1;
    Drag(table, QPoint(nameRight, y), QPoint(nameRight + 30, y));
    QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, 2).CellRect(3).center());
    DrawAll();
    ASSERT_EQ(Column(table, 2).CellWidth(), DataItemColumn::c_TextWidth + 30);
    ASSERT_EQ(TableOf(table).RowRange(), CaretRange(3, 3, 3));
    ChooseMenu({"&File", "Save Desktop to &File"});

    TreeItem* view = ViewItem(table);
    TreeItem* contents = Sub(view, "Contents");
    ASSERT_TRUE(contents);
    EXPECT_EQ(TableOf(table).GetContext(), contents);
    for (const char* name : {"Domain", "DataItemColumn0", "DataItemColumn2", "Index", "ViewData"}) {
        EXPECT_TRUE(Keeps(contents, name)) << name;
        EXPECT_FALSE(Sub(view, name)) << name << " is not the view's own";
    }
    EXPECT_NE(StoredDesktops().find("container Contents"), std::string::npos);

    // A new session on the same model, the desktop opened again.
    StartWithTheModel();
    OpenDesktop("Tables");
    table = FrameOfStyle(ViewStyle::ContainerTable);
    ASSERT_TRUE(table && table->View()) << Failures();
    ASSERT_EQ(TableOf(table).NrEntries(), 3u);
    EXPECT_TRUE(TableOf(table).IsSorted());
    EXPECT_TRUE(TableOf(table).IsFlipped());
    EXPECT_EQ(TableOf(table).GetRecordIndex(0), 0u) << "H 25 first";
    EXPECT_EQ(TableOf(table).RowRange(), CaretRange(3, 3, 3));
    EXPECT_EQ(TableOf(table).ColRange(), CaretRange(2, 2, 2));
    EXPECT_EQ(Column(table, 2).CellWidth(), DataItemColumn::c_TextWidth + 30);
    EXPECT_EQ(TableOf(table).GetContext(), Sub(ViewItem(table), "Contents"));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A desktop stored before tables kept their settings under "Contents" opens with its table as it was stored; the
// next store moves the settings there, and the file keeps them once.
TEST_F(TableSettingsJourneysTest, ADesktopWithTheTableSettingsInTheViewsItemOpensAndIsStoredAnew) {
    StartSampleWithDesktop(EarlierTableDesktop);
    KelControl* table = FrameOfStyle(ViewStyle::ContainerTable);
    ASSERT_TRUE(table && table->View()) << Failures();
    ASSERT_EQ(TableOf(table).NrEntries(), 2u);
    EXPECT_TRUE(Column(table, 0).IsIdColumn());
    EXPECT_STREQ(Column(table, 1).GetActiveAttr()->GetName(), "RegionName");
    EXPECT_EQ(Column(table, 1).CellWidth(), 150);
    EXPECT_EQ(TableOf(table).RowRange(), CaretRange(2, 2, 2));
    EXPECT_EQ(TableOf(table).ColRange(), CaretRange(1, 1, 1));

    ChooseMenu({"&File", "Save Desktop to &File"});
    TreeItem* view = ViewItem(table);
    EXPECT_TRUE(Keeps(Sub(view, "Contents"), "DataItemColumn1"));
    EXPECT_FALSE(Keeps(view, "DataItemColumn1"));
    EXPECT_FALSE(Keeps(view, "Domain"));
    const std::string stored = FileText("Desktop_0.kel");
    EXPECT_NE(stored.find("container Contents"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("DataItemColumn1"), stored.rfind("DataItemColumn1")) << stored;
    EXPECT_NE(stored.find("container WindowPos"), std::string::npos) << "the window's own place stays";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A desktop of that older form whose table names a column's item that the model no longer has. The user is told, the
// table shows its other columns, and the store keeps the left-out column's lines, and the table's with them, where
// they were: the column comes back once the model has its item again.
TEST_F(TableSettingsJourneysTest, AnOlderTableWithAColumnLeftOutKeepsItsSettingsWhereTheyWere) {
    std::string desktop = EarlierTableDesktop;
    const std::string name = "['/Results/PerRegion/RegionName'];";
    desktop.replace(desktop.find(name), name.size(),
                    "['/Results/PerRegion/Gone']; } container DataItemColumn2 { parameter<String> LabelText: "
                    "['/Results/PerRegion/AreaHa'];");
    StartSampleWithDesktop(desktop.c_str());
    KelControl* table = FrameOfStyle(ViewStyle::ContainerTable);
    ASSERT_TRUE(table && table->View()) << Failures();
    ASSERT_EQ(TableOf(table).NrEntries(), 2u);
    EXPECT_STREQ(Column(table, 1).GetActiveAttr()->GetName(), "AreaHa");
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors.front().startsWith(
        "The stored column /DesktopRoot/Desktops/Desktop_0/View_0/DataItemColumn1 is left out"))
        << Failures();

    ChooseMenu({"&File", "Save Desktop to &File"});
    TreeItem* view = ViewItem(table);
    EXPECT_TRUE(Keeps(view, "DataItemColumn1"));
    EXPECT_TRUE(Keeps(view, "DataItemColumn2"));
    EXPECT_FALSE(Sub(view, "Contents"));
    const std::string stored = FileText("Desktop_0.kel");
    const std::size_t gone = stored.find("['/Results/PerRegion/Gone']");
    ASSERT_NE(gone, std::string::npos) << stored;
    EXPECT_LT(stored.find("DataItemColumn1"), gone) << stored;
    EXPECT_LT(gone, stored.find("DataItemColumn2")) << stored;
    EXPECT_LT(stored.find("DataItemColumn2"), stored.find("['/Results/PerRegion/AreaHa']")) << stored;
    EXPECT_EQ(stored.find("DataItemColumn3"), std::string::npos) << stored;
    m_Complaints.Take();
}

// The selection's colours are a palette of its own, "BrushColor" under "SelValues", made with the selection from
// the colour table; the selected rows are drawn in its colour of "selected", and a desktop whose palette holds
// another colour draws that one.
TEST_F(TableSettingsJourneysTest, SelectedRowsAreDrawnInTheSelectionsOwnPalette) {
    const QColor chosen(40, 120, 200), changed(200, 60, 20);
    SetTableColor(1, FromArgb(chosen.rgb()));
    StartWithTheModel();
    NewDesktop("Selecting");
    DrawAll();
    KelControl* table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View());
    QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, 1).CellRect(1).center());
    QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
    DrawAll();
    ClickTool(table, "sbSelectRows");
    QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, 2).CellRect(5).center());
    DrawAll();

    TreeItem* desktop = ViewItem(table)->GetParent();
    TreeItem* palette = Sub(Sub(desktop, "SelValues"), "BrushColor");
    ASSERT_TRUE(palette && palette->IsDataItem()) << "the selection's palette";
    const auto* colors = static_cast<AbstrDataItem*>(palette);
    EXPECT_EQ(colors->GetAbstrDomainUnit(), Sub(desktop, "SelValues"));
    EXPECT_STRCASEEQ(palette->ReadPropertyText(TokenID("DialogType")).c_str(), "BrushColor");
    EXPECT_EQ(Colors(colors), (std::vector<UInt32>{GetDefaultColor(0), FromArgb(chosen.rgb())}));
    EXPECT_EQ(Pixel(table, Blank(table, 1, 1)), chosen);
    EXPECT_EQ(Pixel(table, Blank(table, 1, 2)), chosen);
    EXPECT_EQ(Pixel(table, Blank(table, 1, 3)), QColor(Qt::white));

    // The palette's colour of "selected" changed, as a desktop may hold it: the desktop opened again draws it.
    {
        DataWriteLock lock(const_cast<AbstrDataItem*>(colors), DwlType::UpdatePrimaryData);
        lock->SetValueAsUInt32(1, FromArgb(changed.rgb()));
        lock.Commit();
    }
    OpenDesktop("<Default Desktop>");
    OpenDesktop("Selecting");
    table = FrameOfStyle(ViewStyle::ContainerTable);
    ASSERT_TRUE(table && table->View()) << Failures();
    EXPECT_EQ(Pixel(table, Blank(table, 1, 1)), changed);
    EXPECT_EQ(Pixel(table, Blank(table, 1, 3)), QColor(Qt::white));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The wheel moves the cursor a row for each notch begun: 120 one row, 121 two, 240 two; the finer steps of a
// touchpad add up to a notch before they move it, and with Shift they extend the marked rows.
TEST_F(TableSettingsJourneysTest, TheWheelMovesARowForEachNotchBegunAndAddsUpFinerSteps) {
    StartWithTheModel();
    KelControl* table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View());
    QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, 1).CellRect(11).center());
    DrawAll();
    ASSERT_EQ(TableOf(table).RowRange().caret, 11u);
    const std::pair<int, UInt32> turns[] = {{120, 10}, {121, 8}, {240, 6}, {-121, 8}};
    for (const auto& [delta, row] : turns) {
        Wheel(table, delta);
        DrawAll();
        EXPECT_EQ(TableOf(table).RowRange(), CaretRange(row, row, row)) << delta;
    }
    for (int step = 1; step != 8; ++step) {
        Wheel(table, 15, Qt::ShiftModifier);
        DrawAll();
        ASSERT_EQ(TableOf(table).RowRange().caret, 8u) << step << " steps of 15";
    }
    Wheel(table, 15, Qt::ShiftModifier);
    DrawAll();
    EXPECT_EQ(TableOf(table).RowRange(), CaretRange(7, 7, 8)) << "eight steps of 15 are a notch";
    // Drawn so: the marked row other than the cursor's inverted, white to black.
    EXPECT_EQ(Pixel(table, Blank(table, 1, 8)), QColor(Qt::black));
    EXPECT_NE(Pixel(table, Blank(table, 1, 6)), QColor(Qt::black));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A classification dropped on a palette editor becomes the one it edits when its values are written in the script;
// one that a rule calculates is not the user's to edit, and the drop changes nothing.
TEST_F(TableSettingsJourneysTest, APaletteEditorTakesADroppedClassificationOnlyWhenItsValuesAreWritten) {
    StartWithTheModel();
    KelControl* frame = OpenDefaultView("Kinds/Breaks");
    EditPaletteView* editor = PaletteEditorOf(frame);
    ASSERT_TRUE(editor) << Failures();
    auto edited = [&] { return editor->GetControl().GetPalette()->GetClassification(); };
    ASSERT_EQ(edited(), AsDataItem(Item("Kinds/Breaks")));

    DropItem(frame, "Kinds/Ruled");
    EXPECT_EQ(edited(), AsDataItem(Item("Kinds/Breaks"))) << "a rule's classification";
    DropItem(frame, "Kinds/Other");
    ASSERT_EQ(edited(), AsDataItem(Item("Kinds/Other")));
    PaletteControl& palette = *editor->GetControl().GetPalette();
    const DataItemColumn* breaks = nullptr;
    for (SizeT c = 0; c != palette.NrEntries(); ++c)
        if (palette.GetColumn(c)->GetActiveAttr() == edited())
            breaks = palette.GetColumn(c);
    ASSERT_TRUE(breaks);
    EXPECT_STREQ(breaks->GetCellText(1).c_str(), "3");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_TRUE(m_Messages.isEmpty()) << Failures();
}

// The columns of a table keep their attributes as the layers of a map keep theirs, a "ThemeAttr" sub-item below the
// aspect's name: a desktop written so opens with its columns, and a table stored anew is written so.
TEST_F(TableSettingsJourneysTest, TheColumnsOfATableKeepTheirAttributesAsTheThemesOfALayer) {
    StartSampleWithDesktop(LayeredThemesDesktop);
    KelControl* table = FrameOfStyle(ViewStyle::ContainerTable);
    ASSERT_TRUE(table && table->View()) << Failures();
    ASSERT_EQ(TableOf(table).NrEntries(), 3u);
    const AbstrDataItem* first = Column(table, 1).GetActiveAttr();
    const AbstrDataItem* second = Column(table, 2).GetActiveAttr();
    ASSERT_TRUE(first && second) << "the stored themes name the columns' attributes";
    EXPECT_STREQ(first->GetName(), "RegionName");
    EXPECT_STREQ(second->GetName(), "AreaHa");
    EXPECT_EQ(Column(table, 1).CellWidth(), 150);
    DrawAll();
    EXPECT_STREQ(Column(table, 1).GetCellText(0).c_str(), "Northwest");

    // A table opened now is stored in the same form, and comes back from it.
    StartWithTheModel();
    NewDesktop("Columns");
    DrawAll();
    table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View());
    ASSERT_EQ(TableOf(table).NrEntries(), 3u) << "id, H and Name";
    ChooseMenu({"&File", "Save Desktop to &File"});
    const std::string stored = StoredDesktops();
    EXPECT_NE(stored.find("container ThemeAttr:\n\t\t\t\t\t\tDialogData = \"/Plots/H\""), std::string::npos) << stored;
    EXPECT_EQ(stored.find("parameter<String> LabelText"), std::string::npos) << stored;
    StartWithTheModel();
    OpenDesktop("Columns");
    table = FrameOfStyle(ViewStyle::ContainerTable);
    ASSERT_TRUE(table && table->View()) << Failures();
    ASSERT_EQ(TableOf(table).NrEntries(), 3u);
    ASSERT_TRUE(Column(table, 1).GetActiveAttr() && Column(table, 2).GetActiveAttr());
    EXPECT_STREQ(Column(table, 1).GetActiveAttr()->GetName(), "H");
    EXPECT_STREQ(Column(table, 2).GetActiveAttr()->GetName(), "Name");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
