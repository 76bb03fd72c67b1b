// How a cast reads a number or a bit value out of a text. Leading blanks are skipped and whatever follows the
// number is ignored: '7 kg' is 7 and '3,5' is 3. Unsigned types take no sign ('+5' is no number), signed types an
// optional '+' or '-', floating types an optional fraction and exponent; an 'e' without exponent digits makes the
// whole text no number ('1e'). No number, or one that the type cannot hold, gives the type's undefined value, and
// 0 for UInt2 and UInt4. Bool is true exactly when the first character is 'T' or 't'. Nothing here depends on the
// process locale.
#pragma once

#include "core/text/NumberText.h"
#include "core/values/ValueTraits.h"

namespace kel {

template <typename T>
T ReadCastValue(const char* begin, const char* end) {
    if constexpr (std::is_same_v<T, Bool>) {
        return Bool(UInt8(begin != end && (*begin == 'T' || *begin == 't')));
    } else if constexpr (std::is_same_v<T, UInt2> || std::is_same_v<T, UInt4>) {
        const UInt32 v = ReadNumberText<UInt32>(SkipBlanks(begin, end), end);
        return T(UInt8(v <= T::mask ? v : 0));
    } else if constexpr (std::is_floating_point_v<T>) {
        const char* stop = nullptr;
        const T v = ReadNumberText<T>(SkipBlanks(begin, end), end, &stop);
        // The reader stops before an exponent that has no digits; such a text is no number at all.
        const bool badExponent = stop != end && (*stop == 'e' || *stop == 'E');
        return badExponent ? UNDEFINED_VALUE<T>() : v;
    } else {
        return ReadNumberText<T>(SkipBlanks(begin, end), end);
    }
}

} // namespace kel
