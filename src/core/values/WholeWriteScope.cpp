#include "core/values/WholeWriteScope.h"

namespace kel {

namespace {
thread_local bool t_WholeWrite = false;
} // namespace

WholeWriteScope::WholeWriteScope(bool active) : m_Previous(t_WholeWrite) {
    t_WholeWrite = active;
}

WholeWriteScope::~WholeWriteScope() {
    t_WholeWrite = m_Previous;
}

bool WholeWriteScope::IsActive() {
    return t_WholeWrite;
}

} // namespace kel
