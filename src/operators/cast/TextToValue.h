// How a cast reads a number or a bit value out of a text. Leading blanks are skipped and whatever follows the
// number is ignored: '7 kg' is 7 and '3,5' is 3. Unsigned types take no sign ('+5' is no number), signed types an
// optional '+' or '-', floating types an optional fraction and exponent; an 'e' without exponent digits makes the
// whole text no number ('1e'). No number, or one that the type cannot hold, gives the type's undefined value, and
// 0 for UInt2 and UInt4. A float too large for a double reads as an infinity and one too small as zero, as the
// double arithmetic of its digits gives them (Float32 then takes an infinity as out of its range). Bool is true
// exactly when the first character is 'T' or 't'. Nothing here depends on the process locale.
#pragma once

#include "core/text/NumberText.h"
#include "core/values/ValueTraits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kel {

/// For the text [begin, end) of a signed decimal number that a double cannot hold: its value in double arithmetic,
/// an infinity when it is too large and a zero when it is too small, with its sign. Answers false, and leaves value
/// alone, when a double holds the number.
bool ReadBeyondDoubleRange(const char* begin, const char* end, double& value);

constexpr bool IsExponentMark(char c) {
    return c == 'e' || c == 'E';
}

template <typename T>
T ReadCastValue(const char* begin, const char* end) {
    if constexpr (std::is_same_v<T, Bool>) {
        return Bool(UInt8(begin != end && (*begin == 'T' || *begin == 't')));
    } else if constexpr (std::is_same_v<T, UInt2> || std::is_same_v<T, UInt4>) {
        const UInt32 v = ReadNumberText<UInt32>(SkipBlanks(begin, end), end);
        return T(UInt8(v <= T::mask ? v : 0));
    } else if constexpr (std::is_floating_point_v<T>) {
        const char* start = SkipBlanks(begin, end);
        const char* stop = nullptr;
        const T v = ReadNumberText<T>(start, end, &stop);
        // The reader stops before an exponent that has no digits; such a text is no number at all. An 'e' after
        // the digits of an exponent that was read is only a character after the number ('1e3e' is 1000).
        if (stop != end && IsExponentMark(*stop) && std::none_of(start, stop, IsExponentMark))
            return UNDEFINED_VALUE<T>();
        double beyond = 0;
        if (v != UNDEFINED_VALUE<T>() || !ReadBeyondDoubleRange(start, stop, beyond))
            return v;
        if constexpr (std::is_same_v<T, Float32>)
            if (std::abs(beyond) > double(std::numeric_limits<Float32>::max()))
                return UNDEFINED_VALUE<T>();
        return T(beyond);
    } else {
        return ReadNumberText<T>(SkipBlanks(begin, end), end);
    }
}

} // namespace kel
