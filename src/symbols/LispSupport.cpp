#include "symbols/LispSupport.h"

#include "core/errors/KelException.h"

#include <cstdint>
#include <pthread.h>
#include <thread>

namespace kel::lisp_detail {

void SpinLock::lock() noexcept {
    while (m_Word.exchange(1, std::memory_order_acquire) == 1)
        std::this_thread::yield();
}

namespace {

/// Leave this much room for the error itself, its message and the unwinding that follows.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uintptr_t c_StackReserve = 512 * 1024;
#else
constexpr std::uintptr_t c_StackReserve = 128 * 1024;
#endif

/// The lowest usable address of the calling thread's stack, or 0 when the system does not say.
std::uintptr_t StackLimit() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void* base = nullptr;
    std::size_t size = 0;
    int rc = pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    if (rc != 0 || size <= c_StackReserve)
        return 0;
    return reinterpret_cast<std::uintptr_t>(base) + c_StackReserve;
}

} // namespace

void CheckStack() {
    thread_local const std::uintptr_t t_Limit = StackLimit();
    char probe;
    if (reinterpret_cast<std::uintptr_t>(&probe) < t_Limit)
        KelException::throwMsg(SharedStr("Stack Overflow"));
}

} // namespace kel::lisp_detail
