// The interest of an item in what it depends on, and the dropping of its value. An item acquires its referred
// item, calculator, integrity checker, storage and (for a cache item) its parent when its first interest starts,
// and lets them go when its last one stops.
#include "tree/items/TreeItem.h"

#include "core/errors/KelException.h"
#include "core/objects/SharedPtr.h"
#include "tree/cache/DataStoreManager.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/ItemDataSteps.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/units/AbstrUnit.h"

#include <array>

namespace kel {

namespace {
/// How often the start of an interest takes what the item refers to again after an invalidation on the way.
constexpr unsigned c_MaxInterestStartRounds = 4;
} // namespace

void TreeItem::StartInterest() const {
    InterestStartMark starting(this);
    // Every interest taken is given back, in reverse order, when a later step raises. At most four are taken; each
    // is held by reference too, as an invalidation on the way may let go of what the item referred to.
    std::array<SharedPtr<const Actor>, 4> taken;
    std::size_t nrTaken = 0;
    // The supplier whose interest is being taken, while it is: one that refuses it tells how the item fails.
    const Actor* taking = nullptr;
    auto take = [&taken, &nrTaken, &taking](const Actor* actor) {
        if (!actor)
            return;
        SharedPtr<const Actor> held(actor);
        taking = actor;
        actor->IncInterestCount();
        taking = nullptr;
        taken[nrTaken++] = std::move(held);
    };
    auto giveBack = [&taken, &nrTaken] {
        while (nrTaken != 0)
            taken[--nrTaken]->DecInterestCount();
    };
    try {
        // A circle of rules may invalidate the item while this takes what it refers to: the invalidation takes
        // nothing over then, and what it replaced is given back and its successors taken, as often as it happens
        // (an invalidation at a time stamp happens once).
        for (unsigned round = 0;; ++round) {
            InterestStartMark::TakeChangeWhileStarting(this);
            // Working out the referred item brings the parent's meta information up to date, which the question of
            // the calculator needs asked only once.
            take(GetReferredItem());
            // Most items that get wanted (results, say) have neither a rule nor a calculator: they do not ask.
            if ((m_Calculator || !m_CalcRule.empty()) && HasCalculatorOnceParentKnown())
                take(GetCalculator());
            if (HasOwnIntegrityCheck(this))
                take(GetIntegrityChecker());
            if (IsCacheItem())
                take(GetTreeParent());
            Actor::StartInterest();
            if (!InterestStartMark::TakeChangeWhileStarting(this) || round == c_MaxInterestStartRounds)
                break;
            giveBack();
        }
        if (const TreeItem* holder = StorageHolderOfData(this)) {
            try {
                if (AbstrStorageManager* manager = holder->GetStorageManager())
                    manager->StartInterest(holder, this);
            } catch (...) {
                Actor::StopInterest();
                throw;
            }
        }
    } catch (const KelException& error) {
        giveBack();
        // What the item needs cannot be had, so neither can the item: a supplier that refuses its interest has
        // failed, and its failure becomes the item's, for the item's users and for whoever asks it after the
        // error. A change that lets the rule be worked out invalidates the item and so clears it.
        if (!WasFailed())
            FailForRefusedInterest(taking, error.GetAsText());
        throw;
    } catch (...) {
        giveBack();
        throw;
    }
}

void TreeItem::FailForRefusedInterest(const Actor* supplier, WeakStr reason) const {
    Fail(reason, PS_MetaInfo);
    // A supplier that failed while determining its state (a walk met a determination still under way, through a
    // circle of rules that the same walk was breaking, say) refuses for as long as that walk lasts: it is determined
    // again at every new time stamp. The item's failure stands no longer: the next determination at a newer time
    // stamp invalidates the item again, which takes its rule and interests up anew.
    if (supplier && supplier->WasFailedAt(PS_DetermineState) && WasFailed())
        m_State.Set(AF_FailedAmidDetermination);
}

void TreeItem::StopInterest() const {
    if (const TreeItem* holder = StorageHolderOfData(this))
        if (const AbstrStorageManager* manager = holder->GetCurrStorageManager())
            manager->StopInterest(holder, this);
    // The actor's part gives back the supplier interests; most items that lose their last interest gave them back
    // when their data were made, and skip the call.
    if (DoesHaveSupplInterest())
        Actor::StopInterest();
    if (IsCacheItem())
        if (const TreeItem* parent = GetTreeParent())
            parent->DecInterestCount();
    // The checker holds the interest that the item gave it also when the check was cleared meanwhile.
    if (m_IntegrityChecker)
        m_IntegrityChecker->DecInterestCount();
    // Most items that lose their last interest (results, say) have no calculator: it is asked first.
    if (m_Calculator && HasCalcRule(this))
        m_Calculator->DecInterestCount();
    if (const TreeItem* ref = GetCurrRefItem())
        ref->DecInterestCount();
    // Only data in memory can be let go, and most items that lose their last interest hold none (anymore).
    if (const TreeItem* ultimate = GetCurrUltimateItem(); ultimate->IsDataInMem())
        ultimate->TryCleanupMem();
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
