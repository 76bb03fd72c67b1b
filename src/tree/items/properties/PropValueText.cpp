/*
 * Reads a property's text along the chain of source items and supplies the stamps that show
 * whether such a text changed. StoredPropValues::MarkChange feeds the process-wide maximum.
 */
#include "tree/items/properties/PropValueText.h"

#include "core/objects/Class.h"
#include "core/objects/PropDef.h"
#include "tree/items/TreeItem.h"

#include <algorithm>
#include <atomic>

namespace kel {

SharedStr PropValueText(const TreeItem* item, const SharedStr& name) {
    const AbstrPropDef* prop = item->GetDynamicClass()->FindPropDef(TokenID(name.c_str()));
    if (!prop)
        item->throwItemErrorF("PropValue: Property %s is not defined for the class of this item", name.c_str());
    SharedStr text = prop->GetPreparedValueAsSharedStr(item);
    // Only a defined but empty text is looked up further; an undefined one is returned as it is.
    for (const TreeItem* source = item; text.IsDefined() && text.empty();) {
        source = source->GetSourceItem();
        if (!source)
            break;
        text = prop->GetPreparedValueAsSharedStr(source);
    }
    return text;
}

namespace {
std::atomic<unsigned> s_LatestChange{0};
} // namespace

unsigned LatestPropertyTextChangeAnywhere() {
    return s_LatestChange.load(std::memory_order_relaxed);
}

void NotePropertyTextChange(unsigned ts) {
    // A failed exchange reloads seen, so the loop also ends once another thread stored a later
    // stamp: noting 5 after 7 leaves 7.
    for (unsigned seen = s_LatestChange.load(); seen < ts && !s_LatestChange.compare_exchange_weak(seen, ts);) {
    }
}

unsigned LastPropertyTextChange(const TreeItem* item) {
    unsigned latest = 0;
    for (; item; item = item->GetCurrRefItem())
        latest = std::max(latest, item->GetStoredProps().GetLastChangeTS());
    return latest;
}

} // namespace kel
