/*
 * Keeps an item's property values in a small vector that is searched linearly, inside a block made
 * by the first Set or MarkChange. Set and Erase keep the owner's flag and the definition's holder
 * list in step with that vector, while destruction only takes the owner out of the holder lists.
 */
#include "tree/items/properties/StoredPropValues.h"

#include "tree/items/TreeItem.h"
#include "tree/items/properties/PropValueText.h"
#include "tree/items/properties/TreeItemProps.h"

#include <algorithm>

namespace kel {

StoredPropValues::~StoredPropValues() {
    if (!m_Block)
        return;
    for (const Entry& e : m_Block->entries)
        if (e.holders)
            e.holders->erase(m_Block->owner);
}

const StoredPropValues::Entry* StoredPropValues::FindEntry(const AbstrPropDef* def) const {
    if (!m_Block)
        return nullptr;
    for (const Entry& e : m_Block->entries)
        if (e.def == def)
            return &e;
    return nullptr;
}

const StoredPropValue* StoredPropValues::Find(const AbstrPropDef* def) const {
    const Entry* e = FindEntry(def);
    return e ? &e->value : nullptr;
}

bool StoredPropValues::IsCopy(const AbstrPropDef* def) const {
    const Entry* e = FindEntry(def);
    return e && e->copy;
}

bool StoredPropValues::SetCopy(TreeItem* owner, const AbstrPropDef* def, const StoredPropValues& source) {
    const Entry* from = source.FindEntry(def);
    if (!from)
        return false;
    if (const Entry* own = FindEntry(def); own && !own->copy)
        return false;
    Set(owner, def, from->value, from->holders);
    // Set leaves the entry marked as the item's own, so the copy mark can only be put on
    // afterwards.
    for (Entry& e : m_Block->entries)
        if (e.def == def)
            e.copy = true;
    return true;
}

void StoredPropValues::EraseCopies() {
    if (!m_Block)
        return;
    // Erase shifts the vector, so the definitions are gathered first instead of erasing while
    // walking the entries.
    std::vector<const AbstrPropDef*> copies;
    for (const Entry& e : m_Block->entries)
        if (e.copy)
            copies.push_back(e.def);
    for (const AbstrPropDef* def : copies)
        Erase(def);
}

bool StoredPropValues::Set(TreeItem* owner, const AbstrPropDef* def, StoredPropValue value,
                           StoredPropHolders* holders) {
    if (!m_Block)
        m_Block = std::make_unique<Block>(Block{owner, {}});
    for (Entry& e : m_Block->entries)
        if (e.def == def) {
            e.value = std::move(value);
            e.copy = false;
            return false;
        }
    // The owner is listed before the entry exists and taken back if adding it throws: the
    // destructor unlists by entry, so a holder without one would stay behind as a dangling
    // pointer.
    if (holders)
        holders->insert(owner);
    try {
        m_Block->entries.push_back(Entry{def, std::move(value), holders});
    } catch (...) {
        if (holders)
            holders->erase(owner);
        throw;
    }
    owner->Flags().Set(TSF_HasStoredProps);
    if (def == storageNamePropDefPtr)
        NoteStorageBindingChange();
    return true;
}

void StoredPropValues::MarkChange(TreeItem* owner, unsigned ts) {
    // A stamp needs a block even where no value is held, as for a flag property or a text just
    // made empty.
    if (!m_Block)
        m_Block = std::make_unique<Block>(Block{owner, {}});
    m_Block->changeTS = ts;
    NotePropertyTextChange(ts);
}

bool StoredPropValues::Erase(const AbstrPropDef* def) {
    if (!m_Block)
        return false;
    auto& entries = m_Block->entries;
    auto pos = std::find_if(entries.begin(), entries.end(), [def](const Entry& e) { return e.def == def; });
    if (pos == entries.end())
        return false;
    if (pos->holders)
        pos->holders->erase(m_Block->owner);
    // The block outlives its last entry, so the change stamp survives the removal.
    entries.erase(pos);
    if (entries.empty())
        m_Block->owner->Flags().Clear(TSF_HasStoredProps);
    if (def == storageNamePropDefPtr)
        NoteStorageBindingChange();
    return true;
}

} // namespace kel
