#include "core/platform/Threads.h"

#include <atomic>

namespace kel {

namespace {
std::atomic<std::uint32_t> s_ThreadCounter = 0;
std::atomic<std::uint32_t> s_MainThreadNumber = 0;
} // namespace

ThreadRecord& GetThreadRecord() {
    // Asked for by every context handle and blocker: static TLS spares the call into the loader that a dynamic
    // TLS access of a loaded library costs.
    [[gnu::tls_model("initial-exec")]] thread_local ThreadRecord record;
    return record;
}

std::uint32_t GetThreadID() {
    auto& record = GetThreadRecord();
    if (record.threadNumber == 0)
        record.threadNumber = s_ThreadCounter.fetch_add(1) + 1;
    return record.threadNumber;
}

void SetMainThreadID() {
    s_MainThreadNumber = GetThreadID();
}

bool IsMainThread() {
    return GetThreadID() == s_MainThreadNumber.load();
}

std::uint32_t GetCallCount() {
    return GetThreadRecord().callDepth;
}

} // namespace kel
