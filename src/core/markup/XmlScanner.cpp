#include "core/markup/XmlScanner.h"

#include "core/errors/KelException.h"
#include "core/streams/FormattedStream.h"

namespace kel {

namespace {

constexpr std::size_t c_CompactAt = 4096;

InpStreamBuff* Checked(InpStreamBuff* buffer) {
    KEL_PRECONDITION(buffer);
    return buffer;
}

} // namespace

XmlScanner::XmlScanner(InpStreamBuff* buffer)
    : m_Buff(Checked(buffer)), m_Pos(buffer->CurrPos()), m_LineStart(buffer->CurrPos()) {}

bool XmlScanner::Fill(unsigned k) {
    while (m_Ahead.size() - m_Head <= k) {
        if (m_Buff->AtEnd())
            return false;
        // Consumed bytes are dropped from time to time, so that long look-ahead runs keep the buffer small.
        if (m_Head == m_Ahead.size() || m_Head >= c_CompactAt) {
            m_Ahead.erase(0, m_Head);
            m_Head = 0;
        }
        // A file buffer tells its end only after a read has run short; the filler byte of that read is no part
        // of the document, so a position that did not move ends the input.
        const streamsize_t before = m_Buff->CurrPos();
        char c;
        m_Buff->ReadBytes(&c, 1);
        if (m_Buff->CurrPos() == before)
            return false;
        m_Ahead.push_back(c);
    }
    return true;
}

bool XmlScanner::LooksAt(const char* text) {
    for (unsigned k = 0; text[k]; ++k)
        if (!Fill(k) || m_Ahead[m_Head + k] != text[k])
            return false;
    return true;
}

void XmlScanner::Advance() {
    if (!Fill(0))
        return;
    char c = m_Ahead[m_Head++];
    ++m_Pos;
    if (c == '\n') {
        ++m_LineNr;
        m_LineStart = m_Pos;
    }
}

void XmlScanner::SkipBlanks() {
    while (!AtEnd() && IsBlank(Current()))
        Advance();
}

void XmlScanner::ThrowExpected(char expected) {
    throwExpectedButGot(expected, AtEnd() ? '\0' : Current(), AtEnd());
}

void XmlScanner::Expect(const char* expected) {
    SkipBlanks();
    for (; *expected; ++expected) {
        if (AtEnd() || Current() != *expected)
            ThrowExpected(*expected);
        Advance();
    }
}

std::string XmlScanner::NextWord() {
    SkipBlanks();
    std::string word;
    char quote = Current();
    if (quote == '"') {
        Advance();
        while (!AtEnd() && Current() != '"') {
            char c = Current();
            Advance();
            if (c == '\\' && !AtEnd()) {
                c = Current();
                Advance();
                c = c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == '0' ? '\0' : c;
            }
            word.push_back(c);
        }
        Advance();
    } else if (quote == '\'') {
        Advance();
        while (!AtEnd()) {
            char c = Current();
            Advance();
            if (c == '\'') {
                if (Current() != '\'')
                    break;
                Advance();
            }
            word.push_back(c);
        }
    } else
        while (!AtEnd() && !IsBlank(Current()) && Current() != ',' && Current() != ';') {
            word.push_back(Current());
            Advance();
        }
    return word;
}

} // namespace kel
