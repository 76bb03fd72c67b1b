/*
 * Keeps the list of unit classes, links each one to its value type and makes the units that belong
 * to it. Constructing a class enters it in the list and sets it as the unit class of its value
 * type; destruction undoes both. Lookups therefore call RegisterUnitClasses first, since a value
 * type has no unit class until that link is made. Named units take the path through CreateUnit,
 * while temporary and default units both build on CreateResultUnit. The default unit is made on
 * demand and cached in its class until DropDefault moves it to a list that is never freed.
 */
#include "tree/units/UnitClass.h"

#include "core/actors/UpdateMarker.h"
#include "core/errors/KelException.h"
#include "core/markup/XmlParser.h"
#include "core/objects/ValueClass.h"
#include "core/platform/Memory.h"
#include "tree/items/NewNames.h"
#include "tree/items/TreeItem.h"
#include "tree/units/AbstrUnit.h"
#include "tree/units/Unit.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace kel {

namespace {

struct Registry {
    std::vector<const UnitClass*> m_Classes;
    // Set by each addition and removal, cleared by All() once it has sorted the list.
    bool m_Unsorted = false;
};

/// The list of unit classes; made with the first class and freed with the last.
std::unique_ptr<Registry>& RegistryPtr() {
    // Only the pointer is immortal, so a unit class destroyed late in the process can still reach
    // it; the Registry behind it goes when the last class is removed.
    static Immortal<std::unique_ptr<Registry>> s_Registry;
    return s_Registry.get();
}

void AddToRegistry(const UnitClass* unitClass) {
    std::unique_ptr<Registry>& registry = RegistryPtr();
    if (!registry) {
        registry = std::make_unique<Registry>();
        registry->m_Classes.reserve(256);
    }
    registry->m_Classes.push_back(unitClass);
    registry->m_Unsorted = true;
}

void RemoveFromRegistry(const UnitClass* unitClass) {
    std::unique_ptr<Registry>& registry = RegistryPtr();
    if (!registry)
        return;
    std::erase(registry->m_Classes, unitClass);
    registry->m_Unsorted = true;
    if (registry->m_Classes.empty())
        registry.reset();
}

[[noreturn]] void throwNoUnitClass(const ValueClass* valueType) {
    // Without a value type there is no item to raise the error on, so a general error carries the
    // same text.
    if (valueType)
        valueType->throwItemError("Cannot find related UnitClass");
    throwErrorD("", "Cannot find related UnitClass");
}

/// The meta class "UNIT", made at the first request and never destroyed.
const MetaClass* UnitMetaClass() {
    static Immortal<MetaClass> s_Meta(TokenID("UNIT"), Class::GetStaticClass(), &UnitClass::CreateFromXml);
    return &s_Meta.get();
}

} // namespace

UnitClass::UnitClass(CreateFunc creator, TokenID name, const ValueClass* valueType)
    : Class(creator, AbstrUnit::GetStaticClass(), name), m_ValueType(valueType) {
    AddToRegistry(this);
    m_ValueType->SetUnitClass(this);
}

UnitClass::~UnitClass() {
    // Comes first, while the class is still registered and linked to its value type.
    DropDefault();
    RemoveFromRegistry(this);
    // The link is cleared only if it still points here; a class that has since taken over the
    // value type keeps its link.
    if (m_ValueType->GetUnitClass() == this)
        m_ValueType->SetUnitClass(nullptr);
}

const Class* UnitClass::GetDynamicClass() const {
    return GetStaticClass();
}

const Class* UnitClass::GetStaticClass() {
    return UnitMetaClass();
}

const ValueClass* UnitClass::GetValueType(ValueComposition composition) const {
    switch (composition) {
    case VC_Single: return m_ValueType;
    case VC_Polygon:
    case VC_Sequence: return m_ValueType->GetSequenceClass();
    default: throwItemError("Unknown ValueComposition");
    }
}

AbstrUnit* UnitClass::CreateUnit(TreeItem* parent, ItemName name) const {
    // GetUnitOrDefault tries value type names before items, so a unit with such a name could not
    // be found through it.
    if (ValueClass::FindByScriptName(name.GetID()))
        throwItemErrorF("Cannot create a %s with the name '%s', since this name indicates a basic type", GetName(),
                        SharedStr(name.Spelling()));
    NewNamesScope newNames;
    auto* unit = static_cast<AbstrUnit*>(TreeItem::CreateItemFromPath(parent, name.Spelling(), this));
    newNames.Complete();
    return unit;
}

AbstrUnit* UnitClass::CreateResultUnit(TreeItem* existing) const {
    // The cast is unchecked: the caller must pass an item that is a unit. It is returned as it
    // stands, without the two settings below.
    if (existing)
        return static_cast<AbstrUnit*>(existing);
    AbstrUnit* unit = static_cast<AbstrUnit*>(TreeItem::CreateItemFromPath(nullptr, "", this));
    unit->SetPassor();
    unit->Flags().Set(TSF_StorageDisabled);
    return unit;
}

AbstrUnit* UnitClass::CreateTmpUnit(TreeItem* existing) const {
    AbstrUnit* unit = CreateResultUnit(existing);
    // An existing unit keeps its own range; the keep-data state is set on both.
    if (!existing)
        unit->SetMaxRange();
    unit->SetKeepDataState(true);
    return unit;
}

const AbstrUnit* UnitClass::CreateDefault() const {
    if (m_DefaultUnit)
        return m_DefaultUnit.get();
    MakeEndoLock endogenous;
    UpdateMarker::ChangeSourceLock lock(nullptr, "CreateDefault");
    SharedPtr<AbstrUnit> unit(CreateResultUnit(nullptr));
    unit->SetMaxRange();
    unit->SetKeepDataState(true);
    unit->m_Lifelong = true;
    m_DefaultUnit = SharedPtr<const AbstrUnit>(unit.get());
    // DropDefault turns automatic deletion on again, so the two calls must stay paired.
    unit->DisableAutoDelete();
    return m_DefaultUnit.get();
}

void UnitClass::DropDefault() const {
    if (!m_DefaultUnit)
        return;
    // m_DefaultUnit still holds the unit here, and the move below hands that hold to the list.
    const_cast<AbstrUnit*>(m_DefaultUnit.get())->EnableAutoDelete();
    // Data objects hold a lifelong unit without counting it, so no count tells when the last of them let go: the
    // unit that was the default stays, held here, for as long as the process runs.
    static Immortal<std::pair<std::mutex, std::vector<SharedPtr<const AbstrUnit>>>> s_Dropped;
    auto& [mutex, dropped] = s_Dropped.get();
    const std::lock_guard<std::mutex> lock(mutex);
    dropped.push_back(std::move(m_DefaultUnit));
}

const AbstrUnit* UnitClass::GetUnitOrDefault(const TreeItem* context, TokenID name) {
    RegisterUnitClasses();
    if (const ValueClass* valueType = ValueClass::FindByScriptName(name)) {
        if (!valueType->GetUnitClass())
            throwNoUnitClass(valueType);
        return valueType->GetUnitClass()->CreateDefault();
    }
    if (!context)
        return nullptr;
    const TreeItem* item = context->FindItem(name);
    if (!item || !item->IsKindOf(AbstrUnit::GetStaticClass()))
        return nullptr;
    return static_cast<const AbstrUnit*>(item);
}

const UnitClass* UnitClass::Find(const ValueClass* valueType) {
    RegisterUnitClasses();
    if (!valueType || !valueType->GetUnitClass())
        throwNoUnitClass(valueType);
    return valueType->GetUnitClass();
}

PersistentObject* UnitClass::CreateFromXml(PersistentObject* parent, XmlElement& element) {
    static const TokenID s_Name("name");
    static const TokenID s_ValueType("ValueType");
    RegisterUnitClasses();
    const WeakStr name = element.GetAttrValue(s_Name);
    const WeakStr valueTypeName = element.GetAttrValue(s_ValueType);
    const ValueClass* valueType = ValueClass::FindByScriptName(TokenID(valueTypeName.c_str()));
    if (!valueType)
        throwKelErrF("Unknown ValueType '%s' for Unit '%s'", valueTypeName.c_str(), name.c_str());
    // Find raises an error of its own for a value type that is known but has no unit class.
    const UnitClass* unitClass = Find(valueType);
    return unitClass->CreateUnit(static_cast<TreeItem*>(parent), name.c_str());
}

const std::vector<const UnitClass*>& UnitClass::All() {
    RegisterUnitClasses();
    Registry& registry = *RegistryPtr();
    // Sorting waits until the list is asked for, so registering many classes costs one sort. The
    // order is that of token numbers, not alphabetical. Callers get the live list, which changes
    // when a class is made or destroyed.
    if (registry.m_Unsorted) {
        std::sort(registry.m_Classes.begin(), registry.m_Classes.end(),
                  [](const UnitClass* a, const UnitClass* b) { return a->GetID().GetNr() < b->GetID().GetNr(); });
        registry.m_Unsorted = false;
    }
    return registry.m_Classes;
}

void UnitClass::DropAllDefaults() {
    // This test must precede All(), which would otherwise make the classes just to drop nothing,
    // or dereference a null registry once the last class is gone.
    if (!RegistryPtr())
        return;
    for (const UnitClass* unitClass : All())
        unitClass->DropDefault();
}

void RegisterUnitClasses() {
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before the classes are made, so that a nested call from their construction returns at
    // once.
    s_Registered = true;
    ForEachType(UnitValueTypes{}, [](auto tag) { Unit<typename decltype(tag)::type>::GetStaticClass(); });
    UnitClass::GetStaticClass();
}

} // namespace kel
