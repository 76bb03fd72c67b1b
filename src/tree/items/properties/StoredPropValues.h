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
/// The owning item's `TSF_HasStoredProps` says whether any value is held. A value is either the item's own or a
/// copy that the item took over from the item that it refers to: a copy is read like an own value, but it is not
/// the item's configuration, so a saved script leaves it out and the copy is replaced when it is taken over again.
/// Whether the item takes values over at all is the item's to say (TreeItem::TakesOverStoredProps), so that the
/// many items that take over and hold nothing have no block.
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
    /// Takes over the value that `source` holds for the definition, as a copy; an own value stays. Answers whether
    /// a copy was set.
    bool SetCopy(TreeItem* owner, const AbstrPropDef* def, const StoredPropValues& source);
    /// Whether the value held for the definition is a copy.
    bool IsCopy(const AbstrPropDef* def) const;
    /// Forgets every value that is a copy.
    void EraseCopies();
    /// Forgets the value of a definition; answers whether there was one.
    bool Erase(const AbstrPropDef* def);
    bool empty() const { return !m_Block || m_Block->entries.empty(); }
    /// Notes the time stamp of a change of one of the values. A text that changes nothing else of the item leaves its
    /// time stamp as it is, yet a rule that reads the text gives another result: that rule asks for this one.
    void MarkChange(TreeItem* owner, unsigned ts);
    /// The time stamp of the latest change of a value; 0 when none changed since the item was made.
    unsigned GetLastChangeTS() const { return m_Block ? m_Block->changeTS : 0; }

    /// Calls f(def, value) for every held value, in the order in which they were first set.
    template <typename F>
    void ForEach(F&& f) const {
        if (m_Block)
            for (const Entry& e : m_Block->entries)
                f(e.def, e.value);
    }
    /// The same for the item's own values only.
    template <typename F>
    void ForEachOwn(F&& f) const {
        if (m_Block)
            for (const Entry& e : m_Block->entries)
                if (!e.copy)
                    f(e.def, e.value);
    }

private:
    struct Entry {
        const AbstrPropDef* def;
        StoredPropValue value;
        StoredPropHolders* holders;
        bool copy = false;
    };
    const Entry* FindEntry(const AbstrPropDef* def) const;
    struct Block {
        TreeItem* owner;
        std::vector<Entry> entries;
        unsigned changeTS = 0;
    };
    std::unique_ptr<Block> m_Block;
};

} // namespace kel
