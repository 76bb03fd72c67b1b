/*
 * Keeps class objects findable by name and linked to their bases. A Class enters its base's chain
 * of subclasses and the registry when constructed and leaves both when destroyed; a MetaClass also
 * stands in a second registry. Property definitions hang on a class in two linked lists and a hash
 * index, and a lookup climbs from the class to its bases. The static classes are built on first
 * call, each asking for its base first, so a base exists before its subclass and is destroyed
 * after it.
 */
#include "core/objects/Class.h"

#include "core/errors/KelException.h"
#include "core/objects/PropDef.h"
#include "core/streams/PolymorphStream.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace kel {

namespace {

/// Classes by name. The array stays in order of name-token number, so listing needs no sort and lookups never
/// rearrange what Begin() and End() hand out; the hash index answers Find.
class ClassRegistry {
public:
    void Add(const Class* c, TokenID name) {
        std::lock_guard guard(m_Lock);
        // Compares through GetID() of the registered classes, so each of them must still be alive.
        // A class with an equal number goes behind those present.
        auto at = std::upper_bound(m_Array.begin(), m_Array.end(), name.GetNr(),
                                   [](std::uint32_t nr, const Class* e) { return nr < e->GetID().GetNr(); });
        m_Array.insert(at, c);
        m_ByName.emplace(name, c);
    }

    void Remove(const Class* c, TokenID name) {
        std::lock_guard guard(m_Lock);
        // Searched by address, since another class may bear the same name.
        auto at = std::find(m_Array.begin(), m_Array.end(), c);
        if (at != m_Array.end())
            m_Array.erase(at);
        // The registry's destructor does not run, so nothing else would free this memory.
        if (m_Array.empty())
            std::vector<const Class*>().swap(m_Array); // the last class gone: give the array back
        auto [first, last] = m_ByName.equal_range(name);
        for (auto hit = first; hit != last; ++hit)
            if (hit->second == c) {
                m_ByName.erase(hit);
                break;
            }
    }

    const Class* Find(TokenID name) {
        std::lock_guard guard(m_Lock);
        auto hit = m_ByName.find(name);
        return hit == m_ByName.end() ? nullptr : hit->second;
    }

    std::size_t Size() {
        std::lock_guard guard(m_Lock);
        return m_Array.size();
    }
    // Neither Begin nor End takes the lock, and the pointers hold only until the next Add or
    // Remove, so no class may come or go while a caller walks the range.
    const Class* const* Begin() { return m_Array.empty() ? nullptr : m_Array.data(); }
    const Class* const* End() { return m_Array.empty() ? nullptr : m_Array.data() + m_Array.size(); }

private:
    std::mutex m_Lock;
    std::vector<const Class*> m_Array;
    std::unordered_multimap<TokenID, const Class*> m_ByName;
};

/// Built on first use and never destroyed, so that classes may leave it at any point of the shutdown.
template <typename T>
T& Immortal() {
    // The storage belongs to the type T, so each registry needs a type of its own; that is what
    // the two tag structs provide.
    alignas(T) static unsigned char storage[sizeof(T)];
    static T* object = new (storage) T();
    return *object;
}

struct ClassRegistryTag : ClassRegistry {};
struct MetaClassRegistryTag : ClassRegistry {};

ClassRegistry& Classes() {
    return Immortal<ClassRegistryTag>();
}

ClassRegistry& MetaClasses() {
    return Immortal<MetaClassRegistryTag>();
}

} // namespace

Class::Class(CreateFunc creator, const Class* base, TokenID name)
    : m_BaseClass(base), m_Creator(creator), m_Name(name) {
    // The chain runs from the newest subclass to the oldest: after A and then B, the base points
    // to B and B to A.
    if (base) {
        m_PrevSibling = base->m_LastSubClass;
        base->m_LastSubClass = this;
    }
    Classes().Add(this, m_Name);
}

Class::~Class() {
    Classes().Remove(this, m_Name);
    // A class of an unloaded library must not stay reachable from its base.
    if (!m_BaseClass)
        return;
    // The base must still be alive here. If B leaves the chain C, B, A, the loop below finds C and
    // links it to A; the newest class has no such neighbour and is replaced in the base itself.
    if (m_BaseClass->m_LastSubClass == this) {
        m_BaseClass->m_LastSubClass = m_PrevSibling;
        return;
    }
    for (const Class* c = m_BaseClass->m_LastSubClass; c; c = c->m_PrevSibling)
        if (c->m_PrevSibling == this) {
            c->m_PrevSibling = m_PrevSibling;
            return;
        }
}

const Class* Class::GetDynamicClass() const {
    return Class::GetStaticClass();
}

PersistentObject* Class::CreateObj() const {
    // A class without a creator is abstract, so asking it for an object is an error.
    if (!m_Creator)
        throwIllegalAbstract(__FILE__, __LINE__, this, "Create()");
    return m_Creator();
}

PersistentObject* Class::CreateObj(PolymorphInpStream* inp) const {
    PersistentObject* object = CreateObj();
    if (inp) {
        // The stream is given the object before ReadObj runs, so it already holds it while the
        // content is read. With a null stream the object stays as created.
        inp->SetCurrentObj(object);
        object->ReadObj(*inp);
    }
    return object;
}

bool Class::IsDerivedFrom(const Class* other) const {
    // Starts at the class itself, so a class counts as derived from itself; a null `other` gives
    // false.
    for (const Class* c = this; c; c = c->m_BaseClass)
        if (c == other)
            return true;
    return false;
}

AbstrPropDef* Class::FindPropDef(TokenID name) const {
    // The nearest class wins, so a definition in a subclass hides one of the same name in a base.
    for (const Class* c = this; c; c = c->m_BaseClass) {
        auto hit = c->m_PropDefIndex.find(name);
        if (hit != c->m_PropDefIndex.end())
            return hit->second;
    }
    return nullptr;
}

void Class::AddPropDef(AbstrPropDef* def, bool copied) const {
    TokenID name = def->GetID();
    const char* text = name.GetStr();
    std::size_t length = name.GetStrEnd() - text;
    // Points at the link to be changed, so inserting at the front needs no special case. With Area
    // and Size present, Name stops at Size and goes between them. The links lie inside the
    // definition, so it can stand in one class at a time.
    AbstrPropDef** link = &m_FirstPropDef;
    while (*link) {
        TokenID other = (*link)->GetID();
        if (CompareCaseInsensitive(other.GetStr(), other.GetStrEnd() - other.GetStr(), text, length) >= 0)
            break;
        link = &(*link)->m_Next;
    }
    def->m_Next = *link;
    *link = def;
    m_PropDefIndex[name] = def; // an equal name goes in front, so the new one hides the older
    if (copied) {
        // This list is not sorted: the latest copyable definition comes first.
        def->m_NextCopied = m_FirstCopyablePropDef;
        m_FirstCopyablePropDef = def;
    }
}

void Class::RemovePropDef(AbstrPropDef* def) const {
    for (AbstrPropDef** link = &m_FirstPropDef; *link; link = &(*link)->m_Next)
        if (*link == def) {
            *link = def->m_Next;
            break;
        }
    for (AbstrPropDef** link = &m_FirstCopyablePropDef; *link; link = &(*link)->m_NextCopied)
        if (*link == def) {
            *link = def->m_NextCopied;
            break;
        }
    TokenID name = def->GetID();
    auto hit = m_PropDefIndex.find(name);
    // When the index names another definition, the removed one was hidden and the index stays as
    // it is.
    if (hit != m_PropDefIndex.end() && hit->second == def) {
        // Definitions of one name stand together; the next one of that name, if any, becomes visible.
        if (def->m_Next && def->m_Next->GetID() == name)
            hit->second = def->m_Next;
        else
            m_PropDefIndex.erase(hit);
    }
    // Cleared last, because the index step above still reads m_Next.
    def->m_Next = nullptr;
    def->m_NextCopied = nullptr;
}

std::size_t Class::Size() {
    return Classes().Size();
}
const Class* const* Class::Begin() {
    return Classes().Begin();
}
const Class* const* Class::End() {
    return Classes().End();
}
const Class* Class::Find(TokenID name) {
    return Classes().Find(name);
}

const Class* PersistentObject::GetStaticClass() {
    // The root of the object classes: no base, and no creator, so CreateObj raises for it.
    static Class cls(nullptr, nullptr, TokenID("PersistentObject"));
    return &cls;
}

const Class* Class::GetStaticClass() {
    static MetaClass cls(TokenID("OBJECT"), PersistentObject::GetStaticClass(), nullptr);
    return &cls;
}

MetaClass::MetaClass(TokenID name, const Class* base, XmlFactoryFunc factory)
    : Class(nullptr, base, name), m_Factory(factory) {
    // The Class constructor has already put it in the general registry; this entry is what
    // MetaClass::Find searches. The null creator means that objects come from the factory, not
    // from CreateObj.
    MetaClasses().Add(this, name);
}

MetaClass::~MetaClass() {
    MetaClasses().Remove(this, GetID());
}

const Class* MetaClass::GetDynamicClass() const {
    return MetaClass::GetStaticClass();
}

PersistentObject* MetaClass::CreateFromXml(PersistentObject* parent, XmlElement& element) const {
    if (!m_Factory)
        throwIllegalAbstract(__FILE__, __LINE__, this, "CreateFromXml");
    return m_Factory(parent, element);
}

const MetaClass* MetaClass::Find(TokenID name) {
    // The cast holds because the MetaClass constructor alone adds to this registry.
    return static_cast<const MetaClass*>(MetaClasses().Find(name));
}

const Class* MetaClass::GetStaticClass() {
    static MetaClass cls(TokenID("CLASS"), Class::GetStaticClass(), nullptr);
    // Its token is the one of the property "Class", which may have been registered first.
    [[maybe_unused]] static const bool spelled = (cls.KeepSpelling("CLASS"), true);
    // The comma expression above initialises a static, so KeepSpelling runs once, on the first
    // call.
    return &cls;
}

} // namespace kel
