// The values that an item holds in its stored properties. They live in the item itself, so that finding them
// costs no process-wide map and they go with the item.
#pragma once

#include "core/text/SharedStr.h"
#include "core/text/TokenID.h"

#include <memory>
#include <unordered_set>
#include <variant>
#include <vector>

namespace kel {

class AbstrPropDef;
class TreeItem;

/// The items that hold a value of a definition made at run time, so that its destruction can take them back.
using StoredPropHolders = std::unordered_set<const TreeItem*>;
using StoredPropValue = std::variant<SharedStr, TokenID, bool>;

/// A few (definition, value) pairs; empty values are never held. An item without stored values pays one pointer.
/// The owning item's `TSF_HasStoredProps` says whether any value is held.
class StoredPropValues {
public:
    StoredPropValues() = default;
    ~StoredPropValues();
    StoredPropValues(const StoredPropValues&) = delete;
    StoredPropValues& operator=(const StoredPropValues&) = delete;

    /// The value held for the definition, or null.
    const StoredPropValue* Find(const AbstrPropDef* def) const;
    /// Replaces or adds the value of a definition; a definition that keeps a list of its holders passes it, and
    /// the store keeps it up to date. Answers whether the value is new.
    bool Set(TreeItem* owner, const AbstrPropDef* def, StoredPropValue value, StoredPropHolders* holders);
    /// Forgets the value of a definition; answers whether there was one.
    bool Erase(const AbstrPropDef* def);
    bool empty() const { return !m_Block || m_Block->entries.empty(); }

    /// Calls f(def, value) for every held value, in the order in which they were first set.
    template <typename F>
    void ForEach(F&& f) const {
        if (m_Block)
            for (const Entry& e : m_Block->entries)
                f(e.def, e.value);
    }

private:
    struct Entry {
        const AbstrPropDef* def;
        StoredPropValue value;
        StoredPropHolders* holders;
    };
    struct Block {
        TreeItem* owner;
        std::vector<Entry> entries;
    };
    std::unique_ptr<Block> m_Block;
};

} // namespace kel
