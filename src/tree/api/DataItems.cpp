// Each function is the exported-call frame, a context that names the item and the function, and a call.
#include "tree/api/DataItems.h"
#include "core/objects/CheckedHandle.h"

#include "core/errors/ExportFrame.h"
#include "core/platform/Memory.h"
#include "core/streams/BinaryStream.h"
#include "core/streams/MemoryBuffers.h"
#include "tree/api/StoredWrite.h"
#include "tree/api/ValueDisplay.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/calculation/DataController.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/ClientInterest.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/storage/StorageProperties.h"
#include "tree/units/AbstrUnit.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <memory>

using namespace kel;

namespace {

template <typename Item, typename Body>
auto ItemCall(Item* item, const char* function, Body&& body) {
    return ExportFrame([&] {
        TreeItemContextHandle context(item, AbstrDataItem::GetStaticClass(), function);
        KEL_HANDLE(item);
        return body(*item);
    });
}

/// The number of elements of the item's domain. A domain that could not be made, such as one whose rule fails or
/// whose file cannot be read, gives its own failure and reason, not the undefined count that it holds.
UInt32 NrFeatures(const AbstrDataItem& item) {
    const AbstrUnit* domain = item.GetAbstrDomainUnit();
    if (domain) {
        domain->GetCount(false, c_AllTiles);
        if (domain->WasFailed())
            domain->ThrowFail();
    }
    return UInt32(item.GetDataObj()->GetNrFeatures());
}

} // namespace

// The class is asked of the object itself, which answers for any object of the object model, also one that is no
// item at all.
const KEL_DataItem* KEL_TreeItem_AsAbstrDataItem(const KEL_TreeItem* item) {
    return item && item->IsKindOf(AbstrDataItem::GetStaticClass()) ? static_cast<const AbstrDataItem*>(item) : nullptr;
}

const KEL_Unit* KEL_TreeItem_AsAbstrUnit(const KEL_TreeItem* item) {
    return item && item->IsKindOf(AbstrUnit::GetStaticClass()) ? static_cast<const AbstrUnit*>(item) : nullptr;
}

const KEL_Class* KEL_AbstrDataItem_GetStaticClass(void) {
    return AbstrDataItem::GetStaticClass();
}

const KEL_Class* KEL_AbstrParam_GetStaticClass(void) {
    return AbstrDataItem::GetStaticClass();
}

// ---- units and facts

const KEL_Unit* KEL_DataItem_GetDomainUnit(const KEL_DataItem* item) {
    return ItemCall(item, "KEL_DataItem_GetDomainUnit", [](const AbstrDataItem& d) { return d.GetAbstrDomainUnit(); });
}

const KEL_Unit* KEL_DataItem_GetValuesUnit(const KEL_DataItem* item) {
    return ItemCall(item, "KEL_DataItem_GetValuesUnit", [](const AbstrDataItem& d) { return d.GetAbstrValuesUnit(); });
}

const KEL_Unit* KEL_Param_GetValueUnit(const KEL_DataItem* param) {
    return ItemCall(param, "KEL_Param_GetValueUnit", [](const AbstrDataItem& d) { return d.GetAbstrValuesUnit(); });
}

KEL_ValueComposition KEL_DataItem_GetValueComposition(const KEL_DataItem* item) {
    return ItemCall(item, "KEL_DataItem_GetValueComposition",
                    [](const AbstrDataItem& d) { return KEL_ValueComposition(d.GetValueComposition()); });
}

uint32_t KEL_AbstrDataItem_GetNrFeatures(const KEL_DataItem* item) {
    return ItemCall(item, "KEL_AbstrDataItem_GetNrFeatures", [](const AbstrDataItem& d) { return NrFeatures(d); });
}

uint32_t KEL_DataItem_GetNrFeatures(const KEL_DataItem* item) {
    return ExportFrame(
        [&] {
            TreeItemContextHandle context(item, AbstrDataItem::GetStaticClass(), "KEL_DataItem_GetNrFeatures");
            KEL_HANDLE(item);
            return NrFeatures(*item);
        },
        UInt32(0xFFFFFFFF));
}

bool KEL_DataItem_IsInMem(const KEL_DataItem* item) {
    return ItemCall(item, "KEL_DataItem_IsInMem",
                    [](const AbstrDataItem& d) { return d.GetUltimateItem()->IsDataInMem(); });
}

int32_t KEL_DataItem_GetLockCount(const KEL_DataItem* item) {
    return ItemCall(item, "KEL_DataItem_GetLockCount", [](const AbstrDataItem& d) { return d.GetLockCount(); });
}

bool KEL_AbstrDataItem_HasVoidDomainGuarantee(const KEL_DataItem* item) {
    return ItemCall(item, "KEL_AbstrDataItem_HasVoidDomainGuarantee",
                    [](const AbstrDataItem& d) { return d.HasVoidDomainGuarantee(); });
}

// ---- creation

namespace {

const TreeItem* TopOf(const TreeItem* item) {
    while (item->GetTreeParent())
        item = item->GetTreeParent();
    return item;
}

/// A unit of another open configuration cannot serve an item of this one: the item would be calculated with it in
/// its own session, and the saved script would name it as a unit of this tree.
void CheckSameConfiguration(const TreeItem* parent, const AbstrUnit* unit, const char* name) {
    const SessionData* unitSession = SessionData::Of(TopOf(unit));
    const SessionData* parentSession = SessionData::Of(TopOf(parent));
    if (unitSession && parentSession && unitSession != parentSession)
        parent->throwItemErrorF("KEL_CreateDataItem('%s'): the unit %s belongs to another configuration", name,
                                unit->GetFullNameAsSpelt().c_str());
}

} // namespace

KEL_DataItem* KEL_CreateDataItem(KEL_TreeItem* parent, const char* name, const KEL_Unit* domainUnit,
                                 const KEL_Unit* valuesUnit, KEL_ValueComposition composition) {
    return ExportFrame([&]() -> AbstrDataItem* {
        TreeItemContextHandle context(parent, "KEL_CreateDataItem");
        KEL_HANDLE(parent);
        KEL_HANDLE(name);
        if (!valuesUnit)
            parent->throwItemErrorF("KEL_CreateDataItem('%s') called without ValuesUnit", name);
        KEL_HANDLE(valuesUnit);
        if (domainUnit)
            KEL_HANDLE(domainUnit);
        else {
            if (parent->IsUnit())
                domainUnit = static_cast<const AbstrUnit*>(parent);
            else if (parent->IsDataItem())
                domainUnit = static_cast<const AbstrDataItem*>(parent)->GetDataObj()->GetAbstrValuesUnit();
            else
                throwKelErrF("KEL_CreateDataItem [%s] called without DomainUnit", name);
        }
        CheckSameConfiguration(parent, domainUnit, name);
        CheckSameConfiguration(parent, valuesUnit, name);
        const bool adds = !parent->GetItem(TokenID(name));
        // An item of the name that the parent only shows, as the item of another that it refers to, is none of its
        // own: the new one is.
        const bool addsOwn = !parent->GetSubTreeItemByID(TokenID(name));
        AbstrDataItem* item = CreateDataItem(parent, name, domainUnit, valuesUnit, ValueComposition(composition));
        if (adds || addsOwn)
            NoteItemsChangedByClient();
        // A storage holder that failed for want of items of its own to store finds them now, when it is next
        // updated.
        if (addsOwn && parent->WasFailed() && HasOwnStorageName(parent))
            parent->Invalidate();
        return item;
    });
}

KEL_DataItem* KEL_CreateParam(KEL_TreeItem* parent, const char* name, const KEL_Unit* valuesUnit,
                              KEL_ValueComposition composition) {
    return ExportFrame([&] {
        const AbstrUnit* voidUnit = Unit<Void>::GetStaticClass()->CreateDefault();
        AbstrDataItem* param = KEL_CreateDataItem(parent, name, voidUnit, valuesUnit, composition);
        return param;
    });
}

const KEL_DataItemClass* KEL_DataItemClass_Find(const KEL_UnitClass* unitClass, KEL_ValueComposition composition) {
    return ExportFrame([&] {
        KEL_HANDLE(unitClass);
        return DataItemClass::FindCertain(unitClass, ValueComposition(composition), nullptr);
    });
}

// ---- copying

void KEL_DataItem_CopyData(KEL_DataItem* destination, const KEL_DataItem* source) {
    ItemCall(destination, "KEL_DataItem_CopyData", [&](AbstrDataItem& dest) {
        KEL_HANDLE(source);
        RefuseWriteIntoFailedPlace(&dest);
        try {
            CopyItemData(&dest, source);
        } catch (...) {
            // A source that failed is not ready to be read: its own failure says why.
            if (source->WasFailed())
                source->ThrowFail();
            throw;
        }
        StoreWrittenValues(&dest);
    });
}

// ---- locks

KEL_DataReadLock* KEL_DataReadLock_Create(const KEL_DataItem* item, bool certain) {
    return ExportFrame([&]() -> DataReadLock* {
        TreeItemContextHandle context(item, "KEL_DataReadLock_Create");
        KEL_HANDLE(item);
        if (!item->PrepareDataUsage(certain ? DRL_CertainUpdate : DRL_Update)) {
            // Not ready: a calculation that was suspended answers null, to be asked again; one that failed is an
            // error with its reason.
            if (item->WasFailed())
                item->ThrowFail();
            return nullptr;
        }
        auto lock = std::make_unique<DataReadLock>(item, true);
        return lock->IsLocked() ? lock.release() : nullptr;
    });
}

namespace {

/// Whether anybody still reads the values of the item.
bool IsRead(const TreeItem* item) {
    return item->IsDataItem() && static_cast<const AbstrDataItem*>(item)->GetLockCount() > 0;
}

/// A calculation that had to write anew the values that a client's lock read was refused for that lock, and the
/// items that it serves failed with the refusal. Once nobody reads those values any more, the refusal no longer
/// holds: the failed items along the values that the lock read, and the calculations that give them their values,
/// are to be worked out again, so that their next update calculates rather than answers the lock's reason. A
/// failure of their own comes back with that update.
void RetryWhatTheLockRefused(const AbstrDataItem* item) {
    if (IsRead(item) || IsRead(item->GetUltimateItem()))
        return;
    const TreeItem* at = item;
    for (int hops = 0; at && hops != 64; ++hops, at = at->GetCurrRefItem()) {
        if (!at->WasFailed())
            continue;
        if (const AbstrCalculator* calculator = at->GetCurrCalculator())
            if (const DataController* controller = calculator->GetCurrDataController())
                controller->Invalidate();
        at->Invalidate();
    }
}

} // namespace

void KEL_DataReadLock_Release(KEL_DataReadLock* lock) {
    ExportFrame([&] {
        std::unique_ptr<DataReadLock> owned(lock);
        if (!owned)
            return;
        SessionData::EnterSessionOf(owned->GetItem());
        const SharedPtr<const AbstrDataItem> item(owned->GetItem());
        owned.reset();
        if (item)
            RetryWhatTheLockRefused(item.get());
    });
}

KEL_DataWriteLock* KEL_DataWriteLock_Create(KEL_DataItem* item, bool update) {
    return ExportFrame([&] {
        TreeItemContextHandle context(item, "KEL_DataWriteLock_Create");
        KEL_HANDLE(item);
        RefuseWriteIntoFailedPlace(item);
        // The lock holds all tiles, which data of several tiles refuse. That is asked first: a lock for new values
        // makes the data fresh before it takes the tiles, so that a refusal found then would leave the item
        // holding zeros where its values were.
        if (const AbstrUnit* domain = item->GetAbstrDomainUnit(); domain && domain->GetNrTiles() > 1)
            detail::throwTiledData(*item->GetDataObj());
        return std::make_unique<DataWriteLock>(item, update ? DwlType::UpdatePrimaryData : DwlType::NewPrimaryData,
                                               nullptr, true)
            .release();
    });
}

void KEL_DataWriteLock_Release(KEL_DataWriteLock* lock) {
    ExportFrame([&] {
        std::unique_ptr<DataWriteLock> owned(lock);
        if (!owned)
            return;
        SessionData::EnterSessionOf(owned->GetItem());
        // The lock may hold the last reference: an item that left the tree while the client wrote it goes only
        // after its values were dealt with.
        const SharedPtr<const AbstrDataItem> item(owned->GetItem());
        owned->Commit();
        owned.reset();
        // What was written under the client's lock goes to the item's storage now that the lock is given back.
        StoreWrittenValues(item.get());
    });
}

// ---- display

const char* KEL_AbstrDataItem_DisplayValue(const KEL_DataItem* item, uint32_t index, bool showMetric) {
    // One text for the process, replaced by each call.
    static Immortal<SharedStr> s_Text;
    const char* text = ItemCall(item, "KEL_AbstrDataItem_DisplayValue", [&](const AbstrDataItem& d) {
        DisplayHolders holders;
        s_Text.get() = DisplayValue(&d, index, showMetric, holders);
        return s_Text.get().c_str();
    });
    return text ? text : "<err>";
}
