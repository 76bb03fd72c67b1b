#include "syntax/Scanner.h"

#include "syntax/StringProd.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace kel {

namespace {

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
/// The characters that may begin a name and those that may continue one, looked up in one load per character:
/// names are the most frequent lexemes of scripts and rules.
enum NameClass : std::uint8_t { c_NameStart = 1, c_NameChar = 2 };
constexpr auto c_NameClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c != 256; ++c) {
        const char ch = static_cast<char>(c);
        const bool start = IsLetter(ch) || ch == '_';
        classes[c] = (start ? c_NameStart | c_NameChar : 0) | (IsDigit(ch) ? c_NameChar : 0);
    }
    return classes;
}();
bool IsNameStart(char c) {
    return c_NameClasses[static_cast<unsigned char>(c)] & c_NameStart;
}
bool IsNameChar(char c) {
    return c_NameClasses[static_cast<unsigned char>(c)] & c_NameChar;
}
char ToLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

/// The first c in [p, end), or end.
const char* Find(const char* p, const char* end, char c) {
    const void* found = p == end ? nullptr : std::memchr(p, c, end - p);
    return found ? static_cast<const char*>(found) : end;
}

/// The end of the run of characters from p that satisfy the test.
template <typename Test>
const char* SpanOf(const char* p, const char* end, Test test) {
    while (p != end && test(*p))
        ++p;
    return p;
}

/// The digits of a decimal number, read as one integer while their end is found.
struct DecimalDigits {
    std::uint64_t value = 0; ///< meaningful while `count` is at most c_MaxExactDigits
    std::size_t count = 0;
};
constexpr std::size_t c_MaxExactDigits = 19; // 10^19 - 1 fits in 64 bits

const char* ReadDigits(const char* p, const char* end, DecimalDigits& digits) {
    const char* first = p;
    for (unsigned digit; p != end && (digit = unsigned(static_cast<unsigned char>(*p)) - '0') <= 9; ++p)
        digits.value = digits.value * 10 + digit; // wraps past 19 digits, when it is not used
    digits.count += std::size_t(p - first);
    return p;
}

/// The value of a decimal number when a single rounding gives it: its digits, read as an integer, fit in the 53
/// bits of a double, and its scale is a power of ten that a double holds exactly (up to 10^22). The quotient or
/// product of two exact doubles is then the correctly rounded value, as a full conversion would give it. The
/// digits are those before and after the point, `scale` the power of ten they are multiplied by; false where one
/// rounding does not do.
bool ExactDecimal(const DecimalDigits& digits, int scale, double& value) {
    static constexpr double c_PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr int c_MaxExactPower = 22;
    constexpr std::uint64_t c_MaxExactInteger = std::uint64_t(1) << 53;
    if (digits.count > c_MaxExactDigits || digits.value > c_MaxExactInteger || scale < -c_MaxExactPower ||
        scale > c_MaxExactPower)
        return false;
    const double integer = double(digits.value);
    value = scale < 0 ? integer / c_PowersOfTen[-scale] : integer * c_PowersOfTen[scale];
    return true;
}

/// The value of an exponent's digits when it has a few of them, which is all that ExactDecimal can use.
bool SmallExponent(const char* begin, const char* end, bool negative, int& exponent) {
    constexpr std::ptrdiff_t c_MaxExponentDigits = 3;
    if (end - begin > c_MaxExponentDigits)
        return false;
    int e = 0;
    for (const char* p = begin; p != end; ++p)
        e = e * 10 + (*p - '0');
    exponent = negative ? -e : e;
    return true;
}

/// The characters of a number, from where it may begin, read once: the digits before and after a point and an
/// exponent. Whether they make a real or an unsigned number is the reader's choice.
struct NumberText {
    DecimalDigits mantissa;   ///< the digits before and after the point
    const char* digitsEnd;    ///< the end of the digits before the point
    const char* end;          ///< the end of the real: digits, a point, an exponent
    std::size_t fraction = 0; ///< the digits after the point
    bool point = false;
    bool exponent = false;
    bool smallExponent = true; ///< an exponent of a few digits, in `scale`
    int scale = 0;

    /// Digits with a point or an exponent: digits alone are no real.
    bool IsReal() const { return mantissa.count != 0 && (point || exponent); }
};

/// Inline in each reader, where the text stays in registers.
[[gnu::always_inline]] inline NumberText ReadNumberText(const char* p, const char* end) {
    DecimalDigits mantissa;
    const char* const digitsEnd = ReadDigits(p, end, mantissa);
    const char* e = digitsEnd;
    const bool point = e != end && *e == '.';
    std::size_t fraction = 0;
    if (point) {
        const std::size_t before = mantissa.count;
        e = ReadDigits(e + 1, end, mantissa);
        fraction = mantissa.count - before;
    }
    bool exponent = false;
    bool smallExponent = true;
    int scale = 0;
    if (mantissa.count != 0 && e != end && (*e == 'e' || *e == 'E')) {
        const char* x = e + 1;
        const bool negative = x != end && *x == '-';
        if (x != end && (*x == '+' || *x == '-'))
            ++x;
        const char* xe = SpanOf(x, end, IsDigit);
        if (xe != x) {
            exponent = true;
            smallExponent = SmallExponent(x, xe, negative, scale);
            e = xe;
        }
    }
    return {mantissa, digitsEnd, e, fraction, point, exponent, smallExponent, scale};
}

/// The value of the real that ReadNumberText read from p, rounded correctly; false where a double cannot hold it.
bool RealValue(const char* p, const NumberText& number, double& value) {
    // Most numbers in rules are short decimals, which need none of the work of a full conversion.
    if (number.smallExponent && number.mantissa.count <= c_MaxExactDigits &&
        ExactDecimal(number.mantissa, number.scale - int(number.fraction), value))
        return true;
    return std::from_chars(p, number.end, value).ec == std::errc();
}

} // namespace

char Scanner::Peek(std::size_t offset) const {
    return std::size_t(m_End - m_Pos.where) > offset ? m_Pos.where[offset] : '\0';
}

const text_position& Scanner::SkipTargetOverMore() {
    // A place has one line and column however it is reached, so the end of a skip from it is that of any other:
    // AfterSkip answers a skip from the same place again without coming here.
    const char* p = m_Pos.where;
    m_SkippedFrom = p;
    m_SkippedTo = m_Pos;
    while (p != m_End) {
        if (IsBlankChar(*p)) {
            ++p;
            continue;
        }
        if (m_SkipRule != SkipRule::comment_skipper || *p != '/' || p + 1 == m_End)
            break;
        if (p[1] == '/') {
            p = SpanOf(p + 2, m_End, [](char c) { return c != '\n' && c != '\r'; });
            continue;
        }
        if (p[1] != '*')
            break;
        // A block comment ends at the first closing mark; without one it is no comment.
        std::string_view rest(p + 2, m_End - p - 2);
        std::size_t close = rest.find("*/");
        if (close == std::string_view::npos)
            break;
        p += 2 + close + 2;
    }
    m_SkippedTo.AdvanceTo(p, m_End);
    return m_SkippedTo;
}

void Scanner::Skip() {
    if (!NothingToSkip())
        m_Pos = AfterSkip();
}

void Scanner::Fail(const char* message) {
    Skip();
    throw ParserError(SharedStr(message), m_Pos);
}

bool Scanner::Literal(std::string_view text) {
    // The grammars try many literals at each place, mostly in vain: a miss leaves the cursor untouched.
    const text_position& at = AfterSkip();
    if (!std::string_view(at.where, m_End - at.where).starts_with(text))
        return false;
    m_Pos = at;
    MoveTo(m_Pos.where + text.size());
    return true;
}

bool Scanner::KeywordNoCase(std::string_view lower) {
    text_position start = m_Pos;
    Skip();
    const char* p = m_Pos.where;
    if (std::size_t(m_End - p) >= lower.size()) {
        std::size_t i = 0;
        while (i < lower.size() && ToLower(p[i]) == lower[i])
            ++i;
        if (i == lower.size()) {
            MoveTo(p + i);
            return true;
        }
    }
    Restore(start);
    return false;
}

bool Scanner::SimpleName(CharPtrRange& text) {
    return Lexeme(
        text, [this](const char* p) { return p == m_End || !IsNameStart(*p) ? p : SpanOf(p + 1, m_End, IsNameChar); });
}

bool Scanner::ItemPath(CharPtrRange& text) {
    return Lexeme(text, [this](const char* p) {
        const char* e = SpanOf(p, m_End, [](char c) { return c == '.'; });
        // A '/' that opens a comment ends the path: "Zone// the zones" names Zone.
        auto opensComment = [this](const char* c) { return c + 1 != m_End && (c[1] == '/' || c[1] == '*'); };
        if (e == m_End || !(IsNameStart(*e) || (*e == '/' && !opensComment(e))))
            return e;
        for (++e; e != m_End && (IsNameChar(*e) || *e == '/'); ++e)
            if (*e == '/' && opensComment(e))
                break;
        return e;
    });
}

bool Scanner::PlainFileName(CharPtrRange& text) {
    return Lexeme(text, [this](const char* p) {
        return SpanOf(p, m_End, [](char c) {
            return IsNameChar(c) || c == '/' || c == '\\' || c == '.' || c == ' ' || c == ':' || c == '%';
        });
    });
}

bool Scanner::RuleIdentifier(CharPtrRange& text) {
    return Lexeme(text, [this](const char* p) {
        const char* e = SpanOf(p, m_End, [](char c) { return c == '.'; });
        for (;;) {
            const char* s = e;
            if (s != m_End && *s == '/')
                ++s;
            if (s == m_End || !IsNameStart(*s))
                break;
            e = SpanOf(s + 1, m_End, IsNameChar);
        }
        const std::string_view name(p, e - p);
        auto isReserved = [name](std::string_view word) {
            if (name.size() != word.size())
                return false;
            for (std::size_t i = 0; i != name.size(); ++i)
                if (ToLower(name[i]) != word[i])
                    return false;
            return true;
        };
        return isReserved("true") || isReserved("false") ? p : e;
    });
}

template <typename N>
bool Scanner::Digits(N& value) {
    const text_position& at = AfterSkip();
    const char* p = at.where;
    const char* e = SpanOf(p, m_End, IsDigit);
    if (e == p || std::from_chars(p, e, value).ec != std::errc())
        return false;
    m_Pos = at;
    MoveOverPlain(e);
    return true;
}

bool Scanner::UnsignedNumber(std::uint32_t& value) {
    return Digits(value);
}

bool Scanner::UnsignedNumber(std::uint64_t& value) {
    return Digits(value);
}

bool Scanner::StrictReal(double& value) {
    // The cursor moves only once a real was read.
    const text_position& at = AfterSkip();
    const NumberText number = ReadNumberText(at.where, m_End);
    if (!number.IsReal() || !RealValue(at.where, number, value))
        return false;
    m_Pos = at;
    MoveOverPlain(number.end); // digits, a point, an exponent
    return true;
}

template <typename N>
NumberRead Scanner::RealOrUnsigned(double& real, N& n) {
    const text_position& at = AfterSkip();
    const NumberText number = ReadNumberText(at.where, m_End);
    if (number.IsReal()) {
        if (RealValue(at.where, number, real)) {
            m_Pos = at;
            MoveOverPlain(number.end);
            return NumberRead::real;
        }
        // The text is one real that no double holds: read as its leading digits, it would fail further on, at
        // what follows them, with a message that names something else.
        throw ParserError(SharedStr("the number " + std::string(at.where, number.end) + " is out of range for Float64"),
                          at);
    } else if (number.mantissa.count <= c_MaxExactDigits) {
        // Digits alone, or none: without a point the mantissa holds the digits that UnsignedNumber reads.
        if (number.mantissa.count == 0 || number.mantissa.value > std::numeric_limits<N>::max())
            return NumberRead::none;
        n = static_cast<N>(number.mantissa.value);
        m_Pos = at;
        MoveOverPlain(number.digitsEnd);
        return NumberRead::integer;
    }
    // More digits than one integer holds exactly (leading zeros, say): the full reading.
    return Digits(n) ? NumberRead::integer : NumberRead::none;
}

template NumberRead Scanner::RealOrUnsigned(double& real, std::uint32_t& n);
template NumberRead Scanner::RealOrUnsigned(double& real, std::uint64_t& n);

bool Scanner::QuotedPiece(StringProd& prod) {
    char quote = Peek();
    if (quote != '\'' && quote != '"')
        return false;
    const char* body = m_Pos.where + 1;
    const char* p = body;
    if (quote == '\'') {
        // A doubled quote stands for one; the first single quote is the end.
        p = Find(p, m_End, '\'');
        while (p != m_End && p + 1 != m_End && p[1] == '\'')
            p = Find(p + 2, m_End, '\'');
        // A string without its end is reported where it starts, not at the end of the text.
        prod.ProdStringLiteral1(body, p, m_End);
        MoveTo(p);
    } else {
        // A backslash escapes the character after it; the first double quote that is not escaped is the end.
        for (;;) {
            const char* close = Find(p, m_End, '"');
            const char* escape = Find(p, close, '\\');
            if (escape == close) {
                p = close;
                break;
            }
            p = escape + 1 == m_End ? m_End : escape + 2;
        }
        prod.ProdStringLiteral2(body, p, m_End);
        MoveTo(p);
    }
    MoveTo(p + 1);
    return true;
}

bool Scanner::StringLiteral(StringProd& prod) {
    text_position start = m_Pos;
    Skip();
    if (!QuotedPiece(prod)) {
        Restore(start);
        return false;
    }
    prod.SetResult();
    for (;;) {
        text_position afterPiece = m_Pos;
        Skip();
        if (!QuotedPiece(prod)) {
            Restore(afterPiece);
            return true;
        }
        prod.AppendResult();
    }
}

} // namespace kel
