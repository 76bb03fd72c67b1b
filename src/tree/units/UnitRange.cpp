#include "tree/units/UnitRange.h"

#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "core/objects/ValueWrap.h"
#include "core/text/NumberText.h"
#include "core/values/TextValueError.h"
#include "core/values/ValueText.h"

#include <charconv>
#include <cstring>
#include <string>
#include <utility>

namespace kel {

void CheckNrTiles(UInt64 nrTiles) {
    if (nrTiles >= c_TileLimit)
        KelException::throwMsgF("The requested number of %d tiles exceeds the Tarkel limit of %d", nrTiles,
                                c_TileLimit);
}

namespace {

/// The display text of a float when it reads back to the same number, else the shortest text that does, with a
/// point or an exponent so that it still reads as a float.
template <typename F>
void WriteExactFloat(std::string& out, F v) {
    const std::size_t start = out.size();
    WriteText(out, v);
    const char* begin = out.data() + start;
    const char* end = out.data() + out.size();
    if (!IsDefined(v) || ReadNumberText<F>(begin, end) == v)
        return;
    out.resize(start);
    char text[c_MaxNumberTextSize];
    const std::to_chars_result written = std::to_chars(text, text + sizeof(text), v);
    std::string_view shortest(text, written.ptr - text);
    out += shortest;
    if (shortest.find_first_of(".eEn") == std::string_view::npos)
        out += ".0";
}

template <typename T>
void WriteExact(std::string& out, const T& v) {
    if constexpr (std::is_floating_point_v<T>)
        WriteExactFloat(out, v);
    else if constexpr (detail::point_type<T>) {
        out += '{';
        WriteExact(out, g_cfgColFirst ? v.second : v.first);
        out += ", ";
        WriteExact(out, g_cfgColFirst ? v.first : v.second);
        out += '}';
    } else
        WriteText(out, v);
}

/// Reads one bound of an integer range: "null", or a number that T holds. A number outside T's values would read
/// as the undefined value and silently give the unit another count than the text asks for; the undefined value
/// written as its number (255 for UInt8) stays accepted, as it reads back as itself.
template <typename T>
T ReadIntegerBound(TextCursor& in) {
    in.SkipBlanks();
    const char* start = in.m_Pos;
    T bound;
    ReadText(in, bound);
    if (IsDefined(bound) || in.m_Pos == start || *start == 'n')
        return bound;
    if (ReadNumberText<Float64>(start, in.m_Pos) == Float64(bound))
        return bound;
    KelException::throwMsgF("Range bound %s lies outside the values of %s", std::string(start, in.m_Pos).c_str(),
                            ValueWrap<T>::GetStaticClass()->GetName());
}

/// Reads one corner of a rectangle of integer coordinates, each coordinate checked as a bound of its own: a
/// coordinate that the type cannot hold would read as the undefined value and leave the unit empty or of another
/// size than the text asks for.
template <typename C>
Point<C> ReadIntegerPointBound(TextCursor& in) {
    Point<C> corner;
    in.Expect("{");
    corner.first = ReadIntegerBound<C>(in);
    in.Expect(", ");
    corner.second = ReadIntegerBound<C>(in);
    in.Expect("}");
    if (g_cfgColFirst)
        std::swap(corner.first, corner.second);
    return corner;
}

template <typename T>
constexpr bool IsIntegerPoint() {
    if constexpr (detail::point_type<T>)
        return std::is_integral_v<typename T::field_type>;
    else
        return false;
}

} // namespace

template <typename T>
SharedStr RangeAsString(const Range<T>& range) {
    std::string text;
    WriteText(text, range);
    return SharedStr(std::string_view(text));
}

template <typename T>
SharedStr RangeAsExactString(const Range<T>& range) {
    std::string text = "[";
    WriteExact(text, range.first);
    text += ", ";
    WriteExact(text, range.second);
    text += ") ";
    return SharedStr(std::string_view(text));
}

template <typename T>
void RangeFromString(const char* text, Range<T>& target) {
    TextCursor in(text, text + std::strlen(text));
    try {
        if constexpr (std::is_integral_v<T>) {
            in.Expect("[");
            target.first = ReadIntegerBound<T>(in);
            in.Expect(", ");
            target.second = ReadIntegerBound<T>(in);
            in.Expect(")");
        } else if constexpr (IsIntegerPoint<T>()) {
            in.Expect("[");
            target.first = ReadIntegerPointBound<typename T::field_type>(in);
            in.Expect(", ");
            target.second = ReadIntegerPointBound<typename T::field_type>(in);
            in.Expect(")");
        } else
            ReadText(in, target);
    } catch (const KelException& error) {
        throw TextValueError(error, std::size_t(in.m_Pos - text));
    }
}

#define KEL_DEFINE_RANGE_TEXT(T)                                                                                       \
    template SharedStr RangeAsString<T>(const Range<T>&);                                                              \
    template SharedStr RangeAsExactString<T>(const Range<T>&);                                                         \
    template void RangeFromString<T>(const char*, Range<T>&);
KEL_DEFINE_RANGE_TEXT(UInt8)
KEL_DEFINE_RANGE_TEXT(UInt16)
KEL_DEFINE_RANGE_TEXT(UInt32)
KEL_DEFINE_RANGE_TEXT(UInt64)
KEL_DEFINE_RANGE_TEXT(Int8)
KEL_DEFINE_RANGE_TEXT(Int16)
KEL_DEFINE_RANGE_TEXT(Int32)
KEL_DEFINE_RANGE_TEXT(Int64)
KEL_DEFINE_RANGE_TEXT(Float32)
KEL_DEFINE_RANGE_TEXT(Float64)
KEL_DEFINE_RANGE_TEXT(SPoint)
KEL_DEFINE_RANGE_TEXT(WPoint)
KEL_DEFINE_RANGE_TEXT(IPoint)
KEL_DEFINE_RANGE_TEXT(UPoint)
KEL_DEFINE_RANGE_TEXT(FPoint)
KEL_DEFINE_RANGE_TEXT(DPoint)
#undef KEL_DEFINE_RANGE_TEXT

} // namespace kel
