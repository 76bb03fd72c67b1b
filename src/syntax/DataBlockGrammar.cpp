/*
 * Recognises the text of a data block by recursive descent and hands what it reads to an
 * AbstrDataBlockProd as it goes, without building a tree. A rule that matches leaves its value in
 * that holder, and CountedValue then calls DoValue, so the holder carries one value at a time. A
 * rule that does not apply returns false with the cursor where it began, so that the next
 * alternative can be tried. Once a rule has read enough to be sure of its form, a mismatch is
 * raised through Expect instead.
 */
#include "syntax/DataBlockGrammar.h"

#include "syntax/AbstrDataBlockProd.h"

#include "core/errors/KelException.h"
#include "core/text/Format.h"

#include <cctype>
#include <limits>
#include <string_view>

namespace kel {

bool data_value_rules::DataBlock() {
    if (!m_Scanner.Literal('['))
        return false;
    // A block of no values holds the data of an attribute over a domain without elements, as a save writes them.
    if (m_Scanner.Literal(']'))
        return true;
    m_Scanner.Expect(CountedValue(), "data values expected");
    for (;;) {
        text_position beforeComma = m_Scanner.Pos();
        if (!m_Scanner.Literal(','))
            break;
        // After a comma without a value the cursor goes back to that comma, so for "[1, 2,]" the
        // check for ']' below fails at the second comma.
        if (!CountedValue()) {
            m_Scanner.Restore(beforeComma);
            break;
        }
    }
    m_Scanner.Expect(m_Scanner.Literal(']'), "']' after data value assignments expected");
    return true;
}

bool data_value_rules::CountedValue() {
    if (!DataValue())
        return false;
    m_Prod.DoValue();
    return true;
}

bool data_value_rules::DataValue() {
    // The word "null" passes this test unharmed: SignedNumber reads it as a name, finds neither
    // "inf" nor "nan", and restores the cursor.
    if (SignedNumber())
        return true;
    if (m_Scanner.StringLiteral(m_Prod.m_StringProd)) {
        m_Prod.SetStringValue();
        return true;
    }
    // SequenceValue has to precede PointValue: on "{2: {1, 2} {3, 4}}" PointValue would accept the
    // 2 and then raise for want of a comma, whereas SequenceValue gives "{1, 2}" back untouched.
    if (RgbValue() || SequenceValue() || PointValue('{', '}', "'}' after point value expected") ||
        PointValue('(', ')', "')' after point value expected") || BoolValue())
        return true;
    if (m_Scanner.KeywordNoCase("null")) {
        m_Prod.SetNullValue();
        return true;
    }
    return false;
}

bool data_value_rules::SignedNumber() {
    text_position start = m_Scanner.Pos();
    // The sign reaches the holder before it is known whether a number follows. If none does, only
    // the cursor is restored; the next call replaces the leftover sign, as both branches set one.
    if (m_Scanner.Literal('-'))
        m_Prod.SetSign(false);
    else {
        m_Scanner.Literal('+');
        m_Prod.SetSign(true);
    }
    double real = 0;
    std::uint32_t n = 0;
    std::uint64_t wide = 0;
    const NumberRead read =
        m_Prod.m_WideIntegers ? m_Scanner.RealOrUnsigned(real, wide) : m_Scanner.RealOrUnsigned(real, n);
    switch (read) {
    case NumberRead::real: m_Prod.SetReal(real); return true;
    case NumberRead::integer:
        if (m_Prod.m_WideIntegers)
            m_Prod.SetWideUnsigned(wide);
        else
            m_Prod.SetUnsigned(n);
        return true;
    case NumberRead::none:
        // "-inf" arrives here with its sign already set, so the word itself yields the positive
        // infinity.
        if (NonFiniteWord(real)) {
            m_Prod.SetReal(real);
            return true;
        }
        break;
    }
    m_Scanner.Restore(start);
    return false;
}

bool data_value_rules::NonFiniteWord(double& value) {
    // A saved Float64 that is infinite or not a number is written in these words; its block must load again.
    text_position start = m_Scanner.Pos();
    CharPtrRange word;
    if (m_Scanner.SimpleName(word)) {
        auto is = [&word](std::string_view lower) {
            // Comparing lengths first keeps "infinity" from passing as "inf" and the loop below
            // within the word.
            if (std::size_t(word.end() - word.begin()) != lower.size())
                return false;
            for (std::size_t i = 0; i != lower.size(); ++i)
                if (char(std::tolower(static_cast<unsigned char>(word.begin()[i]))) != lower[i])
                    return false;
            return true;
        };
        if (is("inf")) {
            value = std::numeric_limits<double>::infinity();
            return true;
        }
        if (is("nan")) {
            value = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
    }
    m_Scanner.Restore(start);
    return false;
}

bool data_value_rules::RgbValue() {
    text_position start = m_Scanner.Pos();
    // A name "rgb" without a bracket is given back; after the bracket every mismatch raises.
    if (!m_Scanner.KeywordNoCase("rgb") || !m_Scanner.Literal('(')) {
        m_Scanner.Restore(start);
        return false;
    }
    constexpr const char* expected = "rgb(RedValue, GreenValue, BlueValue) expected";
    std::uint32_t c = 0;
    m_Scanner.Expect(m_Scanner.UnsignedNumber(c), expected);
    m_Prod.SetRed(c);
    m_Scanner.Expect(m_Scanner.Literal(','), expected);
    m_Scanner.Expect(m_Scanner.UnsignedNumber(c), expected);
    m_Prod.SetGreen(c);
    m_Scanner.Expect(m_Scanner.Literal(','), expected);
    m_Scanner.Expect(m_Scanner.UnsignedNumber(c), expected);
    m_Prod.SetBlue(c);
    m_Scanner.Expect(m_Scanner.Literal(')'), "')' after rgb(RedValue, GreenValue, BlueValue) expected");
    return true;
}

bool data_value_rules::PointValue(char open, char close, const char* closeMessage) {
    if (!m_Scanner.Literal(open))
        return false;
    constexpr const char* expected = "point value expected";
    m_Scanner.Expect(SignedNumber(), expected);
    // SignedNumber reports both coordinates through the same setters, so the first must be put
    // aside before the second is read.
    m_Prod.SetFirstCoordinate();
    m_Scanner.Expect(m_Scanner.Literal(','), expected);
    m_Scanner.Expect(SignedNumber(), expected);
    m_Prod.SetSecondCoordinate();
    m_Scanner.Expect(m_Scanner.Literal(close), closeMessage);
    m_Prod.SetPointValue();
    return true;
}

bool data_value_rules::SequenceValue() {
    // A count and a colon after the brace tell a sequence from a point, whose first number a comma follows.
    const text_position start = m_Scanner.Pos();
    std::uint32_t count = 0;
    if (!m_Scanner.Literal('{') || !m_Scanner.UnsignedNumber(count) || !m_Scanner.Literal(':')) {
        m_Scanner.Restore(start);
        return false;
    }
    m_Prod.ClearSequence();
    // Points follow each other without commas and may mix both bracket styles. "{0:}" adds none
    // and matches its count of 0.
    while (PointValue('{', '}', "'}' after point value expected") ||
           PointValue('(', ')', "')' after point value expected"))
        m_Prod.AddSequencePoint();
    m_Scanner.Expect(m_Scanner.Literal('}'), "'}' after the points of a sequence value expected");
    // The written count does not steer the loop but is checked afterwards: "{3: {1, 2} {3, 4}}"
    // raises, as it holds 2 points.
    if (m_Prod.m_Sequence.size() != count)
        m_Prod.ThrowError(
            mySSPrintF("a sequence value of %u points holds %u", count, std::uint32_t(m_Prod.m_Sequence.size())));
    // This must follow the points, since each of them ended in SetPointValue.
    m_Prod.SetSequenceValue();
    return true;
}

bool data_value_rules::BoolValue() {
    if (m_Scanner.KeywordNoCase("true"))
        m_Prod.SetBool(true);
    else if (m_Scanner.KeywordNoCase("false"))
        m_Prod.SetBool(false);
    else
        return false;
    return true;
}

bool datablock_grammar::Parse(AbstrDataBlockProd& prod, CharPtrRange text) {
    Scanner scanner(text, SkipRule::comment_skipper);
    data_value_rules rules(scanner, prod);
    return kel_fallback_parser(scanner, [&] { return rules.DataBlock(); });
}

bool datablock_grammar::ParseWhole(AbstrDataBlockProd& prod, CharPtrRange text) {
    Scanner scanner(text, SkipRule::comment_skipper);
    data_value_rules rules(scanner, prod);
    if (!kel_fallback_parser(scanner, [&] { return rules.DataBlock(); }))
        return false;
    // Blanks and comments are passed over first, so that only other text fails the test. DoValue
    // has by then run for every value, so the holder has acted on the block even when this raises.
    scanner.Skip();
    if (!scanner.AtEnd())
        scanner.Fail("end of the data block expected: the text after it would not be read");
    return true;
}

// The text must be the one that was parsed, because the error's position points into it.
SharedStr datablock_grammar::ErrorText(const ParserError& error, CharPtrRange text) {
    return mySSPrintF("%s at\n%s%s", GetErrorBody(error.Message()),
                      problemlocAsString(text.begin(), text.end(), error.Where().where),
                      GetErrorContext(error.Message()));
}

} // namespace kel
