// A result stored below folders that do not exist yet gets them, also when its storage name holds a doubled slash
// (as a placeholder that ends in '/' followed by "/name" gives): the slashes name one folder, which is made like any
// other, and the file is written and read back in a later session.
#include "support/ScriptModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel::test;

namespace {

std::string Model(const std::string& table, const std::string& grid) {
    return "unit<UInt32> R: nrofrows = 3;\n"
           "container Out: StorageName = \"" +
           table +
           "\" {\n"
           "  attribute<Float64> v (R): Expr = \"Float64(id(R)) * 1.5\";\n"
           "}\n"
           "unit<SPoint> Cells: Range = \"[{0, 0}, {2, 3})\";\n"
           "attribute<UInt8> g (Cells): Expr = \"const(UInt8(7), Cells)\", StorageName = \"" +
           grid + "\";\n";
}

std::string ReadBackModel(const std::string& table, const std::string& grid) {
    return "unit<UInt32> R: nrofrows = 3;\n"
           "container Out: StorageName = \"" +
           table +
           "\", StorageReadOnly = \"True\" {\n"
           "  attribute<Float64> v (R);\n"
           "}\n"
           "unit<SPoint> Cells: Range = \"[{0, 0}, {2, 3})\";\n"
           "attribute<UInt8> g (Cells): StorageName = \"" +
           grid + "\", StorageReadOnly = \"True\";\n";
}

TEST(OutputFolders, MissingFoldersOfAResultAreMadeAlsoBelowADoubledSlash) {
    struct Case {
        const char* table; // below the project folder
        const char* grid;
    };
    const Case cases[] = {
        {"made/a/t.dbf", "made/b/g.asc"},
        {"doubled//a/t.dbf", "doubled/b//c/g.asc"},
        {"ends/a///t.dbf", "ends//g.asc"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string table = folder / c.table, grid = folder / c.grid;
        {
            ScriptModel script(folder);
            script.Load(Model(table, grid));
            EXPECT_EQ(script.Update("Out/v"), "") << c.table;
            EXPECT_EQ(script.Update("g"), "") << c.grid;
        }
        ScriptModel again(folder);
        again.Load(ReadBackModel(table, grid));
        EXPECT_EQ(again.Values("Out/v"), (std::vector<double>{0, 1.5, 3})) << c.table;
        EXPECT_EQ(again.Values("g"), std::vector<double>(6, 7)) << c.grid;
    }
}

} // namespace
