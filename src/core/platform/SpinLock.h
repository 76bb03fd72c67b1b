// A lock for a few instructions of work, shared by the pools of the memory layer and of expression objects.
#pragma once

#include <atomic>
#include <thread>

namespace kel {

/// A lock word taken by an atomic swap, where a mutex makes calls into the system library; a waiter gives its time
/// slice away until the word is free. Constant-initialised, so that pools that exist before any constructor runs
/// can hold one.
class SpinLock {
public:
    constexpr SpinLock() = default;
    void lock() noexcept {
        while (m_Word.exchange(1, std::memory_order_acquire) == 1)
            std::this_thread::yield();
    }
    void unlock() noexcept { m_Word.store(0, std::memory_order_release); }

private:
    std::atomic<unsigned> m_Word = 0;
};

} // namespace kel
