/*
 * Drives the item detail panel the way a user would and checks the pages, history, links, forms,
 * popup menus and metadata commands that follow. Each test starts from a fresh folder with a small
 * model and active pages, loaded into the session that the whole test program shares, and a
 * visible panel. A test asks for an item or follows a link, lets the pending page complete, and
 * then reads the browser's plain text, the action states or the collected messages. Items belong
 * to the loaded configuration, so their pointers hold until it is freed. The session and the
 * message sink outlive a test, so whatever a test hooks into them has to be taken out again.
 */
#include "client/pages/DetailPanel.h"
#include "client/pages/ItemPages.h"
#include "client/pages/PageTabs.h"
#include "client/pages/PopupTable.h"

#include "client/app/ItemHelpers.h"

#include "client/app/UserMessage.h"
#include "tree/api/DataItems.h"
#include "tree/api/DataValues.h"
#include "tree/api/StorageManager.h"

#include "client/pages/GuiTestApp.h"
#include "support/TempFolder.h"

#include <QAction>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kel::test {
namespace {

// gtest makes a new fixture object for each test, so folder, configuration, panel and collected
// texts start afresh, while the session carries over from test to test.
class DetailPanelTest : public ::testing::Test {
protected:
    // The order matters: both sinks are set before the load, so that its errors can be printed
    // when it fails, and the files are written before the load reads them. If the load fails, the
    // assertion leaves m_Panel null, and TearDown still runs.
    void SetUp() override {
        m_Session = &TestSession(m_Errors);
        m_PreviousSink = SetUserMessageSink([this](const QString& text) { m_Messages << text; });
        // The year is put together by an expression, so the text "Year 1990" can appear on the
        // page only when the expression was evaluated, not when the source was merely copied.
        m_Folder.Write("dpForm.akel", "<HTML><BODY><P>Year <%'19'+'90'%></P>"
                                      "<FORM action=\"dpDone.akel\" method=\"post\">"
                                      "<INPUT type=\"hidden\" name=\"KELPOST\" value=\"\">"
                                      "<INPUT type=\"text\" name=\"dpYear\" value=\"1990\">"
                                      "<INPUT type=\"submit\" value=\"Set\"></FORM></BODY></HTML>");
        // Reads dpYear back from the model. The parameter has no expression of its own, so the
        // year shown here has to come from the posted form.
        m_Folder.Write("dpDone.akel", "<HTML><BODY><P>Year is now <%String(dpYear)%></P></BODY></HTML>");
        // The three rows of dpEntry have code 0, 1, 0 (id modulo 2), so code 0 selects "Entry 0"
        // and "Entry 2" and code 1 selects "Entry 1" alone. The url values cover the cases of the
        // metadata search: a local page on the root, a remote address on dpMenu, and a value with
        // "#" on dpOwn, which has a child to test inheritance with.
        m_Folder.Write("dpModel.kel",
                       "container dpModel: url = \"" + (m_Folder / "dpForm.akel") +
                           "\" {\n"
                           "  unit<UInt32> dpRegion: nrofrows = 3;\n"
                           "  parameter<UInt32> dpYear;\n"
                           "  container dpMenu: url = \"https://Example.org/Meta/Page.htm\" {\n"
                           "    unit<UInt32> dpEntry: nrofrows = 3;\n"
                           "    attribute<UInt32> code (dpEntry): Expr = \"id(dpEntry) % 2\";\n"
                           "    attribute<String> label (dpEntry): Expr = \"'Entry ' + String(id(dpEntry))\";\n"
                           "    attribute<String> action (dpEntry): Expr = \"substr(label, 0, 0) + "
                           "'dp.general:/dpData/dpValue'\";\n"
                           "  }\n"
                           "  container dpData {\n"
                           "    attribute<Float64> dpValue (dpRegion): Expr = \"Float64(id(dpRegion)) * 2.0\";\n"
                           "    container dpOwn: url = \"#dpOwn.htm\" { container dpInner; }\n"
                           "  }\n"
                           "}\n");
        m_Root = KelSession::LoadConfiguration(QString::fromStdString(m_Folder / "dpModel.kel"));
        ASSERT_NE(m_Root, nullptr) << m_Errors.join('\n').toStdString();
        m_Panel = std::make_unique<DetailPanel>();
        m_Panel->resize(600, 500);
        m_Panel->show();
    }
    // The panel goes first, while the items it shows still exist. The error sink refers to
    // m_Errors and the message sink to this object, so both must be replaced before the fixture is
    // destroyed. m_Root is null here when a test freed the configuration itself or when the load
    // failed.
    void TearDown() override {
        m_Panel.reset();
        KelSession::FreeConfiguration(m_Root);
        m_Session->SetErrorSink({});
        SetUserMessageSink(m_PreviousSink);
    }

    // Paths are relative to the root of the model, so "dpData/dpValue" names the item whose full
    // name is /dpData/dpValue. It cannot be used once a test has set m_Root to null.
    const KEL_TreeItem* Item(const char* path) const {
        return KelSession::Call([&] { return KEL_TreeItem_GetItem(m_Root, path, nullptr); });
    }
    /// Lets the panel's idle step run until no page is pending.
    void Settle() {
        // Events are handled before the panel is asked, so that a click or a queued signal can
        // first make its page pending. WaitFor tests the condition before it looks at the clock,
        // so at least one such round runs. A timeout of 5 seconds is recorded as a failure, but
        // the test goes on.
        EXPECT_TRUE(WaitFor([&] {
            QCoreApplication::processEvents();
            return m_Panel->ProcessPending();
        })) << "the page did not complete";
    }
    QString Page() const { return m_Panel->Browser()->toPlainText(); }
    // The buttons stand in the order of TabPages(), so the page must be in that list: for another
    // one indexOf gives -1, which is no button.
    void ClickTab(PageKind page) {
        Click(m_Panel->Tabs()->Button(int(TabPages().indexOf(page))));
        Settle();
    }
    // Clicks the button in the toolbar instead of triggering the action, so that the action's
    // enabled state counts as it does for a user. A failed assertion leaves this helper only, not
    // the test that called it.
    void ClickTool(QAction* action) {
        QWidget* button = m_Panel->findChild<QToolBar*>()->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        Click(button);
        Settle();
    }
    /// Clicks the first link of the shown page whose address starts with `prefix`; answers its address.
    QString ClickLink(const QString& prefix) {
        QTextBrowser* browser = m_Panel->Browser();
        for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                // A fragment is a run of text with one character format, so a link is found by the
                // format of its fragment. The address is compared as the page wrote it, which is
                // why a relative link such as dpOther.htm matches the prefix "dpOther".
                QTextFragment fragment = it.fragment();
                QString href = fragment.charFormat().anchorHref();
                if (!fragment.charFormat().isAnchor() || !href.startsWith(prefix))
                    continue;
                QTextCursor cursor(browser->document());
                // One character into the link: at its very start the point would lie on the border
                // with the text before it and could miss the link.
                cursor.setPosition(fragment.position() + 1);
                browser->ensureCursorVisible();
                QPoint point = browser->cursorRect(cursor).center();
                // cursorRect answers viewport coordinates, and the viewport is the widget that
                // gets the mouse events of a text browser.
                Click(browser->viewport(), point);
                Settle();
                // The search has to end here: the click may have replaced the document that the
                // block and fragment iterators walk through. The address was copied before the
                // click, so it is still valid.
                return href;
            }
        }
        ADD_FAILURE() << "no link " << prefix.toStdString() << " in " << m_Panel->ShownHtml().toStdString();
        return {};
    }

    TempFolder m_Folder;
    // Filled by the sinks while events run, so a test can wait for them to become non-empty. A
    // test that fails can print them to show what the library reported.
    QStringList m_Errors, m_Messages;
    UserMessageSink m_PreviousSink;
    KelSession* m_Session = nullptr;
    const KEL_TreeItem* m_Root = nullptr;
    std::unique_ptr<DetailPanel> m_Panel;
};

TEST_F(DetailPanelTest, ShowsEachPageOfAnItem) {
    const KEL_TreeItem* value = Item("dpData/dpValue");
    m_Panel->ShowItem(value);
    Settle();
    EXPECT_EQ(m_Panel->ActivePage(), PageKind::General);
    EXPECT_TRUE(Page().contains("dpValue")) << Page().toStdString();
    EXPECT_FALSE(m_Panel->StopAction()->isEnabled()) << "a complete page cannot be stopped";
    struct PageCase {
        PageKind page;
        const char* contains;
    };
    // Page() answers plain text, so a "<" found on the XML page means that the markup is shown as
    // text and was not taken as formatting.
    const PageCase cases[] = {
        {PageKind::Explore, "dpData"},
        {PageKind::Properties, "CLASS"},
        {PageKind::Config, "attribute<Float64> dpValue"},
        {PageKind::Xml, "<"},
        {PageKind::ValueInfo, "Float64"},
        {PageKind::SourceDescr, ""},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(PageTabCaption(c.page).toStdString());
        ClickTab(c.page);
        EXPECT_EQ(m_Panel->ActivePage(), c.page);
        EXPECT_TRUE(Page().contains(QString::fromUtf8(c.contains))) << Page().toStdString();
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << m_Errors.join('\n').toStdString();
    // Every tab was one page more in the history.
    EXPECT_EQ(m_Panel->PageHistory().Count(), 7);
}

TEST_F(DetailPanelTest, FollowsLinksAndGoesBackAndForward) {
    // Connected before ShowItem, so the single request counted below also shows that ShowItem by
    // itself does not ask for an item; the followed link does.
    QList<const KEL_TreeItem*> requested;
    QObject::connect(m_Panel.get(), &DetailPanel::itemRequested, [&](const KEL_TreeItem* item) { requested << item; });
    m_Panel->ShowItem(Item("dpData/dpValue"));
    Settle();
    QString general = Page();
    QString link = ClickLink(QStringLiteral("kel:dp.general:/dpRegion"));
    ASSERT_FALSE(link.isEmpty());
    ASSERT_EQ(requested.count(), 1);
    const KEL_TreeItem* target = requested.at(0);
    EXPECT_EQ(m_Panel->CurrentItem(), target);
    // Cuts the 15 characters of "kel:dp.general:" off the address: "kel:dp.general:/dpRegion"
    // leaves "/dpRegion", which must be the full name of the requested item.
    EXPECT_EQ(KelSession::FullName(target), link.mid(int(strlen("kel:dp.general:"))));
    EXPECT_NE(Page(), general);
    EXPECT_TRUE(m_Panel->BackAction()->isEnabled());
    EXPECT_FALSE(m_Panel->ForwardAction()->isEnabled());

    ClickTool(m_Panel->BackAction());
    EXPECT_EQ(Page(), general);
    // The history holds two pages here, so one step back reaches its first page and one step
    // forward its last.
    EXPECT_FALSE(m_Panel->BackAction()->isEnabled());
    EXPECT_TRUE(m_Panel->ForwardAction()->isEnabled());
    ClickTool(m_Panel->ForwardAction());
    EXPECT_EQ(m_Panel->CurrentItem(), target);
    EXPECT_FALSE(m_Panel->ForwardAction()->isEnabled());

    // Closing the configuration forgets the pages: nothing to go back, forward or refresh to.
    m_Panel->Clear();
    EXPECT_FALSE(m_Panel->BackAction()->isEnabled());
    EXPECT_FALSE(m_Panel->ForwardAction()->isEnabled());
    EXPECT_FALSE(m_Panel->RefreshAction()->isEnabled());
    EXPECT_EQ(m_Panel->CurrentItem(), nullptr);
}

TEST_F(DetailPanelTest, PostsAFormOfAnActivePage) {
    m_Panel->ShowItem(m_Root);
    Settle();
    ClickTab(PageKind::MetaData);
    EXPECT_TRUE(m_Panel->AddAction()->isVisible());
    EXPECT_TRUE(Page().contains("Year 1990")) << Page().toStdString() << m_Errors.join('\n').toStdString();
    // The form also has a hidden input ahead of dpYear. The check of the text below makes sure
    // that the line edit found is the one of dpYear.
    auto* year = m_Panel->FormPanel()->findChild<QLineEdit*>();
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(year->text(), "1990");
    // Without this the typed digits would be added to the 1990 already in the field.
    year->clear();
    Type(year, "2024");
    auto* set = m_Panel->FormPanel()->findChild<QPushButton*>();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->text(), "Set");
    Click(set);
    Settle();
    EXPECT_TRUE(Page().contains("Year is now 2024")) << Page().toStdString() << m_Errors.join('\n').toStdString();
    // Checks the parameter itself as well as the page, so that the posted value is known to have
    // reached the model.
    const KEL_DataItem* param = KEL_TreeItem_AsAbstrDataItem(Item("dpYear"));
    EXPECT_EQ(KelSession::Call([&] { return KEL_NumericParam_GetValueAsFloat64(param); }), 2024.0);
}

TEST_F(DetailPanelTest, RunsViewActionsOfTheOtherKinds) {
    QStringList edits, menus;
    QObject::connect(m_Panel.get(), &DetailPanel::propertyEditRequested,
                     [&](const KEL_TreeItem* item, const QString& property) {
                         edits << KelSession::FullName(item) + "!" + property;
                     });
    // The panel reads the answer through the pointer when the signal returns, so the slot must run
    // directly. Only "Edit Definition" is answered as found; the other path leads to the message
    // checked below.
    QObject::connect(m_Panel.get(), &DetailPanel::menuPathRequested, [&](const QString& path, bool* found) {
        menus << path;
        *found = path == "Edit Definition";
    });
    QStringList messages;
    // Ties the connection to this test: the session lives on, and when this object is destroyed
    // the slot goes with it, before the list it writes to, which was declared earlier.
    QObject listening;
    QObject::connect(m_Session, &KelSession::message, &listening, [&](int, const QString& text) { messages << text; });
    const KEL_TreeItem* data = Item("dpData");
    m_Panel->ShowItem(data);
    Settle();
    // The name dpValue is looked up from the current item dpData and becomes the current item
    // itself, as the context /dpData/dpValue in the later message and the last check show.
    m_Panel->FollowLink(QStringLiteral("kel:edit!Descr:dpValue"));
    m_Panel->FollowLink(QStringLiteral("kel:Edit Definition"));
    // The %20 is decoded before the path is handed on, so the menu path and the message both have
    // a space.
    m_Panel->FollowLink(QStringLiteral("kel:No.Such%20Entry"));
    m_Panel->FollowLink(QStringLiteral("kel:dp.general:nowhere"));
    EXPECT_EQ(edits, QStringList{"/dpData/dpValue!Descr"});
    EXPECT_EQ(menus, (QStringList{"Edit Definition", "No.Such Entry"}));
    EXPECT_TRUE(messages.join('\n').contains("ViewAction \"No.Such Entry\": MenuItem not found"))
        << messages.join('\n').toStdString();
    EXPECT_TRUE(messages.join('\n').contains(
        "ViewAction \"dp.general:nowhere\": TreeItem \"nowhere\" not found from context /dpData/dpValue"))
        << messages.join('\n').toStdString();
    Settle();
    EXPECT_EQ(m_Panel->CurrentItem(), Item("dpData/dpValue"));
}

TEST_F(DetailPanelTest, PopsUpATableAtThePointerAndRunsTheChosenAction) {
    // Code 0 matches rows 0 and 2, and the entries keep the order of the rows. dpData has no such
    // columns, and reading it as a table throws.
    PopupTable table = ReadPopupTable(Item("dpMenu"), 0);
    ASSERT_EQ(table.entries.size(), 2);
    EXPECT_EQ(table.entries[0].label, "Entry 0");
    EXPECT_EQ(table.entries[1].label, "Entry 2");
    EXPECT_EQ(table.actionItem, Item("dpMenu/action"));
    EXPECT_THROW(ReadPopupTable(Item("dpData"), 0), LibraryError);

    m_Panel->ShowItem(m_Root);
    Settle();
    QPoint pointer = QCursor::pos();
    // Set up before the links are followed, since the timer has to find the menu from the event
    // loop that runs while it is open. The pointer position is captured by value because the step
    // runs later.
    WhenOpen(ActivePopup<QMenu>, [pointer](QMenu* menu) {
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions()[0]->text(), "Entry 1");
        EXPECT_TRUE(menu->geometry().contains(pointer) || menu->pos() == pointer) << "opened at the pointer";
        // Return runs the entry that is active, so the entry is made active first. Its action is
        // dp.general:/dpData/dpValue, which explains the item and page checked at the end.
        menu->setActiveAction(menu->actions()[0]);
        Key(menu, Qt::Key_Return);
    });
    m_Panel->FollowLink(QStringLiteral("kel:popuptable:dpMenu"));
    // A link carries the number -1, which matches no code: no menu. The viewer passes the code to match.
    m_Panel->Dispatch(Item("dpMenu"), QStringLiteral("popuptable"), 1, -1, -1, true, false);
    Settle();
    EXPECT_EQ(m_Panel->CurrentItem(), Item("dpData/dpValue"));
    EXPECT_TRUE(Page().contains("dpValue"));
}

TEST_F(DetailPanelTest, ExecutesOnlyInTheDesktopsContainer) {
    QStringList messages;
    QObject listening;
    QObject::connect(m_Session, &KelSession::message, &listening, [&](int, const QString& text) { messages << text; });
    m_Panel->ShowItem(m_Root);
    Settle();
    m_Panel->FollowLink(QStringLiteral("kel:execute:1+1"));
    EXPECT_TRUE(messages.join('\n').contains("no desktop to execute it in")) << messages.join('\n').toStdString();
    // Created under the root, so it belongs to the configuration, is found by Item and is freed
    // together with the rest in TearDown.
    KEL_TreeItem* temp =
        KelSession::Call([&] { return KEL_CreateTreeItem(const_cast<KEL_TreeItem*>(m_Root), "dpTemp"); });
    m_Panel->SetExecuteContainer([temp] { return temp; });
    m_Panel->FollowLink(QStringLiteral("kel:execute:1+1"));
    // The panel puts the text to execute into an item ExecuteContext inside the given container,
    // as its ViewAction property.
    const KEL_TreeItem* context = Item("dpTemp/ExecuteContext");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(PropertyText(context, "ViewAction"), "1+1");
    // A text that cannot be executed tells the user why, rather than doing nothing without a word: a clicked link
    // runs guarded, so the reason reaches the error dialog.
    QStringList shown;
    m_Session->SetErrorSink([&](const QString& text) { shown << text; });
    guarded([&] { m_Panel->FollowLink(QStringLiteral("kel:execute:dpNowhere * 2")); });
    Settle();
    EXPECT_TRUE(shown.join('\n').contains("Unknown identifier 'dpNowhere'")) << shown.join('\n').toStdString();
    // The sink refers to the local list, which is gone before TearDown runs, so it has to be
    // removed here.
    m_Session->SetErrorSink({});
}

TEST_F(DetailPanelTest, ForgetsItemsThatGo) {
    m_Panel->ShowItem(Item("dpData/dpValue"));
    Settle();
    m_Panel->ShowItem(Item("dpData"));
    Settle();
    ASSERT_TRUE(m_Panel->BackAction()->isEnabled());
    // exchange sets m_Root to null before the call frees the configuration, so that TearDown does
    // not free it a second time.
    KelSession::FreeConfiguration(std::exchange(m_Root, nullptr));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_Panel->CurrentItem(), nullptr);
    // The pages of the history lost their items: going back shows that instead of a freed item.
    Click(m_Panel->findChild<QToolBar*>()->widgetForAction(m_Panel->BackAction()));
    Settle();
    EXPECT_EQ(Page(), "Item is Deleted");
}

TEST_F(DetailPanelTest, ShowsLocalPagesAndLeavesRemoteOnesToTheBrowser) {
    m_Folder.Write("dpLocal.htm", "<HTML><BODY><P>First page</P><A HREF=\"dpOther.htm\">other</A></BODY></HTML>");
    m_Folder.Write("dpOther.htm", "<HTML><BODY><P>Second page</P></BODY></HTML>");
    m_Panel->ShowItem(Item("dpMenu"));
    Settle();
    ClickTab(PageKind::MetaData);
    // A remote address is never fetched: it shows as a link, as written.
    EXPECT_TRUE(Page().contains("https://Example.org/Meta/Page.htm")) << Page().toStdString();
    // A plain file path works as a link too. The relative link on that page is then resolved
    // against the folder of the page, where dpOther.htm lies.
    m_Panel->FollowLink(QString::fromStdString(m_Folder / "dpLocal.htm"));
    Settle();
    EXPECT_TRUE(Page().contains("First page")) << Page().toStdString();
    ClickLink(QStringLiteral("dpOther"));
    EXPECT_TRUE(Page().contains("Second page")) << Page().toStdString();
    ClickTool(m_Panel->BackAction());
    EXPECT_TRUE(Page().contains("First page")) << Page().toStdString();
    EXPECT_EQ(m_Panel->ActivePage(), PageKind::MetaData);
    EXPECT_TRUE(m_Panel->RefreshAction()->isEnabled());
}

// An active page that the library cannot make reports why, and the page shown before it does not stay beside the
// error as if it were the answer.
TEST_F(DetailPanelTest, AFailingActivePageLeavesNoEarlierPageBehind) {
    m_Folder.Write("dpBroken.akel", "<HTML><BODY><P>Broken <%dpNoSuchThing + 1%></P></BODY></HTML>");
    m_Panel->ShowItem(Item("dpData/dpValue"));
    Settle();
    ASSERT_TRUE(Page().contains("dpValue")) << Page().toStdString();
    m_Panel->FollowLink(QString::fromStdString(m_Folder / "dpBroken.akel"));
    // Waits for the report in m_Errors, which the sink fills, and not for a completed page as
    // Settle does.
    EXPECT_TRUE(WaitFor([&] { return !m_Errors.isEmpty(); })) << "the failure is reported";
    EXPECT_TRUE(m_Errors.join('\n').contains("dpNoSuchThing")) << m_Errors.join('\n').toStdString();
    EXPECT_FALSE(Page().contains("dpValue")) << Page().toStdString();
    EXPECT_TRUE(m_Panel->FormPanel()->isHidden());
}

TEST_F(DetailPanelTest, RemovesTheMetadataOfAnItemWhenConfirmed) {
    const KEL_TreeItem* value = Item("dpData/dpValue");
    // The file is never created: the test is about the property, and the blanks in the folder and
    // file name must not get in the way.
    ASSERT_TRUE(SetPropertyText(value, "url", QString::fromStdString(m_Folder / "Meta Data/My Page.htm")));
    m_Panel->ShowItem(value);
    Settle();
    ClickTab(PageKind::MetaData);
    QWidget* remove = m_Panel->findChild<QToolBar*>()->widgetForAction(m_Panel->RemoveAction());
    EXPECT_EQ(m_Panel->RemoveAction()->toolTip(), "Remove metadata from selected node");
    EXPECT_EQ(m_Panel->AddAction()->toolTip(), "Add metadata to selected node");
    // No comes first, since it must leave the url in place for the second round, where Yes empties
    // it.
    for (auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        // Has to be set up before the click. The click returns after the box was answered, which
        // is why the property can be checked right after it without waiting.
        WhenOpen(ActiveModal<QMessageBox>, [answer](QMessageBox* box) {
            EXPECT_EQ(box->text(), "Are you sure you want to remove the metadata from /dpData/dpValue?");
            Click(box->button(answer));
        });
        Click(remove);
        EXPECT_EQ(PropertyText(value, "url").isEmpty(), answer == QMessageBox::Yes);
    }
}

// A metadata file that the user chose in the program folder, where the file dialog opens, is found there again;
// one elsewhere is kept as chosen.
TEST_F(DetailPanelTest, AMetadataFileChosenInTheProgramFolderIsFoundThere) {
    const KEL_TreeItem* value = Item("dpData/dpValue");
    const QString programFolder =
        OwnedIString(KelSession::Call([&] { return KEL_TreeItem_GetFullStorageName(value, "%exeDir%"); })).Text() + "/";
    for (const QString& chosen :
         {programFolder + "data/metadata/dpProgram.htm", QString::fromStdString(m_Folder / "Meta Data/My Page.htm")}) {
        // A round trip: whatever form MetadataFileName gives the name for storing, MetadataAddress
        // must turn it back into the chosen path. The stored text itself is not checked.
        ASSERT_TRUE(SetPropertyText(value, "url", MetadataFileName(chosen, programFolder)));
        EXPECT_EQ(MetadataAddress(value), chosen);
    }
}

TEST_F(DetailPanelTest, HiddenPanelWritesNothing) {
    m_Panel->hide();
    m_Panel->ShowItem(Item("dpData"));
    // A hidden panel reports nothing pending although an item was just set, so a caller that waits
    // for completion is not held up.
    EXPECT_TRUE(m_Panel->ProcessPending());
    EXPECT_TRUE(Page().isEmpty());
    m_Panel->show();
    // Unlike Settle, this wait runs the event loop without calling ProcessPending, so the page has
    // to come from the panel's own idle step.
    EXPECT_TRUE(WaitFor([&] { return Page().contains("dpData"); })) << "shown again, it catches up by itself";
}

TEST_F(DetailPanelTest, FindsTheMetadataAddressUpward) {
    // Inherited from the root; an own value with "#" is the item's alone and stops the search for its children.
    EXPECT_EQ(MetadataAddress(Item("dpData/dpValue")), QString::fromStdString(m_Folder / "dpForm.akel"));
    EXPECT_TRUE(MetadataAddress(Item("dpData/dpOwn")).endsWith("dpOwn.htm"));
    // The search upward from dpInner meets dpOwn first and ends there, so the page of the root is
    // not reached.
    EXPECT_EQ(MetadataAddress(Item("dpData/dpOwn/dpInner")), "about:blank");
    // An own value of "#" alone is the item's own empty address: it inherits nothing.
    ASSERT_TRUE(SetPropertyText(Item("dpData/dpValue"), "url", "#"));
    EXPECT_EQ(MetadataAddress(Item("dpData/dpValue")), "about:blank");
}

} // namespace
} // namespace kel::test
