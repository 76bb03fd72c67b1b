/*
 * Checks the suppliers that an item names in a text, separated by semicolons. The names are
 * resolved when the list is asked for, starting at the item's parent, and the result is kept until
 * the text changes or the item is invalidated. A name that is not found makes each later request
 * fail again. The tests also follow the suppliers through a visit and check that naming a sub-item
 * does not keep the tree alive.
 */
#include "ItemTestSupport.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel;
using kel::test::ItemTreeTest;
using kel::test::TextOf;

namespace {

class ExplicitSuppliersTest : public ItemTreeTest {
protected:
    // Asking for the number resolves the names first, so an unknown name throws here before any
    // supplier is fetched.
    std::vector<const TreeItem*> Suppliers(const TreeItem* item) {
        std::vector<const TreeItem*> list;
        for (unsigned i = 0, n = item->GetNrExplicitSuppliers(); i != n; ++i)
            list.push_back(item->GetExplicitSupplier(i));
        return list;
    }
};

} // namespace

TEST_F(ExplicitSuppliersTest, NamesAreFoundFromTheParentInTheOrderWritten) {
    TreeItem* a = Make("itEa");
    TreeItem* b = Make("itEb");
    TreeItem* inner = Make(b, "itEinner");
    TreeItem* x = Make("itEx");
    // The empty parts between and after the semicolons are skipped, and the order is that of the
    // text, not of creation: b before a.
    x->SetExplicitSuppliersText(SharedStr("itEb;;itEa;"));
    EXPECT_EQ(Suppliers(x), (std::vector<const TreeItem*>{b, a}));

    std::vector<const Actor*> visited;
    auto visitor = MakeDerivedProcVisitor([&](const Actor* actor) { visited.push_back(actor); });
    x->VisitSuppliers(visitor);
    // The parent is visited first. Then come the named suppliers, b followed by its sub-item
    // inner, then a.
    EXPECT_EQ(visited, (std::vector<const Actor*>{m_Root.get(), b, inner, a})) << "each with its visible sub-tree";

    x->SetExplicitSuppliersText(SharedStr(""));
    EXPECT_TRUE(Suppliers(x).empty());
}

TEST_F(ExplicitSuppliersTest, UnknownNamesAndRootsFailAtEveryResolution) {
    Make("itEb");
    TreeItem* x = Make("itEy");
    // The blank after the semicolon is part of the second name. So 'itEb' is found and ' itEb' is
    // not, as the quotes in the message show.
    x->SetExplicitSuppliersText(SharedStr("itEb; itEb"));
    std::string error = TextOf([&] { x->GetNrExplicitSuppliers(); });
    EXPECT_NE(error.find("ExplicitSupplier ' itEb' not found"), std::string::npos) << error;
    EXPECT_EQ(error.find("/itEy: TreeItem\nitRoot: TreeItem\nExplicitSupplier"), 0u)
        << "an error of the item, and then of the parent, where the names are sought";
    // The first failure does not leave an empty or partial list behind; the second request has to
    // fail too.
    EXPECT_NE(TextOf([&] { x->GetNrExplicitSuppliers(); }).find("not found"), std::string::npos);

    // A root has no parent to look from, so even an empty text is an error there.
    m_Root->SetExplicitSuppliersText(SharedStr(""));
    EXPECT_NE(TextOf([&] {
                  m_Root->GetNrExplicitSuppliers();
              }).find("ExplicitSuppliers property cannot be set on root items"),
              std::string::npos);
}

TEST_F(ExplicitSuppliersTest, InvalidationForgetsTheListSoThatARenameIsNoticed) {
    TreeItem* a = Make("itEren");
    TreeItem* x = Make("itEz");
    x->SetExplicitSuppliersText(SharedStr("itEren"));
    EXPECT_EQ(Suppliers(x), (std::vector<const TreeItem*>{a}));
    x->UpdateMetaInfo();
    EXPECT_FALSE(x->WasFailed());
    // The list found before the rename still points to the same item. Only the invalidation below
    // drops it, and the old name is then looked up again and missed.
    a->ChangeName(TokenID("itErenamed"));
    x->Invalidate();
    EXPECT_NE(TextOf([&] { x->GetNrExplicitSuppliers(); }).find("ExplicitSupplier 'itEren' not found"),
              std::string::npos);
}

TEST_F(ExplicitSuppliersTest, AnItemThatNamesItsOwnSubItemIsStillFreed) {
    int before = kel::test::CountedItem::s_Alive;
    {
        SharedPtr<TreeItem> root = TreeItem::CreateConfigRoot(TokenID("itEcycleRoot"));
        TreeItem* x = root->CreateItem(TokenID("itEcycle"), kel::test::CountedItem::GetStaticClass());
        TreeItem* sub = x->CreateItem(TokenID("itEcycleSub"), kel::test::CountedItem::GetStaticClass());
        // The supplier is at the same time a part of the item that names it, so a list that kept
        // both alive would form a ring. The count of living items must return to where it was.
        x->SetExplicitSuppliersText(SharedStr("itEcycle/itEcycleSub"));
        EXPECT_EQ(Suppliers(x), (std::vector<const TreeItem*>{sub}));
        // Needed before root goes out of scope at the end of the block, so that the tree is freed
        // with it.
        root->EnableAutoDelete();
    }
    EXPECT_EQ(kel::test::CountedItem::s_Alive, before);
}
