#include "core/streams/FormattedStream.h"

#include "core/errors/KelException.h"

#include <cstring>
#include <fmt/printf.h>

namespace kel {

namespace {

template <typename T>
FormattedOutStream& WriteNumber(FormattedOutStream& out, T v, const char* format) {
    if (!IsDefined(v))
        return out << Undefined{};
    char buffer[64];
    auto end = fmt::format_to_n(buffer, sizeof(buffer), "{}", fmt::sprintf(format, v)).out;
    out.WriteBytes(buffer, end - buffer);
    return out;
}

} // namespace

FormattedOutStream::FormattedOutStream(OutStreamBuff* out) : m_Buff(out) {
    KEL_PRECONDITION(out);
}

FormattedOutStream& operator<<(FormattedOutStream& out, const char* text) {
    out.WriteBytes(text, std::strlen(text));
    return out;
}
FormattedOutStream& operator<<(FormattedOutStream& out, char c) {
    out.WriteBytes(&c, 1);
    return out;
}
FormattedOutStream& operator<<(FormattedOutStream& out, WeakStr s) {
    out.WriteBytes(s.begin(), s.ssize());
    return out;
}
FormattedOutStream& operator<<(FormattedOutStream& out, CharPtrRange r) {
    out.WriteBytes(r.begin(), r.size());
    return out;
}
FormattedOutStream& operator<<(FormattedOutStream& out, TokenID t) {
    if (!t.IsDefined())
        return out << Undefined{};
    return out << t.GetStr();
}
FormattedOutStream& operator<<(FormattedOutStream& out, Undefined) {
    return out << "null";
}

FormattedOutStream& operator<<(FormattedOutStream& out, UInt8 v) {
    return WriteNumber(out, v, "%u");
}
FormattedOutStream& operator<<(FormattedOutStream& out, Int8 v) {
    return WriteNumber(out, v, "%d");
}
FormattedOutStream& operator<<(FormattedOutStream& out, UInt16 v) {
    return WriteNumber(out, v, "%u");
}
FormattedOutStream& operator<<(FormattedOutStream& out, Int16 v) {
    return WriteNumber(out, v, "%d");
}
FormattedOutStream& operator<<(FormattedOutStream& out, UInt32 v) {
    return WriteNumber(out, v, "%u");
}
FormattedOutStream& operator<<(FormattedOutStream& out, Int32 v) {
    return WriteNumber(out, v, "%d");
}
FormattedOutStream& operator<<(FormattedOutStream& out, UInt64 v) {
    return WriteNumber(out, v, "%u");
}
FormattedOutStream& operator<<(FormattedOutStream& out, Int64 v) {
    return WriteNumber(out, v, "%d");
}
FormattedOutStream& operator<<(FormattedOutStream& out, Float32 v) {
    return WriteNumber(out, v, "%G");
}
FormattedOutStream& operator<<(FormattedOutStream& out, Float64 v) {
    return WriteNumber(out, v, "%.9G");
}
FormattedOutStream& operator<<(FormattedOutStream& out, Bool v) {
    return out << (v ? "True" : "False");
}
FormattedOutStream& operator<<(FormattedOutStream& out, UInt2 v) {
    return WriteNumber(out, UInt32(v), "%u");
}
FormattedOutStream& operator<<(FormattedOutStream& out, UInt4 v) {
    return WriteNumber(out, UInt32(v), "%u");
}

} // namespace kel
