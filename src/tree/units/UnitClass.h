// The class of all units of one value type: it makes named, result and temporary units and owns the default
// unit of its type. The meta class "UNIT" makes units from XML.
#pragma once

#include "core/objects/Class.h"
#include "core/objects/SharedPtr.h"
#include "tree/items/ItemName.h"
#include "tree/items/TreeItemFlags.h"

#include <vector>

namespace kel {

class AbstrUnit;
class TreeItem;
class ValueClass;
class XmlElement;

class UnitClass : public Class {
public:
    UnitClass(CreateFunc creator, TokenID name, const ValueClass* valueType);
    ~UnitClass() override;
    UnitClass(const UnitClass&) = delete;
    UnitClass& operator=(const UnitClass&) = delete;

    /// The meta class "UNIT".
    const Class* GetDynamicClass() const override;

    const ValueClass* GetValueType() const { return m_ValueType; }
    /// The value type for single values; for polygons and arcs the sequence type of it (null when it has none).
    const ValueClass* GetValueType(ValueComposition composition) const;

    /// A unit of this class at the path under the parent; refuses the script name of a value type.
    AbstrUnit* CreateUnit(TreeItem* parent, ItemName name) const;
    /// The existing result when there is one; else a new nameless unit that takes no share in updates and has
    /// no storage.
    AbstrUnit* CreateResultUnit(TreeItem* existing) const;
    /// As CreateResultUnit, a new unit spanning the whole range of its type, keeping its data.
    AbstrUnit* CreateTmpUnit(TreeItem* existing) const;
    /// The one default unit of the type, made at the first request.
    const AbstrUnit* CreateDefault() const;
    /// The default unit when it has been made, else null; makes nothing.
    const AbstrUnit* GetDefaultIfMade() const { return m_DefaultUnit.get(); }
    /// Lets go of the default unit; holders keep theirs, and the next request makes a new one.
    void DropDefault() const;

    /// The default unit for the script name of a value type; else the unit that the name finds from the
    /// context, or null.
    static const AbstrUnit* GetUnitOrDefault(const TreeItem* context, TokenID name);
    /// The unit class of a value type; raises "Cannot find related UnitClass" when it has none.
    static const UnitClass* Find(const ValueClass* valueType);
    /// The unit that an XML element "UNIT" declares with its "name" and "ValueType".
    static PersistentObject* CreateFromXml(PersistentObject* parent, XmlElement& element);
    /// The meta class "UNIT".
    static const Class* GetStaticClass();

    /// Every unit class, in the order of their name tokens.
    static const std::vector<const UnitClass*>& All();
    /// Drops the default unit of every class; done before the classes go at unload.
    static void DropAllDefaults();

private:
    const ValueClass* m_ValueType;
    mutable SharedPtr<const AbstrUnit> m_DefaultUnit;
};

/// Makes the 21 unit classes in their fixed order, and the meta class; asking again changes nothing.
void RegisterUnitClasses();

} // namespace kel
