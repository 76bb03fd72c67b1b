#include "tree/items/ClientInterest.h"

#include "core/actors/InterestPtr.h"
#include "core/platform/Memory.h"
#include "tree/items/TreeItem.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace kel {

namespace {

/// The number of interests that programs hold per item. An item with an entry is held by the reference taken with
/// the interest, so that its address stays its own while the entry lasts.
struct ClientInterests {
    std::mutex lock;
    std::unordered_map<const TreeItem*, std::uint32_t> counts;
};

ClientInterests& Interests() {
    static Immortal<ClientInterests> s_Interests;
    return s_Interests.get();
}

} // namespace

void TakeClientInterest(const TreeItem* item) {
    TakeReferenceAndInterest(item);
    ClientInterests& interests = Interests();
    std::lock_guard guard(interests.lock);
    ++interests.counts[item];
}

bool GiveBackClientInterest(const TreeItem* item) {
    {
        ClientInterests& interests = Interests();
        std::lock_guard guard(interests.lock);
        auto found = interests.counts.find(item);
        if (found == interests.counts.end())
            return false;
        if (--found->second == 0)
            interests.counts.erase(found);
    }
    item->DecInterestCount();
    item->Release();
    return true;
}

} // namespace kel
