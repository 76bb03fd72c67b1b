/*
 * Reads databases through the ODBC driver manager. A TDatabase holds a reference on the shared
 * TEnvironment, composes its connection string from its settings and connects when a record set,
 * or a question about the driver, first needs it. A TRecordSet then allocates a statement, sets
 * its attributes, runs a query or a catalogue call, and lets TColumns describe the result and bind
 * a buffer of one frame of rows per column; Next steps through the frame and fetches again at its
 * end. Return codes pass through the Check methods to reportOdbcResult, which traces or raises
 * them. The record sets with a live statement are listed in their database, so that disconnecting
 * closes them first, and one OpenSQL record set at a time holds the process-wide s_Monade.
 */
#include "formats/odbc/OdbcImp.h"

#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "core/platform/FileSystem.h"
#include "core/platform/NativePath.h"
#include "core/text/Format.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <tuple>

namespace kel {

namespace {

/// The formatted text as a standard string.
template <typename... Args>
std::string Printed(const char* format, const Args&... args) {
    return std::string(mySSPrintF(format, args...).view());
}

// Upper bound of 1048576 bytes for one text or binary element. Buffers take this size times the
// frame size, so a driver that declares a huge length for a memo column can't force a huge
// allocation.
constexpr SQLLEN c_MaxElementSize = 1 << 20;

/// An integer attribute value, which the driver manager takes in the place of a pointer.
SQLPOINTER AttributeValue(SQLULEN value) {
    return reinterpret_cast<SQLPOINTER>(value); // NOLINT(performance-no-int-to-ptr): the interface asks for it
}

// Typed as SQLSMALLINT because the driver manager takes and gives the lengths of these buffers in
// that type.
constexpr SQLSMALLINT c_DiagnosticTextSize = 1024;
constexpr SQLSMALLINT c_CompletedSize = 1024;
/// Rows per block while counting: the columns are unbound, so a block costs no transfer.
constexpr std::uint32_t c_CountFrameSize = 4096;

// Compares byte by byte. The casts to unsigned char are needed because std::tolower is undefined
// for negative values, which a plain char holds for bytes above 127 where char is signed.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

/// Whether a failed call is the driver declining an option or a feature that it does not support, as drivers
/// of the older interface do with the row-array attributes, rather than a failure of the statement.
bool IsRefusedOption(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle) {
    if (rc != SQL_ERROR)
        return false;
    // Five characters of SQLSTATE and the terminating zero.
    SQLCHAR state[6] = {};
    SQLCHAR text[c_DiagnosticTextSize] = {};
    SQLINTEGER nativeError = 0;
    SQLSMALLINT textLength = 0;
    // Reading the diagnostic record does not use it up: it stays on the handle until the next call
    // there, so a caller that gets false can still pass the same return code to reportOdbcResult.
    if (!SQL_SUCCEEDED(SQLGetDiagRec(handleType, handle, 1, state, &nativeError, text, sizeof text, &textLength)))
        return false;
    const std::string_view code(reinterpret_cast<const char*>(state));
    for (std::string_view refusal : {"HY092", "HYC00", "HY024", "S1092", "S1C00", "S1009"})
        if (code == refusal)
            return true;
    return false;
}

/// The process-wide current environment and OpenSQL record set; used by the storage thread only.
TEnvironment* s_CurrentEnvironment = nullptr;
// Set by SetMonade when an OpenSQL record set opens, and cleared by Close of the record set that
// it points to, so it does not outlive that object's statement.
TRecordSet* s_Monade = nullptr;

/// Environment and statement calls accept SQL_NO_DATA; connection calls do not.
void CheckEnvironment(SQLRETURN rc, SQLHENV env) {
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA)
        reportOdbcResult(rc, SQL_HANDLE_ENV, env, nullptr, nullptr, nullptr);
}

/// The least bytes an element of the C type takes.
SQLLEN CTypeSize(SQLSMALLINT cType) {
    // Fixed sizes matter beyond allocation: they are the distance between rows in a frame. The
    // default of 1 serves texts and bytes, whose real element size comes from the column's length
    // in Define and Redefine.
    switch (cType) {
    case SQL_C_DOUBLE:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT: return 8;
    case SQL_C_FLOAT:
    case SQL_C_SLONG:
    case SQL_C_ULONG: return 4;
    case SQL_C_SSHORT:
    case SQL_C_USHORT: return 2;
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_BIT: return 1;
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE: return sizeof(SQL_DATE_STRUCT);
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME: return sizeof(SQL_TIME_STRUCT);
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP: return sizeof(SQL_TIMESTAMP_STRUCT);
    case SQL_C_GUID: return sizeof(SQLGUID);
    default: return 1;
    }
}

// Chooses the C type in which a column is fetched. Signedness counts for the integer types alone,
// and NUMERIC and DECIMAL travel as text, which keeps digits that a double would round. An SQL
// type not listed is fetched as a signed 32-bit integer.
SQLSMALLINT CTypeOf(SQLLEN sqlType, bool isUnsigned) {
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    // Wide characters come as the driver manager's narrow text, not as integers.
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: return SQL_C_CHAR;
    case SQL_INTEGER: return isUnsigned ? SQL_C_ULONG : SQL_C_SLONG;
    case SQL_SMALLINT: return isUnsigned ? SQL_C_USHORT : SQL_C_SSHORT;
    case SQL_TINYINT: return isUnsigned ? SQL_C_UTINYINT : SQL_C_STINYINT;
    case SQL_BIGINT: return isUnsigned ? SQL_C_UBIGINT : SQL_C_SBIGINT;
    case SQL_FLOAT:
    case SQL_DOUBLE: return SQL_C_DOUBLE;
    case SQL_REAL: return SQL_C_FLOAT;
    case SQL_DATETIME:
    case SQL_TYPE_TIMESTAMP: return SQL_C_TYPE_TIMESTAMP;
    case SQL_TIME: return SQL_C_TIME;
    case SQL_TIMESTAMP: return SQL_C_TIMESTAMP;
    case SQL_TYPE_DATE: return SQL_C_TYPE_DATE;
    case SQL_TYPE_TIME: return SQL_C_TYPE_TIME;
    case SQL_BIT: return SQL_C_BIT;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return SQL_C_BINARY;
    case SQL_GUID: return SQL_C_GUID;
    default: return SQL_C_SLONG;
    }
}

// Day, month, year without padding: 5 March 2020 gives "5-3-2020".
std::string DateText(const SQL_DATE_STRUCT& d) {
    return Printed("%hu-%hu-%hd", d.day, d.month, d.year);
}
std::string TimeText(const SQL_TIME_STRUCT& t) {
    return Printed("%hu:%hu:%hu", t.hour, t.minute, t.second);
}

// Copies the value out instead of casting the pointer, because an element lies in a plain byte
// buffer, possibly one of the caller, that need not be aligned for T.
template <typename T>
T ValueAt(const void* element) {
    T value;
    std::memcpy(&value, element, sizeof value);
    return value;
}

} // namespace

// Puts a value in braces where it holds a character with a meaning in connection strings, and
// doubles each closing brace inside it: "a;b}c" becomes "{a;b}}c}", while "abc" stays as it is.
// ReadConnectionValue undoes this.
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

// Reads the value that starts at `from` and returns the position just after it: the semicolon or
// the end of the text for a plain value, the place after the closing brace for a braced one. From
// "{a;b}}c}" at 0 it gives "a;b}c" and returns 8. A braced value without a closing brace runs to
// the end of the text.
std::size_t ReadConnectionValue(std::string_view connection, std::size_t from, std::string& value) {
    value.clear();
    std::size_t next = from;
    if (next < connection.size() && connection[next] == '{') {
        for (++next; next < connection.size(); ++next) {
            // A closing brace ends the value unless another one follows it directly; such a pair
            // stands for one brace of the value.
            if (connection[next] == '}' && (next + 1 >= connection.size() || connection[next + 1] != '}'))
                break;
            value += connection[next];
            // Skips the second brace of a pair, after the first was added to the value.
            next += connection[next] == '}' ? 1 : 0;
        }
        return std::min(next + 1, connection.size());
    }
    // Without a further semicolon, find gives npos, which the minimum turns into the end of the
    // text.
    next = std::min(connection.find(';', next), connection.size());
    value.assign(connection.substr(from, next - from));
    return next;
}

const char* CTypeName(SQLSMALLINT cType) {
    switch (cType) {
    case SQL_C_CHAR: return "SQL_C_CHAR";
    case SQL_C_FLOAT: return "SQL_C_FLOAT";
    case SQL_C_DOUBLE: return "SQL_C_DOUBLE";
    case SQL_C_TIME: return "SQL_C_TIME";
    case SQL_C_TIMESTAMP: return "SQL_C_TIMESTAMP";
    case SQL_C_TYPE_DATE: return "SQL_C_TYPE_DATE";
    case SQL_C_TYPE_TIME: return "SQL_C_TYPE_TIME";
    case SQL_C_TYPE_TIMESTAMP: return "SQL_C_TYPE_TIMESTAMP";
    case SQL_C_UTINYINT: return "SQL_C_UTINYINT";
    case SQL_C_UBIGINT: return "SQL_C_UBIGINT";
    case SQL_C_STINYINT: return "SQL_C_STINYINT";
    case SQL_C_SBIGINT: return "SQL_C_SBIGINT";
    case SQL_C_ULONG: return "SQL_C_ULONG";
    case SQL_C_USHORT: return "SQL_C_USHORT";
    case SQL_C_SLONG: return "SQL_C_SLONG";
    case SQL_C_SSHORT: return "SQL_C_SSHORT";
    case SQL_C_GUID: return "SQL_C_GUID";
    case SQL_C_BIT: return "SQL_C_BIT";
    case SQL_C_BINARY: return "SQL_C_BINARY";
    default: return "TYPE UNKNOWN";
    }
}

const char* RecordSetTypeName(RecordSetType kind) {
    switch (kind) {
    case RecordSetType::OpenSQL: return "OpenSQL";
    case RecordSetType::ExecSQL: return "ExecSQL";
    case RecordSetType::TableInfo: return "TableInfo";
    case RecordSetType::ColumnInfo: return "ColumnInfo";
    }
    return "Unknown RecordSetType";
}

namespace {

// Gives the masked name, so the line can stand in messages as it is; it is empty without a
// database, which lets callers append it unconditionally.
std::string DatabaseLine(const TDatabase* database) {
    return database ? "\nDatabase : " + database->GetMaskedName() : std::string();
}

// Builds the number from the most significant byte on, whatever the byte order of the machine: the
// bytes 0x10 0x00 give 4096. At most four bytes fit the result.
std::uint32_t BigEndian(const unsigned char* bytes, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i != size; ++i)
        value = value << 8 | bytes[i];
    return value;
}

/// The bytes that the header of an SQLite database file gives it, or 0 where the file is no such database or its
/// header does not tell: the page size times the page count, which holds only while the header's stamp of the
/// version that wrote the count equals its change counter.
std::uint64_t SqliteHeaderLength(const std::string& file) {
    // Where the fields lie in the 100 bytes of the header, and their sizes: all are big-endian.
    constexpr std::string_view magic("SQLite format 3", 16); // with its terminating zero byte
    constexpr int pageSizeAt = 16, pageSizeBytes = 2;        // 1 stands for 65536
    constexpr int changeCounterAt = 24, pageCountAt = 28, versionValidForAt = 92, counterBytes = 4;
    constexpr std::uint32_t largestPageSize = 65536;
    // The deleter is not called for a null pointer, so a file that can't be opened needs no
    // separate path; the stream closes on each return below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(file.c_str(), "rb"), &std::fclose);
    unsigned char header[100];
    // A file shorter than the header gives 0, as a file of another kind does, and the caller's
    // comparison with the real size then finds nothing to object to.
    if (!stream || std::fread(header, 1, sizeof header, stream.get()) != sizeof header)
        return 0;
    if (std::memcmp(header, magic.data(), magic.size()) != 0 ||
        BigEndian(header + versionValidForAt, counterBytes) != BigEndian(header + changeCounterAt, counterBytes))
        return 0;
    const std::uint32_t givenPageSize = BigEndian(header + pageSizeAt, pageSizeBytes);
    const std::uint32_t pageSize = givenPageSize == 1 ? largestPageSize : givenPageSize;
    // Widened before the multiplication, since the product may exceed 32 bits: pages of 4096 bytes
    // times 2000000 pages are 8192000000 bytes.
    return std::uint64_t(pageSize) * BigEndian(header + pageCountAt, counterBytes);
}

std::string RecordSetLine(const TRecordSet* recordSet) {
    return recordSet ? Printed("\nRecordSet(%s): %s", RecordSetTypeName(recordSet->Kind()), recordSet->Text())
                     : std::string();
}

} // namespace

// Turns the first diagnostic record of the handle into one message with the column, record set and
// database it concerns, each of which may be null. SQL_SUCCESS_WITH_INFO is traced and the method
// returns; other codes are raised as an error. Callers filter out SQL_SUCCESS, and SQL_NO_DATA
// where it is a normal answer, before they come here. The handle must be the one on which the
// failed call was made, as its diagnostics are kept there.
void reportOdbcResult(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const TColumn* column,
                      const TRecordSet* recordSet, const TDatabase* database) {
    SQLCHAR state[6] = {};
    SQLCHAR text[c_DiagnosticTextSize] = {};
    SQLINTEGER nativeError = 0;
    SQLSMALLINT textLength = 0;
    SQLRETURN diagRet = SQLGetDiagRec(handleType, handle, 1, state, &nativeError, text, sizeof text, &textLength);
    if (diagRet != SQL_SUCCESS && diagRet != SQL_SUCCESS_WITH_INFO)
        throwCheckFailed(__FILE__, __LINE__, "diagRet == SQL_SUCCESS ||diagRet == SQL_SUCCESS_WITH_INFO");
    std::string context;
    if (column)
        context += Printed("\nColumn(%s): %s", CTypeName(column->CType()), column->Name());
    context += RecordSetLine(recordSet);
    // A record set knows its database, so statement calls pass null for it and still get the
    // database line.
    if (!database && recordSet)
        database = recordSet->Database();
    context += DatabaseLine(database);
    // Masked as a whole, because the driver's own text and the statement may repeat parts of the
    // connection string.
    std::string message =
        MaskPassword(Printed("ODBC %s: %s, %s%s", rc == SQL_SUCCESS_WITH_INFO ? "diagnostics" : "error",
                             reinterpret_cast<const char*>(state), reinterpret_cast<const char*>(text), context));
    if (rc == SQL_SUCCESS_WITH_INFO) {
        reportD(SeverityTypeID::ST_Trace, message.c_str());
        return;
    }
    throwErrorD("ODBC", message.c_str());
}

// ---- TEnvironment

TEnvironment* TEnvironment::Current() {
    // Made on first use and made anew after Release has deleted the former one. The check and the
    // assignment are not synchronised, which the use by a single thread allows.
    if (!s_CurrentEnvironment)
        s_CurrentEnvironment = new TEnvironment;
    return s_CurrentEnvironment;
}

TEnvironment::TEnvironment() {
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_Env);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
        throwErrorD("ODBC", "ODBC error: the driver manager gives no environment");
    // ODBC requires the version to be set before a connection handle can be allocated on the
    // environment, hence here and not in TDatabase.
    rc = SQLSetEnvAttr(m_Env, SQL_ATTR_ODBC_VERSION, AttributeValue(SQL_OV_ODBC3), 0);
    try {
        CheckEnvironment(rc, m_Env);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // freed here.
        SQLFreeHandle(SQL_HANDLE_ENV, m_Env);
        throw;
    }
}

TEnvironment::~TEnvironment() {
    SQLFreeHandle(SQL_HANDLE_ENV, m_Env); // a failure to free is of no consequence here
}

// Gives back one reference. With the last one the object deletes itself, so the caller must not
// use the pointer afterwards.
void TEnvironment::Release() {
    if (--m_RefCount)
        return;
    // Cleared before the deletion, so that the next Current makes a new environment instead of
    // returning a dangling pointer.
    if (s_CurrentEnvironment == this)
        s_CurrentEnvironment = nullptr;
    delete this;
}

// ---- TDatabase

TDatabase::TDatabase(const char* defaultFolder, TEnvironment* environment)
    : m_Environment(environment ? environment : TEnvironment::Current()), m_DefaultFolder(defaultFolder) {
    // Taken before the connection handle is made, and given back in the destructor or in the catch
    // block below; the environment handle thus lives as long as the connection handle that depends
    // on it.
    m_Environment->AddRef();
    try {
        SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, m_Environment->Handle(), &m_Dbc);
        // No connection handle exists when its allocation fails, so the diagnostics are read from
        // the environment.
        if (rc != SQL_SUCCESS)
            reportOdbcResult(rc, SQL_HANDLE_ENV, m_Environment->Handle(), nullptr, nullptr, this);
        // Access mode and login timeout are set on the unconnected handle, since the timeout has
        // to be known before connecting. The handle keeps both through a later disconnect and
        // reconnect.
        Check(SQLSetConnectAttr(m_Dbc, SQL_ATTR_ACCESS_MODE, AttributeValue(SQL_MODE_READ_ONLY), 0));
        Check(SQLSetConnectAttr(m_Dbc, SQL_ATTR_LOGIN_TIMEOUT, AttributeValue(SQLULEN(m_LoginTimeout)), 0));
    } catch (...) {
        // The connection handle goes before the reference on the environment, as the driver
        // manager refuses to free an environment that still has connections.
        if (m_Dbc)
            SQLFreeHandle(SQL_HANDLE_DBC, m_Dbc);
        m_Environment->Release();
        throw;
    }
    Init();
}

TDatabase::~TDatabase() {
    if (m_Dbc) {
        if (m_Connected) {
            // Statements are freed before the disconnect. The result of SQLDisconnect is ignored
            // here, unlike in Disconnect, because an exception must not leave a destructor.
            CloseRecordSets();
            SQLDisconnect(m_Dbc);
            m_Connected = false;
        }
        SQLFreeHandle(SQL_HANDLE_DBC, m_Dbc);
    }
    m_Environment->Release();
}

// SQL_NO_DATA is no normal answer of a connection call, so everything but SQL_SUCCESS is passed on
// to be traced or raised.
void TDatabase::Check(SQLRETURN rc) const {
    if (rc != SQL_SUCCESS)
        reportOdbcResult(rc, SQL_HANDLE_DBC, m_Dbc, nullptr, nullptr, this);
}

void TDatabase::Disconnect() {
    if (!m_Connected)
        return;
    CloseRecordSets();
    // Falls before the result is checked: when the disconnect raises an error, the object already
    // counts as closed and Open may be tried again.
    m_Connected = false;
    Check(SQLDisconnect(m_Dbc));
}

// Drops what was derived from the settings or learnt from the driver: the composed connection
// string, the quote character, the conversion answers and whether the database can be written.
// These are found again on demand. The settings themselves stay.
void TDatabase::Init() {
    Disconnect();
    m_ConnectionString = SharedStr();
    m_QuoteChar.clear();
    m_ToDouble.clear();
    m_Writable = -1;
}

// Changes one setting, disconnecting first if it really differs, since the open connection and the
// cached string belong to the old value. Setting the same text again leaves the connection and its
// record sets untouched. Null and the empty text count as different values.
void TDatabase::SetText(SharedStr& field, const char* text) {
    // An exact comparison: a password or a data source in other letter case is another one.
    std::string_view next = text ? std::string_view(text) : std::string_view();
    if (field.IsDefined() == (text != nullptr) && field.view() == next)
        return;
    Init();
    field = text ? SharedStr(text) : SharedStr();
}

void TDatabase::SetDatasourceName(const char* text) {
    SetText(m_DatasourceName, text);
}
void TDatabase::SetUserName(const char* text) {
    SetText(m_UserName, text);
}
void TDatabase::SetPassword(const char* text) {
    SetText(m_Password, text);
}

// Composes the string once and keeps it until Init clears it. A source name with "=" is taken as a
// finished connection string, one with ".mdb" as a file, and others as a data source: "Roads" with
// the user "me" gives "DSN=Roads;UID=me". As a side effect it sets m_DriverType for Access files,
// on which GetDriverType relies. The returned pointer holds until the settings change.
const char* TDatabase::GetConnectionString() {
    if (!m_ConnectionString.empty())
        return m_ConnectionString.c_str();
    std::string text(m_DatasourceName.view());
    if (!Contains(text, "=")) {
        if (Contains(text, ".mdb"))
            text = "DBQ=" + ConnectionValue(ConvertKelFileName(m_DatasourceName).view());
        else
            text = "DSN=" + ConnectionValue(text);
    }
    // Tested on the composed text, so a file name turned into "DBQ=..." above and a connection
    // string given whole get the same defaults. Driver and DefaultDir are added just where the
    // text does not name them.
    if (Contains(text, "DBQ=") && Contains(text, ".mdb")) {
        m_DriverType = DT_AccessFile;
        if (!Contains(text, "Driver="))
            text += ";Driver={Microsoft Access Driver (*.mdb)}";
        if (!Contains(text, "DefaultDir="))
            text += ";DefaultDir=" + ConnectionValue(ConvertKelFileName(m_DefaultFolder).view());
    }
    // User and password are appended through ConnectionValue, so that a semicolon or brace in a
    // password does not end the attribute early.
    if (!m_UserName.empty())
        text += ";UID=" + ConnectionValue(m_UserName.view());
    if (!m_Password.empty())
        text += ";PWD=" + ConnectionValue(m_Password.view());
    m_ConnectionString = SharedStr(std::string_view(text));
    return m_ConnectionString.c_str();
}

namespace {

constexpr std::string_view c_AccessDriver = "Microsoft Access Driver (*.mdb)";

bool ContainsNoCase(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           }) != text.end();
}

/// The name of the installed driver that reads Access files: the one registered under the Access driver's own
/// name, else one whose name or library speaks of mdb files; empty when there is none.
std::string InstalledAccessDriver(SQLHENV env) {
    std::string found;
    SQLCHAR name[256];
    SQLCHAR attributes[1024];
    SQLSMALLINT nameLength = 0, attributesLength = 0;
    // The driver manager walks its list of drivers: the first call asks for the first one, later
    // calls for the next, until a call gives no success, as at the end of the list. An exact name
    // match returns at once, while the first looser match is remembered and used when the list
    // ends without an exact one.
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
        SQLRETURN rc = SQLDrivers(env, direction, name, sizeof name, &nameLength, attributes, sizeof attributes,
                                  &attributesLength);
        if (!SQL_SUCCEEDED(rc))
            break;
        const std::string_view driver(reinterpret_cast<const char*>(name));
        // The attributes come as texts "key=value", each ended by a zero.
        const std::string_view pairs(reinterpret_cast<const char*>(attributes),
                                     std::size_t(std::clamp<SQLSMALLINT>(attributesLength, 0, sizeof attributes)));
        // The exact name wins even when a looser match came earlier in the list, so a driver that
        // already answers to the usual name is not replaced.
        if (driver == c_AccessDriver)
            return std::string(driver);
        if (found.empty() && (ContainsNoCase(driver, "mdb") || ContainsNoCase(pairs, "mdbodbc")))
            found = driver;
    }
    return found;
}

/// The next Driver attribute of a connection string from `at` on: its first character and its length, key
/// included, with its value; npos when there is none.
std::pair<std::size_t, std::size_t> NextDriverAttribute(std::string_view connection, std::size_t at,
                                                        std::string& value) {
    while (at < connection.size()) {
        const std::size_t equals = connection.find('=', at);
        if (equals == std::string_view::npos)
            break;
        // The value is read with its braces, so a semicolon or equals sign inside it is not
        // mistaken for the start of another attribute. In "DBQ=x;Driver={A B}" the first round
        // reads "x" and goes on at 6; the second finds the key at 6 and returns position 6 and
        // length 12.
        const std::size_t next = ReadConnectionValue(connection, equals + 1, value);
        std::string_view key = connection.substr(at, equals - at);
        while (!key.empty() && key.front() == ' ')
            key.remove_prefix(1);
        // With the length fixed at 6, containing "Driver" without regard to case is the same as
        // being equal to it.
        if (key.size() == 6 && ContainsNoCase(key, "Driver"))
            return {at, next - at};
        // One further than the value's end, to step over the semicolon.
        at = next + 1;
    }
    return {std::string_view::npos, 0};
}

} // namespace

std::string TDatabase::ReachableConnection(std::string connection) const {
    // The Access driver's name is what connections to Access files name, with or without braces and in any case;
    // on this platform its reader is registered under a name of its own, which is put in its place when the driver
    // manager knows no other.
    std::string installed;
    std::string driver;
    // Goes through the Driver attributes from left to right. Each search starts one past the end
    // of the attribute before it, which is its semicolon; past the end of the string
    // NextDriverAttribute answers npos.
    for (auto [at, length] = NextDriverAttribute(connection, 0, driver); at != std::string::npos;
         std::tie(at, length) = NextDriverAttribute(connection, at + length + 1, driver)) {
        if (driver.size() != c_AccessDriver.size() || !ContainsNoCase(driver, c_AccessDriver))
            continue;
        // Asked for when the first attribute to replace turns up, so connections with other
        // drivers do not cost a walk through the installed ones.
        if (installed.empty())
            installed = InstalledAccessDriver(m_Environment->Handle());
        // Without a replacement the string stays as given, and the connect reports what is
        // missing.
        if (installed.empty())
            break;
        const std::string reachable = "Driver={" + installed + "}";
        connection.replace(at, length, reachable);
        // The new attribute may differ in length from the old one; the search for the next one has
        // to start after the new text.
        length = reachable.size();
    }
    return connection;
}

// Connects if that has not happened yet, so callers can call it freely before they use the handle.
// Where a required file is named, its presence, kind and length are checked first, for messages
// that say more than the driver's. A failure leaves m_Connected false, and a later call tries
// again.
void TDatabase::Open() {
    if (m_Connected)
        return;
    if (!m_RequiredFile.empty()) {
        // A database file is a file: the driver's "connect failed" for a folder or a pipe says nothing of why.
        const PathKind kind = GetPathKind(SharedStr(std::string_view(m_RequiredFile)));
        if (kind == PathKind::None)
            throwErrorF("ODBC", "ODBC error: the database file %s is not there%s", m_RequiredFile, DatabaseLine(this));
        if (kind != PathKind::File)
            throwErrorF("ODBC", "ODBC error: the database file %s is %s%s", m_RequiredFile,
                        kind == PathKind::Folder ? "a folder, not a file"
                                                 : "neither a file nor a folder, but a pipe, a device or a socket",
                        DatabaseLine(this));
        // SQLite reads the pages beyond the end of a file that was cut short as zeros: their rows would come back
        // empty, or not at all, without a word. With a log or journal beside the file, the pages that it lacks may
        // lie there, for SQLite to put in place.
        const SharedStr wal(std::string_view(m_RequiredFile + "-wal"));
        const SharedStr journal(std::string_view(m_RequiredFile + "-journal"));
        if (GetPathKind(wal) == PathKind::None && GetPathKind(journal) == PathKind::None) {
            const std::uint64_t length = SqliteHeaderLength(m_RequiredFile);
            const std::uint64_t size = GetFileSize(SharedStr(std::string_view(m_RequiredFile)));
            // A header that tells no length gives 0, and no size is less than that. A file longer
            // than the header says passes too; the test is for missing bytes alone.
            if (size < length)
                throwErrorF("ODBC",
                            "ODBC error: the database file %s is cut short: its header gives it %u bytes, of which "
                            "it holds %u%s",
                            m_RequiredFile, length, size, DatabaseLine(this));
        }
    }
    // A copy that can be written to, since the interface takes a pointer to non-const characters.
    // The replaced driver name goes into this copy and not into the cached string.
    std::string connection = ReachableConnection(GetConnectionString());
    std::vector<SQLCHAR> completed(c_CompletedSize, 0);
    SQLSMALLINT completedLength = 0;
    // Diagnostics that come with success (a changed database context) are traced, not raised.
    Check(SQLDriverConnect(m_Dbc, nullptr, reinterpret_cast<SQLCHAR*>(connection.data()), SQL_NTS, completed.data(),
                           SQLSMALLINT(completed.size()), &completedLength, SQL_DRIVER_NOPROMPT));
    m_Connected = true;
    // The driver reports the full length of its string even where it had to cut it to fit, so the
    // length is limited to what the buffer holds: at most 1023 characters and the terminator.
    const std::size_t length =
        std::size_t(std::clamp<SQLSMALLINT>(completedLength, 0, SQLSMALLINT(completed.size() - 1)));
    // The connection string stays the one that connected: the completed string that a driver answers need not
    // connect again (the SQLite driver's names neither itself nor a data source), and a closed connection is
    // opened anew with the string kept here.
    const std::string_view completedText(reinterpret_cast<const char*>(completed.data()), length);
    reportF(SeverityTypeID::ST_Trace, "Opened connection as %s", MaskPassword(completedText));
}

void TDatabase::Close() {
    Disconnect();
}

TDriverType TDatabase::GetDriverType() {
    // Called for its side effect: composing the string determines m_DriverType.
    GetConnectionString();
    return m_DriverType;
}

std::uint16_t TDatabase::GetInfoUSInteger(SQLUSMALLINT infoType) {
    SQLUSMALLINT value = 0;
    Check(SQLGetInfo(m_Dbc, infoType, &value, sizeof value, nullptr));
    return value;
}

std::uint32_t TDatabase::GetInfoUInteger(SQLUSMALLINT infoType) {
    SQLUINTEGER value = 0;
    Check(SQLGetInfo(m_Dbc, infoType, &value, sizeof value, nullptr));
    return value;
}

// Like GetInfoCharacter, but a driver that refuses the question gives false and leaves the text
// unchanged instead of raising an error. Diagnostics that come with success are still traced.
bool TDatabase::TryGetInfoCharacter(SQLUSMALLINT infoType, SharedStr& text) {
    char buffer[256] = {};
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetInfo(m_Dbc, infoType, buffer, sizeof buffer, &length);
    if (!SQL_SUCCEEDED(rc))
        return false;
    if (rc != SQL_SUCCESS)
        Check(rc);
    // The reported length may exceed the buffer when the answer was cut; 255 characters and the
    // terminator are what fits.
    text = SharedStr(std::string_view(buffer, std::size_t(std::clamp<SQLSMALLINT>(length, 0, 255))));
    return true;
}

// Takes the file out of the DBQ attribute of the composed connection string, and gives an empty
// text where there is none. Needs no open connection.
std::string TDatabase::AccessFileName() {
    const std::string connection = GetConnectionString();
    std::size_t at = connection.find("DBQ=");
    if (at == std::string::npos)
        return std::string();
    at += 4;
    if (at < connection.size() && connection[at] == '{') {
        std::string value;
        // Undoes the braces in the way of ReadConnectionValue: a doubled closing brace gives one,
        // a single one ends the name.
        for (++at; at < connection.size(); ++at) {
            if (connection[at] == '}' && (at + 1 >= connection.size() || connection[at + 1] != '}'))
                break;
            value += connection[at];
            at += connection[at] == '}' ? 1 : 0;
        }
        return value;
    }
    // Without a semicolon, find gives npos; the difference is then still larger than the rest of
    // the text, and substr stops at its end.
    return connection.substr(at, connection.find(';', at) - at);
}

SharedStr TDatabase::GetInfoCharacter(SQLUSMALLINT infoType) {
    char buffer[256] = {};
    SQLSMALLINT length = 0;
    Check(SQLGetInfo(m_Dbc, infoType, buffer, sizeof buffer, &length));
    return SharedStr(std::string_view(buffer, std::size_t(std::clamp<SQLSMALLINT>(length, 0, 255))));
}

// Puts a name between the driver's quote characters, for use in SQL. The character is asked for
// once per connection setting, which may open the connection. With a double quote as the
// character, a"b becomes "a""b".
std::string TDatabase::Quote(std::string_view name) {
    if (m_QuoteChar.empty()) {
        Open();
        SharedStr quote = GetInfoCharacter(SQL_IDENTIFIER_QUOTE_CHAR);
        // ODBC drivers answer a blank when they do not support quoted identifiers; the standard
        // double quote is used then and for an empty answer.
        m_QuoteChar = quote.empty() || quote.view() == " " ? std::string("\"") : std::string(quote.view());
    }
    std::string result = m_QuoteChar;
    for (char c : name) {
        result += c;
        if (Contains(m_QuoteChar, std::string_view(&c, 1)))
            result += c;
    }
    return result + m_QuoteChar;
}

// Gives the name as the database lists it. An exact match wins at once; otherwise a match in other
// letter case counts if it is the single one. With "ROADS" listed, "Roads" gives "ROADS"; with
// both "ROADS" and "roads" listed, it stays "Roads", as the choice would be arbitrary.
std::string TDatabase::CatalogueName(std::string_view name) {
    TRecordSet tables(this);
    tables.CreateTableInfo();
    TRecordSetOpenLock lock(tables);
    std::string other;
    int others = 0;
    for (tables.Next(); !tables.AtEnd(); tables.Next()) {
        // The third column of the SQLTables result holds the table's name. Its text lives in the
        // column and is overwritten by the next AsString, so `other` keeps a copy.
        const char* listed = tables.m_Columns.m_Columns.size() > 2 ? tables.m_Columns.m_Columns[2].AsString() : nullptr;
        if (!listed)
            continue;
        if (name == listed)
            return std::string(name);
        // The counter rises with each inexact match, while the name is taken from the first one.
        if (EqualNoCase(name, listed) && !others++)
            other = listed;
    }
    return others == 1 ? other : std::string(name);
}

namespace {

/// The information item in which a driver lists the types to which it converts values of the SQL type; 0 for
/// types of which no number comes.
SQLUSMALLINT ConversionInfoOf(SQLSMALLINT sqlType) {
    switch (sqlType) {
    case SQL_INTEGER: return SQL_CONVERT_INTEGER;
    case SQL_SMALLINT: return SQL_CONVERT_SMALLINT;
    case SQL_TINYINT: return SQL_CONVERT_TINYINT;
    case SQL_BIGINT: return SQL_CONVERT_BIGINT;
    case SQL_BIT: return SQL_CONVERT_BIT;
    case SQL_REAL: return SQL_CONVERT_REAL;
    case SQL_FLOAT: return SQL_CONVERT_FLOAT;
    case SQL_DOUBLE: return SQL_CONVERT_DOUBLE;
    case SQL_NUMERIC: return SQL_CONVERT_NUMERIC;
    case SQL_DECIMAL: return SQL_CONVERT_DECIMAL;
    default: return 0;
    }
}

} // namespace

// Tells whether the driver says it converts this SQL type to double. Answers are remembered per
// type, negative ones too, until Init clears them, so a column-by-column check does not ask the
// driver again for each column.
bool TDatabase::ConvertsToDouble(SQLSMALLINT sqlType) {
    for (const auto& [type, converts] : m_ToDouble)
        if (type == sqlType)
            return converts;
    const SQLUSMALLINT info = ConversionInfoOf(sqlType);
    bool converts = false;
    if (info) {
        Open();
        SQLUINTEGER bits = 0;
        const SQLRETURN rc = SQLGetInfo(m_Dbc, info, &bits, sizeof bits, nullptr);
        // The answer is a mask with one bit per target type. A driver that fails the question
        // counts as one that does not convert.
        converts = SQL_SUCCEEDED(rc) && (bits & SQL_CVT_DOUBLE) != 0;
    }
    m_ToDouble.emplace_back(sqlType, converts);
    return converts;
}

bool TDatabase::IsWritable() {
    // Three states: -1 for not asked yet, 0 for read-only and 1 for writable. OpenImpl relies on
    // this answer for refusing statements that give no rows.
    if (m_Writable < 0) {
        Open();
        // A driver that does not answer, as that of Access files, is one that reads only.
        SharedStr readOnly;
        m_Writable = TryGetInfoCharacter(SQL_DATA_SOURCE_READ_ONLY, readOnly) && readOnly.view() == "N";
    }
    return m_Writable != 0;
}

// Harmless for a record set that is not listed, so FreeStatement and CloseRecordSets may both call
// it for the same one.
void TDatabase::Unregister(TRecordSet* recordSet) {
    std::erase(m_RecordSets, recordSet);
}

void TDatabase::CloseRecordSets() {
    while (!m_RecordSets.empty()) {
        // Takes the front anew in each round, because closing a record set removes it from this
        // list and would invalidate an iterator.
        TRecordSet* recordSet = m_RecordSets.front();
        recordSet->UnLockThis();
        recordSet->Close();
        Unregister(recordSet); // also when closing left it listed
    }
}

// ---- TColumn

TColumn::TColumn(TColumn&& other) noexcept
    : m_RecordSet(other.m_RecordSet), m_ColumnNumber(other.m_ColumnNumber), m_CType(other.m_CType),
      m_DescribedCType(other.m_DescribedCType), m_SqlType(other.m_SqlType), m_ElementSize(other.m_ElementSize),
      m_DeclaredWidth(other.m_DeclaredWidth), m_Name(std::move(other.m_Name)),
      m_Buffer(std::exchange(other.m_Buffer, nullptr)), m_OwnBuffer(std::move(other.m_OwnBuffer)),
      m_Lengths(std::move(other.m_Lengths)), m_Text(std::move(other.m_Text)),
      m_DriverBound(std::exchange(other.m_DriverBound, false)) {}

// A column that was moved from has its bound flag cleared, so destroying it does not undo the
// binding that went along to the new object. The driver's pointers stay valid through a move, as
// the buffers are separate allocations that change owner without changing place.
TColumn::~TColumn() {
    // Columns go all at once, so the driver may forget every binding of the statement.
    if (m_DriverBound && m_RecordSet && m_RecordSet->IsActive())
        SQLFreeStmt(m_RecordSet->Statement(), SQL_UNBIND);
}

// Takes this column out of the driver's bindings. The caller must have emptied m_Buffer first, as
// Unbind and Bind do; otherwise the loop below would bind this column again.
void TColumn::DriverUnbind() {
    if (!m_DriverBound)
        return;
    m_DriverBound = false;
    if (!m_RecordSet || !m_RecordSet->IsActive())
        return;
    // Not by binding the column to no buffer: some drivers keep such a binding and fail every fetch after it.
    // The driver forgets all bindings of the statement, and the other bound columns are bound again.
    SQLHSTMT stmt = m_RecordSet->Statement();
    SQLRETURN rc = SQLFreeStmt(stmt, SQL_UNBIND);
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA)
        reportOdbcResult(rc, SQL_HANDLE_STMT, stmt, this, m_RecordSet, nullptr);
    // Done for all columns before the first one is bound again, because Bind sets the flag back
    // for those that still have a buffer.
    for (TColumn& other : m_RecordSet->m_Columns.m_Columns)
        other.m_DriverBound = false;
    for (TColumn& other : m_RecordSet->m_Columns.m_Columns)
        if (other.m_Buffer)
            other.Bind();
}

void TColumn::FreeBuffers() {
    m_OwnBuffer.reset();
    m_Lengths.reset();
    m_Buffer = nullptr;
}

// Asks the driver for the name, type, sign and length of the column with this number, counted from
// 1, and derives the C type and the element size from them. The record set must have a statement
// with a result. No buffer is bound here; that follows in DefineAndBind, after callers' buffers
// have been compared with these sizes.
bool TColumn::Define(SQLUSMALLINT number, TRecordSet* recordSet) {
    FreeBuffers();
    m_ColumnNumber = number;
    m_RecordSet = recordSet;
    SQLHSTMT stmt = recordSet->Statement();
    char name[256] = {};
    SQLSMALLINT nameLength = 0;
    SQLLEN sqlType = 0, isUnsigned = 0, length = 0;
    auto check = [&](SQLRETURN rc) {
        if (rc != SQL_SUCCESS && rc != SQL_NO_DATA)
            reportOdbcResult(rc, SQL_HANDLE_STMT, stmt, this, recordSet, nullptr);
    };
    check(SQLColAttribute(stmt, number, SQL_DESC_NAME, name, sizeof name, &nameLength, nullptr));
    m_Name = SharedStr(name);
    // The SQL type, not the concise one: some drivers answer the concise type with the C type that they would
    // bind (SQL_C_SBIGINT for a BIGINT column), which no SQL type equals.
    check(SQLColAttribute(stmt, number, SQL_DESC_TYPE, nullptr, 0, nullptr, &sqlType));
    m_SqlType = SQLSMALLINT(sqlType);
    check(SQLColAttribute(stmt, number, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned));
    m_CType = CTypeOf(sqlType, isUnsigned != SQL_FALSE && isUnsigned != -12345);
    // Kept beside m_CType, which Redefine may change later.
    m_DescribedCType = m_CType;
    check(SQLColAttribute(stmt, number, SQL_DESC_LENGTH, nullptr, 0, nullptr, &length));
    // Some drivers declare no length for their texts, only the width in which they show them.
    if ((m_CType == SQL_C_CHAR || m_CType == SQL_C_BINARY) && length <= 0) {
        SQLLEN display = 0;
        if (SQL_SUCCEEDED(SQLColAttribute(stmt, number, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &display)))
            length = display;
    }
    // Drivers step through a frame of fixed-size values by the size of the C type, whatever length the column
    // reports; only texts and bytes take their length.
    // A text's width counts characters, and a character of UTF-8 takes up to four bytes, which its buffer has room
    // for besides the terminator.
    m_DeclaredWidth = m_CType == SQL_C_CHAR ? std::max<SQLLEN>(length, 0) : 0;
    // A declared length of 10 gives 41 bytes: four per character and the terminator. The length is
    // limited before it is multiplied, so a huge declared length can't overflow, and again after
    // it: 300000 characters give 1048577 bytes and not 1200001.
    if (m_CType == SQL_C_CHAR)
        m_ElementSize = std::min<SQLLEN>(std::clamp<SQLLEN>(length, 0, c_MaxElementSize) * 4, c_MaxElementSize) + 1;
    else if (m_CType == SQL_C_BINARY)
        m_ElementSize = std::clamp<SQLLEN>(length, 0, c_MaxElementSize);
    else
        m_ElementSize = CTypeSize(m_CType);
    return true;
}

// Makes the driver convert the column to another C type. The size given counts for texts and
// bytes; other types take their fixed size. Buffer and binding are not touched here: AllocBuffer
// or SetExternalBuffer brings them in line with the new type.
bool TColumn::Redefine(SQLSMALLINT cType, SQLLEN elementSize) {
    if (cType == m_CType && elementSize == m_ElementSize)
        return true;
    // Rows that were fetched lie in the buffer in the old layout and would be misread with another
    // type or element size, so a change is refused once a frame holds rows.
    if (m_RecordSet && m_RecordSet->IsActive() && m_RecordSet->RowsFetched() != 0)
        throwCheckFailed(__FILE__, __LINE__, "Cannot reset column type after recordset activation (or after SQLFetch)");
    m_CType = cType;
    m_ElementSize = cType == SQL_C_CHAR || cType == SQL_C_BINARY ? std::max<SQLLEN>(elementSize, 1) : CTypeSize(cType);
    return true;
}

SQLLEN TColumn::BufferSize() const {
    return m_ElementSize * SQLLEN(m_RecordSet ? m_RecordSet->FrameSize() : 1);
}

// Gives a position within the frame. A row of 0 or more is such a position already; a negative one
// asks for the record set's current row, so with a frame of 4 and current row 9 the result is 1.
// Before the first row it is 0.
int TColumn::FrameRow(int row) const {
    if (row >= 0)
        return row;
    int current = m_RecordSet ? m_RecordSet->CurrentRow() : 0;
    int frame = int(m_RecordSet ? m_RecordSet->FrameSize() : 1);
    return current < 0 ? 0 : current % frame;
}

void* TColumn::ElementBuffer() const {
    return m_Buffer ? static_cast<char*>(m_Buffer) + std::size_t(FrameRow(-1)) * std::size_t(m_ElementSize) : nullptr;
}

// The length that the driver wrote for the row, or SQL_NULL_DATA for a NULL value and for a column
// without a length array.
SQLLEN TColumn::ActualSize(int row) const {
    if (!m_Lengths)
        return SQL_NULL_DATA;
    const SQLLEN length = m_Lengths[FrameRow(row)];
    // A driver built for 32-bit lengths writes only the low half of an indicator that starts as -1 (NULL); no
    // length of a bound element needs more than 32 bits.
    if (length < std::numeric_limits<std::int32_t>::min() || length > std::numeric_limits<std::int32_t>::max())
        return SQLLEN(static_cast<std::int32_t>(static_cast<std::uint32_t>(length)));
    return length;
}

bool TColumn::IsVarSized() const {
    return m_CType == SQL_C_CHAR || m_CType == SQL_C_BIT || m_CType == SQL_C_BINARY;
}

// Passes the buffer and the length array to the driver, or takes the column out of its bindings
// when there is no buffer. False means that the record set is not active, which is why OpenImpl
// sets m_Active before DefineAndBind runs. The driver writes to these addresses at each fetch, so
// the buffers must stay in place while they are bound.
bool TColumn::Bind() {
    if (!m_RecordSet || !m_RecordSet->IsActive())
        return false;
    if (!m_Buffer) {
        DriverUnbind();
        return true;
    }
    // Set before the call, so that a binding that raises an error is still cleared with the
    // column.
    m_DriverBound = true;
    SQLRETURN rc =
        SQLBindCol(m_RecordSet->Statement(), m_ColumnNumber, m_CType, m_Buffer, m_ElementSize, m_Lengths.get());
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA)
        reportOdbcResult(rc, SQL_HANDLE_STMT, m_RecordSet->Statement(), this, m_RecordSet, nullptr);
    return true;
}

// Gives the column a buffer of its own for one frame. The element bytes are left uninitialised, as
// a fetch fills them; the lengths start at -1, which is SQL_NULL_DATA, so a row not fetched reads
// as NULL.
bool TColumn::AllocBuffer() {
    FreeBuffers();
    const std::size_t frame = m_RecordSet->FrameSize();
    m_OwnBuffer = std::make_unique_for_overwrite<char[]>(std::size_t(m_ElementSize) * frame);
    m_Buffer = m_OwnBuffer.get();
    m_Lengths = std::make_unique<SQLLEN[]>(frame);
    std::fill_n(m_Lengths.get(), frame, SQLLEN(-1));
    return Bind();
}

// Lets the driver write into the caller's memory, which stays the caller's and must outlive the
// binding; just the length array belongs to the column. The buffer has to hold a full frame of
// elements, which the callers check. Null leaves the column unbound.
bool TColumn::SetExternalBuffer(void* buffer) {
    FreeBuffers();
    m_Buffer = buffer;
    if (buffer) {
        const std::size_t frame = m_RecordSet->FrameSize();
        m_Lengths = std::make_unique<SQLLEN[]>(frame);
        std::fill_n(m_Lengths.get(), frame, SQLLEN(-1));
    }
    return Bind();
}

// Binds the column to one row's place within the frame, for drivers that fetch a single row per
// call. With elements of 8 bytes, row 3 is written at byte 24 and its length at index 3, just
// where a driver with row arrays would put them.
void TColumn::BindRow(std::uint32_t row) {
    if (!m_Buffer || !m_RecordSet || !m_RecordSet->IsActive())
        return;
    m_DriverBound = true;
    SQLRETURN rc = SQLBindCol(m_RecordSet->Statement(), m_ColumnNumber, m_CType,
                              static_cast<char*>(m_Buffer) + std::size_t(row) * std::size_t(m_ElementSize),
                              m_ElementSize, m_Lengths.get() + row);
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA)
        reportOdbcResult(rc, SQL_HANDLE_STMT, m_RecordSet->Statement(), this, m_RecordSet, nullptr);
}

void TColumn::Unbind() {
    // The buffers go first: DriverUnbind binds again the columns that still have a buffer, and
    // this one must not be among them.
    FreeBuffers();
    DriverUnbind();
}

// Writes the current row's value as text. The pointer holds until the next call on this column.
// Texts, bytes and bits that are NULL give the word "null"; a column without a buffer, an
// unsupported type and an empty text give a null pointer.
const char* TColumn::AsString() {
    m_Text.clear();
    const SQLLEN length = ActualSize();
    const void* element = ElementBuffer();
    if (IsVarSized() && length == SQL_NULL_DATA)
        return "null";
    if (!element)
        return nullptr;
    std::string text;
    switch (m_CType) {
    case SQL_C_CHAR: {
        const char* chars = static_cast<const char*>(element);
        // The length is usable if the whole text fitted. A longer value was cut by the driver, and
        // a negative length tells nothing, so in both cases the text runs to the terminator and at
        // most to the end of the element.
        if (length >= 0 && length < m_ElementSize)
            text.assign(chars, std::size_t(length));
        else
            text.assign(chars, strnlen(chars, std::size_t(m_ElementSize)));
        break;
    }
    case SQL_C_FLOAT: text = Printed("%E", double(ValueAt<float>(element))); break;
    case SQL_C_DOUBLE: text = Printed("%E", ValueAt<double>(element)); break;
    // The typed date and time of ODBC 3 share the layouts of the old ones, and so their texts.
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE: text = DateText(ValueAt<SQL_DATE_STRUCT>(element)); break;
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME: text = TimeText(ValueAt<SQL_TIME_STRUCT>(element)); break;
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP: {
        auto t = ValueAt<SQL_TIMESTAMP_STRUCT>(element);
        // Date, time and fraction in a row: 5 March 2020, 07:08:09 with a fraction of 500 gives
        // "5-3-2020 7:8:9:500".
        text = Printed("%s %s:%lu", DateText({t.year, t.month, t.day}), TimeText({t.hour, t.minute, t.second}),
                       static_cast<unsigned long>(t.fraction));
        break;
    }
    case SQL_C_UTINYINT: text = std::to_string(ValueAt<std::uint8_t>(element)); break;
    case SQL_C_USHORT: text = std::to_string(ValueAt<std::uint16_t>(element)); break;
    case SQL_C_STINYINT: text = std::to_string(ValueAt<std::int8_t>(element)); break;
    case SQL_C_SSHORT: text = std::to_string(ValueAt<std::int16_t>(element)); break;
    case SQL_C_SLONG: text = std::to_string(ValueAt<std::int32_t>(element)); break;
    case SQL_C_ULONG: text = std::to_string(ValueAt<std::uint32_t>(element)); break;
    case SQL_C_BIT: text = std::to_string(ValueAt<std::uint8_t>(element)); break;
    case SQL_C_BINARY: {
        const auto* bytes = static_cast<const unsigned char*>(element);
        // Limits the length to the bytes present, since the driver reports the full length of a
        // value that it cut.
        const SQLLEN n = std::clamp<SQLLEN>(length, 0, m_ElementSize);
        for (SQLLEN i = 0; i != n; ++i)
            text += Printed("%02x", unsigned(bytes[i]));
        break;
    }
    default: return nullptr;
    }
    if (text.empty())
        return nullptr;
    m_Text.assign(text.begin(), text.end());
    m_Text.push_back(0);
    return m_Text.data();
}

// ---- TColumns

void TColumns::UnBind() {
    if (!m_Bound)
        return;
    for (TColumn& column : m_Columns)
        column.Unbind();
    m_Bound = false;
}

// Forgets the columns with their description, so that the next DefineAndBind asks the driver
// again. UnBind, in contrast, drops the buffers and keeps the description.
void TColumns::Destroy() {
    m_Columns.clear();
    m_Defined = false;
    m_Bound = false;
}

// Column numbers count from 1 as in ODBC, which leaves 0 for a name that is not found. Of several
// columns with the same name, the first is taken.
bool TColumns::FindByName(const char* name, SQLUSMALLINT& number) const {
    number = 0;
    for (std::size_t i = 0; i != m_Columns.size(); ++i)
        if (EqualNoCase(m_Columns[i].Name().view(), name)) {
            number = SQLUSMALLINT(i + 1);
            return true;
        }
    return false;
}

SQLUSMALLINT TColumns::FindNextByName(const char* name, SQLUSMALLINT after) const {
    // The number of the last hit, counted from 1, is also the index of the column after it: after
    // column 2 the search starts at index 2, which is column 3. With 0 it starts at the first
    // column.
    for (std::size_t i = after; i < m_Columns.size(); ++i)
        if (EqualNoCase(m_Columns[i].Name().view(), name))
            return SQLUSMALLINT(i + 1);
    return 0;
}

// Describes the columns once and gives each its buffer: the caller's where one was registered,
// none where the caller asked for that, and one of its own otherwise. Both steps are skipped when
// already done, so a set that is closed and run again keeps its description. On failure the
// columns are dropped and false is returned.
bool TColumns::DefineAndBind(TRecordSet& recordSet) {
    const std::vector<TExternalBinding>& bindings = recordSet.m_ExternalBindings;
    auto binding = [&](std::size_t i) -> const TExternalBinding* {
        // The list of bindings may be shorter than the columns and may have gaps; an entry with
        // column number 0 was not filled in by BindExternal.
        return i < bindings.size() && bindings[i].m_Column ? &bindings[i] : nullptr;
    };
    bool ok = true;
    if (!m_Defined) {
        m_Columns.clear();
        // Sized before the columns are defined, because ColumnCount asks the statement and the
        // column objects should not move once they are set up.
        m_Columns.resize(std::size_t(std::max<int>(recordSet.ColumnCount(), 0)));
        m_Defined = true;
        for (std::size_t i = 0; i != m_Columns.size(); ++i)
            m_Columns[i].Define(SQLUSMALLINT(i + 1), &recordSet);
        for (std::size_t i = 0; ok && i != m_Columns.size(); ++i)
            if (const TExternalBinding* b = binding(i); b && b->m_Buffer)
                ok = SQLULEN(b->m_Size) / SQLULEN(m_Columns[i].ElementSize()) == recordSet.FrameSize();
    }
    if (ok && !m_Bound) {
        for (std::size_t i = 0; ok && i != m_Columns.size(); ++i)
            if (const TExternalBinding* b = binding(i); b && b->m_Buffer)
                ok = m_Columns[i].SetExternalBuffer(b->m_Buffer);
        // Second pass, for the columns that got no external buffer in the first.
        for (std::size_t i = 0; ok && i != m_Columns.size(); ++i) {
            TColumn& column = m_Columns[i];
            if (column.Buffer())
                continue;
            const TExternalBinding* b = binding(i);
            if (recordSet.m_UnbindAll || (b && !b->m_Buffer))
                column.Unbind();
            else
                ok = column.AllocBuffer();
        }
        m_Bound = true;
    }
    if (!ok)
        Destroy();
    return ok;
}

// ---- TRecordSet

const Class* TRecordSet::GetStaticClass() {
    static Class s_Class(nullptr, PersistentObject::GetStaticClass(), TokenID("TRecordSet"));
    return &s_Class;
}
const Class* TRecordSet::GetDynamicClass() const {
    return GetStaticClass();
}

TRecordSet::TRecordSet(TDatabase* database) : m_Database(database) {
    Reset();
}

TRecordSet::~TRecordSet() {
    if (m_Database) {
        // The lock guards against other record sets taking over, not against the end of this one.
        m_Locked = false;
        Close();
    }
}

// SQL_NO_DATA passes without a word, since it is how a fetch tells that the rows are at an end.
void TRecordSet::Check(SQLRETURN rc) const {
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA)
        reportOdbcResult(rc, SQL_HANDLE_STMT, m_Stmt, nullptr, this, nullptr);
}

std::string TRecordSet::ContextText() const {
    return RecordSetLine(this) + DatabaseLine(m_Database);
}

// Returns to the state of a new record set. With m_AtEnd true, Next does nothing until Execute has
// run. Callers set kind, frame size, row limit and bindings after this, as it clears them.
void TRecordSet::Reset() {
    Close();
    m_AtStart = m_AtEnd = true;
    m_CurrentRow = -1;
    m_RecordCount = -1;
    m_ColumnCount = -1;
    m_MaxRows = 0;
    m_Kind = RecordSetType::OpenSQL;
    m_Text = SharedStr();
    m_Columns.Destroy();
    m_ExternalBindings.clear();
    m_UnbindAll = false;
    m_FrameSize = 1;
}

// Forgets the rows, counts, columns and bindings but keeps the kind, the text, the frame size and
// the row limit, so that the same query can be run anew, with its columns described again.
void TRecordSet::Refresh() {
    m_Locked = false;
    Close();
    m_AtStart = m_AtEnd = true;
    m_CurrentRow = -1;
    m_RecordCount = -1;
    m_ColumnCount = -1;
    m_Columns.Destroy();
    m_ExternalBindings.clear();
    m_UnbindAll = false;
}

void TRecordSet::Create(RecordSetType kind, const char* text) {
    // Exact: SQL in other letter case may mean another thing (quoted names, literals).
    if (m_Kind == kind && m_Text.view() == std::string_view(text ? text : ""))
        return;
    Reset();
    m_Kind = kind;
    m_Text = SharedStr(text ? text : "");
}

void TRecordSet::CreateRecordSet(const char* sql) {
    Create(RecordSetType::OpenSQL, sql);
}
void TRecordSet::CreateExecSQL(const char* sql) {
    Create(RecordSetType::ExecSQL, sql);
}
void TRecordSet::CreateColumnInfo(const char* tableName) {
    Create(RecordSetType::ColumnInfo, tableName);
}
void TRecordSet::CreateTableInfo() {
    if (m_Kind == RecordSetType::TableInfo)
        return;
    Reset();
    m_Kind = RecordSetType::TableInfo;
}

void TRecordSet::SetFrameSize(std::uint32_t rows) {
    rows = std::max<std::uint32_t>(rows, 1);
    if (rows == m_FrameSize)
        return;
    // Buffers, length arrays and the driver's row-array attribute were made for the old frame
    // size, so the set is closed and takes up the new size when it is next opened.
    Close();
    m_FrameSize = rows;
}

void TRecordSet::SetMaxRows(std::uint32_t rows) {
    if (rows == m_MaxRows)
        return;
    // The limit is a statement attribute that SetStatementAttributes sets when opening, so an open
    // set has to be closed for it to count. The value 0 means no limit to ODBC.
    Close();
    m_MaxRows = rows;
}

// Makes the statement if there is none, connecting the database first where needed.
void TRecordSet::AllocStatement() {
    if (m_Stmt)
        return;
    m_Database->Open();
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, m_Database->Handle(), &m_Stmt);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
        m_Stmt = SQL_NULL_HSTMT;
    // Read from the connection, as there is no statement handle to carry the diagnostics when its
    // allocation fails.
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA)
        reportOdbcResult(rc, SQL_HANDLE_DBC, m_Database->Handle(), nullptr, this, nullptr);
    // From here on the database can close this set before it disconnects; FreeStatement takes it
    // off the list.
    m_Database->Register(this);
}

// Sets an attribute that the driver is free not to know. Returns false when it declines, after a
// trace; a failure of another kind is raised by Check.
bool TRecordSet::SetOptionalAttribute(SQLINTEGER attribute, SQLPOINTER value) {
    SQLRETURN rc = SQLSetStmtAttr(m_Stmt, attribute, value, 0);
    if (IsRefusedOption(rc, SQL_HANDLE_STMT, m_Stmt)) {
        reportF(SeverityTypeID::ST_Trace,
                "ODBC: the driver does not take statement attribute %d; going on without it%s", attribute,
                MaskPassword(ContextText()));
        return false;
    }
    // Drivers may answer the read-only concurrency with SUCCESS_WITH_INFO: a trace, not an error.
    Check(rc);
    return true;
}

void TRecordSet::SetStatementAttributes() {
    m_RowsFetched = 0;
    SetOptionalAttribute(SQL_ATTR_CONCURRENCY, AttributeValue(SQL_CONCUR_READ_ONLY));
    SetOptionalAttribute(SQL_ATTR_CURSOR_TYPE, AttributeValue(SQL_CURSOR_FORWARD_ONLY));
    // Without the limit the driver gives more rows than asked, of which only the first are used.
    SetOptionalAttribute(SQL_ATTR_MAX_ROWS, AttributeValue(SQLULEN(m_MaxRows)));
    // A driver that knows no row arrays (one of the older interface) gets its frames fetched row by row.
    m_DriverFrames = SetOptionalAttribute(SQL_ATTR_ROWS_FETCHED_PTR, &m_RowsFetched) &&
                     SetOptionalAttribute(SQL_ATTR_ROW_ARRAY_SIZE, AttributeValue(SQLULEN(m_FrameSize)));
}

// Makes this the one OpenSQL record set of the process. A former one is closed, even if it reads
// another database; if it is locked, an error is raised instead and it stays in place.
void TRecordSet::SetMonade() {
    if (s_Monade && s_Monade != this) {
        if (s_Monade->IsLocked())
            throwErrorF("ODBC",
                        "SetMonade failed for:%s\nBecause the following RecordSet is currently locking that "
                        "database:%s",
                        MaskPassword(ContextText()), MaskPassword(RecordSetLine(s_Monade)));
        s_Monade->Close();
    }
    s_Monade = this;
}

// Gets the statement, sets its attributes and runs it. The attributes come first because cursor
// type and concurrency can't be changed once a statement is prepared or open. If a step raises an
// error, m_Active stays false and the statement stays allocated until Close frees it.
void TRecordSet::OpenImpl() {
    m_CurrentRow = -1;
    m_FetchedAll = false;
    AllocStatement();
    SetStatementAttributes();
    if (m_Kind == RecordSetType::OpenSQL)
        SetMonade();
    switch (m_Kind) {
    case RecordSetType::OpenSQL: {
        // A query is only read: in a database that can be written, a statement that gives no rows (one that
        // changes or makes tables) is refused before it runs, as it would change the database that is read.
        std::string sql(m_Text.view());
        // Preparing comes apart from executing so that the number of result columns can be asked
        // in between, before the statement has had an effect.
        Check(SQLPrepare(m_Stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQLINTEGER(sql.size())));
        SQLSMALLINT columns = 0;
        if (m_Database->IsWritable())
            Check(SQLNumResultCols(m_Stmt, &columns));
        if (m_Database->IsWritable() && columns <= 0)
            throwErrorF("ODBC",
                        "ODBC error: the statement gives no rows, and a database is only read, so it is not run%s",
                        MaskPassword(ContextText()));
        Check(SQLExecute(m_Stmt));
        break;
    }
    case RecordSetType::ExecSQL: {
        std::string sql(m_Text.view());
        Check(SQLExecDirect(m_Stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQLINTEGER(sql.size())));
        break;
    }
    case RecordSetType::TableInfo: Check(SQLTables(m_Stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)); break;
    case RecordSetType::ColumnInfo: {
        std::string table(m_Text.view());
        Check(
            SQLColumns(m_Stmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(table.data()), SQL_NTS, nullptr, 0));
        break;
    }
    }
    // Set after the switch, so that a set whose statement failed does not count as open.
    m_Active = true;
}

// Runs the statement, binds the columns and places the set before its first row; a first Next is
// needed to get a row. An ExecSQL set keeps m_AtEnd as it was, true after Reset, so that Next does
// not try to fetch from it. The set ends up locked, which keeps SetMonade from closing it for
// another query.
void TRecordSet::Execute() {
    OpenImpl();
    m_Columns.DefineAndBind(*this);
    if (m_Kind != RecordSetType::ExecSQL) {
        m_AtStart = true;
        m_AtEnd = false;
    }
    if (m_Active)
        m_Locked = true;
}

void TRecordSet::OpenLocked() {
    if (!m_Active)
        Execute();
    else
        m_Locked = true;
}

bool TRecordSet::LockThis() {
    if (!m_Active)
        return false;
    m_Locked = true;
    return true;
}

void TRecordSet::FreeStatement() {
    if (!m_Stmt)
        return;
    SQLFreeHandle(SQL_HANDLE_STMT, m_Stmt);
    m_Stmt = SQL_NULL_HSTMT;
    // The driver's bindings went with the statement. Clearing the flags keeps the columns from
    // undoing them on a later statement that does not have them.
    for (TColumn& column : m_Columns.m_Columns)
        column.m_DriverBound = false;
    m_Database->Unregister(this);
}

// Ends the query and frees the statement; on a closed set it does nothing. The columns'
// description, the record count and the external bindings are kept for a next opening. It does not
// look at the lock, so callers that must respect it ask IsLocked first.
void TRecordSet::Close() {
    if (m_Stmt && s_Monade == this)
        s_Monade = nullptr;
    if (m_Active) {
        // The statement is freed next, which ends any cursor as well; so a refused close is of no consequence
        // and destructors can close.
        if (m_Kind != RecordSetType::ExecSQL)
            SQLCloseCursor(m_Stmt);
        // Falls before UnBind, so that the columns just release their buffers: for an active set
        // each of them would have the driver drop all bindings and bind the remaining ones again.
        m_Active = false;
        m_Columns.UnBind();
    }
    FreeStatement();
}

// The cursor moves forward only, so going back to the start means running the statement again,
// unless no row was fetched since it was opened.
void TRecordSet::Rewind() {
    if (m_Active && m_AtStart)
        return;
    if (m_Active) {
        m_Locked = false;
        Close();
    }
    Execute();
}

// Division that rounds down for negative rows too. With a frame of 4, rows 0 to 3 are in block 0
// and row 4 in block 1, while -1, the position before the first row, is in block -1. Plain
// division would put -1 in block 0, and the first Next would not fetch.
int TRecordSet::BlockOf(int row) const {
    const int frame = int(m_FrameSize);
    return row >= 0 ? row / frame : -((-row + frame - 1) / frame);
}

// Steps one row on, fetching when that row lies in another block than the one before it; otherwise
// the row is already in the buffers.
void TRecordSet::Next() {
    if (m_AtEnd)
        return;
    const int previous = m_CurrentRow++;
    SQLRETURN rc = SQL_SUCCESS;
    if (BlockOf(m_CurrentRow) != BlockOf(previous)) {
        // Cleared first, because a driver need not write the count when a fetch finds no rows, and
        // the old count would make the end look like a row.
        m_RowsFetched = 0;
        rc = m_DriverFrames ? SQLFetch(m_Stmt) : FetchRowByRow();
    }
    m_AtStart = false;
    // With a frame of 4 and 6 rows, the second fetch brings 2: row 5 is at place 1 and present,
    // row 6 at place 2 and thus the end. A failed fetch leaves the count at 0, so the position is
    // at the end before Check raises the error.
    m_AtEnd = SQLULEN(m_CurrentRow % int(m_FrameSize)) >= m_RowsFetched;
    Check(rc);
}

// Fills a frame with single fetches, for drivers without row arrays, and sets m_RowsFetched as
// such a driver would. It gives SQL_SUCCESS if a row came, SQL_NO_DATA if none did, and the
// driver's code on an error. With 6 rows and a frame of 4, the calls bring 4, then 2, then none
// without asking the driver again.
SQLRETURN TRecordSet::FetchRowByRow() {
    SQLULEN fetched = 0;
    SQLRETURN result = SQL_NO_DATA;
    // Some such drivers fail a fetch after the one that found no more rows.
    for (std::uint32_t row = 0; row != m_FrameSize && !m_FetchedAll; ++row) {
        // Each row lands at its place in the frame's buffers.
        if (m_FrameSize > 1)
            for (TColumn& column : m_Columns.m_Columns)
                column.BindRow(row);
        SQLRETURN rc = SQLFetch(m_Stmt);
        m_FetchedAll = rc == SQL_NO_DATA;
        if (m_FetchedAll)
            break;
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
            // The rows fetched before the error are still counted below; Next then raises the
            // error.
            result = rc;
            break;
        }
        if (rc == SQL_SUCCESS_WITH_INFO)
            Check(rc);
        ++fetched;
        result = SQL_SUCCESS;
    }
    m_RowsFetched = fetched;
    return result;
}

// Skips n rows: within the fetched block by moving the position, and across blocks through Next,
// which fetches. With a frame of 4, at row 1 with full blocks and n = 5: k is 2, so it moves to
// row 3, Next fetches row 4, and the 2 rows left are stepped within the new block, to row 6. Stops
// early at the end of the rows, which AtEnd tells; the result is true in either case.
bool TRecordSet::Next(std::uint32_t n) {
    while (n > 0 && !m_AtEnd) {
        const std::int64_t blockEnd =
            std::max<std::int64_t>(0, std::int64_t(BlockOf(m_CurrentRow)) * m_FrameSize + std::int64_t(m_RowsFetched));
        // Rows left in the block after the current one; 0 before the first fetch, where the
        // position is -1 and the block end is 0.
        const std::int64_t k = std::max<std::int64_t>(0, blockEnd - m_CurrentRow - 1);
        if (n <= k) {
            m_CurrentRow += int(n);
            return true;
        }
        m_CurrentRow += int(k);
        n -= std::uint32_t(k);
        Next();
        --n;
    }
    return true;
}

SQLSMALLINT TRecordSet::ColumnCount() {
    if (m_ColumnCount >= 0)
        return SQLSMALLINT(m_ColumnCount);
    // A statement that is just run has no columns to read, so the driver is not asked.
    if (m_Kind == RecordSetType::ExecSQL)
        return SQLSMALLINT(m_ColumnCount = 0);
    SQLSMALLINT count = 0;
    Check(SQLNumResultCols(m_Stmt, &count));
    m_ColumnCount = count;
    return count;
}

// Counts by running the same query in a second record set and adding up the rows per block, with
// the columns unbound. For an OpenSQL set the second one goes through SetMonade as well: it closes
// this set if that is open and not locked, and raises an error if it is locked.
std::uint32_t TRecordSet::CountByStepping() {
    TRecordSet counter(m_Database);
    // Comes before the next two calls, because Create resets the record set and with it the frame
    // size and the unbinding.
    counter.Create(m_Kind, m_Text.c_str());
    counter.UnbindAllInternal();
    counter.SetFrameSize(c_CountFrameSize);
    TRecordSetOpenLock lock(counter);
    std::uint64_t count = 0;
    for (counter.Next(); !counter.AtEnd(); counter.Next()) {
        count += counter.RowsFetched();
        if (count >= 0xFFFFFFFFu)
            throwErrorF("ODBC", "ODBC error: more than 4294967294 rows%s", MaskPassword(ContextText()));
        // On to the last row of the block, so that the next step fetches the next one.
        counter.m_CurrentRow =
            counter.BlockOf(counter.m_CurrentRow) * int(c_CountFrameSize) + int(c_CountFrameSize) - 1;
    }
    return std::uint32_t(count);
}

// Finds the number of rows of a catalogue result by asking whether given row numbers, counted from
// 1, exist. It doubles the number until a row is missing and then halves the interval. With 20
// rows: 16 is present and 32 is not; then 16 and 20 are present, 24, 22 and 21 are not, and the
// answer is 20.
std::uint32_t TRecordSet::CountByProbing() {
    TRecordSetOpenLock lock(*this);
    const int row = m_CurrentRow;
    const bool withoutData = SetOptionalAttribute(SQL_ATTR_RETRIEVE_DATA, AttributeValue(SQL_RD_OFF));
    // A driver that refuses absolute fetches on this cursor is counted by stepping instead.
    bool refused = false;
    auto present = [&](std::uint64_t at) {
        SQLRETURN rc = SQLFetchScroll(m_Stmt, SQL_FETCH_ABSOLUTE, SQLLEN(at));
        // Once a fetch was refused, `present` answers false for good, so both loops below come to
        // an end quickly and their result is not used.
        refused = refused || (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA);
        return rc != SQL_NO_DATA && !refused;
    };
    std::uint64_t hi = 16;
    // At 2147483648 the doubling stops without a probe, and that row is taken as missing, so the
    // count stays below it.
    while (hi < (std::uint64_t(1) << 31) && present(hi))
        hi *= 2;
    std::uint64_t lo = 0;
    // Row lo is present, or 0 for none, and row hi is missing; when they are neighbours, lo is the
    // number of rows.
    while (lo + 1 < hi) {
        const std::uint64_t mid = (lo + hi) / 2;
        (present(mid) ? lo : hi) = mid;
    }
    if (withoutData)
        Check(SQLSetStmtAttr(m_Stmt, SQL_ATTR_RETRIEVE_DATA, AttributeValue(SQL_RD_ON), 0));
    if (refused)
        return CountByStepping();
    // Puts the cursor back where it was: absolute positions count from 1 and m_CurrentRow from 0.
    // Before the first row, -1 gives 0, which ODBC takes as the position before the start.
    SQLFetchScroll(m_Stmt, SQL_FETCH_ABSOLUTE, SQLLEN(row) + 1);
    return std::uint32_t(lo);
}

// Counted on the first request and remembered until Reset or Refresh; closing the set does not
// clear it. The first call may thus run a query, later ones don't.
std::uint32_t TRecordSet::RecordCount() {
    if (m_RecordCount >= 0)
        return std::uint32_t(m_RecordCount);
    switch (m_Kind) {
    case RecordSetType::ExecSQL: m_RecordCount = 0; break;
    case RecordSetType::OpenSQL: m_RecordCount = CountByStepping(); break;
    case RecordSetType::TableInfo:
    case RecordSetType::ColumnInfo: m_RecordCount = CountByProbing(); break;
    }
    return std::uint32_t(m_RecordCount);
}

// Has the columns fetched without transferring their data, except those for which the caller
// registered a binding. On an open set the columns are released at once; otherwise the flag alone
// is set, and DefineAndBind obeys it on opening.
bool TRecordSet::UnbindAllInternal() {
    if (m_Active && !m_UnbindAll && ColumnCount() >= 0) {
        // From the last column down, so that the first call of BindExternal gives the list of
        // bindings its full length.
        for (int number = ColumnCount(); number >= 1; --number) {
            const std::size_t i = std::size_t(number - 1);
            if (i < m_ExternalBindings.size() && m_ExternalBindings[i].m_Column)
                continue;
            if (!BindExternal(SQLUSMALLINT(number), nullptr, 0))
                return false;
        }
    }
    m_UnbindAll = true;
    return true;
}

// Registers the caller's buffer for a column, counted from 1; a null buffer means that the column
// is not to be fetched. On an open set it takes effect at once, and a wrong column number or a
// buffer that does not hold exactly one frame gives false. On a closed set it is just noted, and
// DefineAndBind checks and applies it on opening.
bool TRecordSet::BindExternal(SQLUSMALLINT column, void* buffer, SQLLEN size) {
    if (m_Active) {
        if (column < 1 || column > m_Columns.m_Columns.size())
            return false;
        TColumn& target = m_Columns.m_Columns[column - 1];
        if (buffer && SQLULEN(size) / SQLULEN(target.ElementSize()) != m_FrameSize)
            return false;
        if (!target.SetExternalBuffer(buffer))
            return false;
    }
    // Entries added for columns in between have no column number yet, and DefineAndBind treats
    // them as not registered. The entry keeps the pointer and not the data, so the buffer must
    // live as long as the set may be opened with it.
    if (m_ExternalBindings.size() < column)
        m_ExternalBindings.resize(column);
    if (column >= 1)
        m_ExternalBindings[column - 1] = {column, buffer, size};
    return true;
}

} // namespace kel
