/*
 * Defines the thread's whole-write flag, false until a WholeWriteScope sets it.
 */
#include "core/values/WholeWriteScope.h"

namespace kel {

[[gnu::tls_model("initial-exec")]] constinit thread_local bool detail::t_WholeWrite = false;

} // namespace kel
