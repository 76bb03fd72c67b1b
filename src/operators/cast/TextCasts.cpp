// The conversions of texts: into each number and packed-bit type, read by ReadCastValue, and into texts, copied.
#include "operators/cast/CastOperators.h"
#include "operators/cast/CastRegistration.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace kel {

namespace {

constexpr std::int64_t c_ExponentLimit = 1'000'000'000; // far beyond every double, and no overflow in the sums

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

/// The decimal exponent of the first significant digit of the digits and fraction at p, which p passes.
std::int64_t LeadingExponent(const char*& p, const char* end) {
    std::int64_t exponent = -1;
    bool significant = false;
    for (; p != end && IsDigit(*p); ++p) {
        significant |= *p != '0';
        if (significant)
            exponent = std::min(exponent + 1, c_ExponentLimit);
    }
    if (p == end || *p != '.')
        return exponent;
    for (++p; p != end && IsDigit(*p); ++p) {
        significant |= *p != '0';
        if (!significant)
            exponent = std::max(exponent - 1, -c_ExponentLimit);
    }
    return exponent;
}

/// The written exponent at p ("e-12"), 0 for none; its size is limited to c_ExponentLimit.
std::int64_t WrittenExponent(const char* p, const char* end) {
    if (p == end || (*p != 'e' && *p != 'E'))
        return 0;
    ++p;
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+'))
        ++p;
    std::int64_t exponent = 0;
    for (; p != end && IsDigit(*p); ++p)
        exponent = std::min(exponent * 10 + (*p - '0'), c_ExponentLimit);
    return negative ? -exponent : exponent;
}

} // namespace

bool ReadBeyondDoubleRange(const char* begin, const char* end, double& value) {
    const bool negative = begin != end && *begin == '-';
    if (begin != end && (*begin == '-' || *begin == '+'))
        ++begin;
    double probe = 0;
    if (std::from_chars(begin, end, probe, std::chars_format::general).ec != std::errc::result_out_of_range)
        return false;
    // A double that cannot hold the number has no room for it either above or below: the sign of its decimal
    // exponent tells which.
    const char* p = begin;
    const std::int64_t exponent = LeadingExponent(p, end) + WrittenExponent(p, end);
    const double magnitude = exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    value = negative ? -magnitude : magnitude;
    return true;
}

void RegisterConversionsFromText() {
    static const ConversionBlock<type_list<SharedStr>, NumberCastTypes> s_Conversions;
}

void RegisterTextToText() {
    static const ConversionBlock<type_list<SharedStr>, type_list<SharedStr>> s_Conversions;
}

} // namespace kel
