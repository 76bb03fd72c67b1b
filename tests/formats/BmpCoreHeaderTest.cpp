// A bitmap with the old 12-byte core header: its colour table of three-byte entries follows the header, and a file
// opened to be written keeps both where they are.
#include "formats/bmp/BmpImp.h"

#include "FormatTestSupport.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

template <typename T>
void Put(std::string& s, T v) {
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <typename T>
T Field(const std::string& file, std::size_t at) {
    T v{};
    std::memcpy(&v, file.data() + at, sizeof v);
    return v;
}

/// An 8-bit image of 3 x 2 pixels with a core header and 256 grey colours (colour 1 is 0x00030201), rows 1 2 3
/// and 4 5 6 each padded to 4 bytes.
std::string CoreBitmap() {
    std::string info;
    Put(info, std::uint32_t(12));
    Put(info, std::uint16_t(3));
    Put(info, std::uint16_t(2));
    Put(info, std::uint16_t(1));
    Put(info, std::uint16_t(8));
    for (UInt32 i = 0; i != 256; ++i) {
        const UInt32 colour = i == 1 ? 0x00030201 : i * 0x010101;
        info += char(colour >> 16);
        info += char(colour >> 8);
        info += char(colour);
    }
    const std::string pixels("\1\2\3\0\4\5\6\0", 8);
    std::string file = "BM";
    Put(file, std::uint32_t(14 + info.size() + pixels.size()));
    Put(file, std::uint32_t(0));
    Put(file, std::uint32_t(14 + info.size()));
    return file + info + pixels;
}

constexpr std::size_t c_Pixels = 14 + 12 + 256 * 3;

} // namespace

TEST(BmpCoreHeader, WritingRowsAndColoursKeepsTheCoreLayout) {
    TempFolder folder;
    const std::string original = CoreBitmap();
    folder.Write("core.bmp", original);
    {
        BmpImp image;
        ASSERT_TRUE(image.Open(folder.Str("core.bmp"), BMP_WRITE));
        ASSERT_TRUE(image.SetRow(1, std::vector<UInt8>{7, 8, 9}));
        image.SetColor(2, 10, 20, 30);
        EXPECT_TRUE(image.Close());
    }
    const std::string written = ReadAll(folder / "core.bmp");
    ASSERT_EQ(written.size(), original.size());
    EXPECT_EQ(Field<UInt32>(written, 2), original.size());
    EXPECT_EQ(Field<UInt32>(written, 10), c_Pixels);
    // the core header as it was: size 12, 16-bit width and height, planes and bits per pixel
    EXPECT_EQ(written.substr(14, 12), original.substr(14, 12));
    // colour 2 changed in its three bytes (blue, green, red), every other colour as it was
    EXPECT_EQ(written.substr(26 + 6, 3), std::string("\x1E\x14\x0A"));
    EXPECT_EQ(written.substr(26, 6), original.substr(26, 6));
    EXPECT_EQ(written.substr(26 + 9, 256 * 3 - 9), original.substr(26 + 9, 256 * 3 - 9));
    EXPECT_EQ(written.substr(c_Pixels), std::string("\1\2\3\0\7\x8\x9\0", 8));

    BmpImp image;
    ASSERT_TRUE(image.Open(folder.Str("core.bmp"), BMP_READ));
    EXPECT_EQ(image.GetWidth(), 3u);
    EXPECT_EQ(image.GetHeight(), 2u);
    EXPECT_EQ(image.GetColorTableSize(), 256);
    EXPECT_EQ(image.GetCombinedColor(1), 0x00030201u);
    EXPECT_EQ(image.GetCombinedColor(2), 0x001E140Au);
    std::vector<UInt8> row(4);
    ASSERT_TRUE(image.GetRow(1, row));
    EXPECT_EQ(std::vector<UInt8>(row.begin(), row.begin() + 3), (std::vector<UInt8>{7, 8, 9}));
}

TEST(BmpCoreHeader, AWidthBeyondSixteenBitsIsNotWrittenIntoACoreHeader) {
    TempFolder folder;
    folder.Write("core.bmp", CoreBitmap());
    BmpImp image;
    ASSERT_TRUE(image.Open(folder.Str("core.bmp"), BMP_WRITE));
    image.SetWidth(70000);
    EXPECT_EQ(ErrorOf([&] { image.Close(); }), "Bitmap Error: Close: Cannot write BitmapInfoHeader");
    // refused before anything is written
    EXPECT_EQ(ReadAll(folder / "core.bmp"), CoreBitmap());
}
