#include "core/errors/ContextHandle.h"

#include "core/platform/Threads.h"

namespace kel {

namespace {
AbstrContextHandle* s_NotificationHead = nullptr;
unsigned s_NotificationLevel = 0;
} // namespace

AbstrContextHandle::AbstrContextHandle() : m_Prev(GetThreadRecord().contextHead) {
    GetThreadRecord().contextHead = this;
}

AbstrContextHandle::~AbstrContextHandle() {
    GetThreadRecord().contextHead = m_Prev;
}

AbstrContextHandle* AbstrContextHandle::GetLast() {
    return GetThreadRecord().contextHead;
}

void AbstrContextHandle::PushNotification() {
    m_NotificationLink = s_NotificationHead;
    s_NotificationHead = this;
    ++s_NotificationLevel;
}

void AbstrContextHandle::PopNotification() {
    s_NotificationHead = m_NotificationLink;
    --s_NotificationLevel;
    m_NotificationLink = nullptr;
}

ContextHandle::~ContextHandle() = default;

const char* ContextHandle::GetDescription() {
    if (m_Description.empty())
        GenerateDescription();
    return m_Description.c_str();
}

} // namespace kel
