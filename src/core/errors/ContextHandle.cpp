#include "core/errors/ContextHandle.h"

#include "core/errors/DebugStream.h"
#include "core/errors/ExportFrame.h"
#include "core/objects/PersistentObject.h"
#include "core/platform/CacheLine.h"
#include "core/platform/Threads.h"

#include <atomic>
#include <cstddef>

namespace kel {

namespace {

// The notification chain and its callback belong to the main thread; atomics keep a stray reader harmless.
std::atomic<AbstrContextHandle*> s_NotificationHead = nullptr;
// The level is the sum of two counts. The main thread's handles are counted apart, by a load and a store: no other
// thread writes that count, and a locked step would wait at every handle for all the stores before it. The handles
// of other threads, which may push at once, step the other count atomically. A handle steps the same count back
// when it pops, as it pops on the thread that pushed it; should the main thread change meanwhile, one count ends up
// as much below as the other above, and the sum, which wraps, stays right.
// Each in a line of its own, so that the other threads' steps do not take the main thread's line away.
alignas(c_CacheLineBytes) std::atomic<unsigned> s_MainThreadLevel = 0;
alignas(c_CacheLineBytes) std::atomic<unsigned> s_OtherThreadsLevel = 0;

void StepLevel(int step) {
    if (IsMainThread())
        s_MainThreadLevel.store(s_MainThreadLevel.load(std::memory_order_relaxed) + step, std::memory_order_relaxed);
    else
        s_OtherThreadsLevel.fetch_add(step, std::memory_order_relaxed);
}

unsigned NotificationLevel() {
    return s_MainThreadLevel.load(std::memory_order_relaxed) + s_OtherThreadsLevel.load(std::memory_order_relaxed);
}
std::atomic<ContextNotificationFunc> s_NotificationFunc = nullptr;
std::atomic<void*> s_NotificationClient = nullptr;

} // namespace

AbstrContextHandle* AbstrContextHandle::GetLast() {
    return GetThreadRecord().contextHead;
}

ContextMark AbstrContextHandle::Mark() {
    return {GetThreadRecord(), s_NotificationHead.load(std::memory_order_relaxed)};
}

void AbstrContextHandle::DropTo(const ContextMark& mark) noexcept {
    // The notification chain gives back the level of each handle that it drops; a chain that does not lead back to
    // the mark (another thread's handles are in it) is left as it is.
    constexpr unsigned c_MaxDropped = 1u << 20;
    unsigned dropped = 0;
    AbstrContextHandle* head = s_NotificationHead.load(std::memory_order_relaxed);
    while (head && head != mark.notificationHead && dropped != c_MaxDropped) {
        head = head->m_NotificationLink;
        ++dropped;
    }
    if (head == mark.notificationHead && dropped != 0) {
        s_NotificationHead.store(mark.notificationHead, std::memory_order_relaxed);
        StepLevel(-int(dropped));
    }
    ThreadRecord& record = GetThreadRecord();
    const std::uint32_t number = record.threadNumber;
    record = mark.record;
    record.threadNumber = number;
}

// A handle pushes and pops on the thread that made it, around nearly every step of a calculation. The level is
// the one thing that readers (the progress text, the host) take from here, and handles of other threads may move it
// meanwhile. The head is only ever read back by the push that follows it, so it needs no order with anything else:
// a plain store, rather than one that waits for every earlier access.
void AbstrContextHandle::PushNotification() {
    m_NotificationLink = s_NotificationHead.load(std::memory_order_relaxed);
    s_NotificationHead.store(this, std::memory_order_relaxed);
    StepLevel(1);
}

void AbstrContextHandle::PopNotification() {
    s_NotificationHead.store(m_NotificationLink, std::memory_order_relaxed);
    StepLevel(-1);
    m_NotificationLink = nullptr;
}

const char* ContextHandle::GetDescription() {
    bool generated = ExportFrame(
        [this] {
            if (m_Description.empty())
                GenerateDescription();
            return true;
        },
        false);
    if (!generated)
        return "<ContextHandle::GenerateDescription() threw an exception>";
    return m_Description.c_str();
}

// ---- tracing handles

CDebugContextHandle::CDebugContextHandle(const char* className, const char* methodName, bool active)
    : m_Active(active), m_ClassName(className ? className : ""), m_MethodName(methodName ? methodName : "") {
    if (!m_Active)
        return;
    {
        MsgLock lock(SeverityTypeID::ST_Trace);
        lock.Stream() << "{ " << m_ClassName << "::" << m_MethodName;
        m_StartTime = std::chrono::steady_clock::now();
    }
    ++GetThreadRecord().callDepth;
    try {
        DispatchMessages();
    } catch (...) {
        --GetThreadRecord().callDepth; // no destructor will run for a handle that failed to open
        throw;
    }
}

CDebugContextHandle::~CDebugContextHandle() {
    if (!m_Active)
        return;
    --GetThreadRecord().callDepth;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_StartTime).count();
    try {
        MsgLock lock(SeverityTypeID::ST_Trace);
        lock.Stream() << "} " << m_ClassName << "::" << m_MethodName << " (" << seconds << " secs)";
    } catch (...) {
        // Nothing can be passed on from here; the line is lost, the chain stays sound.
    }
    DispatchMessagesNoThrow();
}

void CDebugContextHandle::GenerateDescription() {
    SetText(mySSPrintF("while in %s::%s", m_ClassName, m_MethodName));
}

// ---- object handles

void ObjectContextHandleBase::GenerateDescription() {
    if (!m_Role)
        m_Role = "Object";
    if (m_Object)
        SetText(mySSPrintF("while in %s for\n%s", m_Role, m_Object->GetSourceName()));
    else
        SetText(mySSPrintF("while in %s('null')", m_Role));
}

void ObjectIdContextHandle::GenerateDescription() {
    const char* role = m_Role;
    SharedStr named = mySSPrintF("%s('%s')", role ? role : "Object", m_ID.IsDefined() ? m_ID.GetStr() : "");
    struct RestoreRole {
        const char*& slot;
        const char* role;
        ~RestoreRole() { slot = role; }
    } restore{m_Role, role};
    m_Role = named.c_str();
    ObjectContextHandleBase::GenerateDescription();
}

// ---- progress notification

void SetContextNotification(ContextNotificationFunc callback, void* clientHandle) {
    s_NotificationClient = clientHandle;
    s_NotificationFunc = callback;
}

bool HasContextNotification() {
    return s_NotificationFunc.load(std::memory_order_relaxed) != nullptr;
}

void ProgressMsg(bool subLevel, const char* text) {
    ContextNotificationFunc callback = s_NotificationFunc;
    if (!callback)
        return;
    const unsigned level = NotificationLevel() + (subLevel ? 1 : 0);
    NotifyClient([&] { callback(s_NotificationClient, subLevel, level, text); });
}

unsigned GetContextLevel() {
    return NotificationLevel();
}

} // namespace kel
