// The context menu of a table column and its commands.
#include "viewer/table/DataItemColumn.h"

#include "core/objects/PropDef.h"
#include "core/objects/ValueClass.h"
#include "core/objects/ValueWrap.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/items/TreeItem.h"
#include "tree/items/copy/CopyTreeContext.h"
#include "tree/units/AbstrUnit.h"
#include "viewer/scene/DataView.h"
#include "viewer/scene/SubItemNames.h"
#include "viewer/table/TableControl.h"

namespace kel {
namespace {

// Undefined values read as this number when taken as Float64; Ramp tests its two ends against it.
constexpr Float64 c_Undefined = -9999.0;

/// Channel-wise interpolation of two colours at e of n steps.
UInt32 RampColor(UInt32 first, UInt32 last, UInt32 e, UInt32 n) {
    // n must not be 0. Each channel rounds down: from 0 to 255 at step 1 of 4 gives 255 / 4 = 63.
    // The sum is at most 255 * n, which fits 32 bits up to n = 16,843,009.
    UInt32 result = 0;
    for (int shift : {16, 8, 0}) {
        const UInt32 a = (first >> shift) & 0xFF, b = (last >> shift) & 0xFF;
        result |= ((b * e + a * (n - e)) / n) << shift;
    }
    return result;
}

} // namespace

// The domain may differ from the source's own; elements are matched by index. Besides the values,
// only the values unit, the composition and a non-empty DialogType are taken over here.
AbstrDataItem* CopyDataItem(TreeItem* place, ItemName name, const AbstrDataItem* source, const AbstrUnit* domain) {
    AbstrDataItem* copy =
        CreateDataItem(place, name, domain, source->GetAbstrValuesUnit(), source->GetValueComposition());
    copy->DisableStorage(true);
    static const TokenID s_DialogType("DialogType");
    if (const SharedStr type = source->ReadPropertyText(s_DialogType); type.IsDefined() && *type.c_str())
        TreeItem::GetStaticClass()->FindPropDef(s_DialogType)->SetValueAsCharArray(copy, type.c_str());
    PreparedDataReadLock read(source, true);
    DataWriteLock lock(copy, DwlType::NewPrimaryData);
    const AbstrDataObject* from = source->GetRefObj();
    // The smaller count keeps the loop within both domains: 10 source values on a domain of 8 copy
    // 8.
    const SizeT n = std::min(source->GetAbstrDomainUnit()->GetCount(), domain->GetCount());
    std::unique_ptr<AbstrValue> value(from->CreateAbstrValue());
    for (SizeT i = 0; i < n; ++i) {
        from->GetAbstrValue(i, *value);
        lock->SetAbstrValue(i, *value);
    }
    lock.Commit();
    return copy;
}

AbstrDataItem* CopyDataItemWithProps(TreeItem* place, ItemName name, const AbstrDataItem* source,
                                     const AbstrUnit* domain) {
    AbstrDataItem* copy = CopyDataItem(place, name, source, domain);
    // This brings the source's label along as well; a caller that wants another label sets it
    // afterwards, as CopyColumn does.
    CopyPropsContext(copy, source, cpy_mode::all, false).Apply();
    return copy;
}

// The commands hold this column by pointer, so they must not run once it is gone. Each raise of
// the level puts the entries that follow in a submenu and needs its matching lowering.
void DataItemColumn::FillMenu(MenuData& menu) {
    const QString caption = GetCaption(false);
    const AbstrDataItem* attr = GetActiveAttr();
    if (!m_Table->IsUnsortable()) {
        menu.Add(QStringLiteral("Sort on ") + caption, nullptr);
        ++menu.level;
        menu.Add(QStringLiteral("Ascending"), [this] { SortAscending(); });
        menu.Add(QStringLiteral("Descending"), [this] { SortDescending(); });
        --menu.level;
    }
    if (m_Themes[AspectNr::LabelText] && IsNumeric())
        menu.Add(
            QStringLiteral("&Relative Display (as % of total)"), [this] { ToggleRelativeDisplay(); },
            m_Relative ? c_MenuChecked : 0);
    if (attr) {
        menu.Add(QStringLiteral("&Copy ") + caption, [this] { CopyColumn(); });
        menu.Add(QStringLiteral("&Remove ") + caption, [this] { RemoveFromTable(); });
    }
    const CaretRange& rows = m_Table->RowRange();
    // In a table's row range, end is the last row itself, so end > begin means at least two rows.
    // For derived data the entry shows, but grayed.
    if (attr && attr->GetAbstrValuesUnit()->GetValueType()->IsNumeric() && m_Table->GetCursorColumn() == this &&
        !rows.IsNone() && rows.end > rows.begin)
        menu.Add(
            m_Themes[AspectNr::LabelColor] ? QStringLiteral("Ramp Colors") : QStringLiteral("Ramp Values"),
            [this] { Ramp(); }, IsDerivedData(attr) ? c_MenuGrayed : 0);
    if (m_Themes[AspectNr::LabelColor] && IsEditable()) {
        menu.Add(QStringLiteral("Change Color"), nullptr);
        ++menu.level;
        menu.Add(QStringLiteral("Select from Palette"), [this] { ChooseElemColor(); });
        menu.Add(QStringLiteral("Set to transparant"), [this] { SetTransparent(); });
        --menu.level;
    }
    m_Table->FillColumnMenu(menu, *this);
    GraphicObject::FillMenu(menu);
}

void DataItemColumn::SortAscending() {
    m_Table->SortOnAttr(GetActiveAttr(), false);
}

void DataItemColumn::SortDescending() {
    m_Table->SortOnAttr(GetActiveAttr(), true);
}

void DataItemColumn::RemoveFromTable() {
    m_Table->RemoveColumn(this); // this column is gone after the call
}

void DataItemColumn::CopyColumn() {
    const AbstrDataItem* attr = GetActiveAttr();
    if (!attr)
        return;
    auto* place = const_cast<AbstrUnit*>(attr->GetAbstrDomainUnit());
    // The copy keeps what describes the values (its description, classification, metadata), but not the
    // label, so that its column and tree node show the copy's own name.
    AbstrDataItem* copy =
        CopyDataItemWithProps(place, CopyName(place, attr->GetName()).c_str(), attr, attr->GetAbstrDomainUnit());
    static const TokenID s_Label("Label");
    TreeItem::GetStaticClass()->FindPropDef(s_Label)->SetValueAsCharArray(copy, "");
    auto column = std::make_unique<DataItemColumn>(m_Table, *this);
    // Every aspect that showed the source now shows the copy; aspects with other attributes go on
    // sharing them with the old column.
    for (AttrHolder& a : column->m_Themes.attr)
        if (a == attr)
            a = copy;
    // The copy stands left of the column it came from.
    m_Table->InsertColumn(std::move(column), SizeT(m_ColumnIndex));
}

// Fills the rows between the first and last selected ones by linear interpolation; the two end
// rows keep their values. Values 10 and 30 at rows 2 and 6 give n = 4, and 15, 20 and 25 in
// between. It relies on a row range that is not none, which FillMenu checks.
void DataItemColumn::Ramp() {
    const bool colors = m_Themes[AspectNr::LabelColor] != nullptr;
    auto* attr = const_cast<AbstrDataItem*>(colors ? m_Themes[AspectNr::LabelColor].get() : GetActiveAttr());
    if (!attr)
        return;
    if (IsDerivedData(attr))
        attr->throwItemError("Ramp: Cannot change derived data; try to copy the attribute and change the copied data");
    const CaretRange& rows = m_Table->RowRange();
    const UInt32 first = rows.begin, last = rows.end, n = last - first;
    // Rows become elements through the table, so the ramp follows the order in which the rows are
    // shown, also when they are sorted.
    const UInt32 e0 = m_Table->GetRecordIndex(first), e1 = m_Table->GetRecordIndex(last);
    // This block ends before the write lock is taken, so that its read lock is released first.
    if (!colors) {
        // A ramp towards or from an undefined value has no values in between: nothing is written.
        PreparedDataReadLock read(attr, true);
        const Float64 v0 = attr->GetRefObj()->GetValueAsFloat64(e0), v1 = attr->GetRefObj()->GetValueAsFloat64(e1);
        if (v0 == c_Undefined || v1 == c_Undefined || !std::isfinite(v0) || !std::isfinite(v1))
            return;
    }
    DataWriteLock lock(attr, DwlType::UpdatePrimaryData);
    AbstrDataObject* data = lock.operator->();
    if (colors) {
        const UInt32 c0 = data->GetValueAsUInt32(e0), c1 = data->GetValueAsUInt32(e1);
        for (UInt32 e = 1; e < n; ++e)
            data->SetValueAsUInt32(m_Table->GetRecordIndex(first + e), RampColor(c0, c1, e, n));
    } else {
        const Float64 v0 = data->GetValueAsFloat64(e0), v1 = data->GetValueAsFloat64(e1);
        for (UInt32 e = 1; e < n; ++e)
            data->SetValueAsFloat64(m_Table->GetRecordIndex(first + e), (v0 * (n - e) + v1 * e) / n);
    }
    lock.Commit();
    // The total for the relative display was summed from the old values, so it is dropped and
    // summed again on demand.
    m_Total.reset();
    m_Table->InvalidateDraw();
}

void DataItemColumn::ChooseElemColor() {
    const UInt32 element = m_Table->GetRecordIndex(m_CurrentRow);
    if (element == c_NoPos || !m_Themes[AspectNr::LabelColor])
        return;
    UInt32 color = 0;
    try {
        PreparedDataReadLock lock(m_Themes[AspectNr::LabelColor], true);
        color = GetTextColor(element);
    } catch (const KelException&) {
        return;
    }
    // Reads the installed chooser by swapping null in and putting the old one back at once. Null
    // stands for the table's own dialog.
    ColorChooser chooser = SetColorChooser(nullptr);
    SetColorChooser(chooser);
    if (!chooser)
        chooser = &TableColorDialog;
    // A chooser that answers false, as the dialog does on cancel, leaves the element unchanged.
    if (chooser(color))
        SetElemColor(element, color);
}

void DataItemColumn::SetTransparent() {
    // SetElemColor itself ignores a missing element or colour attribute, so neither is checked
    // here.
    SetElemColor(m_Table->GetRecordIndex(m_CurrentRow), c_NoColor);
}

} // namespace kel
