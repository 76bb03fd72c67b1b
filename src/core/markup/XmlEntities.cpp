/*
 * Maps between bytes and the names of XML entities by one small table, and resolves the name of a
 * reference into text. AppendReference tries the table, then "apos" if the caller allows it, then
 * a decimal or hexadecimal number; on false the text is left as it was.
 */
#include "core/markup/XmlEntities.h"

#include "core/text/CodePage.h"

#include <charconv>
#include <cstring>

namespace kel {

namespace {

struct Entity {
    char byte;
    const char* name;
};

constexpr Entity c_Entities[] = {{'<', "lt"}, {'>', "gt"}, {'&', "amp"}, {'"', "quot"}};

bool Is(CharPtrRange name, const char* text) {
    return name.size() == std::strlen(text) && std::memcmp(name.begin(), text, name.size()) == 0;
}

} // namespace

namespace xml_entities {

const char* NameOf(char c) {
    for (const Entity& e : c_Entities)
        if (e.byte == c)
            return e.name;
    return nullptr;
}

char ByteOf(CharPtrRange name) {
    for (const Entity& e : c_Entities)
        if (Is(name, e.name))
            return e.byte;
    // Zero can mean "not found" because no entry of the table has that byte.
    return 0;
}

} // namespace xml_entities

bool AppendReference(std::string& text, CharPtrRange name, bool withApos) {
    if (char byte = xml_entities::ByteOf(name)) {
        text.push_back(byte);
        return true;
    }
    if (withApos && Is(name, "apos")) {
        text.push_back('\'');
        return true;
    }
    if (name.size() < 2 || name.begin()[0] != '#')
        return false;
    const char* digits = name.begin() + 1;
    int base = 10;
    if (*digits == 'x' || *digits == 'X') {
        ++digits;
        base = 16;
    }
    std::uint32_t code = 0;
    // The number must fill the rest of the name: "#x41" gives 65 and appends "A", while "#",
    // "#12z" and a value beyond 32 bits are refused.
    auto [end, error] = std::from_chars(digits, name.end(), code, base);
    if (digits == name.end() || error != std::errc() || end != name.end())
        return false;
    // Zero, the surrogates and numbers above the Unicode range are not characters that a reference
    // may name.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    AppendUtf8(text, code);
    return true;
}

} // namespace kel
