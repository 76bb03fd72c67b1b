#include "tree/items/sets/TreeItemSet.h"

#include "core/errors/KelException.h"
#include "core/platform/Memory.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemClass.h"

#include <set>

namespace kel {

namespace {

using ItemAddressSet = std::set<const TreeItem*, std::less<>, elem_allocator<const TreeItem*>>;

const TreeItem* AsTreeItem(const Actor* actor) {
    return actor && actor->IsKindOf(TreeItem::GetStaticClass()) ? static_cast<const TreeItem*>(actor) : nullptr;
}

/// Inserts every tree item that the item's supplier visit reaches, and then theirs; an item already in the set is
/// not followed again, which also ends cycles. What a calculator reads is not followed.
void Collect(const TreeItem* item, ItemAddressSet& found) {
    CheckStackSpace();
    auto visitor = MakeDerivedProcVisitor([&found](const Actor* supplier) {
        const TreeItem* si = AsTreeItem(supplier);
        if (si && found.insert(si).second)
            Collect(si, found);
    });
    item->VisitSuppliers(visitor);
}

/// Collect for the item and its whole sub-tree, with meta information and sub-item order made ready first.
void CollectSubTree(const TreeItem* item, ItemAddressSet& found) {
    CheckStackSpace();
    Collect(item, found);
    item->UpdateMetaInfo();
    for (const TreeItem* sub = item->GetFirstSubItem(); sub; sub = sub->GetNextItem())
        CollectSubTree(sub, found);
}

TreeItemSet ToSet(const ItemAddressSet& found) {
    return TreeItemSet(std::vector<const TreeItem*>(found.begin(), found.end()));
}

} // namespace

TreeItemSet CreateCompleteSupplierSet(const TreeItem* item) {
    KEL_PRECONDITION(item);
    ItemAddressSet found;
    Collect(item, found);
    return ToSet(found);
}

TreeItemSet CreateSupplyingSiblingSet(const TreeItem* item) {
    KEL_PRECONDITION(item);
    ItemAddressSet suppliers;
    CollectSubTree(item, suppliers);
    const TreeItem* parent = item->GetTreeParent();
    ItemAddressSet siblings;
    for (const TreeItem* s : suppliers) {
        while (s && s->GetTreeParent() != parent)
            s = s->GetTreeParent();
        if (s)
            siblings.insert(s);
    }
    return ToSet(siblings);
}

} // namespace kel
