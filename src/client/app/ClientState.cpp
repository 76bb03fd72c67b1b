/*
 * Runs the client's idle work in passes started by a timer, and holds what the windows share: the
 * current item with its interest count, the copied item, the open modal dialogs and the flags for
 * errors, stopping and reopening. Input, item state changes and new callbacks ask for a pass,
 * which resumes the library's work, then runs the client steps and then the other callbacks; a
 * step that answers false ends the pass and has it asked for again. Open errors and a running pass
 * raise one block count that keeps further passes out.
 */
#include "client/app/ClientState.h"

#include "client/app/ClientSettings.h"

#include "core/api/Actors.h"
#include "core/api/Services.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

namespace kel {

namespace {

ClientState* s_State = nullptr;
/// An idle pass gives way to waiting input after this long.
constexpr qint64 IdleSliceMs = 40;

// A plain function that goes through s_State, so it answers false when there is no state object
// instead of touching one that has gone.
bool IdlePassIsLateHook() {
    return s_State && s_State->IdlePassIsLate();
}

/// Raises a count for the lifetime of the object.
class CountScope {
public:
    // Holds a reference, so the counter must outlive the scope; the count also goes down when an
    // exception leaves it.
    explicit CountScope(int& count) : m_Count(count) { ++m_Count; }
    ~CountScope() { --m_Count; }
    CountScope(const CountScope&) = delete;
    CountScope& operator=(const CountScope&) = delete;

private:
    int& m_Count;
};

} // namespace

ClientState::ClientState(QObject* parent) : QObject(parent) {
    s_State = this;
    m_IdleTimer.setSingleShot(true);
    // A single shot of zero fires when control is back in the event loop; with the check in
    // RequestIdle, many requests before that give one pass.
    m_IdleTimer.setInterval(0);
    connect(&m_IdleTimer, &QTimer::timeout, this, [this] {
        // An exception from the pass skips the new request, so a failing step is not repeated at
        // once but waits until something else asks for a pass.
        guarded([&] {
            if (!RunIdlePass())
                RequestIdle();
        });
    });
    KelSession::SetWaitingMessagesQuestion(&IdlePassIsLateHook);
    if (qApp)
        qApp->installEventFilter(this);
    // Connected only to a session that exists by now, so the session has to be made before this
    // object.
    if (KelSession* session = KelSession::Instance())
        connect(session, &KelSession::itemStateChanged, this, [this](const KEL_TreeItem* item, unsigned code) {
            // The pointer is dropped before the pass is asked for, so that no step finds a deleted
            // item as the current one.
            if (code == ItemDeleted)
                ForgetItem(item);
            RequestIdle();
        });
    RequestIdle();
}

ClientState::~ClientState() {
    KelSession::SetWaitingMessagesQuestion({});
    if (qApp)
        qApp->removeEventFilter(this);
    if (s_State == this)
        s_State = nullptr;
}

ClientState* ClientState::Instance() {
    return s_State;
}

bool ClientState::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::UpdateRequest: RequestIdle(); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void ClientState::SetCurrentItem(const KEL_TreeItem* item, QObject* sender) {
    if (item == m_CurrentItem)
        return;
    m_CurrentItem = item;
    m_RefreshRequested = true;
    // The new count is taken before the old one goes, so that shared suppliers stay. An item whose count cannot
    // be taken (it fails) is current all the same, without a count, and its failure is shown.
    QString failure;
    ItemInterest next;
    try {
        next = ItemInterest(item);
    } catch (const LibraryError& error) {
        failure = QString::fromUtf8(error.what());
    }
    // After the swap `next` holds the old count, given back before listeners hear of the change. A
    // supplier shared by both items goes from 1 to 2 and back to 1, never through 0.
    std::swap(m_CurrentInterest, next);
    next.Reset();
    emit currentItemChanged(item, sender);
    RequestIdle();
    if (!failure.isEmpty())
        DispError(failure);
}

void ClientState::SelectVisibleItem(const KEL_TreeItem* item) {
    ClientSettings* settings = ClientSettings::Instance();
    // Outside admin mode a hidden item is replaced by its nearest ancestor that is not hidden;
    // when there is none, the current item becomes null.
    if (!(settings && settings->IsAdminMode()))
        while (item && KelSession::Call([&] { return KEL_TreeItem_InHidden(item); }))
            item = KelSession::Call([&] { return KEL_TreeItem_GetParent(item); });
    SetCurrentItem(item);
}

void ClientState::ForgetItem(const KEL_TreeItem* item) {
    if (!item)
        return;
    if (m_CopiedItem == item)
        m_CopiedItem = nullptr;
    if (m_CurrentItem == item) {
        // The library is deleting the item: its count must not be given back any more.
        m_CurrentItem = nullptr;
        // The interest may be empty, when the count could not be taken, and then there is nothing
        // to abandon. SetCurrentItem(nullptr) would not do here, as it gives the count back.
        if (m_CurrentInterest.Item() == item)
            m_CurrentInterest.Abandon();
        emit currentItemChanged(nullptr, nullptr);
    }
}

void ClientState::ForgetAllItems() {
    m_CopiedItem = nullptr;
    SetCurrentItem(nullptr);
}

void ClientState::AddIdleCallback(QObject* owner, IdleStep step, IdleOrder order) {
    (order == IdleOrder::Client ? m_ClientSteps : m_IdleCallbacks).push_back({owner, std::move(step)});
    RequestIdle();
}

void ClientState::RemoveIdleCallback(QObject* owner) {
    for (auto* list : {&m_ClientSteps, &m_IdleCallbacks}) {
        // The owner is the key: one entry per list is taken out, and a pass looks its callbacks up
        // by owner too, so an owner should have one step in a list.
        auto at = std::find_if(list->begin(), list->end(), [&](const IdleCallback& c) { return c.owner == owner; });
        if (at != list->end())
            list->erase(at);
    }
}

void ClientState::RequestIdle() {
    if (!m_IdleTimer.isActive())
        m_IdleTimer.start();
}

// False outside a pass; within one it turns true at 40 ms, so 39 ms still goes on.
bool ClientState::IdlePassIsLate() const {
    return m_InPass && m_PassClock.isValid() && m_PassClock.elapsed() >= IdleSliceMs;
}

// False means that work is left and the caller should ask again. A blocked pass answers true, or
// the timer would spin; DecActiveErrorCount asks for a new pass when an error closes.
bool ClientState::RunIdlePass() {
    // Timers also fire inside dialogs and library calls: no library work runs then.
    if (m_IdleBlockCount > 0 || m_InPass)
        return true;
    // A pass that a library call (such as a view's context menu) holds back is asked for again when the call has
    // ended, not at once, which would keep the timer spinning for as long as the menu is open.
    if (KelSession::InLibraryCall()) {
        // One callback waits, however often the timer fires during the call. It holds a QPointer
        // because this object may be gone when the call ends.
        if (!m_AwaitsCallEnd) {
            m_AwaitsCallEnd = true;
            KelSession::AfterLibraryCalls([state = QPointer<ClientState>(this)] {
                if (!state)
                    return;
                state->m_AwaitsCallEnd = false;
                state->RequestIdle();
            });
        }
        return true;
    }
    // Held until the function returns, so a slot of idle() that runs its own event loop cannot
    // start another pass, although m_InPass is already false.
    CountScope block(m_IdleBlockCount);
    m_InPass = true;
    m_PassClock.start();
    bool done = false;
    try {
        done = RunSteps();
    } catch (...) {
        // Left set, this flag would turn away every later pass.
        m_InPass = false;
        throw;
    }
    m_InPass = false;
    if (done) {
        // Cleared only after a complete pass: errors that the user chose to ignore stay quiet
        // through passes that break off.
        m_RefreshRequested = false;
        m_ErrorsSuppressed = false;
        m_HeapGiveUp = false;
        if (!m_PendingStatusText.isEmpty())
            emit pendingStatusText(std::exchange(m_PendingStatusText, {}));
        emit idle();
    }
    return done;
}

bool ClientState::RunSteps() {
    KelSession::Call([] { KEL_Actor_Resume(); });
    // Open dialogs are rejected first, and a later pass that finds none emits the signal. Since
    // false brings another pass, the signal is repeated until SetReopenRequest(false) is called.
    if (m_ReopenRequested) {
        if (!CancelModalForms())
            emit reopenRequested();
        return false;
    }
    // Goes by index and calls a copy of the step, as a step may add or remove entries and so move
    // the vector's contents.
    for (size_t i = 0; i < m_ClientSteps.size(); ++i) {
        // A step whose owner has gone would work on what its owner held.
        if (!m_ClientSteps[i].owner)
            continue;
        IdleStep step = m_ClientSteps[i].step;
        if (!step())
            return false;
    }
    // The client steps above run even when the library asks to suspend; the callbacks below wait
    // for another pass.
    if (KelSession::Call([] { return KEL_Actor_MustSuspend(); }))
        return false;
    // Each step runs once per pass; one removed meanwhile, by itself or another, is not called.
    std::vector<QObject*> owners;
    owners.reserve(m_IdleCallbacks.size());
    for (const IdleCallback& c : m_IdleCallbacks)
        owners.push_back(c.owner);
    // Newest first: with A, B and C added in that order, C, B and A run; when C removes B, A comes
    // next. A callback added meanwhile is not in the list of owners and waits.
    for (auto owner = owners.rbegin(); owner != owners.rend(); ++owner) {
        auto at = std::find_if(m_IdleCallbacks.begin(), m_IdleCallbacks.end(),
                               [&](const IdleCallback& c) { return c.owner == *owner; });
        if (at == m_IdleCallbacks.end())
            continue;
        IdleStep step = at->step;
        if (!step())
            return false;
    }
    return true;
}

void ClientState::IncActiveErrorCount() {
    ++m_IdleBlockCount;
    // Signals only the change from none to one: a second error takes the count from 1 to 2
    // silently, and only the return to 0 emits false.
    if (m_ActiveErrorCount++ == 0)
        emit activeErrorChanged(true);
}

void ClientState::DecActiveErrorCount() {
    --m_IdleBlockCount;
    if (--m_ActiveErrorCount == 0)
        emit activeErrorChanged(false);
    RequestIdle();
}

void ClientState::RequestStop(bool stop) {
    m_Stopping = stop;
    m_ErrorsSuppressed = true;
    m_HeapGiveUp = true;
    CancelModalForms();
}

void ClientState::Terminate() {
    // Not lowered again here, so no idle pass starts while the client is closing.
    IncActiveErrorCount();
    RequestStop(true);
    KelSession::Call([] { KEL_Terminate(); });
    // Queued, so that the calls now on the stack return before the application quits.
    if (qApp)
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void ClientState::SetReopenRequest(bool on) {
    if (on) {
        m_ReopenRequested = true;
        RequestStop(true);
        RequestIdle();
        return;
    }
    m_ReopenRequested = false;
    m_Stopping = false;
    m_ErrorsSuppressed = false;
    m_HeapGiveUp = false;
}

void ClientState::PushModalForm(QDialog* dialog) {
    m_ModalForms.emplace_back(dialog);
}

void ClientState::PopModalForm() {
    if (!m_ModalForms.empty())
        m_ModalForms.pop_back();
}

bool ClientState::CancelModalForms() {
    bool any = false;
    // Innermost first, as nested dialogs have to end. Rejecting does not take a dialog off the
    // list; that is left to PopModalForm.
    for (auto at = m_ModalForms.rbegin(); at != m_ModalForms.rend(); ++at)
        if (*at) {
            (*at)->reject();
            any = true;
        }
    return any;
}

void ClientState::DispError(const QString& text) {
    if (m_ErrorsSuppressed)
        return;
    ErrorChoice choice = ErrorChoice::Ok;
    {
        IncActiveErrorCount();
        // Lowers the count also when the dialog throws, and before the choice is carried out, so
        // the block that Terminate raises is not undone.
        struct Lower {
            ClientState* state;
            ~Lower() { state->DecActiveErrorCount(); }
        } lower{this};
        if (m_ErrorDialog)
            choice = m_ErrorDialog(text);
    }
    switch (choice) {
    case ErrorChoice::Ignore: m_ErrorsSuppressed = true; break;
    case ErrorChoice::Reopen: SetReopenRequest(true); break;
    case ErrorChoice::Terminate: Terminate(); break;
    case ErrorChoice::Ok: break;
    }
}

bool ClientState::CheckItem(const KEL_TreeItem* item) {
    // Forgets an earlier Ignore, so that this problem is shown and the answer at the end reflects
    // this dialog alone.
    m_ErrorsSuppressed = false;
    QString problem;
    try {
        // A failed item is a problem only while its progress is below PrimaryDataState; one that
        // failed after reaching that state passes.
        if (!item)
            problem = QStringLiteral("no active TreeItem");
        else if (KelSession::Call([&] { return KEL_TreeItem_IsFailed(item); }) &&
                 KelSession::Call([&] { return KEL_TreeItem_GetProgressState(item); }) < PrimaryDataState)
            problem = OwnedIString(KelSession::Call([&] { return KEL_TreeItem_GetSourceNameAsIString(item); })).Text() +
                      QStringLiteral(" Failed because: \n") +
                      QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetFailReason(item); }));
    } catch (const std::exception& e) {
        problem = QString::fromUtf8(e.what());
    }
    if (problem.isEmpty())
        return true;
    DispError(problem);
    // Ok leaves the flag down and answers false; Ignore sets it, so the caller goes on despite the
    // problem.
    return m_ErrorsSuppressed;
}

} // namespace kel
