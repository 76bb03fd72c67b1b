// The processor's cache line: its size, for data kept apart from what other threads write, and prefetches of the
// lines of an object.
#pragma once

#include <cstddef>

namespace kel {

/// The bytes of a line of the processor's cache.
inline constexpr std::size_t c_CacheLineBytes = 64;

/// Asks the caches for every line of the `size` bytes of an object; a prefetch never faults. Inline where it is
/// used, as the compiler drops a call of a function that only prefetches.
inline void PrefetchLines(const void* object, std::size_t size) {
    const char* bytes = static_cast<const char*>(object);
    for (std::size_t offset = 0; offset < size; offset += c_CacheLineBytes)
        __builtin_prefetch(bytes + offset);
    __builtin_prefetch(bytes + size - 1);
}

} // namespace kel
