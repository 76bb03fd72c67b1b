// The meta information of an item, its referred item and its suppliers, as far as a plain item has them. The
// calculation rule, the storage binding and the stored properties extend these steps where marked.
#include "tree/items/TreeItem.h"

#include "core/actors/UpdateMarker.h"
#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/items/copy/StoredPropSuppliers.h"

namespace kel {

const TreeItem* TreeItem::GetReferredItem() const {
    if (m_Parent)
        m_Parent->UpdateMetaInfo();
    WorkOutReferredItem();
    return m_ReferredItem.get();
}

const TreeItem* TreeItem::GetCurrUltimateItem() const {
    const TreeItem* item = this;
    while (const TreeItem* next = item->GetCurrRefItem())
        item = next;
    return item;
}

void TreeItem::SetReferredItem(const TreeItem* r) const {
    if (r == m_ReferredItem.get())
        return;
    m_ReferredItem = r;
    if (!r)
        return;
    r->DetermineState();
    if (GetTSF(TSF_KeepData) && !r->GetTSF(TSF_KeepData))
        r->SetKeepDataState(true);
}

void TreeItem::UpdateMetaInfo() const {
    std::uint32_t busy = m_State.GetBusy();
    if (busy == ShiftedState(PS_DetermineState) || busy == ShiftedState(PS_MetaInfo) ||
        m_State.Get(ASF_MakingCalculator))
        throwItemError("Invalid recursion in UpdateMetaInfo detected.\nCheck calculation rule and other referring "
                       "properties of this item and/or its SubItems");
    if (IsPassor()) {
        if (GetProgress() < PS_MetaInfo)
            m_State.SetProgress(PS_MetaInfo);
    } else
        DetermineState();
    if (Was(PS_MetaInfo) || WasFailed())
        return;
    TreeItemContextHandle context(this, "UpdateMetaInfo");
    ++s_MakeEndoLockCount;
    try {
        {
            UpdateLock lock(this, PS_MetaInfo);
            auto visitor = MakeDerivedProcVisitor([](const Actor* supplier) {
                if (auto item = dynamic_cast<const TreeItem*>(supplier))
                    item->UpdateMetaInfo();
            });
            VisitSuppliers(visitor);
            UpdateRuleMetaInfo();
        }
        RaiseProgress(PS_MetaInfo);
        // The storage parent adds what its storage implies here.
        if (!WasFailed())
            UnifyWithRuleResult();
    } catch (const KelException& error) {
        RaiseProgress(PS_MetaInfo);
        Fail(error.GetAsText(), PS_MetaInfo);
    }
    --s_MakeEndoLockCount;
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
    if (VisitStoredPropSuppliers(this, visitor) == AVS_SuspendedOrFailed)
        return AVS_SuspendedOrFailed;
    unsigned nrExplicit = GetNrExplicitSuppliers();
    for (unsigned i = 0; i != nrExplicit; ++i) {
        const TreeItem* supplier = GetExplicitSupplier(i);
        if (supplier->InviteActorVisitor(visitor) == AVS_SuspendedOrFailed)
            return AVS_SuspendedOrFailed;
        if (!supplier->VisitConstVisibleSubTree(visitor))
            return AVS_SuspendedOrFailed;
    }
    if (VisitCalculator(visitor) == AVS_SuspendedOrFailed)
        return AVS_SuspendedOrFailed;
    // The storage manager's suppliers and the integrity checker are visited here.
    return Actor::VisitSuppliers(visitor);
}

void TreeItem::DoInvalidate() const {
    ForgetExplicitSuppliers();
    m_Flags.Clear(TSF_Reading);
    // Data, calculators and storage answers are dropped here by their owners.
    Actor::DoInvalidate();
}

} // namespace kel
