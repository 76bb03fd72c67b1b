/*
 * Works out which views suit an item as a set of bits, and picks the preferred view from those
 * bits by a fixed order. The container functions walk the tree below an item: ContainerDomain
 * gives the domain to line up on, ContainerItemCount counts the data items that fit it, and
 * ContainerItem finds one of them by number through those counts. Count and number agree only for
 * the same unit, depth and hidden setting.
 */
#include "viewer/scene/ViewStyles.h"

#include "core/objects/ValueClass.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/TreeItem.h"
#include "tree/units/AbstrUnit.h"
#include "viewer/map/LayerInfo.h"

#include <strings.h>

namespace kel {
namespace {

bool DialogTypeIs(const TreeItem* item, const char* name) {
    static const TokenID s_DialogType("DialogType");
    SharedStr text = item->ReadPropertyText(s_DialogType);
    return text.IsDefined() && strcasecmp(text.c_str(), name) == 0;
}

bool HasTwoDims(const AbstrUnit* unit) {
    const ValueClass* type = unit ? unit->GetValueType() : nullptr;
    return type && type->GetNrDims() == 2;
}

/// A grid attribute, a feature attribute, or one on a domain that some source marks as a map.
bool CanShowOnMap(const AbstrDataItem* item) {
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    if (HasTwoDims(domain))
        return true;
    for (const TreeItem* source = domain; source; source = source->GetSourceItem())
        if (DialogTypeIs(source, "Map"))
            return true;
    return HasTwoDims(item->GetAbstrValuesUnit());
}

// A null item counts as skipped, so callers may use the item after this test. They return before
// descending, so a hidden item also hides its whole subtree.
bool Skipped(const TreeItem* item, bool includeHidden) {
    return !item || (item->InHidden() && !includeHidden);
}

const AbstrDataItem* AsData(const TreeItem* item) {
    return item && item->IsDataItem() ? static_cast<const AbstrDataItem*>(item) : nullptr;
}

bool Counts(const TreeItem* item, const AbstrUnit* unit) {
    const AbstrDataItem* data = AsData(item);
    return data && unit && data->GetAbstrDomainUnit()->UnifyDomain(unit, UM_None);
}

} // namespace

// The item must not be null. An attribute with indexable values on a grid domain, without
// DialogType, sub-items or calculator, gets 0x3E00 | 0x2 | 0x1 | 0x100 = 0x3F03.
UInt32 GetViewStyleFlags(const TreeItem* item, bool adminMode) {
    UInt32 flags = UInt32(ViewStyleFlag::Schemas);
    if (!item->InTemplate()) {
        if (DialogTypeIs(item, "Classification"))
            flags |= UInt32(ViewStyleFlag::Classification);
        else if (DialogTypeIs(item, "Palette"))
            flags |= UInt32(ViewStyleFlag::Palette);
        if (const AbstrDataItem* data = AsData(item)) {
            flags |= UInt32(ViewStyleFlag::Table);
            if (CanShowOnMap(data))
                flags |= UInt32(ViewStyleFlag::Map);
            if (data->GetAbstrValuesUnit()->IsIndexable())
                flags |= UInt32(ViewStyleFlag::Histogram);
        } else {
            // A map item (a table of features, say) is shown by the map of the item that its DialogData names; a
            // storage may make an item a map when it completes the item.
            if (item->HasStorageManager())
                item->UpdateMetaInfo();
            if (DialogTypeIs(item, "Map")) {
                const AbstrDataItem* shown = GetDialogDataAttr(item);
                if (shown && CanShowOnMap(shown))
                    flags |= UInt32(ViewStyleFlag::Map);
            }
            // Depth 1 looks at the direct sub-items only: data items deeper down do not make a
            // container table.
            if (ContainerDomain(item, 1, adminMode))
                flags |= UInt32(ViewStyleFlag::ContainerTable);
        }
    }
    if (item->HasSubItems())
        flags |= UInt32(ViewStyleFlag::Container);
    if (item->HasCalculator())
        flags |= UInt32(ViewStyleFlag::Calculated);
    return flags;
}

// The first match in the order wins, not the lowest bit: Container with Calculated (0x44) gives 6.
// The histogram bit is not in the order, but it is set only together with the table bit. Schemas
// alone give 5.
UInt32 DefaultViewStyle(UInt32 flags) {
    const std::pair<ViewStyleFlag, UInt32> order[] = {
        {ViewStyleFlag::Map, 0},       {ViewStyleFlag::Palette, 4},        {ViewStyleFlag::Classification, 3},
        {ViewStyleFlag::Table, 1},     {ViewStyleFlag::ContainerTable, 7}, {ViewStyleFlag::Container, 6},
        {ViewStyleFlag::Calculated, 2}};
    for (auto [flag, style] : order)
        if (flags & UInt32(flag))
            return style;
    return 5;
}

void RefuseTemplateItem(const TreeItem* item) {
    if (item && item->InTemplate())
        item->throwItemError("Cannot show an item of a template; show one of its instances instead");
}

void RefuseSettingsInTemplate(const TreeItem* item) {
    if (item && item->InTemplate())
        item->throwItemError("Cannot keep the settings of a view in a template; its instances are made from it");
}

// Depth-first search that ends at the first data item with a domain. Depth counts the levels still
// allowed: 0 looks at the item alone, and a negative depth never reaches 0 and so sets no limit.
const AbstrUnit* ContainerDomain(const TreeItem* item, Int32 depth, bool includeHidden) {
    if (Skipped(item, includeHidden))
        return nullptr;
    if (const AbstrDataItem* data = AsData(item))
        return data->GetAbstrDomainUnit();
    if (depth == 0)
        return nullptr;
    for (const TreeItem* sub = item->GetFirstSubItem(); sub; sub = sub->GetNextItem())
        if (const AbstrUnit* domain = ContainerDomain(sub, depth - 1, includeHidden))
            return domain;
    return nullptr;
}

// Unlike ContainerDomain this goes on below a data item, since its sub-items may be data items on
// the same domain.
UInt32 ContainerItemCount(const TreeItem* item, const AbstrUnit* unit, Int32 depth, bool includeHidden) {
    if (Skipped(item, includeHidden))
        return 0;
    UInt32 count = Counts(item, unit) ? 1 : 0;
    if (depth != 0)
        for (const TreeItem* sub = item->GetFirstSubItem(); sub; sub = sub->GetNextItem())
            count += ContainerItemCount(sub, unit, depth - 1, includeHidden);
    return count;
}

// Numbers run from 0, an item before its sub-items; null when n is not below the total count. With
// n = 3 on an item that counts itself, n becomes 2; sub-items counting 1 and 4 then lead to n = 1
// within the second.
const AbstrDataItem* ContainerItem(const TreeItem* item, const AbstrUnit* unit, UInt32 n, Int32 depth,
                                   bool includeHidden) {
    if (Skipped(item, includeHidden))
        return nullptr;
    if (Counts(item, unit)) {
        if (n == 0)
            return AsData(item);
        --n;
    }
    if (depth == 0)
        return nullptr;
    for (const TreeItem* sub = item->GetFirstSubItem(); sub; sub = sub->GetNextItem()) {
        // The arguments must match those of the recursive call below, or n would be measured
        // against another set of items.
        UInt32 count = ContainerItemCount(sub, unit, depth - 1, includeHidden);
        if (n < count)
            return ContainerItem(sub, unit, n, depth - 1, includeHidden);
        n -= count;
    }
    return nullptr;
}

} // namespace kel
