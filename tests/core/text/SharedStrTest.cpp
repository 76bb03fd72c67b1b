/*
 * Checks how the shared string tells an undefined value from an empty one, how it compares, and
 * when two strings hold the same character array. Each test builds its own strings, so the tests
 * need no order among themselves. Texts with a zero byte are written as views with a length, since
 * a plain literal would be taken to end at that byte. The last test covers the object around such
 * a string, which is made by Create and given back by Release.
 */
#include "core/text/SharedStr.h"
#include "core/errors/KelException.h"
#include "core/text/TokenID.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace kel;
using namespace std::string_view_literals;

TEST(SharedStr, UndefinedAndEmptyDiffer) {
    SharedStr undefined(static_cast<const char*>(nullptr));
    SharedStr empty("");
    EXPECT_FALSE(undefined.IsDefined());
    EXPECT_TRUE(empty.IsDefined());
    // Being defined does not imply an array: the empty text is defined although has_ptr() is
    // false.
    EXPECT_FALSE(empty.has_ptr());
    EXPECT_FALSE(undefined == empty);
    EXPECT_TRUE(undefined < empty);
    EXPECT_FALSE(empty < undefined);
    // Undefined sorts before the empty string but not before itself, as a strict ordering
    // requires.
    EXPECT_FALSE(undefined < undefined);
    EXPECT_TRUE(undefined == static_cast<const char*>(nullptr));
    EXPECT_FALSE(empty == static_cast<const char*>(nullptr));
    EXPECT_STREQ(undefined.c_str(), "");
}

TEST(SharedStr, ComparisonIgnoresCaseAndCountsEveryByte) {
    EXPECT_TRUE(SharedStr("abc") == SharedStr("ABC"));
    EXPECT_TRUE(SharedStr("ab") < SharedStr("abc"));
    EXPECT_FALSE(SharedStr("ab") == "abc");
    EXPECT_TRUE(SharedStr("ab") < "abc");
    EXPECT_TRUE(SharedStr("A") < SharedStr("[")); // '[' lies after 'Z' and 'z' folds onto 'Z'
    // texts that differ only after an embedded zero are different strings
    SharedStr a("x\0a"sv), b("x\0b"sv);
    EXPECT_EQ(a.ssize(), 3u);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a < b);
}

TEST(SharedStr, ConcatenationPropagatesUndefinedAndShares) {
    SharedStr x("x"), undefined = SharedStr::Undefined(), empty;
    EXPECT_FALSE((undefined + x).IsDefined());
    EXPECT_FALSE((x + undefined).IsDefined());
    EXPECT_FALSE((x + static_cast<const char*>(nullptr)).IsDefined());
    // A default range counts as undefined, unlike the range (p, p) below, which is empty but has a
    // pointer.
    EXPECT_FALSE((x + CharPtrRange()).IsDefined());
    EXPECT_FALSE((undefined + 'c').IsDefined());
    SharedStr e;
    const char* p = "abc";
    SharedStr shared = x + CharPtrRange(p, p); // an empty range shares x's array
    EXPECT_EQ(shared.GetArray(), x.GetArray());
    EXPECT_EQ((empty + x).GetArray(), x.GetArray());
    EXPECT_EQ((x + "yz").view(), "xyz");
    EXPECT_EQ(('a' + x).view(), "ax");
    EXPECT_EQ((x + '\0').view(), "x\0"sv);
    SharedStr grown = x;
    // grown starts as a copy of x, so appending must not write into text that x still uses; the
    // check on x below would show it.
    grown += "y";
    grown += 'z';
    EXPECT_EQ(grown.view(), "xyz");
    EXPECT_EQ(x.view(), "x");
    SharedStr u = SharedStr::Undefined();
    u += "a";
    EXPECT_FALSE(u.IsDefined());
}

TEST(SharedStr, ResizeInsertAndMakeUnique) {
    SharedStr s("abcd");
    s.resize(2);
    EXPECT_EQ(s.view(), "ab");
    s.resize(4);
    EXPECT_EQ(s.view(), "ab\0\0"sv);
    SharedStr u = SharedStr::Undefined();
    // Even a resize to zero turns an undefined string into a defined, empty one.
    u.resize(0);
    EXPECT_TRUE(u.IsDefined());
    EXPECT_TRUE(u.empty());

    SharedStr first("hello"), second = first;
    second.MakeUnique();
    second.data()[0] = 'j';
    EXPECT_EQ(first.view(), "hello");
    EXPECT_EQ(second.view(), "jello");
    // Position 5 equals the length of "jello", so this insert appends; the next one at 0 moves the
    // whole text up by one.
    second.insert(5, '!');
    second.insert(0, '<');
    EXPECT_EQ(second.view(), "<jello!");
}

TEST(SharedStr, SubstrAndSearch) {
    SharedStr s("one two two");
    EXPECT_EQ(substr(s, 4).view(), "two two");
    EXPECT_EQ(substr(s, 4, 3).view(), "two");
    EXPECT_EQ(s.find("two") - s.begin(), 4);
    EXPECT_EQ(s.find("TWO"), s.end()); // search respects case
    EXPECT_EQ(s.find(""), s.begin());
    EXPECT_EQ(s.find('w') - s.begin(), 5);
    EXPECT_EQ(s.find('z'), s.end());
}

TEST(IString, CreateAndRelease) {
    IString* undefined = IString::Create(static_cast<const char*>(nullptr));
    EXPECT_STREQ(IString::AsCharPtr(undefined), "");
    EXPECT_FALSE(undefined->m_Str.IsDefined());
    IString::Release(undefined);
    IString* fromToken = IString::Create(TokenID("IStringTokenText"));
    EXPECT_STREQ(IString::AsCharPtr(fromToken), "IStringTokenText");
    IString::Release(fromToken);
    // The undefined token yields a defined empty string, whereas the null pointer above yielded an
    // undefined one.
    IString* fromUndefinedToken = IString::Create(TokenID::GetUndefinedID());
    EXPECT_TRUE(fromUndefinedToken->m_Str.IsDefined());
    EXPECT_TRUE(fromUndefinedToken->m_Str.empty());
    IString::Release(fromUndefinedToken);
    IString::Release(nullptr);
}
