// A clock for spacing out what is done every so often, such as progress reports.
#pragma once

#include <cstdint>

namespace kel {

/// Milliseconds since an unspecified start, never going back. It may lag the exact time by a few milliseconds and
/// costs about a memory read, so that it may be asked at every step of a calculation.
std::uint64_t CoarseMonotonicMilliseconds();

} // namespace kel
