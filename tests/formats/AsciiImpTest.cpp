#include "formats/asc/AsciiImp.h"

#include "FormatTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

struct HeaderCase {
    const char* text;
    double xll, yll, cellSize, noData;
    std::vector<Int32> cells; ///< the 2 x 2 cells read as Int32, undefined as INT_MIN
};

class AsciiImpTest : public ::testing::TestWithParam<HeaderCase> {};

constexpr Int32 U = UNDEFINED_VALUE<Int32>();

// Headers as other programs write them: without NODATA line (the four cells must all be read), with centre
// labels in any case, with CR LF, and with labels this reader does not know, which count by their position.
INSTANTIATE_TEST_SUITE_P(
    Headers, AsciiImpTest,
    ::testing::Values(
        HeaderCase{
            "ncols 2\nnrows 2\nxllcorner 10\nyllcorner 20\ncellsize 5\n1 2\n3 4\n", 10, 20, 5, -9999, {1, 2, 3, 4}},
        HeaderCase{"NCOLS 2\r\nNROWS 2\r\nXLLCENTER 12.5\r\nYllCenter 22.5\r\nCELLSIZE 5\r\nnodata_value 3\r\n1 2\r\n"
                   "3 +4\r\n",
                   10,
                   20,
                   5,
                   3,
                   {1, 2, U, 4}},
        HeaderCase{"a 2\nb 2\nc 1\nd 2\ne 0.5\nf -1\n-1 2 3 -1\n", 1, 2, 0.5, -1, {U, 2, 3, U}},
        HeaderCase{"ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n300 -5 2.0 1e1\n",
                   0,
                   0,
                   1,
                   -9999,
                   {300, -5, 2, 10}}));

TEST_P(AsciiImpTest, HeaderAndCellsAreRead) {
    const HeaderCase& c = GetParam();
    TempFolder folder;
    folder.Write("g.asc", c.text);
    AsciiImp imp;
    ASSERT_TRUE(imp.OpenForRead(folder.Str("g.asc"), nullptr));
    EXPECT_EQ(imp.m_NrCols, 2);
    EXPECT_EQ(imp.m_NrRows, 2);
    EXPECT_DOUBLE_EQ(imp.m_XLLCorner, c.xll);
    EXPECT_DOUBLE_EQ(imp.m_YLLCorner, c.yll);
    EXPECT_DOUBLE_EQ(imp.GetCellSize(), c.cellSize);
    EXPECT_DOUBLE_EQ(imp.m_NoDataValue, c.noData);
    std::vector<Int32> cells(4);
    imp.ReadCells(cells.data(), Window(2, 2));
    EXPECT_EQ(cells, c.cells);
}

TEST(AsciiImpWindow, CellsOutsideTheRasterAreUndefinedAndNumbersThatDoNotFitToo) {
    TempFolder folder;
    folder.Write("g.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 300 3\n4 5 -9999\n");
    AsciiImp imp;
    ASSERT_TRUE(imp.OpenForRead(folder.Str("g.asc"), nullptr));
    // A window of 3 x 4 that starts one row above and one column left of the raster.
    std::vector<UInt8> cells(12);
    EXPECT_EQ(ErrorOf([&] { imp.ReadCells(cells.data(), Window(3, 4, -1, -1)); }), "");
    const UInt8 u = UNDEFINED_VALUE<UInt8>();
    EXPECT_EQ(cells, (std::vector<UInt8>{u, u, u, u, u, 1, u, 3, u, 4, 5, u}));
    // Unsigned 64-bit cells beyond the signed range.
    folder.Write("u.asc", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n18446744073709551614 -1\n");
    AsciiImp wide;
    ASSERT_TRUE(wide.OpenForRead(folder.Str("u.asc"), nullptr));
    std::vector<UInt64> big(2);
    wide.ReadCells(big.data(), Window(1, 2));
    EXPECT_EQ(big, (std::vector<UInt64>{18446744073709551614u, UNDEFINED_VALUE<UInt64>()}));
    // A mirrored window reads the rows the other way round.
    std::vector<Int32> flipped(6);
    imp.ReadCells(flipped.data(), Window(2, 3, 2, 0, -1, 1));
    EXPECT_EQ(flipped, (std::vector<Int32>{4, 5, U, 1, 300, 3}));
}

TEST(AsciiImpWindow, ScalingIsRefused) {
    TempFolder folder;
    folder.Write("g.asc", "ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1\n");
    AsciiImp imp;
    ASSERT_TRUE(imp.OpenForRead(folder.Str("g.asc"), nullptr));
    Int32 cell;
    EXPECT_NE(TextOf([&] { imp.ReadCells(&cell, Window(1, 1, 0, 0, 0.5, 0.5)); }).find("another cell size"),
              std::string::npos);
}

TEST(AsciiImpErrors, DamagedFilesNameTheFile) {
    const char* texts[] = {
        "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n4 5\n",  // cut short
        "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 x\n",         // no number
        "ncols 99999\nnrows 99999\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n", // larger than the file
        "ncols -2\nnrows 1\n1 2\n",
    };
    for (const char* text : texts) {
        TempFolder folder;
        folder.Write("bad.asc", text);
        std::string error = ErrorOf([&] {
            AsciiImp imp;
            if (!imp.OpenForRead(folder.Str("bad.asc"), nullptr))
                return;
            std::vector<Int32> cells(std::size_t(imp.m_NrRows) * imp.m_NrCols);
            imp.ReadCells(cells.data(), Window(imp.m_NrRows, imp.m_NrCols));
        });
        EXPECT_NE(error.find("bad.asc"), std::string::npos) << text;
    }
}

TEST(AsciiImpWrite, RealsAndTheHeaderReadBackExactly) {
    TempFolder folder;
    AsciiImp out;
    out.m_NrRows = 2;
    out.m_NrCols = 2;
    out.m_XLLCorner = 100000.1;
    out.m_YLLCorner = 0.3;
    out.SetCellSize(2.5);
    const std::vector<Float64> values = {0.1, 1.0 / 3, UNDEFINED_VALUE<Float64>(), 123456.789012345};
    out.WriteCells(folder.Str("w.asc"), nullptr, values.data(), 4);
    AsciiImp in;
    ASSERT_TRUE(in.OpenForRead(folder.Str("w.asc"), nullptr));
    EXPECT_EQ(in.m_XLLCorner, 100000.1);
    EXPECT_EQ(in.m_YLLCorner, 0.3);
    EXPECT_EQ(in.GetCellSize(), 2.5);
    std::vector<Float64> back(4);
    in.ReadCells(back.data(), Window(2, 2));
    EXPECT_EQ(back[0], values[0]);
    EXPECT_EQ(back[1], values[1]);
    EXPECT_FALSE(value_traits<Float64>::IsDefined(back[2]));
    EXPECT_EQ(back[3], values[3]);
    // A 64-bit value beyond 32 bits is written in full and read back as it was.
    const std::vector<Int64> big = {1, Int64(1) << 40, -(Int64(1) << 35), UNDEFINED_VALUE<Int64>()};
    out.WriteCells(folder.Str("big.asc"), nullptr, big.data(), 4);
    EXPECT_NE(ReadAll(folder / "big.asc").find("1 1099511627776 \n-34359738368 -9999 \n"), std::string::npos);
    AsciiImp bigIn;
    ASSERT_TRUE(bigIn.OpenForRead(folder.Str("big.asc"), nullptr));
    std::vector<Int64> bigBack(4);
    bigIn.ReadCells(bigBack.data(), Window(2, 2));
    EXPECT_EQ(bigBack, big);
}

// The header as other readers of the format expect it: padded labels, counts as integers, corner and cell size
// with six decimals unless that would round them, and the NODATA number of the cell type, as an integer for
// integer cells. Unsigned 64-bit values beyond 32 bits are written in full, and their NODATA number is their own
// undefined value.
TEST(AsciiImpWrite, TheHeaderHasTheLabelsAndNoDataNumberOfTheCellType) {
    TempFolder folder;
    AsciiImp out;
    out.m_NrRows = 1;
    out.m_NrCols = 2;
    out.m_XLLCorner = 10;
    out.m_YLLCorner = 0.1234567;
    out.SetCellSize(0.5);
    const std::vector<UInt64> wide = {7, (UInt64(1) << 32) + 5};
    out.WriteCells(folder.Str("w.asc"), nullptr, wide.data(), 2);
    EXPECT_EQ(ReadAll(folder / "w.asc"), "ncols        2\nnrows        1\nxllcorner     10.000000\n"
                                         "yllcorner     0.1234567\ncellsize      0.500000\n"
                                         "NODATA_value  18446744073709551615\n7 4294967301 \n");
    AsciiImp in;
    ASSERT_TRUE(in.OpenForRead(folder.Str("w.asc"), nullptr));
    EXPECT_EQ(in.m_YLLCorner, 0.1234567);
    std::vector<UInt64> back(2);
    in.ReadCells(back.data(), Window(1, 2));
    EXPECT_EQ(back, wide);
    struct Case {
        std::function<void(const std::string&)> write;
        const char* noDataLine;
    };
    const Case cases[] = {
        {[&](const std::string& name) {
             const std::vector<Float32> v = {1.5f, UNDEFINED_VALUE<Float32>()};
             out.WriteCells(folder.Str(name), nullptr, v.data(), 2);
         },
         "NODATA_value  -9999.000000\n1.5 -9999 \n"},
        {[&](const std::string& name) {
             const std::vector<UInt16> v = {3, UNDEFINED_VALUE<UInt16>()};
             out.WriteCells(folder.Str(name), nullptr, v.data(), 2);
         },
         "NODATA_value  65535\n3 65535 \n"},
        {[&](const std::string& name) {
             const std::vector<UInt8> v = {3, UNDEFINED_VALUE<UInt8>()};
             out.WriteCells(folder.Str(name), nullptr, v.data(), 2);
         },
         "NODATA_value  -9999\n3 -9999 \n"},
    };
    int k = 0;
    for (const Case& c : cases) {
        const std::string name = "c" + std::to_string(k++) + ".asc";
        c.write(name);
        const std::string text = ReadAll(folder / name);
        EXPECT_NE(text.find(c.noDataLine), std::string::npos) << text;
    }
}

// Unsigned 64-bit cells read back exactly, also 4294967295 and the numbers just below the largest, which share one
// double with the NODATA number; a file with the NODATA number 4294967295 still has that number missing.
TEST(AsciiImpWrite, UnsignedSixtyFourBitCellsReadBackExactly) {
    TempFolder folder;
    AsciiImp out;
    out.m_NrRows = 1;
    out.m_NrCols = 4;
    const UInt64 largest = UNDEFINED_VALUE<UInt64>();
    const std::vector<UInt64> cells = {4294967295u, largest - 1, largest - 1000, largest};
    out.WriteCells(folder.Str("u.asc"), nullptr, cells.data(), 4);
    AsciiImp in;
    ASSERT_TRUE(in.OpenForRead(folder.Str("u.asc"), nullptr));
    std::vector<UInt64> back(4);
    in.ReadCells(back.data(), Window(1, 4));
    EXPECT_EQ(back, cells) << ReadAll(folder / "u.asc");

    folder.Write("old.asc", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value 4294967295\n"
                            "4294967295 7\n");
    AsciiImp old;
    ASSERT_TRUE(old.OpenForRead(folder.Str("old.asc"), nullptr));
    std::vector<UInt64> oldBack(2);
    old.ReadCells(oldBack.data(), Window(1, 2));
    EXPECT_EQ(oldBack, (std::vector<UInt64>{largest, 7}));
}

// Every value is followed by a blank, the last of a row too, and each row by a line end; values that end inside a
// row end the text there, after their blank.
TEST(AsciiImpWrite, EveryValueIsFollowedByABlank) {
    TempFolder folder;
    AsciiImp out;
    out.m_NrRows = 3;
    out.m_NrCols = 20;
    std::vector<Int32> values(60);
    for (std::size_t i = 0; i != values.size(); ++i)
        values[i] = Int32(i);
    out.WriteCells(folder.Str("r.asc"), nullptr, values.data(), 50);
    const std::string text = ReadAll(folder / "r.asc");
    std::string rows;
    for (Int32 i = 0; i != 50; ++i)
        rows += std::to_string(i) + (i % 20 == 19 ? " \n" : " ");
    ASSERT_GE(text.size(), rows.size());
    EXPECT_EQ(text.substr(text.size() - rows.size()), rows);
}

} // namespace
