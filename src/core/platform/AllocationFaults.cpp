#include "core/platform/AllocationFaults.h"

#include <array>

namespace kel::allocation_faults {

std::atomic<std::uint32_t> g_Armed{0};

namespace {

/// The requests seen at a point since it was armed, and the run of them that fails: numbers first to
/// first + count - 1, counted from 1.
struct ArmedPoint {
    std::atomic<std::uint64_t> requests{0};
    std::atomic<std::uint64_t> first{0};
    std::atomic<std::uint64_t> count{0};
};

std::array<ArmedPoint, c_NrAllocationPoints>& Points() {
    static std::array<ArmedPoint, c_NrAllocationPoints> s_Points;
    return s_Points;
}

} // namespace

bool TakeFailure(AllocationPoint point) noexcept {
    ArmedPoint& armed = Points()[unsigned(point)];
    const std::uint64_t number = armed.requests.fetch_add(1, std::memory_order_relaxed) + 1;
    const std::uint64_t first = armed.first.load(std::memory_order_relaxed);
    return number >= first && number - first < armed.count.load(std::memory_order_relaxed);
}

// Declared for tests only, in tests/support/FailingAllocations.h.

void Arm(AllocationPoint point, std::uint64_t first, std::uint64_t count) noexcept {
    ArmedPoint& armed = Points()[unsigned(point)];
    armed.first.store(first, std::memory_order_relaxed);
    armed.count.store(count, std::memory_order_relaxed);
    armed.requests.store(0, std::memory_order_relaxed);
    g_Armed.fetch_or(std::uint32_t(1) << unsigned(point), std::memory_order_seq_cst);
}

void Disarm(AllocationPoint point) noexcept {
    g_Armed.fetch_and(~(std::uint32_t(1) << unsigned(point)), std::memory_order_seq_cst);
}

std::uint64_t Requests(AllocationPoint point) noexcept {
    return Points()[unsigned(point)].requests.load(std::memory_order_relaxed);
}

} // namespace kel::allocation_faults
