#include "formats/bmp/BmpImp.h"

#include "FormatTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kel;
using namespace kel::test;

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
    // table and the pixels at a guess.
    for (std::uint8_t size : {41, 42, 80, 124}) {
        std::string other = content;
        other[14] = char(size);
        folder.Write("bad.bmp", other);
        const std::string error = ErrorOf([&] {
            BmpImp image;
            image.Open(folder.Str("bad.bmp"), nullptr);
        });
        EXPECT_NE(error.find((folder / "bad.bmp") + ": Unknown header size " + std::to_string(size)), std::string::npos)
            << error;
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
// follow the colour table, whatever offset the file header gives.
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
