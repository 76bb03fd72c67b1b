// The meta information of an item, its referred item and its suppliers, as far as a plain item has them. The
// calculation rule, the storage binding and the stored properties extend these steps where marked.
#include "tree/items/TreeItem.h"

#include "core/actors/DeterminationEnd.h"
#include "core/actors/UpdateMarker.h"
#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/calculation/DataController.h"
#include "tree/calculation/SymbDC.h"
#include "tree/items/ItemDataSteps.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/items/copy/CopyTreeContext.h"
#include "tree/items/copy/StoredPropSuppliers.h"
#include "tree/items/notify/StateChange.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/StorageSession.h"

#include <memory>
#include <utility>
#include <vector>

namespace kel {

namespace {

/// The refills that wait until a thread is done working out meta information.
struct MetaInfoWork {
    std::vector<std::pair<SharedPtr<const TreeItem>, SharedPtr<AbstrCalculator>>> waitingRefills;
    /// The calculators that refills replaced meanwhile: a walk over the suppliers further up may still be on them.
    std::vector<SharedPtr<const AbstrCalculator>> replacedCalculators;

    bool empty() const { return waitingRefills.empty() && replacedCalculators.empty(); }
};

/// How deep a thread is in working out meta information, and what waits until it is done. One object, so that the
/// many calls that find the meta information known look it up once, and a plain one: a thread-local object with a
/// constructor or destructor is looked up through a guard at every use.
struct MetaInfoThread {
    unsigned depth = 0;
    bool refilling = false;
    /// Made when the first refill waits on the thread; owned by t_MetaInfoWork.
    MetaInfoWork* work = nullptr;

    bool HasWorkLeft() const { return depth == 0 && !refilling && work && !work->empty(); }
};
// Looked up at every step of the meta information, so in static TLS, at a fixed offset from the thread pointer.
[[gnu::tls_model("initial-exec")]] constinit thread_local MetaInfoThread t_MetaInfo;

/// Lets go of the thread's waiting work when the thread ends; the pointer to it goes first, as what is let go may
/// work out meta information again.
struct MetaInfoWorkOwner {
    std::unique_ptr<MetaInfoWork> work;
    ~MetaInfoWorkOwner() { t_MetaInfo.work = nullptr; }
};
thread_local MetaInfoWorkOwner t_MetaInfoWork;

MetaInfoWork& WorkOf(MetaInfoThread& thread) {
    if (!thread.work) {
        t_MetaInfoWork.work = std::make_unique<MetaInfoWork>();
        thread.work = t_MetaInfoWork.work.get();
    }
    return *thread.work;
}

/// A holder without data of its own (a container of the columns of a table) whose storage could not complete it
/// watches the storage from then on, with the time that it has now: another program that mends the file makes a
/// change, after which the failed holder finds the new time and is worked out again. Holders with data watch their
/// storage as they read it.
void WatchFailedStorage(const TreeItem* holder, const AbstrStorageManager& manager) {
    StorageSession* session = GetStorageSession();
    if (holder->IsDataItem() || holder->IsUnit() || !session)
        return;
    try {
        // At the holder's own stamp: the time as it is now is no change to the holder.
        const FileDateTime changed = manager.GetWatchedChangeDateTime(holder, "");
        session->RegisterExternalTS(manager.GetChangeKey("").c_str(), changed, holder->GetStoredChangeTS());
    } catch (const KelException&) {
        // The storage's own failure is the one to report.
    }
}

/// The storage parent of an item lets its storage add to the item what the storage holds (columns, layers, grid
/// data; the columns of a query of its own) or check the declared ones, once the item's meta information is known.
void CompleteFromStorage(const TreeItem* item) {
    const TreeItem* holder = item->GetStorageParent(false);
    if (!holder)
        return;
    AbstrStorageManager* manager = holder->GetStorageManager();
    if (!manager)
        return;
    try {
        manager->UpdateTree(holder, const_cast<TreeItem*>(item));
    } catch (const KelException&) {
        WatchFailedStorage(holder, *manager);
        throw;
    }
}

/// The integrity checker made again for an invalidated item. Checkers are shared per item and text, so the old
/// one comes back while it is still held: what it worked out from the item before goes with the item's change, at
/// the item's own stamp. A later stamp, as the one of a determination that found a supplier changed, would make the
/// checker, a supplier of the item, newer than the item, and so invalidate the item again at each next look.
const AbstrCalculator* RenewedIntegrityChecker(const TreeItem* item, const AbstrCalculator* old) {
    const AbstrCalculator* checker = item->GetIntegrityChecker();
    if (checker && checker == old && checker->GetStoredChangeTS() != 0 &&
        checker->GetStoredChangeTS() < item->GetStoredChangeTS())
        checker->InvalidateWithHolder();
    return checker;
}

/// Whether the referred item r, or an item along its chain of referred items, has sub-items of its own.
bool HasSubItemsAlongChain(const TreeItem* r) {
    for (const TreeItem* link = r; link; link = link->GetCurrRefItem()) {
        if (!link->IsDataItem())
            link->UpdateMetaInfo();
        if (link->_HasSubItems())
            return true;
    }
    return false;
}

/// What an item takes over from the item r that its rule refers to, once its meta information is known:
/// - when r has sub-items (or an item along its chain has), r's content: the sub-items that the item declares itself
///   take over their namesakes, with r's properties where they have none and calculators set by the item. A
///   calculated result has no place in the tree: the item gets a hidden copy of each of its sub-items that it does
///   not declare, so that it lists them, and each copy selects its namesake from what the item's rule computes;
/// - else r's properties, as far as they are copied with an item.
/// What is taken over is no part of the item's configuration: the property values are marked as taken over, so a
/// saved script leaves them out, and what was taken over before is replaced.
/// The hidden copies that an earlier result of the item's rule gave it, of sub-items that no item along the chain
/// of what the rule refers to now has, leave the item: a load of the changed model would not list them. Sub-items
/// that the item declares, and those that a client added, are not copies and stay.
void LetGoOfCopiesNoLongerInResult(TreeItem* dest, const TreeItem* r) {
    std::vector<SharedPtr<TreeItem>> gone;
    for (TreeItem* sub = dest->_GetFirstSubItem(); sub; sub = sub->GetNextItem()) {
        if (!sub->IsEndogenous() || !sub->GetTSF(TSF_CalcSetByParent))
            continue;
        bool inResult = false;
        for (const TreeItem* link = r; link && !inResult; link = link->GetCurrRefItem())
            inResult = link->GetSubTreeItemByID(sub->GetID()) != nullptr;
        if (!inResult)
            gone.emplace_back(sub);
    }
    for (const SharedPtr<TreeItem>& copy : gone)
        copy->LeaveFill();
}

void TakeOverFromReferred(const TreeItem* item, const TreeItem* r) {
    if (item->GetTSF(TSF_CalcSetByParent))
        return;
    auto* dest = const_cast<TreeItem*>(item);
    LetGoOfCopiesNoLongerInResult(dest, r);
    if (HasSubItemsAlongChain(r)) {
        if (r->IsCacheItem())
            CopyTreeContext(dest, r, "", DCM_FillFromCacheItem).Apply();
        else if (item->GetFirstSubItem())
            CopyTreeContext(dest, r, "", DCM_FillFromReferred).Apply();
        return;
    }
    CopyPropsContext(dest, r, cpy_mode::all, false, PropCopyKind::takenOver).Apply();
}

/// Invalidates the data block that an item keeps. Its units may not be had now, as while a circle of rules runs
/// through the domain: that is its failure, which the item reads, and the invalidation of the item goes on, so that
/// it gives back what its interest held before.
template <typename Invalidation>
void InvalidateKeptDataBlock(const AbstrCalculator& block, Invalidation&& invalidate) {
    try {
        invalidate(block);
    } catch (const KelException& error) {
        block.Fail(error.GetAsText(), PS_MetaInfo);
    }
}

/// A calculator that was made but not completed, as when a name in its rule failed, is the item's calculator without
/// the item's interest, while the end of that interest and the next invalidation give back what the item's calculator
/// holds. It takes the interest now; one that refuses it goes, and is made again when the rule is next worked out.
void TakeInterestInIncompleteCalculator(ForwardSharedPtr<AbstrCalculator>& calculator) {
    if (!calculator)
        return;
    try {
        calculator->IncInterestCount();
    } catch (const KelException&) {
        calculator.reset();
    }
}

} // namespace

const TreeItem* TreeItem::GetReferredItemAnew() const {
    if (m_Parent)
        m_Parent->UpdateMetaInfo();
    // An item that refers to nothing and has no rule to work out, as most units and the primary data, answers here.
    if (m_ReferredItem || m_Calculator || (!m_CalcRule.empty() && !InTemplate()))
        WorkOutReferredItem();
    return m_ReferredItem.get();
}

void TreeItem::SetReferredItem(const TreeItem* r) const {
    if (r == m_ReferredItem.get())
        return;
    HandOverName(m_ReferredItem.get());
    m_ReferredItem = r;
    if (!r)
        return;
    r->DetermineState();
    if (GetTSF(TSF_KeepData) && !r->GetTSF(TSF_KeepData))
        r->SetKeepDataState(true);
}

void TreeItem::RefillForNewCall(AbstrCalculator* calculator) const {
    MetaInfoThread& thread = t_MetaInfo;
    // An item of interest gets its new calculator, whose suppliers are then determined, only when no
    // determination runs that may be walking those suppliers: it would take them for a cycle.
    if ((thread.depth != 0 || UpdateMarker::IsInDetermineState()) && GetInterestCount() != 0) {
        WorkOf(thread).waitingRefills.emplace_back(this, calculator);
        return;
    }
    const bool held = HoldsStartedItemInterest(this);
    // What the interest holds now: the calculator (for an item with a rule) and the referred item.
    SharedPtr<const AbstrCalculator> oldCalculator = held && HasCalcRule(this) ? m_Calculator.get() : nullptr;
    SharedPtr<const TreeItem> oldRef = held ? m_ReferredItem.get() : nullptr;
    if (thread.depth != 0 && m_Calculator)
        WorkOf(thread).replacedCalculators.emplace_back(m_Calculator.get());
    try {
        SetCalculator(calculator);
    } catch (const KelException& error) {
        Fail(error.GetAsText(), PS_MetaInfo);
    }
    if (held) {
        // The invalidation below takes over what the item refers to now; the calculator, when kept, stays held.
        if (m_Calculator && HasCalcRule(this))
            m_Calculator->IncInterestCount();
        if (m_ReferredItem)
            m_ReferredItem->IncInterestCount();
    }
    Invalidate();
    if (oldCalculator)
        oldCalculator->DecInterestCount();
    if (oldRef)
        oldRef->DecInterestCount();
}

void TreeItem::ForgetCalculatorsSetByRule() const {
    for (const TreeItem* sub = _GetFirstSubItem(); sub; sub = sub->GetNextItem()) {
        if (!sub->GetTSF(TSF_CalcSetByParent))
            continue;
        sub->ForgetCalculatorsSetByRule();
        // The interest that the sub-item holds passes from the calculator to none. The mark goes with the
        // calculator: a sub-item that still has one (its refill waits for a determination to end) keeps it.
        sub->RefillForNewCall(nullptr);
        if (!sub->m_Calculator)
            sub->m_Flags.Clear(TSF_CalcSetByParent);
    }
}

namespace {

/// Refills wait for the end of the determination that was running when they were asked for, and so does the
/// freeing of the controllers that calculators let go of in it.
void CompleteRefillsAfterDetermination() {
    if (t_MetaInfo.HasWorkLeft())
        TreeItem::CompleteWaitingRefills();
    AbstrCalculator::FreeControllersLetGoAmidDetermination();
}

const bool s_RefillsAfterDeterminations =
    (UpdateMarker::SetDeterminationEndHook(&CompleteRefillsAfterDetermination), true);

} // namespace

void TreeItem::CompleteWaitingRefills() {
    // A refill works out rules, which complete meta information of their own: the refills that those ask for are
    // taken up by this loop, not by a nested one that could come back to an item whose calculator is being made.
    MetaInfoThread& thread = t_MetaInfo;
    if (thread.refilling || !thread.work || UpdateMarker::IsInDetermineState())
        return;
    MetaInfoWork& work = *thread.work;
    while (thread.depth == 0 && !work.waitingRefills.empty()) {
        auto waiting = std::move(work.waitingRefills);
        work.waitingRefills.clear();
        thread.refilling = true;
        struct Done {
            MetaInfoThread& thread;
            ~Done() { thread.refilling = false; }
        } done{thread};
        bool refilled = false;
        for (auto& [item, calculator] : waiting) {
            // An item whose calculator is being made further up, as an invalidation of an item of interest makes it,
            // takes its refill once that is done: the refill would make it again from within and take that for a
            // recursion. The end of the determination that made it comes back here.
            if (item->m_State.Get(ASF_MakingCalculator)) {
                work.waitingRefills.emplace_back(std::move(item), std::move(calculator));
                continue;
            }
            item->RefillForNewCall(calculator.get());
            refilled = true;
        }
        if (!refilled)
            break;
    }
    if (thread.depth == 0 && !work.replacedCalculators.empty()) {
        // Let go outside the list: the last reference may release what refers back to it.
        auto replaced = std::move(work.replacedCalculators);
        work.replacedCalculators.clear();
    }
}

void TreeItem::UpdateMetaInfoAnew() const {
    std::uint32_t busy = m_State.GetBusy();
    if (busy == ShiftedState(PS_DetermineState) || busy == ShiftedState(PS_MetaInfo) ||
        m_State.Get(ASF_MakingCalculator)) {
        // An item met while it determines its state may be no part of a cycle: the walk that determines it may
        // change it on the way.
        if (busy == ShiftedState(PS_DetermineState))
            NoteMetWhileDetermining(this);
        throwItemError("Invalid recursion in UpdateMetaInfo detected.\nCheck calculation rule and other referring "
                       "properties of this item and/or its SubItems");
    }
    MetaInfoThread& thread = t_MetaInfo;
    struct Depth {
        MetaInfoThread& thread;
        explicit Depth(MetaInfoThread& t) : thread(t) { ++thread.depth; }
        ~Depth() { --thread.depth; }
    };
    if (IsPassor()) {
        // A passor takes no part in the determination of states and has no meta information of its own to work
        // out: it is known once the passor has come this far.
        if (GetProgress() < PS_MetaInfo)
            m_State.SetProgress(PS_MetaInfo);
    } else {
        // Working out the state visits the calculators of the suppliers; a refill that this sets off waits until
        // those visits are over, since it lets go of the calculator that it replaces.
        Depth depth(thread);
        DetermineState();
        if (!Was(PS_MetaInfo) && !WasFailed()) {
            TreeItemContextHandle context(this, "UpdateMetaInfo");
            MakeEndoLock endogenous;
            UpdateOwnMetaInfo();
        }
    }
    if (thread.HasWorkLeft())
        CompleteWaitingRefills();
}

void TreeItem::UpdateOwnMetaInfo() const {
    // The property values that the rule's referred item gave are taken over again below, from the item that the rule
    // refers to now, if any.
    if ((GetTSF(TSF_HasStoredProps) || TakesOverStoredProps()) && !m_CalcRule.empty() && !GetTSF(TSF_CalcSetByParent)) {
        SetTakesOverStoredProps(false);
        m_StoredProps.EraseCopies();
    }
    try {
        {
            UpdateLock lock(this, PS_MetaInfo);
            // Only the items among the suppliers have meta information; the class registry tells them from the
            // calculators at a fraction of the cost of a dynamic cast.
            const Class* itemClass = TreeItem::GetStaticClass();
            auto visitor = MakeDerivedProcVisitor([itemClass](const Actor* supplier) {
                if (supplier->IsKindOf(itemClass))
                    static_cast<const TreeItem*>(supplier)->UpdateMetaInfo();
            });
            VisitSuppliers(visitor);
            UpdateRuleMetaInfo();
        }
        RaiseProgress(PS_MetaInfo);
        // Once the item's own meta information is known, so that the copy can ask the item for its sub-items.
        if (!WasFailed() && m_ReferredItem && !m_CalcRule.empty())
            TakeOverFromReferred(this, m_ReferredItem.get());
        // The storage parent adds what its storage implies here.
        if (!WasFailed())
            UnifyWithRuleResult();
        if (!WasFailed())
            CompleteFromStorage(this);
    } catch (const KelException& error) {
        RaiseProgress(PS_MetaInfo);
        Fail(error.GetAsText(), PS_MetaInfo);
    }
}

ActorVisitState TreeItem::SuspendibleUpdate(ProgressState state) const {
    UpdateMetaInfo();
    return Actor::SuspendibleUpdate(state);
}

void TreeItem::AssertPropChangeRights(const char* changeWhat) const {
    if (IsEndogenous() && s_MakeEndoLockCount == 0 && !UpdateMarker::IsInActiveState() &&
        !UpdateMarker::IsInDetermineState())
        throwItemErrorF("Illegal attempt to change the %s of an endogenous item", changeWhat);
}

bool TreeItem::_CheckResultType(const TreeItem* result) const {
    const Class* resultClass = result->GetDynamicObjClass();
    if (resultClass->IsDerivedFrom(GetDynamicObjClass()))
        return true;
    Fail(mySSPrintF("ItemType is incompatible with the result of the calculation which is of type %s",
                    resultClass->GetName()),
         PS_PrimaryData);
    return false;
}

ActorVisitState TreeItem::VisitSuppliers(ActorVisitor& visitor) const {
    if (visitor.Visit(m_Parent.get()) == AVS_SuspendedOrFailed)
        return AVS_SuspendedOrFailed;
    if (InTemplate())
        return AVS_Ready;
    // Texts that begin with '=' are evaluated in the item's context, so what they name is supplied to the item:
    // those of the stored properties, of the calculation rule and of the explicit suppliers.
    if (GetTSF(TSF_HasStoredProps) && VisitStoredPropSuppliers(this, visitor) == AVS_SuspendedOrFailed)
        return AVS_SuspendedOrFailed;
    if (IsExprText(m_CalcRule) && AbstrCalculator::VisitImplSuppl(visitor, this, m_CalcRule) == AVS_SuspendedOrFailed)
        return AVS_SuspendedOrFailed;
    // Nearly every item names no explicit suppliers and so has no record of them: it skips their text and list.
    if (m_ExplicitSuppliers) {
        if (SharedStr text = GetExplicitSuppliersText();
            IsExprText(text) && AbstrCalculator::VisitImplSuppl(visitor, this, text) == AVS_SuspendedOrFailed)
            return AVS_SuspendedOrFailed;
        unsigned nrExplicit = GetNrExplicitSuppliers();
        for (unsigned i = 0; i != nrExplicit; ++i) {
            const TreeItem* supplier = GetExplicitSupplier(i);
            if (supplier->InviteActorVisitor(visitor) == AVS_SuspendedOrFailed)
                return AVS_SuspendedOrFailed;
            if (!supplier->VisitConstVisibleSubTree(visitor))
                return AVS_SuspendedOrFailed;
        }
    }
    // With a rule, the calculator by invitation; the meta-information step has made it. It is held while it is
    // visited: what the visit sets off (an instance filled again) may give the item another calculator meanwhile.
    if (HasCalcRule(this) && m_Calculator) {
        SharedPtr<const AbstrCalculator> calculator = m_Calculator.get();
        if (calculator->InviteActorVisitor(visitor) == AVS_SuspendedOrFailed)
            return AVS_SuspendedOrFailed;
    }
    if (const TreeItem* holder = StorageHolderOfData(this))
        if (const AbstrStorageManager* manager = holder->GetStorageManager();
            manager && manager->VisitSuppliers(visitor, holder, this) == AVS_SuspendedOrFailed)
            return AVS_SuspendedOrFailed;
    // A checker that could not be made has already failed the item at Validation, which is all it decides: as a
    // supplier it would fail the item's data and their users too.
    // A check that names the item itself does not make the item its own supplier.
    if (HasOwnIntegrityCheck(this) && m_IntegrityChecker && !m_IntegrityChecker->WasFailedAt(PS_PrimaryData)) {
        IntegrityCheckScope ownValues(this);
        if (m_IntegrityChecker->InviteActorVisitor(visitor) == AVS_SuspendedOrFailed)
            return AVS_SuspendedOrFailed;
    }
    // An actor as such has no suppliers, so nothing is left to visit.
    return AVS_Ready;
}

void TreeItem::DoInvalidate() const {
    // The result of a rule is shared by the rule's text, which does not name the explicit suppliers: when the item
    // changes, that result is made again, so that a change of what the rule reads outside the tree (a file that a
    // supplier wrote, say) is followed.
    const bool namesSuppliers = HasExplicitSuppliersRecord() && !GetExplicitSuppliersText().empty();
    ForgetExplicitSuppliers();

    // What the item derived goes; it is let go only after the new calculation holds the interest, so that a
    // supplier shared by the old and the new one keeps its interest on the way.
    SharedPtr<const AbstrCalculator> oldChecker = m_IntegrityChecker.get();
    const_cast<ForwardSharedPtr<AbstrCalculator>&>(m_IntegrityChecker).reset();
    HandOverName(m_ReferredItem.get());
    SharedPtr<const TreeItem> oldRef = std::move(m_ReferredItem);
    m_ReferredItem = nullptr;
    SharedPtr<const AbstrCalculator> oldCalculator;
    // A calculator set by the parent, a data block and the calculator of configured data stay.
    bool keepCalculator = GetTSF(TSF_CalcSetByParent) || (IsDataItem() && GetTSF(TSF_HasConfigData)) ||
                          (m_Calculator && m_Calculator->IsDataBlockTask());
    // A data block that stays has no suppliers of its own to tell it of a change: one that failed with the item,
    // for want of a domain that a circle of rules kept from being made, say, is determined again with the item, or
    // it would keep failing the item after the cause was mended.
    if (keepCalculator && m_Calculator && m_Calculator->IsDataBlockTask() && m_Calculator->WasFailed())
        InvalidateKeptDataBlock(*m_Calculator.get(), [](const AbstrCalculator& block) { block.Invalidate(); });
    if (!keepCalculator && m_Calculator) {
        oldCalculator = m_Calculator.get();
        const_cast<ForwardSharedPtr<AbstrCalculator>&>(m_Calculator).reset();
        // A result that other items hold as well stays theirs: dropped, they could no longer read their values. The
        // item takes a fresh one of its own instead, which runs the rule again. This comes first: the invalidation
        // below lets go of the result as well.
        if (const DataController* controller = oldCalculator->GetCurrDataController(); controller && namesSuppliers) {
            if (controller->GetInterestCount() <= 1) {
                controller->Invalidate();
                controller->Clear();
            } else
                oldCalculator->LeaveSharedController();
        }
        // While it lives, the factory gives the same calculator for the same rule again: it must look up its names
        // anew, since items may have come or gone, and a failure to find one is no longer its state. A rule that
        // does not parse fails it again, which is its state, and does not refuse the change that led here.
        try {
            oldCalculator->InvalidateWithHolder();
        } catch (const KelException& error) {
            oldCalculator->Fail(error.GetAsText(), PS_MetaInfo);
        }
    }
    const bool hadInterest = HoldsStartedItemInterest(this);
    if (IsDataItem()) {
        m_State.Clear(ASF_DataReadableKnown);
        m_Flags.Clear(TSF_DataCheckKnown);
    }

    m_Flags.Clear(TSF_Reading);
    if (HasData() && !GetTSF(TSF_HasConfigData) && (IsLoadable() || m_Calculator || IsEndogenous()))
        DropValue();
    // A container that its rule fills is filled again when its meta information is next made, from the suppliers
    // as they are then: the items made before stay, and get what the rule gives them now.
    if (!IsDataItem() && !IsUnit() && (oldCalculator || m_Calculator || HasCalcRule(this)))
        ClearDataInMem();

    Actor::DoInvalidate();

    // A kept data block is evaluated again over the units as they are now.
    if (keepCalculator && m_Calculator && m_Calculator->IsDataBlockTask())
        InvalidateKeptDataBlock(*m_Calculator.get(),
                                [](const AbstrCalculator& block) { block.InvalidateWithHolder(); });
    // A kept calculator refers to its result again; a new one is made for an item of interest, which sets the new
    // referred item, and takes the interest over (a kept calculator keeps its own). So does the integrity checker,
    // which the next check uses and the end of the interest lets go.
    if (keepCalculator)
        ReferToKeptCalculatorsResult();
    if (hadInterest) {
        const AbstrCalculator* taking = nullptr;
        try {
            if (!keepCalculator && HasCalcRule(this))
                if (AbstrCalculator* calculator = GetCalculator()) {
                    taking = calculator;
                    calculator->IncInterestCount();
                }
        } catch (const KelException& error) {
            FailForRefusedInterest(taking, error.GetAsText());
            if (!keepCalculator && HasCalcRule(this))
                TakeInterestInIncompleteCalculator(const_cast<ForwardSharedPtr<AbstrCalculator>&>(m_Calculator));
        }
        bool checkerTaken = false;
        try {
            // A check that names the item reads its values as they are: renewing the check's interest does not
            // bring the item, which is being invalidated, further.
            IntegrityCheckScope ownValues(this);
            if (HasOwnIntegrityCheck(this))
                if (const AbstrCalculator* checker = RenewedIntegrityChecker(this, oldChecker.get())) {
                    checker->IncInterestCount();
                    checkerTaken = true;
                }
        } catch (const KelException& error) {
            // A checker without the item's interest goes: the next check makes it again and takes the interest.
            if (!checkerTaken)
                const_cast<ForwardSharedPtr<AbstrCalculator>&>(m_IntegrityChecker).reset();
            Fail(error.GetAsText(), PS_Validation);
        }
        if (const TreeItem* ref = GetReferredItem())
            ref->IncInterestCount();
    }

    if (IsCacheItem()) {
        unsigned ts = GetStoredChangeTS();
        for (TreeItem* sub = _GetFirstSubItem(); sub; sub = sub->GetNextItem())
            if (sub->GetStoredChangeTS() < ts)
                sub->InvalidateAt(ts);
    } else
        NotifyStateChange(this, NC_Invalidated);

    if (hadInterest) {
        // Only what the first interest took is given back (TreeItemInterest.cpp).
        if (oldCalculator && HasCalcRule(this))
            oldCalculator->DecInterestCount();
        if (oldChecker)
            oldChecker->DecInterestCount();
        if (oldRef)
            oldRef->DecInterestCount();
    }
}

} // namespace kel
