/*
 * Turns text into quoted literals and back for two quote styles. One template, Encode, holds the
 * quoting rules and another, Decode, the unquoting rules; both hand their output to a callback. To
 * build a string they run twice over the same input, first to count and then to fill an array of
 * exactly that length, so both passes must produce the same output. For a stream, Encode runs once
 * and writes its pieces directly. The public functions choose the style and the bounds of the
 * text.
 */
#include "core/text/Quotes.h"

#include "core/errors/ContextHandle.h"
#include "core/streams/FormattedStream.h"

#include <cstring>

namespace kel {

namespace {

enum class QuoteStyle { single, dual };

constexpr char QuoteChar(QuoteStyle style) {
    return style == QuoteStyle::single ? '\'' : '"';
}

/// The escape for c, or 0 when c stands as it is.
char EscapeOf(char c, QuoteStyle style) {
    // 0 can mean "no escape" because the zero byte itself is answered with the character '0',
    // which is not zero.
    switch (c) {
    case '\'': return style == QuoteStyle::single ? '\'' : 0;
    case '"': return style == QuoteStyle::dual ? '"' : 0;
    case '\\': return '\\';
    case '\t': return 't';
    case '\n': return 'n';
    case '\0': return '0';
    default: return 0;
    }
}

/// Writes the quoted form piece by piece: runs of plain characters at once, each escape as two characters.
template <typename Put>
void Encode(const char* begin, const char* end, QuoteStyle style, Put&& put) {
    const char quote = QuoteChar(style);
    put(&quote, 1);
    // run marks the start of the plain characters not yet put out. For a'b in single style the
    // pieces are the quote, a, two quotes, b and the quote, together 'a''b'.
    const char* run = begin;
    for (const char* p = begin; p != end; ++p) {
        char escape = EscapeOf(*p, style);
        if (!escape)
            continue;
        // The run is empty when two escapes are adjacent or the text starts with one, so put must
        // cope with n == 0.
        put(run, p - run);
        // a single quote is doubled, everything else gets a backslash
        char pair[2] = {style == QuoteStyle::single && *p == '\'' ? '\'' : '\\', escape};
        put(pair, 2);
        run = p + 1;
    }
    put(run, end - run);
    put(&quote, 1);
}

SharedStr EncodeToStr(const char* begin, const char* end, QuoteStyle style) {
    std::size_t length = 0;
    Encode(begin, end, style, [&](const char*, std::size_t n) { length += n; });
    // Keeps the cast below from cutting the length short, which would let the second pass write
    // past the array. The length is at least 2, for the quotes, so the array exists even for an
    // empty text.
    if (length > 0xFFFFFFFEu)
        throw std::bad_alloc();
    SharedStr result(SharedCharArray_CreateSized(static_cast<std::uint32_t>(length)));
    char* out = result.data();
    Encode(begin, end, style, [&](const char* p, std::size_t n) {
        if (n == 0)
            return; // an empty text may have no storage at all
        std::memcpy(out, p, n);
        out += n;
    });
    return result;
}

// Needs no counting pass and no intermediate string; empty pieces are not passed to the stream.
void EncodeToStream(FormattedOutStream& out, const char* begin, const char* end, QuoteStyle style) {
    Encode(begin, end, style, [&](const char* p, std::size_t n) {
        if (n)
            out.WriteBytes(p, n);
    });
}

/// Decodes up to the closing quote, a zero byte or end; put receives each decoded character.
template <typename Put>
void Decode(const char* p, const char* end, QuoteStyle style, Put&& put) {
    const char quote = QuoteChar(style);
    // Only a zero byte in the source ends the text; one that comes from the escape \0 goes to put
    // like other characters. With a null end the first test does not stop a non-null text, so the
    // closing quote or the zero must.
    while (p != end && *p) {
        char c = *p++;
        if (c == quote) {
            // In single style the next character decides: from it''s' the pair gives one quote and
            // the last quote ends the text, so the result is it's. p is compared with end before
            // it is read.
            if (style == QuoteStyle::dual || p == end || *p != quote)
                return;
            ++p; // a doubled single quote stands for one
        } else if (c == '\\') {
            if (p == end || !*p)
                return;
            c = *p++;
            // Other escaped characters stand for themselves, so \' is accepted in single style
            // although Encode writes '' there.
            c = c == '0' ? '\0' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
        }
        put(c);
    }
}

SharedStr DecodeToStr(const char* begin, const char* end, QuoteStyle style) {
    std::size_t length = 0;
    Decode(begin, end, style, [&](char) { ++length; });
    // An empty result is returned without allocating an array.
    if (!length)
        return SharedStr();
    SharedStr result(SharedCharArray_CreateSized(static_cast<std::uint32_t>(length)));
    char* out = result.data();
    Decode(begin, end, style, [&](char c) { *out++ = c; });
    return result;
}

/// Text that ends at its zero: no end of its own.
const char* const c_NoEnd = nullptr;

} // namespace

// text must not be null, as strlen reads it. A zero byte ends this form, while the range forms can
// carry one and write it as \0.
SharedStr SingleQuote(const char* text) {
    return EncodeToStr(text, text + std::strlen(text), QuoteStyle::single);
}
SharedStr SingleQuote(const char* begin, const char* end) {
    return EncodeToStr(begin, end, QuoteStyle::single);
}
// The new string is complete before result lets go of its old array, so the range may lie within
// result itself.
void SingleQuote(SharedStr& result, const char* begin, const char* end) {
    result = EncodeToStr(begin, end, QuoteStyle::single);
}
void SingleQuote(FormattedOutStream& out, const char* text) {
    EncodeToStream(out, text, text + std::strlen(text), QuoteStyle::single);
}
void SingleQuote(FormattedOutStream& out, const char* begin, const char* end) {
    EncodeToStream(out, begin, end, QuoteStyle::single);
}

SharedStr DoubleQuote(const char* text) {
    return EncodeToStr(text, text + std::strlen(text), QuoteStyle::dual);
}
SharedStr DoubleQuote(const char* begin, const char* end) {
    return EncodeToStr(begin, end, QuoteStyle::dual);
}
void DoubleQuote(SharedStr& result, const char* begin, const char* end) {
    result = EncodeToStr(begin, end, QuoteStyle::dual);
}
void DoubleQuote(FormattedOutStream& out, const char* text) {
    EncodeToStream(out, text, text + std::strlen(text), QuoteStyle::dual);
}
void DoubleQuote(FormattedOutStream& out, const char* begin, const char* end) {
    EncodeToStream(out, begin, end, QuoteStyle::dual);
}

SharedStr SingleUnQuoteMiddle(const char* text) {
    return DecodeToStr(text, c_NoEnd, QuoteStyle::single);
}
// As with quoting, decoding finishes before the assignment, so the range may point into result.
void SingleUnQuoteMiddle(SharedStr& result, const char* begin, const char* end) {
    result = DecodeToStr(begin, end, QuoteStyle::single);
}
SharedStr DoubleUnQuoteMiddle(const char* text) {
    return DecodeToStr(text, c_NoEnd, QuoteStyle::dual);
}
void DoubleUnQuoteMiddle(SharedStr& result, const char* begin, const char* end) {
    result = DecodeToStr(begin, end, QuoteStyle::dual);
}

// Characters after the closing quote are ignored: 'ab'cd gives ab. A missing closing quote is not
// reported; the text then runs to the zero byte.
SharedStr SingleUnQuote(const char* str) {
    CDebugContextHandle context("SingleUnQuote", str, true);
    KEL_PRECONDITION(str && *str == '\'');
    return SingleUnQuoteMiddle(str + 1);
}

SharedStr DoubleUnQuote(const char* str) {
    CDebugContextHandle context("DoubleUnQuote", str, true);
    KEL_PRECONDITION(str && *str == '"');
    return DoubleUnQuoteMiddle(str + 1);
}

SharedStr AsDataStr(CharPtrRange element) {
    return SingleQuote(element.begin(), element.end());
}

// Writes the same characters as AsDataStr, but straight to the stream.
void WriteDataString(FormattedOutStream& out, CharPtrRange element) {
    SingleQuote(out, element.begin(), element.end());
}

} // namespace kel
