/*
 * Writes values as text to an output buffer and reads them back through a scanner that looks one
 * character ahead. The constructor reads the first character into m_Curr; after that Advance is
 * the one place that moves on, and it keeps the line count and the end flag right. Tokens and
 * words are collected in m_Token, and the ranges handed out point into it. Numbers read with
 * operator>> take another path: ScanNumber collects just the characters that fit the value's type,
 * and FromNumberText converts them. The macro at the end gives each listed value type its
 * operators and text conversions.
 */
#include "core/streams/FormattedStream.h"

#include "core/errors/KelException.h"
#include "core/text/CodePage.h"
#include "core/text/NumberText.h"
#include "core/values/ValueText.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kel {

namespace {

// ---- Character classes of the C locale, whatever locale the process runs in.

bool IsBlank(char c) {
    // The range from tab to CR also takes in LF, vertical tab and form feed.
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsFiller(char c) {
    // Where char is signed this byte is -1 and would not equal 0xFF without the cast.
    return static_cast<unsigned char>(c) == 0xFF;
}

// ---- Which number texts a value type reads, and what it makes of them.

enum class NumberKind { Unsigned, Signed, Real };

template <typename T>
constexpr NumberKind KindOf() {
    if constexpr (std::is_floating_point_v<T>)
        return NumberKind::Real;
    else if constexpr (std::is_signed_v<T>)
        return NumberKind::Signed;
    else
        return NumberKind::Unsigned;
}

/// Feeds the characters of the longest number of the kind that starts at the source's current character.
/// `Source` offers Curr(), Next() and Done().
template <typename Source>
std::string ScanNumber(Source& source, NumberKind kind) {
    // Characters taken cannot be put back, so each one is accepted on sight of itself alone. An
    // integer kind stops at the point: "12.5" gives "12" and leaves ".5" in the source.
    std::string text;
    auto take = [&] {
        text.push_back(source.Curr());
        source.Next();
    };
    auto digits = [&] {
        bool any = false;
        while (!source.Done() && IsDigit(source.Curr())) {
            take();
            any = true;
        }
        return any;
    };
    // For an unsigned kind the sign is not taken: "-5" gives an empty text and the source still
    // stands at '-'.
    if (kind != NumberKind::Unsigned && !source.Done() && (source.Curr() == '-' || source.Curr() == '+'))
        take();
    bool mantissa = digits();
    if (kind != NumberKind::Real)
        return text;
    if (!source.Done() && source.Curr() == '.') {
        take();
        // digits() has to come first in this expression. With mantissa in front, the digits after
        // the point in "12.5" would be skipped by the short circuit and stay in the source.
        mantissa = digits() || mantissa;
    }
    // An exponent letter counts only after at least one digit, so ".e3" stops before the 'e'.
    // After a digit it is taken even if no exponent digits follow: "1em" gives "1e" and leaves
    // "m".
    if (mantissa && !source.Done() && (source.Curr() == 'e' || source.Curr() == 'E')) {
        take();
        if (!source.Done() && (source.Curr() == '-' || source.Curr() == '+'))
            take();
        digits();
    }
    return text;
}

// Refers to the stream itself, so that whatever ScanNumber takes is consumed from the stream.
struct StreamSource {
    FormattedInpStream& inp;
    char Curr() const { return inp.CurrChar(); }
    void Next() { inp.Advance(); }
    bool Done() const { return inp.AtEnd(); }
};

/// The bit values read as unsigned numbers.
template <typename T>
constexpr NumberKind KindOfValue() {
    if constexpr (std::is_class_v<T>)
        return NumberKind::Unsigned;
    else
        return KindOf<T>();
}

/// The value of the number text that a stream reader collected: the type's undefined value (0 for the bit types)
/// when it makes no number or one out of range.
template <typename T>
T FromNumberText(std::string_view text) {
    const char* end = text.data() + text.size();
    if constexpr (std::is_class_v<T>) {
        // Read in a wider type first, so that a number too large for the bits is noticed instead
        // of being cut to its low bits: with a mask of 3, "3" gives 3 and "4" gives 0.
        UInt32 v = ReadNumberText<UInt32>(text.data(), end);
        return IsDefined(v) && v <= T::mask ? T(UInt8(v)) : T(0);
    } else
        return ReadNumberText<T>(text.data(), end);
}

/// The text of a value; answers its length. buffer holds at least c_MaxNumberTextSize characters.
template <typename T>
std::size_t FormatValue(T v, char* buffer) {
    if constexpr (std::is_same_v<T, Bool>) {
        const char* text = v ? "True" : "False";
        std::size_t n = std::strlen(text);
        std::memcpy(buffer, text, n); // NOLINT(bugprone-not-null-terminated-result): the length is the answer
        return n;
    } else if constexpr (std::is_class_v<T>)
        return WriteNumberText<UInt32>(buffer, c_MaxNumberTextSize, UInt8(v));
    else
        return WriteNumberText(buffer, c_MaxNumberTextSize, v);
}

template <typename T>
FormattedOutStream& WriteValue(FormattedOutStream& out, T v) {
    char buffer[c_MaxNumberTextSize];
    out.WriteBytes(buffer, FormatValue(v, buffer));
    return out;
}

template <typename T>
FormattedInpStream& ReadValue(FormattedInpStream& inp, T& value) {
    inp.SkipBlanks();
    if constexpr (std::is_same_v<T, Bool>) {
        CharPtrRange token;
        inp.NextToken(token);
        // Any token that does not start with 'T' gives false without an error, and so does the end
        // of the input.
        value = Bool(!token.empty() && *token.begin() == 'T'); // a stream token needs a capital T
        return inp;
    } else {
        // No number text starts with 'n', so this one character decides. Only the part that
        // matches "null" is consumed: "nx" also gives the undefined value and leaves "x" in the
        // stream.
        if (!inp.AtEnd() && inp.CurrChar() == 'n') {
            for (const char* rest = "null"; *rest && !inp.AtEnd() && inp.CurrChar() == *rest; ++rest)
                inp.Advance();
            value = UNDEFINED_VALUE<T>();
            return inp;
        }
        StreamSource source{inp};
        // Text that starts no number, such as "abc", gives an empty number text and leaves the
        // stream where it is, so a caller that reads in a loop has to move past it by other means.
        value = FromNumberText<T>(ScanNumber(source, KindOfValue<T>()));
        return inp;
    }
}

// Answers whether the whole text and its closing null fitted. The number 1234 in a buffer of 3
// gives "12" with a null, and false.
template <typename T>
bool CopyAsChars(T value, char* buffer, unsigned int size) {
    if (!IsDefined(value)) {
        std::memcpy(buffer, "null", std::min(size, 5u));
        return size >= 5;
    }
    char text[c_MaxNumberTextSize];
    std::size_t n = FormatValue(value, text);
    if (n + 1 <= size) {
        std::memcpy(buffer, text, n);
        buffer[n] = 0;
        return true;
    }
    // size is unsigned, so without this test a size of 0 would make size - 1 a huge count.
    if (size > 0) {
        std::memcpy(buffer, text, size - 1);
        buffer[size - 1] = 0;
    }
    return false;
}

} // namespace

FormattedOutStream::FormattedOutStream(OutStreamBuff* out) : m_Buff(out) {
    KEL_PRECONDITION(out);
}

FormattedOutStream& operator<<(FormattedOutStream& out, const char* text) {
    out.WriteBytes(text, std::strlen(text));
    return out;
}
FormattedOutStream& operator<<(FormattedOutStream& out, char c) {
    out.WriteBytes(&c, 1);
    return out;
}
FormattedOutStream& operator<<(FormattedOutStream& out, WeakStr s) {
    out.WriteBytes(s.begin(), s.ssize());
    return out;
}
FormattedOutStream& operator<<(FormattedOutStream& out, CharPtrRange r) {
    out.WriteBytes(r.begin(), r.size());
    return out;
}
FormattedOutStream& operator<<(FormattedOutStream& out, TokenID t) {
    if (!t.IsDefined())
        return out << Undefined{};
    // The name goes out without quotes, so "a b" reads back through operator>> as the token "a"
    // alone.
    return out << t.GetStr();
}
FormattedOutStream& operator<<(FormattedOutStream& out, Undefined) {
    return out << "null";
}

// ---- The input stream.

FormattedInpStream::FormattedInpStream(InpStreamBuff* inp) : m_Buff(inp), m_Line(1) {
    KEL_PRECONDITION(inp);
    // Taken before the first character is read. As the buffer stands one past m_Curr, GetColNr
    // gives 1 for the first character of a line.
    m_LineStart = inp->CurrPos();
    if (inp->AtEnd())
        return;
    m_AtEnd = false;
    inp->ReadBytes(&m_Curr, 1);
}

void FormattedInpStream::Advance() {
    if (m_AtEnd)
        return;
    // A line is counted when its '\n' is left, not when it is reached, so the '\n' still belongs
    // to the line it ends.
    if (m_Curr == '\n') {
        ++m_Line;
        m_LineStart = m_Buff->CurrPos();
    }
    if (m_Buff->AtEnd()) {
        // A null byte in the input looks the same in m_Curr as the end does; m_AtEnd tells them
        // apart.
        m_Curr = 0;
        m_AtEnd = true;
        return;
    }
    m_Buff->ReadBytes(&m_Curr, 1);
}

// Moves on first and answers the new current character: at the start of "abc" the first call gives
// 'b'.
char FormattedInpStream::ReadChar() {
    Advance();
    return m_Curr;
}

UInt32 FormattedInpStream::GetColNr() const {
    return m_Buff ? UInt32(m_Buff->CurrPos() - m_LineStart) : 0;
}

void FormattedInpStream::SkipBlanks() {
    while (!m_AtEnd && IsBlank(m_Curr))
        Advance();
}

// The range points into m_Token and holds until the next token or word is read, so a caller that
// needs the text longer has to copy it.
CharPtrRange FormattedInpStream::TokenText() const {
    if (m_Token.empty())
        return {};
    return {m_Token.data(), m_Token.data() + m_Token.size()};
}

// Reads a quoted text from its opening quote into the token buffer; false, with the byte 0xFF as the text,
// when the filler that buffers deliver past their end breaks it off.
bool FormattedInpStream::ReadQuoted(char quote) {
    auto fail = [this] {
        m_Token.assign(1, char(0xFF));
        return false;
    };
    Advance();
    while (!m_AtEnd) {
        char c = m_Curr;
        if (IsFiller(c))
            return fail();
        if (c == quote) {
            Advance();
            // Whether a single quote closes the text shows only in the character after it: 'it''s'
            // gives it's. In double quotes the backslash does this work, and in single quotes a
            // backslash is an ordinary character.
            if (quote == '\'' && !m_AtEnd && m_Curr == '\'') { // a doubled quote stands for one
                m_Token.push_back('\'');
                Advance();
                continue;
            }
            return true;
        }
        if (c == '\\' && quote == '"') {
            Advance();
            if (m_AtEnd)
                break;
            c = m_Curr;
            if (IsFiller(c))
                return fail();
            switch (c) {
            case 'n': c = '\n'; break;
            case 't': c = '\t'; break;
            case 'r': c = '\r'; break;
            case '0': c = '\0'; break;
            default: break;
            }
        }
        m_Token.push_back(c);
        Advance();
    }
    return true; // the end of input ends the text
}

FormattedInpStream::TokenType FormattedInpStream::NextToken(CharPtrRange& token) {
    m_Token.clear();
    const TokenType type = ReadToken();
    // The range is made after reading is done, as adding characters to m_Token may move its
    // storage.
    token = TokenText();
    return type;
}

FormattedInpStream::TokenType FormattedInpStream::ReadToken() {
    if (std::optional<TokenType> decided = SkipToToken())
        return *decided;
    const char c = m_Curr;
    // A '-' starts a number wherever a token begins, so "a-1" reads as the identifier "a" and the
    // number "-1". '+' and '.' do not: ".5" reads as '.' and then "5".
    if (IsDigit(c) || c == '-') {
        ReadNumber();
        return TokenType::Number;
    }
    if (IsAlpha(c) || c == '_') {
        ReadIdentifier();
        return TokenType::Identifier;
    }
    if (c == '"')
        return ReadQuoted('"') ? TokenType::DoubleQuoted : TokenType::End;
    if (c == '\'')
        return ReadQuoted('\'') ? TokenType::SingleQuoted : TokenType::End;
    TakeCurrent();
    return TokenType::Other;
}

// Answers a token type when the skipping itself settles the token, and nothing when m_Curr is the
// first character of a token still to be read. It loops because blanks and comments can alternate.
std::optional<FormattedInpStream::TokenType> FormattedInpStream::SkipToToken() {
    while (true) {
        SkipBlanks();
        // A null byte is not stepped over, so each further call answers End again with an empty
        // text.
        if (m_AtEnd || m_Curr == 0)
            return TokenType::End;
        if (IsFiller(m_Curr)) {
            m_Token.push_back(m_Curr);
            return TokenType::End;
        }
        if (m_Curr != '/')
            return std::nullopt;
        Advance();
        // Only the character after a '/' tells a comment from a plain slash. By then the slash is
        // consumed, so its token has to be made here and not in ReadToken.
        if (m_AtEnd || (m_Curr != '*' && m_Curr != '/')) {
            m_Token.push_back('/');
            return TokenType::Other;
        }
        SkipComment();
    }
}

void FormattedInpStream::SkipComment() {
    if (m_Curr == '/') {
        // The '\n' is left for SkipBlanks to pass.
        while (!m_AtEnd && m_Curr != '\n')
            Advance();
        return;
    }
    Advance(); // the '*'
    while (!m_AtEnd) {
        const bool star = m_Curr == '*';
        Advance();
        if (star && !m_AtEnd && m_Curr == '/') {
            Advance();
            return;
        }
    }
}

void FormattedInpStream::TakeCurrent() {
    m_Token.push_back(m_Curr);
    Advance();
}

void FormattedInpStream::TakeDigits() {
    while (!m_AtEnd && IsDigit(m_Curr))
        TakeCurrent();
}

void FormattedInpStream::ReadNumber() {
    // As written: '-', digits, '.' and digits, an exponent letter, its sign and digits; each run of digits may be
    // empty, so that "-" and "-e3" are number tokens as well.
    if (m_Curr == '-')
        TakeCurrent();
    TakeDigits();
    if (!m_AtEnd && m_Curr == '.') {
        TakeCurrent();
        TakeDigits();
    }
    // Unlike ScanNumber, this does not ask for a digit before the exponent letter. A second point
    // ends the token: "1.2.3" gives "1.2", "." and "3".
    if (!m_AtEnd && (m_Curr == 'e' || m_Curr == 'E')) {
        TakeCurrent();
        if (!m_AtEnd && (m_Curr == '-' || m_Curr == '+'))
            TakeCurrent();
        TakeDigits();
    }
}

void FormattedInpStream::ReadIdentifier() {
    // Bytes above 127 are no letters here, so a UTF-8 letter such as é ends the identifier and
    // comes out as separate one-byte tokens.
    while (!m_AtEnd && (IsAlpha(m_Curr) || IsDigit(m_Curr) || m_Curr == '_'))
        TakeCurrent();
}

// Takes a broader unit than NextToken: comments are not recognised, and "a/b-1.x" is one word.
CharPtrRange FormattedInpStream::NextWord() {
    m_Token.clear();
    SkipBlanks();
    if (m_AtEnd)
        return {};
    if (IsFiller(m_Curr)) {
        m_Token.push_back(m_Curr);
        return TokenText();
    }
    if (m_Curr == '"' || m_Curr == '\'') {
        // The result is not needed: a text broken off by the filler shows as the single byte 0xFF
        // in the word.
        ReadQuoted(m_Curr);
        return TokenText();
    }
    // The ',' or ';' that ends a word is not consumed. Called while standing on one, this gives an
    // empty word and does not move, so the caller has to step over the separator.
    while (!m_AtEnd && m_Curr != 0 && !IsBlank(m_Curr) && m_Curr != ',' && m_Curr != ';' && !IsFiller(m_Curr)) {
        m_Token.push_back(m_Curr);
        Advance();
    }
    return TokenText();
}

void throwExpectedButGot(char expected, const char* at, const char* end) {
    // The end is tested first, as there is no character to look at when the range is empty.
    if (at == end)
        KelException::throwMsgF("FormattedInpStream expected '%c' but got the end of the input", expected);
    if (*at == '\0')
        KelException::throwMsgF("FormattedInpStream expected '%c' but got '\\0'", expected);
    KelException::throwMsgF("FormattedInpStream expected '%c' but got '%s'", expected, CharacterAt(at, end));
}

void throwExpectedButGot(char expected, char found, bool atEnd) {
    // Turns the single character into a range of length 1, or into an empty one at the end of the
    // input.
    throwExpectedButGot(expected, &found, atEnd ? &found : &found + 1);
}

FormattedInpStream& operator>>(FormattedInpStream& inp, const char* expected) {
    // Blanks are skipped here only, and comments not at all, so blanks inside the expected text
    // have to match exactly, and a text that starts with a blank cannot match.
    inp.SkipBlanks();
    for (; *expected; ++expected) {
        // The end counts as '\0', which differs from each character still expected and so raises.
        // Characters matched before a mismatch stay consumed: "ac" read against "ab" has passed
        // the 'a'.
        char found = inp.AtEnd() ? '\0' : inp.CurrChar();
        if (found != *expected)
            throwExpectedButGot(*expected, found, inp.AtEnd());
        inp.Advance();
    }
    return inp;
}

FormattedInpStream& operator>>(FormattedInpStream& inp, TokenID& token) {
    CharPtrRange text;
    // End can come with the filler byte as its text; clearing it keeps that byte from becoming a
    // name.
    if (inp.NextToken(text) == FormattedInpStream::TokenType::End)
        text = CharPtrRange();
    token = TokenID(text.begin(), text.end());
    return inp;
}

// NOLINTBEGIN(bugprone-macro-parentheses): T names a type
#define KEL_FORMATTED_VALUE(T)                                                                                         \
    FormattedOutStream& operator<<(FormattedOutStream& out, T v) {                                                     \
        return WriteValue(out, v);                                                                                     \
    }                                                                                                                  \
    FormattedInpStream& operator>>(FormattedInpStream& inp, T& value) {                                                \
        return ReadValue(inp, value);                                                                                  \
    }                                                                                                                  \
    void AssignValueFromCharPtr(T& value, const char* text) {                                                          \
        AssignFromText(value, CharPtrRange(text, text ? text + std::strlen(text) : text));                             \
    }                                                                                                                  \
    void AssignValueFromCharPtrs(T& value, const char* begin, const char* end) {                                       \
        AssignFromText(value, CharPtrRange(begin, end));                                                               \
    }                                                                                                                  \
    bool AsCharArray(T value, char* buffer, unsigned int size) {                                                       \
        return CopyAsChars(value, buffer, size);                                                                       \
    }
// Makes five functions for each type in the list. In AssignValueFromCharPtr a null text becomes an
// empty range, as strlen may not be called on null.
KEL_FORMATTED_VALUE_TYPES(KEL_FORMATTED_VALUE)
#undef KEL_FORMATTED_VALUE
// NOLINTEND(bugprone-macro-parentheses)

} // namespace kel
