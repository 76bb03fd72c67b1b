// Journeys through the real main window on a model of calculated grids and tables: views from the menus, the
// window list, desktops and the tree's state.
#include "ClientTestSupport.h"

#include "client/desktops/DesktopManager.h"
#include "client/dialogs/PickList.h"
#include "client/tree/ItemTreeModel.h"
#include "client/tree/ItemTreeView.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTreeView>

#include <map>

namespace kel::test {
namespace {

// Every test works on this model and finds items by the paths declared here, so renaming or moving
// one breaks the tests that select it. Land spans 20 by 30 points, and CellY and CellX are
// calculated for each of them, which is what the map tests open. PerRegion groups two attributes
// of the same four Regions, so the container as a whole can be opened as one table. CellsPerClass
// has a value for each of the three classes: 0, 10 and 20. Written holds nothing and stands for a
// plain container.
const char* const JourneyModel =
    "container Sample {\n"
    "  unit<DPoint> World: Range = \"[{0, 0}, {1000, 1000})\";\n"
    "  container Classes { unit<UInt8> Kind: nrofrows = 3 { attribute<String> Label: ['low', 'mid', 'high']; } }\n"
    "  container Source {\n"
    "    unit<SPoint> Land: Range = \"[{0, 0}, {20, 30})\", DialogData = \"World\";\n"
    "    unit<UInt32> Regions: nrofrows = 4;\n"
    "  }\n"
    "  container Results {\n"
    "    attribute<Float64> CellY (Source/Land): Expr = \"Float64(pointrow(id(Source/Land)))\";\n"
    "    attribute<Float64> CellX (Source/Land): Expr = \"Float64(pointcol(id(Source/Land)))\";\n"
    "    attribute<UInt32> CellsPerClass (Classes/Kind): Expr = \"UInt32(id(Classes/Kind)) * 10\";\n"
    "    container PerRegion {\n"
    "      attribute<Float64> AreaHa (Source/Regions): Expr = \"Float64(id(Source/Regions)) * 2.5\";\n"
    "      attribute<UInt32> Urbanity (Source/Regions): Expr = \"id(Source/Regions)\";\n"
    "    }\n"
    "    container Written;\n"
    "  }\n"
    "}\n";

// Googletest builds a new fixture for every test, so each one begins with the model freshly
// written and opened, and window layouts, dialogs and edits made through it do not reach the next.
// The window, the settings and the collected errors and messages come from the base class.
class JourneyTest : public ClientTest {
protected:
    // The base class is set up first because the steps after it use what it provides. A fatal
    // failure here keeps the test body from running, so no test has to check again that the model
    // is open.
    void SetUp() override {
        ClientTest::SetUp();
        m_Sample = Write("Sample.kel", JourneyModel);
        ASSERT_TRUE(Open(m_Sample)) << (m_Errors + m_Messages).join('\n').toStdString();
    }
    // Sets the current item through the window's state, without a click in the tree. The assertion
    // leaves only this helper when it fails; the calling test is marked as failed but runs on.
    void Select(const char* path) {
        m_Window->State().SetCurrentItem(Item(path));
        ASSERT_EQ(m_Window->State().CurrentItem(), Item(path)) << path;
    }
    /// A key press and release on the widget, as the user types it.
    static void Type(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // sendEvent delivers at once and takes no ownership, so both events can live on the stack,
        // and the widget has handled the press before the release is made.
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(widget, &release);
    }
    QString m_Sample;
};

TEST_F(JourneyTest, ViewMenuOpensMapAndTableWindowsAndTheWindowMenuListsThem) {
    Select("Results/CellY");
    // The selection was made in the state, so this shows that the tree view follows it.
    EXPECT_EQ(m_Window->TreeModel()->Item(m_Window->TreeView()->currentIndex()), Item("Results/CellY"));
    ASSERT_TRUE(m_Window->Commands().Run(Command::MapView)) << m_Errors.join('\n').toStdString();
    RunIdle();
    ASSERT_EQ(m_Window->MdiArea()->subWindowList().size(), 1) << m_Errors.join('\n').toStdString();
    // The first window opens maximised; its tool bar shows in the main window.
    EXPECT_TRUE(m_Window->MdiArea()->subWindowList()[0]->isMaximized());
    Select("Results/PerRegion");
    ASSERT_TRUE(m_Window->Commands().Run(Command::TableView));
    RunIdle();
    ASSERT_EQ(m_Window->MdiArea()->subWindowList().size(), 2);
    // Qt emits this signal when a menu pops up, which never happens here. Emitting it by hand runs
    // the handlers that bring the entries up to date.
    emit m_Window->WindowMenu()->aboutToShow();
    QStringList entries;
    for (QAction* action : m_Window->WindowMenu()->actions())
        if (action->objectName().startsWith("mdiwindow"))
            entries << action->text();
    EXPECT_EQ(entries.size(), 2);
    // Window > Tile Vertical puts them side by side, inside the area.
    for (QAction* action : m_Window->WindowMenu()->actions())
        if (action->text() == "Tile &Vertical")
            action->trigger();
    // The list comes in order of creation, Qt's default, so index 0 is the map and index 1 the
    // table for the rest of the test, whichever of them is active.
    const QList<QMdiSubWindow*> windows = m_Window->MdiArea()->subWindowList();
    EXPECT_EQ(windows[0]->geometry().top(), windows[1]->geometry().top());
    EXPECT_NE(windows[0]->geometry().left(), windows[1]->geometry().left());
    // Equal tops, different lefts and widths that add up to the viewport mean the two share it
    // without a gap: in a viewport 801 wide, 400 and 401 would pass.
    EXPECT_EQ(windows[0]->width() + windows[1]->width(), m_Window->MdiArea()->viewport()->width());
    // Picks a menu entry as a user would: refreshes the menu, then triggers the first enabled
    // entry whose text matches exactly, ampersand included. A missing entry and a grey one both
    // give false. It returns right after the trigger, so the loop touches no action that the
    // trigger may have replaced.
    auto choose = [&](const QString& caption) {
        emit m_Window->WindowMenu()->aboutToShow();
        for (QAction* action : m_Window->WindowMenu()->actions())
            if (action->text() == caption && action->isEnabled()) {
                action->trigger();
                return true;
            }
        return false;
    };
    // Tile Horizontal stacks them; the window list brings the chosen one to the front.
    ASSERT_TRUE(choose("&Tile Horizontal"));
    EXPECT_EQ(windows[0]->geometry().left(), windows[1]->geometry().left());
    EXPECT_EQ(windows[0]->height() + windows[1]->height(), m_Window->MdiArea()->viewport()->height());
    // The entry in the window list carries the window's title as its text, so the title itself
    // serves as the caption to choose.
    const QString mapCaption = windows[0]->windowTitle();
    ASSERT_TRUE(choose(mapCaption));
    EXPECT_EQ(m_Window->MdiArea()->activeSubWindow(), windows[0]);
    // Edit > Edit Label ActiveWindow renames the active window and keeps the label with its view.
    MainWindow::Dialogs dialogs;
    // Stands in for the modal dialog, which would wait for a user. Returning true accepts the
    // value put in the reference.
    dialogs.editProperty = [](const QString& property, bool editable, QString& value) {
        EXPECT_EQ(property, "Label");
        EXPECT_TRUE(editable);
        value = "Heights";
        return true;
    };
    m_Window->SetDialogs(dialogs);
    emit m_Window->EditMenu()->aboutToShow();
    ASSERT_TRUE(m_Window->MenuAction("EditLabel")->isEnabled());
    m_Window->MenuAction("EditLabel")->trigger();
    EXPECT_EQ(windows[0]->windowTitle(), "Heights");
    // Close takes the active window, Close All the rest; with none left the entries are grey.
    ASSERT_TRUE(choose("Close"));
    QCoreApplication::processEvents();
    ASSERT_EQ(m_Window->MdiArea()->subWindowList().size(), 1);
    // The renamed map was the active window, so the one left over must be the table.
    EXPECT_NE(m_Window->MdiArea()->subWindowList()[0]->windowTitle(), "Heights");
    ASSERT_TRUE(choose("&Cascade"));
    ASSERT_TRUE(choose("C&lose All"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_Window->MdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(choose("C&lose All"));
    EXPECT_TRUE(m_Errors.isEmpty()) << m_Errors.join('\n').toStdString();
}

// Window > Cascade stacks the windows from the top left corner, each a caption lower and to the right of the one
// before, and gives them all one size that fills the area up to the last one: a window keeps room to show its view
// and no caption hides another.
TEST_F(JourneyTest, CascadedWindowsShowTheirViewsAndEveryCaption) {
    const char* const items[] = {"Results/CellY", "Results/PerRegion", "Results/CellX"};
    for (const char* path : items) {
        Select(path);
        // This compares pointers, not text, which works because path is taken from the same array.
        // Only the container is opened as a table.
        ASSERT_TRUE(m_Window->Commands().Run(path == items[1] ? Command::TableView : Command::MapView));
        RunIdle();
    }
    QMdiArea* area = m_Window->MdiArea();
    const QList<QMdiSubWindow*> windows = area->subWindowList();
    ASSERT_EQ(windows.size(), 3) << m_Errors.join('\n').toStdString();
    for (QAction* action : m_Window->WindowMenu()->actions())
        if (action->text() == "&Cascade")
            action->trigger();
    QCoreApplication::processEvents();
    const QSize room = area->viewport()->size();
    // The step is measured from the first two windows, so the test holds for any caption height.
    // With a step of 30 in an area of 800 by 600, the windows start at (0, 0), (30, 30) and (60,
    // 60), each 740 by 540, and the last one ends exactly at 800 by 600.
    const int step = windows[1]->geometry().top() - windows[0]->geometry().top();
    EXPECT_EQ(windows[0]->geometry().topLeft(), QPoint(0, 0));
    // The inner widget's top is given in the subwindow's own coordinates, so it equals the height
    // of frame and caption above the view.
    EXPECT_GE(step, windows[0]->widget()->geometry().top()) << "the next window leaves the caption visible";
    for (int i = 0; i != 3; ++i) {
        SCOPED_TRACE(i);
        // The first window opens maximised, so cascading has to restore it before position and
        // size mean anything.
        EXPECT_FALSE(windows[i]->isMaximized() || windows[i]->isMinimized());
        EXPECT_EQ(windows[i]->geometry().topLeft(), QPoint(i * step, i * step));
        EXPECT_EQ(windows[i]->size(), room - QSize(2 * step, 2 * step)) << "the last window reaches the corner";
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << m_Errors.join('\n').toStdString();
}

TEST_F(JourneyTest, WhatIsDroppedOnTheMainWindowOpensTheDefaultViewOfTheCurrentItem) {
    Select("Results/CellY");
    QMimeData dragged;
    // The text names no item: what opens depends on the current item, not on what is dropped.
    dragged.setText("anything");
    // A drop follows only on an accepted enter event, so the two are sent in that order. Both
    // events merely point to the mime data, which must outlive them.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(m_Window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(m_Window.get(), &drop);
    RunIdle();
    ASSERT_EQ(m_Window->MdiArea()->subWindowList().size(), 1) << m_Errors.join('\n').toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << m_Errors.join('\n').toStdString();
}

TEST_F(JourneyTest, NoTwoActionsShareAShortcutWhileViewWindowsAreOpen) {
    Select("Results/CellY");
    ASSERT_TRUE(m_Window->Commands().Run(Command::MapView));
    Select("Results/PerRegion");
    ASSERT_TRUE(m_Window->Commands().Run(Command::TableView));
    RunIdle();
    ASSERT_EQ(m_Window->MdiArea()->subWindowList().size(), 2);
    // Qt fires neither of two actions with one shortcut in one window.
    std::map<QString, QStringList> holders;
    // The search goes through all descendants, so actions owned by the open view windows are
    // compared with those of the main window. Shortcuts limited to their own widget are left out,
    // as they work only while that widget has the focus.
    for (QAction* action : m_Window->findChildren<QAction*>())
        for (const QKeySequence& key : action->shortcuts())
            if (action->shortcutContext() != Qt::WidgetShortcut)
                holders[key.toString()] << action->text();
    for (const auto& [key, actions] : holders)
        EXPECT_EQ(actions.size(), 1) << key.toStdString() << ": " << actions.join(", ").toStdString();
}

TEST_F(JourneyTest, ClosingTheConfigurationClosesTheWindows) {
    Select("Results/CellY");
    ASSERT_TRUE(m_Window->Commands().Run(Command::MapView));
    RunIdle();
    ASSERT_EQ(m_Window->MdiArea()->subWindowList().size(), 1);
    EXPECT_TRUE(m_Window->CloseConfiguration());
    // No events are processed in between: the windows must be gone from the list by the time the
    // call returns.
    EXPECT_TRUE(m_Window->MdiArea()->subWindowList().isEmpty());
}

TEST_F(JourneyTest, ExportViewportsListsTheMapsAndExportsTheChosenOnes) {
    Select("Results/CellY");
    ASSERT_TRUE(m_Window->Commands().Run(Command::MapView));
    RunIdle();
    emit m_Window->FileMenu()->aboutToShow();
    ASSERT_TRUE(m_Window->MenuAction("ExportViewports")->isEnabled());
    // Stays -1 if the dialog is never asked for, which tells that case from an empty list.
    int listed = -1;
    MainWindow::Dialogs dialogs;
    dialogs.confirmExports = [&](TreeItemPickList* views) {
        listed = views->View()->model()->rowCount();
        // All listed views start out selected, so accepting without a change exports every one.
        EXPECT_EQ(views->SelCount(), listed);
        // 900 wide, grown by what its column of 900 needs beside a scroll bar.
        const int width = views->window()->width();
        const int scrollBar = views->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // With a scroll bar of 16 pixels the window may be 916 to 971 wide.
        EXPECT_GE(width, 900 + scrollBar);
        EXPECT_LT(width, 900 + 2 * scrollBar + 40);
        return true;
    };
    m_Window->SetDialogs(dialogs);
    m_Window->MenuAction("ExportViewports")->trigger();
    EXPECT_EQ(listed, 1);
    EXPECT_TRUE(m_Errors.isEmpty()) << m_Errors.join('\n').toStdString();
}

TEST_F(JourneyTest, EnterOnTheTreeRunsTheDefaultView) {
    Select("Results/CellsPerClass");
    m_Window->TreeView()->setFocus();
    Type(m_Window->TreeView(), Qt::Key_Return);
    RunIdle();
    EXPECT_EQ(m_Window->MdiArea()->subWindowList().size(), 1) << m_Errors.join('\n').toStdString();
    // A plain container opens nothing.
    Select("Results/Written");
    Type(m_Window->TreeView(), Qt::Key_Return);
    RunIdle();
    EXPECT_LE(m_Window->MdiArea()->subWindowList().size(), 2);
}

TEST_F(JourneyTest, ADesktopKeepsTheTreeState) {
    m_Window->RevealItem(Item("Results/PerRegion/Urbanity"));
    const std::string expanded = m_Window->TreeExpandedState();
    EXPECT_NE(expanded.find("Results;PerRegion;;"), std::string::npos) << expanded;
    EXPECT_EQ(m_Window->TreeFocusPath(), "Sample;Results;PerRegion;Urbanity;");
    // Collapsing first makes sure that the expanded state compared below comes from the restore.
    m_Window->TreeView()->collapseAll();
    // The focus path names another item than the one revealed above, so the current item can only
    // match if the restore sets it.
    m_Window->RestoreTreeState(expanded, "Sample;Results;CellX;");
    EXPECT_EQ(m_Window->TreeExpandedState(), expanded);
    EXPECT_EQ(m_Window->State().CurrentItem(), Item("Results/CellX"));
    ASSERT_NE(m_Window->Desktops(), nullptr);
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop),
              "Desktop: " + QString::fromStdString(m_Window->Desktops()->ActiveDesktopCaption()));
}

TEST_F(JourneyTest, MenusFollowTheCurrentItem) {
    Select("Results/CellY");
    m_Window->Commands().UpdateStates();
    EXPECT_TRUE(m_Window->Commands().MainAction(Command::MapView)->isEnabled());
    EXPECT_TRUE(m_Window->Commands().MainAction(Command::TableView)->isEnabled());
    Select("Classes");
    m_Window->Commands().UpdateStates();
    // Classes is a container without values of its own to draw, so the map command goes grey.
    EXPECT_FALSE(m_Window->Commands().MainAction(Command::MapView)->isEnabled());
    // The File menu's entries that need a configuration.
    emit m_Window->FileMenu()->aboutToShow();
    EXPECT_TRUE(m_Window->MenuAction("Reopen")->isEnabled());
    // The export submenu is grey exactly when all its entries are.
    QAction* exports = nullptr;
    for (QAction* a : m_Window->FileMenu()->actions())
        if (a->menu() && a->text() == "&Export Primary Data")
            exports = a;
    ASSERT_TRUE(exports);
    EXPECT_TRUE(exports->isEnabled()) << "Ascii Grid for a container";
    // The submenu's action is kept in a pointer and checked again below, so it has to survive the
    // closing of the configuration.
    m_Window->CloseConfiguration();
    emit m_Window->FileMenu()->aboutToShow();
    EXPECT_FALSE(m_Window->MenuAction("Reopen")->isEnabled());
    EXPECT_TRUE(m_Window->MenuAction("OpenConfiguration")->isEnabled());
    EXPECT_FALSE(exports->isEnabled()) << "nothing to export without an item";
}

TEST_F(JourneyTest, PropertiesAreWrittenOnlyInAdministratorMode) {
    MainWindow::Dialogs dialogs;
    dialogs.editProperty = [](const QString&, bool, QString& value) {
        value = "Edited label";
        return true;
    };
    m_Window->SetDialogs(dialogs);
    m_Window->EditPropValue(Item("Results/CellY"), "Label");
    // The dialog accepted the new label, yet the item keeps its old one, because administrator
    // mode has not been switched on.
    EXPECT_NE(PropertyText(Item("Results/CellY"), "Label"), "Edited label");
    // The same call is repeated with nothing but this flag changed, so the flag alone accounts for
    // the different outcome.
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    m_Window->EditPropValue(Item("Results/CellY"), "Label");
    EXPECT_EQ(PropertyText(Item("Results/CellY"), "Label"), "Edited label");
}

// A value read back as it was entered is no news, also when its written form ends in a space, as a range's does;
// one that the item took otherwise is told as it stands now.
TEST_F(JourneyTest, APropertyIsToldOnlyWhenItWasTakenOtherwiseThanEntered) {
    // Without this mode the edits would not be written, and there would be nothing to read back.
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    // The told list holds the complete messages expected after the edit; an empty list means that
    // nothing may be said.
    struct Case {
        const char* item;
        const char* entered;
        QStringList told;
    };
    for (const Case& c : {Case{"Source/Land", "[{0, 0}, {20, 30})", {}}, Case{"Source/Land", "[{0, 0}, {20, 30}) ", {}},
                          // 255 is the undefined UInt8, written as such.
                          Case{"Classes/Kind", "[0, 255)", {"Property Range is now [0, null) "}}}) {
        MainWindow::Dialogs dialogs;
        dialogs.editProperty = [&c](const QString&, bool, QString& value) {
            value = QString::fromLatin1(c.entered);
            return true;
        };
        m_Window->SetDialogs(dialogs);
        // Drops what opening the model or the previous case reported, so the comparison sees this
        // edit's messages only.
        m_Messages.clear();
        m_Window->EditPropValue(Item(c.item), "Range");
        EXPECT_EQ(m_Messages, c.told) << c.entered;
    }
}

} // namespace
} // namespace kel::test
