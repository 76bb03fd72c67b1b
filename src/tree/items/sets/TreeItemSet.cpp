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

namespace {

/// The comparison of one candidate with the pattern, without their sub-items. Data items compare their domain and
/// values units by class, identity or unification; that comparison comes with the data items' units, and until
/// then any data item matches a data-item pattern.
bool Similar(const TreeItem* candidate, const TreeItem* pattern, unsigned) {
    if (candidate->IsFailed())
        return false;
    if (pattern->IsDataItem() && !candidate->IsDataItem())
        return false;
    return true;
}

/// The candidate is similar and has, for every sub-item of the pattern, a sub-item of the same name that is too.
bool SimilarTree(const TreeItem* candidate, const TreeItem* pattern, unsigned flags) {
    CheckStackSpace();
    if (!Similar(candidate, pattern, flags))
        return false;
    pattern->MakeSubItemsReady();
    if (flags & SF_Unify) {
        if (!pattern->_HasSubItems())
            return true;
        candidate->UpdateMetaInfo();
    }
    for (const TreeItem* r = pattern->_GetFirstSubItem(); r; r = r->GetNextItem()) {
        const TreeItem* c = candidate->GetSubTreeItemByID(r->GetID());
        if (!c || !SimilarTree(c, r, flags & ~SF_TopLevel))
            return false;
    }
    return true;
}

void Search(const TreeItem* node, const TreeItem* pattern, std::vector<const TreeItem*>& found, unsigned flags) {
    CheckStackSpace();
    if (node->IsTemplate())
        return;
    // Tokens compare without regard to case, so equal name tokens are names that differ at most in case.
    bool namesAgree = !(flags & SF_CompareNames) || node->GetID() == pattern->GetID();
    if (namesAgree && SimilarTree(node, pattern, flags | SF_TopLevel)) {
        found.push_back(node);
        return;
    }
    if (flags & SF_Unify)
        node->MakeSubItemsReady();
    for (const TreeItem* sub = node->_GetFirstSubItem(); sub; sub = sub->GetNextItem())
        Search(sub, pattern, found, flags);
}

} // namespace

TreeItemSet CreateSimilarItemSet(const TreeItem* pattern, const TreeItem* searchRoot, unsigned flags) {
    KEL_PRECONDITION(pattern);
    std::vector<const TreeItem*> found;
    if (!searchRoot)
        searchRoot = GetSessionRoot();
    if (searchRoot)
        Search(searchRoot, pattern, found, flags & 0xFF & ~SF_TopLevel);
    return TreeItemSet(std::move(found));
}

} // namespace kel
