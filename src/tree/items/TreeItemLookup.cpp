// Finding items by name and path, and the name by which a rule refers to an item.
#include "tree/items/TreeItem.h"

#include "core/actors/UpdateMarker.h"
#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "core/platform/Memory.h"
#include "tree/items/ExplicitSupplierList.h"
#include "tree/items/NewNames.h"
#include "tree/items/PathSplit.h"
#include "tree/items/UsingCache.h"
#include "tree/items/notify/StateChange.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/storage/AbstrStorageManager.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kel {

// ---- path splits

namespace {

std::vector<PathSplit>& PathSplits() {
    static Immortal<std::vector<PathSplit>> table;
    return table.get();
}

/// The splits as the table holds them now, constant-initialised, so that the lookup of a known split passes no
/// guard of the table's construction. Follows every growth of the table.
struct KnownSplits {
    const PathSplit* data = nullptr;
    std::size_t size = 0;
};
constinit KnownSplits s_KnownSplits;

PathSplit& SplitEntry(TokenID path) {
    std::vector<PathSplit>& table = PathSplits();
    std::size_t index = path.GetNr();
    if (index >= table.size()) {
        table.resize(std::max(index + 1, 2 * table.size()));
        s_KnownSplits = {table.data(), table.size()};
    }
    return table[index];
}

const TreeItem*& SessionRoot() {
    static const TreeItem* root = nullptr;
    return root;
}

bool BeginsWithDot(TokenID name) {
    return name.IsDefined() && name.GetStr()[0] == '.';
}

/// The split of a path seen for the first time. Its text is read once, up to its end. Out of line, so that the
/// lookup of a known split needs no registers saved.
[[gnu::noinline]] PathSplit SplitAnew(TokenID path) {
    const char* begin = path.GetStr();
    const char* slash = std::strrchr(begin, '/');
    PathSplit split;
    if (!slash)
        split.last = path;
    else {
        split.prefix = TokenID(begin, slash);
        split.last = TokenID(slash + 1);
    }
    const char* name = slash ? slash + 1 : begin;
    split.lastBeginsWithDot = *name == '.';
    // Making the tokens may have grown the table.
    PathSplit& fresh = SplitEntry(path);
    if (fresh.last.empty())
        fresh = split;
    return split;
}

} // namespace

PathSplit GetPathSplit(TokenID path) {
    // Most lookups are of a path that was split before.
    const std::size_t index = path.GetNr();
    if (index < s_KnownSplits.size && !s_KnownSplits.data[index].last.empty())
        return s_KnownSplits.data[index];
    return SplitAnew(path);
}

void RecordPathSplit(TokenID path, TokenID prefix, TokenID last) {
    PathSplit& entry = SplitEntry(path);
    if (entry.last.empty())
        entry = PathSplit{prefix, last, BeginsWithDot(last)};
}

const TreeItem* GetSessionRoot() {
    return SessionRoot();
}

void SetSessionRoot(const TreeItem* root) {
    SessionRoot() = root;
}

// ---- lookups

const TreeItem* TreeItem::GetConstSubTreeItemByID(TokenID name) const {
    // An item lists the sub-items of its rule's result as copies once its meta information is known; one that failed
    // before has none, and the result's own sub-items stand in for them only as far as they carry a failure too: one
    // that would say done is not made from what the failed item's rule computes, so the lookup reports that failure.
    const TreeItem* failedOwner = nullptr;
    for (const TreeItem* item = this; item; item = item->GetCurrRefItem()) {
        item->MakeSubItemsReady();
        if (const TreeItem* found = item->GetSubTreeItemByID(name)) {
            if (failedOwner && !found->WasFailed())
                failedOwner->ThrowFail();
            return found;
        }
        item->GetReferredItem();
        if (!failedOwner && item->WasFailed() && !item->IsCacheItem())
            if (const TreeItem* result = item->GetCurrRefItem(); result && result->IsCacheItem())
                failedOwner = item;
    }
    return nullptr;
}

TreeItem* TreeItem::GetItem(TokenID path) const {
    if (path.empty())
        return const_cast<TreeItem*>(this);
    PathSplit split = GetPathSplit(path);
    if (!split.prefix.IsDefined()) {
        if (split.lastBeginsWithDot)
            throwItemError("GetItem is not allowed to look outside the accessible search context");
        return GetSubTreeItemByID(split.last);
    }
    if (split.prefix.empty())
        throwItemError("GetItem is not allowed to look outside the accessible search context");
    TreeItem* base = GetItem(split.prefix);
    return base ? base->GetSubTreeItemByID(split.last) : nullptr;
}

const TreeItem* TreeItem::GetConstItem(TokenID path) const {
    if (path.empty())
        return this;
    PathSplit split = GetPathSplit(path);
    if (!split.prefix.IsDefined()) {
        if (split.lastBeginsWithDot)
            throwItemError("GetConstItem is not allowed to look outside the accessible search context");
        return GetConstSubTreeItemByID(split.last);
    }
    if (split.prefix.empty())
        throwItemError("GetConstItem is not allowed to look outside the accessible search context");
    const TreeItem* base = GetConstItem(split.prefix);
    return base ? base->GetConstSubTreeItemByID(split.last) : nullptr;
}

const TreeItem* TreeItem::FindItem(TokenID path) const {
    if (path.empty())
        return this;
    PathSplit split = GetPathSplit(path);
    if (split.prefix.IsDefined()) {
        const TreeItem* base = split.prefix.empty() ? GetSessionRoot() : FindItem(split.prefix);
        return base ? base->GetConstSubTreeItemByID(split.last) : nullptr;
    }
    if (split.lastBeginsWithDot)
        return FollowDots(split.last.GetStr());
    return FindTreeItemByID(this, split.last);
}

const TreeItem* TreeItem::FollowDots(const char* dots) const {
    KEL_PRECONDITION(dots && *dots == '.');
    const TreeItem* item = this;
    for (const char* c = dots + 1; *c; ++c) {
        item = item->GetTreeParent();
        if (!item)
            throwItemError("FollowDots: relative pathname ascended above root");
    }
    return item;
}

const TreeItem* FindTreeItemByID(const TreeItem* context, TokenID name) {
    for (const TreeItem* item = context; item; item = item->GetTreeParent()) {
        if (UsingCache* cache = item->GetUsingCache())
            return cache->LookupID(name);
        item->MakeSubItemsReady();
        if (const TreeItem* found = item->GetSubTreeItemByID(name))
            return found;
        if (const TreeItem* referred = item->GetReferredItem())
            if (const TreeItem* found = referred->GetConstSubTreeItemByID(name))
                return found;
    }
    return nullptr;
}

const TreeItem* FindResultCarrier(const TreeItem* context, TokenID path) {
    std::string_view rest(path.GetStr(), path.GetStrEnd());
    for (auto slash = rest.rfind('/'); slash != std::string_view::npos && slash != 0; slash = rest.rfind('/')) {
        rest = rest.substr(0, slash);
        const TreeItem* prefix = context->FindItem(TokenID(rest.data(), rest.data() + rest.size()));
        if (!prefix)
            return nullptr;
        if (!prefix->IsCacheItem())
            return prefix;
    }
    return nullptr;
}

std::vector<const TreeItem*> FindReferralCarriers(const TreeItem* context, TokenID path) {
    std::vector<const TreeItem*> carriers;
    for (TokenID rest = path;;) {
        const PathSplit split = GetPathSplit(rest);
        if (!split.prefix.IsDefined() || split.prefix.empty())
            return carriers;
        const TreeItem* base = context->FindItem(split.prefix);
        if (!base)
            return carriers;
        const TreeItem* found = base->GetConstSubTreeItemByID(split.last);
        if (found && found->GetTreeParent() != base)
            carriers.push_back(base);
        rest = split.prefix;
    }
}

TreeItem* TreeItem::CreateItemFromPath(TreeItem* context, const char* path, const Class* cls) {
    // Plain items are whole when they are made; the makers of other classes complete them and say so.
    if (cls && cls != TreeItem::GetStaticClass())
        return CreateItemFromPath(context, CharPtrRange(path, path + std::strlen(path)), cls);
    NewNamesScope newNames;
    TreeItem* item = CreateItemFromPath(context, CharPtrRange(path, path + std::strlen(path)), cls);
    newNames.Complete();
    return item;
}

namespace {

/// Raises the error of the first segment of the path that names no item that may be made, or of a class that makes
/// no item for its last one, before any item is: a refused path makes nothing, not the items on the way to the
/// segment that refuses it.
void CheckPathToCreate(TreeItem* context, CharPtrRange path, const Class* cls) {
    TreeItem* reached = context; // the last item of the path that is there already
    bool toBeMade = false;
    for (const char* begin = path.begin(); begin != path.end();) {
        const char* slash = static_cast<const char*>(std::memchr(begin, '/', path.end() - begin));
        const char* segmentEnd = slash ? slash : path.end();
        if (segmentEnd == begin || *begin == '.') {
            const char* format = "CreateItemFromPath(%s): Cannot create new items outside creation context";
            if (reached)
                reached->throwItemErrorF(format, begin);
            throwKelErrF(format, begin);
        }
        const ItemName name(CharPtrRange(begin, segmentEnd));
        TreeItem* existing = toBeMade || !reached ? nullptr : reached->GetSubTreeItemByID(name.GetID());
        if (existing)
            reached = existing;
        else {
            toBeMade = true;
            TreeItem::CheckName(name.GetID()); // an item to be made must have a name by the rule
        }
        begin = slash ? slash + 1 : path.end();
    }
    // The last item is made of the class asked for; one that is there already answers for its class itself.
    if (toBeMade && cls && (!cls->HasDefaultCreator() || !cls->IsDerivedFrom(TreeItem::GetStaticClass())))
        throwErrorF("TreeItem Create", "Class %s does not make tree items", cls->GetName());
}

} // namespace

TreeItem* TreeItem::CreateItemFromPath(TreeItem* context, CharPtrRange path, const Class* cls) {
    CheckPathToCreate(context, path, cls);
    TreeItem* item = context;
    const char* begin = path.begin();
    const char* end = path.end();
    while (true) {
        if (begin == end) {
            if (item)
                return item->CreateItem(TokenID::GetEmptyID(), cls);
            return CreateNewItem(nullptr, ItemName(), cls);
        }
        const char* slash = static_cast<const char*>(std::memchr(begin, '/', end - begin));
        const char* segmentEnd = slash ? slash : end;
        ItemName name(CharPtrRange(begin, segmentEnd));
        const char* rest = slash ? slash + 1 : end;
        if (TreeItem* existing = item ? item->GetSubTreeItemByID(name.GetID()) : nullptr) {
            item = existing;
            begin = rest;
            continue;
        }
        item = CreateNewItem(item, name, slash ? nullptr : cls);
        if (!slash)
            return item;
        begin = rest;
    }
}

TokenID TreeItem::GetScriptName(const TreeItem* context) const {
    const TreeItem* container = context->GetTreeParent();
    if (this == container)
        return TokenID(".");
    SharedStr suffix;
    for (const TreeItem* x = this; x->GetTreeParent(); x = x->GetTreeParent()) {
        SharedStr candidate = suffix.empty() ? SharedStr(x->GetName()) : SharedStr(x->GetName()) + "/" + suffix;
        if (!container || x->GetID() != container->GetID()) {
            const TreeItem* found = container ? container->FindItem(x->GetID()) : nullptr;
            if (found && found->DoesContain(this) && suffix == SharedStr(GetRelativeName(found)))
                return TokenID(candidate);
        }
        suffix = candidate;
    }
    SharedStr absolute = mySSPrintF("/%s", suffix);
    TokenID result(absolute);
    if (container && container->FindItem(result) != this)
        container->throwItemErrorF("Cannot find '%s' from this context", absolute);
    return result;
}

// ---- namespaces

UsingCache* TreeItem::GetOrCreateUsingCache() const {
    if (!m_UsingCache)
        m_UsingCache = std::make_unique<UsingCache>(this);
    return m_UsingCache.get();
}

void TreeItem::AddUsing(const TreeItem* ns) {
    UsingCache* cache = GetOrCreateUsingCache();
    if (cache->AddUsing(ns))
        cache->Reset();
}

void TreeItem::AddUsings(const TreeItem* const* first, const TreeItem* const* last) {
    if (first != last)
        GetOrCreateUsingCache()->AddUsings(first, last);
}

void TreeItem::AddUsingUrls(const char* text) {
    GetOrCreateUsingCache()->AddUsingUrls(text);
}

void TreeItem::AddUsingUrls(const char* begin, const char* end) {
    GetOrCreateUsingCache()->AddUsingUrls(begin, end);
}

void TreeItem::AddUsingUrl(TokenID path) {
    GetOrCreateUsingCache()->AddUsingUrl(path);
}

void TreeItem::ClearNamespaceUsage() {
    if (m_UsingCache)
        m_UsingCache->ClearUsings(true);
}

void TreeItem::RebindRulesAfterNamespaceChange() const {
    if (!m_UsingCache)
        return;
    // The names of a rule are sought from its item outward, through the namespaces of each container on the way: the
    // rules below the item, and below each item that uses it as a namespace.
    std::vector<const TreeItem*> owners;
    m_UsingCache->CollectOwners(owners);
    std::unordered_set<const TreeItem*> seen;
    // Held, as a rule made again may fill a container again and take items out of the tree.
    std::vector<SharedPtr<const TreeItem>> rebound;
    std::vector<SharedPtr<const TreeItem>> placed;
    // Items whose integrity check was made, and that have no rule to be made again: the check alone looks its names
    // up anew, and the item keeps its data block or storage.
    std::vector<SharedPtr<const TreeItem>> rechecked;
    // Only the items as they stand: a rule that has not been made yet finds the new namespaces when it is, and
    // making the meta information here, while a configuration is read, would make rules before what they name.
    std::vector<const TreeItem*> toVisit(owners.begin(), owners.end());
    while (!toVisit.empty()) {
        const TreeItem* item = toVisit.back();
        toVisit.pop_back();
        if (!seen.insert(item).second)
            continue;
        if (item->m_Calculator && !item->InTemplate() && !item->GetCalcRuleText().empty() &&
            !item->GetTSF(TSF_CalcSetByParent))
            rebound.emplace_back(item);
        else if (item->m_IntegrityChecker && !item->InTemplate())
            rechecked.emplace_back(item);
        // A DialogData text names the unit that places a grid read from a file by the same search; the text is
        // not evaluated here.
        if (const TreeItem* holder = item->GetStorageParent(false);
            holder && !item->InTemplate() && dialogDataPropDefPtr->HasNonDefaultValue(item))
            placed.emplace_back(holder);
        for (const TreeItem* sub = item->_GetFirstSubItem(); sub; sub = sub->GetNextItem())
            toVisit.push_back(sub);
    }
    for (const SharedPtr<const TreeItem>& holder : placed)
        AbstrGridStorageManager::PlaceAgain(holder.get());
    if (rebound.empty() && rechecked.empty())
        return;
    // As for a new rule: the change takes a time stamp of its own, and each calculator is made anew when next asked.
    UpdateMarker::TriggerFreshTS();
    for (const SharedPtr<const TreeItem>& item : rebound) {
        // The rule's text stays, so the factory would give an item of interest its old calculator again, with the
        // names it found and the result it made: the invalidation lets that calculator look its names up anew and
        // drops its result first.
        item->Invalidate();
        item->RefillForNewCall(nullptr);
        NotifyStateChange(item.get(), NC_Changed);
    }
    // The invalidation lets the checker go and renews it, for an item of interest, with its names looked up again.
    for (const SharedPtr<const TreeItem>& item : rechecked) {
        item->Invalidate();
        NotifyStateChange(item.get(), NC_Changed);
    }
}

void TreeItem::ChangeNamespaceUsage(const char* begin, const char* end, bool replace) {
    UsingCache* cache = GetOrCreateUsingCache();
    const UsingCache::Saved before = cache->Save();
    bool rebinding = false;
    try {
        if (replace)
            cache->ClearUsings(true);
        cache->AddUsingUrls(begin, end);
        // A name found nowhere is refused whether or not a rule below has been made yet: the rules made again
        // would fail to find it, and those made later would fail as well. A script that is being read may name
        // items that it declares further on.
        if (s_ConfigReadLockCount == 0)
            cache->ResolveUsingUrls();
        rebinding = true;
        RebindRulesAfterNamespaceChange();
        // The list is a text that a rule can read (PropValue of Using): such a rule gives another result now, also
        // where no name that a rule looks up is found elsewhere.
        const UsingCache::Saved after = cache->Save();
        const auto sameItem = [](const SharedPtr<const TreeItem>& a, const SharedPtr<const TreeItem>& b) {
            return a.get() == b.get();
        };
        if (after.urls != before.urls ||
            !std::equal(after.usings.begin(), after.usings.end(), before.usings.begin(), before.usings.end(), sameItem))
            GetStoredProps().MarkChange(this, UpdateMarker::GetActiveTS());
    } catch (...) {
        cache->Restore(before);
        // The rules that were made again with the refused namespaces are made once more with the old ones; what
        // fails then failed before the change as well, and the refusal is what the caller hears of. A refusal
        // before any rule was made again leaves the rules, and what they made, as they are.
        if (rebinding) {
            try {
                RebindRulesAfterNamespaceChange();
            } catch (const KelException&) {
            }
        }
        throw;
    }
}

unsigned TreeItem::GetNrNamespaceUsages() const {
    return m_UsingCache ? m_UsingCache->GetNrUsings() : 0;
}

const TreeItem* TreeItem::GetNamespaceUsage(unsigned i) const {
    if (!m_UsingCache)
        throwPreconditionFailed("src\\UsingCache", 101, "i < m_Usings.size()");
    return m_UsingCache->GetUsing(i);
}

// ---- explicit suppliers

void TreeItem::SetExplicitSuppliersText(WeakStr text) {
    if (!m_ExplicitSuppliers)
        m_ExplicitSuppliers = std::make_unique<ExplicitSupplierList>();
    m_ExplicitSuppliers->SetText(text);
}

SharedStr TreeItem::GetExplicitSuppliersText() const {
    return m_ExplicitSuppliers ? m_ExplicitSuppliers->GetText() : SharedStr();
}

void TreeItem::ResolveExplicitSuppliers() const {
    if (m_ExplicitSuppliers && m_ExplicitSuppliers->IsStale())
        m_ExplicitSuppliers->Resolve(this);
}

unsigned TreeItem::GetNrExplicitSuppliers() const {
    ResolveExplicitSuppliers();
    return m_ExplicitSuppliers ? m_ExplicitSuppliers->size() : 0;
}

const TreeItem* TreeItem::GetExplicitSupplier(unsigned i) const {
    ResolveExplicitSuppliers();
    KEL_PRECONDITION(m_ExplicitSuppliers && i < m_ExplicitSuppliers->size());
    return (*m_ExplicitSuppliers)[i];
}

void TreeItem::ForgetExplicitSuppliers() const {
    if (m_ExplicitSuppliers)
        m_ExplicitSuppliers->Forget();
}

} // namespace kel
