// Texts read as numbers at the edges of what a number text can be: numbers too large or too small for a double,
// signs, blanks and zero bytes inside, and the same text read into every number type.
#include "operators/OperatorTestSupport.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

using namespace kel;

namespace {

// Each test hands over plain strings; the fixture makes an attribute of them and calls the cast
// that bears the name of the number type, so the values compared have passed through the real
// operator.
class TextCastsTest : public test::OperatorTest {
protected:
    AbstrDataItem* Texts(const std::vector<std::string>& texts) {
        std::vector<SharedStr> strings;
        strings.reserve(texts.size());
        // Begin and end pointers carry the length along, so a text with a zero byte inside goes in
        // whole; built from a bare character pointer it would end at that byte.
        for (const std::string& t : texts)
            strings.push_back(SharedStr(t.data(), t.data() + t.size()));
        // The counter gives every attribute and its domain a name of their own, since one test
        // calls Read many times in the same tree.
        const std::string name = "tc" + std::to_string(m_Next++);
        return Attr<SharedStr>(name.c_str(), Domain((name + "D").c_str(), SizeT(texts.size())), strings);
    }
    template <typename T>
    std::vector<T> Read(const std::vector<std::string>& texts) {
        return Values<T>(CallData(value_traits<T>::name, {Texts(texts)}));
    }

private:
    int m_Next = 0;
};

const Float64 c_Inf = std::numeric_limits<Float64>::infinity();

TEST_F(TextCastsTest, NumbersBeyondADoubleAreInfiniteOrZero) {
    const std::vector<std::string> texts = {
        "1e400", "-1e400", "1e-400", "-1e-400", "2e-324", "1e-310", "1e308", "1e39", "1e99999999999999999999"};
    const std::vector<Float64> reals = Read<Float64>(texts);
    ASSERT_EQ(reals.size(), texts.size());
    EXPECT_EQ(reals[0], c_Inf);
    EXPECT_EQ(reals[1], -c_Inf);
    EXPECT_EQ(reals[2], 0.0);
    // The sign needs its own test because -0.0 == 0.0 holds: a text too small for a double still
    // keeps its minus sign.
    EXPECT_FALSE(std::signbit(reals[2]));
    EXPECT_EQ(reals[3], 0.0);
    EXPECT_TRUE(std::signbit(reals[3]));
    // The smallest positive double is about 4.94e-324; 2e-324 is less than half of it and so
    // rounds to 0. The next text, 1e-310, is subnormal but can be held, and must not be flushed to
    // 0.
    EXPECT_EQ(reals[4], 0.0);
    EXPECT_EQ(reals[5], 1e-310);
    EXPECT_EQ(reals[6], 1e308);
    EXPECT_EQ(reals[7], 1e39);
    // The exponent itself is too large for a signed 64-bit integer, so it must not wrap round
    // while its digits are gathered.
    EXPECT_EQ(reals[8], c_Inf);
    // Float32 takes the double: what lies beyond its largest value is undefined, what is too small is 0.
    EXPECT_EQ(Read<Float32>(texts), (std::vector<Float32>{-9999, -9999, 0, -0.f, 0, 0, -9999, -9999, -9999}));
    // A long run of digits without exponent, and a zero with many digits.
    const std::string huge = "1" + std::string(400, '0');
    // The digit 1 stands at decimal place 401, so the value is 1e-401 and reads as 0, just as the
    // text with zeros alone does.
    const std::string tiny = "0." + std::string(400, '0') + "1";
    EXPECT_EQ(Read<Float64>({huge, tiny, "0." + std::string(400, '0')}), (std::vector<Float64>{c_Inf, 0, 0}));
}

TEST_F(TextCastsTest, TheSameTextInEveryNumberType) {
    struct Case {
        std::string text;
        UInt8 u8;
        UInt32 u32;
        Int8 i8;
        Int32 i32;
        Int64 i64;
        Float64 f64;
    };
    using std::string_literals::operator""s;
    // Unsigned targets refuse any sign, even in "+5" and "-0", and give their undefined value, 255
    // or ~0u; signed ones read it. Reading stops at the first character that cannot continue the
    // number, so "4 2" gives 4, "0x10" gives 0, and the last text, a 7, a zero byte and an 8,
    // gives 7.
    const std::vector<Case> cases = {
        {"42", 42, 42, 42, 42, 42, 42},
        {" 42", 42, 42, 42, 42, 42, 42},
        {"42abc", 42, 42, 42, 42, 42, 42},
        {"4 2", 4, 4, 4, 4, 4, 4},
        {"abc", 255, ~0u, -128, -9999, -9999, -9999},
        {"-1", 255, ~0u, -1, -1, -1, -1},
        {"+5", 255, ~0u, 5, 5, 5, 5},
        {"-0", 255, ~0u, 0, 0, 0, -0.0},
        {"3.9", 3, 3, 3, 3, 3, 3.9},
        {"0x10", 0, 0, 0, 0, 0, 0},
        {"7\0"s
         "8",
         7, 7, 7, 7, 7, 7},
    };
    std::vector<std::string> texts;
    texts.reserve(cases.size());
    for (const Case& c : cases)
        texts.push_back(c.text);
    const std::vector<UInt8> u8 = Read<UInt8>(texts);
    const std::vector<UInt32> u32 = Read<UInt32>(texts);
    const std::vector<Int8> i8 = Read<Int8>(texts);
    const std::vector<Int32> i32 = Read<Int32>(texts);
    const std::vector<Int64> i64 = Read<Int64>(texts);
    const std::vector<Float64> f64 = Read<Float64>(texts);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(u8[i], c.u8) << i;
        EXPECT_EQ(u32[i], c.u32) << i;
        EXPECT_EQ(i8[i], c.i8) << i;
        EXPECT_EQ(i32[i], c.i32) << i;
        EXPECT_EQ(i64[i], c.i64) << i;
        EXPECT_EQ(f64[i], c.f64) << i;
    }
    // Bool looks at the first character alone: "tomato" is true, while "1" and " true" are false,
    // as blanks are not skipped here. There is no undefined Bool, so whatever is not true becomes
    // 0.
    EXPECT_EQ(Read<Bool>({"T", "tomato", "F", "false", "1", " true"}), (std::vector<Bool>{1, 1, 0, 0, 0, 0}));
}

TEST_F(TextCastsTest, ATextWithAZeroByteCopiesWhole) {
    using std::string_literals::operator""s;
    AbstrDataItem* copied = CallData("String", {Texts({"a\0b"s})});
    DataReadLock lock(copied, true);
    // The reference points into the data of the item, so the lock above has to be held until the
    // text has been compared.
    const SA_ConstReference<char> text = debug_valcast<SharedStr>(copied->GetRefObj())->GetDataRead(0)[0];
    EXPECT_EQ(std::string(text.begin(), text.end()), "a\0b"s);
}

} // namespace
