// Strings are bytes: data, scripts and file names are never converted. Only for display is a text taken as UTF-8
// when it is valid UTF-8, and as Windows-1252 otherwise.
#pragma once

#include "core/text/SharedStr.h"

#include <cstddef>
#include <string>

namespace kel {

/// The length (1 to 4) of the valid UTF-8 sequence at p, or 0 when none starts there: a stray continuation
/// byte, an overlong form, a surrogate, a code point above U+10FFFF or a sequence cut short by end.
std::size_t Utf8SequenceLength(const char* p, const char* end);
/// The code point of the valid sequence of the given length at p.
char32_t DecodeUtf8(const char* p, std::size_t length);
bool IsValidUtf8(const char* begin, const char* end);
void AppendUtf8(std::string& out, char32_t code);
/// The character at p, to be quoted in a message: its whole UTF-8 sequence when a valid one starts there, else the
/// byte's code as \xE9, so that a message that quotes one character of a text stays valid UTF-8.
std::string CharacterAt(const char* p, const char* end);
/// A single byte so quoted: itself when it is ASCII, else its code.
std::string CharacterAt(char byte);
/// The code point of a Windows-1252 byte.
char32_t Windows1252ToUnicode(unsigned char c);

/// The UTF-8 text to show for text: the text itself (shared) when it is valid UTF-8, else its bytes read as
/// Windows-1252.
SharedStr AsDisplayText(WeakStr text);

} // namespace kel
