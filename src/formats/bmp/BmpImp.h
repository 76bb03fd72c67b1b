// Windows bitmaps: 1, 4, 8 or 24 bits per pixel, plain or RLE8/RLE4 coded, with a palette. Pixels are read into
// and written from rows of 8-bit values, the top row first.
#pragma once

#include "core/text/SharedStr.h"
#include "core/values/ValueTraits.h"
#include "formats/common/FileData.h"

#include <cstdint>
#include <vector>

namespace kel {

class SafeFileWriterArray;

class BmpImp {
public:
    /// Reads and checks the headers and the palette; false for a missing file, an error that names the file for
    /// a damaged one.
    bool Open(WeakStr fileName, SafeFileWriterArray* writers);

    Int32 GetWidth() const { return m_Width; }
    Int32 GetHeight() const { return m_Height; }
    std::uint16_t GetBitsPerPixel() const { return m_Bits; }
    /// The palette as 0x00BBGGRR values; as many as the header says are used, all for 0.
    const std::vector<UInt32>& GetPalette() const { return m_Palette; }
    std::uint32_t GetImportantColours() const { return m_Important; }

    /// All pixel values, row by row from the top; a true-colour image raises an error.
    void ReadPixels(std::vector<UInt8>& pixels) const;

    /// Writes an 8-bit image with the palette (a grey ramp when empty) and its count of important colours (at
    /// most 256), RLE8-coded when asked. A palette entry is 0xAABBGGRR: its top byte is the entry's fourth byte.
    static void Write(WeakStr fileName, SafeFileWriterArray* writers, const UInt8* pixels, Int32 rows, Int32 cols,
                      const std::vector<UInt32>& palette, std::uint32_t important, bool rle);

private:
    /// Where the colour table lies, how many entries the header names (0: all) and the bytes of one entry.
    struct PaletteLayout {
        std::uint64_t at;
        std::uint32_t colours;
        std::uint32_t entryBytes;
    };
    /// Reads the file and information headers: size, depth and compression, each checked.
    PaletteLayout ReadHeaders();
    /// Reads the colours that the file holds, at most as many as the depth addresses.
    void ReadPalette(PaletteLayout palette);
    /// Checks that the pixels lie within the file, or for coded pixels that the image is not far larger.
    void CheckPixelExtent() const;
    void DecodeRle(std::vector<UInt8>& pixels) const;
    [[noreturn]] void throwPastWidth() const;

    FileData m_File;
    Int32 m_Width = 0, m_Height = 0;
    bool m_TopDown = false;
    std::uint16_t m_Bits = 0;
    std::uint32_t m_Compression = 0;
    std::uint32_t m_PixelOffset = 0;
    std::uint32_t m_Important = 0;
    std::vector<UInt32> m_Palette;
};

} // namespace kel
