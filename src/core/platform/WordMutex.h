// A mutex of one 32-bit word, for locks that are many and nearly always free, such as the one of each tile slot.
#pragma once

#include <atomic>
#include <cstdint>

namespace kel {

/// Taking a free lock is one compare-exchange and letting go of it one exchange; a thread that finds the lock
/// taken spins briefly and then sleeps on the word until it is let go. Meets BasicLockable and Lockable, so that
/// std::lock_guard and std::unique_lock take it. Not recursive.
class WordMutex {
public:
    WordMutex() = default;
    WordMutex(const WordMutex&) = delete;
    WordMutex& operator=(const WordMutex&) = delete;

    void lock() {
        std::uint32_t expected = free_state;
        if (!m_State.compare_exchange_strong(expected, locked_state, std::memory_order_acquire,
                                             std::memory_order_relaxed))
            LockContended();
    }
    bool try_lock() {
        std::uint32_t expected = free_state;
        return m_State.compare_exchange_strong(expected, locked_state, std::memory_order_acquire,
                                               std::memory_order_relaxed);
    }
    void unlock() {
        if (m_State.exchange(free_state, std::memory_order_release) == waited_state)
            m_State.notify_one();
    }

private:
    static constexpr std::uint32_t free_state = 0;
    static constexpr std::uint32_t locked_state = 1;
    static constexpr std::uint32_t waited_state = 2; ///< taken, and a thread may sleep on it

    void LockContended() {
        // A short wait is usual: the holder counts a lock, or at most maps a file view.
        for (int spin = 0; spin < c_Spins; ++spin) {
            if (m_State.load(std::memory_order_relaxed) == free_state && try_lock())
                return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        // Whoever takes the lock from here on marks it waited, so that its unlock wakes a sleeper.
        while (m_State.exchange(waited_state, std::memory_order_acquire) != free_state)
            m_State.wait(waited_state, std::memory_order_relaxed);
    }

    static constexpr int c_Spins = 64;
    std::atomic<std::uint32_t> m_State = free_state;
};

} // namespace kel
