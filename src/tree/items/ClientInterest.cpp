#include "tree/items/ClientInterest.h"

#include "core/actors/InterestPtr.h"
#include "core/actors/UpdateMarker.h"
#include "core/platform/Memory.h"
#include "tree/items/TreeItem.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace kel {

namespace {

/// The number of interests or references that programs hold per item. An item with an entry is held by the
/// reference counted there, so that its address stays its own while the entry lasts.
struct ClientInterests {
    std::mutex lock;
    std::unordered_map<const TreeItem*, std::uint32_t> counts;
};

ClientInterests& Interests() {
    static Immortal<ClientInterests> s_Interests;
    return s_Interests.get();
}

ClientInterests& References() {
    static Immortal<ClientInterests> s_References;
    return s_References.get();
}

void Count(ClientInterests& held, const TreeItem* item) {
    std::lock_guard guard(held.lock);
    ++held.counts[item];
}

/// Takes one off the item's count; false when there was none.
bool Uncount(ClientInterests& held, const TreeItem* item) {
    std::lock_guard guard(held.lock);
    auto found = held.counts.find(item);
    if (found == held.counts.end())
        return false;
    if (--found->second == 0)
        held.counts.erase(found);
    return true;
}

} // namespace

void TakeClientInterest(const TreeItem* item) {
    TakeReferenceAndInterest(item);
    Count(Interests(), item);
}

bool GiveBackClientInterest(const TreeItem* item) {
    if (!Uncount(Interests(), item))
        return false;
    item->DecInterestCount();
    item->Release();
    return true;
}

void TakeClientReference(const TreeItem* item) {
    item->IncRef();
    Count(References(), item);
}

bool GiveBackClientReference(const TreeItem* item) {
    if (!Uncount(References(), item))
        return false;
    item->Release();
    return true;
}

void NoteItemsChangedByClient() {
    UpdateMarker::TriggerFreshTS();
}

} // namespace kel
