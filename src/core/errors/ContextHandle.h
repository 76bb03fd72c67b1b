// The per-thread chain of "while doing" descriptions that error texts gain, and progress notification.
#pragma once

#include "core/platform/Threads.h"
#include "core/text/SharedStr.h"
#include "core/text/TokenID.h"

#include <chrono>

extern "C" {
/// The host's progress callback: (client handle, sub level, level, text).
typedef void (*ContextNotificationFunc)(void* clientHandle, bool subLevel, unsigned level, const char* text);
}

namespace kel {

class PersistentObject;

class AbstrContextHandle;

/// The calling thread's handles and counts as they were where an exported call started.
struct ContextMark {
    ThreadRecord record;
    AbstrContextHandle* notificationHead;
};

/// A scoped handle on the calling thread's chain; it describes in a line or two what the thread is doing.
/// Handles live on the stack, and are destroyed in reverse order on the thread that made them.
class AbstrContextHandle {
public:
    /// Made for nearly every step of a calculation: one look-up of the thread's record, inline.
    AbstrContextHandle() {
        ThreadRecord& record = GetThreadRecord();
        m_Prev = record.contextHead;
        record.contextHead = this;
    }
    ~AbstrContextHandle() { GetThreadRecord().contextHead = m_Prev; }
    AbstrContextHandle(const AbstrContextHandle&) = delete;
    AbstrContextHandle& operator=(const AbstrContextHandle&) = delete;

    /// The description, valid while the handle lives; null or empty when it has none.
    virtual const char* GetDescription() = 0;

    AbstrContextHandle* GetPrev() const { return m_Prev; }
    /// The calling thread's newest handle, or null.
    static AbstrContextHandle* GetLast();

    /// Where the calling thread's chains stand now.
    static ContextMark Mark();
    /// Drops the handles made since the mark, whose destructors will not run: a processor fault jumps past them.
    /// Their memory must still be whole; it touches nothing but plain memory, so that a signal handler may call it.
    static void DropTo(const ContextMark& mark) noexcept;

protected:
    /// Makes this handle the head of the process-wide notification chain and raises the level.
    void PushNotification();
    void PopNotification();

private:
    AbstrContextHandle* m_Prev;
    AbstrContextHandle* m_NotificationLink = nullptr;
};

/// Describes itself by a text it does not own.
class FixedContextHandle : public AbstrContextHandle {
public:
    explicit FixedContextHandle(const char* text) : m_Text(text) {}
    const char* GetDescription() override { return m_Text; }

private:
    const char* m_Text;
};

/// Describes itself by a shared string.
class SharedStrContextHandle : public AbstrContextHandle {
public:
    explicit SharedStrContextHandle(WeakStr text) : m_Text(text) {}
    const char* GetDescription() override { return m_Text.c_str(); }

private:
    SharedStr m_Text;
};

/// Generates its description on first demand, so that nothing is formatted while all goes well.
class ContextHandle : public AbstrContextHandle {
public:
    ContextHandle() = default;
    ~ContextHandle() = default;
    /// Generates the description when it is missing or empty. Generation runs in an exported-call frame; where
    /// control comes back after a failure, the answer says that it failed.
    const char* GetDescription() override;

protected:
    virtual void GenerateDescription() = 0;
    void SetText(WeakStr text) { m_Description = text; }

private:
    SharedStr m_Description;
};

/// "while in %s::%s"; when active, it also writes "{ " and "} " trace lines, with the time spent between them,
/// and indents the messages of its thread between them by one level.
class CDebugContextHandle : public ContextHandle {
public:
    CDebugContextHandle(const char* className, const char* methodName, bool active);
    ~CDebugContextHandle();

protected:
    void GenerateDescription() override;

private:
    bool m_Active;
    const char* m_ClassName;
    const char* m_MethodName;
    std::chrono::steady_clock::time_point m_StartTime;
};

/// Describes the object that the work is for, with the role of the work.
class ObjectContextHandleBase : public ContextHandle {
public:
    explicit ObjectContextHandleBase(const PersistentObject* object, const char* role = nullptr)
        : m_Role(role), m_Object(object) {}

protected:
    /// "while in %s for\n%s" (role, source name), or "while in %s('null')" without an object;
    /// a missing role is "Object".
    void GenerateDescription() override;

    const char* m_Role;
    const PersistentObject* m_Object;
};

class ObjectContextHandle : public ObjectContextHandleBase {
public:
    using ObjectContextHandleBase::ObjectContextHandleBase;
};

/// As ObjectContextHandle, with a name: the role reads "%s('%s')" with the role and the name.
class ObjectIdContextHandle : public ObjectContextHandle {
public:
    ObjectIdContextHandle(TokenID id, const PersistentObject* object, const char* role = nullptr)
        : ObjectContextHandle(object, role), m_ID(id) {}

protected:
    void GenerateDescription() override;

private:
    TokenID m_ID;
};

/// Stores the host's progress callback, replacing an earlier one; a null callback switches notification off.
void SetContextNotification(ContextNotificationFunc callback, void* clientHandle);
/// Whether a host callback is installed: without one, progress texts are dropped and need not be made.
bool HasContextNotification();
/// Hands a progress text to the host's callback with the notification level, plus one for a sub level.
void ProgressMsg(bool subLevel, const char* text);
/// The number of handles in the notification chain.
unsigned GetContextLevel();

} // namespace kel
