// Values written as text into any output buffer.
#pragma once

#include "core/streams/StreamBuff.h"
#include "core/text/TokenID.h"
#include "core/values/ValueTraits.h"

#include <string_view>

namespace kel {

class FormattedOutStream {
public:
    explicit FormattedOutStream(OutStreamBuff* out);
    void WriteBytes(const char* src, streamsize_t n) { m_Buff->WriteBytes(src, n); }
    void Write(std::string_view text) { WriteBytes(text.data(), text.size()); }
    OutStreamBuff& Buffer() const { return *m_Buff; }

private:
    OutStreamBuff* m_Buff;
};

FormattedOutStream& operator<<(FormattedOutStream& out, const char* text);
FormattedOutStream& operator<<(FormattedOutStream& out, char c);
FormattedOutStream& operator<<(FormattedOutStream& out, WeakStr s);
FormattedOutStream& operator<<(FormattedOutStream& out, CharPtrRange r);
/// The undefined token writes "null".
FormattedOutStream& operator<<(FormattedOutStream& out, TokenID t);
FormattedOutStream& operator<<(FormattedOutStream& out, Undefined);

/// Numbers: undefined writes "null"; Float32 as "%G", Float64 as "%.9G"; Bool as "True" or "False".
FormattedOutStream& operator<<(FormattedOutStream& out, UInt8 v);
FormattedOutStream& operator<<(FormattedOutStream& out, Int8 v);
FormattedOutStream& operator<<(FormattedOutStream& out, UInt16 v);
FormattedOutStream& operator<<(FormattedOutStream& out, Int16 v);
FormattedOutStream& operator<<(FormattedOutStream& out, UInt32 v);
FormattedOutStream& operator<<(FormattedOutStream& out, Int32 v);
FormattedOutStream& operator<<(FormattedOutStream& out, UInt64 v);
FormattedOutStream& operator<<(FormattedOutStream& out, Int64 v);
FormattedOutStream& operator<<(FormattedOutStream& out, Float32 v);
FormattedOutStream& operator<<(FormattedOutStream& out, Float64 v);
FormattedOutStream& operator<<(FormattedOutStream& out, Bool v);
FormattedOutStream& operator<<(FormattedOutStream& out, UInt2 v);
FormattedOutStream& operator<<(FormattedOutStream& out, UInt4 v);

} // namespace kel
