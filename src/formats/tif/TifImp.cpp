#include "formats/tif/TifImp.h"

#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/platform/FileSystem.h"
#include "core/platform/NativePath.h"
#include "core/streams/SafeFileWriter.h"
#include "core/text/Format.h"
#include "core/values/Convert.h"
#include "formats/common/FileData.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace kel {

namespace {

/// libtiff reports through a process-wide handler; the messages of this thread's calls are kept here and raised
/// after the call returns.
thread_local std::string t_TiffError;

void RecordTiffError(const char* module, const char* format, va_list args) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    if (!t_TiffError.empty())
        t_TiffError += "; ";
    if (module)
        t_TiffError += std::string(module) + ": ";
    t_TiffError += buffer;
}
void IgnoreTiffWarning(const char*, const char*, va_list) {}

void InstallHandlers() {
    static const bool s_Installed = [] {
        TIFFSetErrorHandler(&RecordTiffError);
        TIFFSetWarningHandler(&IgnoreTiffWarning);
        return true;
    }();
    (void)s_Installed;
}

template <typename T>
constexpr TifSampleFormat FormatOf() {
    if constexpr (std::is_floating_point_v<T>)
        return TifSampleFormat::Float;
    else if constexpr (std::is_signed_v<T>)
        return TifSampleFormat::Int;
    else
        return TifSampleFormat::UInt;
}

/// Cells that a file of this size may plausibly decode to; beyond it the header is taken to be damaged.
constexpr std::uint64_t c_MaxExpansion = 4096;

} // namespace

struct TifImp::Handle {
    TIFF* m_Tiff = nullptr;
    ~Handle() {
        if (m_Tiff)
            TIFFClose(m_Tiff);
    }
};

TifImp::TifImp() = default;
TifImp::~TifImp() = default;

void TifImp::throwError(const char* what) const {
    std::string reason = t_TiffError;
    t_TiffError.clear();
    throwErrorF("TIFF", "%s: %s%s%s", m_FileName, what, reason.empty() ? "" : ": ", reason);
}

bool TifImp::Open(WeakStr fileName, SafeFileWriterArray* writers) {
    Close();
    InstallHandlers();
    m_FileName = fileName;
    SharedStr working = ConvertKelFileName(GetWorkingFileName(writers, fileName, FCM_ReadOnly));
    if (!IsFileOrDirAccessible(working))
        return false;
    std::uint64_t fileSize = 0;
    {
        FileData probe;
        if (!probe.Open(fileName, writers))
            return false;
        fileSize = probe.size();
    }
    t_TiffError.clear();
    m_Tif = std::make_unique<Handle>();
    m_Tif->m_Tiff = TIFFOpen(working.c_str(), "rm");
    if (!m_Tif->m_Tiff)
        throwError("cannot be opened as TIFF");
    TIFF* tif = m_Tif->m_Tiff;
    std::uint32_t width = 0, height = 0;
    std::uint16_t format = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
        throwError("the image has no size");
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &m_BitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &m_SamplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &m_Planar);
    m_SampleFormat = TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &format) ? TifSampleFormat(format) : TifSampleFormat::None;
    std::uint16_t *red, *green, *blue;
    m_HasColorMap = TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        throwError("the image size is out of range");
    m_Width = Int32(width);
    m_Height = Int32(height);
    if (m_SamplesPerPixel > 1 && m_Planar != PLANARCONFIG_CONTIG)
        throwError("separate colour planes are not supported");
    std::uint64_t bytes = (std::uint64_t(width) * height * BitsPerPixel() + 7) / 8;
    if (bytes > std::max<std::uint64_t>(std::uint64_t(1) << 24, fileSize * c_MaxExpansion))
        throwError("the image is far larger than the file can hold");
    m_Tiled = TIFFIsTiled(tif);
    if (m_Tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &m_BlockWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &m_BlockHeight);
    } else {
        m_BlockWidth = width;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &m_BlockHeight);
        m_BlockHeight = std::min(m_BlockHeight, height);
    }
    if (m_BlockWidth == 0 || m_BlockHeight == 0 || m_BlockHeight > height + 0xFFFF || m_BlockWidth > width + 0xFFFF)
        throwError("the block size is out of range");
    return true;
}

void TifImp::Close() {
    m_Tif.reset();
    m_Band.clear();
    m_BandIndex = std::uint32_t(-1);
}

std::vector<UInt32> TifImp::GetColorMap() const {
    std::vector<UInt32> colours;
    std::uint16_t *red, *green, *blue;
    if (!m_Tif || !m_HasColorMap || m_BitsPerSample > 16 ||
        !TIFFGetField(m_Tif->m_Tiff, TIFFTAG_COLORMAP, &red, &green, &blue))
        return colours;
    colours.resize(std::size_t(1) << m_BitsPerSample);
    for (std::size_t i = 0; i != colours.size(); ++i)
        colours[i] = UInt32(red[i] >> 8) | UInt32(green[i] >> 8) << 8 | UInt32(blue[i] >> 8) << 16;
    return colours;
}

std::vector<std::string> TifImp::ReportFieldInfo() const {
    std::vector<std::string> lines;
    if (!m_Tif)
        return lines;
    TIFF* tif = m_Tif->m_Tiff;
    auto report = [&](std::string line) {
        reportD(SeverityTypeID::ST_Trace, line.c_str());
        lines.push_back(std::move(line));
    };
    report(TIFFFileName(tif));
    static const ttag_t tags[] = {
        TIFFTAG_IMAGEWIDTH,      TIFFTAG_IMAGELENGTH,  TIFFTAG_BITSPERSAMPLE, TIFFTAG_COMPRESSION, TIFFTAG_PHOTOMETRIC,
        TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_ROWSPERSTRIP, TIFFTAG_PLANARCONFIG,  TIFFTAG_PREDICTOR,   TIFFTAG_TILEWIDTH,
        TIFFTAG_TILELENGTH,      TIFFTAG_SAMPLEFORMAT, TIFFTAG_EXTRASAMPLES,  TIFFTAG_SOFTWARE,    TIFFTAG_DATETIME};
    int index = 0;
    for (ttag_t tag : tags) {
        const TIFFField* field = TIFFFindField(tif, tag, TIFF_ANY);
        if (!field)
            continue;
        const TIFFDataType type = TIFFFieldDataType(field);
        std::string line =
            mySSPrintF("field[%2d] %5u, %2d, %2d, %d, %s", index++, unsigned(tag), TIFFFieldReadCount(field),
                       TIFFFieldWriteCount(field), int(type), TIFFFieldName(field))
                .c_str();
        if (type == TIFF_ASCII) {
            char* text = nullptr;
            if (!TIFFGetField(tif, tag, &text))
                continue;
            line += mySSPrintF(", value = %s", text ? text : "").c_str();
        } else if (tag == TIFFTAG_EXTRASAMPLES) {
            std::uint16_t count = 0;
            std::uint16_t* values = nullptr;
            if (!TIFFGetField(tif, tag, &count, &values))
                continue;
            line += mySSPrintF(", count = %d", int(count)).c_str();
        } else if (type == TIFF_SHORT || type == TIFF_SSHORT) {
            std::uint16_t value = 0;
            if (!TIFFGetField(tif, tag, &value))
                continue;
            line += mySSPrintF(", value = %d", int(value)).c_str();
        } else if (type == TIFF_LONG || type == TIFF_SLONG) {
            std::uint32_t value = 0;
            if (!TIFFGetField(tif, tag, &value))
                continue;
            line += mySSPrintF(", value = %u", value).c_str();
        } else
            continue;
        report(line);
    }
    return lines;
}

std::size_t TifImp::RowBytes(std::uint32_t pixels) const {
    return (std::size_t(pixels) * BitsPerPixel() + 7) / 8;
}

void TifImp::DecodeBand(std::uint32_t band) {
    if (band == m_BandIndex)
        return;
    TIFF* tif = m_Tif->m_Tiff;
    const std::uint32_t firstRow = band * m_BlockHeight;
    const std::uint32_t rows = std::min<std::uint32_t>(m_BlockHeight, std::uint32_t(m_Height) - firstRow);
    const std::size_t rowBytes = RowBytes(std::uint32_t(m_Width));
    m_Band.assign(rowBytes * rows, 0);
    t_TiffError.clear();
    if (!m_Tiled) {
        tsize_t size =
            TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, firstRow, 0), m_Band.data(), tsize_t(m_Band.size()));
        if (size < 0 || !t_TiffError.empty())
            throwError(mySSPrintF("strip %u cannot be read", band).c_str());
    } else {
        // Tile widths are multiples of 16 pixels, so every tile starts on a whole byte of the row.
        const std::size_t tileRowBytes = RowBytes(m_BlockWidth);
        std::vector<char> tile(tileRowBytes * m_BlockHeight);
        for (std::uint32_t x = 0; x < std::uint32_t(m_Width); x += m_BlockWidth) {
            tsize_t size =
                TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, firstRow, 0, 0), tile.data(), tsize_t(tile.size()));
            if (size < 0 || !t_TiffError.empty())
                throwError(mySSPrintF("the tile at row %u, column %u cannot be read", firstRow, x).c_str());
            const std::size_t start = RowBytes(x);
            const std::size_t copyBytes = std::min(tileRowBytes, rowBytes - start);
            for (std::uint32_t r = 0; r != rows; ++r)
                std::memcpy(m_Band.data() + r * rowBytes + start, tile.data() + r * tileRowBytes, copyBytes);
        }
    }
    m_BandIndex = band;
}

template <typename T, typename Fetch>
void TifImp::WalkCells(T* cells, const ViewPortInfo& viewPort, T fill, Fetch fetch) {
    const Int32 nrRows = viewPort.NrRows(), nrCols = viewPort.NrCols();
    const std::size_t rowBytes = RowBytes(std::uint32_t(m_Width));
    std::vector<std::int64_t> columns(static_cast<std::size_t>(nrCols));
    for (Int32 c = 0; c != nrCols; ++c) {
        std::int64_t col = viewPort.RasterCol(c);
        columns[c] = col < m_Width ? col : -1;
    }
    for (Int32 r = 0; r != nrRows; ++r, cells += nrCols) {
        std::int64_t row = viewPort.RasterRow(r);
        if (row < 0 || row >= m_Height) {
            std::fill_n(cells, nrCols, fill);
            continue;
        }
        DecodeBand(std::uint32_t(row) / m_BlockHeight);
        const char* source = m_Band.data() + (std::size_t(row) % m_BlockHeight) * rowBytes;
        for (Int32 c = 0; c != nrCols; ++c)
            cells[c] = columns[c] < 0 ? fill : fetch(source, columns[c]);
    }
}

void TifImp::ReadBitCells(UInt8* cells, std::uint32_t bits, UInt8 fill, const ViewPortInfo& viewPort) {
    if (!m_Tif)
        throwKelErrD("TifImp::ReadBitCells: no file is open");
    if (BitsPerPixel() != bits)
        throwError(mySSPrintF("pixels of %u bits cannot be read as values of %u bits", BitsPerPixel(), bits).c_str());
    // The first pixel of a byte lies in its highest bits.
    const std::uint32_t mask = (1u << bits) - 1, perByte = 8 / bits;
    WalkCells(cells, viewPort, fill, [=](const char* row, std::int64_t col) {
        const std::uint32_t byte = std::uint8_t(row[col / perByte]);
        const std::uint32_t shift = 8 - bits * (std::uint32_t(col % perByte) + 1);
        return UInt8((byte >> shift) & mask);
    });
}

template <typename T>
void TifImp::ReadCells(T* cells, const ViewPortInfo& viewPort) {
    if (!m_Tif)
        throwKelErrD("TifImp::ReadCells: no file is open");
    if (viewPort.IsCounting()) {
        CountCells(cells, viewPort);
        return;
    }
    if constexpr (std::is_same_v<T, UInt8>)
        if (BitsPerPixel() == 4) { // a paletted image of 16 colours: a byte per pixel
            ReadBitCells(cells, 4, UNDEFINED_VALUE<UInt8>(), viewPort);
            return;
        }
    if constexpr (std::is_same_v<T, UInt32>)
        if (BitsPerPixel() == 24) { // RGB: red in the low byte, as colours are kept
            WalkCells(cells, viewPort, UNDEFINED_VALUE<UInt32>(), [](const char* row, std::int64_t col) {
                const auto* p = reinterpret_cast<const std::uint8_t*>(row + 3 * col);
                return UInt32(p[0] | (p[1] << 8) | (p[2] << 16));
            });
            return;
        }
    if (BitsPerPixel() != sizeof(T) * 8)
        throwError(
            mySSPrintF("pixels of %u bits cannot be read as values of %u bits", BitsPerPixel(), unsigned(sizeof(T) * 8))
                .c_str());
    if (m_SampleFormat != TifSampleFormat::None && m_SamplesPerPixel == 1 && m_SampleFormat != FormatOf<T>() &&
        (m_SampleFormat == TifSampleFormat::Float || std::is_floating_point_v<T>))
        throwError("the sample format of the pixels differs from the value type");
    WalkCells(cells, viewPort, UNDEFINED_VALUE<T>(), [](const char* row, std::int64_t col) {
        T value;
        std::memcpy(&value, row + std::size_t(col) * sizeof(T), sizeof(T));
        return value;
    });
}

template <typename T>
void TifImp::CountCells(T* cells, const ViewPortInfo& viewPort) {
    const std::uint32_t bits = BitsPerPixel();
    if constexpr (!std::is_integral_v<T>)
        throwError("pixels are counted into integer values");
    if (bits != 8 && bits != 16 && bits != 32)
        throwError("only pixels of 8, 16 or 32 bits can be counted");
    if (viewPort.m_Factor.first <= 0 || viewPort.m_Factor.second <= 0)
        throwError("pixels are counted only through a window that is not mirrored");
    const Int32 nrRows = viewPort.NrRows(), nrCols = viewPort.NrCols();
    const std::size_t rowBytes = RowBytes(std::uint32_t(m_Width));
    const std::uint32_t colour = std::uint32_t(viewPort.m_CountColor);
    auto pixel = [&](const char* row, std::int64_t col) -> std::uint32_t {
        if (bits == 8)
            return std::uint8_t(row[col]);
        if (bits == 16) {
            std::uint16_t v;
            std::memcpy(&v, row + 2 * col, 2);
            return v;
        }
        std::uint32_t v;
        std::memcpy(&v, row + 4 * col, 4);
        return v;
    };
    // A cell covers the pixels whose centres lie within it.
    auto first = [](double offset, double factor, Int32 cell) {
        return std::int64_t(std::ceil(offset + factor * cell - 0.5));
    };
    std::fill_n(cells, std::size_t(nrRows) * nrCols, T(0));
    for (Int32 r = 0; r != nrRows; ++r) {
        const Int32 gr = viewPort.m_GridBegin.first + r;
        std::int64_t row0 = std::max<std::int64_t>(0, first(viewPort.m_Offset.first, viewPort.m_Factor.first, gr));
        std::int64_t row1 =
            std::min<std::int64_t>(m_Height, first(viewPort.m_Offset.first, viewPort.m_Factor.first, gr + 1));
        for (std::int64_t row = row0; row < row1; ++row) {
            DecodeBand(std::uint32_t(row) / m_BlockHeight);
            const char* source = m_Band.data() + (std::size_t(row) % m_BlockHeight) * rowBytes;
            for (Int32 c = 0; c != nrCols; ++c) {
                const Int32 gc = viewPort.m_GridBegin.second + c;
                std::int64_t col0 =
                    std::max<std::int64_t>(0, first(viewPort.m_Offset.second, viewPort.m_Factor.second, gc));
                std::int64_t col1 =
                    std::min<std::int64_t>(m_Width, first(viewPort.m_Offset.second, viewPort.m_Factor.second, gc + 1));
                T& count = cells[std::size_t(r) * nrCols + c];
                for (std::int64_t col = col0; col < col1; ++col)
                    count += T(pixel(source, col) == colour);
            }
        }
    }
}

void TifImp::WriteRaster(WeakStr fileName, SafeFileWriterArray* writers, const RasterLayout& layout, const char* pixels,
                         Int32 tileSize, const std::vector<UInt32>* colours) {
    InstallHandlers();
    FileOut out(fileName, writers);
    SharedStr part = out.HandOver();
    const Int32 rows = layout.rows, cols = layout.cols;
    const std::uint32_t bits = std::uint32_t(layout.bitsPerSample) * layout.samples;
    auto rowBytes = [bits](std::uint32_t pixels) { return (std::size_t(pixels) * bits + 7) / 8; };
    const std::size_t imageRowBytes = rowBytes(std::uint32_t(cols));
    std::uint64_t bytes = std::uint64_t(rows) * imageRowBytes;
    t_TiffError.clear();
    Handle handle;
    handle.m_Tiff = TIFFOpen(part.c_str(), bytes > (std::uint64_t(1) << 31) ? "w8" : "w");
    TIFF* tif = handle.m_Tiff;
    auto fail = [&](const char* what) {
        std::string reason = t_TiffError;
        t_TiffError.clear();
        throwErrorF("TIFF", "%s: %s%s%s", fileName, what, reason.empty() ? "" : ": ", reason);
    };
    if (!tif)
        fail("cannot be created");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(cols));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(rows));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    if (layout.samples == 4) {
        // Colours: four 8-bit samples, the fourth an alpha.
        std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    } else if (colours) {
        // A colour map holds 16-bit channels for every value that the pixels can take.
        const std::size_t entries = std::size_t(1) << layout.bitsPerSample;
        std::vector<std::uint16_t> red(entries), green(entries), blue(entries);
        for (std::size_t i = 0; i != entries && i != colours->size(); ++i) {
            const UInt32 colour = (*colours)[i];
            red[i] = std::uint16_t((colour & 0xFF) * 257);
            green[i] = std::uint16_t((colour >> 8 & 0xFF) * 257);
            blue[i] = std::uint16_t((colour >> 16 & 0xFF) * 257);
        }
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, std::uint16_t(layout.format));
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    } else {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, std::uint16_t(layout.format));
    }
    if (tileSize > 0) {
        // Tiles are a multiple of 16 pixels wide, so each starts on a whole byte of a row.
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, std::uint32_t(tileSize));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, std::uint32_t(tileSize));
        const std::size_t tileRowBytes = rowBytes(std::uint32_t(tileSize));
        std::vector<char> block(tileRowBytes * std::size_t(tileSize));
        for (Int32 y = 0; y < rows; y += tileSize)
            for (Int32 x = 0; x < cols; x += tileSize) {
                std::fill(block.begin(), block.end(), 0);
                const std::size_t start = rowBytes(std::uint32_t(x));
                const std::size_t copyBytes = std::min(tileRowBytes, imageRowBytes - start);
                for (Int32 r = 0; r < tileSize && y + r < rows; ++r)
                    std::memcpy(block.data() + std::size_t(r) * tileRowBytes,
                                pixels + std::size_t(y + r) * imageRowBytes + start, copyBytes);
                if (TIFFWriteTile(tif, block.data(), std::uint32_t(x), std::uint32_t(y), 0, 0) < 0)
                    fail("a tile cannot be written");
            }
    } else {
        const Int32 rowsPerStrip = tileSize == c_StripPerRow
                                       ? 1
                                       : std::max<Int32>(1, Int32((1 << 16) / std::max<std::size_t>(1, imageRowBytes)));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(rowsPerStrip));
        for (Int32 y = 0, strip = 0; y < rows; y += rowsPerStrip, ++strip) {
            Int32 n = std::min(rowsPerStrip, rows - y);
            if (TIFFWriteEncodedStrip(tif, std::uint32_t(strip),
                                      const_cast<char*>(pixels + std::size_t(y) * imageRowBytes),
                                      tmsize_t(std::size_t(n) * imageRowBytes)) < 0)
                fail("a strip cannot be written");
        }
    }
    if (!t_TiffError.empty())
        fail("cannot be written");
    handle.m_Tiff = nullptr;
    TIFFClose(tif);
    if (!t_TiffError.empty())
        fail("cannot be closed");
    out.CommitHandedOver();
}

template <typename T>
void TifImp::WriteCells(WeakStr fileName, SafeFileWriterArray* writers, const T* cells, Int32 rows, Int32 cols,
                        Int32 tileSize) {
    RasterLayout layout{rows, cols, std::uint16_t(sizeof(T) * 8), 1, FormatOf<T>()};
    if constexpr (std::is_same_v<T, UInt32>)
        layout = RasterLayout{rows, cols, 8, 4, TifSampleFormat::UInt};
    WriteRaster(fileName, writers, layout, reinterpret_cast<const char*>(cells), tileSize);
}

void TifImp::WritePalettedCells(WeakStr fileName, SafeFileWriterArray* writers, const UInt8* cells, Int32 rows,
                                Int32 cols, Int32 tileSize, const std::vector<UInt32>& colours) {
    WriteRaster(fileName, writers, RasterLayout{rows, cols, 8, 1, TifSampleFormat::UInt},
                reinterpret_cast<const char*>(cells), tileSize, &colours);
}

void TifImp::WriteBitCells(WeakStr fileName, SafeFileWriterArray* writers, const UInt8* cells, std::uint32_t bits,
                           Int32 rows, Int32 cols, Int32 tileSize) {
    if (bits != 1 && bits != 2 && bits != 4)
        throwErrorF("TIFF", "%s: pixels of %u bits cannot be written", fileName, bits);
    // Packed row by row, the first pixel of a byte in its highest bits; each row starts on a new byte.
    const std::uint32_t perByte = 8 / bits, mask = (1u << bits) - 1;
    const std::size_t rowBytes = (std::size_t(cols) * bits + 7) / 8;
    std::vector<char> packed(rowBytes * std::size_t(rows), 0);
    for (Int32 r = 0; r != rows; ++r) {
        char* row = packed.data() + std::size_t(r) * rowBytes;
        const UInt8* source = cells + std::size_t(r) * cols;
        for (Int32 c = 0; c != cols; ++c)
            row[c / perByte] = char(std::uint8_t(row[c / perByte]) |
                                    ((source[c] & mask) << (8 - bits * (std::uint32_t(c) % perByte + 1))));
    }
    WriteRaster(fileName, writers, RasterLayout{rows, cols, std::uint16_t(bits), 1, TifSampleFormat::UInt},
                packed.data(), tileSize);
}

// NOLINTBEGIN(bugprone-macro-parentheses): a type in parentheses is no type here
#define KEL_TIF_CELLS(T)                                                                                               \
    template void TifImp::ReadCells<T>(T*, const ViewPortInfo&);                                                       \
    template void TifImp::WriteCells<T>(WeakStr, SafeFileWriterArray*, const T*, Int32, Int32, Int32);
KEL_TIF_CELLS(UInt8)
KEL_TIF_CELLS(Int8)
KEL_TIF_CELLS(UInt16)
KEL_TIF_CELLS(Int16)
KEL_TIF_CELLS(UInt32)
KEL_TIF_CELLS(Int32)
KEL_TIF_CELLS(Float32)
KEL_TIF_CELLS(Float64)
#undef KEL_TIF_CELLS
// NOLINTEND(bugprone-macro-parentheses)
// 64-bit integers are read from images of one 64-bit sample; they are never written.
template void TifImp::ReadCells<Int64>(Int64*, const ViewPortInfo&);
template void TifImp::ReadCells<UInt64>(UInt64*, const ViewPortInfo&);

} // namespace kel
