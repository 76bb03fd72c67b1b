#include "tree/items/sets/TreeItemSet.h"

#include "core/errors/KelException.h"
#include "core/platform/Memory.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemClass.h"
#include "tree/units/AbstrUnit.h"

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

/// The units of two data items: of one class each, and identical or, with SF_Unify, unifiable where the flags ask.
bool SimilarUnits(const AbstrDataItem* candidate, const AbstrDataItem* pattern, unsigned flags) {
    const AbstrUnit* candidateValues = candidate->GetAbstrValuesUnit();
    const AbstrUnit* patternValues = pattern->GetAbstrValuesUnit();
    const AbstrUnit* candidateDomain = candidate->GetAbstrDomainUnit();
    const AbstrUnit* patternDomain = pattern->GetAbstrDomainUnit();
    if (candidateValues->GetUnitClass() != patternValues->GetUnitClass() ||
        candidateDomain->GetUnitClass() != patternDomain->GetUnitClass())
        return false;
    const bool unify = (flags & SF_Unify) != 0;
    if ((flags & SF_SameDomain) && candidateDomain != patternDomain &&
        !(unify && patternDomain->UnifyDomain(candidateDomain, UM_None)))
        return false;
    if ((flags & (SF_SameValues | SF_ValuesAsDomain)) && candidateValues != patternValues) {
        if (!unify)
            return false;
        const bool unified = (flags & SF_ValuesAsDomain) ? patternValues->UnifyDomain(candidateValues, UM_None)
                                                         : patternValues->UnifyValues(candidateValues, UM_None);
        if (!unified)
            return false;
    }
    return true;
}

/// The comparison of one candidate with the pattern, without their sub-items. Working out the units or the
/// calculator may fail the candidate, which then is not similar either.
bool Similar(const TreeItem* candidate, const TreeItem* pattern, unsigned flags) {
    if (candidate->IsFailed())
        return false;
    if (pattern->IsDataItem()) {
        if (!candidate->IsDataItem())
            return false;
        if (!SimilarUnits(static_cast<const AbstrDataItem*>(candidate), static_cast<const AbstrDataItem*>(pattern),
                          flags))
            return false;
    }
    // At the top, a rule that only stands for a controller made elsewhere is a copy's, not a look-alike's. The
    // meta information makes the calculator, and a rule that cannot be made fails the candidate there.
    if ((flags & SF_TopLevel) && candidate->HasCalculator()) {
        candidate->UpdateMetaInfo();
        if (candidate->IsFailed())
            return false;
        if (dynamic_cast<const DC_Ptr*>(candidate->GetCalculator()))
            return false;
    }
    return !candidate->IsFailed();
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
