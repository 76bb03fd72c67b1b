// With every calculated result in a file of the calculation cache, the constants that rules make outside the tree
// (they have no name) each get a temporary file of their own instead of sharing one named after the empty name.
#include "support/ResultsInFiles.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/units/AbstrUnit.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kel::test {

using ConstantsInCacheTest = ResultsInFiles;

TEST_F(ConstantsInCacheTest, NamelessConstantsOfAGridTakeFilesOfTheirOwn) {
    Load("cic", "  unit<DPoint> cicWorld: Range = \"[{400000, 100000}, {403000, 105010})\";\n"
                "  parameter<DPoint> cicCell: [{-10, 10}];\n"
                "  parameter<DPoint> cicCorner: [{403000, 100000}];\n"
                "  unit<SPoint> cicGrid: Expr = \"gridset(cicWorld, cicCell, cicCorner, SPoint)\";\n"
                "  attribute<UInt32> cicOnes (cicGrid): Expr = \"const(1, cicGrid)\";\n");
    const auto* ones = static_cast<const AbstrDataItem*>(m_Root->FindItem(TokenID("cicOnes")));
    ASSERT_NE(ones, nullptr);
    m_Held.emplace_back(ones);
    EXPECT_TRUE(ones->PrepareDataUsage(DRL_CertainUpdate) && !ones->WasFailed()) << ones->GetFailReason().c_str();
    EXPECT_EQ(ones->GetAbstrDomainUnit()->GetCount(), 300u * 501u);
    EXPECT_FALSE(std::filesystem::exists(m_Folder / "cache/.keldata")) << "a file named after no name";
}

} // namespace kel::test
