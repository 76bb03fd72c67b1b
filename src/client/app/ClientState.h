// The client's shared state: the current item and who listens to it, the copied item, the idle loop that drives
// every calculation in small steps, the counters that block it, and the stop, reopen and suppression flags.
#pragma once

#include "client/app/ItemMetaType.h"
#include "client/app/KelSession.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

class QDialog;

namespace kel {

class ClientState : public QObject {
    Q_OBJECT
public:
    explicit ClientState(QObject* parent = nullptr);
    ~ClientState() override;

    /// The state of the running client; null before it is made.
    static ClientState* Instance();

    // The current item.
    const KEL_TreeItem* CurrentItem() const { return m_CurrentItem; }
    /// Makes the item current (null: none) and tells the listeners; `sender` is the widget that chose it. The
    /// current item holds an interest count; when the library refuses it, the error dialog shows why.
    void SetCurrentItem(const KEL_TreeItem* item, QObject* sender = nullptr);
    /// Outside administrator mode an item inside a hidden item is replaced by its nearest shown ancestor.
    void SelectVisibleItem(const KEL_TreeItem* item);
    /// The item remembered by "Copy"; forgotten when it goes or the configuration closes.
    const KEL_TreeItem* CopiedItem() const { return m_CopiedItem; }
    void SetCopiedItem(const KEL_TreeItem* item) { m_CopiedItem = item; }
    /// An item goes away: every pointer to it is forgotten.
    void ForgetItem(const KEL_TreeItem* item);
    /// The configuration closes: no item is current or copied any more.
    void ForgetAllItems();

    // Idle loop.
    /// A step of the idle pass: answers true when it has nothing left to do. Steps run from the last added to
    /// the first; a step that is removed while the pass runs is not called.
    using IdleStep = std::function<bool()>;
    /// Where a step runs: the client's own steps (item tree, pending view actions) in the order added, before
    /// the steps of the view windows.
    enum class IdleOrder { Client, ViewFrame };
    void AddIdleCallback(QObject* owner, IdleStep step, IdleOrder order = IdleOrder::ViewFrame);
    void RemoveIdleCallback(QObject* owner);
    /// Asks for an idle pass soon (after input, paint requests and notifications).
    void RequestIdle();
    /// Runs one idle pass now; answers whether everything is done. Does nothing (and answers true) while blocked.
    bool RunIdlePass();
    bool IsIdleBlocked() const { return m_IdleBlockCount > 0; }
    /// Whether another idle pass is due; an idle program waits for input instead.
    bool IdleArmed() const { return m_IdleTimer.isActive(); }
    /// An error dialog is open: the idle loop waits and the tree shows the mixed colour.
    void IncActiveErrorCount();
    void DecActiveErrorCount();
    bool HasActiveError() const { return m_ActiveErrorCount > 0; }
    /// Whether an idle pass has run so long that waiting input should be handled first.
    bool IdlePassIsLate() const;

    // Flags.
    bool IsRefreshRequested() const { return m_RefreshRequested; }
    void RequestRefresh() {
        m_RefreshRequested = true;
        RequestIdle();
    }
    /// Stopping: user messages are not shown, loops that watch the flag end, modal dialogs are cancelled.
    void RequestStop(bool stop);
    /// Ends the program: stops, blocks the idle loop until the end, tells the libraries and leaves the event loop.
    void Terminate();
    bool IsStopping() const { return m_Stopping; }
    bool ErrorsSuppressed() const { return m_ErrorsSuppressed; }
    void SetErrorsSuppressed(bool on) { m_ErrorsSuppressed = on; }
    bool HeapGiveUp() const { return m_HeapGiveUp; }
    void SetHeapGiveUp(bool on) { m_HeapGiveUp = on; }
    /// With true: reopen the configuration at the next idle pass (and stop what runs now); false clears it.
    void SetReopenRequest(bool on);
    bool IsReopenRequested() const { return m_ReopenRequested; }
    /// Dialogs that a stop must close.
    void PushModalForm(QDialog* dialog);
    void PopModalForm();
    /// Cancels every registered dialog, last first; answers whether there was one.
    bool CancelModalForms();

    /// Whether a command may go on with the item: a failed item shows the error dialog, and the command goes on
    /// only when the user chose to ignore it.
    bool CheckItem(const KEL_TreeItem* item);
    /// What the user chose in the error dialog.
    enum class ErrorChoice { Ok, Ignore, Terminate, Reopen };
    using ErrorDialog = std::function<ErrorChoice(const QString& text)>;
    /// The error dialog; the main window sets it, tests replace it.
    void SetErrorDialog(ErrorDialog dialog) { m_ErrorDialog = std::move(dialog); }
    /// Shows the error dialog unless errors are suppressed; "Ignore" suppresses errors until the next complete
    /// idle pass, "Reopen" asks for a reopen, "Terminate" stops the client.
    void DispError(const QString& text);
    /// Shows a status text when the idle loop next has nothing to do.
    void SetPendingStatusText(const QString& text) { m_PendingStatusText = text; }

signals:
    void currentItemChanged(const KEL_TreeItem* item, QObject* sender);
    /// The idle pass found nothing left to do: a busy period ends.
    void idle();
    /// A status text that waited for the end of the work.
    void pendingStatusText(const QString& text);
    /// The idle pass wants the configuration reopened.
    void reopenRequested();
    /// The first error dialog opened, or the last one closed.
    void activeErrorChanged(bool active);

private:
    bool RunSteps();

    const KEL_TreeItem* m_CurrentItem = nullptr;
    /// The count on the current item; empty when the library refused it.
    ItemInterest m_CurrentInterest;
    const KEL_TreeItem* m_CopiedItem = nullptr;
    struct IdleCallback {
        QPointer<QObject> owner;
        IdleStep step;
    };
    std::vector<IdleCallback> m_ClientSteps;
    std::vector<IdleCallback> m_IdleCallbacks;
    std::vector<QPointer<QDialog>> m_ModalForms;
    QTimer m_IdleTimer;
    QElapsedTimer m_PassClock;
    bool m_InPass = false;
    /// A pass was held back by a library call; the end of the call asks for it again.
    bool m_AwaitsCallEnd = false;
    int m_IdleBlockCount = 0;
    int m_ActiveErrorCount = 0;
    bool m_RefreshRequested = true;
    bool m_ReopenRequested = false;
    bool m_Stopping = false;
    bool m_ErrorsSuppressed = false;
    bool m_HeapGiveUp = false;
    QString m_PendingStatusText;
    ErrorDialog m_ErrorDialog;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

/// Registers a modal dialog for as long as it is shown, so that a stop of the client cancels it, and a reopen of
/// the configuration waits until it has closed: what the dialog shows and makes belongs to the configuration that
/// a reopen replaces. Without a state it does nothing.
class ModalFormScope {
public:
    ModalFormScope(ClientState* state, QDialog* dialog) : m_State(state) {
        if (m_State)
            m_State->PushModalForm(dialog);
    }
    ~ModalFormScope() {
        if (m_State)
            m_State->PopModalForm();
    }
    ModalFormScope(const ModalFormScope&) = delete;
    ModalFormScope& operator=(const ModalFormScope&) = delete;

private:
    QPointer<ClientState> m_State;
};

} // namespace kel
