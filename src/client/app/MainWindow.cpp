/*
 * Holds the client's top window together: an item tree, an area of view windows, detail pages, an
 * event log, menus and a status bar around one open configuration. Library messages arrive as
 * session signals and end in handlers that log text, move progress or mark the tree for another
 * read. The idle callbacks then do the slow part in small steps, and the idle signal ends the busy
 * period. The chosen item is kept in the client state; tree and detail pages follow it, whoever
 * changed it. A configuration is opened after the one before it was closed, and closing lets go of
 * the item pointers before the configuration itself goes.
 */
#include "client/app/MainWindow.h"
#include "client/wizards/DialogCommands.h"
#include "client/wizards/ExprEditor.h"

#include "client/app/ClientSettings.h"
#include "client/app/FileNames.h"

#include "client/app/KelSession.h"
#include "client/app/MdiChild.h"
#include "client/app/UserMessage.h"
#include "client/dialogs/ClientOptionSettings.h"
#include "client/dialogs/EditPropertyDialog.h"
#include "client/dialogs/ErrorDialog.h"
#include "client/dialogs/OptionalInfo.h"
#include "client/dialogs/PickList.h"
#include "client/pages/DetailPanel.h"
#include "client/tree/ItemTreeModel.h"
#include "client/tree/ItemTreeView.h"
#include "client/tree/TreeStateText.h"
#include "client/views/HistogramControl.h"
#include "client/views/KelControl.h"
#include "client/views/ViewWorkspace.h"

#include "core/api/Actors.h"
#include "core/api/Services.h"
#include "operators/api/Statistics.h"
#include "viewer/api/ViewerApi.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStatusBar>
#include <QTime>
#include <QToolBar>
#include <QVBoxLayout>

#include <utility>

// The program's own icon lies in this library's resources, which a static library must register itself.
static void InitAppResources() {
    // The macro declares a function of the global namespace, so this helper has to stay outside
    // namespace kel; inside it the program would not link.
    Q_INIT_RESOURCE(app);
}

namespace kel {

namespace {

// LogMsg drops lines from the top once the list is longer than this, so the newest 500 stay.
constexpr int EventLogLines = 500;
constexpr int TreeWidth = 340;
constexpr int DetailWidth = 503;
constexpr int EventLogHeight = 168;
// A busy period must last longer than this to end with a beep: 5000 ms stays silent, 5001 ms
// sounds.
constexpr qint64 BeepAfterMs = 5000;
// UpdateTreeNodes counts a row first and compares afterwards, so a pass gives way after its 201st
// row at the latest.
constexpr int MaxTreeUpdatesPerStep = 200;

// Shared by the dialogs that open a configuration and save it under another name, so both offer
// the same files.
const QString ConfigFilter = QStringLiteral("Configuration files (*.kel *.xml)");

/// A panel of the status bar as wide as it is set, whatever its text: a longer text is cut off, so the panels
/// after it stay where they are. In a narrow window it gives way rather than widen the window.
class StatusPanelLabel : public QLabel {
public:
    explicit StatusPanelLabel(int width) : m_Width(width) {
        // Maximum takes the width of the size hint as the upper bound, and the minimum hint of 0
        // lets the layout press the label together. Both hints keep QLabel's own height, so the
        // panel still follows the font.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return {m_Width, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

private:
    int m_Width;
};

} // namespace

// The order of the steps matters. The commands need the panels, the menus need the commands, and
// the calls that show panels compare with check marks that only BuildMenus makes. The lambdas
// connected in BuildWidgets may use m_Commands although it is still null there, because they run
// on a user's action later.
MainWindow::MainWindow(KelSession& session, ClientSettings& settings, QWidget* parent)
    : QMainWindow(parent), m_Session(session), m_Settings(settings), m_RecentFiles(settings.FileName()) {
    // Must come before the first path that starts with ":/", or the window icon set below would be
    // empty.
    InitAppResources();
    setWindowTitle(QStringLiteral("KELClient"));
    // Without a project icon the windows, the view windows among them, show the program's own.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/client/app/tarkel.svg")));
    setAcceptDrops(true);
    BuildWidgets();
    // BuildMenus asks this object for its entries, so it has to exist by then.
    m_Commands = std::make_unique<ItemCommands>(m_State, m_Settings, *this);
    BuildMenus();
    // A shortcut works only while its action belongs to a widget, so the window takes these
    // actions itself, whether or not a menu shows them.
    for (QAction* key : m_Commands->KeyActions())
        addAction(key);
    ConnectSession();

    // Both sinks hold a pointer to this window and can be called until they are replaced; the
    // destructor sets empty ones for that reason.
    m_Session.SetErrorSink([this](const QString& text) { m_State.DispError(text); });
    SetLogTextSink([this](const QString& text) { LogMsg(text); });
    ConnectErrorDialog();
    ConnectDetailPanel();
    // Each callback is registered under an owner: the window, the detail panel and the view area.
    // The destructor removes them by the same three pointers, so a callback added here under
    // another owner needs its own removal there.
    m_State.AddIdleCallback(
        this, [this] { return UpdateTreeNodes(); }, ClientState::IdleOrder::Client);
    m_State.AddIdleCallback(
        m_DetailPanel, [this] { return m_DetailPanel->ProcessPending(); }, ClientState::IdleOrder::Client);
    m_State.AddIdleCallback(m_MdiArea, [this] { return m_Workspace->Views().IdleUpdate(); });
    // BeginBusy is called by library progress and by the views, but nothing there knows when the
    // work is over. The idle signal tells it, and with it the wait cursor goes.
    connect(&m_State, &ClientState::idle, this, [this] { EndBusy(); });
    // While an error dialog is open the tree shows every node in one mixed colour.
    connect(&m_State, &ClientState::activeErrorChanged, this, [this](bool active) {
        m_TreeModel->SetActiveError(active);
        m_TreeView->viewport()->update();
    });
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
    // The signal above brings later changes only, so the value at the start is set by hand.
    m_TreeModel->SetShowStateColors(m_Settings.GetStatus(StatusFlag::ShowStateColors));

    // Start with the panels as the settings say; the check marks start cleared so that both apply.
    SetEventLogVisible(m_Settings.GetStatus(StatusFlag::EventLogVisible));
    SetToolbarVisible(m_Settings.GetStatus(StatusFlag::ToolbarVisible));
    UpdateMainMenuVisibility();
    UpdateRecentFiles();
    // Has to follow SetEventLogVisible: LogMsg ignores text while the log is hidden, and switching
    // the log on clears it.
    LogMsg(QStringLiteral("FormCreate"));
    // Installed on the application, the filter sees the events of the widgets too, not only those
    // sent to this window. The hints in the status bar and the key that shows the data source
    // reference rest on that.
    qApp->installEventFilter(this);
}

// Takes things down from the users to the used: first the idle callbacks, then the view windows,
// the configuration and the workspace. CloseConfiguration still calls the workspace, so that one
// may go only afterwards. If closeEvent has closed the configuration already, the call here finds
// none and returns.
MainWindow::~MainWindow() {
    m_State.RemoveIdleCallback(this);
    m_State.RemoveIdleCallback(m_DetailPanel);
    m_State.RemoveIdleCallback(m_MdiArea);
    // Windows that were closed but wait for their deletion go first, while the configuration and the services
    // they use are still there.
    for (QMdiSubWindow* closed : m_MdiArea->viewport()->findChildren<QMdiSubWindow*>(Qt::FindDirectChildrenOnly))
        if (!m_MdiArea->subWindowList().contains(closed))
            delete closed;
    CloseConfiguration();
    m_Workspace.reset();
    // No library call reaches the window while its widgets go.
    disconnect(&m_Session, nullptr, this, nullptr);
    // Closing the configuration may have begun a busy period that no idle pass ends now: the wait cursor would
    // outlive the window.
    if (std::exchange(m_Busy, false)) {
        QApplication::restoreOverrideCursor();
        // Undoes what BeginBusy set outside this window, the override cursor and the viewer's
        // mode. The beep and the status text of EndBusy are left out, since the window is on its
        // way out.
        VWR_SetBusyMode(false);
    }
    m_Session.SetErrorSink({});
    SetLogTextSink({});
    m_RecentFiles.Save();
}

// Nests two splitters: the inner one holds tree, view area and detail pages side by side, the
// outer one puts the event log below them. The workspace is made after the view area it works in.
// Detail pages, log and tool bar start hidden, matching check marks that start cleared.
void MainWindow::BuildWidgets() {
    m_TreeModel = new ItemTreeModel(this);
    m_TreeView = new ItemTreeView(m_TreeModel);
    m_TreeView->setMinimumWidth(50);
    // A row chosen by the user becomes the current item with the tree named as sender, so that
    // OnCurrentItemChanged does not reveal it in the tree again. While that method selects a row
    // itself, m_SelectingCurrentItem is set and the signal is ignored; otherwise a choice made
    // elsewhere would come back as one made by the tree.
    connect(m_TreeView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        if (!m_SelectingCurrentItem)
            guarded([&] { m_State.SetCurrentItem(m_TreeModel->Item(index), m_TreeView); });
    });
    connect(m_TreeView, &ItemTreeView::defaultViewRequested, this,
            [this] { guarded([&] { m_Commands->Run(Command::DefaultView); }); });
    connect(m_TreeView, &ItemTreeView::popupRequested, this, [this](const QPoint& at) {
        guarded([&] {
            // Entries are brought up to date before the popup opens, because the row just chosen
            // decides what can be run.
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

    m_DetailPanel = new DetailPanel;
    m_DetailPanel->setMinimumWidth(50);
    m_DetailPanel->hide();

    m_EventLog = new QListWidget;
    m_EventLog->setMinimumHeight(50);
    // Hidden at first, like its menu check mark; the settings show it.
    m_EventLog->hide();
    // Spares the list measuring each line by itself, which counts when hundreds of lines are added
    // one after the other.
    m_EventLog->setUniformItemSizes(true);
    // The text of the line is passed on whole as a source position, so a message that names a
    // place in a file can be opened from the log.
    connect(m_EventLog, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* line) { guarded([&] { OpenSourcePosition(line->text()); }); });

    m_MainSplitter = new QSplitter(Qt::Horizontal);
    // The order of adding fixes the indexes 0 to 2 that SetPanelSize writes to: 0 is the tree and
    // 2 the detail pages. Only the view area between them stretches, so a wider window leaves both
    // side panels as they were.
    m_MainSplitter->addWidget(m_TreeView);
    m_MainSplitter->addWidget(m_MdiArea);
    m_MainSplitter->addWidget(m_DetailPanel);
    m_MainSplitter->setStretchFactor(0, 0);
    m_MainSplitter->setStretchFactor(1, 1);
    m_MainSplitter->setStretchFactor(2, 0);
    // The splitter spreads its real width by these numbers, so the 800 of the view area is a share
    // rather than a width in pixels.
    m_MainSplitter->setSizes({TreeWidth, 800, DetailWidth});
    m_MainSplitter->setChildrenCollapsible(false);

    m_LogSplitter = new QSplitter(Qt::Vertical);
    m_LogSplitter->addWidget(m_MainSplitter);
    m_LogSplitter->addWidget(m_EventLog);
    m_LogSplitter->setStretchFactor(0, 1);
    m_LogSplitter->setSizes({800, EventLogHeight});
    m_LogSplitter->setChildrenCollapsible(false);
    setCentralWidget(m_LogSplitter);
    // The admin mode goes along as a function, so the workspace gets the mode of the moment it
    // asks and needs no message when the setting changes.
    m_Workspace = std::make_unique<ViewWorkspace>(m_MdiArea, *this, this, [this] { return m_Settings.IsAdminMode(); });
    // Asked at the moment of use, because the configuration comes and goes while the workspace
    // stays. Without a configuration the answer is null.
    m_Workspace->Services().classifications = [this]() -> const KEL_TreeItem* {
        return m_Config ? m_Config->ClassificationsContainer() : nullptr;
    };
    m_Workspace->Services().errorsSuppressed = [this] { return m_State.ErrorsSuppressed(); };
    m_Workspace->Services().beginBusy = [this] { BeginBusy(); };

    m_ToolBar = addToolBar(QStringLiteral("Toolbar"));
    m_ToolBar->setObjectName(QStringLiteral("MainToolbar"));
    m_ToolBar->setMovable(false);
    // Hidden at first, like its menu check mark; the settings show it.
    m_ToolBar->hide();
    {
        // As tall while empty as with buttons, measured on a strip that holds one.
        QToolBar probe;
        probe.setIconSize(m_ToolBar->iconSize());
        QPixmap blank(m_ToolBar->iconSize());
        blank.fill(Qt::transparent);
        probe.addAction(QIcon(blank), QString());
        m_ToolBar->setMinimumHeight(probe.sizeHint().height());
    }

    // Hints 300 pixels wide, then progress 650; the desktop's name takes the rest.
    m_StatusLabels[0] = new StatusPanelLabel(300);
    m_StatusLabels[1] = new StatusPanelLabel(650);
    m_StatusLabels[2] = new QLabel;
    m_StatusLabels[2]->setMinimumWidth(75);
    for (int i = 0; i != 3; ++i)
        statusBar()->addWidget(m_StatusLabels[i], i == 2 ? 1 : 0);
}

// Item commands come from m_Commands, which sets their state in UpdateStates; entries that concern
// a window or the program are made here. The menus with item commands call UpdateStates just
// before they show, so their entries fit the item that is current then.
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
            // Ends a busy period whose idle signal has not come yet, so that the user does not
            // choose from the menu under a wait cursor.
            EndBusy();
            m_Commands->UpdateStates();
            editLabel->setEnabled(m_Workspace->Views().ViewerOf(m_MdiArea->activeSubWindow()) != nullptr);
        });
    });
    connect(editLabel, &QAction::triggered, this, [this] { guarded([&] { EditActiveWindowLabel(); }); });

    m_ViewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    BuildViewMenu(m_ViewMenu);

    m_InsertMenu = menuBar()->addMenu(QStringLiteral("&Insert"));
    for (Command c : {Command::InsertContainer, Command::InsertDataItem, Command::InsertUnit})
        m_Commands->AddToMainMenu(m_InsertMenu, c);
    QMenu* links = m_InsertMenu->addMenu(QStringLiteral("E&xternal Data Link"));
    for (Command c : {Command::LinkAsciiGrid, Command::LinkDbf, Command::LinkOdbcDatabase, Command::LinkOdbcTable,
                      Command::LinkShapefile})
        m_Commands->AddToMainMenu(links, c);
    m_Commands->FollowEntries(links);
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
    connect(options, &QAction::triggered, this, [this] {
        guarded([&] {
            // The object lives for one showing of the dialog. It gets the configuration through a
            // function, which returns null while none is open.
            ClientOptionSettings settings(m_Settings, [this] { return m_Config.get(); });
            SettingsDialog::Execute(settings, this);
        });
    });
    m_DebugReport = m_ToolsMenu->addAction(QStringLiteral("Debug Report"));
    m_DebugReport->setVisible(false);
    connect(m_DebugReport, &QAction::triggered, this,
            [] { guarded([] { KelSession::Call([] { DBG_DebugReport(); }); }); });
    connect(m_ToolsMenu, &QMenu::aboutToShow, this, [this] { EndBusy(); });

    BuildWindowMenu();

    m_HelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* online = m_HelpMenu->addAction(QStringLiteral("&Online Help"));
    connect(online, &QAction::triggered, this, [this] { ShellOpen(m_Settings.GetString(SettingText::HelpFileUrl)); });
    QAction* about = m_HelpMenu->addAction(QStringLiteral("&About..."));
    connect(about, &QAction::triggered, this, [this] {
        guarded([&] {
            QString version = QString::fromUtf8(KelSession::Call([] { return KEL_GetVersion(); }));
            double number = KelSession::Call([] { return KEL_GetVersionNumber(); });
            // Two decimals in at least four characters: 7.5 becomes "7.50" and 14.1 becomes
            // "14.10".
            m_Plugin.ShowAboutBox(this, version, QStringLiteral("%1").arg(number, 4, 'f', 2),
                                  m_Settings.GetString(SettingText::GeneralUrl));
        });
    });
    const std::pair<const char*, InformationKind> pages[] = {
        {"&Index", InformationKind::Help},
        {"&Copyright Notice", InformationKind::CopyrightNotice},
        {"&Disclaimer", InformationKind::Disclaimer},
        {"Data Source &Reference", InformationKind::DataSourceReference}};
    for (const auto& [caption, kind] : pages) {
        QAction* action = m_HelpMenu->addAction(QString::fromUtf8(caption));
        connect(action, &QAction::triggered, this,
                [this, kind = kind] { guarded([&] { ShowInformationPage(kind, true); }); });
    }
    connect(m_HelpMenu, &QMenu::aboutToShow, this, [this] { EndBusy(); });
}

// Entries that depend on an open configuration or on views get object names, by which
// UpdateFileMenu finds them again. A name changed here has to be changed there as well.
void MainWindow::BuildFileMenu() {
    m_FileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* open = m_FileMenu->addAction(QStringLiteral("&Open Configuration File"));
    open->setObjectName(QStringLiteral("OpenConfiguration"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open, &QAction::triggered, this, [this] { guarded([&] { OpenConfigurationDialog(); }); });
    QAction* saveAs = m_FileMenu->addAction(QStringLiteral("&Save Configuration As"));
    saveAs->setObjectName(QStringLiteral("SaveAs"));
    saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(saveAs, &QAction::triggered, this, [this] { guarded([&] { SaveConfigurationAs(); }); });
    QAction* reopen = m_FileMenu->addAction(QStringLiteral("&Reopen current configuration"));
    reopen->setObjectName(QStringLiteral("Reopen"));
    reopen->setShortcut(QKeySequence(Qt::ALT | Qt::Key_R));
    connect(reopen, &QAction::triggered, this, [this] { guarded([&] { ReopenConfiguration(); }); });
    m_FileMenu->addSeparator();
    // Pairs a caption with the desktop manager's method that it runs. A null method stands for
    // saving, which returns a result that has to be checked and so takes its own branch below.
    const std::pair<const char*, void (DesktopManager::*)()> desktopCommands[] = {
        {"Ne&w Desktop...", &DesktopManager::NewDesktop},
        {"O&pen Desktop...", &DesktopManager::OpenDesktopDialog},
        {"Set Start&up Desktop", &DesktopManager::SetStartupDesktop},
        {"Save Desktop to &File", nullptr}};
    for (const auto& [name, command] : desktopCommands) {
        QAction* action = m_FileMenu->addAction(QString::fromUtf8(name));
        // The object name is made from the caption by dropping ampersands and spaces: "Ne&w
        // Desktop..." gives "NewDesktop..." and "Save Desktop to &File" gives "SaveDesktoptoFile".
        // UpdateFileMenu looks for exactly these, so another caption here would leave its entry
        // out of the enabling there.
        action->setObjectName(QString::fromUtf8(name).remove('&').remove(' '));
        connect(action, &QAction::triggered, this, [this, command = command] {
            guarded([&] {
                if (command)
                    RunDesktopCommand(command);
                else if (DesktopManager* desktops = Desktops();
                         // A write that the libraries refuse shows their reason in the error box.
                         desktops && !KelSession::Call([&] { return desktops->SaveDesktops(); }))
                    ShowUserMessage(QStringLiteral("The desktops could not be written."));
            });
        });
    }
    m_FileMenu->addSeparator();
    QMenu* exports = m_FileMenu->addMenu(QStringLiteral("&Export Primary Data"));
    for (Command c : {Command::ExportAsciiGrid, Command::ExportBitmap, Command::ExportAsciiAttribute})
        m_Commands->AddToMainMenu(exports, c);
    m_Commands->FollowEntries(exports);
    QAction* viewports = m_FileMenu->addAction(QStringLiteral("Export &Viewports"));
    viewports->setObjectName(QStringLiteral("ExportViewports"));
    connect(viewports, &QAction::triggered, this, [this] { guarded([&] { ExportViewports(); }); });
    // UpdateRecentFiles puts its entries between this separator and the next one. While there are
    // no recent files the two adjoin, and a menu draws such neighbours as one line.
    m_RecentSeparator = m_FileMenu->addSeparator();
    m_FileMenu->addSeparator();
    QAction* exit = m_FileMenu->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("Exit"));
    // Leaves through closeEvent, so the windows are asked here just as when the frame's close
    // button is used.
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
    m_Commands->FollowEntries(m_SchemesMenu);
    menu->addSeparator();
    auto panel = [&](const char* caption, QKeyCombination key, std::function<void(bool)> set) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        action->setCheckable(true);
        action->setShortcut(QKeySequence(key));
        // Only a user's action emits triggered. The setters called from here use setChecked, which
        // emits toggled instead, so they do not call themselves again.
        connect(action, &QAction::triggered, this, [set](bool on) { guarded([&] { set(on); }); });
        return action;
    };
    m_TreeAction = panel("&Treeview", Qt::ALT | Qt::Key_0, [this](bool on) { SetTreeVisible(on); });
    // The tree is the one panel shown from the start, so its mark is set by hand; the marks of the
    // other panels start cleared.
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

// Consists of fixed entries and a list of windows that is made anew each time the menu opens, so
// titles and the check mark are those of that moment.
void MainWindow::BuildWindowMenu() {
    m_WindowMenu = menuBar()->addMenu(QStringLiteral("&Window"));
    // The fixed entries exist from the start, so that their shortcuts work before the menu was ever opened.
    QList<QAction*> fixed;
    auto add = [&](const char* caption, QKeyCombination key, auto slot) {
        QAction* action = m_WindowMenu->addAction(QString::fromUtf8(caption));
        action->setShortcut(QKeySequence(key));
        connect(action, &QAction::triggered, this, [slot] { guarded(slot); });
        fixed << action;
    };
    add("&Tile Horizontal", Qt::CTRL | Qt::ALT | Qt::Key_W, [this] { TileWindows(Qt::Vertical); });
    add("Tile &Vertical", Qt::CTRL | Qt::ALT | Qt::Key_V, [this] { TileWindows(Qt::Horizontal); });
    add("&Cascade", Qt::CTRL | Qt::SHIFT | Qt::Key_W, [this] { CascadeWindows(); });
    add("Close", Qt::CTRL | Qt::Key_W, [this] { m_MdiArea->closeActiveSubWindow(); });
    add("C&lose All", Qt::CTRL | Qt::Key_L, [this] {
        // The list is a copy, since closing a window changes the area's own. Going backwards
        // closes the window added last first.
        const QList<QMdiSubWindow*> all = m_MdiArea->subWindowList();
        for (auto at = all.rbegin(); at != all.rend(); ++at)
            (*at)->close();
    });
    QAction* separator = m_WindowMenu->addSeparator();
    auto* group = new QActionGroup(m_WindowMenu);
    // The fixed entries are captured as a copy, so this connection has to come after the last call
    // of add.
    connect(m_WindowMenu, &QMenu::aboutToShow, this, [this, fixed, separator, group] {
        EndBusy();
        // Deleting an action also takes it out of the menu and the group. The group gives its
        // actions as a separate list, so the loop is not disturbed by that.
        for (QAction* entry : group->actions())
            delete entry;
        const QList<QMdiSubWindow*> windows = m_MdiArea->subWindowList();
        for (QAction* action : fixed)
            action->setEnabled(!windows.isEmpty());
        separator->setVisible(!windows.isEmpty());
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
    // The grey entries are what the open menu shows; their shortcuts stay live once it closes, so that Ctrl+W
    // closes a window opened later. With no window they find nothing to do.
    connect(m_WindowMenu, &QMenu::aboutToHide, this, [fixed] {
        for (QAction* action : fixed)
            action->setEnabled(true);
    });
}

// The orientation tells how the windows are stacked, not how they are divided: Qt::Vertical puts
// them one above the other at full width, which the menu calls "Tile Horizontal". Minimized
// windows are left as they are and take no share.
void MainWindow::TileWindows(Qt::Orientation stacking) {
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : m_MdiArea->subWindowList())
        if (!window->isMinimized())
            windows << window;
    if (windows.isEmpty())
        return;
    const QRect area(QPoint(0, 0), m_MdiArea->viewport()->size());
    const int n = int(windows.size());
    for (int i = 0; i != n; ++i) {
        // A maximized window has to become a normal one before it can take its part of the area.
        windows[i]->showNormal();
        if (stacking == Qt::Vertical) {
            // Each edge is calculated from the whole height, so the rounding leaves neither gap
            // nor overlap: 100 pixels for three windows give the edges 0, 33, 66 and 100, thus
            // heights of 33, 33 and 34. Adding up a rounded height would leave a strip of one
            // pixel at the bottom.
            int top = area.height() * i / n, bottom = area.height() * (i + 1) / n;
            windows[i]->setGeometry(0, top, area.width(), bottom - top);
        } else {
            int left = area.width() * i / n, right = area.width() * (i + 1) / n;
            windows[i]->setGeometry(left, 0, right - left, area.height());
        }
    }
}

void MainWindow::CascadeWindows() {
    // The area's own cascade gives each window the size its view asks for, which is next to nothing: the windows
    // are stacked here, from the bottom one to the front one, each a caption lower and to the right of the one
    // below it, all of the size that makes the front one end at the corner of the area.
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : m_MdiArea->subWindowList(QMdiArea::StackingOrder))
        if (!window->isMinimized())
            windows << window;
    if (windows.isEmpty())
        return;
    // Comes before the measuring below, because a maximized window has its content at another
    // height than a normal one.
    for (QMdiSubWindow* window : windows)
        window->showNormal();
    const QWidget* content = windows.front()->widget();
    // The content begins below the caption, so its top is the caption's height with the frame. At
    // least 1 keeps the windows from lying exactly on each other.
    const int step = content ? std::max(1, content->geometry().top()) : 1;
    const QSize area = m_MdiArea->viewport()->size();
    const int n = int(windows.size());
    const QSize least = windows.front()->minimumSizeHint();
    // With an area of 800 by 600, three windows and a step of 30, each is 740 by 540; the last
    // starts at 60, 60 and ends at 800, 600. With many windows the minimum size wins, and the last
    // ones reach beyond the area.
    const QSize size(std::max(least.width(), area.width() - (n - 1) * step),
                     std::max(least.height(), area.height() - (n - 1) * step));
    for (int i = 0; i != n; ++i) {
        windows[i]->setGeometry(QRect(QPoint(i * step, i * step), size));
        // Raised in the order of the list, from the bottom one up, which leaves the stacking as it
        // was before.
        windows[i]->raise();
    }
    m_MdiArea->setActiveSubWindow(windows.back());
}

// Searches the whole tree of children by object name, so entries of submenus are found too. An
// unknown name gives null, which the callers test.
QAction* MainWindow::MenuAction(const QString& name) const {
    return findChild<QAction*>(name);
}

// Runs each time the File menu is about to show. The entries start enabled and their shortcuts
// work before the menu was opened at all, so ReopenConfiguration and SaveConfigurationAs test for
// a configuration themselves.
void MainWindow::UpdateFileMenu() {
    EndBusy();
    const bool loaded = m_Config != nullptr;
    for (const char* name : {"Reopen", "NewDesktop...", "OpenDesktop...", "SetStartupDesktop", "SaveDesktoptoFile"})
        if (QAction* action = MenuAction(QString::fromUtf8(name)))
            action->setEnabled(loaded);
    if (QAction* saveAs = MenuAction(QStringLiteral("SaveAs")))
        saveAs->setEnabled(loaded);
    if (QAction* viewports = MenuAction(QStringLiteral("ExportViewports")))
        viewports->setEnabled(!ExportableViews().empty());
    m_Commands->UpdateStates();
}

void MainWindow::UpdateRecentFiles() {
    for (QAction* action : m_RecentActions)
        delete action;
    m_RecentActions.clear();
    const QStringList& files = m_RecentFiles.Files();
    // The entries go before the action that follows m_RecentSeparator. Should there be none, this
    // stays null and insertAction appends them at the end of the menu.
    QAction* before = nullptr;
    const QList<QAction*> actions = m_FileMenu->actions();
    qsizetype at = actions.indexOf(m_RecentSeparator);
    if (at >= 0 && at + 1 < actions.size())
        before = actions[at + 1];
    for (qsizetype i = 0; i < files.size(); ++i) {
        QString file = files[i];
        // Numbers start at 1 and carry the mnemonic, so the first file reads "&1" and its path and
        // opens with the key 1. The object names count from 0, so the same entry is "recent0".
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(file), m_FileMenu);
        action->setObjectName(QStringLiteral("recent%1").arg(i));
        connect(action, &QAction::triggered, this, [this, file] {
            guarded([&] {
                // A refusal to close keeps everything, the order of the list too.
                if (!QueryCloseWindows())
                    return;
                CloseConfiguration();
                OpenConfiguration(file, {}, true, true);
                // The chosen entry goes to the top, also when its configuration did not load.
                m_RecentFiles.Add(file);
                m_RecentFiles.Save();
                UpdateRecentFiles();
            });
        });
        m_FileMenu->insertAction(before, action);
        m_RecentActions << action;
    }
}

// Editing, inserting and process schemes are offered in admin mode only. It hides the whole menus;
// the state of the single commands is the matter of ItemCommands::UpdateStates.
void MainWindow::UpdateMainMenuVisibility() {
    const bool admin = m_Settings.IsAdminMode();
    m_EditMenu->menuAction()->setVisible(admin);
    m_InsertMenu->menuAction()->setVisible(admin);
    m_SchemesMenu->menuAction()->setVisible(admin);
    m_DebugReport->setVisible(false);
}

// Loads the plugin that belongs to a configuration and takes icon, title, image and caption from
// it. OpenConfiguration calls it before the configuration is loaded, because the splash window
// already shows the project's own, so UpdateCaption may find no configuration yet and then writes
// the title alone.
void MainWindow::BindProjectPlugin(const QString& path) {
    m_Plugin.Load(path);
    const QString icon = m_Plugin.ApplicationIcon();
    QApplication::setWindowIcon(QIcon(icon.isEmpty() ? QStringLiteral(":/client/app/tarkel.svg") : icon));
    const QString title = m_Plugin.ApplicationTitle();
    SetApplicationTitle(title);
    // The same child tool bar is set once more, because only this call builds the strip anew with
    // the image of the plugin just loaded.
    SetChildToolbar(m_ChildToolBar);
    UpdateCaption();
}

// The plugin's caption takes precedence over the program's name, and the file name follows while a
// configuration is open: "KELClient - " and the name. Has to be called after each change of
// m_Config or of the plugin, as nothing else keeps the title up to date.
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
    // The sender waits for the answer in *retry. Once the user has declined, the give-up mark is
    // set and later reports return without a dialog, leaving *retry as the sender had set it.
    connect(&m_Session, &KelSession::outOfMemory, this, [this](unsigned size, const QString& context, bool* retry) {
        if (m_State.HeapGiveUp())
            return;
        *retry = ErrorDialog::ShowMemoryError(size, context, this) == ErrorDialog::Ok;
        if (!*retry)
            m_State.SetHeapGiveUp(true);
    });
}

// Severity decides where a text goes: 5 shows the error box and is logged too, 0 does neither, and
// other values are only logged.
void MainWindow::OnMessage(int severity, const QString& text) {
    constexpr int ShowToUser = 5;
    if (severity == ShowToUser)
        m_State.DispError(text);
    if (severity != 0)
        LogMsg(text);
}

// Codes that ask for something are handled and return at once. What is left tells of a change to
// an item: it requests a refresh and marks the tree, whose rows are read later in the idle pass,
// so a flood of such messages costs one reading rather than one for each message.
void MainWindow::OnItemStateChanged(const KEL_TreeItem* item, unsigned code) {
    switch (code) {
    case RefreshRequested: m_State.RequestRefresh(); return;
    // No sender is given, so the tree reveals the item as well, unlike after a choice made in the
    // tree itself.
    case MakeCurrent: m_State.SetCurrentItem(item); return;
    case ShowStatistics:
        // A view asks for the whole report: without a completion flag the values are calculated to their end, also
        // while the messages of the views wait, where a report that may stop would only say that it did not complete.
        ShowUserMessage(
            QString::fromUtf8(KelSession::Call([&] { return KEL_NumericDataItem_GetStatistics(item, nullptr); })));
        return;
    case OpenViewWindowRequest:
        m_Workspace->OnStateChange(item, code);
        // A window that a view asks for, such as a palette editor, comes with the project's disclaimer as every
        // other view window does. The viewer asks from inside one of its calls, where a modal window would let it
        // draw views that have no window yet, so the disclaimer follows as soon as that call has returned.
        QMetaObject::invokeMethod(
            this, [this] { guarded([&] { ShowInformationPage(InformationKind::Disclaimer, false); }); },
            Qt::QueuedConnection);
        return;
    default: break;
    }
    m_State.RequestRefresh();
    if (code == ItemDeleted) {
        // A deleted item is dropped from the client state and from the tree right away, while the
        // message is handled; waiting for the idle pass would leave its pointer in use.
        m_State.ForgetItem(item);
        m_TreeModel->ItemGoes(item);
        return;
    }
    // Makes UpdateTreeNodes read all visible rows again instead of only those not read yet.
    m_TreeChanged = true;
}

// A report from level 1 on starts the busy period only if it comes from a sublevel; without that
// it just changes the text. Text of level 0 goes through the client state and reaches the same
// panel by its pendingStatusText signal.
void MainWindow::OnProgress(bool subLevel, unsigned level, const QString& text) {
    // A calculation reports its progress from inside the library call that started it, a level or more below the
    // first: every report of work under way starts the busy period, or a calculation of minutes ran without one.
    if (level >= 1 && subLevel) {
        BeginBusy();
        SetStatusText(StatusPanel::Progress, text);
    } else if (level == 0)
        m_State.SetPendingStatusText(text);
    else
        SetStatusText(StatusPanel::Progress, text);
}

// The detail pages follow each change of the current item, the tree only a change that did not
// come from itself.
void MainWindow::OnCurrentItemChanged(const KEL_TreeItem* item, QObject* sender) {
    m_DetailPanel->ShowItem(item);
    if (sender == m_TreeView)
        return;
    // The tree's own choice is not passed on again; its selection signals still reach the view, which draws them.
    QScopedValueRollback<bool> selecting(m_SelectingCurrentItem, true);
    RevealItem(item);
}

// Makes the item's row visible and current. An item for which the model gives no row leaves the
// tree without a selection, rather than with a row that belongs to another item.
void MainWindow::RevealItem(const KEL_TreeItem* item) {
    QModelIndex index = m_TreeModel->Reveal(item);
    if (!index.isValid()) {
        m_TreeView->selectionModel()->clearSelection();
        return;
    }
    // A row inside a closed branch cannot be seen, so its parents are opened up to the root.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        m_TreeView->expand(up);
    m_TreeView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_TreeView->scrollTo(index);
}

void MainWindow::OnAdminModeChanged() {
    m_DetailPanel->SetAdminMode(m_Settings.IsAdminMode());
    // The shortcuts of the commands that the mode shows or hides follow at once, not only once a menu opened.
    m_Commands->UpdateStates();
    if (m_Config) {
        // Remembered first, because RebuildTree selects the first row and so makes another item
        // current.
        const KEL_TreeItem* current = m_State.CurrentItem();
        RebuildTree();
        m_State.SelectVisibleItem(current);
        RevealItem(m_State.CurrentItem());
    }
    UpdateMainMenuVisibility();
}

// Called with null when no window is active any more; the strip then loses the buttons of the last
// one. A view's own tool bar goes before one that the child window brings itself.
void MainWindow::OnSubWindowActivated(QMdiSubWindow* window) {
    QWidget* tools = window ? m_Workspace->Views().ToolBarOf(window) : nullptr;
    SetChildToolbar(tools ? tools : ChildToolBarOf(window));
    // A sub-window's own menu gives its Close the platform's Ctrl+W, which the Window menu holds already: given
    // twice, a shortcut fires neither.
    if (QMenu* menu = window ? window->systemMenu() : nullptr)
        for (QAction* action : menu->actions())
            action->setShortcut(QKeySequence());
}

// Null before BuildWidgets has made the workspace and after the destructor has dropped it, and
// otherwise whatever the workspace has. Callers test the result, except right after the workspace
// has opened successfully.
DesktopManager* MainWindow::Desktops() const {
    return m_Workspace ? m_Workspace->Desktops() : nullptr;
}

void MainWindow::RunDesktopCommand(void (DesktopManager::*command)()) {
    if (DesktopManager* desktops = Desktops()) {
        (desktops->*command)();
        // A command may have switched to another desktop, so the name in the status bar is written
        // again after each.
        ShowDesktopCaption();
    }
}

void MainWindow::ShowDesktopCaption() {
    if (DesktopManager* desktops = Desktops())
        SetStatusText(StatusPanel::Desktop,
                      QStringLiteral("Desktop: ") + QString::fromStdString(desktops->ActiveDesktopCaption()));
}

// Gives the error dialog what it needs as functions, so it reads settings and configuration as
// they are when an error shows. They hold a pointer to this window.
void MainWindow::ConnectErrorDialog() {
    ErrorDialogEnvironment environment;
    environment.editorCommand = [this] { return m_Settings.GetString(SettingText::KelEditor); };
    environment.storedSize = [this] {
        return QSize(m_Settings.GetNumber(SettingNumber::ErrBoxWidth),
                     m_Settings.GetNumber(SettingNumber::ErrBoxHeight));
    };
    environment.storeSize = [this](QSize size) {
        m_Settings.SetNumber(SettingNumber::ErrBoxWidth, size.width());
        m_Settings.SetNumber(SettingNumber::ErrBoxHeight, size.height());
        // Written at once: a program that ends without closing its window keeps the size too.
        m_Settings.Write();
    };
    environment.configurationLoaded = [this] { return m_Config != nullptr; };
    environment.mailAddress = [this] { return m_Settings.GetString(SettingText::BugReportAddress); };
    // Sets the wish only. During a load, OpenConfiguration reads it after the attempt has failed
    // and tries the same file again, for instance after the user has corrected it in the editor.
    environment.requestReopen = [this] { m_State.SetReopenRequest(true); };
    environment.log = [this](const QString& text) { LogMsg(text); };
    environment.expandPlaceholders = [this](const QString& text) { return m_Config ? m_Config->Expand(text) : text; };
    environment.terminate = [this] { m_State.Terminate(); };
    ErrorDialog::SetEnvironment(std::move(environment));
    m_State.SetErrorDialog([this](const QString& text) {
        // Only Ignore is passed on as such; each other way of leaving the dialog counts as Ok.
        return ErrorDialog::ShowError(text, this) == ErrorDialog::Ignore ? ClientState::ErrorChoice::Ignore
                                                                         : ClientState::ErrorChoice::Ok;
    });
}

void MainWindow::ConnectDetailPanel() {
    // The panel leaves its pending work to the window: workPending asks for an idle pass, and the
    // callback registered in the constructor then runs ProcessPending. Without that connection the
    // pages would wait for an idle pass caused by something else.
    m_DetailPanel->SetExternalIdle(true);
    m_DetailPanel->SetAdminMode(m_Settings.IsAdminMode());
    m_DetailPanel->SetExecuteContainer([this]() -> KEL_TreeItem* {
        DesktopManager* desktops = Desktops();
        return desktops ? desktops->TempContainer() : nullptr;
    });
    connect(m_DetailPanel, &DetailPanel::workPending, this, [this] { m_State.RequestIdle(); });
    connect(m_DetailPanel, &DetailPanel::itemRequested, this,
            [this](const KEL_TreeItem* item) { guarded([&] { m_State.SetCurrentItem(item); }); });
    connect(m_DetailPanel, &DetailPanel::menuPathRequested, this, [this](const QString& path, bool* found) {
        guarded([&] {
            bool ran = m_Commands->RunCommandByPath(path);
            // The sender may pass null if it does not care whether the command was found.
            if (found)
                *found = ran;
        });
    });
    connect(
        m_DetailPanel, &DetailPanel::propertyEditRequested, this,
        [this](const KEL_TreeItem* item, const QString& property) { guarded([&] { EditPropValue(item, property); }); });
    connect(&m_Session, &KelSession::viewActionRequested, this,
            [this](const KEL_TreeItem* item, const QString& action, int record, int x, int y, bool addToHistory,
                   bool isAddress) {
                guarded([&] { m_DetailPanel->Dispatch(item, action, record, x, y, addToHistory, isAddress); });
            });
}

// The caption is written from the label read back, not from the text entered, so that the window
// shows what the item really holds.
void MainWindow::EditActiveWindowLabel() {
    PrimaryDataViewer* viewer = m_Workspace->Views().ViewerOf(m_MdiArea->activeSubWindow());
    if (!viewer || !viewer->ViewItem())
        return;
    const KEL_TreeItem* item = viewer->ViewItem();
    QString label = LabelOf(item);
    if (!AskPropertyValue(QStringLiteral("Label"), true, label))
        return;
    SetLabel(item, label);
    viewer->SetCaption(LabelOf(item));
}

// Asks for a new value of one property and writes it in admin mode; otherwise the value is just
// shown. A null item or a property that the item's class does not know ends the method without a
// dialog. After writing, the value is read back, since the library may keep another one than was
// entered, and the user is told if so.
void MainWindow::EditPropValue(const KEL_TreeItem* item, const QString& property) {
    // Has to live to the end of the method, because the calls below use its bytes through
    // constData.
    QByteArray name = property.toUtf8();
    const KEL_PropDef* def = item ? KelSession::Call([&] {
        return KEL_Class_FindPropDef(KEL_TreeItem_GetDynamicClass(item), name.constData());
    })
                                  : nullptr;
    if (!def)
        return;
    const bool editable = m_Settings.IsAdminMode();
    QString entered = PropertyText(item, name.constData());
    if (!editable) {
        // Only shown: a password in a connection text (a database's storage name) shows masked, as on the pages.
        QString shown = MaskedText(entered);
        AskPropertyValue(property, false, shown);
        return; // a read-only dialog never writes
    }
    if (!AskPropertyValue(property, true, entered))
        return;
    SetPropertyText(item, name.constData(), entered);
    m_DetailPanel->ItemEdited(item);
    const QString now = PropertyText(item, name.constData());
    // The written form of some values ends in a space (a range's does): a value read back as it was entered but for
    // that space is the value entered, and telling it would report a change that was not made.
    if (now != entered && now != entered + QLatin1Char(' '))
        ShowUserMessage(QStringLiteral("Property ") + property + QStringLiteral(" is now ") +
                        (now.isEmpty() ? QStringLiteral("<EMPTY>") : MaskedText(now)));
}

// Returns whether the user accepted, with the new text in value. As with the other questions of
// this window, a function set in m_Dialogs answers in place of the dialog.
bool MainWindow::AskPropertyValue(const QString& property, bool editable, QString& value) {
    if (m_Dialogs.editProperty)
        return m_Dialogs.editProperty(property, editable, value);
    return EditPropertyDialog::Execute(
        property, value, editable ? EditPropertyDialog::Mode::Editable : EditPropertyDialog::Mode::ReadOnly,
        EditPropertyDialog::EchoOf(property), this);
}

// Fills the strip with the actions of the active child and the plugin's image. The child's tool
// bar is remembered in m_ChildToolBar, so that the strip can be filled anew when another plugin
// brings another image. Null empties it except for the image.
void MainWindow::SetChildToolbar(QWidget* toolBar) {
    m_ToolBar->clear();
    m_ChildToolBar = toolBar;
    if (toolBar) {
        // The child keeps the tool bar; it is only shown here while the child is active.
        for (QAction* action : toolBar->actions())
            m_ToolBar->addAction(action);
    }
    if (QString image = m_Plugin.MainImage(); !image.isEmpty()) {
        // The tool bar owns the label and drops it with its actions, so each showing makes its own.
        m_PluginImage = new QLabel;
        m_PluginImage->setAlignment(Qt::AlignCenter);
        m_PluginImage->setPixmap(QPixmap(image));
        m_ToolBar->addSeparator();
        m_ToolBar->addWidget(m_PluginImage);
    }
    // The strip stays while it is switched on, also empty, so that the windows below keep their place.
    m_ToolBar->setVisible(m_ToolbarAction->isChecked());
}

void MainWindow::SetStatusText(StatusPanel panel, const QString& text) {
    switch (panel) {
    case StatusPanel::Hints:
    case StatusPanel::Desktop: m_StatusLabels[int(panel)]->setText(text); break;
    case StatusPanel::Progress:
        // Progress text and suffix share one label but are kept apart, so either can change
        // without losing the other: "Reading" and " - max processed time: 00:01:05" show as one
        // line.
        m_ProgressText = text;
        m_StatusLabels[1]->setText(m_ProgressText + m_ProgressSuffix);
        break;
    case StatusPanel::ProgressSuffix:
        m_ProgressSuffix = text;
        m_StatusLabels[1]->setText(m_ProgressText + m_ProgressSuffix);
        break;
    }
    // Drawn at once, since a long library call does not return to the event loop and the text
    // would show only after the work it tells of.
    statusBar()->repaint();
}

// Reading progress gives the text together with its suffix, as shown. The limit of 2 keeps the
// index within the three labels.
QString MainWindow::StatusText(StatusPanel panel) const {
    return m_StatusLabels[std::min(int(panel), 2)]->text();
}

// Text that comes while the log is hidden is lost, not kept for later. The test asks for isHidden
// rather than for visibility, so lines are taken even before the main window itself has been
// shown. A text of several lines becomes one entry per line, without the empty ones.
void MainWindow::LogMsg(const QString& text) {
    if (m_EventLog->isHidden())
        return;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        m_EventLog->addItem(line);
    // A line taken out belongs to the caller, so it is deleted here. With 503 lines the three
    // oldest go.
    while (m_EventLog->count() > EventLogLines)
        delete m_EventLog->takeItem(0);
    if (m_EventLog->count())
        m_EventLog->setCurrentRow(m_EventLog->count() - 1);
}

// Compares with the check mark, so a call that changes nothing keeps the lines in the log. A real
// switch, on or off, empties it. The height is remembered before the panel hides and given back
// after it shows, because a hidden panel has no height in the splitter.
void MainWindow::SetEventLogVisible(bool on) {
    if (m_EventLogAction->isChecked() == on)
        return;
    if (!on)
        KeepHiddenPanelSize(DesktopPanel::EventLog);
    m_EventLogAction->setChecked(on);
    m_EventLog->setVisible(on);
    if (on)
        GiveBackPanelSize(DesktopPanel::EventLog);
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

// Looks at the panel instead of the mark, since a click has toggled the mark already. Hiding a
// tree that is hidden must not store its size again, or the width kept for the next showing would
// be overwritten.
void MainWindow::SetTreeVisible(bool on) {
    if (!on && !m_TreeView->isHidden())
        KeepHiddenPanelSize(DesktopPanel::Tree);
    m_TreeAction->setChecked(on);
    m_TreeView->setVisible(on);
    if (on)
        GiveBackPanelSize(DesktopPanel::Tree);
}

void MainWindow::SetDetailPagesVisible(bool on) {
    if (!on && !m_DetailPanel->isHidden())
        KeepHiddenPanelSize(DesktopPanel::DetailPages);
    m_DetailAction->setChecked(on);
    m_DetailPanel->setVisible(on);
    if (on)
        GiveBackPanelSize(DesktopPanel::DetailPages);
}

// Starts a busy period once, however many reports follow. Qt stacks override cursors, so m_Busy
// makes sure that one set here is matched by one restore in EndBusy.
void MainWindow::BeginBusy() {
    if (m_Busy)
        return;
    m_Busy = true;
    m_BusyClock.start();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    KelSession::Call([] { VWR_SetBusyMode(true); });
}

// Ends the period at the first idle signal or when a menu opens, whichever comes first. Without a
// period under way it does nothing, so callers need not ask.
void MainWindow::EndBusy() {
    if (!m_Busy)
        return;
    m_Busy = false;
    qint64 elapsed = m_BusyClock.elapsed();
    if (elapsed > BeepAfterMs)
        QApplication::beep();
    QApplication::restoreOverrideCursor();
    KelSession::Call([] { VWR_SetBusyMode(false); });
    // The suffix changes only when a period is longer than the longest so far. In admin mode 65000
    // ms are shown as 00:01:05; otherwise the suffix is set empty.
    if (elapsed > m_LongestBusyMs) {
        m_LongestBusyMs = elapsed;
        SetStatusText(StatusPanel::ProgressSuffix,
                      m_Settings.IsAdminMode()
                          ? QStringLiteral(" - max processed time: ") +
                                QTime(0, 0).addMSecs(int(elapsed)).toString(QStringLiteral("hh:mm:ss"))
                          : QString());
    }
}

// One step of the idle work: returns true when the visible rows are up to date and false when rows
// are left for a later pass. Only visible rows are read, so the cost depends on the height of the
// panel and not on the number of items.
bool MainWindow::UpdateTreeNodes() {
    if (m_TreeModel->rowCount() == 0)
        return true;
    // After a change every visible row is read again; otherwise only the rows that were never read, which an
    // expanded node or a scroll brought into view. An idle pass with nothing new asks the libraries nothing.
    const bool changed = m_TreeChanged || m_State.IsRefreshRequested();
    // A command of a view, a wizard or the library itself may have made items meanwhile; the nodes that are open
    // show them at once, where the library has them.
    if (changed)
        m_TreeModel->AddNewItems();
    const QModelIndexList rows = m_TreeView->VisibleRows();
    int updated = 0;
    for (const QModelIndex& row : rows) {
        if (!changed && m_TreeModel->NodeState(row) != ItemState::Unknown)
            continue;
        m_TreeModel->UpdateNode(row);
        // The question comes after a row was updated, so each pass that has work gets at least one
        // row further before it gives way. On leaving here m_TreeChanged stays set, and the change
        // does not count as handled yet.
        if (++updated > MaxTreeUpdatesPerStep || KelSession::Call([] { return KEL_Actor_MustSuspend(); }))
            return false;
    }
    m_TreeChanged = false;
    return true;
}

// Shows the items of the current configuration from the root, with the admin mode of this moment.
// Selecting the first row also makes its item current by way of the tree's signal. An empty tree
// sends no such signal, so the current item is cleared by hand.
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

std::string MainWindow::TreeExpandedState() const {
    return ExpandedStateText(*m_TreeModel, [this](const QModelIndex& i) { return m_TreeView->isExpanded(i); })
        .toStdString();
}

std::string MainWindow::TreeFocusPath() const {
    return FocusPathText(m_TreeView->currentIndex()).toStdString();
}

// Takes the two texts that TreeExpandedState and TreeFocusPath give. All rows are closed first, so
// that only the stored ones are open afterwards; the path to the focus may open further ones. A
// path that leads nowhere leaves the current row alone.
void MainWindow::RestoreTreeState(const std::string& expanded, const std::string& focusPath) {
    auto expand = [this](const QModelIndex& i) { m_TreeView->expand(i); };
    m_TreeView->collapseAll();
    RestoreExpandedState(*m_TreeModel, QString::fromStdString(expanded), expand);
    if (!focusPath.empty()) {
        QModelIndex at = FindFocusPath(*m_TreeModel, QString::fromStdString(focusPath), expand);
        if (at.isValid())
            m_TreeView->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    }
}

PanelData MainWindow::Panel(DesktopPanel panel) const {
    bool shown = false;
    switch (panel) {
    case DesktopPanel::Tree: shown = m_TreeAction->isChecked(); break;
    case DesktopPanel::DetailPages: shown = m_DetailAction->isChecked(); break;
    case DesktopPanel::EventLog: shown = m_EventLogAction->isChecked(); break;
    }
    // A hidden panel has no size of its own in the splitter: the one it keeps for showing again is stored.
    const std::optional<int>& kept = m_HiddenPanelSizes[std::size_t(panel)];
    return {shown, !shown && kept ? *kept : PanelSize(panel)};
}

// The log lies below the other panels and is measured by height, the two at the sides by width.
// SetPanelSize takes the same measure.
int MainWindow::PanelSize(DesktopPanel panel) const {
    switch (panel) {
    case DesktopPanel::Tree: return m_TreeView->width();
    case DesktopPanel::DetailPages: return m_DetailPanel->width();
    case DesktopPanel::EventLog: return m_EventLog->height();
    }
    return 0;
}

void MainWindow::SetPanelSize(DesktopPanel panel, int size) {
    if (panel == DesktopPanel::EventLog) {
        // The upper part gets what the log leaves: of a height of 800, a log of 168 leaves 632. A
        // log higher than the whole splitter leaves 0, not a negative size.
        m_LogSplitter->setSizes({std::max(0, m_LogSplitter->height() - size), size});
        return;
    }
    // The present sizes are taken over and one is replaced. The sum may then differ from the real
    // width, and the splitter evens that out itself.
    QList<int> sizes = m_MainSplitter->sizes();
    sizes[panel == DesktopPanel::Tree ? 0 : 2] = size;
    m_MainSplitter->setSizes(sizes);
}

void MainWindow::KeepHiddenPanelSize(DesktopPanel panel) {
    m_HiddenPanelSizes[std::size_t(panel)] = PanelSize(panel);
}

// The size is used up by showing the panel: from then on the panel has a size of its own, which
// the user may drag. A panel that was not hidden before has none kept and takes what the splitter
// gives it.
void MainWindow::GiveBackPanelSize(DesktopPanel panel) {
    std::optional<int>& kept = m_HiddenPanelSizes[std::size_t(panel)];
    if (kept)
        SetPanelSize(panel, *kept);
    kept.reset();
}

// Visibility goes first, because switching a panel on gives back its kept size and switching it
// off stores the present one; either would replace the size given here. For a hidden panel the
// size is kept until it is shown. Without a size, the one the panel has stays.
void MainWindow::ApplyPanel(DesktopPanel panel, bool shown, std::optional<int> size) {
    switch (panel) {
    case DesktopPanel::Tree: SetTreeVisible(shown); break;
    case DesktopPanel::DetailPages: SetDetailPagesVisible(shown); break;
    case DesktopPanel::EventLog: SetEventLogVisible(shown); break;
    }
    if (!size)
        return;
    if (shown)
        SetPanelSize(panel, *size);
    else
        m_HiddenPanelSizes[std::size_t(panel)] = *size;
}

// Loads a configuration and returns whether it is open. It does not close the one before: the
// callers in this window run CloseConfiguration first. A folder in the name becomes the current
// directory, so the rest works with the bare file name; a name without a folder is looked for in
// the current directory.
bool MainWindow::OpenConfiguration(const QString& fileName, const QString& desktopName, bool reportErrors,
                                   bool showSplash) {
    const QString name = NormalizeFileName(fileName);
    QFileInfo info(name);
    const bool hasFolder = name.contains(QLatin1Char('/'));
    if (hasFolder && !info.dir().exists()) {
        // The desktop of a configuration closed before stays in the status bar otherwise, as if it were open.
        SetStatusText(StatusPanel::Desktop, QStringLiteral("Failed to SetCurrentDir to ") + info.path());
        if (reportErrors)
            ShowUserMessage(QStringLiteral("Error finding dir for configuration ") + fileName);
        return false;
    }
    if (hasFolder)
        QDir::setCurrent(info.path());
    bool loaded = false;
    do {
        // Cleared before each try, so that only a wish made during this one leads to another
        // round.
        m_State.SetReopenRequest(false);
        QString version;
        if (showSplash) {
            BindProjectPlugin(Configuration::ProjectPluginPath(info.fileName()));
            version = QString::fromUtf8(KelSession::Call([] { return KEL_GetVersion(); }));
            m_Plugin.ShowSplashWindow(this, version, true);
        }
        // The error box opens inside the catch, and there the user may ask for another try, which
        // the condition of the loop then finds. The message about a failed load below comes in
        // addition, if errors are to be reported.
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
        // Takes the splash window away after success as well as after failure; with another round
        // it is shown again.
        if (showSplash)
            m_Plugin.ShowSplashWindow(nullptr, {}, false);
    } while (!loaded && m_State.IsReopenRequested());
    return loaded;
}

// Loads the file, then builds tree and desktop from it. Returns false when a part could not be
// made and passes on an exception of the load itself; OpenConfiguration handles both. m_Config is
// set only for a configuration that stays open.
bool MainWindow::LoadConfiguration(const QString& fileName, const QString& desktopName) {
    SetStatusText(StatusPanel::Desktop, QStringLiteral("Loading configuration ") + fileName);
    try {
        m_Config = Configuration::Load(fileName, m_Settings);
    } catch (...) {
        SetStatusText(StatusPanel::Desktop, QStringLiteral("Failed to load configuration ") + fileName);
        // The status bar tells of the failure here, while the reason goes up to OpenConfiguration,
        // which shows it.
        throw;
    }
    if (!m_Config) {
        SetStatusText(StatusPanel::Desktop, QStringLiteral("Failed to load configuration ") + fileName);
        m_TreeModel->SetRoot(nullptr, false);
        m_State.SetCurrentItem(nullptr, m_TreeView);
        return false;
    }
    // Both pages need the configuration just loaded, for their texts and for the marks that hide
    // them, so they cannot come earlier.
    ShowInformationPage(InformationKind::CopyrightNotice, false);
    ShowInformationPage(InformationKind::Disclaimer, false);
    SetStatusText(StatusPanel::Desktop, QStringLiteral("Building treeview ..."));
    // The tree comes before the desktop, since RestoreTreeState can only open rows that exist.
    RebuildTree();
    SetStatusText(StatusPanel::Desktop, QStringLiteral("Loading desktop ...") + desktopName);
    if (!m_Workspace->Open(const_cast<KEL_TreeItem*>(Root()), desktopName.toStdString())) {
        ShowUserMessage(QStringLiteral("Failed to initialize the desktopmanager."));
        // Takes back what has been done so far: first tree and current item, which point into the
        // configuration, then the configuration itself.
        m_TreeModel->SetRoot(nullptr, false);
        m_State.SetCurrentItem(nullptr, m_TreeView);
        m_Config.reset();
        return false;
    }
    Desktops()->SetActiveDesktopChanged([this] { ShowDesktopCaption(); });
    ShowDesktopCaption();
    // Stored only now, when tree and desktop stand, so a file that failed to load does not become
    // the last one used.
    m_Settings.SetString(SettingText::LastConfigFile, QDir::current().absoluteFilePath(fileName));
    m_DetailPanel->ShowItem(m_State.CurrentItem());
    UpdateCaption();
    return true;
}

// Returns true only if a configuration was open and closed without an error; false also means that
// there was none. SaveConfigurationAs relies on the result, the other callers go on in either
// case.
bool MainWindow::CloseConfiguration() {
    if (!m_Config)
        return false;
    try {
        // Detail pages, editors, view windows, tree and client state hold pointers to items, so
        // they let go before m_Config is reset. Resetting it earlier would leave them with items
        // that are gone.
        m_DetailPanel->Clear();
        ExprEditor::CloseAll();
        m_Workspace->Close();
        m_TreeModel->SetRoot(nullptr, false);
        m_State.ForgetAllItems();
        m_Config.reset();
    } catch (const std::exception& e) {
        // After an error the configuration goes all the same, so that m_Config is null whenever
        // this method has returned. It goes before the message shows, because the error box asks
        // whether a configuration is loaded.
        m_Config.reset();
        m_State.DispError(QString::fromUtf8(e.what()));
        UpdateCaption();
        return false;
    }
    UpdateCaption();
    return true;
}

// Asks the windows one by one and stops at the first that refuses. It closes nothing itself, so
// after a refusal all windows are still there. Windows whose content has no CloseQuery are not
// asked.
bool MainWindow::QueryCloseWindows() {
    for (QMdiSubWindow* window : m_MdiArea->subWindowList())
        if (auto* child = dynamic_cast<MdiChildTools*>(window->widget()); child && !child->CloseQuery())
            return false;
    return true;
}

bool MainWindow::OpenRecentFile(const QString& fileName, const QString& desktopName) {
    if (!QueryCloseWindows())
        return false;
    CloseConfiguration();
    return OpenConfiguration(fileName, desktopName, true, true);
}

// Closes the configuration and opens the same file again, then returns to the same desktop and
// item. Items are made anew by the load, so the current one is remembered by its full name and
// looked up afterwards; its pointer would not outlive the closing.
void MainWindow::ReopenConfiguration() {
    if (!m_Config || !QueryCloseWindows())
        return;
    const QString current = m_State.CurrentItem() ? FullName(m_State.CurrentItem()) : QString();
    // The desktop the user works on comes back, not the start-up one.
    const QString desktop = Desktops() ? QString::fromStdString(Desktops()->ActiveDesktopName()) : QString();
    const QString file = m_Config->FilePath();
    CloseConfiguration();
    OpenConfiguration(file, desktop, true, true);
    // After a failed load there is no root and nothing to select.
    if (Root() && !current.isEmpty()) {
        QByteArray name = current.toUtf8();
        const KEL_TreeItem* root = Root();
        m_State.SelectVisibleItem(
            KelSession::Call([&] { return KEL_TreeItem_GetItem(root, name.constData(), nullptr); }));
    }
}

std::vector<KelControl*> MainWindow::ExportableViews() const {
    std::vector<KelControl*> frames;
    for (PrimaryDataViewer* viewer : m_Workspace->Views().Windows())
        if (auto* frame = qobject_cast<KelControl*>(viewer->Frame()); frame && frame->CanExport())
            frames.push_back(frame);
    return frames;
}

// Works in two rounds with the same dialog: first modal, to choose the views, then open beside the
// running exports, to show what is left and to take a Cancel.
void MainWindow::ExportViewports() {
    const std::vector<KelControl*> frames = ExportableViews();
    if (frames.empty())
        return;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Export Viewports"));
    auto* list = new TreeItemPickList;
    list->SetMultiSelect(true);
    // The entries hold an index into frames rather than a pointer, so the vector must outlive the
    // dialog and keep its order; it is constant for that reason.
    list->AddColumn({QStringLiteral("ExportInfo"), 900,
                     [&frames](const QVariant& object) { return frames[size_t(object.toInt())]->ExportInfoText(); }});
    for (size_t i = 0; i != frames.size(); ++i)
        list->AddItem(QVariant(int(i)), true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(list, &TreeItemPickList::confirmed, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    dialog.resize(900, 300);
    // Gives the dialog its final style and font before the columns are measured; otherwise the
    // width would be fitted to others than those shown.
    dialog.ensurePolished();
    FitWidthToColumns(&dialog, list);
    bool confirmed = false;
    {
        // The list holds windows of the configuration that is open: a reopen cancels it before they go.
        ModalFormScope registered(&m_State, &dialog);
        confirmed = m_Dialogs.confirmExports ? m_Dialogs.confirmExports(list) : dialog.exec() == QDialog::Accepted;
    }
    if (!confirmed)
        return;
    // The list stays on screen while the views export, one after the other, each entry deselected as its view
    // starts, so that the list shows what is still to come; an entry the user deselects meanwhile is skipped, and
    // Cancel stops after the running one.
    bool cancelled = false;
    // Connected only after the choice was confirmed, so it reports a Cancel of the second round
    // alone.
    connect(&dialog, &QDialog::rejected, &dialog, [&] { cancelled = true; });
    dialog.setWindowTitle(QStringLiteral("Exporting ..."));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    dialog.setModal(false);
    dialog.show();
    for (int row = 0; row < list->RowCount(); ++row) {
        if (cancelled || m_State.IsStopping())
            break;
        // Gives an invalid value for a row that is no longer selected. The row is read when its
        // turn comes, not before the loop, so a choice changed meanwhile still counts.
        const QVariant frame = list->TakeSelectedRow(row);
        if (!frame.isValid())
            continue;
        // The export may keep the program busy without a return to the event loop, so the list is
        // drawn before it starts.
        dialog.repaint();
        frames[size_t(frame.toInt())]->SendCommand(ToolCommand::Export);
    }
}

// Saves under a new name and goes on with the new file. The names of item and desktop are taken
// before closing, as in ReopenConfiguration. If the user gives no file name, the configuration
// stays open as it was.
void MainWindow::SaveConfigurationAs() {
    if (!m_Config)
        return;
    const QString current = m_State.CurrentItem() ? FullName(m_State.CurrentItem()) : QString();
    const QString desktop = Desktops() ? QString::fromStdString(Desktops()->ActiveDesktopName()) : QString();
    // The configuration is opened again from the new file: rules changed in an editor are applied first, so that
    // the file holds them, or dropped as the user says.
    if (!QueryCloseWindows())
        return;
    // The desktop is stored after the windows agreed and before SaveAs writes.
    if (Desktops())
        Desktops()->StoreDesktop();
    const QString folder = QDir::currentPath();
    const QString saved = m_Config->SaveAs([&] {
        return AskSaveFile(QStringLiteral("Save configuration as..."), folder, ConfigFilter, QStringLiteral("kel"));
    });
    if (saved.isEmpty())
        return;
    if (!CloseConfiguration()) {
        ShowUserMessage(
            QStringLiteral("Warning: because an error occured during closing the configuration, it was not reloaded."));
        return;
    }
    // Opens without the splash window and therefore without binding the plugin again: the one
    // already loaded stays in use.
    if (OpenConfiguration(saved, desktop, true, false) && !current.isEmpty()) {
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
    // An empty name means that the user cancelled. Only afterwards does OpenRecentFile ask the
    // windows, so cancelling the file dialog disturbs nothing.
    if (!file.isEmpty())
        OpenRecentFile(ResolveConfigurationFile(file));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // One window that refuses keeps the program and every window open. The windows are not closed here: the
    // configuration's close takes them down.
    if (!QueryCloseWindows()) {
        event->ignore();
        return;
    }
    guarded([&] {
        // The configuration has to go before the libraries free their resources. The destructor's
        // own call of CloseConfiguration then finds none.
        CloseConfiguration();
        KelSession::Call([] { KEL_FreeResources(); });
    });
    event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Alt+Print Screen shows the data source reference, where the desktop lets the key through. The usual X
    // keyboard maps give that key the system-request symbol while Alt is held. A key that no widget takes passes
    // on to the parents of the one that got it from the window system: only that first delivery counts.
    if (event->type() == QEvent::KeyRelease && event->spontaneous() && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool altPrint =
            key->key() == Qt::Key_SysReq || (key->key() == Qt::Key_Print && (key->modifiers() & Qt::AltModifier));
        if (altPrint && !key->isAutoRepeat())
            guarded([&] { ShowDataSourceReference(); });
    }
    // The hint of the control under the mouse shows in the first panel while the mouse stays on it.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == this) {
            const QString hint = event->type() == QEvent::Enter ? widget->toolTip() : QString();
            // SetStatusText draws the status bar at once, so the comparison saves a drawing for
            // each widget without a hint that the mouse crosses.
            if (StatusText(StatusPanel::Hints) != hint)
                SetStatusText(StatusPanel::Hints, hint);
        }
    // The filter only watches: it passes the event on in either case, so key and mouse work as
    // they would without it.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    guarded([&] {
        event->acceptProposedAction();
        // The dropped data is not read; the drop runs the same command as a double-click's request
        // in the tree does.
        m_Commands->Run(Command::DefaultView);
    });
}

// Command host ---------------------------------------------------------------------------------------------------

void MainWindow::OpenView(const KEL_TreeItem* item, ViewStyle style, bool showInfo) {
    // The disclaimer comes before the window is made. That is possible here because the request
    // comes from a command; for one that comes from inside the viewer, OnItemStateChanged has to
    // put it off.
    if (showInfo)
        ShowInformationPage(InformationKind::Disclaimer, false);
    ItemInterest interest(item);
    m_Workspace->Views().OpenView(item, int(style));
}

bool MainWindow::ActiveViewCanContain(const KEL_TreeItem* item) {
    PrimaryDataViewer* viewer = m_Workspace->Views().ViewerOf(m_MdiArea->activeSubWindow());
    // Says no as well when there is no active window, when it is no data view or when the view has
    // no frame yet.
    return viewer && viewer->Frame() && viewer->Frame()->CanContain(item);
}

void MainWindow::AddToActiveView(const KEL_TreeItem* item) {
    // The view must have a frame; ActiveViewCanContain tests that, this method does not. Without
    // an active data view nothing happens.
    if (PrimaryDataViewer* viewer = m_Workspace->Views().ViewerOf(m_MdiArea->activeSubWindow()))
        viewer->Frame()->AddItem(item);
}

bool MainWindow::CanShowHistogram(const KEL_TreeItem* item) {
    // Numbers without a classification are offered too: opening the histogram lets the palette editor derive one.
    return HistogramControl::CanShowHistogram(item);
}

void MainWindow::OpenSourcePosition(const QString& position) {
    ErrorDialog::OpenSourcePosition(position);
}

const KEL_TreeItem* MainWindow::OpenPaletteEditor(const KEL_TreeItem* classification, const KEL_TreeItem* themeItem) {
    // The editor is created under the active desktop, so without one the result is null and no
    // editor opens.
    DesktopManager* desktops = Desktops();
    KEL_TreeItem* desktop = desktops ? desktops->ActiveDesktop() : nullptr;
    if (!desktop)
        return nullptr;
    // The viewer asks for the editor's window itself, as the legend's "Edit Palette" does.
    return AsItem(KelSession::Call([&] { return VWR_EditPaletteView_Create(desktop, classification, themeItem); }));
}

bool MainWindow::CanRunDialogCommand(Command command) {
    return CanRunDialog(command);
}

void MainWindow::RunDialogCommand(Command command, const KEL_TreeItem* item) {
    // Exports write through scratch items of the desktop manager.
    auto scratch = [this]() -> KEL_TreeItem* {
        DesktopManager* desktops = Desktops();
        return desktops ? desktops->NewTempItem() : nullptr;
    };
    auto help = [this] { ShowInformationPage(InformationKind::Help, false); };
    auto viewData = [this]() -> const KEL_TreeItem* {
        DesktopManager* desktops = Desktops();
        return desktops ? desktops->ViewDataContainer() : nullptr;
    };
    // The functions are asked only when a dialog needs them, so a scratch item is not made for a
    // dialog that writes none. The configuration goes as a plain pointer, which is null while none
    // is open.
    RunDialog(command, item,
              {this, &m_Session, m_MdiArea, &m_State, &m_Settings, m_Config.get(), scratch, help, m_Commands.get(),
               viewData});
    // A wizard may make items beside the one it shows, such as a unit made from its pick lists: the tree shows them
    // at once, also under rows that were opened before.
    if (m_TreeModel->Root())
        m_TreeModel->AddNewItems();
}

bool MainWindow::Confirm(const QString& text) {
    if (m_Dialogs.confirm)
        return m_Dialogs.confirm(text);
    // Only Yes gives true. Leaving the box with Escape counts as No.
    return QMessageBox::warning(this, QStringLiteral("Warning"), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

QString MainWindow::AskExportFile(const QString& title, const QString& initialFile) {
    return AskSaveFile(title, initialFile, QStringLiteral("Text files (*.txt *.TXT *.dat *.DAT)"),
                       QStringLiteral("txt"));
}

// Returns an empty text when the user cancels. The suffix is added to names from both ways of
// asking, so a caller can rely on it whichever was used: "map" with the suffix "kel" becomes
// "map.kel".
QString MainWindow::AskSaveFile(const QString& title, const QString& start, const QString& filter,
                                const QString& suffix) {
    if (m_Dialogs.saveFile)
        return WithDefaultSuffix(m_Dialogs.saveFile(title, start), suffix);
    QFileDialog dialog(this, title, start, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog itself adds the extension, so that it asks before replacing the file of that name.
    dialog.setDefaultSuffix(suffix);
    ModalFormScope modal(&m_State, &dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return WithDefaultSuffix(dialog.selectedFiles().front(), suffix);
}

QString MainWindow::ResultsFolder() {
    // Falls back to the current directory, so that the dialogs have a place to start in without a
    // configuration.
    return m_Config ? m_Config->ResultsFolder() : QDir::currentPath();
}

void MainWindow::ShowDataSourceReference() {
    ShowInformationPage(InformationKind::DataSourceReference, false);
}

// Shows one of the project's pages. The Help menu passes true for forced because the user asked
// for the page, while pages that come by themselves pass false. Without a configuration there is
// no text to show, and the method returns.
void MainWindow::ShowInformationPage(InformationKind kind, bool forced) {
    if (!m_Config)
        return;
    OptionalInfoEnvironment environment;
    environment.configurationLoaded = [this] { return m_Config != nullptr; };
    environment.expand = [this](const QString& text) { return m_Config ? m_Config->Expand(text) : text; };
    // The mark is kept in the configuration's own settings, one key for each page: number 2 is
    // "Hide2" in the section "messages". A missing key reads as 0.
    environment.hidden = [this](int which) {
        return m_Config ? int(m_Config->ConfigIni().Integer(QStringLiteral("messages"),
                                                            QStringLiteral("Hide%1").arg(which), 0))
                        : 0;
    };
    environment.setHidden = [this](int which, int value) {
        if (!m_Config)
            return;
        m_Config->ConfigIni().SetValue(QStringLiteral("messages"), QStringLiteral("Hide%1").arg(which),
                                       QString::number(value));
        // Written at once rather than at closing. A failure is only logged, since it should not
        // keep the user from the page.
        if (!m_Config->ConfigIni().Save())
            LogText(QStringLiteral("Cannot write ") + m_Config->ConfigIni().Path());
    };
    environment.helpFileUrl = [this] { return m_Settings.GetString(SettingText::HelpFileUrl); };
    // The kind is converted by its number, so both enumerations must list the pages in the same
    // order.
    OptionalInfo::ShowInfo(OptionalInfo::Kind(int(kind)), forced, environment, this);
}

} // namespace kel
