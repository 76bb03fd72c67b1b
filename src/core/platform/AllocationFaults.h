// The engine's own allocation points, where a test can make a request fail as though the system refused it, so
// that every path that handles a failed allocation is seen to end in values or an error. Nothing fails unless a
// test arms a point (tests/support/FailingAllocations.h); while none is armed, a point costs one relaxed load.
#pragma once

#include <atomic>
#include <cstdint>

namespace kel {

enum class AllocationPoint : unsigned {
    LargeBuffer, ///< the memory of a large tile or buffer: AllocateLargeBuffer's mapping
    HeldContent, ///< the memory of content that a file holds until it is written: TryAllocateLargeBuffer's mapping
    HeldBudget,  ///< room in the budget of held content: refused, the oldest held content goes to its file
    SmallBuffer, ///< the memory of a tile below the large-buffer size: as operator new fails, through its handler
};
inline constexpr unsigned c_NrAllocationPoints = 4;

namespace allocation_faults {

/// A bit per armed point.
extern std::atomic<std::uint32_t> g_Armed;
/// Counts a request at an armed point and answers whether it is one of those that are to fail.
bool TakeFailure(AllocationPoint point) noexcept;

} // namespace allocation_faults

/// Whether this request at `point` is to fail.
inline bool AllocationFails(AllocationPoint point) noexcept {
    const std::uint32_t bit = std::uint32_t(1) << unsigned(point);
    if (!(allocation_faults::g_Armed.load(std::memory_order_relaxed) & bit)) [[likely]]
        return false;
    return allocation_faults::TakeFailure(point);
}

} // namespace kel
