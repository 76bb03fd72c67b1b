// The main module of the program as a user meets it: a view window named by its view, what the program keeps of
// the user's settings for the next start, and what it does while idle.
#include "MapJourneySupport.h"

#include "client/app/IniFile.h"
#include "client/app/Startup.h"
#include "client/dialogs/EditPropertyDialog.h"
#include "client/dialogs/OptionalInfo.h"
#include "client/dialogs/SettingsDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>

#include <QDirIterator>
#include <QFile>
#include <QMdiSubWindow>
#include <QTextBrowser>
#include <QTimer>

namespace kel::test {
namespace {

// clang-format off
const char* const MainModel = R"kel(container mmModel {
  unit<UInt32> Plots: nrofrows = 5 {
    attribute<Float64> H: [25, 5, 15, 35, 45];
  }
  unit<SPoint> Cells: Range = "[{0, 0}, {4, 4})" {
    attribute<UInt8> Row: Expr = "UInt8(pointrow(id(Cells)))";
    attribute<UInt8> Col: Expr = "UInt8(pointcol(id(Cells)))";
  }
}
)kel";
// clang-format on

class MainModuleJourneysTest : public MapJourneyTest {
protected:
    /// The main window with the trace log on, the model loaded; again after a restart.
    void StartWithModel(std::uint32_t moreFlags = 0) {
        Start(TracedSettings(moreFlags));
        ASSERT_TRUE(Open(Write("cfg/mmModel.kel", MainModel))) << Failures();
        DrawAll();
    }
    /// The text of the first stored desktop of the model.
    QString DesktopText() const {
        QDirIterator files(QString::fromStdString(m_Folder.Path()), {"DefaultDesktop.kel"}, QDir::Files,
                           QDirIterator::Subdirectories);
        if (!files.hasNext())
            return {};
        QFile file(files.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }
    /// The caption that the user reads on the view window's frame.
    static QString TitleOf(PrimaryDataViewer* viewer) {
        return viewer->SubWindow() ? viewer->SubWindow()->windowTitle() : viewer->windowTitle();
    }
};

// A table names its window by the rows it shows. The name reaches the window's title and the label of the view in
// the desktop; the stored desktop holds it, and after a restart the window comes back under the name its view gives.
TEST_F(MainModuleJourneysTest, AViewRenamesItsWindowAndItsStoredLabel) {
    StartWithModel(1);
    KelControl* frame = OpenTableOf("Plots/H");
    ASSERT_TRUE(frame && frame->View()) << Failures();
    PrimaryDataViewer* viewer = Windows().back();
    EXPECT_EQ(TitleOf(viewer), "Plots: 5 recs");
    TableControl& table = TableOf(frame);
    QTest::mouseClick(frame, Qt::LeftButton, {}, table.GetColumn(1)->CellRect(1).center());
    QTest::keyClick(frame, Qt::Key_Down, Qt::ShiftModifier);
    DrawAll();
    ClickTool(frame, "sbSelectRows");
    DrawAll();
    ClickTool(frame, "sbToggleShowSelOnly2");
    DrawAll();
    EXPECT_EQ(TitleOf(viewer), "Plots: 2/5 recs");
    EXPECT_EQ(LabelOf(frame->ViewItem()), "Plots: 2/5 recs");

    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    EXPECT_TRUE(DesktopText().contains(R"(Label = "Plots: 2/5 recs")")) << DesktopText().toStdString();

    ChooseMenu({"&File", "E&xit"});
    StartWithModel(1);
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    EXPECT_EQ(TitleOf(Windows().back()), "Plots: 2/5 recs");
    EXPECT_EQ(LabelOf(Windows().back()->ViewItem()), "Plots: 2/5 recs");

    // A map names itself by nothing but its label: renamed with Edit > Edit Label ActiveWindow, it keeps the name
    // in the stored desktop and comes back under it.
    ASSERT_TRUE(OpenMap("Cells/Row")) << Failures();
    AnswerNextDialog([](QWidget* dialog) {
        auto* edit = qobject_cast<EditPropertyDialog*>(dialog);
        ASSERT_TRUE(edit);
        edit->Edit()->selectAll();
        QTest::keyClicks(edit->Edit(), "Rows");
        QTest::mouseClick(edit->OkButton(), Qt::LeftButton);
    });
    ChooseMenu({"&Edit", "Edit Label &ActiveWindow"});
    ASSERT_EQ(Windows().size(), 2u);
    EXPECT_EQ(TitleOf(Windows().back()), "Rows");
    ChooseMenu({"&File", "Save Desktop to &File"});
    ChooseMenu({"&File", "E&xit"});
    StartWithModel(1);
    ASSERT_EQ(Windows().size(), 2u) << Failures();
    EXPECT_EQ(TitleOf(Windows().back()), "Rows");
    EXPECT_EQ(LabelOf(Windows().back()->ViewItem()), "Rows");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A map behind a maximized one cannot be seen: it is not drawn while it stays there, so a change to what it shows
// costs nothing until the user brings it forward, and then it shows the change.
TEST_F(MainModuleJourneysTest, AMapBehindAMaximizedOneIsDrawnWhenItComesForward) {
    StartWithModel(1);
    KelControl* behind = OpenMap("Cells/Row");
    KelControl* front = OpenMap("Cells/Col");
    ASSERT_TRUE(behind && front) << Failures();
    PrimaryDataViewer* behindWindow = Windows()[0];
    ASSERT_EQ(behindWindow->Frame(), behind);
    ASSERT_TRUE(Windows()[1]->SubWindow()->isMaximized()) << "a window opened over a maximized one is maximized";
    ASSERT_FALSE(behindWindow->SubWindow()->isMaximized());
    // What a view has still to draw, the areas it queued.
    auto pending = [](KelControl* frame) { return !static_cast<DataView*>(frame->View())->GetRegionStack().empty(); };
    // The map behind was made smaller when the new one took its place, and waits to be drawn at that size.
    EXPECT_TRUE(pending(behind)) << "the hidden map was drawn";
    EXPECT_FALSE(pending(front));

    // Invalidate TreeItem on the row numbers: the map behind still waits.
    ClickItem("Cells/Row");
    QTest::keyClick(m_Window->TreeView(), Qt::Key_I, Qt::ControlModifier);
    DrawAll();
    EXPECT_TRUE(pending(behind)) << "the hidden map was drawn";
    EXPECT_FALSE(pending(front));

    // Chosen in the Window menu, it comes forward and is drawn.
    BringForward(behind);
    EXPECT_EQ(m_Window->Workspace().Views().ActiveFrame(), behind);
    EXPECT_FALSE(pending(behind));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// While the program's window is minimized none of its maps can be seen: a change to what they show is neither
// calculated nor drawn until the user brings the program back, and then the maps show the change without another
// click.
TEST_F(MainModuleJourneysTest, NoMapIsCalculatedWhileTheProgramIsMinimized) {
    StartWithModel(1);
    KelControl* map = OpenMap("Cells/Row");
    ASSERT_TRUE(map && map->View()) << Failures();
    // The cells of the first row and of the last row differ in their rows, not in their columns.
    auto showsColumns = [&] { return CellColour(map, 0, 3) == CellColour(map, 3, 3); };
    ASSERT_FALSE(showsColumns());
    m_Window->showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(m_Window->isMinimized());
    // The rows' rule changes from outside the window.
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(Item("Cells/Row")), "UInt8(pointcol(id(Cells)))");
    DrawAll();
    EXPECT_LT(KEL_TreeItem_GetProgressState(Item("Cells/Row")), 5u) << "calculated for a map that cannot be seen";
    EXPECT_FALSE(showsColumns());

    m_Window->showNormal();
    EXPECT_TRUE(QTest::qWaitFor(showsColumns, 5000)) << "the map waits after the program came back";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// What the user sets in the program holds after a restart: the tool bar and the event log switched off in the View
// menu, the user modes and the editor in the options, and the model last opened. The settings file holds them
// under the names that the libraries and the next start read. The event log is the desktop's to show: a desktop
// that keeps nothing of it shows it again.
TEST_F(MainModuleJourneysTest, TheUsersSettingsHoldAfterARestart) {
    StartWithModel();
    ChooseMenu({"&View", "T&oolbar"});
    ChooseMenu({"&View", "E&ventlog"});
    AnswerNextDialog([](QWidget* dialog) {
        auto* options = qobject_cast<SettingsDialog*>(dialog);
        ASSERT_TRUE(options);
        // A click on the box, where its mark is.
        for (auto flag : {OptionSettings::AdminMode, OptionSettings::ShowStateColors}) {
            QCheckBox* box = options->StatusBox(flag);
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        }
        QLineEdit* editor = options->TextField(OptionSettings::Text::Editor);
        editor->selectAll();
        QTest::keyClicks(editor, "kate -l %L \"%F\"");
        QTest::mouseClick(options->OkButton(), Qt::LeftButton);
    });
    ChooseMenu({"&Tools", "&Options"});
    DrawAll();
    const QString model = m_Window->CurrentConfiguration()->FilePath();
    ChooseMenu({"&File", "E&xit"});

    Start({});
    IniFile stored(m_Settings->FileName());
    EXPECT_EQ(stored.Value("Settings", "StatusFlags").toUInt(),
              (ClientSettings::DefaultStatusFlags | 8 | 1) & ~std::uint32_t(64 | 128 | 4));
    EXPECT_EQ(stored.Value("Settings", "KelEditor"), "kate -l %L \"%F\"");
    EXPECT_EQ(stored.Value("Settings", "LastConfigFile"), model);
    EXPECT_TRUE(m_Settings->IsAdminMode());
    EXPECT_FALSE(m_Settings->GetStatus(StatusFlag::ShowStateColors));
    EXPECT_TRUE(m_Window->MenuAction("Options")->isEnabled());
    auto toolBarShown = [this] {
        for (QToolBar* bar : m_Window->findChildren<QToolBar*>())
            if (bar->parentWidget() == m_Window.get() && bar->isVisible())
                return true;
        return false;
    };
    EXPECT_FALSE(toolBarShown());
    EXPECT_FALSE(m_Window->EventLog()->isVisible());
    // The administrator's menus are there at once.
    EXPECT_TRUE(m_Window->menuBar()->actions().size() > 0 && FindAction(m_Window->menuBar()->actions(), "&Edit") &&
                FindAction(m_Window->menuBar()->actions(), "&Edit")->isVisible());

    ASSERT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {}));
    DrawAll();
    EXPECT_EQ(m_Window->CurrentConfiguration()->FilePath(), model);
    EXPECT_FALSE(toolBarShown());
    EXPECT_TRUE(m_Window->EventLog()->isVisible()) << "the desktop keeps nothing of the event log";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Alt+Print Screen shows the project's data source reference. Under X the key arrives as the system request while
// Alt is held, on other platforms as Print with Alt; either shows the page once, and Print alone shows nothing.
TEST_F(MainModuleJourneysTest, AltPrintScreenShowsTheDataSourceReference) {
    Write("SourceDescr.htm", "<p>Plots surveyed in spring.</p>");
    StartWithModel();
    QStringList shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* info = qobject_cast<OptionalInfo*>(QApplication::activeModalWidget())) {
            shown << info->Browser()->source().fileName();
            QTest::mouseClick(info->OkButton(), Qt::LeftButton);
        }
    });
    answer.start(5);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int shows;
    } keys[] = {{Qt::Key_SysReq, Qt::AltModifier, 1}, {Qt::Key_Print, Qt::AltModifier, 1}, {Qt::Key_Print, {}, 0}};
    for (const auto& k : keys) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
        shown.clear();
        QApplication::setActiveWindow(m_Window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_Window.get()));
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get();
        QTest::keyPress(focus, k.key, k.modifiers);
        QTest::keyRelease(focus, k.key, k.modifiers);
        EXPECT_EQ(shown, QStringList(QStringList::value_type("SourceDescr.htm")).mid(0, k.shows));
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
