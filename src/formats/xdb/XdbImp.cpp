#include "formats/xdb/XdbImp.h"

#include "core/errors/KelException.h"
#include "core/platform/PathNames.h"
#include "core/text/Format.h"
#include "core/values/Convert.h"
#include "formats/common/NumberFormat.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kel {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i != a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

/// The next word of a header line, or empty at its end; the line end is not passed.
std::string_view Word(const char*& p, const char* end) {
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\r'))
        ++p;
    const char* begin = p;
    while (p != end && !(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
        ++p;
    return std::string_view(begin, p - begin);
}

/// Past the end of the current line.
void NextLine(const char*& p, const char* end) {
    while (p != end && *p != '\n')
        ++p;
    if (p != end)
        ++p;
}

bool IsBlankOrLineEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// Where the records of [begin, end) end: empty lines after them, and lines of blanks too short for a record, are
/// none. A line of blanks as wide as a record is a record whose values are all missing.
const char* RecordsEnd(const char* begin, const char* end, std::uint32_t recordWidth) {
    while (end != begin) {
        const char* lineEnd = end[-1] == '\n' ? end - 1 : end;
        const char* lineBegin = lineEnd;
        while (lineBegin != begin && lineBegin[-1] != '\n')
            --lineBegin;
        const char* text = lineEnd != lineBegin && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
        if (std::uint64_t(text - lineBegin) >= recordWidth || !std::all_of(lineBegin, text, IsBlankOrLineEnd))
            return end;
        end = lineBegin;
    }
    return end;
}

bool ToNumber(std::string_view word, std::int64_t& value) {
    const char* stop = word.data();
    value = ReadNumberText<Int64>(word.data(), word.data() + word.size(), &stop);
    return !word.empty() && stop == word.data() + word.size();
}

} // namespace

SharedStr XdbImp::DataFileName(WeakStr fileName, const char* dataExtension) {
    return replaceFileExtension(fileName.c_str(), dataExtension);
}

void XdbImp::ReadHeader(const FileData& header) {
    const char* p = header.begin();
    const char* end = header.end();
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
        ++p;
    // The first line gives the number of rows (-1: as many as the data file holds) and of header lines. A first
    // line that gives no numbers leaves both as they were, so the data file's size tells the rows; when it
    // describes a column it is read as the first column line.
    const char* first = p;
    std::int64_t rows = m_NrRows, headerLines = m_NrHeaderLines;
    std::int64_t number = 0;
    const std::string_view rowsWord = Word(p, end);
    if (ToNumber(rowsWord, number)) {
        rows = number;
        if (ToNumber(Word(p, end), number))
            headerLines = number;
        if (rows < -1 || rows > 0x7FFFFFFF || headerLines < 0 || headerLines > 0xFFFF)
            header.throwError("the first line must give the number of rows and of header lines");
        NextLine(p, end);
    } else {
        const char* line = first;
        Word(line, end);
        if (!ToNumber(Word(line, end), number))
            NextLine(p, end);
        else
            p = first;
    }
    m_NrRows = std::int32_t(rows);
    m_NrHeaderLines = std::uint32_t(headerLines);
    m_Columns.clear();
    m_RecordWidth = 0;
    // A column line that leaves out its type, or its width and type, repeats those of the column before.
    std::int64_t width = 0, type = 51;
    for (; p != end; NextLine(p, end)) {
        std::string_view name = Word(p, end);
        if (name.empty())
            continue;
        if (name.size() >= 400)
            throwCheckFailed(__FILE__, __LINE__, "StrLen(fldName) < 400");
        const std::string_view widthWord = Word(p, end), typeWord = Word(p, end);
        if ((!widthWord.empty() && !ToNumber(widthWord, width)) || (!typeWord.empty() && !ToNumber(typeWord, type)) ||
            width <= 0 || width > 0xFFFF || type < 0 || type > 0xFFFF)
            header.throwError(mySSPrintF("the description of column %d is damaged", int(m_Columns.size())).c_str());
        m_Columns.push_back({std::string(name), m_RecordWidth, std::uint32_t(width), ValueClassID(type)});
        m_RecordWidth += std::uint32_t(width);
        if (m_RecordWidth > 0x1000000)
            header.throwError("the records are too wide");
    }
}

bool XdbImp::OpenForRead(WeakStr fileName, SafeFileWriterArray* writers, const char* dataExtension, bool hasHeader) {
    SharedStr dataName = hasHeader ? DataFileName(fileName, dataExtension) : SharedStr(fileName);
    if (hasHeader) {
        FileData header;
        if (!header.Open(fileName, writers))
            return false;
        ReadHeader(header);
    }
    if (!m_Data.Open(dataName, writers)) {
        // A header names its records: without them the table is damaged, not missing.
        if (hasHeader)
            throwErrorF("Xdb", "%s: the data file %s of this table is missing", fileName, dataName);
        return false;
    }
    const std::uint64_t record = std::uint64_t(m_RecordWidth) + m_EolLength;
    m_HeaderBytes = record * m_NrHeaderLines;
    if (m_HeaderBytes > m_Data.size())
        m_Data.throwError("the file is shorter than its header lines");
    const std::uint64_t body = m_Data.size() - m_HeaderBytes;
    std::uint64_t cutShort = 0; // the characters of a last record cut short
    if (m_NrRows < 0) {
        // Blank lines after the records are none, however many; a last line without its line end is a record,
        // and any other rest is a record cut short, which is not left out unsaid.
        const char* records = m_Data.begin() + m_HeaderBytes;
        const std::uint64_t used = std::uint64_t(RecordsEnd(records, records + body, m_RecordWidth) - records);
        std::uint64_t rows = used / record;
        const std::uint64_t rest = used % record;
        if (rest != 0) {
            if (rest < m_RecordWidth)
                cutShort = rest;
            else
                ++rows;
        }
        m_NrRows = std::int32_t(std::min<std::uint64_t>(rows, 0x7FFFFFFF));
    }
    const std::uint64_t full = record * std::uint64_t(m_NrRows);
    // The last record may lack its line end, as the last line of a text often does.
    const bool lastWithoutLineEnd = m_NrRows > 0 && body < full && body + m_EolLength >= full;
    if (body < full && !lastWithoutLineEnd)
        m_Data.throwError(mySSPrintF("the file is too short for its %d records", m_NrRows).c_str());
    // Each record ends in its line end; a record that does not is no fixed-width record.
    for (std::int32_t r = 0; r != m_NrRows - (lastWithoutLineEnd ? 1 : 0) && m_EolLength; ++r) {
        const char* eol = m_Data.begin() + m_HeaderBytes + record * std::uint64_t(r) + m_RecordWidth;
        if (eol[m_EolLength - 1] != '\n')
            m_Data.throwError(mySSPrintF("record %d does not end in a line end", r).c_str());
    }
    if (cutShort)
        m_Data.throwError(mySSPrintF("the file ends in a record of %u characters, short of the %u of a record",
                                     std::uint32_t(cutShort), m_RecordWidth)
                              .c_str());
    return true;
}

int XdbImp::ColIndex(std::string_view name) const {
    for (std::size_t i = 0; i != m_Columns.size(); ++i)
        if (EqualNoCase(m_Columns[i].m_Name, name))
            return int(i);
    return -1;
}

template <typename T>
void XdbImp::ReadColumn(T* values, std::uint32_t n, int column) const {
    if (n > std::uint32_t(m_NrRows))
        m_Data.throwError("the table has fewer rows than asked for");
    const XdbColumnInfo& info = m_Columns[column];
    const std::uint64_t record = std::uint64_t(m_RecordWidth) + m_EolLength;
    for (std::uint32_t r = 0; r != n; ++r) {
        const char* field = m_Data.begin() + m_HeaderBytes + record * r + info.m_Offset;
        const char* end = field + info.m_Width;
        const char* stop = field;
        double value = ReadScanfDouble(field, end, &stop);
        // A number with more after it, "3,5" or "1,234" say, is not that number: only blanks may follow it.
        if (stop != field && std::any_of(stop, end, [](char c) { return c != ' ' && c != '\t'; }))
            m_Data.throwError(mySSPrintF("record %u of column %s holds '%s', which is no number", r, info.m_Name,
                                         std::string(field, end))
                                  .c_str());
        values[r] = stop == field ? UNDEFINED_VALUE<T>() : convert<T>(value);
    }
}

std::string XdbImp::HeaderText() const {
    std::string text = std::to_string(m_NrRows) + " " + std::to_string(m_NrHeaderLines) + "\n";
    for (const XdbColumnInfo& column : m_Columns)
        text += column.m_Name + " " + std::to_string(column.m_Width) + " " + std::to_string(int(column.m_Type)) + "\n";
    return text;
}

bool XdbImp::AppendColumn(WeakStr fileName, SafeFileWriterArray* writers, const char* dataExtension,
                          std::string_view name, std::uint32_t width, ValueClassID type, std::uint32_t rowCount,
                          bool hasHeader) {
    if (width == 0)
        return false;
    XdbImp old;
    std::string records;
    bool existed = old.OpenForRead(fileName, writers, dataExtension, hasHeader);
    if (existed && old.ColIndex(name) >= 0)
        return false;
    if (!existed) {
        old.m_NrRows = std::int32_t(rowCount);
        old.m_Columns.clear();
        old.m_RecordWidth = 0;
    }
    if (old.m_NrRows <= 0)
        return false;
    XdbImp table;
    table.m_Columns = old.m_Columns;
    table.m_NrRows = old.m_NrRows;
    table.m_NrHeaderLines = existed ? old.m_NrHeaderLines : 0;
    table.m_EolLength = old.m_EolLength;
    table.m_Columns.push_back({std::string(name), old.m_RecordWidth, width, type});
    table.m_RecordWidth = old.m_RecordWidth + width;
    const std::uint64_t oldRecord = std::uint64_t(old.m_RecordWidth) + old.m_EolLength;
    std::string eol = old.m_EolLength == 1 ? "\n" : "\r\n";
    // The new column's zero stands at its start, blanks after it.
    std::string zero(width, ' ');
    zero.front() = '0';
    // Both files under their working names; the data file is written first, so that a failure leaves the old
    // layout with the old records.
    FileOut data(DataFileName(fileName, dataExtension), writers);
    for (std::uint32_t line = 0; line != table.m_NrHeaderLines; ++line) {
        if (existed)
            data.Write(old.m_Data.begin() + oldRecord * line, old.m_RecordWidth);
        data.Write(std::string(width, ' ') + eol);
    }
    for (std::int32_t r = 0; r != table.m_NrRows; ++r) {
        if (existed && old.m_Data.IsOpen())
            data.Write(old.m_Data.begin() + old.m_HeaderBytes + oldRecord * r, old.m_RecordWidth);
        data.Write(zero + eol);
    }
    old.m_Data.Close();
    if (hasHeader) {
        FileOut header(fileName, writers);
        header.Write(table.HeaderText());
        FileOut::CommitTogether({&data, &header});
    } else
        data.Commit();
    return true;
}

void XdbImp::WriteColumn() {
    throwErrorD("Xdb", "XdbWriteColumn::Temporary Disabled Due To Maintenance");
}

// NOLINTBEGIN(bugprone-macro-parentheses): a type in parentheses is no type here
#define KEL_XDB_COLUMN(T) template void XdbImp::ReadColumn<T>(T*, std::uint32_t, int) const;
KEL_XDB_COLUMN(UInt32)
KEL_XDB_COLUMN(Int32)
KEL_XDB_COLUMN(Float32)
KEL_XDB_COLUMN(Float64)
#undef KEL_XDB_COLUMN
// NOLINTEND(bugprone-macro-parentheses)

} // namespace kel
