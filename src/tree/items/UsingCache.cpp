#include "tree/items/UsingCache.h"

#include "core/errors/KelException.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemContextHandle.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace kel {

namespace {

/// A fresh number per walk over the dependents, so that a cache reached twice is handled once.
std::uint32_t NextEpoch() {
    static std::uint32_t epoch = 0;
    return ++epoch;
}

/// While a name is being worked out for a cache; a lookup that comes back to it takes the owner's own items.
const char c_InProgressTag = 0;
const TreeItem* const c_InProgress = reinterpret_cast<const TreeItem*>(&c_InProgressTag);

/// Counts the lookups that came back to a cache busy with the same name. An answer worked out meanwhile may lack
/// what the busy cache would have shown, so it is not remembered.
unsigned s_NrCycleHits = 0;

} // namespace

UsingCache::UsingCache(const TreeItem* owner) : m_Owner(owner) {
    CheckStackSpace(); // the parent's cache is made first, and so on up a chain of items of any depth
    if (const TreeItem* parent = owner->GetTreeParent())
        AddUsing(parent);
}

UsingCache::~UsingCache() {
    ClearUsings(false);
    if (m_Referred)
        if (UsingCache* referredCache = m_Referred->GetUsingCache())
            referredCache->RemoveDependent(this);
    // Caches that use the owner hold it, so only those that took it as their referred item can still be here.
    std::vector<UsingCache*> dependents = std::move(m_Dependents);
    for (UsingCache* dependent : dependents)
        if (dependent->m_Referred == m_Owner) {
            dependent->m_Referred = nullptr;
            dependent->Reset();
        }
}

void UsingCache::Register(const TreeItem* item) {
    item->GetOrCreateUsingCache()->m_Dependents.push_back(this);
}

void UsingCache::RemoveDependent(UsingCache* dependent) {
    auto found = std::find(m_Dependents.begin(), m_Dependents.end(), dependent);
    if (found != m_Dependents.end())
        m_Dependents.erase(found);
}

bool UsingCache::AddUsing(const TreeItem* item) {
    if (!item)
        return false;
    auto found = std::find_if(m_Usings.begin(), m_Usings.end(),
                              [item](const SharedPtr<const TreeItem>& ns) { return ns.get() == item; });
    if (found == m_Usings.end()) {
        CheckSeachSpace(item);
        Register(item);
        m_Usings.emplace_back(item);
        return true;
    }
    if (found + 1 == m_Usings.end())
        return false;
    SharedPtr<const TreeItem> moved = std::move(*found);
    m_Usings.erase(found);
    m_Usings.push_back(std::move(moved));
    return true;
}

void UsingCache::AddUsings(const TreeItem* const* first, const TreeItem* const* last) {
    auto position = std::find_if(m_Usings.begin(), m_Usings.end(),
                                 [first](const SharedPtr<const TreeItem>& ns) { return ns.get() == *first; });
    std::size_t tail = m_Usings.end() - position;
    if (tail && std::size_t(last - first) >= tail &&
        std::equal(position, m_Usings.end(), first,
                   [](const SharedPtr<const TreeItem>& ns, const TreeItem* item) { return ns.get() == item; }))
        first += tail;
    for (; first != last; ++first)
        if (AddUsing(*first) && m_State != UsingCacheState::Invalid)
            Reset();
}

void UsingCache::AddUsingUrl(TokenID name) {
    if (!m_UsingUrls.empty() && m_UsingUrls.back() == name)
        return;
    auto found = std::find(m_UsingUrls.begin(), m_UsingUrls.end(), name);
    if (found != m_UsingUrls.end())
        m_UsingUrls.erase(found);
    m_UsingUrls.push_back(name);
    Reset();
}

namespace {

/// Works from the last segment to the first, with k the number of list positions already matched from the end;
/// answers whether the whole text matched. Names that did not match are added first to last.
bool AddUrlSegments(UsingCache& cache, const std::vector<TokenID>& urls, const char* begin, const char* end,
                    std::size_t k) {
    const char* segment = end;
    while (segment != begin && segment[-1] != ';')
        --segment;
    TokenID name(segment, end);
    bool matched = k < urls.size() && urls[urls.size() - 1 - k] == name;
    if (segment != begin)
        matched = AddUrlSegments(cache, urls, begin, segment - 1, matched ? k + 1 : 0) && matched;
    if (!matched)
        cache.AddUsingUrl(name);
    return matched;
}

} // namespace

void UsingCache::AddUsingUrls(const char* begin, const char* end) {
    // The matching looks at the list as it was before this text changed it.
    std::vector<TokenID> before = m_UsingUrls;
    AddUrlSegments(*this, before, begin, end, 0);
}

void UsingCache::AddUsingUrls(const char* text) {
    AddUsingUrls(text, text + std::strlen(text));
}

void UsingCache::ClearUsings(bool keepParent) {
    std::size_t keep = keepParent && m_Owner->GetTreeParent() && !m_Usings.empty() ? 1 : 0;
    for (std::size_t i = keep; i != m_Usings.size(); ++i)
        if (UsingCache* cache = m_Usings[i]->GetUsingCache())
            cache->RemoveDependent(this);
    m_Usings.resize(keep);
    m_UsingUrls.clear();
    Reset();
}

void UsingCache::Restore(const Saved& saved) {
    ClearUsings(true);
    for (std::size_t i = m_Usings.size(); i < saved.usings.size(); ++i)
        AddUsing(saved.usings[i].get());
    m_UsingUrls = saved.urls;
    Reset();
}

void UsingCache::ResolveUsingUrls() {
    // Each name leaves the list once it is found, so that after a failure the list holds the names from the one not
    // found on, and the namespaces before them stand resolved, each once.
    while (!m_UsingUrls.empty()) {
        const TokenID name = m_UsingUrls.front();
        const TreeItem* found = nullptr;
        if (m_Usings.empty()) {
            if (const TreeItem* root = GetSessionRoot())
                found = root->FindItem(name);
        } else
            for (auto ns = m_Usings.rbegin(); !found && ns != m_Usings.rend(); ++ns)
                found = (*ns)->FindItem(name);
        if (!found)
            throwErrorF("UsingCache", "%s\nCannot find reference in Using = \"%s\"", m_Owner->GetSourceName(),
                        name.GetStr());
        AddUsing(found);
        m_UsingUrls.erase(m_UsingUrls.begin());
    }
}

unsigned UsingCache::GetNrUsings() {
    ResolveUsingUrls();
    return unsigned(m_Usings.size());
}

const TreeItem* UsingCache::GetUsing(unsigned i) const {
    if (i >= m_Usings.size())
        throwPreconditionFailed("src\\UsingCache", 101, "i < m_Usings.size()");
    return m_Usings[i].get();
}

void UsingCache::CheckSeachSpace(const TreeItem* candidate) const {
    std::unordered_set<const TreeItem*> seen;
    std::vector<const TreeItem*> pending{candidate};
    while (!pending.empty()) {
        const TreeItem* item = pending.back();
        pending.pop_back();
        if (!item || !seen.insert(item).second)
            continue;
        TreeItemContextHandle context(item, "CheckSeachSpace");
        if (item == m_Owner)
            m_Owner->throwItemError("AddUsing would result in a circular reference");
        const UsingCache* cache = item->GetOrCreateUsingCache();
        for (const SharedPtr<const TreeItem>& ns : cache->m_Usings)
            pending.push_back(ns.get());
    }
}

void UsingCache::Reset() {
    ResetImpl(NextEpoch());
}

void UsingCache::ResetImpl(std::uint32_t epoch) {
    if (m_State == UsingCacheState::Invalid || m_VisitEpoch == epoch)
        return;
    m_VisitEpoch = epoch;
    m_Memo.clear();
    m_State = UsingCacheState::Invalid;
    CheckStackSpace();
    // A dependent may leave the list while it is told.
    std::vector<UsingCache*> dependents = m_Dependents;
    for (UsingCache* dependent : dependents)
        dependent->ResetImpl(epoch);
}

void UsingCache::CollectOwners(std::vector<const TreeItem*>& owners) {
    const std::uint32_t epoch = NextEpoch();
    std::vector<UsingCache*> toVisit{this};
    while (!toVisit.empty()) {
        UsingCache* cache = toVisit.back();
        toVisit.pop_back();
        if (cache->m_VisitEpoch == epoch)
            continue;
        cache->m_VisitEpoch = epoch;
        owners.push_back(cache->m_Owner);
        toVisit.insert(toVisit.end(), cache->m_Dependents.begin(), cache->m_Dependents.end());
    }
}

void UsingCache::Fill() {
    if (m_State != UsingCacheState::Invalid)
        return;
    m_State = UsingCacheState::Filling;
    try {
        m_Owner->UpdateMetaInfo();
        ResolveUsingUrls();
        const TreeItem* referred = m_Owner->GetReferredItem();
        while (referred && referred->IsCacheItem())
            referred = referred->GetReferredItem();
        if (referred != m_Referred) {
            if (m_Referred)
                if (UsingCache* old = m_Referred->GetUsingCache())
                    old->RemoveDependent(this);
            m_Referred = referred;
            if (referred)
                Register(referred);
        }
    } catch (...) {
        // Stay invalid, so that the next lookup raises the same error instead of finding nothing.
        m_State = UsingCacheState::Invalid;
        throw;
    }
    m_State = UsingCacheState::Valid;
}

const TreeItem* UsingCache::LookupID(TokenID name) {
    if (m_State == UsingCacheState::Filling) {
        if (const TreeItem* found = m_Owner->GetConstSubTreeItemByID(name))
            return found;
        return FindInUsings(name);
    }
    Fill();
    auto [entry, inserted] = m_Memo.try_emplace(name, c_InProgress);
    if (!inserted) {
        if (entry->second != c_InProgress)
            return entry->second;
        // Reached again through its own namespaces or referred item: only what the owner itself holds.
        ++s_NrCycleHits;
        return m_Owner->GetSubTreeItemByID(name);
    }
    unsigned cycleHits = s_NrCycleHits;
    const TreeItem* found = nullptr;
    try {
        found = Search(name);
    } catch (...) {
        m_Memo.erase(name);
        throw;
    }
    // A reset while searching has emptied the memo; then the answer is not kept.
    auto kept = m_Memo.find(name);
    if (kept != m_Memo.end()) {
        if (m_State == UsingCacheState::Valid && cycleHits == s_NrCycleHits)
            kept->second = found;
        else
            m_Memo.erase(kept);
    }
    return found;
}

const TreeItem* UsingCache::Search(TokenID name) {
    CheckStackSpace();
    if (const TreeItem* own = m_Owner->GetSubTreeItemByID(name))
        return own;
    if (m_Referred)
        if (const TreeItem* found = m_Referred->GetOrCreateUsingCache()->LookupID(name))
            return found;
    // The list may change while namespaces fill; walk a copy that holds its items.
    std::vector<SharedPtr<const TreeItem>> usings = m_Usings;
    for (auto ns = usings.rbegin(); ns != usings.rend(); ++ns)
        if (const TreeItem* found = (*ns)->GetOrCreateUsingCache()->LookupID(name))
            return found;
    return nullptr;
}

const TreeItem* UsingCache::FindInUsings(TokenID name) const {
    if (m_Usings.empty()) {
        // Names of the root's own Using are looked up from the root, whose lookups come back here while it fills:
        // its sub-items are asked already, and a name that they do not hold is found nowhere, where it went round
        // without end.
        const TreeItem* root = GetSessionRoot();
        return root && root != m_Owner ? root->FindItem(name) : nullptr;
    }
    for (auto ns = m_Usings.rbegin(); ns != m_Usings.rend(); ++ns)
        if (const TreeItem* found = (*ns)->FindItem(name))
            return found;
    return nullptr;
}

void UsingCache::OnItemAdded(const TreeItem* item) {
    ForgetName(item->GetID(), NextEpoch());
}

void UsingCache::ForgetName(TokenID name, std::uint32_t epoch) {
    if (m_State != UsingCacheState::Valid || m_VisitEpoch == epoch)
        return;
    m_VisitEpoch = epoch;
    CheckStackSpace();
    auto found = m_Memo.find(name);
    if (found != m_Memo.end() && found->second != c_InProgress)
        m_Memo.erase(found);
    for (UsingCache* dependent : m_Dependents)
        dependent->ForgetName(name, epoch);
}

} // namespace kel
