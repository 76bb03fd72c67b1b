// The project folder of a configuration comes from its config.ini at every load: a configuration loaded again
// in the same process after its projDir changed names, writes and caches its files in the new folder.
#include "support/ScriptModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace kel::test;

TEST(ProjectFolderScript, ALoadAfterTheConfigIniChangedTakesItsNewProjectFolder) {
    TempFolder folder;
    ScriptModel model(folder);
    const std::string body = "parameter<String> Where: Expr = \"expand(., '%projDir%')\";\n"
                             "container Out: StorageName = \"%projDir%/out.dbf\" {\n"
                             "  unit<UInt32> Rows: nrofrows = 2;\n"
                             "  attribute<Int32> Value (Rows): Expr = \"Int32(id(Rows))\";\n"
                             "}\n";
    for (const char* project : {"first", "second", "first"}) {
        SCOPED_TRACE(project);
        std::filesystem::remove_all(folder / project);
        model.LoadWithSettings(body, "projDir=" + (folder / project) + "\n");
        EXPECT_EQ(model.Texts("Where"), std::vector<std::string>{folder / project});
        EXPECT_EQ(model.Update("Out"), "");
        model.Close();
        EXPECT_TRUE(std::filesystem::exists(folder / (std::string(project) + "/out.dbf")));
        EXPECT_TRUE(
            std::filesystem::exists(folder / (std::string(project) + "/CalcCache"))); // the cache follows the project
    }
}
