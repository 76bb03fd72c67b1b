#include "syntax/TextPosition.h"

#include "core/text/CodePage.h"
#include "core/text/Format.h"

#include <algorithm>
#include <string>

namespace kel {

namespace {

/// Characters above '\r' move one column each, and they are nearly all.
bool MovesOneColumn(char c) {
    return static_cast<unsigned char>(c) > '\r';
}

} // namespace

void text_position::AdvanceOverControls(const char* to, const char* end) {
    while (where < to) {
        const char* run = where; // a run of characters that move one column each is counted at once
        while (run < to && MovesOneColumn(*run))
            ++run;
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
    // A cut never splits a character: the line shown stays valid UTF-8.
    while (lineEnd > errorPos && lineEnd < textEnd && (static_cast<unsigned char>(*lineEnd) & 0xC0) == 0x80)
        --lineEnd;

    // The line is shown as letters: a script in another code page (Windows-1252, say) as such letters, so that the
    // message stays valid UTF-8. Tab stops and the caret count letters, not bytes, so that the caret stands under
    // the letter where the error is, also after letters beyond ASCII.
    const bool utf8 = IsValidUtf8(lineStart, lineEnd);
    std::string line;
    std::size_t letters = 0;
    std::size_t caretColumn = 0;
    for (const char* p = lineStart; p < lineEnd; ++p) {
        if (p == errorPos)
            caretColumn = letters;
        const auto byte = static_cast<unsigned char>(*p);
        if (byte == '\t') {
            const std::size_t blanks = c_TabWidth - letters % c_TabWidth;
            line.append(blanks, ' ');
            letters += blanks;
        } else if (!utf8) {
            AppendUtf8(line, Windows1252ToUnicode(byte));
            ++letters;
        } else {
            line.push_back(*p);
            if ((byte & 0xC0) != 0x80)
                ++letters;
        }
    }
    if (errorPos >= lineEnd)
        caretColumn = letters;
    if (line.empty())
        return {};
    return mySSPrintF("%.*s\n%*s^", int(line.size()), line.c_str(), int(caretColumn), "");
}

} // namespace kel
