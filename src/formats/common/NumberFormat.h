// Number text for the file formats: the shortest text that reads back to the same value, and the reading of a
// number as the C library's scanf accepts it (blanks and a '+' before it).
#pragma once

#include "core/text/NumberText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace kel {

/// The integer type in which the text of an integer for T is read: unsigned 64 bits for that type, whose upper half
/// a signed one cannot hold, else signed 64 bits.
template <typename T>
using WideInteger = std::conditional_t<std::is_same_v<T, std::uint64_t>, std::uint64_t, std::int64_t>;

/// Reads an integer for T in its WideInteger type; for unsigned 64 bits a negative number other than 0 gives the
/// largest value, which stands for a value that does not fit.
template <typename T>
WideInteger<T> ReadWideInteger(const char* begin, const char* end, const char** stop) {
    if constexpr (std::is_same_v<T, std::uint64_t>) {
        if (begin != end && *begin == '-') {
            const std::int64_t negative = ReadNumberText<std::int64_t>(begin, end, stop);
            return negative == 0 ? 0 : std::numeric_limits<std::uint64_t>::max();
        }
    }
    return ReadNumberText<WideInteger<T>>(begin, end, stop);
}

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

/// Reads a real at begin, also an infinity or a NaN: "inf", "infinity" or "nan" (with an optional "(...)" of letters,
/// digits and underscores) in any letter case after an optional sign, as the C library's scanf takes them and as
/// the shortest text of such a value is written. stop as for ReadNumberText.
inline double ReadRealText(const char* begin, const char* end, const char** stop) {
    const char* p = begin;
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+'))
        ++p;
    auto matches = [end](const char* at, std::string_view word) {
        if (std::size_t(end - at) < word.size())
            return false;
        for (char c : word)
            if ((*at++ | 0x20) != c)
                return false;
        return true;
    };
    if (matches(p, "inf")) {
        p += matches(p, "infinity") ? 8 : 3;
        if (stop)
            *stop = p;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (matches(p, "nan")) {
        p += 3;
        const char* close = p;
        if (close != end && *close == '(') {
            ++close;
            while (close != end && (std::isalnum(static_cast<unsigned char>(*close)) || *close == '_'))
                ++close;
            if (close != end && *close == ')')
                p = close + 1;
        }
        if (stop)
            *stop = p;
        return std::numeric_limits<double>::quiet_NaN();
    }
    return ReadNumberText<double>(begin, end, stop);
}

/// d as a value of the real type T: an infinity or a NaN stays one, where the range test of a conversion would make
/// it undefined.
template <typename T>
T KeepNonFinite(double d, T converted) {
    return std::isfinite(d) ? converted : static_cast<T>(d);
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
