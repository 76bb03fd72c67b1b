#include "core/values/WholeWriteScope.h"

namespace kel {

namespace {
// Asked for every new result: in static TLS, as the thread record is.
[[gnu::tls_model("initial-exec")]] thread_local bool t_WholeWrite = false;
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
