#include "core/text/CodePage.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace kel;

TEST(CodePage, Utf8Validity) {
    struct Case {
        std::string_view bytes;
        std::size_t length; // of the sequence at the start, 0 when invalid
    } cases[] = {
        {"a", 1},
        {"\xC3\xA9", 2},         // é
        {"\xE2\x82\xAC", 3},     // €
        {"\xF0\x9F\x98\x80", 4}, // an emoji
        {"\xC3", 0},             // cut short
        {"\x80", 0},             // a stray continuation byte
        {"\xC0\xAF", 0},         // overlong
        {"\xED\xA0\x80", 0},     // a surrogate
        {"\xF4\x90\x80\x80", 0}, // above U+10FFFF
        {"\xE9t\xE9", 0},        // Windows-1252 text
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8SequenceLength(c.bytes.data(), c.bytes.data() + c.bytes.size()), c.length) << c.bytes;
    EXPECT_EQ(DecodeUtf8("\xE2\x82\xAC", 3), U'\u20AC');
}

TEST(CodePage, DisplayText) {
    SharedStr utf8("caf\xC3\xA9");
    EXPECT_EQ(AsDisplayText(utf8).GetArray(), utf8.GetArray()); // valid UTF-8 is shown as it is
    EXPECT_EQ(AsDisplayText(SharedStr("caf\xE9 \x80")).view(), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(AsDisplayText(SharedStr("\x81")).view(), "\xC2\x81");
    EXPECT_TRUE(AsDisplayText(SharedStr()).empty());
}
