#include "tree/calculation/SymbDC.h"

#include "core/actors/SuspendTrigger.h"
#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "tree/items/TreeItem.h"

namespace kel {

namespace {

thread_local IntegrityCheckScope* t_Checks = nullptr;

} // namespace

IntegrityCheckScope::IntegrityCheckScope(const TreeItem* checked) : m_Checked(checked), m_Outer(t_Checks) {
    t_Checks = this;
}

IntegrityCheckScope::~IntegrityCheckScope() {
    t_Checks = m_Outer;
}

bool IntegrityCheckScope::IsChecking(const TreeItem* item) {
    for (const IntegrityCheckScope* scope = t_Checks; scope; scope = scope->m_Outer)
        if (scope->m_Checked == item)
            return true;
    return false;
}

SymbDC::SymbDC(LispPtr key, LispPtr symbol) : IndirectDC(key), m_Name(symbol.GetSymbId()) {}

const Class* SymbDC::GetDynamicClass() const {
    static Class cls(nullptr, Actor::GetStaticClass(), TokenID("SymbDC"));
    return &cls;
}

TreeItem* SymbDC::CalcResult(bool mustCalc) const {
    if (mustCalc && !GetInterestCount())
        kel_check_failed("!doCalc || GetInterestCount()", "MoreDataControllers", 0);
    if (!GetOld())
        if (const TreeItem* root = GetSessionRoot())
            if (const TreeItem* found = root->FindItem(m_Name)) {
                SetOld(const_cast<TreeItem*>(found)); // the tree's items are shared and change through const
                if (found->IsCacheItem())
                    m_Carrier = FindResultCarrier(root, m_Name);
                SetDCF(DCF_FollowsResult, bool(m_Carrier));
            }
    TreeItem* item = GetOld();
    if (!item)
        ThrowFail(mySSPrintF("Cannot find Item %s", m_Name.GetStr()), PS_MetaInfo);
    if (!mustCalc)
        return item;
    // What the name leads through stays while the item is brought up to date, also over a suspension.
    if (GetInterestCount() && !DoesHaveSupplInterest())
        StartSupplInterest();
    if (!IntegrityCheckScope::IsChecking(item))
        item->SuspendibleUpdate(PS_Commit);
    bool suspended = SuspendTrigger::DidSuspend();
    bool prepared = !suspended && item->PrepareDataUsage(DRL_Update);
    if (item->IsFailed())
        Fail(item);
    if (suspended || !prepared)
        return nullptr;
    // The named item has its values, which is all that this reference derives: what it held of its suppliers goes,
    // as a calculation's does once it has its result.
    StopSupplInterest();
    return item;
}

bool SymbDC::FoundItemLeftTree() const {
    const TreeItem* item = GetOld();
    return item && !m_Carrier && item->HasLeftTree();
}

void SymbDC::StartInterest() const {
    // Held for as long as its holder is shown, a reference that took its suppliers here would keep them, and count as
    // active, all that time: nothing raises its progress, which would let them go.
    StartResultInterest();
}

ActorVisitState SymbDC::VisitSuppliers(ActorVisitor& visitor) const {
    if (m_Carrier && visitor.Visit(m_Carrier.get()) == AVS_SuspendedOrFailed)
        return AVS_SuspendedOrFailed;
    // A reference that failed with its item is looked at again when the item changes, as when a missing file that it
    // reads is put in place and the item is invalidated: the failure then goes. A sound reference follows its item
    // through those who read it.
    if (const TreeItem* item = GetOld(); item && WasFailed() && visitor.Visit(item) == AVS_SuspendedOrFailed)
        return AVS_SuspendedOrFailed;
    return IndirectDC::VisitSuppliers(visitor);
}

void SymbDC::DoInvalidate() const {
    if (m_Carrier) {
        Clear();
        m_Carrier.reset();
        SetDCF(DCF_FollowsResult, false);
    }
    IndirectDC::DoInvalidate();
}

} // namespace kel
