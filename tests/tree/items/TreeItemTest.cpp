/*
 * Exercises the life and state of tree items, from naming, creation and ownership to flags, walks,
 * descriptions and creation from XML. Each test starts with the fresh m_Root of ItemTreeTest and
 * builds its own items below it. Ownership is observed through the counter in CountedItem,
 * compared with a value taken beforehand because the counter is shared by all tests. Errors are
 * checked as text: ErrorOf serves where a message is compared from its start, TextOf where a part
 * of it is searched for.
 */
#include "tree/items/TreeItem.h"

#include "ItemTestSupport.h"
#include "core/markup/XmlParser.h"
#include "support/ErrorText.h"
#include "tree/items/SourceLocation.h"
#include "tree/items/TreeItemContextHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace kel;
using kel::test::CountedItem;
using kel::test::ErrorOf;
using kel::test::ItemTreeTest;
using kel::test::TextOf;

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
        // A character beyond ASCII is quoted whole, and a byte of no UTF-8 character by its code: the message
        // stays valid UTF-8, with a name that is none shown as Windows-1252 text.
        {"it\xC3\xA9", "TreeItem Create Error: Illegal character '\xC3\xA9' in name 'it\xC3\xA9'"},
        {"\xE2\x82\xACx", "TreeItem Create Error: Illegal character '\xE2\x82\xAC' in name '\xE2\x82\xACx'"},
        {"it\xE9", "TreeItem Create Error: Illegal character '\\xE9' in name 'it\xC3\xA9'"},
    };
    for (const Case& c : cases) {
        std::string error = ErrorOf([&] { Make(m_Root.get(), c.name); });
        // Only the start of the message is compared, up to the length of the expected text, so
        // anything that follows it is left open.
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.name;
        // The item must exist exactly when no error is expected; a refused name may not leave an
        // item behind.
        EXPECT_EQ(m_Root->GetSubTreeItemByID(TokenID(c.name)) != nullptr, *c.error == 0) << c.name;
    }
}

TEST_F(ItemTreeTest, CreateItemFindsTheExistingItemAndKeepsCreationOrder) {
    TreeItem* b = Make(m_Root.get(), "itB");
    TreeItem* a = Make(m_Root.get(), "itA");
    // Neither this call nor the next makes an item: ITB meets the existing itB, and an undefined
    // token stands for the parent itself. The count therefore stays at 2.
    EXPECT_EQ(Make(m_Root.get(), "ITB"), b);
    EXPECT_EQ(m_Root->CreateItem(TokenID()), m_Root.get());
    EXPECT_EQ(m_Root->_CountNrSubItems(), 2u);
    EXPECT_EQ(Names(m_Root.get()), (std::vector<std::string>{"itB", "itA"}));
    EXPECT_EQ(a->GetParent(), m_Root.get());
    // An item below a configuration root is held from the start, unlike one below a fresh cache
    // root.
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
    // Steps of 997 sample 101 of the 100000 names, from itMany0 to itMany99700, here in a
    // lower-case spelling.
    for (int i = 0; i < n; i += 997)
        EXPECT_EQ(m_Root->GetSubTreeItemByID(TokenID(("itmany" + std::to_string(i)).c_str())), items[i]);
    EXPECT_EQ(m_Root->GetSubTreeItemByID(TokenID("itManyNone")), nullptr);
    for (int i = 0; i < n; i += 997) // a search that climbs from one sibling to another
        EXPECT_EQ(items[n - 1 - i]->FindItem(TokenID(("itMany" + std::to_string(i)).c_str())), items[i]);
    // Called only now, so that the same searches run once before the cache is asked for and once
    // after.
    m_Root->GetOrCreateUsingCache();
    for (int i = 0; i < n; i += 997) // and one through the root's namespace cache
        EXPECT_EQ(items[n - 1 - i]->FindItem(TokenID(("itMany" + std::to_string(i)).c_str())), items[i]);
}

TEST_F(ItemTreeTest, CreateItemRefusesAnExistingItemOfAnotherClass) {
    TreeItem* plain = Make("itPlain");
    std::string error = TextOf([&] { m_Root->CreateItem(TokenID("itPlain"), CountedItem::GetStaticClass()); });
    EXPECT_NE(error.find("CreateItem('itCountedItem') failed since it is already created as 'TreeItem'"),
              std::string::npos)
        << error;
    // The refused request has left no second item behind.
    EXPECT_EQ(m_Root->_CountNrSubItems(), 1u);
    TreeItem* counted = m_Root->CreateItem(TokenID("itCounted"), CountedItem::GetStaticClass());
    // The class check works one way: a CountedItem satisfies a request for its base class
    // TreeItem, but a plain TreeItem does not satisfy one for CountedItem.
    EXPECT_EQ(m_Root->CreateItem(TokenID("itCounted"), TreeItem::GetStaticClass()), counted);
    EXPECT_EQ(plain->CheckCls(TreeItem::GetStaticClass()), plain);
    EXPECT_NE(TextOf([&] {
                  plain->CheckCls(CountedItem::GetStaticClass());
              }).find("Cannot cast to the requested type: itCountedItem"),
              std::string::npos);
}

TEST_F(ItemTreeTest, ClosingAConfigurationFreesEveryItem) {
    int before = CountedItem::s_Alive;
    {
        const Class* cls = CountedItem::GetStaticClass();
        SharedPtr<TreeItem> root = TreeItem::CreateConfigRoot(TokenID("itClosed"));
        TreeItem* a = root->CreateItem(TokenID("itCa"), cls);
        TreeItem* b = a->CreateItem(TokenID("itCb"), cls);
        b->CreateItem(TokenID("itCc"), cls)->SetIsHidden(true);
        a->SetKeepDataState(true);
        a->SetSortByNameState(true);
        a->CreateItem(TokenID("itCd"), cls);
        // The using link from itCe to a must not keep a alive, or the count could not reach 0
        // below.
        root->CreateItem(TokenID("itCe"), cls)->AddUsing(a);
        SharedPtr<TreeItem> kept = b;
        // The five are a to e; the root is a plain TreeItem and is not counted.
        EXPECT_EQ(CountedItem::s_Alive - before, 5);

        // Closing frees itCc, itCd and itCe, so the count drops from 5 to 2. The raw pointers a
        // and b stay valid only as long as kept holds b.
        root->EnableAutoDelete();
        EXPECT_FALSE(root->IsAutoDeleteDisabled());
        EXPECT_EQ(CountedItem::s_Alive - before, 2) << "the caller's reference keeps b and its parent a";
        EXPECT_EQ(b->GetParent(), a);
        kept.reset();
        // The root is still referenced at this point, so the last two items go by themselves and
        // do not wait for it.
        EXPECT_EQ(CountedItem::s_Alive - before, 0);
    }
    EXPECT_EQ(CountedItem::s_Alive, before);
}

TEST_F(ItemTreeTest, HoldIsTakenOnceAndReleasedBelowARoot) {
    SharedPtr<TreeItem> loose = TreeItem::CreateCacheRoot();
    EXPECT_TRUE(loose->IsPassor());
    TreeItem* child = loose->CreateItem(TokenID("itLooseChild"));
    EXPECT_FALSE(child->IsAutoDeleteDisabled());
    unsigned count = loose->GetRefCount();
    // The hold is one extra reference. The second call finds it already taken, so the count rises
    // by 1 and not by 2, and the child is held along with its root.
    loose->DisableAutoDelete();
    loose->DisableAutoDelete();
    EXPECT_EQ(loose->GetRefCount(), count + 1);
    EXPECT_TRUE(child->IsAutoDeleteDisabled());

    int before = CountedItem::s_Alive;
    TreeItem* a = m_Root->CreateItem(TokenID("itHoldA"), CountedItem::GetStaticClass());
    a->CreateItem(TokenID("itHoldB"), CountedItem::GetStaticClass());
    EXPECT_EQ(CountedItem::s_Alive - before, 2);
    // Releasing the hold on an item inside the tree removes it together with its child, so a must
    // not be used after this line.
    a->EnableAutoDelete();
    EXPECT_EQ(CountedItem::s_Alive - before, 0);
    EXPECT_EQ(m_Root->GetSubTreeItemByID(TokenID("itHoldA")), nullptr);
    // The second release is the one that TearDown makes on the same root.
    m_Root->EnableAutoDelete(); // a second release of the hold does nothing
    // Gives back the reference taken above, which would otherwise keep the cache root alive after
    // loose is gone.
    loose->EnableAutoDelete();
}

TEST_F(ItemTreeTest, CacheItemMarksItsSubTreeAndHoldsIt) {
    SharedPtr<TreeItem> results = TreeItem::CreateCacheRoot();
    TreeItem* r = results->CreateItem(TokenID("itResult"));
    TreeItem* part = r->CreateItem(TokenID("itResultPart"));
    TreeItem* deep = part->CreateItem(TokenID("itResultDeep"));
    TreeItem* next = r->CreateItem(TokenID("itResultNext"));
    SharedPtr<TreeItem> sibling = results->CreateItem(TokenID("itResultSibling")); // goes with this hold
    // The walk has to go down through part to deep, come back up to reach next, and then stop,
    // since itResultSibling is beside r and not below it.
    r->SetIsCacheItem();
    EXPECT_TRUE(r->IsCacheItem() && part->IsCacheItem() && part->IsAutoDeleteDisabled());
    EXPECT_TRUE(deep->IsCacheItem() && deep->IsAutoDeleteDisabled() && next->IsCacheItem());
    // The walk stays below the item.
    EXPECT_FALSE(sibling->IsCacheItem() || sibling->IsAutoDeleteDisabled());
    // An item made after the marking takes the mark over from its parent.
    EXPECT_TRUE(r->CreateItem(TokenID("itLater"))->IsCacheItem());
    EXPECT_TRUE(part->IsPassor());
    // Gives back the hold that marking took; r is only a raw pointer and must not be used
    // afterwards.
    r->EnableAutoDelete();
}

TEST_F(ItemTreeTest, RenamingKeepsIndexAndFullNameRight) {
    for (int i = 0; i != 20; ++i)
        Make(("itRen" + std::to_string(i)).c_str());
    TreeItem* x = Make("itRenX");
    // The full name is read before the rename as well, so that a remembered copy of the old name
    // would show up afterwards.
    EXPECT_STREQ(x->GetFullName().GetStr(), "/itRenX");
    x->ChangeName(TokenID("itRenY"));
    EXPECT_STREQ(x->GetFullName().GetStr(), "/itRenY");
    EXPECT_EQ(m_Root->GetSubTreeItemByID(TokenID("itRenY")), x);
    EXPECT_EQ(m_Root->GetSubTreeItemByID(TokenID("itRenX")), nullptr);
    EXPECT_NE(TextOf([&] {
                  x->ChangeName(TokenID("itRen3"));
              }).find("TreeItem.ChangeName: 'itRen3' already exists in context "),
              std::string::npos);
    EXPECT_NE(TextOf([&] { x->ChangeName(TokenID("1itRen")); }).find("Illegal starting character '1'"),
              std::string::npos);
    Make(x, "itRenSub");
    // An item with children cannot be renamed; the text searched for is the condition that fails.
    EXPECT_NE(TextOf([&] { x->ChangeName(TokenID("itRenZ")); }).find("!_GetFirstSubItem()"), std::string::npos);
    // Three renames were refused, for a clash, an illegal first character and an existing child,
    // and none of them may have changed the name.
    EXPECT_EQ(x->GetID(), TokenID("itRenY"));
}

TEST_F(ItemTreeTest, SortByNameSortsWithoutRegardToCaseAndSortsLaterItemsIn) {
    TreeItem* p = Make("itSorted");
    for (const char* name : {"gamma", "Beta", "alpha"})
        Make(p, name);
    EXPECT_EQ(Names(p), (std::vector<std::string>{"gamma", "Beta", "alpha"}));
    p->SetSortByNameState(true);
    // Sorted by character code, Beta would come first because capitals precede small letters;
    // without regard to case it falls between alpha and gamma.
    EXPECT_EQ(Names(p), (std::vector<std::string>{"alpha", "Beta", "gamma"}));
    Make(p, "Delta");
    Make(p, "aardvark");
    // Adding items only marks the list as unsorted. This must be checked before Names walks the
    // children, because the order it then sees is already the sorted one.
    EXPECT_TRUE(p->GetTSF(TSF_SubItemsUnsorted));
    EXPECT_EQ(Names(p), (std::vector<std::string>{"aardvark", "alpha", "Beta", "Delta", "gamma"}));
    EXPECT_EQ(p->_GetLastSubItem()->GetID(), TokenID("gamma"));
    // A rename has to move the item too: from fourth place as Delta to last as zeta.
    p->GetSubTreeItemByID(TokenID("Delta"))->ChangeName(TokenID("zeta"));
    EXPECT_EQ(Names(p), (std::vector<std::string>{"aardvark", "alpha", "Beta", "gamma", "zeta"}));
}

TEST_F(ItemTreeTest, StatesPassDownTheSubTree) {
    TreeItem* top = Make("itStTop");
    TreeItem* mid = Make(top, "itStMid");
    TreeItem* low = Make(mid, "itStLow");
    top->SetIsHidden(true);
    EXPECT_TRUE(low->InHidden());
    EXPECT_TRUE(Make(low, "itStNew")->InHidden());
    // mid is now hidden both by itself and through top. Showing top again must leave its own state
    // alone, so low becomes visible only when mid is shown as well.
    mid->SetIsHidden(true);
    top->SetIsHidden(false);
    EXPECT_FALSE(top->InHidden());
    EXPECT_TRUE(mid->InHidden() && low->InHidden());
    mid->SetIsHidden(false);
    EXPECT_FALSE(low->InHidden());

    TreeItem* templ = Make("itStTempl");
    TreeItem* arg = Make(templ, "itStArg");
    // The state must reach arg, which already exists, as well as items that are made below it
    // later.
    templ->SetIsTemplate();
    EXPECT_TRUE(arg->InTemplate() && arg->IsPassor() && templ->IsPassor());
    TreeItem* later = Make(arg, "itStLater");
    EXPECT_TRUE(later->InTemplate() && later->IsPassor());

    top->SetKeepDataState(true);
    top->SetStoreDataState(true);
    EXPECT_TRUE(low->GetKeepDataState() && low->GetStoreDataState());
    TreeItem* added = Make(mid, "itStAdded");
    EXPECT_TRUE(added->GetKeepDataState() && added->GetStoreDataState());
    // The state was never set on itStAdded itself, so clearing it at the top has to reach down to
    // it again.
    top->SetKeepDataState(false);
    EXPECT_FALSE(added->GetKeepDataState());
    top->SetFreeDataState(true);
    EXPECT_TRUE(Make(low, "itStFree")->GetFreeDataState());
}

TEST_F(ItemTreeTest, FlagFieldsReplaceOnlyTheirOwnBits) {
    treeitem_flag_set flags;
    // Every bit of the composition field is set first, so the setter has to clear as well as set:
    // if it only added bits, 0x4000000 would still be on.
    flags.Set(TSF_ValueComposition | TSF_KeepData);
    flags.SetValueComposition(VC_Polygon);
    EXPECT_TRUE(flags.Get(0x2000000));
    EXPECT_FALSE(flags.Get(0x4000000));
    EXPECT_TRUE(flags.Get(TSF_KeepData));
    flags.SetDataCheckMode(DCM_None);
    // The mask covers three bits. DCM_None is stored as 0x1000000 and not as zero, and
    // DCM_CheckRange adds 0x800000 to that, giving 0x1800000.
    EXPECT_EQ(flags.GetBits(0x1C00000), 0x1000000u);
    flags.SetDataCheckMode(DCM_CheckRange);
    EXPECT_EQ(flags.GetBits(0x1C00000), 0x1800000u);
    EXPECT_EQ(flags.GetDataCheckMode(), DCM_CheckRange);
    // The setter for a word that no other thread reaches keeps the other bits just as well.
    for (ValueComposition vc : {VC_Single, VC_Polygon, VC_Sequence, VC_Unknown, VC_Single}) {
        // Each value replaces a different one, starting from the VC_Polygon set above, so bits
        // left over from the previous value would be noticed.
        flags.SetValueCompositionUnshared(vc);
        EXPECT_EQ(flags.GetValueComposition(), vc);
        EXPECT_TRUE(flags.Get(TSF_KeepData));
        EXPECT_EQ(flags.GetDataCheckMode(), DCM_CheckRange);
    }
}

TEST_F(ItemTreeTest, WalksGoDepthFirstAndVisibleItemsFollowTheReferredItem) {
    TreeItem* a = Make("itWa");
    TreeItem* b = Make(a, "itWb");
    Make(b, "itWc");
    Make(a, "itWd");
    TreeItem* e = Make("itWe");
    std::vector<std::string> walked;
    // Passing null starts the walk at m_Root itself; after that, each item is passed back in to
    // get the next.
    for (const TreeItem* item = m_Root->WalkConstSubTree(nullptr); item; item = m_Root->WalkConstSubTree(item))
        walked.emplace_back(item->GetName());
    EXPECT_EQ(walked, (std::vector<std::string>{"itRoot", "itWa", "itWb", "itWc", "itWd", "itWe"}));
    // The item passed in is itWd, the last one below a. The tree goes on with itWe, but that lies
    // outside a.
    EXPECT_EQ(a->WalkSubTree(b->GetNextItem()), nullptr) << "a walk stops at its root";

    TreeItem* own = Make(e, "itWown");
    e->SetReferredItem(a);
    // own is the last child of e, so the visible items go on with the children of a, to which e
    // refers.
    EXPECT_EQ(own->GetNextVisibleItem(), b);
    EXPECT_EQ(Make("itWempty")->GetFirstVisibleSubItem(), nullptr);
    TreeItem* f = Make("itWf");
    f->SetReferredItem(a);
    EXPECT_EQ(f->GetFirstVisibleSubItem(), b);

    std::vector<std::string> visited;
    auto visitor = MakeDerivedProcVisitor(
        [&](const Actor* actor) { visited.emplace_back(static_cast<const TreeItem*>(actor)->GetName()); });
    a->SetReferredItem(e); // a cycle through referred items: every item is still offered once
    EXPECT_TRUE(e->VisitConstVisibleSubTree(visitor));
    // Only the set of items matters here, not the order of the visit; an item offered twice would
    // still show up as a repeated name.
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, (std::vector<std::string>{"itWb", "itWc", "itWd", "itWown"}));
    int offered = 0;
    // The visitor accepts the first item and refuses the second, so the visit must stop after 2
    // offers and report false, though more items remain.
    auto refuser = MakeDerivedBoolVisitor([&](const Actor*) { return ++offered < 2; });
    EXPECT_FALSE(a->VisitConstVisibleSubTree(refuser));
    EXPECT_EQ(offered, 2);
    // Undoes the links, the cycle between a and e included, before TearDown closes the tree.
    a->SetReferredItem(nullptr);
    e->SetReferredItem(nullptr);
    f->SetReferredItem(nullptr);
}

TEST_F(ItemTreeTest, DisplayNameTakesLabelDefaultUnitOrGenericParentName) {
    // The reader is shared by all items, so the previous one is kept and put back at the end;
    // otherwise later tests would get these labels.
    TreeItem::PropertyReader previous = TreeItem::SetPropertyReader([](const TreeItem* item, TokenID prop) {
        if (prop == TokenID("Label") && item->GetID() == TokenID("itRegions"))
            return SharedStr("Regions");
        if (prop == TokenID("Label") && item->GetID() == TokenID("label"))
            return SharedStr("Own label");
        return SharedStr();
    });
    TreeItem* regions = Make("itRegions");
    // A child called code shows its parent's label in front of its name. The next has a label of
    // its own, which wins, and itOther has neither and shows its plain name.
    EXPECT_EQ(std::string(Make(regions, "code")->GetDisplayName().view()), "Regions code");
    EXPECT_EQ(std::string(Make(regions, "label")->GetDisplayName().view()), "Own label");
    EXPECT_EQ(std::string(Make(regions, "itOther")->GetDisplayName().view()), "itOther");
    TreeItem::SetPropertyReader(nullptr);
    // With no reader set there is no label to ask for, so the item's name is shown.
    EXPECT_EQ(std::string(regions->GetDisplayName().view()), "itRegions");
    TreeItem::SetPropertyReader(previous);
}

TEST_F(ItemTreeTest, ContextNamesDeclarationPlaceOperationAndItem) {
    TreeItem* a = Make("itCtxA");
    TreeItem* b = Make(a, "itCtxB");
    auto describe = [](const TreeItem* item, const char* operation) {
        TreeItemContextHandle context(item, operation);
        const char* text = context.GetDescription();
        // The description may be null, which std::string must not be built from.
        return std::string(text ? text : "");
    };
    // Neither b nor its parent has a location yet, so the place reads (0,0) without a file name.
    EXPECT_EQ(describe(b, "KEL_TreeItem_Invalidate"),
              "(0,0): while in KEL_TreeItem_Invalidate(/itCtxA/itCtxB: TreeItem)");
    a->SetLocation(new SourceLocation(SharedStr("model.kel"), 12, 5));
    // b has no location of its own and shows that of a, its parent; without an operation the text
    // goes straight on to the class name.
    EXPECT_EQ(describe(b, nullptr), "model.kel(12,5): while in TreeItem(/itCtxA/itCtxB: TreeItem)");
    EXPECT_EQ(std::string(b->GetSourceName().view()), "model.kel(12,5): /itCtxA/itCtxB: TreeItem");
    b->SetLocation(new SourceLocation(SharedStr("other.kel"), 3, 1));
    EXPECT_EQ(b->GetConfigFileLineNr(), 3u);
    unsigned level = GetContextLevel();
    {
        // A context without an item does not count: the level stays the same while it is alive,
        // and its description is empty.
        TreeItemContextHandle none(nullptr, "nothing");
        EXPECT_EQ(GetContextLevel(), level);
        EXPECT_EQ(describe(nullptr, "nothing"), "");
    }
    // The root's full name is empty, so its own name is shown instead.
    EXPECT_EQ(std::string(m_Root->GetSourceName().view()), "itRoot: TreeItem");
}

TEST_F(ItemTreeTest, MetaClassMakesItemsFromXmlElements) {
    // The result is dropped; the call is there so that the class exists before Find looks for it
    // by name.
    TreeItem::GetStaticClass();
    const MetaClass* meta = MetaClass::Find(TokenID("treeitem"));
    ASSERT_EQ(meta, TreeItemClass::GetStaticClass());
    XmlElement element;
    // The name may be a path: itXa is made on the way, and the item returned is itXb.
    element.GetAttrValueRef(TokenID("name")) = SharedStr("itXa/itXb");
    auto made = static_cast<TreeItem*>(meta->CreateFromXml(m_Root.get(), element));
    EXPECT_STREQ(made->GetFullName().GetStr(), "/itXa/itXb");
    element.GetAttrValueRef(TokenID("name")) = SharedStr("itXmlRoot");
    // Without a parent the element makes a root that holds itself, so the SharedPtr alone would
    // not free it and the hold has to be released at the end.
    SharedPtr<TreeItem> root = static_cast<TreeItem*>(meta->CreateFromXml(nullptr, element));
    EXPECT_EQ(root->GetID(), TokenID("itXmlRoot"));
    EXPECT_TRUE(root->IsAutoDeleteDisabled());
    root->EnableAutoDelete();
}

TEST_F(ItemTreeTest, ADeepChainIsClosedWithoutRecursion) {
    int before = CountedItem::s_Alive;
    SharedPtr<TreeItem> root = TreeItem::CreateConfigRoot(TokenID("itDeepRoot"));
    TreeItem* item = root.get();
    // The same name can be used on every level because it only has to be unique among siblings.
    // With 200000 levels, one nested call per level while closing could exhaust the stack.
    for (int i = 0; i != 200000; ++i)
        item = item->CreateItem(TokenID("itDeep"), CountedItem::GetStaticClass());
    EXPECT_EQ(CountedItem::s_Alive - before, 200000);
    root->EnableAutoDelete();
    EXPECT_EQ(CountedItem::s_Alive - before, 0);
}
