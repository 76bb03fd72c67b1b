// The index of a parent's sub-items by name.
#pragma once

#include "core/text/TokenID.h"

#include <unordered_map>

namespace kel {

class TreeItem;

/// Maps each name to the first sub-item of that name, so that finding one of many siblings takes one probe.
/// Siblings of one name are an anomaly that only a direct InitTreeItem makes; they are counted, so that removal
/// only searches the list for the next one of a name while such siblings exist.
class SubItemIndex {
public:
    TreeItem* Find(TokenID name) const {
        auto found = m_Items.find(name);
        return found == m_Items.end() ? nullptr : found->second;
    }
    void Add(TreeItem* item);
    /// Forgets the item, which is no longer in the list that starts at `first`.
    void Remove(TreeItem* item, TreeItem* first);

private:
    std::unordered_map<TokenID, TreeItem*> m_Items;
    unsigned m_NrShadowed = 0;
};

} // namespace kel
