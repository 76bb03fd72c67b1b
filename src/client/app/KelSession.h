// The one layer between the client and the libraries: every exported function the client calls goes through
// here. It owns the strings and interest counts that the libraries hand out, registers the six callbacks by
// which the libraries reach the client, and turns a recorded library failure into a C++ exception once the
// library has returned, so that no exception ever crosses a library frame or a Qt frame.
#pragma once

#include "client/app/ItemMetaType.h"
#include "core/api/Errors.h"
#include "tree/api/Tree.h"

#include <QObject>
#include <QString>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace kel {

/// A failure of a library call, carrying the library's text.
class LibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// State-change codes of the libraries' item notifications that the client acts on.
enum StateCode : unsigned {
    ItemDeleted = 19, ///< the item is going away: every pointer to it must be forgotten now
    RefreshRequested = 20,
    MakeCurrent = 21,
    ShowStatistics = 22,
    OpenViewWindowRequest = 23,
};

/// The calculation states of KEL_TreeItem_GetProgressState that the client tells apart.
enum ItemProgress : uint32_t {
    NoProgress = 0,
    MetaInfoState = 4,    ///< the item's meta information is known
    PrimaryDataState = 5, ///< its data can be read
    ValidatedState = 6,
    CommittedState = 7,
};

/// The handle by which the libraries call back about an object of ours, and the object that a handle they hand
/// back stands for.
template <typename T>
KEL_ClientHandle ClientHandleOf(T* object) {
    return reinterpret_cast<KEL_ClientHandle>(object);
}
template <typename T>
T* ObjectOfClientHandle(KEL_ClientHandle handle) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the libraries hand back the handle that we gave them
    return reinterpret_cast<T*>(handle);
}

/// Owns a KEL_IString and releases it.
class OwnedIString {
public:
    explicit OwnedIString(KEL_IString* s = nullptr) noexcept : m_String(s) {}
    OwnedIString(OwnedIString&& other) noexcept : m_String(std::exchange(other.m_String, nullptr)) {}
    OwnedIString& operator=(OwnedIString&& other) noexcept {
        std::swap(m_String, other.m_String);
        return *this;
    }
    ~OwnedIString() {
        if (m_String)
            KEL_IString_Release(m_String);
    }
    QString Text() const { return m_String ? QString::fromUtf8(KEL_IString_AsCharPtr(m_String)) : QString(); }

private:
    KEL_IString* m_String;
};

/// Holds an interest count on an item: while held, the library keeps the item's data up to date.
class ItemInterest {
public:
    ItemInterest() = default;
    explicit ItemInterest(const KEL_TreeItem* item);
    ItemInterest(ItemInterest&& other) noexcept : m_Item(std::exchange(other.m_Item, nullptr)) {}
    ItemInterest& operator=(ItemInterest&& other) noexcept {
        std::swap(m_Item, other.m_Item);
        return *this;
    }
    ~ItemInterest();
    const KEL_TreeItem* Item() const { return m_Item; }
    /// Gives up the count at once; a failure to do so is ignored.
    void Reset() noexcept;
    /// Forgets the item without giving the count back: the library is deleting it.
    void Abandon() noexcept { m_Item = nullptr; }

private:
    const KEL_TreeItem* m_Item = nullptr;
};

/// Holds a reference on an item: while held, the item stays.
class ItemRef {
public:
    ItemRef() = default;
    explicit ItemRef(const KEL_TreeItem* item);
    ItemRef(const ItemRef& other) : ItemRef(other.m_Item) {}
    ItemRef(ItemRef&& other) noexcept : m_Item(std::exchange(other.m_Item, nullptr)) {}
    ItemRef& operator=(ItemRef other) noexcept {
        std::swap(m_Item, other.m_Item);
        return *this;
    }
    ~ItemRef() { Reset(); }
    const KEL_TreeItem* Item() const { return m_Item; }
    void Reset() noexcept;

private:
    const KEL_TreeItem* m_Item = nullptr;
};

/// The library's callbacks as Qt signals, and the wrapper of every call. There is one session per process.
class KelSession : public QObject {
    Q_OBJECT
public:
    /// Registers the callbacks and the hooks and tells the libraries the program folder; call once, after the
    /// application object exists.
    explicit KelSession(const QString& exeDir);
    ~KelSession() override;
    KelSession(const KelSession&) = delete;
    KelSession& operator=(const KelSession&) = delete;

    /// The session; null before it is made or after it went.
    static KelSession* Instance();

    /// Runs a library call and raises LibraryError with the text that the translator recorded during it.
    template <typename F>
    static auto Call(F&& call) {
        CallScope scope;
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            scope.Check();
        } else {
            auto result = call();
            scope.Check();
            return result;
        }
    }
    /// Runs a call that the event loop makes into the libraries, such as an event handed to a view, and gives the
    /// failure that the libraries recorded during it in `failure` (left empty without one). A failure recorded
    /// before it stays for the call around it. While it runs, InLibraryCall answers true.
    static bool CallForEvent(const std::function<bool()>& call, QString& failure);
    /// Whether a library call or an event handed to the libraries is on the stack (the idle pass must not run then).
    static bool InLibraryCall();
    /// Runs `then` once no library call or event is on this thread's stack any more: at once when none is.
    static void AfterLibraryCalls(std::function<void()> then);
    /// What the libraries' question "is input waiting?" answers; the idle loop sets it (unset: no).
    static void SetWaitingMessagesQuestion(std::function<bool()> question);

    /// Where a slot's failure is shown; the main window sets the error dialog.
    using ErrorSink = std::function<void(const QString& text)>;
    void SetErrorSink(ErrorSink sink) { m_ErrorSink = std::move(sink); }
    void ShowError(const QString& text);

    /// The number of messages of severity error or worse so far.
    int ErrorCount() const { return m_ErrorCount; }

    // Configurations.
    /// Loads a configuration file; null with LibraryError raised when it fails.
    static const KEL_TreeItem* LoadConfiguration(const QString& fileName);
    /// Frees a configuration root made by LoadConfiguration.
    static void FreeConfiguration(const KEL_TreeItem* root) noexcept;

    // Texts of items.
    static QString Name(const KEL_TreeItem* item);
    static QString FullName(const KEL_TreeItem* item);

signals:
    /// A message of the libraries (severity as KEL_MsgCallback), without the thread number and indentation
    /// that lead it.
    void message(int severity, const QString& text);
    /// A change of an item's state; the item may be going away (code 19).
    void itemStateChanged(const KEL_TreeItem* item, unsigned code);
    /// A progress text; `level` is the context level.
    void progress(bool subLevel, unsigned level, const QString& text);
    /// The viewer asks for a view action.
    void viewActionRequested(const KEL_TreeItem* item, const QString& action, int record, int x, int y,
                             bool addToHistory, bool isAddress);
    /// An allocation failed; a handler sets `retry` to ask the library to try once more.
    void outOfMemory(unsigned size, const QString& context, bool* retry);

private:
    class CallScope {
    public:
        CallScope();
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;
        void Check();
    };

    static bool HasWaitingMessages();
    static void OnMessage(void* clientData, int severity, const char* text) noexcept;
    static bool OnCoalesceHeap(unsigned size, const char* context) noexcept;
    static void OnStateChange(KEL_ClientHandle client, const KEL_TreeItem* item, uint32_t code) noexcept;
    static void OnContext(void* client, bool subLevel, unsigned level, const char* text) noexcept;
    static void OnTranslate(const char* message) noexcept;
    static void OnViewAction(const KEL_TreeItem* item, const char* action, int32_t record, int32_t x, int32_t y,
                             int32_t addToHistory, int32_t isAddress) noexcept;

    ErrorSink m_ErrorSink;
    int m_ErrorCount = 0;
};

/// Runs the body of a slot or event handler; a failure goes to the session's error dialog and never leaves. A
/// failure of the libraries shows their text as it is; one of the client's own is marked as such.
template <typename F>
void guarded(F&& body) noexcept {
    auto show = [](const QString& text) {
        if (KelSession* session = KelSession::Instance())
            session->ShowError(text);
    };
    const QString clientError = QStringLiteral("Zephra error:\n");
    try {
        body();
    } catch (const LibraryError& e) {
        show(QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        show(clientError + QString::fromUtf8(e.what()));
    } catch (...) {
        show(clientError + QStringLiteral("unknown error"));
    }
}

} // namespace kel
