// Small questions that the data steps of an item ask in several places.
#pragma once

#include "tree/items/TreeItem.h"
#include "tree/items/properties/TreeItemProps.h"

namespace kel {

/// Whether the item is calculated by a rule of its own, one its parent gave it or a data block; never inside a
/// template.
inline bool HasCalcRule(const TreeItem* item) {
    return !item->InTemplate() &&
           (!item->GetCalcRuleText().empty() || item->GetTSF(TSF_CalcSetByParent) || item->GetCurrCalculator());
}

/// Whether the item's "IntegrityCheck" has a value of its own; never inside a template. The check is a stored
/// property: an item that holds none, as nearly every item, answers without asking the property.
inline bool HasOwnIntegrityCheck(const TreeItem* item) {
    return !item->InTemplate() && item->GetTSF(TSF_HasStoredProps) &&
           integrityCheckPropDefPtr->HasNonDefaultValue(item);
}

/// The storage holder of a data item or unit, whose data a storage reads and writes; null for other items, whose
/// storage names are only passed on to the items below them. The holder comes first: most items have none, which
/// the item tells without asking its class (results, asked at every interest and every walk over suppliers, are told
/// by their flags, inline).
inline const TreeItem* StorageHolderOfData(const TreeItem* item) {
    const TreeItem* holder = item->GetStorageParent(false);
    return holder && (item->IsDataItem() || item->IsUnit()) ? holder : nullptr;
}

/// A change of an item inside a template, which takes no part in change propagation itself: it and the items above
/// it up to the template carry the change's time stamp, which the instances and the loops made from the template
/// compare with their own.
inline void MarkChangeInTemplate(const TreeItem* item, unsigned ts) {
    for (; item && item->InTemplate(); item = item->GetTreeParent())
        if (item->GetStoredChangeTS() < ts)
            item->MarkTS(ts);
}

/// Whether a property text is an expression, evaluated in its item's context.
inline bool IsExprText(WeakStr text) {
    return !text.empty() && text.c_str()[0] == '=';
}

} // namespace kel
