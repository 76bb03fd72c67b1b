#include "viewer/themes/Selection.h"

#include "core/objects/ValueClass.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItem.h"
#include "tree/items/notify/StateChange.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/scene/EventInfo.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/ThemeItems.h"
#include "viewer/themes/TileElements.h"

#include <algorithm>
#include <fmt/printf.h>

#include <string>
#include <unordered_map>

namespace kel {
namespace {

/// The place for the items of a domain: the item that stands for the domain's ultimate source in C/"ViewData",
/// with C the parent of the view's context item.
TreeItem* EntityPlace(TreeItem* viewContext, const AbstrUnit* domain, bool create) {
    TreeItem* c = viewContext ? viewContext->GetParent() : nullptr;
    if (!c)
        c = viewContext;
    if (!c)
        return nullptr;
    static const ItemName s_ViewData("ViewData");
    TreeItem* viewData = c->GetSubTreeItemByID(s_ViewData.GetID());
    if (!viewData && create)
        viewData = c->CreateItem(s_ViewData);
    if (!viewData)
        return nullptr;
    return GetContainedItemFor(viewData, EntitySource(domain), create);
}

const AbstrUnit* SelValues(TreeItem* viewContext) {
    TreeItem* c = viewContext->GetParent() ? viewContext->GetParent() : viewContext;
    static const ItemName s_SelValues("SelValues");
    if (TreeItem* existing = c->GetSubTreeItemByID(s_SelValues.GetID()); existing && existing->IsUnit())
        return static_cast<const AbstrUnit*>(existing);
    return Unit<Bool>::GetStaticClass()->CreateUnit(c, s_SelValues);
}

AbstrDataItem* FindData(TreeItem* place, const char* name) {
    TreeItem* item = place ? place->GetSubTreeItemByID(TokenID(name)) : nullptr;
    return item && item->IsDataItem() ? static_cast<AbstrDataItem*>(item) : nullptr;
}

constexpr const char* c_SelectionPaletteName = "BrushColor";

/// The palette of the selection's values, one colour for "not selected" and one for "selected", with the colours
/// of the user's colour table; made when missing, so that a desktop stored before it had one gets it too.
void MakeSelectionPalette(const AbstrDataItem* selected) {
    auto* values = const_cast<AbstrUnit*>(selected->GetAbstrValuesUnit());
    if (FindData(values, c_SelectionPaletteName))
        return;
    AbstrDataItem* palette = CreateDataItem(values, TokenID(c_SelectionPaletteName), values,
                                            Unit<UInt32>::GetStaticClass()->CreateDefault());
    palette->DisableStorage(true);
    SetDialogType(palette, c_SelectionPaletteName);
    const std::vector<StoredColor> colors = CreateDefaultPalette(UInt32(values->GetCount()), false);
    DataWriteLock lock(palette, DwlType::NewPrimaryData);
    for (SizeT i = 0; i < SizeT(colors.size()); ++i)
        lock->SetValueAsUInt32(i, colors[i]);
    lock.Commit();
}

/// The domain that a selection or focus element of this session numbers, and the domain's last change for which it
/// was made: when it was written here, or else when it was first met (a stored desktop brings selections back as
/// data blocks). An entry goes with its item.
struct DomainBasis {
    const AbstrUnit* domain = nullptr;
    unsigned change = 0;
};

std::unordered_map<const TreeItem*, DomainBasis>& DomainBases() {
    static std::unordered_map<const TreeItem*, DomainBasis> bases;
    return bases;
}

extern "C" void ForgetDomainBasis(ClientHandle, const TreeItem* item, NotificationCode code) noexcept {
    if (code == NC_Deleted)
        DomainBases().erase(item);
}

void SetDomainBasis(const TreeItem* item, const AbstrUnit* domain) {
    auto [basis, isNew] = DomainBases().try_emplace(item);
    basis->second = {domain, domain->GetLastChangeTS()};
    if (isNew)
        RegisterStateChangeNotification(&ForgetDomainBasis, item, 0);
}

/// Selections and focus elements are element numbers: once their domain changed, by a new rule or new data, the
/// same numbers may stand for other entities. Whether that happened since the item was made for the domain; an item
/// met for the first time, or for another domain, is taken as made for the domain as it is.
bool DomainChangedSince(const TreeItem* item, const AbstrUnit* domain) {
    const auto basis = DomainBases().find(item);
    const unsigned now = domain->GetLastChangeTS();
    if (basis == DomainBases().end() || basis->second.domain != domain || now < basis->second.change) {
        SetDomainBasis(item, domain);
        return false;
    }
    return now != basis->second.change;
}

void Write(AbstrDataItem* selected, const std::vector<bool>& flags, DwlType type) {
    // The selection of a tiled domain is written tile by tile, each under its own lock, each value at the place of
    // its element.
    DataWriteLock lock(selected, type, nullptr, false);
    auto* array = debug_valcast<Bool>(lock.operator->());
    const TileElements places(selected->GetAbstrDomainUnit());
    for (tile_id t = 0; t < places.NrTiles(); ++t) {
        const tile_id tile = places.DataTile(t);
        const TileLock tileLock(array, tile);
        auto bits = array->GetDataWrite(tile);
        for (SizeT i = 0; i < SizeT(bits.size()); ++i)
            if (const SizeT e = places.Element(t, i); e < SizeT(flags.size()))
                bits[i] = Bool(flags[e]);
    }
    lock.Commit();
    SetDomainBasis(selected, selected->GetAbstrDomainUnit());
}

/// A selection whose domain changed is cleared rather than shown on elements that nobody selected. A domain without
/// a count yet keeps the selection until it has one; a selection that is being read now, within a drawing pass, is
/// cleared at the next look outside it. Every view asks for the selection before it draws, so the first to look
/// clears it for all.
void FollowDomain(AbstrDataItem* selected) {
    const AbstrUnit* domain = selected->GetAbstrDomainUnit();
    if (!DomainChangedSince(selected, domain))
        return;
    const SizeT n = domain->GetCount(false);
    if (n == c_UndefinedCount || selected->GetLockCount() != 0)
        return;
    Write(selected, std::vector<bool>(n, false), DwlType::NewPrimaryData);
}

} // namespace

const AbstrUnit* EntitySource(const AbstrUnit* domain) {
    const TreeItem* source = domain->GetUltimateSourceItem();
    return source && source->IsUnit() ? static_cast<const AbstrUnit*>(source) : domain;
}

TreeItem* GetContainedItemFor(TreeItem* container, const TreeItem* item, bool create) {
    if (container->DoesContain(item))
        return const_cast<TreeItem*>(item);
    // Default units have no place in the tree: they stand under the name of their value type.
    std::string path;
    if (item->IsUnit() && static_cast<const AbstrUnit*>(item)->IsDefaultUnit())
        path = static_cast<const AbstrUnit*>(item)->GetValueType()->GetName();
    else
        path = item->GetRelativeName();
    if (path.empty())
        path = item->GetName();
    TreeItem* place = container;
    for (std::size_t begin = 0; place && begin <= path.size();) {
        const std::size_t slash = std::min(path.find('/', begin), path.size());
        place = place->GetSubTreeItemByID(TokenID(path.substr(begin, slash - begin).c_str()));
        begin = slash + 1;
    }
    return place || !create ? place : TreeItem::CreateItemFromPath(container, path.c_str(), nullptr);
}

SelectMode SelectModeOf(UInt32 eventFlags) {
    if (HasEvent(eventFlags, EventID::CtrlKey))
        return SelectMode::Remove;
    if (HasEvent(eventFlags, EventID::ShiftKey))
        return SelectMode::Add;
    return SelectMode::Replace;
}

AbstrDataItem* GetSelectionAttr(TreeItem* viewContext, const AbstrUnit* domain, bool create) {
    TreeItem* place = EntityPlace(viewContext, domain, create);
    if (AbstrDataItem* existing = FindData(place, "Selected"); existing || !create) {
        if (existing)
            FollowDomain(existing);
        if (existing && create)
            MakeSelectionPalette(existing);
        return existing;
    }
    AbstrDataItem* selected = CreateDataItem(place, "Selected", EntitySource(domain), SelValues(viewContext));
    selected->DisableStorage(true);
    Write(selected, std::vector<bool>(domain->GetCount(), false), DwlType::NewPrimaryData);
    MakeSelectionPalette(selected);
    return selected;
}

const AbstrDataItem* GetSelectionPalette(const AbstrDataItem* selected) {
    return selected ? FindData(const_cast<AbstrUnit*>(selected->GetAbstrValuesUnit()), c_SelectionPaletteName)
                    : nullptr;
}

UInt32 SelectionColorOf(const AbstrDataItem* selected) {
    const AbstrDataItem* palette = GetSelectionPalette(selected);
    if (!palette || palette->GetAbstrDomainUnit()->GetCount() < 2)
        return GetSelectionColor();
    // A palette kept with a desktop comes back as a data block, whose values are there once it is prepared.
    PreparedDataReadLock lock(palette, true);
    const AbstrDataObject* colors = palette->GetRefObj();
    return colors ? StoredColor(colors->GetValueAsUInt32(1)) & 0x00FFFFFF : GetSelectionColor();
}

AbstrDataItem* GetFocusItem(TreeItem* viewContext, const AbstrUnit* domain, bool create) {
    // The elements of a default unit, such as the one of parameters, are no one's to focus on.
    if (!domain || domain->IsDefaultUnit())
        return nullptr;
    TreeItem* place = EntityPlace(viewContext, domain, create);
    AbstrDataItem* existing = FindData(place, "FocusElemIndex");
    // A focus element whose domain changed no longer has the focus.
    if (existing && DomainChangedSince(existing, EntitySource(domain))) {
        WriteParam<UInt32>(place, "FocusElemIndex", c_NoFocus);
        existing = FindData(place, "FocusElemIndex");
        SetDomainBasis(existing, EntitySource(domain));
    }
    if (existing || !create)
        return existing;
    WriteParam<UInt32>(place, "FocusElemIndex", c_NoFocus);
    AbstrDataItem* made = FindData(place, "FocusElemIndex");
    // A focus that cannot be read, as below an item whose rule fails, is none: it goes again, and the reason is told.
    try {
        ReadFocus(made);
    } catch (...) {
        if (made)
            made->EnableAutoDelete();
        throw;
    }
    return made;
}

std::vector<bool> ReadSelection(const AbstrDataItem* selected, SizeT n) {
    std::vector<bool> flags(n, false);
    if (!selected)
        return flags;
    // A selection kept with a desktop comes back as a data block, whose values are there once it is prepared.
    PreparedDataReadLock lock(selected, false);
    const auto* array = debug_valcast<Bool>(selected->GetRefObj());
    if (!array)
        return flags;
    // The selection of a tiled domain is kept in the domain's tiles, each read under its own lock.
    const TileElements places(selected->GetAbstrDomainUnit());
    for (tile_id t = 0; t < places.NrTiles(); ++t) {
        const tile_id tile = places.DataTile(t);
        const TileLock tileLock(array, tile);
        const auto bits = array->GetDataRead(tile);
        for (SizeT i = 0; i < SizeT(bits.size()); ++i)
            if (const SizeT e = places.Element(t, i); e < n)
                flags[e] = UInt8(bits[i].value()) != 0;
    }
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
    TreeItem* place = focus->GetParent();
    const auto basis = DomainBases().find(focus);
    const AbstrUnit* domain = basis != DomainBases().end() ? basis->second.domain : nullptr;
    WriteParam<UInt32>(place, "FocusElemIndex", element);
    // The element is one of the domain as it is now.
    if (AbstrDataItem* written = FindData(place, "FocusElemIndex"); written && domain)
        SetDomainBasis(written, domain);
    return true;
}

namespace {

/// A changed rule only: setting it again would calculate the item again.
void SetRule(TreeItem* item, const std::string& rule) {
    const SharedStr now = item->GetExpr();
    if (!now.IsDefined() || std::string_view(now.c_str()) != rule)
        item->SetExpr(SharedStr(std::string_view(rule)));
}

} // namespace

bool NumbersItsElements(const AbstrUnit* entity) {
    const ValueClass* type = entity ? entity->GetValueType() : nullptr;
    return type && type->IsIntegral() && !type->IsSigned() && type->GetNrDims() == 1;
}

SelectionSubset CreateSelectionSubset(TreeItem* context, bool selectedOnly, const AbstrUnit* entity,
                                      const AbstrDataItem* index, const AbstrDataItem* selection) {
    static const ItemName s_SelSet("SelSet"), s_SelID("SelID");
    TreeItem* left = context ? context->GetSubTreeItemByID(s_SelSet.GetID()) : nullptr;
    if (!selectedOnly || !selection || !context || !NumbersItsElements(entity)) {
        if (left)
            left->EnableAutoDelete();
        return {entity, index};
    }
    selection->GetAbstrDomainUnit()->UnifyDomain(entity, UM_Throw);
    // The index gives the element of each sorted position; in the entity unit, as the lookups need it.
    std::string elements;
    if (index) {
        elements = index->GetFullName().GetStr();
        if (!index->GetAbstrValuesUnit()->UnifyValues(entity, UM_None))
            elements = fmt::sprintf("convert(%s, %s)", elements, entity->GetFullName().GetStr());
    }
    std::string selected = selection->GetFullName().GetStr();
    if (index)
        selected = fmt::sprintf("lookup(%s, %s)", elements, selected);
    AbstrUnit* rows = left && left->IsUnit() ? static_cast<AbstrUnit*>(left) : nullptr;
    if (!rows)
        rows = UnitClass::Find(entity->GetValueType()->GetCrdClass())->CreateUnit(context, s_SelSet);
    SetRule(rows, fmt::sprintf("SubSet(%s)", selected));
    TreeItem* existing = rows->GetSubTreeItemByID(s_SelID.GetID());
    AbstrDataItem* rowMap = existing && existing->IsDataItem() ? static_cast<AbstrDataItem*>(existing)
                                                               : CreateDataItem(rows, s_SelID, rows, entity);
    rowMap->SetKeepDataState(false);
    rowMap->DisableStorage(true);
    SetRule(rowMap, index ? fmt::sprintf("lookup(nr_OrgEntity, %s)", elements) : std::string("nr_OrgEntity"));
    return {rows, rowMap};
}

} // namespace kel
