// dBase tables: a 32-byte header, one 32-byte description per column, a terminator, then fixed-size records of
// a deletion flag and the fields as text. Columns are read and written whole, by blocks of records.
#pragma once

#include "core/text/SharedStr.h"
#include "core/values/ValueTraits.h"
#include "formats/common/FileData.h"
#include "formats/common/FileHandle.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kel {

class SafeFileWriterArray;

enum DbfFieldType : char {
    DFT_Character = 'C',
    DFT_Numeric = 'N',
    DFT_Float = 'F',
    DFT_Logical = 'L',
    DFT_Date = 'D',
    DFT_Memo = 'M',
    DFT_None = 0,
};

struct DbfColumn {
    std::string m_Name; ///< as stored, at most 10 characters
    DbfFieldType m_Type = DFT_None;
    std::uint32_t m_Offset = 0; ///< within the record, the deletion flag included
    std::uint8_t m_Width = 0;
    std::uint8_t m_Decimals = 0;
};

/// A value-type id for columns of no value type (memo fields and the like).
inline constexpr ValueClassID c_NoColumnType = ValueClassID(51);

/// How the texts of a table are encoded, as its code page file or its language driver says: unmarked tables are
/// taken as they stand.
enum class DbfCodePage { Unmarked, Utf8, Latin1, Windows1252 };

class DbfImpl {
public:
    /// Reads the header; false for a missing file, an error that names the file for a damaged one.
    bool Open(WeakStr fileName, SafeFileWriterArray* writers);
    /// The same for record by record access, the file opened in the mode (2 creates, 5 updates, 6 reads) and
    /// positioned at its first record.
    bool Open(WeakStr fileName, SafeFileWriterArray* writers, FileCreationMode mode);
    /// A new table of the columns of `source` and no records, its header written; false when the file cannot be
    /// made. The file is positioned at its first record.
    bool CreateFromSource(WeakStr fileName, SafeFileWriterArray* writers, const DbfImpl& source);
    void Close();

    /// Positions at the first record, after the last one, or at a record.
    bool GoBegin();
    bool GoEnd();
    bool GoTo(std::uint32_t record);
    bool IsAt(std::uint32_t record) const;
    /// Reads the record at the position into `buffer` (RecordLength() bytes); false for a short read.
    bool ReadRecord(void* buffer);
    /// Writes a record at the position and counts it; the header is written by WriteHeader or SetRecordCount.
    bool AppendRecord(const void* buffer);
    /// Writes the header with the columns and the record count at the start of the file; false when the file did
    /// not take it whole.
    bool WriteHeader();
    /// Gives the header of the table in the file another record count; its records stay as they are.
    bool SetRecordCount(std::uint32_t count, WeakStr fileName, SafeFileWriterArray* writers);

    /// The number of records; 0xFFFFFFFF while no table is open.
    std::uint32_t RecordCount() const { return m_RecordCount; }
    /// The bytes of a record as its columns give them: the deletion flag and the fields.
    std::uint32_t RecordLength() const;
    const std::vector<DbfColumn>& Columns() const { return m_Columns; }
    std::uint32_t ColumnCount() const { return std::uint32_t(m_Columns.size()); }
    std::uint8_t ColumnWidth(std::uint32_t column) const { return m_Columns[column].m_Width; }
    std::uint8_t ColumnDecimalCount(std::uint32_t column) const { return m_Columns[column].m_Decimals; }
    const char* ColumnIndexToName(std::uint32_t column) const { return m_Columns[column].m_Name.c_str(); }
    /// The column whose name equals the first 10 characters of `name` without regard to case; -1 when none.
    int ColumnNameToIndex(std::string_view name) const;
    /// A column's name without the blanks that some programs pad it with in place of zero bytes.
    static std::string_view PlainName(const DbfColumn& column);
    /// The value type that a column reads as.
    static ValueClassID ColumnType(const DbfColumn& column);
    ValueClassID ColumnType(std::uint32_t column) const { return ColumnType(m_Columns[column]); }

    /// Fills n values from the first n records; false when the table has no such column. A blank, starred or
    /// NULL number is undefined, and so is one that the type cannot hold.
    template <typename T>
    bool ReadData(T* values, std::uint32_t n, std::string_view columnName);
    /// The encoding of the texts of the open table.
    DbfCodePage CodePage() const { return m_CodePage; }
    /// The file beside a table that names the code page of its texts.
    static SharedStr CodePageFileName(WeakStr fileName);

    /// Texts; "null" is the undefined text. Those of a table in a single-byte code page are given in UTF-8.
    bool ReadStrings(std::vector<SharedStr>& values, std::uint32_t n, std::string_view columnName);
    /// Truth values as 0 and 1: T, t, Y and y are true.
    bool ReadBools(std::vector<UInt8>& values, std::uint32_t n, std::string_view columnName);

    /// Writes a column of n values into the table (made when missing), in place when the values fit the existing
    /// field, else by rewriting the table with the column replaced or appended. The table gets n records.
    template <typename T>
    static void WriteData(WeakStr fileName, SafeFileWriterArray* writers, const T* values, std::uint32_t n,
                          std::string_view columnName);
    static void WriteBools(WeakStr fileName, SafeFileWriterArray* writers, const std::vector<UInt8>& values,
                           std::string_view columnName);
    static void WriteStrings(WeakStr fileName, SafeFileWriterArray* writers, const std::vector<SharedStr>& values,
                             std::string_view columnName);

private:
    /// Takes the figures and the columns from the header bytes `h` of a file of `fileSize` bytes; `h` holds the
    /// first 32 bytes, and the whole header when the file holds it.
    void ReadHeader(const char* h, std::uint64_t fileSize, WeakStr fileName);
    bool Seek(std::uint64_t position);
    std::uint64_t RecordPosition(std::uint32_t record) const {
        return m_HeaderSize + std::uint64_t(record) * m_RecordSize;
    }
    /// The column of that name for reading n values; none when there is no such column, an error naming the file
    /// when the table has fewer records.
    const DbfColumn* ReadColumn(std::string_view columnName, std::uint32_t n) const;
    /// The bytes of `count` records from `first` on, checked against the file's size.
    const char* Records(std::uint32_t first) const;
    /// The text of value i in a field of the given decimals.
    using FieldTextOf = std::function<std::string(std::uint32_t i, int decimals)>;
    /// Writes the column: into the existing column of that name when it has the field's type, room for the
    /// field's digits before its decimals (numbers) and the table has n records, in that column's own width and
    /// decimals (`textOf` gives the texts); else with `field` and `fields`, the table rewritten with the column
    /// replaced or appended.
    static void WriteColumn(WeakStr fileName, SafeFileWriterArray* writers, std::uint32_t n, std::string_view name,
                            DbfColumn field, const std::vector<std::string>& fields, const FieldTextOf& textOf);

    FileData m_File;         ///< the table mapped whole, for reading columns
    FileHandle m_FileHandle; ///< the table as a stream, for record by record access
    std::vector<DbfColumn> m_Columns;
    std::uint8_t m_Version = 0;
    /// The language driver of the header (byte 29), kept when the table is written anew.
    std::uint8_t m_LanguageDriver = 0;
    DbfCodePage m_CodePage = DbfCodePage::Unmarked;
    std::uint32_t m_HeaderSize = 0;
    std::uint32_t m_RecordSize = 0;
    std::uint32_t m_RecordCount = 0xFFFFFFFF;
};

} // namespace kel
