#include "tree/items/notify/ItemUpdate.h"

#include "core/actors/SuspendTrigger.h"
#include "tree/items/TreeItem.h"

namespace kel {

namespace {

bool IsPassedOver(const TreeItem* item) {
    return item->InTemplate() || item->Is(PS_Commit) || item->IsFailed();
}

/// False only when the update did not finish because the work was suspended.
bool Update(const TreeItem* item, InterestPtr<const TreeItem>& holder) {
    holder = item;
    return item->SuspendibleUpdate(PS_Commit) != AVS_SuspendedOrFailed || !SuspendTrigger::DidSuspend();
}

} // namespace

bool ItemUpdateImpl(const TreeItem* item, const char*, InterestPtr<const TreeItem>& holder) {
    if (IsPassedOver(item))
        return true;
    // The data of a result that the calculation of its parent makes pass by that calculation, which an update of
    // the result alone would pass over: they are made, so that a failure of the calculation fails the result.
    if (item->IsPassor() && item->IsEndogenous() && item->IsDataItem()) {
        holder = item;
        return item->PrepareDataUsage(DRL_Update) || !SuspendTrigger::DidSuspend();
    }
    return Update(item, holder);
}

bool TreeUpdateImpl(const TreeItem* item, const char*, InterestPtr<const TreeItem>& holder) {
    for (const TreeItem* walk = item->WalkConstSubTree(nullptr); walk; walk = item->WalkConstSubTree(walk))
        if (!IsPassedOver(walk) && !Update(walk, holder))
            return false;
    return true;
}

} // namespace kel
