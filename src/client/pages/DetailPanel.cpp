/*
 * Shows the pages about the current item in a tabbed text browser, and turns links, popup entries
 * and page forms into further actions. Selections, tab changes and history steps write nothing at
 * once: they leave a pending action, or a difference from the last handled item and tab, for an
 * idle step. That step runs ProcessPending, Resume, Execute and ShowDetailPage, and repeats while
 * a page is incomplete. m_LastAddress, m_ShownHtml and m_WrittenBy record what the browser holds,
 * so that unchanged text is left alone. The value information page also holds interest in its
 * item, through SetExplainedItem.
 */
#include "client/pages/DetailPanel.h"

#include "client/app/ClientState.h"
#include "client/app/ItemHelpers.h"
#include "client/app/UserMessage.h"
#include "client/pages/PageTabs.h"
#include "client/pages/PopupTable.h"
#include "core/api/Errors.h"
#include "syntax/api/ConfigLoad.h"
#include "tree/reports/api/ExplainValue.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

// The panel's icons live in the client's static library, which keeps them only when they are referred to.
static void InitPageIcons() {
    // The macro does not work inside a namespace, which is why this helper stands outside kel.
    Q_INIT_RESOURCE(pages);
}

namespace kel {

namespace {

/// The address of a page that the panel wrote itself.
const QString WrittenPage = QStringLiteral("kel:###");
/// While a page is incomplete the idle step asks again after this pause, so that input is not starved.
constexpr int RetryMs = 20;

void ReportError(const QString& text) {
    QByteArray bytes = text.toUtf8();
    KEL_ReportError(bytes.constData());
}

} // namespace

DetailPanel::DetailPanel(QWidget* parent) : QWidget(parent) {
    InitPageIcons();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildTools();
    layout->addWidget(m_Tools);

    m_Tabs = new PageTabs;
    // The tabs are made in the order of TabPages(), on which SetActivePage relies for its index,
    // and carry the page kind as data for ActivePage. The change signal is connected further down,
    // so filling the bar triggers nothing.
    for (PageKind page : TabPages())
        m_Tabs->addTab(PageTabCaption(page), int(page));
    layout->addWidget(m_Tabs);

    m_Browser = new QTextBrowser;
    // The browser must not load a clicked link itself. With both settings off it still emits
    // anchorClicked, and FollowLink decides where the link goes.
    m_Browser->setOpenLinks(false);
    m_Browser->setOpenExternalLinks(false);
    layout->addWidget(m_Browser, 1);

    m_FormPanel = new QWidget;
    m_FormLayout = new QVBoxLayout(m_FormPanel);
    m_FormPanel->hide();
    layout->addWidget(m_FormPanel);

    // Single shot: the handler starts the timer again only while there is work, so an idle panel
    // costs nothing.
    m_IdleTimer.setSingleShot(true);
    connect(&m_IdleTimer, &QTimer::timeout, this, [this] {
        guarded([&] {
            // The timer can fire in a nested event loop, during a library call or under a modal
            // dialog. Writing a page there would enter the libraries a second time or change the
            // panel under the dialog, so the step is put off.
            if (KelSession::InLibraryCall() || QApplication::activeModalWidget()) {
                m_IdleTimer.start(RetryMs);
                return;
            }
            // An unfinished page waits 20 ms. Without one the next step follows at once: when the
            // selection becomes null, the first step only records that and returns false, and the
            // second finds nothing changed and ends the series.
            if (!ProcessPending())
                m_IdleTimer.start(m_Pending && !m_Pending->Done() ? RetryMs : 0);
        });
    });
    connect(m_Tabs, &PageTabs::currentChanged, this, [this] { guarded([&] { OnTabChanged(); }); });
    connect(m_Browser, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { guarded([&] { FollowLink(LinkText(url)); }); });
    // In the program the page is one step of its idle pass; alone the panel runs its own.
    if (ClientState* state = ClientState::Instance()) {
        // From here on ScheduleIdle emits workPending instead of starting the timer. The callback
        // returns the same answer as the timer's step uses: true when nothing is left to do.
        m_ExternalIdle = true;
        state->AddIdleCallback(
            this, [this] { return ProcessPending(); }, ClientState::IdleOrder::Client);
        connect(this, &DetailPanel::workPending, state, &ClientState::RequestIdle);
    }
    if (KelSession* session = KelSession::Instance())
        connect(session, &KelSession::itemStateChanged, this,
                [this](const KEL_TreeItem* item, unsigned code) { OnItemState(item, code); });
    UpdateHistoryButtons();
}

// Gives back the interest in the explained item, whose count would otherwise stay raised after the
// panel is gone.
DetailPanel::~DetailPanel() {
    SetExplainedItem(nullptr);
}

void DetailPanel::BuildTools() {
    m_Tools = new QToolBar;
    m_Tools->setIconSize(QSize(16, 16));
    m_Tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The slot is a pointer to a member function without arguments. Each action runs it within
    // guarded, like the other entries from Qt's signals.
    auto add = [this](const char* icon, const QString& text, const QString& tip, auto slot) {
        QAction* action =
            m_Tools->addAction(QIcon(QStringLiteral(":/client/pages/%1.svg").arg(QLatin1String(icon))), text);
        action->setToolTip(tip);
        connect(action, &QAction::triggered, this, [this, slot] { guarded([&] { (this->*slot)(); }); });
        return action;
    };
    m_Back = add("back", tr("&Back"), tr("Back to the previous page"), &DetailPanel::GoBack);
    m_Forward = add("forward", tr("F&orward"), tr("Forward to the next page"), &DetailPanel::GoForward);
    m_Stop = add("stop", tr("&Stop"), tr("Stop producing this page"), &DetailPanel::StopPage);
    m_Refresh = add("refresh", tr("&Refresh"), tr("Show this page anew"), &DetailPanel::GoCurrent);
    m_Tools->addSeparator();
    m_Add = add("add", tr("Add"), tr("Add metadata to selected node"), &DetailPanel::AddMetadata);
    m_Remove = add("remove", tr("Remove"), tr("Remove metadata from selected node"), &DetailPanel::RemoveMetadata);
    m_Stop->setEnabled(false);
    m_Add->setVisible(false);
    m_Remove->setVisible(false);
}

// ProcessPending answers "nothing to do" while the panel is hidden, which ends the idle steps.
// Showing the panel must therefore ask for one, or a selection made meanwhile would not appear.
void DetailPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ScheduleIdle();
}

// Records the item only; ProcessPending sees that it differs from m_LastItem and makes the page.
// Selecting B and then A again before the next idle step therefore writes no page for B.
void DetailPanel::ShowItem(const KEL_TreeItem* item) {
    // The value information of another item is not what the panel shows next: its hold on that item and the
    // explanation's hold on it and its suppliers go now, not at the next idle step, so that a delete that made the
    // parent current first is not refused for the page of the item being deleted.
    if (item != m_CurrentItem && m_ExplainedItem && item != m_ExplainedItem)
        SetExplainedItem(nullptr);
    m_CurrentItem = item;
    ScheduleIdle();
}

// Forgets the items before the idle step can use them again. With the tab reset to -1 the next
// step sees a difference, but without an item it dispatches no page.
void DetailPanel::Clear() {
    m_History.Clear();
    m_Pending.reset();
    m_CurrentItem = m_LastItem = nullptr;
    m_LastTab = -1;
    SetExplainedItem(nullptr);
    m_Browser->clear();
    m_ShownHtml.clear();
    // With no address the next WriteHtml writes even a text equal to the last one, and an old
    // m_WrittenBy cannot pass for the writer of what is shown.
    m_LastAddress.clear();
    BuildForms(QString());
    m_Stop->setEnabled(false);
    UpdateHistoryButtons();
    m_Refresh->setEnabled(false);
}

PageKind DetailPanel::ActivePage() const {
    int tab = m_Tabs->currentIndex();
    return tab < 0 ? PageKind::None : PageKind(m_Tabs->tabData(tab).toInt());
}

// A page kind without a tab gives index -1 and leaves the active tab as it is.
void DetailPanel::SetActivePage(PageKind page) {
    int tab = int(TabPages().indexOf(page));
    if (tab >= 0)
        m_Tabs->setCurrentIndex(tab);
}

void DetailPanel::ScheduleIdle() {
    if (m_ExternalIdle) {
        emit workPending();
        return;
    }
    if (!m_IdleTimer.isActive())
        m_IdleTimer.start(0);
}

void DetailPanel::OnTabChanged() {
    ScheduleIdle();
}

// Runs for any item whose state changes, not just the shown one. It drops pointers to a deleted
// item and puts the shown page back in line when it has to be written again.
void DetailPanel::OnItemState(const KEL_TreeItem* item, unsigned code) {
    if (code == ItemDeleted) {
        if (item == m_CurrentItem)
            m_CurrentItem = nullptr;
        if (item == m_LastItem)
            m_LastItem = nullptr;
        if (item == m_ExplainedItem)
            m_ExplainedItem = nullptr; // its interest went with it
    }
    // A change of the shown item's state makes its page come anew. The requests that come as notifications change
    // no state, and what the writing of the page itself changes would have it written for ever.
    const bool stateChange = code != MakeCurrent && code != ShowStatistics && code != OpenViewWindowRequest;
    // A page that is still pending will be written anyway and is not replaced. Otherwise the page
    // at the history's position is taken, provided it belongs to the item handled last.
    if (!m_Pending || m_Pending->Done()) {
        ViewActionPtr shown = m_History.At(m_History.Position());
        if (shown && shown->Item() && shown->Item() == m_LastItem) {
            if (stateChange && !m_Writing && item == shown->Item() && shown->Kind() == ViewActionKind::DetailPage)
                shown->SetDone(false);
            // This also picks up a page that was left incomplete earlier, whatever the
            // notification was about.
            if (!shown->Done())
                m_Pending = shown;
        }
    }
    if (m_Pending && !m_Pending->Done())
        ScheduleIdle();
}

void DetailPanel::UpdateHistoryButtons() {
    m_Back->setEnabled(m_History.CanBack());
    m_Forward->setEnabled(m_History.CanForward());
    // Refresh is only switched off here. ShowDetailPage switches it on, for metadata pages and
    // addresses.
    if (!m_History.CanRefresh())
        m_Refresh->setEnabled(false);
}

// Takes one of two roads: a popup, command, edit or execute action runs before the call returns,
// while a page waits for the idle step. Without a context the action applies to the current item.
void DetailPanel::Dispatch(const KEL_TreeItem* context, const QString& text, int number, int x, int y,
                           bool addToHistory, bool isAddress) {
    auto action =
        std::make_shared<ViewAction>(context ? context : m_CurrentItem, text, number, x, y, addToHistory, isAddress);
    // These actions are no pages to come back to, so they stay out of the history.
    if (action->Kind() != ViewActionKind::DetailPage && action->Kind() != ViewActionKind::Address) {
        action->SetAddToHistory(false);
        Execute(*action);
        return;
    }
    action->SetDone(false);
    // The newest page wins. One that is replaced before its first idle step never reaches the
    // history, because Resume is what adds it.
    m_Pending = std::move(action);
    ScheduleIdle();
}

// One idle step; true means that no further step is needed, false asks for another. A change of
// item or tab goes before a pending action and turns into a new one.
bool DetailPanel::ProcessPending() {
    if (isHidden())
        return true;
    int tab = m_Tabs->currentIndex();
    if (m_CurrentItem == m_LastItem && tab == m_LastTab) {
        // The order matters: MarkChangedValueInfo is asked only when nothing is pending, and when
        // it returns true it has set m_Pending, which the next lines need.
        if (!m_Pending && !MarkChangedValueInfo())
            return true;
        // The copy keeps the action alive while it runs, since running it may put another one in
        // m_Pending. Such a successor is not cleared below; whoever set it asked for its idle
        // step.
        ViewActionPtr pending = m_Pending;
        if (Resume(pending)) {
            if (m_Pending == pending)
                m_Pending.reset();
            return true;
        }
        return false;
    }
    // Recorded before the dispatch, so that the next step finds no difference and goes on to
    // resume the page instead of dispatching it again.
    m_LastItem = m_CurrentItem;
    m_LastTab = tab;
    if (m_CurrentItem && tab >= 0)
        Dispatch(m_CurrentItem, QStringLiteral("dp.") + PageName(ActivePage()), -1, -1, -1, true, false);
    return false;
}

// Runs an action once more unless it is done, and tells whether it is done afterwards. A requested
// refresh makes a finished page count as unfinished.
bool DetailPanel::Resume(const ViewActionPtr& action) {
    if (ClientState* state = ClientState::Instance(); state && state->IsRefreshRequested())
        action->SetDone(false);
    if (action->Done())
        return true;
    // An incomplete page comes here at each retry. Clearing the flag puts it in the history once,
    // and also keeps it from being added again when Back or Forward returns to it.
    if (action->AddToHistory()) {
        m_History.Add(action);
        action->SetAddToHistory(false);
        UpdateHistoryButtons();
    }
    Execute(*action);
    return action->Done();
}

void DetailPanel::Execute(ViewAction& action) {
    // There is nothing to act on; marking the action done keeps it from being retried for ever.
    if (action.PathNotFound()) {
        action.SetDone(true);
        return;
    }
    const KEL_TreeItem* item = action.Item();
    // The member changes before the signal goes out, so that a receiver that answers with ShowItem
    // for the same item changes nothing.
    auto makeCurrent = [&] {
        if (item && item != m_CurrentItem) {
            m_CurrentItem = item;
            emit itemRequested(item);
        }
    };
    switch (action.Kind()) {
    case ViewActionKind::Execute: ExecuteText(action.Text().text); break;
    case ViewActionKind::PopupTable:
        if (item)
            ShowPopupTable(action);
        break;
    case ViewActionKind::EditProperty:
        if (item) {
            makeCurrent();
            emit propertyEditRequested(item, action.Text().text);
        }
        break;
    case ViewActionKind::MenuCommand:
        if (item) {
            makeCurrent();
            // The receiver answers through a pointer to this local variable, so the signal needs a
            // direct connection: a queued one would write after the function has returned.
            bool found = false;
            emit menuPathRequested(action.Text().text, &found);
            if (!found)
                ReportError(QStringLiteral("ViewAction \"%1\": MenuItem not found").arg(action.ActionText()));
        }
        break;
    case ViewActionKind::DetailPage:
    case ViewActionKind::Address:
        if (item) {
            makeCurrent();
            // The page of this item is being written now. Without this and the tab index below,
            // the next idle step would take the new item or tab for a selection by the user and
            // dispatch a second page.
            m_LastItem = item;
        }
        ShowDetailPage(action);
        m_LastTab = m_Tabs->currentIndex();
        // Leaves before the line that marks other actions done, because ShowDetailPage decides
        // itself whether the page is complete.
        return;
    }
    action.SetDone(true);
}

// Runs the text as the ViewAction property of an item made for it under the container that
// m_ExecuteContainer supplies. When the property cannot be set, nothing is executed.
void DetailPanel::ExecuteText(const QString& text) {
    KEL_TreeItem* container = m_ExecuteContainer ? m_ExecuteContainer() : nullptr;
    if (!container) {
        ReportError(QStringLiteral("ViewAction \"execute:%1\": no desktop to execute it in").arg(text));
        return;
    }
    KEL_TreeItem* context = KelSession::Call([&] { return KEL_CreateTreeItem(container, "ExecuteContext"); });
    if (!SetPropertyText(context, "ViewAction", text))
        return;
    KelSession::Call([&] { KEL_TreeItem_DoViewAction(context); });
}

void DetailPanel::ShowPopupTable(const ViewAction& action) {
    PopupTable table = ReadPopupTable(action.Item(), action.Number());
    // Entries are found again by their index, not their label, so two entries with the same label
    // keep their own actions. An empty table opens no menu, and a dismissed menu dispatches
    // nothing.
    QMenu menu(this);
    for (int i = 0; i < int(table.entries.size()); ++i)
        menu.addAction(table.entries[i].label)->setData(i);
    if (menu.isEmpty())
        return;
    // A table from a link or a view has no position of its own: it opens where the pointer is.
    QAction* chosen = menu.exec(QCursor::pos());
    if (!chosen)
        return;
    Dispatch(table.actionItem, table.entries[chosen->data().toInt()].action, -1, 0, 0, true, false);
}

void DetailPanel::ShowDetailPage(ViewAction& action) {
    if (isHidden()) {
        action.SetDone(true);
        return;
    }
    // A call that arrives while a page is being written leaves its action unfinished, so a later
    // idle step can still run it.
    if (m_Writing || action.Done())
        return;
    // Done is the starting point for each way out below. Only a page whose text comes back
    // incomplete takes it back.
    action.SetDone(true);
    m_Add->setVisible(false);
    m_Remove->setVisible(false);
    m_Stop->setEnabled(true);
    PageKind page = PageKind::None;
    m_Writing = true;
    // Restores the panel's state on every return, and when an exception passes. It refers to page
    // rather than copying it, because the kind is set further down. Stop stays enabled for an
    // incomplete page, and any page other than the value information ends the hold on the
    // explained item.
    struct Leave {
        DetailPanel& panel;
        ViewAction& action;
        PageKind& page;
        ~Leave() {
            panel.m_Writing = false;
            if (action.Done() && panel.ActivePage() != PageKind::MetaData)
                panel.m_Stop->setEnabled(false);
            if (page != PageKind::ValueInfo)
                panel.SetExplainedItem(nullptr);
        }
    } leave{*this, action, page};

    if (action.Kind() == ViewActionKind::Address) {
        // The tab follows the page here, not the other way round. Execute records the new index
        // afterwards, so the blocked signal is not missed.
        QSignalBlocker block(m_Tabs);
        SetActivePage(PageKind::MetaData);
        m_Refresh->setEnabled(true);
        NavigateTo(action.Text().text);
        return;
    }
    m_Refresh->setEnabled(false);
    page = PageOfName(action.Text().text);
    {
        QSignalBlocker block(m_Tabs);
        SetActivePage(page);
    }
    const KEL_TreeItem* item = action.Item();
    // True when the browser still holds what this same action wrote, so that the scroll position
    // is worth keeping. m_WrittenBy is only compared, never followed.
    bool again = m_LastAddress == WrittenPage && m_WrittenBy == &action;
    m_WrittenBy = &action;
    if (!item) {
        // The flag keeps the message from being written again at each call until a page with an
        // item comes.
        if (!m_ItemDeletedShowing)
            WriteHtml(TextToHtml(QStringLiteral("Item is Deleted")), false);
        m_ItemDeletedShowing = true;
        return;
    }
    m_ItemDeletedShowing = false;
    switch (page) {
    case PageKind::MetaData:
        m_Add->setVisible(true);
        m_Remove->setVisible(true);
        m_Refresh->setEnabled(true);
        NavigateTo(MetadataAddress(item));
        return;
    case PageKind::ValueInfo: ShowValueInfo(action); return;
    case PageKind::None: return;
    default: {
        // An incomplete text is shown as far as it goes. With complete false the action stays
        // pending, and the next step writes it again with `again` true: the scroll position stays,
        // and equal text is not even set.
        PageText text = WriteItemPage(item, page, m_AdminMode);
        WriteHtml(text.html, again);
        action.SetDone(text.complete);
    }
    }
}

void DetailPanel::ShowValueInfo(ViewAction& action) {
    const KEL_TreeItem* item = action.Item();
    // The hold on the item is taken before its page is made, and lasts while this page is the one
    // shown.
    SetExplainedItem(item);
    bool again = m_LastAddress == WrittenPage && m_WrittenBy == &action;
    m_WrittenBy = &action;
    ValueInfoKind kind = ValueInfoOfName(action.Text().text);
    PageText text;
    if (kind == ValueInfoKind::Statistics) {
        // SetExplainedItem clears the explanation only when it gets null. Going from an
        // explanation to the statistics of the same item needs the clearing here.
        KelSession::Call([] { KEL_ExplainValue_Clear(); });
        text = StatisticsPage(item);
    } else if (kind != ValueInfoKind::None) {
        text = ExplainValuePage(item, kind, action.Number(), action.Y(), action.X(), action.Text().extra, m_AdminMode);
    } else
        return;
    // A kind that is not known writes nothing, and the action stays done as ShowDetailPage marked
    // it.
    WriteHtml(text.html, again);
    action.SetDone(text.complete);
    // Read after the page was made, so that changes to the item caused by making it do not count
    // as news in MarkChangedValueInfo.
    m_ExplainedAt = KelSession::Call([&] { return KEL_TreeItem_GetLastChangeTS(item); });
}

// Puts the shown value information back in line when its item has changed since it was written.
// With a stamp of 12 at writing time and 15 now the page is written again and 15 becomes the new
// mark; with 12 still there nothing happens.
bool DetailPanel::MarkChangedValueInfo() {
    if (!m_ExplainedItem)
        return false;
    ViewActionPtr shown = m_History.At(m_History.Position());
    // Only a finished page of the explained item qualifies. After a step to another page in the
    // history the stamp says nothing about what is shown.
    if (!shown || !shown->Done() || shown->Item() != m_ExplainedItem || shown->Kind() != ViewActionKind::DetailPage)
        return false;
    const KEL_TreeItem* item = m_ExplainedItem;
    if (KelSession::Call([&] { return KEL_TreeItem_GetLastChangeTS(item); }) == m_ExplainedAt)
        return false;
    shown->SetDone(false);
    m_Pending = std::move(shown);
    return true;
}

// Moves the panel's one hold to another item, or ends it with null; for the same item nothing is
// counted twice. The explanation is cleared while the old item is still held.
void DetailPanel::SetExplainedItem(const KEL_TreeItem* item) {
    if (item == m_ExplainedItem)
        return;
    if (item)
        KelSession::Call([&] { KEL_TreeItem_IncInterestCount(item); });
    else
        KEL_ExplainValue_Clear();
    // The member already has its new value when the old interest goes, so a notification caused by
    // that sees the new state.
    if (const KEL_TreeItem* previous = std::exchange(m_ExplainedItem, item))
        KEL_TreeItem_DecInterestCount(previous);
}

void DetailPanel::WriteHtml(const QString& html, bool keepScroll) {
    // A page written again with the same text stays as it is, scrolled where the user left it.
    if (m_LastAddress == WrittenPage && html == m_ShownHtml)
        return;
    QWidget* focus = QApplication::focusWidget();
    // Read before setHtml, which puts the browser back at the top.
    int scroll = m_Browser->verticalScrollBar()->value();
    m_Browser->setHtml(html);
    // The scroll bar limits the value to its range: a position of 900 on a page that now ends at
    // 400 becomes 400.
    if (keepScroll)
        m_Browser->verticalScrollBar()->setValue(scroll);
    m_ShownHtml = html;
    m_LastAddress = WrittenPage;
    BuildForms(html);
    if (focus && focus != QApplication::focusWidget())
        focus->setFocus();
}

void DetailPanel::NavigateTo(const QString& address) {
    // Pages load here before the call returns, so the load is complete when it does: on the metadata tab that
    // ends what "Stop" could stop.
    struct Complete {
        DetailPanel& panel;
        ~Complete() {
            if (panel.ActivePage() == PageKind::MetaData)
                panel.m_Stop->setEnabled(false);
        }
    } complete{*this};
    // Letter case does not count, and an address already shown is not loaded again. GoCurrent and
    // SubmitForm clear m_LastAddress first to force the load.
    if (address.toLower() == m_LastAddress)
        return;
    m_LastAddress = address.toLower();
    // The page shown before goes first, so that a page that cannot be made never leaves it standing.
    m_ShownHtml.clear();
    // Links on the next page must not be resolved against the folder of the previous one;
    // ShowLocalPage and ShowActivePage set it anew.
    m_BrowserFolder.clear();
    m_Browser->clear();
    BuildForms(QString());
    // Such an address stands for an empty page, which the clearing above has already made.
    if (address.startsWith(QLatin1String("about:"), Qt::CaseInsensitive))
        return;
    LinkRoute route = RouteLink(address, true);
    switch (route.target) {
    case LinkTarget::ActivePage: ShowActivePage(route.text); return;
    case LinkTarget::LocalPage: ShowLocalPage(route.text); return;
    // Escaping keeps a quote or angle bracket in the address from ending the attribute or starting
    // an element of its own.
    case LinkTarget::External: {
        // The panel fetches nothing from the net: the address shows as a link for the user's browser.
        QString escaped = address.toHtmlEscaped();
        m_Browser->setHtml(QStringLiteral("<HTML><BODY><P>This page is not part of the configuration:</P>"
                                          "<P><A HREF=\"%1\">%1</A></P></BODY></HTML>")
                               .arg(escaped));
        return;
    }
    // Neither has a page to show, so the browser stays empty.
    case LinkTarget::ViewAction:
    case LinkTarget::Refused: return;
    }
}

// Reads the file as UTF-8 and shows it as HTML or plain text by its extension. Its address stays
// in m_LastAddress, so going there again does not read the file a second time.
void DetailPanel::ShowLocalPage(const QString& file) {
    QFile page(file);
    if (!page.open(QIODevice::ReadOnly)) {
        m_Browser->setHtml(TextToHtml(QStringLiteral("Cannot open ") + file));
        return;
    }
    QString html = QString::fromUtf8(page.readAll());
    m_BrowserFolder = QFileInfo(file).absolutePath();
    m_Browser->setSearchPaths({m_BrowserFolder});
    if (file.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
        file.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
        m_Browser->setHtml(html);
    else
        m_Browser->setPlainText(html);
    BuildForms(html);
}

void DetailPanel::ShowActivePage(const QString& file) {
    QByteArray name = file.toUtf8();
    const KEL_TreeItem* context = m_CurrentItem;
    QString html = OwnedIString(KelSession::Call([&] { return KEL_ProcessAKEL(context, name.constData()); })).Text();
    QString folder = QFileInfo(file).absolutePath();
    // WriteHtml replaces the address in m_LastAddress with the mark of a written page. The file is
    // therefore processed anew at each visit, unlike a local page.
    WriteHtml(html, false);
    m_BrowserFolder = folder;
    m_Browser->setSearchPaths({folder});
}

// Pages and view actions go through Dispatch, so pages get their place in the history; external
// addresses open in the user's browser. On a page from /data/meta the link more.html becomes
// /data/meta/more.html, while a link with a scheme or an absolute path stays as it is.
void DetailPanel::FollowLink(const QString& link) {
    QString address = link;
    // A link of a local page is relative to that page's folder.
    if (!m_BrowserFolder.isEmpty() && QUrl(link).scheme().isEmpty() && QDir::isRelativePath(link))
        address = QDir(m_BrowserFolder).filePath(link);
    LinkRoute route = RouteLink(address, true);
    switch (route.target) {
    case LinkTarget::ViewAction: Dispatch(nullptr, route.text, -1, -1, -1, true, false); return;
    case LinkTarget::ActivePage:
    case LinkTarget::LocalPage: Dispatch(nullptr, route.text, -1, -1, -1, true, true); return;
    case LinkTarget::External: QDesktopServices::openUrl(QUrl(route.text)); return;
    case LinkTarget::Refused: return;
    }
}

// Makes real widgets below the browser for the forms in the HTML, since the text browser offers no
// input fields. Empty HTML removes the widgets and hides the panel.
void DetailPanel::BuildForms(const QString& html) {
    // Widgets of the previous page go at once, so that a new page never shows stale fields.
    while (QLayoutItem* child = m_FormLayout->takeAt(0)) {
        // The layout item does not own its widget, so both are deleted; the box takes its fields,
        // buttons and radio groups with it.
        delete child->widget();
        delete child;
    }
    m_FormWidgets.clear();
    m_Forms = html.isEmpty() ? QList<PageForm>() : ScanForms(html);
    for (int f = 0; f < int(m_Forms.size()); ++f) {
        const PageForm& form = m_Forms[f];
        auto* box = new QGroupBox(tr("Form"));
        auto* layout = new QFormLayout(box);
        auto* buttons = new QHBoxLayout;
        // Runs parallel to form.fields, with null for a hidden field, because SubmitForm finds the
        // widget of a field by the same index.
        QList<QWidget*> widgets;
        // One group per field name: choosing a size leaves the chosen colour alone, although all
        // the radio buttons share one box.
        QHash<QString, QButtonGroup*> radios;
        bool hasSubmit = false;
        for (int i = 0; i < int(form.fields.size()); ++i) {
            const FormField& field = form.fields[i];
            QWidget* widget = nullptr;
            switch (field.type) {
            case FormField::Type::Text:
            case FormField::Type::Password: {
                auto* edit = new QLineEdit(field.value);
                if (field.type == FormField::Type::Password)
                    edit->setEchoMode(QLineEdit::Password);
                // Return submits the form with -1, which matches no field, so no submit button's
                // value is sent.
                connect(edit, &QLineEdit::returnPressed, this, [this, f] { guarded([&] { SubmitForm(f, -1); }); });
                layout->addRow(field.name, edit);
                widget = edit;
                break;
            }
            case FormField::Type::CheckBox:
            case FormField::Type::Radio: {
                QAbstractButton* button = nullptr;
                if (field.type == FormField::Type::CheckBox)
                    button = new QCheckBox(field.value);
                else {
                    button = new QRadioButton(field.value);
                    QButtonGroup*& group = radios[field.name];
                    if (!group)
                        group = new QButtonGroup(box);
                    group->addButton(button);
                }
                button->setChecked(field.checked);
                layout->addRow(field.name, button);
                widget = button;
                break;
            }
            case FormField::Type::Select: {
                auto* combo = new QComboBox;
                combo->addItems(field.optionTexts);
                combo->setCurrentIndex(field.selected);
                layout->addRow(field.name, combo);
                widget = combo;
                break;
            }
            case FormField::Type::TextArea: {
                auto* edit = new QPlainTextEdit(field.value);
                edit->setMaximumHeight(80);
                layout->addRow(field.name, edit);
                widget = edit;
                break;
            }
            case FormField::Type::Submit: {
                auto* button = new QPushButton(field.value.isEmpty() ? tr("Submit") : field.value);
                // The index of the field tells SubmitForm which of several submit buttons was
                // pressed.
                connect(button, &QPushButton::clicked, this, [this, f, i] { guarded([&] { SubmitForm(f, i); }); });
                buttons->addWidget(button);
                widget = button;
                hasSubmit = true;
                break;
            }
            case FormField::Type::Hidden: break;
            }
            widgets.append(widget);
        }
        // A form without a submit button of its own gets one, so that a form of check boxes alone
        // can still be sent.
        if (!hasSubmit) {
            auto* button = new QPushButton(tr("Submit"));
            connect(button, &QPushButton::clicked, this, [this, f] { guarded([&] { SubmitForm(f, -1); }); });
            buttons->addWidget(button);
        }
        buttons->addStretch();
        layout->addRow(buttons);
        m_FormWidgets.append(widgets);
        m_FormLayout->addWidget(box);
    }
    m_FormPanel->setVisible(!m_Forms.isEmpty());
}

// Collects the fields as a browser does: unnamed fields, unchecked buttons and submit buttons that
// were not pressed are left out.
void DetailPanel::SubmitForm(int formIndex, int submitField) {
    const PageForm& form = m_Forms[formIndex];
    const QList<QWidget*>& widgets = m_FormWidgets[formIndex];
    QList<QPair<QString, QString>> fields;
    for (int i = 0; i < int(form.fields.size()); ++i) {
        const FormField& field = form.fields[i];
        if (field.name.isEmpty())
            continue;
        QWidget* widget = widgets[i];
        switch (field.type) {
        case FormField::Type::Hidden: fields.append({field.name, field.value}); break;
        case FormField::Type::Text:
        case FormField::Type::Password: fields.append({field.name, static_cast<QLineEdit*>(widget)->text()}); break;
        case FormField::Type::CheckBox:
        case FormField::Type::Radio:
            if (static_cast<QAbstractButton*>(widget)->isChecked())
                fields.append({field.name, field.value});
            break;
        case FormField::Type::Select: {
            int chosen = static_cast<QComboBox*>(widget)->currentIndex();
            // A list without a choice has index -1 and sends nothing. What is sent is the option's
            // value, not the text shown.
            if (chosen >= 0 && chosen < int(field.optionValues.size()))
                fields.append({field.name, field.optionValues[chosen]});
            break;
        }
        case FormField::Type::TextArea:
            fields.append({field.name, static_cast<QPlainTextEdit*>(widget)->toPlainText()});
            break;
        case FormField::Type::Submit:
            if (i == submitField)
                fields.append({field.name, field.value});
            break;
        }
    }
    QByteArray encoded = EncodeFormPost(fields);
    QString action = form.action;
    // A post form hands its fields to the current item, if there is one, and then follows its
    // action. Another method puts them in the address: action find.htm with the encoded text a=1
    // leads to find.htm?a=1.
    if (form.method == QLatin1String("post")) {
        KEL_TreeItem* context = const_cast<KEL_TreeItem*>(m_CurrentItem);
        if (context)
            KelSession::Call([&] { return KEL_ProcessPostData(context, encoded.constData(), size_t(encoded.size())); });
    } else if (!action.isEmpty())
        action += QLatin1Char('?') + QString::fromLatin1(encoded);
    if (!action.isEmpty()) {
        // The page that the form leads to is produced anew, also when it is the one shown.
        m_LastAddress.clear();
        FollowLink(action);
    } else
        GoCurrent();
}

void DetailPanel::GoBack() {
    ShowAgain(m_History.Back());
}

void DetailPanel::GoForward() {
    ShowAgain(m_History.Forward());
}

// A null action, at either end of the history, leaves what is pending in place; the buttons are
// brought up to date in both cases.
void DetailPanel::ShowAgain(ViewActionPtr action) {
    if (action)
        m_Pending = std::move(action);
    UpdateHistoryButtons();
    m_Stop->setEnabled(true);
    ScheduleIdle();
}

void DetailPanel::GoCurrent() {
    if (ViewActionPtr action = m_History.GoCurrent()) {
        m_Pending = action;
        // A page shown anew is written anew, also an address shown already.
        m_LastAddress.clear();
        m_Stop->setEnabled(true);
    }
    UpdateHistoryButtons();
    ScheduleIdle();
}

// Marking the action done makes the next idle step drop it, and what has been written so far stays
// in the browser. A later state change of the item can still bring the page back through
// OnItemState.
void DetailPanel::StopPage() {
    if (m_Pending)
        m_Pending->SetDone(true);
    m_Stop->setEnabled(false);
}

void DetailPanel::AddMetadata() {
    const KEL_TreeItem* item = m_CurrentItem;
    if (!item) {
        ShowUserMessage(QStringLiteral("No treenode selected."));
        return;
    }
    // The slash belongs to the folder name here, because the data path is appended to it directly.
    // A cancelled dialog returns an empty name and leaves the item's url as it was.
    QString programFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    QString file = QFileDialog::getOpenFileName(this, tr("Select metadata file"), programFolder + "data/metadata/",
                                                tr("Html files (*.htm *.html);;All files (*)"));
    if (file.isEmpty())
        return;
    SetPropertyText(item, "url", MetadataFileName(file, programFolder));
    // GoCurrent clears the remembered address, so the page is loaded again even when the new url
    // gives the same address.
    GoCurrent();
}

void DetailPanel::RemoveMetadata() {
    const KEL_TreeItem* item = m_CurrentItem;
    if (!item) {
        ShowUserMessage(QStringLiteral("No treenode selected."));
        return;
    }
    QString question = QStringLiteral("Are you sure you want to remove the metadata from ") +
                       KelSession::FullName(item) + QStringLiteral("?");
    if (QMessageBox::warning(this, tr("Remove metadata"), question, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    // Removing means setting the url to an empty text; the metadata file itself is not touched.
    SetPropertyText(item, "url", QString());
    GoCurrent();
}

} // namespace kel
