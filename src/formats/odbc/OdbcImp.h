// Databases through the ODBC driver manager: a connection (TDatabase), the result of one statement (TRecordSet)
// and its columns (TColumn, TColumns). Rows are fetched in blocks; every failure raises the driver's diagnostics
// with any password in the connection text masked.
#pragma once

#include "core/text/SharedStr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kel {

/// The text with the value of every PWD= key (any case, also within braces) replaced by "***".
std::string MaskPassword(std::string_view text);
/// A value for a connection string: as it is, or in braces with '}' doubled when it holds ';', '{' or '}'.
std::string ConnectionValue(std::string_view value);

enum class ColumnKind { Integer, BigInteger, Real, Text, Bool, Other };

struct TColumn {
    std::string m_Name;
    ColumnKind m_Kind = ColumnKind::Other;
    std::int16_t m_SqlType = 0;
    std::uint64_t m_Size = 0; ///< characters for texts
};
using TColumns = std::vector<TColumn>;

struct TTable {
    std::string m_Name;
    std::string m_Type; ///< TABLE_TYPE as the catalogue gives it
};

class TDatabase {
public:
    /// Connects with the connection text, to which UID and PWD are added when given.
    TDatabase(std::string_view connection, std::string_view user, std::string_view password);
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    std::vector<TTable> ListTables();
    /// The name in the driver's identifier quotes, inner quotes doubled.
    std::string Quote(std::string_view name) const;
    const std::string& GetMaskedName() const { return m_Masked; }
    void* Handle() const { return m_Dbc; }

private:
    void* m_Env = nullptr;
    void* m_Dbc = nullptr;
    std::string m_Masked;
    std::string m_QuoteChar;
};

/// One statement and its result.
class TRecordSet {
public:
    TRecordSet(TDatabase& database, std::string_view sql);
    ~TRecordSet();
    TRecordSet(const TRecordSet&) = delete;
    TRecordSet& operator=(const TRecordSet&) = delete;

    const TColumns& Columns() const { return m_Columns; }
    int ColumnIndex(std::string_view name) const;

    /// The values of one column for the next n rows, as doubles, 64-bit integers or texts; NULL is undefined
    /// (flagged in `defined`). Fewer rows than n, or a cut text, raise an error.
    void FetchNumbers(int column, std::uint32_t n, std::vector<double>& reals, std::vector<std::int64_t>& integers,
                      std::vector<bool>& defined, bool asInteger);
    void FetchTexts(int column, std::uint32_t n, std::vector<std::string>& texts, std::vector<bool>& defined);
    /// The rows that remain, counted by fetching them.
    std::uint64_t CountRows();

private:
    [[noreturn]] void throwError(const char* what) const;

    TDatabase& m_Database;
    void* m_Stmt = nullptr;
    TColumns m_Columns;
    std::string m_Sql;
};

} // namespace kel
