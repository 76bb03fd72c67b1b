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

/// Marks the start of an item's first interest for as long as it lives, unless an outer one marks it already.
/// Working out what the interest takes can lead through a circle of rules back to the item and invalidate it; the
/// item then holds nothing yet of what its interest takes, so the invalidation takes nothing over and only tells the
/// start, which takes what the item refers to then.
class InterestStartMark {
public:
    explicit InterestStartMark(const TreeItem* item) : m_Item(item) {
        if (item->GetInterestStartFlag(ASF_StartingInterest))
            m_Item = nullptr;
        else
            item->SetInterestStartFlag(ASF_StartingInterest, true);
    }
    ~InterestStartMark() {
        if (!m_Item)
            return;
        m_Item->SetInterestStartFlag(ASF_InvalidatedWhileStarting, false);
        m_Item->SetInterestStartFlag(ASF_StartingInterest, false);
    }
    InterestStartMark(const InterestStartMark&) = delete;
    InterestStartMark& operator=(const InterestStartMark&) = delete;

    /// Whether the item's first interest is being started; an invalidation or a change of its calculator then
    /// tells the start through NoteChangeWhileStarting.
    static bool IsStarting(const TreeItem* item) { return item->GetInterestStartFlag(ASF_StartingInterest); }
    static void NoteChangeWhileStarting(const TreeItem* item) {
        item->SetInterestStartFlag(ASF_InvalidatedWhileStarting, true);
    }
    /// Whether the item changed since the last call; the next call answers for what happens after this one.
    static bool TakeChangeWhileStarting(const TreeItem* item) {
        if (!item->GetInterestStartFlag(ASF_InvalidatedWhileStarting))
            return false;
        item->SetInterestStartFlag(ASF_InvalidatedWhileStarting, false);
        return true;
    }

private:
    const TreeItem* m_Item;
};

/// Whether the item holds what its first interest takes, so that a change of what it refers to passes the interest
/// on. While the interest is being started it holds nothing yet: the change is told to the start instead.
inline bool HoldsStartedItemInterest(const TreeItem* item) {
    if (InterestStartMark::IsStarting(item)) {
        InterestStartMark::NoteChangeWhileStarting(item);
        return false;
    }
    return item->HoldsStartedInterest();
}

/// Whether a property text is an expression, evaluated in its item's context.
inline bool IsExprText(WeakStr text) {
    return !text.empty() && text.c_str()[0] == '=';
}

} // namespace kel
