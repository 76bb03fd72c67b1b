/*
 * Keeps the address of each item in the trees of the given places, and later finds what has been
 * hung under them since. Taking back walks the same trees again from the stored roots and compares
 * by address, so the roots must still exist by then.
 */
#include "viewer/scene/ItemsBefore.h"

#include "tree/cache/DataStoreManager.h"
#include "tree/items/TreeItem.h"

#include <algorithm>

namespace kel {

ItemsBefore::ItemsBefore(std::initializer_list<const TreeItem*> places) {
    for (const TreeItem* place : places)
        if (place)
            AddTree(place);
}

void ItemsBefore::TakeBackNew() const {
    DataStoreManager* cache = DataStoreManager::Curr();
    for (const TreeItem* root : m_Roots)
        for (const TreeItem* item : NewBranches(root)) {
            // Values that went to the calculation cache, as small ones do with a swap-file size of zero, keep
            // their items there: the branch would stay in the configuration.
            if (cache)
                cache->ForgetBranch(item);
            const_cast<TreeItem*>(item)->EnableAutoDelete();
        }
}

void ItemsBefore::AddTree(const TreeItem* place) {
    while (place->GetTreeParent())
        place = place->GetTreeParent();
    // Two places in one tree climb to the same root. A root stored twice would make each new
    // branch come up twice in `TakeBackNew`.
    if (std::find(m_Roots.begin(), m_Roots.end(), place) != m_Roots.end())
        return;
    m_Roots.push_back(place);
    std::vector<const TreeItem*> pending{place};
    while (!pending.empty()) {
        const TreeItem* item = pending.back();
        pending.pop_back();
        m_Items.insert(item);
        for (const TreeItem* sub = item->_GetFirstSubItem(); sub; sub = sub->GetNextItem())
            pending.push_back(sub);
    }
}

std::vector<const TreeItem*> ItemsBefore::NewBranches(const TreeItem* root) const {
    std::vector<const TreeItem*> found;
    std::vector<const TreeItem*> pending{root};
    while (!pending.empty()) {
        const TreeItem* item = pending.back();
        pending.pop_back();
        // Only known items are descended into, so a new item with new children is found once, as
        // the top of its branch. A new endogenous item is passed over with its whole sub-tree.
        for (const TreeItem* sub = item->_GetFirstSubItem(); sub; sub = sub->GetNextItem())
            if (m_Items.contains(sub))
                pending.push_back(sub);
            else if (!sub->IsEndogenous())
                found.push_back(sub);
    }
    return found;
}

} // namespace kel
