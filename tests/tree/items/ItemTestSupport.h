// Fixtures shared by the item-tree tests.
#pragma once

#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemClass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {

/// A tree item that counts the living instances of its class, so that tests can see every item go.
class CountedItem : public TreeItem {
public:
    CountedItem() { ++s_Alive; }
    ~CountedItem() override { --s_Alive; }

    static const TreeItemClass* GetStaticClass() {
        static TreeItemClass cls([]() -> PersistentObject* { return new CountedItem; }, TreeItem::GetStaticClass(),
                                 TokenID("itCountedItem"));
        return &cls;
    }
    const Class* GetDynamicClass() const override { return GetStaticClass(); }

    static inline int s_Alive = 0;
};

/// A configuration root, closed at the end of the test; it is also the session root meanwhile.
class ItemTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Root = TreeItem::CreateConfigRoot(TokenID("itRoot"));
        SetSessionRoot(m_Root.get());
    }
    void TearDown() override {
        SetSessionRoot(nullptr);
        if (m_Root)
            m_Root->EnableAutoDelete();
        m_Root.reset();
    }

    TreeItem* Make(TreeItem* parent, const char* name) { return parent->CreateItem(TokenID(name)); }
    TreeItem* Make(const char* name) { return Make(m_Root.get(), name); }

    static std::vector<std::string> Names(const TreeItem* parent) {
        std::vector<std::string> names;
        for (const TreeItem* sub = parent->GetFirstSubItem(); sub; sub = sub->GetNextItem())
            names.emplace_back(sub->GetName());
        return names;
    }

    SharedPtr<TreeItem> m_Root;
};

} // namespace kel::test
