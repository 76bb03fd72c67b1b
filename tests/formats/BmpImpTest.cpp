#include "formats/bmp/BmpImp.h"

#include "FormatTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

TEST(BmpImp, PlainAndRunLengthCodedImagesRoundTripWithTheirPalette) {
    const Int32 rows = 5, cols = 7; // rows of 7 bytes are padded to 8
    std::vector<UInt8> pixels(rows * cols);
    for (std::size_t i = 0; i != pixels.size(); ++i)
        pixels[i] = UInt8(i < 12 ? 3 : i * 7);
    const std::vector<UInt32> palette = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    for (bool rle : {false, true}) {
        TempFolder folder;
        BmpImp::Write(folder.Str("b.bmp"), nullptr, pixels.data(), rows, cols, palette, rle);
        BmpImp image;
        ASSERT_TRUE(image.Open(folder.Str("b.bmp"), nullptr));
        EXPECT_EQ(image.GetHeight(), rows);
        EXPECT_EQ(image.GetWidth(), cols);
        std::vector<UInt8> back;
        image.ReadPixels(back);
        EXPECT_EQ(back, pixels) << rle;
        EXPECT_EQ(image.GetPalette()[3], 0xFF0000u);
        EXPECT_EQ(image.GetImportantColours(), 4u);
    }
}

TEST(BmpImp, TrueColourAndDamagedImagesAreErrorsThatNameTheFile) {
    TempFolder folder;
    std::vector<UInt8> pixels(4, 1);
    BmpImp::Write(folder.Str("b.bmp"), nullptr, pixels.data(), 2, 2, {}, false);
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
}

} // namespace
