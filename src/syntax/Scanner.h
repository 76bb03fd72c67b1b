// The lexical rules that the configuration, data-block and calculation-rule grammars share: skipping, literals,
// keywords, names, numbers and quoted strings, over a text whose line and column are counted as the parse moves.
#pragma once

#include "syntax/TextPosition.h"

#include "core/errors/KelException.h"
#include "core/text/SharedStr.h"

#include <array>
#include <cstdint>
#include <exception>
#include <string_view>

namespace kel {

class StringProd;

/// A syntax error at a place in the text; the parse drivers turn it into the error text of their grammar.
class ParserError : public std::exception {
public:
    ParserError(WeakStr message, const text_position& where) : m_Message(message), m_Where(where) {}
    const char* what() const noexcept override { return m_Message.c_str(); }
    WeakStr Message() const { return m_Message; }
    const text_position& Where() const { return m_Where; }

private:
    SharedStr m_Message;
    text_position m_Where;
};

/// A blank between tokens: a space, or a tab, line feed, vertical tab, form feed or carriage return, the control
/// characters 9 to 13, which one comparison covers.
constexpr bool IsBlankChar(char c) {
    return c == ' ' || unsigned(static_cast<unsigned char>(c)) - unsigned('\t') <= unsigned('\r' - '\t');
}

/// What a literal that may be a real or an unsigned number turned out to be.
enum class NumberRead : std::uint8_t { none, real, integer };

/// What lies between two tokens: blanks only (calculation rules), or blanks and comments (scripts and blocks).
enum class SkipRule : std::uint8_t { blanks, comment_skipper };

namespace scanner_detail {
/// What a character may begin between two tokens: a blank, or a comment where comments are skipped. The scanner
/// asks it at nearly every step, in one load.
inline constexpr std::uint8_t c_Blank = 1;
inline constexpr std::uint8_t c_CommentStart = 2;
inline constexpr auto c_SkipClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c != 256; ++c) {
        const char ch = static_cast<char>(c);
        classes[c] = (IsBlankChar(ch) ? c_Blank : 0) | (ch == '/' ? c_CommentStart : 0);
    }
    return classes;
}();
} // namespace scanner_detail

/// A cursor over one text. Every matcher skips first, then either consumes what it matched or leaves the cursor
/// where it was, so that an ordered choice can try its alternatives from one place.
class Scanner {
public:
    Scanner(CharPtrRange text, SkipRule skip)
        : m_End(text.end()), m_SkipRule(skip),
          m_SkipClasses(skip == SkipRule::comment_skipper ? scanner_detail::c_Blank | scanner_detail::c_CommentStart
                                                          : scanner_detail::c_Blank) {
        m_Pos.where = text.begin();
    }

    const text_position& Pos() const { return m_Pos; }
    void Restore(const text_position& pos) { m_Pos = pos; }
    bool AtEnd() const { return m_Pos.where == m_End; }
    /// The character at the cursor plus offset, or 0 past the end.
    char Peek(std::size_t offset = 0) const;
    void MoveTo(const char* to) { m_Pos.AdvanceTo(to, m_End); }

    void Skip();
    /// Skip, where a single space before the next token, the common case between the tokens of a rule, is stepped
    /// over at once: the matchers after it then find nothing to skip and need no look at a remembered skip.
    void SkipBetweenTokens() {
        const char* p = m_Pos.where;
        if (p != m_End && *p == ' ' && (p + 1 == m_End || !MaySkipFrom(p[1])))
            MoveOverPlain(p + 1);
        else
            Skip();
    }
    /// The character that the next matcher sees once it has skipped, or 0 at the end; the cursor stays.
    char NextChar() {
        const char* p = AfterSkip().where;
        return p != m_End ? *p : '\0';
    }
    /// Consumes the character that NextChar answered, which must be a plain one (above '\r'): a grammar that chose
    /// its way by that character needs no second look at it.
    void TakeNextChar() {
        m_Pos = AfterSkip();
        MoveOverPlain(m_Pos.where + 1);
    }
    /// Skips, then raises a ParserError with the message at the cursor; the grammars' expect(x, M).
    [[noreturn]] void Fail(const char* message);
    /// Fail unless the condition holds.
    void Expect(bool matched, const char* message) {
        if (!matched)
            Fail(message);
    }

    /// The exact characters.
    bool Literal(std::string_view text);
    bool Literal(char c) {
        // The grammars try a character at every place where an operator may follow, mostly in vain.
        const text_position& at = AfterSkip();
        if (at.where == m_End || *at.where != c)
            return false;
        m_Pos = at;
        if (static_cast<unsigned char>(c) > '\r')
            MoveOverPlain(m_Pos.where + 1);
        else
            MoveTo(m_Pos.where + 1);
        return true;
    }
    /// The letters in any case; `lower` is written in lower case. Like every keyword it matches as a prefix: what
    /// follows it is not looked at.
    bool KeywordNoCase(std::string_view lower);

    // Lexemes: nothing is skipped inside them. Each answers the matched text in `text`.
    /// A letter or '_', then letters, digits and '_'.
    bool SimpleName(CharPtrRange& text);
    /// Dots, a segment of letters, digits, '_' and '/' that does not begin with a digit, or dots and a segment; a
    /// '/' that begins a comment ("//", "/*") is not part of it.
    bool ItemPath(CharPtrRange& text);
    /// Letters, digits and "_/\. :%"; a blank belongs to the name.
    bool PlainFileName(CharPtrRange& text);
    /// The name of a calculation rule: dots, segments ('/' optional, then a letter or '_', then letters, digits
    /// and '_'), or dots and segments; "true" and "false" in any case are no names.
    bool RuleIdentifier(CharPtrRange& text);
    /// Decimal digits that fit in 32 bits; a longer number does not match.
    bool UnsignedNumber(std::uint32_t& value);
    /// The same for 64 bits.
    bool UnsignedNumber(std::uint64_t& value);
    /// An unsigned real that has a point or an exponent, rounded correctly; digits alone are no real.
    bool StrictReal(double& value);
    /// StrictReal, or where that reads no real UnsignedNumber, from one look at the digits; N is std::uint32_t or
    /// std::uint64_t. A real whose value no double holds (1e400, 1e-400) raises a ParserError at it.
    template <typename N>
    NumberRead RealOrUnsigned(double& real, N& n);
    /// One or more adjacent quoted pieces, joined into the production's result. An unterminated piece raises the
    /// "ParseString" error.
    bool StringLiteral(StringProd& prod);

private:
    /// Decimal digits that fit in N.
    template <typename N>
    bool Digits(N& value);
    /// After a skip, the lexeme from the cursor to `endOf(start)`, which answers the start itself where none
    /// begins; a miss leaves the cursor where it was. A lexeme holds plain characters only (see MoveOverPlain).
    template <typename EndOf>
    bool Lexeme(CharPtrRange& text, EndOf endOf) {
        const text_position& at = AfterSkip();
        const char* p = at.where;
        const char* e = endOf(p);
        if (e == p)
            return false;
        m_Pos = at;
        text = {p, e};
        MoveOverPlain(e);
        return true;
    }
    /// MoveTo over plain characters, those above '\r', which move one column each: the lexemes that end there
    /// were read already and need no second look.
    void MoveOverPlain(const char* to) {
        m_Pos.column += static_cast<std::uint32_t>(to - m_Pos.where);
        m_Pos.where = to;
    }
    bool QuotedPiece(StringProd& prod);
    /// Whether the cursor stands where Skip would not move it.
    bool NothingToSkip() const { return m_Pos.where == m_End || !MaySkipFrom(*m_Pos.where); }
    /// Whether a skip may move over the character: a blank, or the start of a comment where comments are skipped.
    bool MaySkipFrom(char c) const {
        return (scanner_detail::c_SkipClasses[static_cast<unsigned char>(c)] & m_SkipClasses) != 0;
    }
    /// Where Skip would move the cursor. The grammars try many alternatives from one place, each skipping first:
    /// the last skip is remembered, so that it is worked out once per place.
    const text_position& AfterSkip() {
        if (NothingToSkip())
            return m_Pos;
        return m_Pos.where == m_SkippedFrom ? m_SkippedTo : SkipTarget();
    }
    /// Works out where a skip from the cursor, which stands on a blank or a '/', ends and remembers it.
    const text_position& SkipTarget() {
        // Mostly one space stands between two tokens: it moves one column.
        const char* p = m_Pos.where;
        if (*p == ' ' && p + 1 != m_End && !MaySkipFrom(p[1])) {
            m_SkippedFrom = p;
            m_SkippedTo = {p + 1, m_Pos.line, m_Pos.column + 1};
            return m_SkippedTo;
        }
        return SkipTargetOverMore();
    }
    /// SkipTarget where more than one space may have to be skipped.
    const text_position& SkipTargetOverMore();

    const char* m_End;
    text_position m_Pos;
    SkipRule m_SkipRule;
    std::uint8_t m_SkipClasses;          ///< the classes of scanner_detail::c_SkipClasses that a skip moves over
    const char* m_SkippedFrom = nullptr; ///< the place of the last skip that moved, and where it ended
    text_position m_SkippedTo;
};

/// The message of an error without its context section and the blank line that leads into it.
inline SharedStr ErrorBodyOf(const KelException& error) {
    WeakStr text = error.GetAsText();
    if (!HasContext(text))
        return SharedStr(text);
    SharedStr body = GetErrorBody(text);
    const char* end = body.end();
    if (end != body.begin() && end[-1] == '\n')
        --end;
    return SharedStr(body.begin(), end);
}

/// Runs the subject; a KelException raised by an action inside it becomes a ParserError at the place the parse
/// has reached, so that the driver adds line, column and the offending line to its text. Only the error's body is
/// taken: the driver's own error appends the context section once, after every file's place.
template <typename Subject>
auto kel_fallback_parser(const Scanner& scanner, Subject&& subject) {
    try {
        return subject();
    } catch (const KelException& error) {
        throw ParserError(ErrorBodyOf(error), scanner.Pos());
    }
}

} // namespace kel
