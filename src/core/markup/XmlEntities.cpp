#include "core/markup/XmlEntities.h"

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

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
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
    return 0;
}

} // namespace xml_entities

unsigned Utf8SequenceLength(const char* p, const char* end) {
    auto lead = static_cast<unsigned char>(*p);
    unsigned length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || lead < 0xC2 || end - p < std::ptrdiff_t(length))
        return 0;
    for (unsigned i = 1; i != length; ++i)
        if (!IsContinuation(static_cast<unsigned char>(p[i])))
            return 0;
    char32_t code = DecodeUtf8(p, length);
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

char32_t DecodeUtf8(const char* p, unsigned length) {
    constexpr unsigned char leadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t code = static_cast<unsigned char>(p[0]) & leadMask[length];
    for (unsigned i = 1; i != length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(p[i]) & 0x3F);
    return code;
}

bool AppendUtf8(std::string& text, char32_t code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    auto put = [&](unsigned value) { text.push_back(static_cast<char>(value)); };
    if (code < 0x80)
        put(code);
    else if (code < 0x800) {
        put(0xC0 | (code >> 6));
        put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        put(0xE0 | (code >> 12));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    } else {
        put(0xF0 | (code >> 18));
        put(0x80 | ((code >> 12) & 0x3F));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    }
    return true;
}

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
    auto [end, error] = std::from_chars(digits, name.end(), code, base);
    if (digits == name.end() || error != std::errc() || end != name.end())
        return false;
    return AppendUtf8(text, code);
}

} // namespace kel
