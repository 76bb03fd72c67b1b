/*
 * Pins down how items are found by path and how a path is split into a prefix and a last segment.
 * The lookup tests share a small tree that SetUp builds below m_Root, and compare the pointers
 * that lookups return with those kept in the fixture. Refused paths are checked through the error
 * text that TextOf hands back. The path-split tests need no tree and work on tokens alone.
 */
#include "ItemTestSupport.h"
#include "support/ErrorText.h"
#include "tree/items/PathSplit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel;
using kel::test::CountedItem;
using kel::test::ItemTreeTest;
using kel::test::TextOf;

namespace {

class ItemLookupTest : public ItemTreeTest {
protected:
    // The base SetUp must run first, since Make hangs items under the m_Root it creates. The
    // result is /itLa/itLb/itLc beside /itLs/itLt, so c and t share no ancestor but the root.
    void SetUp() override {
        ItemTreeTest::SetUp();
        a = Make("itLa");
        b = Make(a, "itLb");
        c = Make(b, "itLc");
        s = Make("itLs");
        t = Make(s, "itLt");
    }
    TreeItem *a, *b, *c, *s, *t;
};

std::string ScriptName(const TreeItem* item, const TreeItem* context) {
    return item->GetScriptName(context).GetStr();
}

} // namespace

TEST_F(ItemLookupTest, FindItemSearchesTheFirstSegmentOnly) {
    EXPECT_EQ(c->FindItem(TokenID()), c);
    EXPECT_EQ(c->FindItem(TokenID(".")), c);
    // Each dot after the first climbs one parent: from c, two dots give b and three give a.
    EXPECT_EQ(c->FindItem(TokenID("..")), b);
    EXPECT_EQ(c->FindItem(TokenID("...")), a);
    EXPECT_EQ(c->FindItem(TokenID(".../itLb")), b);
    // Climbing above the root raises an error, while a name that is not found merely gives null.
    EXPECT_NE(
        TextOf([&] { m_Root->FindItem(TokenID("..")); }).find("FollowDots: relative pathname ascended above root"),
        std::string::npos);
    EXPECT_EQ(c->FindItem(TokenID("/itLs/itLt")), t);
    EXPECT_EQ(c->FindItem(TokenID("/itLs/itLnone")), nullptr);
    EXPECT_EQ(c->FindItem(TokenID("itLs")), s) << "found by climbing";
    EXPECT_EQ(m_Root->FindItem(TokenID("ITLA/itlb/ITLC")), c) << "names compare without regard to case";
    // Climbing settles itLs; itLb must then be a direct child of it, and the itLb under itLa does
    // not count.
    EXPECT_EQ(c->FindItem(TokenID("itLs/itLb")), nullptr) << "later segments are not searched";
    EXPECT_EQ(c->FindItem(TokenID("itLa/../itLs")), nullptr) << "a later .. is a name";
}

TEST_F(ItemLookupTest, StrictLookupsStayInsideAndOnlyTheConstOneLooksAtReferredItems) {
    EXPECT_EQ(a->GetItem(TokenID("itLb/itLc")), c);
    EXPECT_EQ(a->GetItem(TokenID("itLx/itLc")), nullptr);
    EXPECT_EQ(a->GetItem(TokenID("itLs")), nullptr);
    // These paths are refused with an error because of their form, whereas the missing names above
    // just return null.
    for (const char* path : {"/itLa", ".", "../itLs"}) {
        EXPECT_NE(TextOf([&] {
                      a->GetItem(TokenID(path));
                  }).find("GetItem is not allowed to look outside the accessible search context"),
                  std::string::npos)
            << path;
        EXPECT_NE(TextOf([&] {
                      a->GetConstItem(TokenID(path));
                  }).find("GetConstItem is not allowed to look outside the accessible search context"),
                  std::string::npos)
            << path;
    }
    // r has no children of its own, so itLt can only come from s, the item it refers to.
    TreeItem* r = Make("itLr");
    r->SetReferredItem(s);
    EXPECT_EQ(r->GetConstItem(TokenID("itLt")), t);
    EXPECT_EQ(r->GetItem(TokenID("itLt")), nullptr);
    EXPECT_EQ(r->FindItem(TokenID("itLt")), t);
    r->SetReferredItem(nullptr);
}

TEST_F(ItemLookupTest, CreateItemFromPathMakesTheMissingItems) {
    int before = CountedItem::s_Alive;
    TreeItem* z = s->CreateItemFromPath("itPx/itPy/itPz", CountedItem::GetStaticClass());
    EXPECT_STREQ(z->GetFullName().GetStr(), "/itLs/itPx/itPy/itPz");
    EXPECT_EQ(CountedItem::s_Alive - before, 1) << "only the last one is of the class asked for";
    EXPECT_EQ(s->CreateItemFromPath("itPx/itPy/itPz", CountedItem::GetStaticClass()), z);
    EXPECT_EQ(CountedItem::s_Alive - before, 1);
    // itPx was made on the way to itPz and is not a CountedItem, so asking for that class now
    // fails instead of replacing it.
    EXPECT_NE(TextOf([&] {
                  s->CreateItemFromPath("itPx", CountedItem::GetStaticClass());
              }).find("failed since it is already created as"),
              std::string::npos);
    for (const char* path : {"/itPx", "./itPq", "itPx/../itPq", "itPx//itPq"})
        EXPECT_NE(TextOf([&] {
                      s->CreateItemFromPath(path, nullptr);
                  }).find("Cannot create new items outside creation context"),
                  std::string::npos)
            << path;
    SharedPtr<TreeItem> sub = TreeItem::CreateItemFromPath(nullptr, "itPnew/itPsub", nullptr);
    ASSERT_NE(sub->GetParent(), nullptr);
    EXPECT_EQ(sub->GetParent()->GetParent(), nullptr) << "the first segment becomes a new root";
    EXPECT_EQ(sub->GetParent()->GetID(), TokenID("itPnew"));
}

// Names are worked out as seen from the parent of the context item: ctx lies in a, so a itself is
// written as a dot, and the last check looks up from a.
TEST_F(ItemLookupTest, ScriptNameIsTheShortestTailThatFindsTheItem) {
    TreeItem* ctx = Make(a, "itLctx");
    EXPECT_EQ(ScriptName(b, ctx), "itLb");
    EXPECT_EQ(ScriptName(a, ctx), ".");
    EXPECT_EQ(ScriptName(t, ctx), "itLs/itLt");
    EXPECT_EQ(ScriptName(c, ctx), "itLb/itLc") << "c is not found by its own name from a";
    Make(a, "itLt"); // shadows s/t from a
    EXPECT_EQ(ScriptName(t, ctx), "itLs/itLt");
    // A search for itLs/itLt from a now settles on this new itLs, which has no itLt, so only the
    // absolute path still leads to t.
    Make(a, "itLs"); // shadows s itself
    EXPECT_EQ(ScriptName(t, ctx), "/itLs/itLt");
    EXPECT_EQ(a->FindItem(ctx->GetScriptName(ctx)), ctx);
}

TEST_F(ItemTreeTest, RulesNamesAreSoughtFromTheNearestContainerOutwards) {
    TreeItem* xTop = Make("itSX");
    TreeItem* outer = Make("itSOuter");
    TreeItem* xOuter = Make(outer, "itSX");
    TreeItem* yOuter = Make(outer, "itSY");
    TreeItem* inner = Make(outer, "itSInner");
    TreeItem* xInner = Make(inner, "itSX");
    struct Case {
        const char* path;
        const TreeItem* found;
    };
    // Seen from inner, its own itSX hides the two further out, while itSY is missing there and
    // comes from outer. The path itSInner/itSY gives null: inner is found by climbing, but the
    // itSY beside it is not its child.
    const Case cases[] = {
        {"itSX", xInner}, {"itSY", yOuter},          {"../itSX", xOuter},        {".../itSX", xTop},
        {"/itSX", xTop},  {"ITSOUTER/itsx", xOuter}, {"itSInner/itSY", nullptr}, {"itSOuter/itSInner", inner},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inner->FindItem(TokenID(c.path)), c.found) << c.path;
    EXPECT_EQ(m_Root->FindItem(TokenID("itSOuter/itSInner/itSY")), nullptr);
}

TEST(PathSplitTest, SplitsAtTheLastSlashTheFirstTimeAndLater) {
    struct Case {
        const char* path;
        const char* prefix; // null: undefined
        const char* last;
        bool dot;
    };
    // In psA//psC the split falls at the second slash, so the prefix keeps the first one. The dot
    // flag looks at the last segment only: psA.x/psD leaves it false.
    const Case cases[] = {
        {"psName", nullptr, "psName", false},
        {".psDots", nullptr, ".psDots", true},
        {"psA/psB", "psA", "psB", false},
        {"/psRooted", "", "psRooted", false},
        {"psA/psB/..psUp", "psA/psB", "..psUp", true},
        {"psA//psC", "psA/", "psC", false},
        {"psA.x/psD", "psA.x", "psD", false},
    };
    for (const Case& c : cases)
        for (int round = 0; round != 2; ++round) {
            SCOPED_TRACE(std::string(c.path) + (round ? " (known)" : " (new)"));
            const PathSplit split = GetPathSplit(TokenID(c.path));
            if (c.prefix)
                EXPECT_EQ(split.prefix, TokenID(c.prefix));
            else
                EXPECT_FALSE(split.prefix.IsDefined());
            EXPECT_EQ(split.last, TokenID(c.last));
            EXPECT_EQ(split.lastBeginsWithDot, c.dot);
        }
}

TEST(PathSplitTest, KnownSplitsStayWhenTheTableGrows) {
    const TokenID early("psGrowA/psEarly");
    EXPECT_EQ(GetPathSplit(early).last, TokenID("psEarly"));
    // Tokens made after the first split lie past the end of the table: their splits make it grow.
    std::vector<TokenID> later;
    // All these tokens exist before the newest is split, so the others still have no split when
    // the table grows; the check of later.front() shows that one is worked out correctly
    // afterwards.
    for (int i = 0; i != 20000; ++i)
        later.emplace_back(("psGrowB/psLater" + std::to_string(i)).c_str());
    const PathSplit last = GetPathSplit(later.back());
    EXPECT_EQ(last.prefix, TokenID("psGrowB"));
    EXPECT_EQ(last.last, TokenID("psLater19999"));
    // This token holds no slash, so psRecorded cannot be derived from its text and has to come
    // from the recorded split.
    RecordPathSplit(TokenID("psGrowC:psRecorded"), TokenID("psGrowC"), TokenID("psRecorded"));
    EXPECT_EQ(GetPathSplit(TokenID("psGrowC:psRecorded")).last, TokenID("psRecorded"));
    const PathSplit again = GetPathSplit(early);
    EXPECT_EQ(again.prefix, TokenID("psGrowA"));
    EXPECT_EQ(again.last, TokenID("psEarly"));
    EXPECT_EQ(GetPathSplit(later.front()).last, TokenID("psLater0"));
}
