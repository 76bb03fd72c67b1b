#include "viewer/themes/ThemeItems.h"

#include "core/objects/PropDef.h"
#include "core/objects/ValueClass.h"
#include "core/objects/ValueWrap.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/items/TreeItem.h"
#include "tree/units/AbstrUnit.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include "core/actors/InterestPtr.h"
#include "core/errors/KelException.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/TableControl.h"
#include "viewer/themes/AllTilesReadLock.h"
#include <cmath>

#include <strings.h>

#include <string>

namespace kel {
namespace {

const TokenID& DialogTypeID() {
    static const TokenID id("DialogType");
    return id;
}

void WriteClasses(const ClassificationItems& items, const Classification& c);

const AbstrDataItem* AsData(const TreeItem* item) {
    return item && item->IsDataItem() ? static_cast<const AbstrDataItem*>(item) : nullptr;
}

/// The sub-item of `place` over the class unit whose DialogType is `type`.
const AbstrDataItem* FindTyped(const TreeItem* place, const char* type, const AbstrUnit* classUnit) {
    for (const TreeItem* sub = place ? place->GetFirstSubItem() : nullptr; sub; sub = sub->GetNextItem()) {
        const AbstrDataItem* data = AsData(sub);
        if (!data || data->GetAbstrDomainUnit() != classUnit)
            continue;
        const SharedStr t = sub->ReadPropertyText(DialogTypeID());
        if (t.IsDefined() && strcasecmp(t.c_str(), type) == 0)
            return data;
    }
    return nullptr;
}

} // namespace

TokenID FreeSubItemName(const TreeItem* parent, const char* base) {
    std::string name = base;
    for (int i = 1; parent->GetSubTreeItemByID(TokenID(name.c_str())); ++i)
        name = std::string(base) + std::to_string(i);
    return TokenID(name.c_str());
}

void SetDialogType(TreeItem* item, const char* type) {
    TreeItem::GetStaticClass()->FindPropDef(DialogTypeID())->SetValueAsCharArray(item, type);
}

void WriteBreaks(AbstrDataItem* breaks, const std::vector<Float64>& values) {
    // Values are counted as Float64, in which the largest whole numbers of 64 bits round up beyond their type: such
    // a break would be stored undefined and lose its class. It takes the largest number below that the type holds.
    const ValueClass* type = breaks->GetAbstrValuesUnit()->GetValueType();
    const bool wide = type->IsIntegral() && type->GetSize() == sizeof(UInt64);
    const Float64 beyond = type->GetMaxValueAsFloat64();
    DataWriteLock lock(breaks, DwlType::NewPrimaryData);
    for (SizeT i = 0; i < SizeT(values.size()); ++i)
        lock->SetValueAsFloat64(i, wide && values[i] >= beyond ? std::nextafter(beyond, 0.0) : values[i]);
    lock.Commit();
}

ClassificationItems CreateClassificationItems(TreeItem* place, const AbstrUnit* valuesUnit, const Classification& c,
                                              AspectNr aspect) {
    auto* domain = static_cast<Unit<UInt8>*>(
        Unit<UInt8>::GetStaticClass()->CreateUnit(place, FreeSubItemName(place, "PaletteDomain")));
    // The classes are the view's own, also where the place lies in a container with a storage: their count is never
    // read from that storage.
    domain->DisableStorage(true);
    domain->SetCount(c.size());
    ClassificationItems items;
    AbstrDataItem* breaks = CreateDataItem(domain, "ClassBreaks", domain, valuesUnit);
    breaks->DisableStorage(true);
    SetDialogType(breaks, "CLASSIFICATION");
    items.breaks = breaks;
    const char* aspectName = GetAspectName(aspect);
    AbstrDataItem* palette =
        CreateDataItem(domain, GetAspectNameID(aspect), domain, Unit<UInt32>::GetStaticClass()->CreateDefault());
    palette->DisableStorage(true);
    SetDialogType(palette, aspectName);
    items.palette = palette;
    AbstrDataItem* labels =
        CreateDataItem(domain, "LabelText", domain, Unit<SharedStr>::GetStaticClass()->CreateDefault());
    labels->DisableStorage(true);
    items.labels = labels;
    // The values live only here, with no rule to make them again: they stay while nothing looks at them (labels
    // that no legend shows), so that a stored desktop writes them whole.
    domain->SetKeepDataState(true);
    // Fresh items hold nothing to keep: a refused call takes them back whole.
    WriteClasses(items, c);
    // The unit has its count: it is up to date now. Held by the legend, a unit that was never brought up to date
    // would hold its containers waiting for a calculation that nothing asks for.
    domain->CertainUpdate(PS_DataReady);
    return items;
}

namespace {

[[gnu::tls_model("initial-exec")]] constinit thread_local ClassWritesTakenBack* t_ClassWrites = nullptr;

/// The classes as the three items hold them now.
Classification ClassesIn(const ClassificationItems& items) {
    Classification c;
    const SizeT n = items.breaks->GetAbstrDomainUnit()->GetCount();
    auto read = [n](const AbstrDataItem* item, auto&& each) {
        if (item->GetAbstrDomainUnit()->GetCount() < n)
            return;
        AllTilesReadLock lock(item);
        const AbstrDataObject* data = item->GetRefObj();
        for (SizeT i = 0; i < n; ++i)
            each(*data, i);
    };
    read(items.breaks, [&](const AbstrDataObject& d, SizeT i) { c.breaks.push_back(d.GetValueAsFloat64(i)); });
    read(items.palette, [&](const AbstrDataObject& d, SizeT i) { c.colors.push_back(d.GetValueAsUInt32(i)); });
    read(items.labels, [&](const AbstrDataObject& d, SizeT i) {
        c.labels.push_back(QString::fromUtf8(d.GetValueAsSharedStr(i).c_str()));
    });
    return c;
}

void RefuseWriteWhileUsed(const ClassificationItems& items) {
    // Nothing is written while a client reads any of the items, or writes one: breaks written without their colours
    // and labels would not hang together.
    for (const AbstrDataItem* item : {items.breaks, items.palette, items.labels}) {
        RefuseWriteWhileRead(item);
        if (const std::int32_t writers = -item->GetLockCount(); writers > 0)
            item->throwItemErrorF("Cannot obtain a %s Lock because there %s %d %s Lock%s on this data", "Write",
                                  writers == 1 ? "is" : "are", writers, "Write", writers == 1 ? "" : "s");
    }
}

} // namespace

ClassWritesTakenBack::ClassWritesTakenBack() : m_Outer(t_ClassWrites) {
    t_ClassWrites = this;
}

ClassWritesTakenBack::~ClassWritesTakenBack() {
    t_ClassWrites = m_Outer;
    if (m_Outer)
        for (Kept& kept : m_Kept)
            m_Outer->m_Kept.push_back(std::move(kept));
}

void ClassWritesTakenBack::Keep(const ClassificationItems& items) {
    // The first write of a set of items keeps what they held before the scope began.
    for (const Kept& kept : m_Kept)
        if (kept.breaks.get() == items.breaks)
            return;
    Kept kept{items.breaks, items.palette, items.labels, {}};
    try {
        kept.before = ClassesIn(items);
    } catch (const KelException&) {
        return; // classes that cannot be read now are none to write back
    }
    m_Kept.push_back(std::move(kept));
}

void ClassWritesTakenBack::TakeBack() noexcept {
    for (auto kept = m_Kept.rbegin(); kept != m_Kept.rend(); ++kept) {
        try {
            WriteClasses({kept->breaks.get(), kept->palette.get(), kept->labels.get()}, kept->before);
        } catch (...) {
            // Classes that cannot be written back now stay as the refused call left them.
        }
    }
    m_Kept.clear();
}

void WriteClassificationItems(const ClassificationItems& items, const Classification& c) {
    RefuseWriteWhileUsed(items);
    if (t_ClassWrites)
        t_ClassWrites->Keep(items);
    WriteClasses(items, c);
}

namespace {

void WriteClasses(const ClassificationItems& items, const Classification& c) {
    RefuseWriteWhileUsed(items);
    const SizeT n = c.size();
    auto* domain = const_cast<AbstrUnit*>(items.breaks->GetAbstrDomainUnit());
    if (domain->GetCount() != n)
        domain->SetCount(n);
    WriteBreaks(const_cast<AbstrDataItem*>(items.breaks), c.breaks);
    {
        DataWriteLock lock(const_cast<AbstrDataItem*>(items.palette), DwlType::NewPrimaryData);
        for (SizeT i = 0; i < n; ++i)
            lock->SetValueAsUInt32(i, c.ColorOf(UInt32(i)));
        lock.Commit();
    }
    DataWriteLock lock(const_cast<AbstrDataItem*>(items.labels), DwlType::NewPrimaryData);
    for (SizeT i = 0; i < n; ++i) {
        const QByteArray text = i < c.labels.size() ? c.labels[i].toUtf8() : QByteArray();
        lock->SetAbstrValue(i, ValueWrap<SharedStr>(SharedStr(std::string_view(text.data(), text.size()))));
    }
    lock.Commit();
}

} // namespace

ClassificationItems ClassificationItemsOf(const AbstrDataItem* breaks, AspectNr aspect) {
    ClassificationItems items;
    if (!breaks)
        return items;
    items.breaks = breaks;
    const AbstrUnit* classUnit = breaks->GetAbstrDomainUnit();
    const char* aspectName = GetAspectName(aspect);
    items.palette = FindTyped(breaks, aspectName, classUnit);
    if (!items.palette)
        items.palette = FindTyped(classUnit, aspectName, classUnit);
    items.labels = AsData(classUnit->GetLabelAttr());
    if (!items.labels)
        items.labels = AsData(classUnit->GetSubTreeItemByID(TokenID("LabelText")));
    return items;
}

const AbstrDataItem* CreateDefaultPalette(const AbstrUnit* classUnit, TreeItem* place, AspectNr aspect, bool ramp) {
    if (!place)
        return nullptr;
    const TokenID name = GetAspectNameID(aspect);
    // One made before serves; an item of that name over other elements is no palette.
    if (const TreeItem* there = place->GetSubTreeItemByID(name)) {
        const AbstrDataItem* data = AsData(there);
        return data && data->GetAbstrDomainUnit()->UnifyDomain(classUnit, UM_None) ? data : nullptr;
    }
    AbstrDataItem* palette = CreateDataItem(place, name, classUnit, Unit<UInt32>::GetStaticClass()->CreateDefault());
    palette->DisableStorage(true);
    SetDialogType(palette, GetAspectName(aspect));
    InterestPtr<const TreeItem> interest(classUnit); // a class unit that a rule makes is only counted while kept
    const std::vector<StoredColor> colors = CreateDefaultPalette(UInt32(classUnit->GetCount()), ramp);
    DataWriteLock lock(palette, DwlType::NewPrimaryData);
    for (SizeT i = 0; i < SizeT(colors.size()); ++i)
        lock->SetValueAsUInt32(i, colors[i]);
    lock.Commit();
    return palette;
}

const AbstrDataItem* CreateDefaultClassPalette(const AbstrUnit* classUnit, DataView* view, AspectNr aspect) {
    return CreateDefaultPalette(classUnit, GetContainedItemFor(view, classUnit), aspect, true);
}

ClassificationItems ColoredClassificationItems(const AbstrDataItem* breaks, AspectNr aspect, DataView* view) {
    ClassificationItems items = ClassificationItemsOf(breaks, aspect);
    if (breaks && !items.palette && GetAspectDescr(aspect).kind == AspectValueKind::Color)
        items.palette = CreateDefaultClassPalette(breaks->GetAbstrDomainUnit(), view, aspect);
    return items;
}

const AbstrDataItem* GetOrCreateDataItemCopy(AbstrUnit* domain, const AbstrDataItem* source, TokenID name) {
    if (const TreeItem* there = domain->GetConstSubTreeItemByID(name); there && there->IsDataItem())
        return static_cast<const AbstrDataItem*>(there);
    // The copy stands for the source: it keeps the properties that every copy takes, such as its label and cdf.
    return CopyDataItemWithProps(domain, name, source, domain);
}

} // namespace kel
