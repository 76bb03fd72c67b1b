#include "storage/dbf/DbfStorageManager.h"

#include "core/errors/ContextHandle.h"
#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "core/platform/FileSystem.h"
#include "core/platform/NativePath.h"
#include "core/text/CodePage.h"
#include "core/text/Format.h"
#include "formats/dbf/DbfImpl.h"
#include "storage/frame/ItemValues.h"
#include "storage/frame/StorageWriters.h"
#include "storage/frame/TableStorage.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/storage/StorageClass.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitTiles.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

namespace kel {

namespace {

[[maybe_unused]] const StorageClass* s_Registered = DbfStorageManager::GetStaticClass();

using DbfNumbers = type_list<UInt32, Int32, UInt16, Int16, UInt8, Int8, UInt64, Int64, Float64, Float32>;

bool IsNumeric(ValueClassID id) {
    return VisitValueType(DbfNumbers{}, id, [](auto) {});
}

/// dBase keeps numbers, texts and truth values; a column suits an attribute of the same kind.
bool SuitsColumn(ValueClassID column, ValueClassID item) {
    if (IsNumeric(column))
        return IsNumeric(item);
    return column == item;
}

/// One value of a number, a text or a truth value per row: what a dBase column holds.
bool HasColumnValues(const AbstrDataItem* item) {
    const ValueClassID id = item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
    return item->GetValueComposition() == VC_Single &&
           (id == ValueClassID::VT_String || id == ValueClassID::VT_Bool || IsNumeric(id));
}

/// Whether the item can be a column of the holder's table: the holder itself or one of its own sub-items.
bool IsColumnPlace(const TreeItem* holder, const TreeItem* item) {
    return item == holder || item->GetTreeParent() == holder;
}

const char* ColumnOf(const TreeItem* holder, const TreeItem* item) {
    return item == holder ? holder->GetName() : item->GetName();
}

/// dBase keeps column names of up to this many characters and compares them without regard to case.
constexpr int c_MaxColumnName = 10;

void OpenTable(const AbstrStorageManager* manager, DbfImpl& table) {
    if (!table.Open(manager->GetNameStr(), StorageWriters())) {
        const int error = errno;
        throwErrorF("DBF", "Cannot open %s for read (%d: %s)", manager->GetNameStr(), error, std::strerror(error));
    }
}

struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return CompareCaseInsensitive(a.data(), a.size(), b.data(), b.size()) < 0;
    }
};

/// The items that stand for columns: the holder when it is an attribute itself, then its data items over the table
/// domain that keep their storage; ordered by name without regard to case. A unit or container that holds the
/// table is no column, so its name may share the first ten characters with one.
std::set<std::string, NoCaseLess> ColumnItemNames(const TreeItem* holder, const AbstrUnit* domain) {
    std::set<std::string, NoCaseLess> names;
    if (holder->IsDataItem())
        names.insert(holder->GetName());
    for (const TreeItem* sub = holder->_GetFirstSubItem(); sub; sub = sub->GetNextItem())
        if (sub->IsDataItem() && !sub->GetTSF(TSF_StorageDisabled) &&
            static_cast<const AbstrDataItem*>(sub)->GetAbstrDomainUnit() == domain)
            names.insert(sub->GetName());
    return names;
}

/// The item that keeps its storage in the column of the table: a sub-item of the holder of the column's name, or
/// the holder itself, when it is an attribute stored in a table of its own (a table that it wrote before is read
/// back into it, and gets no second item for that column); null when there is none.
const TreeItem* ColumnItem(const TreeItem* holder, const DbfImpl& table, const std::string& column) {
    auto isColumnItem = [&](const TreeItem* item) {
        return item->IsDataItem() && !item->GetTSF(TSF_StorageDisabled) &&
               table.ColumnNameToIndex(item->GetName()) >= 0 &&
               DbfStorageManager::ColumnName(item->GetName()) == DbfStorageManager::ColumnName(column.c_str());
    };
    for (const TreeItem* sub = holder->_GetFirstSubItem(); sub; sub = sub->GetNextItem())
        if (isColumnItem(sub))
            return sub;
    return isColumnItem(holder) ? holder : nullptr;
}

/// Whether completing the tree adds an item for the column, one that the holder needs as a place of its own.
bool IsAddedColumn(const DbfColumn& column, const std::string& name) {
    return DbfImpl::ColumnType(column) != c_NoColumnType && ItemNameRefusal(name).empty();
}

} // namespace

void DbfStorageManager::CheckColumnNames(const TreeItem* storageHolder) const {
    const AbstrUnit* domain = GetCommonDomainUnit(storageHolder);
    if (!domain)
        return;
    // Two items whose names cut to the same column would write one column twice and read one value set for both.
    std::map<std::string, std::string> itemOfColumn;
    for (const std::string& name : ColumnItemNames(storageHolder, domain)) {
        auto [at, isNew] = itemOfColumn.emplace(ColumnName(name.c_str()), name);
        if (!isNew)
            throwItemErrorF("The item names '%s' and '%s' are ambiguous when translated to dbf column names:\n"
                            "dbf column names may consist of up to %d (case insensitive) characters",
                            at->second, name, c_MaxColumnName);
    }
}

std::string DbfStorageManager::ColumnName(const char* itemName) {
    std::string name(itemName, strnlen(itemName, c_MaxColumnName));
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c -= 32;
    return name;
}

void DbfStorageManager::DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const {
    if (mode == SM_None || curr != storageHolder || !DoesExist(storageHolder))
        return;
    const AbstrUnit* domain = GetCommonDomainUnit(storageHolder);
    if (!domain)
        storageHolder->throwItemError(
            NoTableDomainReason("Dbf storage expected an unabiguous domain", storageHolder, GetDisplayName()));
    CheckColumnNames(storageHolder);
    DbfImpl table;
    OpenTable(this, table);
    for (const DbfColumn& column : table.Columns()) {
        const std::string name(DbfImpl::PlainName(column));
        ValueClassID type = DbfImpl::ColumnType(column);
        if (const TreeItem* found = ColumnItem(storageHolder, table, name)) {
            auto* item = static_cast<const AbstrDataItem*>(found);
            if (item->GetAbstrDomainUnit() != domain)
                item->throwItemErrorF("DataItem %s has a domain that is incompatible with the table domain %s",
                                      item->GetName(), domain->GetFullNameAsSpelt());
            const ValueClass* itemType = item->GetAbstrValuesUnit()->GetValueType();
            if (type != c_NoColumnType && !SuitsColumn(type, itemType->GetValueClassID()))
                item->throwItemErrorF("Type of ValuesUnit is incompatible with the Dbf column compatible type %s",
                                      ValueClass::FindByValueClassID(type)->GetName());
            continue;
        }
        // A column of a kind that is not read gets no item: the other columns are read as ever, and the user hears
        // which one is left out.
        if (type == c_NoColumnType) {
            if (column.m_Type == DFT_Memo)
                reportF(SeverityTypeID::ST_Warning,
                        "%s: column '%s' is not read: it is a memo, whose texts are not read", GetNameStr(),
                        column.m_Name);
            else
                reportF(SeverityTypeID::ST_Warning, "%s: column '%s' is not read: its field type '%s' is not read",
                        GetNameStr(), column.m_Name, CharacterAt(char(column.m_Type)));
            continue;
        }
        // A column that no item may be named after is left out on its own: the other columns are read as ever.
        if (const std::string refusal = ItemNameRefusal(name); !refusal.empty()) {
            reportF(SeverityTypeID::ST_Warning, "%s: column '%s' is not read: %s", GetNameStr(), column.m_Name,
                    refusal);
            continue;
        }
        SharedStrContextHandle context(mySSPrintF("adding dataitem: %s", name));
        if (const TreeItem* other = storageHolder->GetSubTreeItemByID(TokenID(name.c_str())))
            other->throwItemErrorF("A valid column expected because of Dbf Column %s", name);
        const UnitClass* unitClass = UnitClass::Find(ValueClass::FindByValueClassID(type));
        const AbstrDataItem* made =
            CreateDataItem(const_cast<TreeItem*>(storageHolder), name.c_str(), domain, unitClass->CreateDefault());
        std::lock_guard<std::mutex> guard(m_MadeColumnsMutex);
        m_MadeColumns.insert(made);
    }
}

SharedStr DbfStorageManager::DisabledItemRefusal(const TreeItem* storageHolder, const TreeItem* item) const {
    if (GetSyncMode(storageHolder) == SM_None || item->GetTreeParent() != storageHolder || !DoesExist(storageHolder))
        return SharedStr();
    // A table that cannot be read fails the holder in this session as in the next: that is no refusal of the item.
    DbfImpl table;
    try {
        if (!table.Open(GetNameStr(), StorageWriters()))
            return SharedStr();
    } catch (const KelException&) {
        return SharedStr();
    }
    for (const DbfColumn& column : table.Columns()) {
        const std::string name(DbfImpl::PlainName(column));
        if (TokenID(name.c_str()) != item->GetID() || !IsAddedColumn(column, name) ||
            ColumnItem(storageHolder, table, name))
            continue;
        return mySSPrintF("%s holds a column %s, which the item, whose storage is turned off (DisableStorage), does "
                          "not keep: loaded again, the configuration would refuse it (\"A valid column expected "
                          "because of Dbf Column %s\"); turn its storage on again, or rename it",
                          GetDisplayName(), name, name);
    }
    return SharedStr();
}

bool DbfStorageManager::MadeColumn(const TreeItem* item) const {
    std::lock_guard<std::mutex> guard(m_MadeColumnsMutex);
    return m_MadeColumns.count(item) != 0;
}

FileDateTime DbfStorageManager::GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const {
    // A code page file that comes, goes or names another code page changes every text of an unchanged table.
    return WithFilesBeside(AbstrStorageManager::GetLastChangeDateTime(storageHolder, relativeName),
                           {DbfImpl::CodePageFileName(GetNameStr())});
}

const char* DbfStorageManager::GetCompanionRole(WeakStr file) const {
    // The writer of a code page file that is a link names the file that the link leads to.
    const SharedStr codePage = DbfImpl::CodePageFileName(GetNameStr());
    const SharedStr given = ToNativePathText(file);
    if (given == ToNativePathText(codePage))
        return "its code page file";
    bool dangling = false;
    const SharedStr target = FollowLinks(codePage, dangling);
    return !target.empty() && given == ToNativePathText(target) ? "its code page file" : nullptr;
}

bool DbfStorageManager::ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const {
    if (unit != GetCommonDomainUnit(storageHolder))
        return false;
    DbfImpl table;
    OpenTable(this, table);
    const_cast<AbstrUnit*>(unit)->SetCount(table.RecordCount());
    return true;
}

void DbfStorageManager::DoWriteTree(const TreeItem* storageHolder) {
    CheckColumnNames(storageHolder);
}

bool DbfStorageManager::ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) {
    TreeItemContextHandle itemContext(item, "DataItem");
    TreeItemContextHandle holderContext(storageHolder, "StorageParent");
    DbfImpl table;
    OpenTable(this, table);
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    // The reason names the table's domain, not the item's own: an attribute in a branch below the holder may read
    // a table whose domain comes from the holder's attributes, or that has none.
    if (const AbstrUnit* tableDomain = GetCommonDomainUnit(storageHolder); domain != tableDomain) {
        if (!tableDomain)
            item->throwItemError(
                NoTableDomainReason("Dbf storage expected an unabiguous domain", storageHolder, GetDisplayName()));
        item->throwItemErrorF("DataItem %s has a domain that is incompatible with the table domain %s", item->GetName(),
                              tableDomain->GetFullNameAsSpelt());
    }
    CheckColumnNames(storageHolder);
    domain->ValidateCount(table.RecordCount());
    if (!HasColumnValues(item))
        item->throwItemErrorF("DbfStorageManager::ReadDataItem not implemented for DataItem with ValuesUnitType: %s",
                              item->GetAbstrValuesUnit()->GetValueType()->GetName());
    const char* column = ColumnOf(storageHolder, item);
    // An attribute that the completion made for the column has the type its field had then; a fresh tree would make
    // it of the type the field has now.
    if (const int index = MadeColumn(item) ? table.ColumnNameToIndex(column) : -1; index >= 0) {
        const ValueClass* type = item->GetAbstrValuesUnit()->GetValueType();
        if (const ValueClassID now = table.ColumnType(std::uint32_t(index)); now != type->GetValueClassID()) {
            const ValueClass* nowType = now == c_NoColumnType ? nullptr : ValueClass::FindByValueClassID(now);
            item->throwItemErrorF("%s: column %s now holds %s values; its attribute was made for the %s values that "
                                  "it held when its table was first read, and keeps that type until the "
                                  "configuration is loaded again",
                                  GetName(), item->GetName(), nowType ? nowType->GetName() : "unreadable",
                                  type->GetName());
        }
    }
    const SizeT first = FirstIndexOfTile(domain, tile);
    const SizeT count = domain->GetTileCount(tile);
    const std::uint32_t n = std::uint32_t(first + count);
    bool found = false;
    ValueClassID id = item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
    if (id == ValueClassID::VT_String) {
        std::vector<SharedStr> texts;
        found = table.ReadStrings(texts, n, column);
        auto* array = debug_valcast<SharedStr>(item->GetDataObj());
        for (SizeT i = 0; found && i != count; ++i)
            array->SetIndexedValue(first + i, texts[first + i]);
    } else if (id == ValueClassID::VT_Bool) {
        std::vector<UInt8> truths;
        found = table.ReadBools(truths, n, column);
        if (found)
            item->GetDataObj()->SetValuesAsUInt8Array(0, count, truths.data() + first, tile);
    } else
        DispatchValueType<DbfNumbers>(item, "a dBase column", [&]<typename T>(type_tag<T>) {
            std::vector<T> values(n);
            found = table.ReadData(values.data(), n, column);
            if (found)
                std::copy_n(values.data() + first, count, TileData<T>(item, tile));
        });
    if (!found)
        item->throwItemErrorF("%s has no column %s", GetName(), column);
    return true;
}

std::optional<SharedStr> DbfStorageManager::GetWritePart(const TreeItem* storageHolder, const TreeItem* item) const {
    if (!item->IsDataItem() || !IsColumnPlace(storageHolder, item))
        return std::nullopt; // refused by the write itself
    return mySSPrintF("column %s", ColumnName(ColumnOf(storageHolder, item)));
}

void DbfStorageManager::CheckOtherColumnsKept(const TreeItem* storageHolder, const AbstrDataItem* item,
                                              const std::string& column, std::uint32_t n) const {
    // A table has one number of records: a column with fewer values cuts all the others to its count. That is
    // sound only for a column that is calculated anew over the same domain, and so is written again.
    DbfImpl table;
    if (!table.Open(GetNameStr(), StorageWriters()))
        return; // no table yet
    const std::uint32_t records = table.RecordCount();
    const std::vector<DbfColumn> columns = table.Columns();
    table.Close();
    if (n >= records)
        return;
    for (const DbfColumn& other : columns) {
        const std::string name = ColumnName(std::string(DbfImpl::PlainName(other)).c_str());
        if (name == column)
            continue;
        // A column whose own write failed keeps its old values: it is not written anew, and would be cut.
        const TreeItem* anew = nullptr;
        for (const TreeItem* sub = storageHolder->_GetFirstSubItem(); sub && !anew; sub = sub->GetNextItem())
            if (sub->IsDataItem() && ColumnName(sub->GetName()) == name && sub->HasCalculator() &&
                static_cast<const AbstrDataItem*>(sub)->GetAbstrDomainUnit() == item->GetAbstrDomainUnit())
                anew = sub;
        if (!anew)
            throwItemErrorF("Writing column %s of %s with %d values would cut the table of %d records, and with it "
                            "column %s, which is not calculated anew over the domain of %s; the table is left as it is",
                            column, GetDisplayName(), n, records, name, item->GetFullNameAsSpelt());
        if (anew->WasFailed())
            throwItemErrorF("Writing column %s of %s with %d values would cut the table of %d records, and with it "
                            "column %s, which keeps its old values as %s failed; the table is left as it is",
                            column, GetDisplayName(), n, records, name, anew->GetFullNameAsSpelt());
    }
}

bool DbfStorageManager::WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) {
    // An attribute further below, in a unit or container inside the holder, is no column of the table: a later run
    // would find the holder without a table domain, or give the column a second item, so it is refused here rather
    // than written once.
    if (!IsColumnPlace(storageHolder, item))
        throwItemErrorF("%s holds the columns of %s and of the attributes right below it only; %s is not stored in it",
                        GetName(), storageHolder->GetFullNameAsSpelt(), item->GetFullNameAsSpelt());
    CheckColumnNames(storageHolder);
    // A table has one number of records: an item over another domain, a parameter beside the columns say, would
    // cut the columns written before to its own count.
    if (const AbstrUnit* domain = GetCommonDomainUnit(storageHolder); domain && item->GetAbstrDomainUnit() != domain)
        item->throwItemErrorF("DataItem %s has a domain that is incompatible with the table domain %s", item->GetName(),
                              domain->GetFullNameAsSpelt());
    if (!HasColumnValues(item))
        throwItemErrorF("WriteDataItem not implemented for dbf data with ValuesUnitType: %s",
                        item->GetAbstrValuesUnit()->GetValueType()->GetName());
    std::string column = ColumnName(ColumnOf(storageHolder, item));
    const AbstrDataObject* data = item->GetRefObj();
    const std::uint32_t n = std::uint32_t(item->GetAbstrDomainUnit()->GetCount());
    const SharedStr holder(storageHolder->GetFullName().GetStr());
    if (!m_RecordsHolder.empty() && !(m_RecordsHolder == holder) && n != m_NrRecords)
        throwItemErrorF("%s holds the %d records of the columns of %s; %s has %d and cannot be stored in it too",
                        GetDisplayName(), m_NrRecords, m_RecordsHolder, item->GetFullNameAsSpelt(), n);
    CheckOtherColumnsKept(storageHolder, item, column, n);
    ValueClassID id = item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
    if (id == ValueClassID::VT_String) {
        std::vector<SharedStr> texts(n);
        const auto* array = debug_valcast<SharedStr>(data);
        for (std::uint32_t i = 0; i != n; ++i)
            texts[i] = array->GetIndexedValue(i);
        DbfImpl::WriteStrings(GetNameStr(), StorageWriters(), texts, column);
    } else if (id == ValueClassID::VT_Bool) {
        // Tile by tile, as the numbers below: a tiled item has no values in one piece. Elements that lie in no
        // tile are false, Bool having no undefined value.
        std::vector<UInt8> truths(n, 0);
        const AbstrUnit* domain = item->GetAbstrDomainUnit();
        for (tile_id t = 0, nt = domain->GetNrTiles(); t != nt; ++t)
            data->GetValuesAsUInt8Array(0, domain->GetTileCount(t), truths.data() + FirstIndexOfTile(domain, t), t);
        DbfImpl::WriteBools(GetNameStr(), StorageWriters(), truths, column);
    } else
        DispatchValueType<DbfNumbers>(item, "a dBase column", [&]<typename T>(type_tag<T>) {
            // Elements that lie in no tile of the domain (a range that reaches past the tiles it took over) hold no
            // value: their records get the undefined value, not a zero that reads back as data.
            std::vector<T> values(n, UNDEFINED_VALUE<T>());
            const AbstrUnit* domain = item->GetAbstrDomainUnit();
            for (tile_id t = 0, nt = domain->GetNrTiles(); t != nt; ++t)
                std::copy_n(static_cast<const T*>(data->data_begin(t)), domain->GetTileCount(t),
                            values.data() + FirstIndexOfTile(domain, t));
            DbfImpl::WriteData(GetNameStr(), StorageWriters(), values.data(), n, column);
        });
    m_RecordsHolder = holder;
    m_NrRecords = n;
    return true;
}

} // namespace kel
