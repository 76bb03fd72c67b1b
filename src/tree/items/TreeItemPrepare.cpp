// Preparing an item's data before anybody reads them: meta information and suppliers first, then the data are
// calculated by the item's calculator or taken from the item it refers to. Each step follows the next only when
// the one before left the data missing.
#include "tree/items/TreeItem.h"

#include "core/actors/SuspendTrigger.h"
#include "core/actors/UpdateMarker.h"
#include "core/errors/KelException.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/DataLocks.h"

namespace kel {

namespace {

bool CanReproduce(const TreeItem* item) {
    return !item->GetCalcRuleText().empty() && !item->GetTSF(TSF_HasConfigData);
}

} // namespace

bool TreeItem::PrepareDataUsage(DrlType drlType) const {
    const DrlType update = DrlType(drlType & ~DRL_ThrowOnFail);
    SuspendTrigger::ConditionalBlocker blocker(update & DRL_CertainUpdate);
    KEL_SOFT_CHECK(IsPartOfInterest() || update == DRL_UpdateNever || GetProgress() >= PS_DataReady ||
                   GetTSF(TSF_HasConfigData));
    {
        UpdateMarker::ChangeSourceLock source(this, "PrepareDataUsage");
        UpdateMetaInfo();
    }
    const TreeItem* ultimate = GetCurrUltimateItem();
    auto settle = [&](bool checkSuspension) {
        if (checkSuspension && SuspendTrigger::DidSuspend())
            return false;
        if (ultimate->HasData())
            return true;
        if (drlType & DRL_ThrowOnFail)
            ThrowFail();
        return false;
    };
    auto ready = [&] {
        if (GetProgress() < PS_DataReady)
            SetProgress(PS_DataReady);
        return true;
    };
    if (WasFailedAt(PS_DataReady))
        return settle(false);
    if (ultimate->IsDataInMem())
        return ready();
    try {
        if (IsDataItem() && !ultimate->HasData() && !CanReproduce(this) && !IsEndogenous()) {
            Fail("No calculation rule or storage manager was specified and no specific primary data was provided",
                 PS_DataReady);
            return settle(false);
        }
        if (update != DRL_UpdateNever && UpdateSuppliers(PS_DataReady) != AVS_Ready)
            return settle(true);
        if (!ultimate->HasData() && m_Calculator) {
            const AbstrCalculator* calculator = m_Calculator.get();
            TreeItem* result = calculator->CreateResultingTreeItem(true, update == DRL_CertainUpdate);
            if (calculator->WasFailed() && !WasFailed())
                Fail(calculator);
            if (calculator->WasFailedAt(PS_DataReady))
                return settle(false);
            if (!result)
                return false;
            ultimate = GetCurrUltimateItem();
            if (ultimate->HasData())
                return ready();
            if (result != this && !result->IsCacheItem()) {
                bool done = result->PrepareDataUsage(drlType);
                if (result->WasFailed() && !WasFailed())
                    Fail(result);
                if (!done)
                    return settle(true);
            }
            ultimate = GetCurrUltimateItem();
            if (ultimate->HasData())
                return ready();
        }
        if (SuspendTrigger::DidSuspend())
            return false;
        if (WasFailedAt(PS_DataReady))
            return settle(false);
        return ready();
    } catch (const KelException& error) {
        Fail(error.GetAsText(), PS_DataReady);
        return settle(false);
    }
}

bool TreeItem::PrepareData() const {
    return PrepareDataUsage(DRL_Update);
}

} // namespace kel
