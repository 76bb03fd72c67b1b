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
    // A script in another code page (Windows-1252, say) is shown as such letters, so that the message stays valid
    // UTF-8; the caret is placed by the bytes of the text shown, as for every line.
    if (!IsValidUtf8(line.data(), line.data() + line.size())) {
        std::string shown;
        std::size_t shownCaret = 0;
        for (std::size_t i = 0; i != line.size(); ++i) {
            if (i == caretColumn)
                shownCaret = shown.size();
            AppendUtf8(shown, Windows1252ToUnicode(static_cast<unsigned char>(line[i])));
        }
        caretColumn = caretColumn >= line.size() ? shown.size() : shownCaret;
        line = std::move(shown);
    }
    return mySSPrintF("%.*s\n%*s^", int(line.size()), line.c_str(), int(caretColumn), "");
}

} // namespace kel
