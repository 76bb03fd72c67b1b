// Windows bitmaps: 1, 4, 8 or 24 bits per pixel, plain or RLE8 coded, with a colour table.
//
// Two ways in. The row interface opens the file itself and works on it row by row at computed offsets: `Open` in a
// mode, the header fields and colours, `GetRow` and `SetRow`, and `Close` (also at destruction), which writes the
// headers and the colour table as the mode asks. The whole-image interface below it reads a checked image at once
// through the safe file writers of a calculation, also RLE4-coded 4-bit images, and writes one in a single commit.
#pragma once

#include "core/text/SharedStr.h"
#include "core/values/ValueTraits.h"
#include "formats/common/FileData.h"
#include "formats/common/FileHandle.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kel {

class SafeFileWriterArray;

enum BmpFileMode : std::uint8_t {
    BMP_READ = 0,    ///< reading only; others may read too
    BMP_WRITE = 1,   ///< reading and writing; the headers and the colour table are written at Close
    BMP_PALETTE = 2, ///< reading and writing; only the colour table is written at Close
};

/// The compression codes of the header. Code 2 is taken as RLE8 when set, and refused by Open when read.
enum BmpFormat : std::uint8_t { BMP_UNCOMPRESSED = 0, BMP_RLE8 = 1, BMP_RLE4 = 2 };

class BmpImp {
public:
    BmpImp() = default;
    /// Closes an open file, writing what its mode asks for; a failure then can only be recorded, not raised.
    ~BmpImp();
    BmpImp(const BmpImp&) = delete;
    BmpImp& operator=(const BmpImp&) = delete;

    /// Closes what is open and opens the file in the mode. An existing file's headers and colour table replace
    /// what was set before; a new one is made with the header fields set so far. False for a missing file to read
    /// or a file that cannot be opened; the error "Bitmap" for a damaged header.
    bool Open(WeakStr fileName, BmpFileMode mode);
    /// Writes what the mode asks for and closes the file; true when there was nothing to close.
    bool Close();

    bool GetSubFormat(BmpFormat& format) const;
    /// False while a file is open.
    bool SetSubFormat(BmpFormat format);
    bool SetWidth(UInt32 width);
    bool SetHeight(UInt32 height);
    UInt32 GetInfoHeaderSize() const { return m_Info.size; }
    /// The colours that the bits per pixel address (1 to 16 bits), in 16 bits: 0 for 16 bits and for others.
    UInt16 GetMaxSizeColorTable() const;
    UInt16 GetColorTableSize() const { return UInt16(m_Info.clrUsed); }
    bool IsTrueColorImage() const { return m_Info.clrUsed == 0; }
    /// 24 bits per pixel without colour table. Refused with an error on an open file that is not written in
    /// BMP_WRITE or whose rows have been read or written.
    bool SetTrueColorImage();
    /// A colour table of `colours` entries and the bits per pixel that address them; refused as above.
    bool SetFalseColorImage(UInt16 colours);
    UInt16 GetClrImportant() const { return UInt16(m_Info.clrImportant); }
    bool SetClrImportant(UInt16 colours);

    /// An entry of the colour table in memory; black for an index beyond it.
    void GetColor(UInt16 index, UInt8& red, UInt8& green, UInt8& blue) const;
    /// An entry as the open file holds it; black when it cannot be read.
    void GetColorFromFile(UInt16 index, UInt8& red, UInt8& green, UInt8& blue);
    /// The setters change an entry of the colour table; false for an index beyond it.
    bool SetColor(UInt16 index, UInt8 red, UInt8 green, UInt8 blue);
    bool SetColorWithAlpha(UInt16 index, UInt8 red, UInt8 green, UInt8 blue, UInt8 fourth);
    /// A colour packed as 0x00BBGGRR.
    bool SetCombinedColor(UInt16 index, UInt32 color);
    UInt32 GetCombinedColor(UInt16 index) const;

    /// The pixels per metre of the header in dots per inch.
    bool GetInchResolution(float& horizontal, float& vertical) const;
    /// Dots per inch, stored as whole pixels per metre (truncated).
    bool SetInchResolution(float horizontal, float vertical);

    /// Row `row` in file order (row 0 is the bottom row of a bottom-up image): as stored, row size bytes, for an
    /// uncompressed image; decoded, one byte per pixel, for an RLE8 one. False for a row beyond the height, a
    /// failed read, codes that do not fit the width or a buffer too small for the row.
    bool GetCodedRow(UInt32 row, std::span<UInt8> out);
    /// The row with one byte per pixel, three (red, green, blue) for 24 bits. Uncompressed 8- and 24-bit rows are
    /// read whole into `out`, which then holds the row size.
    bool GetRow(UInt32 row, std::span<UInt8> out);
    /// Writes a row given as one byte per pixel, three (red, green, blue) for 24 bits. Uncompressed rows may come
    /// in any order, RLE8 rows only one after the other.
    bool SetRow(UInt32 row, std::span<const UInt8> in);

    // The whole-image interface.

    /// Reads and checks the headers and the palette; false for a missing file, an error that names the file for
    /// a damaged one.
    bool Open(WeakStr fileName, SafeFileWriterArray* writers);

    /// The header fields (for a read whole image: the height without its sign).
    UInt32 GetWidth() const { return UInt32(m_Info.width); }
    UInt32 GetHeight() const { return UInt32(m_Info.height); }
    std::uint16_t GetBitsPerPixel() const { return m_Info.bitCount; }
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
    struct FileHeader {
        UInt32 fileSize = 0;
        UInt32 pixelOffset = 0;
    };
    /// The information header as the file holds it: 40 bytes without padding.
    struct InfoHeader {
        UInt32 size = 40;
        Int32 width = 0;
        Int32 height = 0;
        UInt16 planes = 1;
        UInt16 bitCount = 0;
        UInt32 compression = 0;
        UInt32 sizeImage = 0;
        Int32 xPelsPerMeter = 0;
        Int32 yPelsPerMeter = 0;
        UInt32 clrUsed = 0;
        UInt32 clrImportant = 0;
    };
    static_assert(sizeof(InfoHeader) == 40);
    /// Blue, green, red and a fourth byte.
    using ColorEntry = std::array<UInt8, 4>;
    class CodeReader;

    [[noreturn]] void Fail(const char* operation, const char* message);
    void ReadFileHeaders();
    /// Computes the pixel offset and the row size once the file is open; they stay until Close.
    void FixLayout();
    /// Rows of more than 65,535 bytes have no place in the layout.
    bool RowsFit() const;
    bool RefuseColorModelChange(const char* operation);
    bool ReadAt(std::uint64_t offset, void* data, std::size_t bytes);
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t bytes);
    UInt32 RowOffset(UInt32 row) const { return row < m_RowOffsets.size() ? m_RowOffsets[row] : 0; }
    void SetRowOffset(UInt32 row, UInt32 offset);
    bool DecodeRow(std::span<UInt8> out);
    bool SkipRows(UInt32 rows);
    bool EncodeRow(std::span<const UInt8> pixels);

    FileHeader m_FileHeader;
    InfoHeader m_Info;
    std::vector<ColorEntry> m_ColorTable;
    /// RLE8 images: where the codes of each row start, 0 while not yet known; entry 0 is the pixel offset. It
    /// grows as rows are decoded, skipped or written.
    std::vector<UInt32> m_RowOffsets;
    std::vector<UInt8> m_RowBuffer;
    FileHandle m_Handle;
    bool m_FourByteEntries = true;
    BmpFileMode m_BmpFileMode = BMP_READ;
    bool m_IsOpen = false;
    bool m_Existed = false;
    bool m_LayoutFixed = false;
    UInt32 m_PixelOffset = 0;
    UInt16 m_RowSize = 0;
    UInt32 m_HeaderBytes = 0;
    UInt32 m_NextRow = 0;
    UInt32 m_CurrentOffset = 0;

    // What the whole-image interface keeps beside the header.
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
    /// The failures of reading the headers of a mapped file, named as those of opening by mode, with the file name.
    [[noreturn]] void FailOpen(const char* message) const;

    FileData m_File;
    bool m_TopDown = false;
    std::uint32_t m_Important = 0;
    std::vector<UInt32> m_Palette;
};

} // namespace kel
