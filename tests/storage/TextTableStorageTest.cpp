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

// A first line that gives no numbers leaves the rows to the data file, and is a column line when it reads as one;
// a column name of 400 characters or more is refused by the check that keeps names short.
TEST(TextTables, AFirstLineWithoutNumbersAndAColumnNameTooLong) {
    TempFolder folder;
    folder.Write("t.xdb", "x y\nID 5 1\nX 10 8\n");
    folder.Write("t.txt", "    1       0.5\r\n   -2        10\r\n");
    folder.Write("long.xdb", "2 0\n" + std::string(400, 'n') + " 4 1\n");
    folder.Write("long.txt", "   1\r\n   2\r\n");
    folder.Write("c.xdb", "ID 4 1\n");
    folder.Write("c.txt", "   1\r\n   2\r\n   3\r\n");
    folder.Write("short.xdb", "2 0\n" + std::string(399, 'n') + " 4 1\n");
    folder.Write("short.txt", "   1\r\n   2\r\n");
    ScriptModel script(folder);
    script.Load("unit<UInt32> T: StorageName = \"" + (folder / "t.xdb") + "\";\nunit<UInt32> L: StorageName = \"" +
                (folder / "long.xdb") + "\" { attribute<Int32> A; }\nunit<UInt32> S: StorageName = \"" +
                (folder / "short.xdb") + "\";\nunit<UInt32> C: StorageName = \"" + (folder / "c.xdb") + "\";\n");
    EXPECT_EQ(script.Count("T"), 2u);
    EXPECT_EQ(script.Children("T"), (std::vector<std::string>{"ID", "X"}));
    EXPECT_EQ(script.Values("T/X"), (std::vector<double>{0.5, 10}));
    // A header of column lines alone.
    EXPECT_EQ(script.Values("C/ID"), (std::vector<double>{1, 2, 3}));
    EXPECT_NE(script.Failure("L/A").find("StrLen(fldName) < 400"), std::string::npos) << script.Failure("L/A");
    EXPECT_EQ(script.Values(("S/" + std::string(399, 'n')).c_str()), (std::vector<double>{1, 2}));
}

// Writing a column into a text table is refused, and the refused write leaves the table's files as they were: no
// column of zeros is added to the layout or the records.
TEST(TextTables, ARefusedColumnLeavesTheTableAsItWas) {
    TempFolder folder;
    folder.Write("t.xdb", "2 0\nID 4 1\n");
    folder.Write("t.txt", "   1\r\n   2\r\n");
    ScriptModel script(folder);
    script.Load("unit<UInt32> T: StorageName = \"" + (folder / "t.xdb") +
                "\" { attribute<Int32> N: Expr = \"ID * Int32(2)\"; }\n");
    EXPECT_NE(script.Update("T/N").find("XdbWriteColumn::Temporary Disabled Due To Maintenance"), std::string::npos);
    script.Close();
    EXPECT_EQ(folder.Read("t.xdb"), "2 0\nID 4 1\n");
    EXPECT_EQ(folder.Read("t.txt"), "   1\r\n   2\r\n");
}

} // namespace
