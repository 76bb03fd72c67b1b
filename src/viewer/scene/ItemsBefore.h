// The items of some trees as they were before a call that may be refused, so that the call can take back the items
// that it added.
#pragma once

#include <initializer_list>
#include <unordered_set>
#include <vector>

namespace kel {

class TreeItem;

/// The items of the trees of the places (a place may be null, several may share a tree) at construction.
class ItemsBefore {
public:
    explicit ItemsBefore(std::initializer_list<const TreeItem*> places);

    /// Lets go of every item added since, the outermost of each new branch, unless a calculation made it: the
    /// results of rules are the tree's own.
    void TakeBackNew() const;

private:
    void AddTree(const TreeItem* place);
    std::vector<const TreeItem*> NewBranches(const TreeItem* root) const;

    std::vector<const TreeItem*> m_Roots;
    std::unordered_set<const TreeItem*> m_Items;
};

} // namespace kel
