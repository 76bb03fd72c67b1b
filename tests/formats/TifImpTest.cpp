#include "formats/tif/TifImp.h"

#include "FormatTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

template <typename T>
void RoundTrip(Int32 tileSize) {
    TempFolder folder;
    const Int32 rows = 37, cols = 301; // no multiple of the tile size
    std::vector<T> cells(std::size_t(rows) * cols);
    for (std::size_t i = 0; i != cells.size(); ++i)
        cells[i] = T(i % 97) - T(i % 3);
    TifImp::WriteCells(folder.Str("g.tif"), nullptr, cells.data(), rows, cols, tileSize);
    TifImp image;
    ASSERT_TRUE(image.Open(folder.Str("g.tif"), nullptr));
    ASSERT_EQ(image.GetHeight(), rows);
    ASSERT_EQ(image.GetWidth(), cols);
    std::vector<T> back(cells.size());
    image.ReadCells(back.data(), Window(rows, cols));
    EXPECT_EQ(back, cells);
    // A window that hangs over the lower right corner gets undefined cells there.
    std::vector<T> corner(4);
    image.ReadCells(corner.data(), Window(2, 2, rows - 1, cols - 1));
    EXPECT_EQ(corner[0], cells.back());
    EXPECT_EQ(corner[3], UNDEFINED_VALUE<T>());
}

TEST(TifImp, StripsAndTilesRoundTrip) {
    RoundTrip<UInt8>(0);
    RoundTrip<Int16>(16);
    RoundTrip<Float32>(0);
    RoundTrip<Float64>(32);
    RoundTrip<UInt32>(16); // four 8-bit samples
}

TEST(TifImp, PixelsOfAnotherKindAreRefused) {
    TempFolder folder;
    const std::vector<Float32> reals = {1.5f, 2.5f};
    TifImp::WriteCells(folder.Str("f.tif"), nullptr, reals.data(), 1, 2, 0);
    TifImp image;
    ASSERT_TRUE(image.Open(folder.Str("f.tif"), nullptr));
    std::vector<Int32> asIntegers(2);
    EXPECT_NE(TextOf([&] { image.ReadCells(asIntegers.data(), Window(1, 2)); }).find("sample format"),
              std::string::npos);
    std::vector<Int16> narrower(2);
    EXPECT_NE(TextOf([&] { image.ReadCells(narrower.data(), Window(1, 2)); }).find("f.tif"), std::string::npos);
}

} // namespace

namespace {

TEST(TifImp, CountsThePixelsOfAColourUnderEachCell) {
    TempFolder folder;
    // 4 x 4 pixels, counted into 2 x 2 cells of 2 x 2 pixels each.
    const std::vector<UInt8> pixels = {3, 3, 0, 3, 3, 1, 0, 0, 0, 0, 3, 3, 3, 0, 3, 3};
    TifImp::WriteCells(folder.Str("c.tif"), nullptr, pixels.data(), 4, 4, 0);
    TifImp image;
    ASSERT_TRUE(image.Open(folder.Str("c.tif"), nullptr));
    Window window(2, 2, 0, 0, 2, 2);
    window.m_CountColor = 3;
    std::vector<UInt16> counts(4);
    image.ReadCells(counts.data(), window);
    EXPECT_EQ(counts, (std::vector<UInt16>{3, 1, 1, 4}));
}

} // namespace

namespace {

TEST(TifImp, TheFieldReportNamesTheSetTagsAndTheirValues) {
    TempFolder folder;
    const std::vector<Int16> cells(6, 1);
    TifImp::WriteCells(folder.Str("r.tif"), nullptr, cells.data(), 2, 3, 0);
    TifImp image;
    ASSERT_TRUE(image.Open(folder.Str("r.tif"), nullptr));
    std::vector<std::string> lines = image.ReportFieldInfo();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("r.tif"), std::string::npos);
    auto has = [&](const char* text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("ImageWidth, value = 3"));
    EXPECT_TRUE(has("SampleFormat, value = 2"));
    EXPECT_FALSE(has("TileWidth"));
}

} // namespace
