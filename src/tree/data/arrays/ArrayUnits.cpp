#include "tree/data/arrays/ArrayUnits.h"

#include "core/errors/KelException.h"

#include <atomic>

namespace kel {

namespace {
std::atomic<const ArrayUnitServices*> s_Services{nullptr};
} // namespace

const ArrayUnitServices& GetArrayUnitServices() {
    const ArrayUnitServices* services = s_Services.load(std::memory_order_acquire);
    if (!services)
        throwKelErrD("the unit services of the data arrays are not installed");
    return *services;
}

const ArrayUnitServices* InstallArrayUnitServices(const ArrayUnitServices* services) {
    return s_Services.exchange(services, std::memory_order_acq_rel);
}

} // namespace kel
