// Journeys through the client's own windows as a user meets them: the rule editor, the view frames and the
// dialogs that compose items.
#include "JourneySupport.h"

#include "client/app/ClientState.h"
#include "client/wizards/ExprEditor.h"

#include <QLabel>
#include <QTextCursor>
#include <QToolBar>

#include <gmock/gmock.h>

#include <functional>
#include <map>

namespace kel::test {
namespace {

// clang-format off
const char* const WindowsModel = R"kel(container cwModel {
  unit<UInt32> U: nrofrows = 3;
  container Src {
    attribute<Float64> A (U): Expr = "Float64(id(U)) * 2.0";
    attribute<Float64> B (U): Expr = "A + 1.0";
    attribute<Float64> C (U): Expr = "B * 2.0";
    attribute<Float64> Given (U): [1.5, 2.5, 3.5];
  }
}
)kel";
// clang-format on

class ClientWindowsJourneysTest : public CleanJourneyTest {
protected:
    /// The main window with the trace log on and the administrator mode, which offers "Edit Definition".
    void StartAsAdministrator() {
        JourneyTestBase::Start(TracedSettings(1));
        Write("cfg/cwModel/config.ini", "[directories]\nLocalDataProjDir=" + (m_Folder / "project") + "\n");
        ASSERT_TRUE(Open(Write("cfg/cwModel.kel", WindowsModel))) << Failures();
    }
    /// Window > Close on the active window, the question that follows answered with the button.
    QString CloseActiveWindowAnswering(const QString& button) {
        QString asked;
        AnswerNextDialog([&asked, button](QWidget* box) {
            if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
                asked = label->text();
            for (QPushButton* b : box->findChildren<QPushButton*>())
                if (b->text().remove('&') == button)
                    QTest::mouseClick(b, Qt::LeftButton);
        });
        ChooseMenu({"&Window", "Close"});
        // The closed window is freed once the event loop comes back to it, as it does in the program.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DrawAll();
        return asked;
    }
    /// File > Exit, each question that follows answered with the next of the buttons; answers the questions asked.
    QStringList ExitAnswering(const QStringList& buttons) { return ChooseAnswering({"&File", "E&xit"}, buttons); }
    /// The menu path chosen, each question that follows answered with the next of the buttons; answers the
    /// questions asked.
    QStringList ChooseAnswering(const QStringList& menuPath, const QStringList& buttons) {
        QStringList asked;
        const size_t waiting = m_Pending.size();
        std::function<void(int)> answer = [&](int at) {
            AnswerNextDialog([&, at](QWidget* box) {
                if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
                    asked << label->text();
                for (QPushButton* b : box->findChildren<QPushButton*>())
                    if (b->text().remove('&') == buttons[at])
                        QTest::mouseClick(b, Qt::LeftButton);
                // The next box may take the place of this one, so the next answer waits from when this one went.
                if (at + 1 < buttons.size())
                    answer(at + 1);
            });
        };
        answer(0);
        ChooseMenu(menuPath);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DrawAll();
        // An answer whose question never came must not outlive what it refers to.
        for (size_t at = waiting; at < m_Pending.size(); ++at)
            delete m_Pending[at].data();
        return asked;
    }
    /// Types the text at the end of the rule in the item's editor, opened as the user does.
    ExprEditor* EditAndType(const char* path, const QString& typed) {
        ExprEditor* editor = EditRule(path);
        if (editor) {
            editor->Memo()->setFocus();
            editor->Memo()->moveCursor(QTextCursor::End);
            QTest::keyClicks(editor->Memo(), typed);
        }
        return editor;
    }
    /// The texts of the table's first column of values, as it shows them.
    static QStringList ShownValues(KelControl* table, SizeT column, UInt32 rows) {
        QStringList texts;
        for (UInt32 r = 0; r != rows; ++r)
            texts << QString::fromUtf8(Column(table, column).GetCellText(TableOf(table).GetRecordIndex(r)).c_str());
        return texts;
    }
};

// A rule editor with a changed text, closed through Window > Close with "No": the window goes, and with it the
// idle step that coloured its suppliers, so that the passes that follow (the program drawing and calculating on)
// never reach the editor that is gone. It used to stay registered and ran on the freed window: the program crashed
// at a later pass, such as the one under the next context menu.
TEST_F(ClientWindowsJourneysTest, AClosedRuleEditorLeavesNoIdleStepBehind) {
    StartAsAdministrator();
    for (int round = 0; round != 3; ++round) {
        ExprEditor* editor = EditRule("Src/B");
        ASSERT_TRUE(editor) << Failures();
        editor->Memo()->setFocus();
        editor->Memo()->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor->Memo(), " + A");
        EXPECT_EQ(CloseActiveWindowAnswering("No"), "Save changes to B?");
        EXPECT_FALSE(ExprEditor::Find(Item("Src/B"))) << "the editor went";
        EXPECT_TRUE(m_Window->MdiArea()->subWindowList().isEmpty());
        // The user goes on: the values are calculated and shown, which changes the states that the editor's
        // step coloured.
        EXPECT_EQ(ValuesOf("Src/B", 3), QStringList({"1", "3", "5"}));
        EXPECT_LT(PassesUntilIdle(), 100);
    }
    EXPECT_EQ(RuleOf("Src/B"), "A + 1.0") << "nothing was applied";
}

// A rule that names something missing, applied in the rule editor while a table shows the values of what uses the
// item, and then mended: the user of the rule fails and then shows its new values, and the program logs no broken
// bookkeeping on the way. The calculator that the failed name left behind used to be kept without the interest of its
// item, and the mended values were calculated under a failed internal check.
TEST_F(ClientWindowsJourneysTest, ARuleMendedWhileATableShowsItsUserCalculatesCleanly) {
    StartAsAdministrator();
    KelControl* table = OpenTableOf("Src/C");
    ASSERT_TRUE(table) << Failures();
    const SizeT c = ColumnOf(table, "C");
    ASSERT_NE(c, SizeT(-1));
    EXPECT_EQ(ShownValues(table, c, 3), QStringList({"2", "6", "10"}));
    ExprEditor* editor = EditRule("Src/B");
    ASSERT_TRUE(editor) << Failures();

    ApplyRule(editor, "A + NoSuchThing");
    EXPECT_TRUE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(Item("Src/C")); }));
    EXPECT_THAT(std::string(KelSession::Call([&] { return KEL_TreeItem_GetFailReason(Item("Src/C")); })),
                testing::HasSubstr("NoSuchThing"));
    EXPECT_FALSE(m_Messages.contains("Changes applied successfully."));
    // The user is told why, and the program logged nothing else.
    const std::string told = m_Complaints.Take();
    EXPECT_THAT(told, testing::HasSubstr("Unknown identifier 'NoSuchThing'"));
    EXPECT_THAT(told, testing::Not(testing::HasSubstr("check failure")));

    m_Messages.clear();
    m_Errors.clear();
    ApplyRule(editor, "A + 3.0");
    EXPECT_EQ(m_Messages, QStringList({"Changes applied successfully."})) << Failures();
    EXPECT_FALSE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(Item("Src/C")); }));
    // The table, behind the editor, shows the new values once the user brings it forward.
    BringForward(table);
    EXPECT_EQ(ShownValues(table, c, 3), QStringList({"6", "10", "14"}));
    EXPECT_EQ(ValuesOf("Src/C", 3), QStringList({"6", "10", "14"}));
}

// The value of a table cell that Value Info explains, changed by typing into the cell: the page shows the new
// value, not the one that the cell held when it was chosen.
TEST_F(ClientWindowsJourneysTest, ValueInfoShowsAValueTypedIntoTheCellItExplains) {
    StartAsAdministrator();
    m_Window->SetDetailPagesVisible(true);
    KelControl* table = OpenTableOf("Src/Given");
    ASSERT_TRUE(table && table->View()) << Failures();
    const SizeT given = ColumnOf(table, "Given");
    ASSERT_NE(given, SizeT(-1));
    auto page = [this] { return m_Window->Details()->Browser()->toPlainText(); };
    QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, given).CellRect(1).center());
    DrawAll();
    ASSERT_EQ(m_Window->Details()->ActivePage(), PageKind::ValueInfo) << page().toStdString();
    ASSERT_TRUE(page().contains("2.5")) << page().toStdString();

    QTest::keyClicks(table, "7.25");
    QTest::keyClick(table, Qt::Key_Return);
    DrawAll();
    ASSERT_EQ(ValuesOf("Src/Given", 3), QStringList({"1.5", "7.25", "3.5"}));
    EXPECT_TRUE(page().contains("7.25")) << page().toStdString();
    EXPECT_FALSE(page().contains("2.5")) << page().toStdString();
}

// An idle step whose owner has gone is not run any more, also when nobody took it away.
TEST(ClientStateIdleSteps, AStepOfAnOwnerThatWentIsNotRun) {
    ClientSession();
    ClientState state;
    int calls = 0;
    auto owner = std::make_unique<QObject>();
    state.AddIdleCallback(
        owner.get(), [&calls] { return ++calls, true; }, ClientState::IdleOrder::Client);
    EXPECT_TRUE(state.RunIdlePass());
    EXPECT_EQ(calls, 1);
    owner.reset();
    EXPECT_TRUE(state.RunIdlePass());
    EXPECT_EQ(calls, 1);
}

// Rules changed in two editors and not applied, then File > Exit: each editor asks in turn before anything closes.
// Cancel keeps the program, both editors and their texts; No lets the program close with the rules as they were.
// The program used to close at once and the typed rules were lost without a word.
TEST_F(ClientWindowsJourneysTest, ExitAsksTheRuleEditorsAndCancelKeepsTheProgram) {
    StartAsAdministrator();
    const KEL_TreeItem* b = Item("Src/B");
    const KEL_TreeItem* c = Item("Src/C");
    ExprEditor* editB = EditAndType("Src/B", " + A");
    ExprEditor* editC = EditAndType("Src/C", " + B");
    ASSERT_TRUE(editB && editC) << Failures();
    EXPECT_EQ(ExitAnswering({"Cancel"}), QStringList{"Save changes to B?"}) << "Cancel stops at the first editor";
    EXPECT_TRUE(m_Window->isVisible());
    ASSERT_EQ(ExprEditor::Find(b), editB);
    ASSERT_EQ(ExprEditor::Find(c), editC);
    EXPECT_EQ(m_Window->MdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(editB->Memo()->toPlainText(), "A + 1.0 + A");
    EXPECT_EQ(editC->Memo()->toPlainText(), "B * 2.0 + B");
    EXPECT_EQ(RuleOf("Src/B"), "A + 1.0");
    EXPECT_EQ(ValuesOf("Src/C", 3), QStringList({"2", "6", "10"}));
    EXPECT_LT(PassesUntilIdle(), 100);

    // The rules as the items hold them while the configuration is taken down.
    std::map<const KEL_TreeItem*, QString> last;
    const QMetaObject::Connection watch =
        QObject::connect(&ClientSession(), &KelSession::itemStateChanged, [&](const KEL_TreeItem*, unsigned code) {
            if (code == ItemDeleted && last.empty())
                for (const KEL_TreeItem* rule : {b, c})
                    last[rule] = QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetExpr(rule); }));
        });
    EXPECT_EQ(ExitAnswering({"No", "No"}), QStringList({"Save changes to B?", "Save changes to C?"}));
    QObject::disconnect(watch);
    EXPECT_FALSE(m_Window->isVisible());
    EXPECT_FALSE(m_Window->Root());
    EXPECT_EQ(last[b], "A + 1.0");
    EXPECT_EQ(last[c], "B * 2.0");
    EXPECT_TRUE(m_Window->MdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Reopen, Open Configuration File and Save Configuration As close the configuration as Exit does, and ask the rule
// editors first. Cancel keeps the configuration, the editor and the typed rule; Yes with a rule that does not
// apply keeps them as well; No lets the configuration go and come back from its file with the rule as it was. The
// configuration used to close at once and the typed rule was lost without a word.
TEST_F(ClientWindowsJourneysTest, ClosingTheConfigurationToOpenOneAsksTheRuleEditorsAsExitDoes) {
    StartAsAdministrator();
    m_FileToOpen = QString::fromStdString(m_Folder / "cfg/cwModel.kel");
    m_FileToSave = QString::fromStdString(m_Folder / "cfg/cwSaved.kel");
    const QStringList commands[] = {{"&File", "&Reopen current configuration"},
                                    {"&File", "&Open Configuration File"},
                                    {"&File", "&Save Configuration As"}};
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.back().toStdString());
        ExprEditor* editor = EditAndType("Src/B", " + A");
        ASSERT_TRUE(editor) << Failures();
        EXPECT_EQ(ChooseAnswering(command, {"Cancel"}), QStringList{"Save changes to B?"});
        ASSERT_EQ(ExprEditor::Find(Item("Src/B")), editor) << "the configuration stayed";
        EXPECT_EQ(editor->Memo()->toPlainText(), "A + 1.0 + A");
        EXPECT_EQ(RuleOf("Src/B"), "A + 1.0");

        editor->Memo()->setPlainText("A + (");
        EXPECT_EQ(ChooseAnswering(command, {"Yes"}), QStringList{"Save changes to B?"});
        ASSERT_EQ(ExprEditor::Find(Item("Src/B")), editor) << "a rule that did not apply keeps the configuration";
        EXPECT_EQ(editor->Memo()->toPlainText(), "A + (");
        EXPECT_EQ(RuleOf("Src/B"), "A + 1.0");
        m_Errors.clear();
        m_Complaints.Take();

        EXPECT_EQ(ChooseAnswering(command, {"No"}), QStringList{"Save changes to B?"});
        ASSERT_TRUE(m_Window->Root()) << Failures();
        EXPECT_FALSE(ExprEditor::Find(Item("Src/B")));
        EXPECT_TRUE(m_Window->MdiArea()->subWindowList().isEmpty());
        EXPECT_EQ(RuleOf("Src/B"), "A + 1.0");
        EXPECT_EQ(ValuesOf("Src/C", 3), QStringList({"2", "6", "10"}));
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    }
    EXPECT_EQ(m_OpenDialogs, 3) << "Open asks for the file before anything closes";
}

// A changed rule and File > Exit answered with Yes: the rule is applied before the configuration goes, without the
// confirmation that only the Apply button gives, and the program closes. An unchanged editor asks nothing.
TEST_F(ClientWindowsJourneysTest, ExitWithYesAppliesTheEditedRule) {
    StartAsAdministrator();
    const KEL_TreeItem* b = Item("Src/B");
    ASSERT_TRUE(EditRule("Src/A")) << Failures();
    ExprEditor* editor = EditAndType("Src/B", " + 2.0");
    ASSERT_TRUE(editor) << Failures();
    EXPECT_LT(PassesUntilIdle(), 100);
    QString before;
    const QMetaObject::Connection watch =
        QObject::connect(&ClientSession(), &KelSession::itemStateChanged, [&](const KEL_TreeItem*, unsigned code) {
            if (code == ItemDeleted && before.isNull())
                before = QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetExpr(b); }));
        });
    m_Messages.clear();
    EXPECT_EQ(ExitAnswering({"Yes"}), QStringList{"Save changes to B?"});
    QObject::disconnect(watch);
    EXPECT_EQ(before, "A + 1.0 + 2.0");
    EXPECT_FALSE(m_Window->isVisible());
    EXPECT_FALSE(m_Window->Root());
    EXPECT_EQ(m_Messages, QStringList());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
