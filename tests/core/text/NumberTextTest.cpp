/*
 * Checks numbers written as text and read back, with the expected texts and values spelled out per
 * type. Write and Read wrap the buffer and pointer interfaces, so that a test can compare plain
 * strings and values. An undefined value is written as null, and text that holds no number or one
 * out of range reads as that same undefined value: -9999 for the floating-point types,
 * std::int16_t and std::int32_t, -128 for std::int8_t and the highest value for the unsigned
 * types.
 */
#include "core/text/NumberText.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

using namespace kel;
using kel::test::CommaLocale;

namespace {

template <typename T>
std::string Write(T value) {
    // The returned count gives the string its length, so no closing zero is needed; a failed
    // write, which returns 0, would show up as an empty string.
    char buffer[c_MaxNumberTextSize];
    return std::string(buffer, WriteNumberText(buffer, sizeof(buffer), value));
}

template <typename T>
T Read(std::string_view text, std::size_t* used = nullptr) {
    const char* stop = nullptr;
    T value = ReadNumberText<T>(text.data(), text.data() + text.size(), &stop);
    if (used)
        *used = stop - text.data();
    return value;
}

} // namespace

TEST(NumberText, WritesThePrintfTexts) {
    EXPECT_EQ(Write<double>(0.1), "0.1");
    // A double gets nine significant digits and a float six, so the text can hold less than the
    // value did.
    EXPECT_EQ(Write<double>(1.0 / 3), "0.333333333");
    EXPECT_EQ(Write<double>(1e20), "1E+20");
    EXPECT_EQ(Write<double>(123456789012.0), "1.23456789E+11");
    EXPECT_EQ(Write<double>(-0.0), "-0");
    EXPECT_EQ(Write<float>(1.0f / 3), "0.333333");
    EXPECT_EQ(Write<float>(1234567.0f), "1.23457E+06");
    EXPECT_EQ(Write<float>(0.0001f), "0.0001");
    EXPECT_EQ(Write<float>(0.00001f), "1E-05");
    EXPECT_EQ(Write<double>(std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(Write<double>(std::nan("")), "NAN"); // NaN is a defined value
    EXPECT_EQ(Write<std::int32_t>(-42), "-42");
    EXPECT_EQ(Write<std::uint64_t>(18446744073709551614ull), "18446744073709551614");
    EXPECT_EQ(Write<std::int8_t>(-127), "-127");
}

TEST(NumberText, UndefinedWritesNullAndShortBufferFails) {
    EXPECT_EQ(Write<double>(-9999), "null");
    EXPECT_EQ(Write<float>(-9999), "null");
    EXPECT_EQ(Write<std::uint64_t>(~0ull), "null");
    EXPECT_EQ(Write<std::int8_t>(-128), "null");
    EXPECT_EQ(Write<std::int16_t>(-9999), "null");
    EXPECT_EQ(Write<std::uint8_t>(255), "null");
    char buffer[4];
    // 12345 needs five characters and returns 0. 1234 fills all four, as no room is kept for a
    // closing zero.
    EXPECT_EQ(WriteNumberText<std::uint32_t>(buffer, 4, 12345), 0u);
    EXPECT_EQ(WriteNumberText<std::uint32_t>(buffer, 4, 1234), 4u);
}

TEST(NumberText, ReadsWithRangeTestBeforeNarrowing) {
    // UInt8: read at 32 bits, then tested, so 256 + 44 never wraps to 44
    EXPECT_EQ(Read<std::uint8_t>("300"), 255);
    EXPECT_EQ(Read<std::uint8_t>("254"), 254);
    EXPECT_EQ(Read<std::uint16_t>("65536"), 0xFFFF);
    EXPECT_EQ(Read<std::int16_t>("-32769"), -9999);
    // Only -9999 is undefined for this type, so its lowest value remains an ordinary number.
    EXPECT_EQ(Read<std::int16_t>("-32768"), -32768);
    EXPECT_EQ(Read<std::int8_t>("128"), -128);
    EXPECT_EQ(Read<std::int8_t>("+127"), 127);
    EXPECT_EQ(Read<std::uint32_t>("4294967296"), 0xFFFFFFFFu);
    EXPECT_EQ(Read<std::uint32_t>("-1"), 0xFFFFFFFFu);
    // Unsigned types refuse any sign, even a plus, while the signed read of +127 above accepts it.
    EXPECT_EQ(Read<std::uint32_t>("+1"), 0xFFFFFFFFu);
    EXPECT_EQ(Read<std::int32_t>("2147483648"), -9999);
    EXPECT_EQ(Read<std::int64_t>("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(Read<std::uint64_t>("18446744073709551616"), ~0ull);
    EXPECT_EQ(Read<float>("3.5e38"), -9999.0f);
    EXPECT_EQ(Read<float>("-3.4e38"), -3.4e38f);
    EXPECT_EQ(Read<double>("1e400"), -9999.0);
}

TEST(NumberText, ReadStopsWhereTheNumberEnds) {
    std::size_t used = 99;
    EXPECT_EQ(Read<double>("12.5 m", &used), 12.5);
    EXPECT_EQ(used, 4u);
    EXPECT_EQ(Read<double>("-.5e-1x", &used), -0.05);
    EXPECT_EQ(used, 6u);
    // An exponent without digits is not part of the number: reading stops at the e, with one
    // character used.
    EXPECT_EQ(Read<double>("2e", &used), 2.0);
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(Read<double>("+7", &used), 7.0);
    // INF and NAN can be written but are not read back, and a leading blank is not skipped.
    for (const char* text : {"abc", "null", "inf", "nan", "-", ".", "", " 1"}) {
        EXPECT_EQ(Read<double>(text, &used), -9999.0) << text;
        EXPECT_EQ(used, 0u) << text;
        EXPECT_EQ(Read<std::int32_t>(text, &used), -9999) << text;
    }
    EXPECT_EQ(Read<std::int32_t>("-12,3", &used), -12);
    EXPECT_EQ(used, 3u);
}

TEST(NumberText, IgnoresTheProcessLocale) {
    const CommaLocale comma(LC_NUMERIC);
    // Without a comma locale in force the checks below would pass without proving anything, hence
    // the assertion.
    ASSERT_TRUE(comma.Made()) << CommaLocale::c_Failure;
    EXPECT_EQ(Write<double>(2.5), "2.5");
    EXPECT_EQ(Read<double>("2.5"), 2.5);
}

TEST(NumberText, RoundTripsEveryWrittenText) {
    // The expected value comes from the written text, not from v, because writing may already have
    // dropped digits.
    for (double v : {0.1, -123.456, 1e-300, 6.02214076e23, 1.0, 0.0})
        EXPECT_EQ(Read<double>(Write(v)), std::stod(Write(v)));
    for (float v : {0.1f, 3.4028235e38f, -1.5f})
        EXPECT_EQ(Read<float>(Write(v)), std::stof(Write(v)));
}
