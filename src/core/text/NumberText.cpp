/*
 * Converts numbers to text and back with std::to_chars and std::from_chars, which ignore the
 * locale. The writing side formats into a local array first and then copies the whole text to the
 * caller's buffer, or nothing. The reading side reports a failure through the undefined value and,
 * separately, tells through stop how far the number's characters reach. The two public templates
 * pick a helper for their type at compile time, and no state is kept between calls.
 */
#include "core/text/NumberText.h"

#include "core/values/ValueTraits.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <type_traits>

namespace kel {

namespace {

constexpr char c_Null[] = "null";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A text of exactly size characters still fits, because no terminating zero is added; one
// character more copies nothing and gives 0.
std::size_t CopyText(char* buffer, std::size_t size, const char* text, std::size_t n) {
    if (n > size)
        return 0;
    std::memcpy(buffer, text, n);
    return n;
}

/// "%G" and "%.9G" differ from the shortest general form of to_chars only in the case of 'E', "INF" and "NAN".
std::size_t WriteFloat(char* buffer, std::size_t size, double value, int precision) {
    char text[c_MaxNumberTextSize];
    auto [end, error] = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, precision);
    if (error != std::errc())
        return 0;
    // to_chars writes lower case: 1234567 at precision 6 comes out as 1.23457e+06 and becomes
    // 1.23457E+06 here.
    for (char* p = text; p != end; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p -= 'a' - 'A';
    return CopyText(buffer, size, text, end - text);
}

/// Reads an integer of type Wide; its range check against T comes after the read, before any narrowing.
template <typename T, typename Wide>
T ReadInteger(const char* begin, const char* end, const char** stop) {
    constexpr T undefined = value_traits<T>::undefined();
    const char* p = begin;
    if constexpr (std::is_signed_v<T>) {
        // from_chars takes no '+', so it is skipped here, but only before a digit; otherwise "+-5"
        // would read as -5.
        if (p != end && *p == '+' && p + 1 != end && IsDigit(p[1]))
            ++p;
        else if (p != end && *p == '-' && !(p + 1 != end && IsDigit(p[1])))
            p = end; // a lone '-' starts no number
    }
    Wide wide = 0;
    auto [after, error] =
        p == end ? std::from_chars_result{begin, std::errc::invalid_argument} : std::from_chars(p, end, wide, 10);
    if (error == std::errc::invalid_argument)
        after = begin;
    // Set before the error and range tests, so "300," read as UInt8 leaves stop at the comma
    // although the result is undefined.
    if (stop)
        *stop = after;
    if (error != std::errc())
        return undefined;
    if (wide < Wide(std::numeric_limits<T>::lowest()) || wide > Wide(std::numeric_limits<T>::max()))
        return undefined;
    return static_cast<T>(wide);
}

template <typename T>
T ReadFloat(const char* begin, const char* end, const char** stop) {
    constexpr T undefined = value_traits<T>::undefined();
    const char* p = begin;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (stop)
        *stop = begin;
    // With one sign already taken off, this test keeps out a second sign and also the "inf" and
    // "nan" that from_chars would accept; ".5" passes.
    if (p == end || !(IsDigit(*p) || *p == '.'))
        return undefined;
    double value = 0;
    auto [after, error] = std::from_chars(p, end, value, std::chars_format::general);
    if (error == std::errc::invalid_argument)
        return undefined;
    if (stop)
        *stop = after;
    if (error != std::errc())
        return undefined;
    if (negative)
        value = -value;
    if constexpr (std::is_same_v<T, float>) {
        // The limit is the largest Float32 as its text is known, so that this text and the nine-digit form of the
        // largest Float32 both read as that value (they lie a little above it and round down to it).
        constexpr double c_Float32Limit = 3.4028235e38;
        // Tested while the value is still a double: 3.5e38 ends here, where the cast could turn it
        // into infinity.
        if (!(value >= -c_Float32Limit && value <= c_Float32Limit))
            return undefined;
    }
    return static_cast<T>(value);
}

} // namespace

template <typename T>
std::size_t WriteNumberText(char* buffer, std::size_t size, T value) {
    if (!value_traits<T>::IsDefined(value))
        return CopyText(buffer, size, c_Null, sizeof(c_Null) - 1);
    if constexpr (std::is_same_v<T, float>)
        return WriteFloat(buffer, size, value, 6);
    else if constexpr (std::is_same_v<T, double>)
        return WriteFloat(buffer, size, value, 9);
    else {
        // The longest integer text, -9223372036854775808, has 20 characters, so it fits and the
        // error code needs no test. The 8-bit types are written as numbers too, 65 as "65" and not
        // as 'A'.
        char text[c_MaxNumberTextSize];
        auto result = std::to_chars(text, text + sizeof(text), value);
        return CopyText(buffer, size, text, result.ptr - text);
    }
}

template <typename T>
T ReadNumberText(const char* begin, const char* end, const char** stop) {
    if constexpr (std::is_floating_point_v<T>)
        return ReadFloat<T>(begin, end, stop);
    else if constexpr (sizeof(T) == 8)
        return ReadInteger<T, T>(begin, end, stop);
    else if constexpr (std::is_signed_v<T>)
        return ReadInteger<T, std::int32_t>(begin, end, stop);
    else
        return ReadInteger<T, std::uint32_t>(begin, end, stop);
}

const char* SkipBlanks(const char* begin, const char* end) {
    while (begin != end && (*begin == ' ' || (*begin >= '\t' && *begin <= '\r')))
        ++begin;
    return begin;
}

// The template bodies are visible in this source only, so a type has to be in the header's list to
// be linkable elsewhere.
#define KEL_DEFINE_NUMBER_TEXT(T)                                                                                      \
    template std::size_t WriteNumberText<T>(char*, std::size_t, T);                                                    \
    template T ReadNumberText<T>(const char*, const char*, const char**);
KEL_NUMBER_TEXT_TYPES(KEL_DEFINE_NUMBER_TEXT)
#undef KEL_DEFINE_NUMBER_TEXT

} // namespace kel
