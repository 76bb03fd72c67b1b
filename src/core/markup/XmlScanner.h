// Byte-wise reading of markup from an input buffer, with a few bytes of look-ahead and line counting.
#pragma once

#include "core/streams/StreamBuff.h"

#include <string>

namespace kel {

class XmlScanner {
public:
    /// Starts at line 1, with the line start at the buffer's present position. A null buffer is a precondition
    /// failure.
    explicit XmlScanner(InpStreamBuff* buffer);

    bool AtEnd() { return !Fill(0); }
    /// The current byte; 0 at the end.
    char Current() { return Peek(0); }
    /// The byte k places after the current one; 0 past the end.
    char Peek(unsigned k) { return Fill(k) ? m_Ahead[m_Head + k] : '\0'; }
    /// The next bytes are exactly `text`.
    bool LooksAt(const char* text);
    void Advance();
    void Advance(unsigned n) {
        while (n--)
            Advance();
    }
    void SkipBlanks();

    /// Skips blanks, then each byte of `expected` must follow in turn; raises a mismatch error otherwise.
    void Expect(const char* expected);
    /// Raises "expected '<c>' but got ..." for the current byte.
    [[noreturn]] void ThrowExpected(char expected);

    /// The blank-separated word of the older markup form: a double-quoted text with backslash escapes, a
    /// single-quoted text in which two quotes stand for one, or the bytes up to a blank, ',' or ';'.
    std::string NextWord();

    unsigned GetLineNr() const { return m_LineNr; }
    /// The position just after the last line end read; a column is GetPos() minus this.
    streamsize_t GetLineStart() const { return m_LineStart; }
    /// The position of the current byte in the buffer.
    streamsize_t GetPos() const { return m_Pos; }

    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

private:
    /// Makes the byte k places ahead available; false when the input ends before it.
    bool Fill(unsigned k);

    InpStreamBuff* m_Buff;
    std::string m_Ahead; ///< bytes read from the buffer and not yet consumed, from m_Head on
    std::size_t m_Head = 0;
    streamsize_t m_Pos;
    streamsize_t m_LineStart;
    unsigned m_LineNr = 1;
};

} // namespace kel
