// The detail panel beside the item tree: the pages of the current item in a text browser, one tab per page, the
// history buttons and the forms of a page. Pages are written by the libraries and may come in several passes
// while an item is calculated; the panel asks again from its idle step until a page is complete.
#pragma once

#include "client/app/ItemMetaType.h"
#include "client/app/KelSession.h"
#include "client/pages/History.h"
#include "client/pages/ItemPages.h"
#include "client/pages/PageForms.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

class QAction;
class QTextBrowser;
class QToolBar;
class QVBoxLayout;

namespace kel {

class PageTabs;

class DetailPanel : public QWidget {
    Q_OBJECT
public:
    explicit DetailPanel(QWidget* parent = nullptr);
    ~DetailPanel() override;

    /// The current item changed (null: none); its page of the active tab follows at the next idle step. The value
    /// information of another item lets go of that item at once.
    void ShowItem(const KEL_TreeItem* item);
    const KEL_TreeItem* CurrentItem() const { return m_CurrentItem; }
    /// The configuration closes: the history, the pending page and every remembered item are forgotten.
    void Clear();
    /// The user set a property of the item: its shown page is written again, as after a change that the libraries
    /// tell. They tell none of an item in a template.
    void ItemEdited(const KEL_TreeItem* item) { OnItemState(item, RefreshRequested); }

    /// Administrator mode shows hidden items and rows with empty values.
    void SetAdminMode(bool admin) { m_AdminMode = admin; }
    /// Where "kel:execute:" keeps the item that evaluates its text; without one the text is refused.
    using ExecuteContainer = std::function<KEL_TreeItem*()>;
    void SetExecuteContainer(ExecuteContainer container) { m_ExecuteContainer = std::move(container); }

    /// Runs or queues a view action: kinds execute, popup table, edit and menu command run at once; a detail page
    /// or an address becomes the pending page. The viewer's view actions come here as well.
    void Dispatch(const KEL_TreeItem* context, const QString& action, int number, int x, int y, bool addToHistory,
                  bool isAddress);
    /// A link the user clicked in the shown page.
    void FollowLink(const QString& address);
    /// The idle step: produces the pending page or the page of a new current item or tab; answers whether
    /// nothing is left to do. The panel runs it from its own zero timer unless told that the program does.
    bool ProcessPending();
    /// The program's idle loop calls ProcessPending itself and asks to be told of new work.
    void SetExternalIdle(bool external) { m_ExternalIdle = external; }

    PageKind ActivePage() const;
    void SetActivePage(PageKind page);

    // Parts for the main window and tests.
    QTextBrowser* Browser() const { return m_Browser; }
    PageTabs* Tabs() const { return m_Tabs; }
    QWidget* FormPanel() const { return m_FormPanel; }
    QAction* BackAction() const { return m_Back; }
    QAction* ForwardAction() const { return m_Forward; }
    QAction* StopAction() const { return m_Stop; }
    QAction* RefreshAction() const { return m_Refresh; }
    QAction* AddAction() const { return m_Add; }
    QAction* RemoveAction() const { return m_Remove; }
    const History& PageHistory() const { return m_History; }
    /// The HTML last written into the browser (empty after a navigation to a file or address).
    const QString& ShownHtml() const { return m_ShownHtml; }

signals:
    /// A page or an action names another item: the main window makes it current.
    void itemRequested(const KEL_TreeItem* item);
    /// "kel:<menu path>": the main window runs the popup entry of the current item; a handler that finds it sets
    /// `*found`, else the panel reports the path as not found.
    void menuPathRequested(const QString& path, bool* found);
    /// "kel:edit!<property>": the main window edits the property of the item.
    void propertyEditRequested(const KEL_TreeItem* item, const QString& property);
    /// There is new work for the idle step (only when the idle loop is the program's).
    void workPending();

protected:
    /// A panel shown again catches up with the current item.
    void showEvent(QShowEvent* event) override;

private:
    /// Marks the value information page to be written again when its item changed since it was written; answers
    /// whether it did.
    bool MarkChangedValueInfo();
    void BuildTools();
    void ScheduleIdle();
    void UpdateHistoryButtons();
    void OnTabChanged();
    void OnItemState(const KEL_TreeItem* item, unsigned code);

    void Execute(ViewAction& action);
    void ExecuteText(const QString& text);
    void ShowPopupTable(const ViewAction& action);
    bool Resume(const ViewActionPtr& action);
    void ShowDetailPage(ViewAction& action);
    void ShowValueInfo(ViewAction& action);
    void SetExplainedItem(const KEL_TreeItem* item);

    void WriteHtml(const QString& html, bool keepScroll);
    void NavigateTo(const QString& address);
    void ShowActivePage(const QString& file);
    void ShowLocalPage(const QString& file);
    void BuildForms(const QString& html);
    void SubmitForm(int form, int submitField);

    void GoBack();
    void GoForward();
    void GoCurrent();
    /// Makes an entry of the history the pending page.
    void ShowAgain(ViewActionPtr action);
    void StopPage();
    void AddMetadata();
    void RemoveMetadata();

    QToolBar* m_Tools = nullptr;
    QAction *m_Back = nullptr, *m_Forward = nullptr, *m_Stop = nullptr, *m_Refresh = nullptr;
    QAction *m_Add = nullptr, *m_Remove = nullptr;
    PageTabs* m_Tabs = nullptr;
    QTextBrowser* m_Browser = nullptr;
    QWidget* m_FormPanel = nullptr;
    QVBoxLayout* m_FormLayout = nullptr;
    QTimer m_IdleTimer;

    History m_History;
    ViewActionPtr m_Pending;
    const KEL_TreeItem* m_CurrentItem = nullptr;
    const KEL_TreeItem* m_LastItem = nullptr;
    int m_LastTab = -1;
    /// The item of the value information page, on which the panel holds an interest count.
    const KEL_TreeItem* m_ExplainedItem = nullptr;
    /// The change time stamp of the explained item when its page was written: values changed since, typed into a
    /// table or a grid, are explained anew though nothing notifies of them.
    std::uint32_t m_ExplainedAt = 0;
    /// The action whose page the browser shows, only compared: an incomplete page written again keeps its scroll.
    const ViewAction* m_WrittenBy = nullptr;
    QList<PageForm> m_Forms;
    QList<QList<QWidget*>> m_FormWidgets;
    QString m_LastAddress;
    QString m_ShownHtml;
    QString m_BrowserFolder;
    ExecuteContainer m_ExecuteContainer;
    bool m_AdminMode = false;
    bool m_ExternalIdle = false;
    bool m_Writing = false;
    bool m_ItemDeletedShowing = false;
};

} // namespace kel
