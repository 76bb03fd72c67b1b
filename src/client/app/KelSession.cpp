#include "client/app/KelSession.h"

#include "core/api/Environment.h"
#include "core/api/Services.h"
#include "core/platform/Environment.h"
#include "syntax/api/ConfigLoad.h"
#include "viewer/api/ViewerApi.h"

#include <QFontDatabase>

#include <vector>

namespace kel {

namespace {

KelSession* s_Session = nullptr;
/// The failure text that the translator recorded during the running outermost call.
thread_local std::string t_PendingError;
thread_local bool t_HasPendingError = false;
thread_local int t_CallDepth = 0;
/// Events that the event loop is handing to the libraries on this thread.
thread_local int t_EventDepth = 0;
/// What waits for the end of the library calls on this thread.
thread_local std::vector<std::function<void()>> t_AfterCalls;

void RunAfterCalls() {
    while (t_CallDepth == 0 && t_EventDepth == 0 && !t_AfterCalls.empty()) {
        std::function<void()> next = std::move(t_AfterCalls.front());
        t_AfterCalls.erase(t_AfterCalls.begin());
        next();
    }
}

/// The message proper of a library message: the libraries begin every message with the number of the thread
/// that wrote it, printed right-aligned in a field of three (wider only for a larger number), and three spaces
/// per level of that thread's tracing depth. The trace log keeps that layout; the client shows the message alone.
const char* MessageProper(const char* text) {
    constexpr int ThreadNumberWidth = 3;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    int pad = 0;
    while (pad != ThreadNumberWidth - 1 && text[pad] == ' ')
        ++pad;
    const char* at = text + pad;
    for (int i = pad; i != ThreadNumberWidth; ++i, ++at)
        if (!isDigit(*at))
            return text;
    // All three digits: the number may go on.
    if (pad == 0)
        while (isDigit(*at))
            ++at;
    while (*at == ' ')
        ++at;
    return at;
}

void RegisterFont(const char* fontFile) {
    QFontDatabase::addApplicationFont(QString::fromUtf8(fontFile));
}

} // namespace

ItemInterest::ItemInterest(const KEL_TreeItem* item) {
    if (!item)
        return;
    KelSession::Call([&] { KEL_TreeItem_IncInterestCount(item); });
    m_Item = item;
}

ItemInterest::~ItemInterest() {
    Reset();
}

void ItemInterest::Reset() noexcept {
    if (const KEL_TreeItem* item = std::exchange(m_Item, nullptr))
        KEL_TreeItem_DecInterestCount(item);
}

ItemRef::ItemRef(const KEL_TreeItem* item) {
    if (!item)
        return;
    KelSession::Call([&] { KEL_TreeItem_AddRef(item); });
    m_Item = item;
}

void ItemRef::Reset() noexcept {
    if (const KEL_TreeItem* item = std::exchange(m_Item, nullptr))
        KEL_TreeItem_Release(item);
}

KelSession::CallScope::CallScope() {
    if (t_CallDepth++ == 0) {
        t_HasPendingError = false;
        t_PendingError.clear();
    }
}

KelSession::CallScope::~CallScope() {
    --t_CallDepth;
    RunAfterCalls();
}

void KelSession::CallScope::Check() {
    if (!t_HasPendingError)
        return;
    t_HasPendingError = false;
    throw LibraryError(std::exchange(t_PendingError, {}));
}

bool KelSession::CallForEvent(const std::function<bool()>& call, QString& failure) {
    // A menu or dialog that the event opens runs its own loop inside the libraries: the idle pass waits meanwhile.
    struct Depth {
        Depth() { ++t_EventDepth; }
        ~Depth() {
            --t_EventDepth;
            RunAfterCalls();
        }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
    } depth;
    // The event's own failure is kept apart from one that a library call around it has already recorded.
    const bool outerPending = std::exchange(t_HasPendingError, false);
    std::string outerText = std::exchange(t_PendingError, {});
    struct Restore {
        bool pending;
        std::string& text;
        ~Restore() {
            t_HasPendingError = pending;
            t_PendingError = std::move(text);
        }
    } restore{outerPending, outerText};
    failure.clear();
    const bool result = call();
    if (t_HasPendingError)
        failure = QString::fromUtf8(t_PendingError);
    return result;
}

bool KelSession::InLibraryCall() {
    return t_CallDepth > 0 || t_EventDepth > 0;
}

void KelSession::AfterLibraryCalls(std::function<void()> then) {
    t_AfterCalls.push_back(std::move(then));
    RunAfterCalls();
}

KelSession::KelSession(const QString& exeDir) {
    s_Session = this;
    KEL_Vwr_Load();
    KEL_SetGlobalCppExceptionTranslator(&KelSession::OnTranslate);
    SetFontRegistrationHook(&RegisterFont);
    // Both hooks are in place before the libraries learn the program folder.
    SetWaitingMessagesHook(&KelSession::HasWaitingMessages);
    KEL_Appl_SetExeDir(exeDir.toUtf8().constData());
    KEL_RegisterMsgCallback(&KelSession::OnMessage, this);
    KEL_SetCoalesceHeapFunc(&KelSession::OnCoalesceHeap);
    KEL_RegisterStateChangeNotification(&KelSession::OnStateChange, ClientHandleOf(this));
    KEL_SetContextNotification(&KelSession::OnContext, this);
    VWR_SetCreateViewActionFunc(&KelSession::OnViewAction);
}

KelSession::~KelSession() {
    VWR_SetCreateViewActionFunc(nullptr);
    KEL_SetContextNotification(nullptr, nullptr);
    KEL_ReleaseStateChangeNotification(&KelSession::OnStateChange, ClientHandleOf(this));
    KEL_SetCoalesceHeapFunc(nullptr);
    KEL_ReleaseMsgCallback(&KelSession::OnMessage, this);
    KEL_SetGlobalCppExceptionTranslator(nullptr);
    s_Session = nullptr;
}

namespace {
std::function<bool()> s_WaitingMessages;
}

void KelSession::SetWaitingMessagesQuestion(std::function<bool()> question) {
    s_WaitingMessages = std::move(question);
}

bool KelSession::HasWaitingMessages() {
    return s_WaitingMessages && s_WaitingMessages();
}

KelSession* KelSession::Instance() {
    return s_Session;
}

void KelSession::ShowError(const QString& text) {
    if (m_ErrorSink)
        m_ErrorSink(text);
}

const KEL_TreeItem* KelSession::LoadConfiguration(const QString& fileName) {
    QByteArray name = fileName.toUtf8();
    return Call([&] { return KEL_CreateTreeFromConfiguration(name.constData()); });
}

void KelSession::FreeConfiguration(const KEL_TreeItem* root) noexcept {
    if (root)
        KEL_TreeItem_SetAutoDelete(const_cast<KEL_TreeItem*>(root));
}

QString KelSession::Name(const KEL_TreeItem* item) {
    return QString::fromUtf8(Call([&] { return KEL_TreeItem_GetName(item); }));
}

QString KelSession::FullName(const KEL_TreeItem* item) {
    return OwnedIString(Call([&] { return KEL_TreeItem_GetFullNameAsIString(item); })).Text();
}

void KelSession::OnMessage(void* clientData, int severity, const char* text) noexcept {
    auto* session = static_cast<KelSession*>(clientData);
    if (severity >= 3 && severity <= 4)
        ++session->m_ErrorCount;
    emit session->message(severity, QString::fromUtf8(text ? MessageProper(text) : ""));
}

bool KelSession::OnCoalesceHeap(unsigned size, const char* context) noexcept {
    bool retry = false;
    if (s_Session)
        emit s_Session->outOfMemory(size, QString::fromUtf8(context ? context : ""), &retry);
    return retry;
}

void KelSession::OnStateChange(KEL_ClientHandle client, const KEL_TreeItem* item, uint32_t code) noexcept {
    emit ObjectOfClientHandle<KelSession>(client)->itemStateChanged(item, code);
}

void KelSession::OnContext(void* client, bool subLevel, unsigned level, const char* text) noexcept {
    emit static_cast<KelSession*>(client)->progress(subLevel, level, QString::fromUtf8(text ? text : ""));
}

void KelSession::OnTranslate(const char* message) noexcept {
    // Only the first failure of a call counts: later ones are consequences of it.
    if (t_HasPendingError)
        return;
    t_HasPendingError = true;
    t_PendingError = message ? message : "";
}

void KelSession::OnViewAction(const KEL_TreeItem* item, const char* action, int32_t record, int32_t x, int32_t y,
                              int32_t addToHistory, int32_t isAddress) noexcept {
    if (s_Session)
        emit s_Session->viewActionRequested(item, QString::fromUtf8(action ? action : ""), record, x, y,
                                            addToHistory != 0, isAddress != 0);
}

} // namespace kel
