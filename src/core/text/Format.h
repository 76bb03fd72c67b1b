// printf-style formatting into SharedStr, type-safe, for messages and error texts.
#pragma once

#include "core/text/SharedStr.h"

#include <fmt/printf.h>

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

} // namespace kel
