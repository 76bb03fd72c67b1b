/*
 * Runs the data block grammar over literal texts with a producer that turns each reported value
 * into a short string, so that the tests compare lists of texts. Values expects the parse to
 * succeed and returns that list, while BlockError returns the text of a ParserError together with
 * its place in the block. The point order is a global flag, which the test that changes it has to
 * put back.
 */
#include "syntax/DataBlockGrammar.h"
#include "syntax/AbstrDataBlockProd.h"

#include "symbols/LispTestSupport.h"

#include "core/errors/KelException.h"
#include "core/text/Format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel;
using kel::test::ErrorOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

/// Writes each value as "kind:fields"; errors are raised as they are.
class RecordingValues : public AbstrDataBlockProd {
public:
    std::vector<std::string> values;

    // A UInt32 shows both its number and its colour, because whole numbers and rgb values arrive
    // under the same kind. With %.17g two different doubles never give the same text, which is why
    // 0.1 shows as 0.10000000000000001.
    void DoValue() override {
        switch (m_ValueKind) {
        case ValueClassID::VT_UInt32: values.push_back(mySSPrintF("u:%.17g:%u", m_Number, m_Colour).c_str()); break;
        case ValueClassID::VT_Int32: values.push_back(mySSPrintF("i:%.17g", m_Number).c_str()); break;
        case ValueClassID::VT_Float64: values.push_back(mySSPrintF("f:%.17g", m_Number).c_str()); break;
        case ValueClassID::VT_Bool: values.push_back(m_BoolValue ? "b:1" : "b:0"); break;
        case ValueClassID::VT_DPoint:
            values.push_back(mySSPrintF("p:%g,%g", m_PointValue.first, m_PointValue.second).c_str());
            break;
        case ValueClassID::VT_String: values.push_back("s:" + std::string(StringValue().view())); break;
        case ValueClassID::VT_DPolygon: {
            std::string text = "q:";
            for (const DPoint& p : m_Sequence)
                text += mySSPrintF("%g,%g;", p.first, p.second).c_str();
            values.push_back(text);
            break;
        }
        // A null shows the number, the colour and whether a text is defined, so a field left over
        // from an earlier value would be visible: -9999, 4294967295 and 0 mean that none is.
        default:
            values.push_back(mySSPrintF("null:%g:%u:%d", m_Number, m_Colour, int(StringValue().IsDefined())).c_str());
        }
    }
    [[noreturn]] void ThrowError(WeakStr message) override { throwErrorD("Block", message.c_str()); }
};

std::vector<std::string> Values(std::string_view block) {
    RecordingValues prod;
    EXPECT_TRUE(datablock_grammar::Parse(prod, {block.data(), block.data() + block.size()})) << block;
    return prod.values;
}

std::string BlockError(std::string_view block) {
    RecordingValues prod;
    // The same range goes to the parser and to ErrorText, which quotes the line of the error from
    // it.
    CharPtrRange text(block.data(), block.data() + block.size());
    try {
        datablock_grammar::Parse(prod, text);
    } catch (const ParserError& error) {
        return std::string(datablock_grammar::ErrorText(error, text).view());
    }
    return "";
}

} // namespace

TEST(DataBlockGrammar, ReadsEveryKindOfValue) {
    EXPECT_THAT(
        Values("[1, -2, 3.5, 'x', rgb(255,0,0), {1, 2}, (3, 4), TRUE, null]"),
        ElementsAre("u:1:1", "i:-2", "f:3.5", "s:x", "u:255:255", "p:1,2", "p:3,4", "b:1", "null:-9999:4294967295:0"));
    // The sign and the notation choose the kind: a plus keeps a whole number unsigned, a minus
    // makes it an Int32, and a point or an exponent makes a Float64 even of a whole value such as
    // 2. or 1e3.
    EXPECT_THAT(Values("[5, +5, - 5, -2.5, 2., .5, 1e3, 0.1]"),
                ElementsAre("u:5:5", "u:5:5", "i:-5", "f:-2.5", "f:2", "f:0.5", "f:1000", "f:0.10000000000000001"));
    // Red is the lowest byte: rgb(0, 0, 255) is 255 * 65536 = 16711680, and rgb(1, 2, 3) is 1 + 2
    // * 256 + 3 * 65536 = 197121.
    EXPECT_THAT(Values("[rgb(0, 0, 255), RGB ( 1 , /* g */ 2 , 3 ), false]"),
                ElementsAre("u:16711680:16711680", "u:197121:197121", "b:0"));
    EXPECT_THAT(Values("['a' 'b', \"It's\" // tail\n, 'It''s']"), ElementsAre("s:ab", "s:It's", "s:It's"));
    // only the positive literal is the undefined UInt32
    EXPECT_THAT(Values("[4294967295, -4294967295]"), ElementsAre("u:-9999:4294967295", "i:-4294967295"));
    // Leading zeros neither make a number octal nor count towards its size.
    EXPECT_THAT(Values("[007, 0000000000000000000000042]"), ElementsAre("u:7:7", "u:42:42"));
    // the values of an attribute without elements
    EXPECT_THAT(Values("[]"), IsEmpty());
    EXPECT_THAT(Values("[ /* none */\n ]"), IsEmpty());
}

TEST(DataBlockGrammar, PointsFollowThePointOrder) {
    EXPECT_THAT(Values("[{10, 20}]"), ElementsAre("p:10,20"));
    g_cfgColFirst = true;
    std::vector<std::string> colFirst = Values("[{10, 20}]");
    // The flag is put back before the check, so that later tests read points in the default order.
    g_cfgColFirst = false;
    EXPECT_THAT(colFirst, ElementsAre("p:20,10"));
}

// A point sequence as a save writes it: its count, a colon and its points; a point, whose first number a comma
// follows, is read as before, also where that number is a whole one.
TEST(DataBlockGrammar, ReadsPointSequences) {
    EXPECT_THAT(Values("[{2: {0, 0} {1.5, -2}}, {0:}, { 1 : (3, 4) }, {1, 2}, null]"),
                ElementsAre("q:0,0;1.5,-2;", "q:", "q:3,4;", "p:1,2", "null:-9999:4294967295:0"));
    // The count is checked in both directions, for too few points and for too many.
    EXPECT_THAT(BlockError("[{2: {0, 0}}]"), HasSubstr("a sequence value of 2 points holds 1"));
    EXPECT_THAT(BlockError("[{1: {0, 0} {1, 1}}]"), HasSubstr("a sequence value of 1 points holds 2"));
    EXPECT_THAT(BlockError("[{1: {0, 0}]"), HasSubstr("'}' after the points of a sequence value expected"));
}

TEST(DataBlockGrammar, ErrorsShowTheLineAndTheBlocksContext) {
    // The caret stands under the comma and not under the bracket: a comma that no value follows is
    // not taken as part of the list, so the list ends after the 2.
    EXPECT_EQ(BlockError("[1,\n 2,]"), "']' after data value assignments expected at\n 2,]\n  ^");
    EXPECT_EQ(BlockError("[x]"), "data values expected at\n[x]\n ^");
    // An error raised by the producer's ThrowError also reaches BlockError as a ParserError, with
    // its place in the block.
    EXPECT_THAT(BlockError("[rgb(0, 300, 0)]"), HasSubstr("Block Error: Value Green out of range at\n"));
    EXPECT_THAT(ErrorOf([] {
                    RecordingValues prod;
                    std::string_view text = "[rgb(0, 0, 999)]";
                    datablock_grammar::Parse(prod, {text.data(), text.data() + text.size()});
                }),
                HasSubstr("Value Blue out of range"));
    RecordingValues prod;
    std::string_view none = "1, 2";
    // A text that does not open with a bracket is no data block, which is a false result and not
    // an error.
    EXPECT_FALSE(datablock_grammar::Parse(prod, {none.data(), none.data() + none.size()}));
}
