// Text tables as other programs write their headers: a row count of -1, which leaves the count to the size of the
// data file, and column lines that leave out the type of the column before.
#include "support/ScriptModel.h"

#include <string>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

TEST(TextTables, RowsFromTheFileSizeAndColumnsOfThePreviousType) {
    TempFolder folder;
    folder.Write("t.xdb", "-1 0\nID 5 1\nX 10 8\nY 10\n");
    // Records of 5 + 10 + 10 characters and CR LF.
    folder.Write("t.txt", "    1       0.5     -1.25\r\n   -2        10         3\r\n    3      1e-1       7.5\r\n");
    ScriptModel script(folder);
    script.Load("unit<UInt32> T: StorageName = \"" + (folder / "t.xdb") + "\";\n");
    EXPECT_EQ(script.Count("T"), 3u);
    EXPECT_EQ(script.Children("T"), (std::vector<std::string>{"ID", "X", "Y"}));
    EXPECT_EQ(script.Values("T/ID"), (std::vector<double>{1, -2, 3}));
    EXPECT_EQ(script.Values("T/X"), (std::vector<double>{0.5, 10, 0.1}));
    EXPECT_EQ(script.Values("T/Y"), (std::vector<double>{-1.25, 3, 7.5}));
}

} // namespace
