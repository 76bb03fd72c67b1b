#include "storage/odbc/ODBCStorageManager.h"

#include "core/objects/ValueClass.h"
#include "core/platform/FileSystem.h"
#include "core/platform/PathNames.h"
#include "core/values/Convert.h"
#include "formats/odbc/OdbcImp.h"
#include "storage/frame/ItemValues.h"
#include "storage/frame/TableStorage.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/storage/StorageClass.h"
#include "tree/units/UnitClass.h"

#include <cstring>

namespace kel {

namespace {

[[maybe_unused]] const StorageClass* s_Registered = ODBCStorageManager::GetStaticClass();

using OdbcNumbers = type_list<UInt32, Int32, UInt16, Int16, UInt8, Int8, UInt64, Int64, Float64, Float32>;

const ValueClass* ValueClassOf(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Integer: return ValueClass::FindByValueClassID(ValueClassID::VT_Int32);
    case ColumnKind::BigInteger: return ValueClass::FindByValueClassID(ValueClassID::VT_Int64);
    case ColumnKind::Real: return ValueClass::FindByValueClassID(ValueClassID::VT_Float64);
    case ColumnKind::Text: return ValueClass::FindByValueClassID(ValueClassID::VT_String);
    case ColumnKind::Bool: return ValueClass::FindByValueClassID(ValueClassID::VT_Bool);
    default: return nullptr;
    }
}

/// The statement of a table unit: its SqlString, else all of the table of its name.
std::string TableSql(const TDatabase& database, const TreeItem* table) {
    SharedStr sql = TreeItemPropertyValue(table, sqlStringPropDefPtr);
    if (!sql.empty())
        return std::string(sql.view());
    return "SELECT * FROM " + database.Quote(table->GetName());
}

bool HasOwnSql(const TreeItem* table) {
    return !TreeItemPropertyValue(table, sqlStringPropDefPtr).empty();
}

const TreeItem* TableOf(const TreeItem* holder, const TreeItem* item) {
    const TreeItem* parent = item->GetTreeParent();
    return item != holder && parent && parent->IsUnit() ? parent : holder;
}

} // namespace

const StorageClass* ODBCStorageManager::GetStaticClass() {
    static StorageClass s_Class(&Create, TokenID("odbc"));
    return &s_Class;
}
const Class* ODBCStorageManager::GetDynamicClass() const {
    return GetStaticClass();
}
PersistentObject* ODBCStorageManager::Create() {
    return new ODBCStorageManager;
}

std::string ODBCStorageManager::ConnectionText(const char* storageName) {
    if (const char* bang = std::strchr(storageName, '!'))
        return bang + 1;
    if (std::strchr(storageName, '='))
        return storageName; // a connection string, its "!" taken off by the storage name
    const char* extension = getFileNameExtension(storageName);
    if (extension && strcasecmp(extension, "mdb") == 0)
        return "Driver={Microsoft Access Driver (*.mdb)};DBQ=" + ConnectionValue(storageName);
    return std::string("DSN=") + ConnectionValue(storageName);
}

std::string ODBCStorageManager::GetDatabaseFilename(const char* storageName) {
    std::string text = ConnectionText(storageName);
    for (const char* key : {"DBQ=", "Database="}) {
        std::size_t at = 0;
        while ((at = text.find(';', at)) != std::string::npos || at == 0) {
            std::size_t begin = text[at] == ';' ? at + 1 : 0;
            if (strncasecmp(text.c_str() + begin, key, std::strlen(key)) == 0) {
                begin += std::strlen(key);
                std::size_t end = text.find(';', begin);
                return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
            }
            if (text[at] != ';')
                at = text.find(';');
            if (at == std::string::npos)
                break;
            ++at;
        }
    }
    return std::string();
}

std::unique_ptr<TDatabase> ODBCStorageManager::Connect(const TreeItem* storageHolder) const {
    SharedStr user = TreeItemPropertyValue(storageHolder, userNamePropDefPtr);
    SharedStr password = TreeItemPropertyValue(storageHolder, passwordPropDefPtr);
    return std::make_unique<TDatabase>(ConnectionText(GetName()), user.view(), password.view());
}

bool ODBCStorageManager::DoCheckExistence(const TreeItem*) const {
    std::string file = GetDatabaseFilename(GetName());
    return file.empty() || IsFileOrDirAccessible(SharedStr(file.c_str()));
}

FileDateTime ODBCStorageManager::GetLastChangeDateTime(const TreeItem*, const char*) const {
    std::string file = GetDatabaseFilename(GetName());
    FileDateTime time = 0;
    if (!file.empty())
        GetFileOrDirDateTime(SharedStr(file.c_str()), time);
    SetCachedChangeTime(time);
    return time;
}

void ODBCStorageManager::DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const {
    if (mode == SM_None || curr != storageHolder)
        return;
    std::unique_ptr<TDatabase> database = Connect(storageHolder);
    auto* holder = const_cast<TreeItem*>(storageHolder);
    if (mode == SM_AllTables) {
        const UnitClass* tableClass = UnitClass::Find(ValueClass::FindByValueClassID(ValueClassID::VT_UInt32));
        for (const TTable& table : database->ListTables()) {
            TreeItem* unit = holder->GetSubTreeItemByID(TokenID(table.m_Name.c_str()));
            if (!unit)
                unit = tableClass->CreateUnit(holder, TokenID(table.m_Name.c_str()));
            if (unit->IsUnit())
                tableTypeNamePropDefPtr->SetValue(unit, TokenID(table.m_Type.c_str()));
        }
    }
    for (TreeItem* table = holder->_GetFirstSubItem(); table; table = table->GetNextItem()) {
        if (!table->IsUnit())
            continue;
        TRecordSet records(*database, TableSql(*database, table));
        for (const TColumn& column : records.Columns())
            ProvideColumnItem(ValueClassOf(column.m_Kind), table, column.m_Name.c_str(),
                              static_cast<const AbstrUnit*>(table));
    }
}

bool ODBCStorageManager::ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const {
    if (unit == storageHolder)
        return false;
    std::unique_ptr<TDatabase> database = Connect(storageHolder);
    std::uint64_t count;
    if (HasOwnSql(unit)) {
        TRecordSet records(*database, TableSql(*database, unit));
        count = records.CountRows();
    } else {
        TRecordSet records(*database, "SELECT COUNT(*) FROM " + database->Quote(unit->GetName()));
        std::vector<double> reals;
        std::vector<std::int64_t> integers;
        std::vector<bool> defined;
        records.FetchNumbers(0, 1, reals, integers, defined, true);
        count = std::uint64_t(integers[0]);
    }
    if (count > 0xFFFFFFFE)
        throwItemError("a table of more than 4 billion rows cannot be read");
    const_cast<AbstrUnit*>(unit)->SetCount(SizeT(count));
    return true;
}

bool ODBCStorageManager::ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) {
    const TreeItem* table = TableOf(storageHolder, item);
    std::unique_ptr<TDatabase> database = Connect(storageHolder);
    std::string sql = HasOwnSql(table)
                          ? TableSql(*database, table)
                          : "SELECT " + database->Quote(item->GetName()) + " FROM " + database->Quote(table->GetName());
    TRecordSet records(*database, sql);
    int column = records.ColumnIndex(item->GetName());
    if (column < 0)
        item->throwItemErrorF("Database : %s: the result has no column %s", database->GetMaskedName(), item->GetName());
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    const SizeT first = domain->GetTileFirstIndex(tile), count = domain->GetTileCount(tile);
    const std::uint32_t n = std::uint32_t(first + count);
    std::vector<bool> defined;
    ValueClassID id = item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
    if (id == ValueClassID::VT_String) {
        std::vector<std::string> texts;
        records.FetchTexts(column, n, texts, defined);
        sequence_array<char>& out = debug_valcast<SharedStr>(item->GetDataObj())->GetDataWrite(tile);
        for (SizeT i = 0; i != count; ++i) {
            SA_Reference<char> text = out[i];
            if (defined[first + i])
                text.assign(texts[first + i].data(), texts[first + i].data() + texts[first + i].size());
            else
                text.assign(Undefined());
        }
        return true;
    }
    DispatchValueType<OdbcNumbers>(item, "a column", [&]<typename T>(type_tag<T>) {
        const ColumnKind kind = records.Columns()[column].m_Kind;
        const bool asInteger = kind == ColumnKind::Integer || kind == ColumnKind::BigInteger;
        std::vector<double> reals;
        std::vector<std::int64_t> integers;
        records.FetchNumbers(column, n, reals, integers, defined, asInteger);
        T* out = TileData<T>(item, tile);
        for (SizeT i = 0; i != count; ++i) {
            SizeT k = first + i;
            out[i] = !defined[k] ? UNDEFINED_VALUE<T>()
                                 : (asInteger ? convert<T>(Int64(integers[k])) : convert<T>(reals[k]));
        }
    });
    return true;
}

} // namespace kel
