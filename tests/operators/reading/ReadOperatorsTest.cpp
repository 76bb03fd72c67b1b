/*
 * Calls ReadArray, ReadElems and ReadLines on short texts and checks two things for each: the
 * values, and the ReadPos item that tells where reading stopped. The position shows which
 * separators or line ends were consumed, something the values alone do not reveal. Each call gets
 * a text, a start position and a type or domain, and the expected positions can be counted in the
 * literals.
 */
#include "operators/OperatorTestSupport.h"

using namespace kel;
using kel::test::TextOf;

namespace {

class ReadOperatorsTest : public kel::test::OperatorTest {
protected:
    UInt32 ReadPosOf(const TreeItem* result, SizeT i = 0) {
        return Values<UInt32>(static_cast<const AbstrDataItem*>(result->GetConstItem(TokenID("ReadPos")))).at(i);
    }
    // Turns the values into std::string, so that they can be compared with a plain list.
    static std::vector<std::string> Texts(const std::vector<SharedStr>& values) {
        std::vector<std::string> texts;
        texts.reserve(values.size());
        for (const SharedStr& v : values)
            texts.emplace_back(v.c_str());
        return texts;
    }
};

} // namespace

TEST_F(ReadOperatorsTest, ReadArrayReadsValuesAndSkipsOneSeparatorAfterEach) {
    const AbstrUnit* four = Domain("rdFour", 4);
    AbstrDataItem* numbers = CallData(
        "ReadArray", {TextParam("rdText1", "1,2;3 4"), four, DefaultUnit<UInt32>(), Param<UInt32>("rdStart1", 0)});
    EXPECT_EQ(Values<UInt32>(numbers), (std::vector<UInt32>{1, 2, 3, 4}));
    // The text has seven bytes, so 7 is its end.
    EXPECT_EQ(ReadPosOf(numbers), 7u);
    AbstrDataItem* blanks = CallData(
        "ReadArray", {TextParam("rdText2", "1 2 3 4 5"), four, DefaultUnit<UInt32>(), Param<UInt32>("rdStart2", 0)});
    // The fourth value, "4", stands at position 6, so reading stops at the blank after it, and
    // that blank is not consumed.
    EXPECT_EQ(ReadPosOf(blanks), 7u);
    // A blank before a comma leaves the comma, which is no number; missing values are undefined.
    EXPECT_EQ(Values<Int32>(CallData("ReadArray", {TextParam("rdText3", "5 ,6"), four, DefaultUnit<Int32>(),
                                                   Param<UInt32>("rdStart3", 0)})),
              (std::vector<Int32>{5, -9999, 6, -9999}));
    const AbstrUnit* three = Domain("rdThree", 3);
    // The quotes keep the blank inside "a b" and are not part of the value. The comma and the
    // blank after them do not produce an empty value.
    EXPECT_EQ(Texts(Values<SharedStr>(CallData("ReadArray", {TextParam("rdText4", "'a b', c;d"), three,
                                                             DefaultUnit<SharedStr>(), Param<UInt32>("rdStart4", 0)}))),
              (std::vector<std::string>{"a b", "c", "d"}));
    EXPECT_EQ(Values<Bool>(CallData("ReadArray", {TextParam("rdText5", "True false T"), three, DefaultUnit<Bool>(),
                                                  Param<UInt32>("rdStart5", 0)})),
              (std::vector<Bool>{1, 0, 1}));
    EXPECT_TRUE(
        TextOf([&] {
            Call("ReadArray", {TextParam("rdText6", "12"), four, DefaultUnit<UInt32>(), Param<UInt32>("rdStart6", 3)});
        }).find("readPos 3 is larger than dataArraySize 2") != std::string::npos);
}

TEST_F(ReadOperatorsTest, ReadElemsReadsOneValuePerText) {
    const AbstrUnit* two = Domain("rdElems", 2);
    // Each text has its own start. The first is read from position 1, past the "x", and gives 12;
    // the second from 0 and gives 7.
    AbstrDataItem* values =
        CallData("ReadElems", {Attr<SharedStr>("rdTexts", two, {SharedStr("x 12"), SharedStr("7;")}),
                               DefaultUnit<UInt16>(), Attr<UInt32>("rdStarts", two, {1, 0})});
    EXPECT_EQ(Values<UInt16>(values), (std::vector<UInt16>{12, 7}));
    EXPECT_EQ(ReadPosOf(values, 0), 4u);
    // The semicolon after the 7 is consumed along with it, so the position is 2 and not 1.
    EXPECT_EQ(ReadPosOf(values, 1), 2u);
}

TEST_F(ReadOperatorsTest, ReadLinesCutsAtRunsOfLineEnds) {
    AbstrDataItem* lines = CallData(
        "ReadLines", {TextParam("rdPage", "a\r\n\r\nb"), Domain("rdTwoLines", 2), Param<UInt32>("rdPageStart", 0)});
    // The two line ends between "a" and "b" count as one cut, so no empty line appears between
    // them.
    EXPECT_EQ(Texts(Values<SharedStr>(lines)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ReadPosOf(lines), 6u);
    AbstrDataItem* first = CallData(
        "ReadLines", {TextParam("rdPage2", "a\r\n\r\nb"), Domain("rdOneLine", 1), Param<UInt32>("rdPageStart2", 0)});
    // With a single line asked for, the whole run of line ends, positions 1 to 4, is still passed.
    // A next read would start at "b", at 5.
    EXPECT_EQ(ReadPosOf(first), 5u);
    AbstrDataItem* atEnd = CallData(
        "ReadLines", {TextParam("rdPage3", "\nx"), Domain("rdTwoLines3", 2), Param<UInt32>("rdPageStart3", 0)});
    // A line end at the very start does give an empty line, unlike one inside a run.
    EXPECT_EQ(Texts(Values<SharedStr>(atEnd)), (std::vector<std::string>{"", "x"}));
}
