#include "ClientTestSupport.h"

#include "client/app/IniFile.h"
#include "client/app/ProjectPlugin.h"
#include "client/app/Startup.h"
#include "client/dialogs/ErrorDialog.h"
#include "client/dialogs/OptionalInfo.h"
#include "client/dialogs/SettingsDialog.h"
#include "client/pages/DetailPanel.h"
#include "client/pages/PageTabs.h"
#include "client/tree/ItemTreeModel.h"
#include "client/tree/ItemTreeView.h"

#include "tree/api/StorageManager.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <chrono>
#include <thread>

namespace kel::test {
namespace {

using MainWindowTest = ClientTest;

/// The file dialog of the next Save As answers the path, once; a later one is cancelled.
void AnswerSaveAsWith(MainWindow& window, const QString& path) {
    MainWindow::Dialogs dialogs;
    dialogs.saveFile = [answer = path](const QString&, const QString&) mutable {
        return std::exchange(answer, QString());
    };
    window.SetDialogs(dialogs);
}

QModelIndex Child(ItemTreeModel* model, const QModelIndex& parent, const QString& name) {
    for (int row = 0; row != model->rowCount(parent); ++row)
        if (model->index(row, 0, parent).data().toString() == name)
            return model->index(row, 0, parent);
    return {};
}

TEST_F(MainWindowTest, OpensAConfigurationAndFetchesItsTreeLazily) {
    ASSERT_TRUE(Open(Write("mwModel.kel", SmallModel))) << (m_Errors + m_Messages).join("\n").toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << m_Errors.join('\n').toStdString();
    ItemTreeModel* model = m_Window->TreeModel();
    QModelIndex root = model->index(0, 0);
    ASSERT_TRUE(root.isValid());
    EXPECT_EQ(root.data().toString(), "mwModel");
    EXPECT_TRUE(m_Window->TreeView()->isExpanded(root));
    EXPECT_EQ(m_Window->State().CurrentItem(), m_Window->Root());
    // Outside administrator mode the hidden container and the added settings containers have no node.
    QStringList names;
    for (int row = 0; row != model->rowCount(root); ++row)
        names << model->index(row, 0, root).data().toString();
    EXPECT_EQ(names, QStringList({"mwRegion", "mwData"}));

    QModelIndex data = Child(model, root, "mwData");
    EXPECT_EQ(model->rowCount(data), 0);
    EXPECT_TRUE(model->hasChildren(data));
    m_Window->TreeView()->expand(data);
    EXPECT_EQ(model->rowCount(data), 3);
    // Collapsing drops the children; expanding again asks the library again.
    m_Window->TreeView()->collapse(data);
    EXPECT_EQ(model->rowCount(data), 0);
    EXPECT_TRUE(model->hasChildren(data));
    m_Window->TreeView()->expand(data);
    EXPECT_EQ(model->rowCount(data), 3);

    EXPECT_EQ(m_Window->windowTitle(), "KELClient - mwModel.kel");
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), "Desktop: <Default Desktop>");
    EXPECT_EQ(m_Settings->GetString(SettingText::LastConfigFile), QString::fromStdString(m_Folder / "mwModel.kel"));
    ASSERT_FALSE(m_Window->Recent().Files().isEmpty());
    EXPECT_EQ(m_Window->Recent().Files().front(), QString::fromStdString(m_Folder / "mwModel.kel"));
}

TEST_F(MainWindowTest, ReportsAConfigurationThatDoesNotLoadAndKeepsNoTree) {
    EXPECT_FALSE(Open(Write("mwBad.kel", "container mwBad { unit<uint32> ; }\n")));
    EXPECT_EQ(m_Window->Root(), nullptr);
    EXPECT_FALSE(m_Errors.isEmpty());
    ASSERT_FALSE(m_Messages.isEmpty());
    EXPECT_TRUE(m_Messages.back().startsWith("Error loading configuration "));
    EXPECT_FALSE(m_Window->TreeModel()->index(0, 0).isValid());
    EXPECT_EQ(m_Window->State().CurrentItem(), nullptr);

    m_Messages.clear();
    EXPECT_FALSE(Open(QString::fromStdString(m_Folder / "nowhere/x.kel")));
    EXPECT_EQ(m_Messages, QStringList({"Error finding dir for configuration " +
                                       QString::fromStdString(m_Folder / "nowhere/x.kel")}));
}

TEST_F(MainWindowTest, StatesColourTheTreeAfterTheIdlePass) {
    ASSERT_TRUE(Open(Write("mwModel.kel", SmallModel)));
    ItemTreeModel* model = m_Window->TreeModel();
    QModelIndex data = Child(model, model->index(0, 0), "mwData");
    m_Window->TreeView()->expand(data);
    RunIdle();
    QModelIndex value = Child(model, data, "mwValue");
    QModelIndex broken = Child(model, data, "mwBroken");
    ASSERT_TRUE(value.isValid() && broken.isValid());
    EXPECT_EQ(model->NodeState(value), ItemState::Invalidated);
    EXPECT_EQ(value.data(Qt::ForegroundRole).value<QColor>(), QColor(0xFF, 0, 0xFF));
    KelSession::Call([&] { KEL_TreeItem_Update(model->Item(value)); });
    KelSession::Call([&] { KEL_TreeItem_Update(model->Item(broken)); });
    RunIdle();
    // A calculated result is valid (blue) or committed (green), no longer invalidated.
    ItemState done = model->NodeState(value);
    EXPECT_TRUE(done == ItemState::Valid || done == ItemState::Exogenic);
    EXPECT_EQ(value.data(Qt::ForegroundRole).value<QColor>(),
              done == ItemState::Valid ? QColor(0, 0, 0xFF) : QColor(0, 0x80, 0));
    EXPECT_EQ(model->NodeState(broken), ItemState::Failed);
    EXPECT_EQ(broken.data(Qt::ForegroundRole).value<QColor>(), QColor(0xFF, 0, 0));
    // Without state colours the tree keeps its own text colour.
    m_Settings->SetStatus(StatusFlag::ShowStateColors, false);
    EXPECT_FALSE(value.data(Qt::ForegroundRole).isValid());
    // While an error dialog is open every node has the same mixed colour.
    m_Settings->SetStatus(StatusFlag::ShowStateColors, true);
    QColor during[2];
    m_Window->State().SetErrorDialog([&](const QString&) {
        during[0] = value.data(Qt::ForegroundRole).value<QColor>();
        during[1] = broken.data(Qt::ForegroundRole).value<QColor>();
        return ClientState::ErrorChoice::Ok;
    });
    m_Window->State().DispError("mwShown");
    EXPECT_EQ(during[0], QColor(0x7F, 0x40, 0));
    EXPECT_EQ(during[1], QColor(0x7F, 0x40, 0));
    EXPECT_NE(value.data(Qt::ForegroundRole).value<QColor>(), during[0]);
}

// Without state colours the nodes keep the tree's own text colour, also while an error dialog is open.
TEST_F(MainWindowTest, WithoutStateColoursAnErrorDialogLeavesTheTreeItsOwnColours) {
    ASSERT_TRUE(Open(Write("mwModel.kel", SmallModel)));
    ItemTreeModel* model = m_Window->TreeModel();
    QModelIndex data = Child(model, model->index(0, 0), "mwData");
    m_Window->TreeView()->expand(data);
    RunIdle();
    QModelIndex value = Child(model, data, "mwValue");
    ASSERT_TRUE(value.isValid());
    m_Settings->SetStatus(StatusFlag::ShowStateColors, false);
    QVariant during;
    m_Window->State().SetErrorDialog([&](const QString&) {
        during = value.data(Qt::ForegroundRole);
        return ClientState::ErrorChoice::Ok;
    });
    m_Window->State().DispError("mwShown");
    EXPECT_FALSE(during.isValid()) << during.value<QColor>().name().toStdString();
}

// The colour of the nodes while an error dialog is open is the mean of the exogenic and failed colour numbers as
// the settings hold them (blue, green, red), not a mean per channel: from green 0x81 and red 0xFF the odd green
// sum hands its half to red.
TEST_F(ClientTest, WhileAnErrorDialogIsOpenTheNodesTakeTheMeanOfTheTwoColourNumbers) {
    MakeWindow("[Colors]\nExogenic=0x008100\nFailed=0x0000FF\n");
    ASSERT_TRUE(Open(Write("mwModel.kel", SmallModel)));
    ItemTreeModel* model = m_Window->TreeModel();
    QModelIndex data = Child(model, model->index(0, 0), "mwData");
    m_Window->TreeView()->expand(data);
    RunIdle();
    QModelIndex value = Child(model, data, "mwValue");
    ASSERT_TRUE(value.isValid());
    QColor during;
    m_Window->State().SetErrorDialog([&](const QString&) {
        during = value.data(Qt::ForegroundRole).value<QColor>();
        return ClientState::ErrorChoice::Ok;
    });
    m_Window->State().DispError("mwShown");
    ItemTreeModel::Colors() = StateColors();
    // (0x008100 + 0x0000FF) / 2 = 0x0040FF: blue 0, green 0x40, red 0xFF.
    EXPECT_EQ(during, QColor(0xFF, 0x40, 0)) << during.name().toStdString();
}

TEST_F(MainWindowTest, EventLogKeepsFiveHundredLinesAndNothingWhileHidden) {
    m_Window->SetEventLogVisible(true);
    QListWidget* log = m_Window->EventLog();
    EXPECT_EQ(log->count(), 0);
    m_Window->LogMsg("one\n\ntwo\n");
    EXPECT_EQ(log->count(), 2);
    for (int i = 0; i != 600; ++i)
        m_Window->LogMsg(QString("line %1").arg(i));
    EXPECT_EQ(log->count(), 500);
    EXPECT_EQ(log->item(0)->text(), "line 100");
    EXPECT_EQ(log->currentRow(), 499);
    // Library messages of severity 0 stay out; warnings come in.
    KelSession::Call([] { DBG_Trace("%s", "mwTraceOnly"); });
    KelSession::Call([] { KEL_ReportError("mwReported"); });
    EXPECT_FALSE(log->findItems("mwTraceOnly", Qt::MatchContains).size());
    EXPECT_TRUE(log->findItems("mwReported", Qt::MatchContains).size());
    // A library message shows as it was reported, without the writing thread's number in front, so that a
    // source position in it can be opened.
    EXPECT_EQ(log->item(log->count() - 1)->text(), "mwReported");
    KelSession::Call([] { KEL_ReportError("1 mwCounted"); });
    EXPECT_EQ(log->item(log->count() - 1)->text(), "1 mwCounted");
    m_Window->SetEventLogVisible(false);
    m_Window->LogMsg("hidden");
    m_Window->SetEventLogVisible(true);
    EXPECT_EQ(log->count(), 0);
    EXPECT_TRUE(m_Settings->GetStatus(StatusFlag::EventLogVisible));
}

TEST_F(MainWindowTest, TheToolBarStartsAsTheSettingsSayAndItsMenuEntryFollows) {
    for (const bool on : {false, true}) {
        // 134 is the default word with the tool bar; 6 is the same without it.
        MakeWindow(on ? "[Settings]\nStatusFlags=134\n" : "[Settings]\nStatusFlags=6\n");
        auto* bar = m_Window->findChild<QToolBar*>("MainToolbar");
        ASSERT_TRUE(bar);
        QAction* entry = nullptr;
        for (QAction* a : m_Window->findChildren<QAction*>())
            if (a->text() == "T&oolbar")
                entry = a;
        ASSERT_TRUE(entry);
        EXPECT_EQ(bar->isVisible(), on);
        EXPECT_EQ(entry->isChecked(), on);
        entry->trigger();
        EXPECT_EQ(bar->isVisible(), !on);
        EXPECT_EQ(entry->isChecked(), !on);
        EXPECT_EQ(m_Settings->GetStatus(StatusFlag::ToolbarVisible), !on);
    }
}

TEST_F(MainWindowTest, TheHintOfTheControlUnderTheMouseShowsInTheFirstPanel) {
    auto* button = new QToolButton(m_Window.get());
    button->setToolTip("Zoom in by drawing a rectangle");
    auto* plain = new QToolButton(m_Window.get());
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Hints), "Zoom in by drawing a rectangle");
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Hints), "");
    QApplication::sendEvent(button, &enter);
    QApplication::sendEvent(plain, &enter);
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Hints), "") << "a control without a hint clears it";
    // A window of its own, such as a dialog, keeps its hints to itself.
    QToolButton other;
    other.setToolTip("elsewhere");
    QApplication::sendEvent(&other, &enter);
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Hints), "");
}

TEST_F(MainWindowTest, AdministratorModeShowsHiddenItemsAndTheEditingMenus) {
    ASSERT_TRUE(Open(Write("mwModel.kel", SmallModel)));
    auto menuVisible = [&](const QString& title) {
        for (QAction* a : m_Window->menuBar()->actions())
            if (a->text() == title)
                return a->isVisible();
        return false;
    };
    EXPECT_FALSE(menuVisible("&Edit"));
    EXPECT_FALSE(menuVisible("&Insert"));
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    EXPECT_TRUE(menuVisible("&Edit"));
    ItemTreeModel* model = m_Window->TreeModel();
    QModelIndex root = model->index(0, 0);
    EXPECT_TRUE(Child(model, root, "mwSecret").isValid());
    EXPECT_TRUE(Child(model, root, "ConfigSettings").isValid());
    // The current item stays, found again in the new tree.
    m_Window->State().SetCurrentItem(Item("mwData/mwValue"));
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
    EXPECT_EQ(m_Window->State().CurrentItem(), Item("mwData/mwValue"));
    EXPECT_EQ(model->Item(m_Window->TreeView()->currentIndex()), Item("mwData/mwValue"));
    // Outside administrator mode an item inside a hidden item is replaced by its shown ancestor.
    m_Window->State().SelectVisibleItem(Item("mwSecret/mwKey"));
    EXPECT_EQ(m_Window->State().CurrentItem(), m_Window->Root());
}

TEST_F(MainWindowTest, StartsFromTheCommandLine) {
    const QString good = Write("mwModel.kel", SmallModel);
    const QString bad = Write("mwBad.kel", "container mwBad { unit<uint32> ; }\n");
    struct Case {
        QStringList parameters;
        QString last;
        bool accepted;
        QString loaded;
        int dialogs;
        QStringList messages;
    };
    const Case cases[] = {
        {{}, good, true, good, 0, {}},
        {{"/noconfig"}, good, true, {}, 1, {}},
        {{good}, {}, true, good, 0, {}},
        {{"/fallback", bad}, good, true, good, 0, {"The specified config file (" + bad + ") did not load correctly."}},
        {{"/fallback", bad}, {}, true, {}, 1, {"The specified config file (" + bad + ") did not load correctly."}},
        {{good, good}, {}, false, {}, 0, {CommandLineNotRecognized}},
        {{"/fallback", good, good}, {}, false, {}, 0, {CommandLineNotRecognized}},
    };
    for (const Case& c : cases) {
        MakeWindow(c.last.isEmpty() ? QString("") : "[Settings]\nLastConfigFile=" + c.last + "\n");
        m_Messages.clear();
        m_OpenDialogs = 0;
        SCOPED_TRACE(c.parameters.join(' ').toStdString());
        EXPECT_EQ(OpenStartupConfiguration(*m_Window, *m_Settings, c.parameters), c.accepted);
        EXPECT_EQ(m_Window->Root() ? m_Window->CurrentConfiguration()->FilePath() : QString(), c.loaded);
        EXPECT_EQ(m_OpenDialogs, c.dialogs);
        for (const QString& message : c.messages)
            EXPECT_TRUE(m_Messages.contains(message)) << m_Messages.join('\n').toStdString();
        QDir::setCurrent(m_StartFolder);
    }
}

TEST_F(MainWindowTest, ReopenKeepsTheCurrentItemAndShowsTheChange) {
    const QString file = Write("mwModel.kel", SmallModel);
    ASSERT_TRUE(Open(file));
    m_Window->State().SetCurrentItem(Item("mwData/mwValue"));
    Write("mwModel.kel",
          std::string(SmallModel)
              .replace(std::string(SmallModel).find("mwRegion: nrofrows = 3"), 22, "mwRegion: nrofrows = 4"));
    Write("mwModel.kel", "container mwModel {\n unit<UInt32> mwRegion: nrofrows = 3;\n container mwData {\n"
                         "  attribute<Float64> mwValue (mwRegion): Expr = \"Float64(id(mwRegion))\";\n"
                         "  attribute<Float64> mwAdded (mwRegion): Expr = \"Float64(id(mwRegion))\";\n }\n}\n");
    m_Window->ReopenConfiguration();
    ASSERT_NE(m_Window->Root(), nullptr);
    EXPECT_NE(Item("mwData/mwAdded"), nullptr);
    EXPECT_EQ(m_Window->State().CurrentItem(), Item("mwData/mwValue"));
    EXPECT_EQ(m_Window->TreeModel()->Item(m_Window->TreeView()->currentIndex()), Item("mwData/mwValue"));
}

TEST_F(MainWindowTest, RecentFilesMenuOpensTheChosenFile) {
    const QString first = Write("mwFirst.kel", SmallModel);
    const QString second = Write("mwSecond.kel", "container mwSecond { container mwOnly; }\n");
    ASSERT_TRUE(Open(first));
    ASSERT_TRUE(m_Window->OpenRecentFile(second));
    EXPECT_EQ(m_Window->Recent().Files(), QStringList({second, first}));
    QAction* entry = m_Window->MenuAction("recent1");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "&2 " + first);
    entry->trigger();
    EXPECT_EQ(m_Window->CurrentConfiguration()->FilePath(), first);
    EXPECT_EQ(m_Window->Recent().Files(), QStringList({first, second}));
    // The list is kept for the next start.
    MakeWindow();
    EXPECT_EQ(m_Window->Recent().Files(), QStringList({first, second}));
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

TEST_F(ClientTest, ProjectInformationShowsUntilTheUserHidesIt) {
    // The window is modal: a timer answers it, ticking the box that hides it from now on.
    QStringList shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* info = qobject_cast<OptionalInfo*>(QApplication::activeModalWidget())) {
            shown << info->Browser()->source().fileName();
            info->HideBox()->setChecked(true);
            info->OkButton()->click();
        }
    });
    answer.start(10);
    // The project folder is the one above the folder of the configuration.
    const QString model = Write("cfg/mwModel.kel", SmallModel);
    Write("Disclaimer.htm", "<p>Use with care.</p>");
    ASSERT_TRUE(Open(model));
    // Only the disclaimer exists; the copyright notice is optional.
    EXPECT_EQ(shown, QStringList({"Disclaimer.htm"}));
    ASSERT_TRUE(m_Window->CloseConfiguration());
    ASSERT_TRUE(Open(model));
    EXPECT_EQ(shown.size(), 1);
    // The Help menu shows it anyway.
    for (QAction* action : m_Window->menuBar()->actions())
        if (action->text() == "&Help")
            for (QAction* entry : action->menu()->actions())
                if (entry->text() == "&Disclaimer")
                    entry->trigger();
    EXPECT_EQ(shown, QStringList({"Disclaimer.htm", "Disclaimer.htm"}));
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

// A recent file whose folder is gone closes the open configuration and loads nothing: the caption and the status
// bar say so, and no longer name the desktop of the configuration that was closed.
TEST_F(ClientTest, ARecentFileInAFolderThatIsGoneLeavesNoDesktopInTheStatusBar) {
    ASSERT_TRUE(Open(Write("proj/cfg/mwModel.kel", "container mwModel { unit<UInt32> mwRegion: nrofrows = 3; }\n")));
    ASSERT_TRUE(m_Window->StatusText(MainWindow::StatusPanel::Desktop).startsWith("Desktop: "));
    const QString gone = QString::fromStdString(m_Folder / "gone/cfg");
    EXPECT_FALSE(m_Window->OpenRecentFile(gone + "/mwModel.kel"));
    EXPECT_EQ(m_Window->CurrentConfiguration(), nullptr);
    EXPECT_EQ(m_Window->windowTitle(), "KELClient");
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), "Failed to SetCurrentDir to " + gone);
    EXPECT_TRUE(m_Messages.join('\n').contains("Error finding dir for configuration"))
        << m_Messages.join('\n').toStdString();
}

TEST_F(ClientTest, SaveAsProtectsTheOriginalAndOpensTheCopy) {
    const QString original = Write("proj/cfg/mwModel.kel", "container mwModel {\n"
                                                           "  unit<UInt32> mwRegion: nrofrows = 3;\n"
                                                           "  container mwData { container mwInner; }\n"
                                                           "}\n");
    ASSERT_TRUE(Open(original));
    m_Window->State().SetCurrentItem(Item("mwData/mwInner"));
    const QString copy = QString::fromStdString(m_Folder / "elsewhere/cfg/mwCopy.kel");
    QDir().mkpath(QFileInfo(copy).path());
    QStringList answers = {original, copy};
    MainWindow::Dialogs dialogs;
    dialogs.saveFile = [&](const QString&, const QString&) {
        return answers.isEmpty() ? QString() : answers.takeFirst();
    };
    m_Window->SetDialogs(dialogs);
    m_Window->SaveConfigurationAs();
    EXPECT_TRUE(m_Messages.contains("Cannot save to the protected original project configuration."));
    ASSERT_TRUE(QFileInfo::exists(copy));
    ASSERT_NE(m_Window->CurrentConfiguration(), nullptr);
    EXPECT_EQ(m_Window->CurrentConfiguration()->FilePath(), copy);
    EXPECT_EQ(m_Window->State().CurrentItem(), Item("mwData/mwInner"));
    // The copy finds the project where the original did.
    IniFile ini(QString::fromStdString(m_Folder / "elsewhere/cfg/mwCopy/config.ini"));
    EXPECT_EQ(ini.Value("directories", "projdir"), QString::fromStdString(m_Folder / "proj"));
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

// A copy that cannot be written is reported, and the configuration stays open as it was: a folder of
// the copy's name keeps what it holds, a locked file its text, and the settings do not name an original for a copy
// that was never made; a cancelled save leaves them as they were too. The copy that is written names the original.
TEST_F(ClientTest, SaveAsToAPlaceThatCannotBeWrittenKeepsTheConfiguration) {
    const QString original =
        Write("proj/cfg/mwModel.kel", "container mwModel { unit<UInt32> mwRegion: nrofrows = 3; }\n");
    ASSERT_TRUE(Open(original));
    const QString folder = QString::fromStdString(m_Folder / "elsewhere/cfg/mwFolder.kel");
    Write("elsewhere/cfg/mwFolder.kel/keep.txt", "kept");
    const QString locked = Write("elsewhere/cfg/mwLocked.kel", "locked");
    QFile::setPermissions(locked, QFile::ReadOwner);
    const QString through = Write("elsewhere/plain.txt", "plain") + "/mwCopy.kel";
    auto recordedOriginal = [this] {
        return m_Window->CurrentConfiguration()->ReadSetting("directories", "orgConfig", "@");
    };
    auto logged = [this] {
        QStringList lines;
        for (int row = 0; row != m_Window->EventLog()->count(); ++row)
            lines << m_Window->EventLog()->item(row)->text();
        return lines.join('\n');
    };
    m_Window->SetEventLogVisible(true);
    for (const QString& target : {QString(), folder, locked, through}) {
        m_Errors.clear();
        m_Messages.clear();
        AnswerSaveAsWith(*m_Window, target);
        m_Window->MenuAction("SaveAs")->trigger();
        // The refusal is told in the program's own words, naming the configuration that stays, and then why the
        // copy could not be written, with the copy's name; the event log has the reason too.
        if (!target.isEmpty()) {
            ASSERT_EQ(m_Messages.size(), 1) << m_Messages.join('\n').toStdString();
            EXPECT_TRUE(m_Messages[0].startsWith("SaveAs failed. Current configuration remains: " + original + "\n"))
                << m_Messages[0].toStdString();
            EXPECT_TRUE(m_Messages[0].contains(target)) << m_Messages[0].toStdString();
            EXPECT_TRUE(m_Errors.isEmpty()) << m_Errors.join('\n').toStdString();
            EXPECT_TRUE(logged().contains(target)) << logged().toStdString();
        }
        ASSERT_NE(m_Window->CurrentConfiguration(), nullptr);
        EXPECT_EQ(m_Window->CurrentConfiguration()->FilePath(), original);
        EXPECT_EQ(recordedOriginal(), "@") << target.toStdString();
    }
    auto read = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    EXPECT_EQ(read(folder + "/keep.txt"), "kept");
    EXPECT_FALSE(QFileInfo::exists(folder + ".old"));
    EXPECT_EQ(read(locked), "locked");
    const QString copy = QString::fromStdString(m_Folder / "elsewhere/cfg/mwCopy.kel");
    AnswerSaveAsWith(*m_Window, copy);
    m_Window->MenuAction("SaveAs")->trigger();
    ASSERT_NE(m_Window->CurrentConfiguration(), nullptr);
    EXPECT_EQ(m_Window->CurrentConfiguration()->FilePath(), copy);
    EXPECT_EQ(recordedOriginal(), "%projdir%/cfg/mwModel.kel");
    EXPECT_TRUE(m_Window->CurrentConfiguration()->IsOriginalConfiguration(original));
}

TEST_F(ClientTest, ColoursComeFromConfigIniUnlessTheUserChoseThem) {
    // Stored colours are blue, green, red: 0x0000FF is red.
    Write("mwModel/config.ini",
          "[Colors]\nInvalidated=0x00FF00\nFailed=0x000080\n[configuration]\nunits=/none;;/mwData\n");
    MakeWindow("[Colors]\nFailed=0xFF0000\n");
    ASSERT_TRUE(Open(Write("mwModel.kel", SmallModel)));
    const ConfigColors& colors = m_Window->CurrentConfiguration()->Colors();
    EXPECT_EQ(colors.invalidated, 0x00FF00u);
    EXPECT_EQ(colors.failed, 0x0000FFu); // the user's blue wins over the project's dark red
    EXPECT_EQ(ItemTreeModel::Colors().failed, 0x0000FFu);
    // Of the unit containers only those that exist count, without their leading slashes.
    ASSERT_EQ(m_Window->CurrentConfiguration()->UnitContainers().size(), 1u);
    EXPECT_EQ(m_Window->CurrentConfiguration()->UnitContainers()[0], Item("mwData"));
    // Setting a colour writes the user's settings, not config.ini.
    m_Window->CurrentConfiguration()->SetColor(Configuration::ColorKind::Valid, 0x112233);
    EXPECT_EQ(IniFile(QString::fromStdString(m_Folder / "settings.ini")).Value("Colors", "Valid"),
              QString::number(0x332211));
    EXPECT_TRUE(IniFile(QString::fromStdString(m_Folder / "mwModel/config.ini")).Value("Colors", "Valid").isNull());
    ItemTreeModel::Colors() = StateColors();
}

TEST_F(ClientTest, ASwapFileSizeThatConfigIniCannotTakeIsToldInTheEventLog) {
    Write("mwModel/config.ini", "[CalcCache]\nSwapfileMinSize=4000\n");
    MakeWindow();
    ASSERT_TRUE(Open(Write("mwModel.kel", SmallModel)));
    m_Window->SetEventLogVisible(true);
    // A folder where config.ini should be: the file cannot be replaced.
    const QString configIni = QString::fromStdString(m_Folder / "mwModel/config.ini");
    ASSERT_TRUE(QFile::remove(configIni));
    ASSERT_TRUE(QDir().mkpath(configIni + "/in the way"));
    m_Window->CurrentConfiguration()->SetSwapFileMinSize(8000);
    EXPECT_EQ(m_Window->EventLog()->findItems("Cannot write " + configIni, Qt::MatchExactly).size(), 1);
}

TEST(ProjectPluginTest, ShortStringsAndAMissingLibrary) {
    unsigned char buffer[256];
    ProjectPlugin::ToShortString(QString(300, 'x'), buffer);
    EXPECT_EQ(buffer[0], 255);
    EXPECT_EQ(ProjectPlugin::FromShortString(buffer), QString(255, 'x'));
    ProjectPlugin plugin;
    plugin.Load("/nowhere/KelProject.so");
    EXPECT_FALSE(plugin.IsBound());
    EXPECT_TRUE(plugin.ApplicationCaption().isEmpty());
    EXPECT_TRUE(plugin.MainImage().isEmpty());
    // Without a configured library the plug-in is looked for beside the project.
    EXPECT_TRUE(Configuration::ProjectPluginPath("model.kel").endsWith("/../bin/KelProject.so"));
    EXPECT_TRUE(Configuration::ProjectPluginPath("noextension").isEmpty());
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

TEST_F(ClientTest, ProgressStartsABusyPeriodThatTheIdleLoopEnds) {
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    emit ClientSession().progress(true, 1, "mwWorking");
    EXPECT_TRUE(m_Window->IsBusy());
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Progress), "mwWorking");
    // A text of level 0 waits for the end of the work.
    emit ClientSession().progress(false, 0, "mwDone");
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Progress), "mwWorking");
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // longer than the longest so far (none)
    RunIdle();
    EXPECT_FALSE(m_Window->IsBusy());
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Progress), "mwDone - max processed time: 00:00:00");
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

TEST_F(ClientTest, TheErrorDialogMailsItsReportToTheAddressOfTheSettings) {
    for (const QString& address : {QString(), QString("bugs@example.org")}) {
        MakeWindow(address.isEmpty() ? QString("") : "[Settings]\nBugReportAddress=" + address + "\n");
        ErrorDialogEnvironment environment = ErrorDialog::Environment();
        QStringList opened;
        environment.openAddress = [&](const QString& mail) { opened << mail; };
        ErrorDialog::SetEnvironment(environment);
        bool mailable = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<ErrorDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            mailable = dialog->MailButton()->isEnabled();
            dialog->MailButton()->click();
            dialog->OkButton()->click();
        });
        ErrorDialog::ShowError("the calculation of the first item failed", m_Window.get());
        EXPECT_EQ(mailable, !address.isEmpty());
        if (address.isEmpty())
            EXPECT_TRUE(opened.isEmpty());
        else {
            ASSERT_EQ(opened.size(), 1);
            EXPECT_TRUE(opened[0].startsWith("mailto:bugs@example.org?subject=Bugreport%3A%20%27%27the%20calculation"))
                << opened[0].toStdString();
        }
        environment.openAddress = {};
        ErrorDialog::SetEnvironment(environment);
    }
}

TEST_F(ClientTest, TerminatingFromTheErrorDialogStopsTheClientUntilItEnds) {
    ASSERT_TRUE(ErrorDialog::Environment().terminate);
    ErrorDialog::Environment().terminate();
    // The end of the program is queued; no event loop runs here to end.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_Window->State().IsStopping());
    EXPECT_TRUE(m_Window->State().HasActiveError()) << "no idle pass runs while the program ends";
    ShowUserMessage("not shown");
    EXPECT_TRUE(m_Messages.isEmpty()) << "a stopping client shows no messages";
}

TEST_F(ClientTest, DoubleClickOnAnEventLogLineOpensItsSourceInTheEditor) {
    m_Window->SetEventLogVisible(true);
    ErrorDialogEnvironment environment = ErrorDialog::Environment();
    QStringList started;
    environment.startProgram = [&](const QString& program, const QStringList& arguments) {
        started << program << arguments;
        return true;
    };
    ErrorDialog::SetEnvironment(environment);
    const QString file = Write("my model (v2)/rules.kel", "container x;");
    m_Window->LogMsg(file + "(12,5): unknown item");
    QListWidget* log = m_Window->EventLog();
    emit log->itemDoubleClicked(log->item(log->count() - 1));
    // The editor setting is xdg-open "%F": the file goes into one argument as it is.
    EXPECT_EQ(started, QStringList({"xdg-open", file}));
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

TEST_F(ClientTest, ToolsOptionsSetsAdministratorMode) {
    ASSERT_TRUE(Open(Write("mwModel.kel", SmallModel)));
    bool seen = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget())) {
            seen = true;
            dialog->StatusBox(OptionSettings::AdminMode)->setChecked(true);
            dialog->OkButton()->click();
        }
    });
    answer.start(10);
    m_Window->MenuAction("Options")->trigger();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(m_Settings->IsAdminMode());
    // The tree follows: hidden items show.
    QModelIndex root = m_Window->TreeModel()->index(0, 0);
    bool settingsShown = false;
    for (int row = 0; row != m_Window->TreeModel()->rowCount(root); ++row)
        settingsShown |= m_Window->TreeModel()->index(row, 0, root).data().toString() == "ConfigSettings";
    EXPECT_TRUE(settingsShown);
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
}

// The eight tabs of the detail panel wrap onto more lines as the panel narrows: each stays whole and none
// covers another.
TEST_F(MainWindowTest, DetailTabsShowWholeAtAnyPanelWidth) {
    ASSERT_TRUE(Open(Write("mwModel.kel", SmallModel)));
    m_Window->SetDetailPagesVisible(true);
    QSplitter* splitter = qobject_cast<QSplitter*>(m_Window->Details()->parentWidget());
    ASSERT_TRUE(splitter);
    for (int width : {0, 250, 120}) {
        if (width) {
            QList<int> sizes = splitter->sizes();
            sizes[1] += sizes[2] - width;
            sizes[2] = width;
            splitter->setSizes(sizes);
        }
        QCoreApplication::processEvents();
        PageTabs* tabs = m_Window->Details()->Tabs();
        ASSERT_EQ(tabs->count(), 8);
        std::vector<QRect> placed;
        for (int i = 0; i != tabs->count(); ++i) {
            QToolButton* b = tabs->Button(i);
            const QRect r = b->geometry();
            EXPECT_TRUE(b->isVisible());
            EXPECT_TRUE(tabs->rect().contains(r)) << tabs->tabText(i).toStdString() << " at width " << width;
            EXPECT_GE(r.width(), b->sizeHint().width()) << tabs->tabText(i).toStdString() << " is cut";
            for (const QRect& other : placed)
                EXPECT_FALSE(r.intersects(other)) << tabs->tabText(i).toStdString();
            placed.push_back(r);
        }
        EXPECT_LE(tabs->width(), m_Window->Details()->width());
        EXPECT_GE(m_Window->Details()->Browser()->geometry().top(), tabs->geometry().bottom());
    }
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

// A configuration whose name does not end in ".kel", as one saved as XML: the program takes its config.ini from the
// folder named after it without its extension, where the libraries take theirs. It took it from the configuration's
// own folder, so that its project folder was the one above the project, its results and trace log lay in another
// project's folder, and a Save As wrote the copy's project folder where the libraries never read it: the copy looked
// for its data beside itself.
TEST_F(ClientTest, AConfigurationNotEndingInKelSharesTheFoldersOfTheLibraries) {
    const QString project = QString::fromStdString(m_Folder / "proj");
    Write("proj/cfg/mwModel/config.ini", "[configuration]\nunits=/mwData\n");
    const QString original = Write("proj/cfg/mwModel.xml", "");
    {
        ASSERT_TRUE(Open(Write("proj/cfg/mwModel.kel", SmallModel)));
        ASSERT_TRUE(m_Window->CurrentConfiguration()->DumpTo(original));
        ASSERT_TRUE(m_Window->CloseConfiguration());
        QFile::remove(QString::fromStdString(m_Folder / "proj/cfg/mwModel.kel"));
    }
    auto libraryFolder = [this](const char* placeholder) {
        return OwnedIString(
                   KelSession::Call([&] { return KEL_TreeItem_GetFullStorageName(m_Window->Root(), placeholder); }))
            .Text();
    };
    ASSERT_TRUE(Open(original)) << m_Messages.join('\n').toStdString();
    const Configuration* config = m_Window->CurrentConfiguration();
    EXPECT_EQ(config->ConfigFolder(), project + "/cfg/mwModel");
    EXPECT_EQ(config->ProjectFolder(), project);
    EXPECT_EQ(config->ProjectFolder(), libraryFolder("%projDir%"));
    EXPECT_EQ(config->ResultsFolder(), libraryFolder("%localDataProjDir%/Results"));
    ASSERT_EQ(config->UnitContainers().size(), 1u);
    EXPECT_EQ(config->UnitContainers()[0], Item("mwData"));

    const QString copy = QString::fromStdString(m_Folder / "elsewhere/cfg/mwCopy.xml");
    QDir().mkpath(QFileInfo(copy).path());
    AnswerSaveAsWith(*m_Window, copy);
    m_Window->SaveConfigurationAs();
    ASSERT_NE(m_Window->CurrentConfiguration(), nullptr);
    EXPECT_EQ(m_Window->CurrentConfiguration()->FilePath(), copy);
    EXPECT_EQ(libraryFolder("%projDir%"), project);
    EXPECT_EQ(m_Window->CurrentConfiguration()->ProjectFolder(), project);
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

// A configuration whose config.ini sends even small values to the calculation cache: a Save As records the
// original in a setting of the tree, whose text then lies in a file of the cache.
TEST_F(ClientTest, SaveAsOfAConfigurationWithASmallSwapFileSize) {
    Write("proj/cfg/mwModel/config.ini", "[CalcCache]\nSwapFileMinSize=16\n");
    const QString original = Write("proj/cfg/mwModel.kel", SmallModel);
    ASSERT_TRUE(Open(original));
    const QString copy = QString::fromStdString(m_Folder / "proj/cfg/mwCopy.kel");
    AnswerSaveAsWith(*m_Window, copy);
    m_Window->SaveConfigurationAs();
    ASSERT_NE(m_Window->CurrentConfiguration(), nullptr);
    EXPECT_EQ(m_Window->CurrentConfiguration()->FilePath(), copy) << (m_Errors + m_Messages).join('\n').toStdString();
    EXPECT_EQ(m_Window->CurrentConfiguration()->ReadSetting("directories", "orgConfig", "@"),
              "%projdir%/cfg/mwModel.kel");
    // The original opened again, in the cache that the copy used, and saved as another copy. The libraries refused
    // to record the original there, as the setting made again took the files that the first session left for it
    // ("element 0 (0, 36) lies outside the 0 values of …/orgConfig.keldata"), and so the save; before that the
    // program told nothing and ended. The copy is made, with its record of the original.
    ASSERT_TRUE(m_Window->CloseConfiguration());
    ASSERT_TRUE(Open(original));
    const QString second = QString::fromStdString(m_Folder / "proj/cfg/mwSecond.kel");
    AnswerSaveAsWith(*m_Window, second);
    m_Messages.clear();
    m_Window->SaveConfigurationAs();
    ASSERT_NE(m_Window->CurrentConfiguration(), nullptr);
    EXPECT_EQ(m_Window->CurrentConfiguration()->FilePath(), second) << (m_Errors + m_Messages).join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_EQ(m_Window->CurrentConfiguration()->ReadSetting("directories", "orgConfig", "@"),
              "%projdir%/cfg/mwModel.kel");
    EXPECT_TRUE(m_Messages.isEmpty()) << m_Messages.join('\n').toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << m_Errors.join('\n').toStdString();
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

// A Save As of a configuration in which the storage of a column was turned off after the column was written is
// refused in the program's words, with the reason: the copy would not load, as the table holds a column of the item's
// name that the item does not keep. The configuration stays open as it was, and no copy is written.
TEST_F(ClientTest, SaveAsOfAColumnWhoseStorageWasTurnedOffAfterItWasWrittenIsRefused) {
    const std::string table = m_Folder / "proj/data/out.dbf";
    const QString original =
        Write("proj/cfg/mwModel.kel",
              "container mwModel {\n unit<UInt32> T: nrofrows = 3;\n container Out: StorageName = \"" + table +
                  "\" {\n  attribute<Float64> E (T): Expr = \"Float64(id(T))\";\n }\n}\n");
    ASSERT_TRUE(Open(original));
    const KEL_TreeItem* root = m_Window->CurrentConfiguration()->Root();
    KelSession::Call([&] {
        KEL_TreeItem* e = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(root, "Out/E", nullptr));
        KEL_TreeItem_Update(e);
        KEL_TreeItem_DisableStorage(e);
    });
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(table)));
    const QString copy = QString::fromStdString(m_Folder / "proj/cfg/mwCopy.kel");
    m_Messages.clear();
    AnswerSaveAsWith(*m_Window, copy);
    m_Window->SaveConfigurationAs();
    ASSERT_EQ(m_Messages.size(), 1) << m_Messages.join('\n').toStdString();
    EXPECT_TRUE(m_Messages[0].startsWith("SaveAs failed. Current configuration remains: " + original + "\n"))
        << m_Messages[0].toStdString();
    EXPECT_TRUE(m_Messages[0].contains("A valid column expected because of Dbf Column E"))
        << m_Messages[0].toStdString();
    ASSERT_NE(m_Window->CurrentConfiguration(), nullptr);
    EXPECT_EQ(m_Window->CurrentConfiguration()->FilePath(), original);
    EXPECT_FALSE(QFileInfo::exists(copy));
}

} // namespace
} // namespace kel::test
