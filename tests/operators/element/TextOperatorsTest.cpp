/*
 * Calls the text operators by group name and compares whole results with expected lists, in which
 * nullopt is the undefined text and so differs from the empty one. TextAttr and BytesParam turn
 * such lists into operands; Apply calls a group and reads its result through TextsOf, while
 * numeric results are read by the fixture's Values. Operands of one call share the domain of the
 * first attribute or hold one value for all elements. The tests lean on edge cases: zero bytes,
 * undefined values, sizes around 2^32 bytes, tiles, threads and the process locale.
 */
#include "operators/OperatorTestSupport.h"

#include "core/values/Shapes.h"
#include "support/CommaLocale.h"

#include <optional>
#include <string>

using namespace kel;
using kel::test::MultiThreading;
using kel::test::TextOf;

namespace {

using Text = std::optional<std::string>;
using Texts = std::vector<Text>;

// Builds a text byte by byte, because a string made from a literal would end at its first zero
// byte. Codes above 127, such as 200, keep their bit pattern in char.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string text;
    for (int b : bytes)
        text += char(b);
    return text;
}

class TextOperatorsTest : public kel::test::OperatorTest {
protected:
    /// A text attribute over a domain of its own; nullopt is the undefined text.
    AbstrDataItem* TextAttr(const char* name, const Texts& texts, const AbstrUnit* domain = nullptr) {
        std::vector<SharedStr> values;
        // The text is passed as a begin and an end, so zero bytes inside it are kept.
        for (const Text& text : texts)
            values.push_back(text ? SharedStr(text->data(), text->data() + text->size()) : SharedStr::Undefined());
        // Without a given domain, one is made with as many elements as there are texts, named
        // after the attribute. A second operand gets the domain of the first instead, since two
        // separate domains would not be the same unit.
        if (!domain)
            domain = Domain((std::string(name) + "D").c_str(), SizeT(texts.size()));
        return Attr<SharedStr>(name, domain, values);
    }
    /// A text parameter whose text may hold zero bytes.
    AbstrDataItem* BytesParam(const char* name, const std::string& text) {
        // A parameter is an attribute over Void with a single element.
        return Attr<SharedStr>(name, DefaultUnit<Void>(), {SharedStr(text.data(), text.data() + text.size())});
    }
    /// The texts of every tile, read in place, so that the undefined text stays apart from the empty one.
    static Texts TextsOf(const AbstrDataItem* item) {
        DataReadLock lock(item, false);
        const auto* array = debug_valcast<SharedStr>(item->GetRefObj());
        Texts texts;
        for (tile_id t = 0; t < item->GetAbstrDomainUnit()->GetNrTiles(); ++t) {
            // Each tile is locked before its data are read, and its texts are copied out while the
            // lock is held. Tiles are appended in order, so the list follows the element numbers
            // of the one-dimensional domains used here.
            lock.LockTile(t);
            for (const SA_ConstReference<char> s : array->GetDataRead(t))
                texts.push_back(s.IsDefined() ? Text(std::string(s.begin(), s.end())) : std::nullopt);
        }
        return texts;
    }
    Texts Apply(const char* group, std::initializer_list<const TreeItem*> args) {
        return TextsOf(CallData(group, args));
    }
};

bool Contains(const std::string& text, const char* fragment) {
    return text.find(fragment) != std::string::npos;
}

// The highest UInt32, 2^32 - 1, which is also the undefined UInt32. In results of strpos, a text
// that is not found therefore looks the same as an undefined operand.
constexpr UInt32 c_NoPos = 4294967295u;

} // namespace

// ---- comparisons and searches

TEST_F(TextOperatorsTest, ComparisonsIgnoreTheCaseOfLettersAndStopAtACommonZeroByte) {
    // The two texts differ only after their zero byte, so at position 8 they compare as equal.
    const std::string zeroX = Bytes({'a', 0, 'x'});
    const std::string zeroY = Bytes({'a', 0, 'y'});
    // Positions 2 and 3 show which way case is folded: '_' (95) lies between 'A' (65) and 'a'
    // (97). It is expected to be less than "A", which holds only if letters are compared in lower
    // case.
    AbstrDataItem* a =
        TextAttr("tcA", {"abc", "abc", "_", "A", "ab", "", "", "Zeta", zeroX, std::nullopt, std::nullopt, "b"});
    AbstrDataItem* b = TextAttr("tcB", {"ABC", "ABD", "A", "_", "abc", "a", "", "alpha", zeroY, "x", std::nullopt, "B"},
                                a->GetAbstrDomainUnit());
    struct Case {
        const char* group;
        std::vector<Bool> expected;
    };
    // Undefined operands (positions 9 and 10) are false for every comparison, ne included.
    const Case cases[] = {
        {"eq", {1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1}}, {"ne", {0, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0}},
        {"lt", {0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0}}, {"le", {1, 1, 1, 0, 1, 1, 1, 0, 1, 0, 0, 1}},
        {"gt", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}}, {"ge", {1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1}},
    };
    // Each list has one Bool per position of a and b. The lists fit together: le is lt or eq, ge
    // is gt or eq, and ne is the opposite of eq except at positions 9 and 10.
    for (const Case& c : cases)
        EXPECT_EQ(Values<Bool>(CallData(c.group, {a, b})), c.expected) << c.group;
    // An undefined one value makes the whole tile false.
    AbstrDataItem* undefined = Attr<SharedStr>("tcUndefined", DefaultUnit<Void>(), {SharedStr::Undefined()});
    // The undefined value is tried on the left with eq and on the right with ne, so neither side
    // and neither operator can let it through.
    EXPECT_EQ(Values<Bool>(CallData("eq", {undefined, b})), std::vector<Bool>(12, Bool(0)));
    EXPECT_EQ(Values<Bool>(CallData("ne", {a, undefined})), std::vector<Bool>(12, Bool(0)));
}

TEST_F(TextOperatorsTest, StrposAndStrcountMatchBytesExactlyAndCountWithoutOverlap) {
    // An empty search text is found at 0 in "abc" but not in the empty text. Counting resumes
    // behind a match, so "aaaa" holds "aa" twice and "aaa" once. Letters must match in case,
    // unlike in the comparisons: "Aa" holds "a" once, at 1.
    AbstrDataItem* text = TextAttr(
        "tsText", {"hello", "hello", "hello", "abc", "", "ab", "aaaa", "aaa", "abab", "Aa", "", std::nullopt, "x"});
    AbstrDataItem* what =
        TextAttr("tsWhat", {"l", "L", "x", "", "", "abc", "aa", "aa", "ab", "a", "a", "x", std::nullopt},
                 text->GetAbstrDomainUnit());
    EXPECT_EQ(Values<UInt32>(CallData("strpos", {text, what})),
              (std::vector<UInt32>{2, c_NoPos, c_NoPos, 0, c_NoPos, c_NoPos, 0, 0, 0, 1, c_NoPos, c_NoPos, c_NoPos}));
    // An empty search text is counted 0 times: it would be found at every position without end.
    EXPECT_EQ(Values<UInt32>(CallData("strcount", {text, what})),
              (std::vector<UInt32>{2, 0, 0, 0, 0, 0, 2, 1, 2, 1, 0, c_NoPos, c_NoPos}));
    EXPECT_EQ(CallData("strpos", {text, what})->GetAbstrValuesUnit(), DefaultUnit<UInt32>());
}

TEST_F(TextOperatorsTest, AOneValueSearchesOrIsSearchedInEveryElement) {
    AbstrDataItem* banana = TextParam("tsBanana", "banana");
    EXPECT_EQ(Values<UInt32>(CallData("strpos", {banana, TextAttr("tsWhats", {"an", "x", ""})})),
              (std::vector<UInt32>{1, c_NoPos, 0}));
    // The last text, "a", is shorter than the search text "an" and is reported as not found.
    EXPECT_EQ(
        Values<UInt32>(CallData("strpos", {TextAttr("tsWheres", {"banana", "an", "a"}), TextParam("tsAn", "an")})),
        (std::vector<UInt32>{1, 0, c_NoPos}));
    AbstrDataItem* undefined = Attr<SharedStr>("tsUndefined", DefaultUnit<Void>(), {SharedStr::Undefined()});
    // The undefined text makes both counts undefined, also for the empty search text, which in a
    // defined text is counted 0 times.
    EXPECT_EQ(Values<UInt32>(CallData("strcount", {undefined, TextAttr("tsAny", {"a", ""})})),
              (std::vector<UInt32>{c_NoPos, c_NoPos}));
}

// ---- concatenation

TEST_F(TextOperatorsTest, ConcatenationRefusesATileOfFourGigabytesBeforeWriting) {
    // A one value of 65535 bytes before each of 65537 elements: 4294967295 bytes.
    AbstrDataItem* many = TextAttr("taMany", Texts(65537, std::string()));
    // 65535 x 65537 is 2^32 - 1, which a UInt32 could still hold, yet it is refused: that number
    // is the undefined UInt32.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("add", {BytesParam("taLong", std::string(65535, 'x')), many});
                         }),
                         "Overflow in multiplication"));
    // 65535 x 65536 bytes fit, and so do the 65536 of the other argument, but not their sum.
    Texts others(65536, std::string());
    // All the text of the second argument sits in one element, since only the total counts:
    // 4294901760 + 65536 = 2^32.
    others[0] = std::string(65536, 'y');
    AbstrDataItem* other = TextAttr("taOther", others);
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("add", {BytesParam("taLong2", std::string(65535, 'x')), other});
                         }),
                         "Overflow in addition"));
    // Ordinary sizes still work after the refusals; an undefined text on either side makes the
    // joined text undefined.
    AbstrDataItem* a = TextAttr("taA", {"ab", "", std::nullopt, "x"});
    AbstrDataItem* b = TextAttr("taB", {"cd", "x", "y", std::nullopt}, a->GetAbstrDomainUnit());
    EXPECT_EQ(Apply("add", {a, b}), (Texts{"abcd", "x", std::nullopt, std::nullopt}));
}

// ---- repeat, substr, replace

TEST_F(TextOperatorsTest, RepeatWritesTheTextCountTimes) {
    AbstrDataItem* text = TextAttr("trText", {"ab", "ab", "ab", std::nullopt, "xyz", ""});
    // The counts include 0 and, at 2, the undefined UInt32, which must not be taken for four
    // billion repetitions.
    AbstrDataItem* count = Attr<UInt32>("trCount", text->GetAbstrDomainUnit(), {3, 0, c_NoPos, 3, 5, 7});
    AbstrDataItem* repeated = CallData("repeat", {text, count});
    // An undefined text with a defined count is the empty text; an undefined count the undefined text.
    EXPECT_EQ(TextsOf(repeated), (Texts{"ababab", "", std::nullopt, "", "xyzxyzxyzxyzxyz", ""}));
    EXPECT_EQ(repeated->GetAbstrValuesUnit(), DefaultUnit<SharedStr>());
    // A single text is repeated by each count, so positions 3 and 5, empty for the attribute
    // above, now give 3 and 7 dashes.
    EXPECT_EQ(Apply("repeat", {TextParam("trDash", "-"), count}),
              (Texts{"---", "", std::nullopt, "---", "-----", "-------"}));
}

TEST_F(TextOperatorsTest, RepeatAndReplaceRefuseTextsOfFourGigabytesBeforeReserving) {
    const std::string big(65536, 'a');
    // 65536 copies of 65536 bytes: one element of 2^32 bytes.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("repeat", {BytesParam("trBig", big), Param<UInt32>("trMany", 65536)});
                         }),
                         "Overflow in multiplication"));
    // Elements that fit but a tile that does not: 2 x 65536 x 32768 bytes.
    EXPECT_TRUE(Contains(
        TextOf([&] {
            // Each element has 65536 x 32768 = 2^31 bytes and would fit alone; together they reach
            // 2^32.
            Call("repeat", {BytesParam("trBig2", big), Attr<UInt32>("trHalf", Domain("trTwo", 2), {32768, 32768})});
        }),
        "Overflow in multiplication"));
    // Each of the 65536 bytes replaced by 65537 bytes.
    EXPECT_TRUE(Contains(TextOf([&] {
                             // The search text matches every byte, which gives 65536 x 65537 =
                             // 4295032832 bytes.
                             Call("replace", {BytesParam("trBigText", big), TextParam("trA", "a"),
                                              BytesParam("trLonger", std::string(65537, 'b'))});
                         }),
                         "Overflow in multiplication"));
}

TEST_F(TextOperatorsTest, SubstrCutsStartAndLengthBackToTheEnd) {
    AbstrDataItem* text =
        TextAttr("tbText", {"abcdef", "abcdef", "abcdef", "abc", "abc", "abc", "abc", std::nullopt, "abc"});
    const AbstrUnit* domain = text->GetAbstrDomainUnit();
    AbstrDataItem* start = Attr<UInt32>("tbStart", domain, {2, 4, 0, 3, 7, 2, c_NoPos, 0, 0});
    // Element 5 asks for 4294967294 bytes from position 2. Their sum is 2^32 and would wrap to 0
    // in 32 bits, so the length has to be measured against the single byte that is left: "c".
    // Starts at or beyond the end (3 and 7 in "abc") give the empty text, while an undefined start
    // or length gives the undefined one.
    AbstrDataItem* length = Attr<UInt32>("tbLength", domain, {3, 10, 0, 1, 2, 4294967294u, 1, 1, c_NoPos});
    EXPECT_EQ(Apply("substr", {text, start, length}),
              (Texts{"cde", "ef", "", "", "", "c", std::nullopt, std::nullopt, std::nullopt}));
    // One values of start and length, and the text's values unit.
    const AbstrUnit* names = Unit<SharedStr>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("tbNames"));
    AbstrDataItem* named =
        Attr<SharedStr>("tbNamed", Domain("tbNamedD", 2), {SharedStr("Amsterdam"), SharedStr("")}, names);
    // Position 1 lies beyond the end of the empty text, which stays empty. The result keeps the
    // unit names and does not fall back to the default text unit.
    AbstrDataItem* part = CallData("substr", {named, Param<UInt32>("tbOne", 1), Param<UInt32>("tbThree", 3)});
    EXPECT_EQ(TextsOf(part), (Texts{"mst", ""}));
    EXPECT_EQ(part->GetAbstrValuesUnit(), names);
}

TEST_F(TextOperatorsTest, ReplaceReplacesOccurrencesFromTheLeftWithoutSearchingInsertedText) {
    // In "aaa" the pair at 0 is replaced and the last letter stays, giving "ba". In "aXa" each a
    // becomes "aa"; if inserted text were searched again, this would not end. "ABC" has no
    // lower-case b and stays as it is, and "abcd" is longer than the text searched.
    AbstrDataItem* text =
        TextAttr("tpText", {"aaaa", "aaa", "aXa", "abab", "ABC", "abc", "", "abc", std::nullopt, "abc", "abc"});
    const AbstrUnit* domain = text->GetAbstrDomainUnit();
    AbstrDataItem* search =
        TextAttr("tpSearch", {"aa", "aa", "a", "ab", "b", "abcd", "x", "", "a", std::nullopt, "b"}, domain);
    AbstrDataItem* replacement =
        TextAttr("tpReplacement", {"b", "b", "aa", "", "x", "y", "y", "zz", "b", "b", std::nullopt}, domain);
    // An empty search text leaves the text as it is.
    EXPECT_EQ(Apply("replace", {text, search, replacement}),
              (Texts{"bb", "ba", "aaXaa", "", "ABC", "abc", "", "abc", std::nullopt, std::nullopt, std::nullopt}));
    // In " Banana " both occurrences of "an" follow one another and become "oo"; the spaces at the
    // ends are kept.
    EXPECT_EQ(
        Apply("replace", {TextAttr("tpTexts", {" Banana ", "an", ""}), TextParam("tpAn", "an"), TextParam("tpO", "o")}),
        (Texts{" Booa ", "o", ""}));
}

// ---- functions of one text

TEST_F(TextOperatorsTest, QuotesEscapeAndUnquotesDecodeTheirLiterals) {
    struct Case {
        const char* group;
        Text argument;
        Text expected;
    };
    // The two quotes differ: quote doubles a single quote, dquote puts a backslash before a double
    // one. Reading back stops at the first closing quote, so 'ab'c' gives ab, and "a""b" gives a,
    // as a doubled double quote is no escape. A literal without its opening or closing quote is
    // undefined, but '' is the empty text.
    const Case cases[] = {
        {"quote", "a'b", "'a''b'"},
        {"quote", "\\", "'\\\\'"},
        {"quote", "\t", "'\\t'"},
        {"quote", "", "''"},
        {"quote", Bytes({'a', 0, '\n', '\r', 200}), Bytes({'\'', 'a', '\\', '0', '\\', 'n', '\r', 200, '\''})},
        {"quote", std::nullopt, std::nullopt},
        {"dquote", "\"", "\"\\\"\""},
        {"dquote", "'", "\"'\""},
        {"unquote", "'a''b'", "a'b"},
        {"unquote", "'a\\tb'", "a\tb"},
        {"unquote", "'ab'c'", "ab"},
        {"unquote", "''", ""},
        {"unquote", "abc", std::nullopt},
        {"unquote", "'abc", std::nullopt},
        {"unquote", "", std::nullopt},
        {"unquote", "'", std::nullopt},
        {"unquote", "'a\\'", "a"},
        {"undquote", "\"a\\\"b\"", "a\"b"},
        {"undquote", "\"a\"\"b\"", "a"},
        {"undquote", "'ab'", std::nullopt},
        {"undquote", "\"", std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The index makes the name of each operand unique, as they are all made within the same
        // test.
        const std::string name = "tqArg" + std::to_string(i);
        EXPECT_EQ(Apply(c.group, {TextAttr(name.c_str(), {c.argument})}), (Texts{c.expected}))
            << c.group << " case " << i;
    }
}

TEST_F(TextOperatorsTest, UnquoteOfQuoteGivesEveryTextBack) {
    std::string all;
    // The counter is an int because it has to reach 256 to end the loop, which an unsigned char
    // cannot.
    for (int b = 0; b < 256; ++b)
        all += char(b);
    // The second text holds both kinds of quote and ends in a backslash, which must not swallow
    // the closing quote when read back. The third has two zero bytes in a row before a tab and a
    // newline.
    const Texts texts{all, "it's \"so\"\\", Bytes({0, 0, '\t', '\n'}), ""};
    AbstrDataItem* original = TextAttr("tqOriginal", texts);
    EXPECT_EQ(TextsOf(CallData("unquote", {CallData("quote", {original})})), texts);
    EXPECT_EQ(TextsOf(CallData("undquote", {CallData("dquote", {original})})), texts);
}

TEST_F(TextOperatorsTest, LetterCaseMapsOnlyTheLettersAToZ) {
    std::string all;
    std::string upper;
    std::string lower;
    for (int b = 0; b < 256; ++b) {
        all += char(b);
        // Upper and lower case letters are 32 apart: 'a' is 97 and 'A' 65. Bytes from 128 on are
        // expected unchanged, whatever letters they stand for in some code page.
        upper += char(b >= 'a' && b <= 'z' ? b - 32 : b);
        lower += char(b >= 'A' && b <= 'Z' ? b + 32 : b);
    }
    AbstrDataItem* texts = TextAttr("tlAll", {all, "", std::nullopt});
    EXPECT_EQ(Apply("UpperCase", {texts}), (Texts{upper, "", std::nullopt}));
    EXPECT_EQ(Apply("LowerCase", {texts}), (Texts{lower, "", std::nullopt}));
}

TEST_F(TextOperatorsTest, TrimsRemoveTheSixWhiteSpaceBytesOnly) {
    // Byte 160, a no-break space in Latin-1, and the zero byte are not among the six, so they
    // shield the ordinary spaces next to them and the text keeps its full length.
    const std::string keptEnds = Bytes({160, ' ', 'x', ' ', 0});
    // The second text consists of exactly the six bytes and trims to the empty text, not to the
    // undefined one.
    AbstrDataItem* texts = TextAttr("twTexts", {"  a b\t", " \t\n\v\f\r", keptEnds, "", std::nullopt});
    EXPECT_EQ(Apply("trim", {texts}), (Texts{"a b", "", keptEnds, "", std::nullopt}));
    EXPECT_EQ(Apply("ltrim", {texts}), (Texts{"a b\t", "", keptEnds, "", std::nullopt}));
    EXPECT_EQ(Apply("rtrim", {texts}), (Texts{"  a b", "", keptEnds, "", std::nullopt}));
}

TEST_F(TextOperatorsTest, StrlenStopsAtAZeroByte) {
    // The second text has four bytes but a length of 2, so strlen does not give the stored size of
    // texts that hold zero bytes.
    AbstrDataItem* texts = TextAttr("tnTexts", {"abc", Bytes({'a', 'b', 0, 'd'}), "", std::nullopt});
    AbstrDataItem* lengths = CallData("strlen", {texts});
    EXPECT_EQ(Values<UInt32>(lengths), (std::vector<UInt32>{3, 2, 0, c_NoPos}));
    EXPECT_EQ(lengths->GetAbstrValuesUnit(), DefaultUnit<UInt32>());
}

// ---- values as text

TEST_F(TextOperatorsTest, StringWritesEveryValueTypeAndLeavesUndefinedValuesUndefined) {
    const AbstrUnit* d3 = Domain("tvD3", 3);
    const AbstrUnit* d4 = Domain("tvD4", 4);
    EXPECT_EQ(Apply("String", {Attr<UInt8>("tvU8", d3, {0, 254, 255})}), (Texts{"0", "254", std::nullopt}));
    // For Int8 the undefined value is -128, the lowest one. The wider signed types use -9999
    // instead, so their lowest values, such as -32768 below, are written as numbers.
    EXPECT_EQ(Apply("String", {Attr<Int8>("tvI8", d3, {-127, 5, -128})}), (Texts{"-127", "5", std::nullopt}));
    EXPECT_EQ(Apply("String", {Attr<Int16>("tvI16", d3, {-32768, 0, -9999})}), (Texts{"-32768", "0", std::nullopt}));
    EXPECT_EQ(Apply("String", {Attr<UInt32>("tvU32", d3, {4294967294u, 7, c_NoPos})}),
              (Texts{"4294967294", "7", std::nullopt}));
    // The lowest Int64 is written as a subtraction because 9223372036854775808 does not fit a long
    // long before the minus sign is applied.
    EXPECT_EQ(Apply("String", {Attr<Int64>("tvI64", d3, {-9998, -9223372036854775807ll - 1, -9999})}),
              (Texts{"-9998", "-9223372036854775808", std::nullopt}));
    EXPECT_EQ(Apply("String", {Attr<UInt64>("tvU64", d3, {18446744073709551614ull, 1, ~0ull})}),
              (Texts{"18446744073709551614", "1", std::nullopt}));
    // Float32 values get six significant digits: 0.1234567 is rounded to 0.123457.
    EXPECT_EQ(Apply("String", {Attr<Float32>("tvF32", d4, {0.1f, 0.1234567f, 1e20f, -9999.0f})}),
              (Texts{"0.1", "0.123457", "1E+20", std::nullopt}));
    // Float64 values get nine significant digits, so the seven of 0.1234567 are all kept and a
    // third ends after nine threes.
    EXPECT_EQ(Apply("String", {Attr<Float64>("tvF64", d4, {0.1234567, 1.0 / 3, 1e-5, -9999.0})}),
              (Texts{"0.1234567", "0.333333333", "1E-05", std::nullopt}));
    // 0.0001 is still written out, whereas the 1e-5 above takes an exponent. The twelve digits of
    // 123456789012 are more than nine, so it is rounded and takes one too.
    EXPECT_EQ(Apply("String", {Attr<Float64>("tvF64b", d4, {2.5, 100, 0.0001, 123456789012.0})}),
              (Texts{"2.5", "100", "0.0001", "1.23456789E+11"}));
    EXPECT_EQ(Apply("String", {Attr<Bool>("tvBool", d3, {1, 0, 1})}), (Texts{"True", "False", "True"}));
    // The packed types have no undefined value: their highest numbers, 3 and 15, are written like
    // the others.
    EXPECT_EQ(Apply("String", {Attr<UInt2>("tvU2", d3, {UInt2(3), UInt2(0), UInt2(2)})}), (Texts{"3", "0", "2"}));
    EXPECT_EQ(Apply("String", {Attr<UInt4>("tvU4", d3, {UInt4(15), UInt4(10), UInt4(9)})}), (Texts{"15", "10", "9"}));
    EXPECT_EQ(CallData("String", {Attr<UInt8>("tvUnit", d3, {1, 2, 3})})->GetAbstrValuesUnit(),
              DefaultUnit<SharedStr>());
    // The group is the one of the casts to String, which also takes texts.
    EXPECT_EQ(Apply("String", {TextAttr("tvTexts", {"a", std::nullopt})}), (Texts{"a", std::nullopt}));
}

TEST_F(TextOperatorsTest, StringWritesPointsInTheConfiguredCoordinateOrder) {
    const AbstrUnit* domain = Domain("tpD", 3);
    // A point is undefined as a whole only if both coordinates are; with one of them undefined it
    // is written with null in that place.
    AbstrDataItem* s = Attr<SPoint>("tpS", domain, {SPoint(-9999, 5), SPoint(-9999, -9999), SPoint(1, -2)});
    EXPECT_EQ(Apply("String", {s}), (Texts{"{null, 5}", std::nullopt, "{1, -2}"}));
    AbstrDataItem* d = Attr<DPoint>("tpDP", domain, {DPoint(1.5, 2), DPoint(1.0 / 3, 1e20), DPoint(-9999, -9999)});
    EXPECT_EQ(Apply("String", {d}), (Texts{"{1.5, 2}", "{0.333333333, 1E+20}", std::nullopt}));
    const bool old = g_cfgColFirst;
    // The order is a global setting. It is switched only while Apply calculates and reads the
    // texts, and put back before the check, so that the points further down are written in the old
    // order.
    g_cfgColFirst = true;
    const Texts swapped =
        Apply("String", {Attr<DPoint>("tpDPCol", domain, {DPoint(1.5, 2), DPoint(3, 4), DPoint(5, 6)})});
    g_cfgColFirst = old;
    EXPECT_EQ(swapped, (Texts{"{2, 1.5}", "{4, 3}", "{6, 5}"}));
    EXPECT_EQ(Apply("String", {Attr<UPoint>("tpU", domain, {UPoint(4294967294u, 0), UPoint(1, 2), UPoint(3, 4)})}),
              (Texts{"{4294967294, 0}", "{1, 2}", "{3, 4}"}));
}

TEST_F(TextOperatorsTest, StringWithDigitsFormatsSignificantDigits) {
    const AbstrUnit* domain = Domain("tgD", 8);
    // With 0 digits 123.456 is written as with one, 1E+02. 2.5 with 1 digit lies halfway between 2
    // and 3 and goes to the even 2. More digits than needed add no zeros: 2.5 with 6 stays 2.5.
    AbstrDataItem* values = Attr<Float64>("tgValues", domain, {2.718, 0.1, 2.5, -9999.0, 1e20, 123.456, 2.5, 0.5});
    AbstrDataItem* digits = Attr<UInt8>("tgDigits", domain, {2, 2, 6, 6, 3, 0, 1, 255});
    EXPECT_EQ(Apply("String", {values, digits}),
              (Texts{"2.7", "0.1", "2.5", std::nullopt, "1E+20", "1E+02", "2", "0.5"}));
    // Nine digits show that the nearest Float32 to 0.1 lies slightly above it; the six digits of
    // the one-argument form hide this.
    EXPECT_EQ(Apply("String", {Attr<Float32>("tgF32", Domain("tgF32D", 2), {0.1f, -9999.0f}), Param<UInt8>("tg9", 9)}),
              (Texts{"0.100000001", std::nullopt}));
    // 255 digits (the undefined UInt8) are used as they stand: the exact binary value of 0.1.
    const Texts exact = Apply("String", {Param<Float64>("tgTenth", 0.1), Param<UInt8>("tg255", 255)});
    // Stops the test here if there is no element, as the next line reads the first one.
    ASSERT_EQ(exact.size(), 1u);
    // The first 27 characters are "0." and 25 decimals, enough to pass the point where the stored
    // value departs from 0.1. An undefined text becomes the empty one and fails the comparison.
    EXPECT_EQ(exact[0].value_or("").substr(0, 27), "0.1000000000000000055511151");
}

TEST_F(TextOperatorsTest, NumberTextsDoNotDependOnTheProcessLocale) {
    // Declared outside the block so that the results outlive the comma locale and are compared
    // after it has ended.
    Texts plain, digits, upper;
    {
        const kel::test::CommaLocale comma;
        // If the locale could not be made the test stops, since the checks would otherwise pass
        // without having tested anything.
        ASSERT_TRUE(comma.Made()) << kel::test::CommaLocale::c_Failure;
        plain = Apply("String", {Attr<Float64>("tlF64", Domain("tlD", 2), {2.5, 1234567.5})});
        digits = Apply("String", {Param<Float32>("tlF32", 2.5f), Param<UInt8>("tl3", 3)});
        // Byte 0xE4 is a lower-case letter in Latin-1. It has to stay as it is, while the x behind
        // it is raised.
        upper = Apply("UpperCase", {TextParam("tlUmlaut", "\xe4x")});
    }
    EXPECT_EQ(plain, (Texts{"2.5", "1234567.5"}));
    EXPECT_EQ(digits, (Texts{"2.5"}));
    EXPECT_EQ(upper, (Texts{"\xe4X"}));
}

TEST_F(TextOperatorsTest, AsHexWritesLowerCaseDigits) {
    // 43981 is 0xabcd. The digits carry no prefix and no leading zeros, and 4294967294 is the
    // highest UInt32 that is not undefined.
    EXPECT_EQ(Apply("AsHex", {Attr<UInt32>("thValues", Domain("thD", 5), {0, 255, 43981, 4294967294u, c_NoPos})}),
              (Texts{"0", "ff", "abcd", "fffffffe", std::nullopt}));
}

TEST_F(TextOperatorsTest, TiledTextsAreTheSameWithAndWithoutThreads) {
    const SizeT n = 1000;
    // Tiles of 64 give fifteen full ones and a last one of 40 elements.
    const AbstrUnit* domain = Domain("ttD", n, 64);
    std::vector<Int32> numbers;
    // Every seventh number is undefined. The others run from -4963 upwards and turn positive at
    // 136 (136 x 37 - 5000 = 32), so the texts differ in sign and length and none equals -9999 by
    // accident.
    for (SizeT i = 0; i < n; ++i)
        numbers.push_back(i % 7 == 0 ? -9999 : Int32(i * 37) - 5000);
    AbstrDataItem* a = Attr<Int32>("ttNumbers", domain, numbers);
    Texts expected;
    for (Int32 v : numbers)
        expected.push_back(v == -9999 ? Text() : Text(std::to_string(v)));
    for (bool threads : {false, true}) {
        MultiThreading mode(threads);
        AbstrDataItem* texts = CallData("String", {a});
        EXPECT_EQ(TextsOf(texts), expected);
        Texts replaced;
        // A minus sign can stand only at the start of an integer, so changing the first character
        // covers all that replace does: -5 becomes "minus 5".
        for (const Text& t : expected)
            replaced.push_back(t ? Text(t->substr(0, 1) == "-" ? "minus " + t->substr(1) : *t) : Text());
        EXPECT_EQ(Apply("replace", {texts, TextParam("ttMinus", "-"), TextParam("ttWord", "minus ")}), replaced);
    }
}

// ---- asDataString

TEST_F(TextOperatorsTest, AsDataStringWritesTheDataBlockOfAnItem) {
    // The undefined value is written as null inside a text that is itself defined, so the result
    // is "[null]" and not the undefined text.
    AbstrDataItem* undefined = CallData("asDataString", {Param<Float64>("tdUndefined", -9999.0)});
    EXPECT_EQ(undefined->GetAbstrDomainUnit(), DefaultUnit<Void>());
    EXPECT_EQ(undefined->GetAbstrValuesUnit(), DefaultUnit<SharedStr>());
    EXPECT_EQ(TextsOf(undefined), (Texts{"[null]"}));
    EXPECT_EQ(Apply("asDataString", {Attr<Float64>("tdEmpty", Domain("tdEmptyD", 0), {})}), (Texts{"[]"}));
    // Numbers follow the rule of String: nine significant digits and an exponent for 1e20.
    EXPECT_EQ(
        Apply("asDataString", {Attr<Float64>("tdNumbers", Domain("tdNumbersD", 4), {2.5, 1.0 / 3, 1e20, -9999.0})}),
        (Texts{"[2.5,0.333333333,1E+20,null]"}));
    // Texts stand in single quotes, with an inner quote doubled, while null has none, so an
    // undefined text cannot be confused with the text 'null'.
    EXPECT_EQ(Apply("asDataString", {TextAttr("tdTexts", {"it's", "", std::nullopt})}), (Texts{"['it''s','',null]"}));
}

TEST_F(TextOperatorsTest, AsDataStringMakesItsResultOnceAndRefusesTiledData) {
    AbstrDataItem* a = Attr<Int32>("tdLazy", Domain("tdLazyD", 3), {1, -9999, 42});
    TreeItemDualRef holder;
    CallInto(holder, "asDataString", {a}, false);
    TreeItem* made = holder.GetOld();
    ASSERT_TRUE(made);
    // The second call writes its text into the item that the first one left in holder, so made is
    // the item read below.
    CallInto(holder, "asDataString", {a}, true);
    EXPECT_EQ(holder.GetOld(), made);
    EXPECT_EQ(TextsOf(static_cast<AbstrDataItem*>(made)), (Texts{"[1,null,42]"}));
    // Four elements in tiles of 2 give two tiles, and the operator refuses them as a whole; the
    // operands above have a single tile.
    AbstrDataItem* tiled = Attr<Int32>("tdTiled", Domain("tdTiledD", 4, 2), {1, 2, 3, 4});
    EXPECT_TRUE(Contains(TextOf([&] { Call("asDataString", {tiled}); }), "Operation does not support tiled data"));
}
