// Run-time class descriptors and the registries in which they are found by name.
#pragma once

#include "core/objects/PersistentObject.h"

#include <cstddef>
#include <unordered_map>

namespace kel {

class AbstrPropDef;
class XmlElement;

using CreateFunc = PersistentObject* (*)();

/// One descriptor per class: its base, its direct subclasses (newest first), its own property definitions and the
/// function that makes a default object. Every constructed class is entered in the class registry.
class Class : public PersistentObject {
public:
    Class(CreateFunc creator, const Class* base, TokenID name);
    /// Leaves the class registry and the subclass chain of its base.
    ~Class() override;
    Class(const Class&) = delete;
    Class& operator=(const Class&) = delete;

    TokenID GetID() const override { return m_Name; }
    /// The name as the class spells it, also where its token was registered first in another case.
    const char* GetName() const override { return m_Spelling ? m_Spelling : PersistentObject::GetName(); }
    const Class* GetDynamicClass() const override;
    /// Makes an object while a binary object stream is read, and lets it read its data.
    virtual PersistentObject* CreateObj(PolymorphInpStream* inp) const;
    virtual bool IsDataObjType() const { return false; }

    /// A new default object of the class, owned by the caller; raises the illegal-abstract error without a creator.
    PersistentObject* CreateObj() const;
    bool HasDefaultCreator() const { return m_Creator != nullptr; }
    /// True when `other` is this class or one of its bases.
    bool IsDerivedFrom(const Class* other) const;
    const Class* GetBaseClass() const { return m_BaseClass; }
    const Class* GetLastSubClass() const { return m_LastSubClass; }
    const Class* GetPrevSubClass() const { return m_PrevSibling; }

    /// Head of the class's own property definitions, in name order without regard to case.
    AbstrPropDef* GetLastPropDef() const { return m_FirstPropDef; }
    /// Head of the definitions that are copied with an object, newest first.
    AbstrPropDef* GetLastCopyablePropDef() const { return m_FirstCopyablePropDef; }
    /// The definition of that name in this class or the nearest base that has one; null when none has it.
    AbstrPropDef* FindPropDef(TokenID name) const;

    /// Links a new definition into the property list (before the first one whose name is not smaller) and, when
    /// `copied`, on the front of the copied-property list. Property definitions call these themselves.
    void AddPropDef(AbstrPropDef* def, bool copied) const;
    void RemovePropDef(AbstrPropDef* def) const;

    /// The class registry: every constructed class, kept in the order of its name-token number.
    static std::size_t Size();
    /// Bounds of the registry's array; both null while no class is registered.
    static const Class* const* Begin();
    static const Class* const* End();
    /// The class registered under the name (one of them when several share it), or null.
    static const Class* Find(TokenID name);

    static const Class* GetStaticClass();

protected:
    /// For a class whose name shares its token with a name spelled otherwise: `spelling` lives as long as the class.
    void KeepSpelling(const char* spelling) { m_Spelling = spelling; }

private:
    const Class* m_BaseClass;
    mutable const Class* m_LastSubClass = nullptr;
    mutable const Class* m_PrevSibling = nullptr;
    mutable AbstrPropDef* m_FirstPropDef = nullptr;
    mutable AbstrPropDef* m_FirstCopyablePropDef = nullptr;
    CreateFunc m_Creator;
    TokenID m_Name;
    const char* m_Spelling = nullptr;
    /// The front-most definition of each name in the property list, so that lookups need not walk it.
    mutable std::unordered_map<TokenID, AbstrPropDef*> m_PropDefIndex;
};

using XmlFactoryFunc = PersistentObject* (*)(PersistentObject* parent, XmlElement& element);

/// The class of a family of classes; it can make an object from an XML element.
class MetaClass : public Class {
public:
    MetaClass(TokenID name, const Class* base, XmlFactoryFunc factory);
    ~MetaClass() override;

    const Class* GetDynamicClass() const override;
    /// What the factory makes for the parent and the element; raises the illegal-abstract error without a factory.
    PersistentObject* CreateFromXml(PersistentObject* parent, XmlElement& element) const;
    /// Whether the class can make objects from XML elements at all ("CLASS" and "OBJECT" cannot).
    bool HasFactory() const { return m_Factory != nullptr; }

    /// The meta class registered under the name, or null.
    static const MetaClass* Find(TokenID name);
    static const Class* GetStaticClass();

private:
    XmlFactoryFunc m_Factory;
};

template <typename T>
T* debug_cast_or_null(PersistentObject* object) {
    return object ? static_cast<T*>(object->_GetAs(T::GetStaticClass())) : nullptr;
}

} // namespace kel
