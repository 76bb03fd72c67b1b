// A small named tree of objects for the object-model tests.
#pragma once

#include "core/objects/Class.h"

#include <memory>
#include <vector>

namespace kel::test {

/// A named object under an optional parent; its class is "DataItem".
class Item : public PersistentObject {
public:
    Item(const char* name, Item* parent) : m_Name(name), m_Parent(parent) {}

    TokenID GetID() const override { return m_Name; }
    PersistentObject* GetParent() const override { return m_Parent; }
    const Class* GetDynamicClass() const override { return GetStaticClass(); }

    static PersistentObject* Create() { return std::make_unique<Item>("", nullptr).release(); }
    static const Class* GetStaticClass() {
        static Class cls(&Create, PersistentObject::GetStaticClass(), TokenID("DataItem"));
        return &cls;
    }

private:
    TokenID m_Name;
    Item* m_Parent;
};

/// root, root/objA, root/objA/objB
struct ItemTree {
    Item root{"objRoot", nullptr};
    Item a{"objA", &root};
    Item b{"objB", &a};
};

} // namespace kel::test
