#include "formats/bmp/BmpImp.h"

#include "core/errors/KelException.h"
#include "core/text/Format.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace kel {

namespace {

constexpr std::uint32_t c_FileHeader = 14;
/// The sizes of the kinds of information header that are read: the old core one, the common one, and the one
/// that adds colour spaces to the common one.
constexpr std::uint32_t c_CoreHeader = 12, c_InfoHeader = 40, c_ColourSpaceHeader = 108;
enum : std::uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2 };

std::uint32_t U32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
std::int32_t I32(const char* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
std::uint16_t U16(const char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Put32(std::string& out, std::uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), 4);
}
void Put16(std::string& out, std::uint16_t v) {
    out.append(reinterpret_cast<const char*>(&v), 2);
}

/// Bytes of one stored row: whole 32-bit words, computed in 64 bits.
std::uint64_t RowBytes(std::uint64_t width, std::uint32_t bits) {
    return ((width * bits + 31) / 32) * 4;
}

} // namespace

bool BmpImp::Open(WeakStr fileName, SafeFileWriterArray* writers) {
    if (!m_File.Open(fileName, writers))
        return false;
    const PaletteLayout palette = ReadHeaders();
    if (m_Bits <= 8)
        ReadPalette(palette);
    CheckPixelExtent();
    return true;
}

BmpImp::PaletteLayout BmpImp::ReadHeaders() {
    const char* h = m_File.begin();
    if (m_File.size() < c_FileHeader + c_CoreHeader || h[0] != 'B' || h[1] != 'M')
        m_File.throwError("this is no bitmap");
    const std::uint32_t infoSize = U32(h + 14);
    // The core header, the common one and the one with colour spaces, which is read by its common part.
    if (infoSize != c_CoreHeader && infoSize != c_InfoHeader && infoSize != c_ColourSpaceHeader)
        m_File.throwError(mySSPrintF("Unknown header size %u", infoSize).c_str());
    if (c_FileHeader + std::uint64_t(infoSize) > m_File.size())
        m_File.throwError("the bitmap header leaves the file");
    const char* info = h + c_FileHeader;
    PaletteLayout palette{c_FileHeader + std::uint64_t(infoSize), 0, 4};
    std::int64_t height;
    if (infoSize == c_CoreHeader) {
        // The old core header: 16-bit sizes, palette entries of three bytes.
        m_Width = U16(info + 4);
        height = U16(info + 6);
        m_Bits = U16(info + 10);
        palette.entryBytes = 3;
    } else {
        m_Width = I32(info + 4);
        height = I32(info + 8);
        m_Bits = U16(info + 14);
        m_Compression = U32(info + 16);
        palette.colours = U32(info + 32);
        m_Important = U32(info + 36);
    }
    m_TopDown = height < 0;
    if (height < 0)
        height = -height;
    if (m_Width <= 0 || height <= 0 || height > std::numeric_limits<Int32>::max())
        m_File.throwError("the bitmap size is out of range");
    m_Height = Int32(height);
    if (m_Bits != 1 && m_Bits != 4 && m_Bits != 8 && m_Bits != 24)
        m_File.throwError(mySSPrintF("bitmaps of %d bits per pixel are not supported", int(m_Bits)).c_str());
    if (m_Compression != BI_RGB && !(m_Compression == BI_RLE8 && m_Bits == 8) &&
        !(m_Compression == BI_RLE4 && m_Bits == 4))
        m_File.throwError("the bitmap's compression is not supported");
    // No count of colours: as many as the pixels address (none for true colour, whose 2^24 leaves 16 bits).
    if (palette.colours == 0)
        palette.colours = std::uint16_t(1u << m_Bits);
    // The pixels follow the colour table, whose count the layout keeps to 16 bits; the offset that the file
    // header gives is not read, since writers disagree on what it counts.
    m_PixelOffset = std::uint32_t(palette.at + std::uint64_t(std::uint16_t(palette.colours)) * palette.entryBytes);
    return palette;
}

void BmpImp::ReadPalette(PaletteLayout palette) {
    const std::uint32_t most = 1u << m_Bits;
    std::uint32_t colours = std::min(palette.colours, most);
    const std::uint64_t available = m_File.size() > palette.at ? (m_File.size() - palette.at) / palette.entryBytes : 0;
    colours = std::uint32_t(std::min<std::uint64_t>(colours, available));
    m_Palette.resize(colours);
    for (std::uint32_t i = 0; i != colours; ++i) {
        const auto* e =
            reinterpret_cast<const unsigned char*>(m_File.begin() + palette.at + std::uint64_t(i) * palette.entryBytes);
        m_Palette[i] = UInt32(e[2]) | UInt32(e[1]) << 8 | UInt32(e[0]) << 16;
    }
    if (m_Important == 0 || m_Important > colours)
        m_Important = colours;
}

void BmpImp::CheckPixelExtent() const {
    if (m_PixelOffset > m_File.size())
        m_File.throwError("the pixels start beyond the end of the file");
    // Coded pixels expand at most a few hundred times; a larger image cannot come from this file.
    constexpr std::uint64_t smallImage = std::uint64_t(1) << 20, pixelsPerCodedByte = 1024;
    if (m_Compression != BI_RGB &&
        std::uint64_t(m_Width) * std::uint64_t(m_Height) >
            std::max<std::uint64_t>(smallImage, (m_File.size() - m_PixelOffset) * pixelsPerCodedByte))
        m_File.throwError("the bitmap is far larger than its coded pixels can fill");
    if (m_Compression == BI_RGB && m_PixelOffset + RowBytes(m_Width, m_Bits) * std::uint64_t(m_Height) > m_File.size())
        m_File.throwError("the file is too short for its pixels");
}

void BmpImp::throwPastWidth() const {
    m_File.throwError("a run of coded pixels reaches past the width of the bitmap");
}

void BmpImp::DecodeRle(std::vector<UInt8>& pixels) const {
    const auto* p = reinterpret_cast<const unsigned char*>(m_File.begin() + m_PixelOffset);
    const auto* end = reinterpret_cast<const unsigned char*>(m_File.end());
    // Rows are counted from the bottom unless the image is stored top down.
    std::int64_t x = 0, y = 0;
    auto put = [&](UInt8 value) {
        if (x < m_Width && y < m_Height) {
            std::int64_t row = m_TopDown ? y : m_Height - 1 - y;
            pixels[std::size_t(row) * m_Width + std::size_t(x)] = value;
        }
        ++x;
    };
    const bool four = m_Compression == BI_RLE4;
    while (p + 2 <= end) {
        unsigned count = p[0], value = p[1];
        p += 2;
        if (count) {
            if (x + count > m_Width)
                throwPastWidth();
            for (unsigned i = 0; i != count; ++i)
                put(four ? UInt8(i % 2 ? value & 0x0F : value >> 4) : UInt8(value));
            continue;
        }
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1)
            return;
        else if (value == 2) {
            if (p + 2 > end)
                break;
            x += p[0];
            y += p[1];
            p += 2;
        } else {
            std::size_t bytes = four ? (value + 1) / 2 : value;
            if (p + bytes > end)
                break;
            if (x + value > m_Width)
                throwPastWidth();
            for (unsigned i = 0; i != value; ++i)
                put(four ? UInt8(i % 2 ? p[i / 2] & 0x0F : p[i / 2] >> 4) : UInt8(p[i]));
            p += (bytes + 1) & ~std::size_t(1);
        }
    }
    m_File.throwError("the coded pixels end before the end-of-bitmap mark");
}

void BmpImp::ReadPixels(std::vector<UInt8>& pixels) const {
    if (m_Bits == 24)
        m_File.throwError("a true-colour bitmap cannot be read as a grid of palette indices");
    pixels.assign(std::size_t(m_Width) * std::size_t(m_Height), 0);
    if (m_Compression != BI_RGB) {
        DecodeRle(pixels);
        return;
    }
    const std::uint64_t rowBytes = RowBytes(m_Width, m_Bits);
    const unsigned perByte = 8 / m_Bits, mask = (1u << m_Bits) - 1;
    for (Int32 r = 0; r != m_Height; ++r) {
        Int32 stored = m_TopDown ? r : m_Height - 1 - r;
        const auto* src = reinterpret_cast<const unsigned char*>(m_File.begin() + m_PixelOffset + stored * rowBytes);
        UInt8* out = pixels.data() + std::size_t(r) * m_Width;
        if (m_Bits == 8) {
            std::memcpy(out, src, std::size_t(m_Width));
            continue;
        }
        for (Int32 c = 0; c != m_Width; ++c) {
            unsigned shift = 8 - m_Bits * (1 + c % perByte);
            out[c] = UInt8((src[c / perByte] >> shift) & mask);
        }
    }
}

void BmpImp::Write(WeakStr fileName, SafeFileWriterArray* writers, const UInt8* pixels, Int32 rows, Int32 cols,
                   const std::vector<UInt32>& palette, std::uint32_t important, bool rle) {
    std::vector<UInt32> colours = palette;
    if (colours.empty())
        for (UInt32 i = 0; i != 256; ++i)
            colours.push_back(i | i << 8 | i << 16);
    colours.resize(256, 0);
    std::string body;
    const std::uint64_t rowBytes = RowBytes(cols, 8);
    for (Int32 r = rows; r-- > 0;) {
        const UInt8* row = pixels + std::size_t(r) * cols;
        if (!rle) {
            body.append(reinterpret_cast<const char*>(row), std::size_t(cols));
            body.append(std::size_t(rowBytes - cols), '\0');
            continue;
        }
        // Runs of equal values, at most 255 each, then the end-of-line mark.
        for (Int32 c = 0; c < cols;) {
            Int32 run = 1;
            while (c + run < cols && run < 255 && row[c + run] == row[c])
                ++run;
            body += char(run);
            body += char(row[c]);
            c += run;
        }
        body += '\0';
        body += '\0';
    }
    if (rle) {
        body += '\0';
        body += '\1';
    }
    const std::uint32_t offset = c_FileHeader + 40 + 4 * 256;
    if (std::uint64_t(offset) + body.size() > 0xFFFFFFFFu)
        throwErrorF("BMP", "%s: the image exceeds the 4 GB that a bitmap can hold", fileName);
    std::string head = "BM";
    Put32(head, std::uint32_t(offset + body.size()));
    Put32(head, 0);
    Put32(head, offset);
    Put32(head, 40);
    Put32(head, std::uint32_t(cols));
    Put32(head, std::uint32_t(rows));
    Put16(head, 1);
    Put16(head, 8);
    Put32(head, rle ? BI_RLE8 : BI_RGB);
    Put32(head, std::uint32_t(body.size()));
    Put32(head, 0); // pixels per metre: no resolution is given
    Put32(head, 0);
    Put32(head, 256);
    Put32(head, std::min<std::uint32_t>(important, 256));
    for (UInt32 c : colours) {
        head += char((c >> 16) & 0xFF);
        head += char((c >> 8) & 0xFF);
        head += char(c & 0xFF);
        head += char(c >> 24);
    }
    FileOut out(fileName, writers);
    out.Write(head);
    out.Write(body);
    out.Commit();
}

} // namespace kel
