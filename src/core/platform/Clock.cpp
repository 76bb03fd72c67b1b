/*
 * Reads the kernel's coarse monotonic clock and joins its seconds and nanoseconds into whole
 * milliseconds.
 */
#include "core/platform/Clock.h"

#include <time.h>

namespace kel {

std::uint64_t CoarseMonotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::uint64_t(now.tv_sec) * 1000 + std::uint64_t(now.tv_nsec) / 1000000;
}

} // namespace kel
