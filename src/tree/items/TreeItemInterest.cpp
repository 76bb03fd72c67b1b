// The interest of an item in what it depends on, and the dropping of its value. An item acquires its referred
// item, calculator, integrity checker, storage and (for a cache item) its parent when its first interest starts,
// and lets them go when its last one stops.
#include "tree/items/TreeItem.h"

#include "core/errors/KelException.h"
#include "tree/cache/DataStoreManager.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/ItemDataSteps.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/units/AbstrUnit.h"

#include <array>

namespace kel {

void TreeItem::StartInterest() const {
    // What is taken is kept apart until every step is done: when a later step raises, it is given back, in reverse
    // order, and what the item holds stays as it was.
    InterestHolds taken;
    try {
        // Working out the referred item brings the parent's meta information up to date, which the question of the
        // calculator needs asked only once.
        taken.referred = GetReferredItem();
        // Most items that get wanted (results, say) have neither a rule nor a calculator: they do not ask.
        if ((m_Calculator || !m_CalcRule.empty()) && HasCalculatorOnceParentKnown())
            taken.calculator = GetCalculator();
        if (HasOwnIntegrityCheck(this))
            taken.checker = GetIntegrityChecker();
        if (IsCacheItem())
            taken.parent = GetTreeParent();
        Actor::StartInterest();
        if (const TreeItem* holder = StorageHolderOfData(this)) {
            try {
                if (AbstrStorageManager* manager = holder->GetStorageManager()) {
                    manager->StartInterest(holder, this);
                    taken.storageHolder = holder;
                    taken.storageManager.reset(manager);
                }
            } catch (...) {
                Actor::StopInterest();
                throw;
            }
        }
    } catch (const KelException& error) {
        taken.Clear();
        // What the item needs cannot be had, so neither can the item: a supplier that refuses its interest has
        // failed, and its failure becomes the item's, for the item's users and for whoever asks it after the
        // error. A change that lets the rule be worked out invalidates the item and so clears it.
        if (!WasFailed())
            Fail(error.GetAsText(), PS_MetaInfo);
        throw;
    }
    // An invalidation on the way (while the referred item is worked out, say) may have handed the interest to what
    // the item has now; that goes again, and what was taken here is held.
    m_InterestHolds.Swap(taken);
    TellStorageOfStop(taken);
}

void TreeItem::StopInterest() const {
    InterestHolds held;
    held.Swap(m_InterestHolds);
    TellStorageOfStop(held);
    // The actor's part gives back the supplier interests; most items that lose their last interest gave them back
    // when their data were made, and skip the call.
    if (DoesHaveSupplInterest())
        Actor::StopInterest();
    held.Clear();
    // Only data in memory can be let go, and most items that lose their last interest hold none (anymore).
    if (const TreeItem* ultimate = GetCurrUltimateItem(); ultimate->IsDataInMem())
        ultimate->TryCleanupMem();
}

void TreeItem::TellStorageOfStop(InterestHolds& held) const {
    if (held.storageManager)
        held.storageManager->StopInterest(held.storageHolder.get(), this);
    held.storageManager.reset();
    held.storageHolder = nullptr;
}

void TreeItem::HoldRuleInterest(const Actor* calculator, const Actor* referred) const {
    InterestPtr<const Actor> newCalculator(calculator);
    InterestPtr<const Actor> newReferred(referred);
    InterestPtr<const Actor> oldCalculator = std::exchange(m_InterestHolds.calculator, std::move(newCalculator));
    InterestPtr<const Actor> oldReferred = std::exchange(m_InterestHolds.referred, std::move(newReferred));
}

void TreeItem::DropValue() const {
    if (IsDataItem() && GetTSF(TSF_DsAllocated)) {
        if (DataStoreManager* cache = DataStoreManager::Curr())
            cache->DropData(static_cast<const AbstrDataItem*>(this));
        return;
    }
    ClearData();
    if (IsUnit() && GetTSF(TSF_RangeInCache))
        if (DataStoreManager* cache = DataStoreManager::Curr())
            cache->DropUnit(static_cast<const AbstrUnit*>(this));
}

} // namespace kel
