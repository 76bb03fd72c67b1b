#include "formats/dbf/DbfImpl.h"

#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/platform/PathNames.h"
#include "core/text/CodePage.h"
#include "core/text/Format.h"
#include "core/values/Convert.h"
#include "formats/common/NumberFormat.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace kel {

namespace {

constexpr std::uint32_t c_HeaderBytes = 32;
constexpr std::uint32_t c_ColumnBytes = 32;
constexpr std::size_t c_MaxNameLength = 10;
constexpr std::size_t c_MaxCharacterWidth = 255;

std::uint32_t U32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}
std::uint16_t U16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint16_t(b[0] | b[1] << 8);
}
void PutU32(char* p, std::uint32_t v) {
    for (int i = 0; i != 4; ++i)
        p[i] = char(v >> (8 * i));
}
void PutU16(char* p, std::uint32_t v) {
    p[0] = char(v);
    p[1] = char(v >> 8);
}

bool IsFieldBlank(char c) {
    return c == ' ' || c == '\0' || (c >= '\t' && c <= '\r');
}

std::string_view CutName(std::string_view name) {
    return name.substr(0, std::min(name.size(), c_MaxNameLength));
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i != a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x -= 32;
        if (y >= 'a' && y <= 'z')
            y -= 32;
        if (x != y)
            return false;
    }
    return true;
}

bool IsNullText(const char* p, const char* end) {
    return end - p >= 4 && (p[0] | 0x20) == 'n' && (p[1] | 0x20) == 'u' && (p[2] | 0x20) == 'l' && (p[3] | 0x20) == 'l';
}

/// A numeric field as T: blanks, '+' before and zero bytes after the number are accepted; a field of blanks or
/// stars, NULL, or a number that T cannot hold is undefined. False for a text that is no number, a decimal comma or
/// a thousands separator say, which no value of the field can stand for.
template <typename T>
bool ParseField(const char* begin, const char* end, T& value) {
    const char* p = begin;
    while (p != end && IsFieldBlank(*p))
        ++p;
    if (p != end && *p == '+')
        ++p;
    const char* stop = p;
    if (p == end || *p == '*') {
        value = UNDEFINED_VALUE<T>();
        return true;
    }
    if (IsNullText(p, end)) {
        value = UNDEFINED_VALUE<T>();
        stop = p + 4;
    } else if constexpr (std::is_integral_v<T>) {
        WideInteger<T> number = ReadWideInteger<T>(p, end, &stop);
        // A real, an infinity or a NaN in a field read as integers: what T cannot hold is undefined.
        if (stop == p || (stop != end && (*stop == '.' || *stop == 'e' || *stop == 'E'))) {
            double d = ReadRealText(p, end, &stop);
            value = convert<T>(d);
        } else
            value = convert<T>(number);
    } else {
        // An infinity or a NaN is a number to the C library's scanf, and the text with which such a value is written.
        double d = ReadRealText(p, end, &stop);
        value = KeepNonFinite<T>(d, convert<T>(d));
    }
    if (stop == p)
        return false;
    for (; stop != end; ++stop)
        if (!IsFieldBlank(*stop))
            return false;
    return true;
}

/// The text of a number for a field of the given decimals; undefined values as -9999, or the largest value of
/// an unsigned type, as readers of these tables expect. A signed byte, which cannot hold -9999, writes its own
/// undefined value, -128, which its field has room for and which reads back as undefined.
template <typename T>
std::string FieldText(T value, int decimals) {
    char buffer[400];
    std::to_chars_result result;
    if (!value_traits<T>::IsDefined(value)) {
        if constexpr (std::is_unsigned_v<T>)
            result = std::to_chars(buffer, buffer + sizeof buffer, std::numeric_limits<T>::max());
        else if constexpr (std::is_same_v<T, Int8>)
            result = std::to_chars(buffer, buffer + sizeof buffer, int(UNDEFINED_VALUE<Int8>()));
        else
            result = std::to_chars(buffer, buffer + sizeof buffer, -9999);
    } else if constexpr (std::is_floating_point_v<T>)
        result = std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::fixed, decimals);
    else
        result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

/// Type, width and decimals of a new column for the values.
template <typename T>
DbfColumn ChooseFieldSpec(const T* values, std::uint32_t n) {
    DbfColumn field;
    field.m_Type = DFT_Numeric;
    if constexpr (std::is_same_v<T, UInt8>)
        field.m_Width = 3;
    else if constexpr (std::is_same_v<T, Int8>)
        field.m_Width = 4;
    else if constexpr (std::is_same_v<T, UInt16>)
        field.m_Width = 5;
    else if constexpr (std::is_same_v<T, Int16>)
        field.m_Width = 6;
    else if constexpr (std::is_same_v<T, UInt32>)
        field.m_Width = 10;
    else if constexpr (std::is_same_v<T, Int32>)
        field.m_Width = 11;
    else if constexpr (sizeof(T) == 8 && std::is_integral_v<T>)
        field.m_Width = 20;
    else {
        double greatest = 1.0;
        for (std::uint32_t i = 0; i != n; ++i)
            if (double a = std::fabs(double(values[i])); a > greatest && std::isfinite(a))
                greatest = a;
        int k = int(std::floor(std::log10(greatest)));
        constexpr int digits = std::is_same_v<T, Float32> ? 8 : 18;
        field.m_Width = std::is_same_v<T, Float32> ? 11 : 21;
        // Without decimals a value too large for the width is refused by the field-length check.
        field.m_Decimals = std::uint8_t(k >= digits ? 0 : digits - k);
    }
    return field;
}

std::uint32_t HeaderSize(std::size_t nrColumns) {
    return c_HeaderBytes + c_ColumnBytes * std::uint32_t(nrColumns) + 1;
}

/// The header of a table of the columns and records: dated 9 September 2009 as every table of ours, one
/// description per column, the terminator.
std::string HeaderBytes(const std::vector<DbfColumn>& columns, std::uint32_t nrRecords, std::uint32_t recordSize,
                        std::uint8_t languageDriver) {
    const std::uint32_t headerSize = HeaderSize(columns.size());
    std::string header(headerSize, '\0');
    header[0] = 0x03;
    header[29] = char(languageDriver);
    header[1] = char(109);
    header[2] = 9;
    header[3] = 9;
    PutU32(header.data() + 4, nrRecords);
    PutU16(header.data() + 8, headerSize);
    PutU16(header.data() + 10, recordSize);
    for (std::size_t i = 0; i != columns.size(); ++i) {
        char* d = header.data() + c_HeaderBytes + c_ColumnBytes * i;
        std::copy_n(columns[i].m_Name.data(), std::min<std::size_t>(columns[i].m_Name.size(), 10), d); // zero after it
        // A float field is a numeric field by another letter, and is written as one; a field without a letter
        // gets a blank.
        const DbfFieldType type = columns[i].m_Type;
        d[11] = type == DFT_Float ? char(DFT_Numeric) : type == DFT_None ? ' ' : char(type);
        d[16] = char(columns[i].m_Width);
        d[17] = char(columns[i].m_Decimals);
    }
    header[headerSize - 1] = '\r';
    return header;
}

/// The language drivers that name a single-byte code page, as other programs take them.
constexpr std::uint8_t c_DriverWindows1252 = 0x03, c_DriverLatin1 = 0x57;

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

} // namespace

SharedStr DbfImpl::CodePageFileName(WeakStr fileName) {
    return replaceFileExtension(fileName.c_str(), "cpg");
}

namespace {

/// The code page that the code page file beside a table names, or else its language driver.
DbfCodePage CodePageOf(WeakStr fileName, SafeFileWriterArray* writers, std::uint8_t languageDriver) {
    FileData cpg;
    if (cpg.Open(DbfImpl::CodePageFileName(fileName), writers)) {
        std::string_view text(cpg.begin(), cpg.size());
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.remove_suffix(1);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
            text.remove_prefix(1);
        const std::string name = Upper(text);
        if (name == "UTF-8" || name == "UTF8" || name == "65001")
            return DbfCodePage::Utf8;
        if (name == "ISO-8859-1" || name == "ISO8859-1" || name == "ISO88591" || name == "8859-1" || name == "88591" ||
            name == "LATIN1" || name == "28591")
            return DbfCodePage::Latin1;
        if (name == "1252" || name == "CP1252" || name == "WINDOWS-1252" || name == "ANSI 1252")
            return DbfCodePage::Windows1252;
        return DbfCodePage::Unmarked;
    }
    if (languageDriver == c_DriverLatin1)
        return DbfCodePage::Latin1;
    if (languageDriver == c_DriverWindows1252)
        return DbfCodePage::Windows1252;
    return DbfCodePage::Unmarked;
}

/// A text of a single-byte code page in UTF-8; a byte that the code page leaves out stays the character of that
/// number.
std::string FromCodePage(std::string_view text, DbfCodePage page) {
    std::string out;
    out.reserve(text.size());
    for (char byte : text) {
        const auto b = static_cast<unsigned char>(byte);
        AppendUtf8(out, page == DbfCodePage::Windows1252 ? Windows1252ToUnicode(b) : char32_t(b));
    }
    return out;
}

/// A UTF-8 text in a single-byte code page; none when it holds a character that the code page does not (among them
/// those of the bytes that Windows-1252 leaves out) or is no UTF-8.
std::optional<std::string> ToCodePage(std::string_view text, DbfCodePage page) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i != text.size();) {
        const std::size_t length = Utf8SequenceLength(text.data() + i, text.data() + text.size());
        if (!length)
            return std::nullopt; // no UTF-8
        const char32_t c = DecodeUtf8(text.data() + i, length);
        i += length;
        int code = -1;
        if (c < 0x80 || (c >= 0xA0 && c < 0x100) || (page == DbfCodePage::Latin1 && c < 0x100))
            code = int(c);
        else if (page == DbfCodePage::Windows1252 && c >= 0x100)
            for (int k = 0x80; k != 0xA0; ++k)
                if (Windows1252ToUnicode(static_cast<unsigned char>(k)) == c)
                    code = k;
        if (code < 0)
            return std::nullopt;
        out += char(code);
    }
    return out;
}

bool IsSingleByte(DbfCodePage page) {
    return page == DbfCodePage::Latin1 || page == DbfCodePage::Windows1252;
}

} // namespace

void DbfImpl::ReadHeader(const char* h, std::uint64_t fileSize, WeakStr fileName) {
    m_Version = std::uint8_t(h[0]);
    m_LanguageDriver = std::uint8_t(h[29]);
    m_RecordCount = U32(h + 4);
    m_HeaderSize = U16(h + 8);
    m_RecordSize = U16(h + 10);
    // The header holds 32 bytes, one 32-byte description per column and a terminator, and nothing else. A header
    // that does not fails the check that it breaks, where the table and its figures stand for the place.
    auto check = [&](bool holds, const char* condition) {
        if (!holds)
            throwErrorF("Check Failed", "%s\n%s: the header of %u bytes with records of %u bytes", condition, fileName,
                        m_HeaderSize, m_RecordSize);
    };
    check(m_HeaderSize > c_HeaderBytes, "m_HeaderSize > DBF_HEADER_BLOCK_SIZE");
    check(m_RecordSize > 0, "m_RecordSize > 0");
    check((m_HeaderSize - 1) % c_ColumnBytes == 0, "((m_HeaderSize - 1) % DBF_HEADER_BLOCK_SIZE) == 0");
    if (m_HeaderSize > fileSize)
        throwErrorF("FileData", "%s: the header size does not fit the file", fileName);
    const std::uint32_t nrColumns = (m_HeaderSize - 1) / c_ColumnBytes - 1;
    check(nrColumns > 0, "m_ColumnDescriptions.size() > 0");
    std::uint32_t offset = 1;
    for (std::uint32_t n = 0; n != nrColumns; ++n) {
        DbfColumn column;
        const char* d = h + c_HeaderBytes + c_ColumnBytes * n;
        column.m_Name.assign(d, strnlen(d, c_MaxNameLength));
        column.m_Type = DbfFieldType(d[11]);
        column.m_Width = std::uint8_t(d[16]);
        column.m_Decimals = std::uint8_t(d[17]);
        column.m_Offset = offset;
        offset += column.m_Width;
        m_Columns.push_back(std::move(column));
    }
    check(offset == m_RecordSize, "m_RecordSize == RecordLength()");
}

bool DbfImpl::Open(WeakStr fileName, SafeFileWriterArray* writers) {
    Close();
    if (!m_File.Open(fileName, writers))
        return false;
    if (m_File.size() < c_HeaderBytes + 1)
        m_File.throwError("the file is too short for a dBase header");
    ReadHeader(m_File.begin(), m_File.size(), m_File.GetFileName());
    m_CodePage = CodePageOf(fileName, writers, m_LanguageDriver);
    if (std::uint64_t(m_HeaderSize) + std::uint64_t(m_RecordCount) * m_RecordSize > m_File.size())
        m_File.throwError(
            mySSPrintF("the file is too short for its %u records of %u bytes", m_RecordCount, m_RecordSize).c_str());
    return true;
}

bool DbfImpl::Open(WeakStr fileName, SafeFileWriterArray* writers, FileCreationMode mode) {
    Close();
    if (!m_FileHandle.OpenFH(fileName, writers, mode, false))
        return false;
    const std::uint64_t size = m_FileHandle.GetFileSize();
    std::string header(c_HeaderBytes, '\0');
    if (size < c_HeaderBytes + 1 || !Seek(0) ||
        std::fread(header.data(), 1, c_HeaderBytes, m_FileHandle) != c_HeaderBytes)
        throwErrorF("FileData", "%s: the file is too short for a dBase header", fileName);
    const std::uint32_t headerSize = U16(header.data() + 8);
    if (headerSize > c_HeaderBytes && headerSize <= size) {
        header.resize(headerSize);
        if (std::fread(header.data() + c_HeaderBytes, 1, headerSize - c_HeaderBytes, m_FileHandle) !=
            headerSize - c_HeaderBytes)
            throwErrorF("FileData", "%s: the header cannot be read", fileName);
    }
    ReadHeader(header.data(), size, fileName);
    GoBegin();
    return true;
}

bool DbfImpl::CreateFromSource(WeakStr fileName, SafeFileWriterArray* writers, const DbfImpl& source) {
    std::vector<DbfColumn> columns = source.m_Columns;
    const std::uint8_t languageDriver = source.m_LanguageDriver;
    Close();
    if (!m_FileHandle.OpenFH(fileName, writers, FCM_CreateAlways, false))
        return false;
    m_Columns = std::move(columns);
    m_LanguageDriver = languageDriver;
    m_RecordCount = 0;
    return WriteHeader();
}

void DbfImpl::Close() {
    m_File.Close();
    m_FileHandle.CloseFH();
    m_Columns.clear();
    m_Version = 0;
    m_LanguageDriver = 0;
    m_CodePage = DbfCodePage::Unmarked;
    m_HeaderSize = m_RecordSize = 0;
    m_RecordCount = 0xFFFFFFFF;
}

std::uint32_t DbfImpl::RecordLength() const {
    return m_Columns.empty() ? 0 : m_Columns.back().m_Offset + m_Columns.back().m_Width;
}

bool DbfImpl::Seek(std::uint64_t position) {
    return m_FileHandle.IsOpen() && fseeko(m_FileHandle, off_t(position), SEEK_SET) == 0;
}

bool DbfImpl::GoBegin() {
    return Seek(m_HeaderSize);
}

bool DbfImpl::GoEnd() {
    return Seek(RecordPosition(m_RecordCount));
}

bool DbfImpl::GoTo(std::uint32_t record) {
    return Seek(RecordPosition(record));
}

bool DbfImpl::IsAt(std::uint32_t record) const {
    return m_FileHandle.IsOpen() && std::uint64_t(ftello(m_FileHandle)) == RecordPosition(record);
}

bool DbfImpl::ReadRecord(void* buffer) {
    return m_FileHandle.IsOpen() && std::fread(buffer, 1, m_RecordSize, m_FileHandle) == m_RecordSize;
}

bool DbfImpl::AppendRecord(const void* buffer) {
    if (!m_FileHandle.IsOpen() || std::fwrite(buffer, 1, m_RecordSize, m_FileHandle) != m_RecordSize)
        return false;
    ++m_RecordCount;
    return true;
}

bool DbfImpl::WriteHeader() {
    m_Version = 3;
    m_HeaderSize = HeaderSize(m_Columns.size());
    m_RecordSize = RecordLength();
    const std::string header = HeaderBytes(m_Columns, m_RecordCount, m_RecordSize, m_LanguageDriver);
    // The header goes to the file at once, so that a full disk or a file size limit fails here and not unseen
    // in a later close: a record count that did not reach the file must not be taken as written.
    return Seek(0) && std::fwrite(header.data(), 1, header.size(), m_FileHandle) == header.size() &&
           std::fflush(m_FileHandle) == 0;
}

bool DbfImpl::SetRecordCount(std::uint32_t count, WeakStr fileName, SafeFileWriterArray* writers) {
    if (!Open(fileName, writers, FCM_ReadOnly))
        return false;
    if (m_RecordCount == count)
        return true;
    Close();
    if (!Open(fileName, writers, FCM_OpenExisting))
        return false;
    m_RecordCount = count;
    const bool written = WriteHeader();
    const bool closed = m_FileHandle.CloseFH();
    Close();
    return written && closed;
}

std::string_view DbfImpl::PlainName(const DbfColumn& column) {
    std::string_view name = column.m_Name;
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    return name;
}

int DbfImpl::ColumnNameToIndex(std::string_view name) const {
    name = CutName(name);
    for (std::size_t i = 0; i != m_Columns.size(); ++i)
        if (EqualNoCase(PlainName(m_Columns[i]), name))
            return int(i);
    return -1;
}

namespace {

// The widest numeric fields, in characters, whose every value the smaller types hold.
constexpr std::uint8_t c_Float32Width = 6;
constexpr std::uint8_t c_Int8Width = 2;
constexpr std::uint8_t c_Int16Width = 4;

} // namespace

ValueClassID DbfImpl::ColumnType(const DbfColumn& column) {
    switch (column.m_Type) {
    case DFT_Character:
    case DFT_Date: return ValueClassID::VT_String;
    case DFT_Numeric:
    case DFT_Float:
        if (column.m_Decimals > 0)
            return column.m_Width <= c_Float32Width ? ValueClassID::VT_Float32 : ValueClassID::VT_Float64;
        if (column.m_Width <= c_Int8Width)
            return ValueClassID::VT_Int8;
        if (column.m_Width <= c_Int16Width)
            return ValueClassID::VT_Int16;
        return ValueClassID::VT_Int32;
    case DFT_Logical: return ValueClassID::VT_Bool;
    default: return c_NoColumnType;
    }
}

const DbfColumn* DbfImpl::ReadColumn(std::string_view columnName, std::uint32_t n) const {
    const int c = ColumnNameToIndex(columnName);
    if (c < 0)
        return nullptr;
    const DbfColumn& column = m_Columns[std::size_t(c)];
    // A second column of the name, in another case say, could never be read: which of the two is meant is unknown.
    for (std::size_t i = std::size_t(c) + 1; i != m_Columns.size(); ++i)
        if (EqualNoCase(PlainName(m_Columns[i]), PlainName(column)))
            m_File.throwError(mySSPrintF("the columns %s and %s have one name without regard to case", column.m_Name,
                                         m_Columns[i].m_Name)
                                  .c_str());
    // The field of a memo holds the number of a block in a memo file, which is not read; other kinds of field
    // hold binary numbers or times that are no text.
    if (ColumnType(column) == c_NoColumnType)
        m_File.throwError(column.m_Type == DFT_Memo
                              ? mySSPrintF("column %s is a memo, whose texts are not read", column.m_Name).c_str()
                              : mySSPrintF("column %s has the field type '%s', which is not read", column.m_Name,
                                           CharacterAt(char(column.m_Type)))
                                    .c_str());
    if (n > m_RecordCount)
        m_File.throwError("the table has fewer records than asked for");
    // A record marked deleted is no longer part of the table, but still counted in it: read as a row, its values
    // would stand beside those of the records that are.
    const char* flag = Records(0);
    for (std::uint32_t i = 0; i != n; ++i, flag += m_RecordSize)
        if (*flag == '*')
            m_File.throwError(
                mySSPrintF("record %u is marked deleted; the table is read once it holds no deleted records", i)
                    .c_str());
    return &column;
}

const char* DbfImpl::Records(std::uint32_t first) const {
    return m_File.begin() + m_HeaderSize + std::uint64_t(first) * m_RecordSize;
}

template <typename T>
bool DbfImpl::ReadData(T* values, std::uint32_t n, std::string_view columnName) {
    const DbfColumn* column = ReadColumn(columnName, n);
    if (!column)
        return false;
    const char* field = Records(0) + column->m_Offset;
    for (std::uint32_t i = 0; i != n; ++i, field += m_RecordSize)
        if (!ParseField<T>(field, field + column->m_Width, values[i]))
            m_File.throwError(mySSPrintF("record %u of column %s holds '%s', which is no number", i, column->m_Name,
                                         std::string(field, strnlen(field, column->m_Width)))
                                  .c_str());
    return true;
}

bool DbfImpl::ReadStrings(std::vector<SharedStr>& values, std::uint32_t n, std::string_view columnName) {
    const DbfColumn* column = ReadColumn(columnName, n);
    if (!column)
        return false;
    values.resize(n);
    const char* field = Records(0) + column->m_Offset;
    for (std::uint32_t i = 0; i != n; ++i, field += m_RecordSize) {
        const char* end = field + strnlen(field, column->m_Width);
        while (end != field && end[-1] == ' ')
            --end;
        std::string_view text(field, end - field);
        if (text == "null")
            values[i] = SharedStr::Undefined();
        else if (IsSingleByte(m_CodePage))
            values[i] = SharedStr(FromCodePage(text, m_CodePage));
        else
            values[i] = SharedStr(text);
    }
    return true;
}

/// The table is the file to name when its code page file refuses.
[[noreturn]] static void throwCodePageRefused(WeakStr fileName, const KelException& error) {
    throwErrorF("DBF", "%s is not stored, as its code page file is not: %s", fileName, error.GetAsText());
}

void DbfImpl::WriteColumn(WeakStr fileName, SafeFileWriterArray* writers, std::uint32_t n, std::string_view name,
                          DbfColumn field, const std::vector<std::string>& newFields, const FieldTextOf& textOf) {
    // The old table, as this session has written it so far, is read whole before its working file is replaced.
    DbfImpl old;
    std::vector<DbfColumn> columns;
    std::vector<char> records;
    std::uint32_t oldCount = 0, oldSize = 1, oldHeaderSize = 0;
    std::uint8_t languageDriver = 0;
    DbfCodePage page = DbfCodePage::Unmarked;
    std::string oldFile;
    const bool existed = old.Open(fileName, writers);
    if (existed) {
        columns = old.m_Columns;
        languageDriver = old.m_LanguageDriver;
        page = old.m_CodePage;
        oldCount = old.m_RecordCount;
        oldSize = old.m_RecordSize;
        oldHeaderSize = old.m_HeaderSize;
        records.assign(old.Records(0), old.Records(0) + std::uint64_t(oldCount) * oldSize);
        oldFile.assign(old.m_File.begin(), old.m_File.end());
        old.Close();
    }
    int c = -1;
    for (std::size_t i = 0; i != columns.size(); ++i)
        if (EqualNoCase(PlainName(columns[i]), CutName(name)))
            c = int(i);
    // A column that suits the values keeps its place, width and decimals: only its fields change, and a text
    // longer than the field is refused as for a new column. A number column suits when it has room for the
    // digits before the point and, so that no value is rounded away, as many decimals as a new column would get.
    const bool inPlace = c >= 0 && columns[c].m_Type == field.m_Type && oldCount == n &&
                         (field.m_Type != DFT_Numeric ||
                          (int(field.m_Width) - field.m_Decimals <= int(columns[c].m_Width) - columns[c].m_Decimals &&
                           field.m_Decimals <= columns[c].m_Decimals));
    std::vector<std::string> ownFields;
    if (inPlace) {
        field = columns[c];
        ownFields.resize(n);
        for (std::uint32_t i = 0; i != n; ++i) {
            ownFields[i] = textOf(i, field.m_Decimals);
            // A text is shown as the model has it, not in the code page of the table that refuses it.
            if (ownFields[i].size() > field.m_Width)
                throwErrorF("DBF", "Writing column %s of record %d failed because '%s' exceeds the field length %d",
                            name, i,
                            field.m_Type == DFT_Character && IsSingleByte(page) ? FromCodePage(ownFields[i], page)
                                                                                : ownFields[i],
                            int(field.m_Width));
        }
    }
    const bool rightAligned = field.m_Type == DFT_Numeric;
    if (inPlace) {
        // The file stays as it is but for the fields of the column: header, other fields, deletion flags and
        // whatever follows the records.
        for (std::uint32_t i = 0; i != n; ++i) {
            const std::string& text = ownFields[i];
            char* at = oldFile.data() + oldHeaderSize + std::uint64_t(i) * oldSize + field.m_Offset;
            std::memset(at, ' ', field.m_Width);
            std::memcpy(at + (rightAligned ? field.m_Width - text.size() : 0), text.data(), text.size());
        }
        FileOut out(fileName, writers);
        out.Write(oldFile);
        out.Commit();
        return;
    }
    const std::vector<std::string>& fields = newFields;
    std::uint32_t before = 1, after = 0; // bytes of the old record before and after the written field
    if (c >= 0) {
        before = columns[c].m_Offset;
        after = oldSize - (columns[c].m_Offset + columns[c].m_Width);
        field.m_Name = columns[c].m_Name;
        columns[c] = field;
    } else {
        before = oldSize;
        field.m_Name = std::string(CutName(name));
        columns.push_back(field);
    }
    std::uint32_t recordSize = 1;
    for (DbfColumn& column : columns) {
        column.m_Offset = recordSize;
        recordSize += column.m_Width;
    }
    if (recordSize > 0xFFFF)
        throwErrorF("DBF", "%s: the records would exceed 65535 bytes", fileName);
    // The header gives its own size in 16 bits as well: 2046 columns at most.
    if (HeaderSize(columns.size()) > 0xFFFF)
        throwErrorF("DBF", "%s: the header of %d columns would exceed 65535 bytes", fileName,
                    std::uint32_t(columns.size()));
    const std::string header = HeaderBytes(columns, n, recordSize, languageDriver);

    FileOut out(fileName, writers);
    out.Write(header);
    std::string block;
    for (std::uint32_t i = 0; i != n; ++i) {
        const char* record = i < oldCount ? records.data() + std::uint64_t(i) * oldSize : nullptr;
        if (record)
            block.append(record, before);
        else
            block.append(before, ' ');
        const std::string& text = fields[i];
        if (rightAligned)
            block.append(field.m_Width - text.size(), ' ');
        block += text;
        if (!rightAligned)
            block.append(field.m_Width - text.size(), ' ');
        if (record)
            block.append(record + oldSize - after, after);
        else
            block.append(after, ' ');
        if (block.size() > (1 << 16)) {
            out.Write(block);
            block.clear();
        }
    }
    out.Write(block);
    if (existed) {
        out.Commit();
        return;
    }
    // A table of ours holds its texts in UTF-8; the code page file says so to the programs that read it. The
    // columns are stored in the table: that is the file to name when its code page file refuses. The table's own
    // bytes reach the disk at the commit as well, and a table that refuses them says so in its own words.
    std::optional<FileOut> codePage;
    try {
        codePage.emplace(DbfImpl::CodePageFileName(fileName), writers);
        codePage->Write(std::string_view("UTF-8"));
    } catch (const KelException& error) {
        throwCodePageRefused(fileName, error);
    }
    try {
        FileOut::CommitTogether({&out, &*codePage});
    } catch (const KelException& error) {
        if (codePage->HasFailed())
            throwCodePageRefused(fileName, error);
        throw;
    }
}

namespace {

/// Whether a defined value that is not 0 has a text in its field that holds no other digit than 0: it reads back as
/// 0, as the field's decimals cannot hold it (a Float32 of 1e-12 in a field of 8 decimals).
template <typename T>
bool IsWrittenAsZero(T value, const std::string& text) {
    if constexpr (!std::is_floating_point_v<T>)
        return false;
    else {
        if (value == 0 || !value_traits<T>::IsDefined(value) || !std::isfinite(value))
            return false;
        return std::all_of(text.begin(), text.end(), [](char c) { return c == '0' || c == '.' || c == '-'; });
    }
}

/// The values that a column of a table holds as 0, though they are not: the first of them and how many.
struct ValuesWrittenAsZero {
    std::uint32_t count = 0;
    std::uint32_t first = 0;
    int decimals = 0;

    template <typename T>
    void Note(T value, const std::string& text, std::uint32_t record, int fieldDecimals) {
        if (!IsWrittenAsZero(value, text))
            return;
        if (count++ == 0)
            first = record;
        decimals = fieldDecimals;
    }
};

} // namespace

template <typename T>
void DbfImpl::WriteData(WeakStr fileName, SafeFileWriterArray* writers, const T* values, std::uint32_t n,
                        std::string_view columnName) {
    std::vector<std::string> fields(n);
    DbfColumn field;
    ValuesWrittenAsZero asNew, inPlace;
    {
        field = ChooseFieldSpec(values, n);
        for (std::uint32_t i = 0; i != n; ++i) {
            fields[i] = FieldText(values[i], field.m_Decimals);
            if (fields[i].size() > field.m_Width)
                throwErrorF("DBF", "Writing column %s of record %d failed because '%s' exceeds the field length %d",
                            columnName, i, fields[i], field.m_Width);
            asNew.Note(values[i], fields[i], i, field.m_Decimals);
        }
    }
    // A column that keeps its place is written with its own decimals, which the texts of its fields come from.
    bool keptColumn = false;
    WriteColumn(fileName, writers, n, columnName, field, fields, [&](std::uint32_t i, int decimals) {
        keptColumn = true;
        std::string text = FieldText(values[i], decimals);
        inPlace.Note(values[i], text, i, decimals);
        return text;
    });
    // The format keeps a number with the decimals of its field: one that they cannot hold is written as 0, and the
    // user hears of it, as the column does not hold the value that the model has.
    if (const ValuesWrittenAsZero& zeros = keptColumn ? inPlace : asNew; zeros.count != 0) {
        std::string shortest;
        AppendShortest(shortest, values[zeros.first]);
        reportF(SeverityTypeID::ST_Warning,
                "%s: column %s holds %u value(s) as 0 that are not, as the %d decimals of its field cannot hold "
                "them: record %u holds 0 for %s",
                fileName, std::string(columnName), zeros.count, zeros.decimals, zeros.first, shortest);
    }
}

bool DbfImpl::ReadBools(std::vector<UInt8>& values, std::uint32_t n, std::string_view columnName) {
    const DbfColumn* column = ReadColumn(columnName, n);
    if (!column)
        return false;
    values.resize(n);
    const char* field = Records(0) + column->m_Offset;
    for (std::uint32_t i = 0; i != n; ++i, field += m_RecordSize)
        values[i] = *field == 'T' || *field == 't' || *field == 'Y' || *field == 'y';
    return true;
}

void DbfImpl::WriteBools(WeakStr fileName, SafeFileWriterArray* writers, const std::vector<UInt8>& values,
                         std::string_view columnName) {
    std::uint32_t n = std::uint32_t(values.size());
    std::vector<std::string> fields(n);
    DbfColumn field;
    field.m_Type = DFT_Logical;
    field.m_Width = 1;
    for (std::uint32_t i = 0; i != n; ++i)
        fields[i].assign(1, values[i] ? 'T' : 'F');
    WriteColumn(fileName, writers, n, columnName, field, fields, [&](std::uint32_t i, int) { return fields[i]; });
}

void DbfImpl::WriteStrings(WeakStr fileName, SafeFileWriterArray* writers, const std::vector<SharedStr>& values,
                           std::string_view columnName) {
    std::uint32_t n = std::uint32_t(values.size());
    std::vector<std::string> fields(n);
    DbfColumn field;
    field.m_Type = DFT_Character;
    // The width is that of the longest defined text: "null", the text of an undefined one, must fit in it.
    std::size_t width = 1;
    // Texts go into a table in a single-byte code page in that code page, so that its other texts and the
    // programs that read it agree with them; a text that it cannot hold is refused.
    DbfCodePage page = DbfCodePage::Unmarked;
    {
        DbfImpl old;
        if (old.Open(fileName, writers))
            page = old.m_CodePage;
    }
    for (std::uint32_t i = 0; i != n; ++i) {
        fields[i] = values[i].IsDefined() ? std::string(values[i].view()) : std::string("null");
        if (values[i].IsDefined() && IsSingleByte(page)) {
            std::optional<std::string> encoded = ToCodePage(fields[i], page);
            if (!encoded)
                throwErrorF("DBF",
                            "Writing column %s of record %d failed because '%s' holds a character that the code page "
                            "of %s does not",
                            columnName, i, fields[i], fileName);
            fields[i] = std::move(*encoded);
        }
        if (values[i].IsDefined())
            width = std::max(width, fields[i].size());
    }
    // The width of a field is one byte: the first longer text is refused by name, record and text.
    width = std::min(width, c_MaxCharacterWidth);
    for (std::uint32_t i = 0; i != n; ++i)
        if (fields[i].size() > width)
            throwErrorF("DBF", "Writing column %s of record %d failed because '%s' exceeds the field length %d",
                        columnName, i, values[i].IsDefined() ? std::string(values[i].view()) : fields[i], int(width));
    field.m_Width = std::uint8_t(width);
    WriteColumn(fileName, writers, n, columnName, field, fields, [&](std::uint32_t i, int) { return fields[i]; });
}

// NOLINTBEGIN(bugprone-macro-parentheses): a type in parentheses is no type here
#define KEL_DBF_COLUMN(T)                                                                                              \
    template bool DbfImpl::ReadData<T>(T*, std::uint32_t, std::string_view);                                           \
    template void DbfImpl::WriteData<T>(WeakStr, SafeFileWriterArray*, const T*, std::uint32_t, std::string_view);
KEL_DBF_COLUMN(UInt8)
KEL_DBF_COLUMN(Int8)
KEL_DBF_COLUMN(UInt16)
KEL_DBF_COLUMN(Int16)
KEL_DBF_COLUMN(UInt32)
KEL_DBF_COLUMN(Int32)
KEL_DBF_COLUMN(UInt64)
KEL_DBF_COLUMN(Int64)
KEL_DBF_COLUMN(Float32)
KEL_DBF_COLUMN(Float64)
#undef KEL_DBF_COLUMN
// NOLINTEND(bugprone-macro-parentheses)

} // namespace kel
