// Sets of items that stand in a relation to a given item, made on request for the client.
#pragma once

#include <cstdint>
#include <vector>

namespace kel {

class TreeItem;

/// Items in a fixed order, each once. The set holds no reference to them: read it before the tree changes.
class TreeItemSet {
public:
    explicit TreeItemSet(std::vector<const TreeItem*> items) : m_Items(std::move(items)) {}

    std::uint32_t size() const { return std::uint32_t(m_Items.size()); }
    const TreeItem* operator[](std::uint32_t i) const { return m_Items[i]; }
    const std::vector<const TreeItem*>& Items() const { return m_Items; }

private:
    std::vector<const TreeItem*> m_Items;
};

/// Bits of the similar-item search.
enum SimilarityFlags : unsigned {
    SF_CompareNames = 1,   ///< names must be equal, ignoring letter case
    SF_SameDomain = 2,     ///< data items: the same domain unit (with SF_Unify: one that unifies as a domain)
    SF_SameValues = 4,     ///< data items: the same values unit (with SF_Unify: one that unifies as values)
    SF_ValuesAsDomain = 8, ///< as SF_SameValues, but with SF_Unify the values units must unify as domains
    SF_Unify = 16,         ///< unification instead of identity; meta information is brought up to date first
    SF_TopLevel = 32,      ///< internal: a candidate whose rule only refers to an existing controller is not similar
};

/// Every item that the item depends on through the tree items' own supplier visits, in address order. The item
/// itself is in it only when one of its suppliers leads back to it.
TreeItemSet CreateCompleteSupplierSet(const TreeItem* item);
/// The siblings of the item (or the item itself) under which lie the suppliers of the item and of its sub-tree.
TreeItemSet CreateSupplyingSiblingSet(const TreeItem* item);
/// The items below the search root, outside templates, that look like the pattern: depth first, nothing below a
/// found item.
TreeItemSet CreateSimilarItemSet(const TreeItem* pattern, const TreeItem* searchRoot, unsigned flags);

} // namespace kel
