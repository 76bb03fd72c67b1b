// Run-time class descriptors and the registries in which they are found by name.
#pragma once

#include "core/objects/PersistentObject.h"

namespace kel {

class AbstrPropDef;
class XmlElement;

using CreateFunc = PersistentObject* (*)();

class Class : public PersistentObject {
public:
    Class(CreateFunc creator, const Class* base, TokenID name);
    ~Class() override;
    Class(const Class&) = delete;
    Class& operator=(const Class&) = delete;

    TokenID GetID() const override { return m_Name; }
    const Class* GetDynamicClass() const override;
    /// Makes and reads an object while a binary object stream is read.
    virtual PersistentObject* CreateObj(PolymorphInpStream* inp) const;
    virtual bool IsDataObjType() const { return false; }

    /// A new default object of the class, owned by the caller.
    PersistentObject* CreateObj() const;
    bool HasDefaultCreator() const { return m_Creator != nullptr; }
    bool IsDerivedFrom(const Class* other) const;
    const Class* GetBaseClass() const { return m_BaseClass; }
    const Class* GetLastSubClass() const { return m_LastSubClass; }
    const Class* GetPrevSubClass() const { return m_PrevSibling; }

    AbstrPropDef* GetLastPropDef() const { return m_FirstPropDef; }
    AbstrPropDef* GetLastCopyablePropDef() const { return m_FirstCopyablePropDef; }
    AbstrPropDef* FindPropDef(TokenID name) const;
    /// The property lists are kept by the property definitions themselves.
    void SetFirstPropDef(AbstrPropDef* def) { m_FirstPropDef = def; }
    void SetFirstCopyablePropDef(AbstrPropDef* def) { m_FirstCopyablePropDef = def; }

    /// The class registry: every constructed class, found by name.
    static std::size_t Size();
    static const Class* const* Begin();
    static const Class* const* End();
    static const Class* Find(TokenID name);

    static const Class* GetStaticClass();

private:
    const Class* m_BaseClass;
    mutable const Class* m_LastSubClass = nullptr;
    const Class* m_PrevSibling = nullptr;
    AbstrPropDef* m_FirstPropDef = nullptr;
    AbstrPropDef* m_FirstCopyablePropDef = nullptr;
    CreateFunc m_Creator;
    TokenID m_Name;
};

using XmlFactoryFunc = PersistentObject* (*)(PersistentObject* parent, XmlElement& element);

/// The class of a family of classes; it can make an object from an XML element.
class MetaClass : public Class {
public:
    MetaClass(TokenID name, const Class* base, XmlFactoryFunc factory);
    ~MetaClass() override;

    const Class* GetDynamicClass() const override;
    PersistentObject* CreateFromXml(PersistentObject* parent, XmlElement& element) const;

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
