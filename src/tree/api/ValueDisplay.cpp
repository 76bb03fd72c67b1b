#include "tree/api/ValueDisplay.h"

#include "core/objects/ValueWrap.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/units/AbstrUnit.h"

#include <memory>

namespace kel {

namespace {

/// The unit's missing-value label; the empty text for a unit without one.
SharedStr MissingValueText(const AbstrUnit* unit) {
    static const TokenID s_MissingValueLabel("MissingValueLabel");
    if (!unit->GetConstSubTreeItemByID(s_MissingValueLabel))
        return SharedStr("");
    return unit->GetMissingValueLabel();
}

} // namespace

SharedStr DisplayValue(const AbstrUnit* unit, const AbstrValue& value, bool showMetric, DisplayHolder& labelHolder) {
    if (value.IsNull())
        return MissingValueText(unit);
    SharedStr text = value.AsString();
    const bool isString = value.GetValueClass()->GetValueClassID() == ValueClassID::VT_String;
    // Labels are read at the element's index, which only a unit that numbers its values has: a label attribute
    // below any other unit has no elements to show.
    const TreeItem* label = isString || !unit->IsIndexable() ? nullptr : unit->GetLabelAttr();
    if (!label)
        return showMetric ? mySSPrintF("%s%s", text.c_str(), unit->GetFormattedMetricStr().c_str()) : text;
    labelHolder = DisplayHolder(label);
    const SizeT i = unit->GetIndexForAbstrValue(value);
    if (i < unit->GetCount(false))
        return mySSPrintF("%s (%s)", text.c_str(), unit->GetLabelAtIndex(i).c_str());
    return mySSPrintF("%s (%s)", text.c_str(), "<range-error>");
}

SharedStr DisplayValue(const AbstrUnit* unit, SizeT index, bool showMetric, DisplayHolder& labelHolder) {
    std::unique_ptr<AbstrValue> value = unit->CreateAbstrValueAtIndex(index);
    return DisplayValue(unit, *value, showMetric, labelHolder);
}

SharedStr DisplayValue(const AbstrDataItem* item, SizeT index, bool showMetric, DisplayHolders& holders) {
    holders.first = DisplayHolder(item);
    // Values not made yet are made now; the holder keeps them for the calls that follow.
    if (!item->GetCurrUltimateItem()->HasData() && !item->WasFailedAt(PS_DataReady))
        item->PrepareDataUsage(DRL_CertainUpdate);
    if (!item->GetTSF(TSF_HasData) && item->WasFailedAt(PS_DataReady))
        return item->GetFailReason();
    std::unique_ptr<AbstrValue> value;
    try {
        // The element's own tile is locked by the read; tiled items are shown as well.
        DataReadLock lock(item, false);
        const AbstrDataObject* object = item->GetRefObj();
        value.reset(object->CreateAbstrValue());
        object->GetAbstrValue(index, *value);
    } catch (...) {
        if (item->WasFailed())
            return item->GetFailReason();
        throw;
    }
    return DisplayValue(item->GetDataObj()->GetAbstrValuesUnit(), *value, showMetric, holders.second);
}

} // namespace kel
