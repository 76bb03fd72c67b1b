#include "tree/data/DataLocks.h"

#include "core/actors/UpdateMarker.h"
#include "core/errors/KelException.h"
#include "tree/cache/DataStoreManager.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"

namespace kel {

namespace {

/// Why an item fails whose write lock ends without a commit.
constexpr const char* c_UncommittedReason = "Generating operation failed to complete";

const AbstrDataItem* UltimateOf(const AbstrDataItem* item) {
    return static_cast<const AbstrDataItem*>(item->GetCurrUltimateItem());
}

} // namespace

// ---- read references

ItemReadRef::ItemReadRef(const AbstrDataItem* item) : m_Item(item) {
    if (!m_Item)
        return;
    m_Item->IncRef();
    try {
        m_Item->IncInterestCount();
    } catch (...) {
        m_Item->Release();
        throw;
    }
    if (m_Item->m_DataLockCount >= 0) {
        ++m_Item->m_DataLockCount;
        m_HoldsReadCount = true;
    }
}

ItemReadRef::~ItemReadRef() {
    if (!m_Item)
        return;
    // Give back only the count this reference took: a write lock taken meanwhile owns the negative count.
    if (m_HoldsReadCount && m_Item->m_DataLockCount > 0)
        --m_Item->m_DataLockCount;
    m_Item->DecInterestCount();
    m_Item->Release();
}

void ItemReadRef::swap(ItemReadRef& other) noexcept {
    std::swap(m_Item, other.m_Item);
    std::swap(m_HoldsReadCount, other.m_HoldsReadCount);
}

// ---- read locks

DataReadLock::DataReadLock(const AbstrDataItem* item, bool lockAllTiles) {
    if (!item)
        return;
    const AbstrDataItem* ultimate = UltimateOf(item);
    if (!ultimate->GetTSF(TSF_HasData))
        item->throwItemError("Cannot obtain a DataReadLock since it is not ready in memory or CalcCache");
    // Values that the cache closed are opened again by the first reader.
    if (ultimate->GetLockCount() == 0 && !ultimate->IsDataInMem())
        if (DataStoreManager* cache = DataStoreManager::Curr())
            cache->OpenData(ultimate);
    if (ultimate != item)
        m_Source = ItemReadRef(ultimate);
    m_Item = ItemReadRef(item);
    if (lockAllTiles)
        m_TileLock = TileLock(ultimate->GetDataObj(), c_AllTiles);
}

DataReadLock::~DataReadLock() {
    m_TileLock = TileLock();
}

void DataReadLock::swap(DataReadLock& other) noexcept {
    m_Source.swap(other.m_Source);
    m_Item.swap(other.m_Item);
    m_TileLock.swap(other.m_TileLock);
}

void DataReadLock::LockTile(tile_id t) {
    if (m_TileLock.GetObject() && m_TileLock.GetTile() == t)
        return;
    m_TileLock = TileLock(UltimateOf(m_Item.get())->GetDataObj(), t);
}

PreparedDataReadLock::PreparedDataReadLock(const AbstrDataItem* item, bool lockAllTiles) {
    if (item)
        item->PrepareDataUsage(DrlType(DRL_CertainUpdate | DRL_ThrowOnFail));
    m_Lock = DataReadLock(item, lockAllTiles);
}

// ---- write locks

DataWriteLock::DataWriteLock(AbstrDataItem* item, DwlType type, const DomainChangeInfo* info, bool lockAllTiles)
    : m_Item(item), m_Type(item ? type : DwlType::None) {
    if (!m_Item)
        return;
    m_Item->IncRef();
    bool prepared = false;
    try {
        std::int32_t count = m_Item->m_DataLockCount;
        if (count > 0)
            m_Item->throwItemErrorF("Cannot obtain a %s Lock because there %s %d %s Lock%s on this data", "Write",
                                    count == 1 ? "is" : "are", count, "Read", count == 1 ? "" : "s");
        if (count == 0) {
            Prepare(info);
            prepared = true;
        }
        if (lockAllTiles)
            m_TileLock = TileLock(m_Item->GetDataObj(), c_AllTiles);
    } catch (const KelException& error) {
        AbandonPrepared(prepared, error.GetAsText().c_str());
        throw;
    } catch (...) {
        AbandonPrepared(prepared, c_UncommittedReason);
        throw;
    }
    --m_Item->m_DataLockCount;
}

void DataWriteLock::AbandonPrepared(bool prepared, const char* reason) {
    AbstrDataItem* item = std::exchange(m_Item, nullptr);
    // Fresh values that were made ready for writing, but no lock came of them: the item fails as an uncommitted one
    // does. A refused write of primary data keeps the values the item has.
    const bool fresh = m_Type == DwlType::CalcResult || m_Type == DwlType::ReadFromStorage;
    if (prepared && fresh) {
        if (!item->WasFailed())
            item->Fail(reason, PS_PrimaryData);
        if (item->m_DataLockCount == 0 && !item->GetTSF(TSF_HasConfigData))
            item->ClearData();
    }
    item->Release();
}

void DataWriteLock::Prepare(const DomainChangeInfo* info) {
    bool primary = m_Type == DwlType::NewPrimaryData || m_Type == DwlType::UpdatePrimaryData;
    if (primary)
        m_Item->AssertDataChangeRights("Primary Data");
    if (m_Item->GetCurrRefItem())
        m_Item->throwItemError(
            "Cannot obtain a DataWriteLock for item because its values are defined by a calculation rule");
    m_Item->GetDataObj()->PrepareForWrite(m_Item, m_Type == DwlType::UpdatePrimaryData, info);
    m_Item->SetDataInMem();
}

DataWriteLock::DataWriteLock(const DataWriteLock& other)
    : m_Item(other.m_Item), m_TileLock(other.m_TileLock), m_Type(other.m_Type) {
    if (!m_Item)
        return;
    m_Item->IncRef();
    --m_Item->m_DataLockCount;
}

DataWriteLock::~DataWriteLock() {
    if (!m_Item)
        return;
    if (!m_Item->WasFailed())
        m_Item->Fail(c_UncommittedReason, PS_PrimaryData);
    DropData();
}

AbstrDataObject* DataWriteLock::operator->() const {
    return m_Item->GetDataObj();
}

void DataWriteLock::swap(DataWriteLock& other) noexcept {
    std::swap(m_Item, other.m_Item);
    m_TileLock.swap(other.m_TileLock);
    std::swap(m_Type, other.m_Type);
}

void DataWriteLock::LockTile(tile_id t) {
    if (m_TileLock.GetObject() && m_TileLock.GetTile() == t)
        return;
    m_TileLock = TileLock(m_Item->GetDataObj(), t);
}

AbstrDataItem* DataWriteLock::Release() {
    m_TileLock = TileLock();
    AbstrDataItem* item = std::exchange(m_Item, nullptr);
    ++item->m_DataLockCount;
    return item;
}

void DataWriteLock::Commit() {
    if (!m_Item)
        return;
    DwlType type = m_Type;
    AbstrDataItem* item = Release();
    if (item->m_DataLockCount == 0 && type != DwlType::ReadFromStorage) {
        item->MarkDataWritten();
        if (type == DwlType::NewPrimaryData || type == DwlType::UpdatePrimaryData)
            item->SetConfigData();
    }
    item->Release();
}

void DataWriteLock::Cancel() {
    if (m_Item)
        Release()->Release();
}

void DataWriteLock::DropData() {
    if (!m_Item)
        return;
    AbstrDataItem* item = Release();
    if (item->m_DataLockCount == 0 && !item->GetTSF(TSF_HasConfigData))
        item->ClearData();
    item->Release();
}

// ---- containers

bool DataReadLockContainer::Add(const AbstrDataItem* item, DrlType type, bool lockAllTiles) {
    if (!item)
        return true;
    if (!item->PrepareDataUsage(type))
        return false;
    DataReadLock lock(item, lockAllTiles);
    if (lock.IsLocked())
        m_Locks.push_back(std::move(lock));
    return true;
}

void DataWriteLockContainer::Add(AbstrDataItem* item, DwlType type) {
    m_Locks.emplace_back(item, type, nullptr, true);
}

void DataWriteLockContainer::Commit() {
    for (DataWriteLock& lock : m_Locks)
        lock.Commit();
}

} // namespace kel
