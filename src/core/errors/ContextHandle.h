// The per-thread chain of "while doing" descriptions that error texts gain.
#pragma once

#include "core/text/SharedStr.h"

namespace kel {

/// A scoped handle on the calling thread's chain; it describes in a line or two what the thread is doing.
/// Handles live on the stack, and are destroyed in reverse order on the thread that made them.
class AbstrContextHandle {
public:
    AbstrContextHandle();
    ~AbstrContextHandle();
    AbstrContextHandle(const AbstrContextHandle&) = delete;
    AbstrContextHandle& operator=(const AbstrContextHandle&) = delete;

    /// The description, valid while the handle lives; null or empty when it has none.
    virtual const char* GetDescription() = 0;

    AbstrContextHandle* GetPrev() const { return m_Prev; }
    /// The calling thread's newest handle, or null.
    static AbstrContextHandle* GetLast();

protected:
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
    ~ContextHandle();
    const char* GetDescription() override;

protected:
    virtual void GenerateDescription() = 0;
    void SetText(WeakStr text) { m_Description = text; }

private:
    SharedStr m_Description;
};

} // namespace kel
