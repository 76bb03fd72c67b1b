/*
 * Reads and writes Windows bitmaps along two paths of one class. The row path works through
 * m_Handle: setters shape m_Info, the first row access freezes the layout in FixLayout, and Close
 * writes the headers and colour table last. The whole-image path reads through m_File: Open checks
 * headers, palette and pixel extent, after which ReadPixels unpacks one byte per pixel, and Write
 * builds a complete 8-bit file in memory. Both readers keep their findings in m_Info and
 * m_PixelOffset, so one object should serve one path at a time. The row path numbers rows as
 * stored, the other puts the top row first.
 */
#include "formats/bmp/BmpImp.h"

#include "core/errors/KelException.h"
#include "core/platform/FileSystem.h"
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
// Compression codes of the information header. ReadHeaders takes BI_RLE8 only with 8 bits per
// pixel and BI_RLE4 only with 4.
enum : std::uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2 };

// Copied out rather than read through a cast pointer, because fields such as the pixel offset at
// byte 10 are not aligned. The bytes keep the machine's own order, which matches the file on a
// little-endian machine; the same holds for the helpers below.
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
    // Rounds up to whole words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 gives 3 words, so
    // 12 bytes, the last 3 of them padding.
    return ((width * bits + 31) / 32) * 4;
}

} // namespace

namespace {

constexpr UInt16 c_Magic = 0x4D42; // "BM"
// FixLayout keeps the row size in 16 bits; RowsFit makes the row methods refuse anything longer.
constexpr UInt32 c_MaxRowSize = 0xFFFF;
constexpr UInt32 c_MaxRun = 255;
// What the second byte means when the count before it is 0. From 3 on it is a number of literal
// pixels, so a literal run of one or two pixels cannot be expressed.
enum : UInt8 { c_EndOfLine = 0, c_EndOfBitmap = 1, c_Delta = 2 };

// Packed field by field because the size at offset 2 is not aligned: a plain struct would get
// padding after the magic. Bytes 6 to 9 are reserved and stay zero through the initialiser.
std::array<char, c_FileHeader> PackFileHeader(UInt32 fileSize, UInt32 pixelOffset) {
    std::array<char, c_FileHeader> bytes{};
    std::memcpy(bytes.data(), &c_Magic, 2);
    std::memcpy(bytes.data() + 2, &fileSize, 4);
    std::memcpy(bytes.data() + 10, &pixelOffset, 4);
    return bytes;
}

/// The old core header: its size, 16-bit width and height, planes and bits per pixel. False when the width or the
/// height does not fit in 16 bits.
bool PackCoreHeader(Int32 width, Int32 height, UInt16 planes, UInt16 bits, std::array<char, c_CoreHeader>& bytes) {
    // Tested before the casts to UInt16, which would wrap: a width of 65536 would be written as 0.
    constexpr Int32 largest = std::numeric_limits<UInt16>::max();
    if (width < 0 || width > largest || height < 0 || height > largest)
        return false;
    const UInt16 fields[] = {UInt16(width), UInt16(height), planes, bits};
    std::memcpy(bytes.data(), &c_CoreHeader, 4);
    std::memcpy(bytes.data() + 4, fields, sizeof fields);
    return true;
}

} // namespace

/// Reads RLE8 codes from a file offset on through a buffer that is refilled as the codes are taken.
class BmpImp::CodeReader {
public:
    CodeReader(BmpImp& image, UInt32 offset, std::size_t capacity)
        : m_Image(image), m_FileOffset(offset), m_Buffer(std::max<std::size_t>(capacity, 25)) {}

    /// Makes `bytes` unread bytes available; false when the file ends before.
    bool Need(std::size_t bytes) {
        if (m_End - m_Begin >= bytes)
            return true;
        std::memmove(m_Buffer.data(), m_Buffer.data() + m_Begin, m_End - m_Begin);
        m_End -= m_Begin;
        m_Begin = 0;
        if (m_Buffer.size() < bytes)
            m_Buffer.resize(bytes);
        std::FILE* file = m_Image.m_Handle.GetFP();
        if (std::fseek(file, long(m_FileOffset + m_End), SEEK_SET) != 0)
            return false;
        m_End += std::fread(m_Buffer.data() + m_End, 1, m_Buffer.size() - m_End, file);
        return m_End - m_Begin >= bytes;
    }
    // Checks nothing, so Need must have granted the same number of bytes first. The pointer leads
    // into the buffer and holds until the next Need, which may move or reallocate it.
    const UInt8* Take(std::size_t bytes) {
        const UInt8* at = m_Buffer.data() + m_Begin;
        m_Begin += bytes;
        return at;
    }
    /// The file offset of the first code not yet taken.
    UInt32 Offset() const { return UInt32(m_FileOffset + m_Begin); }

private:
    BmpImp& m_Image;
    std::uint64_t m_FileOffset; ///< of the first byte of the buffer
    std::vector<UInt8> m_Buffer;
    std::size_t m_Begin = 0, m_End = 0;
};

// Closing here still writes the headers and colour table of a file open for writing. Errors end
// here, so a caller who must know whether the file is complete calls Close itself.
BmpImp::~BmpImp() {
    try {
        Close();
    } catch (...) {
        // The error text is kept as the last error; a destructor cannot pass it on.
    }
}

// The state is reset before the throw, so that a later Close, the destructor's too, finds nothing
// open and does not try to write headers. Callers rely on the throw to leave them.
void BmpImp::Fail(const char* operation, const char* message) {
    m_Handle.CloseFH();
    m_IsOpen = false;
    m_LayoutFixed = false;
    m_RowOffsets.clear();
    m_RowBuffer.clear();
    throwErrorF("Bitmap", "%s: %s", operation, message);
}

// Seeks before each transfer, so no caller depends on the stream position. C also demands a
// positioning call between a write and a read on one stream, which this and WriteAt supply. A
// short read is a failure, though data may already be partly filled.
bool BmpImp::ReadAt(std::uint64_t offset, void* data, std::size_t bytes) {
    // An empty run has no buffer to pass: only the position is checked.
    std::FILE* file = m_Handle.GetFP();
    if (!file || std::fseek(file, long(offset), SEEK_SET) != 0)
        return false;
    return bytes == 0 || std::fread(data, 1, bytes, file) == bytes;
}

bool BmpImp::WriteAt(std::uint64_t offset, const void* data, std::size_t bytes) {
    std::FILE* file = m_Handle.GetFP();
    if (!file || std::fseek(file, long(offset), SEEK_SET) != 0)
        return false;
    return bytes == 0 || std::fwrite(data, 1, bytes, file) == bytes;
}

bool BmpImp::Open(WeakStr fileName, BmpFileMode mode) {
    Close();
    // Taken before the file is opened, since creating it would make the test true.
    m_Existed = IsFileOrDirAccessible(fileName);
    if (mode != BMP_READ)
        GetWritePermission(fileName);
    else if (!m_Existed)
        return false;
    if (mode == BMP_READ)
        m_Handle.OpenFH(fileName, nullptr, FCM_ReadOnly, false);
    else if (m_Existed)
        m_Handle.OpenFH(fileName, nullptr, FCM_OpenExisting, false);
    else if (m_Handle.OpenFH(fileName, nullptr, FCM_CreateAlways, false)) {
        // Made empty, then opened again to be read as well as written.
        m_Handle.CloseFH();
        m_Handle.OpenFH(fileName, nullptr, FCM_OpenExisting, false);
    }
    if (!m_Handle.IsOpen())
        return false;
    m_BmpFileMode = mode;
    // The headers of an existing file replace whatever the setters put in m_Info before; a new
    // file starts from those settings.
    if (m_Existed)
        ReadFileHeaders();
    else {
        m_FourByteEntries = true;
        m_FileHeader = {};
        m_HeaderBytes = c_FileHeader + m_Info.size;
    }
    m_RowOffsets.clear();
    m_ColorTable.resize(GetColorTableSize(), ColorEntry{});
    m_IsOpen = true;
    m_NextRow = 0;
    m_CurrentOffset = 0;
    if (m_Existed) {
        // Four-byte entries match ColorEntry and are read in one piece; three-byte ones must be
        // spread out one by one. Both end up blue first, so red goes to place 2.
        if (m_FourByteEntries)
            ReadAt(m_HeaderBytes, m_ColorTable.data(), m_ColorTable.size() * sizeof(ColorEntry));
        else
            for (UInt16 i = 0; i != m_ColorTable.size(); ++i) {
                ColorEntry& entry = m_ColorTable[i];
                GetColorFromFile(i, entry[2], entry[1], entry[0]);
            }
    }
    return true;
}

void BmpImp::ReadFileHeaders() {
    // The four bytes after the file header give the size of the information header, and that size
    // tells its kind.
    char head[c_FileHeader + 4];
    if (!ReadAt(0, head, sizeof head) || U16(head) != c_Magic)
        Fail("Open", "Cannot read header");
    m_FileHeader = {U32(head + 2), U32(head + 10)};
    const UInt32 headerSize = U32(head + c_FileHeader);
    if (headerSize == c_CoreHeader) {
        m_FourByteEntries = false;
        char core[c_CoreHeader];
        if (!ReadAt(c_FileHeader, core, sizeof core))
            Fail("Open", "Cannot read BITMAPCOREHEADER");
        // Fields that the core header lacks are cleared or computed here, so the row methods need
        // not know which header the file had. Only m_FourByteEntries remembers it, for the colour
        // table and for Close.
        m_Info = {};
        m_Info.width = U16(core + 4);
        m_Info.height = U16(core + 6);
        m_Info.planes = U16(core + 8);
        m_Info.bitCount = U16(core + 10);
        m_Info.sizeImage = UInt32(RowBytes(UInt32(m_Info.width), m_Info.bitCount) * UInt32(m_Info.height));
        m_Info.clrUsed = m_Info.clrImportant = GetMaxSizeColorTable();
        m_HeaderBytes = c_FileHeader + c_CoreHeader;
    } else if (headerSize == c_InfoHeader || headerSize == c_ColourSpaceHeader) {
        m_FourByteEntries = true;
        // Reads as much as m_Info holds. What a longer header adds is passed over, but
        // m_HeaderBytes below counts its full length, because the colour table starts after it.
        if (!ReadAt(c_FileHeader, &m_Info, sizeof m_Info))
            Fail("Open", "Cannot read BITMAPINFOHEADER");
        // A count of 0 stands for the largest table of the depth: 256 entries for 8 bits. For 24
        // bits it stays 0.
        if (m_Info.clrUsed == 0)
            m_Info.clrUsed = m_Info.clrImportant = GetMaxSizeColorTable();
        m_HeaderBytes = c_FileHeader + headerSize;
    } else
        Fail("Open", "Unknown header size");
    // RLE4 is refused on this path, whose DecodeRow takes one byte per pixel; DecodeRle of the
    // other path reads it.
    if (m_Info.compression != BMP_UNCOMPRESSED && m_Info.compression != BMP_RLE8)
        Fail("Open", "Unsupported compression type");
}

// The headers come last because the length of coded rows is known only once they are written.
// BMP_WRITE writes headers and colour table, BMP_PALETTE the table alone, and a file opened for
// reading is just closed. A second call finds nothing open and returns true.
bool BmpImp::Close() {
    if (!m_IsOpen)
        return true;
    if (m_BmpFileMode == BMP_WRITE) {
        // A file to which no row was written has no layout yet.
        FixLayout();
        UInt32 fileSize = m_PixelOffset + UInt32(m_Info.height) * m_RowSize;
        if (m_Info.compression == BMP_RLE8) {
            // Every row should have been written; where some are missing, the file ends after the last one.
            fileSize = RowOffset(UInt32(m_Info.height));
            // An offset of 0 means that the end of the last row was not recorded. The pixel offset
            // is the lower bound, so that an image without rows still covers its headers and
            // table.
            if (fileSize == 0)
                fileSize = std::max(m_CurrentOffset, m_PixelOffset);
        }
        m_FileHeader = {fileSize, m_PixelOffset};
        m_Info.sizeImage = fileSize - m_PixelOffset;
        // A file read with the old core header keeps it: the common header is longer and would run into its
        // colour table, which stays where the core header puts it.
        std::array<char, c_CoreHeader> core;
        if (!m_FourByteEntries && !PackCoreHeader(m_Info.width, m_Info.height, m_Info.planes, m_Info.bitCount, core))
            Fail("Close", "Cannot write BitmapInfoHeader");
        const auto fileHeader = PackFileHeader(fileSize, m_PixelOffset);
        if (!WriteAt(0, fileHeader.data(), fileHeader.size()))
            Fail("Close", "Cannot write BitmapFileHeader");
        const bool written = m_FourByteEntries ? WriteAt(c_FileHeader, &m_Info, sizeof m_Info)
                                               : WriteAt(c_FileHeader, core.data(), core.size());
        if (!written)
            Fail("Close", "Cannot write BitmapInfoHeader");
    }
    if (m_BmpFileMode == BMP_WRITE || m_BmpFileMode == BMP_PALETTE) {
        bool written = true;
        if (m_FourByteEntries)
            written = WriteAt(m_HeaderBytes, m_ColorTable.data(), m_ColorTable.size() * sizeof(ColorEntry));
        else
            // A file with three-byte entries keeps them: four-byte ones would run into its pixels.
            for (std::size_t i = 0; written && i != m_ColorTable.size(); ++i)
                written = WriteAt(m_HeaderBytes + i * 3, m_ColorTable[i].data(), 3);
        if (!written)
            Fail("Close", "Cannot write RgbQuads");
    }
    m_RowOffsets.clear();
    m_RowBuffer.clear();
    m_IsOpen = false;
    m_LayoutFixed = false;
    return m_Handle.CloseFH();
}

// Computes once per open file where the pixels start and how long a row is; the row methods and
// Close call it before they use either. With a 40-byte header and 256 four-byte entries the pixels
// start at 14 + 40 + 1024 = 1078. Colour model changes are refused from then on, as a table of
// another length would move the pixels.
void BmpImp::FixLayout() {
    // Only an open file freezes its layout; Close releases it.
    if (m_LayoutFixed || !m_IsOpen)
        return;
    m_PixelOffset = m_HeaderBytes + UInt32(GetColorTableSize()) * (m_FourByteEntries ? 4 : 3);
    const std::uint64_t rowSize = RowBytes(UInt32(m_Info.width), m_Info.bitCount);
    m_RowSize = UInt16(rowSize <= c_MaxRowSize ? rowSize : 0);
    m_LayoutFixed = true;
    // The anchor of all coded rows: EncodeRow places the first row here, and GetCodedRow's search
    // for a known offset ends here at the latest.
    if (m_Info.compression == BMP_RLE8)
        SetRowOffset(0, m_PixelOffset);
}

// Must hold before m_RowSize is used for a position, since FixLayout sets that to 0 for longer
// rows. At 24 bits the widest row that fits has 21844 pixels, 65532 bytes; one pixel more rounds
// up to 65536.
bool BmpImp::RowsFit() const {
    return RowBytes(UInt32(m_Info.width), m_Info.bitCount) <= c_MaxRowSize;
}

// Rows jumped over get 0, which can stand for unknown because the file header lies there and no
// row does.
void BmpImp::SetRowOffset(UInt32 row, UInt32 offset) {
    if (row >= m_RowOffsets.size())
        m_RowOffsets.resize(std::size_t(row) + 1, 0);
    m_RowOffsets[row] = offset;
}

// A compression beyond BMP_RLE4 leaves format as the caller set it; the answer is true either way.
bool BmpImp::GetSubFormat(BmpFormat& format) const {
    if (m_Info.compression <= BMP_RLE4)
        format = BmpFormat(m_Info.compression);
    return true;
}

// Refused while a file is open, because its compression decides how rows are placed. A request for
// RLE4 selects RLE8, the coding that EncodeRow writes.
bool BmpImp::SetSubFormat(BmpFormat format) {
    if (m_IsOpen)
        return false;
    if (format == BMP_UNCOMPRESSED)
        m_Info.compression = BMP_UNCOMPRESSED;
    else if (format == BMP_RLE8 || format == BMP_RLE4)
        m_Info.compression = BMP_RLE8;
    return true;
}

// To be set before the first row is read or written: FixLayout computes the row size once and does
// not follow a later change.
bool BmpImp::SetWidth(UInt32 width) {
    m_Info.width = Int32(width);
    return true;
}

// Has to be final before the last row is written, because EncodeRow compares with it to choose
// between the end-of-line and the end-of-bitmap mark.
bool BmpImp::SetHeight(UInt32 height) {
    m_Info.height = Int32(height);
    return true;
}

// The colours that a pixel can address: 2 for 1 bit, 16 for 4, 256 for 8. For 16 bits the 65536
// does not fit the result and becomes 0, the same as for true colour.
UInt16 BmpImp::GetMaxSizeColorTable() const {
    return m_Info.bitCount >= 1 && m_Info.bitCount <= 16 ? UInt16(1u << m_Info.bitCount) : 0;
}

// Returns when the change is allowed: with no file open, or with one open for writing whose layout
// is not fixed yet. Otherwise Fail closes the file and throws, so a refused change also ends
// access to it.
bool BmpImp::RefuseColorModelChange(const char* operation) {
    if (m_IsOpen && (m_BmpFileMode != BMP_WRITE || m_LayoutFixed))
        Fail(operation, "m_BmpFileMode != BMP_WRITE OR Row Data was already written");
    return false;
}

bool BmpImp::SetTrueColorImage() {
    // Asking for what already holds is no change, so it raises no error even on a file open for
    // reading.
    if (m_Info.bitCount == 24 && m_Info.clrUsed == 0)
        return true;
    RefuseColorModelChange("SetTrueColorImage");
    m_Info.bitCount = 24;
    m_Info.clrUsed = m_Info.clrImportant = 0;
    m_ColorTable.clear();
    return true;
}

bool BmpImp::SetFalseColorImage(UInt16 colours) {
    if (colours == m_Info.clrUsed)
        return true;
    RefuseColorModelChange("SetFalseColorImage");
    m_Info.clrUsed = colours;
    m_Info.clrImportant = std::min<UInt32>(m_Info.clrImportant, colours);
    // Exactly 2 colours take 1 bit, 16 take 4 bits and 17 take 8.
    m_Info.bitCount = colours == 2 ? 1 : colours <= 16 ? 4 : 8;
    // Entries already set keep their colours up to the new count; added ones start as zeros, which
    // is black.
    m_ColorTable.resize(colours, ColorEntry{});
    return true;
}

bool BmpImp::SetClrImportant(UInt16 colours) {
    m_Info.clrImportant = colours;
    return true;
}

// An index outside the table, or from 256 on, gives black rather than an error.
void BmpImp::GetColor(UInt16 index, UInt8& red, UInt8& green, UInt8& blue) const {
    red = green = blue = 0;
    if (index >= m_ColorTable.size() || index >= 256)
        return;
    const ColorEntry& entry = m_ColorTable[index];
    blue = entry[0];
    green = entry[1];
    red = entry[2];
}

// Reads the entry from the file and not from m_ColorTable, so a colour set since opening does not
// show until Close has written it. An entry that cannot be read gives black.
void BmpImp::GetColorFromFile(UInt16 index, UInt8& red, UInt8& green, UInt8& blue) {
    const UInt32 entryBytes = m_FourByteEntries ? 4 : 3;
    UInt8 entry[4];
    red = green = blue = 0;
    if (!ReadAt(m_HeaderBytes + std::uint64_t(index) * entryBytes, entry, entryBytes))
        return;
    blue = entry[0];
    green = entry[1];
    red = entry[2];
}

// Changes the table in memory; it reaches the file in Close, and then only in the modes BMP_WRITE
// and BMP_PALETTE. The order blue, green, red is that of the file.
bool BmpImp::SetColorWithAlpha(UInt16 index, UInt8 red, UInt8 green, UInt8 blue, UInt8 fourth) {
    if (index >= m_ColorTable.size())
        return false;
    m_ColorTable[index] = {blue, green, red, fourth};
    return true;
}

bool BmpImp::SetColor(UInt16 index, UInt8 red, UInt8 green, UInt8 blue) {
    return SetColorWithAlpha(index, red, green, blue, 0);
}

// Red is the lowest byte: 0x030201 sets red 1, green 2 and blue 3. The highest byte is dropped.
bool BmpImp::SetCombinedColor(UInt16 index, UInt32 color) {
    return SetColor(index, UInt8(color), UInt8(color >> 8), UInt8(color >> 16));
}

// The inverse of SetCombinedColor: red 1, green 2 and blue 3 give 1 + 512 + 196608 = 197121.
UInt32 BmpImp::GetCombinedColor(UInt16 index) const {
    UInt8 red, green, blue;
    GetColor(index, red, green, blue);
    return red + green * 256u + blue * 65536u;
}

bool BmpImp::GetInchResolution(float& horizontal, float& vertical) const {
    horizontal = float(m_Info.xPelsPerMeter / 100.0 * 2.54);
    vertical = float(m_Info.yPelsPerMeter / 100.0 * 2.54);
    return true;
}

// The header holds whole dots per metre and the cast drops the fraction: 96 per inch becomes 3779
// and reads back as about 95.99.
bool BmpImp::SetInchResolution(float horizontal, float vertical) {
    m_Info.xPelsPerMeter = Int32(horizontal / 2.54 * 100);
    m_Info.yPelsPerMeter = Int32(vertical / 2.54 * 100);
    return true;
}

// Rows that are not coded come as the file packs them, padding included, so out must hold
// m_RowSize bytes: 10 pixels of 8 bits need 12. A coded row comes as one byte per pixel and needs
// the width.
bool BmpImp::GetCodedRow(UInt32 row, std::span<UInt8> out) {
    if (!m_IsOpen || row >= UInt32(m_Info.height))
        return false;
    FixLayout();
    if (!RowsFit())
        return false;
    if (m_Info.compression != BMP_RLE8)
        return out.size() >= m_RowSize && ReadAt(m_PixelOffset + std::uint64_t(row) * m_RowSize, out.data(), m_RowSize);
    if (out.size() < UInt32(m_Info.width))
        return false;
    // Coded rows differ in length, so a position cannot be computed. The search walks back to the
    // nearest row with a recorded offset, and SkipRows passes over the rows between.
    UInt32 known = row;
    while (known > 0 && RowOffset(known) == 0)
        --known;
    // SkipRows and DecodeRow both start from this pair, so the two are set together. Reading
    // thereby also moves the row that SetRow expects next in an RLE8 file.
    m_NextRow = known;
    m_CurrentOffset = RowOffset(known);
    if (known < row && !SkipRows(row - known))
        return false;
    return DecodeRow(out);
}

bool BmpImp::DecodeRow(std::span<UInt8> out) {
    const UInt32 width = UInt32(m_Info.width);
    // Room for the codes of a row of single runs, but not for what any width in a header might ask.
    CodeReader codes(*this, m_CurrentOffset, std::min<std::size_t>(width, c_MaxRowSize));
    for (UInt32 x = 0;;) {
        if (!codes.Need(2))
            return false;
        const UInt8* code = codes.Take(2);
        const UInt32 count = code[0], value = code[1];
        if (count) {
            // Tested before the fill, because the caller has made sure of room for the width and
            // no more.
            if (x + count > width)
                return false;
            std::fill_n(out.data() + x, count, UInt8(value));
            x += count;
        } else if (value == c_EndOfLine || value == c_EndOfBitmap)
            break;
        else if (value == c_Delta) {
            if (!codes.Need(2))
                return false;
            codes.Take(2);
        } else {
            // Literal pixels fill an even number of bytes: 3 pixels take 4 bytes and 4 take 4. The
            // padding byte must be taken too, or the next code would start one byte early.
            const std::size_t padded = (value + 1) & ~1u;
            if (!codes.Need(padded) || x + value > width)
                return false;
            std::memcpy(out.data() + x, codes.Take(padded), value);
            x += value;
        }
    }
    m_CurrentOffset = codes.Offset();
    SetRowOffset(++m_NextRow, m_CurrentOffset);
    return true;
}

// Passes over codes as DecodeRow does but keeps no pixels, only their count. The count is still
// held against the width, so a damaged row fails here. An end-of-bitmap mark also counts as the
// end of a row.
bool BmpImp::SkipRows(UInt32 rows) {
    if (m_CurrentOffset == 0)
        m_CurrentOffset = m_PixelOffset;
    const UInt32 width = UInt32(m_Info.width);
    // The product is taken in 64 bits, as width times rows may exceed 32, and capped so that a
    // long skip does not ask for a huge buffer.
    CodeReader codes(*this, m_CurrentOffset, std::size_t(std::min<std::uint64_t>(std::uint64_t(width) * rows, 5000)));
    for (UInt32 done = 0, x = 0; done != rows;) {
        if (!codes.Need(2))
            return false;
        const UInt8* code = codes.Take(2);
        const UInt32 count = code[0], value = code[1];
        if (count) {
            x += count;
        } else if (value == c_EndOfLine || value == c_EndOfBitmap) {
            x = 0;
            ++done;
            SetRowOffset(++m_NextRow, codes.Offset());
        } else if (value == c_Delta) {
            if (!codes.Need(2))
                return false;
            codes.Take(2);
        } else {
            const std::size_t padded = (value + 1) & ~1u;
            if (!codes.Need(padded))
                return false;
            codes.Take(padded);
            x += value;
        }
        if (x > width)
            return false;
    }
    m_CurrentOffset = codes.Offset();
    return true;
}

bool BmpImp::GetRow(UInt32 row, std::span<UInt8> out) {
    const UInt32 width = UInt32(m_Info.width);
    switch (m_Info.bitCount) {
    case 1:
    case 4: {
        // Through the row buffer, which also holds a decoded row of one byte per pixel.
        if (!m_IsOpen)
            return false;
        FixLayout();
        // Sized before the call, because GetCodedRow checks the length of the span it gets and
        // cannot enlarge it.
        m_RowBuffer.resize(std::max<std::size_t>(m_RowSize, width));
        if (out.size() < width || !GetCodedRow(row, m_RowBuffer))
            return false;
        // The leftmost pixel has the highest bits: at 1 bit, pixel 9 is bit 6 of byte 1; at 4
        // bits, pixel 3 is the low half of byte 1.
        for (UInt32 i = 0; i != width; ++i)
            out[i] = m_Info.bitCount == 1 ? UInt8((m_RowBuffer[i / 8] >> (7 - i % 8)) & 1)
                                          : UInt8(i % 2 ? m_RowBuffer[i / 2] & 0x0F : m_RowBuffer[i / 2] >> 4);
        return true;
    }
    case 8: return GetCodedRow(row, out);
    case 24:
        if (!GetCodedRow(row, out) || out.size() < std::uint64_t(width) * 3)
            return false;
        // The file stores blue first; callers get red first.
        for (UInt32 i = 0; i != width; ++i)
            std::swap(out[3 * i], out[3 * i + 2]);
        return true;
    default: return true;
    }
}

// Packs a row given in the form that GetRow delivers. Rows that are not coded have fixed places
// and may come in any order; RLE8 rows must come in sequence, since each starts where the one
// before it ended.
bool BmpImp::SetRow(UInt32 row, std::span<const UInt8> in) {
    const UInt16 bits = m_Info.bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return false;
    if (!m_IsOpen || row >= UInt32(m_Info.height))
        return false;
    FixLayout();
    const UInt32 width = UInt32(m_Info.width);
    // The input needs no room for padding, unlike the output of GetRow: 3 true-colour pixels are 9
    // bytes here.
    if (!RowsFit() || in.size() < (bits == 24 ? std::uint64_t(width) * 3 : width))
        return false;
    // Zero padding to the row size; an RLE8 row of fewer bits is taken as one byte per pixel and so may need
    // the width.
    m_RowBuffer.assign(std::max<std::size_t>(m_RowSize, width), 0);
    for (UInt32 i = 0; i != width; ++i) {
        switch (bits) {
        case 1:
            if (in[i] & 1)
                m_RowBuffer[i / 8] |= UInt8(0x80 >> (i % 8));
            break;
        // Two pixels are merged into each byte, which works because the buffer was zeroed. A value
        // too large for the depth loses its high bits: 0x13 is stored as 3.
        case 4: m_RowBuffer[i / 2] |= UInt8(i % 2 ? in[i] & 0x0F : (in[i] & 0x0F) << 4); break;
        case 8: m_RowBuffer[i] = in[i]; break;
        default:
            m_RowBuffer[3 * i] = in[3 * i + 2];
            m_RowBuffer[3 * i + 1] = in[3 * i + 1];
            m_RowBuffer[3 * i + 2] = in[3 * i];
        }
    }
    if (m_Info.compression != BMP_RLE8)
        return WriteAt(m_PixelOffset + std::uint64_t(row) * m_RowSize, m_RowBuffer.data(), m_RowSize);
    if (row != m_NextRow)
        return false;
    // The padding is left out, as it would be coded as pixels beyond the width.
    return EncodeRow(std::span<const UInt8>(m_RowBuffer).first(width));
}

// Codes the row that m_NextRow names, mixing runs and literals: 5 5 5 7 8 9 becomes 3 5, then 0 3
// 7 8 9 with a padding 0, then the end mark 0 0. Recording the end as the offset of the next row
// is what lets the next call find its place.
bool BmpImp::EncodeRow(std::span<const UInt8> pixels) {
    std::vector<UInt8> codes;
    std::vector<UInt8> literals;
    auto writeLiterals = [&] {
        // Fewer than three literals would read as one of the marks, so they are written as runs of
        // length 1: 7 8 becomes 1 7 1 8.
        if (literals.size() >= 3) {
            codes.push_back(0);
            codes.push_back(UInt8(literals.size()));
            codes.insert(codes.end(), literals.begin(), literals.end());
            if (literals.size() % 2)
                codes.push_back(0);
        } else
            for (UInt8 pixel : literals) {
                codes.push_back(1);
                codes.push_back(pixel);
            }
        literals.clear();
    };
    for (std::size_t x = 0; x < pixels.size();) {
        std::size_t run = 1;
        while (x + run < pixels.size() && run < c_MaxRun && pixels[x + run] == pixels[x])
            ++run;
        // Emptied before another pixel is added, since the number of literals has to fit in one
        // byte.
        if (literals.size() == c_MaxRun)
            writeLiterals();
        if (run == 1)
            literals.push_back(pixels[x]);
        else {
            // Literals collected so far lie to the left of this run and must be written before it.
            writeLiterals();
            codes.push_back(UInt8(run));
            codes.push_back(pixels[x]);
        }
        x += run;
    }
    writeLiterals();
    codes.push_back(0);
    codes.push_back(m_NextRow + 1 == UInt32(m_Info.height) ? c_EndOfBitmap : c_EndOfLine);
    const UInt32 offset = RowOffset(m_NextRow);
    if (!WriteAt(offset, codes.data(), codes.size()))
        return false;
    m_CurrentOffset = offset + UInt32(codes.size());
    SetRowOffset(++m_NextRow, m_CurrentOffset);
    return true;
}

// The order matters: ReadHeaders finds the depth that decides whether there is a palette, and
// CheckPixelExtent must pass before ReadPixels, which copies rows without checking the file's end.
bool BmpImp::Open(WeakStr fileName, SafeFileWriterArray* writers) {
    if (!m_File.Open(fileName, writers))
        return false;
    const PaletteLayout palette = ReadHeaders();
    if (m_Info.bitCount <= 8)
        ReadPalette(palette);
    CheckPixelExtent();
    return true;
}

BmpImp::PaletteLayout BmpImp::ReadHeaders() {
    const char* h = m_File.begin();
    // The size is tested first, so that the signature and the header size below are not read from
    // a shorter file.
    if (m_File.size() < c_FileHeader + 4 || h[0] != 'B' || h[1] != 'M')
        FailOpen("Cannot read header");
    const std::uint32_t infoSize = U32(h + 14);
    // The core header, the common one and the one with colour spaces, which is read by its common part.
    if (infoSize != c_CoreHeader && infoSize != c_InfoHeader && infoSize != c_ColourSpaceHeader)
        FailOpen("Unknown header size");
    if (c_FileHeader + std::uint64_t(infoSize) > m_File.size())
        FailOpen(infoSize == c_CoreHeader ? "Cannot read BITMAPCOREHEADER" : "Cannot read BITMAPINFOHEADER");
    const char* info = h + c_FileHeader;
    PaletteLayout palette{c_FileHeader + std::uint64_t(infoSize), 0, 4};
    std::int64_t height;
    if (infoSize == c_CoreHeader) {
        // The old core header: 16-bit sizes, palette entries of three bytes.
        m_Info.width = U16(info + 4);
        height = U16(info + 6);
        m_Info.bitCount = U16(info + 10);
        palette.entryBytes = 3;
    } else {
        m_Info.width = I32(info + 4);
        height = I32(info + 8);
        m_Info.bitCount = U16(info + 14);
        m_Info.compression = U32(info + 16);
        palette.colours = U32(info + 32);
        m_Important = U32(info + 36);
    }
    m_TopDown = height < 0;
    // In 64 bits even -2147483648 can be negated; the result then fails the range test below
    // instead of overflowing.
    if (height < 0)
        height = -height;
    if (m_Info.width <= 0 || height <= 0 || height > std::numeric_limits<Int32>::max())
        m_File.throwError("the bitmap size is out of range");
    m_Info.height = Int32(height);
    if (m_Info.bitCount != 1 && m_Info.bitCount != 4 && m_Info.bitCount != 8 && m_Info.bitCount != 24)
        m_File.throwError(mySSPrintF("bitmaps of %d bits per pixel are not supported", int(m_Info.bitCount)).c_str());
    if (m_Info.compression != BI_RGB && !(m_Info.compression == BI_RLE8 && m_Info.bitCount == 8) &&
        !(m_Info.compression == BI_RLE4 && m_Info.bitCount == 4))
        FailOpen("Unsupported compression type");
    // No count of colours: as many as the pixels address (none for true colour, whose 2^24 leaves 16 bits).
    if (palette.colours == 0)
        palette.colours = std::uint16_t(1u << m_Info.bitCount);
    // The pixels follow the colour table, whose count the layout keeps to 16 bits, unless the file header puts
    // them further on: after a gap, or after a longer table than the count says, as other readers take them. An
    // offset that cannot be right, inside the table or with no room for the pixels after it, counts otherwise, and
    // some writers give none.
    m_PixelOffset = std::uint32_t(palette.at + std::uint64_t(std::uint16_t(palette.colours)) * palette.entryBytes);
    const std::uint32_t declared = U32(h + 10);
    // The least room that the pixels can take: full rows when not coded, otherwise the 2 bytes of
    // an end-of-bitmap mark.
    const std::uint64_t pixelBytes =
        m_Info.compression == BI_RGB ? RowBytes(m_Info.width, m_Info.bitCount) * std::uint64_t(m_Info.height) : 2;
    if (declared > m_PixelOffset && declared + pixelBytes <= m_File.size())
        m_PixelOffset = declared;
    return palette;
}

// The count is limited by the header, by the depth and by the bytes present: 256 declared colours
// at 4 bits give 16 entries. ReadPixels does not compare its values with the palette, so an index
// may lie beyond it.
void BmpImp::ReadPalette(PaletteLayout palette) {
    const std::uint32_t most = 1u << m_Info.bitCount;
    std::uint32_t colours = std::min(palette.colours, most);
    const std::uint64_t available = m_File.size() > palette.at ? (m_File.size() - palette.at) / palette.entryBytes : 0;
    colours = std::uint32_t(std::min<std::uint64_t>(colours, available));
    m_Palette.resize(colours);
    for (std::uint32_t i = 0; i != colours; ++i) {
        const auto* e =
            reinterpret_cast<const unsigned char*>(m_File.begin() + palette.at + std::uint64_t(i) * palette.entryBytes);
        // Stored blue first, packed with red in the lowest byte, as Write expects its palette. A
        // fourth byte is not read, so three-byte entries need no case of their own.
        m_Palette[i] = UInt32(e[2]) | UInt32(e[1]) << 8 | UInt32(e[0]) << 16;
    }
    if (m_Important == 0 || m_Important > colours)
        m_Important = colours;
}

void BmpImp::FailOpen(const char* message) const {
    throwErrorF("Bitmap", "%s: Open: %s", m_File.GetFileName(), message);
}

void BmpImp::CheckPixelExtent() const {
    // Has to come first: the subtraction below would wrap if the offset lay past the end.
    if (m_PixelOffset > m_File.size())
        m_File.throwError("the pixels start beyond the end of the file");
    // Coded pixels expand at most a few hundred times; a larger image cannot come from this file.
    constexpr std::uint64_t smallImage = std::uint64_t(1) << 20, pixelsPerCodedByte = 1024;
    // Stops a tiny file from making ReadPixels allocate a huge image before any code is decoded.
    // 2000 coded bytes allow 2048000 pixels; images up to 2^20 pixels pass whatever their coded
    // size.
    if (m_Info.compression != BI_RGB &&
        std::uint64_t(m_Info.width) * std::uint64_t(m_Info.height) >
            std::max<std::uint64_t>(smallImage, (m_File.size() - m_PixelOffset) * pixelsPerCodedByte))
        m_File.throwError("the bitmap is far larger than its coded pixels can fill");
    // The product fits in 64 bits, as width and height are below 2^31 and a pixel takes at most 3
    // bytes.
    if (m_Info.compression == BI_RGB &&
        m_PixelOffset + RowBytes(m_Info.width, m_Info.bitCount) * std::uint64_t(m_Info.height) > m_File.size())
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
    // A delta can lead past the last column or row. Such pixels are dropped instead of written
    // outside the vector, while x still advances.
    auto put = [&](UInt8 value) {
        if (x < m_Info.width && y < m_Info.height) {
            std::int64_t row = m_TopDown ? y : m_Info.height - 1 - y;
            pixels[std::size_t(row) * m_Info.width + std::size_t(x)] = value;
        }
        ++x;
    };
    const bool four = m_Info.compression == BI_RLE4;
    while (p + 2 <= end) {
        unsigned count = p[0], value = p[1];
        p += 2;
        if (count) {
            if (x + count > m_Info.width)
                throwPastWidth();
            // An RLE4 run alternates two colours, the high half first: count 5 with value 0x12
            // gives 1 2 1 2 1.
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
            // Pixels jumped over keep the 0 that ReadPixels filled in.
            x += p[0];
            y += p[1];
            p += 2;
        } else {
            // RLE4 packs two literals in a byte: 5 pixels take 3 bytes, and the step at the end of
            // this branch rounds that to 4.
            std::size_t bytes = four ? (value + 1) / 2 : value;
            if (p + bytes > end)
                break;
            if (x + value > m_Info.width)
                throwPastWidth();
            for (unsigned i = 0; i != value; ++i)
                put(four ? UInt8(i % 2 ? p[i / 2] & 0x0F : p[i / 2] >> 4) : UInt8(p[i]));
            p += (bytes + 1) & ~std::size_t(1);
        }
    }
    // Reached when the codes run out or are cut short; the end-of-bitmap mark above is the one
    // good way out.
    m_File.throwError("the coded pixels end before the end-of-bitmap mark");
}

void BmpImp::ReadPixels(std::vector<UInt8>& pixels) const {
    // Must be refused before perByte is computed: 8 / 24 is 0, and the loop would divide by it.
    if (m_Info.bitCount == 24)
        m_File.throwError("a true-colour bitmap cannot be read as a grid of palette indices");
    pixels.assign(std::size_t(m_Info.width) * std::size_t(m_Info.height), 0);
    if (m_Info.compression != BI_RGB) {
        DecodeRle(pixels);
        return;
    }
    const std::uint64_t rowBytes = RowBytes(m_Info.width, m_Info.bitCount);
    const unsigned perByte = 8 / m_Info.bitCount, mask = (1u << m_Info.bitCount) - 1;
    for (Int32 r = 0; r != m_Info.height; ++r) {
        // The output has the top row first, so rows stored bottom up are taken from the end.
        Int32 stored = m_TopDown ? r : m_Info.height - 1 - r;
        const auto* src = reinterpret_cast<const unsigned char*>(m_File.begin() + m_PixelOffset + stored * rowBytes);
        UInt8* out = pixels.data() + std::size_t(r) * m_Info.width;
        if (m_Info.bitCount == 8) {
            std::memcpy(out, src, std::size_t(m_Info.width));
            continue;
        }
        for (Int32 c = 0; c != m_Info.width; ++c) {
            // At 4 bits, pixel 2 is in byte 1 with shift 4 and pixel 3 in the same byte with shift
            // 0.
            unsigned shift = 8 - m_Info.bitCount * (1 + c % perByte);
            out[c] = UInt8((src[c / perByte] >> shift) & mask);
        }
    }
}

void BmpImp::Write(WeakStr fileName, SafeFileWriterArray* writers, const UInt8* pixels, Int32 rows, Int32 cols,
                   const std::vector<UInt32>& palette, std::uint32_t important, bool rle) {
    std::vector<UInt32> colours = palette;
    // Without a palette the values show as greys, from black at 0 to white at 255.
    if (colours.empty())
        for (UInt32 i = 0; i != 256; ++i)
            colours.push_back(i | i << 8 | i << 16);
    // The file has exactly 256 entries: a shorter palette is filled up with black, a longer one is
    // cut.
    colours.resize(256, 0);
    std::string body;
    const std::uint64_t rowBytes = RowBytes(cols, 8);
    // Bottom row first, as the positive height in the header declares.
    for (Int32 r = rows; r-- > 0;) {
        const UInt8* row = pixels + std::size_t(r) * cols;
        if (!rle) {
            body.append(reinterpret_cast<const char*>(row), std::size_t(cols));
            body.append(std::size_t(rowBytes - cols), '\0');
            continue;
        }
        // Runs of equal values, at most 255 each, then the end-of-line mark.
        for (Int32 c = 0; c < cols;) {
            // Literals are not used here, so 7 7 9 becomes 2 7 1 9, and a row without equal
            // neighbours takes two bytes per pixel.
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
    // DecodeRle raises an error when this mark is absent.
    if (rle) {
        body += '\0';
        body += '\1';
    }
    const std::uint32_t offset = c_FileHeader + 40 + 4 * 256;
    // The header holds sizes in 32 bits. The test precedes the creation of the output, so an image
    // that is too large writes nothing.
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
    // Undoes the packing of ReadPalette: 0x030201 is written as the bytes 3 2 1 0.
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
