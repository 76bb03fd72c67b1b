// The characters that markup text escapes, their entity names, and numeric character references.
#pragma once

#include "core/text/SharedStr.h"

#include <string>

namespace kel {

/// The entity table: "<" lt, ">" gt, "&" amp and the double quote quot. The writers escape with it and the
/// parser decodes with it; nothing is ever added.
namespace xml_entities {

/// The entity name of a byte, or null when the byte stands for itself.
const char* NameOf(char c);
/// The byte named by an entity, or 0 when the name is not in the table.
char ByteOf(CharPtrRange name);

} // namespace xml_entities

/// The length of the valid UTF-8 sequence of two to four bytes that starts at `p`, or 0 when there is none there
/// (a single byte, a stray continuation byte, an overlong form, a surrogate or a value above U+10FFFF).
unsigned Utf8SequenceLength(const char* p, const char* end);
/// The code point of a sequence that Utf8SequenceLength accepted.
char32_t DecodeUtf8(const char* p, unsigned length);
/// Appends the UTF-8 form of a code point; false, and nothing appended, for a surrogate, for 0 or above U+10FFFF.
bool AppendUtf8(std::string& text, char32_t code);

/// Decodes the reference "&name;" whose name (without '&' and ';') is given: a name of the entity table, "#" and
/// decimal digits, or "#x" and hexadecimal digits. `withApos` also accepts "apos". False, and nothing appended,
/// for any other name.
bool AppendReference(std::string& text, CharPtrRange name, bool withApos);

} // namespace kel
