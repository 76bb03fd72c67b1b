#include "formats/bmp/BmpImp.h"

#include "FormatTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace kel;
using namespace kel::test;
using testing::HasSubstr;

namespace {

TEST(BmpImp, PlainAndRunLengthCodedImagesRoundTripWithTheirPalette) {
    const Int32 rows = 5, cols = 7; // rows of 7 bytes are padded to 8
    std::vector<UInt8> pixels(std::size_t(rows) * cols);
    for (std::size_t i = 0; i != pixels.size(); ++i)
        pixels[i] = UInt8(i < 12 ? 3 : i * 7);
    const std::vector<UInt32> palette = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    for (bool rle : {false, true}) {
        TempFolder folder;
        BmpImp::Write(folder.Str("b.bmp"), nullptr, pixels.data(), rows, cols, palette, 4, rle);
        BmpImp image;
        ASSERT_TRUE(image.Open(folder.Str("b.bmp"), nullptr));
        EXPECT_EQ(image.GetHeight(), rows);
        EXPECT_EQ(image.GetWidth(), cols);
        std::vector<UInt8> back;
        image.ReadPixels(back);
        EXPECT_EQ(back, pixels) << rle;
        EXPECT_EQ(image.GetPalette()[3], 0xFF0000u);
        EXPECT_EQ(image.GetImportantColours(), 4u);
        // No resolution is given: both counts of pixels per metre are 0.
        EXPECT_EQ(ReadAll(folder / "b.bmp").substr(38, 8), std::string(8, '\0')) << rle;
    }
}

TEST(BmpImp, TrueColourAndDamagedImagesAreErrorsThatNameTheFile) {
    TempFolder folder;
    std::vector<UInt8> pixels(4, 1);
    BmpImp::Write(folder.Str("b.bmp"), nullptr, pixels.data(), 2, 2, {}, 256, false);
    std::string content = ReadAll(folder / "b.bmp");
    std::string trueColour = content;
    trueColour[28] = 24;
    std::string huge = content;
    huge[25] = 0x7F; // a height far beyond the file
    for (const std::string& bad : {trueColour, huge, content.substr(0, 40)}) {
        folder.Write("bad.bmp", bad);
        std::string error = ErrorOf([&] {
            BmpImp image;
            image.Open(folder.Str("bad.bmp"), nullptr);
            std::vector<UInt8> back;
            image.ReadPixels(back);
        });
        EXPECT_NE(error.find("bad.bmp"), std::string::npos);
    }
    // Only the core header, the common one and the one of 108 bytes are known: another size would put the colour
    // table and the pixels at a guess. The headers fail with the texts of opening by mode, after the file name.
    std::string badMagic = content, compressed = content;
    badMagic[0] = 'X';
    compressed[30] = 3; // bit fields, which this reader does not decode
    std::vector<std::pair<std::string, const char*>> cases = {
        {badMagic, "Cannot read header"},
        {content.substr(0, 17), "Cannot read header"},
        {content.substr(0, 40), "Cannot read BITMAPINFOHEADER"},
        {compressed, "Unsupported compression type"},
    };
    for (std::uint8_t size : {41, 42, 80, 124}) {
        cases.emplace_back(content, "Unknown header size");
        cases.back().first[14] = char(size);
    }
    for (const auto& [bad, text] : cases) {
        folder.Write("bad.bmp", bad);
        const std::string error = ErrorOf([&] {
            BmpImp image;
            image.Open(folder.Str("bad.bmp"), nullptr);
        });
        EXPECT_EQ(error, "Bitmap Error: " + (folder / "bad.bmp") + ": Open: " + text);
    }
}

/// A bitmap made by hand: the file header (its pixel offset `offset` when that is not -1, else where the pixels
/// are), a core header (12 bytes, entries of 3 bytes) or an info header (`infoSize` bytes, of which 40 count;
/// entries of 4), the palette, `gap` unused bytes and the pixels as stored.
std::string HandMadeBitmap(bool core, std::int32_t width, std::int32_t height, std::uint16_t bits,
                           std::uint32_t compression, std::uint32_t colours, std::uint32_t important,
                           const std::vector<UInt32>& palette, std::uint32_t gap, const std::string& pixels,
                           std::int64_t offset = -1, std::uint32_t infoSize = 40) {
    auto put = [](std::string& s, auto v) { s.append(reinterpret_cast<const char*>(&v), sizeof v); };
    std::string info;
    if (core) {
        put(info, std::uint32_t(12));
        put(info, std::uint16_t(width));
        put(info, std::uint16_t(height));
        put(info, std::uint16_t(1));
        put(info, bits);
    } else {
        put(info, infoSize);
        put(info, width);
        put(info, height);
        put(info, std::uint16_t(1));
        put(info, bits);
        put(info, compression);
        put(info, std::uint32_t(pixels.size()));
        put(info, std::uint64_t(0));
        put(info, colours);
        put(info, important);
        info.append(infoSize > 40 ? infoSize - 40 : 0, '\0');
    }
    for (UInt32 c : palette) {
        info += char(c >> 16);
        info += char(c >> 8);
        info += char(c);
        if (!core)
            info += '\0';
    }
    info.append(gap, '\x5A');
    std::string file = "BM";
    put(file, std::uint32_t(14 + info.size() + pixels.size()));
    put(file, std::uint32_t(0));
    put(file, std::uint32_t(offset >= 0 ? std::uint64_t(offset) : 14 + info.size()));
    return file + info + pixels;
}

TEST(BmpImp, CodedPixelsPastTheWidthAreErrors) {
    TempFolder folder;
    // Coded pixels that run past the width of their row, in a run or in absolute mode, are damage, not pixels.
    for (const char* codes : {"\x05\x07\0\0\0\x01", "\0\x04\x01\x02\x03\x04\0\0\0\x01"}) {
        folder.Write("bad.bmp", HandMadeBitmap(false, 3, 2, 8, 1, 8, 0, {1, 2, 3, 4, 5, 6, 7, 8}, 0,
                                               std::string(codes, codes[0] ? 6 : 10)));
        const std::string error = ErrorOf([&] {
            BmpImp image;
            image.Open(folder.Str("bad.bmp"), nullptr);
            std::vector<UInt8> back;
            image.ReadPixels(back);
        });
        EXPECT_NE(error.find((folder / "bad.bmp") + ": a run of coded pixels reaches past the width"),
                  std::string::npos)
            << error;
    }
}

// Bitmaps as other programs write them: 1 and 4 bits, core headers, headers of 108 bytes, no colour count (all the
// pixel size addresses), no important count (all), and run-length codes that jump ahead with a delta. The pixels
// follow the colour table where the offset that the file header gives cannot be right.
TEST(BmpImp, HandMadeImagesReadWithTheirPalettes) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<UInt8> pixels;
        std::size_t colours;
        std::uint32_t important;
    };
    const std::vector<UInt32> two = {0x000000, 0xFFFFFF};
    std::vector<UInt32> sixteen;
    for (UInt32 i = 0; i != 16; ++i)
        sixteen.push_back(i * 0x010101);
    const Case cases[] = {
        // Rows of 3 one-bit pixels, bottom row first, each padded to 4 bytes.
        {"1 bit, no pixel offset",
         HandMadeBitmap(false, 3, 2, 1, 0, 0, 0, two, 0, std::string("\x40\0\0\0\xA0\0\0\0", 8), 0),
         {1, 0, 1, 0, 1, 0},
         2,
         2},
        {"8 bits, a header of 108 bytes and a pixel offset beyond it",
         HandMadeBitmap(false, 2, 1, 8, 0, 2, 0, two, 0, std::string("\x01\0\0\0", 4), 4000, 108),
         {1, 0},
         2,
         2},
        {"4 bits, core header",
         HandMadeBitmap(true, 3, 2, 4, 0, 0, 0, sixteen, 0, std::string("\x12\x30\0\0\xAB\xC0\0\0", 8)),
         {10, 11, 12, 1, 2, 3},
         16,
         16},
        // 4 x 3: the bottom row in one run, the middle row skipped, two pixels after a delta of (2, 1).
        {"RLE8 with a delta",
         HandMadeBitmap(false, 4, 3, 8, 1, 3, 2, {1, 2, 3}, 0,
                        std::string("\x04\x07\0\0\0\x02\x02\x01\x02\x05\0\x01", 12)),
         {0, 0, 5, 5, 0, 0, 0, 0, 7, 7, 7, 7},
         3,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.Write("h.bmp", c.file);
        BmpImp image;
        ASSERT_TRUE(image.Open(folder.Str("h.bmp"), nullptr));
        std::vector<UInt8> pixels;
        image.ReadPixels(pixels);
        EXPECT_EQ(pixels, c.pixels);
        EXPECT_EQ(image.GetPalette().size(), c.colours);
        EXPECT_EQ(image.GetImportantColours(), c.important);
    }
}

} // namespace

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values)
        bytes += char(v);
    return bytes;
}

UInt32 Field32(const std::string& file, std::size_t at) {
    UInt32 v = 0;
    std::memcpy(&v, file.data() + at, 4);
    return v;
}

// Images written row by row as the image storage writes them, checked byte by byte as stored, and read back row by
// row: the packing of each pixel size with its padding, the BGR order of true colour and the RLE8 codes with runs,
// absolute runs, single pixels and the end-of-line and end-of-bitmap codes.
TEST(BmpImp, RowsAreStoredAsPackedAndCodedAndReadBack) {
    struct Case {
        const char* name;
        UInt16 colours; // 0: true colour
        bool rle;
        UInt32 width;
        std::vector<std::vector<UInt8>> rows; // file order, three bytes per pixel for true colour
        std::string stored;                   // from the pixel offset to the end of the file
    };
    const Case cases[] = {
        {"8 bits, one padding byte", 256, false, 3, {{1, 2, 3}, {4, 5, 6}}, Bytes({1, 2, 3, 0, 4, 5, 6, 0})},
        {"1 bit, most significant first", 2, false, 9, {{1, 0, 1, 1, 0, 0, 0, 0, 1}}, Bytes({0xB0, 0x80, 0, 0})},
        {"4 bits, high half first", 16, false, 3, {{1, 2, 3}, {15, 0, 9}}, Bytes({0x12, 0x30, 0, 0, 0xF0, 0x90, 0, 0})},
        {"24 bits, blue first", 0, false, 2, {{1, 2, 3, 4, 5, 6}}, Bytes({3, 2, 1, 6, 5, 4, 0, 0})},
        {"RLE8 run and single pixel", 256, true, 4, {{5, 5, 5, 7}}, Bytes({3, 5, 1, 7, 0, 1})},
        {"RLE8 absolute run with padding", 256, true, 5, {{1, 2, 3, 4, 4}}, Bytes({0, 3, 1, 2, 3, 0, 2, 4, 0, 1})},
        {"RLE8 one pending literal as a run of one, two rows",
         256,
         true,
         3,
         {{1, 2, 2}, {9, 9, 9}},
         Bytes({1, 1, 2, 2, 0, 0, 3, 9, 0, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const UInt32 height = UInt32(c.rows.size());
        {
            BmpImp image;
            image.SetHeight(height);
            image.SetWidth(c.width);
            image.SetSubFormat(c.rle ? BMP_RLE8 : BMP_UNCOMPRESSED);
            if (c.colours)
                image.SetFalseColorImage(c.colours);
            else
                image.SetTrueColorImage();
            image.SetClrImportant(c.colours);
            ASSERT_TRUE(image.Open(folder.Str("r.bmp"), BMP_WRITE));
            for (UInt32 r = 0; r != height; ++r)
                EXPECT_TRUE(image.SetRow(r, c.rows[r]));
            EXPECT_FALSE(image.SetRow(height, c.rows[0])); // beyond the height
            if (c.colours)
                image.SetCombinedColor(1, 0x00030201);
            EXPECT_TRUE(image.Close());
        }
        const std::string file = ReadAll(folder / "r.bmp");
        const UInt32 pixelOffset = 14 + 40 + 4 * c.colours;
        ASSERT_EQ(file.size(), pixelOffset + c.stored.size());
        EXPECT_EQ(file.substr(pixelOffset), c.stored);
        EXPECT_EQ(file.substr(0, 2), "BM");
        EXPECT_EQ(Field32(file, 2), file.size());
        EXPECT_EQ(Field32(file, 10), pixelOffset);
        EXPECT_EQ(Field32(file, 14 + 20), c.stored.size()); // image size
        if (c.colours) {
            EXPECT_EQ(file.substr(14 + 40 + 4, 4), Bytes({3, 2, 1, 0})); // blue, green, red, 0
        }

        BmpImp image;
        ASSERT_TRUE(image.Open(folder.Str("r.bmp"), BMP_READ));
        EXPECT_EQ(image.GetWidth(), c.width);
        EXPECT_EQ(image.GetHeight(), height);
        EXPECT_EQ(image.GetColorTableSize(), c.colours);
        EXPECT_EQ(image.GetClrImportant(), c.colours);
        if (c.colours) {
            EXPECT_EQ(image.GetCombinedColor(1), 0x00030201u);
        }
        // Backwards too: RLE8 rows are found by skipping or by the offsets recorded on the way.
        for (UInt32 r = height; r-- > 0;) {
            std::vector<UInt8> row(c.width * 3 + 4, 0xEE);
            ASSERT_TRUE(image.GetRow(r, row));
            row.resize(c.rows[r].size());
            EXPECT_EQ(row, c.rows[r]) << r;
        }
        std::vector<UInt8> row(c.width * 3 + 4);
        EXPECT_FALSE(image.GetRow(height, row));
    }
}

/// A run-length coded image of `rows` rows of `width` pixels, row r holding r + 1 runs.
std::string WriteCodedRows(const TempFolder& folder, UInt32 rows, UInt32 width) {
    BmpImp image;
    image.SetHeight(rows);
    image.SetWidth(width);
    image.SetSubFormat(BMP_RLE8);
    image.SetFalseColorImage(256);
    EXPECT_TRUE(image.Open(folder.Str("c.bmp"), BMP_WRITE));
    for (UInt32 r = 0; r != rows; ++r) {
        std::vector<UInt8> row(width);
        for (UInt32 x = 0; x != width; ++x)
            row[x] = UInt8(r * 10 + x * (r + 1) / width);
        EXPECT_FALSE(image.SetRow(r + 1, row)); // coded rows come one after the other
        EXPECT_TRUE(image.SetRow(r, row));
    }
    return folder.Str("c.bmp").c_str();
}

TEST(BmpImp, CodedRowsAreFoundInAnyOrderAndDamagedCodesAnswerFalse) {
    TempFolder folder;
    const UInt32 width = 12;
    const std::string name = WriteCodedRows(folder, 8, width);
    auto expected = [&](UInt32 r) {
        std::vector<UInt8> row(width);
        for (UInt32 x = 0; x != width; ++x)
            row[x] = UInt8(r * 10 + x * (r + 1) / width);
        return row;
    };
    {
        BmpImp image;
        ASSERT_TRUE(image.Open(SharedStr(name.c_str()), BMP_READ));
        for (UInt32 r : {5u, 3u, 7u, 0u, 6u, 1u}) {
            std::vector<UInt8> row(width);
            ASSERT_TRUE(image.GetRow(r, row));
            EXPECT_EQ(row, expected(r)) << r;
        }
        std::vector<UInt8> tooSmall(width - 1);
        EXPECT_FALSE(image.GetRow(2, tooSmall));
    }
    {
        // Rows wider than a 16-bit signed count, in runs of at most 255 pixels.
        TempFolder wide;
        const std::string wideName = WriteCodedRows(wide, 2, 40000);
        BmpImp image;
        ASSERT_TRUE(image.Open(SharedStr(wideName.c_str()), BMP_READ));
        std::vector<UInt8> row(40000);
        ASSERT_TRUE(image.GetRow(1, row));
        EXPECT_EQ(row[0], 10);
        EXPECT_EQ(row[39999], 11);
    }
    // A run beyond the width, and codes that end before the end code of the row.
    std::string file = ReadAll(name);
    const std::size_t pixels = 14 + 40 + 1024;
    for (const std::string& damaged : {file.substr(0, pixels) + Bytes({13, 1, 0, 1}), file.substr(0, pixels + 1)}) {
        folder.Write("d.bmp", damaged);
        BmpImp image;
        ASSERT_TRUE(image.Open(folder.Str("d.bmp"), BMP_READ));
        std::vector<UInt8> row(width);
        EXPECT_FALSE(image.GetRow(0, row));
        EXPECT_FALSE(image.GetRow(3, row)); // skipping over the damaged row
    }
}

TEST(BmpImp, OpenModesReadWriteOrOnlyRecolourAnExistingFile) {
    TempFolder folder;
    {
        BmpImp image;
        EXPECT_FALSE(image.Open(folder.Str("missing.bmp"), BMP_READ));
        image.SetHeight(2);
        image.SetWidth(3);
        image.SetFalseColorImage(16);
        image.SetInchResolution(96, 96);
        ASSERT_TRUE(image.Open(folder.Str("sub/failed.bmp"), BMP_WRITE)); // makes the folder
        const std::vector<UInt8> row = {1, 2, 3};
        EXPECT_TRUE(image.SetRow(1, row));
        EXPECT_TRUE(image.SetRow(0, row));
        image.SetColor(2, 10, 20, 30);
        // The pixel size cannot change once rows are written.
        EXPECT_THAT(ErrorOf([&] { image.SetFalseColorImage(256); }),
                    HasSubstr("SetFalseColorImage: m_BmpFileMode != BMP_WRITE OR Row Data was already written"));
    }
    // The failure closed the file without writing its headers.
    EXPECT_EQ(ErrorOf([&] { BmpImp().Open(folder.Str("sub/failed.bmp"), BMP_READ); }),
              "Bitmap Error: Open: Cannot read header");
    {
        BmpImp image;
        image.SetHeight(2);
        image.SetWidth(3);
        image.SetFalseColorImage(16);
        image.SetInchResolution(96, 96);
        std::vector<UInt8> unread(3);
        EXPECT_FALSE(image.GetRow(0, unread)); // nothing open: no row, and no layout frozen before Open
        ASSERT_TRUE(image.Open(folder.Str("sub/m.bmp"), BMP_WRITE));
        for (UInt32 r : {0u, 1u})
            EXPECT_TRUE(image.SetRow(r, std::vector<UInt8>{UInt8(r), 2, 3}));
        image.SetColor(2, 10, 20, 30);
    }
    const std::string written = ReadAll(folder / "sub/m.bmp");
    EXPECT_EQ(Field32(written, 14 + 24), 3779u); // 96 dots per inch in whole pixels per metre
    EXPECT_EQ(Field32(written, 14 + 28), 3779u);
    {
        // Reading cannot write; the header and colours of the file replace what was set before.
        BmpImp image;
        image.SetWidth(99);
        image.SetFalseColorImage(2);
        ASSERT_TRUE(image.Open(folder.Str("sub/m.bmp"), BMP_READ));
        EXPECT_EQ(image.GetWidth(), 3u);
        EXPECT_EQ(image.GetColorTableSize(), 16);
        EXPECT_FALSE(image.SetRow(0, std::vector<UInt8>{9, 9, 9}));
        std::vector<UInt8> row(3);
        for (UInt32 r : {0u, 1u}) {
            ASSERT_TRUE(image.GetRow(r, row));
            EXPECT_EQ(row, std::vector<UInt8>({UInt8(r), 2, 3}));
        }
        float horizontal = 0, vertical = 0;
        EXPECT_TRUE(image.GetInchResolution(horizontal, vertical));
        EXPECT_FLOAT_EQ(horizontal, 95.9866f);
        EXPECT_FLOAT_EQ(vertical, 95.9866f);
        UInt8 red, green, blue;
        image.GetColor(2, red, green, blue);
        EXPECT_EQ(std::vector<int>({red, green, blue}), std::vector<int>({10, 20, 30}));
        image.GetColorFromFile(2, red, green, blue);
        EXPECT_EQ(std::vector<int>({red, green, blue}), std::vector<int>({10, 20, 30}));
        image.GetColor(16, red, green, blue); // beyond the table
        EXPECT_EQ(std::vector<int>({red, green, blue}), std::vector<int>({0, 0, 0}));
        EXPECT_FALSE(image.SetColor(16, 1, 1, 1));
    }
    EXPECT_EQ(ReadAll(folder / "sub/m.bmp"), written);
    {
        // A palette file changes only its colours; it keeps its pixel size.
        BmpImp image;
        ASSERT_TRUE(image.Open(folder.Str("sub/m.bmp"), BMP_PALETTE));
        EXPECT_TRUE(image.SetFalseColorImage(16)); // unchanged
        image.SetColorWithAlpha(0, 7, 8, 9, 255);
        image.SetCombinedColor(1, 0x00030201);
    }
    std::string recoloured = written;
    recoloured.replace(14 + 40, 8, Bytes({9, 8, 7, 255, 3, 2, 1, 0}));
    EXPECT_EQ(ReadAll(folder / "sub/m.bmp"), recoloured);
    BmpImp image;
    ASSERT_TRUE(image.Open(folder.Str("sub/m.bmp"), BMP_PALETTE));
    EXPECT_THAT(
        ErrorOf([&] { image.SetFalseColorImage(256); }),
        HasSubstr("Bitmap Error: SetFalseColorImage: m_BmpFileMode != BMP_WRITE OR Row Data was already written"));
    EXPECT_THAT(ErrorOf([&] { image.SetTrueColorImage(); }), testing::IsEmpty()); // closed by the failure
    EXPECT_EQ(ReadAll(folder / "sub/m.bmp"), recoloured);
}

TEST(BmpImp, TheColourCountGivesThePixelSize) {
    const std::pair<UInt16, UInt16> cases[] = {{2, 1}, {0, 4}, {1, 4}, {16, 4}, {17, 8}, {256, 8}};
    for (auto [colours, bits] : cases) {
        BmpImp image;
        image.SetClrImportant(300);
        image.SetFalseColorImage(7); // starts from another count, so that each one changes it
        EXPECT_TRUE(image.SetFalseColorImage(colours));
        EXPECT_EQ(image.GetBitsPerPixel(), bits) << colours;
        EXPECT_EQ(image.GetColorTableSize(), colours);
        EXPECT_EQ(image.GetClrImportant(), std::min<UInt16>(colours, 7));
        EXPECT_EQ(image.IsTrueColorImage(), colours == 0);
        EXPECT_EQ(image.GetMaxSizeColorTable(), 1u << bits);
    }
    BmpImp image;
    image.SetFalseColorImage(4);
    image.SetTrueColorImage();
    EXPECT_EQ(image.GetBitsPerPixel(), 24);
    EXPECT_EQ(image.GetMaxSizeColorTable(), 0);
    EXPECT_TRUE(image.IsTrueColorImage());
    EXPECT_EQ(image.GetCombinedColor(0), 0u);
}

TEST(BmpImp, HeadersAreReadOrRefusedWithTheirTexts) {
    TempFolder folder;
    // A core header with 256 colours: three-byte entries from offset 26, the pixels after the 768 bytes.
    std::vector<UInt32> grey;
    for (UInt32 i = 0; i != 256; ++i)
        grey.push_back(i * 0x010101);
    grey[1] = 0x00030201;
    folder.Write("core.bmp", HandMadeBitmap(true, 2, 1, 8, 0, 0, 0, grey, 0, Bytes({1, 200, 0, 0})));
    {
        BmpImp image;
        ASSERT_TRUE(image.Open(folder.Str("core.bmp"), BMP_READ));
        EXPECT_EQ(image.GetInfoHeaderSize(), 40u);
        EXPECT_EQ(image.GetColorTableSize(), 256);
        EXPECT_EQ(image.GetCombinedColor(1), 0x00030201u);
        EXPECT_EQ(image.GetCombinedColor(200), 200u * 0x010101);
        std::vector<UInt8> row(4);
        ASSERT_TRUE(image.GetRow(0, row));
        EXPECT_EQ(row[0], 1);
        EXPECT_EQ(row[1], 200);
    }
    const std::string good = HandMadeBitmap(false, 2, 1, 8, 0, 2, 2, {1, 2}, 0, Bytes({1, 0, 0, 0}));
    std::string badMagic = good, otherSize = good, rle4 = good;
    badMagic[1] = 'A';
    otherSize[14] = 41;
    rle4[14 + 16] = 2;
    const std::pair<std::string, const char*> cases[] = {
        {badMagic, "Open: Cannot read header"},
        {good.substr(0, 16), "Open: Cannot read header"},
        {otherSize, "Open: Unknown header size"},
        {rle4, "Open: Unsupported compression type"},
        {good.substr(0, 14 + 30), "Open: Cannot read BITMAPINFOHEADER"},
        {HandMadeBitmap(true, 2, 1, 8, 0, 0, 0, {}, 0, "").substr(0, 22), "Open: Cannot read BITMAPCOREHEADER"},
    };
    for (const auto& [file, text] : cases) {
        folder.Write("bad.bmp", file);
        BmpImp image;
        EXPECT_EQ(ErrorOf([&] { image.Open(folder.Str("bad.bmp"), BMP_READ); }), std::string("Bitmap Error: ") + text);
        EXPECT_TRUE(image.Close()); // nothing is left open
    }
}

} // namespace
