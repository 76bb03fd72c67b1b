// The sample's start-up desktop worked as a user works it: its state lives in parameters that load from the desktop
// files, and clicking, focusing, leaving and saving write into them. No step may log an exception or a failed
// internal check, and what was written comes back when the configuration loads again. The palette editor and the
// export dialogs that open from its views are closed or opened as quietly.
#include "JourneySupport.h"

#include "client/app/Startup.h"
#include "client/desktops/DesktopManager.h"
#include "client/tree/ItemTreeModel.h"
#include "client/tree/ItemTreeView.h"
#include "client/views/KelControl.h"
#include "client/views/PrimaryDataViewer.h"
#include "client/views/ViewHost.h"
#include "client/views/ViewWorkspace.h"

#include "core/actors/SuspendTrigger.h"

#include "support/LoggedComplaints.h"
#include "viewer/layers/GraphicLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/table/TableControl.h"
#include "viewer/table/TableViewControl.h"

#include <QDialog>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <functional>

namespace kel::test {
namespace {

class StartupDesktopTest : public JourneyTestBase {
protected:
    void Start() { JourneyTestBase::Start(DataSettings() + m_Extra); }
    void OpenSample() {
        Start();
        ASSERT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {m_Sample}));
        DrawAll();
        ASSERT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), "Desktop: Land use");
        ASSERT_EQ(Windows().size(), 2u) << Failures();
    }

    /// The trace log of a closed configuration holds its session and no exception or failed internal check.
    static void CheckTrace(const QString& log) {
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
        const QByteArray trace = file.readAll();
        EXPECT_TRUE(trace.contains("KEL_CreateTreeFromConfiguration::sample.kel")) << log.toStdString();
        EXPECT_TRUE(trace.contains("Logging ended")) << log.toStdString();
        EXPECT_FALSE(trace.contains("Exception") || trace.contains("check failure")) << trace.toStdString();
    }
    const TreeItem* Tree(const char* path) { return Item(path); }

    QString m_Extra; // more lines of the settings
    QString m_Sample = CopySample(true);
    /// The messages of the libraries that a quiet journey never shows: exceptions, failed internal checks, errors.
    LoggedComplaints m_Complaints{{"check failure", "Exception"}, 3};
};

// Each table cell clicked, the focus moved, the desktop left and saved: quiet, and the focus is read back after the
// configuration loads again.
TEST_F(StartupDesktopTest, ItsStateIsWrittenQuietlyAndReadBack) {
    // The trace log is kept, as the settings word asks.
    m_Extra = "StatusFlags=" + QString::number(ClientSettings::DefaultStatusFlags | 8) + "\n";
    OpenSample();
    const QString traceLog = m_Window->CurrentConfiguration()->Expand("%localDataProjDir%/trace.log");
    KelControl* table = FrameOfStyle(ViewStyle::ContainerTable);
    ASSERT_TRUE(table) << Failures();
    TableControl& regions = TableOf(table);
    ASSERT_EQ(regions.NrRows(), 4u);
    ASSERT_GE(regions.NrEntries(), 2u);
    for (SizeT c = 0; c != regions.NrEntries(); ++c) {
        QTest::mouseClick(table, Qt::LeftButton, {}, regions.GetColumn(c)->CellRect(c % 4).center());
        DrawAll();
        EXPECT_EQ(m_Complaints.Take(), "") << "a click on column " << c;
    }
    // The focus moves to the third region.
    QTest::mouseClick(table, Qt::LeftButton, {}, regions.GetColumn(1)->CellRect(2).center());
    DrawAll();
    EXPECT_EQ(m_Complaints.Take(), "") << "the focus moved";
    const std::string focusPlace = "DesktopRoot/Desktops/Desktop_0/ViewData/Source/Regions";
    EXPECT_EQ(ReadParam<UInt32>(Tree(focusPlace.c_str()), "FocusElemIndex", UInt32(-1)), 2u);

    // A click in the map.
    KelControl* map = FrameOfStyle(ViewStyle::Map);
    ASSERT_TRUE(map);
    QTest::mouseClick(map, Qt::LeftButton, {}, PortOf(map).GetAbsDeviceRect().center());
    DrawAll();
    EXPECT_EQ(m_Complaints.Take(), "") << "a click in the map";

    // Leaving the desktop stores its windows; coming back and saving too.
    OpenDesktop("<Default Desktop>");
    EXPECT_TRUE(Windows().empty());
    EXPECT_EQ(m_Complaints.Take(), "") << "leaving the desktop";
    OpenDesktop("Land use");
    ASSERT_EQ(Windows().size(), 2u) << Failures();
    EXPECT_EQ(m_Complaints.Take(), "") << "coming back";
    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    EXPECT_EQ(m_Complaints.Take(), "") << "saving the desktop";
    ASSERT_TRUE(m_Window->CloseConfiguration());
    EXPECT_EQ(m_Complaints.Take(), "") << "closing";
    CheckTrace(traceLog);

    // Loaded again, the start-up desktop shows the focus that was written.
    OpenSample();
    EXPECT_EQ(ReadParam<UInt32>(Tree(focusPlace.c_str()), "FocusElemIndex", UInt32(-1)), 2u);
    table = FrameOfStyle(ViewStyle::ContainerTable);
    ASSERT_TRUE(table);
    EXPECT_EQ(TableOf(table).NrRows(), 4u);
    ASSERT_TRUE(m_Window->CloseConfiguration());
    EXPECT_EQ(m_Complaints.Take(), "") << "the second session";
    CheckTrace(traceLog);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The palette editor of a map's layer, opened from its legend and closed again: the start-up map's grid with the
// classification that the desktop keeps, and a new map of a calculated grid whose classification the editor makes.
TEST_F(StartupDesktopTest, ThePaletteEditorClosesQuietly) {
    OpenSample();
    for (const char* item : {"", "Pressure/Potential"}) {
        SCOPED_TRACE(item);
        KelControl* map = FrameOfStyle(ViewStyle::Map);
        if (*item) {
            ClickItem(item);
            QTest::keyClick(m_Window->TreeView(), Qt::Key_M, Qt::ControlModifier);
            DrawAll();
            map = ActiveFrame();
        }
        ASSERT_TRUE(map && map->Style() == int(ViewStyle::Map)) << Failures();
        const std::size_t before = Windows().size();
        LayerControlSet& legend = LegendOf(map);
        ASSERT_EQ(legend.NrEntries(), 1u);
        EXPECT_EQ(m_Complaints.Take(), "") << "the map";
        ChooseInNextPopup({"&Edit Palette"});
        RightClick(map, legend.GetEntry(0)->GetAbsDeviceRect().topLeft() + QPoint(10, 5));
        DrawAll();
        ASSERT_EQ(Windows().size(), before + 1) << Failures();
        KelControl* editor = ActiveFrame();
        ASSERT_TRUE(editor && editor != map && dynamic_cast<EditPaletteView*>(editor->View()));
        EXPECT_EQ(m_Complaints.Take(), "") << "opening the palette editor";
        PrimaryDataViewer* window = nullptr;
        for (PrimaryDataViewer* w : Windows())
            if (FrameOf(w) == editor)
                window = w;
        ASSERT_TRUE(window);
        window->SubWindow()->close();
        DrawAll();
        EXPECT_EQ(Windows().size(), before);
        EXPECT_EQ(m_Complaints.Take(), "") << "closing the palette editor";
    }
    // From the menus: the editor of a classification, and a new classification of a calculated attribute.
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    for (auto [menu, item] :
         {std::pair{"&Edit", "DesktopRoot/Desktops/Desktop_0/ViewData/Source/Land/GridData/PaletteDomain/ClassBreaks"},
          std::pair{"&Insert", "Results/PerRegion/BuiltUpShare"}}) {
        SCOPED_TRACE(item);
        const std::size_t before = Windows().size();
        ClickItem(item);
        ChooseMenu({menu, "C&lassification and Palette"});
        DrawAll();
        ASSERT_EQ(Windows().size(), before + 1) << Failures();
        KelControl* editor = ActiveFrame();
        ASSERT_TRUE(editor && dynamic_cast<EditPaletteView*>(editor->View()));
        EXPECT_EQ(m_Complaints.Take(), "") << "opening the palette editor";
        for (PrimaryDataViewer* w : Windows())
            if (FrameOf(w) == editor)
                w->SubWindow()->close();
        DrawAll();
        EXPECT_EQ(Windows().size(), before);
        EXPECT_EQ(m_Complaints.Take(), "") << "closing the palette editor";
    }
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
    ASSERT_TRUE(m_Window->CloseConfiguration());
    EXPECT_EQ(m_Complaints.Take(), "") << "closing";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// File > Export Primary Data > Ascii Grid on the grids of the sample, the dialog opened and cancelled.
TEST_F(StartupDesktopTest, TheAsciiExportOpensQuietly) {
    OpenSample();
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    for (const char* path : {"Source/Land/GridData", "Results/BuiltUpGrid", "Pressure/Potential", "Results"}) {
        SCOPED_TRACE(path);
        ClickItem(path);
        DrawAll();
        m_Complaints.Take();
        bool opened = false;
        AnswerNextDialog([this, &opened](QWidget* dialog) {
            opened = true;
            // The dialog works out what it offers while it shows.
            for (int i = 0; i != 50; ++i) {
                m_Window->State().RunIdlePass();
                QCoreApplication::processEvents();
            }
            static_cast<QDialog*>(dialog)->reject();
        });
        ChooseMenu({"&File", "&Export Primary Data", "Ascii &Grid"});
        DrawAll();
        EXPECT_TRUE(opened);
        EXPECT_EQ(m_Complaints.Take(), "") << "opening the export of " << path;
    }
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
    ASSERT_TRUE(m_Window->CloseConfiguration());
    EXPECT_EQ(m_Complaints.Take(), "") << "closing";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The sample's desktop opened and the program idle: nothing is active, and what is held is what the views show.
// The table's names are a reference to the column that the regions' file gives; that reference held its suppliers
// for as long as the table was open, and the status bar kept "1 active DataItem" with nothing left to calculate.
TEST_F(StartupDesktopTest, NothingIsActiveOnceTheDesktopIsDrawn) {
    OpenSample();
    PassesUntilIdle();
    DrawAll();
    EXPECT_EQ(KelSession::Call([] { return GetRemainingTargetCount(); }), 0u);
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Progress), "No active DataItems");
    KelSession::Call([&] {
        for (const char* shown : {"Source/Land/GridData", "Results/PerRegion/RegionName", "Results/PerRegion/Urbanity"})
            EXPECT_GT(Tree(shown)->GetInterestCount(), 0u) << shown;
        for (const char* hidden : {"Results/ClassShare", "Pressure/Potential", "Scenario/LandUse"})
            EXPECT_EQ(Tree(hidden)->GetInterestCount(), 0u) << hidden;
    });
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A later session on the same calculation cache, with and without a small swap-file size in the sample's config.ini:
// a table of the regions opened in one session, kept in its desktop and opened once more in the next, leaves
// nothing active once the program is idle. The next session read the regions' results from the cache, while the
// rules that made them were found out of date as their state was shown; each rule took its suppliers again and,
// never asked to calculate what the cache gave, held them: "3 active DataItems" with nothing to do.
TEST_F(StartupDesktopTest, ALaterSessionOnTheSameCacheLeavesNothingActive) {
    for (const char* cache : {"", "[CalcCache]\nSwapFileMinSize=16\n"}) {
        SCOPED_TRACE(cache);
        // Each round starts from a fresh cache and a fresh copy of the sample.
        std::filesystem::remove_all(m_Folder / "local");
        std::filesystem::remove_all(m_Folder / "sample");
        m_Sample = CopySample(true);
        std::ofstream(std::filesystem::path(m_Sample.toStdString()).parent_path() / "sample/config.ini", std::ios::app)
            << cache;
        Start();
        for (int session = 0; session != 3; ++session) {
            SCOPED_TRACE(session);
            ASSERT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {m_Sample})) << Failures();
            PassesUntilIdle();
            DrawAll();
            OpenTableOf("Results/PerRegion");
            PassesUntilIdle();
            DrawAll();
            EXPECT_EQ(KelSession::Call([] { return GetRemainingTargetCount(); }), 0u);
            EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Progress), "No active DataItems");
            ChooseMenu({"&File", "Save Desktop to &File"});
            ASSERT_TRUE(m_Window->CloseConfiguration());
        }
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
