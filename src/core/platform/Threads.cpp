/*
 * Gives each asking thread a number from a shared counter, kept in its thread-local record; the
 * main thread is known by that number.
 */
#include "core/platform/Threads.h"

#include <atomic>

namespace kel {

namespace {
std::atomic<std::uint32_t> s_ThreadCounter = 0;
} // namespace

std::atomic<std::uint32_t> detail::s_MainThreadNumber = 0;

[[gnu::tls_model("initial-exec")]] constinit thread_local ThreadRecord detail::t_ThreadRecord;

std::uint32_t GetThreadID() {
    auto& record = GetThreadRecord();
    // Zero means unnumbered, so the counter's old value is raised by one.
    if (record.threadNumber == 0)
        record.threadNumber = s_ThreadCounter.fetch_add(1) + 1;
    return record.threadNumber;
}

void SetMainThreadID() {
    detail::s_MainThreadNumber = GetThreadID();
}

std::uint32_t GetCallCount() {
    return GetThreadRecord().callDepth;
}

} // namespace kel
