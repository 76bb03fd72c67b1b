/*
 * Tests how an item finds names through its own sub-items, its list of used namespaces and its
 * parents, and how the cache behind that search stays in step with the tree. The fixture gives
 * different items the same name, so the pointer a lookup returns shows which place answered. Tests
 * first look a name up to fill a cache, then change the tree or the list, and check the cache
 * state and the next result.
 */
#include "tree/items/UsingCache.h"
#include "ItemTestSupport.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel;
using kel::test::ItemTreeTest;
using kel::test::TextOf;

namespace {

/// Namespaces ns1 {v} and ns2 {v, w}, a root-level w, and a user u below a container.
class UsingTest : public ItemTreeTest {
protected:
    void SetUp() override {
        ItemTreeTest::SetUp();
        ns1 = Make("itNs1");
        v1 = Make(ns1, "itUv");
        ns2 = Make("itNs2");
        v2 = Make(ns2, "itUv");
        w2 = Make(ns2, "itUw");
        wRoot = Make("itUw");
        box = Make("itUbox");
        u = Make(box, "itUser");
    }
    const TreeItem* Find(const TreeItem* from, const char* name) { return from->FindItem(TokenID(name)); }
    std::vector<const TreeItem*> Usings(const TreeItem* item) {
        std::vector<const TreeItem*> list;
        // Index 0 is the parent once an item has namespaces; the used ones follow in search order
        // reversed, so the last entry is searched first.
        for (unsigned i = 0, n = item->GetNrNamespaceUsages(); i != n; ++i)
            list.push_back(item->GetNamespaceUsage(i));
        return list;
    }
    TreeItem *ns1, *v1, *ns2, *v2, *w2, *wRoot, *box, *u;
};

} // namespace

TEST_F(UsingTest, OwnItemsWinThenTheNamespaceAddedLastThenTheParents) {
    EXPECT_EQ(Find(u, "itUw"), wRoot);
    u->AddUsing(ns1);
    u->AddUsing(ns2);
    EXPECT_EQ(Usings(u), (std::vector<const TreeItem*>{box, ns1, ns2}));
    EXPECT_EQ(Find(u, "itUv"), v2);
    EXPECT_EQ(Find(u, "itUw"), w2) << "a namespace wins over the item's own parent";
    EXPECT_EQ(Find(u, "itNs1"), ns1) << "a namespace shows what is visible from it, its parents' names too";
    TreeItem* child = Make(u, "itUchild");
    EXPECT_EQ(Find(child, "itUv"), v2) << "a search that climbs to u hands over to its cache";
    // Adding a namespace again moves it instead of listing it twice: {box, ns1, ns2} becomes {box,
    // ns2, ns1}.
    u->AddUsing(ns1);
    EXPECT_EQ(Find(u, "itUv"), v1) << "moved to the end, ns1 is searched first";
    TreeItem* own = Make(u, "itUv");
    EXPECT_EQ(Find(u, "itUv"), own);
    EXPECT_EQ(Find(child, "itUv"), own);
    u->ClearNamespaceUsage();
    EXPECT_EQ(Usings(u), (std::vector<const TreeItem*>{box}));
    EXPECT_EQ(Find(u, "itUw"), wRoot);
}

TEST_F(UsingTest, ItemsThatComeOrGoAreSeenAtOnceFromEveryDependentCache) {
    TreeItem* user2 = Make("itUser2");
    u->AddUsing(ns2);
    user2->AddUsing(u);
    // The miss comes first on purpose: it fills the caches, so a remembered "not found" would show
    // up once itUz is made.
    EXPECT_EQ(Find(user2, "itUz"), nullptr);
    EXPECT_EQ(u->GetUsingCache()->GetState(), UsingCacheState::Valid);
    TreeItem* z = Make(ns2, "itUz");
    EXPECT_EQ(u->GetUsingCache()->GetState(), UsingCacheState::Valid) << "an added item keeps the cache";
    EXPECT_EQ(Find(u, "itUz"), z);
    EXPECT_EQ(Find(user2, "itUz"), z);
    z->EnableAutoDelete(); // z goes
    EXPECT_EQ(u->GetUsingCache()->GetState(), UsingCacheState::Invalid);
    EXPECT_EQ(Find(user2, "itUz"), nullptr);
    // This lookup fills the caches again, so the rename below meets filled ones.
    EXPECT_EQ(Find(user2, "itUw"), w2);
    w2->ChangeName(TokenID("itUw2"));
    EXPECT_EQ(Find(user2, "itUw"), wRoot);
    EXPECT_EQ(Find(user2, "itUw2"), w2);
}

TEST_F(UsingTest, AddingAnItemsOwnSubTreeIsACircularReference) {
    TreeItem* inner = Make(u, "itUinner");
    for (const TreeItem* candidate : {static_cast<const TreeItem*>(u), static_cast<const TreeItem*>(inner)})
        EXPECT_NE(TextOf([&] { u->AddUsing(candidate); }).find("AddUsing would result in a circular reference"),
                  std::string::npos);
    // Here the circle is indirect: other already uses u, so u using other would lead back to u.
    TreeItem* other = Make("itUother");
    other->AddUsing(u);
    EXPECT_NE(TextOf([&] { u->AddUsing(other); }).find("AddUsing would result in a circular reference"),
              std::string::npos);
    EXPECT_EQ(Usings(u), (std::vector<const TreeItem*>{box}));
}

TEST_F(UsingTest, NamespacesAlreadyLastChangeNothing) {
    u->AddUsing(ns1);
    u->AddUsing(ns2);
    // The lookup makes the cache valid; without it the state checks below would prove nothing.
    EXPECT_EQ(Find(u, "itUv"), v2);
    UsingCache* cache = u->GetUsingCache();
    u->AddUsing(ns2);
    EXPECT_EQ(cache->GetState(), UsingCacheState::Valid);
    // The range equals the tail of the list {box, ns1, ns2}, so adding it leaves the order as it
    // is.
    const TreeItem* range[] = {ns1, ns2};
    u->AddUsings(range, range + 2);
    EXPECT_EQ(cache->GetState(), UsingCacheState::Valid);
    u->AddUsing(ns1);
    EXPECT_EQ(cache->GetState(), UsingCacheState::Invalid);
    EXPECT_EQ(Usings(u), (std::vector<const TreeItem*>{box, ns2, ns1}));
}

TEST_F(UsingTest, UsingTextsResolveFromTheNamespacesBeforeThem) {
    u->AddUsingUrls("itNs2;itNs1");
    EXPECT_EQ(Usings(u), (std::vector<const TreeItem*>{box, ns2, ns1}));
    // Both names are already in the list, so this text only reorders them.
    u->AddUsingUrls("itNs1;itNs2");
    EXPECT_EQ(Usings(u), (std::vector<const TreeItem*>{box, ns1, ns2}));
    TreeItem* deep = Make(ns2, "itUdeep");
    u->AddUsingUrl(TokenID("itUdeep")); // found in ns2, the last namespace
    EXPECT_EQ(Usings(u).back(), deep);
    // A root of its own has no parent, so its list holds no parent entry, only ns1.
    SharedPtr<TreeItem> loose = TreeItem::CreateConfigRoot(TokenID("itUloose"));
    loose->AddUsingUrl(TokenID("itNs1"));
    EXPECT_EQ(Usings(loose.get()), (std::vector<const TreeItem*>{ns1})) << "resolved from the session's root";
    loose->EnableAutoDelete();
    // The list is now {box, ns1, ns2, itUdeep}, so index 4 is one past the end.
    EXPECT_NE(TextOf([&] { u->GetNamespaceUsage(4); }).find("i < m_Usings.size()"), std::string::npos);
    EXPECT_NE(TextOf([&] { Make("itUnoCache")->GetNamespaceUsage(0); }).find("i < m_Usings.size()"), std::string::npos);
}

TEST_F(UsingTest, AFailedFillRaisesAgainInsteadOfFindingNothing) {
    u->AddUsingUrls("itNs1;itUmissing");
    // The second attempt shows that a failed fill leaves nothing behind that a later lookup would
    // take for a complete cache.
    for (int attempt = 0; attempt != 2; ++attempt) {
        std::string error = TextOf([&] { Find(u, "itUv"); });
        EXPECT_NE(error.find("UsingCache Error: /itUbox/itUser: TreeItem\nCannot find reference in Using = "
                             "\"itUmissing\""),
                  std::string::npos)
            << error;
        EXPECT_EQ(u->GetUsingCache()->GetState(), UsingCacheState::Invalid);
    }
    Make("itUmissing");
    EXPECT_EQ(Find(u, "itUv"), v1);
}

TEST_F(UsingTest, ManyNamespacesOverManyItemsStayFast) {
    // A chain of namespaces, each using the one before: a name is worked out once per cache.
    TreeItem* previous = ns1;
    std::vector<TreeItem*> chain;
    for (int i = 0; i != 200; ++i) {
        TreeItem* item = Make(("itUchain" + std::to_string(i)).c_str());
        item->AddUsing(previous);
        // Added after the previous link, ns2 is searched first, which is why itUv gives v2
        // although ns1 at the far end has one too.
        item->AddUsing(ns2);
        chain.push_back(item);
        previous = item;
    }
    // These items come after the chain is built and can be reached only through all 200 links.
    for (int i = 0; i != 2000; ++i)
        Make(ns1, ("itUmany" + std::to_string(i)).c_str());
    for (int i = 0; i < 2000; i += 7)
        EXPECT_NE(Find(chain.back(), ("itUmany" + std::to_string(i)).c_str()), nullptr);
    EXPECT_EQ(Find(chain.back(), "itUv"), v2);
}

TEST_F(UsingTest, ALookupThatComesBackToItsOwnCacheEnds) {
    TreeItem* inner = Make(u, "itUloop");
    u->SetReferredItem(inner); // the referred item's namespaces lead back to u
    u->AddUsing(ns1);
    EXPECT_EQ(Find(u, "itUv"), v1);
    // A miss is the hard case: no hit cuts the search short, so it must end by itself on the way
    // round.
    EXPECT_EQ(Find(u, "itUnowhere"), nullptr);
    EXPECT_EQ(Find(inner, "itUv"), v1);
    u->SetReferredItem(nullptr);
}
