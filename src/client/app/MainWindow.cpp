#include "client/app/MainWindow.h"
#include "client/wizards/DialogCommands.h"

#include "client/app/ClientSettings.h"
#include "client/app/FileNames.h"
#include "client/app/KelSession.h"
#include "client/app/MdiChild.h"
#include "client/app/UserMessage.h"
#include "client/tree/ItemTreeModel.h"
#include "client/tree/ItemTreeView.h"
#include "client/tree/TreeStateText.h"

#include "core/api/Actors.h"
#include "core/api/Services.h"
#include "operators/api/Statistics.h"
#include "viewer/api/ViewerApi.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTime>
#include <QToolBar>
#include <QUrl>

namespace kel {

namespace {

constexpr int EventLogLines = 500;
constexpr int TreeWidth = 340;
constexpr int DetailWidth = 503;
constexpr int EventLogHeight = 168;
constexpr qint64 BeepAfterMs = 5000;
constexpr int MaxTreeUpdatesPerStep = 200;

/// State-change codes that the client handles itself.
enum StateCode : unsigned {
    ItemDeleted = 19,
    RefreshRequested = 20,
    MakeCurrent = 21,
    ShowStatistics = 22,
    OpenViewWindowRequest = 23,
};

const QString ConfigFilter = QStringLiteral("Configuration files (*.kel *.xml)");

} // namespace

MainWindow::MainWindow(KelSession& session, ClientSettings& settings, QWidget* parent)
    : QMainWindow(parent), m_Session(session), m_Settings(settings), m_RecentFiles(settings.FileName()) {
    setWindowTitle(QStringLiteral("KELClient"));
    setAcceptDrops(true);
    BuildWidgets();
    m_Commands = std::make_unique<ItemCommands>(m_State, m_Settings, *this);
    BuildMenus();
    ConnectSession();

    m_Session.SetErrorSink([this](const QString& text) { m_State.DispError(text); });
    m_State.SetErrorDialog([this](const QString& text) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok | QMessageBox::Ignore,
                        this);
        return box.exec() == QMessageBox::Ignore ? ClientState::ErrorChoice::Ignore : ClientState::ErrorChoice::Ok;
    });
    m_State.AddIdleCallback(
        this, [this] { return UpdateTreeNodes(); }, ClientState::IdleOrder::Client);
    connect(&m_State, &ClientState::idle, this, [this] { EndBusy(); });
    connect(&m_State, &ClientState::pendingStatusText, this,
            [this](const QString& text) { SetStatusText(StatusPanel::Progress, text); });
    connect(&m_State, &ClientState::reopenRequested, this, [this] { guarded([&] { ReopenConfiguration(); }); });
    connect(&m_State, &ClientState::currentItemChanged, this, [this](const KEL_TreeItem* item, QObject* sender) {
        guarded([&] { OnCurrentItemChanged(item, sender); });
    });
    connect(&m_Settings, &ClientSettings::adminModeChanged, this, [this] { guarded([&] { OnAdminModeChanged(); }); });
    connect(&m_Settings, &ClientSettings::showStateColorsChanged, this, [this](bool on) {
        m_TreeModel->SetShowStateColors(on);
        m_TreeView->viewport()->update();
    });
    m_TreeModel->SetShowStateColors(m_Settings.GetStatus(StatusFlag::ShowStateColors));

    // Start with the panels as the settings say; the check marks start cleared so that both apply.
    SetEventLogVisible(m_Settings.GetStatus(StatusFlag::EventLogVisible));
    SetToolbarVisible(m_Settings.GetStatus(StatusFlag::ToolbarVisible));
    UpdateMainMenuVisibility();
    UpdateRecentFiles();
    LogMsg(QStringLiteral("FormCreate"));
}

MainWindow::~MainWindow() {
    m_State.RemoveIdleCallback(this);
    CloseConfiguration();
    m_Session.SetErrorSink({});
    m_RecentFiles.Save();
}

void MainWindow::BuildWidgets() {
    m_TreeModel = new ItemTreeModel(this);
    m_TreeView = new ItemTreeView(m_TreeModel);
    m_TreeView->setMinimumWidth(50);
    connect(m_TreeView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        guarded([&] { m_State.SetCurrentItem(m_TreeModel->Item(index), m_TreeView); });
    });
    connect(m_TreeView, &ItemTreeView::defaultViewRequested, this,
            [this] { guarded([&] { m_Commands->Run(Command::DefaultView); }); });
    connect(m_TreeView, &ItemTreeView::popupRequested, this, [this](const QPoint& at) {
        guarded([&] {
            m_Commands->UpdateStates();
            m_Commands->Popup()->popup(at);
        });
    });

    m_MdiArea = new QMdiArea;
    m_MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    new MdiChildKeeper(m_MdiArea);
    connect(m_MdiArea, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow* window) { guarded([&] { OnSubWindowActivated(window); }); });

    m_DetailPanel = new QTextBrowser;
    m_DetailPanel->setOpenLinks(false);
    m_DetailPanel->setMinimumWidth(50);
    m_DetailPanel->hide();

    m_EventLog = new QListWidget;
    m_EventLog->setMinimumHeight(50);
    m_EventLog->setUniformItemSizes(true);
    connect(m_EventLog, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* line) { guarded([&] { OpenSourcePosition(line->text()); }); });

    m_MainSplitter = new QSplitter(Qt::Horizontal);
    m_MainSplitter->addWidget(m_TreeView);
    m_MainSplitter->addWidget(m_MdiArea);
    m_MainSplitter->addWidget(m_DetailPanel);
    m_MainSplitter->setStretchFactor(0, 0);
    m_MainSplitter->setStretchFactor(1, 1);
    m_MainSplitter->setStretchFactor(2, 0);
    m_MainSplitter->setSizes({TreeWidth, 800, DetailWidth});
    m_MainSplitter->setChildrenCollapsible(false);

    m_LogSplitter = new QSplitter(Qt::Vertical);
    m_LogSplitter->addWidget(m_MainSplitter);
    m_LogSplitter->addWidget(m_EventLog);
    m_LogSplitter->setStretchFactor(0, 1);
    m_LogSplitter->setSizes({800, EventLogHeight});
    m_LogSplitter->setChildrenCollapsible(false);
    setCentralWidget(m_LogSplitter);

    m_ToolBar = addToolBar(QStringLiteral("Toolbar"));
    m_ToolBar->setObjectName(QStringLiteral("MainToolbar"));
    m_ToolBar->setMovable(false);
    m_PluginImage = new QLabel;
    m_PluginImage->setAlignment(Qt::AlignCenter);

    static const int widths[] = {300, 650, 75};
    for (int i = 0; i != 3; ++i) {
        m_StatusLabels[i] = new QLabel;
        m_StatusLabels[i]->setMinimumWidth(i == 1 ? 200 : widths[i] / 2);
        statusBar()->addWidget(m_StatusLabels[i], i == 1 ? 1 : 0);
    }
    m_StatusLabels[0]->setMinimumWidth(widths[0] / 2);
}

void MainWindow::BuildMenus() {
    BuildFileMenu();

    m_EditMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
    for (Command c :
         {Command::EditConfigSource, Command::EditDefinition, Command::EditClassification, Command::UpdateTreeItem,
          Command::UpdateSubTree, Command::Invalidate, Command::Copy, Command::Paste, Command::Delete})
        m_Commands->AddToMainMenu(m_EditMenu, c);
    QAction* editLabel = m_EditMenu->addAction(QStringLiteral("Edit Label &ActiveWindow"));
    editLabel->setObjectName(QStringLiteral("EditLabel"));
    connect(m_EditMenu, &QMenu::aboutToShow, this, [this, editLabel] {
        guarded([&] {
            EndBusy();
            m_Commands->UpdateStates();
            editLabel->setEnabled(m_MdiArea->activeSubWindow() != nullptr);
        });
    });
    connect(editLabel, &QAction::triggered, this, [this] {
        guarded([&] {
            if (QMdiSubWindow* window = m_MdiArea->activeSubWindow())
                window->setWindowTitle(window->windowTitle());
        });
    });

    m_ViewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    BuildViewMenu(m_ViewMenu);

    m_InsertMenu = menuBar()->addMenu(QStringLiteral("&Insert"));
    for (Command c : {Command::InsertContainer, Command::InsertDataItem, Command::InsertUnit})
        m_Commands->AddToMainMenu(m_InsertMenu, c);
    QMenu* links = m_InsertMenu->addMenu(QStringLiteral("E&xternal Data Link"));
    for (Command c : {Command::LinkAsciiGrid, Command::LinkDbf, Command::LinkOdbcDatabase, Command::LinkOdbcTable,
                      Command::LinkShapefile})
        m_Commands->AddToMainMenu(links, c);
    for (Command c : {Command::InsertTemplate, Command::InsertClassification})
        m_Commands->AddToMainMenu(m_InsertMenu, c);
    connect(m_InsertMenu, &QMenu::aboutToShow, this, [this] {
        guarded([&] {
            EndBusy();
            m_Commands->UpdateStates();
        });
    });

    m_ToolsMenu = menuBar()->addMenu(QStringLiteral("&Tools"));
    QAction* options = m_ToolsMenu->addAction(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("Options"));
    options->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O));
    m_DebugReport = m_ToolsMenu->addAction(QStringLiteral("Debug Report"));
    m_DebugReport->setVisible(false);
    connect(m_DebugReport, &QAction::triggered, this,
            [] { guarded([] { KelSession::Call([] { DBG_DebugReport(); }); }); });
    connect(m_ToolsMenu, &QMenu::aboutToShow, this, [this] { EndBusy(); });

    BuildWindowMenu();

    m_HelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* online = m_HelpMenu->addAction(QStringLiteral("&Online Help"));
    connect(online, &QAction::triggered, this, [this] {
        QString url = m_Settings.GetString(SettingText::HelpFileUrl);
        if (url.isEmpty())
            return;
        LogMsg(QStringLiteral("CMD: ") + url);
        QDesktopServices::openUrl(IsWebAddress(url) ? QUrl(url) : QUrl::fromLocalFile(NormalizeFileName(url)));
    });
    QAction* about = m_HelpMenu->addAction(QStringLiteral("&About..."));
    connect(about, &QAction::triggered, this, [this] {
        guarded([&] {
            QString version = QString::fromUtf8(KelSession::Call([] { return KEL_GetVersion(); }));
            double number = KelSession::Call([] { return KEL_GetVersionNumber(); });
            m_Plugin.ShowAboutBox(this, version, QStringLiteral("%1").arg(number, 4, 'f', 2),
                                  m_Settings.GetString(SettingText::GeneralUrl));
        });
    });
    connect(m_HelpMenu, &QMenu::aboutToShow, this, [this] { EndBusy(); });
}

void MainWindow::BuildFileMenu() {
    m_FileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* open = m_FileMenu->addAction(QStringLiteral("&Open Configuration File"));
    open->setObjectName(QStringLiteral("OpenConfiguration"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open, &QAction::triggered, this, [this] { guarded([&] { OpenConfigurationDialog(); }); });
    QAction* saveAs = m_FileMenu->addAction(QStringLiteral("&Save Configuration As"));
    saveAs->setObjectName(QStringLiteral("SaveAs"));
    saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    QAction* reopen = m_FileMenu->addAction(QStringLiteral("&Reopen current configuration"));
    reopen->setObjectName(QStringLiteral("Reopen"));
    reopen->setShortcut(QKeySequence(Qt::ALT | Qt::Key_R));
    connect(reopen, &QAction::triggered, this, [this] { guarded([&] { ReopenConfiguration(); }); });
    m_FileMenu->addSeparator();
    for (const char* name : {"Ne&w Desktop...", "O&pen Desktop...", "Set Start&up Desktop", "Save Desktop to &File"})
        m_FileMenu->addAction(QString::fromUtf8(name))->setObjectName(QString::fromUtf8(name).remove('&'));
    m_FileMenu->addSeparator();
    QMenu* exports = m_FileMenu->addMenu(QStringLiteral("&Export Primary Data"));
    for (Command c : {Command::ExportAsciiGrid, Command::ExportBitmap, Command::ExportAsciiAttribute})
        m_Commands->AddToMainMenu(exports, c);
    m_FileMenu->addAction(QStringLiteral("Export &Viewports"))->setObjectName(QStringLiteral("ExportViewports"));
    m_RecentSeparator = m_FileMenu->addSeparator();
    m_FileMenu->addSeparator();
    QAction* exit = m_FileMenu->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("Exit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    connect(m_FileMenu, &QMenu::aboutToShow, this, [this] { guarded([&] { UpdateFileMenu(); }); });
}

void MainWindow::BuildViewMenu(QMenu* menu) {
    for (Command c : {Command::DefaultView, Command::MapView, Command::TableView, Command::HistogramView,
                      Command::LinegraphView, Command::ScatterplotView})
        m_Commands->AddToMainMenu(menu, c);
    m_SchemesMenu = menu->addMenu(QStringLiteral("&Process Schemes"));
    for (Command c : {Command::SchemeSubItems, Command::SchemeSuppliers, Command::SchemeExpression})
        m_Commands->AddToMainMenu(m_SchemesMenu, c);
    menu->addSeparator();
    auto panel = [&](const char* caption, QKeyCombination key, std::function<void(bool)> set) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        action->setCheckable(true);
        action->setShortcut(QKeySequence(key));
        connect(action, &QAction::triggered, this, [set](bool on) { guarded([&] { set(on); }); });
        return action;
    };
    m_TreeAction = panel("&Treeview", Qt::ALT | Qt::Key_0, [this](bool on) { SetTreeVisible(on); });
    m_TreeAction->setChecked(true);
    m_DetailAction = panel("Det&ail Pages", Qt::ALT | Qt::Key_1, [this](bool on) { SetDetailPagesVisible(on); });
    m_EventLogAction = panel("E&ventlog", Qt::ALT | Qt::Key_2, [this](bool on) {
        // The action has toggled already: compare with the panel, not the mark.
        m_EventLogAction->setChecked(!on);
        SetEventLogVisible(on);
    });
    m_ToolbarAction = panel("T&oolbar", Qt::ALT | Qt::Key_3, [this](bool on) {
        m_ToolbarAction->setChecked(!on);
        SetToolbarVisible(on);
    });
    connect(menu, &QMenu::aboutToShow, this, [this] {
        guarded([&] {
            EndBusy();
            m_Commands->UpdateStates();
        });
    });
}

void MainWindow::BuildWindowMenu() {
    m_WindowMenu = menuBar()->addMenu(QStringLiteral("&Window"));
    connect(m_WindowMenu, &QMenu::aboutToShow, this, [this] {
        EndBusy();
        m_WindowMenu->clear();
        const QList<QMdiSubWindow*> windows = m_MdiArea->subWindowList();
        const bool any = !windows.isEmpty();
        auto add = [&](const char* caption, QKeyCombination key, auto slot) {
            QAction* action = m_WindowMenu->addAction(QString::fromUtf8(caption));
            action->setShortcut(QKeySequence(key));
            action->setEnabled(any);
            connect(action, &QAction::triggered, this, slot);
        };
        add("&Tile Horizontal", Qt::CTRL | Qt::ALT | Qt::Key_W, [this] { m_MdiArea->tileSubWindows(); });
        add("Tile &Vertical", Qt::CTRL | Qt::ALT | Qt::Key_V, [this] { m_MdiArea->tileSubWindows(); });
        add("&Cascade", Qt::CTRL | Qt::SHIFT | Qt::Key_W, [this] { m_MdiArea->cascadeSubWindows(); });
        add("Close", Qt::CTRL | Qt::Key_W, [this] { m_MdiArea->closeActiveSubWindow(); });
        add("C&lose All", Qt::CTRL | Qt::Key_L, [this] {
            const QList<QMdiSubWindow*> all = m_MdiArea->subWindowList();
            for (auto at = all.rbegin(); at != all.rend(); ++at)
                (*at)->close();
        });
        if (!any)
            return;
        m_WindowMenu->addSeparator();
        auto* group = new QActionGroup(m_WindowMenu);
        for (qsizetype i = 0; i < windows.size(); ++i) {
            QMdiSubWindow* window = windows[i];
            QAction* entry = m_WindowMenu->addAction(window->windowTitle());
            entry->setObjectName(QStringLiteral("mdiwindow%1").arg(i));
            entry->setCheckable(true);
            entry->setChecked(window == m_MdiArea->activeSubWindow());
            group->addAction(entry);
            connect(entry, &QAction::triggered, this, [this, window] { m_MdiArea->setActiveSubWindow(window); });
        }
    });
    // The menu is built when it opens; until then it has one entry so that it can open at all.
    m_WindowMenu->addAction(QStringLiteral("&Tile Horizontal"))->setEnabled(false);
}

QAction* MainWindow::MenuAction(const QString& name) const {
    return findChild<QAction*>(name);
}

void MainWindow::UpdateFileMenu() {
    EndBusy();
    const bool loaded = m_Config != nullptr;
    for (const char* name : {"Reopen", "NewDesktop...", "OpenDesktop...", "SetStartupDesktop", "SaveDesktoptoFile"})
        if (QAction* action = MenuAction(QString::fromUtf8(name)))
            action->setEnabled(loaded);
    // Writing the configuration text is not offered by the libraries, so a configuration cannot be saved.
    if (QAction* saveAs = MenuAction(QStringLiteral("SaveAs")))
        saveAs->setEnabled(false);
    if (QAction* viewports = MenuAction(QStringLiteral("ExportViewports")))
        viewports->setEnabled(false);
    m_Commands->UpdateStates();
}

void MainWindow::UpdateRecentFiles() {
    for (QAction* action : m_RecentActions)
        delete action;
    m_RecentActions.clear();
    const QStringList& files = m_RecentFiles.Files();
    QAction* before = nullptr;
    const QList<QAction*> actions = m_FileMenu->actions();
    qsizetype at = actions.indexOf(m_RecentSeparator);
    if (at >= 0 && at + 1 < actions.size())
        before = actions[at + 1];
    for (qsizetype i = 0; i < files.size(); ++i) {
        QString file = files[i];
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(file), m_FileMenu);
        action->setObjectName(QStringLiteral("recent%1").arg(i));
        connect(action, &QAction::triggered, this, [this, file] { guarded([&] { OpenRecentFile(file); }); });
        m_FileMenu->insertAction(before, action);
        m_RecentActions << action;
    }
}

void MainWindow::UpdateMainMenuVisibility() {
    const bool admin = m_Settings.IsAdminMode();
    m_EditMenu->menuAction()->setVisible(admin);
    m_InsertMenu->menuAction()->setVisible(admin);
    m_SchemesMenu->menuAction()->setVisible(admin);
    m_DebugReport->setVisible(false);
}

void MainWindow::UpdateCaption() {
    QString title = m_Plugin.ApplicationCaption();
    if (title.isEmpty())
        title = QStringLiteral("KELClient");
    setWindowTitle(m_Config ? title + QStringLiteral(" - ") + m_Config->FileName() : title);
}

void MainWindow::ConnectSession() {
    connect(&m_Session, &KelSession::message, this,
            [this](int severity, const QString& text) { guarded([&] { OnMessage(severity, text); }); });
    connect(&m_Session, &KelSession::itemStateChanged, this,
            [this](const KEL_TreeItem* item, unsigned code) { guarded([&] { OnItemStateChanged(item, code); }); });
    connect(&m_Session, &KelSession::progress, this, [this](bool subLevel, unsigned level, const QString& text) {
        guarded([&] { OnProgress(subLevel, level, text); });
    });
    connect(&m_Session, &KelSession::outOfMemory, this, [this](unsigned size, const QString& context, bool* retry) {
        if (m_State.HeapGiveUp())
            return;
        auto answer = QMessageBox::warning(this, QStringLiteral("Out of memory"),
                                           QStringLiteral("Not enough memory for %1 bytes\n%2").arg(size).arg(context),
                                           QMessageBox::Retry | QMessageBox::Cancel);
        *retry = answer == QMessageBox::Retry;
        if (!*retry)
            m_State.SetHeapGiveUp(true);
    });
}

void MainWindow::OnMessage(int severity, const QString& text) {
    constexpr int ShowToUser = 5;
    if (severity == ShowToUser)
        m_State.DispError(text);
    if (severity != 0)
        LogMsg(text);
}

void MainWindow::OnItemStateChanged(const KEL_TreeItem* item, unsigned code) {
    switch (code) {
    case RefreshRequested: m_State.RequestRefresh(); return;
    case MakeCurrent: m_State.SetCurrentItem(item); return;
    case ShowStatistics: {
        bool done = false;
        ShowUserMessage(
            QString::fromUtf8(KelSession::Call([&] { return KEL_NumericDataItem_GetStatistics(item, &done); })));
        return;
    }
    case OpenViewWindowRequest: return; // the view windows answer the viewer's request
    default: break;
    }
    m_State.RequestRefresh();
    if (code == ItemDeleted) {
        m_State.ForgetItem(item);
        m_TreeModel->ItemGoes(item);
        return;
    }
    m_TreeChanged = true;
}

void MainWindow::OnProgress(bool subLevel, unsigned level, const QString& text) {
    if (level == 1 && subLevel) {
        BeginBusy();
        SetStatusText(StatusPanel::Progress, text);
    } else if (level == 0)
        m_State.SetPendingStatusText(text);
    else
        SetStatusText(StatusPanel::Progress, text);
}

void MainWindow::OnCurrentItemChanged(const KEL_TreeItem* item, QObject* sender) {
    if (sender == m_TreeView)
        return;
    QSignalBlocker block(m_TreeView->selectionModel());
    RevealItem(item);
}

void MainWindow::RevealItem(const KEL_TreeItem* item) {
    QModelIndex index = m_TreeModel->Reveal(item);
    if (!index.isValid()) {
        m_TreeView->selectionModel()->clearSelection();
        return;
    }
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        m_TreeView->expand(up);
    m_TreeView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_TreeView->scrollTo(index);
}

void MainWindow::OnAdminModeChanged() {
    if (m_Config) {
        const KEL_TreeItem* current = m_State.CurrentItem();
        RebuildTree();
        m_State.SelectVisibleItem(current);
        RevealItem(m_State.CurrentItem());
    }
    UpdateMainMenuVisibility();
}

void MainWindow::OnSubWindowActivated(QMdiSubWindow* window) {
    QWidget* toolBar = window ? window->findChild<QToolBar*>() : nullptr;
    SetChildToolbar(toolBar);
}

void MainWindow::SetChildToolbar(QWidget* toolBar) {
    if (m_ChildToolBar == toolBar)
        return;
    m_ToolBar->clear();
    m_ChildToolBar = toolBar;
    if (toolBar) {
        // The child keeps the tool bar; it is only shown here while the child is active.
        for (QAction* action : toolBar->actions())
            m_ToolBar->addAction(action);
    }
    if (!m_Plugin.MainImage().isEmpty()) {
        m_ToolBar->addSeparator();
        m_ToolBar->addWidget(m_PluginImage);
    }
}

void MainWindow::SetStatusText(StatusPanel panel, const QString& text) {
    switch (panel) {
    case StatusPanel::Hints:
    case StatusPanel::Desktop: m_StatusLabels[int(panel)]->setText(text); break;
    case StatusPanel::Progress:
        m_ProgressText = text;
        m_StatusLabels[1]->setText(m_ProgressText + m_ProgressSuffix);
        break;
    case StatusPanel::ProgressSuffix:
        m_ProgressSuffix = text;
        m_StatusLabels[1]->setText(m_ProgressText + m_ProgressSuffix);
        break;
    }
    statusBar()->repaint();
}

QString MainWindow::StatusText(StatusPanel panel) const {
    return m_StatusLabels[std::min(int(panel), 2)]->text();
}

void MainWindow::LogMsg(const QString& text) {
    if (m_EventLog->isHidden())
        return;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        m_EventLog->addItem(line);
    while (m_EventLog->count() > EventLogLines)
        delete m_EventLog->takeItem(0);
    if (m_EventLog->count())
        m_EventLog->setCurrentRow(m_EventLog->count() - 1);
}

void MainWindow::SetEventLogVisible(bool on) {
    if (m_EventLogAction->isChecked() == on)
        return;
    m_EventLogAction->setChecked(on);
    m_EventLog->setVisible(on);
    m_EventLog->clear();
    m_Settings.SetStatus(StatusFlag::EventLogVisible, on);
}

void MainWindow::SetToolbarVisible(bool on) {
    if (m_ToolbarAction->isChecked() == on)
        return;
    m_ToolbarAction->setChecked(on);
    m_ToolBar->setVisible(on);
    m_Settings.SetStatus(StatusFlag::ToolbarVisible, on);
}

void MainWindow::SetTreeVisible(bool on) {
    m_TreeAction->setChecked(on);
    m_TreeView->setVisible(on);
}

void MainWindow::SetDetailPagesVisible(bool on) {
    m_DetailAction->setChecked(on);
    m_DetailPanel->setVisible(on);
}

void MainWindow::BeginBusy() {
    if (m_Busy)
        return;
    m_Busy = true;
    m_BusyClock.start();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    KelSession::Call([] { VWR_SetBusyMode(true); });
}

void MainWindow::EndBusy() {
    if (!m_Busy)
        return;
    m_Busy = false;
    qint64 elapsed = m_BusyClock.elapsed();
    if (elapsed > BeepAfterMs)
        QApplication::beep();
    QApplication::restoreOverrideCursor();
    KelSession::Call([] { VWR_SetBusyMode(false); });
    if (elapsed > m_LongestBusyMs) {
        m_LongestBusyMs = elapsed;
        SetStatusText(StatusPanel::ProgressSuffix,
                      m_Settings.IsAdminMode()
                          ? QStringLiteral(" - max processed time: ") +
                                QTime(0, 0).addMSecs(int(elapsed)).toString(QStringLiteral("hh:mm:ss"))
                          : QString());
    }
}

bool MainWindow::UpdateTreeNodes() {
    if (!m_TreeChanged && !m_State.IsRefreshRequested() && m_TreeModel->rowCount() == 0)
        return true;
    m_TreeModel->SetActiveError(m_State.HasActiveError());
    const QModelIndexList rows = m_TreeView->VisibleRows();
    int updated = 0;
    for (const QModelIndex& row : rows) {
        m_TreeModel->UpdateNode(row);
        if (++updated > MaxTreeUpdatesPerStep || KelSession::Call([] { return KEL_Actor_MustSuspend(); }))
            return false;
    }
    m_TreeChanged = false;
    return true;
}

void MainWindow::RebuildTree() {
    m_TreeModel->SetRoot(Root(), m_Settings.IsAdminMode());
    QModelIndex first = m_TreeModel->index(0, 0);
    if (first.isValid()) {
        m_TreeView->expand(first);
        m_TreeView->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
    } else
        m_State.SetCurrentItem(nullptr, m_TreeView);
    m_TreeChanged = true;
    m_State.RequestIdle();
}

QString MainWindow::TreeExpandedState() const {
    return ExpandedStateText(*m_TreeModel, [this](const QModelIndex& i) { return m_TreeView->isExpanded(i); });
}

QString MainWindow::TreeFocusPath() const {
    return FocusPathText(m_TreeView->currentIndex());
}

void MainWindow::RestoreTreeState(const QString& expanded, const QString& focused) {
    auto expand = [this](const QModelIndex& i) { m_TreeView->expand(i); };
    if (!expanded.isNull()) {
        m_TreeView->collapseAll();
        RestoreExpandedState(*m_TreeModel, expanded, expand);
    }
    if (!focused.isNull()) {
        QModelIndex at = FindFocusPath(*m_TreeModel, focused, expand);
        if (at.isValid())
            m_TreeView->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    }
}

bool MainWindow::OpenConfiguration(const QString& fileName, const QString& desktopName, bool reportErrors,
                                   bool showSplash) {
    const QString name = NormalizeFileName(fileName);
    QFileInfo info(name);
    const bool hasFolder = name.contains(QLatin1Char('/'));
    if (hasFolder && !info.dir().exists()) {
        if (reportErrors)
            ShowUserMessage(QStringLiteral("Error finding dir for configuration ") + fileName);
        return false;
    }
    if (hasFolder)
        QDir::setCurrent(info.path());
    bool loaded = false;
    do {
        m_State.SetReopenRequest(false);
        QString version;
        if (showSplash) {
            m_Plugin.Load(Configuration::ProjectPluginPath(info.fileName()));
            UpdateCaption();
            version = QString::fromUtf8(KelSession::Call([] { return KEL_GetVersion(); }));
            m_Plugin.ShowSplashWindow(this, version, true);
        }
        try {
            loaded = LoadConfiguration(info.fileName(), desktopName);
        } catch (const std::exception& e) {
            m_State.DispError(QString::fromUtf8(e.what()));
            loaded = false;
        }
        if (loaded) {
            m_RecentFiles.Add(QDir::current().absoluteFilePath(info.fileName()));
            m_RecentFiles.Save();
            UpdateRecentFiles();
        } else if (reportErrors)
            ShowUserMessage(QStringLiteral("Error loading configuration ") + fileName);
        if (showSplash)
            m_Plugin.ShowSplashWindow(nullptr, {}, false);
    } while (!loaded && m_State.IsReopenRequested());
    return loaded;
}

bool MainWindow::LoadConfiguration(const QString& fileName, const QString& desktopName) {
    SetStatusText(StatusPanel::Desktop, QStringLiteral("Loading configuration ") + fileName);
    m_Config = Configuration::Load(fileName, m_Settings);
    if (!m_Config) {
        SetStatusText(StatusPanel::Desktop, QStringLiteral("Failed to load configuration ") + fileName);
        m_TreeModel->SetRoot(nullptr, false);
        m_State.SetCurrentItem(nullptr, m_TreeView);
        return false;
    }
    SetStatusText(StatusPanel::Desktop, QStringLiteral("Building treeview ..."));
    RebuildTree();
    SetStatusText(StatusPanel::Desktop, QStringLiteral("Loading desktop ...") + desktopName);
    SetStatusText(StatusPanel::Desktop, QStringLiteral("Desktop: <Default Desktop>"));
    m_Settings.SetString(SettingText::LastConfigFile, QDir::current().absoluteFilePath(fileName));
    UpdateCaption();
    return true;
}

bool MainWindow::CloseConfiguration() {
    if (!m_Config)
        return false;
    try {
        const QList<QMdiSubWindow*> windows = m_MdiArea->subWindowList();
        for (auto at = windows.rbegin(); at != windows.rend(); ++at)
            delete *at;
        m_TreeModel->SetRoot(nullptr, false);
        m_State.ForgetAllItems();
        m_Config.reset();
    } catch (const std::exception& e) {
        m_Config.reset();
        m_State.DispError(QString::fromUtf8(e.what()));
        UpdateCaption();
        return false;
    }
    UpdateCaption();
    return true;
}

bool MainWindow::OpenRecentFile(const QString& fileName, const QString& desktopName) {
    CloseConfiguration();
    return OpenConfiguration(fileName, desktopName, true, true);
}

void MainWindow::ReopenConfiguration() {
    if (!m_Config)
        return;
    const QString current = m_State.CurrentItem() ? FullName(m_State.CurrentItem()) : QString();
    const QString file = m_Config->FilePath();
    OpenRecentFile(file);
    if (Root() && !current.isEmpty()) {
        QByteArray name = current.toUtf8();
        const KEL_TreeItem* root = Root();
        m_State.SelectVisibleItem(
            KelSession::Call([&] { return KEL_TreeItem_GetItem(root, name.constData(), nullptr); }));
    }
}

void MainWindow::OpenConfigurationDialog() {
    QString file = m_Dialogs.openFile ? m_Dialogs.openFile(QStringLiteral("Open configuration..."), QDir::currentPath())
                                      : QFileDialog::getOpenFileName(this, QStringLiteral("Open configuration..."),
                                                                     QDir::currentPath(), ConfigFilter);
    if (!file.isEmpty())
        OpenRecentFile(ResolveConfigurationFile(file));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing does not ask to save.
    CloseConfiguration();
    KelSession::Call([] { KEL_FreeResources(); });
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    guarded([&] {
        event->acceptProposedAction();
        m_Commands->Run(Command::DefaultView);
    });
}

// Command host ---------------------------------------------------------------------------------------------------

void MainWindow::OpenView(const KEL_TreeItem* item, ViewStyle style, bool showInfo) {
    Q_UNUSED(showInfo);
    ItemInterest interest(item);
    SetStatusText(StatusPanel::Hints,
                  QStringLiteral("No view window for style %1 of ").arg(unsigned(style)) + FullName(item));
}

bool MainWindow::ActiveViewCanContain(const KEL_TreeItem*) {
    return false;
}

void MainWindow::AddToActiveView(const KEL_TreeItem*) {}

bool MainWindow::CanShowHistogram(const KEL_TreeItem*) {
    return false;
}

void MainWindow::OpenSourcePosition(const QString& position) {
    SetStatusText(StatusPanel::Hints, position);
}

bool MainWindow::CanRunDialogCommand(Command command) {
    return CanRunDialog(command);
}

void MainWindow::RunDialogCommand(Command command, const KEL_TreeItem* item) {
    RunDialog(command, item, {this, &m_Session, m_MdiArea, &m_State, &m_Settings, m_Config.get(), {}});
}

bool MainWindow::Confirm(const QString& text) {
    if (m_Dialogs.confirm)
        return m_Dialogs.confirm(text);
    return QMessageBox::warning(this, QStringLiteral("Warning"), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

QString MainWindow::AskExportFile(const QString& title, const QString& initialFile) {
    if (m_Dialogs.saveFile)
        return m_Dialogs.saveFile(title, initialFile);
    return QFileDialog::getSaveFileName(this, title, initialFile,
                                        QStringLiteral("Text files (*.txt *.TXT *.dat *.DAT)"));
}

QString MainWindow::ResultsFolder() {
    return m_Config ? m_Config->ResultsFolder() : QDir::currentPath();
}

void MainWindow::ShowDataSourceReference() {}

} // namespace kel
