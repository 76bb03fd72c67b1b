#include "tree/items/notify/StateChange.h"
#include "core/actors/UpdateMarker.h"
#include "core/errors/ExportFrame.h"

#include "core/platform/Memory.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/calculation/FuncDC.h"
#include "tree/items/ItemDataSteps.h"
#include "tree/items/TreeItem.h"

#include <memory>
#include <set>
#include <tuple>
#include <unordered_set>

namespace kel {

namespace {

// Registrations are ordered as unsigned machine words; the walks below look the next one up by key after each
// call, so a callback may release any registration, its own or a later one, without leaving a walk on a removed
// node, and nothing is allocated while notifying.

using Word = std::uintptr_t;
using GlobalKey = std::pair<Word, Word>;      // callback, client
using ItemKey = std::tuple<Word, Word, Word>; // item, callback, client
using GlobalSet = std::set<GlobalKey, std::less<>, elem_allocator<GlobalKey>>;
using ItemSet = std::set<ItemKey, std::less<>, elem_allocator<ItemKey>>;

/// Each registry exists only while it holds a registration.
std::unique_ptr<GlobalSet>& GlobalRegistry() {
    static std::unique_ptr<GlobalSet> registry;
    return registry;
}

std::unique_ptr<ItemSet>& ItemRegistry() {
    static std::unique_ptr<ItemSet> registry;
    return registry;
}

Word AsWord(StateChangeNotificationFunc fn) {
    return reinterpret_cast<Word>(fn);
}

StateChangeNotificationFunc AsFunc(Word w) {
    return reinterpret_cast<StateChangeNotificationFunc>(w); // NOLINT(performance-no-int-to-ptr): stored as a word
}

Word AsWord(const TreeItem* item) {
    return reinterpret_cast<Word>(item);
}

template <typename Set, typename Key>
void Insert(std::unique_ptr<Set>& registry, const Key& key) {
    if (!registry)
        registry = std::make_unique<Set>();
    try {
        registry->insert(key);
    } catch (...) {
        if (registry->empty())
            registry.reset();
        throw;
    }
}

template <typename Set, typename Key>
void Erase(std::unique_ptr<Set>& registry, const Key& key) {
    if (!registry)
        return;
    registry->erase(key);
    if (registry->empty())
        registry.reset();
}

void NotifyGlobal(const TreeItem* item, NotificationCode code) {
    auto& registry = GlobalRegistry();
    if (!registry)
        return;
    auto pos = registry->begin();
    while (registry && pos != registry->end()) {
        GlobalKey key = *pos;
        NotifyClient([&] { AsFunc(key.first)(key.second, item, code); });
        if (!registry)
            return;
        pos = registry->upper_bound(key);
    }
}

void NotifyItem(const TreeItem* item, NotificationCode code) {
    auto& registry = ItemRegistry();
    if (!registry)
        return;
    const Word itemWord = AsWord(item);
    auto pos = registry->lower_bound(ItemKey(itemWord, 0, 0));
    while (pos != registry->end() && std::get<0>(*pos) == itemWord) {
        ItemKey key = *pos;
        NotifyClient([&] { AsFunc(std::get<1>(key))(std::get<2>(key), item, code); });
        if (!registry)
            return;
        pos = registry->upper_bound(key);
    }
}

/// What remains registered for an item that goes away would be called for whatever later takes its address.
void DropItemRegistrations(const TreeItem* item) {
    auto& registry = ItemRegistry();
    if (!registry)
        return;
    const Word itemWord = AsWord(item);
    auto first = registry->lower_bound(ItemKey(itemWord, 0, 0));
    auto last = registry->lower_bound(ItemKey(itemWord + 1, 0, 0));
    registry->erase(first, last);
    if (registry->empty())
        registry.reset();
}

} // namespace

namespace {

bool IsHeard(const TreeItem* item, NotificationCode code) {
    if (TreeItem::s_NotifyChangeLockCount)
        return false;
    return code >= NC_MakeCurrent || !item || !item->IsPassor();
}

void NotifyHeard(const TreeItem* item, NotificationCode code) {
    // Mostly no one has registered: that is told here, without a call per registry.
    if (!GlobalRegistry() && !ItemRegistry())
        return;
    NotifyGlobal(item, code);
    if (code > NC_Changed)
        return;
    NotifyItem(item, code);
}

/// Drops the registrations of a deleted item on every way out, also when it was not heard or a callback threw.
struct DeletionCleanup {
    const TreeItem* item;
    ~DeletionCleanup() {
        if (item)
            DropItemRegistrations(item);
    }
};

[[gnu::noinline]] void NotifyDeletion(const TreeItem* item) {
    DeletionCleanup cleanup{item};
    if (IsHeard(item, NC_Deleted))
        NotifyHeard(item, NC_Deleted);
}

} // namespace

void NotifyStateChange(const TreeItem* item, NotificationCode code) {
    // Most changes are of passors, or come while no one listens: they answer before any cleanup is set up.
    if (code == NC_Deleted) {
        NotifyDeletion(item);
        return;
    }
    if (IsHeard(item, code))
        NotifyHeard(item, code);
}

void RegisterStateChangeNotification(StateChangeNotificationFunc fn, ClientHandle client) {
    Insert(GlobalRegistry(), GlobalKey(AsWord(fn), client));
}

void ReleaseStateChangeNotification(StateChangeNotificationFunc fn, ClientHandle client) {
    Erase(GlobalRegistry(), GlobalKey(AsWord(fn), client));
}

void RegisterStateChangeNotification(StateChangeNotificationFunc fn, const TreeItem* item, ClientHandle client) {
    Insert(ItemRegistry(), ItemKey(AsWord(item), AsWord(fn), client));
}

void ReleaseStateChangeNotification(StateChangeNotificationFunc fn, const TreeItem* item, ClientHandle client) {
    Erase(ItemRegistry(), ItemKey(AsWord(item), AsWord(fn), client));
}

std::size_t GetNrGlobalStateChangeRegistrations() {
    return GlobalRegistry() ? GlobalRegistry()->size() : 0;
}

std::size_t GetNrItemStateChangeRegistrations() {
    return ItemRegistry() ? ItemRegistry()->size() : 0;
}

StateChangeBlocker::StateChangeBlocker() {
    ++TreeItem::s_NotifyChangeLockCount;
}

StateChangeBlocker::~StateChangeBlocker() {
    --TreeItem::s_NotifyChangeLockCount;
}

} // namespace kel

namespace kel {

void TreeItem::SetProgress(ProgressState state) const {
    ProgressState previous = GetProgress();
    if (state >= PS_PrimaryData && previous < PS_PrimaryData)
        TakeChangeOfCalculator();
    Actor::SetProgress(state);
    if (state >= PS_PrimaryData && previous < PS_PrimaryData)
        NotifyStateChange(this, NotificationCode(state));
}

void TreeItem::TakeChangeOfCalculator() const {
    // Data made by the rule's calculator derive from what the rule names as it is now. An item that was determined
    // before its calculator was made did not see those and took an earlier time stamp; it takes theirs now, as the
    // data show them: found later, the difference would invalidate data that are not old and, for an item that no
    // one holds, let go of its calculator, so that the next change of what the rule names would pass the item by.
    if (!m_Calculator || !HasCalcRule(this))
        return;
    const unsigned ts = m_Calculator->GetStoredChangeTS();
    if (ts > GetStoredChangeTS())
        MarkTS(ts);
}

namespace {

/// Whether the controller failed at its data or before, after it took the failure of an argument that did. An item
/// that fails with a supplier item does not ask its own rule, whose controllers would take that failure from their
/// arguments only when asked: held by the item's interest, they kept the interest in their suppliers for as long as
/// the item was held. Controllers that have their data are not followed.
bool TakeFailedArguments(const DataController* controller, std::unordered_set<const DataController*>& seen) {
    if (controller->WasFailedAt(PS_PrimaryData))
        return true;
    if (controller->GetProgress() >= PS_PrimaryData || !seen.insert(controller).second)
        return false;
    const auto* call = dynamic_cast<const FuncDC*>(controller);
    if (!call)
        return false;
    CheckStackSpace();
    for (const DcRefListElem& arg : call->GetArgs())
        if (arg.m_DC && TakeFailedArguments(arg.m_DC.get(), seen)) {
            controller->Fail(arg.m_DC.get());
            return true;
        }
    return false;
}

} // namespace

void TreeItem::OnFailed(ProgressState previous, ProgressState state) const {
    if (previous == state)
        return;
    if (state <= PS_PrimaryData && m_Calculator && HasCalcRule(this))
        if (const DataController* controller = m_Calculator->GetCurrDataController()) {
            // A walk that cannot be made (too deep a rule, no memory) leaves them as they were: they fail when asked.
            try {
                std::unordered_set<const DataController*> seen;
                TakeFailedArguments(controller, seen);
            } catch (...) {
            }
        }
    // An item that fails its integrity check or its write had made its values, and others may have been found up
    // to date with them at this time stamp: they look at their suppliers again, and take the failure, as they would
    // had the item failed before them.
    if (state >= PS_Validation && !UpdateMarker::IsInDetermineState())
        UpdateMarker::TriggerFreshTS();
    switch (state) {
    case PS_PrimaryData: NotifyStateChange(this, NC_DataFailed); break;
    case PS_Validation:
    case PS_Commit: NotifyStateChange(this, NC_ValidationFailed); break;
    default: NotifyStateChange(this, NC_MetaInfoFailed); break;
    }
}

} // namespace kel
