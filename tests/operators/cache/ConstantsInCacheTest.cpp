// With every calculated result in a file of the calculation cache, the constants that rules make outside the tree
// (they have no name) each get a temporary file of their own instead of sharing one named after the empty name.
#include "core/actors/InterestPtr.h"
#include "support/SourceFolder.h"
#include "support/TempFolder.h"
#include "syntax/api/ConfigLoad.h"
#include "tree/api/DataStore.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/ItemAsLisp.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "tree/items/TreeItem.h"
#include "tree/units/AbstrUnit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kel::test {

TEST(ConstantsInCacheTest, NamelessConstantsOfAGridTakeFilesOfTheirOwn) {
    UseSourceRulesFile();
    const std::uint32_t oldMinSize = GetSwapFileMinSize();
    KEL_DataStoreManager_SetSwapfileMinSize(1); // every calculated result goes to a file
    TempFolder folder;
    folder.Write("cicMain/config.ini", "[directories]\nCalcCacheDir=" + (folder / "cache") + "\n");
    folder.Write("cicMain.kel", "container cicRoot {\n"
                                "  unit<DPoint> cicWorld: Range = \"[{400000, 100000}, {403000, 105010})\";\n"
                                "  parameter<DPoint> cicCell: [{-10, 10}];\n"
                                "  parameter<DPoint> cicCorner: [{403000, 100000}];\n"
                                "  unit<SPoint> cicGrid: Expr = \"gridset(cicWorld, cicCell, cicCorner, SPoint)\";\n"
                                "  attribute<UInt32> cicOnes (cicGrid): Expr = \"const(1, cicGrid)\";\n"
                                "}\n");
    TreeItem* root = KEL_CreateTreeFromConfiguration((folder / "cicMain.kel").c_str());
    ASSERT_NE(root, nullptr);
    {
        const auto* ones = static_cast<const AbstrDataItem*>(root->FindItem(TokenID("cicOnes")));
        ASSERT_NE(ones, nullptr);
        const InterestPtr<const TreeItem> interest(ones);
        EXPECT_TRUE(ones->PrepareDataUsage(DRL_CertainUpdate) && !ones->WasFailed()) << ones->GetFailReason().c_str();
        EXPECT_EQ(ones->GetAbstrDomainUnit()->GetCount(), 300u * 501u);
        EXPECT_FALSE(std::filesystem::exists(folder / "cache/.keldata")) << "a file named after no name";
    }
    root->EnableAutoDelete();
    if (SessionData::Curr())
        SessionData::Release();
    KEL_DataStoreManager_SetSwapfileMinSize(oldMinSize);
}

} // namespace kel::test
