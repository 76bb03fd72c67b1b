#include "storage/odbc/ODBCStorageManager.h"

#include "core/errors/ContextHandle.h"
#include "core/errors/DebugStream.h"
#include "core/objects/ValueClass.h"
#include "core/platform/FileSystem.h"
#include "core/platform/NativePath.h"
#include "core/values/Convert.h"
#include "formats/odbc/OdbcImp.h"
#include "storage/frame/ItemValues.h"
#include "storage/frame/TableStorage.h"
#include "tree/cache/SessionData.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/storage/StorageClass.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitTiles.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kel {

namespace {

/// The formatted text as a standard string.
template <typename... Args>
std::string Printed(const char* format, const Args&... args) {
    return std::string(mySSPrintF(format, args...).view());
}

[[maybe_unused]] const StorageClass* s_Registered = ODBCStorageManager::GetStaticClass();

/// Connections, cached record sets and the one open query of the process are used by one thread at a time; a
/// calculation that reads from several threads takes turns here. Recursive, since reading an attribute may read
/// its domain's count from the same storage.
std::recursive_mutex& OdbcMutex() {
    static std::recursive_mutex s_Mutex;
    return s_Mutex;
}

constexpr SQLLEN c_TextBlockBytes = SQLLEN(4) << 20;

using OdbcNumbers = type_list<UInt32, Int32, UInt16, Int16, UInt8, Int8, UInt64, Int64, Float64, Float32>;

/// The C type to which a column is bound for an attribute of the value type; 0 for none.
SQLSMALLINT CTypeOfValueType(ValueClassID id) {
    switch (id) {
    case ValueClassID::VT_UInt32: return SQL_C_ULONG;
    case ValueClassID::VT_Int32: return SQL_C_SLONG;
    case ValueClassID::VT_UInt16: return SQL_C_USHORT;
    case ValueClassID::VT_Int16: return SQL_C_SSHORT;
    case ValueClassID::VT_UInt8: return SQL_C_UTINYINT;
    case ValueClassID::VT_Int8: return SQL_C_STINYINT;
    case ValueClassID::VT_Float64: return SQL_C_DOUBLE;
    case ValueClassID::VT_Float32: return SQL_C_FLOAT;
    case ValueClassID::VT_Bool: return SQL_C_BIT;
    case ValueClassID::VT_String: return SQL_C_CHAR;
    default: return 0;
    }
}

/// The value type that a column of the C type stands for; null for dates, times, 64-bit integers and so on.
const ValueClass* ValueTypeOfCType(SQLSMALLINT cType) {
    auto of = [](ValueClassID id) { return ValueClass::FindByValueClassID(id); };
    switch (cType) {
    case SQL_C_CHAR:
    case SQL_C_BINARY: return of(ValueClassID::VT_String);
    case SQL_C_FLOAT: return of(ValueClassID::VT_Float32);
    case SQL_C_DOUBLE: return of(ValueClassID::VT_Float64);
    case SQL_C_UTINYINT: return of(ValueClassID::VT_UInt8);
    case SQL_C_STINYINT: return of(ValueClassID::VT_Int8);
    case SQL_C_ULONG: return of(ValueClassID::VT_UInt32);
    case SQL_C_USHORT: return of(ValueClassID::VT_UInt16);
    case SQL_C_SLONG: return of(ValueClassID::VT_Int32);
    case SQL_C_SSHORT: return of(ValueClassID::VT_Int16);
    case SQL_C_BIT: return of(ValueClassID::VT_Bool);
    default: return nullptr;
    }
}

SharedStr SqlStringOf(const TreeItem* item) {
    return TreeItemPropertyValue(item, sqlStringPropDefPtr);
}

bool IsAttribute(const TreeItem* item) {
    if (!item->IsDataItem())
        return false;
    const AbstrUnit* domain = static_cast<const AbstrDataItem*>(item)->GetAbstrDomainUnit();
    return domain && domain->GetValueType()->GetValueClassID() != ValueClassID::VT_Void;
}

/// The one domain of an item's attributes, or the item when it is a unit; null when it has none.
const AbstrUnit* TableDomain(const TreeItem* item) {
    if (item->GetTSF(TSF_StorageDisabled))
        return nullptr;
    const AbstrUnit* domain = item->IsUnit() ? static_cast<const AbstrUnit*>(item) : nullptr;
    bool first = true;
    for (const TreeItem* sub = item->_GetFirstSubItem(); sub; sub = sub->GetNextItem()) {
        if (!IsAttribute(sub))
            continue;
        const AbstrUnit* d = static_cast<const AbstrDataItem*>(sub)->GetAbstrDomainUnit();
        if (first && !domain)
            domain = d;
        first = false;
        if (d != domain)
            return nullptr;
    }
    return domain;
}

/// Names the table whose record set is being worked on, with its SQL when it has its own.
class OdbcTableContextHandle : public ContextHandle {
public:
    explicit OdbcTableContextHandle(const TreeItem* table) : m_Table(table) {}

protected:
    void GenerateDescription() override {
        std::string text = Printed("with TableItem [%s]", m_Table->GetFullNameAsSpelt());
        SharedStr sql = SqlStringOf(m_Table);
        if (!sql.empty() && TableDomain(m_Table))
            text += Printed("\nSqlString = %s", sql);
        SetText(SharedStr(std::string_view(text)));
    }

private:
    const TreeItem* m_Table;
};

/// The state of reading one attribute from its table's record set.
class OdbcColumnReader {
public:
    OdbcColumnReader(const ODBCStorageManager& manager, const TreeItem* holder, AbstrDataItem* item)
        : m_Manager(manager), m_Holder(holder), m_Item(item), m_Table(item->GetTreeParent()),
          m_RecordSet(manager.RecordSetOf(holder, m_Table)) {
        m_RecordSet.SetMaxRows(0);
    }
    ~OdbcColumnReader() {
        m_RecordSet.UnLockThis();
        // The caller's buffer goes now; a driver that refuses to let go of it gets the statement closed instead.
        try {
            if (m_Column)
                m_RecordSet.BindExternal(m_Column, nullptr, 0);
            m_RecordSet.UnbindAllInternal();
        } catch (...) {
            m_RecordSet.Close();
        }
    }
    OdbcColumnReader(const OdbcColumnReader&) = delete;
    OdbcColumnReader& operator=(const OdbcColumnReader&) = delete;

    std::uint32_t RowCount() {
        if (m_RowCount < 0)
            m_RowCount = m_RecordSet.RecordCount();
        return std::uint32_t(m_RowCount);
    }

    template <typename T>
    void ReadNumbers(T* out, SizeT first, SizeT count, std::uint32_t frameSize) {
        // Drivers differ on the size of SQL_C_FLOAT, and one that writes eight bytes a row would run past a
        // buffer of four-byte floats: single floats are fetched as doubles and narrowed here. Integers come as
        // doubles too where the driver converts them, since a driver wraps a value that the narrower type cannot
        // hold (a column declared INTEGER may hold 5000000000): such a value becomes undefined instead. 64-bit
        // attributes have no transfer of their own and are refused when bound.
        if constexpr (sizeof(T) <= 4) {
            if (std::is_same_v<T, Float32> || (RowCount() != 0 && ColumnConvertsToDouble())) {
                std::vector<Float64> wide(count);
                ReadNumbersAs(wide.data(), first, count, frameSize, SQL_C_DOUBLE);
                std::transform(wide.begin(), wide.end(), out, [](Float64 value) { return convert<T>(value); });
                return;
            }
        }
        ReadNumbersAs(out, first, count, frameSize,
                      CTypeOfValueType(m_Item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID()));
    }

    template <typename T>
    void ReadNumbersAs(T* out, SizeT first, SizeT count, std::uint32_t frameSize, SQLSMALLINT cType) {
        Prepare(frameSize);
        std::fill_n(out, count, UNDEFINED_VALUE<T>());
        if (RowCount() == 0)
            return;
        std::vector<T> scratch(count == frameSize ? 0 : frameSize);
        T* target = scratch.empty() ? out : scratch.data();
        BindTo(cType, sizeof(T), target, SQLLEN(sizeof(T)) * frameSize);
        Fetch(first, count);
        const SQLLEN* lengths = BoundColumn().ActualSizes();
        const SizeT offset = first % frameSize;
        for (SizeT i = 0; i != count; ++i)
            out[i] = lengths[offset + i] == SQL_NULL_DATA ? UNDEFINED_VALUE<T>() : target[offset + i];
    }

    void ReadBools(SizeT first, SizeT count, std::uint32_t frameSize, tile_id tile) {
        // A driver that converts numbers makes 0 of a bit column's -1; every number but 0 is true, NULL false.
        if (RowCount() != 0 && ColumnConvertsToDouble()) {
            std::vector<Float64> wide(count);
            ReadNumbersAs(wide.data(), first, count, frameSize, SQL_C_DOUBLE);
            std::vector<UInt8> truths(count);
            std::transform(wide.begin(), wide.end(), truths.begin(),
                           [](Float64 value) { return UInt8(value_traits<Float64>::IsDefined(value) && value != 0); });
            m_Item->GetDataObj()->SetValuesAsUInt8Array(0, count, truths.data(), tile);
            return;
        }
        Prepare(frameSize);
        std::vector<UInt8> bytes(frameSize, 255);
        if (RowCount() != 0) {
            BindTo(SQL_C_BIT, 1, bytes.data(), SQLLEN(frameSize));
            Fetch(first, count);
            const SQLLEN* lengths = BoundColumn().ActualSizes();
            for (SizeT i = 0; i != count; ++i) {
                UInt8& b = bytes[first % frameSize + i];
                b = lengths[first % frameSize + i] != SQL_NULL_DATA && b != 0;
            }
        }
        m_Item->GetDataObj()->SetValuesAsUInt8Array(0, count, bytes.data() + first % frameSize, tile);
    }

    void ReadStrings(SizeT first, SizeT count, tile_id tile) {
        RowCount();
        Prepare(m_RecordSet.FrameSize());
        LookUpColumn();
        // Texts come in blocks of rows too, as many as fit a few megabytes.
        const SQLLEN element = BoundColumn().ElementSize();
        m_RecordSet.SetFrameSize(
            std::uint32_t(std::clamp<SQLLEN>(c_TextBlockBytes / element, 1, SQLLEN(std::max<SizeT>(count, 1)))));
        TRecordSetOpenLock lock(m_RecordSet);
        TColumn& column = BoundColumn();
        m_Buffer.assign(std::size_t(column.BufferSize()), 0);
        if (!m_RecordSet.BindExternal(m_Column, m_Buffer.data(), SQLLEN(m_Buffer.size())))
            m_Manager.throwItemError("BindExternal Failed");
        sequence_array<char>& out = debug_valcast<SharedStr>(m_Item->GetDataObj())->GetDataWrite(tile);
        m_RecordSet.Next(std::uint32_t(first));
        for (SizeT i = 0; i != count; ++i) {
            m_RecordSet.Next();
            CheckFetched(first + i);
            const SQLLEN length = column.ActualSize();
            SA_Reference<char> text = out[i];
            if (length == SQL_NULL_DATA) {
                text.assign(Undefined());
                continue;
            }
            // A length at the element size means the driver cut the text to make room for its terminator.
            if (SQLULEN(length) >= SQLULEN(column.ElementSize()))
                m_Manager.throwItemErrorF(
                    "ReadStrings cannot read %d chars for row %d with a buffersize of only %d bytes", Int64(length),
                    Int64(first + i), Int64(column.ElementSize()));
            const char* chars = static_cast<const char*>(column.ElementBuffer());
            // The buffer has room for the bytes of the widest characters: a text of more characters than the
            // column's width is refused as one that does not fit it, in the words of a buffer of the width.
            if (const SQLLEN width = column.DeclaredWidth(); width > 0 && length > width) {
                const auto characters = std::count_if(chars, chars + length, [](char c) { return (c & 0xC0) != 0x80; });
                if (characters > width)
                    m_Manager.throwItemErrorF(
                        "ReadStrings cannot read %d chars for row %d with a buffersize of only %d bytes",
                        Int64(characters), Int64(first + i), Int64(width + 1));
            }
            text.assign(chars, chars + length);
        }
    }

private:
    void Prepare(std::uint32_t frameSize) {
        if (!m_RecordSet.UnbindAllInternal())
            m_Manager.throwItemError("UnbindAllInternal Failed");
        m_RecordSet.SetFrameSize(frameSize);
    }

    TColumn& BoundColumn() { return m_RecordSet.m_Columns.m_Columns[m_Column - 1]; }

    /// Whether the driver converts the column's values to doubles; one that does not, as that of Access files, gets
    /// the column bound as the attribute's own type.
    bool ColumnConvertsToDouble() {
        LookUpColumn();
        return m_RecordSet.Database()->ConvertsToDouble(BoundColumn().SqlType());
    }

    void LookUpColumn() {
        if (m_Column)
            return;
        m_RecordSet.OpenLocked();
        const char* name = m_Item->GetName();
        if (!m_RecordSet.m_Columns.FindByName(name, m_Column))
            m_Item->throwItemErrorF("ODBC: Cannot Find Column with Name = '%s' in table '%s'", name,
                                    m_Table->GetFullNameAsSpelt());
        // A query may give two columns one name (a join's "SELECT a.I, b.I"): the item would read the first
        // whichever it stands for, so it is refused until an alias tells them apart.
        if (const SQLUSMALLINT other = m_RecordSet.m_Columns.FindNextByName(name, m_Column))
            m_Item->throwItemErrorF("ODBC: Column Name = '%s' is ambiguous in table '%s': columns %d and %d have "
                                    "that name; give them distinct names with AS",
                                    name, m_Table->GetFullNameAsSpelt(), int(m_Column), int(other));
        const ValueClass* columnType = ValueTypeOfCType(BoundColumn().CType());
        const ValueClass* itemType = m_Item->GetAbstrValuesUnit()->GetValueType();
        if (!AreCompatibleValueTypes(columnType, itemType))
            m_Item->throwItemErrorF(
                "ODBC: inconsistent ValueTypes; table: %s, column: %s has configured type '%s', but odbc type '%s'",
                m_Table->GetFullNameAsSpelt(), name, itemType->GetName(),
                columnType ? columnType->GetName() : CTypeName(BoundColumn().CType()));
    }

    void BindTo(SQLSMALLINT cType, std::size_t elementSize, void* target, SQLLEN size) {
        LookUpColumn();
        m_RecordSet.Rewind();
        if (!cType)
            throwErrorF("ODBC", "ValueType %s has no equivalent SQL_C type",
                        m_Item->GetAbstrValuesUnit()->GetValueType()->GetName());
        BoundColumn().Redefine(cType, SQLLEN(elementSize));
        if (!m_RecordSet.BindExternal(m_Column, target, size))
            m_Manager.throwItemError("BindExternal Failed");
    }

    /// Brings the frame that holds row `first` in, and checks that it holds all `count` rows.
    void Fetch(SizeT first, SizeT count) {
        m_RecordSet.OpenLocked();
        m_RecordSet.Next(std::uint32_t(first + 1));
        CheckFetched(first + count - 1);
    }

    void CheckFetched(SizeT lastRow) {
        const std::uint32_t frame = m_RecordSet.FrameSize();
        const bool present = !m_RecordSet.AtEnd() && lastRow % frame < m_RecordSet.RowsFetched();
        if (!present)
            m_Item->throwItemErrorF("ODBC: row %d was not fetched, where %d rows were counted", Int64(lastRow),
                                    Int64(RowCount()));
    }

    const ODBCStorageManager& m_Manager;
    const TreeItem* m_Holder;
    AbstrDataItem* m_Item;
    const TreeItem* m_Table;
    TRecordSet& m_RecordSet;
    std::int64_t m_RowCount = -1;
    SQLUSMALLINT m_Column = 0;
    std::vector<char> m_Buffer;
};

/// Whether a connection attribute names a database file: the file of DBQ, and that of Database when its value
/// has a folder or an extension (a server's database has a plain name).
bool NamesFile(std::string_view key, std::string_view value) {
    if (strncasecmp(key.data(), "DBQ", key.size()) == 0 && key.size() == 3)
        return true;
    return key.size() == 8 && strncasecmp(key.data(), "Database", 8) == 0 &&
           value.find_first_of("/.") != std::string_view::npos;
}

/// The connection string with a relative database file taken from the folder of the configuration, as every
/// relative storage name is; `file` becomes the file that it names, or stays empty.
std::string WithFilesInFolder(std::string_view source, const std::string& folder, std::string& file) {
    std::string result;
    std::size_t at = 0;
    while (at < source.size()) {
        // One attribute: key=value or key={value}, up to the ';' after it.
        std::size_t equals = source.find('=', at);
        std::size_t end = source.find(';', at);
        if (equals == std::string_view::npos || (end != std::string_view::npos && end < equals)) {
            const std::size_t stop = end == std::string_view::npos ? source.size() : end + 1;
            result.append(source.substr(at, stop - at));
            at = stop;
            continue;
        }
        const std::string_view key = source.substr(at, equals - at);
        std::string value;
        std::size_t next = ReadConnectionValue(source, equals + 1, value);
        if (NamesFile(key, value) && !value.empty()) {
            if (value[0] != '/' && value[0] != '%' && !folder.empty())
                value = folder + "/" + value;
            file = value;
        }
        result.append(key);
        result += '=';
        result += ConnectionValue(value);
        if (next < source.size()) {
            result += ';';
            ++next;
        }
        at = next;
    }
    return result;
}

} // namespace

ODBCStorageManager::~ODBCStorageManager() {
    std::lock_guard lock(OdbcMutex());
    m_RecordSets.clear();
    m_Database.reset();
}

std::string ODBCStorageManager::DatasourceText(const char* storageName) {
    if (const char* bang = std::strchr(storageName, '!'))
        return bang + 1;
    return storageName;
}

std::string ODBCStorageManager::ResolvedSource(std::string& file) const {
    std::string source = DatasourceText(GetName());
    if (source.find('=') == std::string::npos) {
        // An Access database named by its file.
        if (source.find(".mdb") != std::string::npos)
            file = std::string(ConvertKelFileName(SharedStr(std::string_view(source))).view());
        return source;
    }
    SessionData* session = SessionData::Curr();
    return WithFilesInFolder(source, session ? std::string(session->GetConfigDir().view()) : std::string(), file);
}

TDatabase& ODBCStorageManager::Database(const TreeItem* storageHolder) const {
    if (!m_Database) {
        SessionData* session = SessionData::Curr();
        m_Database = std::make_unique<TDatabase>(session ? session->GetConfigDir().c_str() : "");
        m_ConfiguredHolder = nullptr;
        m_ConfiguredSource.clear();
    }
    // The manager is shared by the text of its storage name, also by configurations in other folders that name a
    // relative database file by that text, and a holder may take the place in memory of one that went: the
    // connection follows the database that the name gives for the configuration at work.
    std::string file;
    const std::string source = ResolvedSource(file);
    if (m_ConfiguredHolder != storageHolder || !storageHolder || source != m_ConfiguredSource) {
        if (source != m_ConfiguredSource) {
            // The record sets describe the tables of the database they were made for.
            for (auto& [item, cached] : m_RecordSets)
                if (cached.m_RecordSet)
                    cached.m_RecordSet->Refresh();
            m_RecordSetsStamp = 0;
        }
        m_Database->SetRequiredFile(file);
        SharedStr user = storageHolder ? TreeItemPropertyValue(storageHolder, userNamePropDefPtr) : SharedStr();
        SharedStr password = storageHolder ? TreeItemPropertyValue(storageHolder, passwordPropDefPtr) : SharedStr();
        m_Database->SetDatasourceName(source.c_str());
        m_Database->SetUserName(user.c_str());
        m_Database->SetPassword(password.c_str());
        m_ConfiguredHolder = storageHolder;
        m_ConfiguredSource = source;
    }
    return *m_Database;
}

FileDateTime ODBCStorageManager::DatabaseFileStamp() const {
    std::string file;
    ResolvedSource(file);
    if (file.empty())
        return 0;
    FileDateTime own = 0, log = 0;
    GetFileOrDirChangeStamp(SharedStr(std::string_view(file)), own);
    GetFileOrDirChangeStamp(SharedStr(std::string_view(file + "-wal")), log);
    return log ? CombineChangeStamps(own, log) : own;
}

TRecordSet& ODBCStorageManager::RecordSetOf(const TreeItem* storageHolder, const TreeItem* table) const {
    TDatabase& database = Database(storageHolder);
    // What another program changed in the database file since the record sets were described (rows added or
    // removed, columns renamed or dropped) is learnt anew, rather than read through the old count and columns.
    if (const FileDateTime stamp = DatabaseFileStamp(); stamp != m_RecordSetsStamp) {
        // The connection holds the file that it opened: a file that another one replaced (a copy moved into its
        // place) would still be read through it. The next statement connects to the file that the name now gives.
        if (m_RecordSetsStamp)
            database.Close();
        for (auto& [item, cached] : m_RecordSets)
            if (cached.m_RecordSet)
                cached.m_RecordSet->Refresh();
        m_RecordSetsStamp = stamp;
    }
    CachedRecordSet& cached = m_RecordSets[table];
    // The record sets are kept by the address of their table item, which an item made after another one went may
    // take: a record set made for a table of another name is not that item's.
    if (cached.m_RecordSet && cached.m_Table != table->GetID())
        cached = CachedRecordSet();
    cached.m_Table = table->GetID();
    SharedStr sql = SqlStringOf(table);
    if (!cached.m_RecordSet)
        cached.m_RecordSet = SharedPtr<TRecordSet>(new TRecordSet(&database));
    // A changed SqlString makes the record set anew (with its count); a table's own name is quoted as the
    // catalogue spells it, so that no name can change what the statement does.
    if (!sql.empty())
        cached.m_RecordSet->CreateRecordSet(sql.c_str());
    else if (cached.m_FromSqlString || cached.m_RecordSet->Text().empty()) {
        std::string select = "SELECT * FROM " + database.Quote(database.CatalogueName(table->GetName()));
        cached.m_RecordSet->CreateRecordSet(select.c_str());
    }
    cached.m_FromSqlString = !sql.empty();
    return *cached.m_RecordSet;
}

void ODBCStorageManager::ProvideColumns(const TreeItem* storageHolder, TreeItem* table, const AbstrUnit* domain) const {
    OdbcTableContextHandle context(table);
    TRecordSet& recordSet = RecordSetOf(storageHolder, table);
    recordSet.UnbindAllInternal();
    recordSet.SetMaxRows(1);
    TRecordSetOpenLock lock(recordSet);
    // The record set may have been read before, by items of another configuration on the same connection, which
    // redefines how its columns are transferred: a column item takes the type of the column itself.
    for (const TColumn& column : recordSet.m_Columns.m_Columns)
        ProvideColumnItem(ValueTypeOfCType(column.DescribedCType()), table, column.Name().c_str(), domain);
}

void ODBCStorageManager::ListTables(const TreeItem* storageHolder, SyncMode mode) const {
    TDatabase& database = Database(storageHolder);
    database.Open();
    std::vector<std::pair<std::string, std::string>> tables;
    {
        TRecordSet list(&database);
        list.CreateTableInfo();
        TRecordSetOpenLock lock(list);
        std::vector<TColumn>& columns = list.m_Columns.m_Columns;
        for (list.Next(); columns.size() > 3 && !list.AtEnd(); list.Next()) {
            const char* type = columns[3].AsString();
            std::string typeText = type ? type : "";
            if (typeText == "SYSTEM TABLE")
                continue;
            const char* name = columns[2].AsString();
            if (name)
                tables.emplace_back(name, typeText);
        }
    }
    auto* holder = const_cast<TreeItem*>(storageHolder);
    const UnitClass* tableClass = UnitClass::Find(ValueClass::FindByValueClassID(ValueClassID::VT_UInt32));
    for (const auto& [name, type] : tables) {
        // A table that no item can be named after leaves the others readable; a query can read it as a unit of
        // another name.
        if (const std::string refusal = ItemNameRefusal(name); !refusal.empty()) {
            if (mode == SM_AllTables)
                reportF(SeverityTypeID::ST_Warning, "%s: table '%s' is not read: %s",
                        storageHolder->GetFullNameAsSpelt(), name, refusal);
            continue;
        }
        TreeItem* table = holder->GetSubTreeItemByID(TokenID(name.c_str()));
        if (!table && mode != SM_AllTables)
            continue;
        if (table) {
            const AbstrUnit* domain = TableDomain(table);
            if (!SqlStringOf(table).empty() || !domain)
                continue;
            if (table->IsUnit())
                tableTypeNamePropDefPtr->SetValue(table, TokenID(type.c_str()));
            ProvideColumns(storageHolder, table, domain);
            continue;
        }
        AbstrUnit* unit = tableClass->CreateUnit(holder, name.c_str());
        tableTypeNamePropDefPtr->SetValue(unit, TokenID(type.c_str()));
        ProvideColumns(storageHolder, unit, unit);
    }
}

void ODBCStorageManager::DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const {
    std::lock_guard lock(OdbcMutex());
    if (mode == SM_None)
        return;
    if (!curr->IsTemplate() && !curr->GetTSF(TSF_StorageDisabled) && !SqlStringOf(curr).empty())
        if (const AbstrUnit* domain = TableDomain(curr))
            ProvideColumns(storageHolder, curr, domain);
    if (curr == storageHolder)
        ListTables(storageHolder, mode);
}

bool ODBCStorageManager::ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const {
    std::lock_guard lock(OdbcMutex());
    if (unit == storageHolder && SqlStringOf(unit).empty())
        return false;
    OdbcTableContextHandle context(unit);
    const_cast<AbstrUnit*>(unit)->SetCount(SizeT(RecordSetOf(storageHolder, unit).RecordCount()));
    return true;
}

bool ODBCStorageManager::ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) {
    std::lock_guard lock(OdbcMutex());
    TreeItemContextHandle itemContext(item, "DataItem");
    TreeItemContextHandle holderContext(storageHolder, "StorageParent");
    OdbcTableContextHandle tableContext(item->GetTreeParent());
    OdbcColumnReader reader(*this, storageHolder, item);
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    domain->ValidateCount(reader.RowCount());
    const SizeT first = FirstIndexOfTile(domain, tile), count = domain->GetTileCount(tile);
    // One frame per tile: blocks then start where tiles do.
    const std::uint32_t frameSize = std::uint32_t(std::max<SizeT>(domain->GetTileCount(0), 1));
    ValueClassID id = item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
    if (id == ValueClassID::VT_String)
        reader.ReadStrings(first, count, tile);
    else if (id == ValueClassID::VT_Bool)
        reader.ReadBools(first, count, frameSize, tile);
    else if (!VisitValueType(OdbcNumbers{}, id, [&]<typename T>(type_tag<T>) {
                 reader.ReadNumbers(TileData<T>(item, tile), first, count, frameSize);
             }))
        item->throwItemErrorF("OdbcStorageManager::ReadDataItem not implemented for odbc data with ValuesUnitType: %s",
                              item->GetAbstrValuesUnit()->GetValueType()->GetName());
    return true;
}

SharedStr ODBCStorageManager::GetDatabaseFilename(const TreeItem* item) {
    std::lock_guard lock(OdbcMutex());
    TDatabase& database = Database(item);
    if (database.GetDriverType() != DT_AccessFile)
        return SharedStr();
    database.Open();
    SharedStr name;
    if (database.TryGetInfoCharacter(SQL_DATABASE_NAME, name))
        return SharedStr(std::string_view(std::string(name.view()) + ".mdb"));
    // A driver that does not name the database has it in the file that the connection names.
    std::string file = database.AccessFileName();
    if (file.size() >= 4 && strncasecmp(file.c_str() + file.size() - 4, ".mdb", 4) == 0)
        file.resize(file.size() - 4);
    return SharedStr(std::string_view(file + ".mdb"));
}

bool ODBCStorageManager::DoCheckExistence(const TreeItem* storageHolder) const {
    std::lock_guard lock(OdbcMutex());
    TDatabase& database = Database(storageHolder);
    // An Access database exists when its file does: the storage name itself, or the file of a connection string's
    // DBQ, which is no file name.
    if (database.GetDriverType() == DT_AccessFile)
        return database.RequiredFile().empty()
                   ? AbstrStorageManager::DoCheckExistence(storageHolder)
                   : IsFileOrDirAccessible(SharedStr(std::string_view(database.RequiredFile())));
    // A database file that is not there is not made by looking for it.
    if (!database.RequiredFile().empty() &&
        !IsFileOrDirAccessible(SharedStr(std::string_view(database.RequiredFile()))))
        return false;
    database.Open();
    return true;
}

FileDateTime ODBCStorageManager::GetLastChangeDateTime(const TreeItem*, const char*) const {
    // A file-based data source changes with its file, and with the log beside it in which SQLite keeps the
    // changes that it has not yet put into the file itself; for a server the time is unknown.
    std::string file;
    ResolvedSource(file);
    FileDateTime time = 0;
    if (!file.empty()) {
        GetFileOrDirChangeStamp(SharedStr(std::string_view(file)), time);
        WatchFile(SharedStr(std::string_view(file)), time);
        return WithFilesBeside(time, {SharedStr(std::string_view(file + "-wal"))});
    }
    SetCachedChangeTime(time);
    return time;
}

bool ODBCStorageManager::ReduceResources() {
    std::lock_guard lock(OdbcMutex());
    if (!m_Database)
        return false;
    m_Database->Close();
    return true;
}

} // namespace kel
