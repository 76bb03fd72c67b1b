// What the views keep of themselves in the item tree and share, driven through the main window as a user does:
// references to items that a desktop file holds, and the selection and focus that the views of one desktop share.
#include "MapJourneySupport.h"

#include "client/app/Startup.h"
#include "tree/items/TreeItem.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/Selection.h"

#include "viewer/layers/GridLayer.h"
#include "viewer/layers/WorldCoords.h"

#include <QElapsedTimer>
#include <QMdiArea>
#include <QPalette>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

namespace kel::test {
namespace {

// clang-format off
// A desktop of the sample written by hand: a table of the regions sorted by an index of their area, largest first,
// whose references to the domain and to the index carry a note of the writer after the name.
const char* const AnnotatedTableDesktop = R"kel(container Desktop_0: Descr = "Regions by area", Using = "DesktopTemplates"
{
	container View_0: DialogData = "TfraKelControl.7", DialogType = "TfrmPrimaryDataViewer", Label = "Regions"
	{
		container Contents
		{
			container Domain: DialogData = "/Source/Regions;the regions of the land use map";
			container DataItemColumn0 { parameter<String> LabelText: ['/Results/PerRegion/RegionName']; }
			container DataItemColumn1 { parameter<String> LabelText: ['/Results/PerRegion/AreaHa']; }
			container Index: DialogData = "/DesktopRoot/Desktops/Desktop_0/ViewData/Results/PerRegion/AreaHa/Index;largest first";
			parameter<Bool> FlipOrder: [True];
		}
		container WindowPos: DialogData = "0,0,0,550,740";
	}
	container ViewData
	{
		container Results { container PerRegion { container AreaHa {
			attribute<UInt32> Index (Source/Regions): Expr = "direct_index(/Results/PerRegion/AreaHa)";
		} } }
	}
}
)kel";

/// Sites and wells in a world of 1000 by 1000 metres, and a grid of four by four cells of 100 m over its corner.
const std::string SharedStateModel = std::string(R"kel(container ssModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
)kel") + SoilGridUnits;

// clang-format on

class ViewerInterfaceJourneysTest : public MapJourneyTest {
protected:
    /// The model of sites, wells and soils, with the main window large enough for three views side by side.
    void StartSharedStateModel() {
        Start(TracedSettings());
        Write("data/soil.asc", ShiftedSoilGrid);
        ASSERT_TRUE(Open(Write("cfg/ssModel.kel", SharedStateModel + SitesAndWells + "}\n"))) << Failures();
        m_Window->resize(1500, 900);
        m_Window->SetDetailPagesVisible(false);
    }
    /// Window > Tile Vertical, as the user chooses it, so that every view shows.
    void TileVertically() {
        ChooseMenu({"&Window", "Tile &Vertical"});
        DrawAll();
    }
};

// A reference in a desktop file is the item's name, which the writer may follow with ";" and a note: the table
// comes back on its domain, sorted by the index named before the note, and storing the desktop writes the names
// anew.
TEST_F(ViewerInterfaceJourneysTest, AReferenceInADesktopFileIsTheNameBeforeItsSemicolon) {
    StartSampleWithDesktop(AnnotatedTableDesktop);
    KelControl* table = FrameOfStyle(ViewStyle::ContainerTable);
    ASSERT_TRUE(table && table->View()) << Failures();
    TableControl& control = TableOf(table);
    ASSERT_TRUE(control.GetDomain());
    EXPECT_STREQ(control.GetDomain()->GetName(), "Regions");
    ASSERT_TRUE(control.IsSorted()) << "the index was not found";
    EXPECT_EQ(control.GetSortAttr(),
              AsDataItem(Item("DesktopRoot/Desktops/Desktop_0/ViewData/Results/PerRegion/AreaHa/Index")));
    EXPECT_TRUE(control.IsFlipped());

    // The rows come largest area first.
    const QStringList areas = ValuesOf("Results/PerRegion/AreaHa", 4);
    std::vector<UInt32> expected(4);
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](UInt32 a, UInt32 b) { return areas[int(a)].toDouble() > areas[int(b)].toDouble(); });
    ASSERT_NE(areas[int(expected.front())], areas[int(expected.back())]) << "the regions differ in area";
    std::vector<UInt32> shown;
    for (UInt32 row = 0; row != 4; ++row)
        shown.push_back(control.GetRecordIndex(row));
    EXPECT_EQ(shown, expected);

    ChooseMenu({"&File", "Save Desktop to &File"});
    const std::string stored = FileText("Desktop_0.kel");
    // Names are spelled as the program met them first, in whatever case.
    std::string lower = stored;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    EXPECT_NE(lower.find("/viewdata/results/perregion/areaha/index\";"), std::string::npos) << stored;
    EXPECT_NE(lower.find("\"/source/regions\";"), std::string::npos) << stored;
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Two maps of the sites on one desktop and a table of them share one selection and one focus element: what the
// user selects in one map shows in the other at once, the table's cursor marks the focus in both maps, and the
// information tool in a map moves the table's cursor and the other map's mark.
TEST_F(ViewerInterfaceJourneysTest, TwoMapsAndATableOfOneDesktopShowEachOthersSelectionAndFocus) {
    StartSharedStateModel();
    KelControl* first = OpenMap("Sites/Size");
    KelControl* second = OpenMap("Sites/Size");
    KelControl* table = OpenTableOf("Sites");
    ASSERT_TRUE(first && second && table && first->View() && second->View()) << Failures();
    TileVertically();
    const QColor selected = QColor::fromRgb(ToArgb(GetSelectionColor()));
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    const DPoint site0(0, 0), site1(1000, 1000), site2(0, 1000);
    ASSERT_NE(Pixel(second, At(second, site1)), selected);

    BringForward(first);
    ClickTool(first, "sbSelectObject");
    QTest::mouseClick(first, Qt::LeftButton, {}, At(first, site1));
    DrawAll();
    EXPECT_EQ(Pixel(first, At(first, site1)), selected);
    EXPECT_EQ(Pixel(second, At(second, site1)), selected) << "the first selection, made in the other map";
    // A plain click replaces the selection, in both maps.
    QTest::mouseClick(first, Qt::LeftButton, {}, At(first, site0));
    DrawAll();
    EXPECT_EQ(Pixel(second, At(second, site0)), selected);
    EXPECT_NE(Pixel(second, At(second, site1)), selected) << "no longer selected";
    SavePicture(second, "second-map-after-the-first-selected");

    // The table's cursor on the third site is the focus element, which both maps mark.
    BringForward(table);
    QTest::mouseClick(table, Qt::LeftButton, {}, TableOf(table).GetColumn(1)->CellRect(2).center());
    DrawAll();
    EXPECT_EQ(Pixel(first, At(first, site2)), highlight);
    EXPECT_EQ(Pixel(second, At(second, site2)), highlight);

    // The information tool in the second map focuses the second site: the table's cursor goes there, and the
    // first map moves its mark.
    BringForward(second);
    ClickTool(second, "sbInfo");
    QTest::mouseClick(second, Qt::LeftButton, {}, At(second, site1));
    DrawAll();
    EXPECT_EQ(TableOf(table).RowRange().caret, 1u);
    EXPECT_EQ(Pixel(first, At(first, site1)), highlight);
    EXPECT_NE(Pixel(first, At(first, site2)), highlight);

    // One selection and one focus element, kept in the desktop's view data.
    EXPECT_EQ(LayerOf(first).GetSelectionAttr(false), LayerOf(second).GetSelectionAttr(false));
    EXPECT_EQ(ReadSelection(LayerOf(second).GetSelectionAttr(false), 3), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(LayerOf(first).GetFocusElement(), std::optional<UInt32>(1));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Cells selected in one map of a grid show inverted in another map of it on the same desktop, and a selection
// cleared there is cleared in the first.
TEST_F(ViewerInterfaceJourneysTest, CellsSelectedInOneMapOfAGridShowInTheOther) {
    StartSharedStateModel();
    KelControl* first = OpenMap("Land/GridData");
    KelControl* second = OpenMap("Land/GridData");
    ASSERT_TRUE(first && second && first->View() && second->View()) << Failures();
    TileVertically();
    auto overlay = [](KelControl* frame) { return static_cast<DataView*>(frame->View())->GetSelectionOverlay(); };
    ASSERT_TRUE(overlay(second).isEmpty());

    BringForward(first);
    ClickTool(first, "sbSelectObject");
    QTest::mouseClick(first, Qt::LeftButton, {}, AtCell(first, 1, 2));
    DrawAll();
    ASSERT_TRUE(overlay(first).contains(AtCell(first, 1, 2))) << Failures();
    for (int row = 0; row != 4; ++row)
        for (int col = 0; col != 4; ++col)
            EXPECT_EQ(overlay(second).contains(AtCell(second, row, col)), row == 1 && col == 2)
                << "cell " << row << ", " << col;

    BringForward(second);
    ClickTool(second, "sbSelectNone");
    DrawAll();
    EXPECT_TRUE(overlay(second).isEmpty());
    EXPECT_TRUE(overlay(first).isEmpty()) << "the selection cleared in the other map";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A context menu of a map or a table runs its own loop inside the view's handling of the click. The program stays
// idle while it is open: no idle pass runs, and none is asked for again and again. Once the menu has closed the
// pass that waited runs by itself, and the views show what the menu's command changed.
TEST_F(ViewerInterfaceJourneysTest, AnOpenContextMenuOfAViewLeavesTheProgramIdle) {
    StartSharedStateModel();
    KelControl* map = OpenMap("Sites/Size");
    KelControl* table = OpenTableOf("Sites");
    ASSERT_TRUE(map && table && map->View() && table->View()) << Failures();
    TileVertically();
    ClientState& state = m_Window->State();
    QObject counter;
    int passes = 0;
    state.AddIdleCallback(
        &counter,
        [&passes] {
            ++passes;
            return true;
        },
        ClientState::IdleOrder::Client);
    int idles = 0;
    QObject::connect(&state, &ClientState::idle, &counter, [&idles] { ++idles; });

    const SizeT size = ColumnOf(table, "Size");
    ASSERT_NE(size, SizeT(-1));
    struct Case {
        KelControl* frame;
        QPoint at;
        QStringList chosen; // empty: the menu is closed unchosen
    };
    const Case cases[] = {
        {map, map->rect().center(), {}},
        {table, HeaderRect(table, size).center(), {"Sort on Size", "Descending"}},
    };
    for (const Case& c : cases) {
        BringForward(c.frame);
        DrawAll();
        ASSERT_FALSE(state.IdleArmed());
        bool opened = false;
        int whileOpen = -1;
        QElapsedTimer open;
        WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                 [&](QWidget* popup) {
                     opened = true;
                     passes = 0;
                     open.start();
                     // The user looks at the menu for a while, moving over it, then chooses or closes it.
                     QTest::mouseMove(popup, popup->rect().center());
                     QTest::qWait(300);
                     whileOpen = passes;
                     if (c.chosen.isEmpty())
                         popup->close();
                     else
                         ClickThrough(static_cast<QMenu*>(popup), c.chosen);
                     if (QWidget* left = QApplication::activePopupWidget())
                         left->close();
                 });
        RightClick(c.frame, c.at);
        ASSERT_TRUE(opened) << c.frame->windowTitle().toStdString();
        EXPECT_GE(open.elapsed(), 300);
        EXPECT_EQ(whileOpen, 0) << "idle passes while the menu was open";
        // The pass that the menu held back is asked for again, and the program becomes idle by its own timer.
        EXPECT_TRUE(state.IdleArmed());
        const int idlesBefore = idles;
        QElapsedTimer waited;
        waited.start();
        while ((state.IdleArmed() || idles == idlesBefore) && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        EXPECT_FALSE(state.IdleArmed());
        EXPECT_GT(idles, idlesBefore);
        EXPECT_TRUE(VWR_DataView_Update(c.frame->View())) << "every view drawn";
    }
    // The command chosen in the table's menu ran: the sizes 3, 2, 1.
    EXPECT_TRUE(TableOf(table).IsSorted());
    EXPECT_EQ(TableOf(table).GetRecordIndex(0), 2u);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
