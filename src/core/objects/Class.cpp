#include "core/objects/Class.h"

#include "core/errors/KelException.h"
#include "core/streams/PolymorphStream.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace kel {

namespace {

/// Classes by name, and in order of construction for listing.
struct ClassRegistry {
    std::vector<const Class*> all;
    std::unordered_map<TokenID, const Class*> byName;

    void Add(const Class* c) {
        all.push_back(c);
        byName.emplace(c->GetID(), c);
    }
    void Remove(const Class* c) {
        std::erase(all, c);
        auto hit = byName.find(c->GetID());
        if (hit != byName.end() && hit->second == c)
            byName.erase(hit);
    }
    const Class* Find(TokenID name) const {
        auto hit = byName.find(name);
        return hit == byName.end() ? nullptr : hit->second;
    }
};

ClassRegistry& Classes() {
    static ClassRegistry registry;
    return registry;
}

ClassRegistry& MetaClasses() {
    static ClassRegistry registry;
    return registry;
}

} // namespace

Class::Class(CreateFunc creator, const Class* base, TokenID name)
    : m_BaseClass(base), m_Creator(creator), m_Name(name) {
    if (base) {
        m_PrevSibling = base->m_LastSubClass;
        base->m_LastSubClass = this;
    }
    Classes().Add(this);
}

Class::~Class() {
    Classes().Remove(this);
}

const Class* Class::GetDynamicClass() const {
    return Class::GetStaticClass();
}

PersistentObject* Class::CreateObj() const {
    if (!m_Creator)
        throwIllegalAbstract("mci/persistent", 0, this, "Create()");
    return m_Creator();
}

PersistentObject* Class::CreateObj(PolymorphInpStream* inp) const {
    PersistentObject* object = CreateObj();
    if (inp) {
        inp->SetCurrentObj(object);
        object->ReadObj(*inp);
    }
    return object;
}

bool Class::IsDerivedFrom(const Class* other) const {
    for (const Class* c = this; c; c = c->m_BaseClass)
        if (c == other)
            return true;
    return false;
}

AbstrPropDef* Class::FindPropDef(TokenID) const {
    return nullptr;
}

std::size_t Class::Size() {
    return Classes().all.size();
}
const Class* const* Class::Begin() {
    return Classes().all.data();
}
const Class* const* Class::End() {
    return Classes().all.data() + Classes().all.size();
}
const Class* Class::Find(TokenID name) {
    return Classes().Find(name);
}

const Class* PersistentObject::GetStaticClass() {
    static Class cls(nullptr, nullptr, TokenID("PersistentObject"));
    return &cls;
}

const Class* Class::GetStaticClass() {
    static MetaClass cls(TokenID("OBJECT"), PersistentObject::GetStaticClass(), nullptr);
    return &cls;
}

MetaClass::MetaClass(TokenID name, const Class* base, XmlFactoryFunc factory)
    : Class(nullptr, base, name), m_Factory(factory) {
    MetaClasses().Add(this);
}

MetaClass::~MetaClass() {
    MetaClasses().Remove(this);
}

const Class* MetaClass::GetDynamicClass() const {
    return MetaClass::GetStaticClass();
}

PersistentObject* MetaClass::CreateFromXml(PersistentObject* parent, XmlElement& element) const {
    KEL_PRECONDITION(m_Factory);
    return m_Factory(parent, element);
}

const MetaClass* MetaClass::Find(TokenID name) {
    return static_cast<const MetaClass*>(MetaClasses().Find(name));
}

const Class* MetaClass::GetStaticClass() {
    static MetaClass cls(TokenID("CLASS"), Class::GetStaticClass(), nullptr);
    return &cls;
}

} // namespace kel
