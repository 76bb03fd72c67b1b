/*
 * Keeps a process-wide list of storage kinds, which each kind enters in its constructor and leaves
 * in its destructor. Both only mark the list unsorted; the next lookup sorts it and then searches
 * by halves. Making a manager goes through that lookup, then through the kind's creation function
 * and the manager's own initialisation.
 */
#include "tree/storage/StorageClass.h"

#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/StorageError.h"

#include "core/errors/KelException.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace kel {

namespace {

/// The registered kinds, sorted by the number of their type token when a lookup needs it; among kinds of one type
/// the first registered is found. The list does not own the kinds.
struct StorageClassList {
    std::vector<const StorageClass*> classes;
    bool sorted = true;
};

// Built on first use, so a kind constructed during static initialisation finds the list ready
// whatever the order of the source files.
StorageClassList& Kinds() {
    static StorageClassList list;
    return list;
}

bool ByToken(const StorageClass* a, const StorageClass* b) {
    return a->GetID() < b->GetID();
}

} // namespace

StorageClass::StorageClass(CreateFunc createFunc, TokenID storageType)
    : Class(createFunc, AbstrStorageManager::GetStaticClass(), storageType), m_CreateFunc(createFunc) {
    StorageClassList& list = Kinds();
    if (list.classes.capacity() == 0)
        list.classes.reserve(256);
    list.classes.push_back(this);
    list.sorted = false;
}

StorageClass::~StorageClass() {
    StorageClassList& list = Kinds();
    std::erase(list.classes, this);
    list.sorted = false;
    // Clearing would keep the buffer; the swap frees it, and a later registration reserves again.
    if (list.classes.empty())
        std::vector<const StorageClass*>().swap(list.classes);
}

const Class* StorageClass::GetDynamicClass() const {
    return GetStaticClass();
}

const StorageClass* StorageClass::Find(TokenID storageType) {
    StorageClassList& list = Kinds();
    if (!list.sorted) {
        // Stable, so a kind appended after an earlier sort stays behind those of equal type.
        std::stable_sort(list.classes.begin(), list.classes.end(), ByToken);
        list.sorted = true;
    }
    // With tokens 3, 7, 7 a search for 5 also stops at the first 7, hence the equality test below.
    auto found = std::lower_bound(list.classes.begin(), list.classes.end(), storageType,
                                  [](const StorageClass* c, TokenID type) { return c->GetID() < type; });
    return found != list.classes.end() && (*found)->GetID() == storageType ? *found : nullptr;
}

AbstrStorageManager* StorageClass::CreateStorageManager(const char* name, TokenID storageType, bool readOnly) {
    const StorageClass* kind = Find(storageType);
    if (!kind)
        throwStorageError(ASM_UnknownStorageType, storageType.GetStr());
    // Holds the object until its initialisation succeeds: an exception before the release deletes
    // it.
    std::unique_ptr<PersistentObject> object(kind->CreateObj());
    auto* manager = dynamic_cast<AbstrStorageManager*>(object.get());
    if (!manager)
        throwIllegalAbstract(__FILE__, __LINE__, kind, "CreateStorageManager");
    manager->InitStorageManager(name, readOnly);
    (void)object.release(); // now owned through manager
    return manager;
}

bool StorageClass::IsSameKind(TokenID a, TokenID b) {
    if (a == b)
        return true;
    const StorageClass* first = Find(a);
    const StorageClass* second = Find(b);
    // Two kinds that both lack a creation function do not count as one.
    return first && second && first->m_CreateFunc && first->m_CreateFunc == second->m_CreateFunc;
}

std::size_t StorageClass::NrRegistered() {
    return Kinds().classes.size();
}

const Class* StorageClass::GetStaticClass() {
    static MetaClass cls(TokenID("STORAGE"), Class::GetStaticClass(), nullptr);
    return &cls;
}

} // namespace kel
