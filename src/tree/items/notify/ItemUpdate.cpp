#include "tree/items/notify/ItemUpdate.h"

#include "core/actors/SuspendTrigger.h"
#include "core/actors/UpdateMarker.h"
#include "core/errors/KelException.h"
#include "core/text/SharedStr.h"
#include "tree/items/TreeItem.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/AssociatedFile.h"

namespace kel {

namespace {

/// The item whose update a client asked for on this thread, while that update runs.
thread_local const TreeItem* t_Asked = nullptr;

/// Names the item asked for while its update runs, and gives back the one of an update around it.
class AskedScope {
public:
    explicit AskedScope(const TreeItem* item) : m_Outer(t_Asked) { t_Asked = item; }
    ~AskedScope() { t_Asked = m_Outer; }
    AskedScope(const AskedScope&) = delete;
    AskedScope& operator=(const AskedScope&) = delete;

private:
    const TreeItem* m_Outer;
};

/// Whether the item is failed as it stands. A determination that found it failed may have set off a fresh time stamp,
/// at which a failure met amid a walk under way is looked at again: the update answers after that look, or it would
/// pass over an item that the next question finds neither failed nor updated.
bool IsFailedAsItStands(const TreeItem* item) {
    if (!item->IsFailed())
        return false;
    if (item->GetLastDetermineTS() < UpdateMarker::impl::tsLast.load())
        item->DetermineState();
    return item->WasFailed();
}

bool IsPassedOver(const TreeItem* item) {
    return item->InTemplate() || item->Is(PS_Commit) || IsFailedAsItStands(item);
}

/// Puts the item into the holder, which takes an interest in it; false when the item refused the interest for the
/// failure that taking it brought to light (an operator of its rule that takes no arguments of these types, say).
/// That failure is the item's answer to the update: it is not raised to the caller as an error of the call as well.
bool Hold(const TreeItem* item, InterestPtr<const TreeItem>& holder) {
    try {
        holder = item;
    } catch (const KelException&) {
        if (!item->WasFailed())
            throw;
        return false;
    }
    return true;
}

/// False only when the update did not finish because the work was suspended.
bool Update(const TreeItem* item, InterestPtr<const TreeItem>& holder) {
    if (!Hold(item, holder))
        return true;
    AskedScope asked(item);
    return item->SuspendibleUpdate(PS_Commit) != AVS_SuspendedOrFailed || !SuspendTrigger::DidSuspend();
}

/// A sub-item of a calculated result is a passor: it takes no part in the updates of the tree, as the calculation
/// of its result makes its data. Updating it asks for those data, so that a calculation that fails fails the sub-item
/// at once, with the calculation's reason, and not first when its values are read.
bool UpdateResultPart(const TreeItem* item, InterestPtr<const TreeItem>& holder) {
    if (!Hold(item, holder))
        return true;
    return item->PrepareDataUsage(DRL_Update) || item->WasFailed() || !SuspendTrigger::DidSuspend();
}

bool IsResultPart(const TreeItem* item) {
    return item->IsPassor() && !item->InTemplate() && (item->IsDataItem() || item->IsUnit());
}

} // namespace

bool IsAskedForUpdate(const TreeItem* item) {
    return t_Asked == item;
}

bool IsAskedForUpdateOrAbove(const TreeItem* item) {
    for (const TreeItem* asked = t_Asked; asked; asked = asked->GetTreeParent())
        if (asked == item)
            return true;
    return false;
}

namespace {

bool UpdateOnce(const TreeItem* item, InterestPtr<const TreeItem>& holder) {
    // An item that nothing gives values may stand at Commit without them, brought up to date for another item, such
    // as a sub-item of it, which asks nothing of its values: asked for itself, it fails with the reason that a read
    // gives, as it does when it is asked for first, instead of being passed over as done.
    if (item->Is(PS_Commit) && !item->IsFailed() && !item->InTemplate() && HasNoSourceOfData(item)) {
        if (!Hold(item, holder))
            return true;
        AskedScope asked(item);
        item->PrepareDataUsage(DRL_Update);
        return true;
    }
    if (IsPassedOver(item))
        return true;
    if (IsResultPart(item))
        return UpdateResultPart(item, holder);
    return Update(item, holder);
}

} // namespace

bool ItemUpdateImpl(const TreeItem* item, const char*, InterestPtr<const TreeItem>& holder) {
    // A failure that an update meets while a determination further down is still under way (one round of a circle
    // of rules, say) may belong to that walk: the next question determines the item again and drops it. The update
    // asks that question itself and goes on until the answer stands, so that a client that asks after it is told
    // the same as the update found, and a circle that stands is failed at once.
    constexpr int maxRounds = 4;
    bool done = UpdateOnce(item, holder);
    for (int round = 1; done && round < maxRounds && item->WasFailed() && !item->IsFailed(); ++round)
        done = UpdateOnce(item, holder);
    return done;
}

void StoreNow(const TreeItem* item, const char* operation) {
    const SuspendTrigger::ConditionalBlocker wholeWrite(true);
    InterestPtr<const TreeItem> holder;
    ItemUpdateImpl(item, operation, holder);
    if (item->WasFailed())
        item->throwItemError(item->GetFailReason());
}

bool TreeUpdateImpl(const TreeItem* item, const char*, InterestPtr<const TreeItem>& holder) {
    for (const TreeItem* walk = item->WalkConstSubTree(nullptr); walk; walk = item->WalkConstSubTree(walk))
        if (!IsPassedOver(walk) && !(IsResultPart(walk) ? UpdateResultPart(walk, holder) : Update(walk, holder)))
            return false;
    return true;
}

bool StoredPartsUpdateImpl(const TreeItem* item, InterestPtr<const TreeItem>& holder) {
    if (item->IsDataItem() || item->InTemplate() || item->WasFailed() || !item->HasStorageManager() ||
        item->GetStorageParent(false) != item)
        return true;
    // A storage whose file exists without write access is open for reading only, yet its calculated parts are to
    // be written there: they are updated as well, so that each fails for the denied write rather than the holder
    // reporting done for values that never reached the file.
    const AbstrStorageManager* manager = item->GetStorageManager();
    const bool mustBeWritable = !(manager && manager->IsWriteDenied());
    if (mustBeWritable && item->GetStorageParent(true) != item)
        return true;
    const TreeItem* failed = nullptr;
    for (const TreeItem* walk = item->WalkConstSubTree(item); walk; walk = item->WalkConstSubTree(walk)) {
        if (!walk->IsDataItem() && !walk->IsUnit())
            continue;
        if (walk->GetStorageParent(mustBeWritable) != item || walk->IsDataReadable())
            continue;
        if (!IsPassedOver(walk) && !(IsResultPart(walk) ? UpdateResultPart(walk, holder) : Update(walk, holder)))
            return false;
        if (!failed && walk->WasFailed())
            failed = walk;
    }
    if (failed)
        item->throwItemErrorF("Unable to commit data to storage %s\n%s failed: %s", AssociatedFileName(item),
                              failed->GetFullNameAsSpelt(), failed->GetFailReason());
    return true;
}

} // namespace kel
