// Makes requests at one of the engine's allocation points fail, as though the system refused them, for the life of
// the object; otherwise the point only counts them.
#pragma once

#include "core/platform/AllocationFaults.h"

#include <cstdint>
#include <limits>

namespace kel::allocation_faults {

// Defined beside the points; only tests arm them.
void Arm(AllocationPoint point, std::uint64_t first, std::uint64_t count) noexcept;
void Disarm(AllocationPoint point) noexcept;
std::uint64_t Requests(AllocationPoint point) noexcept;

} // namespace kel::allocation_faults

namespace kel::test {

class FailingAllocations {
public:
    static constexpr std::uint64_t c_Never = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::uint64_t c_AllAfter = std::numeric_limits<std::uint64_t>::max();

    /// Requests number `first` to `first + count - 1` at the point fail, counted from 1; c_Never counts only.
    FailingAllocations(AllocationPoint point, std::uint64_t first, std::uint64_t count = 1) : m_Point(point) {
        allocation_faults::Arm(point, first, count);
    }
    ~FailingAllocations() { allocation_faults::Disarm(m_Point); }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    /// The requests at the point so far, those that failed among them.
    std::uint64_t Requests() const { return allocation_faults::Requests(m_Point); }

private:
    AllocationPoint m_Point;
};

} // namespace kel::test
