/*
 * Maps a text key to the item that writes there, and turns down a second item while the first
 * still holds its place. Claims of parts and of files share the map under keys of different form.
 * A recorded writer counts only if its path still leads to the same address and it is still stored
 * there; otherwise the new claim replaces it. Refusals are noted before the error is raised, so
 * that TakeRefusedBy can hand the refused items back later.
 */
#include "tree/storage/WriteClaims.h"

#include "core/errors/KelException.h"
#include "core/text/Format.h"
#include "tree/items/TreeItem.h"
#include "tree/storage/AbstrStorageManager.h"

namespace kel {

namespace {

/// The item at the full name below the root, found without making anything; null when there is none.
const TreeItem* FindWithoutSideEffects(const TreeItem* root, WeakStr fullName) {
    // Leading slashes go, so "/a/b" is looked up as "a/b" from the root, and "/" or an empty name
    // gives the root itself.
    std::string_view path = fullName.view();
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    if (path.empty())
        return root;
    try {
        return root->GetItem(TokenID(path.data(), path.data() + path.size()));
    } catch (const KelException&) {
        return nullptr;
    }
}

/// Whether the item is still stored in the manager's storage: bound to it, and not made read-only since.
bool StillWrites(const TreeItem* item, const AbstrStorageManager& manager) {
    try {
        const TreeItem* holder = item->GetStorageParent(false);
        // Compares the manager's address: an item now bound to another manager object no longer
        // counts as the writer.
        return holder && holder->GetStorageManager() == &manager && item->IsStorable();
    } catch (const KelException&) {
        return false;
    }
}

/// Whether the item is still stored in a storage of the key, and not made read-only since.
bool StillWritesTo(const TreeItem* item, WeakStr storage) {
    try {
        const TreeItem* holder = item->GetStorageParent(false);
        const AbstrStorageManager* manager = holder ? holder->GetStorageManager() : nullptr;
        // Compared by key, since the earlier writer belongs to another storage than the claiming
        // one and its manager is not at hand.
        return manager && manager->GetKey().view() == storage.view() && item->IsStorable();
    } catch (const KelException&) {
        return false;
    }
}

} // namespace

std::string WriteClaims::KeyOf(const AbstrStorageManager& manager, const TreeItem* storageHolder,
                               const TreeItem* item) {
    std::optional<SharedStr> part = manager.GetWritePart(storageHolder, item);
    if (!part)
        return {};
    // Storage key "d.dbf" with part "AREA" gives "d.dbf\nAREA"; an empty part still gives
    // "d.dbf\n", which stays distinct from the empty key returned above.
    std::string key(manager.GetKey().view());
    key += '\n';
    key += part->view();
    return key;
}

bool WriteClaims::Claim(const std::string& key, const AbstrStorageManager& manager, const TreeItem* root,
                        const TreeItem* item) {
    const SharedStr path(item->GetFullName().GetStr());
    std::lock_guard lock(m_Lock);
    auto found = m_Claims.find(key);
    if (found != m_Claims.end()) {
        const Writer& other = found->second;
        if (other.path == path)
            return false; // the same item, or one that took its place under its name, writes again
        // The order matters: other.item may dangle, so StillWrites may follow it only after the
        // lookup by path has returned the same address.
        if (FindWithoutSideEffects(root, other.path) == other.item && StillWrites(other.item, manager)) {
            NoteRefusal(item, path, other.path);
            if (other.part.empty())
                throwErrorF("Storage", "%s is written by %s already; %s cannot be stored in the same file",
                            manager.GetDisplayName(), other.path, path);
            throwErrorF("Storage", "The %s of %s is written by %s already; %s cannot be stored in it too", other.part,
                        manager.GetDisplayName(), other.path, path);
        }
    }
    // Cuts at the first newline: "d.dbf\nAREA" leaves "AREA", which a later refusal shows in its
    // message.
    const std::size_t newline = key.find('\n');
    const SharedStr part(std::string_view(key).substr(newline + 1));
    m_Claims.insert_or_assign(key, Writer{item, path, part, manager.GetKey()});
    return true;
}

std::string WriteClaims::FileKey(WeakStr file) {
    // The leading newline keeps file keys apart from part keys, which begin with the storage's key
    // unless that is empty.
    return "\nfile\n" + std::string(file.view());
}

bool WriteClaims::ClaimFile(WeakStr file, const AbstrStorageManager& manager, const TreeItem* root,
                            const TreeItem* item) {
    const std::string key = FileKey(file);
    const SharedStr path(item->GetFullName().GetStr());
    std::lock_guard lock(m_Lock);
    auto found = m_Claims.find(key);
    if (found != m_Claims.end()) {
        const Writer& other = found->second;
        if (other.storage.view() == manager.GetKey().view())
            return false; // the same storage: its own claims settle which item writes which part
        if (FindWithoutSideEffects(root, other.path) == other.item && StillWritesTo(other.item, other.storage)) {
            NoteRefusal(item, path, other.path);
            throwErrorF("Storage", "%s is written by %s already; %s cannot be stored in the same file", file,
                        other.path, path);
        }
    }
    m_Claims.insert_or_assign(key, Writer{item, path, SharedStr(), manager.GetKey()});
    return true;
}

// Called with m_Lock held.
void WriteClaims::NoteRefusal(const TreeItem* item, WeakStr path, WeakStr writer) {
    // Repeated attempts by one item against the same writer leave a single record.
    for (const Refusal& r : m_Refusals)
        if (r.item == item && r.path == path && r.writer == writer)
            return;
    m_Refusals.push_back(Refusal{item, SharedStr(path), SharedStr(writer)});
}

std::vector<const TreeItem*> WriteClaims::TakeRefusedBy(const TreeItem* root, const TreeItem* holder) {
    const std::string prefix(holder->GetFullName().GetStr());
    auto atOrBelow = [&](WeakStr writer) {
        const std::string_view name = writer.view();
        // With the prefix "/a/b" this accepts "/a/b" and "/a/b/c", but not "/a/bc".
        return name.starts_with(prefix) && (name.size() == prefix.size() || name[prefix.size()] == '/');
    };
    std::vector<Refusal> taken;
    {
        std::lock_guard lock(m_Lock);
        std::erase_if(m_Refusals, [&](const Refusal& r) {
            if (!atOrBelow(r.writer))
                return false;
            taken.push_back(r);
            return true;
        });
    }
    std::vector<const TreeItem*> refused;
    // An item that left the tree, or was replaced under its path, is skipped; its record is
    // already gone from m_Refusals.
    for (const Refusal& r : taken)
        if (FindWithoutSideEffects(root, r.path) == r.item)
            refused.push_back(r.item);
    return refused;
}

} // namespace kel
