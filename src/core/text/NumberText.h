// The one conversion between numbers and their text, independent of the process locale.
//
// Writing gives the texts of the C formats "%u" and "%d" for integers, "%G" for Float32 and "%.9G" for Float64,
// and "null" for the undefined value of the type. Reading accepts what those formats write: unsigned types an
// unsigned decimal, signed types an optionally signed decimal ('+' or '-'), floating types an optionally signed
// decimal with an optional fraction and exponent ("inf" and "nan" are not numbers). UInt8, UInt16, Int8 and Int16
// are read at 32 bits and then tested against their range, Float32 is read as Float64 and tested against
// +/-3.4028235E+38. Text that does not start a number, a number that overflows and one out of range all read as
// the undefined value of the type. Neither function skips blanks; SkipBlanks does.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kel {

/// Enough room for the text of every number type.
inline constexpr std::size_t c_MaxNumberTextSize = 32;

/// Writes the text of value into [buffer, buffer + size) without a terminating zero and answers its length;
/// answers 0, and leaves the buffer's contents of no use, when the text does not fit.
template <typename T>
std::size_t WriteNumberText(char* buffer, std::size_t size, T value);

/// Reads a number at begin. stop, when given, receives the position after the characters that make the number
/// (also after the digits of one that overflows), or begin when no number starts there.
template <typename T>
T ReadNumberText(const char* begin, const char* end, const char** stop = nullptr);

/// The first position in [begin, end) that holds no blank (space, tab, line feed, vertical tab, form feed, CR).
const char* SkipBlanks(const char* begin, const char* end);

#define KEL_NUMBER_TEXT_TYPES(X)                                                                                       \
    X(std::uint8_t)                                                                                                    \
    X(std::int8_t)                                                                                                     \
    X(std::uint16_t)                                                                                                   \
    X(std::int16_t) X(std::uint32_t) X(std::int32_t) X(std::uint64_t) X(std::int64_t) X(float) X(double)

#define KEL_DECLARE_NUMBER_TEXT(T)                                                                                     \
    extern template std::size_t WriteNumberText<T>(char*, std::size_t, T);                                             \
    extern template T ReadNumberText<T>(const char*, const char*, const char**);
KEL_NUMBER_TEXT_TYPES(KEL_DECLARE_NUMBER_TEXT)
#undef KEL_DECLARE_NUMBER_TEXT

} // namespace kel
