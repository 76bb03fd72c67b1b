// Journeys through the client's own windows as a user meets them: the rule editor, the view frames and the
// dialogs that compose items.
#include "JourneySupport.h"

#include "client/app/ClientState.h"
#include "client/wizards/ExprEditor.h"

#include <QLabel>
#include <QTextCursor>

namespace kel::test {
namespace {

// clang-format off
const char* const WindowsModel = R"kel(container cwModel {
  unit<UInt32> U: nrofrows = 3;
  container Src {
    attribute<Float64> A (U): Expr = "Float64(id(U)) * 2.0";
    attribute<Float64> B (U): Expr = "A + 1.0";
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

} // namespace
} // namespace kel::test
