// Keys of INI files: "[section]" lines and "key=value" lines, sections and keys matched without regard to case.
// Blanks around keys and values and one pair of quotes around a value are trimmed; lines that begin with ';' are
// comments. Writing keeps every other line as it was and replaces the file as a whole by a rename.
#pragma once

#include "core/text/SharedStr.h"

#include <string>

namespace kel {

/// The value of the key, or the undefined string when the file or the key is missing.
SharedStr GetConfigKey(WeakStr file, const char* section, const char* key);
/// The integer value of the key (decimal, or hexadecimal after "0x"); defaultValue when the file or the key is
/// missing or the value is no number.
int GetConfigKeyValue(WeakStr file, const char* section, const char* key, int defaultValue);
/// The value, in a buffer of the calling thread that is valid until its next call; the very defaultValue pointer
/// when the file does not exist, and a copy of defaultValue when the key is missing.
const char* GetConfigKeyString(WeakStr file, const char* section, const char* key, const char* defaultValue);
/// Creates the file's missing folders and writes the key; raises when the file cannot be written.
void SetConfigKeyString(WeakStr file, const char* section, const char* key, const char* value);

/// Replaces the file by the text as a whole, as a key write does: under the working name of this process beside it,
/// then by a rename, in turn with the key writes; raises when the file cannot be written.
void ReplaceTextFile(WeakStr file, const std::string& text);

/// The bytes of a text file as text mode reads them: CR LF becomes LF and a byte 0x1A ends the text. Answers
/// false, with errno set, when the file cannot be read.
bool ReadTextFile(WeakStr file, std::string& text);

} // namespace kel
