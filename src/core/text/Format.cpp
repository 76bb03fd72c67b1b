/*
 * Formats C argument lists by walking the format string, fetching each argument with the type that
 * its directive names, and handing fmt::sprintf one directive and one value at a time. The whole
 * text is built in a std::string first; the public functions then differ only in where they put
 * it: a growing buffer, a shared string or a fixed array. myVSSPrintF goes through one
 * process-wide buffer, which is guarded by a mutex.
 */
#include "core/text/Format.h"

#include <cstring>
#include <mutex>

namespace kel {

namespace {

/// Formats one argument list by the printf rules, taking each argument with the type its conversion names.
class ArgListFormatter {
public:
    // Works on a copy, so the caller's list is not advanced here. Format consumes that copy, so
    // one formatter serves one Format call.
    explicit ArgListFormatter(va_list args) { va_copy(m_Args, args); }
    ~ArgListFormatter() { va_end(m_Args); }

    std::string Format(const char* format) {
        std::string out;
        const char* p = format;
        while (*p) {
            const char* percent = std::strchr(p, '%');
            if (!percent) {
                out.append(p);
                break;
            }
            out.append(p, percent);
            p = Conversion(out, percent);
        }
        return out;
    }

private:
    /// Appends the conversion directive that starts at its "%"; answers the position after it.
    const char* Conversion(std::string& out, const char* directive) {
        std::string single("%");
        const char* p = directive + 1;
        // The test for zero comes first because strchr also finds the terminating zero of the flag
        // list, which would carry p past the end of the format.
        while (*p && std::strchr("-+ #0", *p))
            single += *p++;
        p = Number(single, p);
        if (*p == '.') {
            single += *p++;
            p = Number(single, p);
        }
        // Two letters at most and a zero that stays in place, so strlen gives the next free
        // position. The modifier is kept out of single, as the C++ type of the fetched value
        // already tells its size.
        char length[3] = {};
        while (*p && std::strchr("hlLqjzt", *p) && std::strlen(length) < 2)
            length[std::strlen(length)] = *p++;
        char conversion = *p;
        // The format ended inside a directive: nothing is written for it, and the returned
        // position is the terminating zero, which ends the loop in Format.
        if (!conversion)
            return p;
        single += conversion;
        Append(out, single, length, conversion);
        return p + 1;
    }

    /// Copies a width or precision, taking '*' from the argument list.
    const char* Number(std::string& single, const char* p) {
        if (*p == '*') {
            // Width and precision are fetched before the value, in the order printf expects them.
            // A negative width works as the '-' flag: "%*d" with -5 becomes "%-5d".
            single += std::to_string(va_arg(m_Args, int));
            return p + 1;
        }
        while (*p >= '0' && *p <= '9')
            single += *p++;
        return p;
    }

    // Each va_arg type must be the one the caller passed after the default promotions, or this and
    // the later arguments are misread.
    void Append(std::string& out, const std::string& single, const char* length, char conversion) {
        std::string_view len(length);
        switch (conversion) {
        case '%': out += '%'; return;
        case 'd':
        case 'i':
            if (len == "ll" || len == "j" || len == "q")
                return Put(out, single, va_arg(m_Args, long long));
            if (len == "l" || len == "z" || len == "t")
                return Put(out, single, va_arg(m_Args, long));
            // A short arrives promoted to int, so it is read as int and then narrowed; likewise
            // "%hhd" with 300 prints 44.
            if (len == "h")
                return Put(out, single, static_cast<short>(va_arg(m_Args, int)));
            if (len == "hh")
                return Put(out, single, static_cast<signed char>(va_arg(m_Args, int)));
            return Put(out, single, va_arg(m_Args, int));
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            if (len == "ll" || len == "j" || len == "q")
                return Put(out, single, va_arg(m_Args, unsigned long long));
            if (len == "l" || len == "z" || len == "t")
                return Put(out, single, va_arg(m_Args, unsigned long));
            if (len == "h")
                return Put(out, single, static_cast<unsigned short>(va_arg(m_Args, unsigned)));
            if (len == "hh")
                return Put(out, single, static_cast<unsigned char>(va_arg(m_Args, unsigned)));
            return Put(out, single, va_arg(m_Args, unsigned));
        case 'c': return Put(out, single, static_cast<char>(va_arg(m_Args, int)));
        case 's': {
            const char* text = va_arg(m_Args, const char*);
            return Put(out, single, text ? text : "(null)");
        }
        case 'p': return Put(out, single, va_arg(m_Args, void*));
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (len == "L")
                return Put(out, single, va_arg(m_Args, long double));
            return Put(out, single, va_arg(m_Args, double));
        default: // unknown conversions, and %n, are written as they stand
            out += single;
        }
    }

    template <typename T>
    static void Put(std::string& out, const std::string& single, T value) {
        // The stars are already replaced by numbers, so the directive takes exactly this one
        // value.
        out += fmt::sprintf(single, value);
    }

    va_list m_Args;
};

std::mutex& FormatLock() {
    static std::mutex lock;
    return lock;
}

// Shared by all threads: hold FormatLock from before the text is written until its range is no
// longer used.
StaticBuffer<char>& FormatBuffer() {
    static StaticBuffer<char> buffer;
    return buffer;
}

} // namespace

// The text is complete before the buffer is touched, so an argument may point into the buffer's
// old contents. The returned range holds until the buffer is next written or reallocated.
CharPtrRange myVStaticBufferPrintF(StaticBuffer<char>& buffer, const char* format, va_list args) {
    std::string text = ArgListFormatter(args).Format(format);
    // At least 256, then doubled until the text fits: an empty buffer and 300 characters give 512.
    // A buffer below 256 is enlarged even when the text would fit.
    std::uint64_t size = std::max<std::uint32_t>(buffer.capacity(), 256);
    while (text.size() > size)
        size *= 2;
    if (buffer.capacity() < size)
        buffer.Reallocate(static_cast<std::uint32_t>(std::max<std::uint64_t>(2ull * buffer.capacity(), size)));
    text.copy(buffer.data(), text.size());
    return {buffer.data(), buffer.data() + text.size()};
}

SharedStr myVSSPrintF(const char* format, va_list args) {
    // Held until the result has been built from the range, since another call would overwrite the
    // buffer.
    std::lock_guard guard(FormatLock());
    CharPtrRange text = myVStaticBufferPrintF(FormatBuffer(), format, args);
    return SharedStr(text.begin(), text.end());
}

bool detail::CopyToFixedBuffer(const std::string& text, char* buffer, unsigned size) {
    // Equality fails too, as the zero needs a byte: size 8 takes 7 characters. On failure the
    // buffer is left untouched rather than given a shortened text, and size 0 always fails.
    if (text.size() >= size)
        return false;
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return true;
}

bool myVFixedNPrintF(char* buffer, unsigned size, const char* format, va_list args) {
    return detail::CopyToFixedBuffer(ArgListFormatter(args).Format(format), buffer, size);
}

} // namespace kel
