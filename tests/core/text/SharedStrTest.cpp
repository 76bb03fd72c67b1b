#include "core/text/SharedStr.h"
#include "core/text/TokenID.h"

#include <gtest/gtest.h>

using namespace kel;

TEST(SharedStr, UndefinedAndEmptyDiffer) {
    SharedStr undefined(static_cast<const char*>(nullptr));
    SharedStr empty("");
    EXPECT_FALSE(undefined.IsDefined());
    EXPECT_TRUE(empty.IsDefined());
    EXPECT_FALSE(undefined == empty);
    EXPECT_TRUE(undefined < empty);
    EXPECT_FALSE(empty < undefined);
    EXPECT_FALSE((undefined + SharedStr("x")).IsDefined());
    EXPECT_EQ((empty + SharedStr("x")).view(), "x");
}

TEST(SharedStr, ComparisonIgnoresCase) {
    EXPECT_TRUE(SharedStr("abc") == SharedStr("ABC"));
    EXPECT_TRUE(SharedStr("ab") < SharedStr("abc"));
    EXPECT_FALSE(SharedStr("ab") == "abc");
}

TEST(TokenID, MatchesWithoutCaseAndKeepsFirstSpelling) {
    TokenID first("TokenTestAbc");
    TokenID second("tokentestABC");
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second.GetStr(), "TokenTestAbc");
    EXPECT_EQ(TokenID("").GetNr(), 0u);
    EXPECT_FALSE(TokenID::GetExisting("never-registered-token").IsDefined());
}
