// The whole-domain text aggregations over texts that a calculation put in a swap file of the calculation cache:
// they keep the texts' tile locked while they read it, so that the file is mapped.
#include "support/ResultsInFiles.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {

namespace {

class TextsInFilesTest : public ResultsInFiles {
protected:
    /// Calculates the item and keeps an interest in it, while no lock keeps its file mapped.
    void Calculate(const char* path) {
        const auto* data = static_cast<const AbstrDataItem*>(m_Root->FindItem(TokenID(path)));
        ASSERT_NE(data, nullptr) << path;
        m_Held.emplace_back(data);
        ASSERT_TRUE(data->PrepareDataUsage(DRL_CertainUpdate)) << path << ": " << data->GetFailReason().c_str();
        ASSERT_FALSE(data->GetRefObj()->GetFileName().empty()) << path << " lies in no file";
    }
    /// The text of a calculated parameter, or its failure.
    std::string Text(const char* path) {
        const auto* data = static_cast<const AbstrDataItem*>(m_Root->FindItem(TokenID(path)));
        if (!data)
            return "<no item>";
        const InterestPtr<const TreeItem> interest(data);
        if (!data->PrepareDataUsage(DRL_CertainUpdate) || data->WasFailed())
            return "failed: " + std::string(data->GetFailReason().c_str());
        PreparedDataReadLock lock(data, true);
        return std::string(data->GetRefObj()->GetValueAsSharedStr(0).c_str());
    }
};

TEST_F(TextsInFilesTest, WholeDomainTextAggregationsReadTextsThatLieInAFile) {
    Load("tif", "  unit<UInt32> tifD: nrofrows = 200000;\n"
                "  attribute<String> tifTexts (tifD): Expr = \"String(id(tifD) + 100000)\";\n"
                "  attribute<String> tifSeps (tifD): Expr = \"tifTexts\";\n"
                "  parameter<String> tifMin: Expr = \"min(tifTexts)\";\n"
                "  parameter<String> tifMax: Expr = \"max(tifTexts)\";\n"
                "  parameter<String> tifFirst: Expr = \"first(tifTexts)\";\n"
                "  parameter<String> tifLast: Expr = \"last(tifTexts)\";\n"
                "  parameter<UInt32> tifItems: Expr = \"strlen(asItemList(tifTexts))\";\n"
                "  parameter<UInt32> tifExprs: Expr = \"strlen(asExprList(tifTexts))\";\n"
                "  parameter<UInt32> tifList: Expr = \"strlen(asList(tifTexts, tifSeps))\";\n");
    Calculate("tifTexts");
    Calculate("tifSeps");
    EXPECT_EQ(Text("tifMin"), "100000");
    EXPECT_EQ(Text("tifMax"), "299999");
    EXPECT_EQ(Text("tifFirst"), "100000");
    EXPECT_EQ(Text("tifLast"), "299999");
    // 200000 texts of 6 digits: with "," between them, quoted with ";" between them, with "100000" between them.
    EXPECT_EQ(Text("tifItems"), std::to_string(200000 * 7 - 1));
    EXPECT_EQ(Text("tifExprs"), std::to_string(200000 * 9 - 1));
    EXPECT_EQ(Text("tifList"), std::to_string(200000 * 12 - 6));
}

} // namespace

} // namespace kel::test
