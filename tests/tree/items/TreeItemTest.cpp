#include "tree/items/TreeItem.h"

#include "support/ErrorText.h"
#include "tree/items/TreeItemClass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel;
using kel::test::ErrorOf;
using kel::test::TextOf;

namespace {

/// A configuration root that is closed at the end of the test; every item below it must go with it.
class ItemTreeTest : public ::testing::Test {
protected:
    void SetUp() override { m_Root = TreeItem::CreateConfigRoot(TokenID("itRoot")); }
    void TearDown() override {
        if (m_Root)
            m_Root->EnableAutoDelete();
        m_Root.reset();
    }

    TreeItem* Make(TreeItem* parent, const char* name) { return parent->CreateItem(TokenID(name)); }

    static std::vector<std::string> Names(const TreeItem* parent) {
        std::vector<std::string> names;
        for (const TreeItem* sub = parent->GetFirstSubItem(); sub; sub = sub->GetNextItem())
            names.emplace_back(sub->GetName());
        return names;
    }

    SharedPtr<TreeItem> m_Root;
};

} // namespace

TEST_F(ItemTreeTest, NameRuleAcceptsLettersDigitsAndUnderscoreOnly) {
    struct Case {
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {"_", ""},
        {"itAbc_9", ""},
        {"9itabc", "TreeItem Create Error: Illegal starting character '9' in name '9itabc'"},
        {"itab-c", "TreeItem Create Error: Illegal character '-' in name 'itab-c'"},
        {"it b", "TreeItem Create Error: Illegal character ' ' in name 'it b'"},
        {"it.b", "TreeItem Create Error: Illegal character '.' in name 'it.b'"},
        {"it\xC3\xA9", "TreeItem Create Error: Illegal character '\xC3' in name 'it\xC3\xA9'"},
    };
    for (const Case& c : cases) {
        std::string error = ErrorOf([&] { Make(m_Root.get(), c.name); });
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.name;
        EXPECT_EQ(m_Root->GetSubTreeItemByID(TokenID(c.name)) != nullptr, *c.error == 0) << c.name;
    }
}

TEST_F(ItemTreeTest, CreateItemFindsTheExistingItemAndKeepsCreationOrder) {
    TreeItem* b = Make(m_Root.get(), "itB");
    TreeItem* a = Make(m_Root.get(), "itA");
    EXPECT_EQ(Make(m_Root.get(), "ITB"), b);
    EXPECT_EQ(m_Root->CreateItem(TokenID()), m_Root.get());
    EXPECT_EQ(m_Root->_CountNrSubItems(), 2u);
    EXPECT_EQ(Names(m_Root.get()), (std::vector<std::string>{"itB", "itA"}));
    EXPECT_EQ(a->GetParent(), m_Root.get());
    EXPECT_TRUE(a->IsAutoDeleteDisabled());
}

TEST_F(ItemTreeTest, FullNameLeavesTheRootOut) {
    TreeItem* a = Make(m_Root.get(), "itFa");
    TreeItem* b = Make(a, "itFb");
    EXPECT_STREQ(b->GetFullName().GetStr(), "/itFa/itFb");
    EXPECT_TRUE(m_Root->GetFullName().empty());
}

TEST_F(ItemTreeTest, ManySiblingsAreFoundByName) {
    constexpr int n = 100000;
    std::vector<TreeItem*> items;
    items.reserve(n);
    for (int i = 0; i != n; ++i)
        items.push_back(Make(m_Root.get(), ("itMany" + std::to_string(i)).c_str()));
    for (int i = 0; i < n; i += 997)
        EXPECT_EQ(m_Root->GetSubTreeItemByID(TokenID(("itmany" + std::to_string(i)).c_str())), items[i]);
    EXPECT_EQ(m_Root->GetSubTreeItemByID(TokenID("itManyNone")), nullptr);
}
