// Text operators reached from the rules of a loaded configuration: their names, literals and casts as a modeller
// writes them.
#include "core/actors/InterestPtr.h"
#include "core/errors/KelException.h"
#include "syntax/api/ConfigLoad.h"
#include "tree/api/Tree.h"
#include "tree/cache/SessionData.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItem.h"

#include "support/SourceFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace kel {

namespace {

class TextRulesTest : public ::testing::Test {
protected:
    void SetUp() override { test::UseSourceRulesFile(); }
    void TearDown() override {
        if (m_Root)
            m_Root->EnableAutoDelete();
        if (SessionData::Curr() && SessionData::Curr()->GetRoot() == m_Root)
            SessionData::Release();
    }

    /// The text of the calculated parameter; the failure's text when it fails.
    std::string Text(const char* path) {
        const TreeItem* item = m_Root->FindItem(TokenID(path));
        if (!item || !item->IsDataItem())
            return "<no data item>";
        const auto* data = static_cast<const AbstrDataItem*>(item);
        try {
            InterestPtr<const TreeItem> interest(data);
            if (!data->PrepareDataUsage(DRL_CertainUpdate) || data->WasFailed())
                return "failed: " + std::string(data->GetFailReason().c_str());
            DataReadLock lock(data, true);
            return std::string(data->GetRefObj()->GetValueAsSharedStr(0).c_str());
        } catch (const KelException& error) {
            return "failed: " + std::string(error.GetAsText().c_str());
        }
    }

    TreeItem* m_Root = nullptr;
};

} // namespace

TEST_F(TextRulesTest, RulesReachTheTextOperatorsByTheirNames) {
    m_Root = KEL_CreateTreeFromString(
        "container trlRoot {\n"
        "  parameter<String> trlJoin: Expr = \"'ab' + 'cd'\";\n"
        "  parameter<String> trlRepeat: Expr = \"repeat('ab', 3)\";\n"
        "  parameter<String> trlSubstr: Expr = \"substr('abcdef', 2, 3)\";\n"
        "  parameter<String> trlReplace: Expr = \"replace('aaa', 'aa', 'b')\";\n"
        "  parameter<String> trlCase: Expr = \"uppercase(trim(' ab '))\";\n"
        "  parameter<String> trlQuote: Expr = \"quote('it''s')\";\n"
        "  parameter<String> trlNumber: Expr = \"String(2.5)\";\n"
        "  parameter<String> trlDigits: Expr = \"String(2.718, UInt8(2))\";\n"
        "  parameter<String> trlLength: Expr = \"String(strlen('abc') + strpos('banana', 'an'))\";\n"
        "  parameter<String> trlEqual: Expr = \"String('abc' == 'ABC')\";\n"
        "  parameter<String> trlHex: Expr = \"AsHex(255)\";\n"
        "  parameter<String> trlData: Expr = \"asDataString('x')\";\n"
        "}\n");
    ASSERT_NE(m_Root, nullptr);
    EXPECT_EQ(Text("trlJoin"), "abcd");
    EXPECT_EQ(Text("trlRepeat"), "ababab");
    EXPECT_EQ(Text("trlSubstr"), "cde");
    EXPECT_EQ(Text("trlReplace"), "ba");
    EXPECT_EQ(Text("trlCase"), "AB");
    EXPECT_EQ(Text("trlQuote"), "'it''s'");
    EXPECT_EQ(Text("trlNumber"), "2.5");
    EXPECT_EQ(Text("trlDigits"), "2.7");
    EXPECT_EQ(Text("trlLength"), "4");
    EXPECT_EQ(Text("trlEqual"), "True");
    EXPECT_EQ(Text("trlHex"), "ff");
    EXPECT_EQ(Text("trlData"), "['x']");
}

} // namespace kel
