#include "formats/tif/TifImp.h"

#include "FormatTestSupport.h"
#include "core/streams/SafeFileWriter.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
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

// One image read through windows of a few columns each, within one row of tiles and across rows: a window
// decodes the tiles it covers, and those decoded for the windows before it stay right.
TEST(TifImp, WindowsOfAFewColumnsReadTheirOwnPixels) {
    TempFolder folder;
    const Int32 rows = 70, cols = 200;
    std::vector<UInt16> cells(std::size_t(rows) * cols);
    for (std::size_t i = 0; i != cells.size(); ++i)
        cells[i] = UInt16(i);
    TifImp::WriteCells(folder.Str("g.tif"), nullptr, cells.data(), rows, cols, 16);
    TifImp image;
    ASSERT_TRUE(image.Open(folder.Str("g.tif"), nullptr));
    // Rows, columns and the first of each; tiles of 16 pixels.
    const struct {
        Int32 rows, cols, row0, col0;
    } windows[] = {{5, 20, 3, 150}, {5, 10, 3, 2},  {5, 150, 3, 30}, {20, 3, 10, 199},
                   {2, 40, 0, 60},  {2, 200, 0, 0}, {1, 1, 69, 0},   {3, 5, 68, 195}};
    for (const auto& w : windows) {
        SCOPED_TRACE(std::to_string(w.rows) + " x " + std::to_string(w.cols) + " at " + std::to_string(w.row0) + ", " +
                     std::to_string(w.col0));
        std::vector<UInt16> back(std::size_t(w.rows) * w.cols);
        image.ReadCells(back.data(), Window(w.rows, w.cols, w.row0, w.col0));
        std::size_t wrong = 0;
        for (Int32 r = 0; r != w.rows; ++r)
            for (Int32 c = 0; c != w.cols; ++c) {
                const Int32 row = w.row0 + r, col = w.col0 + c;
                const UInt16 expected =
                    row < rows && col < cols ? cells[std::size_t(row) * cols + col] : UNDEFINED_VALUE<UInt16>();
                wrong += back[std::size_t(r) * w.cols + c] != expected;
            }
        EXPECT_EQ(wrong, 0u);
    }
}

// Tiles that the file does not hold (never written: no offset, no bytes) give undefined cells, whether a window
// lies within the image or hangs over its edge, and the tiles that it holds keep their own pixels.
TEST(TifImp, TilesThatTheFileDoesNotHoldAreUndefined) {
    TempFolder folder;
    const std::uint32_t side = 16, rows = 40, cols = 40; // three by three tiles, the last row and column short
    TIFF* tif = TIFFOpen(folder.Str("holes.tif").c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, cols);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, side);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, side);
    // Pixel (r, c) of a written tile holds 100 r + c; only the tiles on the diagonal are written.
    auto held = [&](std::uint32_t r, std::uint32_t c) { return r / side == c / side; };
    std::vector<UInt16> pixels(side * side);
    for (std::uint32_t t = 0; t != 3; ++t) {
        for (std::uint32_t r = 0; r != side; ++r)
            for (std::uint32_t c = 0; c != side; ++c)
                pixels[r * side + c] = UInt16(100 * (t * side + r) + t * side + c);
        const std::uint32_t index = TIFFComputeTile(tif, t * side, t * side, 0, 0);
        ASSERT_GT(TIFFWriteEncodedTile(tif, index, pixels.data(), tsize_t(pixels.size() * 2)), 0);
    }
    TIFFClose(tif);

    TifImp image;
    ASSERT_TRUE(image.Open(folder.Str("holes.tif"), nullptr));
    const struct {
        Int32 rows, cols, row0, col0;
    } windows[] = {{40, 40, 0, 0}, {10, 20, 12, 9}, {5, 30, 30, 5}, {12, 12, 34, 34}};
    for (const auto& w : windows) {
        SCOPED_TRACE(std::to_string(w.rows) + " x " + std::to_string(w.cols) + " at " + std::to_string(w.row0) + ", " +
                     std::to_string(w.col0));
        std::vector<UInt16> back(std::size_t(w.rows) * w.cols);
        image.ReadCells(back.data(), Window(w.rows, w.cols, w.row0, w.col0));
        std::size_t wrong = 0;
        for (Int32 r = 0; r != w.rows; ++r)
            for (Int32 c = 0; c != w.cols; ++c) {
                const std::uint32_t row = w.row0 + r, col = w.col0 + c;
                const bool inside = row < rows && col < cols && held(row, col);
                const UInt16 expected = inside ? UInt16(100 * row + col) : UNDEFINED_VALUE<UInt16>();
                wrong += back[std::size_t(r) * w.cols + c] != expected;
            }
        EXPECT_EQ(wrong, 0u);
    }
}

// Values of 1, 2 and 4 bits go a byte per cell in and out; in the file the first pixel of a byte is its high bits.
TEST(TifImp, PackedPixelsRoundTripInStripsAndTiles) {
    for (std::uint32_t bits : {1u, 2u, 4u})
        for (Int32 tileSize : {0, 16}) {
            TempFolder folder;
            const Int32 rows = 19, cols = 37; // rows that end inside a byte
            std::vector<UInt8> cells(std::size_t(rows) * cols);
            for (std::size_t i = 0; i != cells.size(); ++i)
                cells[i] = UInt8((i * 7 + i / 5) % (1u << bits));
            TifImp::WriteBitCells(folder.Str("b.tif"), nullptr, cells.data(), bits, rows, cols, tileSize);
            TifImp image;
            ASSERT_TRUE(image.Open(folder.Str("b.tif"), nullptr));
            EXPECT_EQ(image.BitsPerPixel(), bits);
            std::vector<UInt8> back(cells.size());
            image.ReadBitCells(back.data(), bits, 0, Window(rows, cols));
            EXPECT_EQ(back, cells) << bits << " bits, tiles of " << tileSize;
            std::vector<UInt8> corner(4);
            image.ReadBitCells(corner.data(), bits, 0, Window(2, 2, rows - 1, cols - 1));
            EXPECT_EQ(corner, (std::vector<UInt8>{cells.back(), 0, 0, 0}));
            if (bits == 4) { // a paletted image of 16 colours reads into bytes as well, signed or not
                std::vector<UInt8> bytes(cells.size());
                image.ReadCells(bytes.data(), Window(rows, cols));
                EXPECT_EQ(bytes, cells);
                std::vector<Int8> signedBytes(cells.size());
                image.ReadCells(signedBytes.data(), Window(rows, cols));
                EXPECT_EQ(std::vector<UInt8>(signedBytes.begin(), signedBytes.end()), cells);
                std::vector<Int8> signedCorner(4);
                image.ReadCells(signedCorner.data(), Window(2, 2, rows - 1, cols - 1));
                EXPECT_EQ(signedCorner, (std::vector<Int8>{Int8(cells.back()), -128, -128, -128}));
            }
        }
}

TEST(TifImp, TheFirstOfEightBitsIsTheHighBitOfTheByte) {
    TempFolder folder;
    const std::vector<UInt8> row = {1, 0, 0, 0, 0, 0, 0, 0, 1};
    TifImp::WriteBitCells(folder.Str("b.tif"), nullptr, row.data(), 1, 1, 9, 0);
    TIFF* tif = TIFFOpen(folder.Str("b.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::vector<unsigned char> strip(TIFFStripSize(tif));
    ASSERT_GT(TIFFReadEncodedStrip(tif, 0, strip.data(), tsize_t(strip.size())), 0);
    TIFFClose(tif);
    EXPECT_EQ(strip[0], 0x80);
    EXPECT_EQ(strip[1], 0x80);
}

TEST(TifImp, RgbPixelsReadAsColoursWithRedInTheLowByte) {
    TempFolder folder;
    TIFF* tif = TIFFOpen(folder.Str("rgb.tif").c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
    unsigned char pixels[6] = {0x10, 0x20, 0x30, 0xFF, 0x00, 0x01};
    ASSERT_GT(TIFFWriteEncodedStrip(tif, 0, pixels, 6), 0);
    TIFFClose(tif);
    TifImp image;
    ASSERT_TRUE(image.Open(folder.Str("rgb.tif"), nullptr));
    std::vector<UInt32> colours(2);
    image.ReadCells(colours.data(), Window(1, 2));
    EXPECT_EQ(colours, (std::vector<UInt32>{0x302010, 0x0100FF}));
    // Any grid of 32-bit integers takes them.
    std::vector<Int32> signedColours(2);
    image.ReadCells(signedColours.data(), Window(1, 2));
    EXPECT_EQ(signedColours, (std::vector<Int32>{0x302010, 0x0100FF}));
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
    EXPECT_EQ(TextOf([&] { image.ReadCells(narrower.data(), Window(1, 2)); }),
              "TIFF::ReadData Error: Cannot convert 32 bits TIFF data to 16 bits KEL data");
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
    // The same pixels in 4 bits, and as 1 bit (3 and 1 being 1): a colour stands for 1 when it is not 0.
    for (std::uint32_t bits : {4u, 1u}) {
        std::vector<UInt8> packed = pixels;
        if (bits == 1)
            for (UInt8& p : packed)
                p = UInt8(p != 0);
        TifImp::WriteBitCells(folder.Str("b.tif"), nullptr, packed.data(), bits, 4, 4, 16);
        TifImp few;
        ASSERT_TRUE(few.Open(folder.Str("b.tif"), nullptr));
        std::vector<UInt8> byteCounts(4);
        few.CountCells(byteCounts.data(), window);
        EXPECT_EQ(byteCounts, bits == 4 ? (std::vector<UInt8>{3, 1, 1, 4}) : (std::vector<UInt8>{4, 1, 1, 4})) << bits;
    }
    // Two bits are not counted.
    TifImp::WriteBitCells(folder.Str("two.tif"), nullptr, pixels.data(), 2, 4, 4, 0);
    TifImp two;
    ASSERT_TRUE(two.Open(folder.Str("two.tif"), nullptr));
    EXPECT_EQ(TextOf([&] { two.CountCells(counts.data(), window); }),
              "TIFF::CountData Error: reading 2 bits per pixel not supported");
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
    EXPECT_TRUE(has("PhotometricInterpretation, value = 2")); // one sample, no colour map: marked RGB
    EXPECT_TRUE(has("Software, value = Tarkel 6"));
    EXPECT_FALSE(has("TileWidth"));
}

// A second write of the same file in one session makes the image anew: a reader finds the one image of the
// second write.
TEST(TifImp, ASecondWriteInASessionMakesTheImageAnew) {
    TempFolder folder;
    SafeFileWriterArray writers;
    const std::vector<UInt8> first(6, 1), second(20, 2);
    TifImp::WriteCells(folder.Str("t.tif"), &writers, first.data(), 2, 3, 0);
    TifImp::WriteCells(folder.Str("t.tif"), &writers, second.data(), 4, 5, 0);
    writers.Commit();
    TIFF* tif = TIFFOpen(folder.Str("t.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(TIFFNumberOfDirectories(tif), 1);
    TIFFClose(tif);
    TifImp image;
    ASSERT_TRUE(image.Open(folder.Str("t.tif"), nullptr));
    EXPECT_EQ(image.GetHeight(), 4);
    std::vector<UInt8> back(20);
    image.ReadCells(back.data(), Window(4, 5));
    EXPECT_EQ(back, second);
}

} // namespace

namespace {

/// A grid cut into tiles of tileRows x tileCols, the last ones cut off by the grid's edges, each tile's cells
/// row by row in a buffer of its own, as a data item keeps them. Counts the tiles asked for.
template <typename T>
class TiledGrid final : public TifTileSource {
public:
    TiledGrid(const std::vector<T>& cells, Int32 rows, Int32 cols, Int32 tileRows, Int32 tileCols) {
        for (Int32 r = 0; r < rows; r += tileRows)
            for (Int32 c = 0; c < cols; c += tileCols) {
                const TifCellRect rect{r, c, std::min(r + tileRows, rows), std::min(c + tileCols, cols)};
                std::vector<T> tile;
                for (Int32 y = rect.firstRow; y != rect.endRow; ++y)
                    tile.insert(tile.end(), cells.begin() + std::ptrdiff_t(y) * cols + rect.firstCol,
                                cells.begin() + std::ptrdiff_t(y) * cols + rect.endCol);
                m_Rects.push_back(rect);
                m_Tiles.push_back(std::move(tile));
            }
    }
    std::uint32_t NrTiles() const override { return std::uint32_t(m_Tiles.size()); }
    TifCellRect TileRect(std::uint32_t t) const override { return m_Rects[t]; }
    const char* TileCells(std::uint32_t t) override {
        ++m_Asked;
        return reinterpret_cast<const char*>(m_Tiles[t].data());
    }
    std::size_t Asked() const { return m_Asked; }

private:
    std::vector<TifCellRect> m_Rects;
    std::vector<std::vector<T>> m_Tiles;
    std::size_t m_Asked = 0;
};

/// The cells of the block of a written file that holds pixel (row, col), as libtiff decodes it.
std::vector<unsigned char> RawBlock(const std::string& path, std::uint32_t row, std::uint32_t col) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tif, nullptr);
    if (!tif)
        return {};
    std::vector<unsigned char> block(std::size_t(TIFFIsTiled(tif) ? TIFFTileSize(tif) : TIFFStripSize(tif)));
    tmsize_t read =
        TIFFIsTiled(tif)
            ? TIFFReadEncodedTile(tif, TIFFComputeTile(tif, col, row, 0, 0), block.data(), tmsize_t(block.size()))
            : TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, row, 0), block.data(), tmsize_t(block.size()));
    EXPECT_GT(read, 0);
    TIFFClose(tif);
    return block;
}

// A grid in tiles of its own, which neither match the file's blocks nor divide the grid, is written block by block
// and reads back equal; the cells of partial file tiles beyond the image's edges are 0.
TEST(TifImp, AGridInTilesOfItsOwnIsWrittenBlockByBlock) {
    const Int32 rows = 300, cols = 301;
    std::vector<Float32> cells(std::size_t(rows) * cols);
    for (std::size_t i = 0; i != cells.size(); ++i)
        cells[i] = Float32(i % 1009) * 0.25f - 7.125f; // never 0
    struct Case {
        Int32 tileRows, tileCols, fileTile;
    };
    for (Case c : {Case{100, 70, 256}, Case{7, 300, 16}, Case{300, 301, 256}, Case{64, 64, 0}, Case{33, 45, 0}}) {
        TempFolder folder;
        TiledGrid<Float32> grid(cells, rows, cols, c.tileRows, c.tileCols);
        TifImp::WriteTiles(folder.Str("g.tif"), nullptr, TifImp::LayoutOf<Float32>(rows, cols, c.fileTile), grid);
        TifImp image;
        ASSERT_TRUE(image.Open(folder.Str("g.tif"), nullptr));
        std::vector<Float32> back(cells.size());
        image.ReadCells(back.data(), Window(rows, cols));
        EXPECT_EQ(back, cells) << c.tileRows << " x " << c.tileCols << " into " << c.fileTile;
        if (c.fileTile == 256) {
            // The lower right file tile holds rows 256..299 and columns 256..300 of the grid; the rest is padding.
            std::vector<unsigned char> raw = RawBlock(folder / "g.tif", 256, 256);
            std::vector<Float32> block(raw.size() / sizeof(Float32));
            std::memcpy(block.data(), raw.data(), raw.size());
            EXPECT_EQ(block[0], cells[std::size_t(256) * cols + 256]);
            EXPECT_EQ(block[44], cells[std::size_t(256) * cols + 300]);
            EXPECT_EQ(block[45], 0.0f);
            EXPECT_EQ(block[std::size_t(43) * 256 + 44], cells.back());
            EXPECT_EQ(block[std::size_t(44) * 256], 0.0f);
            EXPECT_EQ(std::count(block.begin(), block.end(), 0.0f), 256 * 256 - 44 * 45);
        }
    }
}

// Values of fewer than 8 bits come a byte per cell from tiles that end within a byte of the file's rows.
TEST(TifImp, PackedPixelsFromTilesOfTheirOwnRoundTrip) {
    const Int32 rows = 41, cols = 53;
    for (std::uint32_t bits : {1u, 2u, 4u})
        for (Int32 fileTile : {0, 16}) {
            std::vector<UInt8> cells(std::size_t(rows) * cols);
            for (std::size_t i = 0; i != cells.size(); ++i)
                cells[i] = UInt8((i * 5 + i / 7) % (1u << bits));
            TempFolder folder;
            TiledGrid<UInt8> grid(cells, rows, cols, 9, 11);
            TifImp::WriteTiles(folder.Str("b.tif"), nullptr,
                               TifWriteLayout{rows, cols, std::uint16_t(bits), 1, TifSampleFormat::UInt, fileTile},
                               grid);
            TifImp image;
            ASSERT_TRUE(image.Open(folder.Str("b.tif"), nullptr));
            std::vector<UInt8> back(cells.size());
            image.ReadBitCells(back.data(), bits, 0, Window(rows, cols));
            EXPECT_EQ(back, cells) << bits << " bits, file tiles of " << fileTile;
        }
}

// Cells that no tile covers are 0, also when there are no tiles at all; each file block takes what it needs of a
// tile once, so a tile is asked for no more often than file blocks meet it.
TEST(TifImp, CellsThatNoTileCoversAreZero) {
    const Int32 rows = 20, cols = 40;
    std::vector<Int16> cells(std::size_t(rows) * cols, 5);
    for (Int32 fileTile : {0, 16}) {
        TempFolder folder;
        TiledGrid<Int16> none(cells, 0, 0, 1, 1);
        TifImp::WriteTiles(folder.Str("z.tif"), nullptr, TifImp::LayoutOf<Int16>(rows, cols, fileTile), none);
        TifImp image;
        ASSERT_TRUE(image.Open(folder.Str("z.tif"), nullptr));
        std::vector<Int16> back(cells.size(), 1);
        image.ReadCells(back.data(), Window(rows, cols));
        EXPECT_EQ(back, std::vector<Int16>(cells.size(), 0));
    }
    TempFolder folder;
    TiledGrid<Int16> grid(cells, rows, cols, 10, 10); // 8 tiles; file tiles of 16 meet each one 2, 3 or 4 times
    TifImp::WriteTiles(folder.Str("g.tif"), nullptr, TifImp::LayoutOf<Int16>(rows, cols, 16), grid);
    EXPECT_LE(grid.Asked(), std::size_t(8 * 4));
}

} // namespace
