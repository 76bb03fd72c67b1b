#include "tree/data/DataLocks.h"

#include "core/actors/InterestPtr.h"
#include "core/actors/UpdateMarker.h"
#include "core/errors/KelException.h"
#include "core/streams/BinaryStream.h"
#include "core/streams/MemoryBuffers.h"
#include "core/text/Format.h"
#include "tree/cache/DataStoreManager.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/calculation/CompoundDC.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/units/AbstrUnit.h"

#include <algorithm>

namespace kel {

namespace {

/// Why an item fails whose write lock ends without a commit.
constexpr const char* c_UncommittedReason = "Generating operation failed to complete";

const AbstrDataItem* UltimateOf(const AbstrDataItem* item) {
    return static_cast<const AbstrDataItem*>(item->GetCurrUltimateItem());
}

/// Whether the item's rule is a data block, which a write lock sets aside.
bool HasDataBlock(const AbstrDataItem* item) {
    const AbstrCalculator* calculator = item->GetCurrCalculator();
    return calculator && calculator->IsDataBlockTask();
}

} // namespace

// ---- read references

void ItemReadRef::Hold() {
    if (m_OwnsReference)
        TakeReferenceAndInterest(m_Item);
    else
        m_Item->IncInterestCount();
    if (m_Item->m_DataLockCount >= 0) {
        ++m_Item->m_DataLockCount;
        m_HoldsReadCount = true;
    }
}

void ItemReadRef::Drop() noexcept {
    // Give back only the count this reference took: a write lock taken meanwhile owns the negative count.
    if (m_HoldsReadCount && m_Item->m_DataLockCount > 0)
        --m_Item->m_DataLockCount;
    if (m_OwnsReference)
        m_Item->DecInterestCountAndRelease();
    else
        m_Item->DecInterestCount();
}

void ItemReadRef::swap(ItemReadRef& other) noexcept {
    std::swap(m_Item, other.m_Item);
    std::swap(m_HoldsReadCount, other.m_HoldsReadCount);
    std::swap(m_OwnsReference, other.m_OwnsReference);
}

// ---- read locks

namespace {

/// What the name of a template call was taken for, on a line of its own; empty for any other rule.
SharedStr TemplateNameNote(const AbstrCalculator* calculator) {
    const auto* call = dynamic_cast<const TemplDC*>(calculator->GetDataController());
    const SharedStr note = call ? call->NameNote() : SharedStr();
    return note.empty() ? note : mySSPrintF("\n%s", note);
}

/// The ultimate item of an item to be read, its values made available: opened again when the cache closed them.
const AbstrDataItem* ReadableUltimateOf(const AbstrDataItem* item, bool mayCalculateAgain = true) {
    if (!item)
        return nullptr;
    const AbstrDataItem* ultimate = UltimateOf(item);
    // Only an item with a calculator is filled in place: the many results without one are not asked.
    if (const AbstrCalculator* calculator = ultimate->GetCurrCalculator(); calculator && ultimate->IsFilledInPlace())
        ultimate->throwItemErrorF("Its calculation rule makes a template instance in this data item (or fills it in "
                                  "place by another call): that gives it sub-items, but no values of its own to read; "
                                  "read one of its sub-items, or give the rule to a container%s",
                                  TemplateNameNote(calculator));
    if (!ultimate->GetTSF(TSF_HasData))
        item->throwItemError("Cannot obtain a DataReadLock since it is not ready in memory or CalcCache");
    // Values of the configuration are read as many as their domain counts now, whoever reads them first.
    if (ultimate->GetTSF(TSF_HasConfigData))
        ultimate->FitConfigDataToDomain();
    if (ultimate->GetLockCount() == 0 && !ultimate->IsDataInMem())
        if (DataStoreManager* cache = DataStoreManager::Curr())
            if (!cache->OpenData(ultimate)) {
                // A result whose files in the cache proved damaged went: it is calculated again now, once.
                if (!mayCalculateAgain)
                    item->throwItemError("Its values, calculated again, cannot be opened in the calculation cache");
                item->PrepareDataUsage(DrlType(DRL_CertainUpdate | DRL_ThrowOnFail));
                return ReadableUltimateOf(item, false);
            }
    return ultimate;
}

/// The item that a read lock holds besides the item itself: its ultimate item when that is another one.
const AbstrDataItem* SourceToHold(const AbstrDataItem* item) {
    const AbstrDataItem* ultimate = ReadableUltimateOf(item);
    return ultimate != item ? ultimate : nullptr;
}

} // namespace

// The members are made in their order, the source before the item, and go in the reverse: the tile lock first. The
// tile lock is on the item that the source and the item name, found once on the way.
DataReadLock::DataReadLock(const AbstrDataItem* item, bool lockAllTiles, ReadHold hold)
    : m_Source(SourceToHold(item)), m_Item(item, hold),
      m_TileLock(lockAllTiles && item ? GetUltimateItem()->GetDataObj() : nullptr, c_AllTiles) {}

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
    // Data are prepared for an item of interest: the lock holds the item from its preparation on, also for a caller
    // that holds no interest of its own, until the read lock holds it.
    InterestPtr<const AbstrDataItem> hold(item);
    if (item)
        item->PrepareDataUsage(DrlType(DRL_CertainUpdate | DRL_ThrowOnFail));
    m_Lock = DataReadLock(item, lockAllTiles);
}

// ---- write locks

/// A data block set aside while its item is written: its calculator and the item that its result gave.
struct DataWriteLock::AsideBlock {
    SharedPtr<AbstrCalculator> calculator;
    SharedPtr<const TreeItem> result;
};

void DataWriteLock::AsideBlockDeleter::operator()(AsideBlock* block) const noexcept {
    std::default_delete<AsideBlock>()(block);
}

void RefuseWriteWhileRead(const AbstrDataItem* item) {
    const std::int32_t count = item->GetLockCount();
    if (count > 0)
        item->throwItemErrorF("Cannot obtain a %s Lock because there %s %d %s Lock%s on this data", "Write",
                              count == 1 ? "is" : "are", count, "Read", count == 1 ? "" : "s");
}

DataWriteLock::DataWriteLock() = default;

DataWriteLock::DataWriteLock(AbstrDataItem* item, DwlType type, const DomainChangeInfo* info, bool lockAllTiles,
                             const DomainShape* known)
    : m_Item(item), m_Type(item ? type : DwlType::None) {
    if (!m_Item)
        return;
    m_Item->IncRef();
    bool prepared = false;
    const bool hadData = m_Item->IsDataInMem() || m_Item->GetTSF(TSF_DsAllocated);
    try {
        RefuseWriteWhileRead(m_Item);
        if (m_Item->m_DataLockCount == 0) {
            Prepare(info, known);
            prepared = true;
        }
        if (lockAllTiles)
            m_TileLock = TileLock(m_Item->GetDataObj(), c_AllTiles);
    } catch (const KelException& error) {
        AbandonPrepared(prepared, hadData, error.GetAsText().c_str());
        throw;
    } catch (...) {
        AbandonPrepared(prepared, hadData, c_UncommittedReason);
        throw;
    }
    --m_Item->m_DataLockCount;
}

void DataWriteLock::AbandonPrepared(bool prepared, bool hadData, const char* reason) {
    AbstrDataItem* item = std::exchange(m_Item, nullptr);
    RestoreDataBlock(item);
    // Fresh values that were made ready for writing, but no lock came of them: the item fails as an uncommitted one
    // does. A refused write of primary data keeps the values the item has, in memory or in the calculation cache, and
    // has none when it had none before: the values made ready for it were never written, and must not be read as if
    // they were.
    const bool fresh = m_Type == DwlType::CalcResult || m_Type == DwlType::ReadFromStorage;
    if (prepared && (fresh || !hadData)) {
        if (fresh && !item->WasFailed())
            item->Fail(reason, PS_PrimaryData);
        if (item->m_DataLockCount == 0 && !item->GetTSF(TSF_HasConfigData)) {
            DataStoreManager* cache = DataStoreManager::Curr();
            // A file made in the calculation cache for the unwritten values goes with them. The tiles then let go
            // of their storage too: a dropped file is no storage whose values a later write could keep, and
            // opening it again would meet the views that a new file of the same name holds.
            if (!fresh && cache && item->GetTSF(TSF_DsAllocated))
                cache->DropData(item);
            item->ClearData();
        }
    }
    item->Release();
}

void DataWriteLock::Prepare(const DomainChangeInfo* info, const DomainShape* known) {
    bool primary = m_Type == DwlType::NewPrimaryData || m_Type == DwlType::UpdatePrimaryData;
    if (primary)
        m_Item->AssertDataChangeRights("Primary Data");
    const bool keep = m_Type == DwlType::UpdatePrimaryData;
    // An update of an item that has no values keeps none: the elements that it does not write are undefined, as
    // those that a short data block leaves, rather than zeros that read as if they had been written.
    const bool nothingToKeep = keep && !m_Item->IsDataInMem() && !m_Item->GetTSF(TSF_DsAllocated) &&
                               !HasDataBlock(m_Item) && !m_Item->IsDataReadable();
    // Most items written have no calculator at all, let alone a data block: the look for one costs no call.
    if (HasDataBlock(m_Item))
        SetAsideDataBlock();
    if (m_Item->GetCurrRefItem())
        m_Item->throwItemError(
            "Cannot obtain a DataWriteLock for item because its values are defined by a calculation rule");
    // Values to keep that are not in memory come from the calculation cache or the item's storage first.
    if (keep && !m_Item->IsDataInMem()) {
        if (m_Item->GetTSF(TSF_DsAllocated)) {
            if (DataStoreManager* cache = DataStoreManager::Curr())
                if (!cache->OpenData(m_Item))
                    m_Item->throwItemError("Its values in the calculation cache were damaged: they are made again");
        } else if (m_Item->IsDataReadable()) {
            m_Item->ReadItem(true);
            if (m_Item->WasFailed())
                m_Item->ThrowFail();
        }
    }
    m_Item->GetDataObj()->PrepareForWrite(m_Item, keep, info, known);
    if (nothingToKeep)
        m_Item->GetDataObj()->FillWithUndefined();
    m_Item->SetDataInMem();
}

void DataWriteLock::SetAsideDataBlock() {
    AbstrCalculator* calculator = m_Item->GetCurrCalculator();
    std::unique_ptr<AsideBlock, AsideBlockDeleter> aside(std::make_unique<AsideBlock>().release());
    aside->calculator = calculator;
    aside->result = m_Item->GetCurrRefItem();
    // An update keeps the values the block gives: they are made now, while the block is still the item's rule.
    InterestPtr<const TreeItem> values;
    if (m_Type == DwlType::UpdatePrimaryData) {
        InterestPtr<const AbstrCalculator> hold(calculator);
        values = calculator->CreateResultingTreeItem(true, true);
        if (!values)
            m_Item->ThrowFail(calculator);
        if (!values->IsDataItem())
            m_Item->throwItemError("the data block gave no data item");
    }
    m_Item->SetCalculator(nullptr);
    m_Aside = std::move(aside);
    // An item of interest holds one in its calculator and its referred item; they are no longer its own.
    if (m_Item->HoldsStartedInterest()) {
        m_Aside->calculator->DecInterestCount();
        if (m_Aside->result)
            m_Aside->result->DecInterestCount();
    }
    if (values)
        CopyItemData(m_Item, static_cast<const AbstrDataItem*>(values.get()));
}

void DataWriteLock::RestoreDataBlock(AbstrDataItem* item) noexcept {
    if (!m_Aside)
        return;
    std::unique_ptr<AsideBlock, AsideBlockDeleter> aside = std::move(m_Aside);
    try {
        item->SetCalculator(aside->calculator.get());
        item->SetReferredItem(aside->result.get());
        if (item->HoldsStartedInterest()) {
            aside->calculator->IncInterestCount();
            if (aside->result)
                aside->result->IncInterestCount();
        }
    } catch (const KelException& error) {
        if (!item->WasFailed())
            item->Fail(error.GetAsText(), PS_MetaInfo);
    }
}

DataWriteLock::DataWriteLock(const DataWriteLock& other)
    : m_Item(other.m_Item), m_TileLock(other.m_TileLock), m_Type(other.m_Type) {
    if (!m_Item)
        return;
    m_Item->IncRef();
    --m_Item->m_DataLockCount;
}

void DataWriteLock::EndUncommitted() noexcept {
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
    m_Aside.swap(other.m_Aside);
}

void DataWriteLock::LockTile(tile_id t) {
    if (m_TileLock.GetObject() && m_TileLock.GetTile() == t)
        return;
    m_TileLock = TileLock(m_Item->GetDataObj(), t);
}

AbstrDataItem* DataWriteLock::Release() {
    if (m_TileLock.GetObject())
        m_TileLock = TileLock();
    AbstrDataItem* item = std::exchange(m_Item, nullptr);
    ++item->m_DataLockCount;
    return item;
}

void DataWriteLock::Commit() {
    if (!m_Item)
        return;
    DwlType type = m_Type;
    // The written values stand: a data block set aside is the item's rule no more.
    if (m_Aside)
        m_Aside.reset();
    // What a writer left past the elements of a domain's one tile is no value of any element.
    if (type != DwlType::ReadFromStorage)
        m_Item->GetDataObj()->ClearOutsideTiles();
    AbstrDataItem* item = Release();
    try {
        if (item->m_DataLockCount == 0 && type != DwlType::ReadFromStorage) {
            item->MarkDataWritten();
            if (type == DwlType::NewPrimaryData || type == DwlType::UpdatePrimaryData)
                item->SetConfigData();
        }
    } catch (const KelException& error) {
        // The item may no longer take the values as its own, such as one whose file lost its write access while
        // the lock was held: they are in memory but will never reach the file, so the item fails with the reason
        // rather than show them as good. The lock's reference goes as well.
        if (!item->WasFailed())
            item->Fail(error.GetAsText(), PS_Commit);
        item->Release();
        throw;
    }
    item->Release();
}

void DataWriteLock::Cancel() {
    if (!m_Item)
        return;
    AbstrDataItem* item = Release();
    RestoreDataBlock(item);
    item->Release();
}

void DataWriteLock::DropData() {
    if (!m_Item)
        return;
    AbstrDataItem* item = Release();
    RestoreDataBlock(item);
    if (item->m_DataLockCount == 0 && !item->GetTSF(TSF_HasConfigData))
        item->ClearData();
    item->Release();
}

// ---- copying

void CopyItemData(AbstrDataItem* destination, const AbstrDataItem* source) {
    destination->GetAbstrDomainUnit()->UnifyDomain(source->GetAbstrDomainUnit(), UM_Throw);
    destination->GetAbstrValuesUnit()->UnifyValues(source->GetAbstrValuesUnit(), UM_Throw);
    DataReadLock reader(source, false);
    DataWriteLock writer(destination, DwlType::NewPrimaryData, nullptr, false);
    const AbstrDataObject* from = source->GetRefObj();
    AbstrDataObject* to = writer.operator->();
    const tile_id nrTiles = std::max<tile_id>(destination->GetAbstrDomainUnit()->GetNrTiles(), 1);
    VectorOutStreamBuff bytes;
    for (tile_id t = nrTiles; t-- != 0;) {
        TileLock fromLock(from, t);
        writer.LockTile(t);
        bytes.Reset();
        BinaryOutStream out(&bytes);
        from->WriteTileData(out, t);
        MemoInpStreamBuff inp(bytes.GetData(), bytes.GetDataEnd());
        BinaryInpStream in(&inp);
        to->ReadTileData(in, t, true);
    }
    writer.Commit();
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
