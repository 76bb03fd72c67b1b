#include "core/values/ValueText.h"

#include "core/errors/KelException.h"
#include "core/values/ValueTraits.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <fmt/format.h>
#include <fmt/printf.h>

namespace kel {

namespace {

// Number text of single values. These few helpers stand in for the shared number text of the text library
// and give the same texts: "%u", "%d", "%G" and "%.9G", undefined as "null", no locale.
template <typename T>
void WriteNumber(std::string& out, T v, const char* format) {
    if (!IsDefined(v)) {
        out += "null";
        return;
    }
    out += fmt::sprintf(format, v);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

/// Consumes as much of "null" as follows the current 'n'; answers whether there was an 'n'.
bool TakeNull(TextCursor& in) {
    if (in.Curr() != 'n')
        return false;
    for (const char* rest = "null"; *rest && in.Curr() == *rest; ++rest)
        ++in.m_Pos;
    return true;
}

/// Reads a number of type T after blanks; answers false (and consumes nothing but a "null") when none is there.
template <typename T>
bool ParseNumber(TextCursor& in, T& v) {
    in.SkipBlanks();
    if (TakeNull(in))
        return false;
    const char* first = in.m_Pos;
    if constexpr (std::is_signed_v<T> || std::is_floating_point_v<T>)
        if (in.Remaining() > 1 && first[0] == '+' && (std::isdigit(UInt8(first[1])) || first[1] == '.'))
            ++first;
    std::from_chars_result result;
    if constexpr (std::is_floating_point_v<T>)
        result = std::from_chars(first, in.m_End, v, std::chars_format::general);
    else
        result = std::from_chars(first, in.m_End, v);
    if (result.ec == std::errc::invalid_argument)
        return false;
    in.m_Pos = result.ptr;
    return result.ec == std::errc();
}

template <typename T>
void ReadNumber(TextCursor& in, T& v) {
    if (!ParseNumber(in, v))
        v = UNDEFINED_VALUE<T>();
}

/// 8- and 16-bit numbers are read as 32-bit ones; undefined and out-of-range values give the type's undefined.
template <typename T>
void ReadNarrow(TextCursor& in, T& v) {
    using Wide = std::conditional_t<std::is_signed_v<T>, Int32, UInt32>;
    Wide wide;
    ReadNumber(in, wide);
    bool fits =
        IsDefined(wide) && wide >= Wide(std::numeric_limits<T>::min()) && wide <= Wide(std::numeric_limits<T>::max());
    v = fits ? T(wide) : UNDEFINED_VALUE<T>();
}

template <typename B>
void ReadBits(TextCursor& in, B& v) {
    UInt32 wide;
    ReadNumber(in, wide);
    v = B(UInt8(IsDefined(wide) && wide <= B::mask ? wide : 0));
}

/// The shortest text a point can have: "{n, n}".
constexpr std::size_t c_MinPointText = 6;

} // namespace

void TextCursor::SkipBlanks() {
    while (!AtEnd() && IsBlank(*m_Pos))
        ++m_Pos;
}

void TextCursor::Expect(const char* expected) {
    SkipBlanks();
    for (; *expected; ++expected, ++m_Pos)
        if (Curr() != *expected)
            KelException::throwMsgF("FormattedInpStream expected '%c' but got '%c'", *expected, Curr());
}

void WriteText(std::string& out, UInt8 v) {
    WriteNumber(out, v, "%u");
}
void WriteText(std::string& out, Int8 v) {
    WriteNumber(out, v, "%d");
}
void WriteText(std::string& out, UInt16 v) {
    WriteNumber(out, v, "%u");
}
void WriteText(std::string& out, Int16 v) {
    WriteNumber(out, v, "%d");
}
void WriteText(std::string& out, UInt32 v) {
    WriteNumber(out, v, "%u");
}
void WriteText(std::string& out, Int32 v) {
    WriteNumber(out, v, "%d");
}
void WriteText(std::string& out, UInt64 v) {
    WriteNumber(out, v, "%u");
}
void WriteText(std::string& out, Int64 v) {
    WriteNumber(out, v, "%d");
}
void WriteText(std::string& out, Float32 v) {
    WriteNumber(out, v, "%G");
}
void WriteText(std::string& out, Float64 v) {
    WriteNumber(out, v, "%.9G");
}
void WriteText(std::string& out, Bool v) {
    out += v ? "True" : "False";
}
void WriteText(std::string& out, UInt2 v) {
    out += fmt::format("{}", unsigned(UInt8(v)));
}
void WriteText(std::string& out, UInt4 v) {
    out += fmt::format("{}", unsigned(UInt8(v)));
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
    ReadNarrow(in, v);
}
void ReadText(TextCursor& in, Int8& v) {
    ReadNarrow(in, v);
}
void ReadText(TextCursor& in, UInt16& v) {
    ReadNarrow(in, v);
}
void ReadText(TextCursor& in, Int16& v) {
    ReadNarrow(in, v);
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
    Float64 wide;
    ReadNumber(in, wide);
    constexpr Float64 largest = std::numeric_limits<Float32>::max();
    v = (wide >= -largest && wide <= largest) ? Float32(wide) : UNDEFINED_VALUE<Float32>();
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

template <typename T>
void ReadText(TextCursor& in, Point<T>& v) {
    T a, b;
    in.Expect("{");
    ReadText(in, a);
    in.Expect(", ");
    ReadText(in, b);
    in.Expect("}");
    v = g_cfgColFirst ? Point<T>(b, a) : Point<T>(a, b);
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
    // The count comes from the text: it cannot announce more points than the rest of the text can hold.
    if (n > in.Remaining() / c_MinPointText)
        throwErrorF("FormattedInpStream", "a polygon of %u points does not fit in the %u characters that follow", n,
                    in.Remaining());
    v.resize(n);
    for (auto& p : v)
        ReadText(in, p);
    in.Expect("}");
}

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

} // namespace kel
