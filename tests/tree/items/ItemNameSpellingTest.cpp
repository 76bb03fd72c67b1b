// An item shows the spelling it was made with, even when the process met its name in another spelling first.
#include "tree/items/TreeItem.h"

#include "ItemTestSupport.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/items/copy/CopyTreeContext.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

using namespace kel;
using kel::test::ItemTreeTest;

namespace {

/// Registers the name in upper case, as another model might have done before.
void MeetInUpperCase(const std::string& name) {
    std::string upper = name;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // Making the token is the whole effect; the object itself is dropped at once.
    TokenID{upper.c_str()};
}

} // namespace

TEST_F(ItemTreeTest, ItemsShowTheirOwnSpellingAndAreFoundInAnyCase) {
    struct Case {
        const char* name;
        // Makes a child in one particular way. It is called twice per case, so it must return the
        // existing item the second time.
        std::function<TreeItem*(TreeItem* parent, const char* name)> make;
    };
    const Case cases[] = {
        {"spItem", [](TreeItem* p, const char* n) { return p->CreateItem(n); }},
        {"spPath", [](TreeItem* p, const char* n) { return p->CreateItemFromPath(n); }},
        {"spUnit", [](TreeItem* p, const char* n) { return Unit<UInt32>::GetStaticClass()->CreateUnit(p, n); }},
        {"spData",
         [](TreeItem* p, const char* n) {
             const AbstrUnit* values = Unit<Float32>::GetStaticClass()->CreateDefault();
             const AbstrUnit* domain = Unit<Void>::GetStaticClass()->CreateDefault();
             return CreateDataItem(p, n, domain, values);
         }},
    };
    for (const Case& c : cases) {
        // This has to come before the first use of the name in its own spelling, or the upper-case
        // form would not be the one met first.
        MeetInUpperCase(c.name);
        TreeItem* item = c.make(m_Root.get(), c.name);
        EXPECT_STREQ(item->GetName(), c.name);
        EXPECT_EQ(std::string(item->GetFullName().GetStr()), std::string("/") + c.name);
        EXPECT_EQ(m_Root->GetSubTreeItemByID(TokenID(c.name)), item) << c.name;
        EXPECT_EQ(c.make(m_Root.get(), c.name), item) << c.name;
    }
}

TEST_F(ItemTreeTest, RenamingInOtherCaseChangesOnlyTheSpelling) {
    MeetInUpperCase("spRenamed");
    TreeItem* item = m_Root->CreateItem("spFirst");
    item->ChangeName("spRenamed");
    EXPECT_STREQ(item->GetName(), "spRenamed");
    // Only the first letter differs, so the item's own current name must not be taken for a clash
    // with an existing sibling.
    item->ChangeName("SpRenamed");
    EXPECT_STREQ(item->GetName(), "SpRenamed");
    EXPECT_EQ(m_Root->GetSubTreeItemByID(TokenID("sprenamed")), item);
}

TEST_F(ItemTreeTest, CopiesKeepTheSpellingOfTheirSources) {
    MeetInUpperCase("spSource");
    MeetInUpperCase("spInner");
    // Both ways a copy gets a name are covered: spCopy is passed in by the caller, while spInner
    // is taken over from the source's child.
    MeetInUpperCase("spCopy");
    TreeItem* source = m_Root->CreateItem("spSource");
    source->CreateItem("spInner");
    // The copy is made under the same root as its source, so the two need different names.
    CopyTreeContext copy(m_Root.get(), source, "spCopy", DCM_CopyNone);
    TreeItem* result = copy.Apply();
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result->GetName(), "spCopy");
    // The child is read through the pointer on the next line, so a copy without children must end
    // the test here.
    ASSERT_NE(result->_GetFirstSubItem(), nullptr);
    EXPECT_STREQ(result->_GetFirstSubItem()->GetName(), "spInner");
}
