// Whether a calculated result is written into a swap file of the calculation cache or into memory is decided at
// each write from what holds then: the count of the domain (which a script may change between sessions) against
// the swap-file threshold (which a client may change), and the domain's tiles.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"
#include "tree/api/DataStore.h"
#include "tree/api/DataValues.h"
#include "tree/api/Tree.h"
#include "tree/calculation/ItemAsLisp.h"
#include "tree/items/TreeItem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kel::test {

namespace {

class SwapFileDecisionTest : public ::testing::Test {
protected:
    void SetUp() override { m_OldMinSize = GetSwapFileMinSize(); }
    void TearDown() override {
        m_Model.reset();
        KEL_DataStoreManager_SetSwapfileMinSize(m_OldMinSize);
    }
    /// A project folder of its own, without the results that the cache kept of sessions before.
    void NewProject() {
        m_Model.reset();
        m_Folder = std::make_unique<TempFolder>();
        m_Model = std::make_unique<ScriptModel>(*m_Folder);
    }
    /// A session on a domain of `rows` elements, in tiles of `tileSize` when one is given, and a result of Float64
    /// (8 bytes each) over it.
    void LoadRows(std::uint32_t rows, std::uint32_t tileSize = 0) {
        if (!m_Model)
            NewProject();
        m_Model->Close();
        const std::string count = std::to_string(rows);
        const std::string domain = tileSize == 0 ? "unit<UInt32> D: nrofrows = " + count + ";\n"
                                                 : "unit<UInt32> B: nrofrows = " + count +
                                                       ";\nunit<UInt32> D: Expr = \"TiledUnit(convert(" +
                                                       std::to_string(tileSize) + ", B))\";\n";
        m_Model->Load(domain + "attribute<Float64> R (D): Expr = \"Float64(id(D)) * 2.0\";\n");
    }
    /// Whether the calculated values of R lie in the calculation cache; they are checked first.
    bool ResultInCache(std::uint32_t rows) {
        std::vector<double> expected;
        for (std::uint32_t i = 0; i != rows; ++i)
            expected.push_back(2.0 * i);
        EXPECT_EQ(m_Model->Values("R"), expected);
        const TreeItem* result = m_Model->Item("R")->GetCurrUltimateItem();
        return result->GetTSF(TSF_DsAllocated);
    }

    std::unique_ptr<TempFolder> m_Folder;
    std::unique_ptr<ScriptModel> m_Model;

private:
    std::uint32_t m_OldMinSize = 0;
};

TEST_F(SwapFileDecisionTest, TheDomainCountOfEachSessionDecides) {
    KEL_DataStoreManager_SetSwapfileMinSize(4000);
    LoadRows(10); // 80 bytes
    EXPECT_FALSE(ResultInCache(10));
    LoadRows(1000); // 8,000 bytes: at or above the threshold
    EXPECT_TRUE(ResultInCache(1000));
    LoadRows(499); // 3,992 bytes
    EXPECT_FALSE(ResultInCache(499));
    LoadRows(500); // 4,000 bytes
    EXPECT_TRUE(ResultInCache(500));
    LoadRows(0); // no bytes never take a file
    EXPECT_FALSE(ResultInCache(0));
}

TEST_F(SwapFileDecisionTest, ADomainThatChangesSizeInTheSessionDecidesAgain) {
    KEL_DataStoreManager_SetSwapfileMinSize(4000);
    NewProject();
    m_Model->Load("unit<UInt32> D: Expr = \"range(UInt32, 0, 10)\";\n"
                  "attribute<Float64> R (D): Expr = \"Float64(id(D)) * 2.0\";\n");
    EXPECT_FALSE(ResultInCache(10));
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(m_Model->Item("D")), "range(UInt32, 0, 1000)");
    ASSERT_EQ(m_Model->Count("D"), 1000u);
    EXPECT_TRUE(ResultInCache(1000));
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(m_Model->Item("D")), "range(UInt32, 0, 20)");
    ASSERT_EQ(m_Model->Count("D"), 20u);
    EXPECT_FALSE(ResultInCache(20));
}

// A threshold that a client raises in the session, as the settings of the desktop do, decides for the results made
// after it: a result that lay in a file, and that nobody held, so that it was read from there, is made again in
// memory once its domain changes. The calculation failed instead, as it opened the file of the former result again
// to write the new values into it, and that file had gone with the result it held.
TEST_F(SwapFileDecisionTest, AThresholdRaisedInTheSessionSendsAResultMadeAgainToMemory) {
    KEL_DataStoreManager_SetSwapfileMinSize(1);
    LoadRows(100);
    const KEL_TreeItem* root = m_Model->Root();
    const KEL_TreeItem* r = KEL_TreeItem_GetItem(root, "R", nullptr);
    std::vector<double> values(100);
    for (int read = 0; read != 2; ++read) {
        KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(r), 0, 100, values.data());
        EXPECT_EQ(values[99], 198.0) << read;
    }
    KEL_DataStoreManager_SetSwapfileMinSize(0xFFFFFFFF);
    KEL_TreeItem_Invalidate(KEL_TreeItem_GetItem(root, "D", nullptr));
    KEL_TreeItem_Update(r);
    EXPECT_FALSE(KEL_TreeItem_IsFailed(r)) << KEL_TreeItem_GetFailReason(r);
    EXPECT_FALSE(ResultInCache(100));
    EXPECT_EQ(m_Model->TakeErrors(), "");
}

TEST_F(SwapFileDecisionTest, TheThresholdOfEachSessionDecides) {
    const std::vector<std::pair<std::uint32_t, bool>> cases = {
        {0xFFFFFFFF, false}, // results kept in memory, as a client without a kept cache asks
        {1, true},           // every result in a file
        {801, false},
        {800, true},
    };
    for (const auto& [minSize, inCache] : cases) {
        KEL_DataStoreManager_SetSwapfileMinSize(minSize);
        NewProject();  // a result kept in the cache by an earlier session would be taken as it lies
        LoadRows(100); // 800 bytes
        EXPECT_EQ(ResultInCache(100), inCache) << "threshold " << minSize;
    }
}

TEST_F(SwapFileDecisionTest, ATiledDomainCountsItsWholeCount) {
    // Tiles below the threshold each, together at or above it: the whole count decides, and every tile is written.
    KEL_DataStoreManager_SetSwapfileMinSize(4000);
    LoadRows(1000, 100);
    ASSERT_EQ(m_Model->Count("D"), 1000u);
    EXPECT_TRUE(ResultInCache(1000));
    // Below the threshold as a whole, the tiles go to files all the same.
    KEL_DataStoreManager_SetSwapfileMinSize(8001);
    LoadRows(1000, 100);
    EXPECT_TRUE(ResultInCache(1000));
    KEL_DataStoreManager_SetSwapfileMinSize(4000);
}

} // namespace

} // namespace kel::test
