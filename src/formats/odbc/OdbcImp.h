// Databases through the ODBC driver manager: the shared environment (TEnvironment), a connection (TDatabase), one
// statement with its result (TRecordSet) and the result's columns (TColumn, TColumns). Rows travel in frames, blocks
// of rows fetched by one SQLFetch straight into the bound buffers. Every failure raises the driver's diagnostics,
// with the record set and the data source as context and any password masked.
#pragma once

#include "core/objects/PersistentObject.h"
#include "core/text/ConnectionText.h"
#include "core/text/SharedStr.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kel {

class Class;
class TColumn;
class TDatabase;
class TRecordSet;

/// A value for a connection string: as it is, or in braces with '}' doubled when it holds ';', '{' or '}'.
std::string ConnectionValue(std::string_view value);
/// Reads the value of a connection-string attribute that starts at `from`, just after its '=': a value in braces,
/// in which ';' may stand and "}}" is one '}', or the text up to the next ';'. Gives the position just after the
/// value: the ';' that ends the attribute, or the end of the text.
std::size_t ReadConnectionValue(std::string_view connection, std::size_t from, std::string& value);

enum TDriverType : std::uint32_t { DT_Other = 0, DT_AccessFile = 1 };

enum class RecordSetType : std::int32_t { OpenSQL = 0, ExecSQL = 1, TableInfo = 2, ColumnInfo = 3 };

const char* CTypeName(SQLSMALLINT cType);
const char* RecordSetTypeName(RecordSetType kind);

/// Turns an ODBC return code into diagnostics: SQL_SUCCESS_WITH_INFO is traced and the caller goes on, any other
/// code raises an "ODBC" error with the driver's state and text and, as context, the column, the record set (that
/// of the column when none is given) and the database (that of the record set when none is given).
void reportOdbcResult(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const TColumn* column,
                      const TRecordSet* recordSet, const TDatabase* database);

/// The one environment that connections share; freed when its last connection goes.
class TEnvironment {
public:
    /// The process-wide environment, made when there is none.
    static TEnvironment* Current();
    void AddRef() { ++m_RefCount; }
    void Release();
    SQLHENV Handle() const { return m_Env; }

private:
    TEnvironment();
    ~TEnvironment();

    std::uint32_t m_RefCount = 0;
    SQLHENV m_Env = SQL_NULL_HENV;
};

/// One read-only connection. The connection string is composed from the data-source text (a DSN, a connection
/// string or an .mdb file), the user and the password when it is first needed; changing one of these disconnects.
class TDatabase {
public:
    explicit TDatabase(const char* defaultFolder, TEnvironment* environment = nullptr);
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    /// Disconnects and forgets the connection string, so that the next use composes it anew.
    void Init();
    /// Each of these disconnects when the text differs from the stored one, in any way.
    void SetDatasourceName(const char* text);
    void SetUserName(const char* text);
    void SetPassword(const char* text);
    void Open();
    /// Disconnects; the connection string stays for the next Open.
    void Close();
    TDriverType GetDriverType();

    /// Driver information; the database must be connected.
    std::uint16_t GetInfoUSInteger(SQLUSMALLINT infoType);
    std::uint32_t GetInfoUInteger(SQLUSMALLINT infoType);
    SharedStr GetInfoCharacter(SQLUSMALLINT infoType);
    /// As GetInfoCharacter; false, and nothing raised, when the driver does not answer.
    bool TryGetInfoCharacter(SQLUSMALLINT infoType, SharedStr& text);
    /// The file that the DBQ attribute of the connection string names; empty without one.
    std::string AccessFileName();
    /// A database file that must be there before a connection is made, so that a driver that makes a missing
    /// file does not leave an empty one behind; empty for none.
    void SetRequiredFile(std::string file) { m_RequiredFile = std::move(file); }
    const std::string& RequiredFile() const { return m_RequiredFile; }

    /// The identifier in the driver's quote characters, inner quotes doubled; connects when needed.
    std::string Quote(std::string_view name);
    /// The name of a table as the catalogue spells it: itself when listed so, else the one listed name that
    /// equals it without regard to case, else the name as given.
    std::string CatalogueName(std::string_view name);
    /// Whether the driver says that it converts values of the SQL type to doubles; false for a driver that does
    /// not answer, as one that converts no numbers. Connects when needed.
    bool ConvertsToDouble(SQLSMALLINT sqlType);
    /// Whether the driver says that the data source can be written; connects when needed.
    bool IsWritable();

    bool IsConnected() const { return m_Connected; }
    SQLHDBC Handle() const { return m_Dbc; }
    const SharedStr& GetDatasourceName() const { return m_DatasourceName; }
    /// The data-source text as messages show it.
    std::string GetMaskedName() const { return MaskPassword(m_DatasourceName.view()); }
    /// The connection string, composed when empty.
    const char* GetConnectionString();

private:
    friend class TRecordSet;
    void Register(TRecordSet* recordSet) { m_RecordSets.push_back(recordSet); }
    void Unregister(TRecordSet* recordSet);
    void CloseRecordSets();
    void Disconnect();
    void SetText(SharedStr& field, const char* text);
    void Check(SQLRETURN rc) const;
    /// The connection string as the driver manager of this machine can take it.
    std::string ReachableConnection(std::string connection) const;

    TEnvironment* m_Environment;
    SharedStr m_DefaultFolder, m_DatasourceName, m_UserName, m_Password;
    SharedStr m_ConnectionString;
    std::vector<TRecordSet*> m_RecordSets;
    SQLHDBC m_Dbc = SQL_NULL_HDBC;
    std::uint32_t m_LoginTimeout = 5;
    bool m_Connected = false;
    TDriverType m_DriverType = DT_Other;
    std::string m_QuoteChar;
    std::string m_RequiredFile;
    std::vector<std::pair<SQLSMALLINT, bool>> m_ToDouble; ///< the driver's answers, per SQL type
    int m_Writable = -1;                                  ///< -1 until the driver was asked
};

/// One result column and the buffer of one frame of its values.
class TColumn {
public:
    TColumn() = default;
    TColumn(TColumn&& other) noexcept;
    TColumn& operator=(TColumn&&) = delete;
    ~TColumn();

    /// Describes column `number` of the record set's result.
    bool Define(SQLUSMALLINT number, TRecordSet* recordSet);
    /// Changes how values are transferred; refused (a failed check) once rows of the active set were fetched.
    bool Redefine(SQLSMALLINT cType, SQLLEN elementSize);

    void* Buffer() const { return m_Buffer; }
    SQLLEN BufferSize() const;
    SQLLEN ElementSize() const { return m_ElementSize; }
    /// The width that the driver declares for a text column, in characters; 0 for other columns.
    SQLLEN DeclaredWidth() const { return m_DeclaredWidth; }
    /// The element of the current row in the frame.
    void* ElementBuffer() const;
    /// The length or indicator of a row of the frame, by default of the current row.
    SQLLEN ActualSize(int row = -1) const;
    const SQLLEN* ActualSizes() const { return m_Lengths.get(); }
    bool IsNull(int row = -1) const { return ActualSize(row) == SQL_NULL_DATA; }
    bool IsVarSized() const;
    /// The current row's value as text, valid until the next call; null for types without a text form.
    const char* AsString();

    SQLUSMALLINT ColumnNumber() const { return m_ColumnNumber; }
    SQLSMALLINT CType() const { return m_CType; }
    /// The C type that the column's own SQL type gives, as described; reads may have redefined CType since.
    SQLSMALLINT DescribedCType() const { return m_DescribedCType; }
    SQLSMALLINT SqlType() const { return m_SqlType; }
    const SharedStr& Name() const { return m_Name; }

private:
    friend class TColumns;
    friend class TRecordSet;
    bool Bind();
    bool AllocBuffer();
    bool SetExternalBuffer(void* buffer);
    /// Binds the buffers at the place of one row of the frame, for a driver that fetches a row at a time.
    void BindRow(std::uint32_t row);
    /// Frees the buffers and, while the statement is active, tells the driver.
    void Unbind();
    /// Makes the driver forget the column's buffer, when it has one.
    void DriverUnbind();
    void FreeBuffers();
    int FrameRow(int row) const;

    TRecordSet* m_RecordSet = nullptr;
    SQLUSMALLINT m_ColumnNumber = 0;
    SQLSMALLINT m_CType = 0;
    SQLSMALLINT m_DescribedCType = 0;
    SQLSMALLINT m_SqlType = 0;
    SQLLEN m_ElementSize = 0;
    SQLLEN m_DeclaredWidth = 0;
    SharedStr m_Name;
    void* m_Buffer = nullptr;
    std::unique_ptr<char[]> m_OwnBuffer;
    std::unique_ptr<SQLLEN[]> m_Lengths;
    std::vector<char> m_Text;
    bool m_DriverBound = false; ///< the driver holds a buffer of this column
};

class TColumns {
public:
    std::vector<TColumn> m_Columns;
    bool m_Defined = false;
    bool m_Bound = false;

    void UnBind();
    /// The 1-based number of the column of that name, compared without regard to case; 0 and false when absent.
    bool FindByName(const char* name, SQLUSMALLINT& number) const;
    /// The 1-based number of the next column of that name after column `after`; 0 when there is none.
    SQLUSMALLINT FindNextByName(const char* name, SQLUSMALLINT after) const;
    bool DefineAndBind(TRecordSet& recordSet);
    void Destroy();
};

struct TExternalBinding {
    SQLUSMALLINT m_Column = 0; ///< 0: no binding
    void* m_Buffer = nullptr;  ///< null: leave the column unbound
    SQLLEN m_Size = 0;
};

/// One statement: a query (OpenSQL), a statement without result (ExecSQL), the table catalogue (TableInfo) or the
/// column catalogue of one table (ColumnInfo). The cursor runs forward only; going back executes it again.
class TRecordSet : public PersistentSharedObj {
public:
    explicit TRecordSet(TDatabase* database);
    ~TRecordSet() override;

    /// Each of these keeps the statement when kind and text are unchanged, and resets it otherwise.
    void CreateRecordSet(const char* sql);
    void CreateExecSQL(const char* sql);
    void CreateTableInfo();
    void CreateColumnInfo(const char* tableName);
    void SetFrameSize(std::uint32_t rows);
    void SetMaxRows(std::uint32_t rows);
    void Reset();

    void OpenImpl();
    void OpenLocked();
    bool LockThis();
    void UnLockThis() { m_Locked = false; }
    void Close();
    void Rewind();
    /// Steps one row, fetching the next frame when the current one is used up.
    void Next();
    /// Advances n rows, fetching only the frames that hold rows still to be reached; always true.
    bool Next(std::uint32_t n);
    SQLSMALLINT ColumnCount();
    /// The number of rows, counted once and kept until Reset or Refresh.
    std::uint32_t RecordCount();
    /// Closes the statement and forgets what was learnt of its result, its columns and its count, as after the
    /// database changed; the statement, frame size and row limit stay.
    void Refresh();
    /// Leaves every column without an external buffer unbound, so that rows are stepped without transfer.
    bool UnbindAllInternal();
    bool BindExternal(SQLUSMALLINT column, void* buffer, SQLLEN size);

    TDatabase* Database() const { return m_Database; }
    SQLHSTMT Statement() const { return m_Stmt; }
    RecordSetType Kind() const { return m_Kind; }
    const SharedStr& Text() const { return m_Text; }
    std::uint32_t FrameSize() const { return m_FrameSize; }
    std::uint32_t MaxRows() const { return m_MaxRows; }
    bool IsActive() const { return m_Active; }
    bool AtStart() const { return m_AtStart; }
    bool AtEnd() const { return m_AtEnd; }
    bool IsLocked() const { return m_Locked; }
    std::uint32_t RowsFetched() const { return std::uint32_t(m_RowsFetched); }
    int CurrentRow() const { return m_CurrentRow; }
    /// "\nRecordSet(kind): text" and the database line, as error contexts show them.
    std::string ContextText() const;

    const Class* GetDynamicClass() const override;
    static const Class* GetStaticClass();

    TColumns m_Columns;

private:
    friend class TColumns;
    friend class TDatabase;
    void Create(RecordSetType kind, const char* text);
    /// Executes the statement, binds its columns and locks it.
    void Execute();
    void AllocStatement();
    void SetStatementAttributes();
    /// Sets a statement attribute; false, with a trace, when the driver does not support it.
    bool SetOptionalAttribute(SQLINTEGER attribute, SQLPOINTER value);
    /// Fetches a frame one row at a time, each into its place; answers as one fetch of the frame would.
    SQLRETURN FetchRowByRow();
    void SetMonade();
    void FreeStatement();
    void Check(SQLRETURN rc) const;
    int BlockOf(int row) const;
    std::uint32_t CountByStepping();
    std::uint32_t CountByProbing();

    TDatabase* m_Database;
    SQLHSTMT m_Stmt = SQL_NULL_HSTMT;
    RecordSetType m_Kind = RecordSetType::OpenSQL;
    SharedStr m_Text;
    std::uint32_t m_FrameSize = 1;
    std::uint32_t m_MaxRows = 0;
    std::vector<TExternalBinding> m_ExternalBindings;
    bool m_Active = false;
    bool m_AtStart = true;
    bool m_AtEnd = true;
    bool m_UnbindAll = false;
    bool m_Locked = false;
    bool m_DriverFrames = true; ///< the driver fetches a frame at once and counts its rows
    bool m_FetchedAll = false;  ///< row by row: the driver said that no rows remain
    SQLULEN m_RowsFetched = 0;
    int m_CurrentRow = -1;
    std::int64_t m_RecordCount = -1;
    int m_ColumnCount = -1;
};

/// The scope of a reader: rewinds (and so opens) the record set, and clears its lock mark at the end.
class TRecordSetOpenLock {
public:
    explicit TRecordSetOpenLock(TRecordSet& recordSet) : m_RecordSet(recordSet) { recordSet.Rewind(); }
    ~TRecordSetOpenLock() { m_RecordSet.UnLockThis(); }
    TRecordSetOpenLock(const TRecordSetOpenLock&) = delete;
    TRecordSetOpenLock& operator=(const TRecordSetOpenLock&) = delete;

private:
    TRecordSet& m_RecordSet;
};

} // namespace kel
