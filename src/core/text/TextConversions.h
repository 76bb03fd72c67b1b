// Conversions of text to numbers and of numbers and colours to text, case conversion, and the guards for values
// that have no numeric meaning.
#pragma once

#include "core/text/Quotes.h"
#include "core/text/SharedStr.h"
#include "core/text/TokenID.h"

#include <cstdint>
#include <typeinfo>

namespace kel {

struct Void;

/// value in lower-case hexadecimal without leading zeros: 0 gives "0", 255 gives "ff".
SharedStr AsHexStr(unsigned value);
/// "rgb(%d,%d,%d)" of the red (bits 0-7), green (8-15) and blue (16-23) parts; bits 24-31 are ignored.
SharedStr AsRgbStr(unsigned colour);

/// [begin, end) with a-z turned into A-Z (UpperCase) or A-Z into a-z (LowerCase); other bytes stay.
SharedStr UpperCase(const char* begin, const char* end);
SharedStr LowerCase(const char* begin, const char* end);

std::size_t StrLen(const char* text);

/// The number at the start of the text after blanks, as a text stream reads a Float64: a word that begins with
/// 'n' (as "null") and text that starts no number give -9999; what follows the number is ignored.
double AsFloat64(const char* text);
double AsFloat64(CharPtrRange text);
/// The undefined string gives -9999.
double AsFloat64(WeakStr text);
/// The undefined token reads as the empty text.
double AsFloat64(TokenID token);
/// A void value has no number: raises the Illegal Abstract error.
[[noreturn]] double AsFloat64(const Void&);

/// Floating-point ranges have no element count: raise the Illegal Abstract error.
[[noreturn]] std::uint32_t Cardinality(float);
[[noreturn]] std::uint32_t Cardinality(double);

/// Coordinate transformations raise this when a scale factor of either axis is zero.
[[noreturn]] void IllegalSingularity();

/// The readable name of a run-time type.
SharedStr GetName(const std::type_info& type);
/// Orders run-time type records for maps keyed by type.
struct TypeInfoOrdering {
    bool operator()(const std::type_info* a, const std::type_info* b) const { return a->before(*b); }
};

template <CharElement E>
void AsHex(E& element, unsigned value) {
    SharedStr text = AsHexStr(value);
    element.assign(text.begin(), text.end());
}
template <CharElement E>
void UpperCase(E& element, const char* begin, const char* end) {
    SharedStr text = UpperCase(begin, end);
    element.assign(text.begin(), text.end());
}
template <CharElement E>
void LowerCase(E& element, const char* begin, const char* end) {
    SharedStr text = LowerCase(begin, end);
    element.assign(text.begin(), text.end());
}

} // namespace kel
