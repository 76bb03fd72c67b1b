/*
 * Swaps the shared pointer to the unit services atomically, so that racing threads settle on one
 * set.
 */
#include "tree/data/arrays/ArrayUnits.h"

#include <atomic>

namespace kel {

std::atomic<const ArrayUnitServices*> detail::g_ArrayUnitServices{nullptr};

const ArrayUnitServices& detail::InstallDefaultArrayUnitServices() {
    // A failed exchange writes the pointer that it found into none, which is then returned.
    const ArrayUnitServices* none = nullptr;
    const ArrayUnitServices* own = &GetDataItemUnitServices();
    // Services installed meanwhile by another thread stay.
    if (!g_ArrayUnitServices.compare_exchange_strong(none, own, std::memory_order_acq_rel))
        return *none;
    return *own;
}

const ArrayUnitServices* InstallArrayUnitServices(const ArrayUnitServices* services) {
    return detail::g_ArrayUnitServices.exchange(services, std::memory_order_acq_rel);
}

} // namespace kel
