// Thread numbers, the main thread and the per-thread record.
#pragma once

#include <atomic>
#include <cstdint>

namespace kel {

class AbstrContextHandle;

/// What each thread keeps of its own; zero when the thread starts.
struct ThreadRecord {
    std::uint32_t threadNumber = 0;
    std::uint32_t callDepth = 0; ///< active tracing context handles; the indentation of debug messages
    AbstrContextHandle* contextHead = nullptr;
    std::uint32_t memoryFailureNesting = 0;
    std::uint32_t suspendBlockers = 0;
};

namespace detail {
/// Asked for by every context handle and blocker, in every library: in static TLS and reached without a call, as a
/// dynamic TLS access of a loaded library costs a call into the loader.
[[gnu::tls_model("initial-exec")]] extern thread_local constinit ThreadRecord t_ThreadRecord;
/// The main thread's number; zero while no thread is.
extern std::atomic<std::uint32_t> s_MainThreadNumber;
} // namespace detail

inline ThreadRecord& GetThreadRecord() {
    return detail::t_ThreadRecord;
}

/// The calling thread's number: 1 for the first thread that asks, never reused.
std::uint32_t GetThreadID();
/// Makes the calling thread the main thread; before this no thread is.
void SetMainThreadID();
/// Inline, as a context handle asks it at every step. A thread without a number yet is not the main thread.
inline bool IsMainThread() {
    const std::uint32_t main = detail::s_MainThreadNumber.load(std::memory_order_relaxed);
    return main != 0 && GetThreadRecord().threadNumber == main;
}
/// The calling thread's number of active tracing context handles.
std::uint32_t GetCallCount();

} // namespace kel
