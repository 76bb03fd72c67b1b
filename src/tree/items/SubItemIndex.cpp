#include "tree/items/SubItemIndex.h"

#include "tree/items/TreeItem.h"

namespace kel {

void SubItemIndex::Add(TreeItem* item) {
    if (!m_Items.emplace(item->GetID(), item).second)
        ++m_NrShadowed;
}

void SubItemIndex::Remove(TreeItem* item, TreeItem* first) {
    auto found = m_Items.find(item->GetID());
    if (found == m_Items.end())
        return;
    if (found->second != item) {
        --m_NrShadowed;
        return;
    }
    if (m_NrShadowed) {
        for (TreeItem* sub = first; sub; sub = sub->GetNextItem())
            if (sub != item && sub->GetID() == item->GetID()) {
                found->second = sub;
                --m_NrShadowed;
                return;
            }
    }
    m_Items.erase(found);
}

} // namespace kel
