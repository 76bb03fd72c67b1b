// TIFF images of one band, in strips or tiles, through libtiff. Each read decodes every block it needs once; a
// grid is written in tiles when its domain is tiled, else in strips, LZW-compressed.
#pragma once

#include "core/text/SharedStr.h"
#include "core/values/ValueTraits.h"
#include "formats/common/ViewPortInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kel {

class SafeFileWriterArray;

/// The sample format that the file declares, when it declares one.
enum class TifSampleFormat : std::uint16_t { None = 0, UInt = 1, Int = 2, Float = 3 };

class TifImp {
public:
    static constexpr Int32 c_StripPerRow = -1;

    TifImp();
    ~TifImp();
    TifImp(const TifImp&) = delete;
    TifImp& operator=(const TifImp&) = delete;

    /// Opens for reading; false when the file is missing, an error that names the file when libtiff refuses it.
    bool Open(WeakStr fileName, SafeFileWriterArray* writers);
    void Close();

    Int32 GetWidth() const { return m_Width; }
    Int32 GetHeight() const { return m_Height; }
    std::uint32_t BitsPerPixel() const { return std::uint32_t(m_BitsPerSample) * m_SamplesPerPixel; }
    TifSampleFormat GetSampleFormat() const { return m_SampleFormat; }
    bool HasColorMap() const { return m_HasColorMap; }
    /// The colour map as 0x00BBGGRR values, one per pixel value; empty without one.
    std::vector<UInt32> GetColorMap() const;

    /// Reports the file name and every set field of the common tags with its definition and value, at trace
    /// severity; answers the lines reported. Nothing of the file changes.
    std::vector<std::string> ReportFieldInfo() const;

    /// Fills the cells of the view port's grid range; cells outside the raster are undefined. The pixel size
    /// must be that of T, and a declared sample format must agree with T. With a count colour each cell gets
    /// the number of pixels of that colour under it.
    template <typename T>
    void ReadCells(T* cells, const ViewPortInfo& viewPort);
    /// As ReadCells for pixels of 1, 2 or 4 bits, a byte per cell; cells outside the raster get `fill`.
    void ReadBitCells(UInt8* cells, std::uint32_t bits, UInt8 fill, const ViewPortInfo& viewPort);

    /// Writes rows x cols values, row by row: in tiles of tileSize when it is positive, in strips of one row when
    /// it is c_StripPerRow, else in strips of about 64 kB.
    template <typename T>
    static void WriteCells(WeakStr fileName, SafeFileWriterArray* writers, const T* cells, Int32 rows, Int32 cols,
                           Int32 tileSize);
    /// As WriteCells for 8-bit class numbers with their colours (red in the lowest byte): a paletted image.
    static void WritePalettedCells(WeakStr fileName, SafeFileWriterArray* writers, const UInt8* cells, Int32 rows,
                                   Int32 cols, Int32 tileSize, const std::vector<UInt32>& colours);
    /// As WriteCells for values of 1, 2 or 4 bits, given a byte per cell.
    static void WriteBitCells(WeakStr fileName, SafeFileWriterArray* writers, const UInt8* cells, std::uint32_t bits,
                              Int32 rows, Int32 cols, Int32 tileSize);

private:
    struct RasterLayout {
        Int32 rows, cols;
        std::uint16_t bitsPerSample, samples;
        TifSampleFormat format;
    };
    /// Writes an image whose rows of pixels lie one after another, each starting on a new byte.
    static void WriteRaster(WeakStr fileName, SafeFileWriterArray* writers, const RasterLayout& layout,
                            const char* pixels, Int32 tileSize, const std::vector<UInt32>* colours = nullptr);
    /// The bytes of a row of that many pixels.
    std::size_t RowBytes(std::uint32_t pixels) const;
    /// Fills the cells of the view port's grid range, taking each from its pixel through fetch(row, column).
    template <typename T, typename Fetch>
    void WalkCells(T* cells, const ViewPortInfo& viewPort, T fill, Fetch fetch);
    /// Per cell, the number of pixels of the count colour whose centres lie within it.
    template <typename T>
    void CountCells(T* cells, const ViewPortInfo& viewPort);
    /// Decodes the blocks of one band of rows (a strip, or a row of tiles) into m_Band.
    void DecodeBand(std::uint32_t band);
    [[noreturn]] void throwError(const char* what) const;

    struct Handle;
    std::unique_ptr<Handle> m_Tif;
    SharedStr m_FileName;
    Int32 m_Width = 0, m_Height = 0;
    std::uint16_t m_BitsPerSample = 1, m_SamplesPerPixel = 1, m_Planar = 1;
    TifSampleFormat m_SampleFormat = TifSampleFormat::None;
    bool m_Tiled = false, m_HasColorMap = false;
    std::uint32_t m_BlockWidth = 0, m_BlockHeight = 0;
    std::vector<char> m_Band;
    std::uint32_t m_BandIndex = std::uint32_t(-1);
};

} // namespace kel
