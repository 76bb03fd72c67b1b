#include "formats/xdb/XdbImp.h"

#include "FormatTestSupport.h"
#include "core/streams/SafeFileWriter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

// A column is appended under the writers' working names and read back from there; the files themselves change only
// when the writers commit, and a new table is made with the column's rows.
TEST(XdbImp, AppendedColumnsAreReadBackBeforeAndAfterTheCommit) {
    TempFolder folder;
    folder.Write("t.xdb", "2 1\nCODE 4 1\n");
    folder.Write("t.txt", "head\r\n  12\r\n  -7\r\n");
    const std::string oldHeader = ReadAll(folder / "t.xdb"), oldRecords = ReadAll(folder / "t.txt");
    SafeFileWriterArray writers;
    ASSERT_TRUE(
        XdbImp::AppendColumn(folder.Str("t.xdb"), &writers, "txt", "AREA", 6, ValueClassID::VT_Float32, 2, true));
    EXPECT_FALSE(
        XdbImp::AppendColumn(folder.Str("t.xdb"), &writers, "txt", "area", 6, ValueClassID::VT_Float32, 2, true));
    EXPECT_EQ(ReadAll(folder / "t.xdb"), oldHeader);
    EXPECT_EQ(ReadAll(folder / "t.txt"), oldRecords);
    auto check = [&](SafeFileWriterArray* from) {
        XdbImp table;
        ASSERT_TRUE(table.OpenForRead(folder.Str("t.xdb"), from, "txt", true));
        ASSERT_EQ(table.m_Columns.size(), 2u);
        EXPECT_EQ(table.m_NrHeaderLines, 1u);
        std::vector<Int32> codes(2);
        std::vector<Float32> areas(2);
        table.ReadColumn(codes.data(), 2, table.ColIndex("code"));
        table.ReadColumn(areas.data(), 2, table.ColIndex("AREA"));
        EXPECT_EQ(codes, (std::vector<Int32>{12, -7}));
        EXPECT_EQ(areas, (std::vector<Float32>{0, 0}));
    };
    check(&writers);
    writers.Commit();
    check(nullptr);

    ASSERT_TRUE(XdbImp::AppendColumn(folder.Str("new.xdb"), nullptr, "txt", "N", 3, ValueClassID::VT_Int32, 4, true));
    XdbImp created;
    ASSERT_TRUE(created.OpenForRead(folder.Str("new.xdb"), nullptr, "txt", true));
    EXPECT_EQ(created.NrOfRows(), 4);
    EXPECT_EQ(ReadAll(folder / "new.txt"), "0  \r\n0  \r\n0  \r\n0  \r\n");
}

// A header line of -1 rows counts the records in the data file; a column line with a name and a width but no type
// takes the type of the column before, and a first column without one has no type.
TEST(XdbImp, HeadersThatLeaveOutRowsOrTypes) {
    TempFolder folder;
    folder.Write("t.xdb", "-1 1\nA 3\nB 4 8\nC 2\n");
    folder.Write("t.txt", "head     \r\n  1 2.5 7\r\n  2  -1 8\r\n");
    XdbImp table;
    ASSERT_TRUE(table.OpenForRead(folder.Str("t.xdb"), nullptr, "txt", true));
    EXPECT_EQ(table.NrOfRows(), 2);
    ASSERT_EQ(table.m_Columns.size(), 3u);
    EXPECT_EQ(int(table.m_Columns[0].m_Type), 51);
    EXPECT_EQ(table.m_Columns[1].m_Type, ValueClassID::VT_Float64);
    EXPECT_EQ(table.m_Columns[2].m_Type, ValueClassID::VT_Float64);
    EXPECT_EQ(table.m_Columns[2].m_Offset, 7u);
    std::vector<Float64> c(2);
    table.ReadColumn(c.data(), 2, 2);
    EXPECT_EQ(c, (std::vector<Float64>{7, 8}));
    for (const char* damaged : {"-2 0\nA 3 1\n", "1 0\nA x 1\n", "1 0\nA 3 y\n", "1 0\nA\n"}) {
        folder.Write("d.xdb", damaged);
        folder.Write("d.txt", "  1\r\n");
        XdbImp bad;
        EXPECT_NE(TextOf([&] { bad.OpenForRead(folder.Str("d.xdb"), nullptr, "txt", true); }).find("d.xdb"),
                  std::string::npos)
            << damaged;
    }
}

} // namespace
