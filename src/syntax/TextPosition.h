// Positions in a parsed text and their rendering in error messages.
#pragma once

#include "core/text/SharedStr.h"

#include <cstdint>

namespace kel {

/// Tab stops of the position count and of the rendered error line.
inline constexpr std::uint32_t c_TabWidth = 4;

/// A place in a text: the character and its line and column, both counted from 1.
struct text_position {
    const char* where = nullptr;
    std::uint32_t line = 1;
    std::uint32_t column = 1;

    /// Moves over the characters [where, to). A line feed starts a new line; a carriage return does too unless a
    /// line feed follows it (the pair counts once); a tab moves to the next tab stop; `end` bounds the look-ahead.
    void AdvanceTo(const char* to, const char* end) {
        // Most moves are over a few characters above '\r', which move one column each: counted at once.
        const char* run = where;
        while (run<to&& static_cast<unsigned char>(*run)> '\r')
            ++run;
        column += static_cast<std::uint32_t>(run - where);
        where = run;
        if (where < to)
            AdvanceOverControls(to, end);
    }

private:
    void AdvanceOverControls(const char* to, const char* end);
};

/// The line of the error position, tabs expanded, with a caret under the error position on a second line; the
/// line is cut 80 characters after the error position. Empty when the position is null or the line is empty.
SharedStr problemlocAsString(const char* textBegin, const char* textEnd, const char* errorPos);

} // namespace kel
