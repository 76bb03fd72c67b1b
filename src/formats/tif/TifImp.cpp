#include "formats/tif/TifImp.h"

#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Library.h"
#include "core/platform/NativePath.h"
#include "core/streams/SafeFileWriter.h"
#include "core/text/Format.h"
#include "core/values/Convert.h"
#include "formats/common/FileData.h"
#include "formats/common/NoDataCells.h"

#include <tiffio.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace kel {

namespace {

/// libtiff reports through handlers of each file it opens; the errors of this thread's calls are kept here and
/// raised after the call returns, since an exception cannot pass through the library.
thread_local std::string t_TiffError;

int RecordTiffError(TIFF*, void*, const char* module, const char* format, va_list args) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    if (!t_TiffError.empty())
        t_TiffError += "; ";
    if (module)
        t_TiffError += std::string(module) + ": ";
    t_TiffError += buffer;
    return 1;
}

/// A warning does not stop the call: it becomes a message at once, the module followed by the text.
int ReportTiffWarning(TIFF*, void*, const char* module, const char* format, va_list args) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    reportD(SeverityTypeID::ST_Warning, module ? module : "", buffer);
    return 1;
}

/// Opens a file through libtiff with our handlers for its errors and warnings, whatever handlers another user of
/// the library (GDAL) has set for the whole process.
TIFF* OpenTiff(const char* name, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, &RecordTiffError, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &ReportTiffWarning, nullptr);
    TIFF* tif = TIFFOpenExt(name, mode, options);
    TIFFOpenOptionsFree(options);
    return tif;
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

void TifImp::throwSamplesError() const {
    throwError(mySSPrintF("the pixels hold %d samples of %d bits; a grid is read from an image of one band, or from "
                          "colours of three or four samples of 8 bits into 32-bit integers",
                          int(m_SamplesPerPixel), int(m_BitsPerSample))
                   .c_str());
}

void TifImp::throwDepthError(unsigned valueBits) const {
    throwErrorF("TIFF::ReadData", "Cannot convert %d bits TIFF data to %d bits KEL data", int(BitsPerPixel()),
                int(valueBits));
}

namespace {

/// The tag in which GIS programs keep the pixel value of undefined cells, as text.
constexpr std::uint32_t c_NoDataTag = 42113;

/// The number that the no-data tag of an image names, when it has one that is a number ("nan" included).
std::optional<double> NoDataOf(TIFF* tif) {
    const TIFFField* field = TIFFFindField(tif, c_NoDataTag, TIFF_ANY);
    if (!field || TIFFFieldDataType(field) != TIFF_ASCII)
        return std::nullopt;
    const char* text = nullptr;
    std::string copy;
    if (TIFFFieldPassCount(field)) {
        const void* data = nullptr;
        std::uint32_t count = 0;
        if (TIFFFieldReadCount(field) == TIFF_VARIABLE2) {
            if (!TIFFGetField(tif, c_NoDataTag, &count, &data))
                return std::nullopt;
        } else {
            std::uint16_t shortCount = 0;
            if (!TIFFGetField(tif, c_NoDataTag, &shortCount, &data))
                return std::nullopt;
            count = shortCount;
        }
        if (!data)
            return std::nullopt;
        copy.assign(static_cast<const char*>(data), count);
        text = copy.c_str();
    } else if (!TIFFGetField(tif, c_NoDataTag, &text) || !text)
        return std::nullopt;
    // The number as such, in whatever locale the program runs.
    const char* begin = text;
    const char* end = text + std::strlen(text);
    while (begin != end && *begin == ' ')
        ++begin;
    while (end != begin && end[-1] == ' ')
        --end;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || begin == end)
        return std::nullopt;
    return value;
}

} // namespace

bool TifImp::Open(WeakStr fileName, SafeFileWriterArray* writers) {
    Close();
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
    m_Tif->m_Tiff = OpenTiff(working.c_str(), "rm");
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
    m_NoData = NoDataOf(tif);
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
    m_NoData.reset();
    m_Band.clear();
    m_BandGaps.clear();
    m_BandHasGap = false;
    m_BandIndex = std::uint32_t(-1);
}

namespace {

/// The tags that place an image: model pixel scale, tie points, transformation, geo key directory, geo double and
/// geo text parameters.
constexpr std::uint32_t c_GeoTags[] = {33550, 33922, 34264, 34735, 34736, 34737};
constexpr const char* c_GeoTagNames[] = {"ModelPixelScaleTag", "ModelTiepointTag",   "ModelTransformationTag",
                                         "GeoKeyDirectoryTag", "GeoDoubleParamsTag", "GeoAsciiParamsTag"};

std::size_t GeoTagValueSize(int type) {
    switch (type) {
    case TIFF_SHORT: return 2;
    case TIFF_DOUBLE: return 8;
    case TIFF_ASCII: return 1;
    default: return 0; // a type that these tags do not have: not kept
    }
}

/// Gives the image being written the tags that place it, registering those that libtiff does not know.
void SetGeoTags(TIFF* tif, const std::vector<TifGeoTag>& tags) {
    for (const TifGeoTag& tag : tags) {
        const TIFFField* field = TIFFFindField(tif, tag.tag, TIFF_ANY);
        if (!field) {
            const std::size_t i =
                std::size_t(std::find(std::begin(c_GeoTags), std::end(c_GeoTags), tag.tag) - std::begin(c_GeoTags));
            TIFFFieldInfo info{tag.tag,
                               TIFF_VARIABLE2,
                               TIFF_VARIABLE2,
                               TIFFDataType(tag.type),
                               FIELD_CUSTOM,
                               1,
                               1,
                               const_cast<char*>(i < std::size(c_GeoTagNames) ? c_GeoTagNames[i] : "GeoTag")};
            if (TIFFMergeFieldInfo(tif, &info, 1) != 0)
                continue;
            field = TIFFFindField(tif, tag.tag, TIFF_ANY);
        }
        if (!field || TIFFFieldDataType(field) != TIFFDataType(tag.type))
            continue;
        if (TIFFFieldPassCount(field))
            TIFFSetField(tif, tag.tag, tag.count, tag.bytes.data());
        else if (tag.type == TIFF_ASCII)
            TIFFSetField(tif, tag.tag, reinterpret_cast<const char*>(tag.bytes.data()));
    }
}

/// Gives the image being written the no-data tag, registering it when libtiff does not know it.
void SetNoDataTag(TIFF* tif, const std::string& noData) {
    if (!TIFFFindField(tif, c_NoDataTag, TIFF_ASCII)) {
        TIFFFieldInfo info{c_NoDataTag, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GDALNoDataTag")};
        if (TIFFMergeFieldInfo(tif, &info, 1) != 0)
            return;
    }
    TIFFSetField(tif, c_NoDataTag, noData.c_str());
}

} // namespace

std::vector<TifGeoTag> TifImp::GetGeoTags() const {
    std::vector<TifGeoTag> tags;
    if (!m_Tif)
        return tags;
    TIFF* tif = m_Tif->m_Tiff;
    for (std::uint32_t tag : c_GeoTags) {
        const TIFFField* field = TIFFFindField(tif, tag, TIFF_ANY);
        if (!field)
            continue;
        TifGeoTag kept{tag, int(TIFFFieldDataType(field)), 0, {}};
        const std::size_t size = GeoTagValueSize(kept.type);
        if (size == 0)
            continue;
        const void* data = nullptr;
        if (TIFFFieldPassCount(field)) {
            if (TIFFFieldReadCount(field) == TIFF_VARIABLE2) {
                std::uint32_t count = 0;
                if (!TIFFGetField(tif, tag, &count, &data))
                    continue;
                kept.count = count;
            } else {
                std::uint16_t count = 0;
                if (!TIFFGetField(tif, tag, &count, &data))
                    continue;
                kept.count = count;
            }
        } else if (kept.type == TIFF_ASCII) {
            const char* text = nullptr;
            if (!TIFFGetField(tif, tag, &text) || !text)
                continue;
            data = text;
            kept.count = std::uint32_t(std::strlen(text) + 1);
        } else
            continue;
        if (!data || kept.count == 0)
            continue;
        const auto* begin = static_cast<const unsigned char*>(data);
        kept.bytes.assign(begin, begin + std::size_t(kept.count) * size);
        if (kept.type == TIFF_ASCII && kept.bytes.back() != 0)
            kept.bytes.push_back(0);
        tags.push_back(std::move(kept));
    }
    return tags;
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

void TifImp::DecodeBand(std::uint32_t band, std::int64_t firstCol, std::int64_t endCol) {
    // A strip holds every column; a row of tiles is decoded as far as the columns reach.
    const std::uint32_t blocks = m_Tiled ? (std::uint32_t(m_Width) + m_BlockWidth - 1) / m_BlockWidth : 1;
    std::uint32_t firstBlock = m_Tiled ? std::uint32_t(std::max<std::int64_t>(firstCol, 0) / m_BlockWidth) : 0;
    std::uint32_t endBlock =
        m_Tiled ? std::min(blocks, std::uint32_t((std::max<std::int64_t>(endCol, 1) - 1) / m_BlockWidth + 1)) : 1;
    const bool sameBand = band == m_BandIndex;
    if (sameBand && firstBlock >= m_BandFirstBlock && endBlock <= m_BandEndBlock)
        return;
    if (sameBand) { // the blocks between those decoded before and these too, so that they stay one range
        firstBlock = std::min(firstBlock, m_BandFirstBlock);
        endBlock = std::max(endBlock, m_BandEndBlock);
    }
    TIFF* tif = m_Tif->m_Tiff;
    const std::uint32_t firstRow = band * m_BlockHeight;
    const std::uint32_t rows = std::min<std::uint32_t>(m_BlockHeight, std::uint32_t(m_Height) - firstRow);
    const std::size_t rowBytes = RowBytes(std::uint32_t(m_Width));
    if (!sameBand) {
        m_BandIndex = std::uint32_t(-1); // until the blocks are decoded
        m_BandFirstBlock = m_BandEndBlock = 0;
        // Decoded tiles overwrite all their columns of the rows; a strip that reads short leaves zeros.
        if (m_Tiled)
            m_Band.resize(rowBytes * rows);
        else
            m_Band.assign(rowBytes * rows, 0);
        m_BandGaps.assign(blocks, false);
        m_BandHasGap = false;
    }
    // A block that the file does not hold (no offset or no bytes, as when the directory lists fewer blocks than the
    // image needs) has no pixels: its cells are undefined, never what lies at offset 0.
    auto absent = [&](std::uint32_t block, std::size_t gap) {
        if (TIFFGetStrileOffset(tif, block) != 0 && TIFFGetStrileByteCount(tif, block) != 0)
            return false;
        m_BandGaps[gap] = true;
        m_BandHasGap = true;
        return true;
    };
    t_TiffError.clear();
    if (!m_Tiled) {
        const std::uint32_t strip = TIFFComputeStrip(tif, firstRow, 0);
        if (!absent(strip, 0)) {
            tsize_t size = TIFFReadEncodedStrip(tif, strip, m_Band.data(), tsize_t(m_Band.size()));
            if (size < 0 || !t_TiffError.empty())
                throwError(mySSPrintF("strip %u cannot be read", band).c_str());
        }
    } else {
        // Tile widths are multiples of 16 pixels, so every tile starts on a whole byte of the row.
        const std::size_t tileRowBytes = RowBytes(m_BlockWidth);
        std::vector<char> tile(tileRowBytes * m_BlockHeight);
        for (std::uint32_t block = firstBlock; block != endBlock; ++block) {
            if (sameBand && block >= m_BandFirstBlock && block < m_BandEndBlock)
                continue;
            const std::uint32_t x = block * m_BlockWidth;
            const std::uint32_t index = TIFFComputeTile(tif, x, firstRow, 0, 0);
            if (absent(index, block))
                continue;
            tsize_t size = TIFFReadEncodedTile(tif, index, tile.data(), tsize_t(tile.size()));
            if (size < 0 || !t_TiffError.empty())
                throwError(mySSPrintF("the tile at row %u, column %u cannot be read", firstRow, x).c_str());
            const std::size_t start = RowBytes(x);
            const std::size_t copyBytes = std::min(tileRowBytes, rowBytes - start);
            for (std::uint32_t r = 0; r != rows; ++r)
                std::memcpy(m_Band.data() + r * rowBytes + start, tile.data() + r * tileRowBytes, copyBytes);
        }
    }
    m_BandFirstBlock = firstBlock;
    m_BandEndBlock = endBlock;
    m_BandIndex = band;
}

template <typename T, typename Fetch>
void TifImp::WalkCells(T* cells, const ViewPortInfo& viewPort, T fill, Fetch fetch) {
    const Int32 nrRows = viewPort.NrRows(), nrCols = viewPort.NrCols();
    const std::size_t rowBytes = RowBytes(std::uint32_t(m_Width));
    std::vector<std::int64_t> columns(static_cast<std::size_t>(nrCols));
    std::int64_t firstCol = m_Width, endCol = 0;
    for (Int32 c = 0; c != nrCols; ++c) {
        std::int64_t col = viewPort.RasterCol(c);
        columns[c] = col >= 0 && col < m_Width ? col : -1;
        if (columns[c] >= 0) {
            firstCol = std::min(firstCol, col);
            endCol = std::max(endCol, col + 1);
        }
    }
    // Cells that take the raster's columns one after the other, all within it, as a grid of the image's own cells
    // does, are read as a run, which vectorises.
    bool consecutive = nrCols > 0;
    for (Int32 c = 0; c != nrCols; ++c)
        consecutive &= columns[c] == columns[0] + c && columns[c] >= 0;
    for (Int32 r = 0; r != nrRows; ++r, cells += nrCols) {
        std::int64_t row = viewPort.RasterRow(r);
        if (row < 0 || row >= m_Height || firstCol >= endCol) {
            std::fill_n(cells, nrCols, fill);
            continue;
        }
        DecodeBand(std::uint32_t(row) / m_BlockHeight, firstCol, endCol);
        const char* source = m_Band.data() + (std::size_t(row) % m_BlockHeight) * rowBytes;
        if (!m_BandHasGap && consecutive)
            for (Int32 c = 0; c != nrCols; ++c)
                cells[c] = fetch(source, firstCol + c);
        else if (!m_BandHasGap)
            for (Int32 c = 0; c != nrCols; ++c)
                cells[c] = columns[c] < 0 ? fill : fetch(source, columns[c]);
        else
            for (Int32 c = 0; c != nrCols; ++c)
                cells[c] = columns[c] < 0 || IsGap(columns[c]) ? fill : fetch(source, columns[c]);
    }
}

void TifImp::ReadBitCells(UInt8* cells, std::uint32_t bits, UInt8 fill, const ViewPortInfo& viewPort) {
    if (!m_Tif)
        throwKelErrD("TifImp::ReadBitCells: no file is open");
    if (m_SamplesPerPixel != 1)
        throwSamplesError();
    if (BitsPerPixel() != bits)
        throwDepthError(bits);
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
    // The integers of a width take the narrower images that widen into it, signed or not.
    if constexpr (std::is_integral_v<T> && sizeof(T) == 1)
        if (BitsPerPixel() == 4) { // a paletted image of 16 colours: a byte per pixel
            ReadBitCells(reinterpret_cast<UInt8*>(cells), 4, UInt8(UNDEFINED_VALUE<T>()), viewPort);
            return;
        }
    if constexpr (std::is_integral_v<T> && sizeof(T) == 4)
        if (BitsPerPixel() == 24) { // RGB: red in the low byte, as colours are kept
            WalkCells(cells, viewPort, UNDEFINED_VALUE<T>(), [](const char* row, std::int64_t col) {
                const auto* p = reinterpret_cast<const std::uint8_t*>(row + 3 * col);
                return T(p[0] | (p[1] << 8) | (p[2] << 16));
            });
            return;
        }
    // The samples of a pixel make one cell only as the bytes of a colour in a 32-bit integer: the bits of several
    // bands in a cell of another type would be a value of none of them.
    if (m_SamplesPerPixel > 1 && !(std::is_integral_v<T> && sizeof(T) == 4 && m_BitsPerSample == 8))
        throwSamplesError();
    if (BitsPerPixel() != sizeof(T) * 8)
        throwDepthError(unsigned(sizeof(T) * 8));
    // A sample format that the file names is that of the cells: the bits of a signed sample in an unsigned cell of
    // the same width (or the other way round) would read as another number, -5 as 65531.
    const bool namesFormat = m_SampleFormat == TifSampleFormat::UInt || m_SampleFormat == TifSampleFormat::Int ||
                             m_SampleFormat == TifSampleFormat::Float;
    if (namesFormat && m_SamplesPerPixel == 1 && m_SampleFormat != FormatOf<T>())
        throwError("the sample format of the pixels differs from the value type");
    if (!m_Tiled || !ReadWindowFromTiles(cells, viewPort))
        WalkCells(cells, viewPort, UNDEFINED_VALUE<T>(), [](const char* row, std::int64_t col) {
            T value;
            std::memcpy(&value, row + std::size_t(col) * sizeof(T), sizeof(T));
            return value;
        });
    if (m_NoData && m_SamplesPerPixel == 1)
        MarkNoDataCells(cells, std::size_t(viewPort.NrRows()) * std::size_t(viewPort.NrCols()), *m_NoData);
}

namespace {

/// The pixels [first, end) along one axis whose centres the grid range [lower, upper) may hold: the range's edges
/// mapped onto the raster and rounded, cut to the raster's size. A mirrored axis maps its edges the other way round.
std::pair<std::int64_t, std::int64_t> CountWindow(double offset, double factor, Int32 lower, Int32 upper,
                                                  std::int64_t size) {
    const double a = std::floor(offset + factor * lower + 0.5), b = std::floor(offset + factor * upper + 0.5);
    const double first = std::min(a, b), end = std::max(a, b);
    if (!(first < double(size) && end > 0 && first < end))
        return {0, 0};
    return {std::int64_t(std::max(first, 0.0)), std::int64_t(std::min(end, double(size)))};
}

/// The grid cell, relative to the grid range, that holds the centre of pixel `pixel` along one axis; -1 when it
/// lies outside the range's `count` cells.
Int32 CountCell(std::int64_t pixel, double offset, double inverse, Int32 lower, Int32 count) {
    const double cell = std::floor((double(pixel) - (offset - 0.5)) * inverse) - double(lower);
    return cell >= 0 && cell < double(count) ? Int32(cell) : -1;
}

} // namespace

template <typename T>
bool TifImp::ReadWindowFromTiles(T* cells, const ViewPortInfo& viewPort) {
    // Only a window of consecutive rows and columns that lies wholly within the image.
    const Int32 nrRows = viewPort.NrRows(), nrCols = viewPort.NrCols();
    if (nrRows <= 0 || nrCols <= 0)
        return false;
    const std::int64_t row0 = viewPort.RasterRow(0), col0 = viewPort.RasterCol(0);
    if (row0 < 0 || col0 < 0 || row0 + nrRows > m_Height || col0 + nrCols > m_Width)
        return false;
    for (Int32 r = 0; r != nrRows; ++r)
        if (viewPort.RasterRow(r) != row0 + r)
            return false;
    for (Int32 c = 0; c != nrCols; ++c)
        if (viewPort.RasterCol(c) != col0 + c)
            return false;
    // Each tile that the window covers is decoded once and its rows go straight to the cells, without the band.
    TIFF* tif = m_Tif->m_Tiff;
    const std::size_t tileRowBytes = RowBytes(m_BlockWidth);
    std::vector<char> tile(tileRowBytes * m_BlockHeight);
    const std::int64_t rowEnd = row0 + nrRows, colEnd = col0 + nrCols;
    t_TiffError.clear();
    for (std::int64_t top = row0 - row0 % m_BlockHeight; top < rowEnd; top += m_BlockHeight) {
        const std::int64_t firstRow = std::max(top, row0), endRow = std::min<std::int64_t>(top + m_BlockHeight, rowEnd);
        for (std::int64_t left = col0 - col0 % m_BlockWidth; left < colEnd; left += m_BlockWidth) {
            const std::int64_t firstCol = std::max(left, col0),
                               endCol = std::min<std::int64_t>(left + m_BlockWidth, colEnd);
            const std::size_t count = std::size_t(endCol - firstCol);
            T* target = cells + std::size_t(firstRow - row0) * nrCols + (firstCol - col0);
            const std::uint32_t index = TIFFComputeTile(tif, std::uint32_t(left), std::uint32_t(top), 0, 0);
            // A tile that the file does not hold has no pixels: its cells are undefined.
            if (TIFFGetStrileOffset(tif, index) == 0 || TIFFGetStrileByteCount(tif, index) == 0) {
                for (std::int64_t row = firstRow; row != endRow; ++row, target += nrCols)
                    std::fill_n(target, count, UNDEFINED_VALUE<T>());
                continue;
            }
            const tsize_t size = TIFFReadEncodedTile(tif, index, tile.data(), tsize_t(tile.size()));
            if (size < 0 || !t_TiffError.empty())
                throwError(
                    mySSPrintF("the tile at row %u, column %u cannot be read", unsigned(top), unsigned(left)).c_str());
            const char* source =
                tile.data() + std::size_t(firstRow - top) * tileRowBytes + std::size_t(firstCol - left) * sizeof(T);
            for (std::int64_t row = firstRow; row != endRow; ++row, target += nrCols, source += tileRowBytes)
                std::memcpy(target, source, count * sizeof(T));
        }
    }
    return true;
}

template <typename T>
void TifImp::CountCells(T* cells, const ViewPortInfo& viewPort, CountMode mode) {
    if (!m_Tif)
        throwKelErrD("TifImp::CountCells: no file is open");
    const std::uint32_t bits = BitsPerPixel();
    if constexpr (!std::is_integral_v<T>)
        throwError("pixels are counted into integer values");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 32)
        throwErrorF("TIFF::CountData", "reading %d bits per pixel not supported", int(bits));
    const Int32 nrRows = viewPort.NrRows(), nrCols = viewPort.NrCols();
    std::fill_n(cells, viewPort.NrCells(), T(0));
    const std::size_t rowBytes = RowBytes(std::uint32_t(m_Width));
    // The colour in the pixels' own width.
    const std::uint32_t countColour = std::uint32_t(viewPort.m_CountColor);
    const std::uint32_t colour = bits == 1    ? std::uint32_t(countColour != 0)
                                 : bits <= 8  ? countColour & 0xFF
                                 : bits == 16 ? countColour & 0xFFFF
                                              : countColour;
    auto pixel = [&](const char* row, std::int64_t col) -> std::uint32_t {
        // Pixels of fewer than 8 bits: the first of a byte lies in its highest bits.
        if (bits == 1)
            return std::uint32_t(std::uint8_t(row[col / 8]) >> (7 - col % 8)) & 1;
        if (bits == 4)
            return std::uint32_t(std::uint8_t(row[col / 2]) >> (col % 2 ? 0 : 4)) & 0xF;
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
    const DPoint offset = viewPort.m_Offset, factor = viewPort.m_Factor;
    const auto [firstRow, endRow] =
        CountWindow(offset.first, factor.first, viewPort.m_GridBegin.first, viewPort.m_GridEnd.first, m_Height);
    const auto [firstCol, endCol] =
        CountWindow(offset.second, factor.second, viewPort.m_GridBegin.second, viewPort.m_GridEnd.second, m_Width);
    if (nrRows == 0 || nrCols == 0 || firstRow >= endRow || firstCol >= endCol)
        return;
    // Each pixel counts in the cell that holds its centre, whichever way the axes run.
    const double inverseRow = 1 / factor.first, inverseCol = 1 / factor.second;
    std::vector<Int32> cellCols(std::size_t(endCol - firstCol));
    for (std::int64_t col = firstCol; col != endCol; ++col)
        cellCols[std::size_t(col - firstCol)] =
            CountCell(col, offset.second, inverseCol, viewPort.m_GridBegin.second, nrCols);
    for (std::int64_t row = firstRow; row != endRow; ++row) {
        const Int32 cellRow = CountCell(row, offset.first, inverseRow, viewPort.m_GridBegin.first, nrRows);
        if (cellRow < 0)
            continue;
        DecodeBand(std::uint32_t(row) / m_BlockHeight, firstCol, endCol);
        const char* source = m_Band.data() + (std::size_t(row) % m_BlockHeight) * rowBytes;
        T* counts = cells + std::size_t(cellRow) * std::size_t(nrCols);
        for (std::int64_t col = firstCol; col != endCol; ++col) {
            const Int32 cellCol = cellCols[std::size_t(col - firstCol)];
            if (cellCol < 0 || IsGap(col) || pixel(source, col) != colour)
                continue;
            // A presence is set once; a count wraps in the width of T.
            counts[cellCol] = mode == CountMode::presence ? T(1) : T(counts[cellCol] + 1);
        }
    }
}

namespace {

/// Pixels beyond this many bytes go into a BigTIFF. LZW grows data by at most half, so an image below it stays
/// well within the 4 GiB that the offsets of a classic TIFF reach.
constexpr std::uint64_t c_ClassicTiffPixelBytes = std::uint64_t(1) << 31;
/// The size that strips of several rows keep to.
constexpr std::size_t c_StripBytes = std::size_t(1) << 16;

[[noreturn]] void throwWriteError(WeakStr fileName, const char* what) {
    std::string reason = t_TiffError;
    t_TiffError.clear();
    throwErrorF("TIFF", "%s: %s%s%s", fileName, what, reason.empty() ? "" : ": ", reason);
}

void SetImageTags(TIFF* tif, const TifWriteLayout& layout) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(layout.cols));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(layout.rows));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, std::uint32_t(0));
    TIFFSetField(tif, TIFFTAG_SOFTWARE, mySSPrintF("Tarkel %u", c_VersionMajor).c_str());
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    if (layout.samples == 4) {
        // Colours: four 8-bit samples, the fourth an alpha that the colour channels are multiplied with.
        std::uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, std::uint16_t(layout.format));
    } else if (layout.colours) {
        // A colour map holds 16-bit channels for every value that the pixels can take; what the colours leave
        // out is black.
        const std::size_t entries = std::size_t(1) << layout.bitsPerSample;
        std::vector<std::uint16_t> red(entries), green(entries), blue(entries);
        for (std::size_t i = 0; i != entries && i != layout.colours->size(); ++i) {
            const UInt32 colour = (*layout.colours)[i];
            red[i] = std::uint16_t((colour & 0xFF) * 257);
            green[i] = std::uint16_t((colour >> 8 & 0xFF) * 257);
            blue[i] = std::uint16_t((colour >> 16 & 0xFF) * 257);
        }
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, std::uint16_t(layout.format));
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    } else {
        // One sample without a colour map is marked RGB, as this system tags every image that is no palette;
        // libtiff and GDAL read it as the one band that it is.
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, std::uint16_t(layout.format));
    }
}

/// Assembles the blocks of an image being written from the tiles of a source and encodes each once: tiles of the
/// file when the layout is tiled, else strips of whole rows. Blocks go band by band (a row of file tiles, or a
/// strip), top to bottom, and within a band left to right.
class BlockWriter {
public:
    BlockWriter(TIFF* tif, const TifWriteLayout& layout, TifTileSource& source)
        : m_Tif(tif), m_Layout(layout), m_Source(source), m_Bits(std::uint32_t(layout.bitsPerSample) * layout.samples),
          m_CellBytes(m_Bits < 8 ? 1 : m_Bits / 8) {
        m_Tiled = layout.tileSize > 0;
        if (m_Tiled) {
            // Tiles are a multiple of 16 pixels wide, so each starts on a whole byte of a row.
            m_BlockWidth = layout.tileSize;
            m_BlockHeight = layout.tileSize;
        } else {
            m_BlockWidth = layout.cols;
            m_BlockHeight = layout.tileSize == TifImp::c_StripPerRow
                                ? 1
                                : std::max<Int32>(1, Int32(c_StripBytes / std::max<std::size_t>(1, PackedRowBytes())));
        }
        m_Cells.resize(std::size_t(m_BlockWidth) * m_BlockHeight * m_CellBytes);
        if (m_Bits < 8)
            m_Packed.resize(PackedRowBytes() * m_BlockHeight);
        for (std::uint32_t t = 0, n = source.NrTiles(); t != n; ++t)
            m_Rects.push_back(source.TileRect(t));
    }

    void SetBlockTags() const {
        if (m_Tiled) {
            TIFFSetField(m_Tif, TIFFTAG_TILEWIDTH, std::uint32_t(m_BlockWidth));
            TIFFSetField(m_Tif, TIFFTAG_TILELENGTH, std::uint32_t(m_BlockHeight));
        } else
            TIFFSetField(m_Tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(m_BlockHeight));
    }

    /// Writes every block; false when libtiff refused one.
    bool WriteBlocks() {
        std::vector<std::uint32_t> band;
        for (Int32 y = 0; y < m_Layout.rows; y += m_BlockHeight) {
            band.clear();
            for (std::uint32_t t = 0; t != m_Rects.size(); ++t)
                if (m_Rects[t].firstRow < y + m_BlockHeight && y < m_Rects[t].endRow)
                    band.push_back(t);
            for (Int32 x = 0; x < m_Layout.cols; x += m_BlockWidth)
                if (!WriteBlock(y, x, band))
                    return false;
        }
        return true;
    }

private:
    /// The bytes of a block's row of pixels in the file.
    std::size_t PackedRowBytes() const { return (std::size_t(m_BlockWidth) * m_Bits + 7) / 8; }

    bool WriteBlock(Int32 y, Int32 x, const std::vector<std::uint32_t>& band) {
        const TifCellRect block{y, x, std::min(y + m_BlockHeight, m_Layout.rows),
                                std::min(x + m_BlockWidth, m_Layout.cols)};
        // Most blocks lie within one tile, which overwrites every cell; only the others need their zeros.
        if (!IsWithinOneTile(block, band))
            std::fill(m_Cells.begin(), m_Cells.end(), 0);
        for (std::uint32_t t : band)
            CopyOverlap(t, block);
        const char* pixels = m_Cells.data();
        if (m_Bits < 8)
            pixels = Pack();
        if (m_Tiled)
            return TIFFWriteTile(m_Tif, const_cast<char*>(pixels), std::uint32_t(x), std::uint32_t(y), 0, 0) >= 0;
        const std::size_t bytes = std::size_t(block.endRow - y) * PackedRowBytes();
        return TIFFWriteEncodedStrip(m_Tif, TIFFComputeStrip(m_Tif, std::uint32_t(y), 0), const_cast<char*>(pixels),
                                     tmsize_t(bytes)) >= 0;
    }

    /// Whether the block is whole, within the image, and lies within one of the tiles.
    bool IsWithinOneTile(const TifCellRect& block, const std::vector<std::uint32_t>& band) const {
        if (block.endRow - block.firstRow != m_BlockHeight || block.endCol - block.firstCol != m_BlockWidth)
            return false;
        return std::any_of(band.begin(), band.end(), [&](std::uint32_t t) {
            const TifCellRect& tile = m_Rects[t];
            return tile.firstRow <= block.firstRow && tile.firstCol <= block.firstCol && block.endRow <= tile.endRow &&
                   block.endCol <= tile.endCol;
        });
    }

    /// Copies the cells of tile t that lie within the block to their place in it.
    void CopyOverlap(std::uint32_t t, const TifCellRect& block) {
        const TifCellRect& tile = m_Rects[t];
        const Int32 row0 = std::max(tile.firstRow, block.firstRow), row1 = std::min(tile.endRow, block.endRow);
        const Int32 col0 = std::max(tile.firstCol, block.firstCol), col1 = std::min(tile.endCol, block.endCol);
        if (row0 >= row1 || col0 >= col1)
            return;
        const char* cells = m_Source.TileCells(t);
        const std::size_t tileCols = std::size_t(tile.endCol - tile.firstCol);
        const std::size_t runBytes = std::size_t(col1 - col0) * m_CellBytes;
        for (Int32 r = row0; r != row1; ++r) {
            const std::size_t from = (std::size_t(r - tile.firstRow) * tileCols + std::size_t(col0 - tile.firstCol));
            const std::size_t to =
                std::size_t(r - block.firstRow) * std::size_t(m_BlockWidth) + std::size_t(col0 - block.firstCol);
            std::memcpy(m_Cells.data() + to * m_CellBytes, cells + from * m_CellBytes, runBytes);
        }
    }

    /// Packs the block's cells of 1, 2 or 4 bits, the first pixel of a byte in its highest bits; each row starts
    /// on a new byte.
    const char* Pack() {
        const std::uint32_t perByte = 8 / m_Bits, mask = (1u << m_Bits) - 1;
        const std::size_t rowBytes = PackedRowBytes();
        std::fill(m_Packed.begin(), m_Packed.end(), 0);
        for (Int32 r = 0; r != m_BlockHeight; ++r) {
            char* row = m_Packed.data() + std::size_t(r) * rowBytes;
            const char* cells = m_Cells.data() + std::size_t(r) * std::size_t(m_BlockWidth);
            for (Int32 c = 0; c != m_BlockWidth; ++c)
                row[c / perByte] =
                    char(std::uint8_t(row[c / perByte]) |
                         ((std::uint8_t(cells[c]) & mask) << (8 - m_Bits * (std::uint32_t(c) % perByte + 1))));
        }
        return m_Packed.data();
    }

    TIFF* m_Tif;
    const TifWriteLayout& m_Layout;
    TifTileSource& m_Source;
    const std::uint32_t m_Bits;
    const std::size_t m_CellBytes;
    bool m_Tiled = false;
    Int32 m_BlockWidth = 0, m_BlockHeight = 0;
    std::vector<TifCellRect> m_Rects;
    std::vector<char> m_Cells;  ///< the block being assembled, m_CellBytes per cell
    std::vector<char> m_Packed; ///< the block as pixels of fewer than 8 bits
};

/// A grid that lies whole in one buffer, row by row: a source of one tile.
class WholeGridSource final : public TifTileSource {
public:
    WholeGridSource(const void* cells, Int32 rows, Int32 cols)
        : m_Cells(static_cast<const char*>(cells)), m_Rows(rows), m_Cols(cols) {}
    std::uint32_t NrTiles() const override { return 1; }
    TifCellRect TileRect(std::uint32_t) const override { return {0, 0, m_Rows, m_Cols}; }
    const char* TileCells(std::uint32_t) override { return m_Cells; }

private:
    const char* m_Cells;
    Int32 m_Rows, m_Cols;
};

} // namespace

void TifImp::WriteTiles(WeakStr fileName, SafeFileWriterArray* writers, const TifWriteLayout& layout,
                        TifTileSource& source) {
    FileOut out(fileName, writers);
    SharedStr part = out.HandOver();
    const std::uint32_t bits = std::uint32_t(layout.bitsPerSample) * layout.samples;
    const std::uint64_t bytes = std::uint64_t(layout.rows) * ((std::uint64_t(layout.cols) * bits + 7) / 8);
    t_TiffError.clear();
    Handle handle;
    handle.m_Tiff = OpenTiff(part.c_str(), bytes > c_ClassicTiffPixelBytes ? "w8" : "w");
    TIFF* tif = handle.m_Tiff;
    if (!tif)
        throwWriteError(fileName, "cannot be created");
    SetImageTags(tif, layout);
    if (layout.geoTags)
        SetGeoTags(tif, *layout.geoTags);
    if (!layout.noData.empty())
        SetNoDataTag(tif, layout.noData);
    BlockWriter blocks(tif, layout, source);
    blocks.SetBlockTags();
    if (!blocks.WriteBlocks())
        throwWriteError(fileName, layout.tileSize > 0 ? "a tile cannot be written" : "a strip cannot be written");
    if (!t_TiffError.empty())
        throwWriteError(fileName, "cannot be written");
    handle.m_Tiff = nullptr;
    TIFFClose(tif);
    if (!t_TiffError.empty())
        throwWriteError(fileName, "cannot be closed");
    out.CommitHandedOver();
}

template <typename T>
TifWriteLayout TifImp::LayoutOf(Int32 rows, Int32 cols, Int32 tileSize) {
    if constexpr (std::is_same_v<T, UInt32>)
        return TifWriteLayout{rows, cols, 8, 4, TifSampleFormat::UInt, tileSize};
    else {
        TifWriteLayout layout{rows, cols, std::uint16_t(sizeof(T) * 8), 1, FormatOf<T>(), tileSize};
        // Undefined cells are written as the type's undefined value; without the tag other programs take it for
        // a value, -9999 for instance.
        layout.noData = mySSPrintF("%.17g", double(UNDEFINED_VALUE<T>())).c_str();
        return layout;
    }
}

template <typename T>
void TifImp::WriteCells(WeakStr fileName, SafeFileWriterArray* writers, const T* cells, Int32 rows, Int32 cols,
                        Int32 tileSize) {
    WholeGridSource source(cells, rows, cols);
    WriteTiles(fileName, writers, LayoutOf<T>(rows, cols, tileSize), source);
}

void TifImp::WritePalettedCells(WeakStr fileName, SafeFileWriterArray* writers, const UInt8* cells, Int32 rows,
                                Int32 cols, Int32 tileSize, const std::vector<UInt32>& colours) {
    WholeGridSource source(cells, rows, cols);
    TifWriteLayout layout = LayoutOf<UInt8>(rows, cols, tileSize);
    layout.colours = &colours;
    WriteTiles(fileName, writers, layout, source);
}

void TifImp::WriteBitCells(WeakStr fileName, SafeFileWriterArray* writers, const UInt8* cells, std::uint32_t bits,
                           Int32 rows, Int32 cols, Int32 tileSize, const std::vector<UInt32>* colours) {
    if (bits != 1 && bits != 2 && bits != 4)
        throwErrorF("TIFF", "%s: pixels of %u bits cannot be written", fileName, bits);
    WholeGridSource source(cells, rows, cols);
    WriteTiles(fileName, writers,
               TifWriteLayout{rows, cols, std::uint16_t(bits), 1, TifSampleFormat::UInt, tileSize, colours}, source);
}

// NOLINTBEGIN(bugprone-macro-parentheses): a type in parentheses is no type here
#define KEL_TIF_CELLS(T)                                                                                               \
    template void TifImp::ReadCells<T>(T*, const ViewPortInfo&);                                                       \
    template void TifImp::WriteCells<T>(WeakStr, SafeFileWriterArray*, const T*, Int32, Int32, Int32);                 \
    template TifWriteLayout TifImp::LayoutOf<T>(Int32, Int32, Int32);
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
template void TifImp::CountCells<UInt8>(UInt8*, const ViewPortInfo&, CountMode);
template void TifImp::CountCells<UInt16>(UInt16*, const ViewPortInfo&, CountMode);
template void TifImp::CountCells<UInt32>(UInt32*, const ViewPortInfo&, CountMode);

} // namespace kel
