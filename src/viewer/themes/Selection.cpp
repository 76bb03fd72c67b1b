#include "viewer/themes/Selection.h"

#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItem.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/scene/EventInfo.h"

namespace kel {
namespace {

/// The place for the items of a domain: "ViewData"/<name of the domain's ultimate source> under C.
TreeItem* EntityPlace(TreeItem* viewContext, const AbstrUnit* domain, bool create) {
    TreeItem* c = viewContext ? viewContext->GetParent() : nullptr;
    if (!c)
        c = viewContext;
    if (!c)
        return nullptr;
    static const TokenID s_ViewData("ViewData");
    TreeItem* viewData = c->GetSubTreeItemByID(s_ViewData);
    if (!viewData && create)
        viewData = c->CreateItem(s_ViewData);
    if (!viewData)
        return nullptr;
    const TokenID name = domain->GetID();
    TreeItem* place = viewData->GetSubTreeItemByID(name);
    if (!place && create)
        place = viewData->CreateItem(name);
    return place;
}

const AbstrUnit* SelValues(TreeItem* viewContext) {
    TreeItem* c = viewContext->GetParent() ? viewContext->GetParent() : viewContext;
    static const TokenID s_SelValues("SelValues");
    if (TreeItem* existing = c->GetSubTreeItemByID(s_SelValues); existing && existing->IsUnit())
        return static_cast<const AbstrUnit*>(existing);
    return Unit<Bool>::GetStaticClass()->CreateUnit(c, s_SelValues);
}

AbstrDataItem* FindData(TreeItem* place, const char* name) {
    TreeItem* item = place ? place->GetSubTreeItemByID(TokenID(name)) : nullptr;
    return item && item->IsDataItem() ? static_cast<AbstrDataItem*>(item) : nullptr;
}

void Write(AbstrDataItem* selected, const std::vector<bool>& flags, DwlType type) {
    DataWriteLock lock(selected, type);
    auto* array = debug_valcast<Bool>(lock.operator->());
    for (SizeT i = 0; i < SizeT(flags.size()); ++i)
        array->SetIndexedValue(i, Bool(flags[i]));
    lock.Commit();
}

} // namespace

SelectMode SelectModeOf(UInt32 eventFlags) {
    if (HasEvent(eventFlags, EventID::CtrlKey))
        return SelectMode::Remove;
    if (HasEvent(eventFlags, EventID::ShiftKey))
        return SelectMode::Add;
    return SelectMode::Replace;
}

AbstrDataItem* GetSelectionAttr(TreeItem* viewContext, const AbstrUnit* domain, bool create) {
    TreeItem* place = EntityPlace(viewContext, domain, create);
    if (AbstrDataItem* existing = FindData(place, "Selected"); existing || !create)
        return existing;
    AbstrDataItem* selected = CreateDataItem(place, TokenID("Selected"), domain, SelValues(viewContext));
    selected->DisableStorage(true);
    Write(selected, std::vector<bool>(domain->GetCount(), false), DwlType::NewPrimaryData);
    return selected;
}

AbstrDataItem* GetFocusItem(TreeItem* viewContext, const AbstrUnit* domain, bool create) {
    TreeItem* place = EntityPlace(viewContext, domain, create);
    if (AbstrDataItem* existing = FindData(place, "FocusElemIndex"); existing || !create)
        return existing;
    WriteParam<UInt32>(place, "FocusElemIndex", c_NoFocus);
    return FindData(place, "FocusElemIndex");
}

std::vector<bool> ReadSelection(const AbstrDataItem* selected, SizeT n) {
    std::vector<bool> flags(n, false);
    if (!selected)
        return flags;
    DataReadLock lock(selected, true);
    const auto* array = debug_valcast<Bool>(selected->GetRefObj());
    if (!array)
        return flags;
    const auto bits = array->GetDataRead();
    for (SizeT i = 0; i < n && i < SizeT(bits.size()); ++i)
        flags[i] = UInt8(bits[i].value()) != 0;
    return flags;
}

bool ApplySelection(AbstrDataItem* selected, const std::vector<SizeT>& elements, SelectMode mode) {
    const SizeT n = selected->GetAbstrDomainUnit()->GetCount();
    const std::vector<bool> old = ReadSelection(selected, n);
    std::vector<bool> flags = mode == SelectMode::Replace ? std::vector<bool>(n, false) : old;
    for (SizeT e : elements)
        if (e < n)
            flags[e] = mode != SelectMode::Remove;
    if (mode != SelectMode::Replace && flags == old)
        return false;
    // A replacing write starts from fresh values and sets every bit itself.
    Write(selected, flags, mode == SelectMode::Replace ? DwlType::NewPrimaryData : DwlType::UpdatePrimaryData);
    return flags != old;
}

bool SelectAllOrNone(AbstrDataItem* selected, bool all) {
    const SizeT n = selected->GetAbstrDomainUnit()->GetCount();
    const std::vector<bool> flags(n, all);
    if (ReadSelection(selected, n) == flags)
        return false;
    Write(selected, flags, DwlType::NewPrimaryData);
    return true;
}

UInt32 ReadFocus(const AbstrDataItem* focus) {
    return focus ? ReadParam<UInt32>(focus->GetParent(), "FocusElemIndex", c_NoFocus) : c_NoFocus;
}

bool WriteFocus(AbstrDataItem* focus, UInt32 element) {
    if (!focus || ReadFocus(focus) == element)
        return false;
    WriteParam<UInt32>(focus->GetParent(), "FocusElemIndex", element);
    return true;
}

} // namespace kel
