// ReadArray, ReadElems and ReadLines at their edges: the readers of the narrow, packed and floating types, texts
// that run out, start positions at and past the end, and the types and positions that are refused.
#include "operators/OperatorTestSupport.h"

#include <string>
#include <string_view>
#include <vector>

using namespace kel;
using kel::test::TextOf;

namespace {

// Every item gets a numbered name, so one test can make many texts, starts and domains under the
// same root without choosing names for them.
class ReadEdgeCasesTest : public kel::test::OperatorTest {
protected:
    std::string NextName(const char* prefix) { return prefix + std::to_string(m_Next++); }
    // Makes a string parameter from a view instead of a C string, so that a text with a zero byte
    // in it arrives whole. The Void domain has one element, hence the write at index 0.
    AbstrDataItem* Text(std::string_view text) {
        const std::string name = NextName("reText");
        AbstrDataItem* item =
            CreateDataItem(m_Root.get(), TokenID(name.c_str()), DefaultUnit<Void>(), DefaultUnit<SharedStr>());
        DataWriteLock lock(item, DwlType::NewPrimaryData);
        debug_valcast<SharedStr>(lock.operator->())->SetIndexedValue(0, SharedStr(text));
        lock.Commit();
        return item;
    }
    AbstrDataItem* Start(UInt32 start) { return Param<UInt32>(NextName("reStart").c_str(), start); }
    const AbstrUnit* Elements(SizeT n) { return Domain(NextName("reDomain").c_str(), n); }
    // The operators store the position where reading stopped in a ReadPos item below their result.
    // With ReadElems it has one value per text, picked by i.
    static UInt32 ReadPos(const TreeItem* result, SizeT i = 0) {
        return Values<UInt32>(static_cast<const AbstrDataItem*>(result->GetConstItem(TokenID("ReadPos")))).at(i);
    }
    // Going through c_str cuts a value at its first zero byte, so a comparison of these texts says
    // nothing about bytes after it.
    static std::vector<std::string> Texts(const AbstrDataItem* item) {
        std::vector<std::string> texts;
        for (const SharedStr& s : Values<SharedStr>(item))
            texts.emplace_back(s.c_str());
        return texts;
    }
    /// The values that ReadArray reads as T from the text over n elements from the start, as Float64.
    template <typename T>
    std::vector<Float64> Read(std::string_view text, SizeT n, UInt32 start = 0) {
        // Float64 lets one table hold the results of all the types; the integers used in it are
        // small enough to be exact.
        std::vector<Float64> values;
        for (const T v : Values<T>(CallData("ReadArray", {Text(text), Elements(n), DefaultUnit<T>(), Start(start)})))
            values.push_back(Float64(v));
        return values;
    }

    int m_Next = 0;
};

} // namespace

TEST_F(ReadEdgeCasesTest, EachTypeReadsItsRangeAndGivesItsUndefinedValueForTheRest) {
    struct Case {
        const char* what;
        std::vector<Float64> got;
        std::vector<Float64> want;
    };
    // What an unreadable value becomes depends on the type: 255 for UInt8, -128 for Int8, 65535
    // for UInt16, -9999 for the other signed and floating types, and 0 for UInt4, UInt2 and Bool.
    // That is why 254 and -127 are the outermost values tested for UInt8 and Int8, while Int16
    // reads -32768 as an ordinary number. In the last case position 7 of "1 2 3 4 5" is the blank
    // before the 5; it is passed over and the 5 is read.
    const Case cases[] = {
        {"UInt8 above 255, null and words", Read<UInt8>("254 256 null nx", 4), {254, 255, 255, 255}},
        {"Int8 outside -128..127", Read<Int8>("-127 127 128 -129", 4), {-127, 127, -128, -128}},
        {"UInt16 above 65535", Read<UInt16>("65534 65536", 2), {65534, 65535}},
        {"Int16 outside -32768..32767", Read<Int16>("-32768 32768", 2), {-32768, -9999}},
        {"UInt4 above 15 and words give 0", Read<UInt4>("15 16 3 x", 4), {15, 0, 3, 0}},
        {"UInt2 above 3 gives 0", Read<UInt2>("3 4 1", 3), {3, 0, 1}},
        {"Float32 beyond its range", Read<Float32>("1e39 2.5 n 7", 4), {-9999, 2.5, -9999, 7}},
        {"Float64 words", Read<Float64>("1.5;x;-2e3", 3), {1.5, -9999, -9999}},
        {"Int64 beyond 32 bits", Read<Int64>("-5000000000 7", 2), {-5000000000.0, 7}},
        {"Bool takes a capital T only", Read<Bool>("True true TRUE x T", 5), {1, 0, 1, 0, 1}},
        {"values past the text", Read<Int32>("4", 3), {4, -9999, -9999}},
        {"Bool past the text is false", Read<Bool>("T", 3), {1, 0, 0}},
        {"a start at the end reads nothing", Read<UInt32>("12", 2, 2), {4294967295.0, 4294967295.0}},
        {"from the blank after the fourth value", Read<UInt32>("1 2 3 4 5", 2, 7), {5, 4294967295.0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(ReadEdgeCasesTest, StringsAreWordsOrQuotedTextsAndEmptyPastTheEnd) {
    // Commas, semicolons and blanks inside either kind of quote belong to the value. The text is
    // 18 bytes long, so the position 18 below means that all of it was read.
    AbstrDataItem* words =
        CallData("ReadArray", {Text("'a, b;c' \"d e\";f g"), Elements(5), DefaultUnit<SharedStr>(), Start(0)});
    EXPECT_EQ(Texts(words), (std::vector<std::string>{"a, b;c", "d e", "f", "g", ""}));
    EXPECT_EQ(ReadPos(words), 18u);
}

TEST_F(ReadEdgeCasesTest, ReadLinesStopsAtAZeroByteAndKeepsAnEmptyFirstLineAtALineEnd) {
    using namespace std::string_literals;
    // The s suffix keeps all five bytes; a plain literal would end at the zero byte before the
    // operator saw it.
    AbstrDataItem* zero = CallData("ReadLines", {Text("ab\0cd"s), Elements(2), Start(0)});
    EXPECT_EQ(Texts(zero)[0], "ab");
    // Texts would give "ab" even for a longer value, so it is this position, that of the zero
    // byte, that shows where the reader stopped.
    EXPECT_EQ(ReadPos(zero), 2u);
    // Starting on the line end at position 1 gives an empty first line. After "b" at 2 both line
    // ends at 3 and 4 are passed, which leaves 5, the position of "c".
    AbstrDataItem* atLineEnd = CallData("ReadLines", {Text("a\nb\n\nc"), Elements(2), Start(1)});
    EXPECT_EQ(Texts(atLineEnd), (std::vector<std::string>{"", "b"}));
    EXPECT_EQ(ReadPos(atLineEnd), 5u);
    // The byte 0x0E ends a line just as the closing carriage return does, and both count in the
    // position 4.
    AbstrDataItem* formFeeds = CallData("ReadLines", {Text("x\x0ey\r"), Elements(3), Start(0)});
    EXPECT_EQ(Texts(formFeeds)[0], "x");
    EXPECT_EQ(Texts(formFeeds)[1], "y");
    EXPECT_EQ(ReadPos(formFeeds), 4u);
}

TEST_F(ReadEdgeCasesTest, StartsPastTheTextAndTypesWithoutAReaderAreRefused) {
    struct Case {
        const char* what;
        std::string error;
        const char* want;
    };
    const AbstrUnit* two = Elements(2);
    const Case cases[] = {
        {"ReadArray past the end", TextOf([&] {
             Call("ReadArray", {Text("12"), two, DefaultUnit<UInt32>(), Start(3)});
         }),
         "readPos 3 is larger than dataArraySize 2"},
        {"ReadArray from an undefined start", TextOf([&] {
             // The undefined start gets no message of its own: as the largest UInt32 it fails the
             // same comparison with the size. A start equal to the size is still accepted, as the
             // table of values above shows.
             Call("ReadArray", {Text("12"), two, DefaultUnit<UInt32>(), Start(0xFFFFFFFF)});
         }),
         "is larger than dataArraySize 2"},
        {"ReadLines past the end", TextOf([&] {
             Call("ReadLines", {Text("a"), two, Start(2)});
         }),
         "readPos 2 is larger than dataArraySize 1"},
        {"ReadElems per element", TextOf([&] {
             // Element 0 starts at 0 and is in order; only element 1 starts past its two bytes,
             // and the message has to name it.
             Call("ReadElems", {Attr<SharedStr>(NextName("reTexts").c_str(), two, {SharedStr("7"), SharedStr("ab")}),
                                DefaultUnit<UInt32>(), Attr<UInt32>(NextName("reStarts").c_str(), two, {0, 5})});
         }),
         "Elem 1: readPos 5 is larger than dataArraySize 2"},
        {"a point type", TextOf([&] {
             // DPoint stands for the types that have no reader; the refusal comes from the visit
             // of the values unit.
             Call("ReadArray", {Text("1 2"), two, DefaultUnit<DPoint>(), Start(0)});
         }),
         "Illegal Abstract Error: Unit<DPoint>::Visit called on\n"},
    };
    for (const Case& c : cases)
        EXPECT_NE(c.error.find(c.want), std::string::npos) << c.what << ": " << c.error;
}
