// The "tif" and "tifdir" kinds as a script meets them: palettes written into the colour map and read back with
// the range of their domain, the tags of the images written, counts over images of few bits, and the errors of
// what cannot be read, counted or stored.
#include "storage/StorageScripts.h"
#include "support/LoggedComplaints.h"
#include "support/MultiThreading.h"
#include "support/ScriptModel.h"

#include "storage/api/BmpColors.h"

#include <gdal.h>
#include <tiffio.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

/// Checks the first entries of the image's colour map against colours 0xBBGGRR, each channel of 8 bits widened to 16.
void ExpectColourMap(TIFF* tif, const std::vector<std::uint32_t>& colours) {
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue));
    for (std::size_t i = 0; i != colours.size(); ++i) {
        EXPECT_EQ(red[i], (colours[i] & 0xFF) * 257) << i;
        EXPECT_EQ(green[i], (colours[i] >> 8 & 0xFF) * 257) << i;
        EXPECT_EQ(blue[i], (colours[i] >> 16 & 0xFF) * 257) << i;
    }
}

constexpr double U = -9999; // how the data functions give an undefined value

/// A 16-colour palette: entry i is (16 i, 255 - 16 i, i) as red, green and blue.
std::vector<double> Tints() {
    std::vector<double> tints;
    for (std::uint32_t i = 0; i != 16; ++i)
        tints.push_back(double((16 * i) | (255 - 16 * i) << 8 | i << 16));
    return tints;
}

std::string ListOf(const std::vector<double>& values) {
    std::string text = "[";
    for (double v : values)
        text += (text.size() > 1 ? ", " : "") + std::to_string(std::uint64_t(v));
    return text + "]";
}

/// An image of one row written by libtiff from its raw bytes: width pixels of `bits` bits.
void WriteRawImage(const std::string& path, std::uint32_t width, std::uint16_t bits,
                   const std::vector<unsigned char>& bytes) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
    ASSERT_GT(TIFFWriteEncodedStrip(tif, 0, const_cast<unsigned char*>(bytes.data()), tmsize_t(bytes.size())), 0);
    TIFFClose(tif);
}

template <typename T>
T Tag(TIFF* tif, ttag_t tag) {
    T value{};
    EXPECT_TRUE(TIFFGetField(tif, tag, &value)) << tag;
    return value;
}

// A UInt8 grid with a palette of 16 colours: the colour map holds them (each channel byte x 257), the default
// colours of bitmaps from entry 16 to 254 and black in 255. Read back, a palette domain without a range of its own
// gets an entry for each of the 256 values.
TEST(TiffPalette, TheColourMapHoldsThePaletteThenTheDefaultColours) {
    TempFolder folder;
    const std::vector<double> tints = Tints();
    ScriptModel script(folder);
    script.Load("unit<UInt8> Colours: nrofrows = 16;\n"
                "attribute<UInt32> Tints (Colours): " +
                ListOf(tints) +
                ";\n"
                "unit<SPoint> G: Range = \"[{0, 0}, {2, 3})\";\n"
                "attribute<Colours> Seed (G): [0, 1, 2, 15, 16, 254];\n"
                "container Out: StorageName = \"" +
                (folder / "pal.tif") +
                "\" {\n"
                "  attribute<Colours> GridData (G): Expr = \"Seed\";\n"
                "  attribute<UInt32> PaletteData (Colours): Expr = \"Tints\";\n}\n");
    ASSERT_EQ(script.Update("Out/GridData"), "");
    script.Close();

    TIFF* tif = TIFFOpen((folder / "pal.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(Tag<std::uint16_t>(tif, TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_PALETTE);
    EXPECT_EQ(std::string(Tag<const char*>(tif, TIFFTAG_SOFTWARE)), "Tarkel 6");
    EXPECT_TRUE(TIFFIsTiled(tif));
    EXPECT_EQ(Tag<std::uint16_t>(tif, TIFFTAG_COMPRESSION), COMPRESSION_LZW);
    std::uint16_t count = 0;
    std::uint16_t* extra = nullptr;
    EXPECT_FALSE(TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &extra) && count > 0);
    std::vector<std::uint32_t> entries(256);
    for (std::uint32_t i = 0; i != 256; ++i)
        entries[i] = i < 16 ? std::uint32_t(tints[i]) : i < 255 ? STO_Bmp_GetDefaultColor(i) : 0;
    ExpectColourMap(tif, entries);
    TIFFClose(tif);

    // The palette's domain is the grid's values unit; one of another unit is refused when the tree is made.
    ScriptModel back(folder);
    back.Load("unit<SPoint> Bytes: StorageName = \"" + (folder / "pal.tif") +
              "\" {\n  unit<UInt8> Entries;\n  attribute<Entries> GridData;\n"
              "  attribute<UInt32> PaletteData (Entries);\n}\n"
              "unit<SPoint> Other: StorageName = \"" +
              (folder / "pal.tif") +
              "\" {\n  attribute<UInt8> GridData;\n  unit<UInt16> Entries;\n"
              "  attribute<UInt32> PaletteData (Entries);\n}\n");
    EXPECT_EQ(back.Values("Bytes/GridData"), (std::vector<double>{0, 1, 2, 15, 16, 254}));
    // A domain of bytes counts all 256 entries of the colour map; the last is black.
    EXPECT_EQ(back.Count("Bytes/Entries"), 256u);
    const std::vector<double> colours = back.Values("Bytes/PaletteData");
    ASSERT_EQ(colours.size(), 256u);
    EXPECT_EQ(std::vector<double>(colours.begin(), colours.begin() + 16), tints);
    EXPECT_EQ(colours[16], double(STO_Bmp_GetDefaultColor(16)));
    EXPECT_EQ(colours[255], 0.0);
    const std::string other = back.Failure("Other/GridData");
    EXPECT_NE(other.find("!gridData || !paletteData || "
                         "gridData->GetAbstrValuesUnit()->UnifyDomain(paletteData->GetAbstrDomainUnit())"),
              std::string::npos)
        << other;
}

// A palette of all 256 colours of an 8-bit image: its domain counts every byte, the colour map takes each entry,
// and reading gives the 256 entries back. The cells that a grid of the bytes 0 to 255 paints through it get their
// colours; the byte 255 is the undefined value and paints none.
TEST(TiffPalette, AllTheColoursOfAnEightBitImageAreWrittenAndReadBack) {
    TempFolder folder;
    std::vector<double> colours, bytes;
    for (std::uint32_t i = 0; i != 256; ++i) {
        colours.push_back(double((i * 3 % 256) | (255 - i) << 8 | (i / 2) << 16));
        bytes.push_back(double(i));
    }
    ScriptModel script(folder);
    script.Load("unit<UInt8> Colours: nrofrows = 256;\n"
                "attribute<UInt32> Tints (Colours): " +
                ListOf(colours) +
                ";\n"
                "unit<SPoint> G: Range = \"[{0, 0}, {16, 16})\";\n"
                "attribute<Colours> Seed (G): " +
                ListOf(bytes) +
                ";\n"
                "container Out: StorageName = \"" +
                (folder / "all.tif") +
                "\" {\n"
                "  attribute<Colours> GridData (G): Expr = \"Seed\";\n"
                "  attribute<UInt32> PaletteData (Colours): Expr = \"Tints\";\n}\n");
    EXPECT_EQ(script.Count("Colours"), 256u);
    ASSERT_EQ(script.Update("Out/GridData"), "");
    script.Close();

    GDALAllRegister();
    GDALDatasetH image = GDALOpen((folder / "all.tif").c_str(), GA_ReadOnly);
    ASSERT_NE(image, nullptr);
    GDALColorTableH table = GDALGetRasterColorTable(GDALGetRasterBand(image, 1));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(GDALGetColorEntryCount(table), 256);
    for (int i : {0, 1, 128, 254, 255}) {
        const GDALColorEntry* entry = GDALGetColorEntry(table, i);
        const std::uint32_t colour = std::uint32_t(colours[i]);
        EXPECT_EQ(entry->c1, short(colour & 0xFF)) << i;
        EXPECT_EQ(entry->c2, short(colour >> 8 & 0xFF)) << i;
        EXPECT_EQ(entry->c3, short(colour >> 16 & 0xFF)) << i;
    }
    GDALClose(image);

    ScriptModel back(folder);
    back.Load("unit<SPoint> Back: StorageName = \"" + (folder / "all.tif") +
              "\", StorageReadOnly = \"True\" {\n  unit<UInt8> Entries;\n  attribute<Entries> GridData;\n"
              "  attribute<UInt32> PaletteData (Entries);\n}\n"
              "attribute<UInt32> Painted (Back): Expr = \"Back/PaletteData[Back/GridData]\";\n");
    EXPECT_EQ(back.Count("Back/Entries"), 256u);
    EXPECT_EQ(back.Values("Back/PaletteData"), colours);
    std::vector<double> painted(colours.begin(), colours.end() - 1);
    painted.push_back(U);
    EXPECT_EQ(back.Values("Painted"), painted);
}

// The palette of an image reads into a domain of Bool, UInt2 or UInt4 values, which has an entry for each of its
// values of itself: the read failed on the range that a TIFF set for such a unit, and a bitmap found none to set.
TEST(TiffPalette, APaletteOfBitValuesReadsBackIntoItsOwnUnitOfValues) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    const struct {
        const char* type;
        const char* cells; // a rule over G
        std::vector<double> colours;
        const char* extension;
    } cases[] = {
        {"Bool", "pointcol(id(G)) > Int16(0)", {255, 65280}, "tif"},
        {"UInt2", "UInt2(pointcol(id(G)))", {255, 65280, 16711680, 1}, "tif"},
        {"UInt4",
         "UInt4(pointcol(id(G)) + pointrow(id(G)) * Int16(3))",
         {255, 65280, 16711680, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         "tif"},
        {"Bool", "pointcol(id(G)) > Int16(0)", {255, 65280}, "bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.extension);
        const std::string file = folder / (std::string(c.type) + "." + c.extension);
        {
            ScriptModel script(folder);
            script.Load(std::string("unit<SPoint> G: Range = \"[{0, 0}, {2, 3})\";\nunit<") + c.type +
                        "> Colours { attribute<UInt32> PaletteData: " + ListOf(c.colours) +
                        "; }\nattribute<Colours> Out (G): Expr = \"" + c.cells + "\", StorageName = \"" + file +
                        "\";\n");
            ASSERT_EQ(script.Update("Out"), "");
        }
        ScriptModel back(folder);
        back.Load("unit<SPoint> Back: StorageName = \"" + file + "\", StorageReadOnly = \"True\" {\n  unit<" + c.type +
                  "> Entries;\n  attribute<Entries> GridData;\n  attribute<UInt32> PaletteData (Entries);\n}\n");
        EXPECT_EQ(back.Values("Back/PaletteData"), c.colours) << back.Failure("Back/PaletteData");
    }
}

// A grid written as its own holder cannot hold the palette that its image needs: it is refused, and nothing is
// written.
TEST(TiffPalette, AWrittenGridCannotHoldItsOwnPalette) {
    TempFolder folder;
    ScriptModel script(folder);
    script.Load("unit<UInt8> Colours: nrofrows = 4;\n"
                "unit<SPoint> G: Range = \"[{0, 0}, {2, 2})\";\n"
                "attribute<Colours> Seed (G): [0, 1, 2, 3];\n"
                "attribute<Colours> Own (G): Expr = \"Seed\", StorageName = \"" +
                (folder / "own.tif") +
                "\" {\n"
                "  attribute<UInt32> PaletteData (Colours): [255, 65280, 16711680, 0];\n}\n");
    const std::string failure = script.Update("Own");
    EXPECT_NE(failure.find("Writable TiffData cannot contain required PaletteData; reconfigure such that the "
                           "PaletteData is visible, for example as sibbling or as sub-item of the values unit of the "
                           "grid-data"),
              std::string::npos)
        << failure;
    script.Close();
    EXPECT_FALSE(std::filesystem::exists(folder / "own.tif"));
}

// A grid that is its own holder takes its palette from where the refusal above advises: beside it, or below its
// values unit.
TEST(TiffPalette, AGridThatIsItsOwnHolderTakesThePaletteBesideItOrBelowItsValuesUnit) {
    TempFolder folder;
    const std::vector<double> tints = Tints();
    ScriptModel script(folder);
    script.Load("unit<UInt8> Colours: nrofrows = 16 { attribute<UInt32> PaletteData (Colours): " + ListOf(tints) +
                "; }\n"
                "unit<UInt8> Shades: nrofrows = 4;\n"
                "unit<SPoint> G: Range = \"[{0, 0}, {2, 2})\";\n"
                "attribute<Colours> Seed (G): [0, 1, 2, 3];\n"
                "attribute<Shades> ShadeSeed (G): [3, 2, 1, 0];\n"
                "attribute<Colours> Below (G): Expr = \"Seed\", StorageName = \"" +
                (folder / "below.tif") +
                "\";\n"
                "container Beside {\n"
                "  attribute<Shades> Grid (G): Expr = \"ShadeSeed\", StorageName = \"" +
                (folder / "beside.tif") +
                "\";\n"
                "  attribute<UInt32> PaletteData (Shades): [255, 65280, 16711680, 0];\n"
                "}\n");
    ASSERT_EQ(script.Update("Below"), "");
    ASSERT_EQ(script.Update("Beside/Grid"), "");
    script.Close();
    const std::vector<std::uint32_t> shades = {255, 65280, 16711680, 0};
    for (const char* file : {"below.tif", "beside.tif"}) {
        SCOPED_TRACE(file);
        TIFF* tif = TIFFOpen((folder / file).c_str(), "r");
        ASSERT_NE(tif, nullptr);
        const bool below = file == std::string("below.tif");
        ExpectColourMap(tif, below ? std::vector<std::uint32_t>(tints.begin(), tints.begin() + 4) : shades);
        TIFFClose(tif);
    }
}

// A container that holds the image finds the palette below its grid's values unit as well, whether the grid or the
// palette is stored; the same layout reads the colours back.
TEST(TiffPalette, AContainerTakesThePaletteBelowItsGridsValuesUnit) {
    TempFolder folder;
    const std::vector<double> tints = Tints();
    ScriptModel script(folder);
    script.Load(
        "unit<UInt8> Base: nrofrows = 16;\n"
        "attribute<UInt32> Tints (Base): " +
        ListOf(tints) +
        ";\n"
        "unit<SPoint> G: Range = \"[{0, 0}, {2, 2})\";\n"
        "attribute<Base> Seed (G): [0, 1, 2, 15];\n"
        "container ByGrid: StorageName = \"" +
        (folder / "grid.tif") +
        "\" {\n"
        "  unit<UInt8> Colours: Expr = \"Base\" { attribute<UInt32> PaletteData (Colours): Expr = \"Tints\"; }\n"
        "  attribute<Colours> GridData (G): Expr = \"Seed\";\n}\n"
        "container ByPalette: StorageName = \"" +
        (folder / "palette.tif") +
        "\" {\n"
        "  unit<UInt8> Colours: Expr = \"Base\" { attribute<UInt32> PaletteData (Colours): Expr = \"Tints\"; }\n"
        "  attribute<Colours> GridData (G): Expr = \"Seed\";\n}\n");
    WriteAndClose(script, {"ByGrid/GridData", "ByPalette/Colours/PaletteData"});
    for (const char* file : {"grid.tif", "palette.tif"}) {
        SCOPED_TRACE(file);
        TIFF* tif = TIFFOpen((folder / file).c_str(), "r");
        ASSERT_NE(tif, nullptr);
        ExpectColourMap(tif, std::vector<std::uint32_t>(tints.begin(), tints.begin() + 16));
        TIFFClose(tif);

        ScriptModel back(folder);
        back.Load("unit<SPoint> Back: StorageName = \"" + (folder / file) +
                  "\", StorageReadOnly = \"True\" {\n"
                  "  unit<UInt8> Entries { attribute<UInt32> PaletteData (Entries); }\n"
                  "  attribute<Entries> GridData;\n}\n");
        EXPECT_EQ(back.Values("Back/GridData"), (std::vector<double>{0, 1, 2, 15}));
        const std::vector<double> colours = back.Values("Back/Entries/PaletteData");
        ASSERT_EQ(colours.size(), 256u);
        EXPECT_EQ(std::vector<double>(colours.begin(), colours.begin() + 16), tints);
    }
}

// A colour map has room for 256 colours; a palette of more is refused, and no image is written. (Without "None" as
// its sync mode, the holder would be refused before: the palette is not over the grid's values unit.)
TEST(TiffPalette, APaletteOfMoreThan256ColoursIsRefused) {
    TempFolder folder;
    ScriptModel script(folder);
    script.Load("unit<UInt32> Colours: nrofrows = 300;\n"
                "unit<SPoint> G: Range = \"[{0, 0}, {2, 2})\";\n"
                "attribute<UInt8> Seed (G): [0, 1, 2, 3];\n"
                "container Out: StorageName = \"" +
                (folder / "many.tif") +
                "\", SyncMode = \"None\" {\n"
                "  attribute<UInt8> GridData (G): Expr = \"Seed\";\n"
                "  attribute<UInt32> PaletteData (Colours): Expr = \"id(Colours)\";\n}\n");
    const std::string failure = script.Update("Out/GridData");
    EXPECT_NE(failure.find("Cannnot write palette to TIFF, too many colors"), std::string::npos) << failure;
    script.Close();
    EXPECT_FALSE(std::filesystem::exists(folder / "many.tif"));
}

namespace {

/// A paletted image of one row written by libtiff: the pixels in `bytes`, a colour map whose first entries take the
/// channels (red, green, blue) of `colours` and whose other entries are 0; without colours, no colour map.
void WritePalettedImage(const std::string& path, std::uint32_t width, std::uint16_t bits,
                        const std::vector<unsigned char>& bytes,
                        const std::vector<std::array<std::uint16_t, 3>>& colours) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, colours.empty() ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
    const std::size_t n = std::size_t(1) << bits;
    std::vector<std::uint16_t> red(n), green(n), blue(n);
    for (std::size_t i = 0; i != colours.size(); ++i) {
        red[i] = colours[i][0];
        green[i] = colours[i][1];
        blue[i] = colours[i][2];
    }
    if (!colours.empty())
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    ASSERT_GT(TIFFWriteEncodedStrip(tif, 0, const_cast<unsigned char*>(bytes.data()), tmsize_t(bytes.size())), 0);
    TIFFClose(tif);
}

} // namespace

// A colour map made elsewhere, of an image of 4, 8 or 16 bits, gives its colours: each channel by its high byte,
// into a palette domain with a range of its own as into one that takes an entry per pixel value from the image.
// An image without a colour map has no palette to give: reading one fails and names the file, where it gave black.
TEST(TiffPalette, TheColourMapOfAnImageMadeElsewhereIsReadWithItsColours) {
    TempFolder folder;
    // Channels of 16 bits whose low bytes differ from their high bytes: (255, 0, 0), (0, 255, 0), (0, 0, 255) and
    // (200, 100, 50), as 0xBBGGRR.
    const std::vector<std::array<std::uint16_t, 3>> map = {
        {0xFF12, 0x0034, 0x0000}, {0x0000, 0xFFFF, 0x00FF}, {0x0001, 0x0000, 0xFF00}, {0xC8C8, 0x6464, 0x3232}};
    const std::vector<double> colours = {0x0000FF, 0x00FF00, 0xFF0000, 0x3264C8};
    WritePalettedImage(folder / "p4.tif", 4, 4, {0x01, 0x23}, map);
    WritePalettedImage(folder / "p8.tif", 4, 8, {0, 1, 2, 3}, map);
    WritePalettedImage(folder / "p16.tif", 4, 16, {0, 0, 1, 0, 2, 0, 3, 0}, map);
    WritePalettedImage(folder / "grey16.tif", 4, 16, {0, 0, 1, 0, 2, 0, 3, 0}, {});
    const struct {
        const char* file;
        const char* type;
        const char* rangedType; // of a domain with a range of its own: a unit of UInt4 values has none
        std::uint32_t entries;
    } cases[] = {
        {"p4.tif", "UInt4", "UInt8", 16}, {"p8.tif", "UInt8", "UInt8", 256}, {"p16.tif", "UInt16", "UInt16", 65536}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ScriptModel script(folder);
        const std::string storage = "StorageName = \"" + (folder / c.file) + "\"";
        script.Load("unit<SPoint> Whole: " + storage + " {\n  unit<" + c.type +
                    "> Cls;\n  attribute<Cls> GridData;\n  attribute<UInt32> PaletteData (Cls);\n}\n"
                    "unit<SPoint> Four: " +
                    storage + " {\n  unit<" + c.rangedType + "> Cls: nrofrows = 4;\n  attribute<Cls> GridData;\n" +
                    "  attribute<UInt32> PaletteData (Cls);\n}\n");
        EXPECT_EQ(script.Values("Whole/GridData"), (std::vector<double>{0, 1, 2, 3}));
        EXPECT_EQ(script.Values("Four/PaletteData"), colours) << script.Failure("Four/PaletteData");
        const std::vector<double> whole = script.Values("Whole/PaletteData");
        ASSERT_EQ(whole.size(), c.entries) << script.Failure("Whole/PaletteData");
        EXPECT_EQ(std::vector<double>(whole.begin(), whole.begin() + 4), colours);
        EXPECT_EQ(whole.back(), 0.0);
    }
    ScriptModel script(folder);
    script.Load("unit<SPoint> Grey: StorageName = \"" + (folder / "grey16.tif") +
                "\" {\n  unit<UInt16> Cls: nrofrows = 4;\n  attribute<Cls> GridData;\n"
                "  attribute<UInt32> PaletteData (Cls);\n}\n");
    EXPECT_EQ(script.Values("Grey/GridData"), (std::vector<double>{0, 1, 2, 3}));
    for (int round = 0; round != 2; ++round) {
        const std::string failure = script.Update("Grey/PaletteData");
        EXPECT_NE(failure.find((folder / "grey16.tif") + " has no colour map"), std::string::npos) << failure;
    }
}
// The tags of the images of the other layouts: truth values as one bit per pixel, colours as four 8-bit unsigned
// samples whose fourth is an associated alpha, and "tifdir" colours in LZW strips of one row. GDAL reads them all.
TEST(TiffTags, EachLayoutIsTaggedAndReadByGdal) {
    TempFolder folder;
    ScriptModel script(folder);
    script.Load(
        "unit<SPoint> G: Range = \"[{0, 0}, {3, 2})\";\n"
        "attribute<UInt32> Colours (G): [255, 65280, 16711680, 0, 4278190335, 8421504];\n" +
        StoredAttribute("Bool", "Mask", "G", "Colours > 0", folder / "mask.tif") +
        StoredAttribute("UInt32", "Rgba", "G", "Colours", folder / "rgba.tif") +
        StoredAttribute("UInt32", "Direct", "G", "Colours", folder / "direct.tif", ", StorageType = \"tifdir\""));
    ASSERT_NO_FATAL_FAILURE(WriteAndClose(script, {"Mask", "Rgba", "Direct"}));

    TIFF* mask = TIFFOpen((folder / "mask.tif").c_str(), "r");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(Tag<std::uint16_t>(mask, TIFFTAG_BITSPERSAMPLE), 1);
    EXPECT_EQ(Tag<std::uint16_t>(mask, TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_RGB);
    EXPECT_TRUE(TIFFIsTiled(mask));
    TIFFClose(mask);

    TIFF* rgba = TIFFOpen((folder / "rgba.tif").c_str(), "r");
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(Tag<std::uint16_t>(rgba, TIFFTAG_SAMPLESPERPIXEL), 4);
    EXPECT_EQ(Tag<std::uint16_t>(rgba, TIFFTAG_SAMPLEFORMAT), SAMPLEFORMAT_UINT);
    std::uint16_t count = 0;
    std::uint16_t* extra = nullptr;
    ASSERT_TRUE(TIFFGetField(rgba, TIFFTAG_EXTRASAMPLES, &count, &extra));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(extra[0], EXTRASAMPLE_ASSOCALPHA);
    EXPECT_EQ(std::string(Tag<const char*>(rgba, TIFFTAG_SOFTWARE)), "Tarkel 6");
    TIFFClose(rgba);

    TIFF* direct = TIFFOpen((folder / "direct.tif").c_str(), "r");
    ASSERT_NE(direct, nullptr);
    EXPECT_FALSE(TIFFIsTiled(direct));
    EXPECT_EQ(Tag<std::uint32_t>(direct, TIFFTAG_IMAGEWIDTH), 2u);
    EXPECT_EQ(Tag<std::uint32_t>(direct, TIFFTAG_IMAGELENGTH), 3u);
    EXPECT_EQ(Tag<std::uint32_t>(direct, TIFFTAG_ROWSPERSTRIP), 1u);
    EXPECT_EQ(Tag<std::uint16_t>(direct, TIFFTAG_COMPRESSION), COMPRESSION_LZW);
    EXPECT_EQ(Tag<std::uint16_t>(direct, TIFFTAG_SAMPLEFORMAT), SAMPLEFORMAT_UINT);
    // Three strips of 8 bytes of pixels each, however many their compressed bytes are.
    ASSERT_EQ(TIFFNumberOfStrips(direct), 3u);
    EXPECT_EQ(TIFFStripSize(direct), 8);
    std::vector<unsigned char> row(8);
    ASSERT_EQ(TIFFReadEncodedStrip(direct, 0, row.data(), 8), 8);
    EXPECT_EQ(row, (std::vector<unsigned char>{255, 0, 0, 0, 0, 255, 0, 0}));
    TIFFClose(direct);

    GDALAllRegister();
    for (const char* name : {"mask.tif", "rgba.tif", "direct.tif"}) {
        GDALDatasetH dataset = GDALOpen((folder / name).c_str(), GA_ReadOnly);
        ASSERT_NE(dataset, nullptr) << name;
        std::vector<double> cells(6);
        EXPECT_EQ(
            GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, 2, 3, cells.data(), 2, 3, GDT_Float64, 0, 0),
            CE_None)
            << name;
        const std::vector<double> mask = {1, 1, 1, 0, 1, 1}, red = {255, 0, 0, 0, 255, 128};
        EXPECT_EQ(cells, std::string(name) == "mask.tif" ? mask : red) << name;
        GDALClose(dataset);
    }
}

// Images of 1 and 4 bits made elsewhere count the pixels of a colour per cell, into bytes and into truth values;
// an image of 2 bits cannot be counted.
TEST(TiffCounts, ImagesOfOneAndFourBitsAreCounted) {
    TempFolder folder;
    WriteRawImage(folder / "one.tif", 8, 1, {0xA5});        // 1 0 1 0 0 1 0 1
    WriteRawImage(folder / "four.tif", 4, 4, {0x31, 0x03}); // 3 1 0 3
    WriteRawImage(folder / "two.tif", 4, 2, {0x1B});        // 0 1 2 3
    ScriptModel script(folder);
    auto holder = [&](const char* name, const char* file, const char* type, const char* colour) {
        return std::string("unit<SPoint> ") + name + ": StorageName = \"" + (folder / file) + "\" { attribute<" + type +
               "> GridData: SqlString = \"" + colour + "\"; }\n";
    };
    script.Load(holder("One", "one.tif", "UInt8", "1") + holder("OneBool", "one.tif", "Bool", "1") +
                holder("OneZero", "one.tif", "UInt16", "0") + holder("Four", "four.tif", "UInt32", "3") +
                holder("FourBool", "four.tif", "Bool", "1") + holder("Two", "two.tif", "UInt8", "1") +
                holder("Real", "four.tif", "Float32", "3"));
    EXPECT_EQ(script.Values("One/GridData"), (std::vector<double>{1, 0, 1, 0, 0, 1, 0, 1}));
    EXPECT_EQ(script.Values("OneBool/GridData"), (std::vector<double>{1, 0, 1, 0, 0, 1, 0, 1}));
    EXPECT_EQ(script.Values("OneZero/GridData"), (std::vector<double>{0, 1, 0, 1, 1, 0, 1, 0}));
    EXPECT_EQ(script.Values("Four/GridData"), (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(script.Values("FourBool/GridData"), (std::vector<double>{0, 1, 0, 0}));
    const std::string two = script.Failure("Two/GridData");
    EXPECT_NE(two.find("reading 2 bits per pixel not supported"), std::string::npos) << two;
    const std::string real = script.Failure("Real/GridData");
    EXPECT_NE(real.find("Cannot count TIFF cells as this type of elements"), std::string::npos) << real;
}

// Counting through grids that run the other way than the image, or coarser: each pixel counts in the cell that
// its centre lies in, whichever way the rows and columns run, and a truth value sees any count, also one that
// wraps in a byte.
TEST(TiffCounts, FlippedAndCoarserGridsCountThePixelsUnderEachCell) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    const std::string image = folder / "counted.tif";
    {
        // 32 rows of 16 pixels, row 0 at the north: the northern half all of colour 3, the southern half only
        // in its 4 x 4 south-western corner.
        ScriptModel script(folder);
        script.Load("unit<DPoint> World: Range = \"[{0, 0}, {32, 16})\";\n"
                    "unit<SPoint> Image: Expr = \"gridset(World, point(-1.0, 1.0), point(32.0, 0.0), SPoint)\", "
                    "Range = \"[{0, 0}, {32, 16})\";\n"
                    "attribute<UInt8> Pixels (Image): Expr = \"pointrow(id(Image)) < Int16(16) || "
                    "(pointrow(id(Image)) >= Int16(28) && pointcol(id(Image)) < Int16(4)) ? UInt8(3) : UInt8(0)\", "
                    "StorageName = \"" +
                    image + "\";\n");
        ASSERT_EQ(script.Update("Pixels"), "");
    }
    struct Case {
        const char* name;
        const char* type;
        const char* factor; // row and column factor of the grid, in world units per cell
        const char* offset;
        const char* rows;
        const char* cols;
        std::vector<double> counts;
    };
    const Case cases[] = {
        {"South", "UInt16", "-16.0, 16.0", "32.0, 0.0", "2", "1", {256, 16}},
        {"North", "UInt16", "16.0, 16.0", "0.0, 0.0", "2", "1", {16, 256}},
        {"NorthColumns", "UInt16", "16.0, 4.0", "0.0, 0.0", "2", "4", {16, 0, 0, 0, 64, 64, 64, 64}},
        {"NorthWest", "UInt16", "16.0, -4.0", "0.0, 16.0", "2", "4", {0, 0, 0, 16, 64, 64, 64, 64}},
        {"SouthBytes", "UInt8", "-16.0, 16.0", "32.0, 0.0", "2", "1", {0, 16}}, // 256 wraps in a byte
        {"SouthAny", "Bool", "-16.0, 16.0", "32.0, 0.0", "2", "1", {1, 1}},
        {"NorthAny", "Bool", "16.0, 4.0", "0.0, 0.0", "2", "4", {1, 0, 0, 0, 1, 1, 1, 1}},
    };
    std::string body = "unit<DPoint> World: Range = \"[{0, 0}, {32, 16})\";\n";
    for (const Case& c : cases)
        body += std::string("unit<SPoint> ") + c.name + "Grid: Expr = \"range(gridset(World, point(" + c.factor +
                "), point(" + c.offset + "), SPoint), point(Int16(0), Int16(0)), point(Int16(" + c.rows + "), Int16(" +
                c.cols + ")))\";\n" + "attribute<" + c.type + "> " + c.name + " (" + c.name +
                "Grid): StorageName = \"" + image +
                "\", DialogData = \"World\", SqlString = \"3\" { unit<SPoint> "
                "GridDomain; }\n";
    ScriptModel script(folder);
    script.Load(body);
    for (const Case& c : cases)
        EXPECT_EQ(script.Values(c.name), c.counts) << c.name << ": " << script.Failure(c.name);
}

// What cannot be read or stored says so in the words of the storage.
TEST(TiffErrors, ValuesOfAnotherDepthOrTypeAreRefused) {
    TempFolder folder;
    WriteRawImage(folder / "wide.tif", 2, 16, {1, 0, 2, 0});
    ScriptModel script(folder);
    script.Load("unit<SPoint> Narrow: StorageName = \"" + (folder / "wide.tif") +
                "\" { attribute<UInt8> GridData; }\n"
                "unit<SPoint> Texts: StorageName = \"" +
                (folder / "wide.tif") +
                "\" { attribute<String> GridData; }\n"
                "unit<SPoint> Wide: StorageName = \"" +
                (folder / "wide.tif") +
                "\" { attribute<UInt16> GridData; }\n"
                "unit<SPoint> G: Range = \"[{0, 0}, {1, 2})\";\n"
                "attribute<Int32> Small (G): [1, 2];\n"
                "container NoGrid: StorageName = \"" +
                (folder / "nogrid.tif") +
                "\" { attribute<Int32> Values (G): Expr = \"Small\"; }\n"
                "attribute<Int64> Big (G): Expr = \"Int64(Small)\", StorageName = \"" +
                (folder / "big.tif") + "\";\n");
    EXPECT_EQ(script.Values("Wide/GridData"), (std::vector<double>{1, 2}));
    const std::string narrow = script.Failure("Narrow/GridData");
    EXPECT_NE(narrow.find("Cannot convert 16 bits TIFF data to 8 bits KEL data"), std::string::npos) << narrow;
    const std::string texts = script.Failure("Texts/GridData");
    EXPECT_NE(texts.find("Cannot read this type of elements from a TIFF storage as griddata"), std::string::npos)
        << texts;
    const std::string big = script.Update("Big");
    EXPECT_NE(big.find("TiffSM cannot store this as GridData"), std::string::npos) << big;
    const std::string noGrid = script.Update("NoGrid/Values");
    EXPECT_NE(noGrid.find("has no GridData sub item of the expected type and domain"), std::string::npos) << noGrid;
    script.Close();
    EXPECT_FALSE(std::filesystem::exists(folder / "nogrid.tif"));
}

// The samples of a pixel are read as one cell only as the bytes of a colour in a 32-bit integer (red in the low
// byte). An image of two bands of bytes was read into UInt16 cells, one of two bands of reals into Float64 cells,
// each cell holding the bits of both bands: values of neither that look like a grid.
TEST(TiffErrors, TheBandsOfAPixelMakeACellOnlyAsAColour) {
    struct Case {
        int bands;
        GDALDataType pixels;
        const char* type;
        std::vector<double> read; // the cells of pixels whose band b holds 10 b + the pixel's index; none: refused
    };
    const Case cases[] = {
        {2, GDT_Byte, "UInt16", {}},
        {2, GDT_Byte, "Int16", {}},
        {2, GDT_Float32, "Float64", {}},
        {2, GDT_Int16, "Int32", {}},
        {2, GDT_UInt16, "UInt32", {}},
        {3, GDT_Byte, "UInt32", {0 + 10 * 256 + 20 * 65536, 1 + 11 * 256 + 21 * 65536}},
        {4,
         GDT_Byte,
         "UInt32",
         {0 + 10 * 256 + 20 * 65536 + 30 * 16777216.0, 1 + 11 * 256 + 21 * 65536 + 31 * 16777216.0}},
    };
    GDALAllRegister();
    TempFolder folder;
    for (std::size_t i = 0; i != std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(c.bands) + " bands as " + c.type);
        const std::string path = folder / ("bands" + std::to_string(i) + ".tif");
        {
            const char* options[] = {"INTERLEAVE=PIXEL", nullptr};
            GDALDatasetH image = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 2, 1, c.bands, c.pixels,
                                            const_cast<char**>(options));
            ASSERT_NE(image, nullptr);
            for (int b = 0; b != c.bands; ++b) {
                double pixels[2] = {10.0 * b, 10.0 * b + 1};
                ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(image, b + 1), GF_Write, 0, 0, 2, 1, pixels, 2, 1, GDT_Float64,
                                       0, 0),
                          CE_None);
            }
            GDALClose(image);
        }
        ScriptModel read(folder);
        read.Load("unit<SPoint> Image: StorageName = \"" + path + "\", StorageReadOnly = \"True\" { attribute<" +
                  c.type + "> GridData; }\n");
        if (c.read.empty()) {
            const std::string failure = read.Failure("Image/GridData");
            EXPECT_NE(failure.find(path + ": the pixels hold " + std::to_string(c.bands) + " samples of "),
                      std::string::npos)
                << failure;
        } else
            EXPECT_EQ(read.Values("Image/GridData"), c.read) << read.TakeErrors();
    }
}

/// A strip image of 2 x 3 bytes made by hand, whose directory lists the strips of two rows only: the count of its
/// strip offsets and byte counts falls short of the rows.
std::string StripsShortOfTheRows() {
    auto u16 = [](std::string& s, std::uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
    auto u32 = [](std::string& s, std::uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    std::string file = "II";
    u16(file, 42);
    u32(file, 8);
    const std::uint32_t entries = 9, data = 8 + 2 + 12 * entries + 4;
    u16(file, std::uint16_t(entries));
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        u16(file, tag);
        u16(file, type);
        u32(file, count);
        u32(file, value);
    };
    entry(256, 4, 1, 2);        // width
    entry(257, 4, 1, 3);        // length: three rows
    entry(258, 3, 1, 8);        // bits per sample
    entry(259, 3, 1, 1);        // no compression
    entry(262, 3, 1, 1);        // grey
    entry(273, 4, 2, data);     // offsets of two strips
    entry(277, 3, 1, 1);        // one sample
    entry(278, 4, 1, 1);        // a row per strip
    entry(279, 4, 2, data + 8); // byte counts of two strips
    u32(file, 0);
    u32(file, data + 16);
    u32(file, data + 18);
    u32(file, 2);
    u32(file, 2);
    return file + "\x01\x02\x03\x04";
}

// What libtiff warns of reaches the user as a warning, and a row whose strip the file does not hold is undefined
// rather than made of the bytes at the start of the file.
TEST(TiffErrors, LibtiffWarningsAreMessagesAndMissingStripsUndefined) {
    TempFolder folder;
    folder.Write("short.tif", StripsShortOfTheRows());
    LoggedComplaints warnings({}, 2);
    ScriptModel script(folder);
    script.Load("unit<SPoint> S: StorageName = \"" + (folder / "short.tif") +
                "\" { attribute<UInt8> GridData; }\n"
                "unit<SPoint> C: StorageName = \"" +
                (folder / "short.tif") + "\" { attribute<UInt8> GridData: SqlString = \"73\"; }\n");
    EXPECT_EQ(script.Values("S/GridData"), (std::vector<double>{1, 2, 3, 4, U, U}));
    EXPECT_EQ(script.Values("C/GridData"), (std::vector<double>{0, 0, 0, 0, 0, 0}));
    EXPECT_NE(warnings.Text().find("TIFFFetchStripThingIncorrect count for \"StripOffsets\""), std::string::npos)
        << warnings.Text();
}

// A grid read through only a part of its image, or at another cell size, is marked read-only storage: values
// changed afterwards are not written back over the image it was taken from. The same holds for every grid kind that
// reads through a view of the raster.
TEST(GridViews, AGridReadThroughAPartOfItsImageIsNotWrittenBack) {
    ScriptModel::LoadSpatialOperators();
    struct Case {
        const char* file;
        const char* storageType;
        bool finer; // whether the kind reads at another cell size
    };
    for (const Case& c :
         {Case{"t.tif", nullptr, true}, Case{"t.asc", nullptr, false}, Case{"t.tif", "gdal.grid", false}}) {
        SCOPED_TRACE(std::string(c.file) + " " + (c.storageType ? c.storageType : ""));
        TempFolder folder;
        {
            ScriptModel script(folder);
            script.Load("unit<DPoint> World: Range = \"[{0, 0}, {2, 3})\";\n"
                        "unit<SPoint> P: Expr = \"gridset(World, point(-1.0, 1.0), point(2.0, 0.0), SPoint)\";\n"
                        "attribute<UInt8> Out (P): Expr = \"UInt8(pointrow(id(P)) * Int16(10) + pointcol(id(P)))\", "
                        "StorageName = \"" +
                        (folder / c.file) + "\";\n");
            ASSERT_EQ(script.Update("Out"), "");
        }
        const std::string image = folder.Read(c.file);
        const std::string storage = "StorageName = \"" + (folder / c.file) + "\"" +
                                    (c.storageType ? std::string(", StorageType = \"") + c.storageType + "\"" : "") +
                                    ", DialogData = \"World\" { unit<SPoint> GridDomain; }\n";
        ScriptModel script(folder);
        script.Load("unit<DPoint> World: Range = \"[{1, 0}, {2, 2})\";\n"
                    "unit<SPoint> Part: Expr = \"gridset(World, point(-1.0, 1.0), point(2.0, 0.0), SPoint)\";\n"
                    "unit<SPoint> Fine: Expr = \"gridset(World, point(-0.5, 0.5), point(2.0, 0.0), SPoint)\";\n"
                    "attribute<UInt8> Clip (Part): " +
                    storage + (c.finer ? "attribute<UInt8> Finer (Fine): " + storage : std::string()));
        EXPECT_EQ(script.Values("Clip"), (std::vector<double>{0, 1}));
        EXPECT_EQ(script.Property("Clip", "StorageReadOnly"), "True");
        if (c.finer) {
            EXPECT_EQ(script.Values("Finer"), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
            EXPECT_EQ(script.Property("Finer", "StorageReadOnly"), "True");
        }
        script.Fill("Clip", {7, 8});
        script.Update("Clip");
        script.Close();
        EXPECT_TRUE(folder.Read(c.file) == image) << "the image was written over";
    }
}

} // namespace

namespace {

constexpr std::uint32_t c_BigWidth = 1300, c_BigHeight = 1700;
std::uint16_t BigPixel(std::uint32_t r, std::uint32_t c) {
    return std::uint16_t((r * 7 + c * 3) % 65521);
}

/// An image of c_BigWidth x c_BigHeight pixels of 16 bits, BigPixel(row, column), in LZW tiles of 256.
void WriteBigImage(const std::string& path) {
    constexpr std::uint32_t width = c_BigWidth, height = c_BigHeight, side = 256;
    auto pixel = BigPixel;
    {
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(16));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, side);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, side);
        std::vector<std::uint16_t> tile(side * side);
        for (std::uint32_t y = 0; y < height; y += side)
            for (std::uint32_t x = 0; x < width; x += side) {
                for (std::uint32_t r = 0; r < side; ++r)
                    for (std::uint32_t c = 0; c < side; ++c)
                        tile[r * side + c] = pixel(y + r, x + c);
                ASSERT_GE(TIFFWriteTile(tif, tile.data(), x, y, 0, 0), 0);
            }
        TIFFClose(tif);
    }
}

} // namespace

// A large tiled image is read in bands of whole blocks on worker threads when threads run: every cell as one pass
// reads it, with blocks that reach past the image at its right and lower edges.
TEST(TiffBands, ThreadsReadEveryCellOfATiledImage) {
    TempFolder folder;
    constexpr std::uint32_t width = c_BigWidth, height = c_BigHeight;
    auto pixel = BigPixel;
    WriteBigImage(folder / "big.tif");
    const std::string script = "unit<SPoint> Whole: StorageName = \"" + std::string(folder / "big.tif") +
                               "\" { attribute<UInt16> GridData; }\n";
    ForSerialAndThreaded([&](bool) {
        ScriptModel model(folder);
        model.Load(script);
        const std::vector<double> whole = model.Values("Whole/GridData");
        ASSERT_EQ(whole.size(), std::size_t(width) * height);
        std::size_t wrong = 0;
        for (std::uint32_t r = 0; r < height; ++r)
            for (std::uint32_t c = 0; c < width; ++c)
                wrong += whole[std::size_t(r) * width + c] != pixel(r, c);
        EXPECT_EQ(wrong, 0u);
    });
}

// Tiles of a domain that cut across the blocks of the image, each a window that starts and ends inside a block and
// so decodes only some blocks of each row of them: every cell comes from its own pixel.
TEST(TiffBands, TilesThatCutAcrossTheBlocksReadTheirOwnPixels) {
    TempFolder folder;
    WriteBigImage(folder / "big.tif");
    ScriptModel::LoadSpatialOperators();
    for (const auto& [rows, cols] : {std::pair{300, 200}, std::pair{100, 700}, std::pair{1700, 90}}) {
        SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(cols));
        ScriptModel model(folder);
        model.Load("unit<SPoint> Whole: StorageName = \"" + std::string(folder / "big.tif") +
                   "\" { attribute<UInt16> GridData; }\n"
                   "unit<SPoint> T: Expr = \"TiledUnit(point(Int16(" +
                   std::to_string(rows) + "), Int16(" + std::to_string(cols) +
                   "), Whole))\";\n"
                   "attribute<UInt16> Cell (T): StorageName = \"" +
                   std::string(folder / "big.tif") +
                   "\";\n"
                   "attribute<Int16> Row (T): Expr = \"pointrow(id(T))\";\n"
                   "attribute<Int16> Col (T): Expr = \"pointcol(id(T))\";\n");
        const std::vector<double> cells = model.Values("Cell"), row = model.Values("Row"), col = model.Values("Col");
        ASSERT_EQ(cells.size(), std::size_t(c_BigWidth) * c_BigHeight);
        ASSERT_EQ(row.size(), cells.size());
        ASSERT_EQ(col.size(), cells.size());
        std::size_t wrong = 0;
        for (std::size_t i = 0; i != cells.size(); ++i)
            wrong += cells[i] != BigPixel(std::uint32_t(row[i]), std::uint32_t(col[i]));
        EXPECT_EQ(wrong, 0u);
    }
}

namespace {

// An image that another program wrote names the pixel value of its undefined cells; those cells read as
// undefined, as that program shows them, in strips and in tiles, and through GDAL as well. A value that the cells
// cannot hold, or none, leaves every pixel a value.
TEST(TiffNoData, PixelsOfTheNamedNoDataValueReadAsUndefined) {
    struct Case {
        const char* type;
        GDALDataType pixels;
        const char* noData; // none when null
        double marked;      // the pixel of cell 0
        bool tiled;
        std::vector<double> read;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"UInt8", GDT_Byte, "0", 0, false, {U, 1, 2, 3}},
        {"UInt8", GDT_Byte, "0", 0, true, {U, 1, 2, 3}},
        {"UInt8", GDT_Byte, "-1", 0, false, {0, 1, 2, 3}},
        {"UInt8", GDT_Byte, nullptr, 0, false, {0, 1, 2, 3}},
        {"UInt16", GDT_UInt16, "0", 0, false, {U, 1, 2, 3}},
        {"Int16", GDT_Int16, "-32768", -32768, false, {U, 1, 2, 3}},
        {"Int32", GDT_Int32, "-2147483648", -2147483648.0, true, {U, 1, 2, 3}},
        {"Float32", GDT_Float32, "-3.4028234663852886e+38", -3.4028234663852886e+38, false, {U, 1, 2, 3}},
        {"Float32", GDT_Float32, "nan", nan, false, {U, 1, 2, 3}},
        {"Float64", GDT_Float64, "1e+30", 1e30, true, {U, 1, 2, 3}},
    };
    GDALAllRegister();
    TempFolder folder;
    for (std::size_t i = 0; i != std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.type) + " " + (c.noData ? c.noData : "none"));
        const std::string path = folder / ("nodata" + std::to_string(i) + ".tif");
        {
            const char* tiled[] = {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", nullptr};
            GDALDatasetH image = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 2, 2, 1, c.pixels,
                                            c.tiled ? const_cast<char**>(tiled) : nullptr);
            ASSERT_NE(image, nullptr);
            GDALRasterBandH band = GDALGetRasterBand(image, 1);
            if (c.noData)
                GDALSetRasterNoDataValue(band, std::strtod(c.noData, nullptr));
            double pixels[4] = {c.marked, 1, 2, 3};
            ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, 0, 2, 2, pixels, 2, 2, GDT_Float64, 0, 0), CE_None);
            GDALClose(image);
        }
        // one file for each storage kind
        const std::string copy = folder / ("nodata" + std::to_string(i) + "-gdal.tif");
        std::filesystem::copy_file(path, copy);
        ScriptModel read(folder);
        read.Load(std::string("unit<SPoint> G: Range = \"[{0, 0}, {2, 2})\";\nattribute<") + c.type +
                  "> In (G): StorageName = \"" + path + "\", StorageReadOnly = \"True\";\n" +
                  "unit<SPoint> ByGdal: StorageName = \"" + copy + "\", StorageType = \"gdal.grid\" { attribute<" +
                  c.type + "> GridData; }\n");
        EXPECT_EQ(read.Values("In"), c.read) << read.TakeErrors();
        EXPECT_EQ(read.Values("ByGdal/GridData"), c.read) << read.TakeErrors();
    }
}

} // namespace
