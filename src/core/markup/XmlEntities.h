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

/// Decodes the reference "&name;" whose name (without '&' and ';') is given: a name of the entity table, "#" and
/// decimal digits, or "#x" and hexadecimal digits. `withApos` also accepts "apos". False, and nothing appended,
/// for any other name.
bool AppendReference(std::string& text, CharPtrRange name, bool withApos);

} // namespace kel
