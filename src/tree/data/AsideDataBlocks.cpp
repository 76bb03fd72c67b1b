#include "tree/data/AsideDataBlocks.h"

#include "core/objects/SharedPtr.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"

#include <mutex>
#include <unordered_map>

namespace kel {

namespace {

/// Few items ever have a block aside, so they are kept here rather than in every item.
struct AsideBlocks {
    std::mutex mutex;
    std::unordered_map<const AbstrDataItem*, SharedPtr<AbstrCalculator>> blocks;
};

AsideBlocks& Aside() {
    static AsideBlocks aside;
    return aside;
}

} // namespace

void SetAsideDataBlock(const AbstrDataItem* item) {
    const AbstrCalculator* block = item->GetCurrCalculator();
    if (!block || !block->IsDataBlockTask())
        return;
    {
        AsideBlocks& aside = Aside();
        std::lock_guard lock(aside.mutex);
        // The calculator is the item's own mutable state, as the item's calculator is.
        aside.blocks[item] = const_cast<AbstrCalculator*>(block);
    }
    // The block turned the storage off for its own values; the rule's values go where a rule's values go.
    item->Flags().Set(TSF_StorageDisabled, false);
}

bool RestoreDataBlock(const AbstrDataItem* item) {
    SharedPtr<AbstrCalculator> block;
    {
        AsideBlocks& aside = Aside();
        std::lock_guard lock(aside.mutex);
        auto found = aside.blocks.find(item);
        if (found == aside.blocks.end())
            return false;
        block = std::move(found->second);
        aside.blocks.erase(found);
    }
    // As when the block was read: its values are not stored.
    item->Flags().Set(TSF_StorageDisabled, true);
    item->RefillForNewCall(block.get());
    return true;
}

void ForgetAsideDataBlock(const AbstrDataItem* item) noexcept {
    SharedPtr<AbstrCalculator> block;
    AsideBlocks& aside = Aside();
    std::lock_guard lock(aside.mutex);
    if (aside.blocks.empty())
        return;
    auto found = aside.blocks.find(item);
    if (found == aside.blocks.end())
        return;
    block = std::move(found->second);
    aside.blocks.erase(found);
}

} // namespace kel
