// TIFF images of one band, in strips or tiles, through libtiff. Each read decodes every block it needs once; a
// grid is written LZW-compressed, one block at a time assembled from the grid's own tiles, so that a grid larger
// than memory is never gathered whole.
#pragma once

#include "core/text/SharedStr.h"
#include "core/values/ValueTraits.h"
#include "formats/common/ViewPortInfo.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kel {

class SafeFileWriterArray;

/// The sample format that the file declares, when it declares one.
enum class TifSampleFormat : std::uint16_t { None = 0, UInt = 1, Int = 2, Float = 3 };

/// A rectangle of image cells: the first row and column included, the end row and column excluded.
struct TifCellRect {
    Int32 firstRow = 0, firstCol = 0, endRow = 0, endCol = 0;
};

/// Where a write takes the cells of a grid from: its tiles, each a rectangle of the image with its cells row by
/// row. Pixels of 1, 2 or 4 bits come a byte per cell. Cells that no tile covers are written as 0.
class TifTileSource {
public:
    virtual std::uint32_t NrTiles() const = 0;
    virtual TifCellRect TileRect(std::uint32_t t) const = 0;
    /// The cells of tile t; they stay valid until the next call, which may release them.
    virtual const char* TileCells(std::uint32_t t) = 0;

protected:
    ~TifTileSource() = default;
};

/// A tag of an image that places it on the earth (model pixel scale, tie points, transformation and the geo keys
/// with their parameters), kept as it was read so that an image rewritten in its place keeps it.
struct TifGeoTag {
    std::uint32_t tag = 0;
    /// The libtiff data type of the values.
    int type = 0;
    std::uint32_t count = 0;
    std::vector<unsigned char> bytes;
};

/// How a grid goes into an image: its size, its pixels, and the blocks of the file.
struct TifWriteLayout {
    Int32 rows = 0, cols = 0;
    std::uint16_t bitsPerSample = 8, samples = 1;
    TifSampleFormat format = TifSampleFormat::UInt;
    /// Tiles of this many pixels square when positive; strips of one row for TifImp::c_StripPerRow; else strips of
    /// about 64 kB.
    Int32 tileSize = 0;
    /// The colour map, red in the lowest byte, one entry per pixel value; none for an image without one.
    const std::vector<UInt32>* colours = nullptr;
    /// The tags that place the image, from the image it replaces; none when null.
    const std::vector<TifGeoTag>* geoTags = nullptr;
    /// The pixel value that marks undefined cells, as the text of the no-data tag that GIS readers take; none
    /// when empty.
    std::string noData = {};
};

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
    /// The rows of the image that one strip or tile holds.
    std::uint32_t BlockHeight() const { return m_BlockHeight; }
    std::uint32_t BitsPerPixel() const { return std::uint32_t(m_BitsPerSample) * m_SamplesPerPixel; }
    TifSampleFormat GetSampleFormat() const { return m_SampleFormat; }
    bool HasColorMap() const { return m_HasColorMap; }
    /// The colour map as 0x00BBGGRR values, one per pixel value; empty without one.
    std::vector<UInt32> GetColorMap() const;
    /// The tags of the open image that place it on the earth; empty when it has none.
    std::vector<TifGeoTag> GetGeoTags() const;

    /// Reports the file name and every set field of the common tags with its definition and value, at trace
    /// severity; answers the lines reported. Nothing of the file changes.
    std::vector<std::string> ReportFieldInfo() const;

    /// Fills the cells of the view port's grid range; cells outside the raster are undefined. The pixel size
    /// must be that of T, and a declared sample format must agree with T. With a count colour each cell gets
    /// the number of pixels of that colour under it (CountCells).
    template <typename T>
    void ReadCells(T* cells, const ViewPortInfo& viewPort);
    /// How a counting read fills a cell: with the number of pixels of the colour, wrapping in the cell's type, or
    /// with 1 when there is any.
    enum class CountMode { count, presence };
    /// Per cell, the number of pixels of the view port's count colour whose centres lie within it, whichever way
    /// the grid's rows and columns run. Pixels of 1, 4, 8, 16 or 32 bits are counted: a 1-bit pixel is of the
    /// colour 1 when the count colour is not 0, others compare with as many low bits of it as they have.
    template <typename T>
    void CountCells(T* cells, const ViewPortInfo& viewPort, CountMode mode = CountMode::count);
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
    /// As WriteCells for values of 1, 2 or 4 bits, given a byte per cell; with colours, a paletted image.
    static void WriteBitCells(WeakStr fileName, SafeFileWriterArray* writers, const UInt8* cells, std::uint32_t bits,
                              Int32 rows, Int32 cols, Int32 tileSize, const std::vector<UInt32>* colours = nullptr);
    /// Writes the image block by block, assembling each block of the file from the source's tiles that overlap
    /// it; only one block is held at a time. An image whose pixels take more than 2 GiB is written as BigTIFF,
    /// which has room for any size. The file is committed through the writer set when all went well.
    static void WriteTiles(WeakStr fileName, SafeFileWriterArray* writers, const TifWriteLayout& layout,
                           TifTileSource& source);
    /// The layout of WriteCells for values of type T: T's own sample format, or four 8-bit samples for UInt32.
    template <typename T>
    static TifWriteLayout LayoutOf(Int32 rows, Int32 cols, Int32 tileSize);

private:
    /// The bytes of a row of that many pixels.
    std::size_t RowBytes(std::uint32_t pixels) const;
    /// Fills the cells of the view port's grid range, taking each from its pixel through fetch(row, column).
    template <typename T, typename Fetch>
    void WalkCells(T* cells, const ViewPortInfo& viewPort, T fill, Fetch fetch);
    /// Reads a view port that is a window of the image's own cells, every one within the image, tile by tile
    /// straight into the cells; false, having read nothing, for any other view port.
    template <typename T>
    bool ReadWindowFromTiles(T* cells, const ViewPortInfo& viewPort);
    /// Decodes the blocks of one band of rows (a strip, or a row of tiles) that hold the pixels of the columns
    /// [firstCol, endCol) into m_Band, at their places in a row of the whole width; blocks that the file does not
    /// hold are marked as gaps. Blocks decoded before for the band are kept, so a view port of a few columns of a
    /// wide image costs the blocks it covers, not the whole row of them.
    void DecodeBand(std::uint32_t band, std::int64_t firstCol, std::int64_t endCol);
    /// Whether the pixel of this column of the decoded band lies in a block that the file does not hold.
    bool IsGap(std::int64_t col) const { return m_BandHasGap && m_BandGaps[std::size_t(col) / m_BlockWidth]; }
    [[noreturn]] void throwError(const char* what) const;
    /// The pixels are not of the depth of the values being read.
    [[noreturn]] void throwDepthError(unsigned valueBits) const;
    [[noreturn]] void throwSamplesError() const;

    struct Handle;
    std::unique_ptr<Handle> m_Tif;
    SharedStr m_FileName;
    Int32 m_Width = 0, m_Height = 0;
    std::uint16_t m_BitsPerSample = 1, m_SamplesPerPixel = 1, m_Planar = 1;
    TifSampleFormat m_SampleFormat = TifSampleFormat::None;
    bool m_Tiled = false, m_HasColorMap = false;
    /// The pixel value that the image names for its undefined cells, when it names one.
    std::optional<double> m_NoData;
    std::uint32_t m_BlockWidth = 0, m_BlockHeight = 0;
    std::vector<char> m_Band;
    std::vector<bool> m_BandGaps;
    bool m_BandHasGap = false;
    std::uint32_t m_BandIndex = std::uint32_t(-1);
    /// The blocks of the band in m_Band, in columns of blocks: [m_BandFirstBlock, m_BandEndBlock).
    std::uint32_t m_BandFirstBlock = 0, m_BandEndBlock = 0;
};

} // namespace kel
