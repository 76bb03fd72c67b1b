/*
 * Pins the text of the storage error codes and the layout of the message built from them: the
 * subject, a colon, then the text.
 */
#include "tree/storage/StorageError.h"

#include "support/ErrorText.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

TEST(StorageErrorTest, EveryCodeHasItsTextAndOthersAreUnknown) {
    struct Case {
        std::uint32_t code;
        const char* text;
    };
    // Codes on both sides of the known ones, up to the largest 32-bit value, must fall back to the
    // same text instead of reaching outside the known range.
    const Case cases[] = {
        {0, "unknown error"},         {1, "unknown error"},
        {2, "file not found"},        {5, "Storage Manager: file already exists"},
        {10, "medium full"},          {13, "invalid object"},
        {14, "unknown storage type"}, {15, "unknown error"},
        {99, "unknown error"},        {0xFFFFFFFF, "unknown error"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetStorageErrorText(ASM_STATE(c.code)), c.text) << c.code;
}

TEST(StorageErrorTest, MessageNamesTheSubjectFirst) {
    EXPECT_EQ(test::TextOf([] { throwStorageError(ASM_UnknownStorageType, "xyz"); }),
              "Storage Exception xyz: unknown storage type");
    // A subject with a percent sign must come out unchanged, which fails if it is ever used as a
    // format string.
    EXPECT_EQ(test::TextOf([] { throwStorageError(ASM_STATE(99), "a 100% file"); }),
              "Storage Exception a 100% file: unknown error");
}

} // namespace
} // namespace kel
