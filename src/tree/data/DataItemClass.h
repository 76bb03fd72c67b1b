// The class of the data objects of one value type, which joins the value type to the data array that holds such
// values, and the creation of data items, parameters and nameless result items.
#pragma once

#include "core/objects/Class.h"
#include "tree/items/ItemName.h"
#include "tree/items/TreeItemFlags.h"

#include <cstddef>

namespace kel {

class AbstrDataItem;
class AbstrDataObject;
class AbstrUnit;
class TreeItem;
class UnitClass;
class ValueClass;

/// "DataItem[T]": made once per value type by its data array, and linked from the value type.
class DataItemClass : public Class {
public:
    /// Makes a default data object in storage that the caller provides and owns.
    using PlaceFunc = AbstrDataObject* (*)(void* where);

    /// `placer` makes the same object as `creator`, in `objectSize` bytes aligned to `objectAlign`.
    DataItemClass(CreateFunc creator, PlaceFunc placer, std::size_t objectSize, std::size_t objectAlign, TokenID name,
                  const ValueClass* valuesType);
    /// Clears the value type's link before the record leaves the class registry.
    ~DataItemClass() override;

    const Class* GetDynamicClass() const override;
    bool IsDataObjType() const override { return true; }
    const ValueClass* GetValuesType() const { return m_ValuesType; }

    AbstrDataItem* CreateDataItem(TreeItem* parent, ItemName name, const AbstrUnit* domainUnit,
                                  const AbstrUnit* valuesUnit, ValueComposition composition) const;
    AbstrDataObject* CreateDataObject(const AbstrDataItem* item, const AbstrUnit* domainUnit,
                                      const AbstrUnit* valuesUnit) const;
    /// A default data object, bound to nothing yet, in storage of ObjectSize() bytes aligned to ObjectAlign().
    AbstrDataObject* PlaceDataObject(void* where) const { return m_Placer(where); }
    std::size_t ObjectSize() const { return m_ObjectSize; }
    std::size_t ObjectAlign() const { return m_ObjectAlign; }

    /// The record that a value type links to; null when none does.
    static const DataItemClass* Find(const ValueClass* valuesType);
    /// The same, or "Cannot find DataItemClass for ValuesType %s" as an error of the context (may be null).
    static const DataItemClass* FindCertain(const ValueClass* valuesType, const TreeItem* context);
    /// The record of the values of a unit class in a composition; a sequence of a type without sequences (UInt32 as
    /// a polygon) fails with the same error, naming the unit class's own value type.
    static const DataItemClass* FindCertain(const UnitClass* unitClass, ValueComposition composition,
                                            const TreeItem* context);
    /// The meta class "DATAITEM", which makes data items from XML elements.
    static const MetaClass* GetStaticClass();

private:
    const ValueClass* m_ValuesType;
    PlaceFunc m_Placer;
    std::size_t m_ObjectSize;
    std::size_t m_ObjectAlign;
};

/// Finds or makes the item at the path below the parent and gives it unit names and a composition; no data object.
AbstrDataItem* CreateAbstrDataItem(TreeItem* parent, ItemName name, TokenID domainUnit, TokenID valuesUnit,
                                   ValueComposition composition);
/// The same with unit objects, and a data object bound to them.
AbstrDataItem* CreateDataItem(TreeItem* parent, ItemName name, const AbstrUnit* domainUnit, const AbstrUnit* valuesUnit,
                              ValueComposition composition = VC_Single);
/// A nameless passor without parent: the result item of an operator.
AbstrDataItem* CreateCacheDataItem(const AbstrUnit* domainUnit, const AbstrUnit* valuesUnit,
                                   ValueComposition composition = VC_Single);
AbstrDataObject* CreateDataObject(const AbstrDataItem* item, const AbstrUnit* domainUnit, const AbstrUnit* valuesUnit,
                                  ValueComposition composition);

} // namespace kel
