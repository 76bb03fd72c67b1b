// Desktops kept as items: their containers, the panel and window texts, new desktops and their names, and the
// store-and-reopen cycle of panels, tree state and view items, all without a window.
#include "client/desktops/DesktopManager.h"
#include "client/desktops/ItemText.h"
#include "client/desktops/OpenDesktop.h"

#include "../views/ClientViewTest.h"

#include <QTimer>

#include <deque>
#include <map>
#include <memory>

namespace kel::test {
namespace {

/// The main window's panels and tree, and the view windows, as plain records.
struct FakeHost : DesktopHost, DesktopViews {
    // The three panels start shown with three different sizes, so a value that lands on the wrong
    // panel can be told from the right one. Panel reads with at(), which throws for a panel that
    // has no entry here.
    std::map<DesktopPanel, PanelData> panels{{DesktopPanel::Tree, {true, 200}},
                                             {DesktopPanel::DetailPages, {true, 300}},
                                             {DesktopPanel::EventLog, {true, 100}}};
    std::string expanded = "Root;;", focus = "Root;";
    // What RestoreTreeState receives is kept apart from expanded and focus, so a test can tell
    // text that came back through a stored desktop from text the host merely still holds.
    std::string restoredExpanded, restoredFocus;
    // The pointers are not owned. StoreAllViews walks this list, CloseAllViews empties it and
    // OpenStoredView adds to it; tests also fill it by hand to stand for open windows.
    std::vector<KEL_TreeItem*> open; // the view items of the open windows
    std::vector<std::string> log;    // what happened, in order
    // Must point to a live manager before a store with open views, as StoreAllViews calls through
    // it for each of them; with an empty list it is not used.
    DesktopManager* manager = nullptr;

    PanelData Panel(DesktopPanel p) const override { return panels.at(p); }
    // The shown flag is overwritten on each call, but an absent size leaves the old one. A call
    // with true and no size on {false, 77} gives {true, 77}.
    void ApplyPanel(DesktopPanel p, bool shown, std::optional<int> size) override {
        panels[p].shown = shown;
        if (size)
            panels[p].size = *size;
    }
    std::string TreeExpandedState() const override { return expanded; }
    std::string TreeFocusPath() const override { return focus; }
    void RestoreTreeState(const std::string& e, const std::string& f) override {
        restoredExpanded = e;
        restoredFocus = f;
    }
    void OfferDisclaimer() override { log.push_back("disclaimer"); }
    void CloseAllViews() override {
        // The count is taken before the list is cleared, so two open windows log "close 2".
        log.push_back("close " + std::to_string(open.size()));
        open.clear();
    }
    void StoreAllViews() override {
        log.push_back("store");
        // Each view gets the same placement, which is why the tests expect the text
        // "2,10,20,300,200" on any view that was open during a store.
        for (KEL_TreeItem* v : open)
            manager->StoreWindowPos(v, {2, 10, 20, 300, 200});
    }
    bool OpenStoredView(KEL_TreeItem* viewItem, const ViewKind& kind) override {
        // Logging the style as well as the name shows that the kind was read back from the item:
        // "TfraKelControl.1" on View_1 gives "open View_1 1".
        log.push_back("open " + item::Name(viewItem) + " " + std::to_string(kind.style));
        open.push_back(viewItem);
        return true;
    }
};

/// Answers the desktop questions from a script of replies and records the titles it was asked with.
struct ScriptedDialogs : DesktopDialogs {
    // Replies are used up from the front, one per question; an empty queue answers null, which
    // stands for cancelling.
    std::deque<KEL_TreeItem*> choices;
    std::deque<std::string> names; // "" + cancel: no entry left
    std::vector<std::string> titles, errors;
    KEL_TreeItem* ChooseItem(const KEL_TreeItem*, const std::string& title) override {
        titles.push_back(title);
        if (choices.empty())
            return nullptr;
        KEL_TreeItem* c = choices.front();
        choices.pop_front();
        return c;
    }
    bool AskName(const std::string& title, std::string& name) override {
        // The title is recorded before the reply is looked up, so a cancelled question counts in
        // titles too. On cancel the caller's name is left untouched.
        titles.push_back(title);
        if (names.empty())
            return false;
        name = names.front();
        names.pop_front();
        return true;
    }
    void ShowError(const std::string& text) override { errors.push_back(text); }
};

class DesktopManagerTest : public ClientViewTest {
protected:
    void SetUp() override {
        ClientViewTest::SetUp();
        Load("container dskModel { unit<UInt32> dskRegion: nrofrows = 3; }");
        m_Host.manager = &m_Manager;
        // One FakeHost serves as both the host and the views, so its log holds the calls of both
        // roles in a single order. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(m_Manager.Initialize(m_Root, &m_Host, &m_Host, &m_Dialogs)) << m_Manager.LastError();
    }
    void TearDown() override {
        m_Owned.reset(); // the manager goes before its configuration, as the program closes them
        ClientViewTest::TearDown();
    }
    static std::string Prop(const KEL_TreeItem* i, const char* name) { return item::Property(i, name); }

    FakeHost m_Host;
    ScriptedDialogs m_Dialogs;
    // Held by pointer so that TearDown can end the manager before the base class closes the
    // configuration; an ordinary member would live until the fixture itself is destroyed.
    std::unique_ptr<DesktopManager> m_Owned = std::make_unique<DesktopManager>();
    // Bound to *m_Owned, so it has to be declared after it, and it must not be used once TearDown
    // has reset the pointer.
    DesktopManager& m_Manager = *m_Owned;
};

TEST(DesktopTexts, PanelsWindowsAndViewKindsReadBackOrAreIgnored) {
    EXPECT_EQ(FormatPanelData({false, 150}), "N;150");
    struct PanelCase {
        const char* text;
        bool valid, shown;
        int size;
    };
    // A letter other than Y, such as x, still parses and reads as hidden. The size is required and
    // must be one whole number: a missing part, a fraction or a third part makes the whole text
    // invalid rather than half read.
    for (auto c : {PanelCase{"N;150", true, false, 150},
                   {"Y;20", true, true, 20},
                   {"x;7", true, false, 7},
                   {"N", false, false, 0},
                   {"N;", false, false, 0},
                   {"N;1.5", false, false, 0},
                   {"N;1;2", false, false, 0},
                   {"", false, false, 0}}) {
        std::optional<PanelData> p = ParsePanelData(c.text);
        ASSERT_EQ(p.has_value(), c.valid) << c.text;
        if (p) {
            EXPECT_EQ(p->shown, c.shown) << c.text;
            EXPECT_EQ(p->size, c.size) << c.text;
        }
    }
    EXPECT_EQ(FormatWindowPlacement({2, 10, 20, 300, 200}), "2,10,20,300,200");
    std::optional<WindowPlacement> w = ParseWindowPlacement("2,10,20,300,200");
    ASSERT_TRUE(w);
    // 10 + 20 + 300 + 200 = 530; the leading 2 is not part of the sum.
    EXPECT_EQ(w->left + w->top + w->width + w->height, 530);
    // Exactly five whole numbers are accepted: four, six, or a letter among them give no placement
    // at all.
    EXPECT_FALSE(ParseWindowPlacement("2,10,20,300"));
    EXPECT_FALSE(ParseWindowPlacement("2,10,20,300,200,1"));
    EXPECT_FALSE(ParseWindowPlacement("2,10,x,300,200"));

    EXPECT_EQ(FormatViewKind({"TfraKelControl", 0}), "TfraKelControl.0");
    EXPECT_EQ(ParseViewKind("TfraKelControl.1").style, 1);
    EXPECT_EQ(ParseViewKind("TfraKelControl.1").frameClass, "TfraKelControl");
    // Without a dot and number the style is c_NoViewStyle, which keeps such a text distinct from
    // one that names style 0.
    EXPECT_EQ(ParseViewKind("TfraKelControl").style, ViewKind::c_NoViewStyle);
    EXPECT_EQ(ParseViewKind("TfraHistogramControl.8").frameClass, "TfraHistogramControl");
    EXPECT_EQ(Trimmed("  a b "), "a b");
    EXPECT_EQ(Trimmed("   "), "");
}

TEST_F(DesktopManagerTest, InitializeMakesTheContainersOnceAndRefusesMissingParts) {
    KEL_TreeItem* root = m_Manager.DesktopRoot();
    ASSERT_TRUE(root);
    EXPECT_TRUE(KEL_TreeItem_IsHidden(root));
    EXPECT_EQ(Prop(root, "ConfigStore"), "DesktopRoot.kel");
    EXPECT_EQ(Prop(m_Manager.Templates(), "ConfigStore"), "DesktopTemplates.kel");
    EXPECT_EQ(Prop(item::FindSubItem(m_Manager.Templates(), "EmptyTemplate"), "Descr"), "<EMPTY DESKTOP>");
    EXPECT_EQ(Prop(m_Manager.Desktops(), "ConfigStore"), "Desktops.kel");
    KEL_TreeItem* byDefault = item::FindSubItem(m_Manager.Desktops(), "DefaultDesktop");
    EXPECT_EQ(Prop(byDefault, "Descr"), "<Default Desktop>");
    EXPECT_EQ(Prop(byDefault, "ConfigStore"), "DefaultDesktop.kel");
    // Initialize makes the containers but opens no desktop, so the caption is a placeholder until
    // one is activated.
    EXPECT_EQ(m_Manager.ActiveDesktopCaption(), "<NO ACTIVE DESKTOP>");

    {
        DesktopManager again;
        ASSERT_TRUE(again.Initialize(m_Root, &m_Host, &m_Host, &m_Dialogs));
        EXPECT_EQ(again.DesktopRoot(), root) << "a second manager finds the loaded containers";
    }

    DesktopManager noForm, noRoot;
    // Each of these two calls leaves out a single argument, so the message can be tied to that
    // argument.
    EXPECT_FALSE(noForm.Initialize(m_Root, nullptr, &m_Host, &m_Dialogs));
    EXPECT_EQ(noForm.LastError(), "No valid MDI form specified.");
    EXPECT_FALSE(noRoot.Initialize(nullptr, &m_Host, &m_Host, &m_Dialogs));
    EXPECT_EQ(noRoot.LastError(), "No valid root node specified.");

    // Temporary items are numbered from 0 and can be made without an active desktop, whereas
    // ViewDataContainer answers null in that state.
    EXPECT_EQ(item::Name(m_Manager.NewTempItem()), "Temp_0");
    EXPECT_EQ(item::Name(m_Manager.NewTempItem()), "Temp_1");
    EXPECT_EQ(m_Manager.ViewDataContainer(), nullptr) << "no active desktop";
}

TEST_F(DesktopManagerTest, StartupDesktopIsFoundByNameThenByDesktopsThenTheDefault) {
    KEL_TreeItem* a = KEL_CreateTreeItem(m_Manager.Desktops(), "Desktop_0");
    KEL_TreeItem* b = KEL_CreateTreeItem(m_Manager.Desktops(), "Desktop_1");
    // A name that only an ancestor holds is no desktop.
    KEL_CreateTreeItem(m_Root, "Outside");
    // No start-up name has been stored yet at this point, so a name that matches no desktop ends
    // at the default one.
    EXPECT_EQ(item::Name(m_Manager.OpenStartupDesktop("Outside")), "DefaultDesktop");
    // The lookup ignores case, while ActiveDesktopName gives the item's own spelling.
    EXPECT_EQ(m_Manager.OpenStartupDesktop("desktop_0"), a);
    EXPECT_EQ(m_Manager.ActiveDesktopName(), "Desktop_0");

    m_Dialogs.choices = {b};
    m_Manager.SetStartupDesktop();
    EXPECT_EQ(m_Dialogs.titles.back(), "Set Startup Desktop");
    // The choice is kept as the item's name on the Desktops container. The empty argument in the
    // next call falls through to this stored name, and so opens Desktop_1 instead of the default.
    EXPECT_EQ(Prop(m_Manager.Desktops(), "DialogData"), "Desktop_1");
    EXPECT_EQ(m_Manager.OpenStartupDesktop(""), b);
    EXPECT_EQ(m_Manager.ActiveDesktop(), b);
}

TEST_F(DesktopManagerTest, NewDesktopRefusesTakenAndEmptyNamesAndTakesTheNextNumber) {
    KEL_TreeItem* templ = item::FindSubItem(m_Manager.Templates(), "EmptyTemplate");
    KEL_TreeItem* first = KEL_CreateTreeItem(m_Manager.Desktops(), "Desktop_0");
    // A new name is compared with this description, not with the item name Desktop_0.
    item::SetProperty(first, "Descr", "Work");
    int changes = 0;
    m_Manager.SetActiveDesktopChanged([&] { ++changes; });

    m_Dialogs.choices = {templ};
    // The names are trimmed before they are judged. "   " becomes empty and is asked again; "
    // wORK " becomes "wORK", which equals "Work" apart from case and is refused as taken; " Second
    // " is accepted as "Second". With the template question that makes four titles.
    m_Dialogs.names = {"   ", "  wORK ", " Second "};
    m_Manager.NewDesktop();
    ASSERT_EQ(m_Dialogs.titles.size(), 4u);
    EXPECT_EQ(m_Dialogs.titles[0], "New Desktop: Select Template");
    EXPECT_EQ(m_Dialogs.titles[1], "New Desktop: name ");
    EXPECT_EQ(m_Dialogs.titles[2], "New Desktop: name ") << "an empty name gives no reason";
    EXPECT_EQ(m_Dialogs.titles[3], "New Desktop: name (already exists)");
    KEL_TreeItem* made = m_Manager.ActiveDesktop();
    ASSERT_TRUE(made);
    // Desktop_0 is taken, so the next number is 1. The file name follows the item name, and the
    // typed name goes into the description only.
    EXPECT_EQ(item::Name(made), "Desktop_1");
    EXPECT_EQ(Prop(made, "ConfigStore"), "Desktop_1.kel");
    EXPECT_EQ(Prop(made, "Descr"), "Second");
    EXPECT_EQ(m_Manager.ActiveDesktopCaption(), "Second");
    // The two refused names cause no notification; only the activation of the finished desktop
    // does.
    EXPECT_EQ(changes, 1);

    // Cancelling the template or the name changes nothing.
    m_Dialogs.titles.clear();
    // The earlier run used up the choices, so this call is cancelled at the template after one
    // title. The next call gets a template but no name and asks two, which makes three in all.
    m_Manager.NewDesktop();
    m_Dialogs.choices = {templ};
    m_Manager.NewDesktop();
    EXPECT_EQ(m_Dialogs.titles.size(), 3u);
    EXPECT_EQ(m_Manager.ActiveDesktop(), made);
    EXPECT_FALSE(item::FindSubItem(m_Manager.Desktops(), "Desktop_2"));
}

TEST_F(DesktopManagerTest, StoredPanelsTreeAndViewsComeBackWhenTheDesktopReopens) {
    KEL_TreeItem* desktop = m_Manager.OpenStartupDesktop("");
    ASSERT_TRUE(desktop);
    KEL_TreeItem* map = m_Manager.CreateViewItem(nullptr, DesktopManager::c_ViewWindowClass, 0, "TfraKelControl");
    KEL_TreeItem* table = m_Manager.CreateViewItem(nullptr, DesktopManager::c_ViewWindowClass, 1, "TfraKelControl");
    KEL_TreeItem* histogram =
        m_Manager.CreateViewItem(nullptr, DesktopManager::c_ViewWindowClass, 8, "TfraHistogramControl");
    KEL_TreeItem* closed = m_Manager.CreateViewItem(nullptr, DesktopManager::c_ViewWindowClass, 0, "TfraKelControl");
    // Neither this item nor the histogram is in m_Host.open, so StoreAllViews writes no WindowPos
    // for them, and neither is among the views reopened below. This one also has no style number
    // in its DialogData.
    KEL_TreeItem* pointless = KEL_CreateTreeItem(desktop, "View_9");
    item::SetProperty(pointless, "DialogType", DesktopManager::c_ViewWindowClass);
    item::SetProperty(pointless, "DialogData", "TfraKelControl");
    EXPECT_EQ(item::Name(map), "View_0");
    EXPECT_EQ(item::Name(table), "View_1");
    EXPECT_EQ(Prop(map, "DialogType"), "TfrmPrimaryDataViewer");
    EXPECT_EQ(Prop(table, "DialogData"), "TfraKelControl.1");
    m_Host.open = {map, table};
    m_Manager.RemoveViewItem(closed);
    // Nothing refers to it: the library may already have deleted it; else it is hidden.
    const KEL_TreeItem* left = item::FindSubItem(desktop, "View_3");
    EXPECT_TRUE(!left || KEL_TreeItem_IsHidden(left));
    (void)histogram;

    // The values differ from the host's starting ones, so the texts checked below must come from
    // this state. A hidden panel keeps its size in the text: {false, 150} is stored as "N;150".
    m_Host.panels[DesktopPanel::EventLog] = {false, 150};
    m_Host.panels[DesktopPanel::Tree] = {true, 222};
    m_Host.expanded = "dskModel;DesktopRoot;;;";
    m_Host.focus = "dskModel;dskRegion;";
    // Opening the default desktop again stores it first, then reopens what it stored.
    m_Host.log.clear();
    m_Manager.ActivateDesktop(desktop);
    EXPECT_EQ(Prop(KEL_TreeItem_GetItem(desktop, "showlogdata", nullptr), "DialogData"), "N;150");
    EXPECT_EQ(Prop(KEL_TreeItem_GetItem(desktop, "showtreedata", nullptr), "DialogData"), "Y;222");
    EXPECT_EQ(Prop(KEL_TreeItem_GetItem(map, "WindowPos", nullptr), "DialogData"), "2,10,20,300,200");
    // Storing has to come before closing, because CloseAllViews empties the list that
    // StoreAllViews walks; the other way round no position would be written. The views are opened
    // last, each from its own item.
    std::vector<std::string> expected = {"store", "close 2", "disclaimer", "open View_0 0", "open View_1 1"};
    EXPECT_EQ(m_Host.log, expected);
    EXPECT_EQ(m_Host.restoredExpanded, "dskModel;DesktopRoot;;;");
    EXPECT_EQ(m_Host.restoredFocus, "dskModel;dskRegion;");
    std::optional<WindowPlacement> pos = m_Manager.StoredWindowPos(map);
    ASSERT_TRUE(pos.has_value());
    EXPECT_EQ(pos.value_or(WindowPlacement{}).width, 300);

    // A malformed log entry leaves the log shown and its height alone.
    KEL_TreeItem* other = KEL_CreateTreeItem(m_Manager.Desktops(), "Desktop_0");
    // "N" has no size, so ParsePanelData gives nothing for it. The host is then set to hidden with
    // 77, and activation has to turn the log on while passing no size, which leaves the 77.
    item::SetProperty(KEL_CreateTreeItem(other, "showlogdata"), "DialogData", "N");
    m_Host.panels[DesktopPanel::EventLog] = {false, 77};
    m_Manager.ActivateDesktop(other);
    EXPECT_TRUE(m_Host.panels[DesktopPanel::EventLog].shown);
    EXPECT_EQ(m_Host.panels[DesktopPanel::EventLog].size, 77);
}

/// A manager whose copies of templates fail, as a copy does when the library cannot make it.
class FailingCopies : public DesktopManager {
protected:
    // NewDesktop reaches this override through the virtual call, so the failure happens after both
    // questions have been answered.
    KEL_TreeItem* CopyTemplate(const KEL_TreeItem*, const std::string&) override { return nullptr; }
};

TEST_F(DesktopManagerTest, AFailedCopyReportsAndKeepsTheCurrentDesktop) {
    FailingCopies manager;
    // StoreAllViews writes through this pointer, so it has to follow the manager under test. The
    // fixture's own manager stays alive beside it, on the same containers.
    m_Host.manager = &manager;
    ASSERT_TRUE(manager.Initialize(m_Root, &m_Host, &m_Host, &m_Dialogs));
    KEL_TreeItem* desktop = manager.OpenStartupDesktop("");
    KEL_TreeItem* view = manager.CreateViewItem(nullptr, DesktopManager::c_ViewWindowClass, 0, "TfraKelControl");
    m_Host.open = {view};
    m_Host.log.clear();
    // Both questions get a reply, so the error can only come from the copy and not from a
    // cancelled dialog.
    m_Dialogs.choices = {item::FindSubItem(manager.Templates(), "EmptyTemplate")};
    m_Dialogs.names = {"Lost"};
    manager.NewDesktop();
    EXPECT_EQ(m_Dialogs.errors, std::vector<std::string>{"Unable to create desktop."});
    EXPECT_EQ(manager.LastError(), "Unable to create desktop.");
    EXPECT_EQ(manager.ActiveDesktop(), desktop);
    EXPECT_EQ(m_Host.open.size(), 1u) << "the windows stay open";
    // The log was cleared after the start-up desktop opened. That it is still empty shows the copy
    // is tried before anything is stored or closed, so a failure costs the user no windows.
    EXPECT_TRUE(m_Host.log.empty());
    // The local manager is destroyed when this body ends, while the host lives on in the fixture;
    // without this line the host would keep a dangling pointer.
    m_Host.manager = &m_Manager;
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

TEST_F(DesktopManagerTest, TheDesktopListShowsVisibleDesktopsSortedAndAnswersTheChosenOne) {
    KEL_TreeItem* work = KEL_CreateTreeItem(m_Manager.Desktops(), "Desktop_0");
    item::SetProperty(work, "Descr", "Work");
    KEL_TreeItem* hidden = KEL_CreateTreeItem(m_Manager.Desktops(), "Desktop_1");
    item::SetProperty(hidden, "Descr", "Attic");
    KEL_TreeItem_SetIsHidden(hidden, true);
    std::vector<std::string> rows;
    bool okAtFirst = true;
    // ChooseItem blocks in a modal dialog, so the clicks are queued beforehand and run inside the
    // dialog's own event loop. The locals captured by reference outlive that call.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<OpenDesktop*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), "Open Desktop");
        for (int i = 0; i < d->List()->topLevelItemCount(); ++i)
            rows.push_back(d->List()->topLevelItem(i)->text(0).toStdString());
        // Read before a row is clicked, since the click is what should enable OK.
        okAtFirst = d->OkButton()->isEnabled();
        // value(0) gives null for an empty list, so a missing row fails the check below instead of
        // reading out of range.
        QTreeWidgetItem* row = d->List()->findItems("Work", Qt::MatchExactly).value(0);
        ASSERT_TRUE(row);
        // visualItemRect is in viewport coordinates, so the click has to go to the viewport and
        // not to the list widget.
        Click(d->List()->viewport(), d->List()->visualItemRect(row).center());
        d->OkButton()->click();
    });
    DesktopDialogBoxes boxes(nullptr, [] { return false; });
    EXPECT_EQ(boxes.ChooseItem(m_Manager.Desktops(), "Open Desktop"), work);
    // The rows show the descriptions and not the item names, and "Attic" is absent because its
    // item is hidden.
    EXPECT_EQ(rows, (std::vector<std::string>{"<Default Desktop>", "Work"})) << "sorted, the hidden one left out";
    EXPECT_FALSE(okAtFirst) << "OK waits for a row";
}

} // namespace
} // namespace kel::test

#include "support/TempFolder.h"

namespace kel::test {
namespace {

/// A configuration read from a file, so that its desktops are written beside it and read back with it.
class SavedDesktopTest : public ClientViewTest {
protected:
    // A failed load is reported but does not stop the test here; m_Root is then null, and the
    // callers assert on it before going on.
    KEL_TreeItem* LoadFile() {
        KEL_TreeItem* root = KEL_CreateTreeFromConfiguration((m_Folder / "sdModel.kel").c_str());
        EXPECT_NE(root, nullptr) << (s_Errors.empty() ? "" : s_Errors.back());
        m_Root = root;
        return root;
    }
    // Closes the configuration in the middle of a test, so that the next LoadFile has to read
    // everything from disk. A manager on the old tree must be gone by then, which is why the test
    // keeps its first one in an inner block.
    void Unload() {
        ClientViewTest::TearDown();
        m_Root = nullptr;
    }
    TempFolder m_Folder;
    FakeHost m_Host;
    ScriptedDialogs m_Dialogs;
};

TEST_F(SavedDesktopTest, ASavedDesktopComesBackWithTheConfiguration) {
    m_Folder.Write("sdModel.kel", "container sdModel { unit<UInt32> sdRegion: nrofrows = 3; }\n");
    {
        LoadFile();
        ASSERT_TRUE(m_Root);
        DesktopManager manager;
        m_Host.manager = &manager;
        ASSERT_TRUE(manager.Initialize(m_Root, &m_Host, &m_Host, &m_Dialogs));
        m_Dialogs.choices = {item::FindSubItem(manager.Templates(), "EmptyTemplate")};
        m_Dialogs.names = {"Work"};
        manager.NewDesktop();
        KEL_TreeItem* view = manager.CreateViewItem(nullptr, DesktopManager::c_ViewWindowClass, 0, "TfraKelControl");
        // The window, the panel and the focus are set in the host only, after the desktop became
        // active. No other activation follows, so SaveDesktops itself has to collect them from the
        // host before it writes.
        m_Host.open = {view};
        m_Host.panels[DesktopPanel::DetailPages] = {false, 321};
        m_Host.focus = "sdModel;sdRegion;";
        m_Dialogs.choices = {manager.ActiveDesktop()};
        manager.SetStartupDesktop();
        ASSERT_TRUE(manager.SaveDesktops()) << (s_Errors.empty() ? "" : s_Errors.back());
    }
    Unload();

    s_Errors.clear();
    KEL_SetGlobalCppExceptionTranslator(&Translate);
    ASSERT_TRUE(LoadFile());
    DesktopManager manager;
    // A fresh host starts with DetailPages at {true, 300} and empty restored texts, so the {false,
    // 321} and the focus path found below can only come from the saved files.
    FakeHost host;
    host.manager = &manager;
    ASSERT_TRUE(manager.Initialize(m_Root, &host, &host, &m_Dialogs));
    KEL_TreeItem* desktop = manager.OpenStartupDesktop("");
    ASSERT_TRUE(desktop) << "the start-up desktop named in the saved files";
    EXPECT_EQ(manager.ActiveDesktopCaption(), "Work");
    EXPECT_EQ(item::Property(desktop, "ConfigStore"), "Desktop_0.kel");
    EXPECT_EQ(host.panels[DesktopPanel::DetailPages].shown, false);
    EXPECT_EQ(host.panels[DesktopPanel::DetailPages].size, 321);
    EXPECT_EQ(host.restoredFocus, "sdModel;sdRegion;");
    // There is no "store" entry, as no desktop was active before this one; the views are still
    // closed, with none open.
    EXPECT_EQ(host.log, (std::vector<std::string>{"close 0", "disclaimer", "open View_0 0"}));
    EXPECT_EQ(item::Property(KEL_TreeItem_GetItem(desktop, "View_0/WindowPos", nullptr), "DialogData"),
              "2,10,20,300,200");
}

} // namespace
} // namespace kel::test
