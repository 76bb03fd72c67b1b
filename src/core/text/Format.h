// printf-style formatting into SharedStr, type-safe, for messages and error texts.
#pragma once

#include "core/text/SharedStr.h"

#include <fmt/printf.h>

#include <cstdarg>
#include <memory>
#include <string>

namespace kel {

namespace detail {
/// Strings and tokens are passed to "%s" as their characters; everything else as it is.
template <typename T>
decltype(auto) FormatArg(const T& arg) {
    if constexpr (std::is_base_of_v<SharedCharArrayPtr, T>)
        return arg.c_str();
    else if constexpr (requires { arg.GetStr(); })
        return arg.GetStr();
    else
        return (arg);
}
} // namespace detail

/// Formats like printf ("%s", "%d", "%g", ...) and answers a new string.
template <typename... Args>
SharedStr mySSPrintF(const char* format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0)
        return SharedStr(format);
    else {
        std::string text = fmt::sprintf(format, detail::FormatArg(args)...);
        return SharedStr(std::string_view(text));
    }
}

/// A character array with its capacity; it grows on demand and never shrinks.
template <typename T>
class StaticBuffer {
public:
    T* data() const { return m_Data.get(); }
    std::uint32_t capacity() const { return m_Capacity; }
    /// Replaces the storage by one of capacity n; the old contents are not kept.
    void Reallocate(std::uint32_t n) {
        m_Data.reset();
        m_Data = std::make_unique<T[]>(n);
        m_Capacity = n;
    }

private:
    std::unique_ptr<T[]> m_Data;
    std::uint32_t m_Capacity = 0;
};

/// The C-callable forms over an argument list; the conversions are those of printf (flags, width, precision,
/// the length modifiers and d i u o x X c s p e E f F g G a A %). Numbers never follow the process locale.
SharedStr myVSSPrintF(const char* format, va_list args);
/// Formats into buffer, which grows to at least twice its capacity when the text does not fit; the range of the
/// text inside the buffer, not necessarily followed by a zero.
CharPtrRange myVStaticBufferPrintF(StaticBuffer<char>& buffer, const char* format, va_list args);
/// True when the text with its terminating zero fitted into the size bytes of buffer.
bool myVFixedNPrintF(char* buffer, unsigned size, const char* format, va_list args);

namespace detail {
/// Copies the text with its terminating zero when both fit into the size bytes of buffer.
bool CopyToFixedBuffer(const std::string& text, char* buffer, unsigned size);
} // namespace detail

/// The type-safe form of myVFixedNPrintF.
template <typename... Args>
bool myFixedNPrintF(char* buffer, unsigned size, const char* format, const Args&... args) {
    return detail::CopyToFixedBuffer(fmt::sprintf(format, detail::FormatArg(args)...), buffer, size);
}

} // namespace kel
