// Preparing an item's data before anybody reads them, the update steps that follow (integrity check, commit to
// storage), and the failures and progress that go with them. The steps are order-sensitive: meta information and
// suppliers first, then the data are taken from the calculation cache, calculated by the item's calculator, taken
// from the item it refers to, or read from storage; each step runs only when the ones before left the data missing.
#include "tree/items/TreeItem.h"

#include "core/actors/InterestPtr.h"
#include "core/actors/SuspendTrigger.h"
#include "core/actors/UpdateMarker.h"
#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "tree/cache/DataStoreManager.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/calculation/DataController.h"
#include "tree/calculation/FuncDC.h"
#include "tree/calculation/SymbDC.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/IntegrityCheckCount.h"
#include "tree/items/ItemDataSteps.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/items/copy/StoredPropSuppliers.h"
#include "tree/items/notify/ItemUpdate.h"
#include "tree/items/notify/StateChange.h"
#include "tree/items/properties/PropValueText.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/StorageProperties.h"
#include "tree/storage/StorageSession.h"
#include "tree/units/AbstrUnit.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kel {

namespace {

/// Whether the item can make its data again: it is read from storage, or calculated without configured data.
bool CanReproduce(const TreeItem* item) {
    return item->IsLoadable() || (HasCalcRule(item) && !item->GetTSF(TSF_HasConfigData));
}

/// Whether the item stood for a part of what its holder's storage held, and that storage is gone: a client held it
/// when the holder's storage name was taken away, and nothing gives it values any more.
bool IsLeftByItsStorage(const TreeItem* item) {
    return item->IsStorageMade() && !item->GetCurrUltimateItem()->HasData() && !CanReproduce(item);
}

} // namespace

bool HasNoSourceOfData(const TreeItem* item) {
    // One that the calculation of its parent made may get values from there: preparing it asks that calculation.
    return item->IsDataItem() && !item->GetCurrUltimateItem()->HasData() && !CanReproduce(item);
}

namespace {

/// The last item of the chain of referred items, each link worked out.
const TreeItem* WorkedOutUltimateItem(const TreeItem* item) {
    while (const TreeItem* next = item->GetReferredItem())
        item = next;
    return item;
}

/// The name of the storage that the item's data are read from or written to; empty without one.
SharedStr AssociatedFileName(const TreeItem* item) {
    const TreeItem* holder = item->GetStorageParent(false);
    if (!holder)
        return SharedStr();
    AbstrStorageManager* manager = holder->GetCurrStorageManager();
    return manager ? manager->GetDisplayName() : SharedStr();
}

/// For a unit whose range lives in the calculation cache: loads the range when the controller that produced it is
/// not older than the unit and answers true; else drops the cached range.
bool LoadCachedRange(const TreeItem* unitItem) {
    DataStoreManager* cache = DataStoreManager::Curr();
    if (!cache)
        return false;
    const auto* unit = static_cast<const AbstrUnit*>(unitItem);
    const DataController* controller = cache->GetUnitDC(unit);
    if (controller && controller->GetLastChangeTS() >= unit->GetLastChangeTS() &&
        cache->LoadRange(const_cast<AbstrUnit*>(unit), controller))
        return true;
    cache->DropUnit(unit);
    return false;
}

/// Whether the script marks the item, an item between it and its storage holder, or the holder read-only: such a
/// storage is meant to be only read.
bool MarkedReadOnlyUpTo(const TreeItem* item, const TreeItem* holder) {
    for (const TreeItem* x = item; x; x = x->GetTreeParent()) {
        if (StorageReadOnlyOf(x))
            return true;
        if (x == holder)
            break;
    }
    return false;
}

/// Where the values of a data item that stand in the script would have gone: its own storage, or the writable
/// storage of the items around it; empty when there is none. Such values are never stored, as the item's storage is
/// disabled by the block of values, while the calculated items beside it are. Values that a client wrote into an
/// item whose storage is off stand in the script in the same way once it is saved, as a block of values.
SharedStr StorageWithoutDataBlock(const TreeItem* item) {
    if (!item->IsDataItem() || item->InTemplate())
        return SharedStr();
    const AbstrCalculator* calculator = item->GetCurrCalculator();
    const bool block = calculator && calculator->IsDataBlockTask();
    const bool written = !calculator && !HasCalcRule(item) && item->GetTSF(TSF_HasConfigData) && !item->IsStorable();
    if (!(block || written) || StorageReadOnlyOf(item))
        return SharedStr();
    if (HasOwnStorageName(item))
        return AbstrStorageManager::GetFullStorageName(item, StorageNameOf(item));
    const TreeItem* parent = item->GetTreeParent();
    const TreeItem* holder = parent ? parent->GetStorageParent(true) : nullptr;
    if (!holder)
        return SharedStr();
    if (MarkedReadOnlyUpTo(parent, holder))
        return SharedStr();
    AbstrStorageManager* manager = holder->GetStorageManager();
    return manager ? manager->GetDisplayName() : SharedStr();
}

/// The storage of a calculated data item that only reads it, or null: the item is calculated and not written there.
/// Such a storage is of a kind that only reads, as a database is, or the script marks it read-only, at the item, an
/// item between or the holder; `marked` tells which.
const AbstrStorageManager* OnlyReadStorage(const TreeItem* item, bool& marked) {
    if (!item->IsDataItem() || item->InTemplate() || !HasCalcRule(item))
        return nullptr;
    const TreeItem* holder = item->GetStorageParent(false);
    const AbstrStorageManager* manager = holder ? holder->GetStorageManager() : nullptr;
    if (!manager)
        return nullptr;
    marked = MarkedReadOnlyUpTo(item, holder);
    if (!marked && (!manager->IsReadOnly() || manager->IsWriteDenied()))
        return nullptr;
    return manager;
}

/// The time stamp of the last change of the item's storage, as the session records it; 0 without a storage.
unsigned StorageChangeTS(const TreeItem* item) {
    const TreeItem* holder = item->GetStorageParent(false);
    AbstrStorageManager* manager = holder ? holder->GetStorageManager() : nullptr;
    StorageSession* session = GetStorageSession();
    if (!manager || !session)
        return 0;
    // The manager asks the storage again only after a new time stamp was issued.
    const char* relative = item->GetRelativeName(holder);
    // A time of 0 is asked too: a storage that went is a change.
    FileDateTime changed = manager->GetWatchedChangeDateTime(holder, relative);
    return unsigned(session->DetermineExternalChange(manager->GetChangeKey(relative).c_str(), changed));
}

/// The data items that a holder of a storage of its own shows through the item of the configuration that its rule
/// refers to, and whether it declares any of them itself. Only those it declares are its own, and stored in its
/// storage; the others stay those of the item referred to, and are reached through the holder without being stored.
/// What the result of an operator holds beside its declared items is no part of the storage, and is not counted.
struct TakenOverItems {
    const TreeItem* source = nullptr;
    std::vector<const TreeItem*> undeclared;
    bool anyDeclared = false;
};

TakenOverItems ItemsTakenOver(const TreeItem* holder) {
    TakenOverItems taken;
    if (holder->IsDataItem() || holder->InTemplate() || !HasOwnStorageName(holder) || StorageReadOnlyOf(holder))
        return taken;
    if (holder->GetStorageParent(true) != holder)
        return taken;
    const AbstrStorageManager* manager = holder->GetStorageManager();
    if (!manager || !manager->WritesDataItems())
        return taken;
    const TreeItem* source = holder->GetSourceItem();
    if (!source)
        return taken;
    taken.source = source;
    // The item referred to may itself refer to another, and show that one's items as its own: the chain is walked
    // on, each name counted once, where the nearest item that has it stands for it.
    std::vector<TokenID> seen;
    for (const TreeItem* link = source; link; link = link->GetCurrRefItem()) {
        for (const TreeItem* sub = link->GetFirstSubItem(); sub; sub = sub->GetNextItem()) {
            if (!sub->IsDataItem() || std::find(seen.begin(), seen.end(), sub->GetID()) != seen.end())
                continue;
            seen.push_back(sub->GetID());
            if (holder->GetSubTreeItemByID(sub->GetID()))
                taken.anyDeclared = true;
            else
                taken.undeclared.push_back(sub);
        }
    }
    return taken;
}

SharedStr NamesOf(const std::vector<const TreeItem*>& items) {
    SharedStr names;
    for (const TreeItem* item : items) {
        if (!names.empty())
            names += SharedStr(", ");
        names += SharedStr(item->GetName());
    }
    return names;
}

/// Whether the item is a calculated data item outside the tree, without a rule of its own and without its values:
/// only the calculation that made it can make them.
bool IsMissingResult(const TreeItem* item) {
    return item->IsDataItem() && item->IsCacheItem() && !item->GetTreeParent() && !HasCalcRule(item) &&
           !item->GetCurrUltimateItem()->HasData();
}

/// The controller that makes the values of a missing result; null for any other item, and when that controller
/// is gone.
const DataController* MakerOfMissingResult(const TreeItem* item) {
    if (!IsMissingResult(item))
        return nullptr;
    const DataStoreManager* cache = DataStoreManager::Curr();
    return cache ? cache->GetResultDC(item) : nullptr;
}

/// Whether the item refers to a result that the controller of its calculator no longer holds: the calculator took
/// up a change and made its controller anew, which made a new result.
bool RefersToReleasedResult(const TreeItem* item) {
    const TreeItem* referred = item->GetCurrRefItem();
    const AbstrCalculator* calculator = item->GetCurrCalculator();
    if (!referred || !calculator || calculator->IsDataBlockTask() || !HasCalcRule(item))
        return false;
    // A calculator makes its controller, and the result referred to, as it is set: one without it let go of it.
    const DataController* controller = calculator->GetCurrDataController();
    if (!controller)
        return true;
    return !controller->IsCompound() && controller->GetOld() && controller->GetOld() != referred;
}

/// Whether the domain or values unit of a data item failed: such a unit has no range, so that values held from
/// before its failure are numbers of nothing that can be made now, as the item itself is not.
bool HasFailedUnit(const TreeItem* item) {
    if (!item->IsDataItem())
        return false;
    const auto* dataItem = static_cast<const AbstrDataItem*>(item);
    const AbstrUnit* domain = dataItem->GetAbstrDomainUnit();
    const AbstrUnit* values = dataItem->GetAbstrValuesUnit();
    return (domain && domain->WasFailed()) || (values && values->WasFailed());
}

/// Whether the values of a failed item rest on a unit that failed: its own domain or values unit, or a unit that
/// its calculation reads, directly or through suppliers that failed with it (a count of a failed subset, a sum over
/// an attribute of one). A fresh calculation could not make such values, so what is held from before is stale.
/// Suppliers that stand are not followed: only what failed can pass a failed unit on.
bool SuppliersRestOnFailedUnit(const Actor* actor, std::unordered_set<const Actor*>& seen) {
    CheckStackSpace();
    bool found = false;
    auto visitor = MakeDerivedBoolVisitor([&](const Actor* supplier) {
        if (!supplier->WasFailed() || !seen.insert(supplier).second)
            return true;
        const bool isItem = supplier->IsKindOf(TreeItem::GetStaticClass());
        const auto* item = isItem ? static_cast<const TreeItem*>(supplier) : nullptr;
        found = (item && (item->IsUnit() || HasFailedUnit(item))) || SuppliersRestOnFailedUnit(supplier, seen);
        return !found;
    });
    actor->VisitSuppliers(visitor);
    return found;
}

bool RestsOnFailedUnit(const TreeItem* item) {
    if (!item->IsDataItem())
        return false;
    if (HasFailedUnit(item))
        return true;
    std::unordered_set<const Actor*> seen{item};
    return SuppliersRestOnFailedUnit(item, seen);
}

/// An item whose calculator gave no result when it was set, as while a circle of rules ran through what its rule
/// names, referred to nothing; its calculator makes its result later. The item refers to that result then, as it
/// would have from the start, or it would stand ready without values, and every read of it would be refused.
void ReferToLaterResult(const TreeItem* item, const TreeItem* result) {
    const AbstrCalculator* calculator = item->GetCurrCalculator();
    if (item->GetCurrRefItem() || result == item || !calculator || calculator->IsDataBlockTask() ||
        calculator->GetDataController()->IsCompound())
        return;
    for (const TreeItem* link = result; link; link = link->GetCurrRefItem())
        if (link == item)
            return;
    // Taken before the item refers to it: the end of the item's interest gives back what it refers to.
    if (HoldsStartedItemInterest(item))
        result->IncInterestCount();
    item->SetReferredItem(result);
}

} // namespace

bool TreeItem::PrepareDataUsage(DrlType drlType) const {
    const DrlType update = DrlType(drlType & ~DRL_ThrowOnFail);
    SuspendTrigger::ConditionalBlocker blocker((update & DRL_CertainUpdate) != 0);
    if (!(IsPartOfInterest() || update == DRL_UpdateNever || GetProgress() >= PS_DataReady ||
          GetTSF(TSF_HasConfigData)))
        kel_check_failed("PartOfInterest() || (drlType == DRL_UpdateNever) || (m_State.GetProgress() >= "
                         "PS_DataReady)|| GetTSF(TSF_HasConfigData)",
                         __FILE__, __LINE__);
    {
        UpdateMarker::ChangeSourceLock source(this, "PrepareDataUsage");
        UpdateMetaInfo();
    }
    // The failure that this raises inside the block below passes its handler as it is: raised anew there, it was
    // reported twice.
    bool raisedOwnFailure = false;
    auto failureExit = [&] {
        if ((drlType & DRL_ThrowOnFail) && WasFailed()) {
            raisedOwnFailure = true;
            ThrowFail();
        }
        return false;
    };
    if (WasFailedAt(PS_DataReady))
        return failureExit();
    // A failed item keeps values that a later check found wanting, but none that rest on units that failed with it.
    if (WasFailed() && RestsOnFailedUnit(this))
        return failureExit();

    const TreeItem* ultimate = WorkedOutUltimateItem(this);
    // Values that a calculation which failed on the way left written are no data: a failed item is never ready.
    auto ready = [&] {
        if (WasFailedAt(PS_DataReady))
            return failureExit();
        if (GetProgress() < PS_DataReady)
            SetProgress(PS_DataReady);
        return true;
    };
    // After a failure or an unfinished step: a suspension answers false; data that are there stand, unless making
    // them failed.
    auto settle = [&](bool checkSuspension) {
        if (checkSuspension && SuspendTrigger::DidSuspend())
            return false;
        if (GetCurrUltimateItem()->HasData() && !WasFailedAt(PS_DataReady))
            return true;
        return failureExit();
    };
    // The controller that made the item as a result makes its values again, and its failure is the item's.
    auto makeBy = [&](const DataController* controller) {
        InterestPtr<const DataController> hold(controller);
        controller->CalcResult(true);
        if (controller->WasFailed() && !WasFailed())
            Fail(controller);
        if (GetCurrUltimateItem()->HasData())
            return ready();
        return settle(true);
    };
    if (ultimate->IsDataInMem()) {
        // Values that stand in memory are the item's without its rule, which would otherwise hold its suppliers,
        // and count as active, for as long as the item is of interest.
        if (ultimate != this && m_Calculator && HasCalcRule(this))
            m_Calculator->LetGoOfSuppliersForHoldersValues();
        return ready();
    }

    try {
        if (IsDataItem()) {
            if (IsLeftByItsStorage(this)) {
                Fail("The storage that added this item for what it held is no longer named, so nothing gives its "
                     "values",
                     PS_DataReady);
                return settle(false);
            }
            if (!ultimate->HasData() && !CanReproduce(this) && !IsEndogenous()) {
                Fail("No calculation rule or storage manager was specified and no specific primary data was provided",
                     PS_DataReady);
                return settle(false);
            }
        } else if (ultimate->IsUnit()) {
            if (ultimate->GetTSF(TSF_RangeInCache) && LoadCachedRange(ultimate))
                return ready();
            if (ultimate->GetTSF(TSF_MappedToDC)) {
                if (DataStoreManager* cache = DataStoreManager::Curr()) {
                    const auto* unit = static_cast<const AbstrUnit*>(ultimate);
                    if (const DataController* controller = cache->GetUnitDC(unit);
                        controller && !(ultimate == this && controller->IsSymbolRef())) {
                        // Whoever holds only a sub-item of the unit holds the unit, not the calculation that makes
                        // it: the calculation is of interest while it runs for this preparation.
                        InterestPtr<const DataController> hold(controller);
                        if (controller->CalcResult(true) == ultimate)
                            return ready();
                        if (controller->WasFailed() && !WasFailed())
                            Fail(controller);
                        return settle(true);
                    }
                }
            }
        }

        if (update != DRL_UpdateNever && UpdateSuppliers(PS_DataReady) != AVS_Ready)
            return settle(true);

        // A sub-item that the calculation of its parent makes gets its data when the parent is calculated.
        if (IsEndogenous() && !HasCalcRule(this) && !ultimate->HasData())
            if (const TreeItem* parent = GetTreeParent()) {
                if (!parent->PrepareDataUsage(drlType)) {
                    // The calculation that makes the data failed: so did the item.
                    if (parent->WasFailed() && !WasFailed() && !GetCurrUltimateItem()->HasData())
                        Fail(parent);
                    return settle(true);
                }
                if (GetCurrUltimateItem()->HasData())
                    return ready();
                // A calculated unit or container stays while the values of its sub-items may have been let go;
                // only its controller makes them again, as it calculates anew a result with a sub-item without
                // data.
                if (DataStoreManager* cache = DataStoreManager::Curr())
                    if (const DataController* controller = cache->GetResultDC(this)) {
                        return makeBy(controller);
                    }
            }

        // The nameless result of a calculation, held by a client without the calculation that made it (a rule
        // that it had parsed): that calculation makes its values.
        if (const DataController* controller = MakerOfMissingResult(this))
            return makeBy(controller);

        if (!ultimate->HasData()) {
            if (HasCalcRule(this)) {
                // The calculation layer makes the calculator from the rule; until it has, there is nothing to run.
                const AbstrCalculator* apr = m_Calculator.get();
                if (!apr)
                    throwItemError("The calculation rule has no calculator");
                KEL_SOFT_CHECK(GetInterestCount());
                KEL_SOFT_CHECK(apr->GetInterestCount());
                TreeItem* result = apr->CreateResultingTreeItem(true, update == DRL_CertainUpdate);
                if (apr->WasFailed()) {
                    if (!WasFailed())
                        Fail(apr);
                    if (apr->WasFailedAt(PS_DataReady))
                        return settle(false);
                }
                if (!result)
                    return false;
                ReferToLaterResult(this, result);
                if (GetCurrUltimateItem()->HasData())
                    return ready();
                if (result != this && !result->IsCacheItem()) {
                    bool done = result->PrepareDataUsage(drlType);
                    if (result->WasFailed() && !WasFailed())
                        Fail(result);
                    if (!done)
                        return settle(true);
                }
                if (GetCurrUltimateItem()->HasData())
                    return ready();
            } else if (ultimate->IsDataReadable()) {
                if (ultimate->GetTSF(TSF_RangeInCache) && ultimate->IsUnit() &&
                    static_cast<const AbstrUnit*>(ultimate)->IsRanged() && LoadCachedRange(ultimate))
                    return ready();
                if (ultimate != this && ultimate->WasFailed() && !WasFailed())
                    Fail(ultimate);
                if (!ultimate->IsDataInMem()) {
                    ultimate->ReadItem(update == DRL_CertainUpdate);
                    if (ultimate->WasFailed()) {
                        if (ultimate != this && !WasFailed())
                            Fail(ultimate);
                        return settle(false);
                    }
                    if (SuspendTrigger::DidSuspend())
                        return settle(true);
                }
                if (ultimate->IsDataInMem())
                    return ready();
            }
            if (SuspendTrigger::DidSuspend())
                return false;
            if (WasFailedAt(PS_DataReady))
                return settle(false);
            // Nothing is left to make the values: the item is not ready.
            if (IsMissingResult(this)) {
                Fail("The calculation that made this result is gone, so its values cannot be made", PS_DataReady);
                return settle(false);
            }
            // A client that asks for a data item that the calculation of its parent made without values, such as
            // a parameter of a template copied without the argument that sets it, learns that nothing gives it
            // any, as it does of a declared one without values, instead of having it reported up to date.
            if (IsDataItem() && IsEndogenous() && IsAskedForUpdate(this) && !HasCalcRule(this) &&
                !GetCurrUltimateItem()->HasData()) {
                Fail("No calculation rule or storage manager was specified and no specific primary data was provided",
                     PS_DataReady);
                return settle(false);
            }
        }
        return ready();
    } catch (const KelException& error) {
        if (raisedOwnFailure)
            throw;
        Fail(error.GetAsText(), PS_DataReady);
        return settle(false);
    }
}

bool TreeItem::PrepareData() const {
    return PrepareDataUsage(DRL_Update);
}

bool TreeItem::TryPrepareDataUsage() const {
    if (!GetInterestCount())
        return true;
    try {
        return PrepareDataUsage(DRL_Update) || WasFailed();
    } catch (const KelException&) {
        return true;
    }
}

bool PrepareDataForUser(const TreeItem* user, const AbstrDataItem* data) {
    bool done = data->PrepareDataUsage(DRL_Update);
    if (data->WasFailed() && !user->WasFailed())
        user->Fail(data);
    return done;
}

bool TreeItem::MustPrepare() const {
    if (!HasCalcRule(this))
        return false;
    const AbstrCalculator* calculator = m_Calculator.get();
    if (!calculator)
        return false; // no calculator yet: the preparation itself reports that
    return calculator->GetDataController()->MustApply();
}

// ---- reading from storage

void TreeItem::ReadItem(bool mustComplete) const {
    if (GetTSF(TSF_DataInMem | TSF_Reading | TSF_HasConfigData) || HasCalcRule(this))
        return;
    const TreeItem* holder = GetStorageParent(false);
    if (!holder)
        return;
    TreeItemContextHandle context(this, "TreeItem::ReadItem");
    if (MustSuspend())
        return;
    try {
        // Values that an earlier session read from an unchanged file are as old as the results it kept of them:
        // reading them again is no change. The item's time includes that of its file.
        std::optional<UpdateMarker::ChangeSourceLock> asBefore;
        if (const DataStoreManager* cache = DataStoreManager::Curr(); cache && cache->IsRestoredTS(GetLastChangeTS()))
            asBefore.emplace(this, "ReadItem");
        m_Flags.Set(TSF_Reading);
        AbstrStorageManager* manager = holder->GetStorageManager();
        reportF(SeverityTypeID::ST_MajorTrace, "Read %s(%s)", manager ? manager->GetDisplayName() : SharedStr(),
                GetFullNameAsSpelt().c_str());
        bool done = const_cast<TreeItem*>(this)->DoReadItem(holder);
        if (!done && (mustComplete || !SuspendTrigger::DidSuspend()))
            throwItemError("DoReadItem returned Failure");
        m_Flags.Clear(TSF_Reading);
    } catch (const KelException& error) {
        // TSF_Reading stays set: no read is tried again before the item is invalidated.
        DropValue();
        if (!WasFailed())
            Fail(mySSPrintF("Cannot read data from %s because\n%s", AssociatedFileName(this), error.GetAsText()),
                 PS_PrimaryData);
    }
}

bool TreeItem::DoWriteItem(const TreeItem*) const {
    if (!HasCalcRule(this))
        return true;
    const AbstrCalculator* calculator = m_Calculator.get();
    if (!calculator)
        return false;
    TreeItem* result = calculator->CreateResultingTreeItem(true, false);
    if (calculator->WasFailed() && !WasFailed()) {
        Fail(calculator);
        return false;
    }
    return result != nullptr;
}

// ---- the update steps

ActorVisitState TreeItem::DoUpdate(ProgressState ps) {
    TreeItemContextHandle context(this, "Update");
    if (!IsDataItem() && !IsUnit())
        SetDataInMem();
    if (InTemplate())
        return AVS_Ready;
    if ((MustPrepare() || IsMissingResult(this)) && !PrepareDataUsage(DRL_Update))
        return AVS_SuspendedOrFailed;
    // Data that come from a storage are read here when a client asked for this item: their data are ready only once
    // they are in, and a storage that cannot give them (a missing or damaged file, a missing column) fails the item
    // now, with the file's name, and not first when somebody reads the values. A supplier is read only when its
    // consumer is calculated, not when that comes from the cache. Whoever holds no interest gets the data dropped
    // again afterwards. An item that nothing gives values fails here too, with the reason that a read would give,
    // instead of being reported up to date, also where it is updated as the parent of the item asked for: that item
    // fails with it, as it does when the parent is asked for first.
    if (ps >= PS_PrimaryData && (IsAskedForUpdate(this) ? IsDataReadable() || HasNoSourceOfData(this)
                                                        : IsAskedForUpdateOrAbove(this) && HasNoSourceOfData(this))) {
        InterestPtr<const TreeItem> hold(this);
        if (!PrepareDataUsage(DRL_Update))
            return AVS_SuspendedOrFailed;
    }
    if (ps >= PS_Validation && HasOwnIntegrityCheck(this)) {
        if (!PrepareDataUsage(DRL_Update))
            return AVS_SuspendedOrFailed;
        TreeItemContextHandle checkContext(this, "IntegrityCheck Evaluation");
        // Made on first use, and again after each invalidation; it failed the item when it could not be made. One
        // made here for an item of interest takes the interest that the item's first interest would have taken,
        // which the end of that interest gives back.
        const bool isNew = !m_IntegrityChecker;
        const AbstrCalculator* checker = GetIntegrityChecker();
        if (!checker)
            return AVS_SuspendedOrFailed;
        if (isNew && HoldsStartedItemInterest(this))
            checker->IncInterestCount();
        InterestPtr<const AbstrCalculator> hold(checker);
        if (WasFailed())
            return AVS_SuspendedOrFailed;
        // The check reads the item's own values, which are ready now, as they are.
        IntegrityCheckScope ownValues(this);
        TreeItem* result = checker->CreateResultingTreeItem(true, false);
        if (SuspendTrigger::DidSuspend())
            return AVS_SuspendedOrFailed;
        if (checker->WasFailed()) {
            Fail(checker->GetFailReason(), PS_Validation);
            return AVS_SuspendedOrFailed;
        }
        if (!result)
            return AVS_SuspendedOrFailed;
        try {
            SizeT nrFailed = CountFailedIntegrityElements(result);
            if (nrFailed != 0) {
                Fail(mySSPrintF("IntegrityCheck: %d element(s) fail the test of %s", nrFailed, checker->GetExprText()),
                     PS_Validation);
                return AVS_SuspendedOrFailed;
            }
        } catch (const KelException& error) {
            Fail(error.GetAsText(), PS_Validation);
            return AVS_SuspendedOrFailed;
        }
    }
    if (ps == PS_Commit) {
        if (const SharedStr storage = StorageWithoutDataBlock(this); !storage.empty()) {
            // An item that names a storage of its own asks for its values to be written there, which a block of
            // values never is: its update is refused rather than reported done. Beside the columns of a storage
            // around it, the values just stay in the script.
            if (HasOwnStorageName(this)) {
                Fail(mySSPrintF("values written in the script are not stored in %s", storage), PS_Commit);
                return AVS_SuspendedOrFailed;
            }
            reportF(SeverityTypeID::ST_Warning, "%s: values written in the script are not stored in %s",
                    GetFullNameAsSpelt().c_str(), storage);
        }
        // A holder that only refers to another item stores nothing of it where it declares none of its items: its
        // update is refused rather than reported done. Beside declared items, the others are named.
        if (const TakenOverItems taken = ItemsTakenOver(this); !taken.undeclared.empty()) {
            const SharedStr storage = GetStorageManager()->GetDisplayName();
            if (!taken.anyDeclared) {
                // A failed holder asks for the time of its storage, whose change lets it recover: asked first
                // after the failure, a file that is not there would be a change and the refusal would be gone.
                StorageChangeTS(this);
                Fail(mySSPrintF("the items %s that %s takes over from %s are not stored in %s: only the items "
                                "declared below %s are, and it declares none of them",
                                NamesOf(taken.undeclared), GetFullNameAsSpelt(), taken.source->GetFullNameAsSpelt(),
                                storage, GetFullNameAsSpelt()),
                     PS_Commit);
                return AVS_SuspendedOrFailed;
            }
            reportF(SeverityTypeID::ST_Warning,
                    "%s: the items %s that it takes over from %s are not stored in %s, as it does not declare them",
                    GetFullNameAsSpelt().c_str(), NamesOf(taken.undeclared).c_str(),
                    taken.source->GetFullNameAsSpelt().c_str(), storage.c_str());
        }
        bool marked = false;
        if (const AbstrStorageManager* onlyRead = OnlyReadStorage(this, marked))
            reportF(SeverityTypeID::ST_Warning, "%s: calculated values are not stored in %s, %s",
                    GetFullNameAsSpelt().c_str(), onlyRead->GetDisplayName(),
                    marked ? "as StorageReadOnly is set" : "which is only read");
        return CommitDataChanges() ? AVS_Ready : AVS_SuspendedOrFailed;
    }
    return AVS_Ready;
}

namespace {

/// The storage of a calculated or edited data item that is to be written there but whose file may not be written (it
/// exists without write access), or null. A storage that the script itself marks read-only is only read. A file that
/// lost its write access after its storage was opened, or after the values were edited, is denied as well: the
/// manager still takes itself for writable, and the write would be left out without a word.
const AbstrStorageManager* DeniedStorage(const TreeItem* item) {
    if (!item->IsDataItem() || !(HasCalcRule(item) || item->HasData()))
        return nullptr;
    const TreeItem* holder = item->GetStorageParent(false);
    if (!holder)
        return nullptr;
    const AbstrStorageManager* manager = holder->GetStorageManager();
    if (!manager)
        return nullptr;
    if (!manager->IsWriteDenied() && (manager->IsReadOnly() || manager->DoCheckWritability()))
        return nullptr;
    return MarkedReadOnlyUpTo(item, holder) ? nullptr : manager;
}

/// The part of a storage that an item writes, claimed for it in its configuration for the scope of the write and,
/// once the write took place, for good; another item of the configuration that writes that part already makes the
/// claim raise an error. So are the files that the write made, also those beside its own (a world file, an index):
/// an item of another storage that made one of them already makes the claim raise an error before the files come in.
class WriteClaim {
public:
    WriteClaim(const TreeItem* item, const TreeItem* holder, const AbstrStorageManager* manager)
        : m_Item(item), m_Manager(manager) {
        if (!manager || !holder)
            return;
        m_Root = item;
        while (m_Root->GetTreeParent())
            m_Root = m_Root->GetTreeParent();
        SessionData* session = SessionData::Of(m_Root);
        if (!session)
            return;
        m_Claims = &session->GetWriteClaims();
        std::string key = WriteClaims::KeyOf(*manager, holder, item);
        if (!key.empty() && m_Claims->Claim(key, *manager, m_Root, item))
            m_Keys.push_back(std::move(key));
    }
    ~WriteClaim() {
        if (m_Claims)
            for (const std::string& key : m_Keys)
                m_Claims->Drop(key);
    }
    WriteClaim(const WriteClaim&) = delete;
    WriteClaim& operator=(const WriteClaim&) = delete;
    void ClaimFiles(const std::vector<SharedStr>& files) {
        if (!m_Claims)
            return;
        for (const SharedStr& file : files)
            if (m_Claims->ClaimFile(file, *m_Manager, m_Root, m_Item))
                m_Keys.push_back(WriteClaims::FileKey(file));
    }
    void Keep() { m_Claims = nullptr; }

private:
    const TreeItem* m_Item;
    const AbstrStorageManager* m_Manager;
    const TreeItem* m_Root = nullptr;
    WriteClaims* m_Claims = nullptr;
    std::vector<std::string> m_Keys;
};

/// Writes the item through the storage and commits the files of that write at once, so that a file that could
/// not be put in place fails the item that wrote it; the files of the calculation cache wait for the cache's own
/// commit. A write that fails leaves neither working files nor new files.
bool WriteAndCommit(const TreeItem* item, const TreeItem* holder, AbstrStorageManager* manager) {
    WriteClaim claim(item, holder, manager);
    DataStoreManager* cache = DataStoreManager::Curr();
    SafeFileWriterArray* writers = cache ? &cache->GetWriters() : nullptr;
    const std::uint64_t opened = writers ? writers->GetOpenCount() : 0;
    const SharedStr kept = cache ? cache->GetCacheFolder() : SharedStr();
    bool done = false;
    try {
        done = manager ? manager->Commit(holder, item) : item->DoWriteItem(holder);
        if (done && writers) {
            claim.ClaimFiles(writers->FilesOpenedSince(opened, kept));
            SharedStr failed;
            try {
                writers->CommitOpenedSince(opened, kept, &failed);
            } catch (const KelException& error) {
                // The item is stored in the storage's own file: that is the file to name, whichever of its files
                // could not be put in place.
                if (const char* role = manager && !failed.empty() ? manager->GetCompanionRole(failed) : nullptr)
                    throwErrorF("Storage", "%s is not stored, as %s is not: %s", manager->GetNameStr(), role,
                                error.GetAsText());
                throw;
            }
        }
    } catch (...) {
        if (writers)
            writers->DiscardOpenedSince(opened, kept);
        throw;
    }
    if (!done && writers)
        writers->DiscardOpenedSince(opened, kept);
    if (done)
        claim.Keep();
    return done;
}

} // namespace

bool TreeItem::CommitDataChanges() const {
    if (GetProgress() < PS_Commit && !WasFailed() && !IsDataReadable() && !IsStorable()) {
        if (const AbstrStorageManager* denied = DeniedStorage(this)) {
            Fail(mySSPrintF("Write permission for '%s' denied", denied->GetDisplayName()), PS_Commit);
            return false;
        }
    }
    if (GetProgress() < PS_Commit && !WasFailed() && IsStorable() && !IsDataReadable()) {
        const TreeItem* holder = GetStorageParent(true);
        if (HasCalcRule(this) || HasData()) {
            AbstrStorageManager* manager = holder->GetStorageManager();
            InterestPtr<const TreeItem> hold(this);
            bool done = false;
            try {
                done = PrepareDataUsage(DRL_Update) && WriteAndCommit(this, holder, manager);
            } catch (const KelException& error) {
                if (!WasFailed())
                    Fail(error.GetAsText(), PS_Commit);
                throw;
            }
            if (!done) {
                if (SuspendTrigger::DidSuspend())
                    reportF(SeverityTypeID::ST_MajorTrace, "Suspend: %s%s", GetFullNameAsSpelt().c_str(),
                            GetInterestCount() < 2
                                ? "\nThis suspension might result in the recalculation of intermediate results"
                                : "");
                else if (!WasFailed())
                    Fail(mySSPrintF("Unable to commit data to storage %s", AssociatedFileName(this)), PS_Commit);
                return false;
            }
            if (GetCurrUltimateItem()->IsDataInMem()) {
                SetProgress(PS_Commit);
                if (manager && (manager->IsOpen() || manager->DoCheckExistence(holder))) {
                    // Stored values are read back from now on. A unit's range given in the script stays its own:
                    // most kinds keep no ranges, so a range read back would be the file's, not the one written.
                    if (!IsUnit())
                        m_Flags.Clear(TSF_HasConfigData);
                    m_State.Clear(ASF_DataReadableKnown);
                    FileDateTime changed = manager->GetLastChangeDateTime(holder, GetRelativeName(holder));
                    if (StorageSession* session = GetStorageSession())
                        session->RegisterExternalTS(manager->GetChangeKey(GetRelativeName(holder)).c_str(), changed,
                                                    GetStoredChangeTS());
                }
            }
        }
    }
    if (IsPartOfInterest())
        return true;
    GetCurrUltimateItem()->TryCleanupMem();
    return true;
}

// ---- progress, failure and change

void TreeItem::MarkDataWritten() const {
    // Each change of a flag word is an atomic operation: a flag that is clear already is left alone (and asked
    // before the class), and the two flags of readability change in one step, mostly together with the progress.
    if (m_Flags.Get(TSF_DataCheckKnown) && IsDataItem())
        m_Flags.Clear(TSF_DataCheckKnown);
    // Mostly the values are those of a fresh result that has not got to PrimaryData yet, has not failed and holds no
    // interest in suppliers. SetProgressAt would then only stamp it and raise its progress, which changes in the same
    // step as the flags of readability; the item hears of its new state as it would from SetProgress.
    const std::uint32_t state = m_State.GetBits(AF_ProgressMask | AF_Failed | AF_SupplInterest);
    if ((state & (AF_Failed | AF_SupplInterest)) == 0 && state < PS_PrimaryData) {
        MarkTS(UpdateMarker::GetActiveTS());
        m_State.SetBits(ASF_DataReadable | ASF_DataReadableKnown | AF_ProgressMask,
                        ASF_DataReadableKnown | std::uint32_t(PS_PrimaryData));
        SuspendTrigger::MarkProgress();
        NotifyStateChange(this, NotificationCode(PS_PrimaryData));
    } else {
        m_State.SetBits(ASF_DataReadable | ASF_DataReadableKnown, ASF_DataReadableKnown);
        // New values stand at PrimaryData, also when the item had got further: they must be checked and stored again.
        ClearFail();
        if (m_State.GetProgress() > PS_PrimaryData)
            m_State.SetProgress(PS_PrimaryData);
        SetProgressAt(PS_PrimaryData, UpdateMarker::GetActiveTS());
    }
    MarkChangeInTemplate(GetTreeParent(), GetStoredChangeTS());
}

// Clients hear of a failure at a new stage through OnFailed, once it is recorded.
namespace {

/// A failure passed along a chain of items gets a line "<item> Failed." per item. Of a long chain the reason keeps
/// the lines of the first and the last items, with "..." for the ones between, so that the reasons of a chain
/// take room in proportion to its length and not to its square.
constexpr std::size_t c_FirstFailedLines = 4;
constexpr std::size_t c_LastFailedLines = 4;
constexpr std::string_view c_FailedEnd = " Failed.";
constexpr std::string_view c_LeftOut = "...";

SharedStr AddFailedLine(std::string_view reason, std::string_view sourceName) {
    std::string text;
    text.reserve(reason.size() + sourceName.size() + c_FailedEnd.size() + 1);
    text.append(reason).append("\n").append(sourceName).append(c_FailedEnd);
    // The starts of the trailing lines that name failed items (or stand for them), the last one first.
    constexpr std::size_t most = c_FirstFailedLines + c_LastFailedLines + 2;
    std::array<std::size_t, most> starts{};
    std::size_t count = 0;
    std::size_t end = text.size();
    while (count != most && end != 0) {
        std::size_t start = text.rfind('\n', end - 1);
        start = start == std::string::npos ? 0 : start + 1;
        std::string_view line(text.data() + start, end - start);
        if (!line.ends_with(c_FailedEnd) && line != c_LeftOut)
            break;
        starts[count++] = start;
        if (start == 0)
            break;
        end = start - 1;
    }
    if (count == most) {
        // Lines first to last are starts[count - 1] down to starts[0]; the two after the first ones become "...",
        // or the line after an earlier "..." goes.
        std::size_t from = starts[count - 1 - c_FirstFailedLines];
        std::size_t to = starts[count - 3 - c_FirstFailedLines];
        text.replace(from, to - from, std::string(c_LeftOut) + "\n");
    }
    return SharedStr(std::string_view(text));
}

/// The latest change of the templates whose copies the item's rule makes: the template that the rule instantiates,
/// and the items inside a template that a loop or for-each call takes as arguments (its template, or the container
/// of its templates); 0 for other rules, and while the rule has no calculator.
unsigned LatestTemplateChange(const TreeItem* item) {
    const AbstrCalculator* calculator = item->GetCurrCalculator();
    const DataController* controller = calculator ? calculator->GetCurrDataController() : nullptr;
    if (!controller || !controller->IsCompound())
        return 0;
    unsigned latest = 0;
    if (controller->HasTemplSource()) {
        try {
            latest = controller->GetTemplSource()->GetStoredChangeTS();
        } catch (const KelException&) {
            return 0; // a template that cannot be found fails the item when its meta information is made
        }
    }
    const auto* call = static_cast<const FuncDC*>(controller);
    const std::span<const DcRefListElem> args = call->GetArgs();
    for (arg_index position = 0; position != args.size(); ++position) {
        const TreeItem* argument = args[position].m_DC->GetOld();
        if (!argument)
            continue;
        if (argument->InTemplate()) {
            latest = std::max(latest, argument->GetStoredChangeTS());
            continue;
        }
        // A container of templates that the call takes by name.
        if (HasAny(call->GetGroup()->GetArgPolicy(position), oper_arg_policy::expand_subtree))
            for (const TreeItem* sub = argument->_GetFirstSubItem(); sub; sub = sub->GetNextItem())
                if (sub->InTemplate())
                    latest = std::max(latest, sub->GetStoredChangeTS());
    }
    return latest;
}

/// The latest change of a property text that the item's rule reads (PropValue): such a text changes nothing else of
/// the item that holds it, yet the rule gives another result. 0 for a rule without such a call, and while the rule
/// has no calculator; the calls of the rule are looked into only after some text changed since the item did.
unsigned LatestPropertyTextRead(const TreeItem* item) {
    if (LatestPropertyTextChangeAnywhere() <= item->GetStoredChangeTS())
        return 0;
    const AbstrCalculator* calculator = item->GetCurrCalculator();
    const DataController* controller = calculator ? calculator->GetCurrDataController() : nullptr;
    unsigned latest = 0;
    std::vector<const DataController*> calls;
    // Calls are shared: a rule that names an item three times holds its calls three times, and so on down a chain of
    // such rules. Each call is looked into once, or the walk would take three to the power of the chain's length.
    std::unordered_set<const DataController*> seen;
    if (controller)
        calls.push_back(controller);
    while (!calls.empty()) {
        const DataController* next = calls.back();
        calls.pop_back();
        const auto* call = dynamic_cast<const FuncDC*>(next);
        if (!call || !seen.insert(next).second)
            continue;
        latest = std::max(latest, call->LastPropertyTextChangeRead());
        for (const DcRefListElem& arg : call->GetArgs())
            calls.push_back(arg.m_DC.get());
    }
    return latest;
}

} // namespace

void TreeItem::DoFail(WeakStr reason, ProgressState ps) const {
    Actor::DoFail(AddFailedLine(reason.view(), GetSourceName().view()), ps);
}

unsigned TreeItem::FailedCheckerChange() const {
    // Asked at every determination of every item: most have no checker and did not fail, which their state tells
    // before the property is looked up.
    if (m_IntegrityChecker ? !m_IntegrityChecker->WasFailedAt(PS_PrimaryData) : GetFailState() != PS_Validation)
        return 0;
    if (!HasOwnIntegrityCheck(this))
        return 0;
    // A check that names the item reads its values as they are.
    IntegrityCheckScope ownValues(this);
    if (!m_IntegrityChecker) {
        // An item that failed its validation without a checker could not make it or take its interest, as when a
        // circle of rules ran through what the check reads: it looks at a checker of its text now, held only here,
        // and is invalidated, which makes its own again, once that one no longer fails.
        SharedPtr<const AbstrCalculator> probe;
        try {
            probe = AbstrCalculator::ConstructFromStr(this, ReadPropertyText(TokenID("IntegrityCheck")),
                                                      CalcRole::IntegrityCheck)
                        .get();
            if (probe)
                probe->DetermineState();
        } catch (const KelException&) {
            return 0;
        }
        return probe && !probe->WasFailedAt(PS_PrimaryData) ? UpdateMarker::impl::tsLast.load() : 0;
    }
    // Held while it is determined: what the determination sets off may invalidate the item, which lets go of it.
    SharedPtr<const AbstrCalculator> checker = m_IntegrityChecker.get();
    // Only what changed since the checker failed the item counts: its stamp may be newer than the item's from before,
    // when what it reads changed after the item did, and that is no change of the item since it failed.
    const unsigned failedAt = checker->GetStoredChangeTS();
    try {
        checker->DetermineState();
    } catch (const KelException&) {
        // The checker keeps its failure, and the item with it.
    }
    const unsigned changed = checker->GetStoredChangeTS();
    return changed > failedAt ? changed : 0;
}

unsigned TreeItem::DetermineLastSupplierChange(SharedStr& failReason, ProgressState& failState) const {
    unsigned last = Actor::DetermineLastSupplierChange(failReason, failState);
    // A checker that failed is not visited as a supplier, as its failure is the item's at validation alone; yet what it
    // reads may change since, as when a circle of rules through it is broken or a name that it missed is given: that
    // is a change of the item, which is checked anew.
    last = std::max(last, FailedCheckerChange());
    // A call that failed for want of a template that it names by its container (one still to be added) is made
    // again when the templates there change.
    last = std::max(last, LatestTemplateChange(this));
    if (failState != PS_None)
        return last;
    last = std::max(last, LatestPropertyTextRead(this));
    // The calculator takes up a change of what its rule reads at the time of that change, which may be older than
    // the item's own, as when the rule was given after the change: letting go of its controller then, it let go of
    // the result that the item refers to. The item is changed now, so that it refers to the result made anew.
    if (last <= GetStoredChangeTS() && RefersToReleasedResult(this))
        last = std::max(last, UpdateMarker::GetActiveTS());
    // Only after a setting came or went can its time be later than the item's.
    if (LatestPropertyTextChangeAnywhere() > GetStoredChangeTS())
        last = std::max(last, FolderSettingsListChangeRead(this));
    try {
        // A holder without data of its own, as a container of the columns of a table, that failed on what its storage
        // held asks it for its time as well: a storage mended since is a change, which lets the holder recover.
        const bool failedHolder = WasFailed() && !IsDataItem() && !IsUnit() && GetCurrStorageManager();
        if (!IsDataReadable() && !failedHolder)
            return last;
        return std::max(last, StorageChangeTS(this));
    } catch (const KelException& error) {
        failReason = error.GetAsText();
        failState = PS_DetermineState;
        return last;
    }
}

} // namespace kel
