#include "tree/items/ExplicitSupplierList.h"

#include "tree/items/TreeItem.h"

namespace kel {

namespace {

/// The text as the property reads: the item's own, else that of the first item along its referred chain that has
/// one.
SharedStr ReadText(const TreeItem* item) {
    SharedStr text = item->ReadPropertyText(TokenID("ExplicitSuppliers"));
    if (!text.empty())
        return text;
    for (const TreeItem* link = item; link; link = link->GetCurrRefItem()) {
        SharedStr own = link->GetExplicitSuppliersText();
        if (!own.empty())
            return own;
    }
    return SharedStr();
}

} // namespace

void ExplicitSupplierList::SetText(WeakStr text) {
    Forget();
    m_Text = text;
}

void ExplicitSupplierList::Forget() {
    m_Items.clear();
    m_Stale = true;
}

void ExplicitSupplierList::Resolve(const TreeItem* item) {
    SharedStr text = ReadText(item);
    std::vector<std::pair<const char*, const char*>> names;
    for (const char *begin = text.begin(), *end = text.end(); begin != end;) {
        const char* part = begin;
        while (part != end && *part != ';')
            ++part;
        if (part != begin)
            names.emplace_back(begin, part);
        begin = part == end ? end : part + 1;
    }
    const TreeItem* parent = item->GetTreeParent();
    if (!parent)
        item->throwItemError("ExplicitSuppliers property cannot be set on root items");
    std::vector<SharedPtr<const TreeItem>> items;
    items.reserve(names.size());
    for (auto [begin, end] : names) {
        const TreeItem* found = parent->FindItem(TokenID(begin, end));
        // The names are sought from the parent, and the parent is named as that place; but the error is the
        // item's, which fails by it, so the item is named first.
        if (!found)
            item->throwItemErrorF("%s\nExplicitSupplier '%s' not found", parent->GetSourceName(),
                                  SharedStr(begin, end));
        items.emplace_back(found);
    }
    m_Items = std::move(items);
    m_Stale = false;
}

} // namespace kel
