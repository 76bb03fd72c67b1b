// Values written as text into any output buffer.
#pragma once

#include "core/streams/StreamBuff.h"
#include "core/text/TokenID.h"
#include "core/values/ValueTraits.h"

#include <optional>
#include <string_view>
#include <vector>

namespace kel {

class FormattedOutStream {
public:
    explicit FormattedOutStream(OutStreamBuff* out);
    void WriteBytes(const char* src, streamsize_t n) { m_Buff->WriteBytes(src, n); }
    void Write(std::string_view text) { WriteBytes(text.data(), text.size()); }
    OutStreamBuff& Buffer() const { return *m_Buff; }

private:
    OutStreamBuff* m_Buff;
};

FormattedOutStream& operator<<(FormattedOutStream& out, const char* text);
FormattedOutStream& operator<<(FormattedOutStream& out, char c);
FormattedOutStream& operator<<(FormattedOutStream& out, WeakStr s);
FormattedOutStream& operator<<(FormattedOutStream& out, CharPtrRange r);
/// The undefined token writes "null".
FormattedOutStream& operator<<(FormattedOutStream& out, TokenID t);
FormattedOutStream& operator<<(FormattedOutStream& out, Undefined);

/// Numbers: undefined writes "null"; Float32 as "%G", Float64 as "%.9G"; Bool as "True" or "False".
FormattedOutStream& operator<<(FormattedOutStream& out, UInt8 v);
FormattedOutStream& operator<<(FormattedOutStream& out, Int8 v);
FormattedOutStream& operator<<(FormattedOutStream& out, UInt16 v);
FormattedOutStream& operator<<(FormattedOutStream& out, Int16 v);
FormattedOutStream& operator<<(FormattedOutStream& out, UInt32 v);
FormattedOutStream& operator<<(FormattedOutStream& out, Int32 v);
FormattedOutStream& operator<<(FormattedOutStream& out, UInt64 v);
FormattedOutStream& operator<<(FormattedOutStream& out, Int64 v);
FormattedOutStream& operator<<(FormattedOutStream& out, Float32 v);
FormattedOutStream& operator<<(FormattedOutStream& out, Float64 v);
FormattedOutStream& operator<<(FormattedOutStream& out, Bool v);
FormattedOutStream& operator<<(FormattedOutStream& out, UInt2 v);
FormattedOutStream& operator<<(FormattedOutStream& out, UInt4 v);

/// Reads text one character at a time, counting lines, and cuts it into tokens. A byte 0xFF (what buffers
/// deliver past their end) stops the token and word readers. Each stream has its own token buffer: a token's
/// text stays valid until the next NextToken or NextWord on the same stream.
class FormattedInpStream {
public:
    enum class TokenType {
        Identifier = 1,   ///< a letter or '_', then letters, digits and '_'
        SingleQuoted = 2, ///< the text between the quotes; two quotes stand for one
        DoubleQuoted = 3, ///< the text between the quotes, escapes resolved
        Number = 4,       ///< as written: optional '-', digits, fraction, exponent
        End = 5,          ///< end of input (empty text), or the byte 0xFF as text
        Other = 7,        ///< any other single character
    };

    /// No buffer: at its end.
    FormattedInpStream() = default;
    explicit FormattedInpStream(InpStreamBuff* inp);
    FormattedInpStream(const FormattedInpStream&) = delete;
    FormattedInpStream& operator=(const FormattedInpStream&) = delete;

    /// Advances and answers the new current character; 0 at the end.
    char ReadChar();
    char CurrChar() const { return m_Curr; }
    bool AtEnd() const { return m_AtEnd; }
    UInt32 GetLineNr() const { return m_Line; }
    UInt32 GetColNr() const;
    InpStreamBuff* Buffer() const { return m_Buff; }
    void SkipBlanks();

    TokenType NextToken(CharPtrRange& token);
    /// A quoted text, or the characters up to a blank, ',', ';' or the end; the delimiter stays current.
    CharPtrRange NextWord();

    // A single-pass input iterator over characters.
    char operator*() const { return m_Curr; }
    FormattedInpStream& operator++() {
        Advance();
        return *this;
    }
    friend bool operator==(const FormattedInpStream& a, const FormattedInpStream& b) { return a.m_AtEnd == b.m_AtEnd; }

    void Advance();

private:
    /// Reads the token after any blanks and comments into the token buffer.
    TokenType ReadToken();
    /// Skips blanks and comments. Answers the token where the skip decides it: the end (a 0xFF byte as its
    /// text) or a '/' that opens no comment; else nothing, and the current character begins the token.
    std::optional<TokenType> SkipToToken();
    /// Skips a comment whose '/' is read: a block comment to its closing mark or the end, or a line comment to
    /// its line end.
    void SkipComment();
    /// Appends the current character to the token and advances.
    void TakeCurrent();
    void TakeDigits();
    void ReadNumber();
    void ReadIdentifier();
    bool ReadQuoted(char quote);
    CharPtrRange TokenText() const;

    InpStreamBuff* m_Buff = nullptr;
    char m_Curr = 0;
    UInt32 m_Line = 0;
    streamsize_t m_LineStart = 0;
    bool m_AtEnd = true;
    std::vector<char> m_Token;
};

/// Each character of the expected text must follow (after blanks); raises on a mismatch.
FormattedInpStream& operator>>(FormattedInpStream& inp, const char* expected);
/// The next token as a name: its number, registered when new; the end of the input gives the empty name, 0.
FormattedInpStream& operator>>(FormattedInpStream& inp, TokenID& token);

/// Raises "FormattedInpStream expected '<c>' but got '<found>'", the mismatch of every reader of literal text.
/// The end of the input is named as such and a zero byte is written \0, so that the message holds no zero byte
/// that would cut it (and the context appended to it) short; a byte that is no whole UTF-8 character is written as
/// its code, \xC3, so that the message is valid UTF-8.
[[noreturn]] void throwExpectedButGot(char expected, char found, bool atEnd);
/// The same for the text from at to end, whose first character is quoted whole.
[[noreturn]] void throwExpectedButGot(char expected, const char* at, const char* end);

/// The value types that formatted streams write and read, and that have text conversions of their own.
#define KEL_FORMATTED_VALUE_TYPES(X)                                                                                   \
    X(UInt32)                                                                                                          \
    X(Int32) X(UInt16) X(Int16) X(UInt8) X(Int8) X(UInt64) X(Int64) X(Float32) X(Float64) X(Bool) X(UInt2) X(UInt4)

/// Values from text. "null", and any text that does not make a valid value, read as the undefined value
/// (0 for the bit types, false for Bool). Reading a stream skips blanks and consumes what the number took.
// NOLINTBEGIN(bugprone-macro-parentheses): T names a type
#define KEL_FORMATTED_VALUE(T)                                                                                         \
    FormattedInpStream& operator>>(FormattedInpStream& inp, T& value);                                                 \
    void AssignValueFromCharPtr(T& value, const char* text);                                                           \
    void AssignValueFromCharPtrs(T& value, const char* begin, const char* end);                                        \
    /** The text and its terminating zero into buffer; false when they do not fit in size bytes. */                    \
    bool AsCharArray(T value, char* buffer, unsigned int size);
KEL_FORMATTED_VALUE_TYPES(KEL_FORMATTED_VALUE)
#undef KEL_FORMATTED_VALUE
// NOLINTEND(bugprone-macro-parentheses)

} // namespace kel
