#include "formats/odbc/OdbcImp.h"

#include "core/errors/KelException.h"
#include "core/text/Format.h"

#include <sql.h>
#include <sqlext.h>

#include <cctype>
#include <cstring>

namespace kel {

namespace {

bool Succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

/// The diagnostic records of a handle, joined.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::string text;
    SQLCHAR state[6], message[1024];
    SQLINTEGER native;
    SQLSMALLINT length;
    for (SQLSMALLINT i = 1;
         handle && SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length) == SQL_SUCCESS;
         ++i) {
        if (!text.empty())
            text += "; ";
        text += reinterpret_cast<const char*>(state);
        text += ": ";
        text += reinterpret_cast<const char*>(message);
    }
    return text;
}

ColumnKind KindOf(SQLSMALLINT type) {
    switch (type) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT: return ColumnKind::Integer;
    case SQL_BIGINT: return ColumnKind::BigInteger;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL: return ColumnKind::Real;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP: return ColumnKind::Text;
    case SQL_BIT: return ColumnKind::Bool;
    default: return ColumnKind::Other;
    }
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i != a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

std::string MaskPassword(std::string_view text) {
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        bool atKey = (i == 0 || text[i - 1] == ';' || text[i - 1] == '!' || text[i - 1] == ' ') &&
                     i + 4 <= text.size() && EqualNoCase(text.substr(i, 4), "pwd=");
        if (!atKey) {
            result += text[i++];
            continue;
        }
        result.append(text.substr(i, 4));
        i += 4;
        if (i < text.size() && text[i] == '{') {
            // Up to the closing brace; a doubled one stands for a brace inside the value.
            ++i;
            while (i < text.size() && !(text[i] == '}' && (i + 1 >= text.size() || text[i + 1] != '}')))
                i += text[i] == '}' ? 2 : 1;
            ++i;
        } else
            while (i < text.size() && text[i] != ';')
                ++i;
        result += "***";
    }
    return result;
}

std::string ConnectionValue(std::string_view value) {
    if (value.find_first_of(";{}") == std::string_view::npos)
        return std::string(value);
    std::string result = "{";
    for (char c : value) {
        result += c;
        if (c == '}')
            result += '}';
    }
    return result + "}";
}

TDatabase::TDatabase(std::string_view connection, std::string_view user, std::string_view password) {
    std::string text(connection);
    if (!user.empty())
        text += ";UID=" + ConnectionValue(user);
    if (!password.empty())
        text += ";PWD=" + ConnectionValue(password);
    m_Masked = MaskPassword(text);
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_Env)))
        throwErrorF("ODBC", "Database : %s: no ODBC environment", m_Masked);
    SQLSetEnvAttr(m_Env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, m_Env, &m_Dbc)))
        throwErrorF("ODBC", "Database : %s: no connection handle", m_Masked);
    SQLSMALLINT outLength = 0;
    SQLRETURN rc =
        SQLDriverConnect(m_Dbc, nullptr, (SQLCHAR*)text.c_str(), SQL_NTS, nullptr, 0, &outLength, SQL_DRIVER_NOPROMPT);
    if (!Succeeded(rc)) {
        std::string diagnostics = MaskPassword(Diagnostics(SQL_HANDLE_DBC, m_Dbc));
        SQLFreeHandle(SQL_HANDLE_DBC, m_Dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_Env);
        m_Dbc = m_Env = nullptr;
        throwErrorF("ODBC", "Database : %s: cannot connect: %s", m_Masked, diagnostics);
    }
    char quote[8] = {};
    SQLSMALLINT length = 0;
    if (Succeeded(SQLGetInfo(m_Dbc, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length)) && quote[0] != ' ')
        m_QuoteChar = quote;
    if (m_QuoteChar.empty())
        m_QuoteChar = "\"";
}

TDatabase::~TDatabase() {
    if (m_Dbc) {
        SQLDisconnect(m_Dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_Dbc);
    }
    if (m_Env)
        SQLFreeHandle(SQL_HANDLE_ENV, m_Env);
}

std::string TDatabase::Quote(std::string_view name) const {
    std::string result = m_QuoteChar;
    for (char c : name) {
        result += c;
        if (std::string_view(m_QuoteChar).find(c) != std::string_view::npos)
            result += c;
    }
    return result + m_QuoteChar;
}

std::vector<TTable> TDatabase::ListTables() {
    SQLHSTMT stmt = nullptr;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, m_Dbc, &stmt)))
        throwErrorF("ODBC", "Database : %s: no statement handle", m_Masked);
    std::vector<TTable> tables;
    SQLRETURN rc = SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    while (Succeeded(rc) && Succeeded(SQLFetch(stmt))) {
        char name[512] = {}, type[128] = {};
        SQLLEN nameLength = 0, typeLength = 0;
        SQLGetData(stmt, 3, SQL_C_CHAR, name, sizeof name, &nameLength);
        SQLGetData(stmt, 4, SQL_C_CHAR, type, sizeof type, &typeLength);
        tables.push_back({name, type});
    }
    std::string diagnostics = Succeeded(rc) ? std::string() : Diagnostics(SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (!Succeeded(rc))
        throwErrorF("ODBC", "Database : %s: the tables cannot be listed: %s", m_Masked, MaskPassword(diagnostics));
    return tables;
}

TRecordSet::TRecordSet(TDatabase& database, std::string_view sql) : m_Database(database), m_Sql(sql) {
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, database.Handle(), &m_Stmt)))
        throwError("no statement handle");
    if (!Succeeded(SQLExecDirect(m_Stmt, (SQLCHAR*)m_Sql.c_str(), SQL_NTS)))
        throwError("the statement fails");
    SQLSMALLINT nrColumns = 0;
    SQLNumResultCols(m_Stmt, &nrColumns);
    for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(nrColumns); ++c) {
        SQLCHAR name[256] = {};
        SQLSMALLINT nameLength = 0, type = 0, decimals = 0, nullable = 0;
        SQLULEN size = 0;
        if (!Succeeded(SQLDescribeCol(m_Stmt, c, name, sizeof name, &nameLength, &type, &size, &decimals, &nullable)))
            throwError("a column cannot be described");
        m_Columns.push_back({reinterpret_cast<const char*>(name), KindOf(type), type, std::uint64_t(size)});
    }
}

TRecordSet::~TRecordSet() {
    if (m_Stmt)
        SQLFreeHandle(SQL_HANDLE_STMT, m_Stmt);
}

void TRecordSet::throwError(const char* what) const {
    std::string diagnostics = m_Stmt ? MaskPassword(Diagnostics(SQL_HANDLE_STMT, m_Stmt)) : std::string();
    throwErrorF("ODBC", "Database : %s: %s: %s\nSQL: %s", m_Database.GetMaskedName(), what, diagnostics, m_Sql);
}

int TRecordSet::ColumnIndex(std::string_view name) const {
    for (std::size_t i = 0; i != m_Columns.size(); ++i)
        if (EqualNoCase(m_Columns[i].m_Name, name))
            return int(i);
    return -1;
}

void TRecordSet::FetchNumbers(int column, std::uint32_t n, std::vector<double>& reals,
                              std::vector<std::int64_t>& integers, std::vector<bool>& defined, bool asInteger) {
    reals.assign(asInteger ? 0 : n, 0);
    integers.assign(asInteger ? n : 0, 0);
    defined.assign(n, false);
    for (std::uint32_t i = 0; i != n; ++i) {
        SQLRETURN rc = SQLFetch(m_Stmt);
        if (rc == SQL_NO_DATA)
            throwError(mySSPrintF("%u rows were fetched where %u were counted", i, n).c_str());
        if (!Succeeded(rc))
            throwError("a row cannot be fetched");
        SQLLEN indicator = 0;
        rc = asInteger ? SQLGetData(m_Stmt, SQLUSMALLINT(column + 1), SQL_C_SBIGINT, &integers[i], 0, &indicator)
                       : SQLGetData(m_Stmt, SQLUSMALLINT(column + 1), SQL_C_DOUBLE, &reals[i], 0, &indicator);
        if (!Succeeded(rc))
            throwError("a value cannot be read");
        defined[i] = indicator != SQL_NULL_DATA;
    }
}

void TRecordSet::FetchTexts(int column, std::uint32_t n, std::vector<std::string>& texts, std::vector<bool>& defined) {
    texts.assign(n, std::string());
    defined.assign(n, false);
    char buffer[4096];
    for (std::uint32_t i = 0; i != n; ++i) {
        SQLRETURN rc = SQLFetch(m_Stmt);
        if (rc == SQL_NO_DATA)
            throwError(mySSPrintF("%u rows were fetched where %u were counted", i, n).c_str());
        if (!Succeeded(rc))
            throwError("a row cannot be fetched");
        // A long text comes in pieces; each but the last fills the buffer.
        for (;;) {
            SQLLEN indicator = 0;
            rc = SQLGetData(m_Stmt, SQLUSMALLINT(column + 1), SQL_C_CHAR, buffer, sizeof buffer, &indicator);
            if (rc == SQL_NO_DATA)
                break;
            if (!Succeeded(rc))
                throwError("a text cannot be read");
            if (indicator == SQL_NULL_DATA)
                break;
            defined[i] = true;
            std::size_t got = indicator == SQL_NO_TOTAL || indicator >= SQLLEN(sizeof buffer) ? sizeof buffer - 1
                                                                                              : std::size_t(indicator);
            texts[i].append(buffer, got);
            if (rc == SQL_SUCCESS)
                break;
        }
    }
}

std::uint64_t TRecordSet::CountRows() {
    std::uint64_t n = 0;
    for (;;) {
        SQLRETURN rc = SQLFetch(m_Stmt);
        if (rc == SQL_NO_DATA)
            return n;
        if (!Succeeded(rc))
            throwError("a row cannot be fetched");
        ++n;
    }
}

} // namespace kel
