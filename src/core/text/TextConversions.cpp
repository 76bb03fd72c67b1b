/*
 * Turns text into Float64 values and numbers, colours and type records into text. The AsFloat64
 * overloads for pointers, strings and tokens all end in the CharPtrRange one, which settles the
 * undefined cases before it parses. The case functions share one helper that works on a copy, and
 * the overloads without a numeric answer raise an error instead of returning.
 */
#include "core/text/TextConversions.h"

#include "core/errors/KelException.h"
#include "core/text/NumberText.h"
#include "core/values/Shapes.h"
#include "core/values/ValueTraits.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <memory>

namespace kel {

namespace {

constexpr double c_UndefinedFloat64 = c_UndefinedNumber;

// Relies on the 26 letters being consecutive, as in ASCII: with from 'a' and to 'A', 'c' becomes
// 'c' - 'a' + 'A' = 'C'.
SharedStr ChangeCase(const char* begin, const char* end, char from, char to) {
    SharedStr text(begin, end);
    char* p = text.data();
    for (std::uint32_t i = 0, n = text.ssize(); i != n; ++i)
        if (p[i] >= from && p[i] <= from + 25)
            p[i] = static_cast<char>(p[i] - from + to);
    return text;
}

} // namespace

SharedStr AsHexStr(unsigned value) {
    char text[16];
    // A 32-bit value needs at most 8 digits, so the buffer suffices. to_chars writes no
    // terminating zero; result.ptr marks the end.
    auto result = std::to_chars(text, text + sizeof(text), value, 16);
    return SharedStr(text, result.ptr);
}

SharedStr AsRgbStr(unsigned colour) {
    return mySSPrintF("rgb(%d,%d,%d)", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

SharedStr UpperCase(const char* begin, const char* end) {
    return ChangeCase(begin, end, 'a', 'A');
}

SharedStr LowerCase(const char* begin, const char* end) {
    return ChangeCase(begin, end, 'A', 'a');
}

std::size_t StrLen(const char* text) {
    return std::strlen(text);
}

double AsFloat64(CharPtrRange text) {
    if (!text.IsDefined())
        return c_UndefinedFloat64;
    const char* p = SkipBlanks(text.begin(), text.end());
    // The end test must come first, as a blank text leaves nothing to read. Only a lower-case 'n'
    // is caught here.
    if (p != text.end() && *p == 'n')
        return c_UndefinedFloat64;
    return ReadNumberText<double>(p, text.end());
}

double AsFloat64(const char* text) {
    // strlen may not be given a null pointer, so null is read as the empty text.
    if (!text)
        text = "";
    return AsFloat64(CharPtrRange(text, text + std::strlen(text)));
}

double AsFloat64(WeakStr text) {
    if (!text.IsDefined())
        return c_UndefinedFloat64;
    return AsFloat64(text.AsRange());
}

double AsFloat64(TokenID token) {
    return AsFloat64(token.AsRange());
}

double AsFloat64(const Void&) {
    throwIllegalAbstract(__FILE__, __LINE__, "AsFloat64(Void)");
}

std::uint32_t Cardinality(float) {
    throwIllegalAbstract(__FILE__, __LINE__, "Cardinality(Float32)");
}

std::uint32_t Cardinality(double) {
    throwIllegalAbstract(__FILE__, __LINE__, "Cardinality(Float64)");
}

void IllegalSingularity() {
    KelException::throwMsg(SharedStr("Transformation: illegal singular factor"));
}

SharedStr GetName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence free as the deleter. If it fails, the
    // raw name is returned.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     &std::free);
    return SharedStr(status == 0 && name ? name.get() : type.name());
}

} // namespace kel
