#include "tree/data/arrays/ArrayUnits.h"

#include <atomic>

namespace kel {

namespace {
std::atomic<const ArrayUnitServices*> s_Services{nullptr};
} // namespace

const ArrayUnitServices& GetArrayUnitServices() {
    const ArrayUnitServices* services = s_Services.load(std::memory_order_acquire);
    return services ? *services : GetDataItemUnitServices();
}

const ArrayUnitServices* InstallArrayUnitServices(const ArrayUnitServices* services) {
    return s_Services.exchange(services, std::memory_order_acq_rel);
}

} // namespace kel
