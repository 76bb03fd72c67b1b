/*
 * Checks how the text of a clicked link turns into something the client can carry out, and how
 * visited pages are kept. A link goes through LinkText, which gives its characters, RouteLink,
 * which picks a target from the address and a trust flag, and ParseViewAction, which splits an
 * action into kind, text, extra, path and number. FindMenuPath looks up the menu that a command
 * text names, and History holds page actions around a current position. The cases are plain tables
 * and small stand-alone structures, so no window is opened.
 */
#include "client/pages/ViewActionText.h"
#include "client/pages/History.h"
#include "viewer/scene/ViewAction.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace kel::test {
namespace {

// One action text and the parts expected from it. A part that the text lacks is an empty string,
// and a lacking number is -1.
struct LinkCase {
    const char* action;
    ViewActionKind kind;
    const char* text;
    const char* extra;
    const char* path;
    int number;
};

// The first colon parts the path from the rest, and # or ! parts the rest:
// "dp.vi.attr#12#extra:a/b" gives text vi.attr, number 12, extra "extra" and path a/b. The leading
// word is matched in either case (EDIT, edit), while the text keeps its own (VI.ATTR). A text
// without a known leading word, such as "Edit Definition", is a menu command as a whole.
TEST(ViewActionText, SplitsLinksByTheGrammar) {
    const LinkCase cases[] = {
        {"EDIT!Descr", ViewActionKind::EditProperty, "Descr", "", "", -1},
        {"edit!Descr:sub/item", ViewActionKind::EditProperty, "Descr", "", "sub/item", -1},
        {"dp.vi.attr#12#extra:a/b", ViewActionKind::DetailPage, "vi.attr", "extra", "a/b", 12},
        {"dp.vi.attr!12!extra:a/b", ViewActionKind::DetailPage, "vi.attr", "extra", "a/b", 12},
        {"dp.VI.ATTR!7:/m/x", ViewActionKind::DetailPage, "VI.ATTR", "", "/m/x", 7},
        {"dp.general", ViewActionKind::DetailPage, "general", "", "", -1},
        {"Insert.Containe&r", ViewActionKind::MenuCommand, "Insert.Containe&r", "", "", -1},
        {"Edit Definition", ViewActionKind::MenuCommand, "Edit Definition", "", "", -1},
        // Everything after the first colon is the text to execute, colons and all.
        {"execute:MakeFile('a:b')", ViewActionKind::Execute, "MakeFile('a:b')", "", "", -1},
        {"PopupTable:/tables/t", ViewActionKind::PopupTable, "", "", "/tables/t", -1},
    };
    for (const LinkCase& c : cases) {
        // The checks below don't name their case, so the trace adds the action text to a failure
        // message.
        SCOPED_TRACE(c.action);
        ViewActionText parsed = ParseViewAction(QString::fromUtf8(c.action), false);
        EXPECT_EQ(parsed.kind, c.kind);
        EXPECT_EQ(parsed.text.toStdString(), c.text);
        EXPECT_EQ(parsed.extra.toStdString(), c.extra);
        EXPECT_EQ(parsed.path.toStdString(), c.path);
        EXPECT_EQ(parsed.number, c.number);
    }
    // With true as second argument the text is an address and is kept whole; the grammar would
    // have cut it at the colon after https.
    ViewActionText address = ParseViewAction(QStringLiteral("https://example.org/a:b"), true);
    EXPECT_EQ(address.kind, ViewActionKind::Address);
    EXPECT_EQ(address.text, "https://example.org/a:b");
}

// The element that a view asks the value information of comes back as it was sent, also past 2^31, where a number
// that the client could not read was taken as element 0; no element is -1, which the explanation shows as such.
TEST(ViewActionText, ReadsBackTheElementOfAViewsValueInformation) {
    // The values lie on both sides of the signed 32-bit limit: 2147483647 is the last that fits,
    // 2147483648 the first that doesn't, and 0xFFFFFFFE the last before the value that means no
    // element.
    for (UInt32 element : {0u, 7u, 2147483647u, 2147483648u, 3000000000u, 0xFFFFFFFEu}) {
        const ViewActionText parsed = ParseViewAction(QString::fromStdString(ElementInfoAction(element)), false);
        EXPECT_EQ(parsed.kind, ViewActionKind::DetailPage) << element;
        EXPECT_EQ(parsed.text, "vi.attr") << element;
        // The cast compares modulo 2^32, so 0xFFFFFFFE matches whether the number is held as
        // 4294967294 or as -2.
        EXPECT_EQ(UInt32(parsed.number), element);
    }
    // No cast here: the result has to be -1 itself, the same number that an action without one
    // gives.
    EXPECT_EQ(ParseViewAction(QString::fromStdString(ElementInfoAction(0xFFFFFFFFu)), false).number, -1);
}

// The same execute:x is an action with the flag set and refused without it, whereas a web page
// goes outside either way. Schemes and the akel extension match in any case, but the path keeps
// its capitals. On the way %20 becomes a space and the query ?x=1 of an active page is dropped.
TEST(ViewActionText, RoutesOnlyTrustedPagesIntoTheClient) {
    struct RouteCase {
        const char* address;
        bool trusted;
        LinkTarget target;
        const char* text;
    };
    const RouteCase cases[] = {
        {"kel:dp.general:/a%20b", true, LinkTarget::ViewAction, "dp.general:/a b"},
        {"KEL:execute:x", true, LinkTarget::ViewAction, "execute:x"},
        // A page from elsewhere may not run actions, active pages or menu commands.
        {"kel:execute:x", false, LinkTarget::Refused, ""},
        {"/data/page.akel?x=1", true, LinkTarget::ActivePage, "/data/page.akel"},
        {"file:///data/Page.AKEL", true, LinkTarget::ActivePage, "/data/Page.AKEL"},
        {"/data/page.akel", false, LinkTarget::Refused, ""},
        // Only a local active page is processed; a remote one is the user's browser's business.
        {"https://example.org/Page.akel", true, LinkTarget::External, "https://example.org/Page.akel"},
        {"https://Example.org/A/B.html", false, LinkTarget::External, "https://Example.org/A/B.html"},
        {"/Data/MetaData/Item.htm", true, LinkTarget::LocalPage, "/Data/MetaData/Item.htm"},
        {"about:blank", true, LinkTarget::Refused, ""},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.address);
        LinkRoute route = RouteLink(QString::fromUtf8(c.address), c.trusted);
        EXPECT_EQ(route.target, c.target);
        EXPECT_EQ(route.text.toStdString(), c.text);
    }
}

// QUrl reads the first # as the start of a fragment and can write a space as %20, but in an action
// both are ordinary characters of the grammar. LinkText has to undo this, or ParseViewAction would
// get other parts than the page wrote.
TEST(ViewActionText, ReadsClickedLinksAsWritten) {
    for (const char* link : {"kel:dp.vi.attr#12#extra:a/b", "kel:Edit Definition", "kel:dp.general:/m/a b",
                             "https://example.org/A?q=1#top", "file:///tmp/A b.htm"}) {
        SCOPED_TRACE(link);
        EXPECT_EQ(LinkText(QUrl(QString::fromUtf8(link))).toStdString(), link);
    }
}

TEST(ViewActionText, FindsMenuPathsByCaption) {
    // The caption at an index belongs to the child at the same index, so both lists must be kept
    // in step.
    struct Menu {
        QStringList captions;
        std::vector<Menu> children;
    };
    Menu root{{"&Edit", "&Insert"},
              {Menu{{"Edit &Definition"}, {Menu{}}}, Menu{{"&Item", "Containe&r"}, {Menu{}, Menu{}}}}};
    auto captions = [](Menu* m) { return m->captions; };
    // An index past the last child gives nullptr, as for the leaves, which have no children.
    auto child = [](Menu* m, int i) { return i < int(m->children.size()) ? &m->children[std::size_t(i)] : nullptr; };
    Menu* container = &root.children[1].children[1];
    // The & marks count neither in the path nor in the captions, nor does case, so both spellings
    // reach the same menu. Menus are compared by address.
    EXPECT_EQ(FindMenuPath(&root, QStringLiteral("Insert.Containe&r"), captions, child), container);
    EXPECT_EQ(FindMenuPath(&root, QStringLiteral("insert.container"), captions, child), container);
    // Only the dot separates levels; the space belongs to the caption "Edit &Definition".
    EXPECT_EQ(FindMenuPath(&root, QStringLiteral("Edit.Edit Definition"), captions, child),
              &root.children[0].children[0]);
    // Insert is found but its child isn't, and the result is nullptr rather than the part found so
    // far.
    EXPECT_EQ(FindMenuPath(&root, QStringLiteral("insert.nothing"), captions, child), nullptr);
}

// Makes an action without an item that differs from the others only in its text; the history test
// tells actions apart by pointer.
ViewActionPtr PageAction(const char* page) {
    return std::make_shared<ViewAction>(nullptr, QString::fromUtf8(page), -1, -1, -1, true, false);
}

TEST(History, GoesBackAndForwardAndDropsWhatFollowsANewPage) {
    History history;
    EXPECT_FALSE(history.CanBack());
    EXPECT_FALSE(history.CanRefresh());
    ViewActionPtr first = PageAction("dp.general"), second = PageAction("dp.explore"), third = PageAction("dp.xml");
    for (const ViewActionPtr& action : {first, second, third})
        history.Add(action);
    EXPECT_TRUE(history.CanBack());
    EXPECT_FALSE(history.CanForward());
    // Marked as done beforehand, so that the reset by Back can be seen.
    second->SetDone(true);
    EXPECT_EQ(history.Back(), second);
    EXPECT_FALSE(second->Done()) << "a page gone back to is produced anew";
    EXPECT_TRUE(history.CanForward());
    EXPECT_EQ(history.Back(), first);
    EXPECT_FALSE(history.CanBack());
    // Back on the first page gives nullptr and leaves the position alone: the Forward that follows
    // gives the second page, not the first.
    EXPECT_EQ(history.Back(), nullptr);
    EXPECT_EQ(history.Forward(), second);
    ViewActionPtr fourth = PageAction("dp.config");
    // The current page is the second here, so adding the fourth removes the third and leaves
    // first, second and fourth: a count of 3.
    history.Add(fourth);
    EXPECT_EQ(history.Count(), 3);
    EXPECT_FALSE(history.CanForward()) << "the third page was dropped";
    EXPECT_EQ(history.Back(), second);
    history.Clear();
    EXPECT_FALSE(history.CanBack());
    EXPECT_FALSE(history.CanForward());
    EXPECT_FALSE(history.CanRefresh());
    EXPECT_EQ(history.GoCurrent(), nullptr);
}

} // namespace
} // namespace kel::test
