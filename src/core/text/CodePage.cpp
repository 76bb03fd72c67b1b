/*
 * Checks, decodes and encodes UTF-8, and chooses how a byte text is read for display.
 * Utf8SequenceLength is the gate: IsValidUtf8 steps through a text by its answers, and CharacterAt
 * uses it to choose between the bytes themselves and an escape. AsDisplayText keeps a valid text
 * and otherwise sends its bytes through Windows1252ToUnicode and AppendUtf8. The only shared data
 * is a constant table.
 */
#include "core/text/CodePage.h"

namespace kel {

namespace {

// 0x80 - 0x9F; the five bytes that the code page leaves free stand for the control codes of the same value
constexpr char16_t c_Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

} // namespace

std::size_t Utf8SequenceLength(const char* p, const char* end) {
    if (p == end)
        return 0;
    auto c = static_cast<unsigned char>(*p);
    if (c < 0x80)
        return 1;
    std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    // The room is tested before a further byte is read: E2 82 at the end of a text needs three
    // bytes, has two and gives 0.
    if (!length || c > 0xF4 || std::size_t(end - p) < length)
        return 0;
    for (std::size_t i = 1; i != length; ++i)
        if (!IsContinuation(static_cast<unsigned char>(p[i])))
            return 0;
    char32_t code = DecodeUtf8(p, length);
    // Indexed by length, the smallest code point that needs so many bytes: C0 80 decodes to 0,
    // below 0x80, and is refused as overlong.
    constexpr char32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < lowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// Checks nothing: the bytes must be there and a length other than 1 to 3 is read as 4. E2 82 AC
// gives 0x2000 | 0x80 | 0x2C = 0x20AC.
char32_t DecodeUtf8(const char* p, std::size_t length) {
    auto byte = [p](std::size_t i) { return char32_t(static_cast<unsigned char>(p[i])); };
    switch (length) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
}

bool IsValidUtf8(const char* begin, const char* end) {
    while (begin != end) {
        std::size_t length = Utf8SequenceLength(begin, end);
        if (!length)
            return false;
        begin += length;
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80)
        out += char(code);
    else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

char32_t Windows1252ToUnicode(unsigned char c) {
    return c >= 0x80 && c < 0xA0 ? c_Windows1252High[c - 0x80] : char32_t(c);
}

std::string CharacterAt(const char* p, const char* end) {
    if (p == end)
        return {};
    if (std::size_t length = Utf8SequenceLength(p, end))
        return std::string(p, length);
    constexpr char digits[] = "0123456789ABCDEF";
    auto c = static_cast<unsigned char>(*p);
    return {'\\', 'x', digits[c >> 4], digits[c & 0xF]};
}

std::string CharacterAt(char byte) {
    // The range ends after this byte, so a lead byte such as 0xC3 lacks its continuation and comes
    // out as \xC3.
    return CharacterAt(&byte, &byte + 1);
}

SharedStr AsDisplayText(WeakStr text) {
    if (IsValidUtf8(text.begin(), text.end()))
        return SharedStr(text);
    std::string out;
    // An estimate only: most high bytes become two, but 0x80 becomes 0x20AC, which takes three.
    out.reserve(std::size_t(text.ssize()) * 2);
    for (char c : text.view())
        AppendUtf8(out, Windows1252ToUnicode(static_cast<unsigned char>(c)));
    return SharedStr(std::string_view(out));
}

} // namespace kel
