// Small helpers shared by the Lisp sources: a spin lock for the intern tables
#pragma once

#include <atomic>

namespace kel::lisp_detail {

/// A lock word taken by an atomic swap; a waiter gives its time slice away until the word is free.
class SpinLock {
public:
    void lock() noexcept;
    void unlock() noexcept { m_Word.store(0, std::memory_order_release); }

private:
    std::atomic<unsigned> m_Word = 0;
};

} // namespace kel::lisp_detail
