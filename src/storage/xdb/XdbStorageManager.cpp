/*
 * Presents a table of fixed-width text records as data items, one per column, while XdbImp does
 * the file work. Reads and the count of rows go through Open, which gives a subclass the chance to
 * lay out the columns before the file is opened. DoUpdateTree matches the columns with the
 * holder's sub-items or creates them, ReadUnitRange sizes a unit by the rows, and ReadDataItem
 * insists on that same size before it fills a tile. No table stays open between calls: each makes
 * an XdbImp of its own. DoWriteTree goes the other way and appends a column for each data item.
 */
#include "storage/xdb/XdbStorageManager.h"

#include "core/objects/ValueClass.h"
#include "core/platform/FileSystem.h"
#include "formats/xdb/XdbImp.h"
#include "storage/frame/ItemValues.h"
#include "storage/frame/StorageWriters.h"
#include "storage/frame/TableStorage.h"
#include "tree/data/CheckedDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/storage/StorageClass.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitTiles.h"

namespace kel {

namespace {

[[maybe_unused]] const StorageClass* s_Registered = XdbStorageManager::GetStaticClass();
[[maybe_unused]] const StorageClass* s_RegisteredXyz = XyzStorageManager::GetStaticClass();

using XdbTypes = type_list<UInt32, Int32, Float32, Float64>;

/// The same type, or integers of one size: a Float32 attribute does not read a Float64 column.
bool SuitsColumn(ValueClassID column, const ValueClass* item) {
    const ValueClass* type = ValueClass::FindByValueClassID(column);
    if (!type)
        return false;
    // An Int32 column suits a UInt32 item, as both are integral and take 4 bytes.
    return type == item || (type->IsIntegral() && item->IsIntegral() && type->GetSize() == item->GetSize());
}

/// The characters a written column takes per value: room for the longest text that a value of its type gives.
std::uint32_t ColumnWidth(ValueClassID type) {
    // The longest Int32 text, -2147483648, has 11 characters, so a width of 12 leaves one to
    // spare.
    constexpr std::uint32_t int32Width = 12, float32Width = 16, float64Width = 25;
    switch (type) {
    case ValueClassID::VT_UInt32:
    case ValueClassID::VT_Int32: return int32Width;
    case ValueClassID::VT_Float32: return float32Width;
    case ValueClassID::VT_Float64: return float64Width;
    // Width 0 marks a type that has no column form; DoWriteTree turns it into an error.
    default: return 0;
    }
}

} // namespace

void XyzStorageManager::PresetLayout(XdbImp& table) const {
    table.m_NrRows = -1;
    table.m_NrHeaderLines = 0;
    // Z starts at 12 + 12 = 24 and ends at 24 + 8 = 32, the record width. The line feed is counted
    // apart in m_EolLength, so a record takes 33 bytes in the file.
    table.m_RecordWidth = 32;
    table.m_EolLength = 1;
    table.m_Columns = {{"X", 0, 12, ValueClassID::VT_Float32},
                       {"Y", 12, 12, ValueClassID::VT_Float32},
                       {"Z", 24, 8, ValueClassID::VT_Float32}};
}

bool XdbStorageManager::Open(XdbImp& table) const {
    // This must come before the opening: a table without a header has no other source for its
    // columns.
    PresetLayout(table);
    return table.OpenForRead(GetNameStr(), StorageWriters(), m_DataExtension, m_HasHeader);
}

FileDateTime XdbStorageManager::GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const {
    const FileDateTime header = AbstrStorageManager::GetLastChangeDateTime(storageHolder, relativeName);
    if (!m_HasHeader || header == 0)
        return header;
    const SharedStr data = XdbImp::DataFileName(GetNameStr(), m_DataExtension);
    // Without a separate data file the header's time already covers the whole table.
    if (data.empty() || data == SharedStr(GetNameStr()))
        return header;
    // A missing data file counts too: the time of the table then differs from the one it had with its records.
    return WithFilesBeside(header, {data});
}

bool XdbStorageManager::ReadUnitRange(const TreeItem*, const AbstrUnit* unit) const {
    XdbImp table;
    if (!Open(table))
        return false;
    // The unit arrives const, yet setting its count is the very result of this call.
    const_cast<AbstrUnit*>(unit)->SetCount(SizeT(table.NrOfRows()));
    return true;
}

bool XdbStorageManager::ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) {
    XdbImp table;
    if (!Open(table))
        throwCheckFailed("XdbStorageManager", 0, "Cannot open Xdb for reading");
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    // Records belong to domain elements by position, so a table of another length cannot be
    // matched and is refused.
    if (SizeT(table.NrOfRows()) != domain->GetCount())
        throwCheckFailed("XdbStorageManager", 0, "nr_cells == ado->GetNrFeaturesNow()");
    // The holder may itself be the attribute, and then its own name selects the column; other
    // items are found by their path below the holder.
    int column = table.ColIndex(item == storageHolder ? item->GetName() : item->GetRelativeName(storageHolder));
    if (column < 0)
        return false;
    const ValueClass* type = item->GetAbstrValuesUnit()->GetValueType();
    if (!SuitsColumn(table.m_Columns[column].m_Type, type))
        throwItemErrorF("Column %s is configured with a unit type that is incompatible with the xdb type %d",
                        table.m_Columns[column].m_Name, int(table.m_Columns[column].m_Type));
    const SizeT first = FirstIndexOfTile(domain, tile), count = domain->GetTileCount(tile);
    DispatchValueType<XdbTypes>(item, "an xdb column", [&]<typename T>(type_tag<T>) {
        // ReadColumn is given no starting row, so the buffer also takes the rows before the tile.
        // For a tile with first 100 and count 50, 150 values are read and those at 100 to 149 are
        // copied.
        std::vector<T> values(first + count);
        table.ReadColumn(values.data(), std::uint32_t(first + count), column);
        std::copy_n(values.data() + first, count, TileData<T>(item, tile));
    });
    return true;
}

bool XdbStorageManager::WriteDataItem(const TreeItem*, const AbstrDataItem*) {
    XdbImp::WriteColumn();
}

void XdbStorageManager::DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const {
    // The work is done once, for the holder; calls for the items below it change nothing.
    if (mode == SM_None || curr != storageHolder)
        return;
    XdbImp table;
    PresetLayout(table);
    // A header that cannot be read leaves the tree as it is. A table without a header gets its
    // items from the preset layout alone, even before its file exists.
    if (m_HasHeader && !table.OpenForRead(GetNameStr(), StorageWriters(), m_DataExtension, true))
        return;
    const AbstrUnit* domain = GetCommonDomainUnit(storageHolder);
    if (!domain) {
        storageHolder->Fail(
            NoTableDomainReason("XDB storage expected an unabiguous domain", storageHolder, GetDisplayName()),
            PS_MetaInfo);
        storageHolder->ThrowFail();
    }
    for (const XdbColumnInfo& column : table.m_Columns) {
        if (const TreeItem* sub = storageHolder->GetSubTreeItemByID(TokenID(column.m_Name.c_str()))) {
            const AbstrDataItem* item = CheckedDataItem(sub);
            // Units are compared by identity: another unit with the same count is refused too.
            if (item->GetAbstrDomainUnit() != domain)
                throwItemErrorF("Column %s is configured with an inconsistent domain unit", column.m_Name);
            if (!SuitsColumn(column.m_Type, item->GetAbstrValuesUnit()->GetValueType()))
                throwItemErrorF("Column %s is configured with a unit type that is incompatible with the xdb type %d",
                                column.m_Name, int(column.m_Type));
            // A column that a table named before left behind for someone who held it is this table's column now.
            sub->KeepAsStorageColumn();
            continue;
        }
        const ValueClass* type = ValueClass::FindByValueClassID(column.m_Type);
        const UnitClass* unitClass = type ? UnitClass::Find(type) : nullptr;
        // A column whose type has no unit class is passed over without an error.
        if (unitClass)
            CreateDataItem(const_cast<TreeItem*>(storageHolder), column.m_Name.c_str(), domain,
                           unitClass->CreateDefault());
    }
}

void XdbStorageManager::DoWriteTree(const TreeItem* storageHolder) {
    // Without a header there is no place to describe columns, so nothing is written.
    if (!m_HasHeader)
        return;
    auto append = [&](const TreeItem* sub) {
        if (!sub->IsDataItem())
            return;
        auto* item = static_cast<const AbstrDataItem*>(sub);
        const ValueClass* type = item->GetAbstrValuesUnit()->GetValueType();
        std::uint32_t width = ColumnWidth(type->GetValueClassID());
        if (!width)
            throwItemErrorF("xdb: unsupported value-type %s", type->GetName());
        XdbImp::AppendColumn(GetNameStr(), StorageWriters(), m_DataExtension, item->GetName(), width,
                             type->GetValueClassID(), std::uint32_t(item->GetAbstrDomainUnit()->GetCount()), true);
    };
    // The holder goes first, as it may be an attribute itself. After it come its direct sub-items
    // in tree order, which is the order in which the columns are appended; deeper items are not
    // visited.
    append(storageHolder);
    for (const TreeItem* sub = storageHolder->_GetFirstSubItem(); sub; sub = sub->GetNextItem())
        append(sub);
}

} // namespace kel
