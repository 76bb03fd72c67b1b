#include "syntax/TextPosition.h"

#include "core/text/Format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace kel {

namespace {

/// Characters above '\r' move one column each, and they are nearly all.
bool MovesOneColumn(char c) {
    return static_cast<unsigned char>(c) > '\r';
}

/// The end of the run of characters from p that move one column each. Eight characters are tested at a time:
/// a byte below 14 in a word sets the top bit of its byte in (word - 14 x 0x01) & ~word, and no other byte does.
const char* EndOfPlainRun(const char* p, const char* to) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t tops = 0x8080808080808080ull;
    while (to - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if ((word - ('\r' + 1) * ones) & ~word & tops)
            break;
        p += 8;
    }
    while (p < to && MovesOneColumn(*p))
        ++p;
    return p;
}

} // namespace

void text_position::AdvanceTo(const char* to, const char* end) {
    while (where < to) {
        const char* run = EndOfPlainRun(where, to); // counted at once
        column += static_cast<std::uint32_t>(run - where);
        where = run;
        if (where == to)
            return;
        switch (*where) {
        case '\n':
            ++line;
            column = 1;
            break;
        case '\r':
            if (where + 1 == end || where[1] != '\n') {
                ++line;
                column = 1;
            }
            break;
        case '\t': column += c_TabWidth - (column - 1) % c_TabWidth; break;
        default: ++column;
        }
        ++where;
    }
}

namespace {

bool EndsLine(char c) {
    return c == '\0' || c == '\n' || c == '\r';
}

} // namespace

SharedStr problemlocAsString(const char* textBegin, const char* textEnd, const char* errorPos) {
    if (!errorPos)
        return {};
    const char* lineStart = errorPos;
    while (lineStart > textBegin && !EndsLine(lineStart[-1]))
        --lineStart;
    const char* limit = errorPos + std::min<std::ptrdiff_t>(80, textEnd - errorPos);
    const char* lineEnd = errorPos;
    while (lineEnd < limit && !EndsLine(*lineEnd))
        ++lineEnd;

    std::string line;
    std::size_t caretColumn = 0;
    for (const char* p = lineStart; p < lineEnd; ++p) {
        if (p == errorPos)
            caretColumn = line.size();
        if (*p == '\t')
            line.append(c_TabWidth - line.size() % c_TabWidth, ' ');
        else
            line.push_back(*p);
    }
    if (errorPos >= lineEnd)
        caretColumn = line.size();
    if (line.empty())
        return {};
    return mySSPrintF("%.*s\n%*s^", int(line.size()), line.c_str(), int(caretColumn), "");
}

} // namespace kel
