#include "symbols/LispReader.h"

#include "core/errors/KelException.h"
#include "symbols/LispSupport.h"

#include <charconv>
#include <vector>

namespace kel {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

/// The number of a number token; a text that is no number gives the undefined value.
double NumberOf(CharPtrRange text) {
    double value = 0;
    auto [end, rc] = std::from_chars(text.begin(), text.end(), value);
    if (rc != std::errc() || end == text.begin())
        return -9999.0;
    return value;
}

[[noreturn]] void ThrowReadError(const char* text) {
    throwErrorD("SLisp", text);
}

} // namespace

// ------------------------------------------------------------------ tokens

LispTokenStream::LispTokenStream(InpStreamBuff* inp) : m_Inp(inp) {
    KEL_PRECONDITION(inp);
    Advance();
}

void LispTokenStream::Advance() {
    if (m_AtEnd || m_Inp->AtEnd()) {
        m_AtEnd = true;
        m_Curr = 0;
        return;
    }
    m_Inp->ReadBytes(&m_Curr, 1);
}

void LispTokenStream::SkipSpaceAndComments() {
    while (!AtEnd()) {
        if (IsSpace(m_Curr)) {
            Advance();
            continue;
        }
        if (m_Curr != '/')
            return;
        // A '/' may start a comment; otherwise it is a token of its own, which NextToken sees in m_Text.
        Advance();
        if (!AtEnd() && m_Curr == '/') {
            while (!AtEnd() && m_Curr != '\n')
                Advance();
        } else if (!AtEnd() && m_Curr == '*') {
            Advance();
            char prev = 0;
            while (!AtEnd() && !(prev == '*' && m_Curr == '/')) {
                prev = m_Curr;
                Advance();
            }
            Advance();
        } else {
            m_Text.assign(1, '/');
            return;
        }
    }
}

LispToken LispTokenStream::NextToken(CharPtrRange& text) {
    m_Text.clear();
    SkipSpaceAndComments();
    LispToken kind = LispToken::character;
    if (!m_Text.empty()) {
        // a lone '/'
    } else if (AtEnd()) {
        kind = LispToken::end;
    } else if (IsLetter(m_Curr)) {
        kind = LispToken::word;
        while (!AtEnd() && (IsLetter(m_Curr) || IsDigit(m_Curr))) {
            m_Text += m_Curr;
            Advance();
        }
    } else if (m_Curr == '\'') {
        kind = LispToken::quotedName;
        Advance();
        while (!AtEnd()) {
            if (m_Curr == '\'') {
                Advance();
                if (AtEnd() || m_Curr != '\'')
                    break;
            }
            m_Text += m_Curr;
            Advance();
        }
    } else if (m_Curr == '"') {
        kind = LispToken::string;
        Advance();
        while (!AtEnd() && m_Curr != '"') {
            char c = m_Curr;
            if (static_cast<unsigned char>(c) == 0xFF)
                kind = LispToken::end;
            if (c == '\\') {
                Advance();
                if (AtEnd())
                    break;
                c = m_Curr;
                switch (c) {
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case '0': c = '\0'; break;
                default: break;
                }
            }
            m_Text += c;
            Advance();
        }
        Advance();
    } else if (IsDigit(m_Curr) || m_Curr == '-') {
        kind = LispToken::number;
        auto digits = [this] {
            while (!AtEnd() && IsDigit(m_Curr)) {
                m_Text += m_Curr;
                Advance();
            }
        };
        m_Text += m_Curr;
        Advance();
        digits();
        if (!AtEnd() && m_Curr == '.') {
            m_Text += m_Curr;
            Advance();
            digits();
        }
        if (!AtEnd() && (m_Curr == 'e' || m_Curr == 'E')) {
            m_Text += m_Curr;
            Advance();
            if (!AtEnd() && (m_Curr == '+' || m_Curr == '-')) {
                m_Text += m_Curr;
                Advance();
            }
            digits();
        }
    } else {
        m_Text += m_Curr;
        Advance();
    }
    text = CharPtrRange(m_Text.data(), m_Text.data() + m_Text.size());
    return kind;
}

// ------------------------------------------------------------------ expressions

LispPtr EndOfListSymbol() {
    static const LispRef symbol(TokenID(")"), 0);
    return symbol;
}

LispRef GetExpr(LispTokenStream& inp) {
    CheckStackSpace();
    CharPtrRange text;
    LispToken kind = inp.NextToken(text);
    switch (kind) {
    case LispToken::end: ThrowReadError("GetExpr: invalid pairing of brackets");
    case LispToken::number: return LispRef(NumberOf(text));
    case LispToken::string: return LispRef(text.begin(), text.end());
    case LispToken::character:
        if (text.size() == 1) {
            switch (*text.begin()) {
            case '(': {
                std::vector<LispRef> elements;
                LispPtr endOfList = EndOfListSymbol();
                for (LispRef element = GetExpr(inp); element != endOfList; element = GetExpr(inp))
                    elements.push_back(std::move(element));
                LispRef list;
                for (auto e = elements.rbegin(); e != elements.rend(); ++e)
                    list = LispRef(*e, list);
                return list;
            }
            case ')': return LispRef(EndOfListSymbol());
            case '[': {
                LispRef left = GetExpr(inp);
                LispRef right = GetExpr(inp);
                kind = inp.NextToken(text);
                if (kind != LispToken::character || text.size() != 1 || *text.begin() != ']')
                    ThrowReadError("GetExpr: ']' expected");
                return LispRef(left, right);
            }
            case ']': ThrowReadError("GetExpr: expr or ')' expected");
            default: break;
            }
        }
        break;
    case LispToken::word:
    case LispToken::quotedName: break;
    }
    unsigned extra = (!text.empty() && *text.begin() == '_') ? 1 : 0;
    return LispRef(TokenID(text.begin(), text.end()), extra);
}

LispTokenStream& operator>>(LispTokenStream& inp, LispRef& expr) {
    expr = GetExpr(inp);
    return inp;
}

} // namespace kel
