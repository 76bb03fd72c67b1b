#include "symbols/LispSupport.h"

#include <thread>

namespace kel::lisp_detail {

void SpinLock::lock() noexcept {
    while (m_Word.exchange(1, std::memory_order_acquire) == 1)
        std::this_thread::yield();
}

} // namespace kel::lisp_detail
