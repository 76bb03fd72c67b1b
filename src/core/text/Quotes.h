// String literals in the two quote styles of the configuration language, and the data-string form.
//
// Single quotes: ' is doubled; \ tab newline and (in ranges) the zero byte are written \\ \t \n \0.
// Double quotes: the same, except that " is written \" and ' stands as it is.
// Decoding starts after the opening quote and stops at the closing quote, at a zero byte or at the end of the
// range: a doubled ' gives one ' (single style only), \0 \n \t give zero, newline and tab, \x gives x, and a
// backslash just before the end ends the text. A decoded text of length 0 is the empty string.
#pragma once

#include "core/errors/KelException.h"
#include "core/text/SharedStr.h"

namespace kel {

class FormattedOutStream;

SharedStr SingleQuote(const char* text);
SharedStr SingleQuote(const char* begin, const char* end);
void SingleQuote(SharedStr& result, const char* begin, const char* end);
void SingleQuote(FormattedOutStream& out, const char* text);
void SingleQuote(FormattedOutStream& out, const char* begin, const char* end);

SharedStr DoubleQuote(const char* text);
SharedStr DoubleQuote(const char* begin, const char* end);
void DoubleQuote(SharedStr& result, const char* begin, const char* end);
void DoubleQuote(FormattedOutStream& out, const char* text);
void DoubleQuote(FormattedOutStream& out, const char* begin, const char* end);

/// text points just after the opening quote.
SharedStr SingleUnQuoteMiddle(const char* text);
/// [begin, end) starts just after the opening quote.
void SingleUnQuoteMiddle(SharedStr& result, const char* begin, const char* end);
SharedStr DoubleUnQuoteMiddle(const char* text);
void DoubleUnQuoteMiddle(SharedStr& result, const char* begin, const char* end);

/// text must start with the quote; decodes from the character after it.
SharedStr SingleUnQuote(const char* str);
SharedStr DoubleUnQuote(const char* str);

/// The single-quoted form of a string value; an empty or undefined element gives ''.
SharedStr AsDataStr(CharPtrRange element);
void WriteDataString(FormattedOutStream& out, CharPtrRange element);

template <CharElement E>
void SingleQuote(E& element, const char* begin, const char* end) {
    SharedStr text = SingleQuote(begin, end);
    element.assign(text.begin(), text.end());
}
template <CharElement E>
void DoubleQuote(E& element, const char* begin, const char* end) {
    SharedStr text = DoubleQuote(begin, end);
    element.assign(text.begin(), text.end());
}
/// The range must hold the two quotes; the element becomes the decoded text strictly between them.
template <CharElement E>
void SingleUnQuote(E& element, const char* begin, const char* end) {
    KEL_PRECONDITION(begin && end - begin >= 2 && *begin == '\'' && *(end - 1) == '\'');
    SharedStr text;
    SingleUnQuoteMiddle(text, begin + 1, end - 1);
    element.assign(text.begin(), text.end());
}
template <CharElement E>
void DoubleUnQuote(E& element, const char* begin, const char* end) {
    KEL_PRECONDITION(begin && end - begin >= 2 && *begin == '"' && *(end - 1) == '"');
    SharedStr text;
    DoubleUnQuoteMiddle(text, begin + 1, end - 1);
    element.assign(text.begin(), text.end());
}

template <ConstCharElement E>
SharedStr AsDataStr(const E& element) {
    return AsDataStr(CharPtrRange(element.begin(), element.end()));
}
template <ConstCharElement E>
void WriteDataString(FormattedOutStream& out, const E& element) {
    WriteDataString(out, CharPtrRange(element.begin(), element.end()));
}

} // namespace kel
