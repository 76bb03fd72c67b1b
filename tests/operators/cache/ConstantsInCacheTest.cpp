// With every calculated result in a file of the calculation cache, the constants that rules make outside the tree
// (they have no name) each get a temporary file of their own instead of sharing one named after the empty name.
#include "support/ResultsInFiles.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/units/AbstrUnit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kel::test {

using ConstantsInCacheTest = ResultsInFiles;

TEST_F(ConstantsInCacheTest, NamelessConstantsOfAGridTakeFilesOfTheirOwn) {
    // The first coordinate of the cell is negative, so the corner lies at that coordinate's upper
    // end, 403000, and the grid runs down from there to 400000.
    Load("cic", "  unit<DPoint> cicWorld: Range = \"[{400000, 100000}, {403000, 105010})\";\n"
                "  parameter<DPoint> cicCell: [{-10, 10}];\n"
                "  parameter<DPoint> cicCorner: [{403000, 100000}];\n"
                "  unit<SPoint> cicGrid: Expr = \"gridset(cicWorld, cicCell, cicCorner, SPoint)\";\n"
                "  attribute<UInt32> cicOnes (cicGrid): Expr = \"const(1, cicGrid)\";\n");
    // The cast leaves a null pointer null, so the assertion below still catches a path that is not
    // found.
    const auto* ones = static_cast<const AbstrDataItem*>(m_Root->FindItem(TokenID("cicOnes")));
    ASSERT_NE(ones, nullptr);
    m_Held.emplace_back(ones);
    EXPECT_TRUE(ones->PrepareDataUsage(DRL_CertainUpdate) && !ones->WasFailed()) << ones->GetFailReason().c_str();
    // (403000 - 400000) / 10 = 300 steps by (105010 - 100000) / 10 = 501 steps, so 150,300
    // elements.
    EXPECT_EQ(ones->GetAbstrDomainUnit()->GetCount(), 300u * 501u);
    // With an empty name only the extension is left of a file's name. The check means something
    // only after the preparation above, which makes the results.
    EXPECT_FALSE(std::filesystem::exists(m_Folder / "cache/.keldata")) << "a file named after no name";
}

TEST_F(ConstantsInCacheTest, NumbersAndTextsOfRulesGoToTheCacheAsOtherResultsDo) {
    Load("cnt", "  parameter<Float64> cntNumber: Expr = \"2.5\";\n"
                "  parameter<String> cntText: Expr = \"'a text'\";\n");
    // Both values are compared as text, so one loop serves the number and the string.
    struct Case {
        const char* path;
        const char* text;
    } cases[] = {{"cntNumber", "2.5"}, {"cntText", "a text"}};
    for (const Case& c : cases) {
        const auto* item = static_cast<const AbstrDataItem*>(m_Root->FindItem(TokenID(c.path)));
        ASSERT_NE(item, nullptr) << c.path;
        m_Held.emplace_back(item);
        ASSERT_TRUE(item->PrepareDataUsage(DRL_CertainUpdate) && !item->WasFailed()) << item->GetFailReason().c_str();
        // Asked after the preparation: the item that the rule leads to holds the values. Were it
        // the item itself, the flag checked below would say nothing about the constant.
        const TreeItem* constant = item->GetCurrUltimateItem();
        EXPECT_NE(constant, item) << c.path << " holds values of its own";
        EXPECT_TRUE(constant->GetTSF(TSF_DsAllocated)) << c.path << ": the constant is not in the cache";
        // Held until the end of this pass, as the values are read through it; a parameter has one
        // value, at index 0.
        PreparedDataReadLock lock(item, true);
        EXPECT_EQ(std::string(item->GetRefObj()->GetValueAsSharedStr(0).c_str()), c.text) << c.path;
    }
}

} // namespace kel::test
