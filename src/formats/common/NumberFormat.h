// Number text for the file formats: the shortest text that reads back to the same value, and the reading of a
// number as the C library's scanf accepts it (blanks and a '+' before it).
#pragma once

#include "core/text/NumberText.h"

#include <charconv>
#include <string>
#include <type_traits>

namespace kel {

/// Appends the shortest decimal text that reads back to exactly `value`.
template <typename T>
void AppendShortest(std::string& out, T value) {
    char buffer[400];
    std::to_chars_result result;
    if constexpr (std::is_floating_point_v<T>) {
        // Plain decimals for the numbers of coordinates and cells; exponents only where they are much shorter.
        bool plain = value > -1e15 && value < 1e15 && (value == 0 || value >= 1e-5 || value <= -1e-5);
        result = plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                       : std::to_chars(buffer, buffer + sizeof buffer, value);
    } else
        result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

/// Reads a double after blanks and an optional '+'; stop is begin when no number starts there.
inline double ReadScanfDouble(const char* begin, const char* end, const char** stop) {
    const char* p = SkipBlanks(begin, end);
    if (p != end && *p == '+')
        ++p;
    const char* after = p;
    double value = ReadNumberText<double>(p, end, &after);
    *stop = after == p ? begin : after;
    return value;
}

} // namespace kel
