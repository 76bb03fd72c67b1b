// Which item of a configuration writes which part of a storage. Two items that are stored in one file (or one column,
// one stream of it), through two spellings of its name or one, would each report their values stored while the file
// keeps only those of the later; the later is refused instead, with the file and the item that writes it.
#pragma once

#include "core/text/SharedStr.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace kel {

class AbstrStorageManager;
class TreeItem;

class WriteClaims {
public:
    /// The key of what the item writes in the manager's storage; empty when the kind writes nothing of it.
    static std::string KeyOf(const AbstrStorageManager& manager, const TreeItem* storageHolder, const TreeItem* item);

    /// Records that the item writes the part of the storage under the key; raises an error naming the file and
    /// the other item when another item of the configuration under `root` writes it already. An earlier writer
    /// that is no longer in the tree, or no longer stored there, gives way. True when the claim is new.
    bool Claim(const std::string& key, const AbstrStorageManager& manager, const TreeItem* root, const TreeItem* item);
    /// Records that the item's write in the manager's storage made the file, its own or one beside it (a world
    /// file, an index); raises an error naming the file and the other item when an item of another storage of the
    /// configuration made it already. Holders of one storage share its files. True when the claim is new.
    bool ClaimFile(WeakStr file, const AbstrStorageManager& manager, const TreeItem* root, const TreeItem* item);
    /// The key of a file's claim.
    static std::string FileKey(WeakStr file);
    /// Forgets a claim made for a write that did not take place.
    void Drop(const std::string& key) {
        std::lock_guard lock(m_Lock);
        m_Claims.erase(key);
    }
    /// The items that a claim of an item at or below `holder` refused, still in the tree under `root`, taken from
    /// the record: their refusal was of a binding that changed now, and their next update claims anew.
    std::vector<const TreeItem*> TakeRefusedBy(const TreeItem* root, const TreeItem* holder);

private:
    struct Writer {
        const TreeItem* item; ///< compared only, never followed: the item may be gone
        SharedStr path;       ///< its full name, by which it is looked up again
        SharedStr part;       ///< the part as messages show it; empty for the whole storage
        SharedStr storage;    ///< the key of the storage it writes, for the claim of a file
    };
    struct Refusal {
        const TreeItem* item; ///< compared only, never followed: the item may be gone
        SharedStr path;       ///< its full name
        SharedStr writer;     ///< the full name of the item whose claim refused it
    };
    void NoteRefusal(const TreeItem* item, WeakStr path, WeakStr writer);

    std::mutex m_Lock; ///< items of one configuration may be written from several threads
    std::unordered_map<std::string, Writer> m_Claims;
    std::vector<Refusal> m_Refusals;
};

} // namespace kel
