// The namespaces of an item and what can be found from it by a single name.
#pragma once

#include "core/objects/SharedPtr.h"
#include "core/text/TokenID.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kel {

class TreeItem;

enum class UsingCacheState : std::uint32_t {
    Invalid = 0, ///< namespaces not yet resolved, nothing remembered
    Valid = 1,   ///< namespaces resolved; lookups are remembered
    Filling = 2, ///< the namespaces are being resolved
};

/// An item's Using list, with its parent as the first namespace, and a memo of the names looked up from it.
///
/// A name resolves to the owner's own sub-item, else to what is visible from its referred item, else to what is
/// visible from its namespaces, the one added last first. Each cache remembers its answers per name, so a name is
/// worked out once per cache however many namespaces share a cache behind it. A cache is told (m_Dependents)
/// when a cache that it uses changes.
class UsingCache {
public:
    /// Adds the owner's parent as the first namespace, which makes the caches of all ancestors.
    explicit UsingCache(const TreeItem* owner);
    ~UsingCache();
    UsingCache(const UsingCache&) = delete;
    UsingCache& operator=(const UsingCache&) = delete;

    /// Appends a namespace or moves it to the end; answers whether the list changed. Does not reset.
    bool AddUsing(const TreeItem* item);
    void AddUsings(const TreeItem* const* first, const TreeItem* const* last);
    void AddUsingUrl(TokenID name);
    /// A ';'-separated list of paths; nothing changes when the list already ends with them in that order.
    void AddUsingUrls(const char* begin, const char* end);
    void AddUsingUrls(const char* text);
    void ClearUsings(bool keepParent);
    /// The namespaces as they stand, resolved and waiting, so that a change that fails can be taken back.
    struct Saved {
        std::vector<SharedPtr<const TreeItem>> usings;
        std::vector<TokenID> urls;
    };
    Saved Save() const { return {m_Usings, m_UsingUrls}; }
    void Restore(const Saved& saved);
    void ResolveUsingUrls();
    unsigned GetNrUsings();
    const TreeItem* GetUsing(unsigned i) const;
    /// The namespaces resolved so far, without resolving the names that wait.
    unsigned GetNrResolvedUsings() const { return unsigned(m_Usings.size()); }
    /// The names given that were not resolved yet: after a failure to resolve, the one not found and those after it.
    const std::vector<TokenID>& GetUnresolvedUrls() const { return m_UsingUrls; }
    /// "AddUsing would result in a circular reference" when the candidate is or reaches the owner.
    void CheckSeachSpace(const TreeItem* candidate) const;
    void Reset();
    /// The owners of this cache and of every cache that depends on it, each once: those whose lookups a change of
    /// this cache's namespaces can give other answers.
    void CollectOwners(std::vector<const TreeItem*>& owners);
    /// Resolves the namespaces when the cache is invalid. A failure leaves the cache invalid.
    void Fill();
    const TreeItem* LookupID(TokenID name);
    const TreeItem* FindInUsings(TokenID name) const;
    /// Keeps remembered answers right after a sub-item was linked in below the owner.
    void OnItemAdded(const TreeItem* item);

    UsingCacheState GetState() const { return m_State; }
    const TreeItem* GetOwner() const { return m_Owner; }
    /// The referred item whose names the cache shows, as it was when the cache was filled.
    const TreeItem* GetReferred() const { return m_Referred; }

private:
    const TreeItem* Search(TokenID name);
    void ResetImpl(std::uint32_t epoch);
    void ForgetName(TokenID name, std::uint32_t epoch);
    void RemoveDependent(UsingCache* dependent);
    void Register(const TreeItem* item);

    UsingCacheState m_State = UsingCacheState::Invalid;
    const TreeItem* m_Owner;
    std::vector<TokenID> m_UsingUrls;
    std::vector<SharedPtr<const TreeItem>> m_Usings;
    std::vector<UsingCache*> m_Dependents;
    /// The referred item as it was when the cache was filled. Not counted: a referred item may lie below the owner,
    /// which a count would keep alive for ever; when it goes, it clears this.
    const TreeItem* m_Referred = nullptr;
    /// Answers per name; null for a name that is found nowhere.
    std::unordered_map<TokenID, const TreeItem*> m_Memo;
    mutable std::uint32_t m_VisitEpoch = 0;
};

} // namespace kel
