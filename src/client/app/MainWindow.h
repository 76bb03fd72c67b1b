// The main window: the item tree on the left, the view windows in the middle, the detail pages on the right, the
// event log at the bottom, the tool bar of the active view window and the status bar. It registers how the
// libraries reach the client, and opens, closes and reopens configurations.
#pragma once

#include "client/app/ClientState.h"
#include "client/app/Configuration.h"
#include "client/app/ItemCommands.h"
#include "client/app/ProjectPlugin.h"
#include "client/app/RecentFiles.h"
#include "client/desktops/DesktopManager.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QMdiArea;
class QMdiSubWindow;
class QSplitter;
class QTextBrowser;
class QToolBar;

namespace kel {

class ClientSettings;
class DetailPanel;
class KelControl;
class TreeItemPickList;
class ItemTreeModel;
class ViewWorkspace;
class ItemTreeView;
class KelSession;

/// The project's information pages, as the Help menu names them.
enum class InformationKind { Disclaimer = 0, DataSourceReference = 1, CopyrightNotice = 2, Help = 3 };

class MainWindow : public QMainWindow, public CommandHost, public DesktopHost {
    Q_OBJECT
public:
    /// Status bar panels; ProgressSuffix sets the text kept behind the progress text.
    enum class StatusPanel { Hints = 0, Progress = 1, Desktop = 2, ProgressSuffix = 3 };

    MainWindow(KelSession& session, ClientSettings& settings, QWidget* parent = nullptr);
    ~MainWindow() override;

    /// Opens a configuration in place of the current one; answers whether one is loaded.
    bool OpenConfiguration(const QString& fileName, const QString& desktopName, bool reportErrors,
                           bool showSplash = true);
    /// Closes the current configuration (when there is one) and opens the file; false, with everything kept, when
    /// a window refused to close (`QueryCloseWindows`).
    bool OpenRecentFile(const QString& fileName, const QString& desktopName = {});
    /// Asks each window inside, in the area's order, whether it may close, as closing the configuration takes them
    /// down: a rule editor with changes asks whether to apply them. False at the first that refuses.
    bool QueryCloseWindows();
    /// Frees the current configuration; answers whether one was freed.
    bool CloseConfiguration();
    /// Opens the loaded configuration again, with the same item current.
    void ReopenConfiguration();
    /// "&Open Configuration File": the file dialog, then the chosen file.
    void OpenConfigurationDialog();
    /// "&Save Configuration As": writes the configuration to a new file, never over the project's original, and
    /// opens it from there with the same desktop and item.
    void SaveConfigurationAs();
    /// "Export &Viewports": the views that can export, all selected; each one still selected exports in turn.
    void ExportViewports();

    const KEL_TreeItem* Root() const { return m_Config ? m_Config->Root() : nullptr; }
    Configuration* CurrentConfiguration() const { return m_Config.get(); }

    void SetStatusText(StatusPanel panel, const QString& text);
    QString StatusText(StatusPanel panel) const;
    /// Appends a message to the event log, one line per non-empty line; nothing while the log is hidden.
    void LogMsg(const QString& text);
    void SetEventLogVisible(bool on);
    void SetToolbarVisible(bool on);
    void SetTreeVisible(bool on);
    void SetDetailPagesVisible(bool on);
    /// Shows the tool bar of the active child (null: none).
    void SetChildToolbar(QWidget* toolBar);
    void BeginBusy();
    void EndBusy();
    bool IsBusy() const { return m_Busy; }

    /// Replaces the main window's own dialogs; tests answer them.
    struct Dialogs {
        std::function<QString(const QString& title, const QString& folder)> openFile;
        std::function<bool(const QString& text)> confirm;
        std::function<QString(const QString& title, const QString& initialFile)> saveFile;
        /// The property dialog: the value in and out; false when cancelled.
        std::function<bool(const QString& property, bool editable, QString& value)> editProperty;
        /// The list of views to export, all selected; false when cancelled.
        std::function<bool(TreeItemPickList* views)> confirmExports;
    };
    void SetDialogs(Dialogs dialogs) { m_Dialogs = std::move(dialogs); }

    ClientState& State() { return m_State; }
    ItemCommands& Commands() { return *m_Commands; }
    RecentFiles& Recent() { return m_RecentFiles; }
    ItemTreeView* TreeView() const { return m_TreeView; }
    ItemTreeModel* TreeModel() const { return m_TreeModel; }
    QMdiArea* MdiArea() const { return m_MdiArea; }
    QListWidget* EventLog() const { return m_EventLog; }
    QMenu* FileMenu() const { return m_FileMenu; }
    QMenu* EditMenu() const { return m_EditMenu; }
    QMenu* WindowMenu() const { return m_WindowMenu; }
    QAction* MenuAction(const QString& name) const;
    /// The tree step of the idle pass: brings the shown nodes up to date; false while work is left.
    bool UpdateTreeNodes();
    /// Finds the item's node, expanding on the way, and selects it; clears the selection without one.
    void RevealItem(const KEL_TreeItem* item) override;

    // CommandHost
    void OpenView(const KEL_TreeItem* item, ViewStyle style, bool showInfo) override;
    bool ActiveViewCanContain(const KEL_TreeItem* item) override;
    void AddToActiveView(const KEL_TreeItem* item) override;
    bool CanShowHistogram(const KEL_TreeItem* item) override;
    void OpenSourcePosition(const QString& position) override;
    bool CanRunDialogCommand(Command command) override;
    void RunDialogCommand(Command command, const KEL_TreeItem* item) override;
    bool Confirm(const QString& text) override;
    QString AskExportFile(const QString& title, const QString& initialFile) override;
    QString ResultsFolder() override;
    void ShowDataSourceReference() override;
    const KEL_TreeItem* OpenPaletteEditor(const KEL_TreeItem* classification, const KEL_TreeItem* themeItem) override;

    // DesktopHost
    PanelData Panel(DesktopPanel panel) const override;
    void ApplyPanel(DesktopPanel panel, bool shown, std::optional<int> size) override;
    std::string TreeExpandedState() const override;
    std::string TreeFocusPath() const override;
    void RestoreTreeState(const std::string& expanded, const std::string& focusPath) override;

    DetailPanel* Details() const { return m_DetailPanel; }
    ViewWorkspace& Workspace() { return *m_Workspace; }
    /// The desktops of the loaded configuration; null without one.
    DesktopManager* Desktops() const;
    /// Edits a property of the item in the property dialog; outside administrator mode it is only shown.
    void EditPropValue(const KEL_TreeItem* item, const QString& property);
    /// "Edit Label ActiveWindow": the label of the active view window's item, which also becomes its caption.
    void EditActiveWindowLabel();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    /// Asks for a file to write, starting at `start`; a name typed without an extension gets `suffix`. Empty when
    /// cancelled.
    QString AskSaveFile(const QString& title, const QString& start, const QString& filter, const QString& suffix);
    /// The panel's width (tree, detail pages) or height (event log) as it lies in its splitter.
    int PanelSize(DesktopPanel panel) const;
    void SetPanelSize(DesktopPanel panel, int size);
    /// Keeps the size of a shown panel that is about to hide; gives a panel that has just shown the size it kept.
    void KeepHiddenPanelSize(DesktopPanel panel);
    void GiveBackPanelSize(DesktopPanel panel);
    void BuildWidgets();
    void BuildMenus();
    void BuildFileMenu();
    void BuildViewMenu(QMenu* menu);
    void BuildWindowMenu();
    /// Tiles the windows that are not minimised: stacked one above the other (Vertical) or side by side.
    void TileWindows(Qt::Orientation stacking);
    void CascadeWindows();
    void UpdateMainMenuVisibility();
    void UpdateFileMenu();
    void UpdateRecentFiles();
    void UpdateCaption();
    /// Binds the project's plug-in: icon, title, caption and tool bar image.
    void BindProjectPlugin(const QString& path);
    void RebuildTree();
    bool LoadConfiguration(const QString& fileName, const QString& desktopName);
    void ConnectSession();
    void OnMessage(int severity, const QString& text);
    void OnItemStateChanged(const KEL_TreeItem* item, unsigned code);
    void OnProgress(bool subLevel, unsigned level, const QString& text);
    void OnCurrentItemChanged(const KEL_TreeItem* item, QObject* sender);
    void OnAdminModeChanged();
    void OnSubWindowActivated(QMdiSubWindow* window);
    void ConnectDetailPanel();
    void ConnectErrorDialog();
    void RunDesktopCommand(void (DesktopManager::*command)());
    void ShowDesktopCaption();
    void ShowInformationPage(InformationKind kind, bool forced);
    std::vector<KelControl*> ExportableViews() const;
    bool AskPropertyValue(const QString& property, bool editable, QString& value);

    KelSession& m_Session;
    ClientSettings& m_Settings;
    ClientState m_State;
    RecentFiles m_RecentFiles;
    std::unique_ptr<Configuration> m_Config;
    std::unique_ptr<ItemCommands> m_Commands;
    ProjectPlugin m_Plugin;
    Dialogs m_Dialogs;

    QSplitter* m_MainSplitter = nullptr;
    QSplitter* m_LogSplitter = nullptr;
    ItemTreeView* m_TreeView = nullptr;
    ItemTreeModel* m_TreeModel = nullptr;
    QMdiArea* m_MdiArea = nullptr;
    DetailPanel* m_DetailPanel = nullptr;
    std::unique_ptr<ViewWorkspace> m_Workspace;
    QListWidget* m_EventLog = nullptr;
    QToolBar* m_ToolBar = nullptr;
    QPointer<QWidget> m_ChildToolBar;
    QLabel* m_PluginImage = nullptr;
    QLabel* m_StatusLabels[3] = {};
    QString m_ProgressText, m_ProgressSuffix;
    QMenu* m_FileMenu = nullptr;
    QMenu* m_EditMenu = nullptr;
    QMenu* m_ViewMenu = nullptr;
    QMenu* m_InsertMenu = nullptr;
    QMenu* m_SchemesMenu = nullptr;
    QMenu* m_ToolsMenu = nullptr;
    QMenu* m_WindowMenu = nullptr;
    QMenu* m_HelpMenu = nullptr;
    QAction* m_RecentSeparator = nullptr;
    QList<QAction*> m_RecentActions;
    QAction *m_TreeAction = nullptr, *m_DetailAction = nullptr, *m_EventLogAction = nullptr, *m_ToolbarAction = nullptr;
    /// The size of each hidden panel (tree, detail pages, event log): the one it had when it was hidden, or the one
    /// a desktop gave it while hidden. A desktop stores it, and the panel takes it again when it shows.
    std::array<std::optional<int>, 3> m_HiddenPanelSizes;
    QAction* m_DebugReport = nullptr;
    bool m_TreeChanged = false;
    /// Set while the tree follows a current item chosen elsewhere.
    bool m_SelectingCurrentItem = false;

    bool m_Busy = false;
    QElapsedTimer m_BusyClock;
    qint64 m_LongestBusyMs = 0;
};

} // namespace kel
