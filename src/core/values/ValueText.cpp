#include "core/values/ValueText.h"

#include "core/errors/KelException.h"
#include "core/streams/FormattedStream.h"
#include "core/text/NumberText.h"
#include "core/values/ValueTraits.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace kel {

namespace {

/// Appends the number text of v: "%u", "%d", "%G" or "%.9G", and "null" for the undefined value.
template <typename T>
void WriteNumber(std::string& out, T v) {
    char text[c_MaxNumberTextSize];
    out.append(text, WriteNumberText(text, sizeof(text), v));
}

/// Consumes as much of "null" as follows the current 'n'; answers whether there was an 'n'.
bool TakeNull(TextCursor& in) {
    if (in.Curr() != 'n')
        return false;
    for (const char* rest = "null"; *rest && in.Curr() == *rest; ++rest)
        ++in.m_Pos;
    return true;
}

/// Reads the word that a floating value that is infinite or not a number is written as ("INF", "-INF", "NAN"),
/// in any case and with an optional sign, as data blocks read it, so that the text of such a value reads back as
/// that value. Takes nothing, and answers false, when no such word follows.
template <typename F>
bool ReadNonFiniteWord(TextCursor& in, F& v) {
    const char* p = in.m_Pos;
    const bool negative = p != in.m_End && *p == '-';
    if (p != in.m_End && (*p == '-' || *p == '+'))
        ++p;
    auto takes = [&](const char* word) {
        const std::size_t n = std::strlen(word);
        if (std::size_t(in.m_End - p) < n)
            return false;
        for (std::size_t i = 0; i != n; ++i)
            if (std::tolower(static_cast<unsigned char>(p[i])) != word[i])
                return false;
        return true;
    };
    if (takes("inf"))
        v = negative ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
    else if (takes("nan"))
        v = negative ? -std::numeric_limits<F>::quiet_NaN() : std::numeric_limits<F>::quiet_NaN();
    else
        return false;
    in.m_Pos = p + 3;
    return true;
}

/// Reads a number of type T after blanks and advances past what it took: "null" (or what there is of it), text
/// that makes no number and a number outside the range of T give the undefined value of T; a floating type also
/// reads the words of infinity and of not a number.
template <typename T>
void ReadNumber(TextCursor& in, T& v) {
    in.SkipBlanks();
    if constexpr (std::is_floating_point_v<T>) {
        if (ReadNonFiniteWord(in, v))
            return;
    }
    if (TakeNull(in)) {
        v = UNDEFINED_VALUE<T>();
        return;
    }
    v = ReadNumberText<T>(in.m_Pos, in.m_End, &in.m_Pos);
}

template <typename B>
void ReadBits(TextCursor& in, B& v) {
    UInt32 wide;
    ReadNumber(in, wide);
    v = B(UInt8(IsDefined(wide) && wide <= B::mask ? wide : 0));
}

/// The shortest text a point can have: "{, }", as a number that does not parse takes no characters.
constexpr std::size_t c_MinPointText = 4;

} // namespace

void TextCursor::SkipBlanks() {
    m_Pos = kel::SkipBlanks(m_Pos, m_End);
}

void TextCursor::Expect(const char* expected) {
    SkipBlanks();
    for (; *expected; ++expected, ++m_Pos)
        if (Curr() != *expected)
            throwExpectedButGot(*expected, m_Pos, m_End);
}

void WriteText(std::string& out, UInt8 v) {
    WriteNumber(out, v);
}
void WriteText(std::string& out, Int8 v) {
    WriteNumber(out, v);
}
void WriteText(std::string& out, UInt16 v) {
    WriteNumber(out, v);
}
void WriteText(std::string& out, Int16 v) {
    WriteNumber(out, v);
}
void WriteText(std::string& out, UInt32 v) {
    WriteNumber(out, v);
}
void WriteText(std::string& out, Int32 v) {
    WriteNumber(out, v);
}
void WriteText(std::string& out, UInt64 v) {
    WriteNumber(out, v);
}
void WriteText(std::string& out, Int64 v) {
    WriteNumber(out, v);
}
void WriteText(std::string& out, Float32 v) {
    WriteNumber(out, v);
}
void WriteText(std::string& out, Float64 v) {
    WriteNumber(out, v);
}
void WriteText(std::string& out, Bool v) {
    out += v ? "True" : "False";
}
void WriteText(std::string& out, UInt2 v) {
    WriteNumber(out, UInt32(UInt8(v)));
}
void WriteText(std::string& out, UInt4 v) {
    WriteNumber(out, UInt32(UInt8(v)));
}
void WriteText(std::string& out, WeakStr v) {
    if (!v.IsDefined())
        out += "null";
    else
        out.append(v.begin(), v.ssize());
}
void WriteText(std::string& out, TokenID v) {
    if (!v.IsDefined())
        out += "null";
    else
        out += v.GetStr();
}
void WriteText(std::string&, Void) {}
void WriteText(std::string& out, Undefined) {
    out += "null";
}

template <typename T>
void WriteText(std::string& out, const Point<T>& v) {
    out += '{';
    WriteText(out, g_cfgColFirst ? v.second : v.first);
    out += ", ";
    WriteText(out, g_cfgColFirst ? v.first : v.second);
    out += '}';
}

template <typename T>
void WriteText(std::string& out, const Range<T>& v) {
    out += '[';
    WriteText(out, v.first);
    out += ", ";
    WriteText(out, v.second);
    out += ") ";
}

void WriteText(std::string& out, const IndexRange<UInt32>& v) {
    WriteText(out, Range<UInt32>(v.first, v.second));
}

template <typename T>
void WriteText(std::string& out, const seq_vector<Point<T>>& v) {
    out += '{';
    WriteText(out, UInt32(v.size()));
    out += ':';
    for (const auto& p : v) {
        out += ' ';
        WriteText(out, p);
    }
    out += '}';
}

void ReadText(TextCursor& in, UInt8& v) {
    ReadNumber(in, v);
}
void ReadText(TextCursor& in, Int8& v) {
    ReadNumber(in, v);
}
void ReadText(TextCursor& in, UInt16& v) {
    ReadNumber(in, v);
}
void ReadText(TextCursor& in, Int16& v) {
    ReadNumber(in, v);
}
void ReadText(TextCursor& in, UInt32& v) {
    ReadNumber(in, v);
}
void ReadText(TextCursor& in, Int32& v) {
    ReadNumber(in, v);
}
void ReadText(TextCursor& in, UInt64& v) {
    ReadNumber(in, v);
}
void ReadText(TextCursor& in, Int64& v) {
    ReadNumber(in, v);
}
void ReadText(TextCursor& in, Float32& v) {
    ReadNumber(in, v);
}
void ReadText(TextCursor& in, Float64& v) {
    ReadNumber(in, v);
}
void ReadText(TextCursor& in, Bool& v) {
    v = Bool(in.Curr() == 'T' || in.Curr() == 't');
    in.m_Pos = in.m_End;
}
void ReadText(TextCursor& in, UInt2& v) {
    ReadBits(in, v);
}
void ReadText(TextCursor& in, UInt4& v) {
    ReadBits(in, v);
}
void ReadText(TextCursor& in, SharedStr& v) {
    v = SharedStr(in.m_Pos, in.m_End);
    in.m_Pos = in.m_End;
}
void ReadText(TextCursor& in, TokenID& v) {
    v = in.AtEnd() ? TokenID::GetEmptyID() : TokenID(in.m_Pos, in.m_End);
    in.m_Pos = in.m_End;
}
void ReadText(TextCursor&, Void&) {}

// Read in place: a text that breaks off leaves the coordinates read before it.
template <typename T>
void ReadText(TextCursor& in, Point<T>& v) {
    in.Expect("{");
    ReadText(in, v.first);
    in.Expect(", ");
    ReadText(in, v.second);
    in.Expect("}");
    if (g_cfgColFirst)
        std::swap(v.first, v.second);
}

template <typename T>
void ReadText(TextCursor& in, Range<T>& v) {
    in.Expect("[");
    ReadText(in, v.first);
    in.Expect(", ");
    ReadText(in, v.second);
    in.Expect(")");
}

void ReadText(TextCursor& in, IndexRange<UInt32>& v) {
    Range<UInt32> r;
    ReadText(in, r);
    v = IndexRange<UInt32>(r.first, r.second);
}

template <typename T>
void ReadText(TextCursor& in, seq_vector<Point<T>>& v) {
    UInt32 n;
    in.Expect("{");
    ReadText(in, n);
    in.Expect(":");
    if (!IsDefined(n))
        n = 0; // an unreadable count reads as the undefined, empty polygon
    // The count comes from the text: reserve no more points than the rest of the text can hold, so that a damaged
    // count fails on the first missing point instead of allocating for all of them.
    v.clear();
    v.reserve(std::min<std::size_t>(n, in.Remaining() / c_MinPointText));
    for (UInt32 i = 0; i != n; ++i) {
        Point<T> p;
        ReadText(in, p);
        v.push_back(p);
    }
    in.Expect("}");
}

// NOLINTBEGIN(bugprone-macro-parentheses): T names a type
#define KEL_POINT_TEXT(T)                                                                                              \
    template void WriteText(std::string&, const Point<T>&);                                                            \
    template void ReadText(TextCursor&, Point<T>&);                                                                    \
    template void WriteText(std::string&, const Range<Point<T>>&);                                                     \
    template void ReadText(TextCursor&, Range<Point<T>>&);                                                             \
    template void WriteText(std::string&, const seq_vector<Point<T>>&);                                                \
    template void ReadText(TextCursor&, seq_vector<Point<T>>&);
#define KEL_RANGE_TEXT(T)                                                                                              \
    template void WriteText(std::string&, const Range<T>&);                                                            \
    template void ReadText(TextCursor&, Range<T>&);

KEL_POINT_TEXT(Int16)
KEL_POINT_TEXT(UInt16)
KEL_POINT_TEXT(Int32)
KEL_POINT_TEXT(UInt32)
KEL_POINT_TEXT(Float32)
KEL_POINT_TEXT(Float64)
KEL_RANGE_TEXT(UInt8)
KEL_RANGE_TEXT(Int8)
KEL_RANGE_TEXT(UInt16)
KEL_RANGE_TEXT(Int16)
KEL_RANGE_TEXT(UInt32)
KEL_RANGE_TEXT(Int32)
KEL_RANGE_TEXT(UInt64)
KEL_RANGE_TEXT(Int64)
KEL_RANGE_TEXT(Float32)
KEL_RANGE_TEXT(Float64)
// NOLINTEND(bugprone-macro-parentheses)

} // namespace kel
