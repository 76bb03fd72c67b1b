/*
 * Joins value types to the records that build their data arrays, and creates data items through
 * that link. A record sets the link when it is constructed and clears it when it is destroyed; the
 * lookups register the array classes first and then read it. The creating functions choose a
 * record from the values unit and the composition, and use it to make an item below a parent, a
 * nameless item or just a data object.
 */
#include "tree/data/DataItemClass.h"

#include "core/errors/KelException.h"
#include "core/markup/XmlParser.h"
#include "core/objects/SharedPtr.h"
#include "core/objects/ValueClass.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/NewNames.h"
#include "tree/units/AbstrUnit.h"
#include "tree/units/UnitClass.h"

#include <memory>

namespace kel {

namespace {

// With a context the error is raised on that item, otherwise as a general one. A null value type
// is printed as "(none)".
[[noreturn]] void ThrowNoDataItemClass(const ValueClass* valuesType, const TreeItem* context) {
    SharedStr message =
        mySSPrintF("Cannot find DataItemClass for ValuesType %s", valuesType ? valuesType->GetName() : "(none)");
    if (context)
        context->throwItemError(message);
    throwErrorD("DataItemClass", message.c_str());
}

// The values unit must not be null, as its unit class decides the record; the domain plays no part
// in the choice.
const DataItemClass* ChooseClass(const AbstrUnit* valuesUnit, ValueComposition composition, const TreeItem* context) {
    return DataItemClass::FindCertain(valuesUnit->GetUnitClass(), composition, context);
}

// Declared ahead because GetStaticClass takes its address.
PersistentObject* CreateFromXml(PersistentObject* parent, XmlElement& element);

} // namespace

DataItemClass::DataItemClass(CreateFunc creator, PlaceFunc placer, std::size_t objectSize, std::size_t objectAlign,
                             TokenID name, const ValueClass* valuesType)
    : Class(creator, AbstrDataObject::GetStaticClass(), name), m_ValuesType(valuesType), m_Placer(placer),
      m_ObjectSize(objectSize), m_ObjectAlign(objectAlign) {
    m_ValuesType->SetDataItemClass(this);
}

DataItemClass::~DataItemClass() {
    // Cleared only while the link still points here, so that destroying this record cannot cut off
    // another one linked since.
    if (m_ValuesType->GetDataItemClass() == this)
        m_ValuesType->SetDataItemClass(nullptr);
}

const Class* DataItemClass::GetDynamicClass() const {
    return GetStaticClass();
}

const MetaClass* DataItemClass::GetStaticClass() {
    static MetaClass s_Class(TokenID("DATAITEM"), Class::GetStaticClass(), &CreateFromXml);
    return &s_Class;
}

const DataItemClass* DataItemClass::Find(const ValueClass* valuesType) {
    // A link exists only after a record was constructed, so registration has to come before the
    // read.
    RegisterDataArrayClasses();
    return valuesType ? valuesType->GetDataItemClass() : nullptr;
}

const DataItemClass* DataItemClass::FindCertain(const ValueClass* valuesType, const TreeItem* context) {
    if (const DataItemClass* found = Find(valuesType))
        return found;
    ThrowNoDataItemClass(valuesType, context);
}

const DataItemClass* DataItemClass::FindCertain(const UnitClass* unitClass, ValueComposition composition,
                                                const TreeItem* context) {
    // A sequence of a type that has no sequences (UInt32 as a polygon): the error names the unit's own type.
    if (const ValueClass* valuesType = unitClass->GetValueType(composition))
        return FindCertain(valuesType, context);
    // The type found for the composition is null here and would be printed as "(none)".
    ThrowNoDataItemClass(unitClass->GetValueType(), context);
}

AbstrDataObject* DataItemClass::CreateDataObject(const AbstrDataItem* item, const AbstrUnit* domainUnit,
                                                 const AbstrUnit* valuesUnit) const {
    // The unique_ptr deletes the object if a step below throws; release then hands ownership to
    // the caller.
    std::unique_ptr<AbstrDataObject> object(static_cast<AbstrDataObject*>(CreateObj()));
    object->SetOwner(item);
    object->InitDataObj(item, domainUnit, valuesUnit);
    return object.release();
}

AbstrDataItem* DataItemClass::CreateDataItem(TreeItem* parent, ItemName name, const AbstrUnit* domainUnit,
                                             const AbstrUnit* valuesUnit, ValueComposition composition) const {
    NewNamesScope newNames;
    // The unit names stay empty, since the units themselves are passed to AdoptDataObject.
    AbstrDataItem* item = CreateAbstrDataItem(parent, name, TokenID::GetEmptyID(), TokenID::GetEmptyID(), composition);
    item->AdoptDataObject(this, domainUnit, valuesUnit);
    // Reached only when both creation and adoption succeeded; an exception leaves the scope
    // uncompleted.
    newNames.Complete();
    return item;
}

AbstrDataItem* CreateAbstrDataItem(TreeItem* parent, ItemName name, TokenID domainUnit, TokenID valuesUnit,
                                   ValueComposition composition) {
    TreeItem* created = TreeItem::CreateItemFromPath(parent, name.Spelling(), AbstrDataItem::GetStaticClass());
    // The path may lead to an existing item, so its class is checked before the static_cast relies
    // on it.
    auto* item = static_cast<AbstrDataItem*>(created->CheckCls(AbstrDataItem::GetStaticClass()));
    item->SetUnitNames(domainUnit, valuesUnit, composition);
    return item;
}

AbstrDataItem* CreateDataItem(TreeItem* parent, ItemName name, const AbstrUnit* domainUnit, const AbstrUnit* valuesUnit,
                              ValueComposition composition) {
    // The parent is the error context, as there is no item yet when the record is chosen.
    return ChooseClass(valuesUnit, composition, parent)
        ->CreateDataItem(parent, name, domainUnit, valuesUnit, composition);
}

AbstrDataItem* CreateCacheDataItem(const AbstrUnit* domainUnit, const AbstrUnit* valuesUnit,
                                   ValueComposition composition) {
    // With neither item nor parent to report on, a missing record becomes a general error.
    const DataItemClass* cls = ChooseClass(valuesUnit, composition, nullptr);
    // Without parent and name there is no path to walk: the item is made directly, with its data object, which
    // is then bound to the units. Until it is bound, only this thread knows the item: its flags change plainly, the
    // mark of a passor among them, which the binding does not ask.
    AbstrDataItem* item = AbstrDataItem::CreateWithDataObject(cls);
    item->SetUnitNamesUnshared(TokenID::GetEmptyID(), TokenID::GetEmptyID(), composition);
    item->SetPassorUnshared();
    try {
        // The owner is set before the units are bound, in the same order as in
        // DataItemClass::CreateDataObject.
        item->GetDataObj()->SetOwner(item);
        item->GetDataObj()->InitDataObj(item, domainUnit, valuesUnit);
    } catch (...) {
        SharedPtr<AbstrDataItem> unused(item); // no one holds the item yet: letting go of it deletes it
        throw;
    }
    // The item is returned without a holder, so the caller has to take hold of it.
    return item;
}

AbstrDataObject* CreateDataObject(const AbstrDataItem* item, const AbstrUnit* domainUnit, const AbstrUnit* valuesUnit,
                                  ValueComposition composition) {
    // The item serves as error context and as owner of the object, but the object is not installed
    // in it here; the caller receives it.
    return ChooseClass(valuesUnit, composition, item)->CreateDataObject(item, domainUnit, valuesUnit);
}

namespace {

// Units are given by name only and no data object is made. The parent must be a TreeItem, as the
// cast does not check it.
PersistentObject* CreateFromXml(PersistentObject* parent, XmlElement& element) {
    static const TokenID s_Name("name"), s_Domain("DomainUnit"), s_Values("ValuesUnit"),
        s_Composition("ValueComposition");
    SharedStr composition = element.GetAttrValue(s_Composition);
    // Temporary strings last until the whole call has returned, which keeps the c_str pointers
    // valid while the item is made.
    return CreateAbstrDataItem(static_cast<TreeItem*>(parent), element.GetAttrValue(s_Name).c_str(),
                               TokenID(element.GetAttrValue(s_Domain).c_str()),
                               TokenID(element.GetAttrValue(s_Values).c_str()),
                               DetermineValueComposition(composition.c_str()));
}

} // namespace

} // namespace kel
