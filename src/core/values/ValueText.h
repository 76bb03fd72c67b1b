// The text forms of every value shape: numbers, bits, points, ranges, rectangles, polygons, strings, tokens, Void.
// Undefined values write "null". Number text that does not make a value reads as the type's undefined value;
// the literals between numbers ("{", ", ", "}", "[", ")", ":") must be there, or reading raises.
#pragma once

#include "core/text/SharedStr.h"
#include "core/text/TokenID.h"
#include "core/values/Shapes.h"

#include <string>

namespace kel {

/// A read position in a text; every reader advances it past what it took.
struct TextCursor {
    const char* m_Pos = nullptr;
    const char* m_End = nullptr;

    constexpr TextCursor() = default;
    constexpr TextCursor(const char* begin, const char* end) : m_Pos(begin), m_End(end) {}
    constexpr explicit TextCursor(CharPtrRange text) : m_Pos(text.begin()), m_End(text.end()) {}

    constexpr bool AtEnd() const { return m_Pos == m_End; }
    /// The current character, 0 at the end.
    constexpr char Curr() const { return AtEnd() ? '\0' : *m_Pos; }
    constexpr std::size_t Remaining() const { return m_End - m_Pos; }
    void SkipBlanks();
    /// Skips blanks, then every character of expected must follow; raises the mismatch error otherwise.
    void Expect(const char* expected);
};

void WriteText(std::string& out, UInt8 v);
void WriteText(std::string& out, Int8 v);
void WriteText(std::string& out, UInt16 v);
void WriteText(std::string& out, Int16 v);
void WriteText(std::string& out, UInt32 v);
void WriteText(std::string& out, Int32 v);
void WriteText(std::string& out, UInt64 v);
void WriteText(std::string& out, Int64 v);
void WriteText(std::string& out, Float32 v);
void WriteText(std::string& out, Float64 v);
void WriteText(std::string& out, Bool v);
void WriteText(std::string& out, UInt2 v);
void WriteText(std::string& out, UInt4 v);
void WriteText(std::string& out, WeakStr v);
void WriteText(std::string& out, TokenID v);
void WriteText(std::string& out, Void v);
void WriteText(std::string& out, Undefined v);
/// "{row, col}", or "{col, row}" while g_cfgColFirst is set.
template <typename T>
void WriteText(std::string& out, const Point<T>& v);
/// "[lower, upper) " with a blank at the end; for rectangles the bounds are points.
template <typename T>
void WriteText(std::string& out, const Range<T>& v);
/// "[first, second) ", as a range.
void WriteText(std::string& out, const IndexRange<UInt32>& v);
/// "{n:", then a blank and a point for each point, then "}".
template <typename T>
void WriteText(std::string& out, const seq_vector<Point<T>>& v);

// Readers: leading blanks are skipped, except for Bool, strings and tokens, which take the text as it stands.
void ReadText(TextCursor& in, UInt8& v);
void ReadText(TextCursor& in, Int8& v);
void ReadText(TextCursor& in, UInt16& v);
void ReadText(TextCursor& in, Int16& v);
void ReadText(TextCursor& in, UInt32& v);
void ReadText(TextCursor& in, Int32& v);
void ReadText(TextCursor& in, UInt64& v);
void ReadText(TextCursor& in, Int64& v);
void ReadText(TextCursor& in, Float32& v);
void ReadText(TextCursor& in, Float64& v);
/// True when the first character is 'T' or 't'; takes the rest of the text.
void ReadText(TextCursor& in, Bool& v);
/// A number above the largest value, or an unreadable one, gives 0.
void ReadText(TextCursor& in, UInt2& v);
void ReadText(TextCursor& in, UInt4& v);
/// The rest of the text.
void ReadText(TextCursor& in, SharedStr& v);
/// The rest of the text is the token's; an empty text is token 0.
void ReadText(TextCursor& in, TokenID& v);
/// Reads nothing.
void ReadText(TextCursor& in, Void& v);
template <typename T>
void ReadText(TextCursor& in, Point<T>& v);
template <typename T>
void ReadText(TextCursor& in, Range<T>& v);
void ReadText(TextCursor& in, IndexRange<UInt32>& v);
template <typename T>
void ReadText(TextCursor& in, seq_vector<Point<T>>& v);

/// The text form of v as a new string.
template <typename T>
SharedStr AsText(const T& v) {
    std::string text;
    WriteText(text, v);
    return SharedStr(std::string_view(text));
}

/// Reads v from a whole text.
template <typename T>
void AssignFromText(T& v, CharPtrRange text) {
    TextCursor in(text);
    ReadText(in, v);
}
template <typename T>
T FromText(CharPtrRange text) {
    T v{};
    AssignFromText(v, text);
    return v;
}

} // namespace kel
