// The main window: the item tree on the left, the view windows in the middle, the detail pages on the right,
// the event log at the bottom, and the status bar. It opens and closes configurations.
#pragma once

#include "tree/api/Tree.h"

#include <QMainWindow>
#include <QString>

class QLabel;
class QListWidget;
class QMdiArea;
class QSplitter;
class QTextBrowser;
class QTreeView;

namespace kel {

class ItemTreeModel;
class KelSession;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    /// Status bar panels.
    enum class StatusPanel { Hints = 0, Progress = 1, Desktop = 2, ProgressSuffix = 3 };

    explicit MainWindow(KelSession& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    /// Opens a configuration file in place of the current one; answers whether one is loaded.
    bool OpenConfiguration(const QString& fileName, const QString& desktopName, bool reportErrors);
    /// Frees the current configuration; answers whether one was freed.
    bool CloseConfiguration();
    const KEL_TreeItem* Root() const { return m_Root; }
    QString ConfigurationFile() const { return m_ConfigFile; }

    void SetStatusText(StatusPanel panel, const QString& text);
    QString StatusText(StatusPanel panel) const;
    /// Appends a message to the event log, one line per non-empty line of the text.
    void LogMsg(const QString& text);

    QTreeView* TreeView() const { return m_TreeView; }
    ItemTreeModel* TreeModel() const { return m_TreeModel; }
    QMdiArea* MdiArea() const { return m_MdiArea; }
    QListWidget* EventLog() const { return m_EventLog; }

private:
    void BuildMenus();
    void OpenConfigurationDialog();

    KelSession& m_Session;
    QSplitter* m_MainSplitter = nullptr;
    QSplitter* m_LogSplitter = nullptr;
    QTreeView* m_TreeView = nullptr;
    ItemTreeModel* m_TreeModel = nullptr;
    QMdiArea* m_MdiArea = nullptr;
    QTextBrowser* m_DetailPanel = nullptr;
    QListWidget* m_EventLog = nullptr;
    QLabel* m_StatusLabels[3] = {};
    QString m_ProgressText, m_ProgressSuffix;
    const KEL_TreeItem* m_Root = nullptr;
    QString m_ConfigFile;
};

} // namespace kel
